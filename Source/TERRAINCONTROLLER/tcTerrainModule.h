// The terrain's ground data: the height map and the soil map, their
// situation entry, and where a ray meets the ground.
#pragma once

#include <memory>

#include "FrameworkBase/wdModuleBase.h"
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

  // Rectangle notifications of the controller (inclusive samples).
  void OnClassesChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void OnForestChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);

  // Whether the soil overlay is being shown; the simulation's map overlay
  // is not built, so nothing shows it yet.
  void SetSoilOverlayShown(bool shown) { m_bSoilOverlay = shown ? 1 : 0; }

  tcHeightMap* GetHeightMap() const { return m_pHeights.get(); }
  tcSoilMap* GetSoilMap() const { return m_pSoils.get(); }

 private:
  tcTerrainController* m_pTerrain;
  std::unique_ptr<tcHeightMap> m_pHeights;
  std::unique_ptr<tcSoilMap> m_pSoils;
  u8 m_bSoilOverlay = 0;
};
