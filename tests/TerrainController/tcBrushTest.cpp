// The terrain brushes: the brush file, footprints, height profiles, the
// painting brushes, size levels, the outline, and a stroke of the mouse
// across the ground.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../FrameworkBase/wdTestWorld.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldHooks.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::LogCapture;

class Brushes : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    AddFile("ZEVBrush.ini", TestSupport::ReadFile(WENDREL_SAMPLE_DATA "/ZEVBrush.ini"));
    AddFile("ForestSet0.ini", TestSupport::ReadFile(WENDREL_SAMPLE_DATA "/Terrain/ForestSet0.ini"));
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
  void Ignite(u32 side = 64) {
    m_terrain.m_vIgnite("");
    m_ignited = true;
    m_terrain.ResetTerrainSize(side);
    m_terrain.m_bPostIgnite();
    Module().ReloadBrushes(true);
  }
  tcBrushModule& Module() { return *m_terrain.GetBrushModule(); }
  tcHeightMap& Heights() { return *m_terrain.GetTerrainModule()->GetHeightMap(); }
  tcSoilMap& Soils() { return *m_terrain.GetTerrainModule()->GetSoilMap(); }
  // The brush of the type, its footprint centred on sample (i, j).
  tcBrush& Place(u32 type, f32 i, f32 j) {
    Module().SelectBrush(type);
    Module().SetActive(true);
    Module().SetPosition(i * 800.f, j * 800.f);
    Module().SetPosition(i * 800.f, j * 800.f);
    Module().m_vProcess();
    return *Module().GetActiveBrush();
  }

  // The current camera, straight above the map's centre, 60 samples across
  // an 800 x 600 view.
  bool LookStraightDown() {
    genCameraModule* cameras = genGeneralController::GetCameraModule();
    genCameraNode* node = cameras ? cameras->GetCurrentCamera() : nullptr;
    if (!node) return false;
    kgCamera& camera = node->GetEngineCamera();
    camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
    camera.m_bOrthographic = true;
    camera.m_orthoSize = 60 * 800.f;
    camera.m_aspect = 800.f / 600.f;
    camera.m_near = 100.f;
    camera.m_far = 100000.f;
    node->SetPosition(kmPnt3<f32>(32 * 800.f, 32 * 800.f, 60000.f), 1);
    node->SetTarget(kmPnt3<f32>(32 * 800.f, 32 * 800.f, 0.f), 1);
    node->ApplyToEngineCamera();
    return true;
  }

  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  tcTerrainController m_terrain;
  bool m_ignited = false;
};

// The brushes driven by the mouse: the general controller's camera straight
// above the map and its event module, a clock the test moves.
class BrushStrokes : public Brushes {
 protected:
  void SetUp() override {
    Brushes::SetUp();
    m_general.m_vIgnite("");
    ASSERT_TRUE(Start());
    Ignite();
    ASSERT_TRUE(LookStraightDown());
  }
  void TearDown() override {
    m_general.m_vKill();
    Brushes::TearDown();
  }

  kgFakeClock m_clock;
  genGeneralController m_general;
};

// While the passage brush is held, the wall feeling is refreshed at most
// once a second, and only after the ground changed.
TEST_F(BrushStrokes, ThePassageBrushRefreshesTheWallFeelingOnceASecond) {
  wdTest::TestWorld world;
  world.m_vIgnite();
  i32 refreshes = 0;
  world.SetHook(wdWorldHook::WallFeelingChanged, nullptr, [&](const wdHookArgs&) { return ++refreshes > 0; });
  const u32 passage = 57;
  m_clock.SetTime(0);
  Place(passage, 20.f, 20.f);
  m_clock.SetTime(500);
  Heights().Stamp();
  Module().m_vProcess();
  EXPECT_EQ(refreshes, 0) << "within the second";
  m_clock.SetTime(1100);
  Module().m_vProcess();
  EXPECT_EQ(refreshes, 1);
  m_clock.SetTime(2200);
  Module().m_vProcess();
  EXPECT_EQ(refreshes, 1) << "the ground has not changed since";
  Heights().Stamp();
  m_clock.SetTime(3300);
  Place(0, 20.f, 20.f);
  EXPECT_EQ(refreshes, 1) << "another brush";
  world.m_vKill();
}

TEST_F(Brushes, TheBrushFileGivesFiftyNineBrushesOfTheirKinds) {
  Ignite();
  const std::vector<std::pair<u32, i32>> ranges = {
      {21, tcBRUSH_HEIGHT},  {27, tcBRUSH_SOIL},         {51, tcBRUSH_TREE},   {55, tcBRUSH_TOOL},
      {56, tcBRUSH_TEXTURE}, {57, tcBRUSH_CLEAR_FOREST}, {59, tcBRUSH_PASSAGE}};
  u32 type = 0;
  for (const auto& [end, kind] : ranges)
    for (; type < end; ++type) {
      ASSERT_NE(Module().GetBrush(type), nullptr);
      EXPECT_EQ(Module().GetBrush(type)->GetKind(), kind) << type;
    }
  EXPECT_EQ(Module().GetBrush(59), nullptr);
  krString name("kept");
  tcBrushModule::GetBrushTypeName(58, name);
  EXPECT_STREQ(name.GetText(), "BRUSH_PASSAGE_YES");
  tcBrushModule::GetBrushTypeName(59, name);
  EXPECT_STREQ(name.GetText(), "BRUSH_PASSAGE_YES");
  // Names, sizes and the tool brushes' parts from the file.
  EXPECT_STREQ(Module().GetBrush(13)->GetName().GetText(), "Smooth");
  EXPECT_EQ(Module().GetBrush(6)->GetBaseSize(), 24000.f);
  EXPECT_EQ(Module().FindBrushByName("smooth", 0), Module().GetBrush(13));
  EXPECT_EQ(Module().FindBrushByName("Rock", 1), Module().GetBrush(24));
  EXPECT_EQ(Module().FindBrushByName("Rock", 0), nullptr);
  EXPECT_EQ(Module().FindBrushByName("Hill", 2), nullptr);
  auto* tool = static_cast<tcToolBrush*>(Module().GetBrush(51));
  EXPECT_EQ(tool->GetHeightBrush(), Module().GetBrush(3));
  EXPECT_EQ(tool->GetSoilBrush(), Module().GetBrush(24));
  // A forest set the table does not know is reported by name.
  LogCapture log({krLOG_FAILED});
  Module().SetForestSet(2);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't open file <ForestSet2.ini>"));
}

TEST_F(Brushes, FootprintCoversTheSquareAndOrientedBrushesNeedAStroke) {
  Ignite();
  tcBrush& hill = Place(3, 20.f, 30.f);  // 8000 x 1.3333 (level 2)
  EXPECT_NEAR(hill.GetSize(), 8000.f * (2.f * 5.f / 12.f + 0.5f), 0.01f);
  const f32 half = hill.GetSize() / 2.f;
  EXPECT_EQ(hill.GetCellMin()[0], static_cast<i32>((16000.f - half) / 800.f));
  EXPECT_EQ(hill.GetCellMax()[0], static_cast<i32>((16000.f + half) / 800.f) + 1);
  EXPECT_EQ(hill.GetCellMin()[1], static_cast<i32>((24000.f - half) / 800.f));
  f32 u, v;
  hill.FootprintUV(16000.f, 24000.f, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
  // At the map's corner the rectangle stops at the map.
  Place(6, 0.f, 0.f);
  EXPECT_EQ(Module().GetActiveBrush()->GetCellMin()[0], 0);
  Place(6, 63.f, 63.f);
  EXPECT_EQ(Module().GetActiveBrush()->GetCellMax()[1], 63);
  // An oriented brush that did not move has no square: nothing changes.
  AddFile("ZEVBrush.ini", "[BRUSH_HEIGHT_HILL4]\nAxisAligned = 0\nBrushSize = 8000\n");
  Module().ReloadBrushes(true);
  tcBrush& oriented = Place(3, 20.f, 30.f);
  const std::vector<u16> before(Heights().Heights().Data(), Heights().Heights().Data() + 64 * 64);
  oriented.Apply();
  EXPECT_EQ(std::vector<u16>(Heights().Heights().Data(), Heights().Heights().Data() + 64 * 64), before);
}

TEST_F(Brushes, HeightProfilesArithmetic) {
  Ignite();
  tcBrush& brush = *Module().GetBrush(0);
  auto step = [&](u32 type, u16 h, f32 u, f32 v, f32 rate = 0.016f) {
    const tcProfileArgs a{800.f, 1600.f, u, v, rate, h, 1, 2};
    return tcHeightBrush::ProfileOf(type)(a, brush);
  };
  struct Case {
    const char* what;
    u32 type;
    u16 h;
    f32 u, v;
    u16 want;
  };
  const f32 dOff = 0.5f + 0.3f;  // d = 0.3, d2 = 0.09
  for (const Case& c : {
           Case{"dome centre", 0, 16384, 0.5f, 0.5f, 16384 + 80},
           Case{"dome off centre", 0, 16384, dOff, 0.5f, static_cast<u16>(16384 + std::trunc(0.16f * 0.016f * 20000))},
           Case{"dome outside the disc", 0, 16384, 0.95f, 0.95f, 16384},
           Case{"dome cap", 0, 65500, 0.5f, 0.5f, 65535},
           Case{"cone", 1, 1000, dOff, 0.5f, static_cast<u16>(1000 + std::trunc(0.2f * 0.016f * 20000))},
           Case{"steep cone", 2, 1000, 0.5f, 0.5f, static_cast<u16>(1000 + std::trunc(0.71f * 0.016f * 20000))},
           Case{"valley", 7, 16384, 0.5f, 0.5f, 16384 - 80},
           Case{"valley floor", 7, 10, 0.5f, 0.5f, 0},
       }) {
    EXPECT_EQ(step(c.type, c.h, c.u, c.v), c.want) << c.what;
  }
  // Level: e = 2 cos(0) - 1 = 1 at the centre, 48 steps at rate 0.016; a
  // target between h and the next step stops exactly on it.
  Module().SetLevelTarget(1000 * 0.25f);
  EXPECT_EQ(step(11, 2000, 0.5f, 0.5f), 2000 - 48);
  EXPECT_EQ(step(11, 1020, 0.5f, 0.5f), 1000);
  EXPECT_EQ(step(11, 980, 0.5f, 0.5f), 1000);
  EXPECT_EQ(step(11, 500, 0.5f, 0.5f), 548);
  // Smooth: towards the mean of the eight neighbours (sample (1, 2)).
  for (i32 dj = -1; dj <= 1; ++dj)
    for (i32 di = -1; di <= 1; ++di) Heights().SetRaw(1 + di, 2 + dj, di || dj ? 1800 : 1000);
  EXPECT_EQ(step(13, 1000, 0.5f, 0.5f, 0.5f), 1400);
  EXPECT_EQ(step(13, 1000, 0.5f, 0.5f, 5.f), 5000);  // overshoots, still a height
  // Noise: one draw per anti-diagonal, from a generator of its own.
  plCrt::Srand(77);
  const int expected = (plCrt::Srand(77), plCrt::Rand());
  plCrt::Srand(77);
  const u16 a = step(15, 30000, 0.5f, 0.5f, 1.f);
  EXPECT_EQ(plCrt::Rand(), expected) << "the shared generator keeps its sequence";
  u32 state = 3;  // (800 + 1600) / 800
  state = state * 214013u + 2531011u;
  const f32 r = static_cast<f32>((state >> 16) & 0x7FFF);
  EXPECT_EQ(a, static_cast<u16>(30000 + std::trunc((r / 32767.f - 0.5f) * 2.f * 2000.f)));
}

TEST_F(Brushes, ImageStampsAndRefusedImages) {
  kgFakeClock clock;
  genGeneralController general;
  general.m_vIgnite("");
  Ignite();
  // A 2 x 2 grey image: 10, 20 / 30, 40, stamped with offset 5 and scale 2.
  std::string tga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20};
  tga += std::string{10, 20, 30, 40};
  AddFile("stamp.tga", tga);
  AddFile("ZEVBrush.ini",
          "[BRUSH_HEIGHT_HILL1]\nUseImage = stamp.tga\nImageZDecal = 5\nImageZScale = 200\nBrushSize = 8000\n"
          "[BRUSH_HEIGHT_HILL2]\nUseImage = stamp.tga\nImageAbsolute = 1\nImageAbsoluteSize = 1600\nBrushSize = 8000\n"
          "[BRUSH_HEIGHT_HILL3]\nUseImage = huge.tga\n");
  std::string huge = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x6A, 0x60, 0x6A, 8, 0x20};
  AddFile("huge.tga", huge + std::string(64, 1));
  Module().ReloadBrushes(true);
  auto* stamp = static_cast<tcHeightBrush*>(Module().GetBrush(0));
  ASSERT_NE(stamp->GetImage(), nullptr);
  EXPECT_EQ(stamp->GetImage()->values, (std::vector<u16>{2005, 4005, 6005, 8005}));
  EXPECT_TRUE(static_cast<tcHeightBrush*>(Module().GetBrush(1))->IsImageAbsolute());
  // An image of 27,232 x 27,232 pixels is refused: the brush keeps its
  // profile.
  EXPECT_EQ(static_cast<tcHeightBrush*>(Module().GetBrush(2))->GetImage(), nullptr);
  EXPECT_EQ(static_cast<tcHeightBrush*>(Module().GetBrush(2))->GetProfile(), tcHeightBrush::ProfileOf(2));

  // One 16 ms step of each. The stamp's centre (u = v = 0.5) reads column
  // and row trunc(0.5 x 1) = 0: h += trunc(e x 2005 x 0.016) with e = 1.
  // The absolute image at sample (20, 20) = (16000, 16000), S = 1600: fmod
  // gives 0, texel (0, 0) = 10; at the centre 1 - 2d = 1:
  // h += trunc((10 - h) x 0.016).
  genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  clock.SetTime(1000);
  chrono->m_vProcess();
  clock.SetTime(1016);
  chrono->m_vProcess();
  ASSERT_EQ(Module().GetFrameTime(), 16.f);
  Heights().SetRaw(20, 20, 1000);
  Place(0, 20.f, 20.f).Apply();
  EXPECT_EQ(Heights().GetRaw(20, 20), 1000 + static_cast<i32>(2005 * 0.016f));
  Heights().SetRaw(20, 20, 1000);
  Place(1, 20.f, 20.f).Apply();
  EXPECT_EQ(Heights().GetRaw(20, 20), 1000 + static_cast<i32>((10.f - 1000.f) * 0.016f));
  general.m_vKill();
}

TEST_F(Brushes, SoilTextureAndPassageBrushes) {
  Ignite();
  // Rock paints the class; a later poor soil brush paints the soil under it.
  Place(24, 20.f, 20.f).Apply();
  EXPECT_EQ(Soils().Classes().At(20, 20), tcGROUND_ROCK);
  EXPECT_EQ(Soils().Soils().At(20, 20), tcGROUND_POOR);
  EXPECT_EQ(Soils().Classes().At(40, 40), tcGROUND_NONE);
  Soils().Variants().At(30, 30) = 5;
  Place(23, 30.f, 30.f).Apply();  // rich soil where the class is 0: the variant stays
  EXPECT_EQ(Soils().Soils().At(30, 30), tcGROUND_RICH);
  EXPECT_EQ(Soils().Variants().At(30, 30), 5);
  // Texture: only the target's samples get pair 1, bit 1.
  auto& texture = static_cast<tcTextureBrush&>(*Module().GetBrush(55));
  texture.SetTarget(tcGROUND_RICH, 1, 1, false);
  Place(55, 30.f, 30.f).Apply();
  EXPECT_EQ(Soils().Variants().At(30, 30), 3);
  EXPECT_EQ(Soils().Variants().At(20, 20), 0);  // rock
  // Passage: impassable in the disc only.
  Place(57, 10.f, 50.f).Apply();
  EXPECT_EQ(Heights().Passage().At(10, 50), tcPASSAGE_IMPASSABLE);
  EXPECT_EQ(Heights().Passage().At(40, 50), tcPASSAGE_NONE);
}

// A brush dragged off the map's edge: where its disc still covers the map
// it changes those samples only, and wholly outside (or far away) it
// changes nothing, whatever the brush.
TEST_F(Brushes, ABrushOffTheMapEdgeChangesOnlyTheSamplesItCovers) {
  kgFakeClock clock;
  genGeneralController general;
  general.m_vIgnite("");
  Ignite();
  genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  clock.SetTime(1000);
  chrono->m_vProcess();
  clock.SetTime(1100);
  chrono->m_vProcess();
  auto& texture = static_cast<tcTextureBrush&>(*Module().GetBrush(55));
  texture.SetTarget(tcGROUND_POOR, 1, 1, false);  // the fresh map's soil
  // (The texture brush goes first: it paints only the soil it targets.)
  // The map as one string of its heights, soils, classes, variants and
  // passage flags, and the samples where two such strings differ.
  auto snapshot = [&] {
    std::vector<u32> all;
    for (u32 j = 0; j < 64; ++j)
      for (u32 i = 0; i < 64; ++i)
        all.push_back(Heights().GetRaw(i, j) | Soils().Soils().At(i, j) << 16 | Soils().Classes().At(i, j) << 20 |
                      Soils().Variants().At(i, j) << 24 | static_cast<u32>(Heights().Passage().At(i, j)) << 28);
    return all;
  };
  const struct {
    u32 type;
    const char* what;
  } brushes[] = {{55, "texture"},   {0, "hill"},  {7, "valley"}, {11, "level"},
                 {23, "rich soil"}, {24, "rock"}, {51, "tool"},  {57, "no passage"}};
  const struct {
    f32 i, j;
    bool touches;
  } spots[] = {{-1.f, -1.f, true},    {64.5f, 30.f, true},      {30.f, 65.f, true},      {-40.f, 20.f, false},
               {200.f, 200.f, false}, {-1.0e7f, 1.0e7f, false}, {3.0e9f, -3.0e9f, false}};
  Module().SetLevelTarget(50000.f);
  for (const auto& b : brushes)
    for (const auto& at : spots) {
      const std::vector<u32> before = snapshot();
      tcBrush& brush = Place(b.type, at.i, at.j);
      brush.Apply();
      const std::vector<u32> after = snapshot();
      const f32 reach = brush.GetSize() * 0.7072f + 800.f;  // the square's half diagonal and a sample
      u32 changed = 0;
      for (u32 k = 0; k < after.size(); ++k) {
        if (after[k] == before[k]) continue;
        ++changed;
        const f32 dx = static_cast<f32>(k % 64) - at.i, dy = static_cast<f32>(k / 64) - at.j;
        EXPECT_LE(std::hypot(dx, dy) * 800.f, reach)
            << b.what << " at " << at.i << "," << at.j << ": " << k % 64 << "," << k / 64;
      }
      if (at.touches) {
        EXPECT_GT(changed, 0u) << b.what << " at " << at.i << "," << at.j;
      } else {
        EXPECT_EQ(changed, 0u) << b.what << " at " << at.i << "," << at.j;
      }
    }
  general.m_vKill();
}

TEST_F(Brushes, SizeLevelsAndOutline) {
  Ignite();
  Place(0, 0.f, 0.f);
  std::vector<f32> scales;
  for (int i = 0; i < 8; ++i) {
    Module().ChangeSizeLevel(1);
    scales.push_back(Module().GetActiveBrush()->GetSizeScale());
  }
  EXPECT_EQ(Module().GetSizeLevel(), 6);
  EXPECT_FLOAT_EQ(scales.back(), 3.f);
  EXPECT_FLOAT_EQ(scales[0], 1.75f);
  for (int i = 0; i < 8; ++i) Module().ChangeSizeLevel(-1);
  EXPECT_EQ(Module().GetSizeLevel(), 0);
  EXPECT_FLOAT_EQ(Module().GetActiveBrush()->GetSizeScale(), 0.5f);
  Module().SetActive(false);
  Module().ChangeSizeLevel(1);
  EXPECT_EQ(Module().GetSizeLevel(), 0) << "only while the tool is on";
  // The outline at the corner: 200 points on the ground, 50 above it,
  // flattened against the map's edges; the last closes the loop.
  Module().SetActive(true);
  Module().m_vProcess();
  Module().m_vPrepareRender();
  const std::vector<f32>& o = Module().GetOutline();
  ASSERT_EQ(o.size(), 600u);
  for (u32 i = 0; i < 200; ++i) {
    EXPECT_GE(o[i * 3], 0.f);
    EXPECT_GE(o[i * 3 + 1], 0.f);
    EXPECT_EQ(o[i * 3 + 2], 4096.f + 50.f);
  }
  EXPECT_NEAR(o[0], o[597], 1e-2f);
  EXPECT_NEAR(o[1], o[598], 1e-2f);
}

// The active brush is drawn as its indicator cube (filled and outlined)
// and its outline strip.
TEST_F(Brushes, RenderDrawsTheIndicatorCubeAndTheOutline) {
  ASSERT_TRUE(Start());
  Ignite();
  Place(0, 32.f, 32.f);
  Module().m_vPrepareRender();
  ASSERT_EQ(Device()->BeginScene(), D3D_OK);
  const size_t before = Device()->FrameDrawCalls().size();
  Module().m_vRender();
  Device()->EndScene();
  const std::vector<plD3D9DrawCall>& calls = Device()->FrameDrawCalls();
  u32 cubeFaces = 0, strips = 0;
  for (size_t i = before; i < calls.size(); ++i) {
    if (calls[i].type == D3DPT_TRIANGLELIST && calls[i].primitiveCount == 12) ++cubeFaces;
    if (calls[i].type == D3DPT_LINESTRIP && calls[i].primitiveCount == 199) ++strips;
  }
  EXPECT_EQ(cubeFaces, 1u);
  EXPECT_EQ(strips, 1u);
}

// A stroke with the hill brush: the mouse moves over the ground seen from
// above, the button is held for a few frames of 16 ms, and the heights rise
// inside the brush's disc along the path, and only there.
TEST_F(BrushStrokes, DragWithTheHeightBrushRaisesTheGroundWhereItPassed) {
  // The ground under a pixel, as the selection and placement pick it.
  kmPnt3<f32> under;
  ASSERT_TRUE(m_terrain.GetTerrainModule()->PickFromScreen(400, 300, under));
  EXPECT_NEAR(under.x, 32 * 800.f, 100.f);
  EXPECT_NEAR(under.y, 32 * 800.f, 100.f);
  EXPECT_NEAR(under.z, Heights().GetSample(32, 32) * 0.25f, 2.f);
  const f32 centreX = under.x;
  ASSERT_TRUE(m_terrain.GetTerrainModule()->PickFromScreen(500, 300, under));
  EXPECT_GT(under.x, centreX + 5 * 800.f) << "a pixel to the right is further east";
  EXPECT_NEAR(under.y, 32 * 800.f, 100.f);
  // Without a hit nothing is painted.
  Module().SelectBrush(0);
  Module().SetActive(true);
  Module().MousePaint();
  EXPECT_FALSE(Module().IsPainting());
  genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  ASSERT_NE(chrono, nullptr);
  Module().SelectBrush(0);  // 4000 wide at level 2: 5333
  Module().SetActive(true);
  const std::vector<u16> before(Heights().Heights().Data(), Heights().Heights().Data() + 64 * 64);
  i64 now = 1000;
  m_clock.SetTime(now);
  chrono->m_vProcess();
  // From pixel (300, 300) to (500, 300): world x from 32 - 10 to 32 + 10 samples.
  std::vector<kmPnt2<f32>> centres;
  // The actions bound as the editor panel binds them, the events fired as
  // the input callbacks fire them.
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  ASSERT_NE(events, nullptr);
  events->BindAction("tcBrushModule::MouseMove", genEVT_MOVE, genMOD_NONE);
  events->BindAction("tcBrushModule::MousePaint", genEVT_CLICREPEATLEFT, genMOD_NONE);
  // The territories are told of every rectangle of samples a paint changed.
  static std::vector<std::array<i32, 4>> refreshed;
  refreshed.clear();
  tcBrushModule::SetTerritoryHeightRefresh([](i32 x0, i32 y0, i32 x1, i32 y1) {
    refreshed.push_back({x0, y0, x1, y1});
  });
  for (i32 px = 300; px <= 500; px += 20) {
    now += 16;
    m_clock.SetTime(now);
    chrono->m_vProcess();
    const i32 at[2] = {px, 300};
    events->FireEventAt(genEVT_MOVE, at);
    ASSERT_TRUE(Module().HasHit());
    centres.push_back(Module().GetPosition());
    Module().m_vProcess();
    events->FireEventAt(genEVT_CLICREPEATLEFT, at);
  }
  Module().MouseClickUpLeft();
  const f32 reach = 5334.f / 2.f;
  u32 raised = 0;
  for (u32 j = 0; j < 64; ++j)
    for (u32 i = 0; i < 64; ++i) {
      bool near = false;
      for (const kmPnt2<f32>& c : centres) near = near || std::hypot(i * 800.f - c.x, j * 800.f - c.y) <= reach + 800.f;
      const u16 h = Heights().GetRaw(i, j), was = before[j * 64 + i];
      if (!near) {
        EXPECT_EQ(h, was) << i << "," << j;
      }
      raised += h > was;
    }
  EXPECT_GT(raised, 60u);
  EXPECT_GT(Heights().GetRaw(32, 32), before[32 * 64 + 32]);
  tcBrushModule::SetTerritoryHeightRefresh(nullptr);
  ASSERT_EQ(refreshed.size(), centres.size());
  for (size_t k = 0; k < centres.size(); ++k) {
    const f32 x = centres[k].x / 800.f, y = centres[k].y / 800.f;
    EXPECT_TRUE(refreshed[k][0] <= x && x <= refreshed[k][2] && refreshed[k][1] <= y && y <= refreshed[k][3]) << k;
  }
  // Restoring the default bindings through its action drops the brush too.
  events->BindKeyAction("ResetEventDefault", 'R', genEVT_KEYDOWN, genMOD_NONE);
  Module().SetActive(true);
  events->KeyEvent('R', true);
  events->KeyEvent('R', false);
  EXPECT_EQ(Module().GetActiveBrush(), nullptr);
  EXPECT_FALSE(Module().IsActive());
  EXPECT_FALSE(Module().IsPainting());
  EXPECT_LT(events->GetActiveCode(genEventEvt::Code(genEVT_MOVE, 0, genMOD_NONE)), 0);
}

// The editor's events come before the frame's processing: the first paint
// of a stroke follows the move that started it at once. It lands under the
// mouse, whatever footprint the brush had before (a new brush's lies at the
// map's corner), and only there.
TEST_F(BrushStrokes, TheFirstPaintOfAStrokeLandsUnderTheMouse) {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  ASSERT_NE(events, nullptr);
  events->BindAction("tcBrushModule::MouseMove", genEVT_MOVE, genMOD_NONE);
  events->BindAction("tcBrushModule::MousePaint", genEVT_CLICREPEATLEFT, genMOD_NONE);
  const u32 rich = 23;  // BRUSH_SOIL_TYPE_RICH, 8000 wide
  ASSERT_EQ(Module().GetBrush(rich)->GetKind(), tcBRUSH_SOIL);
  for (const i32 px : {400, 500}) {
    SCOPED_TRACE(px);
    Soils().Soils().Fill(tcGROUND_POOR);
    Module().SelectBrush(rich);
    Module().SetActive(true);
    const i32 at[2] = {px, 300};
    events->FireEventAt(genEVT_MOVE, at);
    events->FireEventAt(genEVT_CLICREPEATLEFT, at);
    ASSERT_TRUE(Module().HasHit());
    const kmPnt2<f32> centre = Module().GetPosition();
    const f32 radius = Module().GetActiveBrush()->GetSize() / 2.f;
    u32 painted = 0;
    for (u32 j = 0; j < 64; ++j)
      for (u32 i = 0; i < 64; ++i) {
        const f32 d = std::hypot(i * 800.f - centre.x, j * 800.f - centre.y);
        const u8 soil = Soils().Soils().At(i, j);
        if (d > radius + 1.f) {
          EXPECT_EQ(soil, tcGROUND_POOR) << i << "," << j;
        } else if (d < radius - 1.f) {
          EXPECT_EQ(soil, tcGROUND_RICH) << i << "," << j;
        }
        painted += soil == tcGROUND_RICH;
      }
    EXPECT_GT(painted, 20u);
    Module().MouseClickUpLeft();
    Module().m_vProcess();
  }
}

// Forests stand in for the entity layer's: two prototypes by name, planted
// trees and the spacing and clearing requests recorded.
struct FakeForests {
  struct Tree {
    const void* prototype;
    f32 x, y, z, angle;
  };
  static inline FakeForests* s_current = nullptr;
  std::vector<i32> pineGrounds;  // the ground kinds a pine refuses
  f32 floatingWidth = 1000.f;
  std::vector<Tree> planted;
  u32 roomAsked = 0;
  bool room = true;
  f32 builtWestOf = -1.f;  // buildings stand on the ground west of this x
  f32 clearRadius = 0.f;
  // The kinds previewed (null: preview cleared) and where the preview went.
  std::vector<Tree> previews, moves;
  // Prototypes are the addresses of these.
  static inline const char kOak = 0, kPine = 0, kReed = 0;

  FakeForests() {
    s_current = this;
    tcForestServices services;
    services.findPrototype = [](const char* name) -> const void* {
      const std::string n(name);
      return n == "oak" ? &kOak : n == "pine" ? &kPine : n == "reed" ? &kReed : nullptr;
    };
    services.footprintSize = [](const void* p) { return p == &kReed ? s_current->floatingWidth : 2000.f; };
    services.floats = [](const void* p) { return p == &kReed; };
    services.excludedGrounds = [](const void* p) -> const std::vector<i32>* {
      return p == &kPine ? &s_current->pineGrounds : nullptr;
    };
    services.hasRoomFor = [](f32, f32, f32) { return ++s_current->roomAsked, s_current->room; };
    services.builtOn = [](f32 x, f32, f32 radius) { return x - radius < s_current->builtWestOf; };
    services.plant = [](const void* p, f32 x, f32 y, f32 z, f32 angle) {
      s_current->planted.push_back(Tree{p, x, y, z, angle});
      return true;
    };
    services.clear = [](f32 x, f32 y, f32 radius, const std::function<void(f32, f32)>& removed) {
      s_current->clearRadius = radius;
      removed(x, y);
    };
    services.preview = [](const void* p, f32 x, f32 y, f32 z) { s_current->previews.push_back(Tree{p, x, y, z, 0.f}); };
    services.movePreview = [](f32 x, f32 y, f32 z) { s_current->moves.push_back(Tree{nullptr, x, y, z, 0.f}); };
    tcBrushModule::SetForestServices(services);
  }
  ~FakeForests() {
    tcBrushModule::SetForestServices(tcForestServices());
    s_current = nullptr;
  }
};

// The tree lists name prototypes through the services: unknown names are
// left out and the list ends at the first missing key; without services
// they stay empty and a stroke plants nothing.
TEST_F(Brushes, TreeListsResolveTheirNamesThroughTheForests) {
  AddFile("Trees.ini",
          "[BRUSH_FOREST1]\nTree0 = oak\nTree1 = birch\nTree2 = pine\nTree4 = oak\n"
          "[BRUSH_FOREST2]\nTree1 = oak\n");
  m_global.LoadFromText(krString("[BRUSH_FOREST_SETS]\nSet0 = Trees.ini\n"), false);
  Ignite();
  auto& forest1 = static_cast<tcTreeBrush&>(*Module().GetBrush(27));
  auto& forest2 = static_cast<tcTreeBrush&>(*Module().GetBrush(28));
  EXPECT_EQ(forest1.GetPrototypeCount(), 0u);
  Module().TreeAccumulator() = 3.5f;
  Place(27, 32.f, 32.f).Apply();
  EXPECT_EQ(Module().TreeAccumulator(), 0.f);

  FakeForests forests;
  Module().ReloadTreeLists();
  ASSERT_EQ(forest1.GetPrototypeCount(), 2u);
  EXPECT_EQ(forest1.GetCurrentPrototype(), &FakeForests::kOak);
  forest1.NextPrototype(true);
  EXPECT_EQ(forest1.GetCurrentPrototype(), &FakeForests::kPine);
  forest1.NextPrototype(true);
  EXPECT_EQ(forest1.GetCurrentPrototype(), &FakeForests::kOak);
  forest1.NextPrototype(false);
  EXPECT_EQ(forest1.GetCurrentPrototype(), &FakeForests::kPine);
  EXPECT_EQ(forest2.GetPrototypeCount(), 0u) << "Tree0 missing ends the list";
  EXPECT_FALSE(forests.planted.size());
}

// A paint step plants the whole trees the strokes have gathered, at random
// points of the brush's disc on the ground (or the water for a floating
// kind), turned at random; refused spots and forbidden grounds cost an
// attempt each, 50 at most. A shift click plants the current kind at the
// centre; the clear-forest brush clears its disc.
TEST_F(Brushes, TreeBrushesPlantGatheredTreesInTheirDisc) {
  AddFile("Trees.ini",
          "[BRUSH_FOREST1]\nTree0 = oak\nTree1 = pine\n"
          "[BRUSH_FOREST2]\nTree0 = pine\n"
          "[BRUSH_VEGETATION1]\nTree0 = reed\n");
  m_global.LoadFromText(krString("[BRUSH_FOREST_SETS]\nSet0 = Trees.ini\n"), false);
  FakeForests forests;
  Ignite();
  Module().ReloadTreeLists();
  plCrt::Srand(7);
  tcBrush& brush = Place(27, 32.f, 32.f);
  Module().TreeAccumulator() = 0.5f;
  brush.Apply();
  EXPECT_TRUE(forests.planted.empty()) << "no whole tree gathered yet";
  EXPECT_EQ(Module().TreeAccumulator(), 0.5f);
  Module().TreeAccumulator() = 6.9f;
  brush.Apply();
  ASSERT_EQ(forests.planted.size(), 6u);
  EXPECT_EQ(Module().TreeAccumulator(), 0.f);
  bool oak = false, pine = false;
  for (const FakeForests::Tree& t : forests.planted) {
    EXPECT_LE(std::hypot(t.x - 32 * 800.f, t.y - 32 * 800.f), brush.GetSize() * 0.5f + 1.f);
    EXPECT_FLOAT_EQ(t.z, m_terrain.GetHeight(t.x, t.y));
    EXPECT_GE(t.angle, 0.f);
    EXPECT_LT(t.angle, 6.2832f);
    oak = oak || t.prototype == &FakeForests::kOak;
    pine = pine || t.prototype == &FakeForests::kPine;
  }
  EXPECT_TRUE(oak && pine);

  // Built ground takes no tree: the western half of the disc holds
  // buildings, and a tree's footprint (2000 wide) keeps off them.
  forests.planted.clear();
  forests.builtWestOf = 32 * 800.f;
  Module().TreeAccumulator() = 20.f;
  brush.Apply();
  ASSERT_FALSE(forests.planted.empty());
  for (const FakeForests::Tree& t : forests.planted) EXPECT_GE(t.x - 1000.f, forests.builtWestOf) << t.x;
  const size_t before = forests.planted.size();
  Place(28, 20.f, 12.f).Click();
  EXPECT_EQ(forests.planted.size(), before) << "a shift click there plants nothing either";
  forests.builtWestOf = -1.f;

  // Points past the map's edge are clamped onto it.
  forests.planted.clear();
  Module().TreeAccumulator() = 20.f;
  Place(27, 0.f, 0.f).Apply();
  ASSERT_FALSE(forests.planted.empty());
  for (const FakeForests::Tree& t : forests.planted) EXPECT_TRUE(t.x >= 0.f && t.y >= 0.f) << t.x << "," << t.y;

  // No room anywhere: 50 attempts, no tree.
  forests.planted.clear();
  forests.room = false;
  forests.roomAsked = 0;
  Module().TreeAccumulator() = 80.f;
  Place(27, 32.f, 32.f).Apply();
  EXPECT_EQ(forests.roomAsked, tcTreeBrush::kMaxAttempts);
  EXPECT_TRUE(forests.planted.empty());
  // A pine on ground it refuses (the sample ground is poor soil) is not
  // even tried for room.
  forests.room = true;
  forests.roomAsked = 0;
  forests.pineGrounds = {tcGROUND_POOR};
  Module().TreeAccumulator() = 3.f;
  Place(28, 32.f, 32.f).Apply();
  EXPECT_EQ(forests.roomAsked, 0u);
  EXPECT_TRUE(forests.planted.empty());

  // Under water a kind of the ground is refused, attempts and all; a
  // floating kind stands on the water line.
  m_terrain.GetWaterModule()->SetWaterLevel(65535);
  forests.roomAsked = 0;
  Module().TreeAccumulator() = 3.f;
  Place(27, 32.f, 32.f).Apply();
  EXPECT_EQ(forests.roomAsked, 0u);
  EXPECT_TRUE(forests.planted.empty());
  Module().TreeAccumulator() = 2.f;
  Place(37, 32.f, 32.f).Apply();
  ASSERT_EQ(forests.planted.size(), 2u);
  EXPECT_FLOAT_EQ(forests.planted[0].z, m_terrain.GetWaterLevel());
  m_terrain.GetWaterModule()->SetWaterLevel(tcWaterModule::kDefaultWaterLevel);

  // A shift click: one tree of the current kind at the centre, unchecked
  // for room.
  forests.planted.clear();
  forests.room = false;
  Place(28, 10.f, 12.f).Click();
  ASSERT_EQ(forests.planted.size(), 1u);
  EXPECT_EQ(forests.planted[0].prototype, &FakeForests::kPine);
  EXPECT_FLOAT_EQ(forests.planted[0].x, 8000.f);
  EXPECT_FLOAT_EQ(forests.planted[0].y, 9600.f);

  // The clear-forest brush clears its disc; the ground where a tree went
  // asks the forests for its floor again.
  std::vector<std::pair<f32, f32>> asked;
  static std::vector<std::pair<f32, f32>>* s_asked = nullptr;
  s_asked = &asked;
  tcSoilMap::SetForestQuery([](f32 x, f32 y, f32) { return s_asked->emplace_back(x, y), false; });
  tcBrush& clear = Place(56, 20.f, 20.f);
  clear.Apply();
  tcSoilMap::SetForestQuery(nullptr);
  EXPECT_FLOAT_EQ(forests.clearRadius, clear.GetSize() * 0.5f);
  ASSERT_FALSE(asked.empty());
  for (const auto& [x, y] : asked) EXPECT_LE(std::hypot(x - 16000.f, y - 16000.f), 2 * 800.f);
}

// Shift held over a tree brush previews its current kind at the point under
// the mouse: the outline takes the kind's footprint and the preview follows
// the hit point (on the water for a floating kind); another kind swaps the
// preview and releasing shift clears it. Other brushes preview nothing.
TEST_F(BrushStrokes, ShiftWithATreeBrushPreviewsItsKindUnderTheMouse) {
  AddFile("Trees.ini", "[BRUSH_FOREST1]\nTree0 = oak\nTree1 = reed\n");
  m_global.LoadFromText(krString("[BRUSH_FOREST_SETS]\nSet0 = Trees.ini\n"), false);
  FakeForests forests;
  Module().ReloadTreeLists();
  Module().SelectBrush(27);
  Module().SetActive(true);
  Module().MouseMove(400, 300, false);
  EXPECT_TRUE(forests.previews.empty());
  Module().MouseMove(400, 300, true);
  Module().MouseMove(401, 300, true);
  ASSERT_EQ(forests.previews.size(), 1u) << "once when shift goes down";
  const FakeForests::Tree& shown = forests.previews[0];
  EXPECT_EQ(shown.prototype, &FakeForests::kOak);
  EXPECT_NEAR(shown.x, 32 * 800.f, 800.f);
  EXPECT_NEAR(shown.y, 32 * 800.f, 800.f);
  EXPECT_FLOAT_EQ(shown.z, m_terrain.GetHeight(shown.x, shown.y));

  Module().m_vProcess();
  Module().m_vPrepareRender();
  ASSERT_EQ(forests.moves.size(), 1u);
  const std::vector<f32>& o = Module().GetOutline();
  EXPECT_NEAR(std::hypot(o[0] - forests.moves[0].x, o[1] - forests.moves[0].y), 1000.f, 1.f)
      << "the oak's footprint of 2000";

  // The next kind floats: the preview stands and moves on the water.
  // Water a little above the flat ground (a level unit is a quarter).
  m_terrain.GetWaterModule()->SetWaterLevel(static_cast<u16>((m_terrain.GetHeight(shown.x, shown.y) + 300.f) * 4.f));
  forests.previews.clear();
  Module().ChangePrototype(true);
  ASSERT_EQ(forests.previews.size(), 2u);
  EXPECT_EQ(forests.previews[0].prototype, nullptr);
  EXPECT_EQ(forests.previews[1].prototype, &FakeForests::kReed);
  Module().m_vPrepareRender();
  ASSERT_EQ(forests.moves.size(), 2u);
  EXPECT_FLOAT_EQ(forests.moves[1].z, m_terrain.GetWaterLevel());
  EXPECT_FLOAT_EQ(o[2], m_terrain.GetWaterLevel() + 50.f);

  forests.previews.clear();
  Module().MouseMove(400, 300, false);
  ASSERT_EQ(forests.previews.size(), 1u);
  EXPECT_EQ(forests.previews[0].prototype, nullptr) << "shift released: nothing placed";

  forests.previews.clear();
  Module().SelectBrush(0);
  Module().MouseMove(400, 300, true);
  EXPECT_TRUE(forests.previews.empty()) << "a height brush previews nothing";
}

}  // namespace
