#include "GameModeController/gmoOptionsScreen.h"

#include <algorithm>
#include <memory>

#include "Core/krMem.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "GameModeController/gmoGameModeController.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

namespace {

constexpr u32 kMinimumWidth = 800;
constexpr u32 kMinimumHeight = 600;

// The screen the start-up made, until a controller adopts it; freed at exit
// when none did.
struct StartScreenDeleter {
  void operator()(gmoOptionsScreen* screen) const { KR_DELETE(screen); }
};
std::unique_ptr<gmoOptionsScreen, StartScreenDeleter>& StartScreen() {
  static std::unique_ptr<gmoOptionsScreen, StartScreenDeleter> screen;
  return screen;
}

}  // namespace

gmoOptionsScreen::gmoOptionsScreen(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {}

gmoOptionsScreen::~gmoOptionsScreen() = default;

bool gmoOptionsScreen::BuildWidgets() {
  BindRoot(kRootWidget);
  BindButton("OPTIONSSCREEN_BACK", OnBack);
  return true;
}

bool gmoOptionsScreen::OnBack(koWidget*, i32, const koMouseState*) {
  RequestState(gmoSCREEN_STATE_MAIN_MENU);
  return true;
}

void gmoOptionsScreen::BuildModeList() {
  m_modes.clear();
  const gmoDisplayMode requested{g_nScreenWidth, g_nScreenHeight};
  m_chosen = requested;
  const kgDeviceTypeInfo* device = g_pEngine ? g_pEngine->GetChosenDevice() : nullptr;
  if (!device) return;
  const i32 count = std::min(device->m_modeCount, kgDeviceTypeInfo::kMaxModes);
  for (i32 i = 0; i < count; ++i) {
    const gmoDisplayMode mode{device->m_modes[i].m_width, device->m_modes[i].m_height};
    if (mode.m_width < kMinimumWidth || mode.m_height < kMinimumHeight) continue;
    if (std::find(m_modes.begin(), m_modes.end(), mode) == m_modes.end()) m_modes.push_back(mode);
  }
}

bool gmoOptionsScreen::ChooseStartMode(u32* width, u32* height) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen) {
    StartScreen().reset(KR_NEW(krMEMCAT_DEFAULT, gmoOptionsScreen, nullptr));
    screen = StartScreen().get();
  }
  if (!screen) return false;
  screen->BuildModeList();
  if (width) *width = screen->m_chosen.m_width;
  if (height) *height = screen->m_chosen.m_height;
  return true;
}

gmoOptionsScreen* gmoOptionsScreen::Adopt(wdControllerBase* controller) {
  gmoOptionsScreen* screen = GetInstance();
  if (screen && screen == StartScreen().get()) StartScreen().release();
  if (!screen) screen = KR_NEW(krMEMCAT_DEFAULT, gmoOptionsScreen, controller);
  if (screen) screen->AdoptBy(controller);
  return screen;
}
