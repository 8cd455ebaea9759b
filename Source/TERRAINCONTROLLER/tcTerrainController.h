// The terrain's controller: owns the terrain modules, keeps the terrain's
// size and saves it as "TerrainController.situation", routes the editor's
// change notifications and answers every subsystem's height queries.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdControllerBase.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"

class lgtLight;
class tcBrushModule;
class tcTerrainModule;
class tcTerrainShaderModule;
class tcWaterModule;
class TerrainBorderModule;

class tcTerrainController : public wdControllerBase, public krProcessInstance<tcTerrainController> {
 public:
  static constexpr const char* kSizeEntry = "TerrainController.situation";
  // The largest terrain the editor and the game make (256 x 256): a size
  // record may declare up to this many samples on its own; a larger terrain
  // must come with a height block that holds its samples.
  static constexpr u32 kLargestUnbackedSamples = 256 * 256;

  tcTerrainController();
  ~tcTerrainController() override;

  void m_vIgnite(const char* name) override;
  // The shader module builds its patch layers; the border is rebuilt
  // before it is drawn next.
  bool m_bPostIgnite() override;
  void m_vKill() override;
  // Block fields from the size, then the modules reset.
  void m_vReset() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  // The size entry, then the modules' entries; a save is true when every
  // entry offered was written.
  bool m_bLoadSituation(krFileZipDir* archive) override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  bool m_bLinkSituation() override;
  // Takes the four values (the height scale is kept) and resets.
  virtual void SetSize(const tcTerrainSizeParams& params);

  // Height at (p.x, p.y) written into p.z.
  void GetPositionHeight(kmPnt3<f32>& p) const;
  f32 GetHeight(f32 x, f32 y) const;
  bool QueryHeight(const f32* x, const f32* y, f32* out) const;
  bool GetHeightAndNormal(kmPnt3<f32>& p, kmPnt3<f32>& n) const;
  f32 GetExtentX() const { return static_cast<f32>(m_size.Width - 1) * m_size.CellSize; }
  f32 GetExtentY() const { return static_cast<f32>(m_size.Height - 1) * m_size.CellSize; }
  f32 GetDefaultGroundHeight() const;
  f32 GetWaterLevel() const;
  u16 GetWaterLevelRaw() const;
  // Two flat triangles (six points, z 0) per cell the world rectangle
  // touches, cells column by column.
  void BuildCellTriangles(std::vector<kmPnt3<f32>>& out, f32 x0, f32 y0, f32 x1, f32 y1) const;

  // Change notifications with inclusive sample rectangles.
  void OnHeightsChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void OnSoilChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void OnForestChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void OnTextureChanged(i32 minX, i32 minY, i32 maxX, i32 maxY);
  // The water's foam follows the banks once a height stroke ends.
  void OnHeightStrokeEnded();

  // A square terrain of n samples a side, cell 800, block 8; the whole
  // world is reset.
  void ResetTerrainSize(u32 n);
  // The water sheet, then the map border.
  void RenderWaterAndBorder();
  void DrawShadowPass();
  // The weather's light in light 0 for the terrain and what follows it:
  // the weather module's, registered here, else a plain sun of its own.
  void ApplyWeatherLight();
  typedef void (*WeatherLightSource)();
  static void SetWeatherLightSource(WeatherLightSource source);
  // The terrain's second render pass: nothing beyond the first yet.
  void RenderSecondPass() {}

  const tcTerrainSize& GetSize() const { return m_size; }
  tcTerrainModule* GetTerrainModule() const { return m_pTerrainModule; }
  tcTerrainShaderModule* GetShaderModule() const { return m_pShaderModule; }
  tcBrushModule* GetBrushModule() const { return m_pBrushModule; }
  tcWaterModule* GetWaterModule() const { return m_pWaterModule; }
  TerrainBorderModule* GetBorderModule() const { return m_pBorderModule; }
  bool IsRenderOn() const { return m_bRender != 0; }

 private:
  // Whether a record of more samples than the editor makes comes with a
  // height block that can hold them.
  bool HeightBlockHolds(krFileZipDir* archive, const tcTerrainSize& record) const;
  enum Raster : u32 {
    kRasterProcess,
    kRasterRender,
    kRasterHeightmapProcess,
    kRasterSplatterProcess,
    kRasterWaterProcess,
    kRasterTerrainProcess,
    kRasterHeightmapRender,
    kRasterSplatterRender,
    kRasterWaterRender,
    kRasterTerrainRender,
    kRasterQuadTree,
    kRasterCount
  };

  // The lookup point: clamped onto the map; the cell and its far corner.
  struct Cell {
    f32 x, y;            // the clamped point
    u32 col, row;        // the cell
    u32 col1, row1;      // its far corner's samples (wrapping)
    f32 x0, y0, x1, y1;  // world corners
    bool upper;          // the upper triangle
  };
  bool Locate(f32 x, f32 y, Cell& cell) const;
  f32 Sample(u32 i, u32 j) const;

  tcWaterModule* m_pWaterModule = nullptr;
  tcTerrainShaderModule* m_pShaderModule = nullptr;
  tcBrushModule* m_pBrushModule = nullptr;
  std::shared_ptr<lgtLight> m_pSun;
  TerrainBorderModule* m_pBorderModule = nullptr;
  tcTerrainModule* m_pTerrainModule = nullptr;
  i32 m_rasters[kRasterCount] = {};
  tcTerrainSize m_size;
  u8 m_bRender = 1;
};

// The live terrain controller, null without one.
tcTerrainController* GetTerrainController();

// The height callback of the game code: the height at (*x, *y) into *out;
// true (false only without a terrain).
bool TerrainHeightCallback(f32* x, f32* y, f32* out);
