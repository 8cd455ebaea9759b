/*
 * Switches the Direct3D device's dialog-box mode on while the web page is shown and off when it is
 * hidden, and gives the keyboard focus back to the main window on hiding, on killing and on going
 * back.
 */
#include "GameModeController/gmoWebScreenModule.h"

#include "FrameworkBase/fwkFrameWnd.h"
#include "GameModeController/gmoGameModeController.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "User32/plUser32.h"

namespace {

// Direct3D 9 needs this mode for GDI windows to appear over a full-screen device; without a device
// the switch is skipped.
void SetDialogBoxMode(bool on) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetDialogBoxMode(on ? 1 : 0);
}

void FocusMainWindow() {
  if (HWND window = fwkFrameWnd::GetMainWindow()) SetFocus(window);
}

}  // namespace

bool gmoWebScreenModule::BuildWidgets() {
  BindRoot("WEBSCREEN");
  BindButton("WEBSCREEN_BACK_MS", OnBack);
  return true;
}

void gmoWebScreenModule::Show() {
  gmoScreenModule::Show();
  SetDialogBoxMode(true);
}

void gmoWebScreenModule::Hide() {
  SetDialogBoxMode(false);
  gmoScreenModule::Hide();
  FocusMainWindow();
}

void gmoWebScreenModule::m_vKill() {
  FocusMainWindow();
  gmoScreenModule::m_vKill();
}

bool gmoWebScreenModule::OnBack(koWidget*, i32, const koMouseState*) {
  RequestState(gmoSCREEN_STATE_MORE);
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  FocusMainWindow();
  return true;
}
