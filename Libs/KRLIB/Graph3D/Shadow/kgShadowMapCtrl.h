// How the device renders shadow maps, and the maps themselves: the path is
// chosen once from the texture formats the device takes (float depth when
// it has R32F textures, hardware depth when it has D24X8 depth textures,
// else none); maps are handed out from a pool by size and recycled each
// frame; one depth-stencil surface (float-depth path) or colour render
// target (hardware path), grown to the largest map asked for, serves every
// map's shadow pass. Created with the device and follows it.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

class kgShadowMap;

class kgShadowMapCtrl {
 public:
  static constexpr i32 kFloatDepthPath = 0;
  static constexpr i32 kHardwarePath = 1;
  static constexpr i32 kNoShadowPath = 2;

  // Chooses the path from the engine's supported colour types.
  kgShadowMapCtrl();
  virtual ~kgShadowMapCtrl();
  kgShadowMapCtrl(const kgShadowMapCtrl&) = delete;
  kgShadowMapCtrl& operator=(const kgShadowMapCtrl&) = delete;

  // The first pool entry of that size not in use, else a new one; either
  // way now in use. The shared target grows to cover the size.
  std::shared_ptr<kgShadowMap> GetShadowMap(u32 width, u32 height);
  // Every pool entry free again (before the shadows of a new frame).
  void ReleaseAllShadowMaps();
  // The shared target around one map's rendering: the float-depth path puts
  // the shared depth buffer in place and clears it to 1, the hardware path
  // makes the shared colour texture render target 0. EndShadowPass puts
  // back what BeginShadowPass replaced.
  void BeginShadowPass();
  void EndShadowPass();

  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();

  void DisableShadows() { m_path = kNoShadowPath; }
  i32 GetPath() const { return m_path; }
  bool IsHardwarePath() const { return m_path == kHardwarePath; }
  bool HasShadowPath() const { return m_path != kNoShadowPath; }
  f32 GetShadowBias() const { return m_bias; }
  void SetShadowBias(f32 bias) { m_bias = bias; }
  f32 GetShadowFactor() const { return m_factor; }
  void SetShadowFactor(f32 factor) { m_factor = factor; }
  bool GetFlag() const { return m_bFlag; }
  void SetFlag(bool flag) { m_bFlag = flag; }

  // What tests read.
  IDirect3DSurface9* GetSharedDepthStencil() const { return m_pDepthStencil; }
  IDirect3DTexture9* GetSharedColorTexture() const { return m_pColorTexture; }
  u32 GetTargetWidth() const { return m_width; }
  u32 GetTargetHeight() const { return m_height; }
  size_t GetPoolSize() const { return m_pool.size(); }

 private:
  // The shared target of the stored size for the path.
  void CreateSharedTarget();
  void ReleaseSharedTarget();

  i32 m_path = kNoShadowPath;
  IDirect3DSurface9* m_pDepthStencil = nullptr;
  IDirect3DTexture9* m_pColorTexture = nullptr;
  u32 m_width = 0;
  u32 m_height = 0;
  bool m_bFlag = false;
  f32 m_bias = -0.002f;
  f32 m_factor = 1.015f;
  std::vector<std::shared_ptr<kgShadowMap>> m_pool;
  // What the open shadow pass replaced: -1 none, else the path it ran on.
  i32 m_openPass = -1;
};
