// The platform start-up and shut-down of the frame window.
#include <cstdint>

#include "Core/krCoreInstruction.h"
#include "Core/krGlobals.h"
#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krUniDesc.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/fwkResourceIds.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/fwkWin32Manager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Game/Profiler/proEngineDrawSink.h"
#include "Game/Profiler/proProfiler.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Input/kiInputDx8.h"
#include "Input/kiKeyTranslator.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"

namespace {

constexpr u32 kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;

// The global INI's parents are found through the virtual file table.
void ResolveThroughVirtualTable(const krString& value, krString& path) {
  // Without a table the name is used as written. LoadSplashImage resolves its picture through here
  // too, so a change affects more than the INI.
  if (g_pVirtualTable) {
    g_pVirtualTable->Resolve(value.GetText(), path);
  } else {
    path.Release();
    path.AssignString(value);
  }
}

// Bits of a colour type that a display can take (16, 24 or 32), 0 for any other.
i32 ColorTypeBits(i32 type) {
  switch (type) {
    case kgCT_R5G6B5:
    case kgCT_A1R5G5B5:
    case kgCT_X1R5G5B5:
    case kgCT_A4R4G4B4:
    case kgCT_X4R4G4B4:
      return 16;
    case kgCT_R8G8B8:
      return 24;
    case kgCT_A8R8G8B8:
    case kgCT_X8R8G8B8:
      return 32;
    default:
      return 0;
  }
}

i32 FormatBits(D3DFORMAT format) {
  // The 10-bit format counts as 32 bits (not a colour type of the engine).
  if (format == D3DFMT_A2R10G10B10) return 32;
  return ColorTypeBits(kgColorTypeFromD3DFormat(format));
}

// Stencil bits are left out and counted by StencilBits: D24S8 gives 24 here and 8 there. An
// unlisted format gives 0 and so counts as having no depth buffer.
i32 DepthBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1:
      return 15;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      return 16;
    case D3DFMT_D32:
      return 32;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return 24;
    default:
      return 0;
  }
}

i32 StencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1:
      return 1;
    case D3DFMT_D24S8:
      return 8;
    case D3DFMT_D24X4S4:
      return 4;
    default:
      return 0;
  }
}

i32 Distance(i32 a, i32 b) { return a > b ? a - b : b - a; }

}  // namespace

// Works in a fixed order: the window first, because the device is opened on its handle, then
// input, the engine, the start file and the device, and after it the profiler, sound, video and
// splash image. Returns 0, or 4 when neither the first attempt nor the closest mode gives a
// device; the later steps are then skipped.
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

  // The frame of the style the window gets, so that its client area (and
  // the device's first back buffer) has the requested size.
  const DWORD style = WS_OVERLAPPEDWINDOW | s_mainWindowStyle;
  RECT rect;
  SetRect(&rect, 0, 0, static_cast<int>(g_nScreenWidth), static_cast<int>(g_nScreenHeight));
  // Grows the client rectangle outwards, so left and top turn negative: with an 8-pixel frame, 800
  // wide becomes -8 to 808, a width of 816. FALSE leaves the menu out, so the height of one menu
  // line is added separately.
  AdjustWindowRect(&rect, style, FALSE);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top + GetSystemMetrics(SM_CYMENU);

  koWin32WindowDesc desc;
  desc.m_hInstance = instance;
  desc.m_showCommand = showCommand;
  desc.m_cursorId = koWIN32_SYSTEM_RESOURCE;
  desc.m_bCommonControls = 0;
  desc.m_classStyle = kClassStyle;
  desc.m_style = style;
  desc.m_exStyle = 0;
  desc.m_largeIconId = fwkIDI_PROGRAM;
  desc.m_smallIconId = fwkIDI_PROGRAM;
  desc.m_menuId = fwkIDR_MAINMENU;
  // An eighth of the free space goes to the left and above: on a 1600-pixel screen, a width of 816
  // leaves 784, so x is 98.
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
  s_hAccelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(fwkIDR_ACCELERATORS));

  KR_LOG(wdLOG_EDITOR_INFO, "initializing inputs...");
  InitDecodeInstruction();
  InitUniDesc();
  kiKeyTranslator::Create();
  kiInputDx8::Create(true, true, false);
  KR_LOG(wdLOG_EDITOR_INFO, "initializing inputs... OK");

  CreateEngine();
  // Comes after the engine exists and before its device does, so that engine settings changed by
  // the file's instructions can still count.
  RunStartFile("../data/start.ini");
  if (!Create3DDevice() && !RetryWithClosestMode()) return 4;

  proProfiler::Init();
  // The report and the raster bars draw into the 3D view.
  proProfiler::SetDrawSink(&proEngineDrawSink::Get());

  if (!wdGlobalIni) wdGlobalIni = KR_NEW(krMEMCAT_INI, krINI);
  if (wdGlobalIni) wdGlobalIni->LoadWithResolver("../Data/DefaultGlobal.INI", ResolveThroughVirtualTable);

  if (shdBank* shaders = GetEngine() ? GetEngine()->GetShaderBank() : nullptr) shdRegisterLoaders(*shaders);
  fwkSoundVideo::StartSound();
  fwkSoundVideo::StartVideo();
  u32 chosenWidth = 0, chosenHeight = 0;
  // A chooser that answers false, or leaves either size 0, keeps the current size. This stands
  // before the splash image because that is scaled to these two globals.
  if (s_pModeChooser && s_pModeChooser(&chosenWidth, &chosenHeight) && chosenWidth && chosenHeight) {
    g_nScreenWidth = chosenWidth;
    g_nScreenHeight = chosenHeight;
  }
  LoadSplashImage();

  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC IGNITE] End");

  krINI mouse;
  mouse.Load("..\\data\\system\\mouse.ini", false, false);
  s_bHardwareCursor = mouse.GetBool("MOUSE", "Hardware", true) ? 1 : 0;
  s_bCustomCursor = 1;
  return 0;
}

// Returns true on every path, so the result does not tell whether an engine exists; Create3DDevice
// finds that out by testing GetEngine for null.
bool fwkFrameWnd::CreateEngine() {
  if (g_pEngine) return true;
  // The engine sets up its memory categories as it is built: it lives in the
  // default category, so that none of them is in use yet.
  kgEngineDx* engine = KR_NEW(krMEMCAT_DEFAULT, kgEngineDx);
  if (!engine) return true;
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(engine);
  engine->Initialize();
  // The composite shader loader's switches and the colour-type table are set
  // here once the shaders and the 2D images exist.
  if (kgTextureCtrl* textures = engine->GetTextureCtrl()) textures->SetCacheWrite(false);
  return true;
}

// The start file is optional: an empty path, a file that does not exist and a missing decoder all
// count as success.
bool fwkFrameWnd::RunStartFile(const char* path) {
  if (!path || !*path) return true;
  if (!FileExists(krString(path), false)) return true;
  if (krInstruction* decoder = krInstruction::Instance()) decoder->ExecuteFile(path);
  return true;
}

// Runs once from StaticIgnite and, if that fails, possibly once more from RetryWithClosestMode, so
// each step here has to bear repeating. Returns false without an engine or when Begin3D fails.
bool fwkFrameWnd::Create3DDevice() {
  KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... ");
  kgEngineDx* engine = GetEngine();
  if (!engine) {
    KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... FAILED");
    return false;
  }
  if (g_bFullScreen) {
    kgDeviceSettings settings = engine->GetDeviceSettings();
    settings.m_bWindowed = false;
    engine->SetDeviceSettings(settings);
  }
  engine->SetWindowRect(0, 0, 640, 480);
  engine->SetFullScreenSize(640, 480);
  KR_LOG(wdLOG_EDITOR_INFO, "Start 3D ...");
  if (!engine->Start3D()) {
    KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... FAILED");
    KR_LOG(wdLOG_EDITOR_ERROR, "g_pEngine->Start3D() failed");
  }
  HWND window = s_hMainWnd;
  if (!engine->Begin3D(&window)) {
    KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... FAILED");
    KR_LOG(wdLOG_EDITOR_ERROR, "g_pEngine->Begin3D(0x%08x) failed (error::%d)",
           static_cast<u32>(reinterpret_cast<std::uintptr_t>(window)), engine->GetLastError());
    return false;
  }
  KR_LOG(wdLOG_EDITOR_INFO, "create 3D device... OK");
  if (kgFontManager* fonts = engine->GetFontManager()) fonts->SetCacheEnabled(false);
  if (kgFontManager* fonts = engine->GetFontManager()) {
    krString path;
    if (g_pVirtualTable) {
      g_pVirtualTable->Resolve("debug.fnt", path);
    } else {
      path = "debug.fnt";
    }
    kgFontDx* font = fonts->CreateFont(path.GetText(), 256, 1, 3);
    engine->SetDefaultFont(font);
    g_pDefaultFont = font;
  }
  if (kgStats* stats = engine->GetStats()) {
    stats->SetShowBits(kgStats::kShowMemoryTable, false);
    stats->SetShowBits(kgStats::ResourceBit(D3DRTYPE_TEXTURE), true);
    stats->SetShowBits(kgStats::kShowVideoMemory, true);
  }
  return true;
}

// Compares the modes of the chosen device with the current settings and tries the device again
// with the best one. A mode wins only if none of its distances is larger than the winner's so far,
// so this is no weighted sum, and on a tie the later mode wins. For 32 colour, 24 depth and 8
// stencil bits, a 16/16/0 mode (distances 16, 8, 8) gives way to 32/24/8 (0, 0, 0); a following
// 32/16/8 mode (0, 8, 0) is passed over.
bool fwkFrameWnd::RetryWithClosestMode() {
  kgEngineDx* engine = GetEngine();
  const kgDeviceTypeInfo* device = engine ? engine->GetChosenDevice() : nullptr;
  if (!device) return false;
  kgDeviceSettings settings = engine->GetDeviceSettings();
  const bool fullScreen = !settings.m_bWindowed;
  const i32 colorBits = FormatBits(static_cast<D3DFORMAT>(settings.m_screenFormat));
  const i32 depthBits = settings.m_minDepthBits;
  const i32 stencilBits = settings.m_minStencilBits;
  const i32 width = settings.m_fullScreenWidth;
  // A height of 0 gives aspect 0 and avoids the division; 640 by 480 gives 1.333.
  const f64 aspect = settings.m_fullScreenHeight
                         ? static_cast<f64>(settings.m_fullScreenWidth) / static_cast<f64>(settings.m_fullScreenHeight)
                         : 0.0;

  // The limits start far above real distances, so the first mode is accepted and later ones have
  // to match or beat it.
  i32 bestColor = 1000000, bestDepth = 1000000, bestStencil = 1000000, bestWidth = 1000000;
  f64 bestAspect = 10000.0;
  const kgModeInfo* taken = nullptr;
  for (i32 i = 0; i < device->m_modeCount && i < kgDeviceTypeInfo::kMaxModes; ++i) {
    const kgModeInfo& mode = device->m_modes[i];
    const i32 color = Distance(FormatBits(mode.m_format), colorBits);
    const i32 depth = Distance(DepthBits(mode.m_depthStencilFormat), depthBits);
    const i32 stencil = Distance(StencilBits(mode.m_depthStencilFormat), stencilBits);
    if (color > bestColor || depth > bestDepth || stencil > bestStencil) continue;
    i32 widthDistance = 0;
    f64 aspectDistance = 0.0;
    if (fullScreen) {
      // With 640 by 480 wanted, 800 by 600 is 160 away in width and 0 in aspect; 1280 by 720 is
      // 640 and about 0.44 away.
      widthDistance = Distance(static_cast<i32>(mode.m_width), width);
      const f64 modeAspect = mode.m_height ? static_cast<f64>(mode.m_width) / static_cast<f64>(mode.m_height) : 0.0;
      aspectDistance = modeAspect > aspect ? modeAspect - aspect : aspect - modeAspect;
      if (widthDistance > bestWidth || aspectDistance > bestAspect) continue;
      bestWidth = widthDistance;
      bestAspect = aspectDistance;
    }
    // Reached only after all tests have passed; a continue above leaves every limit as it was.
    bestColor = color;
    bestDepth = depth;
    bestStencil = stencil;
    taken = &mode;
  }
  if (!taken) return false;
  if (fullScreen) {
    settings.m_fullScreenWidth = static_cast<i32>(taken->m_width);
    settings.m_fullScreenHeight = static_cast<i32>(taken->m_height);
  }
  settings.m_screenFormat = static_cast<i32>(taken->m_format);
  settings.m_minDepthBits = DepthBits(taken->m_depthStencilFormat);
  settings.m_minStencilBits = StencilBits(taken->m_depthStencilFormat);
  engine->SetDeviceSettings(settings);
  return Create3DDevice();
}

kgEngineDx* fwkFrameWnd::GetEngine() { return g_pEngine; }

// The old image is freed first, so after a failure there is none. On success s_pSplashImage holds
// the new one.
bool fwkFrameWnd::LoadSplashImage(const char* name) {
  FreeSplashImage();
  kgEngineDx* engine = GetEngine();
  if (!engine || !name) return false;
  krString path;
  ResolveThroughVirtualTable(krString(name), path);
  kgImageClass loaded;
  kgImageClass* splash = KR_NEW(krMEMCAT_DEFAULT, kgImageClass);
  const kgImageSize size{static_cast<i32>(g_nScreenWidth), static_cast<i32>(g_nScreenHeight)};
  // A 24-bit picture widens to 32 bits while it is small, so the screen-sized
  // one is made once and narrowed in place to the back buffer's format.
  const auto widen = [](kgImageClass& image) {
    // Only the 24-bit type and the 32-bit type without alpha are converted; other types pass as
    // they are and count as success.
    const i32 type = image.GetColorType();
    return (type != kgCT_R8G8B8 && type != kgCT_X8R8G8B8) || image.Convert(image, kgCT_A8R8G8B8);
  };
  // The order matters: each step needs the one before, and the first failure skips the rest and
  // drops the unfinished image.
  if (!splash || !loaded.Load(path.GetText()) || !widen(loaded) || !splash->Resize(loaded, size) ||
      !engine->ConvertToBackBufferFormat(*splash)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[STATIC IGNITE] splash image not loaded: %s", path.GetText());
    KR_DELETE(splash);
    return false;
  }
  s_pSplashImage = splash;
  return true;
}

// Undoes the start-up roughly backwards: what uses a service goes before the service, so movies
// stop before the sound whose driver they play through, and the draw sink is detached before the
// profiler ends.
i32 fwkFrameWnd::StaticShutdown() {
  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC SHUTDOWN] Start");
  fwkSoundVideo::StopVideo();
  fwkSoundVideo::StopSound();
  proProfiler::SetDrawSink(nullptr);
  proProfiler::Shutdown();
  KR_LOG(wdLOG_EDITOR_INFO, "shuting down the input library...");
  kiInputDx8::ReleaseDevices();

  const u32 left = GetMessageCount();
  // The suffix completes the text: 1 gives "1 message left", 3 gives "3 messages left". What
  // remains is flushed before the stack that holds it is freed.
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
    // The closing mark is set before OnClose, so it is already in force while the windows are
    // destroyed.
    s_pWin32Manager->SetClosing(true);
    s_pWin32Manager->OnClose();
    KR_DELETE(s_pWin32Manager);
    s_pWin32Manager = nullptr;
  }
  // Windows frees a table loaded by LoadAcceleratorsA when the process ends, so dropping the
  // handle is enough.
  s_hAccelerators = nullptr;
  KR_LOG(wdLOG_EDITOR_INFO, "shuting down the graphics engine...");
  KR_LOG(wdLOG_EDITOR_INFO, "[STATIC SHUTDOWN] End");
  return 0;
}
