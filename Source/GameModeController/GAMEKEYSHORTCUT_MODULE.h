// The game's keyboard shortcuts: nine named input actions (their keys come
// from the input bindings), each run only in a state that allows it, then
// doing what the matching button of the interface does.
#pragma once

#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdServiceSlot.h"

class entBase;

// What the shortcuts ask of the selection, which sits beside the game
// screens: the program fills the slots while it runs.
struct gmoKeyShortcutServices {
  // The selected entity, null without one.
  wdServiceSlot<entBase*()> selectedEntity;
  // The selection panel's destroy command for the selected entity.
  wdServiceSlot<void()> destroySelected;
  wdServiceSlot<void()> refreshSelectionPanel;
  // Whether the entity's activity has been stopped.
  wdServiceSlot<bool(const entBase* entity)> activityStopped;

  static gmoKeyShortcutServices& Get() {
    static gmoKeyShortcutServices services;
    return services;
  }
};

class GAMEKEYSHORTCUT_MODULE : public wdModuleBase {
 public:
  // The entity actions the keys ask for.
  static constexpr u32 kActionRestart = 1;
  static constexpr u32 kActionStop = 2;
  static constexpr u32 kActionRepair = 32;

  explicit GAMEKEYSHORTCUT_MODULE(wdControllerBase* controller) : wdModuleBase(controller) {}
  const char* GetName() const override { return "GAMEKEYSHORTCUT_MODULE"; }
  // The module's ignite, then the nine actions registered in order.
  void m_vIgnite(const char* name) override;

  // The guards.
  static bool IsMessageBoxShown();
  static bool AreTimeButtonsUsable();
  static bool ScriptsBlockInterface();
  static bool EntityActs(const entBase* entity);

  // The actions; each does nothing when its guards fail, and answers
  // whether it ran.
  static bool OnTogglePause();
  static bool OnIncreasePlaySpeed();
  static bool OnDecreasePlaySpeed();
  static bool OnToggleObjectives();
  static bool OnDeleteEntity();
  static bool OnRepairEntity();
  static bool OnStopActivityEntity();
  static bool OnQuickLoad();
  static bool OnQuickSave();

 private:
  static bool StepPlaySpeed(bool up);
  static bool EntityAction(u32 action);
};
