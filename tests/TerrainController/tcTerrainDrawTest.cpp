// The terrain's drawing: texture sets and layers, weight maps, patches,
// strips, the shader module's situation entry, and the picture the
// fixed-function terrain pass draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../FrameworkBase/wdTestWorld.h"
#include "BackBuffer.h"
#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldHooks.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainEffects.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::LogCapture;

// The falloff by squared distance, from its definition.
u8 Kernel(i32 d2) { return static_cast<u8>((1.0 - std::sqrt(static_cast<double>(d2)) / std::sqrt(8.0)) * 255.0); }

// An uncompressed 24-bit TGA of one colour.
std::string SolidTga(u8 r, u8 g, u8 b) {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
  for (int i = 0; i < 64; ++i) t += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  return t;
}

const char kTwoKinds[] =
    "[POOR0]\nTexture0 = red.tga\nTexture1 = red.tga\nBump = red.tga\n"
    "[RICH0]\nTexture0 = blue.tga\nTexture1 = blue.tga\nBump = blue.tga\n"
    "[MINIMAP_POOR]\nColor = 10 20 30 40\n";

class TerrainDraw : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    SetGlobal("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set1.ini\nSet2 = set2.ini\n");
    AddFile("red.tga", SolidTga(255, 0, 0));
    AddFile("blue.tga", SolidTga(0, 0, 255));
    AddFile("set0.ini", kTwoKinds);
  }
  void TearDown() override {
    if (m_ignited) m_terrain.m_vKill();
    g_pVirtualTable = m_oldTable;
    wdGlobalIni = m_oldGlobal;
    kgEngineFixture::TearDown();
  }

  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(m_dir / name, bytes);
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }
  void AddEffects() {
    for (const char* fx : {"Terrain.fx", "InfluenceMap.fx", "Territory.fx", "Shadow.fx"})
      AddFile(fx, TestSupport::ReadFile(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + fx));
  }
  void SetGlobal(const char* text) { m_global.LoadFromText(krString(text), false); }
  void StartDevice(bool shaders) {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    ASSERT_TRUE(Start());
  }
  void Ignite(u32 side = 192) {
    m_terrain.m_vIgnite("");
    m_ignited = true;
    if (side != 192) m_terrain.ResetTerrainSize(side);
    m_terrain.m_bPostIgnite();
  }
  tcTerrainShaderModule& Shader() { return *m_terrain.GetShaderModule(); }
  tcSoilMap& Soils() { return *m_terrain.GetTerrainModule()->GetSoilMap(); }
  std::vector<std::string> LayerNames() {
    std::vector<std::string> out;
    for (const auto& l : Shader().GetLayers())
      out.push_back(std::to_string(l->GetKind()) + ":" + std::to_string(l->GetGroundKind()) + "." +
                    std::to_string(l->GetPair()));
    return out;
  }
  // A rectangle of rich soil, notified.
  void PaintRich(u32 i0, u32 j0, u32 i1, u32 j1) {
    for (u32 j = j0; j <= j1; ++j)
      for (u32 i = i0; i <= i1; ++i) Soils().Soils().At(i, j) = tcGROUND_RICH;
    m_terrain.OnSoilChanged(static_cast<i32>(i0), static_cast<i32>(j0), static_cast<i32>(i1), static_cast<i32>(j1));
  }
  // The coverage a layer of code `code` must have at (i, j): the falloff at
  // the nearest sample of that code within two samples.
  u8 ExpectedCoverage(u8 code, i32 i, i32 j) {
    const i32 w = static_cast<i32>(Shader().GetWidth()), h = static_cast<i32>(Shader().GetHeight());
    i32 best = 100;
    for (i32 dy = -2; dy <= 2; ++dy)
      for (i32 dx = -2; dx <= 2; ++dx) {
        const i32 x = i + dx, y = j + dy;
        if (x >= 0 && y >= 0 && x < w && y < h && Soils().Soils().At(static_cast<u32>(x), static_cast<u32>(y)) == code)
          best = std::min(best, dx * dx + dy * dy);
      }
    return best == 100 ? 0 : Kernel(best);
  }

  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  tcTerrainController m_terrain;
  bool m_ignited = false;
};

TEST_F(TerrainDraw, SetFilesGiveContiguousOwnPairsThenTheThreeSpecialLayers) {
  struct Case {
    const char* set;
    std::vector<std::string> layers;
  };
  const std::vector<std::string> special = {"1:7.0", "2:8.0", "3:9.0"};
  auto with = [&](std::vector<std::string> v) {
    v.insert(v.end(), special.begin(), special.end());
    return v;
  };
  AddFile("parent.ini", "[DRY0]\nTexture0 = red.tga\n");
  for (const Case& c : {
           Case{"[POOR0]\n[POOR1]\n[POOR3]\n", with({"0:1.0", "0:1.1"})},
           Case{"[POOR0]\n", with({"0:1.0"})},
           Case{"[RICH1]\n[HUMUS0]\n[DRY0]\n", with({"0:0.0", "0:6.0"})},
           // A parent's section is not the set's own.
           Case{"#INCLUDE parent.ini\n[ROCK0]\n", with({"0:3.0"})},
           Case{"", special},
       }) {
    SCOPED_TRACE(c.set);
    AddFile("set0.ini", c.set);
    tcTerrainController terrain;
    terrain.m_vIgnite("");
    std::vector<std::string> names;
    for (const auto& l : terrain.GetShaderModule()->GetLayers())
      names.push_back(std::to_string(l->GetKind()) + ":" + std::to_string(l->GetGroundKind()) + "." +
                      std::to_string(l->GetPair()));
    EXPECT_EQ(names, c.layers);
    EXPECT_EQ(terrain.GetShaderModule()->GetWeightMapCount(), c.layers.size() - 3);
    terrain.m_vKill();
  }
}

TEST_F(TerrainDraw, DefaultSetIsClampedAndAMissingSetKeepsTheLayers) {
  AddFile("set2.ini", "[SWAMP0]\n");
  for (const char* set : {"7", "-1", "2"}) {
    SetGlobal((std::string("[TERRAIN_SETS]\nDefaultSet = ") + set + "\nSet2 = set2.ini\n").c_str());
    tcTerrainController terrain;
    terrain.m_vIgnite("");
    EXPECT_EQ(terrain.GetShaderModule()->GetTextureSet(), 2) << set;
    EXPECT_EQ(terrain.GetShaderModule()->GetLayerCount(), 4u) << set;
    terrain.m_vKill();
  }
  // Set 1 names no known file: the module keeps set 2's layers.
  SetGlobal("[TERRAIN_SETS]\nDefaultSet = 2\nSet1 = nowhere.ini\nSet2 = set2.ini\n");
  Ignite();
  Shader().OnSetMenu(1);
  EXPECT_EQ(Shader().GetTextureSet(), 1);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"0:5.0", "1:7.0", "2:8.0", "3:9.0"}));
  EXPECT_EQ(Shader().GetSetMenuFlag(1), 0);
}

// The landscape editor's rebuild takes the default set (0) without one, and
// every change of set tells the trees, whose composite map follows it.
TEST_F(TerrainDraw, RebuildTakesTheDefaultSetAndTellsTheTrees) {
  AddFile("set1.ini", "[SWAMP0]\n");
  Ignite();
  wdTest::TestWorld world;
  world.m_vIgnite();
  std::vector<i32> treeSets;
  world.SetHook(wdWorldHook::TreeTextureSet, nullptr, [&](const wdHookArgs&) {
    treeSets.push_back(Shader().GetTextureSet());
    return true;
  });
  const i32 one = 1;
  Shader().RebuildTerrain(&one);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"0:5.0", "1:7.0", "2:8.0", "3:9.0"}));
  Shader().RebuildTerrain(nullptr);
  EXPECT_EQ(Shader().GetTextureSet(), 0);
  EXPECT_EQ(Shader().GetSoilLayerCount(), 2u);
  EXPECT_EQ(treeSets, (std::vector<i32>{1, 0}));
  world.m_vKill();
}

// The ground's textures load at the landscape texture quality (a low one
// quarters their sides), and the texture settings are back afterwards.
TEST_F(TerrainDraw, GroundTexturesLoadAtTheLandscapeTextureQuality) {
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 24, 0};
  tga.append(256 * 256 * 3, '\x40');
  AddFile("big.tga", tga);
  AddFile("set0.ini", "[POOR0]\nTexture0 = big.tga\nTexture1 = big.tga\nBump = big.tga\n");
  StartDevice(false);
  genGeneralController general;
  general.m_vIgnite("");
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  ASSERT_NE(options, nullptr);
  kgTextureCtrl* textures = g_pEngine->GetTextureCtrl();
  const u32 depth = textures->GetSettingsDepth();
  const f32 scale = textures->GetSettings().m_sizeScale;
  options->QualitySettings.LandscapeTexture = genQualitySettings::kLow;
  Ignite(64);
  auto* soil = dynamic_cast<tcTerrainSoilShader*>(Shader().GetLayers().at(0).get());
  ASSERT_NE(soil, nullptr);
  ASSERT_TRUE(soil->GetTexture0());
  EXPECT_EQ(soil->GetTexture0()->GetSize().width, 64u);
  EXPECT_EQ(soil->GetBump()->GetSize().height, 64u);
  EXPECT_EQ(textures->GetSettingsDepth(), depth);
  EXPECT_FLOAT_EQ(textures->GetSettings().m_sizeScale, scale);
  m_terrain.m_vKill();
  m_ignited = false;
  general.m_vKill();
}

TEST_F(TerrainDraw, MinimapColoursAndMissingTexturesFallBack) {
  AddFile("set0.ini", "[POOR0]\nTexture0 = red.tga\n[MINIMAP_POOR]\nColor = 10 20 30 40\n");
  LogCapture log({krLOG_FAILED});
  Ignite();
  const std::vector<u32>& colours = Shader().GetMinimapColours();
  ASSERT_EQ(colours.size(), 7u);
  EXPECT_EQ(colours[1], 0xFF0A141Eu);
  EXPECT_EQ(colours[0], 0xFFFFFFFFu);  // no colour key: white
  EXPECT_EQ(Shader().GetResourceColour(), 0xFFFFFFFFu);
  EXPECT_FALSE(log.HasPart(krLOG_FAILED, "field Texture0"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Unable to create texture , invalid texture in section POOR0, field Texture1"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Unable to create texture , invalid texture in section POOR0, field Bump"));
}

TEST_F(TerrainDraw, FalloffKernelAndClearedWeights) {
  Ignite();
  const std::array<u8, 25>& f = Shader().GetFalloffKernel();
  for (i32 dx = -2; dx <= 2; ++dx)
    for (i32 dy = -2; dy <= 2; ++dy) EXPECT_EQ(f[(dx + 2) * 5 + dy + 2], Kernel(dx * dx + dy * dy));
  EXPECT_EQ(Kernel(0), 255);
  EXPECT_EQ(Kernel(1), 164);
  EXPECT_EQ(Kernel(2), 127);
  EXPECT_EQ(Kernel(4), 74);
  EXPECT_EQ(Kernel(5), 53);
  EXPECT_EQ(Kernel(8), 0);
  // Without pixel shaders: POOR0 covers everything, the other layer nothing.
  Shader().ClearWeightMaps();
  EXPECT_EQ(Shader().GetWeightMaps(0)->WeightMap, std::vector<u8>(192 * 192, 255));
  EXPECT_EQ(Shader().GetWeightMaps(0)->MixMap, std::vector<u8>(192 * 192, 0));
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap, std::vector<u8>(192 * 192, 0));
  EXPECT_EQ(Shader().GetWeightMaps(1)->MixMap, std::vector<u8>(192 * 192, 0));
  // Only soil layers have maps.
  EXPECT_EQ(Shader().GetWeightMaps(2), nullptr);
  EXPECT_EQ(Shader().GetWeightMaps(0xFFFFFFFF), nullptr);
  std::vector<tcTerrainShaderBase*> found;
  Shader().CollectLayersOfKind(0, found);
  EXPECT_TRUE(found.empty());
  for (u8 code : {8, 9, 10}) {
    found.clear();
    Shader().CollectLayersOfKind(code, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetGroundKind(), code - 1);
  }
}

TEST_F(TerrainDraw, ClearedWeightsWithPixelShaders) {
  StartDevice(true);
  Ignite(64);
  EXPECT_EQ(Shader().GetWeightMaps(0)->WeightMap, std::vector<u8>(64 * 64, 255));
  EXPECT_EQ(Shader().GetWeightMaps(0)->MixMap, std::vector<u8>(64 * 64, 0));
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap, std::vector<u8>(64 * 64, 0));
  EXPECT_EQ(Shader().GetWeightMaps(1)->MixMap, std::vector<u8>(64 * 64, 255));
}

TEST_F(TerrainDraw, PatchGridSharesBorderVertices) {
  Ignite();
  const auto& patches = Shader().GetPatches();
  ASSERT_EQ(patches.size(), 9u);
  for (u32 n = 0; n < 9; ++n) {
    const tcTerrainPatch& p = *patches[n];
    EXPECT_EQ(p.GetX0(), static_cast<i32>(n % 3) * 64);
    EXPECT_EQ(p.GetY0(), static_cast<i32>(n / 3) * 64);
    EXPECT_EQ(p.GetCols(), n % 3 == 2 ? 64 : 65);
    EXPECT_EQ(p.GetRows(), n / 3 == 2 ? 64 : 65);
    EXPECT_EQ(p.GetLayerSlots(), Shader().GetLayerCount());
  }
  // Vertex (i, k) of patch 4 (x0 = y0 = 64) stands on sample (64 + k,
  // 191 - 64 - i), at its height, with a flat normal.
  m_terrain.GetTerrainModule()->GetHeightMap()->SetRaw(70, 120, 0x4000 + 400);
  m_terrain.OnHeightsChanged(70, 120, 70, 120);
  const std::vector<f32>& v = patches[4]->GetVertices();
  const u32 at = (7 * 65 + 6) * 6;  // i = 191 - 64 - 120, k = 6
  EXPECT_EQ(v[at], 70 * 800.f);
  EXPECT_EQ(v[at + 1], 120 * 800.f);
  EXPECT_EQ(v[at + 2], 4096.f + 100.f);
  EXPECT_EQ(v[6 * 0 + 5], 1.f);

  // A change at sample rows 0..3 touches the last patch row only.
  std::vector<bool> touched;
  for (const auto& p : patches) touched.push_back(p->Touches(0, 0, 191, 3));
  EXPECT_EQ(touched, (std::vector<bool>{false, false, false, false, false, false, true, true, true}));

  m_terrain.ResetTerrainSize(64);
  ASSERT_EQ(Shader().GetPatches().size(), 1u);
  EXPECT_EQ(Shader().GetPatches()[0]->GetCols(), 64);
  EXPECT_EQ(Shader().GetPatches()[0]->GetRows(), 64);
}

TEST_F(TerrainDraw, VertexNormals) {
  Ignite(64);
  std::vector<u16> samples(64 * 64, 0x4000);
  kmPnt3<f32> n;
  Shader().ComputeVertexNormal(samples.data(), 0.25f, 10, 10, n);
  EXPECT_EQ(n, kmPnt3<f32>(0.f, 0.f, 1.f));
  // Corner (0, patch row 0) = sample (0, 63): its up and left neighbours
  // are missing and take its own height; the right one is 800 higher.
  samples[63 * 64 + 1] = 0x4000 + 3200;
  Shader().ComputeVertexNormal(samples.data(), 0.25f, 0, 0, n);
  // A = (0,800,0), B = (-800,0,0), C = (0,-800,0), E = (800,0,800).
  const double ex = -0.25 * 2 * 800.0 * 800.0, ez = 0.25 * 4 * 800.0 * 800.0;
  const double len = std::sqrt(ex * ex + ez * ez);
  EXPECT_NEAR(n.x, ex / len, 1e-5);
  EXPECT_NEAR(n.y, 0.0, 1e-5);
  EXPECT_NEAR(n.z, ez / len, 1e-5);
}

TEST_F(TerrainDraw, OneMatchingSampleGivesTheFalloffAndAStripAroundIt) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n");
  Ignite(64);
  PaintRich(30, 30, 30, 30);
  const tcWeightMapPair& rich = *Shader().GetWeightMaps(1);
  for (i32 j = 25; j <= 35; ++j)
    for (i32 i = 25; i <= 35; ++i) {
      const i32 d2 = (i - 30) * (i - 30) + (j - 30) * (j - 30);
      const u8 want = std::abs(i - 30) <= 2 && std::abs(j - 30) <= 2 ? Kernel(d2) : 0;
      EXPECT_EQ(rich.WeightMap[j * 64 + i], want) << i << "," << j;
      EXPECT_EQ(rich.MixMap[j * 64 + i], 0);  // no bit-1 sample
    }
  // Weights are non-zero on samples 28..32 minus the corners: the strip
  // covers cells 27..32 but only those with a weighted corner, in rows of
  // the patch (row i = 63 - sample row).
  const tcTerrainPatchLayer& layer = *Shader().GetPatches()[0]->GetLayer(1);
  std::vector<std::pair<u32, u32>> cells;  // (patch row, column) of each emitted cell
  const std::vector<u16>& s = layer.GetIndices(0);
  ASSERT_EQ(layer.GetCount(0), s.size());
  for (std::size_t n = 0; n + 1 < s.size(); n += 2) {
    const u32 upper = s[n], lower = s[n + 1];
    if (upper == lower + 64 && !(n >= 2 && s[n - 1] == lower && s[n - 2] == upper))
      cells.emplace_back(lower / 64, lower % 64);
  }
  u32 expected = 0;
  for (u32 i = 0; i < 63; ++i)
    for (u32 k = 0; k < 63; ++k) {
      bool any = false;
      for (u32 di = 0; di < 2; ++di)
        for (u32 dk = 0; dk < 2; ++dk) any = any || rich.WeightMap[(63 - i - di) * 64 + k + dk] != 0;
      expected += any;
    }
  EXPECT_EQ(expected, 36u - 4u);  // 6 x 6 cells, the four corner cells have only corner (0) weights
  EXPECT_GE(cells.size(), expected);
  // Where no layer sample exists the list is empty.
  const tcTerrainPatchLayer& none = *Shader().GetPatches()[0]->GetLayer(0);
  EXPECT_GT(none.GetCount(0), 0u);
  AddFile("set0.ini", "[POOR0]\n[SWAMP0]\n");
  Shader().OnSetMenu(0);
  EXPECT_EQ(Shader().GetPatches()[0]->GetLayer(1)->GetCount(0), 0u);
  EXPECT_EQ(Shader().GetPatches()[0]->GetLayer(1)->GetCount(1), 0u);
}

TEST_F(TerrainDraw, StripJoinsRunsWithDegenerateTriangles) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n");
  Ignite(64);
  // Two isolated cells, by their weights: cell (patch row 2, column 3)
  // and cell (patch row 2, column 4) make one run, cell (row 5, column 1)
  // another.
  tcWeightMapPair& rich = *Shader().GetWeightMaps(1);
  std::fill(rich.WeightMap.begin(), rich.WeightMap.end(), 0);
  auto weigh = [&](u32 row, u32 col) { rich.WeightMap[(63 - row) * 64 + col] = 9; };
  weigh(2, 4);                                     // corner (2, 4) is shared by cells (1..2, 3..4)
  weigh(6, 1);                                     // corner (6, 1) belongs to cells (5..6, 0..1)
  Shader().SetTexturingMode(tcTEXTURING_LOADING);  // keep these weights
  Shader().GetPatches()[0]->GetLayer(1)->Refresh(0, 0, 63, 63);
  const u16 C = 64;
  auto U = [&](u32 i, u32 k) { return static_cast<u16>((i + 1) * C + k); };
  auto L = [&](u32 i, u32 k) { return static_cast<u16>(i * C + k); };
  const std::vector<u16> want = {U(1, 3), L(1, 3), U(1, 4), L(1, 4),                    // row 1: cells 3, 4
                                 U(1, 5), L(1, 5), L(1, 5), U(2, 3), U(2, 3), L(2, 3),  // join, row 2: cells 3, 4
                                 U(2, 4), L(2, 4),                                      //
                                 U(2, 5), L(2, 5), L(2, 5), U(5, 0), U(5, 0), L(5, 0),  // join, row 5: cells 0, 1
                                 U(5, 1), L(5, 1),                                      //
                                 U(5, 2), L(5, 2), L(5, 2), U(6, 0), U(6, 0), L(6, 0),  // join, row 6: cells 0, 1
                                 U(6, 1), L(6, 1), U(6, 2), L(6, 2)};
  EXPECT_EQ(Shader().GetPatches()[0]->GetLayer(1)->GetIndices(0), want);
}

TEST_F(TerrainDraw, BorderFadeAndWrappedPairsWithPixelShaders) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n[RICH1]\n");
  StartDevice(true);
  Ignite(64);
  // Rich soil everywhere in a block, pair 3 (beyond the two pairs: it wraps
  // to pair 1 for coverage), bit 0.
  for (u32 j = 10; j <= 20; ++j)
    for (u32 i = 10; i <= 20; ++i) Soils().Variants().At(i, j) = 3 << 1;
  PaintRich(10, 10, 20, 20);
  // Pair 1 covers the block (wrapped); the blend map compares the stored
  // pair 3, which is neither layer's: no bit sample, so 255.
  EXPECT_EQ(Shader().GetWeightMaps(2)->WeightMap[15 * 64 + 15], 255);
  EXPECT_EQ(Shader().GetWeightMaps(2)->MixMap[15 * 64 + 15], 255);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[15 * 64 + 15], 0);
  const tcTerrainPatchLayer& layer = *Shader().GetPatches()[0]->GetLayer(2);
  const std::vector<u32>& colours = layer.GetColours(0);
  auto fade = [&](u32 i, u32 k) { return (colours[i * 64 + k] >> 8) & 0xFF; };
  EXPECT_EQ(fade(0, 30), 0u);
  EXPECT_EQ(fade(63, 30), 0u);
  EXPECT_EQ(fade(30, 0), 0u);
  EXPECT_EQ(fade(1, 30), 128u);
  EXPECT_EQ(fade(30, 62), 128u);
  EXPECT_EQ(fade(2, 2), 255u);
  // Red is the coverage, alpha the blend: sample (15, 15) is patch row 48.
  EXPECT_EQ(colours[48 * 64 + 15] >> 16, 0xFFFFu);
  EXPECT_TRUE(layer.GetColours(1).empty());

  // Pair 1 stored as such, bit 1 from column 16 on: the blend map follows
  // the nearer of the two bits within the window.
  for (u32 j = 10; j <= 20; ++j)
    for (u32 i = 10; i <= 20; ++i) Soils().Variants().At(i, j) = static_cast<u8>(2 + (i >= 16 ? 1 : 0));
  m_terrain.OnTextureChanged(10, 10, 20, 20);
  const tcWeightMapPair& pair1 = *Shader().GetWeightMaps(2);
  struct Case {
    u32 i;
    u8 mix;
  };
  for (const Case& c : {Case{14, 0},     // bit 0 here, bit 1 two columns on: 255 - F(0)
                        Case{16, 255},   // bit 1 here, bit 0 one column back: F(0)
                        Case{19, 255},   // no bit-0 sample in the window
                        Case{12, 0}}) {  // no bit-1 sample in the window
    EXPECT_EQ(pair1.WeightMap[15 * 64 + c.i], 255) << c.i;
    EXPECT_EQ(pair1.MixMap[15 * 64 + c.i], c.mix) << c.i;
  }
  // At the block's edge the coverage falls off and the blend gives way.
  EXPECT_EQ(pair1.WeightMap[15 * 64 + 21], 164);
  EXPECT_EQ(pair1.MixMap[15 * 64 + 21], 255);
}

TEST_F(TerrainDraw, WeightBlockRoundTripsAndForeignBlocksAreRecomputed) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n");
  Ignite(64);
  PaintRich(5, 5, 9, 9);
  // Weights that the soil map would not give: a loaded block must keep them.
  Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40] = 77;
  krStreamBin saved;
  saved.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(Shader().m_bSerializeSituation(&saved));
  EXPECT_EQ(saved.GetSize(), 4u + 4 + 4 + 1 + 4 + 2 * 8 + 2 * 2 * 64 * 64);
  const std::string bytes(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
  auto load = [&](const std::string& entry) {
    krStreamBin in;
    in.SetSerializeMode(krSERIALIZE_SAVE);
    in.Write(entry.data(), 1, static_cast<u32>(entry.size()));
    in.Seek(0, 0);
    in.SetSerializeMode(krSERIALIZE_LOAD);
    EXPECT_TRUE(Shader().m_bSerializeSituation(&in));
    return in.Tell();
  };
  Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40] = 0;
  EXPECT_EQ(load(bytes), bytes.size());
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40], 77);
  EXPECT_EQ(Shader().GetTexturingMode(), tcTEXTURING_NORMAL);

  struct Case {
    const char* what;
    std::size_t at;
    u32 value;
  };
  for (const Case& c : {Case{"other device", 12, 1}, Case{"other pair", 21, 1}, Case{"other kind", 17 + 8, 5}}) {
    SCOPED_TRACE(c.what);
    std::string forged = bytes;
    if (c.at == 12)
      forged[12] = 1;
    else
      TestSupport::Set32(forged, c.at, c.value);
    // Consumed whole, then the weights come from the soil map again.
    EXPECT_EQ(load(forged), bytes.size());
    EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40], 0);
    EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[7 * 64 + 7], 255);
  }
  // A count from the file that the entry cannot hold, and a truncated
  // block: refused, weights recomputed, nothing read past the end.
  std::string huge = bytes;
  TestSupport::Set32(huge, 13, 0x40000000);
  Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40] = 77;
  load(huge);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[40 * 64 + 40], 0);
  load(bytes.substr(0, bytes.size() - 100));
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[7 * 64 + 7], 255);
  // Version 3 keeps the set and recomputes; version 2 drops its patch data.
  std::string v3 = bytes.substr(0, 8);
  TestSupport::Set32(v3, 0, 3);
  EXPECT_EQ(load(v3), 8u);
  std::string v2 = bytes.substr(0, 8) + std::string(404, 'x');
  TestSupport::Set32(v2, 0, 2);
  EXPECT_EQ(load(v2), 8u + 404);
}

// Through a situation archive: a level saved at 128 x 128 and loaded into a
// terrain of another size comes back with its patches and the exact
// weights it was saved with.
TEST_F(TerrainDraw, SituationKeepsTheSetAndTheWeights) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n");
  AddFile("set1.ini", "[POOR0]\n[RICH0]\n");
  Ignite(128);
  Shader().OnSetMenu(1);
  PaintRich(40, 40, 50, 50);
  Shader().GetWeightMaps(1)->MixMap[100 * 128 + 100] = 99;
  const std::vector<u8> weights = Shader().GetWeightMaps(1)->WeightMap;
  TestSupport::TempFolder folder;
  const std::string path = folder / "level.zip";
  {
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open(path.c_str(), "wb"));
    EXPECT_TRUE(m_terrain.m_bSaveSituation(&archive));
    archive.Close();
  }
  Shader().OnSetMenu(0);
  m_terrain.ResetTerrainSize(64);
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  EXPECT_TRUE(m_terrain.m_bLoadSituation(&archive));
  archive.Close();
  EXPECT_EQ(Shader().GetTextureSet(), 1);
  EXPECT_EQ(Shader().GetPatches().size(), 4u);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap, weights);
  EXPECT_EQ(Shader().GetWeightMaps(1)->MixMap[100 * 128 + 100], 99);
  EXPECT_EQ(Soils().Soils().At(45, 45), tcGROUND_RICH);
  // The patches draw the loaded weights: the rich layer has cells.
  EXPECT_GT(Shader().GetPatches()[2]->GetLayer(1)->GetCount(0), 0u);
}

TEST_F(TerrainDraw, TouchedPatchesRefreshOnlyAroundTheChange) {
  AddFile("set0.ini", "[POOR0]\n[RICH0]\n");
  Ignite();
  PaintRich(10, 10, 10, 10);
  // Soil changed without a notification stays undrawn until notified.
  Soils().Soils().At(100, 100) = tcGROUND_RICH;
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[100 * 192 + 100], 0);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[10 * 192 + 10], 255);
  m_terrain.OnSoilChanged(100, 100, 100, 100);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[100 * 192 + 100], 255);
  EXPECT_EQ(Shader().GetWeightMaps(1)->WeightMap[101 * 192 + 101], 127);
  // The patch holding sample (100, 100) (patch row 1, column 1) has cells
  // there; the first patch is untouched by it.
  EXPECT_GT(Shader().GetPatches()[4]->GetLayer(1)->GetCount(0), 0u);
  EXPECT_GT(Shader().GetPatches()[6]->GetLayer(1)->GetCount(0), 0u);  // sample (10, 10): bottom-left patch
  EXPECT_EQ(Shader().GetPatches()[2]->GetLayer(1)->GetCount(0), 0u);
}

TEST_F(TerrainDraw, FogColourPacking) {
  const f32 a[4] = {1.2f, 0.5f, -0.1f, 1.f};
  EXPECT_EQ(tcPackFogColour(a), 0xFFFF8000u);
}

// The sample level's kind of ground seen from straight above: poor soil
// (red) everywhere, a block of rich soil (blue) in it, lit by the sun. The
// splat layers blend where the weights say: each pixel is computed here
// from the soil map, the falloff's definition and the cell's triangles.
TEST_F(TerrainDraw, TerrainPassBlendsTheLayersWhereTheWeightsSay) {
  StartDevice(false);
  AddEffects();
  Ignite(64);
  PaintRich(20, 24, 36, 40);
  ASSERT_NE(Shader().GetTerrainEffect(), nullptr);
  ASSERT_NE(Shader().GetTerrainEffect()->GetEffect(), nullptr) << "Terrain.fx compiles";

  kgCamera camera;
  const f32 cx = 28 * 800.f, cy = 32 * 800.f, size = 24 * 800.f;
  camera.m_position = kmPnt3<f32>(cx, cy, 60000.f);
  camera.m_target = kmPnt3<f32>(cx, cy, 0.f);
  camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
  camera.m_bOrthographic = true;
  camera.m_orthoSize = size;
  camera.m_aspect = 800.f / 600.f;
  camera.m_near = 100.f;
  camera.m_far = 100000.f;
  camera.Apply();
  IDirect3DDevice9* device = m_engine->GetDevice();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0), D3D_OK);
  device->BeginScene();
  m_terrain.m_vRender();
  device->EndScene();

  const TestSupport::BackBufferImage image = TestSupport::ReadBackBuffer(device);
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 600u);
  auto weight = [&](u8 code, f32 x, f32 y) {
    // The cell's two triangles split along its (0, 1)-(1, 0) diagonal.
    const i32 i = static_cast<i32>(x), j = static_cast<i32>(y);
    const f32 u = x - static_cast<f32>(i), v = y - static_cast<f32>(j);
    const f32 a = ExpectedCoverage(code, i, j), b = ExpectedCoverage(code, i + 1, j);
    const f32 c = ExpectedCoverage(code, i, j + 1), d = ExpectedCoverage(code, i + 1, j + 1);
    return (u + v <= 1.f ? a + u * (b - a) + v * (c - a) : d + (1 - u) * (c - d) + (1 - v) * (b - d)) / 255.f;
  };
  u32 checked = 0, blended = 0;
  for (u32 py = 5; py < 600; py += 7)
    for (u32 px = 5; px < 800; px += 7) {
      const f32 x = (cx + (static_cast<f32>(px) + 0.5f - 400.f) * size / 600.f) / 800.f;
      const f32 y = (cy - (static_cast<f32>(py) + 0.5f - 300.f) * size / 600.f) / 800.f;
      const f32 fx = x - std::floor(x), fy = y - std::floor(y);
      // Away from the triangles' edges, where the fill rule decides.
      if (fx < 0.02f || fx > 0.98f || fy < 0.02f || fy > 0.98f || std::fabs(fx + fy - 1.f) < 0.02f) continue;
      const f32 poor = weight(tcGROUND_POOR, x, y), rich = weight(tcGROUND_RICH, x, y);
      const f32 red = 255.f * poor * (1.f - rich), blue = 255.f * rich;
      const u32 p = image.At(px, py);
      SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py << " sample " << x << "," << y);
      EXPECT_NEAR(static_cast<f32>((p >> 16) & 0xFF), red, 4.f);
      EXPECT_NEAR(static_cast<f32>((p >> 8) & 0xFF), 0.f, 1.f);
      EXPECT_NEAR(static_cast<f32>(p & 0xFF), blue, 4.f);
      ++checked;
      blended += rich > 0.05f && rich < 0.95f;
      if (HasFailure()) break;
    }
  EXPECT_GT(checked, 5000u);
  EXPECT_GT(blended, 100u);
}

}  // namespace
