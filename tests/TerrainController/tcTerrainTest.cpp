#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "TestSupport.h"

namespace {

constexpr u16 kFill = 0x4000;

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_terrain.m_vIgnite("");
    ASSERT_NE(m_terrain.GetTerrainModule(), nullptr);
  }
  void TearDown() override { m_terrain.m_vKill(); }

  tcHeightMap& Heights() { return *m_terrain.GetTerrainModule()->GetHeightMap(); }
  tcSoilMap& Soils() { return *m_terrain.GetTerrainModule()->GetSoilMap(); }
  void Set(u32 i, u32 j, u16 h) { Heights().SetRaw(i, j, h); }

  tcTerrainController m_terrain;
};

TEST_F(TerrainTest, DefaultSizeAndFreshMap) {
  const tcTerrainSize& s = m_terrain.GetSize();
  EXPECT_EQ(s.Width, 192u);
  EXPECT_EQ(s.Height, 192u);
  EXPECT_EQ(s.CellSize, 800.f);
  EXPECT_EQ(s.HeightScale, 0.25f);
  EXPECT_EQ(s.BlockSize, 8u);
  EXPECT_EQ(s.BlockCount, 576u);
  EXPECT_EQ(s.BlocksX, 24u);
  EXPECT_EQ(s.BlocksY, 24u);
  EXPECT_EQ(m_terrain.GetExtentX(), 152800.f);
  EXPECT_EQ(GetTerrainController(), &m_terrain);
  EXPECT_EQ(m_terrain.GetDefaultGroundHeight(), 4096.f);

  kmPnt3<f32> p(1234.f, 5678.f, 0.f), n;
  EXPECT_TRUE(m_terrain.GetHeightAndNormal(p, n));
  EXPECT_EQ(p.z, 4096.f);
  EXPECT_EQ(n, kmPnt3<f32>(0.f, 0.f, 1.f));
  for (u32 k = 0; k < 192 * 192; k += 97) {
    const u32 i = k % 192, j = k / 192;
    EXPECT_EQ(Heights().GetRaw(i, j), kFill);
    EXPECT_EQ(Heights().Slope().At(i, j), 0.f);
    EXPECT_EQ(Soils().Soils().At(i, j), tcGROUND_POOR);
    EXPECT_EQ(Soils().Classes().At(i, j), tcGROUND_NONE);
  }
}

TEST_F(TerrainTest, HeightIsInterpolatedOnTheCellsTwoTriangles) {
  // One raised sample: (1, 1) 100 units above the others.
  Set(1, 1, kFill + 400);
  const f32 base = 4096.f;
  struct Case {
    f32 x, y, z;
  };
  for (const Case& c : {
           Case{800.f, 800.f, base + 100.f},   // on the sample
           Case{1000.f, 1000.f, base + 50.f},  // lower triangle of cell (1, 1): 100 x (1 - 0.25 - 0.25)
           Case{1400.f, 1400.f, base},         // upper triangle: far from (1, 1)
           Case{400.f, 400.f, base},           // cell (0, 0)'s upper triangle meets (1, 1) only at its corner
           Case{1200.f, 1000.f, base + 25.f},  // 100 x (1 - 0.5 - 0.25)
           Case{600.f, 1000.f, base + 75.f},   // cell (0, 1) upper: (1, 1) weighs (1000 - 1600) / (800 - 1600)
           Case{-5.f, -5.f, base},             // clamped onto sample (0, 0)
       }) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_NEAR(m_terrain.GetHeight(c.x, c.y), c.z, 1e-3f);
  }
  // On the anti-diagonal of cell (0, 0) both triangles agree.
  Set(0, 0, kFill + 800);
  Set(1, 0, kFill + 200);
  Set(0, 1, kFill + 600);
  const f32 onDiagonal = m_terrain.GetHeight(300.f, 500.f);
  // The lower triangle's formula at the same point: 200 + 0.375 x -150 + 0.625 x -50.
  EXPECT_NEAR(onDiagonal, base + 112.5f, 1e-2f);
  // Beyond the far corner: the last sample, which wraps to nothing.
  Set(191, 191, kFill + 40);
  EXPECT_EQ(m_terrain.GetHeight(1e9f, 1e9f), base + 10.f);
  EXPECT_EQ(m_terrain.GetHeight(NAN, NAN), m_terrain.GetHeight(0.f, 0.f));
  f32 x = 800.f, y = 800.f, out = 0.f;
  EXPECT_TRUE(TerrainHeightCallback(&x, &y, &out));
  EXPECT_EQ(out, base + 100.f);
}

TEST_F(TerrainTest, CellTriangles) {
  struct Case {
    f32 x0, y0, x1, y1;
    size_t points;
  };
  for (const Case& c :
       {Case{100.f, 100.f, 200.f, 200.f, 6}, Case{-5.f, -5.f, -1.f, -1.f, 6}, Case{-2000.f, 0.f, -900.f, 10.f, 0},
        Case{0.f, 0.f, 1600.f, 10.f, 18}, Case{1e30f, 1e30f, 1e31f, 1e31f, 0}}) {
    std::vector<kmPnt3<f32>> out;
    m_terrain.BuildCellTriangles(out, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(out.size(), c.points) << c.x0 << "," << c.x1;
  }
  std::vector<kmPnt3<f32>> out;
  m_terrain.BuildCellTriangles(out, 900.f, 900.f, 901.f, 901.f);
  const std::vector<kmPnt3<f32>> cell11 = {{800, 1600, 0}, {1600, 800, 0},  {800, 800, 0},
                                           {800, 1600, 0}, {1600, 1600, 0}, {1600, 800, 0}};
  EXPECT_EQ(out, cell11);
}

TEST_F(TerrainTest, SlopesPassagesAndClasses) {
  // A uniform 45-degree slope along x: each column a cell (800) higher.
  for (u32 j = 0; j < 192; ++j)
    for (u32 i = 0; i < 20; ++i) Set(i, j, static_cast<u16>(20000 + i * 3200));
  Heights().RecomputeSlope();
  Heights().ApplyPassage(false);
  EXPECT_FLOAT_EQ(Heights().Slope().At(10, 10), 255.f);
  // The ground rises along x by one unit per unit: the normal leans back.
  kmPnt3<f32> p(10 * 800.f + 300.f, 10 * 800.f + 200.f, 0.f), n;
  ASSERT_TRUE(m_terrain.GetHeightAndNormal(p, n));
  EXPECT_NEAR(p.z, (20000.f + 10 * 3200.f) * 0.25f + 300.f, 1e-2f);
  EXPECT_NEAR(n.x, -0.70710677f, 1e-5f);
  EXPECT_NEAR(n.y, 0.f, 1e-5f);
  EXPECT_NEAR(n.z, 0.70710677f, 1e-5f);
  EXPECT_EQ(Heights().Slope().At(0, 10), 0.f);  // borders are zeroed
  // Flat ground far from it.
  EXPECT_EQ(Heights().Slope().At(100, 100), 0.f);

  m_terrain.GetWaterModule()->SetWaterLevel(15000);
  Set(150, 150, 100);  // a hole under the water level
  m_terrain.OnHeightsChanged(0, 0, 191, 191);
  EXPECT_EQ(Soils().Classes().At(10, 10), tcGROUND_ROCK);
  EXPECT_EQ(Soils().Classes().At(150, 150), tcGROUND_RIVER);
  EXPECT_EQ(Soils().Classes().At(100, 100), tcGROUND_NONE);
  EXPECT_EQ(Soils().GetGroundKind(150, 150), tcGROUND_RIVER);
  EXPECT_TRUE(Soils().IsGroundKind(150 * 800.f + 100.f, 150 * 800.f, tcGROUND_RIVER, false));
  EXPECT_TRUE(Soils().IsGroundKind(150 * 800.f + 100.f, 150 * 800.f, tcGROUND_POOR, true));
  EXPECT_FALSE(Soils().IsGroundAllowed(150, 150, {5}));
  EXPECT_TRUE(Soils().IsGroundAllowed(100, 100, {5}));

  // Passages: impassable on flat ground, passable on the steep slope.
  tcHeightMap::SetSlopeMax(200.f);
  Heights().Passage().At(100, 100) = tcPASSAGE_IMPASSABLE;
  Heights().Passage().At(10, 10) = tcPASSAGE_PASSABLE;
  Heights().ReapplyPassage();
  EXPECT_EQ(Heights().Slope().At(100, 100), 201.f);
  EXPECT_EQ(Heights().Slope().At(10, 10), 199.f);
  EXPECT_FALSE(Heights().IsSlopePassable(100, 100));
  Heights().ResetPassage();
  EXPECT_EQ(Heights().Passage().At(100, 100), tcPASSAGE_NONE);
  tcHeightMap::SetSlopeMax(500.f);
}

// The six filters (two widenings, three narrowings, one widening) drop
// steep bands narrower than three samples and keep wider ones to the sample.
TEST_F(TerrainTest, SlopeFiltersDropBandsNarrowerThanThreeSamples) {
  struct Case {
    u32 steps;  // cliff steps between column 10 and the high ground
    std::vector<u32> steepColumns;
  };
  for (const Case& c : {Case{1, {}}, Case{2, {10, 11, 12}}, Case{3, {10, 11, 12, 13}}}) {
    for (u32 j = 0; j < 192; ++j)
      for (u32 i = 0; i < 192; ++i) Set(i, j, static_cast<u16>(kFill + 8000 * std::min(i > 10 ? i - 10 : 0, c.steps)));
    Heights().RecomputeSlope();
    std::vector<u32> steep;
    for (u32 i = 0; i < 192; ++i) {
      const f32 slope = Heights().Slope().At(i, 50);
      if (slope > 0.f) {
        steep.push_back(i);
        EXPECT_FLOAT_EQ(slope, 255.f) << i;
      }
    }
    EXPECT_EQ(steep, c.steepColumns) << c.steps;
  }
}

TEST_F(TerrainTest, SoilImageIsTheBlurredSoilColours) {
  Soils().SetSoilColours(0xFF102030, 0x80FFFFFF, 0xFF000000);
  Soils().BuildSoilImage();
  const std::vector<u32>& image = Soils().GetSoilImage();
  ASSERT_EQ(image.size(), 192u * 192u);
  for (u32 k : {0u, 191u, 192u * 100 + 5, 192u * 192 - 1}) EXPECT_EQ(image[k], 0x80FFFFFFu) << k;
  EXPECT_FALSE(Soils().IsDirty());

  // One dry pixel in the corner of a transparent map: the blur, pixel by
  // pixel in place, spreads it right and down with the weights / 6.
  Soils().Soils().Fill(tcGROUND_SWAMP);
  Soils().Soils().At(0, 0) = tcGROUND_DRY;
  Soils().BuildSoilImage();
  // (0, 0): its own value under the weights of itself and its clamped
  // copies: 1 + 0.75 (left) + 0.75 (up) + 0.5 (up-left) = 3 / 6.
  const auto byte = [](u32 v, u32 shift) { return (v >> shift) & 0xFF; };
  const u32 p00 = image[0];
  EXPECT_EQ(byte(p00, 24), 0xFFu * 3 / 6);
  EXPECT_EQ(byte(p00, 0), static_cast<u32>(0x30 * 3.f / 6.f));
  // (1, 0): left neighbour (blurred) weight 0.75 and the up-left copy 0.5.
  const u32 a = byte(p00, 24);
  EXPECT_EQ(byte(image[1], 24), static_cast<u32>((a * 0.75f + a * 0.5f) / 6.f));
  EXPECT_EQ(image[5], 0u);
}

TEST_F(TerrainTest, PickRay) {
  tcTerrainModule& module = *m_terrain.GetTerrainModule();
  kmPnt3<f32> out;
  // Straight down onto the flat map.
  ASSERT_TRUE(module.PickRay({50000.f, 60000.f, 9000.f}, {0.f, 0.f, -1.f}, out));
  EXPECT_GE(out.z, 4096.f);
  EXPECT_LE(out.z, 4097.f);
  EXPECT_EQ(out.x, 50000.f);
  // Slanted.
  ASSERT_TRUE(module.PickRay({1000.f, 1000.f, 8096.f}, {1.f, 0.f, -1.f}, out));
  EXPECT_NEAR(out.x, 5000.f, 1.5f);
  EXPECT_GE(out.z, 4096.f);
  // Away from the map from outside: false, the point put on the edge.
  EXPECT_FALSE(module.PickRay({-1000.f, 5000.f, 9000.f}, {-1.f, 0.f, 0.f}, out));
  EXPECT_EQ(out.x, 0.f);
  EXPECT_FALSE(module.PickRay({5000.f, 5000.f, 9000.f}, {0.f, 0.f, 0.f}, out));
  // Straight up, above or below the ground: it never comes down, and ends.
  EXPECT_FALSE(module.PickRay({5000.f, 5000.f, 9000.f}, {0.f, 0.f, 1.f}, out));
  EXPECT_FALSE(module.PickRay({5000.f, 5000.f, 5000.f}, {0.f, 0.f, 1e-30f}, out));
  EXPECT_FALSE(module.PickRay({NAN, 5000.f, 5000.f}, {0.f, 0.f, -1.f}, out));
  // From so far away that a step moves nothing.
  EXPECT_FALSE(module.PickRay({-1e30f, 5000.f, 5000.f}, {1.f, 0.f, 0.f}, out));
  // From below every ground beside the map, descending: coming over the
  // far edge, the first sample under the ground is on the map and the walk
  // answers its last point beside it; coming over the near edge it meets
  // the ground one sample short of the map (a truncated coordinate lands
  // on sample 0 there) and answers false, as does a ray that never comes
  // over the map.
  const f32 east = static_cast<f32>(m_terrain.GetSize().Width) * 800.f;
  ASSERT_TRUE(module.PickRay({east + 1e6f, 5000.f, -10.f}, {-1.f, 0.f, -0.001f}, out));
  EXPECT_GE(out.x, east);
  EXPECT_LE(out.x, east + 1.5f);
  EXPECT_FALSE(module.PickRay({-1e6f, 5000.f, -10.f}, {1.f, 0.f, -0.001f}, out));
  EXPECT_FALSE(module.PickRay({-1000.f, 5000.f, -10.f}, {-1.f, 0.f, -0.001f}, out));
  EXPECT_EQ(out.x, 0.f);
  EXPECT_FALSE(module.PickRay({-1000.f, 5000.f, -10.f}, {0.f, 0.f, -1.f}, out));
  // A ground at 0 is still found by a ray that dips below 0 between steps.
  Heights().Heights().Fill(0);
  ASSERT_TRUE(module.PickRay({5000.f, 5000.f, 100.f}, {0.f, 0.f, -1.f}, out));
  EXPECT_GE(out.z, 0.f);
  EXPECT_LE(out.z, 1.f);
}

TEST_F(TerrainTest, ResetTerrainSizeAndSetSize) {
  Set(3, 3, 99);
  m_terrain.ResetTerrainSize(64);
  const tcTerrainSize& s = m_terrain.GetSize();
  EXPECT_EQ(s.BlocksX, 8u);
  EXPECT_EQ(s.BlocksY, 8u);
  EXPECT_EQ(s.BlockCount, 64u);
  EXPECT_EQ(s.HeightScale, 0.25f);
  EXPECT_EQ(Heights().GetWidth(), 64u);
  EXPECT_EQ(Heights().GetRaw(3, 3), kFill);
  EXPECT_EQ(Soils().Soils().GetWidth(), 64u);
  // Sizes whose blocks divide by 0 or take the logarithm of 0 are refused.
  for (const tcTerrainSizeParams& p :
       {tcTerrainSizeParams{128, 128, 800.f, 0}, tcTerrainSizeParams{4, 4, 800.f, 8},
        tcTerrainSizeParams{128, 128, 0.f, 8}, tcTerrainSizeParams{100000, 100000, 800.f, 8}}) {
    m_terrain.SetSize(p);
    EXPECT_EQ(m_terrain.GetSize().Width, 64u);
  }
  m_terrain.SetSize({128, 96, 400.f, 16});
  EXPECT_EQ(m_terrain.GetSize().BlocksX, 8u);
  EXPECT_EQ(m_terrain.GetSize().BlocksY, 6u);
  EXPECT_EQ(Heights().GetHeight(), 96u);
}

// ---- situation entries -----------------------------------------------------------

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// The module's entry body (after the framework's version) for a w x h map,
// written from the format: height block 3, soil block 3.
std::vector<u8> ModuleFixture(u32 w, u32 h, u16 height, u8 soil) {
  std::vector<u8> out;
  Put32(out, 3);
  Put32(out, w);
  Put32(out, h);
  out.insert(out.end(), static_cast<size_t>(w) * h, 0);  // protect
  Put32(out, w);
  Put32(out, h);
  const f32 fill = 16384.f;
  u32 bits;
  std::memcpy(&bits, &fill, 4);
  Put32(out, bits);
  for (u32 k = 0; k < w * h; ++k) {
    out.push_back(static_cast<u8>(height));
    out.push_back(static_cast<u8>(height >> 8));
  }
  out.insert(out.end(), static_cast<size_t>(w) * h, 0);  // passage
  Put32(out, 3);
  Put32(out, w);
  Put32(out, h);
  out.insert(out.end(), static_cast<size_t>(w) * h, 0);     // class
  out.insert(out.end(), static_cast<size_t>(w) * h, soil);  // soil
  out.insert(out.end(), static_cast<size_t>(w) * h, 0);     // variant
  out.insert(out.end(), static_cast<size_t>(w) * h, 0);     // forest
  return out;
}

bool Load(tcTerrainModule& module, const std::vector<u8>& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return module.m_bSerializeSituation(&stream);
}

std::vector<u8> Save(tcTerrainModule& module) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(module.m_bSerializeSituation(&stream));
  return std::vector<u8>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST_F(TerrainTest, ModuleEntryRoundTripsByteForByte) {
  m_terrain.ResetTerrainSize(8);
  tcTerrainModule& module = *m_terrain.GetTerrainModule();
  EXPECT_EQ(Save(module), ModuleFixture(8, 8, kFill, tcGROUND_POOR));
  const std::vector<u8> fixture = ModuleFixture(8, 8, 0x5000, tcGROUND_RICH);
  ASSERT_TRUE(Load(module, fixture));
  EXPECT_EQ(Heights().GetRaw(7, 7), 0x5000);
  EXPECT_EQ(Soils().Soils().At(4, 4), tcGROUND_RICH);
  EXPECT_EQ(Save(module), fixture);
}

TEST_F(TerrainTest, OldBlocksAndForgedBlocks) {
  m_terrain.ResetTerrainSize(8);
  tcTerrainModule& module = *m_terrain.GetTerrainModule();
  Heights().Passage().At(3, 3) = tcPASSAGE_IMPASSABLE;
  Soils().ForestFloor().At(2, 2) = 1;
  // Version-1 heights and version-1 soils.
  std::vector<u8> v1;
  Put32(v1, 1);
  Put32(v1, 8);
  Put32(v1, 8);
  for (u32 k = 0; k < 64; ++k) {
    v1.push_back(0x00);
    v1.push_back(0x30);
  }
  Put32(v1, 1);
  Put32(v1, 8);
  Put32(v1, 8);
  v1.insert(v1.end(), 64, 0);
  v1.insert(v1.end(), 64, tcGROUND_DRY);
  v1.insert(v1.end(), 64, 9);  // variants, cleared on reading
  ASSERT_TRUE(Load(module, v1));
  EXPECT_EQ(Heights().GetRaw(5, 5), 0x3000);
  EXPECT_EQ(Heights().Passage().At(3, 3), tcPASSAGE_NONE);
  EXPECT_EQ(Soils().Variants().At(1, 1), 0);
  EXPECT_EQ(Soils().ForestFloor().At(2, 2), 1);  // kept from before the load
  EXPECT_EQ(Soils().Soils().At(1, 1), tcGROUND_DRY);

  // Forged: counts that wrap, counts not the terrain's, truncated samples.
  std::vector<u8> good = ModuleFixture(8, 8, 0x1234, tcGROUND_RICH);
  std::vector<std::vector<u8>> forged;
  {
    std::vector<u8> f = good;
    const u32 wraps = 0x10000;
    std::memcpy(&f[4], &wraps, 4);
    std::memcpy(&f[8], &wraps, 4);
    forged.push_back(f);
  }
  forged.push_back(ModuleFixture(4, 4, 0x1234, tcGROUND_RICH));
  forged.push_back(std::vector<u8>(good.begin(), good.end() - 10));
  forged.push_back(std::vector<u8>(good.begin(), good.begin() + 100));
  for (const std::vector<u8>& f : forged) {
    EXPECT_FALSE(Load(module, f));
    EXPECT_EQ(Heights().GetRaw(5, 5), 0x3000);
    EXPECT_EQ(Soils().Soils().At(1, 1), tcGROUND_DRY);
    EXPECT_EQ(Heights().GetWidth(), 8u);
  }
}

// The controller's size record through a situation archive.
TEST_F(TerrainTest, SizeEntryIsTheRecordsBytesAndForgedRecordsAreRefused) {
  TestSupport::TempFolder folder;
  const std::string path = folder / "level.zip";
  m_terrain.SetSize({128, 128, 800.f, 8});
  {
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open(path.c_str(), "wb"));
    EXPECT_TRUE(m_terrain.m_bSaveSituation(&archive));
    archive.Close();
  }
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  krStreamBin entry;
  ASSERT_TRUE(archive.ExtractFile(tcTerrainController::kSizeEntry, &entry));
  std::vector<u8> expected;
  for (u32 v : {128u, 128u, 0x44480000u, 0x3E800000u, 8u, 256u, 16u, 16u}) Put32(expected, v);
  ASSERT_EQ(entry.GetSize(), 32u);
  EXPECT_EQ(std::vector<u8>(entry.GetData(), entry.GetData() + 32), expected);

  // Loaded back into a terrain of another size.
  m_terrain.ResetTerrainSize(64);
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  EXPECT_TRUE(m_terrain.m_bLoadSituation(&archive));
  EXPECT_EQ(m_terrain.GetSize().Width, 128u);
  EXPECT_EQ(m_terrain.GetSize().BlocksX, 16u);
  EXPECT_EQ(Heights().GetWidth(), 128u);
  archive.Close();

  // Forged records: block size 0, no blocks, cell size 0, a NaN or huge
  // height scale, no samples.
  struct Forge {
    u32 offset;
    u32 value;
  };
  for (const Forge& f :
       {Forge{16, 0}, Forge{24, 0}, Forge{8, 0}, Forge{12, 0x7FC00000u}, Forge{12, 0x7E800000u}, Forge{0, 0}}) {
    const std::string forgedPath = folder / "forged.zip";
    {
      krFileZipDir out;
      ASSERT_TRUE(out.Open(forgedPath.c_str(), "wb"));
      std::vector<u8> bytes = expected;
      std::memcpy(&bytes[f.offset], &f.value, 4);
      krStreamBin stream;
      stream.SetData(bytes.data(), 32);
      ASSERT_TRUE(out.AddFileUndated(tcTerrainController::kSizeEntry, &stream, 32, false));
      out.Close();
    }
    krFileZipDir in;
    ASSERT_TRUE(in.Open(forgedPath.c_str(), "rb"));
    EXPECT_FALSE(m_terrain.m_bLoadSituation(&in)) << f.offset;
    EXPECT_EQ(m_terrain.GetSize().Width, 128u);
    EXPECT_EQ(m_terrain.GetSize().BlockSize, 8u);
    in.Close();
  }
}

// A record that declares more samples than the editor makes must come with
// a height block that holds them; it is refused before anything is sized.
TEST_F(TerrainTest, LargeSizeRecordsMustComeWithTheirHeightBlock) {
  TestSupport::TempFolder folder;
  auto level = [&](const char* name, u32 side, u32 blockBytes) {
    const std::string path = folder / name;
    krFileZipDir out;
    EXPECT_TRUE(out.Open(path.c_str(), "wb"));
    std::vector<u8> record;
    for (u32 v : {side, side, 0x44480000u, 0x3E800000u, 8u, (side / 8) * (side / 8), side / 8, side / 8})
      Put32(record, v);
    krStreamBin stream;
    stream.SetData(record.data(), 32);
    EXPECT_TRUE(out.AddFileUndated(tcTerrainController::kSizeEntry, &stream, 32, false));
    if (blockBytes) {
      const std::vector<u8> zeros(blockBytes, 0);
      krStreamBin block;
      block.SetData(zeros.data(), blockBytes);
      EXPECT_TRUE(out.AddFileUndated("tcTerrainModule.situation.auto", &block, blockBytes, false));
    }
    out.Close();
    return path;
  };
  m_terrain.ResetTerrainSize(64);
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  const struct { u32 side, blockBytes; } refused[] = {{4096, 0}, {264, 0}, {4096, 1000}, {512, 16 + 512 * 512 * 2 - 1}};
  for (const auto& c : refused) {
    TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
    krFileZipDir in;
    ASSERT_TRUE(in.Open(level("forged.zip", c.side, c.blockBytes).c_str(), "rb"));
    EXPECT_FALSE(m_terrain.m_bLoadSituation(&in)) << c.side;
    in.Close();
    EXPECT_TRUE(log.HasPart(wdLOG_EDITOR_WARNING, "more samples than the level's height block holds")) << c.side;
    EXPECT_EQ(m_terrain.GetSize().Width, 64u);
    EXPECT_EQ(Heights().GetWidth(), 64u);
  }

  // The largest size the editor makes needs nothing more; a larger one
  // with its real height block loads.
  {
    krFileZipDir in;
    ASSERT_TRUE(in.Open(level("alone.zip", 256, 0).c_str(), "rb"));
    EXPECT_TRUE(m_terrain.m_bLoadSituation(&in));
    EXPECT_EQ(m_terrain.GetSize().Width, 256u);
  }
  m_terrain.SetSize({512, 512, 800.f, 8});
  const std::string saved = folder / "large.zip";
  {
    krFileZipDir out;
    ASSERT_TRUE(out.Open(saved.c_str(), "wb"));
    EXPECT_TRUE(m_terrain.m_bSaveSituation(&out));
    out.Close();
  }
  m_terrain.ResetTerrainSize(64);
  krFileZipDir in;
  ASSERT_TRUE(in.Open(saved.c_str(), "rb"));
  EXPECT_TRUE(m_terrain.m_bLoadSituation(&in));
  EXPECT_EQ(m_terrain.GetSize().Width, 512u);
  EXPECT_EQ(Heights().GetWidth(), 512u);
}

}  // namespace
