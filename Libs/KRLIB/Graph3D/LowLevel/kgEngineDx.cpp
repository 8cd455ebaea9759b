/*
 * Runs the engine's life around the Direct3D 9 device: construction and shut-down, the frame
 * cycle, matrices and viewports, recovery from device loss, mode changes and queries. The
 * constructor publishes the engine in g_pEngine, Initialize creates the managers, and End3D takes
 * down what depends on the device. A frame goes through BeginFrame, drawing, EndFrame and then
 * Present. Loss and mode changes share one sequence: invalidate the device objects, reset the
 * device, read the back buffer's description again and restore the objects. Most members are
 * tested for null before use, because many calls may come before the device exists or after it has
 * gone.
 */
#include "Graph3D/LowLevel/kgEngineDx.h"

#include <algorithm>

#include "Core/krClock.h"
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/Fx/fxEngine.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineBank.h"
#include "Graph3D/LowLevel/kgEngineInstruction.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgOnScreenErrorList.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "User32/plUser32.h"

kgEngineDx* g_pEngine = nullptr;
krString* g_pEngineWindowName = nullptr;

namespace {

constexpr f32 kFrameRateWindowMs = 1000.f;
constexpr u64 kHousekeepingMs = 1000;

// Clearing the pointer lets shut-down run twice: the destructor calls End3D again even if the
// caller already did, and then finds nothing left to delete.
template <class T>
void DeleteAndClear(T*& p) {
  KR_DELETE(p);
  p = nullptr;
}

// Reads the matrix in place without a copy. The assert below compares only the sizes, so the order
// of the elements in kmMatrix4 must stay that of D3DMATRIX as well.
const D3DMATRIX* AsD3DMatrix(const kmMatrix4& m) { return reinterpret_cast<const D3DMATRIX*>(m.m); }
static_assert(sizeof(D3DMATRIX) == sizeof(kmMatrix4), "same sixteen floats");

// The RECT of a rectangle given as x, y, width, height.
RECT ToRect(const f32* r) {
  // Each value is cut to a whole number before the edges are added up: x = 10.6 with width 20.6
  // gives 10 to 30, not 31.
  const LONG x = static_cast<LONG>(r[0]);
  const LONG y = static_cast<LONG>(r[1]);
  const LONG w = static_cast<LONG>(r[2]);
  const LONG h = static_cast<LONG>(r[3]);
  return RECT{x, y, x + w, y + h};
}

}  // namespace

// --- construction and shut-down ---------------------------------------------------

kgEngineDx::kgEngineDx() : m_lastError(kgERR_GRAPH) {
  g_pEngine = this;
  // The graph categories are set up before the first allocations made in them further down.
  if (krMem* mem = krMem::Instance()) {
    mem->SetupCategory(krMEMCAT_GRAPH, "Graph", 256, 64, 0);
    mem->SetupCategory(krMEMCAT_GRAPH_MESHES, "Graph meshes", 0, 64, 64);
    mem->SetupCategory(krMEMCAT_GRAPH_FONTS, "Graph fonts", 0, 64, 64);
    mem->SetupCategory(krMEMCAT_GRAPH_IMAGES, "Graph images", 0, 64, 64);
  }
  // Until the table is built, every row is an empty list, so GetFallbackColorType answers
  // kColorTypeNone for every type.
  for (auto& row : m_fallback) std::fill(std::begin(row), std::end(row), kColorTypeNone);
  for (kgAdapterInfo& adapter : m_adapters) adapter = kgAdapterInfo{};

  if (krGlobals* globals = krGlobals::Instance()) globals->CreateTimers();
  if (g_pEngineWindowName) {
    *g_pEngineWindowName = "Engine";
  } else {
    g_pEngineWindowName = KR_NEW(krMEMCAT_GRAPH, krString, "Engine");
  }

  // DirectDraw serves only to ask for free video memory. If it can't be created the pointer stays
  // null and the figures stay 0, while the engine goes on.
  void* directDraw = nullptr;
  if (SUCCEEDED(DirectDrawCreateEx(nullptr, &directDraw, IID_IDirectDraw7, nullptr))) {
    m_pDirectDraw = static_cast<IDirectDraw7*>(directDraw);
  }
  // Asks now and stores the answer in the member that later calls with queryNow false hand out.
  GetVideoMemory(&m_videoMemoryAtStart, true);

  kgStats* stats = KR_NEW(krMEMCAT_GRAPH, kgStats);
  // The deleter pairs KR_DELETE with the KR_NEW above; the default one would use plain delete.
  if (stats) m_stats = std::shared_ptr<kgStats>(stats, [](kgStats* p) { KR_DELETE(p); });
  kgRegisterGraphErrorChannels();
}

kgEngineDx::~kgEngineDx() {
  if (g_pEngine == this) {
    // End3D goes first, so the objects it destroys still find the font, vertex and texture
    // managers alive.
    End3D();
    m_stats.reset();
    DeleteAndClear(m_pFontManager);
    DeleteAndClear(m_pVertexCtrl);
    DeleteAndClear(m_pTextureCtrl);
    DeleteAndClear(m_pCameraRegistry);
    DeleteAndClear(m_pViewPortRegistry);
    DeleteAndClear(g_pEngineWindowName);
    if (m_pDirectDraw) {
      m_pDirectDraw->Release();
      m_pDirectDraw = nullptr;
    }
    g_pEngine = nullptr;
  }
  m_listeners.clear();
}

// Each manager is created only when missing, so a second call keeps those in use; the two
// viewports and the window class record are reset every time.
void kgEngineDx::Initialize() {
  if (!m_pViewPortRegistry) m_pViewPortRegistry = KR_NEW(krMEMCAT_GRAPH, kgViewPortRegistry);
  m_secondViewport = kgViewPort();
  m_mainViewport = kgViewPort();
  if (!m_pCameraRegistry) m_pCameraRegistry = KR_NEW(krMEMCAT_GRAPH, kgCameraRegistry);
  if (!m_pTextureCtrl) m_pTextureCtrl = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureCtrl);
  if (!m_pVertexCtrl) m_pVertexCtrl = KR_NEW(krMEMCAT_GRAPH_MESHES, kgVertexCtrl);
  if (!m_pFontManager) m_pFontManager = KR_NEW(krMEMCAT_GRAPH_FONTS, kgFontManager);
  RegisterEngineInstructions();
  m_windowClass = WNDCLASSEXA{};
}

void kgEngineDx::End3D() {
  // With the checks off, CheckDevice answers true without touching the device while it is being
  // taken down.
  m_bDeviceChecks = false;
  // The global font pointer is cleared before the engine deletes its default font below, so nobody
  // can pick up a destroyed font through it.
  g_pDefaultFont = nullptr;
  if (m_stats) m_stats->ReleaseQueries();
  m_defaultShader.reset();
  // The bank has to go before the state cache, because its shader bank was built on that cache.
  DeleteAndClear(m_pEngineBank);
  DeleteAndClear(m_pDraw2D);
  DeleteAndClear(m_pImmediateDraw);
  DeleteAndClear(g_pOnScreenErrorList);
  DeleteAndClear(m_pDefaultFont);
  DeleteAndClear(m_pFxEngine);
  DeleteAndClear(m_pStateCache);
  m_shadowMapCtrl = std::shared_ptr<kgShadowMapCtrl>();
  // The device is released after the objects above that draw through it, and before the Direct3D
  // object that created it.
  if (m_pDevice) {
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  ReleaseDirect3D();
  if (m_bClassRegistered) {
    UnregisterClassA("KRLib Example", m_windowClass.hInstance);
    m_bClassRegistered = false;
  }
}

void kgEngineDx::ReleaseDirect3D() {
  if (m_pD3D) {
    m_pD3D->Release();
    m_pD3D = nullptr;
  }
}

// --- frames ---------------------------------------------------------------------------

void kgEngineDx::BeginFrame() {
  // A scene that is already open is kept, since Direct3D refuses a BeginScene inside another one.
  if (m_pStateCache && !m_pStateCache->IsSceneOpen()) m_pStateCache->BeginScene();
  m_bFrameInProgress = true;
  ++m_framesInWindow;
  if (m_pFontManager) m_pFontManager->ResetVertexPools();
  if (m_pVertexCtrl) m_pVertexCtrl->DiscardAll();
}

void kgEngineDx::EndFrame() {
  krClockQpc* clock = GetClock();
  u64 now = clock ? clock->GetTime() : 0;
  // This is the time since the measuring window began, not the length of one frame; the window
  // runs over many frames.
  m_elapsed = static_cast<f32>(now - m_windowStart);
  if (m_elapsed > kFrameRateWindowMs) {
    // Both figures are averages over the window: 60 frames in 1200 ms give 50 frames per second
    // and 20 ms per frame. They then stand until the next window ends.
    m_framesPerSecond = static_cast<f32>(m_framesInWindow) * 1000.f / m_elapsed;
    m_msPerFrame = m_elapsed / static_cast<f32>(m_framesInWindow);
    m_windowStart = now;
    m_framesInWindow = 0;
  }

  // The statistics are drawn before EndScene, while drawing is still allowed.
  if (m_bShowStats && m_stats) m_stats->Draw();

  m_bFrameInProgress = false;
  if (m_pStateCache && m_pStateCache->IsSceneOpen()) m_pStateCache->EndScene();

  // The clock is read again, as drawing the statistics and closing the scene took time.
  now = clock ? clock->GetTime() : 0;
  // The first frame only starts the interval; after that the text cache is purged at most about
  // once a second, at the end of a frame.
  if (!m_bHousekeepingStarted) {
    m_bHousekeepingStarted = true;
    m_lastHousekeeping = now;
  } else if (now - m_lastHousekeeping > kHousekeepingMs) {
    if (m_pFontManager) m_pFontManager->PurgeTextCache();
    m_lastHousekeeping = now;
  }

  // Taken after the scene is closed, so the picture holds everything drawn in the frame, the
  // statistics included.
  if (m_screenShotMode != 0) TakeScreenShot();

  // The counts are cleared last, so this frame's totals can be read up to here.
  m_primitiveCount = 0;
  m_drawCallCount = 0;
}

void kgEngineDx::Present(const f32* sourceRect, const f32* destRect, HWND* window) {
  if (!m_pDevice) return;
  RECT source{};
  RECT dest{};
  if (sourceRect) source = ToRect(sourceRect);
  if (destRect) dest = ToRect(destRect);
  // A null rectangle stands for the whole surface and a null window for the one the device was set
  // up with. The result isn't looked at here; a lost device shows up in CheckDevice.
  m_pDevice->Present(sourceRect ? &source : nullptr, destRect ? &dest : nullptr, window ? *window : nullptr, nullptr);
}

void kgEngineDx::ClearBackground() {
  // Clear reaches only the current viewport, so the full-size one is set first. It stays set
  // afterwards, and a caller drawing into a smaller one must set it again.
  SetViewport(m_mainViewport);
  if (m_pStateCache && m_pStateCache->GetDevice()) {
    m_pStateCache->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, m_backgroundColor, 1.f, 0);
  }
}

// Only the depth values are written; colour and stencil keep their contents.
void kgEngineDx::ClearZBuffer(f32 depth) {
  SetViewport(m_mainViewport);
  if (m_pStateCache && m_pStateCache->GetDevice()) {
    m_pStateCache->GetDevice()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0);
  }
}

// --- matrices and viewports -----------------------------------------------------------

void kgEngineDx::SetWorldMatrix(const kmMatrix4& world, bool apply) {
  m_world = world;
  m_bWorldViewProjDirty = true;
  if (apply && m_pStateCache && m_pStateCache->GetDevice()) {
    m_pStateCache->GetDevice()->SetTransform(D3DTS_WORLD, AsD3DMatrix(m_world));
  }
}

// The matrices are kept even when there is no device, so the getters agree with the camera either
// way.
void kgEngineDx::SetCamera(const kgCamera& camera) {
  IDirect3DDevice9* device = m_pStateCache ? m_pStateCache->GetDevice() : nullptr;
  m_view = camera.m_view;
  if (device) device->SetTransform(D3DTS_VIEW, AsD3DMatrix(m_view));
  m_projection = camera.m_projection;
  if (device) device->SetTransform(D3DTS_PROJECTION, AsD3DMatrix(m_projection));
  m_bWorldViewProjDirty = true;
}

// The product is worked out only when asked for after a change. It starts from the projection and
// puts the view and then the world in front, giving world x view x projection. Code that changes
// one of the three matrices must set the dirty flag, or the old product is returned.
const kmMatrix4& kgEngineDx::GetWorldViewProjMatrix() {
  if (m_bWorldViewProjDirty) {
    m_worldViewProj = m_projection;
    m_worldViewProj.PreMultiply(m_view);
    m_worldViewProj.PreMultiply(m_world);
    m_bWorldViewProjDirty = false;
  }
  return m_worldViewProj;
}

void kgEngineDx::SetViewport(const kgViewPort& viewport) {
  if (m_pStateCache) m_pStateCache->SetViewport(viewport);
}

// Reads the viewport back from the device. If that fails, the values of the last successful read
// are returned. The reference is to one shared member: the next call overwrites it, and writing to
// it does not change the device.
kgViewPort& kgEngineDx::GetViewport() {
  if (m_pDevice) {
    D3DVIEWPORT9 record{};
    if (SUCCEEDED(m_pDevice->GetViewport(&record))) {
      m_queriedViewport.X = record.X;
      m_queriedViewport.Y = record.Y;
      m_queriedViewport.Width = record.Width;
      m_queriedViewport.Height = record.Height;
      m_queriedViewport.MinZ = record.MinZ;
      m_queriedViewport.MaxZ = record.MaxZ;
    }
  }
  return m_queriedViewport;
}

// --- device loss, reset and mode change ---------------------------------------------

void kgEngineDx::ReadBackBufferDesc() {
  if (!m_pDevice) return;
  IDirect3DSurface9* backBuffer = nullptr;
  if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return;
  backBuffer->GetDesc(&m_backBufferDesc);
  // GetBackBuffer adds a reference. Keeping it would make the next Reset fail.
  backBuffer->Release();
}

bool kgEngineDx::CheckDevice() {
  if (!m_bDeviceChecks || !m_pDevice) return true;
  const HRESULT hr = m_pDevice->TestCooperativeLevel();
  if (SUCCEEDED(hr)) {
    m_bDeviceUsable = true;
    return true;
  }
  m_bDeviceUsable = false;
  // Other failures, such as D3DERR_DEVICELOST, mean that a reset can't be tried yet. The answer is
  // still true, so callers must ask IsDeviceUsable before they rely on drawing.
  if (hr != D3DERR_DEVICENOTRESET) return true;

  // In a window the back buffer follows the desktop's format, which may have changed while the
  // device was lost.
  if (m_bWindowed && m_pD3D) {
    kgAdapterInfo* adapter = ChosenAdapter();
    if (adapter &&
        SUCCEEDED(m_pD3D->GetAdapterDisplayMode(static_cast<UINT>(m_chosenAdapter), &adapter->m_desktopMode))) {
      m_presentParameters.BackBufferFormat = adapter->m_desktopMode.Format;
    }
  }
  // Reset fails while resources in the default pool are alive, so everything lets go of them
  // first.
  InvalidateDeviceObjects();
  const HRESULT reset = m_pDevice->Reset(&m_presentParameters);
  if (FAILED(reset)) {
    if (!m_bResetFailureReported) {
      KR_LOG(krLOG_FAILED, "Reset of the lost device failed (0x%08x); tried again at the next check",
             static_cast<u32>(reset));
      m_bResetFailureReported = true;
    }
    // The objects stay invalidated after a failure, and the next check invalidates them again, so
    // each InvalidateDeviceObjects must bear being called twice in a row.
    return false;
  }
  m_bResetFailureReported = false;
  ReadBackBufferDesc();
  RestoreDeviceObjects();
  // The usable flag is still false here; it turns true at the next check that finds the device
  // working.
  return true;
}

void kgEngineDx::InvalidateDeviceObjects() {
  if (m_pVertexCtrl) m_pVertexCtrl->InvalidateDeviceObjects();
  if (m_pTextureCtrl) m_pTextureCtrl->InvalidateDeviceObjects();
  if (m_pEngineBank) m_pEngineBank->InvalidateDeviceObjects();
  if (m_pFxEngine) m_pFxEngine->InvalidateDeviceObjects();
  if (m_stats) m_stats->ReleaseQueries();
  if (m_shadowMapCtrl) m_shadowMapCtrl->InvalidateDeviceObjects();
  // The listeners are plain pointers. One must not remove itself during this call, as the loop is
  // standing on its list entry.
  for (kgDeviceObjectListener* listener : m_listeners) listener->InvalidateDeviceObjects();
}

// Textures and vertex data come back before the shaders, effects and listeners that may use them.
// The state cache is set to defaults early because a reset returns the device's states to theirs,
// and the cache would otherwise describe states that are gone.
void kgEngineDx::RestoreDeviceObjects() {
  if (m_pTextureCtrl) m_pTextureCtrl->RestoreDeviceObjects();
  if (m_pVertexCtrl) m_pVertexCtrl->RestoreDeviceObjects();
  if (m_pStateCache) m_pStateCache->ResetDefaults();
  if (m_pEngineBank) m_pEngineBank->RestoreDeviceObjects();
  if (m_stats) m_stats->CreateQueries();
  if (m_pFxEngine) m_pFxEngine->RestoreDeviceObjects();
  if (m_shadowMapCtrl) m_shadowMapCtrl->RestoreDeviceObjects();
  for (kgDeviceObjectListener* listener : m_listeners) listener->RestoreDeviceObjects();
}

bool kgEngineDx::ChangeVideoMode(i32 width, i32 height, i32 screenColorType, i32 depthType, i32 refreshRate) {
  if (!m_pDevice) return false;
  // Kept to compare with the new mode and to go back to if the reset fails.
  const D3DPRESENT_PARAMETERS saved = m_presentParameters;

  // In a window only the size changes; the colour type, depth type and refresh rate passed in are
  // ignored.
  if (m_bWindowed) {
    m_presentParameters.BackBufferWidth = static_cast<UINT>(width);
    m_presentParameters.BackBufferHeight = static_cast<UINT>(height);
  } else {
    kgDeviceTypeInfo* device = ChosenDeviceInfo();
    if (!device) return false;
    const D3DFORMAT screenFormat = kgD3DFormatFromColorType(screenColorType);
    const D3DFORMAT depthFormat = kgD3DFormatFromDepthType(depthType);
    // A refresh rate of 0 means the one in the settings, which may be 0 as well.
    const u32 wanted = static_cast<u32>(refreshRate ? refreshRate : m_settings.m_refreshRate);
    i32 taken = -1;
    i32 higher = -1;
    // Takes the first matching mode at or below the wanted rate and otherwise the last one above
    // it. With modes listed as 85, 75 and 60 Hz, wanting 70 takes 60; wanting 50 takes none, and
    // 60, the last one above, is used. This gives the nearest rate only if the list runs from fast
    // to slow.
    for (i32 i = 0; i < device->m_modeCount; ++i) {
      const kgModeInfo& mode = device->m_modes[i];
      if (mode.m_width != static_cast<u32>(width) || mode.m_height != static_cast<u32>(height) ||
          mode.m_format != screenFormat || mode.m_depthStencilFormat != depthFormat) {
        continue;
      }
      if (mode.m_refreshRate <= wanted) {
        taken = i;
        break;
      }
      higher = i;
    }
    // No mode fits in size and formats, so the call gives up before any present parameter has
    // changed.
    if (taken < 0 && higher < 0) return false;
    m_presentParameters.BackBufferWidth = static_cast<UINT>(width);
    m_presentParameters.BackBufferHeight = static_cast<UINT>(height);
    m_presentParameters.BackBufferFormat = screenFormat;
    m_presentParameters.AutoDepthStencilFormat = depthFormat;
    if (taken >= 0) {
      m_presentParameters.FullScreen_RefreshRateInHz = device->m_modes[taken].m_refreshRate;
      device->m_chosenMode = taken;
    } else {
      // With no rate wanted, 0 is passed on, which leaves the choice to Direct3D.
      m_presentParameters.FullScreen_RefreshRateInHz = wanted ? device->m_modes[higher].m_refreshRate : 0;
      device->m_chosenMode = higher;
    }
  }

  // The mode in use on a working device: nothing to reset (the start-up
  // asks for the size the device was just created with).
  const bool sameMode = m_presentParameters.BackBufferWidth == saved.BackBufferWidth &&
                        m_presentParameters.BackBufferHeight == saved.BackBufferHeight &&
                        m_presentParameters.BackBufferFormat == saved.BackBufferFormat &&
                        m_presentParameters.AutoDepthStencilFormat == saved.AutoDepthStencilFormat &&
                        m_presentParameters.FullScreen_RefreshRateInHz == saved.FullScreen_RefreshRateInHz &&
                        SUCCEEDED(m_pDevice->TestCooperativeLevel());
  if (!sameMode) {
    InvalidateDeviceObjects();
    if (FAILED(m_pDevice->Reset(&m_presentParameters))) {
      // Goes back to the earlier mode with a second reset. Even if that works the answer is false,
      // because the mode asked for was not reached; the settings and viewports below keep their
      // old sizes.
      m_presentParameters = saved;
      InvalidateDeviceObjects();
      if (FAILED(m_pDevice->Reset(&m_presentParameters))) {
        KR_LOG(krLOG_FAILED, "Unable to restore previous video mode");
        return false;
      }
      ReadBackBufferDesc();
      RestoreDeviceObjects();
      return false;
    }
    ReadBackBufferDesc();
    RestoreDeviceObjects();
  }
  KR_LOG(krLOG_TRACE, "Change Video Mode :");
  KR_LOG(krLOG_TRACE, "Screen = %dx%d %d Hz, ScreenFormat = %s, DepthBufferFormat = %s",
         static_cast<i32>(m_presentParameters.BackBufferWidth), static_cast<i32>(m_presentParameters.BackBufferHeight),
         static_cast<i32>(m_presentParameters.FullScreen_RefreshRateInHz),
         kgFormatName(m_presentParameters.BackBufferFormat), kgFormatName(m_presentParameters.AutoDepthStencilFormat));
  m_settings.m_windowWidth = width;
  m_settings.m_windowHeight = height;
  m_clientWidth = width;
  m_clientHeight = height;
  m_settings.m_fullScreenWidth = width;
  m_settings.m_fullScreenHeight = height;
  // Only the stored viewports change here; the device receives the main one at the next clear or
  // SetViewport.
  m_mainViewport.Set(0.f, 0.f, static_cast<f32>(width), static_cast<f32>(height), 0.f, 1.f);
  m_secondViewport.Set(0.f, 0.f, static_cast<f32>(width), static_cast<f32>(height), 0.f, 1.f);
  return true;
}

// The engine doesn't own the listener, which must be removed before it is destroyed. Adding it
// twice makes it be called twice, while one removal takes out both entries.
void kgEngineDx::AddDeviceListener(kgDeviceObjectListener* listener) { m_listeners.push_back(listener); }

void kgEngineDx::RemoveDeviceListener(kgDeviceObjectListener* listener) { m_listeners.remove(listener); }

// --- queries ------------------------------------------------------------------------------

krClockQpc* kgEngineDx::GetClock() const {
  krGlobals* globals = krGlobals::Instance();
  return globals ? globals->GetMainClock() : nullptr;
}

i32 kgEngineDx::GetBackBufferColorType() const { return kgColorTypeFromD3DFormat(m_backBufferDesc.Format); }

bool kgEngineDx::ConvertToBackBufferFormat(kgImageClass& image) const {
  const i32 type = GetBackBufferColorType();
  if (image.GetColorType() == type) return true;
  // From 32 bits the pixels narrow in place, with no second buffer; an
  // unknown target fails before any pixel changes.
  if (image.GetColorType() == kgCT_A8R8G8B8) return image.Convert(image, type);
  // The pixels move to the source rather than being copied; a failed
  // conversion gives them back.
  kgImageClass source;
  source.TakeFrom(image);
  if (image.Convert(source, type)) return true;
  image.TakeFrom(source);
  return false;
}

i32 kgEngineDx::GetDepthColorType() const {
  return kgDepthTypeFromD3DFormat(m_presentParameters.AutoDepthStencilFormat);
}

u32 kgEngineDx::GetAvailableTextureMem() const { return m_pDevice ? m_pDevice->GetAvailableTextureMem() : 0; }

// The figure is the drop since the start value was taken, so it covers whatever has used that
// memory since then, not just the engine's textures.
u32 kgEngineDx::GetUsedTextureMem() const { return m_textureMemAtStart - GetAvailableTextureMem(); }

void kgEngineDx::GetVideoMemory(kgVideoMemory* out, bool queryNow) const {
  if (!out) return;
  if (!queryNow) {
    *out = m_videoMemoryAtStart;
    return;
  }
  *out = kgVideoMemory{};
  if (!m_pDirectDraw) return;
  // Each kind of memory is matched by position with the figure it fills: kinds[0] goes to m_local,
  // kinds[1] to m_nonLocal and kinds[2] to m_texture.
  const DWORD kinds[3] = {DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM,
                          DDSCAPS_TEXTURE};
  u32* figures[3] = {&out->m_local, &out->m_nonLocal, &out->m_texture};
  for (int i = 0; i < 3; ++i) {
    DDSCAPS2 caps{};
    caps.dwCaps = kinds[i];
    DWORD total = 0;
    DWORD free = 0;
    // The free amount is stored, not the total. A query that fails leaves its figure at 0 and the
    // others are still asked.
    if (SUCCEEDED(m_pDirectDraw->GetAvailableVidMem(&caps, &total, &free))) *figures[i] = free;
  }
}

bool kgEngineDx::IsColorTypeSupported(i32 colorType) const {
  return std::find(m_supportedColorTypes.begin(), m_supportedColorTypes.end(), colorType) !=
         m_supportedColorTypes.end();
}

bool kgEngineDx::SupportsCompressedTextures() const {
  return IsColorTypeSupported(kgCT_DXT1) && IsColorTypeSupported(kgCT_DXT3) && IsColorTypeSupported(kgCT_DXT5);
}

// Each row of the table lists substitutes in order of preference, ended by kColorTypeNone. If a
// row holds A, B, none and only B is supported, B is returned. The type asked for is not tested
// itself, so callers check it first if they would rather keep it. A full row has no end mark; the
// loop's bound stops it.
i32 kgEngineDx::GetFallbackColorType(i32 colorType) const {
  if (colorType < 0 || colorType >= kColorTypeNone) return kColorTypeNone;
  for (i32 i = 0; i < kColorTypeNone; ++i) {
    const i32 candidate = m_fallback[colorType][i];
    if (candidate == kColorTypeNone) break;
    if (IsColorTypeSupported(candidate)) return candidate;
  }
  return kColorTypeNone;
}

shdBank* kgEngineDx::GetShaderBank() const { return m_pEngineBank ? m_pEngineBank->GetShaderBank() : nullptr; }

void kgEngineDx::SetFrameRateDisplay(bool flag) {
  if (m_stats) m_stats->SetShowBits(kgStats::kShowFrameRate, flag);
  // Turning the display on also turns the statistics on, but turning it off clears only its own
  // bit and leaves the rest showing.
  if (flag) ShowStats(true);
}

void kgEngineDx::ReleaseUnusedResources() {
  // The banks go first, so textures and vertex data that only their dropped entries were holding
  // can be released in the same call.
  if (m_pEngineBank) m_pEngineBank->ReleaseUnused();
  if (m_pTextureCtrl) m_pTextureCtrl->ReleaseUnused();
  if (m_pVertexCtrl) m_pVertexCtrl->ReleaseUnused();
}

const kgDeviceTypeInfo* kgEngineDx::GetChosenDevice() const {
  // The lookup changes nothing, so casting const away lets both versions share it.
  return const_cast<kgEngineDx*>(this)->ChosenDeviceInfo();
}

kgAdapterInfo* kgEngineDx::ChosenAdapter() {
  // The index is checked against the array's size, not against the number of adapters found.
  if (m_chosenAdapter < 0 || m_chosenAdapter >= kMaxAdapters) return nullptr;
  return &m_adapters[m_chosenAdapter];
}

kgDeviceTypeInfo* kgEngineDx::ChosenDeviceInfo() {
  kgAdapterInfo* adapter = ChosenAdapter();
  // A chosen device outside the adapter's list, as before a selection, gives null, so callers must
  // test the result.
  if (!adapter || adapter->m_chosenDevice < 0 || adapter->m_chosenDevice >= adapter->m_deviceCount) return nullptr;
  return &adapter->m_devices[adapter->m_chosenDevice];
}
