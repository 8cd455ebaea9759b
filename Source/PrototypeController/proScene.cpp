/*
 * Keeps small groups of puppets at fixed spots or on moving model dummies, and switches civil
 * groups between idle and play phases. The manager owns the scenes in a civil and a military list,
 * and its Update and Draw take a flag that chooses one of them. Update runs the timers, which set
 * m_bAnimating, and Draw skips a scene while that is 0, so the people of an idle scene are not
 * drawn. A scene deletes its puppets with itself, but only points to its dummies, which must stay
 * alive while it is drawn.
 */
#include "PrototypeController/proScene.h"

#include <algorithm>
#include <cmath>

#include "Core/krMem.h"
#include "Math/kmFrustum.h"
#include "Math/kmMath.h"
#include "Math/kmMatrix4.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetShadow.h"
#include "PrototypeController/proSceneDef.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgNode.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 kSceneQuarterTurn = 1.5707964f;
constexpr i32 kHeadingRange = 20000;

// The heading of a person facing along the dummy's negated Y axis, turned.
f32 DummyHeading(sgNode* dummy, f32 turn) {
  // The angle is in radians. A negated Y axis of (0, 1) gives a quarter turn, which the
  // -kSceneQuarterTurn of SpotOfDummy brings to 0; Draw passes kmPI instead for people that follow
  // their dummy.
  kmPnt3<float> a;
  dummy->GetWorldMatrix().GetNegatedAxisY(&a);
  return std::atan2(a.y, a.x) + turn;
}

}  // namespace

proScene::proScene()
    : m_idleDuration(static_cast<f32>(6 + plCrt::Rand() % 10)),
      m_playDuration(static_cast<f32>(10 + plCrt::Rand() % 10)) {}

proScene::~proScene() {
  for (proPuppetIA* puppet : m_puppets) KR_DELETE(puppet);
}

void proScene::Init(const void* owner, const proSceneDef& definition, const std::vector<proSceneSpot>& spots) {
  m_pOwner = owner;
  proPuppetManager* manager = proPuppetManager::GetInstance();
  // A null kind leaves each puppet with the kind CreatePuppetWeighted gave it.
  proPuppetGraphics* kind =
      manager && !definition.m_puppet.IsEmpty() ? manager->FindKind(definition.m_puppet.GetText(), true) : nullptr;
  m_bMovable = definition.m_bMovable;
  m_bAlwaysAnimation = definition.m_bAlwaysAnimation;
  // Without a puppet manager the scene keeps its flags but has no people.
  if (!manager) return;
  for (const proSceneSpot& spot : spots) {
    // Unlisted: the scene keeps its people itself.
    proPuppetIA* puppet = manager->CreatePuppetWeighted(nullptr, true);
    if (!puppet) continue;
    if (kind) puppet->SetKind(kind);
    puppet->m_heading = spot.m_bRandomHeading ? static_cast<f32>(plCrt::Rand() % kHeadingRange) : spot.m_heading;
    // Draw pairs m_dummies[i] with m_puppets[i], so in a movable scene the spots should all have a
    // dummy. A puppet that could not be created skips its dummy too, which keeps the two lists in
    // step.
    if (m_bMovable && spot.m_pDummy) m_dummies.push_back(spot.m_pDummy);
    m_puppets.push_back(puppet);
    std::copy(puppet->m_position, puppet->m_position + 3, puppet->m_previousPosition);
    std::copy(spot.m_position, spot.m_position + 3, puppet->m_position);
    const i32 animation = PickAnimation(definition);
    if (animation >= 0) puppet->PlayRandomPhase(animation, true);
  }
}

// Idle time goes on counting during play, which holds the scene in play until both counters are
// reset. With steps of 1 second, idle 6 and play 10, the eighth call starts play, the eighteenth
// takes the play time to 11 and draws new durations, and the nineteenth clears m_bAnimating.
void proScene::UpdateTimer(f32 dt) {
  if (m_bAlwaysAnimated) {
    m_bAnimating = 1;
  } else if (m_idleElapsed > m_idleDuration) {
    m_bAnimating = 1;
    m_playElapsed += dt;
  } else {
    m_bAnimating = 0;
  }
  if (m_playElapsed > m_playDuration) {
    m_idleElapsed = 0.f;
    m_playElapsed = 0.f;
    m_idleDuration = static_cast<f32>(10 + plCrt::Rand() % 30);
    m_playDuration = static_cast<f32>(10 + plCrt::Rand() % 10);
  }
  m_idleElapsed += dt;
}

proSceneSpot proScene::SpotOfDummy(sgNode* dummy) {
  proSceneSpot spot;
  if (!dummy) return spot;
  const kmMatrix4& m = dummy->GetWorldMatrix();
  spot.m_position[0] = m.m[12];
  spot.m_position[1] = m.m[13];
  spot.m_position[2] = m.m[14];
  spot.m_heading = DummyHeading(dummy, -kSceneQuarterTurn);
  spot.m_pDummy = dummy;
  return spot;
}

i32 proScene::PickAnimation(const proSceneDef& definition) {
  if (definition.m_animations.empty()) return -1;
  // The cast keeps the index from going negative. Repeated entries raise the odds: "wait" with the
  // four "applause" animations makes five entries, so applause comes up four times in five.
  return definition.m_animations[static_cast<u32>(plCrt::Rand()) % definition.m_animations.size()];
}

void proScene::Draw(const proSceneView& view, f32 dt, bool paused) {
  for (size_t i = 0; i < m_puppets.size(); ++i) {
    proPuppetIA* puppet = m_puppets[i];
    if (m_bMovable && i < m_dummies.size()) {
      puppet->m_heading = DummyHeading(m_dummies[i], kmPI);
      // The old position is saved before the new one is written, and both happen before the
      // visibility test, which therefore sees where the dummy stands now.
      std::copy(puppet->m_position, puppet->m_position + 3, puppet->m_previousPosition);
      const kmMatrix4& m = m_dummies[i]->GetWorldMatrix();
      const f32 at[3] = {m.m[12], m.m[13], m.m[14]};
      std::copy(at, at + 3, puppet->m_position);
    }
    if (!puppet->IsVisible(view.m_position, view.m_direction, view.m_distanceSkip, view.m_pSphereVisible, view.m_pView))
      continue;
    // At a depth of 25000 a civil puppet goes to DrawFar and its animation stands still, while a
    // military one is still animated. The definition's m_bAlwaysAnimation lifts this limit; it is
    // not m_bAlwaysAnimated, which keeps the timer in play.
    if (puppet->m_viewDepth >= kFarDepth && m_bCivil && !m_bAlwaysAnimation) {
      puppet->DrawFar();
      continue;
    }
    // A pause stops the animation only; the people are still drawn and still follow their dummies.
    if (!paused && puppet->m_pAnimState) puppet->m_pAnimState->Advance(dt);
    puppet->DrawNear();
  }
}

// ---- the manager ------------------------------------------------------------------------

proScene* proSceneManager::CreateScene(const void* owner, const proSceneDef& definition,
                                       const std::vector<proSceneSpot>& spots) {
  proScene* scene = KR_NEW(krMEMCAT_PUPPET, proScene);
  if (!scene) return nullptr;
  scene->Init(owner, definition, spots);
  scene->m_bCivil = 1;
  m_civil.push_back(scene);
  // The pointer stays the manager's: the caller gives it back through DestroyScene and must not
  // delete it.
  return scene;
}

proScene* proSceneManager::CreateMilitaryScene(const void* owner, const proSceneDef& definition,
                                               const std::vector<proSceneSpot>& spots) {
  proScene* scene = KR_NEW(krMEMCAT_PUPPET, proScene);
  if (!scene) return nullptr;
  scene->Init(owner, definition, spots);
  scene->m_bCivil = 0;
  // UpdateTimer then sets m_bAnimating on its first call, and until that call the scene is not
  // drawn.
  scene->m_bAlwaysAnimated = 1;
  m_military.push_back(scene);
  return scene;
}

void proSceneManager::DestroyScene(proScene* scene) {
  // A scene that was cleared already is neither read nor deleted again.
  for (std::vector<proScene*>* list : {&m_civil, &m_military}) {
    const auto it = std::find(list->begin(), list->end(), scene);
    if (it == list->end()) continue;
    // The pointer leaves the list before the scene is deleted, so the list holds no dead scene
    // while the destructor runs.
    list->erase(it);
    KR_DELETE(scene);
    return;
  }
}

void proSceneManager::Clear() {
  for (std::vector<proScene*>* list : {&m_civil, &m_military}) {
    for (proScene* scene : *list) KR_DELETE(scene);
    list->clear();
  }
}

bool proSceneManager::Holds(const proScene* scene) const {
  return scene && (std::find(m_civil.begin(), m_civil.end(), scene) != m_civil.end() ||
                   std::find(m_military.begin(), m_military.end(), scene) != m_military.end());
}

void proSceneManager::Update(f32 dt, bool generalFlag) {
  // The timers count in seconds: a frame of 16 milliseconds adds 0.016.
  const f32 seconds = dt * 0.001f;
  for (proScene* scene : generalFlag ? m_military : m_civil)
    if (scene->m_bEnabled) scene->UpdateTimer(seconds);
}

void proSceneManager::Draw(const proSceneView& view, f32 dt, bool paused, bool generalFlag) {
  for (proScene* scene : generalFlag ? m_military : m_civil)
    if (scene->m_bEnabled && scene->m_bAnimating && (generalFlag || !scene->m_bHidden)) scene->Draw(view, dt, paused);
}

bool proIsPuppetNodeVisible(sgNode* node, const kmFrustum& view, sgAction*) {
  if (!node || !node->IsKindOf(sgTYPE_GRAPHIC)) return false;
  auto* g = static_cast<sgGraphic*>(node);
  if (!g->IsHidden() && !g->IsHiddenByTrack()) {
    kmPnt3<float> p;
    node->GetLocalPosition(&p);
    // Depth is measured along the view direction, not as a straight distance. From an eye at the
    // origin looking along X, a node at (500, 900, 0) has depth 500. A node behind the eye has a
    // negative depth, passes the distance test and is left to the sphere test.
    const f32 depth = (p.x - view.m_eye.x) * view.m_direction.x + (p.y - view.m_eye.y) * view.m_direction.y +
                      (p.z - view.m_eye.z) * view.m_direction.z;
    if (depth <= proGetPuppetSettings().m_viewDistance &&
        view.IsSphereVisible(p, g->GetLocalBoundingSphere().m_radius)) {
      g->SetInView(true);
      g->SetVisible(true);
      return true;
    }
    g->SetVisible(false);
  }
  g->SetInView(false);
  return false;
}
