// The software Direct3D 9 device. It checks its calls as the platform does
// (an invalid call answers D3DERR_INVALIDCALL and writes the reason to the
// debugger output), stores every state, clears and locks real surfaces,
// counts and records draw calls and rasterises each into the current render
// target and depth buffer with the fixed-function pipeline (plD3D9Raster.h;
// draws made with shader programs bound are counted, not drawn), and goes through
// device loss and reset with the platform's rules: a reset fails while any
// default-pool resource is still held.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9States.h"

class plD3D9Child;
class plD3D9Surface;
class plD3D9VertexBuffer;
class plD3D9IndexBuffer;
class plD3D9VertexDeclaration;
class plD3D9VertexShader;
class plD3D9PixelShader;
class plD3D9BufferStorage;
class plD3D9Rasterizer;
struct plD3D9RasterVertices;

// One draw call as the device received it.
struct plD3D9DrawCall {
  enum Kind { kPrimitive, kIndexedPrimitive, kPrimitiveUP, kIndexedPrimitiveUP };
  Kind kind;
  D3DPRIMITIVETYPE type;
  INT baseVertexIndex;
  UINT minVertexIndex;
  UINT numVertices;
  // First vertex (non-indexed calls) or first index.
  UINT start;
  UINT primitiveCount;
  // The vertex format in use: an FVF code, or 0 with a declaration.
  DWORD fvf;
};

// The arguments of the last Present.
struct plD3D9PresentCall {
  bool hasSource = false;
  RECT source{};
  bool hasDest = false;
  RECT dest{};
  HWND window = nullptr;
};

class plD3D9Device final : public IDirect3DDevice9 {
 public:
  enum class State { kOperational, kLost, kNotReset };

  // CreateDevice of the Direct3D object: checks the request against the
  // adapter and answers the new device.
  static HRESULT Create(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);
  // Every IDirect3DDevice9 is one of these.
  static plD3D9Device* From(IDirect3DDevice9* device) { return static_cast<plD3D9Device*>(device); }

  // Machine events (plD3D9Config.h).
  static void LoseAll();
  static void RegainAll();
  static void DesktopModeChanged(UINT adapter);
  // The display mode of a full-screen device that holds the adapter.
  static bool FullScreenMode(UINT adapter, D3DDISPLAYMODE* mode);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDirect3DDevice9
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT EvictManagedResources() override { return D3D_OK; }
  HRESULT GetDirect3D(IDirect3D9** direct3D) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT SetDialogBoxMode(BOOL enable) override;

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* sharedHandle) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                             HANDLE* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;

  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetSoftwareVertexProcessing(BOOL software) override;
  BOOL GetSoftwareVertexProcessing() override { return m_softwareVertexProcessing; }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT vertexStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                 UINT vertexStride) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  // The resource-manager query only: the figures of the managed textures
  // and buffers the device holds (all of them resident). The other query
  // types answer not available.
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
  void GetResourceManagerFigures(D3DDEVINFO_RESOURCEMANAGER* out) const;

  // What tests and the platform layer read.
  State GetState() const { return m_state; }
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_parameters; }
  bool InScene() const { return m_inScene; }
  // Draw calls and primitives since the device was created.
  UINT DrawCallCount() const { return m_drawCalls; }
  // A new buffer's storage id.
  uint64_t NextBufferId() { return ++m_bufferIds; }
  UINT PrimitiveCount() const { return m_primitives; }
  // Draw calls since the last Present, and those of the frame it presented.
  const std::vector<plD3D9DrawCall>& FrameDrawCalls() const { return m_frameCalls; }
  const std::vector<plD3D9DrawCall>& PresentedDrawCalls() const { return m_presentedCalls; }
  UINT PresentCount() const { return m_presents; }
  // Render, texture-stage and sampler state calls since the device was
  // created, refused ones included.
  UINT StateCallCount() const { return m_stateCalls; }
  // Swap chains built: one at creation, one per successful Reset.
  UINT SwapChainBuilds() const { return m_swapChainBuilds; }
  const plD3D9PresentCall& LastPresent() const { return m_lastPresent; }
  bool DialogBoxMode() const { return m_dialogBoxMode; }
  bool CursorShown() const { return m_cursorShown; }
  // Hot spot of the cursor image; (-1, -1) before SetCursorProperties.
  int CursorHotSpotX() const { return m_cursorHotSpotX; }
  int CursorHotSpotY() const { return m_cursorHotSpotY; }
  int CursorX() const { return m_cursorX; }
  int CursorY() const { return m_cursorY; }
  // Default-pool resources the application still holds (the swap chain's
  // surfaces count when the application holds a reference to them).
  UINT HeldDefaultPoolResources() const;

  // An invalid call: the reason goes to the debugger output; answers
  // D3DERR_INVALIDCALL.
  static HRESULT Fail(const char* reason);

  // Draws the rasteriser holds back reach their targets (the surfaces call
  // it before their storage is read, written or freed).
  void FinishDraws();
  // Bytes [offset, offset + size) of a buffer's storage are to be written
  // or freed: the draws held back that read them are filled first or take
  // a copy.
  void WritingBuffer(const plD3D9BufferStorage& storage, UINT offset, UINT size);
  // The rasteriser, once a draw has made it (null before).
  const plD3D9Rasterizer* Rasterizer() const { return m_rasterizer.get(); }

  // For the objects of the device.
  void RegisterChild(plD3D9Child* child);
  void UnregisterChild(plD3D9Child* child);
  // Counts a new default-pool object against the texture memory.
  void Account(plD3D9Child* child);
  const D3DCAPS9& Caps() const { return m_type.caps; }

 private:
  plD3D9Device(IDirect3D9* direct3D, UINT adapter, const plD3D9::DeviceTypeConfig& type, HWND focusWindow,
               DWORD behaviorFlags, UINT textureMemory);
  ~plD3D9Device() override;

  // Fills the defaults of the parameters (written back, as the platform
  // does), checks them against the adapter and gives the display format.
  static HRESULT CheckPresentParameters(IDirect3D9* direct3D, UINT adapter, const plD3D9::DeviceTypeConfig& type,
                                        D3DPRESENT_PARAMETERS* parameters, D3DFORMAT* displayFormat);
  static ULONGLONG SwapChainBytes(const D3DPRESENT_PARAMETERS& parameters);
  // Builds the swap chain, the automatic depth buffer and the default states
  // in place of the old ones; D3DERR_OUTOFVIDEOMEMORY, with the old swap
  // chain kept, when the storage of a new surface cannot be had.
  HRESULT BuildSwapChain(const D3DPRESENT_PARAMETERS& parameters, D3DFORMAT displayFormat);
  void ReleaseSwapChain();
  // The display mode of a full-screen device.
  D3DDISPLAYMODE OwnDisplayMode() const;
  void UnbindAll();
  // Answers D3DERR_OUTOFVIDEOMEMORY when bytes more do not fit, and the
  // pool's out-of-memory answer for a resource larger than the device gives.
  HRESULT Reserve(ULONGLONG bytes, D3DPOOL pool) const;
  // The format checks of the Direct3D object for this device.
  bool Supports(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
  HRESULT CheckTextureSize(UINT width, UINT height, UINT* levels, DWORD usage, D3DFORMAT format, bool cube) const;
  UINT UsedTextureMemory() const { return m_usedTextureMemory; }
  bool Owns(const plD3D9Child* child) const;
  HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount) const;
  HRESULT CheckStreams(UINT firstVertex, UINT vertexCount) const;
  void Record(const plD3D9DrawCall& call);
  // Draws a checked call. upData: the vertices of a user-pointer call
  // (upBytes long), else the bound streams are read.
  void Rasterize(D3DPRIMITIVETYPE type, UINT primitiveCount, const plD3D9RasterVertices& vertices,
                 const void* upData = nullptr, UINT upStride = 0, size_t upBytes = 0);
  D3DMATRIX TransformOf(DWORD state) const;
  void SetSurfaceBinding(plD3D9Surface*& slot, plD3D9Surface* surface);
  void ResetViewportToTarget();
  // Shader bindings and constants (plD3D9DeviceShader.cpp).
  void UnbindShaders();
  void ResetShaderConstants();
  HRESULT ConstantRange(const std::vector<float>& file, UINT start, const void* data, UINT count) const;

  ULONG m_refs = 1;
  IDirect3D9* m_direct3D;
  UINT m_adapter;
  plD3D9::DeviceTypeConfig m_type;
  HWND m_focusWindow;
  DWORD m_behaviorFlags;
  UINT m_textureMemory;
  D3DPRESENT_PARAMETERS m_parameters{};
  D3DFORMAT m_displayFormat = D3DFMT_UNKNOWN;
  State m_state = State::kOperational;

  std::unordered_set<plD3D9Child*> m_children;
  UINT m_usedTextureMemory = 0;
  std::vector<std::unique_ptr<plD3D9Surface>> m_backBuffers;
  std::unique_ptr<plD3D9Surface> m_autoDepth;

  // Bindings: each holds one Bind of its object.
  std::array<plD3D9Surface*, 4> m_renderTargets{};
  plD3D9Surface* m_depthStencil = nullptr;
  std::array<IDirect3DBaseTexture9*, plD3D9SamplerSlots> m_textures{};
  struct Stream {
    plD3D9VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };
  std::array<Stream, 16> m_streams{};
  plD3D9IndexBuffer* m_indices = nullptr;
  plD3D9VertexDeclaration* m_declaration = nullptr;
  DWORD m_fvf = 0;
  plD3D9VertexShader* m_vertexShader = nullptr;
  plD3D9PixelShader* m_pixelShader = nullptr;
  // Float constant registers, four floats each.
  std::vector<float> m_vertexConstants;
  std::vector<float> m_pixelConstants;

  plD3D9States m_states;
  std::map<DWORD, D3DMATRIX> m_transforms;
  D3DVIEWPORT9 m_viewport{};
  RECT m_scissor{};
  D3DMATERIAL9 m_material{};
  struct Light {
    D3DLIGHT9 light;
    bool enabled;
  };
  std::map<DWORD, Light> m_lights;
  // The indices of the enabled lights, so that a draw does not walk every
  // light ever set (the engine sets up to 1024).
  std::set<DWORD> m_enabledLights;
  BOOL m_softwareVertexProcessing = FALSE;
  bool m_inScene = false;
  bool m_dialogBoxMode = false;
  bool m_cursorShown = false;
  int m_cursorHotSpotX = -1;
  int m_cursorHotSpotY = -1;
  int m_cursorX = 0;
  int m_cursorY = 0;

  UINT m_drawCalls = 0;
  uint64_t m_bufferIds = 0;
  UINT m_stateCalls = 0;
  UINT m_primitives = 0;
  UINT m_presents = 0;
  // Shows the presented back buffer in the real window, when there is one.
  void ShowOnDisplay(HWND window) const;
  UINT m_swapChainBuilds = 0;
  std::vector<plD3D9DrawCall> m_frameCalls;
  std::vector<plD3D9DrawCall> m_presentedCalls;
  plD3D9PresentCall m_lastPresent;
  // Made at the first draw.
  std::unique_ptr<plD3D9Rasterizer> m_rasterizer;
};
