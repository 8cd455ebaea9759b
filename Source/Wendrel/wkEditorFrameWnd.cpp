#include "Wendrel/wkEditorFrameWnd.h"

#include <cstring>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoGameModeController.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "User32/plUser32.h"
#include "Wendrel/wkEditorMenu.h"
#include "Wendrel/wkResources.h"
#include "Wendrel/wkWorldInstance.h"

namespace {

wkWorldInstance* g_pWorld = nullptr;
bool g_bTyping = false;

constexpr f32 kMipmapLodBias = -1.f;

// The 3D viewport's per-frame callback: the world's render pass.
void RenderWorld(void* user) { static_cast<wkWorldInstance*>(user)->m_vRender(); }

// Every texture stage of the device gets the mip-map level-of-detail bias.
void SetMipmapLodBias() {
  IDirect3DDevice9* device = g_pEngine ? g_pEngine->GetDevice() : nullptr;
  if (!device) return;
  DWORD bits = 0;
  std::memcpy(&bits, &kMipmapLodBias, sizeof(bits));
  for (u32 stage = 0; stage < g_pEngine->GetMaxSimultaneousTextures(); ++stage) {
    DWORD current = 0;
    if (SUCCEEDED(device->GetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, &current)) && current == bits) continue;
    device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bits);
  }
}

// Tools commands: the situation of the world's path saved (as a standard zip
// archive, mode "wbpk") and loaded again.
void SaveSituationCommand() {
  wkWorldInstance* world = wkEditorFrameWnd::GetWorld();
  if (!world) return;
  const char* path = world->GetSituationPath().GetText();
  if (world->SaveSituationFile(path, "wbpk")) {
    KR_LOG(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation saved: %s", path);
  } else {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not saved: %s", path);
  }
}

void LoadSituationCommand() {
  wkWorldInstance* world = wkEditorFrameWnd::GetWorld();
  if (!world) return;
  const char* path = world->GetSituationPath().GetText();
  krFileZipDir archive;
  if (!archive.Open(path, "rb")) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not found: %s", path);
    return;
  }
  const bool loaded = world->m_bLoadSituation(&archive);
  archive.Close();
  if (loaded) {
    KR_LOG(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation loaded: %s", path);
  } else {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not loaded: %s", path);
  }
}

}  // namespace

wkEditorFrameWnd::wkEditorFrameWnd() { m_pMenu = KR_NEW(krMEMCAT_DEFAULT, wkEditorMenu, GetMainWindow()); }

wkEditorFrameWnd::~wkEditorFrameWnd() { KR_DELETE(m_pMenu); }

wkWorldInstance* wkEditorFrameWnd::GetWorld() { return g_pWorld; }

bool wkEditorFrameWnd::IsTyping() { return g_bTyping; }

void wkEditorFrameWnd::AddEditorCommands() {
  AddToolsMenuCommand("Save Situation", SaveSituationCommand);
  AddToolsMenuCommand("Load Situation", LoadSituationCommand);
}

i32 wkEditorFrameWnd::m_iCreate() {
  fwkDisplayMode mode;
  mode.m_width = g_nScreenWidth;
  mode.m_height = g_nScreenHeight;
  mode.m_bitsPerPixel = g_DisplaySettings.m_requested.m_bitsPerPixel;
  mode.m_bFullScreen = g_bFullScreen;
  mode.m_bSecond = 0;
  m_bChangeResolution(&mode);

  g_pWorld = KR_NEW(krMEMCAT_DEFAULT, wkWorldInstance);
  DrawLoadingProgress(15);
  if (g_pWorld) {
    g_pWorld->m_vIgnite();
    g_pWorld->m_vPostIgnite();
  }
  AddEditorCommands();

  // The 2D interface draws the world through the 3D viewport's callback.
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) {
    overlay->SetViewportProcess(RenderWorld, g_pWorld);
  }

  if (g_pLevelArchivePath && g_pWorld) {
    krFileZipDir archive;
    if (archive.Open(g_pLevelArchivePath->GetText(), "rb")) {
      g_pWorld->m_bQuery1(0);
      archive.Close();
    }
  }
  if (g_pSituationPath && g_pWorld) {
    g_pWorld->SetSituationPath(g_pSituationPath->GetText());
    krFileZipDir archive;
    if (archive.Open(g_pSituationPath->GetText(), "rb")) {
      g_pWorld->m_bLoadSituation(&archive);
      archive.Close();
    }
  }
  if (g_bFullScreen) tbmTabManager::Show(1);
  SetMipmapLodBias();
  return 0;
}

i32 wkEditorFrameWnd::m_iDestroy() {
  if (g_pWorld) {
    if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->SetViewportProcess(nullptr, nullptr);
    g_pWorld->m_vKill();
    KR_DELETE(g_pWorld);
    g_pWorld = nullptr;
  }
  return 0;
}

void wkEditorFrameWnd::m_vOnIdle() {
  // The intro video's screen runs alone; the video screen is not built.
  if (GetScreenState() == gmoSCREEN_STATE_INTRO_VIDEO) return;
  kgEngineDx* engine = GetEngine();
  if (engine) {
    engine->CheckDevice();
    if (!engine->AreDeviceChecksOn() || !engine->IsDeviceUsable()) return;
  }
  if (g_pWorld) g_pWorld->m_vProcess();
  if (engine) {
    engine->ClearBackground();
    engine->ClearZBuffer(1.f);
    engine->BeginFrame();
  }
  if (g_pWorld) {
    g_pWorld->m_vPrepareRenderAll();
    g_pWorld->m_vAfterLoadingScreen();
  }
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) {
    if (ovwCursor* cursor = overlay->GetCurrentCursor())
      cursor->Draw(static_cast<f32>(overlay->GetMouseX()), static_cast<f32>(overlay->GetMouseY()));
  }
  if (engine) {
    // The end of the frame draws the statistics display.
    engine->EndFrame();
    engine->Present(nullptr, nullptr, nullptr);
  }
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

// ---- input --------------------------------------------------------------------------
// The overlay widgets are not built: the input reaches the overlay-widget
// controller's mouse position and the typing flag only.

void wkEditorFrameWnd::m_vOnChar(u32 code) {
  (void)code;
  g_bTyping = true;
}

void wkEditorFrameWnd::m_vOnKey(u32 virtualKey, u8 down) {
  (void)virtualKey;
  (void)down;
  g_bTyping = false;
}

void wkEditorFrameWnd::m_vOnMouseMove(const POINT* point) {
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->SetMousePosition(point->x, point->y);
}

void wkEditorFrameWnd::m_vOnMouseButton(u32 button, u8 down) {
  (void)button;
  (void)down;
}

void wkEditorFrameWnd::m_vOnMouseDoubleClick(u32 button) { (void)button; }

void wkEditorFrameWnd::m_vOnMouseWheel(i32 delta) { (void)delta; }

void wkEditorFrameWnd::m_vOnMouseEnter() {
  kgEngineDx* engine = GetEngine();
  if (engine && !engine->IsWindowed()) ShowCursor(FALSE);
}

void wkEditorFrameWnd::m_vOnMouseLeave() {
  kgEngineDx* engine = GetEngine();
  if (engine && !engine->IsWindowed()) ShowCursor(TRUE);
}

// ---- commands -----------------------------------------------------------------------

void wkEditorFrameWnd::m_vOnCommand(u32 command, u8 accelerator) {
  const u32 id = command & 0xFFFF;
  switch (id) {
    case fwkID_FILE_EXIT:
      PostFrameMessage(fwkMSG_EXIT, fwkMSG_TYPE_QUEUED, nullptr);
      return;
    case fwkID_IGNORED:
      return;
    case fwkID_VIEW_SCRIPTEDITOR:
    case fwkID_SCENE_STATS:
    case fwkID_SCENE_STATS_UNSELECTED:
      // The script editor and the scene statistics viewer are not built:
      // the commands are taken and do nothing.
      return;
    default:
      if (m_pMenu && m_pMenu->HandleCommand(command, accelerator)) return;
      KR_LOG(wdLOG_EDITOR_TRACE, "[wkEditorFrameWnd] handle menu command (%d) -%s-", static_cast<i32>(id),
             accelerator ? "accelerator" : "menu");
      return;
  }
}
