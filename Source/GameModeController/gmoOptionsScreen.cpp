#include "GameModeController/gmoOptionsScreen.h"

#include <algorithm>
#include <memory>

#include "FrameworkBase/fwkDisplaySettings.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

namespace {

constexpr u32 kMinimumWidth = 800;
constexpr u32 kMinimumHeight = 600;

std::unique_ptr<gmoOptionsScreen>& Instance() {
  static std::unique_ptr<gmoOptionsScreen> screen;
  return screen;
}

}  // namespace

gmoOptionsScreen::gmoOptionsScreen(koWidget* parent) : m_pParent(parent) {}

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
  std::unique_ptr<gmoOptionsScreen>& screen = Instance();
  if (!screen) screen = std::make_unique<gmoOptionsScreen>(nullptr);
  screen->BuildModeList();
  if (width) *width = screen->m_chosen.m_width;
  if (height) *height = screen->m_chosen.m_height;
  return true;
}

gmoOptionsScreen* gmoOptionsScreen::GetInstance() { return Instance().get(); }
