// The puppet scenes: a few townspeople standing on a building's model at its
// people dummies (or the entity's people spots), playing the scene's
// animations in play phases between idle ones. The scene manager owns every
// scene; the puppet manager advances and draws them each frame.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class proPuppetIA;
class proSceneDef;
class sgNode;

// Where the owner of a scene puts one of its people: the position, and the
// heading the person takes (drawn at random for a people spot). A movable
// scene's people follow their dummy each frame.
struct proSceneSpot {
  f32 m_position[3] = {0.f, 0.f, 0.f};
  f32 m_heading = 0.f;
  bool m_bRandomHeading = false;
  sgNode* m_pDummy = nullptr;
};

// The view the scenes' people are tested against: the camera's position and
// direction, and the sphere test of the view (null: every sphere passes).
struct proSceneView {
  f32 m_position[3] = {0.f, 0.f, 0.f};
  f32 m_direction[3] = {0.f, 0.f, 1.f};
  bool (*m_pSphereVisible)(const f32 centre[3], f32 radius, const void* view) = nullptr;
  const void* m_pView = nullptr;
  f32 m_distanceSkip = 30000.f;
};

class proScene {
 public:
  static constexpr f32 kFarDepth = 22000.f;

  // Idle 6 to 15 seconds, then play 10 to 19; later idles 10 to 39.
  proScene();
  virtual ~proScene();
  proScene(const proScene&) = delete;
  proScene& operator=(const proScene&) = delete;

  // One person per spot, of the definition's kind (or the drawn one when it
  // names none), each playing a random animation of the definition from a
  // random frame; none plays when the definition has no animation.
  void Init(const void* owner, const proSceneDef& definition, const std::vector<proSceneSpot>& spots);
  // The spot of a model's people dummy: its world position, facing along
  // its negated Y axis turned a quarter back.
  static proSceneSpot SpotOfDummy(sgNode* dummy);
  // dt in seconds.
  void UpdateTimer(f32 dt);
  // dt in milliseconds.
  void Draw(const proSceneView& view, f32 dt, bool paused);
  // A scene picks a random animation of its definition for each puppet;
  // -1 when the definition has none.
  static i32 PickAnimation(const proSceneDef& definition);

  const std::vector<proPuppetIA*>& GetPuppets() const { return m_puppets; }

  std::vector<sgNode*> m_dummies;
  std::vector<proPuppetIA*> m_puppets;
  const void* m_pOwner = nullptr;
  u8 m_bCivil = 1;
  u8 m_bAnimating = 0;
  u8 m_bHidden = 0;
  u8 m_bMovable = 0;
  u8 m_bAlwaysAnimated = 0;
  u8 m_bAlwaysAnimation = 0;
  u8 m_bEnabled = 1;
  f32 m_idleElapsed = 0.f;
  f32 m_playElapsed = 0.f;
  f32 m_idleDuration = 0.f;
  f32 m_playDuration = 0.f;
};

class proSceneManager : public krProcessInstance<proSceneManager> {
 public:
  proSceneManager() : krProcessInstance(this) {}
  virtual ~proSceneManager() { Clear(); }

  proScene* CreateScene(const void* owner, const proSceneDef& definition, const std::vector<proSceneSpot>& spots);
  // Always in play.
  proScene* CreateMilitaryScene(const void* owner, const proSceneDef& definition,
                                const std::vector<proSceneSpot>& spots);
  // Nothing for null or a scene the manager no longer holds; the scene's
  // people go with it.
  void DestroyScene(proScene* scene);
  void Clear();
  // Whether the scene is one of the manager's (not destroyed or cleared).
  bool Holds(const proScene* scene) const;
  // dt in milliseconds. The general manager's flag advances the military
  // scenes, else the civil ones; disabled scenes stand still.
  void Update(f32 dt, bool generalFlag);
  // The scenes in play (military ones under the flag, else civil ones that
  // are not hidden); disabled scenes are not drawn.
  void Draw(const proSceneView& view, f32 dt, bool paused, bool generalFlag);

  const std::vector<proScene*>& GetCivil() const { return m_civil; }
  const std::vector<proScene*>& GetMilitary() const { return m_military; }

 private:
  std::vector<proScene*> m_civil;
  std::vector<proScene*> m_military;
};

class kmFrustum;
class sgAction;

// The culling of scene nodes of the puppet type: a node hidden by neither
// flag is visible when its local position lies no deeper than the puppet
// settings' view distance along the view and its sphere is in the volume
// (in view and visible); otherwise it is out of view, and no longer visible
// either when the distance or the volume refused it.
constexpr i32 proPUPPET_NODE_TYPE = 36;
bool proIsPuppetNodeVisible(sgNode* node, const kmFrustum& view, sgAction* action);
