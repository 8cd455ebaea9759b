// The one Direct3D 9 engine of the process: it owns the Direct3D object and
// device and the objects that draw through them, brings the device up, runs
// frames, keeps the world, view and projection matrices, survives device
// loss, changes the video mode and reports graphics errors.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krSingleton.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "D3D9/plDDraw7.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Math/kmMatrix4.h"
#include "User32/plUser32Types.h"

class krClockQpc;
class kgCamera;
class kgCameraRegistry;
class kgDeviceObjectListener;
class kgDraw2D;
class kgEngineBank;
class kgFontDx;
class kgFontManager;
class kgImageClass;
class kgImmediateDraw;
class kgShadowMapCtrl;
class kgStats;
class kgTextureCtrl;
class kgVertexCtrl;
class dispDev;
class fxEngine;
class shdBank;
class shdFXBank;
class shdPixelShaderBank;
class mshBank;
class mshTriMeshData;
class mshMorphData;
class lgtBank;
class sysFRShaderBank;
class motActorMotionBank;
template <class T>
class kgBank;
class shdShader;

// Free video memory in bytes.
struct kgVideoMemory {
  u32 m_local = 0;
  u32 m_nonLocal = 0;
  u32 m_texture = 0;
};

typedef void (*kgActivateCallback)();

class kgEngineDx : public krSingleton {
 public:
  static constexpr i32 kMaxAdapters = 10;
  static constexpr i32 kColorTypeNone = 37;

  kgEngineDx();
  ~kgEngineDx() override;
  kgEngineDx(const kgEngineDx&) = delete;
  kgEngineDx& operator=(const kgEngineDx&) = delete;

  // Brings the device up on the window the pointer gives, or on a window of
  // the engine's own when the pointer is null.
  virtual bool Begin3D(HWND* window);
  virtual void BeginFrame();
  virtual void EndFrame();
  // Slots without a use: they keep the order of the virtual table.
  virtual void Reserved5(void*) {}
  virtual bool Reserved6() { return false; }
  virtual void Reserved7(void*) {}
  virtual void* Reserved8() { return nullptr; }
  // Asked by the enumeration for each behaviour it offers; always true here.
  virtual bool ConfirmDevice(const D3DCAPS9* caps, u32 behavior, D3DFORMAT format);
  virtual void InvalidateDeviceObjects();
  virtual void RestoreDeviceObjects();

  // Creates the registries and managers and registers the engine
  // instructions; once, after construction.
  void Initialize();
  // Creates the Direct3D object and enumerates adapters, devices and modes.
  bool Start3D();
  // Undoes Start3D and Begin3D.
  void End3D();

  // Device settings.
  void SetDeviceSettings(const kgDeviceSettings& settings) { m_settings = settings; }
  const kgDeviceSettings& GetDeviceSettings() const { return m_settings; }
  void SetWindowRect(i32 x, i32 y, i32 width, i32 height);
  void SetFullScreenSize(i32 width, i32 height);
  void Set3D(i32 adapter, const char* deviceType, const char* vertexProcessing, i32 depth, i32 minStencilBits,
             i32 minDepthBits);

  // Frames. Rectangles are four floats: x, y, width, height.
  void Present(const f32* sourceRect, const f32* destRect, HWND* window);
  void ClearBackground();
  void ClearZBuffer(f32 depth);

  // Matrices and viewports.
  void SetWorldMatrix(const kmMatrix4& world, bool apply);
  void SetCamera(const kgCamera& camera);
  const kmMatrix4& GetWorldViewProjMatrix();
  const kmMatrix4& GetWorldMatrix() const { return m_world; }
  const kmMatrix4& GetViewMatrix() const { return m_view; }
  const kmMatrix4& GetProjectionMatrix() const { return m_projection; }
  void SetViewport(const kgViewPort& viewport);
  kgViewPort& GetViewport();
  kgViewPort& GetMainViewport() { return m_mainViewport; }
  kgViewPort& GetSecondViewport() { return m_secondViewport; }

  // Device loss, reset and mode change. CheckDevice answers false when the
  // lost device's Reset failed (reported once until a reset succeeds; tried
  // again at the next check). A mode change to the mode in use resets
  // nothing.
  bool CheckDevice();
  bool ChangeVideoMode(i32 width, i32 height, i32 screenColorType, i32 depthType, i32 refreshRate);
  void AddDeviceListener(kgDeviceObjectListener* listener);
  void RemoveDeviceListener(kgDeviceObjectListener* listener);

  // Queries.
  i32 GetLastError() const { return m_lastError; }
  krClockQpc* GetClock() const;
  i32 GetBackBufferColorType() const;
  // The image in the back buffer's colour type; false when it cannot be
  // converted (the image is then unchanged).
  bool ConvertToBackBufferFormat(kgImageClass& image) const;
  i32 GetDepthColorType() const;
  u32 GetMaxSimultaneousTextures() const { return m_caps.MaxSimultaneousTextures; }
  u32 GetVertexShaderVersion() const { return m_caps.VertexShaderVersion; }
  u32 GetPixelShaderVersion() const { return m_caps.PixelShaderVersion; }
  u32 GetMaxTextureWidth() const { return m_caps.MaxTextureWidth; }
  u32 GetMaxTextureHeight() const { return m_caps.MaxTextureHeight; }
  u32 GetMaxPrimitiveCount() const { return m_caps.MaxPrimitiveCount; }
  u32 GetAvailableTextureMem() const;
  u32 GetUsedTextureMem() const;
  void GetVideoMemory(kgVideoMemory* out, bool queryNow) const;
  bool IsColorTypeSupported(i32 colorType) const;
  bool SupportsCompressedTextures() const;
  i32 GetFallbackColorType(i32 colorType) const;
  kgEngineBank* GetEngineBank() const { return m_pEngineBank; }
  shdBank* GetShaderBank() const;
  // The other banks of the engine bank; null before Begin3D and after End3D.
  mshBank* GetMeshBank() const;
  kgBank<mshTriMeshData>* GetTriMeshBank() const;
  kgBank<mshMorphData>* GetMorphBank() const;
  lgtBank* GetLightBank() const;
  shdPixelShaderBank* GetPixelShaderBank() const;
  sysFRShaderBank* GetFRShaderBank() const;
  // The actors' motions, shared by file name.
  motActorMotionBank* GetActorBank() const;
  shdFXBank* GetFXBank() const;
  std::shared_ptr<kgShadowMapCtrl>& GetShadowMapCtrl() { return m_shadowMapCtrl; }
  void ShowStats(bool flag) { m_bShowStats = flag; }
  void SetFrameRateDisplay(bool flag);
  void ReleaseUnusedResources();

  // Screen shots, back-buffer copies and texture preloading (kgUtils.cpp).
  // A request (mode 1: save) is carried out by EndFrame; a null rectangle
  // (left, top, right, bottom; right and bottom exclusive) is the whole
  // back buffer.
  void RequestScreenShot(const char* fileName, const RECT* rect, i32 mode);
  i32 GetScreenShotMode() const { return m_screenShotMode; }
  // The requested part of the back buffer, as R8G8B8, into the requested
  // file; the request ends either way.
  void TakeScreenShot();
  // The image clipped to the back buffer at (x, y); nothing while a frame
  // is in progress, for an image of another colour type or a position at
  // or beyond the back buffer's right or bottom edge.
  void CopyImageToBackBuffer(const kgImageClass& image, i32 x, i32 y);
  // Draws every texture within the size (render and dynamic textures
  // excepted) once, so the device holds them; with `present` inside a scene
  // of its own, followed by two cleared and presented frames.
  void PreloadTextures(i32 maxWidth, i32 maxHeight, bool present);

  // State read by the frame window, the drawers and the tests.
  bool IsWindowed() const { return m_bWindowed; }
  bool IsDeviceUsable() const { return m_bDeviceUsable; }
  bool AreDeviceChecksOn() const { return m_bDeviceChecks; }
  bool IsFrameInProgress() const { return m_bFrameInProgress; }
  // Render textures count as a frame while rendering is redirected to them.
  void SetFrameInProgress(bool flag) { m_bFrameInProgress = flag; }
  f32 GetFramesPerSecond() const { return m_framesPerSecond; }
  f32 GetMsPerFrame() const { return m_msPerFrame; }
  f32 GetElapsedTime() const { return m_elapsed; }
  i32 GetFrameCount() const { return m_framesInWindow; }
  // Drawing code counts what it sends; EndFrame sets both back to 0.
  void AddDrawCounts(i32 primitives, i32 drawCalls) {
    m_primitiveCount += primitives;
    m_drawCallCount += drawCalls;
  }
  i32 GetPrimitiveCount() const { return m_primitiveCount; }
  i32 GetDrawCallCount() const { return m_drawCallCount; }
  void SetBackgroundColor(u32 argb) { m_backgroundColor = argb; }
  u32 GetBackgroundColor() const { return m_backgroundColor; }
  void SetDebugDraw(bool flag) { m_bDebugDraw = flag; }
  bool GetDebugDraw() const { return m_bDebugDraw; }
  i32 GetTextureStageCount() const { return m_textureStageCount; }
  IDirect3D9* GetDirect3D() const { return m_pD3D; }
  IDirect3DDevice9* GetDevice() const { return m_pDevice; }
  const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_presentParameters; }
  const D3DSURFACE_DESC& GetBackBufferDesc() const { return m_backBufferDesc; }
  const D3DCAPS9& GetCaps() const { return m_caps; }
  u32 GetBehaviorFlags() const { return m_behaviorFlags; }
  const krString& GetDeviceDescription() const { return m_deviceDescription; }
  i32 GetAdapterCount() const { return m_adapterCount; }
  i32 GetChosenAdapter() const { return m_chosenAdapter; }
  const kgAdapterInfo& GetAdapterInfo(i32 adapter) const { return m_adapters[adapter]; }
  // The chosen device of the chosen adapter, null before a selection.
  const kgDeviceTypeInfo* GetChosenDevice() const;
  const krVector<i32>& GetSupportedColorTypes() const { return m_supportedColorTypes; }
  dispDev* GetStateCache() const { return m_pStateCache; }
  kgStats* GetStats() const { return m_stats.get(); }
  kgTextureCtrl* GetTextureCtrl() const { return m_pTextureCtrl; }
  kgVertexCtrl* GetVertexCtrl() const { return m_pVertexCtrl; }
  kgFontManager* GetFontManager() const { return m_pFontManager; }
  kgDraw2D* GetDraw2D() const { return m_pDraw2D; }
  kgImmediateDraw* GetImmediateDraw() const { return m_pImmediateDraw; }
  fxEngine* GetFxEngine() const { return m_pFxEngine; }
  const std::shared_ptr<shdShader>& GetDefaultShader() const { return m_defaultShader; }
  // The default font; the engine owns it and destroys it in End3D.
  void SetDefaultFont(kgFontDx* font) { m_pDefaultFont = font; }
  kgFontDx* GetDefaultFont() const { return m_pDefaultFont; }

  // Engine window.
  bool CreateEngineWindow();
  void AdjustWindowForMode();
  LRESULT OnWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND GetWindow() const { return m_hWnd; }
  i32 GetMouseX() const { return m_mouseX; }
  i32 GetMouseY() const { return m_mouseY; }
  i32 GetWheelDelta() const { return m_wheelDelta; }
  bool IsActive() const { return m_bActive; }
  void SetActivateCallbacks(kgActivateCallback onActivate, kgActivateCallback onDeactivate);

 private:
  // Device start-up steps.
  i32 Enumerate();
  void EnumerateAdapter(u32 adapter, bool* halFound);
  D3DFORMAT FindDepthStencilFormat(u32 adapter, D3DDEVTYPE type, D3DFORMAT displayFormat) const;
  bool SelectDevice();
  void TakeDevice(i32 adapter, i32 device, i32 mode);
  HRESULT CreateDevice3D();
  void ProbeTextureFormats();
  void BuildFallbackTable();
  void ReleaseDirect3D();
  void ReadBackBufferDesc();
  kgAdapterInfo* ChosenAdapter();
  kgDeviceTypeInfo* ChosenDeviceInfo();

  // Window input state.
  i32 m_mouseX = 0;
  i32 m_mouseY = 0;
  i32 m_wheelDelta = 0;
  kgActivateCallback m_pOnActivate = nullptr;
  kgActivateCallback m_pOnDeactivate = nullptr;
  bool m_bActive = true;

  // Frame state.
  bool m_bFrameInProgress = false;
  bool m_bDebugDraw = false;
  bool m_bDeviceUsable = true;
  bool m_bDeviceChecks = false;
  bool m_bResetFailureReported = false;

  // Frame-rate measure.
  u64 m_windowStart = 0;
  i32 m_framesInWindow = 0;
  f32 m_framesPerSecond = 0.f;
  u32 m_textureMemAtStart = 0;
  f32 m_msPerFrame = 0.f;
  f32 m_elapsed = 0.f;
  bool m_bShowStats = false;
  bool m_bHousekeepingStarted = false;
  u64 m_lastHousekeeping = 0;

  // The pending screen shot.
  i32 m_screenShotMode = 0;
  krString m_screenShotFile;
  RECT m_screenShotRect{};

  // Per-frame counters.
  i32 m_primitiveCount = 0;
  i32 m_drawCallCount = 0;

  // Owned objects.
  kgFontDx* m_pDefaultFont = nullptr;
  kgCameraRegistry* m_pCameraRegistry = nullptr;
  kgViewPortRegistry* m_pViewPortRegistry = nullptr;
  kgTextureCtrl* m_pTextureCtrl = nullptr;
  kgVertexCtrl* m_pVertexCtrl = nullptr;
  kgDraw2D* m_pDraw2D = nullptr;
  kgImmediateDraw* m_pImmediateDraw = nullptr;
  kgFontManager* m_pFontManager = nullptr;
  std::shared_ptr<kgShadowMapCtrl> m_shadowMapCtrl;
  kgEngineBank* m_pEngineBank = nullptr;
  fxEngine* m_pFxEngine = nullptr;
  std::shared_ptr<shdShader> m_defaultShader;

  i32 m_lastError;

  // Viewports: the main one (clears, mode changes), a second full-size one,
  // and the one GetViewport fills.
  kgViewPort m_mainViewport;
  kgViewPort m_secondViewport;
  kgViewPort m_queriedViewport;

  u32 m_backgroundColor = 0xFF808080u;

  // Device description.
  i32 m_adapterCount = 0;
  kgAdapterInfo m_adapters[kMaxAdapters];
  i32 m_chosenAdapter = 0;
  bool m_bWindowed = true;
  u32 m_behaviorFlags = 0;
  RECT m_windowRect{};
  RECT m_clientRect{};
  i32 m_clientWidth = 0;
  i32 m_clientHeight = 0;
  D3DSURFACE_DESC m_backBufferDesc{};
  krVector<i32> m_supportedColorTypes;
  i32 m_fallback[kColorTypeNone][kColorTypeNone];
  kgDeviceSettings m_settings;
  krString m_deviceDescription;
  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  IDirectDraw7* m_pDirectDraw = nullptr;
  D3DCAPS9 m_caps{};
  D3DPRESENT_PARAMETERS m_presentParameters{};
  HWND m_hWnd = nullptr;
  HWND m_hFocusWnd = nullptr;
  LONG m_savedStyle = 0;
  HMENU m_hMenu = nullptr;
  WNDCLASSEXA m_windowClass{};
  bool m_bClassRegistered = false;

  kgVideoMemory m_videoMemoryAtStart;

  std::shared_ptr<kgStats> m_stats;
  dispDev* m_pStateCache = nullptr;
  i32 m_textureStageCount = 0;

  kmMatrix4 m_world;
  kmMatrix4 m_view;
  kmMatrix4 m_projection;
  kmMatrix4 m_worldViewProj;
  bool m_bWorldViewProjDirty = true;

  krList<kgDeviceObjectListener*> m_listeners;
};

// The live engine, set by its constructor.
extern kgEngineDx* g_pEngine;
// The engine's window name: caption of its window and of its error boxes.
extern krString* g_pEngineWindowName;

// The window procedure of the engine's own window class.
LRESULT kgWindowDxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
