#include "FrameworkBase/tbmTabManager.h"

#include "FrameworkBase/fwkDisplaySettings.h"
#include "User32/plComCtl32.h"
#include "User32/plUser32.h"

namespace {

// The dialog comes with the dialog templates of the window layer; until then
// there is no window and the pages have nowhere to go.
HWND g_hDialog = nullptr;
u8 g_bVisible = 0;

}  // namespace

void tbmTabManager::Create() {
  if (g_bFullScreen) return;
  constexpr DWORD kBarClasses = 0x4;
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), kBarClasses};
  InitCommonControlsEx(&init);
}

void tbmTabManager::Destroy() {
  if (g_bFullScreen) return;
  if (g_hDialog) DestroyWindow(g_hDialog);
  g_hDialog = nullptr;
}

i32 tbmTabManager::Show(i32 how) {
  if (g_bFullScreen) return 1;
  if (!g_hDialog) return 0;
  switch (how) {
    case 0:
      g_bVisible = 1;
      return ShowWindow(g_hDialog, SW_SHOWNA);
    case 1:
      g_bVisible = 0;
      return ShowWindow(g_hDialog, SW_HIDE);
    case 2:
      g_bVisible = g_bVisible ? 0 : 1;
      return ShowWindow(g_hDialog, g_bVisible ? SW_SHOWNA : SW_HIDE);
    default:
      return 0;
  }
}

HWND tbmTabManager::GetDialog() { return g_hDialog; }

bool tbmTabManager::IsVisible() { return g_bVisible != 0; }
