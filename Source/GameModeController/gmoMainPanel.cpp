/*
 * Drives the navigation panel by wiring widgets found by name to static callbacks, which reach the
 * live panel through GetInstance because a widget callback carries no panel pointer. Create adds
 * the sub-panels, then BuildInterface looks up the buttons, shows the panel and matches the time
 * buttons to the clock. A press on a time button sets the clock's speed and then redraws the
 * group, and SyncTimeButtons runs the same path from the clock's side. Camera buttons are polled
 * while held instead of acting on the press. The free functions at the end pass requests on to the
 * panel manager and to single buttons.
 */
#include "GameModeController/gmoMainPanel.h"

#include "Core/krMem.h"
#include "Game/Profiler/proProfiler.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "GameModeController/gmoEditorPanel.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoPannelManager.h"
#include "GameModeController/gmoProfilerPanel.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"

namespace {

// The index is the speed: entry k names the button that sets speed k, and the same k picks its
// callback in kTimeCallbacks and its slot in m_pTimeButtons. The three must keep the same order.
constexpr const char* kTimeButtons[gmoMainPanel::kSpeeds] = {"BUT_TIME_PAUSE", "BUT_TIME_PLAY", "BUT_TIME_PLAY_2",
                                                             "BUT_TIME_PLAY_3"};

// A widget callback has no room for a speed, so the speed becomes a template argument and each
// button gets its own instance of the function.
template <u32 Speed>
bool OnTimeDown(koWidget* button, i32, const koMouseState*) {
  return gmoMainPanel::OnTimeButton(Speed, button);
}

bool (*const kTimeCallbacks[gmoMainPanel::kSpeeds])(koWidget*, i32, const koMouseState*) = {
    OnTimeDown<0>, OnTimeDown<1>, OnTimeDown<2>, OnTimeDown<3>};

// Gives null for a widget that was not found, so BuildInterface can wire each button inside one if
// and skip those the layout lacks.
koWidgetCallbacks* Callbacks(koWidget* widget) { return widget ? widget->CreateCallbackTable() : nullptr; }

// The internal-view button takes the camera down to its lowest view, or
// back up.
bool OnInternalView(koWidget*, i32, const koMouseState*) {
  if (genCameraModule* cameras = genGeneralController::GetCameraModule()) cameras->ZoomToLimit();
  return true;
}

// The recall button shows the adviser's last messages again.
bool OnAdviserRecall(koWidget*, i32, const koMouseState*) {
  if (ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance()) adviser->ReplayHistory();
  return true;
}

}  // namespace

// The panel manager is created and owned here; the destructor deletes it and clears the pointer.
gmoMainPanel::gmoMainPanel() : krProcessInstance(this) {
  m_pPannelManager = KR_NEW(krMEMCAT_DEFAULT, gmoPannelManager);
}

gmoMainPanel::~gmoMainPanel() {
  if (m_pPannelManager) KR_DELETE(m_pPannelManager);
  m_pPannelManager = nullptr;
}

// The sub-panels are added in the order of the SubPanel enum, whose values are later given to
// GetSubPanel. GetEditorPanel casts its result without a check, so a new panel needs the same
// place in both lists.
bool gmoMainPanel::Create() {
  AddSubPanel(KR_NEW(krMEMCAT_DEFAULT, gmoConstructionPanel));
  AddSubPanel(KR_NEW(krMEMCAT_DEFAULT, gmoEditorPanel));
  AddSubPanel(KR_NEW(krMEMCAT_DEFAULT, gmoStartGamePanel));
  AddSubPanel(KR_NEW(krMEMCAT_DEFAULT, gmoProfilerPanel));
  return gmoInterfacePanel::Create();
}

gmoEditorPanel* gmoMainPanel::GetEditorPanel() const { return static_cast<gmoEditorPanel*>(GetSubPanel(kEditor)); }

// The order matters: the time buttons must be stored before SyncTimeButtons presses one of them,
// and Show runs first so that the sync acts on a panel already shown. Buttons that are not found
// stay null, and the later code tests for that.
bool gmoMainPanel::BuildInterface() {
  SetRootWidget(kRootWidget);
  m_pZoomIn = FindButton("BUT_NP_ZOOMIN");
  // The repeat callback is set on the zoom-in button alone. It serves all four camera buttons,
  // because it looks at the widget under the mouse and not at the one it was called for.
  if (koWidgetCallbacks* callbacks = Callbacks(m_pZoomIn)) {
    callbacks->OnMouseDown = gmoInterfacePanel::AnswerHandled;
    callbacks->OnMouseUp = gmoInterfacePanel::AnswerHandled;
    callbacks->OnUpdateFocus = OnCameraButtonRepeat;
  }
  AddButton(static_cast<koWidgetButton*>(m_pZoomIn));
  m_pZoomOut = FindButton("BUT_NP_ZOOMOUT");
  if (koWidgetCallbacks* callbacks = Callbacks(m_pZoomOut))
    callbacks->OnMouseDown = callbacks->OnMouseUp = gmoInterfacePanel::AnswerHandled;
  AddButton(static_cast<koWidgetButton*>(m_pZoomOut));
  koWidgetButton* internalView = FindButton("BUT_NP_VUE_INTERNE");
  if (koWidgetCallbacks* callbacks = Callbacks(internalView)) callbacks->OnMouseUp = OnInternalView;
  AddButton(internalView);
  m_pCameraLeft = FindButton("BUT_NP_CAMERALEFT");
  if (koWidgetCallbacks* callbacks = Callbacks(m_pCameraLeft))
    callbacks->OnMouseDown = callbacks->OnMouseUp = gmoInterfacePanel::AnswerHandled;
  AddButton(static_cast<koWidgetButton*>(m_pCameraLeft));
  m_pCameraRight = FindButton("BUT_NP_CAMERARIGHT");
  if (koWidgetCallbacks* callbacks = Callbacks(m_pCameraRight))
    callbacks->OnMouseDown = callbacks->OnMouseUp = gmoInterfacePanel::AnswerHandled;
  AddButton(static_cast<koWidgetButton*>(m_pCameraRight));
  m_pAdviserRecall = FindWidget("GRO_ADVISOR_RECALL_LIGHTMSG");
  if (koWidgetCallbacks* callbacks = Callbacks(m_pAdviserRecall)) callbacks->OnMouseDown = OnAdviserRecall;
  for (u32 k = 0; k < kSpeeds; ++k) {
    m_pTimeButtons[k] = FindButton(kTimeButtons[k]);
    if (koWidgetCallbacks* callbacks = Callbacks(m_pTimeButtons[k])) callbacks->OnMouseDown = kTimeCallbacks[k];
    AddButton(m_pTimeButtons[k]);
  }
  gmoInterfacePanel::BuildInterface();
  Show();
  SyncTimeButtons();
  if (m_pPannelManager) m_pPannelManager->BuildInterface();
  if (gmoInterfacePanel* box = GetSubPanel(kStartGame)) box->BuildInterface();
  return true;
}

// Showing the navigation panel closes the start-game box and brings the construction panel with
// it, so BuildInterface also ends with construction shown.
void gmoMainPanel::Show() {
  if (gmoInterfacePanel* box = GetSubPanel(kStartGame)) box->Hide();
  gmoInterfacePanel::Show();
  if (gmoInterfacePanel* construction = GetSubPanel(kConstruction)) construction->Show();
}

void gmoMainPanel::ShowConstructionPanel() {
  if (gmoInterfacePanel* panel = GetSubPanel(kConstruction)) panel->Show();
  if (m_pPannelManager) m_pPannelManager->ShowInfoBar();
}

void gmoMainPanel::HideConstructionPanel() {
  if (gmoInterfacePanel* panel = GetSubPanel(kConstruction)) panel->Hide();
  if (m_pPannelManager) m_pPannelManager->HideInfoBar();
}

void gmoMainPanel::ShowEditorPanel() {
  if (gmoInterfacePanel* panel = GetSubPanel(kEditor)) panel->Show();
  gmoInGameScreenModule::ForgetFreeCameraMessage();
  if (m_pPannelManager) m_pPannelManager->ShowInfoBar();
}

void gmoMainPanel::HideEditorPanel() {
  if (gmoInterfacePanel* panel = GetSubPanel(kEditor)) panel->Hide();
  if (m_pPannelManager) m_pPannelManager->HideInfoBar();
}

// Passing the clock's own speed makes OnTimeButton skip SetSpeed and change only the buttons. A
// speed of 4 or more has no button, and then the buttons keep their state.
void gmoMainPanel::SyncTimeButtons() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  if (!chrono) return;
  const u32 speed = chrono->GetSpeed();
  if (speed < kSpeeds) OnTimeButton(speed, m_pTimeButtons[speed]);
}

bool gmoMainPanel::RefreshTimeButtons() {
  SyncTimeButtons();
  return true;
}

void gmoMainPanel::ReleaseTimeButtons() {
  for (koWidgetButton* button : m_pTimeButtons)
    if (button && button->GetState() != gmoBUTTON_UP) button->SetState(gmoBUTTON_UP);
}

// Statistics restart only when the panel opens, so hiding it leaves them as they are. Without a
// main panel the command does nothing.
void gmoMainPanel::OnProfilerCommand() {
  gmoMainPanel* main = GetInstance();
  gmoInterfacePanel* panel = main ? main->GetSubPanel(kProfiler) : nullptr;
  if (!panel) return;
  if (panel->IsShown()) {
    panel->Hide();
    return;
  }
  panel->Show();
  proProfiler::Start();
}

// All time buttons are raised before the given one is pressed; the other order would raise it
// again. With the clock at 1 and a press on the button of speed 2, the clock is set to 2, all four
// go up and button 2 goes down. A null button leaves the whole group up.
bool gmoMainPanel::OnTimeButton(u32 speed, koWidget* button) {
  if (genModuleChrono* chrono = genGeneralController::GetModuleChrono(); chrono && chrono->GetSpeed() != speed)
    chrono->SetSpeed(speed, 0);
  if (gmoMainPanel* panel = GetInstance()) panel->ReleaseTimeButtons();
  if (button) static_cast<koWidgetButton*>(button)->SetState(gmoBUTTON_DOWN);
  return true;
}

// Only a held left mouse button (down[0]) counts, and moving off a camera button stops its action
// while the mouse is still down. The CAMERALEFT button runs the action CameraRotateRight and
// CAMERARIGHT runs CameraRotateLeft.
void gmoMainPanel::OnCameraButtonRepeat(koWidget*, bool, bool) {
  gmoMainPanel* panel = GetInstance();
  koWidgetManager* manager = koWidgetManager::GetInstance();
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!panel || !manager || !events || !manager->GetMouseState().down[0]) return;
  const koWidget* under = manager->GetWidgetUnderMouse();
  if (!under) return;
  if (under == panel->m_pZoomIn) events->RunAction("CameraZoomIn");
  if (under == panel->m_pZoomOut) events->RunAction("CameraZoomOut");
  if (under == panel->m_pCameraLeft) events->RunAction("CameraRotateRight");
  if (under == panel->m_pCameraRight) events->RunAction("CameraRotateLeft");
}

// Acts on the manager's information bar alone; the navigation panel and its sub-panels keep their
// state.
void SetInGameInterfaceHidden(bool hidden) {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  if (!manager) return;
  if (hidden) {
    manager->HideInfoBar();
  } else {
    manager->ShowInfoBar();
  }
}

void HidePanelManagerDetails() {
  if (gmoPannelManager* manager = gmoPannelManager::GetInstance()) manager->HideDetailPanels();
}

void SetButtonDown(koWidgetButton* button) {
  if (button) button->SetState(gmoBUTTON_DOWN);
}

void SetButtonUp(koWidgetButton* button) {
  if (button) button->SetState(gmoBUTTON_UP);
}
