#include "Wendrel/wkEditorFrameWnd.h"

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/tbmTabManager.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "Wendrel/wkResources.h"

namespace {

wdWorldInstanceBase* g_pWorld = nullptr;

}  // namespace

wkEditorFrameWnd::wkEditorFrameWnd() = default;

wkEditorFrameWnd::~wkEditorFrameWnd() = default;

wdWorldInstanceBase* wkEditorFrameWnd::GetWorld() { return g_pWorld; }

i32 wkEditorFrameWnd::m_iCreate() {
  fwkDisplayMode mode;
  mode.m_width = g_nScreenWidth;
  mode.m_height = g_nScreenHeight;
  mode.m_bitsPerPixel = g_DisplaySettings.m_requested.m_bitsPerPixel;
  mode.m_bFullScreen = g_bFullScreen;
  mode.m_bSecond = 0;
  m_bChangeResolution(&mode);

  // The editor's own world, with its controllers, comes later; the base
  // world runs the passes meanwhile.
  g_pWorld = KR_NEW(krMEMCAT_DEFAULT, wdWorldInstanceBase);
  DrawLoadingProgress(15);
  if (g_pWorld) {
    g_pWorld->m_vIgnite();
    g_pWorld->m_vPostIgnite();
  }

  if (g_pSituationPath && g_pWorld) {
    krFileZipDir archive;
    if (archive.Open(g_pSituationPath->GetText(), "rb")) {
      g_pWorld->m_bLoadSituation(&archive);
      archive.Close();
    }
  }
  if (g_bFullScreen) tbmTabManager::Show(1);
  return 0;
}

i32 wkEditorFrameWnd::m_iDestroy() {
  if (g_pWorld) {
    g_pWorld->m_vKill();
    KR_DELETE(g_pWorld);
    g_pWorld = nullptr;
  }
  return 0;
}

void wkEditorFrameWnd::m_vOnIdle() {
  // The intro video's screen state joins here with the game screens.
  kgEngineDx* engine = GetEngine();
  if (engine) {
    engine->CheckDevice();
    if (!engine->AreDeviceChecksOn() || !engine->IsDeviceUsable()) return;
  }
  if (g_pWorld) g_pWorld->m_vProcess();
  if (engine) {
    engine->ClearBackground();
    engine->ClearZBuffer(1.f);
  }
  if (g_pWorld) {
    g_pWorld->m_vPrepareRender();
    g_pWorld->m_vAfterLoadingScreen();
  }
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) {
    if (ovwCursor* cursor = overlay->GetCurrentCursor())
      cursor->Draw(static_cast<f32>(overlay->GetMouseX()), static_cast<f32>(overlay->GetMouseY()));
  }
  if (engine) engine->Present(nullptr, nullptr, nullptr);
}

void wkEditorFrameWnd::m_vOnFrameMessage(u32 id, i32 type, const char* text) {
  if (id == fwkMSG_QUIT || id == fwkMSG_EXIT) {
    RequestQuit(0);
    return;
  }
  if (g_pWorld) {
    g_pWorld->m_vSendMessage(id, type, reinterpret_cast<std::intptr_t>(text));
    return;
  }
  KR_LOG(wdLOG_EDITOR_WARNING, "[wkEditorFrameWnd] unhandled message %u (0x%08x)", id, id);
}

void wkEditorFrameWnd::m_vOnMouseMove(const POINT* point) {
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->SetMousePosition(point->x, point->y);
}

void wkEditorFrameWnd::m_vOnCommand(u32 command, u8 accelerator) {
  const u32 id = command & 0xFFFF;
  switch (id) {
    case fwkID_FILE_EXIT:
      PostFrameMessage(fwkMSG_EXIT, fwkMSG_TYPE_QUEUED, nullptr);
      return;
    case fwkID_IGNORED:
      return;
    default:
      // The script editor, the scene statistics viewer and the debug menus
      // join here with their subsystems.
      KR_LOG(wdLOG_EDITOR_TRACE, "[wkEditorFrameWnd] handle menu command (%d) -%s-", static_cast<i32>(id),
             accelerator ? "accelerator" : "menu");
      return;
  }
}
