// The selection of the world: the selected entity, the second entity (the
// wall element clicked inside a selected wall chain), the entity being
// placed and the entity drawn for debugging. The state is static: other
// subsystems read it and change it through the static operations. A click
// picks what lies under the mouse: the scene node hit, else the surface
// area, resource or footprint under the ground point.
// The main window's menu (the module is the frame's selection source while
// it exists) and the editor's commands read it.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt3.h"

class entBase;
class kwParamSet;
class sgNode;
class uniSelectionInterface;
class uniSelectionSquare;
struct genEventArgs;

class uniSelectionModule : public wdModuleBase,
                           public fwkSelectionSource,
                           public krProcessInstance<uniSelectionModule> {
 public:
  // What a pick took: the second entity, the entity taken and whether the
  // node hit stands under a node of the hit type.
  struct Pick {
    entBase* second = nullptr;
    entBase* taken = nullptr;
    i32 hit = 0;
  };
  // The scene-node type whose subtree sets a pick's hit flag.
  static constexpr i32 kHitNodeType = 36;
  // The simulation map of the walls' defensive feeling.
  static constexpr const char* kDefensiveFeelingMap = "MAP_DEFENSIVE_FEELING";
  // Half the side of the square searched for footprints under the ground point.
  static constexpr f32 kFootprintSearchHalfSide = 3200.f;

  explicit uniSelectionModule(wdControllerBase* controller);
  ~uniSelectionModule() override;

  // Keyboard codes of the debug shortcuts (the input manager's key table).
  static constexpr u32 kKeyC = 46, kKeyD = 32, kKeyF8 = 66, kKeyF11 = 87;

  void m_vIgnite(const char* name) override;
  // Clears the selected entity (nothing else).
  void m_vReset() override;
  // The debug shortcuts of the frame.
  void m_vProcess() override;
  // The selection outline.
  void m_vRender() override;
  // The entry holds one 32-bit value, written as 0; reading it clears the
  // whole selection, and so does a refused entry.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return "uniSelectionModule"; }
  // Selects nothing and clears the entity being placed; answers false.
  virtual bool m_bCancelSelection();

  static entBase* GetSelectedEntity();
  static entBase* GetSecondEntity();
  static entBase* GetPlacingEntity();
  static entBase* GetDebugEntity();
  static void SelectEntity(entBase* entity);
  static void SetSecondEntity(entBase* entity);
  // The debug shortcuts, from the key tables of this frame and the one
  // before: C and D going down together enable them for the rest of the
  // run; then F1 pauses and F2 plays while held; in the editor F8 going down
  // recomputes and shows the defensive feeling map, F11 garrisons the keeps.
  static void ProcessDebugKeys(const u8* keys, const u8* previous);
  static bool AreDebugKeysEnabled();
  // Every active keep gets a new package of bowmen (the editor's F11).
  static void GarrisonActiveKeeps();
  // The editor's parameter window, emptied by every pick.
  static kwParamSet& GetParamSet();
  // Selects nothing, then sets no second entity.
  static void ClearSelection();
  // The selection window shows the selected and second entity again.
  static void RefreshSelectionPanel();
  // Asks for that refresh at the end of the frame's entity update (an
  // action changed the selected thing).
  static void RequestRefresh();
  static bool IsRefreshRequested();
  // The in-game panel shown is closed and the city panel opened.
  static void OpenCityPanel();
  // The placement's preview: null, or another entity, deletes the one
  // there was.
  static void SetPlacingEntity(entBase* entity);
  static void SetDebugEntity(entBase* entity, u8 suppress);
  // The entity leaves the game: whichever of the selected, second and
  // debug entity it is becomes null.
  static void ForgetEntity(const entBase* entity);

  // The pick under a screen pixel: the node the camera's ray hits first,
  // else the ground point under the pixel.
  static Pick PickAt(i32 x, i32 y);
  // The two halves of the pick, each ending in the selection: a scene node
  // hit, and a ground point when no node was hit (null: the terrain was not
  // hit either).
  static Pick PickNode(sgNode* hit);
  static Pick PickGround(const kmPnt3<float>* ground);
  static void OnSelectionAction(const genEventArgs& args, void* object);
  const uniSelectionSquare& GetOutline() const { return *m_pOutline; }
  uniSelectionInterface& GetWindow() const { return *m_pWindow; }

  // The units selected together.
  krVector<entBase*>& GetSelectedUnits() { return m_selectedUnits; }
  const krVector<entBase*>& GetSelectedUnits() const { return m_selectedUnits; }
  // Whether the selection's scene node exists and holds a child node; there
  // is no scene node before the scene graph draws the selection.
  bool HasSceneNodeChildren() const override { return false; }
  bool HasSelectedUnits() const override { return !m_selectedUnits.empty(); }

 private:
  // The end of every pick: the second entity set, the entity taken
  // selected and shown by the floating info.
  static Pick Finish(const Pick& pick);

  std::unique_ptr<uniSelectionSquare> m_pOutline;
  std::unique_ptr<uniSelectionInterface> m_pWindow;
  krVector<entBase*> m_selectedUnits;
};
