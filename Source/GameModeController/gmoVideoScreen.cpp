/*
 * Looks up the logo movie's path at construction, hides its root at ignition and takes the
 * "StopVideo" action with a handler that does nothing.
 */
#include "GameModeController/gmoVideoScreen.h"

#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"

namespace {

void OnStopVideo(const genEventArgs&, void*) {}

}  // namespace

gmoVideoScreen::gmoVideoScreen(wdControllerBase* controller) : gmoScreenModule(controller) {
  // Looked up here alone, so a table set up after construction leaves the path empty.
  if (const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kLogoVideo) : nullptr) m_videoPath = *path;
}

gmoVideoScreen::~gmoVideoScreen() = default;

void gmoVideoScreen::m_vIgnite(const char* name) {
  gmoScreenModule::m_vIgnite(name);
  Hide();
  if (genModuleEvent* events = genGeneralController::GetModuleEvent())
    events->AddActionCallback("StopVideo", OnStopVideo, this);
}

bool gmoVideoScreen::BuildWidgets() {
  BindRoot("VIDEOSCREEN");
  return true;
}
