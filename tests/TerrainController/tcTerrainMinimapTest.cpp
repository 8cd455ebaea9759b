// The terrain's minimap textures, the overlay image and the minimap
// effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmPolygonFunc.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcMinimapEffects.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::LogCapture;
using Pnt = kmPnt2<f32>;

// The collector is installed as a bare function address with no context argument, so a test hands
// its shapes over through this variable. Fill it before a refresh; SetUp empties it so that no
// shapes leak from one test into the next.
tcMinimapShapes g_shapes;
// The four bounds are ignored and the whole set replaces whatever out held. Keeping a repaint
// inside its dirty rectangle is therefore left entirely to the code under test.
void CollectTestShapes(f32, f32, f32, f32, tcMinimapShapes& out) { out = g_shapes; }

// The contour stays open: the first corner is not repeated at the end. That suits resources and
// footprints, while entries of ownedPolygons repeat their first point.
kmPolygonContour Box(f32 x0, f32 y0, f32 x1, f32 y1) { return {Pnt(x0, y0), Pnt(x1, y0), Pnt(x1, y1), Pnt(x0, y1)}; }

// Fixture that swaps the global file table and global ini for its own and feeds the entity minimap
// from g_shapes. A test first calls StartDevice, then Ignite if it needs a terrain, and reads
// results back through Texel.
class Minimap : public kgEngineFixture {
 public:
  // Writes the bytes to disk and maps the bare name to that path in m_table, so code that looks a
  // file up by name finds the test's copy. It is public because the free function
  // CheckMinimapEffects calls it too.
  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(m_dir / name, bytes);
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }

 protected:
  // The device is not started here, since each test picks its shader support first. Both globals
  // are redirected before any terrain is ignited.
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    // This colour is the source of the expected soil texels: 200, 100, 50 is C8, 64, 32 in hex,
    // hence 0xFFC86432 at full brightness.
    AddFile("set0.ini", "[POOR0]\n[MINIMAP_POOR]\nColor = 200 100 50 255\n");
    m_global.LoadFromText(krString("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set0.ini\nSet2 = set0.ini\n"), false);
    g_shapes.Clear();
    tcTerrainShaderModule::SetMinimapCollector(&CollectTestShapes);
  }
  // The terrain is killed while the test's table, ini and engine still exist; only then do the
  // globals go back. Leaving them redirected would let them point at members of a destroyed
  // fixture.
  void TearDown() override {
    tcTerrainShaderModule::SetMinimapCollector(nullptr);
    if (m_ignited) m_terrain.m_vKill();
    g_pVirtualTable = m_oldTable;
    wdGlobalIni = m_oldGlobal;
    kgEngineFixture::TearDown();
  }
  void StartDevice(bool shaders) {
    // The capabilities have to be in place before Start, which brings the device up with them.
    // Every device type of the first adapter gets the same versions.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    ASSERT_TRUE(Start());
  }
  // The size is reset between ignite and post-ignite, so the tests work on a 64 x 64 map. The flag
  // tells TearDown that there is a terrain to kill; the effect tests never set it.
  void Ignite() {
    m_terrain.m_vIgnite("");
    m_ignited = true;
    m_terrain.ResetTerrainSize(64);
    m_terrain.m_bPostIgnite();
  }
  tcTerrainShaderModule& Shader() { return *m_terrain.GetShaderModule(); }
  // Texel (x, y) of a minimap as ARGB.
  u32 Texel(kgTextureDx& texture, u32 x, u32 y) {
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    // A failed lock yields a value that none of the tests expects, so the comparison fails instead
    // of reading through a null pointer.
    if (!texture.LockLevel(0, &bits, &pitch, &desc)) return 0xDEADBEEF;
    // The pitch counts bytes and may be larger than width x 4, so the row is found in bytes first
    // and x then steps in whole texels.
    const u32 v = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + y * pitch)[x];
    texture.Unlock();
    return v;
  }

  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  tcTerrainController m_terrain;
  bool m_ignited = false;
};

TEST_F(Minimap, SoilColoursDarkenTowardsTheWaterAndWaterIsBlue) {
  StartDevice(false);
  Ignite();
  const u16 w = m_terrain.GetWaterLevelRaw();
  tcHeightMap& heights = *m_terrain.GetTerrainModule()->GetHeightMap();
  tcSoilMap& soils = *m_terrain.GetTerrainModule()->GetSoilMap();
  // Gives the whole map one known soil without classes or forest floor, so that only the cases
  // written into row 63 differ.
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 0; i < 64; ++i) {
      soils.Classes().At(i, j) = 0;
      soils.ForestFloor().At(i, j) = 0;
      soils.Soils().At(i, j) = tcGROUND_POOR;
    }
  struct Case {
    u32 i;
    u16 height;
    u8 soil;
    u32 texel;
  };
  // Halfway between the water level, where brightness is 0.4, and raw height 40000, where it
  // reaches 1, the expected value is 0.4 + 0.6 / 2 = 0.7.
  const f32 mid = tcTerrainShaderModule::MinimapBrightness(static_cast<u16>(w + (40000 - w) / 2), w);
  // All cases lie in the last row and one of them in the last column, so a loop ending one sample
  // early would show. A sample one below the water level gets the water colour although its soil
  // is poor; one exactly at the level is still land.
  const Case cases[] = {
      {1, static_cast<u16>(w - 1), tcGROUND_POOR, 0xFF788ABE},
      {2, 40001, tcGROUND_POOR, 0xFFC86432},
      {3, w, tcGROUND_POOR, 0xFF502814},  // 0.4 of (200, 100, 50)
      {4, static_cast<u16>(w + (40000 - w) / 2), tcGROUND_POOR,
       0xFF000000 | static_cast<u32>(mid * 200.f) << 16 | static_cast<u32>(mid * 100.f) << 8 |
           static_cast<u32>(mid * 50.f)},
      {5, 40001, 0, 0xFF000000},               // no ground kind: black, no colour read before the table
      {63, 40001, tcGROUND_POOR, 0xFFC86432},  // the last column too
  };
  for (const Case& c : cases) {
    heights.SetRaw(c.i, 63, c.height);
    soils.Soils().At(c.i, 63) = c.soil;
  }
  EXPECT_NEAR(mid, 0.7f, 1e-4f);
  // With the water level at 40000 the range between the two ends is zero, and the result must be 1
  // rather than a division by zero.
  EXPECT_EQ(tcTerrainShaderModule::MinimapBrightness(40000, 40000), 1.f);
  ASSERT_TRUE(Shader().RefreshSoilMinimap());
  ASSERT_NE(Shader().GetSoilMinimap(), nullptr);
  for (const Case& c : cases) EXPECT_EQ(Texel(*Shader().GetSoilMinimap(), c.i, 63), c.texel) << c.i;
  // Nothing has changed since the last refresh, so there is nothing to rebuild; marking the map
  // dirty makes the next call work again.
  EXPECT_FALSE(Shader().RefreshSoilMinimap());
  Shader().SetSoilMinimapDirty(true);
  EXPECT_TRUE(Shader().RefreshSoilMinimap());
  // A new size: a new texture.
  m_terrain.ResetTerrainSize(128);
  EXPECT_TRUE(Shader().RefreshSoilMinimap());
  EXPECT_EQ(Shader().GetSoilMinimap()->GetSize().width, 128u);
}

TEST_F(Minimap, EntityMinimapPaintsByPriorityInsideDirtyRectangles) {
  StartDevice(false);
  Ignite();
  // World units per cell. Texel (x, y) is sampled at (x * 800, y * 800), and the shapes reach one
  // unit past their outer samples so that no tested sample lies exactly on an edge.
  const f32 c = 800.f;
  // A building covering a resource, a field under both, and a field alone.
  g_shapes.resources.push_back(Box(10 * c - 1, 10 * c - 1, 12 * c + 1, 12 * c + 1));
  g_shapes.ownedFootprints.push_back({Box(8 * c - 1, 8 * c - 1, 14 * c + 1, 14 * c + 1), 0xFF0000FF});
  g_shapes.ownedPolygons.push_back({{Pnt(5 * c - 1, 5 * c - 1), Pnt(20 * c + 1, 5 * c - 1), Pnt(20 * c + 1, 20 * c + 1),
                                     Pnt(5 * c - 1, 20 * c + 1), Pnt(5 * c - 1, 5 * c - 1)},
                                    0xFF00FF00});
  g_shapes.ownedPolygons.push_back({{Pnt(62 * c - 1, 62 * c - 1), Pnt(64 * c, 62 * c - 1), Pnt(64 * c, 64 * c),
                                     Pnt(62 * c - 1, 64 * c), Pnt(62 * c - 1, 62 * c - 1)},
                                    0xFFFF0000});
  ASSERT_TRUE(Shader().RefreshEntityMinimap());  // the first refresh paints the whole map
  kgTextureDx& t = *Shader().GetEntityMinimap();
  struct Case {
    u32 x, y, texel;
  };
  // (11, 11) lies in all three shapes and shows the resource, (9, 13) lies in footprint and
  // polygon and shows the footprint, and (6, 19) lies in the polygon alone. (3, 3) is in none and
  // stays 0.
  for (const Case& k : {Case{11, 11, 0xFFFFFFFF}, Case{9, 13, 0xFF0000FF}, Case{6, 19, 0xFF00FF00}, Case{3, 3, 0},
                        Case{63, 63, 0xFFFF0000}, Case{62, 63, 0xFFFF0000}})
    EXPECT_EQ(Texel(t, k.x, k.y), k.texel) << k.x << "," << k.y;
  EXPECT_FALSE(Shader().RefreshEntityMinimap());

  // Only the dirty rectangle is repainted.
  g_shapes.Clear();
  // The bounds run from 8010 to 8810. Divided by 800 that is 10.01 to 11.01, rounded outwards to
  // cells 10 up to but not including 12.
  Shader().InvalidateEntityBounds(10 * c + 10, 10 * c + 10, 11 * c + 10, 11 * c + 10);
  ASSERT_EQ(Shader().GetDirtyRects().size(), 1u);
  const tcCellRect r = Shader().GetDirtyRects()[0];
  EXPECT_EQ((std::vector<i32>{r.x0, r.y0, r.x1, r.y1}), (std::vector<i32>{10, 10, 12, 12}));
  ASSERT_TRUE(Shader().RefreshEntityMinimap());
  EXPECT_EQ(Texel(t, 11, 11), 0u);
  // The shapes are gone, yet this texel keeps its old white because the rectangle's upper end is
  // exclusive.
  EXPECT_EQ(Texel(t, 12, 12), 0xFFFFFFFFu);  // outside the rectangle: kept
  EXPECT_TRUE(Shader().GetDirtyRects().empty());
  // Bounds at and beyond the map's corners are clamped onto it; absurd
  // ones do not overflow.
  Shader().InvalidateEntityBounds(-500.f, -500.f, 300.f, 300.f);
  // The huge bound must be clamped before it becomes an integer, as a float that large does not
  // fit in an i32. The rectangle ends at 64, one past the last cell.
  Shader().InvalidateEntityBounds(62 * c, 62 * c, 1e30f, 1e30f);
  const std::vector<tcCellRect>& d = Shader().GetDirtyRects();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ((std::vector<i32>{d[0].x0, d[0].y0, d[0].x1, d[0].y1}), (std::vector<i32>{0, 0, 1, 1}));
  EXPECT_EQ((std::vector<i32>{d[1].x0, d[1].y0, d[1].x1, d[1].y1}), (std::vector<i32>{62, 62, 64, 64}));
}

// Many overlapping shapes: every texel is the first shape of the highest
// rank holding its sample, as a plain walk over all shapes finds it.
TEST_F(Minimap, EntityMinimapMatchesTheFirstShapeRule) {
  StartDevice(false);
  Ignite();
  // A fixed seed repeats the same number sequence on every run. The unsigned arithmetic wraps by
  // design, and sixteen of the state's bits are scaled to a value from 0 up to but not including
  // range.
  u32 state = 99;
  auto next = [&](f32 range) {
    state = state * 214013 + 2531011;
    return static_cast<f32>((state >> 8) & 0xFFFF) / 65536.f * range;
  };
  auto shape = [&] {
    // A triangle may start as far out as 48000 and extend another 6000, past the map's end at
    // 51200, so clipping at the border is exercised as well.
    const f32 x = next(60 * 800.f), y = next(60 * 800.f);
    return kmPolygonContour{Pnt(x, y), Pnt(x + next(6000.f), y + next(1000.f)),
                            Pnt(x + next(4000.f), y + next(6000.f))};
  };
  for (u32 k = 0; k < 40; ++k) {
    g_shapes.resources.push_back(shape());
    // The colours identify the shape: k * 997 stays below 0x10000 for k under 40, so no footprint
    // can be mistaken for a polygon, whose red byte is 0x80. Even k = 0 differs from the 0 of an
    // empty texel.
    g_shapes.ownedFootprints.push_back({shape(), 0xFF000000 | (k * 997)});
    kmPolygonContour p = shape();
    // Owned polygons carry their first point again at the end, matching the true passed to
    // kmIsPointInPolygon for them below.
    p.push_back(p[0]);
    g_shapes.ownedPolygons.push_back({p, 0xFF800000 | k});
  }
  ASSERT_TRUE(Shader().RefreshEntityMinimap());
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      const Pnt p(static_cast<f32>(x) * 800.f, static_cast<f32>(y) * 800.f);
      u32 expected = 0;
      bool found = false;
      // The three loops run in rank order and found blocks later hits, so the first match in the
      // highest rank wins.
      for (const auto& r : g_shapes.resources)
        if (!found && kmIsPointInPolygon(r, p, false)) expected = Shader().GetResourceColour(), found = true;
      for (const auto& f : g_shapes.ownedFootprints)
        if (!found && kmIsPointInPolygon(f.first, p, false)) expected = f.second, found = true;
      for (const auto& f : g_shapes.ownedPolygons)
        if (!found && kmIsPointInPolygon(f.first, p, true)) expected = f.second, found = true;
      ASSERT_EQ(Texel(*Shader().GetEntityMinimap(), x, y), expected) << x << "," << y;
    }
}

TEST_F(Minimap, OverlayImageReusesItsTextureAtTheSameSize) {
  StartDevice(false);
  Ignite();
  auto image = [](i32 side, u32 colour) {
    auto img = std::make_unique<kgImageClass>();
    EXPECT_TRUE(img->Create({side, side}, 10));
    for (i32 y = 0; y < side; ++y)
      for (i32 x = 0; x < side; ++x) reinterpret_cast<u32*>(img->GetRow(static_cast<u32>(y)))[x] = colour;
    return img;
  };
  // The temporary image is destroyed at the end of this statement, so what is read later comes
  // from the texture.
  Shader().SetOverlayImage(*image(16, 0xFF112233));
  ASSERT_NE(Shader().GetOverlayTexture(), nullptr);
  EXPECT_TRUE(Shader().IsOverlayVisible());
  kgTextureDx* first = Shader().GetOverlayTexture().get();
  // Hidden on purpose: setting a new image must also make the overlay visible again.
  Shader().SetOverlayVisible(false);
  Shader().SetOverlayImage(*image(16, 0xFF445566));
  EXPECT_EQ(Shader().GetOverlayTexture().get(), first);
  EXPECT_TRUE(Shader().IsOverlayVisible());
  EXPECT_EQ(Texel(*Shader().GetOverlayTexture(), 3, 3), 0xFF445566u);
  Shader().SetOverlayImage(*image(32, 0xFF445566));
  EXPECT_EQ(Shader().GetOverlayTexture()->GetSize().width, 32u);
}

// The soil map shown on the ground: its image becomes the overlay, follows
// the soils while shown, and goes when hidden.
TEST_F(Minimap, SoilMapReachesTheGroundOverlay) {
  StartDevice(false);
  Ignite();
  tcTerrainModule& ground = *m_terrain.GetTerrainModule();
  tcSoilMap& soils = *ground.GetSoilMap();
  soils.SetSoilColours(0xFF102030, 0xFF405060, 0xFF708090);
  soils.SetDirty();
  ground.HideSoilMap();
  EXPECT_EQ(Shader().GetOverlayTexture(), nullptr) << "hiding what is not shown changes nothing";
  ground.ShowSoilMap();
  ASSERT_NE(Shader().GetOverlayTexture(), nullptr);
  EXPECT_TRUE(Shader().IsOverlayVisible());
  const u32 w = soils.Classes().GetWidth();
  EXPECT_EQ(Shader().GetOverlayTexture()->GetSize().width, w);
  // The soil image is stored row by row, so texel (5, 7) is element 7 * w + 5.
  EXPECT_EQ(Texel(*Shader().GetOverlayTexture(), 5, 7), soils.GetSoilImage()[7 * w + 5]);
  // A change of the soils reaches the overlay at the next process.
  for (u32 j = 0; j < 16; ++j)
    for (u32 i = 0; i < 16; ++i) soils.Soils().At(i, j) = tcGROUND_RICH;
  soils.SetDirty();
  // Read after the soils changed but before the process step, so it still holds the old colour.
  // The later inequality proves that the texture was really updated, not merely equal to the
  // image.
  const u32 before = Texel(*Shader().GetOverlayTexture(), 5, 7);
  ground.m_vProcess();
  EXPECT_FALSE(soils.IsDirty());
  EXPECT_EQ(Texel(*Shader().GetOverlayTexture(), 5, 7), soils.GetSoilImage()[7 * w + 5]);
  EXPECT_NE(Texel(*Shader().GetOverlayTexture(), 5, 7), before);
  ground.HideSoilMap();
  EXPECT_FALSE(Shader().IsOverlayVisible());
  EXPECT_FALSE(ground.IsSoilMapShown());
}

// Pass counts and techniques on a device with or without pixel shaders.
void CheckMinimapEffects(Minimap* t, kgEngineDx* engine, const std::filesystem::path& dir, bool shaders) {
  // The effect and texture files are registered under the names the effects look up. Load below is
  // given a disk path directly, while Create goes by those names.
  t->AddFile("Minimap.fx", TestSupport::ReadFile(WENDREL_SAMPLE_DATA "/FxCode/Shaders/Minimap.fx"));
  t->AddFile("MinimapFlash.fx", TestSupport::ReadFile(WENDREL_SAMPLE_DATA "/FxCode/Shaders/MinimapFlash.fx"));
  TestSupport::WriteTga((dir / "flash.tga").string(), 4, 4, 255, 255, 255);
  t->AddFile("FlashMinimap.tga", TestSupport::ReadFile(dir / "flash.tga"));
  shdFXMinimap map(engine->GetStateCache());
  map.Load((dir / "Minimap.fx").c_str());
  ASSERT_NE(map.GetEffect(), nullptr);
  // With pixel shaders technique t0 needs a single pass; without them t1 takes two. The flash
  // effect further down uses its t1 in one pass on both devices.
  EXPECT_EQ(map.GetPassCount(), shaders ? 1u : 2u);
  EXPECT_EQ(map.GetTechnique(), map.GetEffect()->GetTechniqueByName(shaders ? "t0" : "t1"));
  shdFXMinimapFlash flash(engine->GetStateCache());
  flash.Create("MinimapFlash.fx", "FlashMinimap.tga");
  ASSERT_NE(flash.GetEffect(), nullptr);
  EXPECT_EQ(flash.GetPassCount(), 1u);
  EXPECT_EQ(flash.GetTechnique(), flash.GetEffect()->GetTechniqueByName("t1"));
  EXPECT_NE(flash.GetFlashTexture(), nullptr);
  shdFXMinimapFlash copy(engine->GetStateCache());
  copy.CopyFrom(flash);
  // The copy refers to the same texture as its source instead of loading another.
  EXPECT_EQ(copy.GetFlashTexture(), flash.GetFlashTexture());
}

TEST_F(Minimap, EffectsWithoutPixelShaders) {
  StartDevice(false);
  CheckMinimapEffects(this, m_engine, m_dir, false);
  // Capture starts after the successful loads, so the messages come from the failing Create. Both
  // are expected: a missing effect file does not stop the texture from being looked up.
  LogCapture log({krLOG_FAILED});
  shdFXMinimapFlash missing(m_engine->GetStateCache());
  missing.Create("nothing.fx", "nothing.tga");
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't find fx file"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't find texture file"));
}

TEST_F(Minimap, EffectsWithPixelShaders) {
  StartDevice(true);
  CheckMinimapEffects(this, m_engine, m_dir, true);
}

}  // namespace
