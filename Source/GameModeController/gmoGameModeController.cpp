/*
 * Owns the table of front-end modules, drives their life cycle and turns an integer screen state
 * into shown and hidden screens. A new state is either left pending by SetScreenState, to be
 * entered at the end of the next m_vRender, or entered at once by RequestScreenState. Both ways
 * end in SwitchScreen, which hides the shown screens, shows the one mapped to the state and runs
 * extra steps for the editor, play and the cut scene. The state, the table and the shown briefing
 * are process-wide, so the static functions need no controller object. The end of a situation load
 * marks a briefing as pending, and the next entry into the editor or play uses it up.
 */
#include "GameModeController/gmoGameModeController.h"

#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPosingRender.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/GAMEKEYSHORTCUT_MODULE.h"
#include "GameModeController/gmoCreditsScreen.h"
#include "GameModeController/gmoGenericPanel.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoLoadGameScreenModule.h"
#include "GameModeController/gmoMainEditorScreenModule.h"
#include "GameModeController/gmoMainPanel.h"
#include "GameModeController/gmoMainScreenModule.h"
#include "GameModeController/gmoModuleArrangement.h"
#include "GameModeController/gmoMoreScreen.h"
#include "GameModeController/gmoOptionsScreen.h"
#include "GameModeController/gmoSavedGames.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GameModeController/gmoVictoryEndModule.h"
#include "GameModeController/gmoVideoScreen.h"
#include "GameModeController/gmoWebScreenModule.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritoryModule.h"

// Read through the repairAnytime service that m_vIgnite installs, and cleared by the EndLoading
// hook when the loaded situation is a saved game.
u8 gmoRepairAnytimeFlag = 0;

namespace {

using Module = gmoGameModeController::Module;

// The state starts at the main menu with no change pending, so m_vRender does not enter it by
// itself; a caller has to request the first switch.
struct gmoScreenStates {
  i32 state = gmoSCREEN_STATE_MAIN_MENU;
  bool changed = false;
  // Set at the end of a situation load; the next switch into the editor or
  // play shows the situation's briefing and clears it.
  bool briefingPending = false;
};

// Being a function-local static, the state is built on first use and can be reached before any
// controller exists.
gmoScreenStates& gmoScreens() {
  static gmoScreenStates states;
  return states;
}

// Indexed by Module. Entries are null before m_vIgnite and after DestroyModules, which is why the
// loops over the table test each one.
std::array<wdModuleBase*, gmoGameModeController::kModuleCount> g_modules = {};

// The screens in the order they are hidden.
constexpr Module kScreenOrder[] = {gmoGameModeController::kMainScreen,     gmoGameModeController::kMoreScreen,
                                   gmoGameModeController::kLoadGameScreen, gmoGameModeController::kCampaignScreen,
                                   gmoGameModeController::kFreeGameScreen, gmoGameModeController::kEditorChoiceScreen,
                                   gmoGameModeController::kInGameScreen,   gmoGameModeController::kWebScreen,
                                   gmoGameModeController::kVideoScreen,    gmoGameModeController::kOptionsScreen,
                                   gmoGameModeController::kCreditsScreen,  gmoGameModeController::kVictoryScreen};

// The screen a front-end state shows.
struct StateScreen {
  i32 state;
  Module screen;
};
// States missing from this table are either handled by name in SwitchScreen (hidden main menu, cut
// scene, landscape editor, play) or show no screen at all, such as gmoSCREEN_STATE_NOTHING, which
// only hides what was open.
constexpr StateScreen kStateScreens[] = {{gmoSCREEN_STATE_INTRO_VIDEO, gmoGameModeController::kVideoScreen},
                                         {gmoSCREEN_STATE_LOAD_GAME, gmoGameModeController::kLoadGameScreen},
                                         {gmoSCREEN_STATE_MAIN_MENU, gmoGameModeController::kMainScreen},
                                         {gmoSCREEN_STATE_CAMPAIGN, gmoGameModeController::kCampaignScreen},
                                         {gmoSCREEN_STATE_FREE_GAME, gmoGameModeController::kFreeGameScreen},
                                         {gmoSCREEN_STATE_MORE, gmoGameModeController::kMoreScreen},
                                         {gmoSCREEN_STATE_VICTORY, gmoGameModeController::kVictoryScreen},
                                         {gmoSCREEN_STATE_EDITOR_CHOICE, gmoGameModeController::kEditorChoiceScreen},
                                         {gmoSCREEN_STATE_WEB, gmoGameModeController::kWebScreen},
                                         {gmoSCREEN_STATE_CREDITS, gmoGameModeController::kCreditsScreen},
                                         {gmoSCREEN_STATE_OPTIONS, gmoGameModeController::kOptionsScreen}};

constexpr const char* kToggleInterface = "BUT_NP_TOGGLEMAININTERFACE";
constexpr i32 kButtonNormal = 1;

void ShowScreen(Module index, bool show) {
  gmoScreenModule* screen = gmoGameModeController::GetScreen(index);
  if (!screen) return;
  if (show) {
    screen->Show();
  } else {
    screen->Hide();
  }
}

gmoMainPanel* MainPanel() { return gmoMainPanel::GetInstance(); }

// A level opens as its clock stands: the clock is made paused, and a level
// saved without a running clock keeps it so. Its speed state then says
// so too, so that the pause button is the one down and the play button
// starts the game.
void AlignClockSpeed() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  if (!clock) return;
  // A paused clock gets kPause in place of whatever speed it held, while a running one is given
  // its own speed again. The buttons are synced afterwards so that they follow the speed just set.
  clock->SetSpeed(clock->IsPaused() ? static_cast<u32>(genModuleChrono::kPause) : clock->GetSpeed(), 1);
  if (gmoMainPanel* panel = MainPanel()) panel->SyncTimeButtons();
}

void HideStartGameBox() {
  if (gmoStartGamePanel* box = gmoStartGamePanel::GetInstance()) box->Hide();
}

std::string& ShownBriefing() {
  static std::string path;
  return path;
}

// The briefing in the generic text panel.
void ShowBriefing(const krString& path) {
  KR_LOG(wdLOG_EDITOR_INFO, "[gmoGameModeController] briefing: %s", path.GetText());
  ShownBriefing() = path.GetText();
  gmoGenericPanel panel;
  gmoGenericPanel::ShowFile(path.GetText());
}

// The situation's ".txt" beside it, else its ".ini"; a path without a
// three-letter extension has no briefing.
void ShowSituationBriefing() {
  if (!gmoScreens().briefingPending) return;
  // Cleared before the checks below, so a situation without a briefing is not searched again on
  // the next entry.
  gmoScreens().briefingPending = false;
  const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  const krString* situation = world ? world->GetCurrentSituationPath() : nullptr;
  if (!situation) return;
  const std::string path(situation->GetText() ? situation->GetText() : "");
  // Only the fourth character from the end is tested: "maps/a.ths" has ten characters with the dot
  // at index 6, so the stem becomes "maps/a." and the first candidate "maps/a.txt". The length
  // test keeps the index from wrapping on short paths.
  if (path.size() < 4 || path[path.size() - 4] != '.') return;
  const std::string stem = path.substr(0, path.size() - 3);
  for (const char* extension : {"txt", "ini"}) {
    const krString candidate((stem + extension).c_str());
    if (!FileExists(candidate, true)) continue;
    ShowBriefing(candidate);
    return;
  }
}

// What entering the landscape editor and play share.
void EnterWorld(i32 state) {
  ShowScreen(gmoGameModeController::kMainScreen, false);
  ShowScreen(gmoGameModeController::kInGameScreen, true);
  wdWorldInstanceBase::SetWorldHidden(false);
  AlignClockSpeed();
  entPosingRender::ShowFordsForScreen(state);
  // The territories take the editor's or the game's look: objectives shown
  // only to the editor, the overlay's map data made anew.
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) {
    territories->UpdateObjectiveVisibility();
    territories->RefreshTerritoryMap(nullptr);
  }
  // Comes last, once the in-game screen is up and the world is visible. It does nothing unless a
  // load has finished since the last briefing check.
  ShowSituationBriefing();
}

// Swaps the construction panel for the editor panel and hides the interface toggle and the
// information bar before the steps shared with play. EnterPlay reverses the panel swap.
void EnterLandscapeEditor() {
  HideStartGameBox();
  if (gmoMainPanel* panel = MainPanel()) {
    panel->HideConstructionPanel();
    panel->ShowEditorPanel();
  }
  gmoScreenModule::ShowNamedWidget(kToggleInterface, false);
  gmoScreenModule::ShowNamedWidget("WID_NAVIGATION", true);
  gmoScreenModule::ShowNamedWidget("LOW_INFORMATIONS", false);
  EnterWorld(gmoSCREEN_STATE_LANDSCAPE_EDITOR);
}

void EnterPlay() {
  HideStartGameBox();
  if (gmoMainPanel* panel = MainPanel()) {
    panel->HideEditorPanel();
    panel->ShowConstructionPanel();
  }
  koWidgetManager* manager = koWidgetManager::GetInstance();
  // The lookup returns a plain widget, so its type is checked before the cast to a button.
  if (koWidget* toggle = manager ? manager->FindWidget(kToggleInterface, nullptr) : nullptr)
    if (toggle->GetType() == koTYPE_BUTTON) static_cast<koWidgetButton*>(toggle)->SetState(kButtonNormal);
  // SwitchScreen has just suspended the second viewport through HideAllScreens, so play has to
  // bring it back. The editor's entry makes no such call.
  gmoGameModeController::RestoreSecondViewport();
  EnterWorld(gmoSCREEN_STATE_PLAY);
}

// Does not go through EnterWorld: the clock speed and the world's hidden state are not touched
// here, and a pending briefing waits for the next entry into the editor or play.
void EnterCutScene() {
  if (gmoMainPanel* panel = MainPanel()) {
    panel->HideConstructionPanel();
    panel->HideEditorPanel();
  }
  gmoScreenModule::ShowNamedWidget("LOW_INFORMATIONS", false);
  ShowScreen(gmoGameModeController::kMainScreen, false);
  gmoScreenModule::ShowNamedWidget(kToggleInterface, false);
  ShowScreen(gmoGameModeController::kInGameScreen, true);
}

}  // namespace

gmoGameModeController::gmoGameModeController() : krProcessInstance(this) {}

// After m_vKill the table is already empty, so this second call finds nothing to free.
gmoGameModeController::~gmoGameModeController() { DestroyModules(); }

wdModuleBase* gmoGameModeController::GetModule(Module index) {
  return index < kModuleCount ? g_modules[index] : nullptr;
}

gmoScreenModule* gmoGameModeController::GetScreen(Module index) {
  // These two modules are not screens, so casting them to gmoScreenModule would be invalid. A new
  // module that is not a screen must be excluded here as well.
  if (index == kArrangement || index == kKeyShortcuts) return nullptr;
  return static_cast<gmoScreenModule*>(GetModule(index));
}

void gmoGameModeController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // Frees the modules of an earlier ignition, whose pointers the assignment below would otherwise
  // overwrite.
  DestroyModules();
  // The order must match the Module enum, because the table is indexed by it: the options screen
  // is the eleventh entry and kOptionsScreen is 10. That screen is adopted rather than made here,
  // yet DestroyModules kills and deletes it with the rest.
  g_modules = {KR_NEW(krMEMCAT_DEFAULT, gmoModuleArrangement, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoMainScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoMoreScreen, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoLoadGameScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoStartScenarioScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoFreeGameScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoMainEditorScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoInGameScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoWebScreenModule, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoVideoScreen, this),
               gmoOptionsScreen::Adopt(this),
               KR_NEW(krMEMCAT_DEFAULT, gmoCreditsScreen, this),
               KR_NEW(krMEMCAT_DEFAULT, GAMEKEYSHORTCUT_MODULE, this),
               KR_NEW(krMEMCAT_DEFAULT, gmoVictoryEndModule, this)};
  // Ignition waits until the table is full, so a module can already look up any other one through
  // GetModule.
  for (wdModuleBase* module : g_modules)
    if (module) module->m_vIgnite("");
  if (IsRegistered()) FillWorldHooks();
  entGameplayHooks& entities = entGameplayHooks::Get();
  // The flag is read at each call, so later changes to it are seen without setting the service
  // again.
  entities.repairAnytime.Set(ServiceOwner(), [] { return gmoRepairAnytimeFlag != 0; });
  entities.raiseLoadingProgress.Set(ServiceOwner(), [] {
    // Each call moves the progress on by one point, and the clamp holds it at 100: 99.5 becomes
    // 100, not 100.5. The loading screen is refreshed after that so it can show the new value.
    gmoShowLoadingProgress(gmoInGameScreenModule::GetLoadProgress() + 1.f);
    if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->m_vRefreshLoadingScreen();
  });
}

bool gmoGameModeController::m_bPostIgnite() {
  // The in-game screen's detail panels are already bound: the panel
  // manager binds them with the rest of the interface.
  return true;
}

void gmoGameModeController::FillWorldHooks() {
  // The pointer is used without a test, so the world instance must exist before the controller is
  // ignited.
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::HideScreens, this, [](const wdHookArgs&) {
    HideAllScreens();
    return true;
  });
  world->SetHook(wdWorldHook::ShowProgress, this, [](const wdHookArgs& args) {
    gmoShowLoadingProgress(args.m_progress);
    return true;
  });
  // The briefing is marked before anything else, so it stays pending even when there is no in-game
  // screen and the hook answers false. The repair flag is cleared for saved games only; other
  // situations keep it as it was.
  world->SetHook(wdWorldHook::EndLoading, this, [](const wdHookArgs&) {
    gmoScreens().briefingPending = true;
    const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
    const krString* situation = world ? world->GetCurrentSituationPath() : nullptr;
    if (situation && gmoIsSavedGamePath(*situation)) gmoRepairAnytimeFlag = 0;
    gmoInGameScreenModule* inGame = gmoInGameScreenModule::GetInstance();
    if (inGame) inGame->SetLoadingFlag(false);
    return inGame != nullptr;
  });
}

void gmoGameModeController::m_vKill() {
  // The modules go before the base class is killed, so they still have a live controller behind
  // them during their own m_vKill.
  DestroyModules();
  wdControllerBase::m_vKill();
}

void gmoGameModeController::DestroyModules() {
  // The test comes before the decrement, so the unsigned index runs from 13 down to 0 without
  // wrapping. Each slot is set to null after its delete, which makes repeated calls harmless.
  for (size_t i = kModuleCount; i-- > 0;) {
    wdModuleBase* module = g_modules[i];
    if (!module) continue;
    module->m_vKill();
    KR_DELETE(module);
    g_modules[i] = nullptr;
  }
}

void gmoGameModeController::m_vReset() {
  for (wdModuleBase* module : g_modules)
    if (module) module->m_vReset();
}

void gmoGameModeController::m_vProcess() {
  for (size_t i = 0; i < kModuleCount; ++i)
    if (g_modules[i] && i != kVideoScreen) g_modules[i]->m_vProcess();
}

void gmoGameModeController::m_vPrepareRender() {
  for (wdModuleBase* module : g_modules)
    if (module) module->m_vPrepareRender();
}

void gmoGameModeController::m_vRender() {
  for (size_t i = 0; i < kModuleCount; ++i)
    if (g_modules[i] && i != kVideoScreen) g_modules[i]->m_vRender();
  // Done after the loop, so a state set while modules process or draw does not change the screens
  // halfway through the pass. RequestScreenState does not wait for this point.
  if (IsScreenStateChanged()) SwitchScreen();
}

bool gmoGameModeController::m_bSaveSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[gmoGameModeController] Saving... (%s:%d)", __FILE__, __LINE__);
  return wdControllerBase::m_bSaveSituation(archive);
}

bool gmoGameModeController::m_bLinkSituation() {
  wdModuleBase* inGame = g_modules[kInGameScreen];
  // A missing in-game screen counts as success, so it does not make the link fail.
  return inGame ? inGame->m_bLinkSituation() : true;
}

void gmoGameModeController::RestoreSecondViewport() {
  ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance();
  if (!view) return;
  const entBase* selected = gmoKeyShortcutServices::Get().selectedEntity();
  // Without a selected entity, or when it has no scene node, the viewport keeps its former target
  // and is still resumed.
  if (sgGraphic* node = selected ? selected->GetSceneNode() : nullptr) {
    kmPnt3<float> at;
    node->GetWorldPosition(&at);
    view->SetTarget(at.x, at.y, at.z);
  }
  view->Resume();
}

void gmoGameModeController::HideAllScreens() {
  for (Module index : kScreenOrder)
    if (gmoScreenModule* screen = GetScreen(index); screen && screen->IsShown()) screen->Hide();
  if (ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance()) view->Suspend();
}

void gmoGameModeController::SwitchScreen() {
  HideAllScreens();
  // Copied once, after the old screens are hidden, so all the tests below judge the same value
  // even if one of the steps sets another state.
  const i32 state = gmoScreens().state;
  for (const StateScreen& entry : kStateScreens)
    if (entry.state == state) ShowScreen(entry.screen, true);
  if (state == gmoSCREEN_STATE_MAIN_MENU_HIDDEN) ShowScreen(kMainScreen, false);
  if (state == gmoSCREEN_STATE_CUT_SCENE) EnterCutScene();
  if (state == gmoSCREEN_STATE_LANDSCAPE_EDITOR) EnterLandscapeEditor();
  if (state == gmoSCREEN_STATE_PLAY) EnterPlay();
  // Without this, m_vRender would enter the same state again on every frame.
  gmoScreens().changed = false;
}

// Leaves the pending flag as it is, so this call alone neither shows nor hides a screen.
void gmoGameModeController::StartInPlayState() { gmoScreens().state = gmoSCREEN_STATE_PLAY; }

const std::string& gmoGameModeController::GetShownBriefing() { return ShownBriefing(); }

void gmoGameModeController::ClearShownBriefing() { ShownBriefing().clear(); }

i32 GetScreenState() { return gmoScreens().state; }

// If several states are set before the next m_vRender, only the last one is entered.
void SetScreenState(i32 state) {
  gmoScreens().state = state;
  gmoScreens().changed = true;
}

bool IsScreenStateChanged() { return gmoScreens().changed; }

void RequestScreenState(i32 state) {
  // The state has to be stored first, because SwitchScreen takes no argument and reads the shared
  // one. The switch also clears the pending flag, so m_vRender does not repeat it.
  SetScreenState(state);
  gmoGameModeController::SwitchScreen();
}

void SetScreenStatePlay() { gmoGameModeController::StartInPlayState(); }

void EnterLoadedSituation(bool forEditor) {
  // The switch happens within this call, so a briefing marked by the EndLoading hook is shown now
  // if that hook has already run.
  RequestScreenState(forEditor ? gmoSCREEN_STATE_LANDSCAPE_EDITOR : gmoSCREEN_STATE_PLAY);
}

bool NoInGameBoxShown() { return gmoInGameScreenModule::NoInGameBoxShown(); }

void gmoShowLoadingProgress(f32 progress) {
  // Only the upper end is limited: 250 is stored as 100, while a negative value passes unchanged.
  gmoInGameScreenModule::SetLoadProgress(progress > 100.f ? 100.f : progress);
}
