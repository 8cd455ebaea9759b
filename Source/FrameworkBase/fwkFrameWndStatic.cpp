// The platform start-up and shut-down of the frame window.
#include "Core/krCoreInstruction.h"
#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krUniDesc.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/fwkWin32Manager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Game/Profiler/proProfiler.h"
#include "Input/kiInputDx8.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"

namespace {

constexpr u32 kIconId = 10103;
constexpr u32 kMenuId = 102;
constexpr u32 kAcceleratorsId = 104;
constexpr u32 kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;

// The global INI's parents are found through the virtual file table.
void ResolveThroughVirtualTable(const krString& value, krString& path) {
  if (g_pVirtualTable) {
    g_pVirtualTable->Resolve(value.GetText(), path);
  } else {
    path.Release();
    path.AssignString(value);
  }
}

}  // namespace

i32 fwkFrameWnd::StaticIgnite(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  (void)previous;
  (void)commandLine;
  s_pWin32Manager = KR_NEW(krMEMCAT_DEFAULT, fwkWin32Manager);
  if (g_bFullScreen) s_mainWindowStyle = kFullScreenStyle;
  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC IGNITE] Start");
  MakeMessageStack();

  // The window layer has no version query: the 8-bit functions make the window.
  s_bWindowsNT = 0;
  s_pDefaultProc = s_bWindowsNT ? koWin32Manager_WndProcW : koWin32Manager_WndProcA;

  RECT rect;
  SetRect(&rect, 0, 0, static_cast<int>(g_nScreenWidth), static_cast<int>(g_nScreenHeight));
  AdjustWindowRect(&rect, s_mainWindowStyle, FALSE);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top + GetSystemMetrics(SM_CYMENU);

  koWin32WindowDesc desc;
  desc.m_hInstance = instance;
  desc.m_showCommand = showCommand;
  desc.m_cursorId = koWIN32_SYSTEM_RESOURCE;
  desc.m_bCommonControls = 0;
  desc.m_classStyle = kClassStyle;
  desc.m_style = WS_OVERLAPPEDWINDOW | s_mainWindowStyle;
  desc.m_exStyle = 0;
  desc.m_largeIconId = kIconId;
  desc.m_smallIconId = kIconId;
  desc.m_menuId = kMenuId;
  desc.m_x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 3;
  desc.m_y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 3;
  desc.m_width = width;
  desc.m_height = height;
  desc.m_hBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  desc.m_pWndProc = WindowProc;
  desc.m_title = "Tarnholt";
  if (s_pWin32Manager) {
    s_pWin32Manager->Init(desc);
    s_hMainWnd = s_pWin32Manager->GetMainHWND();
    g_hMainWnd = s_hMainWnd;
  }
  ShowWindow(s_hMainWnd, SW_HIDE);
  s_hAccelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(kAcceleratorsId));

  KR_LOG(wdLOG_EDITOR_INFO, "initializing inputs...");
  InitDecodeInstruction();
  InitUniDesc();
  // The key translator joins here with the key names.
  kiInputDx8::Create(true, true, false);
  KR_LOG(wdLOG_EDITOR_INFO, "initializing inputs... OK");

  CreateEngine();
  RunStartFile("../data/start.ini");
  // The 3D device needs the engine: without one the start-up goes on.
  if (GetEngine() && !Create3DDevice() && !RetryWithClosestMode()) return 4;

  proProfiler::Init();

  if (!wdGlobalIni) wdGlobalIni = KR_NEW(krMEMCAT_INI, krINI);
  if (wdGlobalIni) wdGlobalIni->LoadWithResolver("../Data/DefaultGlobal.INI", ResolveThroughVirtualTable);

  // The shader loaders, sound, the intro videos, the options screen's mode
  // and the splash image join here with the engine and the game's modules.

  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC IGNITE] End");

  krINI mouse;
  mouse.Load("..\\data\\system\\mouse.ini", false, false);
  s_bHardwareCursor = mouse.GetBool("MOUSE", "Hardware", true) ? 1 : 0;
  s_bCustomCursor = 1;
  return 0;
}

bool fwkFrameWnd::CreateEngine() {
  // The graphics engine is made here once it exists.
  return true;
}

bool fwkFrameWnd::RunStartFile(const char* path) {
  if (!path || !*path) return true;
  if (!FileExists(krString(path), false)) return true;
  if (krInstruction* decoder = krInstruction::Instance()) decoder->ExecuteFile(path);
  return true;
}

bool fwkFrameWnd::Create3DDevice() {
  KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... ");
  if (!s_pEngine) {
    KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... FAILED");
    return false;
  }
  return true;
}

bool fwkFrameWnd::RetryWithClosestMode() { return s_pEngine != nullptr && Create3DDevice(); }

kgEngineDx* fwkFrameWnd::GetEngine() { return s_pEngine; }

i32 fwkFrameWnd::StaticShutdown() {
  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC SHUTDOWN] Start");
  // The intro videos and the sound engine stop here once they exist.
  proProfiler::Shutdown();
  KR_LOG(wdLOG_EDITOR_INFO, "shuting down the input library...");
  kiInputDx8::ReleaseDevices();

  const u32 left = GetMessageCount();
  if (left) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[fwkFrameWnd] message stack is not empty (%d message%s)", static_cast<i32>(left),
           left == 1 ? " left" : "s left");
    FlushMessageStack();
  }
  FreeMessageStack();

  if (s_hMainWnd) {
    SetWindowLongPtrA(s_hMainWnd, GWLP_USERDATA, 0);
    s_hMainWnd = nullptr;
    g_hMainWnd = nullptr;
  }
  if (s_pWin32Manager) {
    s_pWin32Manager->SetClosing(true);
    s_pWin32Manager->OnClose();
    KR_DELETE(s_pWin32Manager);
    s_pWin32Manager = nullptr;
  }
  s_hAccelerators = nullptr;
  KR_LOG(wdLOG_EDITOR_INFO, "shuting down the graphics engine...");
  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC SHUTDOWN] End");
  return 0;
}
