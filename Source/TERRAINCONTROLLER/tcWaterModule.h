// The terrain's water: one flat sheet over the whole map at a single water
// level, drawn with the water effect. Its texture offsets scroll every
// frame; on the reduced path a depth alpha texture computed from the height
// map makes the water clear near the shore.
#pragma once

#include <functional>
#include <memory>

#include "FrameworkBase/wdModuleBase.h"
#include "Graph3D/Fx/fxRenderTarget.h"
#include "Math/kmMatrix4.h"

class fxTextureCopyLayer;
class fxWaterHeightSum;
class kgTextureDx;
class kgVertexDx;
class shdFXWater;
class tcHeightMap;
class tcWaterShore;

// What the water reads of the environment, which lives above the terrain:
// the current weather's water colour and the sky box's first layer.
struct tcWaterEnvironment {
  // False when there is no current weather.
  std::function<bool(f32 rgba[4])> waterColour;
  std::function<std::shared_ptr<kgTextureDx>()> skyTexture;
};

class tcWaterModule : public wdModuleBase {
 public:
  static constexpr u16 kDefaultWaterLevel = 15000;
  static constexpr u32 kVersion = 6;
  static constexpr f32 kTileSize = 4000.f;
  static constexpr f32 kRebuildDelay = 0.1f;
  // Below this sample the water is at its deepest.
  static constexpr u16 kDeepSample = 3250;
  static constexpr u8 kDeepAlpha = 240;
  static constexpr const char* kEffectFile = "water.fx";
  static constexpr u32 kWaveTargetSize = 256;
  static constexpr i32 kWaveTargetColorType = 10;
  // The wave chain's time step per millisecond of the engine clock.
  static constexpr f64 kWaveTimeScale = 0.00005;
  static constexpr u32 kShaderVertexBytes = 60;
  static constexpr u32 kReducedVertexBytes = 24;

  explicit tcWaterModule(wdControllerBase* controller);
  ~tcWaterModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return "tcWaterModule"; }

  // In height-sample units; everything below it is water.
  u16 GetWaterLevel() const { return m_waterLevel; }
  void SetWaterLevel(u16 level) { m_waterLevel = level; }

  bool IsReducedWater() const;
  // The path ignition chooses: reduced unless the water quality is high (0)
  // and the device has pixel shaders 1.1.
  static bool ChooseReducedPath();
  // The wave chain's two texture matrices at step s.
  static void WaveMatrices(f64 s, kmMatrix4& a, kmMatrix4& b);
  // The grey-scale waves summed and turned into the normal map; nothing on
  // the reduced path.
  void UpdateWaveNormals();
  // The same at the engine clock's t milliseconds.
  void UpdateWaveNormals(f64 t);
  const fxRenderTargetPtr& GetWaveNormalMap() const { return m_normalTarget; }
  // The reflection the water shows is the sky mirrored through the wave
  // normal map: unavailable on the reduced path (no pixel shaders, or the
  // water quality turned down), where the map is not made.
  bool IsReflectionUnavailable() const;
  // Renders the reflection's waves at the engine clock into the module's
  // normal-map target; nothing while unavailable.
  void RenderReflection();
  // That target's texture; empty while unavailable.
  std::shared_ptr<kgTextureDx> GetReflectionTexture() const;
  const fxRenderTargetPtr& GetWaveTarget() const { return m_waveTarget; }
  const fxRenderTargetPtr& GetSumTarget() const { return m_sumTarget; }
  fxWaterHeightSum* GetHeightSumLayer() const { return m_heightSum.get(); }
  static void SetEnvironment(tcWaterEnvironment environment);
  static const tcWaterEnvironment& GetEnvironment();
  void ScheduleShoreUpdate() { m_rebuildCountdown = kRebuildDelay; }
  // Rebuilds the foam from the current terrain when the shore exists.
  void RebuildShore();
  tcWaterShore* GetShore() const { return m_pShore.get(); }
  void BuildSurface();
  void BuildDepthAlphaTexture();
  // One process step with its frame time in seconds.
  void Scroll(f32 dt);
  // One prepare-render step of the reduced path with its frame time.
  void UpdateDepthAlpha(f32 dt);

  // The alpha of a height sample under water level L.
  static u8 DepthAlpha(u16 sample, u16 level);

  const std::shared_ptr<kgTextureDx>& GetTexture1() const { return m_texture1; }
  const std::shared_ptr<kgTextureDx>& GetTexture2() const { return m_texture2; }
  const std::shared_ptr<kgTextureDx>& GetDepthAlphaTexture() const { return m_depthAlpha; }
  const std::shared_ptr<kgVertexDx>& GetSurface() const { return m_surface; }
  shdFXWater* GetEffect() const { return m_pEffect.get(); }
  f32 GetTileSize() const { return m_tileSize; }
  const f32* GetOffset1() const { return m_offset1; }
  const f32* GetOffset2() const { return m_offset2; }
  f32 GetRebuildCountdown() const { return m_rebuildCountdown; }
  bool IsRebuildPending() const { return m_bRebuildNow != 0; }
  u32 GetDepthAlphaBuilds() const { return m_depthAlphaBuilds; }

 private:
  const tcHeightMap* HeightMap() const;

  u16 m_waterLevel = kDefaultWaterLevel;
  std::unique_ptr<shdFXWater> m_pEffect;
  std::unique_ptr<tcWaterShore> m_pShore;
  std::shared_ptr<kgVertexDx> m_surface;
  u8 m_bReduced = 1;
  u8 m_bIgnited = 0;
  std::shared_ptr<fxWaterHeightSum> m_heightSum;
  std::shared_ptr<fxTextureCopyLayer> m_blit;
  fxRenderTargetPtr m_waveTarget;
  fxRenderTargetPtr m_normalTarget;
  fxRenderTargetPtr m_sumTarget;
  std::shared_ptr<kgTextureDx> m_texture1;
  std::shared_ptr<kgTextureDx> m_texture2;
  std::shared_ptr<kgTextureDx> m_depthAlpha;
  f32 m_tileSize = kTileSize;
  f32 m_offset1[2] = {0.f, 0.f};
  f32 m_offset2[2] = {0.f, 0.f};
  f32 m_rebuildCountdown = 0.f;
  u8 m_bRebuildNow = 1;
  u32 m_depthAlphaBuilds = 0;
};
