/*
 * Binds named input actions to static handlers and lets a key act only after the guards for that
 * action pass. Ignition registers the rows of one table, whose callbacks drop the event data and
 * the result and call a handler. A handler reads the live state at the moment of the key press,
 * since the module stores nothing itself, and then hands over to the main panel, the in-game
 * screen module or the selection services. The time keys go through the time buttons' own handler,
 * so key and mouse share one path.
 */
#include "GameModeController/GAMEKEYSHORTCUT_MODULE.h"

#include "EntityController/entBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoMainPanel.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/proUnitPrototype.h"
#include "SectorController/secCutSceneFX.h"
#include "SimulationController/simCity.h"

namespace {

constexpr const char* kMessageBoxes[] = {"BOX_USERMESSAGE_PAUSE_BLACK", "BOX_USERMESSAGE_DEFEAT_BLACK",
                                         "BOX_USERMESSAGE_VICTORY_BLACK", "MS_BOXYESNO_BACK"};
constexpr i32 kNoQuickSaveMission = 1;

const koWidget* KeyWidget(const char* name) { return koWidgetManager::FindNamed(name); }

bool IsKeyBoxShown(const char* name) {
  const koWidget* widget = KeyWidget(name);
  return widget && widget->IsVisible();
}

// The time keys run where the time buttons do.
bool TimeKeysAllowed() {
  // Usable buttons are not enough: a visible message box or a running cutscene also refuses the
  // key.
  return GAMEKEYSHORTCUT_MODULE::AreTimeButtonsUsable() && !GAMEKEYSHORTCUT_MODULE::IsMessageBoxShown() &&
         !secCutSceneFX::IsCutsceneRunning();
}

// The speed doubles as the index of its button. Without a main panel the call still goes through,
// with a null button.
bool PressTimeButton(u32 speed) {
  gmoMainPanel* panel = gmoMainPanel::GetInstance();
  return gmoMainPanel::OnTimeButton(speed, panel ? panel->GetTimeButton(speed) : nullptr);
}

// A missing clock reads as paused, so a pause toggle then asks for normal speed.
u32 SpeedState() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetSpeed() : static_cast<u32>(genModuleChrono::kPause);
}

// The handler is a template argument, so each action gets a plain function of the callback's type
// and needs no user data.
template <bool (*Action)()>
void RunKey(const genEventArgs&, void*) {
  Action();
}

struct ActionEntry {
  const char* name;
  genEventCallback callback;
};

constexpr ActionEntry kActions[] = {
    {"TogglePause", RunKey<GAMEKEYSHORTCUT_MODULE::OnTogglePause>},
    {"IncreasePlaySpeed", RunKey<GAMEKEYSHORTCUT_MODULE::OnIncreasePlaySpeed>},
    {"DecreasePlaySpeed", RunKey<GAMEKEYSHORTCUT_MODULE::OnDecreasePlaySpeed>},
    {"ToggleObjectives", RunKey<GAMEKEYSHORTCUT_MODULE::OnToggleObjectives>},
    {"DeleteEntity", RunKey<GAMEKEYSHORTCUT_MODULE::OnDeleteEntity>},
    {"RepairEntity", RunKey<GAMEKEYSHORTCUT_MODULE::OnRepairEntity>},
    {"StopActivityEntity", RunKey<GAMEKEYSHORTCUT_MODULE::OnStopActivityEntity>},
    {"QuickLoad", RunKey<GAMEKEYSHORTCUT_MODULE::OnQuickLoad>},
    {"QuickSave", RunKey<GAMEKEYSHORTCUT_MODULE::OnQuickSave>},
};

}  // namespace

void GAMEKEYSHORTCUT_MODULE::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  // A negative index means the name is not registered yet; the test keeps a second ignition from
  // adding the same action twice.
  for (const ActionEntry& action : kActions)
    if (events->FindCallback(action.name) < 0) events->AddActionCallback(action.name, action.callback, nullptr);
}

bool GAMEKEYSHORTCUT_MODULE::IsMessageBoxShown() {
  for (const char* name : kMessageBoxes)
    if (IsKeyBoxShown(name)) return true;
  return false;
}

bool GAMEKEYSHORTCUT_MODULE::AreTimeButtonsUsable() {
  if (IsKeyBoxShown("BUT_NP_TOGGLEMAININTERFACE")) return true;
  const gmoMainPanel* panel = gmoMainPanel::GetInstance();
  const koWidget* pause = panel ? panel->GetTimeButton(genModuleChrono::kPause) : nullptr;
  // The pause button stands for the whole group of time buttons, and it must be visible and
  // enabled in its widget tree.
  return pause && pause->IsVisibleInTree() && pause->IsEnabledInTree();
}

bool GAMEKEYSHORTCUT_MODULE::ScriptsBlockInterface() {
  const ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  return overlay && overlay->HasModalWidgets();
}

bool GAMEKEYSHORTCUT_MODULE::EntityActs(const entBase* entity) {
  if (!entity || entity->IsDestroyed()) return false;
  const proPrototype* prototype = entity->GetPrototype();
  const auto* unit = dynamic_cast<const proUnitPrototype*>(prototype);
  // Only a unit prototype with m_bShowInfo at 0 fails here; an entity without a prototype, or with
  // one of another type, counts as showing its information.
  const bool showsInfo = !prototype || !unit || unit->m_bShowInfo != 0;
  if (GetScreenState() != gmoSCREEN_STATE_LANDSCAPE_EDITOR && !showsInfo) return false;
  return entity->IsActive() && entity->GetBlockDelay() <= 0;
}

bool GAMEKEYSHORTCUT_MODULE::OnTogglePause() {
  if (!TimeKeysAllowed()) return false;
  // The earlier speed is not remembered: from the fastest speed, two presses lead to pause and
  // then to normal.
  return PressTimeButton(SpeedState() != genModuleChrono::kPause ? genModuleChrono::kPause : genModuleChrono::kNormal);
}

bool GAMEKEYSHORTCUT_MODULE::StepPlaySpeed(bool up) {
  if (!TimeKeysAllowed()) return false;
  const u32 speed = SpeedState();
  // Clamped at both ends: at kFastest a step up asks for kFastest again, and at 0 a step down
  // stays 0, where the unsigned subtraction would wrap round to a huge speed.
  const u32 next = up ? (speed < genModuleChrono::kFastest ? speed + 1 : static_cast<u32>(genModuleChrono::kFastest))
                      : (speed > 0 ? speed - 1 : 0u);
  return PressTimeButton(next);
}

bool GAMEKEYSHORTCUT_MODULE::OnIncreasePlaySpeed() { return StepPlaySpeed(true); }

bool GAMEKEYSHORTCUT_MODULE::OnDecreasePlaySpeed() { return StepPlaySpeed(false); }

// The objectives box opens from the in-game menu (opened first when
// needed); the key closes a box already shown.
bool GAMEKEYSHORTCUT_MODULE::OnToggleObjectives() {
  const i32 state = GetScreenState();
  if (state != gmoSCREEN_STATE_PLAY && state != gmoSCREEN_STATE_LANDSCAPE_EDITOR) return false;
  if (IsMessageBoxShown() || secCutSceneFX::IsCutsceneRunning()) return false;
  if (!gmoInGameScreenModule::IsInGameMenuShown()) {
    if (gmoInGameScreenModule::IsObjectivesBoxShown())
      return gmoInGameScreenModule::OnObjectivesClose(nullptr, 0, nullptr);
    gmoInGameScreenModule::ToggleInGameMenu();
    // The toggle may leave the menu hidden, so its state is read again before the box is opened.
    if (!gmoInGameScreenModule::IsInGameMenuShown()) return false;
  }
  if (gmoInGameScreenModule* screen = gmoInGameScreenModule::GetInstance()) screen->OpenObjectivesBox();
  return true;
}

bool GAMEKEYSHORTCUT_MODULE::OnDeleteEntity() {
  if (ScriptsBlockInterface()) return false;
  gmoKeyShortcutServices& services = gmoKeyShortcutServices::Get();
  if (!services.selectedEntity()) return false;
  services.destroySelected();
  return true;
}

bool GAMEKEYSHORTCUT_MODULE::EntityAction(u32 action) {
  gmoKeyShortcutServices& services = gmoKeyShortcutServices::Get();
  entBase* entity = services.selectedEntity();
  // EntityActs also rejects null, so it has to come before the call on the entity.
  if (!EntityActs(entity) || !entity->CanDoAction(action)) return false;
  entity->DoAction(action);
  // The refresh follows the action so that the panel is redrawn from the state the action leaves
  // behind.
  services.refreshSelectionPanel();
  return true;
}

bool GAMEKEYSHORTCUT_MODULE::OnRepairEntity() { return EntityAction(kActionRepair); }

bool GAMEKEYSHORTCUT_MODULE::OnStopActivityEntity() {
  const entBase* entity = gmoKeyShortcutServices::Get().selectedEntity();
  if (!entity) return false;
  // One key serves both ways: a stopped entity is sent action 1 to restart, a working one action 2
  // to stop.
  return EntityAction(gmoKeyShortcutServices::Get().activityStopped(entity) ? kActionRestart : kActionStop);
}

bool GAMEKEYSHORTCUT_MODULE::OnQuickLoad() {
  if (ScriptsBlockInterface()) return false;
  return gmoInGameScreenModule::QuickLoad();
}

bool GAMEKEYSHORTCUT_MODULE::OnQuickSave() {
  const simCity* city = simCity::GetInstance();
  // Without a city there is no mission to check, so the key is refused just as it is in the
  // excluded mission.
  if (!city || city->GetMissionId(0) == kNoQuickSaveMission || ScriptsBlockInterface()) return false;
  return gmoInGameScreenModule::QuickSave();
}
