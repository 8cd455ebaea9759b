// The terrain's ground data: the height map and the soil map, their
// situation entry, and where a ray meets the ground.
#pragma once

#include <memory>

#include "FrameworkBase/wdModuleBase.h"
#include "Graph2D/kgImageClass.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"

class tcTerrainController;

class tcTerrainModule : public wdModuleBase {
 public:
  explicit tcTerrainModule(tcTerrainController* controller);
  ~tcTerrainModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  // The height block, then the soil block.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "tcTerrainModule"; }

  // Where the ray (origin, direction) meets the bilinear ground: a point
  // within one world unit above it. False for a null direction, a ray that
  // leaves the map sideways (out then lies on the map's edge) or one that
  // can never come down to the ground.
  bool PickRay(const kmPnt3<f32>& origin, const kmPnt3<f32>& direction, kmPnt3<f32>& out) const;
  // The ground under a pixel of the view: the current camera's ray through
  // it, picked; false without a camera or a device, or on a miss.
  bool PickFromScreen(i32 x, i32 y, kmPnt3<f32>& out) const;

  // Rectangle notifications of the controller (inclusive samples).
  void OnClassesChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void OnForestChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);

  // The overlay mode of the soil map among the ground's overlays.
  static constexpr i32 kSoilOverlayMode = 4;
  // The soil image as the ground's overlay: shown (rebuilt first when the
  // soils changed, and again while shown whenever they change), hidden when
  // it is the overlay shown. The world's overlay steps decide which overlay
  // shows when a subsystem fills them; without them the soil image goes
  // straight to the ground.
  void ShowSoilMap();
  void HideSoilMap();
  bool IsSoilMapShown() const;

  tcHeightMap* GetHeightMap() const { return m_pHeights.get(); }
  tcSoilMap* GetSoilMap() const { return m_pSoils.get(); }

 private:
  tcTerrainController* m_pTerrain;
  std::unique_ptr<tcHeightMap> m_pHeights;
  std::unique_ptr<tcSoilMap> m_pSoils;
  // The soil image copied into the overlay image; false when there is none.
  bool CopySoilImage();
  // Hands the overlay image to the shader module.
  void SendSoilImage();

  // The soil image as an overlay, kept while an arbiter may show it.
  kgImageClass m_soilImage;
  // Shown on the terrain's own path (no arbiter).
  u8 m_bSoilOverlay = 0;
};
