// The display-device state cache: the one object through which drawing code
// changes device state. It keeps two images of the fixed-function state (what
// the device holds and the engine's defaults), sends a state only when its
// value changes, and remembers in groups which states moved away from their
// defaults, so that applying a pass first puts those groups back and then
// sets the pass's overrides. It also owns the hardware light slots, the fog
// record, the effect framework's state manager and include handler, and the
// save/restore stacks of render targets, depth buffer, viewport and ambient
// colour.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/Disp/dispDirtyStates.h"

class dispDev;
class dispEffectInclude;
class kgViewPort;
class lgtLight;
class shdStateSet;

// One image of the device's fixed-function state; a float state holds the
// bits of its value.
struct dispStateBlock {
  static constexpr u32 kRenderStateCount = dispDirtyStates::kRenderStateCount;
  static constexpr u32 kTextureStageStateCount = dispDirtyStates::kTextureStageStateCount;
  static constexpr u32 kSamplerStateCount = dispDirtyStates::kSamplerStateCount;
  static constexpr u32 kStageCount = dispDirtyStates::kStageCount;

  std::array<u32, kRenderStateCount> render{};
  std::array<std::array<u32, kTextureStageStateCount>, kStageCount> stage{};
  std::array<std::array<u32, kSamplerStateCount>, kStageCount> sampler{};

  void CopyFrom(const dispStateBlock& other) { *this = other; }
};

// The global fog; colour components 0 to 1.
struct dispFogParams {
  i32 enabled = 0;
  i32 reserved = 0;
  f32 r = 0.f, g = 0.f, b = 0.f, a = 0.f;
  f32 start = 0.f;
  f32 end = 0.f;
};

// The 1024 hardware light indices: which are claimed, and which were enabled
// since the cache last removed its lights.
class dispLightIndexPool {
 public:
  static constexpr u32 kIndexCount = 1024;

  // Every index free, and disabled on the device.
  explicit dispLightIndexPool(IDirect3DDevice9* device);

  // The lowest free index, now claimed; -1 when all are in use.
  i32 Claim();
  void Free(u32 index) { m_inUse[index] = 0; }
  bool IsInUse(u32 index) const { return m_inUse[index] != 0; }
  std::vector<u32>& GetEnabled() { return m_enabled; }

 private:
  std::array<u8, kIndexCount> m_inUse{};
  std::vector<u32> m_enabled;
};

// The effect framework's state manager: the three state setters go through
// the cache's change-only setters (so the next restore puts back what an
// effect pass set); every other call goes to the device unchanged. All
// answer success; the cache owns the manager, so there is no counting.
class dispEffectStateManager : public ID3DXEffectStateManager {
 public:
  explicit dispEffectStateManager(dispDev* cache);
  ~dispEffectStateManager() override = default;
  dispEffectStateManager(const dispEffectStateManager&) = delete;
  dispEffectStateManager& operator=(const dispEffectStateManager&) = delete;

  // Answers E_NOINTERFACE: nothing asks the manager for another interface.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetNPatchMode(float segments) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;

 private:
  dispDev* m_pCache;
  IDirect3DDevice9* m_pDevice;
};

class dispDev {
 public:
  // Reads the texture-stage count from the device's caps, sends every
  // default, marks every group dirty and disables the 1024 light indices.
  explicit dispDev(IDirect3DDevice9* device);
  virtual ~dispDev();
  dispDev(const dispDev&) = delete;
  dispDev& operator=(const dispDev&) = delete;

  IDirect3DDevice9* GetDevice() const { return m_pDevice; }
  // The device's simultaneous textures, and the stages and samplers the
  // cache keeps (that number plus one, at most 8).
  u32 GetMaxSimultaneousTextures() const { return m_maxSimultaneousTextures; }
  u32 GetStageCount() const { return m_stageCount; }

  // After a device reset: every default sent again, the current image set to
  // the defaults and every group marked dirty.
  void ResetDefaults();
  void SendDefaultRenderStates();
  void SendDefaultTextureStageStates();
  void SendDefaultSamplerStates();
  // Sent unconditionally and stored as the default. An index outside the
  // images is refused with a log line.
  void SetDefaultRenderState(u32 state, u32 value);
  void SetDefaultTextureStageState(u32 stage, u32 type, u32 value);
  void SetDefaultSamplerState(u32 sampler, u32 type, u32 value);

  // Change-only setters: sent and stored only when the value differs from the
  // current image, and the state's group marked dirty. An index outside the
  // images is refused with a log line.
  void SetRenderState(u32 state, u32 value);
  void SetTextureStageState(u32 stage, u32 type, u32 value);
  void SetSamplerState(u32 sampler, u32 type, u32 value);
  void SetRenderStateF(u32 state, f32 value);

  // See-through drawing: while the opacity is below 1, what is drawn is
  // blended over the picture at that constant opacity (through the blend
  // factor) and the blend states that passes set are held to it. At 1 (or
  // above, or not a number) the hold ends and those states go back to their
  // defaults. Below 0 counts as 0.
  void SetObjectOpacity(f32 opacity);
  f32 GetObjectOpacity() const { return m_objectOpacity; }

  // Defaults of the images, 0 for an index outside them.
  u32 GetDefaultRenderState(u32 state) const;
  u32 GetDefaultTextureStageState(u32 stage, u32 type) const;
  u32 GetDefaultSamplerState(u32 sampler, u32 type) const;
  const dispStateBlock& GetCurrentBlock() const { return m_current; }
  const dispStateBlock& GetDefaultBlock() const { return m_defaults; }
  const dispDirtyStates& GetDirtyStates() const { return m_dirty; }

  // Puts back the defaults of the dirty groups, then sets the overrides.
  void ApplyStateSet(const shdStateSet& stateSet);
  // Every restorable state of a dirty group back to the given default (fog
  // colour, range and density and the ambient colour excepted; a sampler's
  // mip-map bias is never put back), then the fog record, then every group
  // clean.
  void RestoreDefaults(const dispStateBlock& defaults);

  // Fog: the record takes effect at the next restore.
  void SetFog(const dispFogParams& fog) { m_fog = fog; }
  const dispFogParams& GetFog() const { return m_fog; }

  // Ambient colour: read from the device (not the image), four floats r, g,
  // b, a. Push saves the device's value and sets the colour when one is given.
  void GetAmbient(f32 rgba[4]) const;
  void PushAmbient(const u32* argb);
  void PopAmbient();

  // Render targets, depth buffer and viewport; every pop needs its push (a
  // pop on an empty stack is refused with a log line).
  void PushRenderTarget(u32 index);
  void PopRenderTarget(u32 index);
  void PushDepthStencil();
  void PopDepthStencil();
  void PushViewport(const kgViewPort* viewport);
  void PopViewport();
  void SetViewport(const kgViewPort& viewport);
  void GetViewport(kgViewPort* viewport) const;

  // Lights: the four lists the light sets fill and the effect shaders read.
  void AddLight(const std::shared_ptr<lgtLight>& light, bool enableNow);
  void RemoveLights(bool disableNow);
  // Disables the index and frees it; an index outside the pool is refused
  // with a log line.
  void ReleaseLightIndex(i32 index);
  u32 GetActiveLightCount() const { return static_cast<u32>(m_activeLights.size()); }
  u32 GetHardwareLightCount() const { return static_cast<u32>(m_hardwareLights.size()); }
  u32 GetType3LightCount() const { return static_cast<u32>(m_type3Lights.size()); }
  u32 GetShadowLightCount() const { return static_cast<u32>(m_shadowLights.size()); }
  // Null for an index outside the list.
  lgtLight* GetHardwareLight(u32 index) const;
  lgtLight* GetShadowLight(u32 index) const;
  const dispLightIndexPool& GetLightIndexPool() const { return *m_pLightPool; }

  // Scene bracket: BeginScene only when no scene is open, EndScene only when
  // one is.
  bool IsSceneOpen() const { return m_bSceneOpen; }
  void BeginScene();
  void EndScene();

  dispEffectStateManager* GetEffectStateManager() const { return m_pStateManager.get(); }
  dispEffectInclude* GetEffectInclude() const { return m_pInclude.get(); }

 private:
  void SendDefaults();
  bool CheckRenderState(u32 state) const;
  bool CheckStage(u32 stage, u32 type, u32 typeCount, const char* what) const;
  // The value a render state takes while see-through drawing holds it; the
  // value itself for the states it leaves alone.
  u32 HeldRenderState(u32 state, u32 value) const;

  IDirect3DDevice9* m_pDevice;
  std::unique_ptr<dispEffectStateManager> m_pStateManager;
  std::unique_ptr<dispEffectInclude> m_pInclude;
  std::unique_ptr<dispLightIndexPool> m_pLightPool;
  std::vector<std::shared_ptr<lgtLight>> m_activeLights;
  std::vector<std::shared_ptr<lgtLight>> m_hardwareLights;
  std::vector<std::shared_ptr<lgtLight>> m_type3Lights;
  std::vector<std::shared_ptr<lgtLight>> m_shadowLights;
  dispStateBlock m_current;
  dispStateBlock m_defaults;
  dispDirtyStates m_dirty;
  dispFogParams m_fog;
  f32 m_objectOpacity = 1.f;
  bool m_bSceneOpen = false;
  std::deque<IDirect3DSurface9*> m_renderTargets;
  std::deque<IDirect3DSurface9*> m_depthStencils;
  std::deque<D3DVIEWPORT9> m_viewports;
  std::deque<u32> m_ambients;
  u32 m_maxSimultaneousTextures = 0;
  u32 m_stageCount = 0;
};
