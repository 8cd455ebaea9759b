/*
 * Holds a mission paused behind a box of map buttons and hands it over to play when the start
 * button is pressed. BuildInterface finds the widgets and hooks the static press callbacks, which
 * get back to the panel through GetInstance. OpenStartGameBox and StartGame are two halves of one
 * cycle: the first raises the pending flag, stops the clock and hides the time controls, the
 * second reverses this and stamps the start time. A map button press passes through OnMapDown,
 * which finds the button, to RunMapAction, which picks the overlay.
 */
#include "GameModeController/gmoStartGamePanel.h"

#include "GameModeController/gmoConstructionPanel.h"
#include "GameModeController/gmoMainPanel.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

// Kept outside the panel object, so the static accessors can answer without an instance.
bool g_startGameBoxPending = false;

// The box's two maps: the territories (overlay mode 1) and the terrain's
// classes (the terrain module's own overlay, kind 4).
void ShowTerritoryOverlay() {
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) territories->ShowTerritoryMap();
}
void HideTerritoryOverlay() {
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) territories->HideTerritoryMap();
}
tcTerrainModule* TerrainModule() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetTerrainModule() : nullptr;
}
void ShowTerrainClassOverlay() {
  if (tcTerrainModule* module = TerrainModule()) module->ShowSoilMap();
}
void HideTerrainClassOverlay() {
  if (tcTerrainModule* module = TerrainModule()) module->HideSoilMap();
}
void HidePlayerOutputOfPlayerCity(const simCity* city) {
  if (city->IsPlayerCity()) ovwModuleConsole::HidePlayerOutput();
}
// The widget a script's tutorial finger points at.
koWidget* ScriptWidgetTarget() {
  const genModuleScript* script = genModuleScript::GetInstance();
  return script ? script->GetBlinkTarget() : nullptr;
}

// The simulation map each map button shows; null where its action is an
// overlay of its own.
constexpr const char* kMapNames[gmoStartGamePanel::kMapButtons] = {
    nullptr, "MAP_WATER", nullptr, "MAP_FAITH", "MAP_LEISURE", "MAP_HEALTH", "MAP_DEFENSIVE_FEELING"};

void HideSimulationMap() {
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->HideMap();
}

void SetClockSpeed(u32 speed) {
  if (genModuleChrono* clock = genModuleChrono::GetInstance()) clock->SetSpeed(speed, 0);
}

// A widget by name without a log line: the box's interface elements are
// optional in a widget file.
koWidget* QuietWidget(const char* name) { return koWidgetManager::FindNamed(name); }

void ShowQuiet(const char* name, bool on) {
  if (koWidget* widget = QuietWidget(name)) widget->Show(on);
}

}  // namespace

gmoStartGamePanel::gmoStartGamePanel() : krProcessInstance(this) {}

gmoStartGamePanel::~gmoStartGamePanel() = default;

// BuildInterface reports true with or without the box, so the base class alone decides the result.
bool gmoStartGamePanel::Create() {
  BuildInterface();
  return gmoInterfacePanel::Create();
}

void gmoStartGamePanel::Show() {
  if (m_pBox) m_pBox->Show(true);
}

// Brings the interface elements back even without a box widget, because OpenStartGameBox hides
// them without testing for the box.
void gmoStartGamePanel::Hide() {
  if (m_pBox) m_pBox->Show(false);
  for (const char* name : kHudElementNames) ShowQuiet(name, true);
}

bool gmoStartGamePanel::BuildInterface() {
  m_pBox = QuietWidget(kBox);
  if (!m_pBox) return true;  // a widget file without the box: the game starts without it
  m_pStartButton = FindButton(kStartButton);
  if (koWidgetCallbacks* callbacks = m_pStartButton ? m_pStartButton->CreateCallbackTable() : nullptr)
    callbacks->OnMouseDown = OnStartButtonDown;
  // A button the widget file lacks leaves null in its own slot, so the others keep the index that
  // RunMapAction switches on.
  for (u32 i = 0; i < kMapButtons; ++i) {
    m_pMapButtons[i] = FindButton(kMapButtonNames[i]);
    if (koWidgetCallbacks* callbacks = m_pMapButtons[i] ? m_pMapButtons[i]->CreateCallbackTable() : nullptr)
      callbacks->OnMouseDown = OnMapDown;
  }
  return true;
}

// The flag and the pause take effect even when the box widget is missing, so StartGame must still
// follow before time runs at normal speed.
void gmoStartGamePanel::OpenStartGameBox() {
  g_startGameBoxPending = true;
  SetClockSpeed(genModuleChrono::kPause);
  HideTerritoryOverlay();
  HideSimulationMap();
  if (m_pBox) m_pBox->Show(true);
  if (gmoMainPanel* main = gmoMainPanel::GetInstance())
    if (gmoInterfacePanel* construction = main->GetSubPanel(gmoMainPanel::kConstruction))
      construction->HideAllSubPanels();
  for (const char* name : kHudElementNames) ShowQuiet(name, false);
  if (m_bTerritoryOnOpen && m_pMapButtons[kTerritory]) {
    // OnMapDown switches a map on when it reads this state, so the button is set down before the
    // handler is called by hand. Left up, the same call would switch the territories off, unless a
    // script pointed at the button.
    m_pMapButtons[kTerritory]->SetState(gmoBUTTON_DOWN);
    OnMapDown(m_pMapButtons[kTerritory], 0, nullptr);
  }
}

void gmoStartGamePanel::StartGame() {
  g_startGameBoxPending = false;
  SetClockSpeed(genModuleChrono::kNormal);
  // This also shows the interface elements again that OpenStartGameBox hid.
  Hide();
  // The construction menu folded away behind the box comes back with play.
  if (gmoMainPanel* main = gmoMainPanel::GetInstance())
    if (gmoInterfacePanel* construction = main->GetSubPanel(gmoMainPanel::kConstruction);
        construction && construction->IsShown())
      construction->Show();
  if (genModuleScript* script = genModuleScript::GetInstance()) script->StartLatentFunction(krString("StartGame"));
  HideTerritoryOverlay();
  HideSimulationMap();
  simCity* city = simCity::GetInstance();
  if (city) city->InvalidateWallFeeling();
  if (genModuleChrono* clock = genModuleChrono::GetInstance()) {
    // One clock reading serves both the start time and the city's upset timers, so they count from
    // the same moment.
    const i64 now = clock->GetGameTime();
    clock->SetGameStartTime(&now);
    if (city) city->GetVariables()->ResetUpsetTimers(now);
  }
  if (city) HidePlayerOutputOfPlayerCity(city);
}

void gmoStartGamePanel::ReleaseMapButtons() {
  for (koWidgetButton* button : m_pMapButtons)
    if (button) button->SetState(gmoBUTTON_UP);
}

void gmoStartGamePanel::ShowObjective(const char* key) {
  // The text is set before the box opens, so the box does not come up with the previous objective.
  if (koWidget* objective = QuietWidget(kObjective)) objective->SetText(Localised(key));
  OpenStartGameBox();
}

// The button must be below kMapButtons. Territory and food have cases of their own because
// kMapNames holds null for them, so the default case does not pass a null name; kWalls, index 6,
// shows "MAP_DEFENSIVE_FEELING".
void gmoStartGamePanel::RunMapAction(u32 button, bool on) {
  switch (button) {
    case kTerritory:
      if (on) {
        HideSimulationMap();
        ShowTerritoryOverlay();
      } else {
        HideTerritoryOverlay();
      }
      break;
    case kFood:
      if (on) {
        ShowTerrainClassOverlay();
      } else {
        HideTerrainClassOverlay();
      }
      break;
    default:
      if (on) {
        if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->ShowMap(kMapNames[button]);
      } else {
        HideSimulationMap();
      }
      break;
  }
}

bool gmoStartGamePanel::OnMapDown(koWidget* widget, i32, const koMouseState*) {
  gmoStartGamePanel* panel = GetInstance();
  if (!panel || !widget) return true;
  // kMapButtons, one past the last valid index, stands for "not found".
  u32 index = kMapButtons;
  for (u32 i = 0; i < kMapButtons; ++i)
    if (panel->m_pMapButtons[i] == widget) index = i;
  if (index == kMapButtons) return true;
  koWidgetButton* button = panel->m_pMapButtons[index];
  // Read before ReleaseMapButtons, which sets this button up along with the others; read
  // afterwards, the state would no longer tell whether the press turned the map on.
  const i32 state = button->GetState();
  panel->ReleaseMapButtons();
  // The widget a script points at is switched on whatever its state, so pressing it again does not
  // turn off the map the tutorial asks for.
  if (state == gmoBUTTON_DOWN || widget == ScriptWidgetTarget()) {
    button->SetState(gmoBUTTON_DOWN);
    panel->RunMapAction(index, true);
  } else {
    panel->RunMapAction(index, false);
  }
  return true;
}

bool gmoStartGamePanel::OnStartButtonDown(koWidget*, i32, const koMouseState*) {
  if (gmoStartGamePanel* panel = GetInstance()) panel->StartGame();
  return true;
}

bool gmoStartGamePanel::IsStartGameBoxPending() { return g_startGameBoxPending; }

void gmoStartGamePanel::SetStartGameBoxPending(bool pending) { g_startGameBoxPending = pending; }
