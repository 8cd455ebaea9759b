#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/SampleTga.h"
#include "BackBuffer.h"
#include "Core/krStreamBin.h"
#include "Core/krStringArray.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "TERRAINCONTROLLER/TerrainBorderModule.h"
#include "TERRAINCONTROLLER/fxWaterHeightSum.h"
#include "TERRAINCONTROLLER/shdFXWater.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "TERRAINCONTROLLER/tcWaterShore.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

TEST(tcWater, DepthAlphaByHeight) {
  const struct {
    u16 sample, level;
    u8 alpha;
  } cases[] = {
      {9125, 15000, 201},                                       // half way between 3250 and the level
      {15000, 15000, 0},                                        // at the level: dry
      {16384, 15000, 0},                                        // the default flat map is dry
      {3249, 15000, 240},                                       // deep
      {0, 15000, 240},    {14999, 15000, 23}, {3000, 3000, 0},  // a level at or below 3250: wet is 240, dry 0
      {2999, 3000, 240},  {3250, 3250, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tcWaterModule::DepthAlpha(c.sample, c.level), c.alpha) << c.sample << " " << c.level;
}

TEST(tcWater, OffsetsScrollAndWrapAtTheTileSize) {
  tcWaterModule water(nullptr);
  water.Scroll(10.f);
  EXPECT_FLOAT_EQ(water.GetOffset1()[0], 0.f);
  EXPECT_FLOAT_EQ(water.GetOffset1()[1], 0.333f);
  EXPECT_FLOAT_EQ(water.GetOffset2()[0], 1.f);
  EXPECT_FLOAT_EQ(water.GetOffset2()[1], 0.466f);
  water.Scroll(39989.f);  // offset 2's u reaches 3999.9
  EXPECT_NEAR(water.GetOffset2()[0], 3999.9f, 0.01f);
  water.Scroll(2.f);  // and wraps to about 0.1
  EXPECT_NEAR(water.GetOffset2()[0], 0.1f, 0.01f);
  EXPECT_FLOAT_EQ(water.GetTileSize(), 4000.f);
}

std::vector<u8> SaveWater(tcWaterModule& water) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(water.m_bSerializeSituation(&out));
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

void LoadWater(tcWaterModule& water, const std::vector<u8>& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_TRUE(water.m_bSerializeSituation(&in));
}

std::vector<u8> Entry(u32 version, std::initializer_list<std::vector<u8>> names, u16 level) {
  std::vector<u8> out(reinterpret_cast<u8*>(&version), reinterpret_cast<u8*>(&version) + 4);
  for (const auto& n : names) {
    const u32 count = static_cast<u32>(n.size());
    out.insert(out.end(), reinterpret_cast<const u8*>(&count), reinterpret_cast<const u8*>(&count) + 4);
    out.insert(out.end(), n.begin(), n.end());
  }
  out.push_back(static_cast<u8>(level));
  out.push_back(static_cast<u8>(level >> 8));
  return out;
}

TEST(tcWater, EntryVersionsOneToSix) {
  tcWaterModule water(nullptr);
  water.SetWaterLevel(12345);
  const std::vector<u8> saved = SaveWater(water);
  // Without foam the shore part is the "no mesh" flag alone.
  std::vector<u8> expected = Entry(6, {{0}, {0}}, 12345);
  expected.insert(expected.begin() + 4, 1);
  EXPECT_EQ(saved, expected);
  tcWaterModule back(nullptr);
  LoadWater(back, saved);
  EXPECT_EQ(back.GetWaterLevel(), 12345);

  const std::vector<u8> name = {'a', 'b', 0};
  const struct {
    std::vector<u8> bytes;
    u16 level;
  } cases[] = {
      {Entry(1, {}, 100), 100},
      {Entry(2, {}, 200), 200},
      {Entry(3, {name, name}, 300), 300},
      {Entry(5, {name, {0}}, 500), 500},
      {Entry(6, {{0}, {0}}, 600), 600},  // written before the foam existed
      {Entry(6, {{0}, {0}}, 500), 500},
      {Entry(7, {}, 700), 500},                         // unknown: nothing read
      {Entry(4, {std::vector<u8>(3, 'x')}, 400), 500},  // a count past the data
      {std::vector<u8>{6, 0, 0}, 500},                  // truncated
  };
  for (const auto& c : cases) {
    LoadWater(back, c.bytes);
    EXPECT_EQ(back.GetWaterLevel(), c.level);
  }
  // A forged name count.
  std::vector<u8> forged = Entry(6, {{0}, {0}}, 1);
  forged[4] = forged[5] = forged[6] = forged[7] = 0xFF;
  LoadWater(back, forged);
  EXPECT_EQ(back.GetWaterLevel(), 500);
}

// A 32-bit TGA of one colour (0xAARRGGBB), top-left origin.
void WriteSolidTga(const std::string& path, int size, u32 argb) {
  WriteTga32(path, size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, argb));
}

constexpr u32 kColor1 = 0xFFC82828u;
constexpr u32 kColor2 = 0xFF2828C8u;
constexpr u32 kBackground = 0xFF202020u;

class WaterDraw : public kgEngineFixture {
 protected:
  // The adapter reports pixel shaders 1.1.
  virtual bool WithShaders() const { return false; }
  // Data files of the test, written in its folder before the terrain starts.
  virtual void WriteData() {}
  void SetUp() override {
    kgEngineFixture::SetUp();
    if (WithShaders())
      for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
        type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
        type.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
      }
    ASSERT_TRUE(Start());
    std::ifstream in(std::string(WENDREL_SAMPLE_DATA) + "/Shader/water.fx", std::ios::binary);
    std::ofstream("water.fx", std::ios::binary) << in.rdbuf();
    WriteSolidTga("DefaultWater_GF2.tga", 8, kColor1);
    WriteSolidTga("DefaultWater.tga", 8, kColor2);
    WriteData();
    m_terrain.m_vIgnite("");
    m_terrain.ResetTerrainSize(64);
  }
  void TearDown() override {
    m_terrain.m_vKill();
    kgEngineFixture::TearDown();
  }

  // The pixel at (x, y) of a frame that looks straight down on the map.
  u32 DrawFromAbove(int x, int y) {
    const f32 cx = m_terrain.GetExtentX() * 0.5f, cy = m_terrain.GetExtentY() * 0.5f;
    kgCamera camera;
    camera.m_view.SetLookAt(kmPnt3<float>(cx, cy, 60000.f), kmPnt3<float>(cx, cy, 0.f), kmPnt3<float>(0.f, 1.f, 0.f));
    camera.m_projection.SetPerspective(1.f, 800.f / 600.f, 100.f, 200000.f);
    m_engine->SetCamera(camera);
    IDirect3DDevice9* device = m_engine->GetDevice();
    // No fog: a linear table fog far beyond the view.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    f32 start = 1e7f, end = 2e7f;
    device->SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<DWORD*>(&start));
    device->SetRenderState(D3DRS_FOGEND, *reinterpret_cast<DWORD*>(&end));
    // As in a frame: the water prepares (its wave chain draws into its own
    // targets) before the scene begins.
    m_terrain.m_vPrepareRender();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f, 0);
    device->BeginScene();
    m_terrain.RenderWaterAndBorder();
    device->EndScene();
    return TestSupport::BackBufferRgb(device, x, y);
  }

  tcWaterModule* Water() { return m_terrain.GetWaterModule(); }
  tcTerrainController m_terrain;
};

// The two reduced passes over the background, in 0..255 per channel.
u32 ExpectedWater(u8 depthAlpha, u32 background) {
  const f32 a1 = depthAlpha / 255.f;
  const f32 a2 = a1 * (0x96 / 255.f);
  u32 out = 0;
  for (int shift : {16, 8, 0}) {
    const f32 b = static_cast<f32>((background >> shift) & 255);
    const f32 c1 = static_cast<f32>((kColor1 >> shift) & 255);
    const f32 c2 = static_cast<f32>((kColor2 >> shift) & 255);
    const f32 first = c1 * a1 + b * (1.f - a1);
    const f32 second = c2 * a2 + first * (1.f - a2);
    out |= static_cast<u32>(second + 0.5f) << shift;
  }
  return out;
}

void ExpectNear(u32 got, u32 want) {
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((want >> shift) & 255), 3)
        << std::hex << got << " " << want;
}

TEST_F(WaterDraw, TheLakeShowsWaterAndTheDryLandShowsNone) {
  ASSERT_NE(Water(), nullptr);
  ASSERT_TRUE(Water()->IsReducedWater());
  ASSERT_NE(Water()->GetEffect()->GetEffect(), nullptr);
  // A flat default map lies above the level: the water is entirely clear.
  EXPECT_EQ(DrawFromAbove(400, 300), kBackground & 0xFFFFFFu);
  // The right half becomes a lake of samples 9125 (alpha 201).
  tcHeightMap* heights = m_terrain.GetTerrainModule()->GetHeightMap();
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 32; i < 64; ++i) heights->SetRaw(i, j, 9125);
  m_terrain.OnHeightsChanged(32, 0, 63, 63);
  Water()->ScheduleShoreUpdate();
  Water()->UpdateDepthAlpha(0.2f);
  const u32 lake = DrawFromAbove(560, 300);
  ExpectNear(lake, ExpectedWater(201, kBackground));
  EXPECT_EQ(DrawFromAbove(240, 300), kBackground & 0xFFFFFFu);
}

TEST_F(WaterDraw, DepthAlphaRebuildsOnceAfterABurstOfEdits) {
  Water()->UpdateDepthAlpha(0.f);  // the rebuild the size change asked for
  const u32 before = Water()->GetDepthAlphaBuilds();
  for (int k = 0; k < 5; ++k) {
    Water()->ScheduleShoreUpdate();
    Water()->UpdateDepthAlpha(0.03f);
  }
  EXPECT_EQ(Water()->GetDepthAlphaBuilds(), before);
  Water()->UpdateDepthAlpha(0.05f);
  EXPECT_EQ(Water()->GetDepthAlphaBuilds(), before);
  Water()->UpdateDepthAlpha(0.06f);
  EXPECT_EQ(Water()->GetDepthAlphaBuilds(), before + 1);
  Water()->UpdateDepthAlpha(1.f);  // nothing pending
  EXPECT_EQ(Water()->GetDepthAlphaBuilds(), before + 1);
  // A reset rebuilds at the next frame.
  Water()->m_vReset();
  Water()->UpdateDepthAlpha(0.f);
  EXPECT_EQ(Water()->GetDepthAlphaBuilds(), before + 2);
  // The quad covers the map at the level's height.
  const auto* v = static_cast<const f32*>(Water()->GetSurface()->Lock(0, 4, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v[1], 63.f * 800.f);
  EXPECT_FLOAT_EQ(v[2], 15000.f * 0.25f);
  EXPECT_FLOAT_EQ(v[18], 50400.f);
  EXPECT_FLOAT_EQ(v[19], 0.f);
  Water()->GetSurface()->Unlock();
}

}  // namespace

namespace {

bool BorderTestColor(f32 rgba[4]) {
  rgba[0] = 0.2f, rgba[1] = 0.6f, rgba[2] = 0.4f, rgba[3] = 1.f;
  return true;
}

TEST_F(WaterDraw, TheBorderStripItsRebuildsAndItsColour) {
  TerrainBorderModule* border = m_terrain.GetBorderModule();
  ASSERT_NE(border, nullptr);
  TerrainBorderModule::SetBorderColorSource(BorderTestColor);
  // A border sample below the water: that curtain top stands at the water.
  m_terrain.GetTerrainModule()->GetHeightMap()->SetRaw(10, 0, 100);
  border->Rebuild();
  EXPECT_EQ(border->GetVertexCount(), 4u * (64 + 64) + 12);
  {
    const auto* v = static_cast<const f32*>(border->GetVertexBuffer()->Lock(0, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[(2 * 10 + 1) * 4 + 2], 15000.f * 0.25f);
    EXPECT_FLOAT_EQ(v[1 * 4 + 0], 0.f);  // the top of x = 0 keeps its x
    EXPECT_FLOAT_EQ(v[0 * 4 + 2], 16384.f * 0.25f - 20000.f);
    border->GetVertexBuffer()->Unlock();
  }
  // Only edits that touch an edge rebuild it.
  const struct {
    i32 minX, minY, maxX, maxY;
    bool rebuilds;
  } edits[] = {{5, 5, 10, 10, false}, {0, 5, 10, 10, true}, {5, 5, 10, 63, true},
               {5, 0, 6, 6, true},    {63, 5, 63, 5, true}, {5, 5, 62, 62, false}};
  for (const auto& e : edits) {
    const u32 before = border->GetRebuildCount();
    m_terrain.OnHeightsChanged(e.minX, e.minY, e.maxX, e.maxY);
    EXPECT_EQ(border->GetRebuildCount() - before, e.rebuilds ? 1u : 0u) << e.minX << " " << e.maxY;
  }
  // The default map size.
  m_terrain.ResetTerrainSize(192);
  border->Rebuild();
  EXPECT_EQ(border->GetVertexCount(), 1548u);

  // Seen from beyond the edge of the map, the curtain closes the world off
  // in the border colour (its faces turn outwards).
  m_terrain.ResetTerrainSize(64);
  kgCamera camera;
  camera.m_view.SetLookAt(kmPnt3<float>(25200.f, -20000.f, 3000.f), kmPnt3<float>(25200.f, 0.f, 0.f),
                          kmPnt3<float>(0.f, 0.f, 1.f));
  camera.m_projection.SetPerspective(1.f, 800.f / 600.f, 100.f, 200000.f);
  m_engine->SetCamera(camera);
  IDirect3DDevice9* device = m_engine->GetDevice();
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f, 0);
  device->BeginScene();
  m_terrain.RenderWaterAndBorder();
  device->EndScene();
  EXPECT_EQ(TestSupport::BackBufferRgb(device, 400, 300), 0x339966u);
  TerrainBorderModule::SetBorderColorSource(nullptr);
}

}  // namespace

namespace {

std::vector<u8> MeshBytes(const std::shared_ptr<kgVertexDx>& mesh) {
  if (!mesh) return {};
  const u32 size = mesh->GetVertexCount() * mesh->GetStride();
  const auto* data = static_cast<const u8*>(mesh->Lock(0, mesh->GetVertexCount(), 0));
  std::vector<u8> out = data ? std::vector<u8>(data, data + size) : std::vector<u8>();
  mesh->Unlock();
  return out;
}

TEST_F(WaterDraw, ShoreFoamRoundTripsInTheEntry) {
  tcWaterShore* shore = Water()->GetShore();
  ASSERT_NE(shore, nullptr);
  // The flat default map is dry: no banks, no foam.
  shore->Rebuild();
  EXPECT_EQ(shore->GetMesh(), nullptr);
  // A lake over the right half; the foam follows only when asked.
  tcHeightMap* heights = m_terrain.GetTerrainModule()->GetHeightMap();
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 32; i < 64; ++i) heights->SetRaw(i, j, 9125);
  m_terrain.OnHeightsChanged(32, 0, 63, 63);
  const u32 builds = shore->GetBuilds();
  const std::vector<u8> noFoam = SaveWater(*Water());
  EXPECT_EQ(shore->GetBuilds(), builds) << "saving rebuilt the foam";
  EXPECT_EQ(shore->GetMesh(), nullptr);
  ASSERT_GT(noFoam.size(), 4u);
  EXPECT_EQ(noFoam[4], 1);

  m_terrain.OnHeightStrokeEnded();
  EXPECT_EQ(shore->GetBuilds(), builds + 1);
  ASSERT_NE(shore->GetMesh(), nullptr);
  EXPECT_EQ(shore->GetMesh()->GetVertexCount(), shore->GetVertices().size());
  EXPECT_EQ(shore->GetMesh()->GetStride(), 44u);
  const std::vector<u8> foam = MeshBytes(shore->GetMesh());
  const std::vector<u8> saved = SaveWater(*Water());
  EXPECT_EQ(saved[4], 0);

  // Back to dry land: loading brings the stored foam back as it was.
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 32; i < 64; ++i) heights->SetRaw(i, j, tcHeightMap::kDefaultFill);
  shore->Rebuild();
  ASSERT_EQ(shore->GetMesh(), nullptr);
  LoadWater(*Water(), saved);
  ASSERT_NE(shore->GetMesh(), nullptr);
  EXPECT_EQ(MeshBytes(shore->GetMesh()), foam);
  EXPECT_EQ(Water()->GetWaterLevel(), tcWaterModule::kDefaultWaterLevel);

  // Refused entries keep both the foam and the level: a forged no-mesh
  // flag, and a mesh cut short.
  std::vector<u8> forged = saved;
  forged[4] = 7;
  std::vector<u8> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
  for (const auto& bytes : {forged, cut}) {
    LoadWater(*Water(), bytes);
    EXPECT_EQ(MeshBytes(shore->GetMesh()), foam);
    EXPECT_EQ(Water()->GetWaterLevel(), tcWaterModule::kDefaultWaterLevel);
  }

  // A version-6 entry written here by hand: no foam, level 777.
  std::vector<u8> fixture = Entry(6, {{0}, {0}}, 777);
  fixture.insert(fixture.begin() + 4, 1);
  LoadWater(*Water(), fixture);
  EXPECT_EQ(shore->GetMesh(), nullptr);
  EXPECT_EQ(Water()->GetWaterLevel(), 777);
}

}  // namespace

namespace {

TEST_F(WaterDraw, TheWaterLoaderStaysOffWhileTheWaterIsReduced) {
  shdFXWaterLoader loader(m_engine->GetStateCache());
  ASSERT_TRUE(Water()->IsReducedWater());
  loader.Enable();
  EXPECT_FALSE(loader.IsEnabled());
  EXPECT_EQ(loader.Load("Lake##WATER", false, nullptr), nullptr);
}

}  // namespace

namespace {

TEST(tcWater, WaveMatricesAndTheSumQuadsCoordinates) {
  // At s = 0.5: A moves by (0.55, 0.1); B moves u by 0.5 and mirrors it.
  kmMatrix4 a, b;
  tcWaterModule::WaveMatrices(0.5, a, b);
  const f32 half = 0.5f / 256.f;
  f32 corners[4][2];
  fxWaterHeightSum::CornerCoordinates(256, 256, a, corners);
  const f32 wantA[4][2] = {{half + 0.55f, half + 0.1f},
                           {1.f + half + 0.55f, half + 0.1f},
                           {1.f + half + 0.55f, 1.f + half + 0.1f},
                           {half + 0.55f, 1.f + half + 0.1f}};
  fxWaterHeightSum::CornerCoordinates(256, 256, b, corners + 0);
  const f32 wantB[4][2] = {{-(half + 0.5f), half},
                           {-(1.f + half + 0.5f), half},
                           {-(1.f + half + 0.5f), 1.f + half},
                           {-(half + 0.5f), 1.f + half}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i][0], wantB[i][0]) << i;
    EXPECT_FLOAT_EQ(corners[i][1], wantB[i][1]) << i;
  }
  fxWaterHeightSum::CornerCoordinates(256, 256, a, corners);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i][0], wantA[i][0]) << i;
    EXPECT_FLOAT_EQ(corners[i][1], wantA[i][1]) << i;
  }
  // The step is 0.05 a second of the engine clock.
  EXPECT_DOUBLE_EQ(1000.0 * tcWaterModule::kWaveTimeScale, 0.05);
}

// A TGA whose columns step through four grey levels, one per quarter.
constexpr u8 kQuarterGreys[4] = {0x10, 0x20, 0x40, 0x70};

void WriteQuarterTga(const std::string& path) {
  const int size = 64;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int g = kQuarterGreys[x / 16];
      pixels.push_back(Argb(255, g, g, g));
    }
  WriteTga32(path, size, size, pixels);
}

u32 TargetPixel(const fxRenderTargetPtr& target, u32 x, u32 y) {
  if (!target || !target->GetTexture() || !target->GetTexture()->GetTexture()) return 0;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(target->GetTexture()->GetTexture()->GetSurfaceLevel(0, &surface)) || !surface) return 0;
  u32 pixel = 0;
  std::memcpy(&pixel, plD3D9Surface::From(surface)->Span(x, y, 1), 4);
  surface->Release();
  return pixel;
}

class ShaderWaterDraw : public WaterDraw {
 protected:
  bool WithShaders() const override { return true; }
  void WriteData() override { WriteQuarterTga("Water_grayscale.tga"); }
  void TearDown() override {
    tcWaterModule::SetEnvironment({});
    WaterDraw::TearDown();
  }
};

// A uniform wave image gives a flat normal map; the sky cube is one colour.
class FlatWaterDraw : public ShaderWaterDraw {
 protected:
  void WriteData() override {
    WriteSolidTga("Water_grayscale.tga", 8, 0xFF808080u);
    for (const char* face : {"_rt", "_lf", "_bk", "_fr", "_up", "_dn"})
      WriteSolidTga(std::string("sky") + face + ".tga", 8, 0xFFE6CCB3u);
  }
};

TEST_F(ShaderWaterDraw, ThePathFollowsThePixelShaders) {
  ASSERT_NE(Water(), nullptr);
  EXPECT_FALSE(Water()->IsReducedWater());
  EXPECT_FALSE(tcWaterModule::ChooseReducedPath());
  ASSERT_NE(Water()->GetEffect(), nullptr);
  ID3DXEffect* fx = Water()->GetEffect()->GetEffect();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(Water()->GetEffect()->GetPassCount(), 1u);
  // The shader water's quad: 60 bytes a vertex, coordinates to 64 / 8.
  ASSERT_NE(Water()->GetSurface(), nullptr);
  EXPECT_EQ(Water()->GetSurface()->GetStride(), tcWaterModule::kShaderVertexBytes);
  const auto* v = static_cast<const f32*>(Water()->GetSurface()->Lock(0, 4, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v[15 + 13], 8.f);      // vertex 1 carries v = Height / 8
  EXPECT_FLOAT_EQ(v[15 * 2 + 12], 8.f);  // vertex 2: u = Width / 8
  EXPECT_FLOAT_EQ(v[6], 1.f);            // tangent (1, 0, 0)
  EXPECT_FLOAT_EQ(v[10], -1.f);          // binormal (0, -1, 0)
  Water()->GetSurface()->Unlock();
  // Three distinct wave targets of 256 x 256.
  const fxRenderTargetPtr targets[] = {Water()->GetWaveTarget(), Water()->GetSumTarget(), Water()->GetWaveNormalMap()};
  for (const auto& t : targets) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 256u);
  }
  EXPECT_NE(targets[0], targets[1]);
  EXPECT_NE(targets[1], targets[2]);
  EXPECT_NE(targets[0], targets[2]);
}

TEST(tcWater, ThePathIsReducedWithoutPixelShaders) {
  // No engine: no device to ask, so the reduced water.
  EXPECT_TRUE(tcWaterModule::ChooseReducedPath());
}

TEST_F(ShaderWaterDraw, TheWaveChainSumsTheShiftedAndMirroredWaves) {
  // At 5 s the step is 0.25: one copy moves by 0.275 in u, the other is
  // mirrored after moving by 0.25.
  const f64 s = 0.25;
  Water()->UpdateWaveNormals(5000.0);
  const auto grey = [](f64 u) { return kQuarterGreys[static_cast<int>(std::floor((u - std::floor(u)) * 4.0)) & 3]; };
  const auto nearStep = [](f64 u) {
    const f64 q = (u - std::floor(u)) * 4.0;
    // Within 6 texels of a quarter's edge, where the copy into the wave
    // target blends the greys.
    return std::fabs(q - std::round(q)) * 64.0 < 6.0;
  };
  int checked = 0;
  for (u32 x = 0; x < 256; x += 3) {
    const f64 u = (x + 0.5) / 256.0;
    const f64 u0 = u + 1.1 * s, u1 = -(u + s);
    if (nearStep(u0) || nearStep(u1)) continue;
    const int want = grey(u0) + grey(u1);
    const u32 got = TargetPixel(Water()->GetSumTarget(), x, 100);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(static_cast<int>((got >> shift) & 255), want, 2) << "column " << x;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  // Where the sum is flat, the normal map points straight up.
  bool sawFlat = false;
  for (u32 x = 0; x < 256 && !sawFlat; ++x) {
    const f64 u = (x + 0.5) / 256.0;
    if (nearStep(u + 1.1 * s) || nearStep(-(u + s))) continue;
    bool flat = true;
    for (int d = -8; d <= 8; ++d) {
      const f64 w = (x + d + 0.5) / 256.0;
      flat = flat && grey(w + 1.1 * s) + grey(-(w + s)) == grey(u + 1.1 * s) + grey(-(u + s));
    }
    if (!flat) continue;
    const u32 n = TargetPixel(Water()->GetWaveNormalMap(), x, 100);
    EXPECT_NEAR(static_cast<int>((n >> 16) & 255), 128, 2) << x;
    EXPECT_NEAR(static_cast<int>((n >> 8) & 255), 128, 2) << x;
    EXPECT_GT(static_cast<int>(n & 255), 192) << x;
    sawFlat = true;
  }
  EXPECT_TRUE(sawFlat);
}

// The shader water over the background: the water colour, turning to the
// mirrored sky the flatter the view, at alpha = colour alpha plus the sky's
// share. The test works it out from the camera.
TEST_F(FlatWaterDraw, TheSheetMixesItsColourWithTheMirroredSky) {
  krStringArray faces;
  for (const char* face : {"_rt", "_lf", "_bk", "_fr", "_up", "_dn"})
    faces.push_back(krString((std::string("sky") + face + ".tga").c_str()));
  static std::shared_ptr<kgTextureDx> sky;
  sky = m_engine->GetTextureCtrl()->LoadCubeTexture(faces, 1, false);
  ASSERT_NE(sky, nullptr);
  tcWaterEnvironment environment;
  environment.waterColour = [](f32 rgba[4]) {
    rgba[0] = 0.2f, rgba[1] = 0.4f, rgba[2] = 0.6f, rgba[3] = 0.5f;
    return true;
  };
  environment.skyTexture = [] { return sky; };
  tcWaterModule::SetEnvironment(environment);
  ASSERT_FALSE(Water()->IsReducedWater());
  Water()->UpdateWaveNormals(0.0);
  const u32 bumpTexel = TargetPixel(Water()->GetWaveNormalMap(), 40, 40);

  const f32 water[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  const f32 mirrored[3] = {0xE6 / 255.f, 0xCC / 255.f, 0xB3 / 255.f};
  const f32 background = 0x20 / 255.f;
  f32 n[3] = {2.f * ((bumpTexel >> 16) & 255) / 255.f - 1.f, -(2.f * ((bumpTexel >> 8) & 255) / 255.f - 1.f),
              2.f * (bumpTexel & 255) / 255.f - 1.f};
  const f32 nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (f32& c : n) c /= nl;
  // The field of view spans the width.
  const f32 tanHalf = std::tan(0.5f);
  for (int px : {400, 560, 720}) {  // the map ends near 730
    // The ray of the pixel in the camera looking straight down.
    const f32 sx = (static_cast<f32>(px) - 400.f) / 400.f * tanHalf;
    f32 d[3] = {sx, 0.f, -1.f};
    const f32 dl = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    for (f32& c : d) c /= dl;
    const f32 f = 1.f - std::fabs(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
    const f32 alpha = water[3] + (1.f - water[3]) * f;
    u32 want = 0;
    for (int k = 0; k < 3; ++k) {
      const f32 c = water[k] * (1.f - f) + mirrored[k] * f;
      want |= static_cast<u32>(std::lround((c * alpha + background * (1.f - alpha)) * 255.f)) << (16 - 8 * k);
    }
    const u32 got = DrawFromAbove(px, 300);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((want >> shift) & 255), 3)
          << "pixel " << px << std::hex << " got " << got << " want " << want;
  }
  sky.reset();
}

// The foam alone, lit from the water's side: twice the foam colour added
// with the square of the band's fade (one factor from the colour stage,
// one from the alpha), nothing on the land and beyond the band.
class FoamDraw : public WaterDraw {
 protected:
  void WriteData() override {
    WriteSolidTga("Foam.tga", 8, 0xFF646464u);
    WriteSolidTga("FoamAlpha.tga", 8, 0xFFFFFFFFu);
  }
};

TEST_F(FoamDraw, FoamFadesFromTheShoreOutwards) {
  tcHeightMap* heights = m_terrain.GetTerrainModule()->GetHeightMap();
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 32; i < 64; ++i) heights->SetRaw(i, j, 9125);
  m_terrain.OnHeightsChanged(32, 0, 63, 63);
  m_terrain.OnHeightStrokeEnded();
  tcWaterShore* shore = Water()->GetShore();
  ASSERT_NE(shore, nullptr);
  ASSERT_NE(shore->GetMesh(), nullptr);
  ASSERT_NE(shore->GetFoamTexture(), nullptr);
  const f32 shoreX = shore->GetNodes().front().crossing.x;
  for (const tcShoreNode& node : shore->GetNodes()) ASSERT_FLOAT_EQ(node.crossing.x, shoreX);

  // Looking straight down from 5000 above the foam, across the middle of
  // the straight shore.
  const f32 camX = shoreX + 400.f, camY = m_terrain.GetExtentY() * 0.5f, height = 5000.f;
  const f32 foamZ = m_terrain.GetWaterLevel() + 10.f;
  kgCamera camera;
  camera.m_view.SetLookAt(kmPnt3<float>(camX, camY, foamZ + height), kmPnt3<float>(camX, camY, 0.f),
                          kmPnt3<float>(0.f, 1.f, 0.f));
  camera.m_projection.SetPerspective(1.f, 800.f / 600.f, 100.f, 200000.f);
  m_engine->SetCamera(camera);
  IDirect3DDevice9* device = m_engine->GetDevice();
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f, 0);
  device->BeginScene();
  // At 10 s the light has turned half round: it shines from the water onto
  // the band, whose normals point out over the water.
  shore->Render(10000.0);
  device->EndScene();
  EXPECT_NEAR(tcWaterShore::LightDirection(10000.0).x, -1.f, 1e-5f);

  // The field of view spans the width.
  const f32 metresPerNdc = height * std::tan(0.5f);
  int inside = 0;
  for (int px = 0; px < 800; px += 5) {
    const f32 x = camX + (static_cast<f32>(px) - 400.f) / 400.f * metresPerNdc;
    const f32 along = (x - shoreX) / tcWaterShore::kBandWidth;
    // The band's edges, within a few pixels, are left out.
    if (std::fabs(along) < 0.05f || std::fabs(along - 1.f) < 0.05f) continue;
    const f32 fade = along > 0.f && along < 1.f ? 1.f - along : 0.f;
    inside += fade > 0.f;
    const int want = std::min(255, 0x20 + static_cast<int>(std::lround(200.f * fade * fade)));
    const u32 got = TestSupport::BackBufferRgb(device, px, 300);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), want, 8) << "pixel " << px << " fade " << fade;
  }
  EXPECT_GT(inside, 10);
  // The light is made once and kept.
  ASSERT_NE(shore->GetLight(), nullptr);
  const std::shared_ptr<lgtLight> light = shore->GetLight();
  shore->Render(0.0);
  EXPECT_EQ(shore->GetLight(), light);
}

TEST(tcWater, FoamLayersScrollSwayAndTheLightTurns) {
  kmMatrix4 l0, l1;
  tcWaterShore::FoamTransforms(0.0, l0, l1);
  EXPECT_FLOAT_EQ(l0.m[8], 0.f);
  EXPECT_FLOAT_EQ(l0.m[9], 0.5f * 0.75f - 0.5f);
  EXPECT_FLOAT_EQ(l1.m[0], -1.f);
  EXPECT_FLOAT_EQ(l1.m[9], 0.5f * 0.7f - 0.5f);
  // Layer 0 scrolls 0.2 widths a second; its sway repeats every 360 / 0.054
  // ms, layer 1's every 10 s.
  tcWaterShore::FoamTransforms(1000.0, l0, l1);
  EXPECT_FLOAT_EQ(l0.m[8], 0.2f);
  EXPECT_FLOAT_EQ(l1.m[8], 0.2f);
  kmMatrix4 a0, a1, b0, b1;
  tcWaterShore::FoamTransforms(1234.0, a0, a1);
  tcWaterShore::FoamTransforms(1234.0 + 360.0 / 0.054, b0, b1);
  EXPECT_NEAR(a0.m[9], b0.m[9], 1e-5f);
  tcWaterShore::FoamTransforms(1234.0 + 10000.0, b0, b1);
  EXPECT_NEAR(a1.m[9], b1.m[9], 1e-5f);
  // The light turns once in 20 s.
  EXPECT_NEAR(tcWaterShore::LightDirection(5000.0).y, 1.f, 1e-5f);
  EXPECT_NEAR(tcWaterShore::LightDirection(20000.0).x, 1.f, 1e-5f);
}

}  // namespace

namespace {

// The reflection the campaign map borrows is the wave normal map, rendered
// when asked: sloped where the quarter greys step, and only on the shader
// path.
TEST_F(ShaderWaterDraw, TheReflectionIsTheWaveNormalMapRenderedWhenAsked) {
  ASSERT_FALSE(Water()->IsReflectionUnavailable());
  Water()->RenderReflection();
  const std::shared_ptr<kgTextureDx> reflection = Water()->GetReflectionTexture();
  ASSERT_NE(reflection, nullptr);
  EXPECT_EQ(reflection.get(), Water()->GetWaveNormalMap()->GetTexture());
  // Flat between the steps, sloped on them: a map that was drawn.
  int flat = 0, sloped = 0;
  for (u32 x = 0; x < 256; ++x) {
    const int red = static_cast<int>((TargetPixel(Water()->GetWaveNormalMap(), x, 100) >> 16) & 255);
    ++(std::abs(red - 128) <= 2 ? flat : sloped);
  }
  EXPECT_GT(flat, 0);
  EXPECT_GT(sloped, 0);
}

TEST_F(WaterDraw, TheReducedWaterHasNoReflection) {
  EXPECT_TRUE(Water()->IsReflectionUnavailable());
  Water()->RenderReflection();
  EXPECT_EQ(Water()->GetReflectionTexture(), nullptr);
}

}  // namespace
