// The minimap over a 64 x 64 terrain (51,200 world units a side): the
// diamond and the mapping both ways on square and other widgets, flashes
// over game time and their bound, the camera footprint's colours, a press
// moving the camera, the texture check, and the map drawn with and without
// pixel shaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwMinimapModule.h"
#include "TERRAINCONTROLLER/tcMinimapEffects.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using Point = ovwMinimapModule::Point;
// Build gives the terrain the same 64, and the mapping test compares the module's world width and
// height with this value exactly, so the two must change together.
constexpr f32 kSide = 64 * 800.f;

// The chrono module reads the screen state through a plain function pointer, so the value lives in
// a global that a test can change between two calls. With 18 the module does its texture check,
// with 3 it does not.
i32 g_screenState = 18;
i32 ScreenState() { return g_screenState; }

// Holds a complete small world for the module: files, settings, terrain, one widget and the
// device. SetUp prepares only files and globals; each test calls Build itself, because the
// widget's rectangle, the shader support and the settings have to be known before anything is
// ignited.
class Minimap : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    std::filesystem::create_directories("bin");
    // The working directory moves into "bin" before m_dir is taken, so m_dir is the absolute path
    // of "bin" and the relative "../Data" path below lands beside it.
    std::filesystem::current_path("bin");
    m_dir = std::filesystem::current_path();
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    const std::string shaders = WENDREL_SAMPLE_DATA "/FxCode/Shaders/";
    TestSupport::WriteFile("../Data/FxCode/Shaders/Minimap.fx", TestSupport::ReadFile(shaders + "Minimap.fx"));
    AddFile("MinimapFlash.fx", TestSupport::ReadFile(shaders + "MinimapFlash.fx"));
    TestSupport::WriteTga((m_dir / "flash.tga").string(), 4, 4, 255, 255, 255);
    // The white 4 x 4 image is written under a scratch name first, then its bytes are stored again
    // under the name that goes into the virtual table.
    AddFile("FlashMinimap.tga", TestSupport::ReadFile(m_dir / "flash.tga"));
    AddFile("set0.ini", "[POOR0]\n[MINIMAP_POOR]\nColor = 200 100 50 255\n");
    g_screenState = 18;
    genModuleChrono::SetScreenStateSource(&ScreenState);
  }
  void TearDown() override {
    // The module goes before the widgets, and both before the terrain and the general controller,
    // the reverse of the order in Build. The flag keeps a test that already killed the controllers
    // in its own loop from having them killed twice.
    m_module.reset();
    m_widgets.reset();
    if (m_ignited) {
      m_terrain.m_vKill();
      m_general.m_vKill();
    }
    genModuleChrono::SetScreenStateSource(nullptr);
    g_pVirtualTable = m_oldTable;
    wdGlobalIni = m_oldGlobal;
    kgEngineFixture::TearDown();
  }
  // Writes the bytes to disk and enters the file in the virtual table under the key made from its
  // bare name, so a lookup by that name leads to the absolute path.
  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(m_dir / name, bytes);
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }
  // The device (with pixel shaders 1.1 or none), the general controller,
  // the terrain, a minimap widget at that rectangle and the module.
  void Build(koRect rect, bool shaders = false, const std::string& settings = "") {
    // All three terrain sets point to the same small file. The test's own settings are appended
    // last and so fall into the [OVW_MINIMAP] section.
    m_global.LoadFromText(krString(("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set0.ini\nSet2 = set0.ini\n"
                                    "[OVW_MINIMAP]\n" +
                                    settings)
                                       .c_str()),
                          false);
    // The shader versions are set before Start, so that the device is created with them. A version
    // of 0 stands for a device without shaders.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    m_general.m_vIgnite("");
    ASSERT_TRUE(Start());
    m_terrain.m_vIgnite("");
    m_ignited = true;
    m_terrain.ResetTerrainSize(64);
    m_terrain.m_bPostIgnite();
    m_widgets = std::make_unique<koWidgetManager>();
    // A failed assertion here leaves only Build, not the test that called it, which is why callers
    // look at HasFatalFailure before they use the module.
    ASSERT_TRUE(m_widgets->Init());
    koWidget* widget = m_widgets->GetWidget(m_widgets->CreateWidget(m_widgets->GetRootWidget()));
    widget->SetName(krString("WID_MINIMAP"));
    widget->SetPosition(rect.x, rect.y, false);
    widget->SetSize(rect.w, rect.h);
    widget->Show(true);
    // The module comes last: the named widget and the sized terrain are already there when it is
    // ignited and reset.
    m_module = std::make_unique<ovwMinimapModule>(nullptr);
    m_module->m_vIgnite("");
    m_module->m_vReset();
  }
  genCameraNode* Camera() { return genGeneralController::GetCameraModule()->GetCurrentCamera(); }
  void PlaceCamera(const kmPnt3<float>& eye, const kmPnt3<float>& target) {
    genCameraNode* camera = Camera();
    camera->SetPosition(eye, 1);
    camera->SetTarget(target, 1);
    camera->ApplyToEngineCamera();
  }
  tcTerrainShaderModule& Shader() { return *m_terrain.GetShaderModule(); }

  std::filesystem::path m_dir;
  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  kgFakeClock m_clock;
  genGeneralController m_general;
  tcTerrainController m_terrain;
  bool m_ignited = false;
  std::unique_ptr<koWidgetManager> m_widgets;
  std::unique_ptr<ovwMinimapModule> m_module;
};

void ExpectNear(const Point& got, const Point& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST_F(Minimap, TheDiamondAndTheMappingBothWays) {
  struct Case {
    koRect widget;
    Point left, top, bottom, right;
  };
  // The diamond's vertices are the midpoints of the widget's sides. For the second case, at (600,
  // 400) and 300 x 100, the middle is (750, 450), which gives left (600, 450), top (750, 400),
  // bottom (750, 500) and right (900, 450).
  const Case cases[] = {
      {{10, 10, 200, 200}, {10, 110}, {110, 10}, {110, 210}, {210, 110}},
      {{600, 400, 300, 100}, {600, 450}, {750, 400}, {750, 500}, {900, 450}},  // wider than high
      {{0, 0, 50, 180}, {0, 90}, {25, 0}, {25, 180}, {50, 90}},                // higher than wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget.w);
    Build(c.widget);
    if (HasFatalFailure()) return;
    kmPnt3<float> points[4];
    kgVBDeclaration declaration;
    EXPECT_EQ(m_module->SF_RebuildVBLayer(0.5f, points, declaration), 4u);
    ExpectNear({points[0].x, points[0].y}, c.left, "left");
    ExpectNear({points[1].x, points[1].y}, c.top, "top");
    ExpectNear({points[2].x, points[2].y}, c.bottom, "bottom");
    ExpectNear({points[3].x, points[3].y}, c.right, "right");
    // Four floats of position take 16 bytes and three pairs of floats take 24, together 40.
    EXPECT_EQ(declaration.GetStride(0), 40) << "a transformed position and three coordinate pairs";
    ASSERT_EQ(m_module->GetWorldWidth(), kSide);
    ASSERT_EQ(m_module->GetWorldHeight(), kSide);
    // World x runs from the bottom vertex to the right one and world y from the bottom to the left
    // one, so the map is turned by 45 degrees and the far corner is on top.
    ExpectNear(m_module->WorldToMinimap(0, 0), c.bottom, "world origin");
    ExpectNear(m_module->WorldToMinimap(kSide, 0), c.right, "x end");
    ExpectNear(m_module->WorldToMinimap(0, kSide), c.left, "y end");
    ExpectNear(m_module->WorldToMinimap(kSide, kSide), c.top, "far corner");
    for (const Point& world : {Point{0, 0}, Point{kSide, kSide}, Point{1000, 40000}, Point{25600, 3}}) {
      const kmPnt3<float> back = m_module->MinimapToWorld(m_module->WorldToMinimap(world.x, world.y));
      // The way back must keep fractions of a pixel. In the widget 50 wide, 25 pixels span a whole
      // side of 51,200 units, about 2048 units a pixel, so rounding to whole pixels would miss the
      // half unit allowed here.
      EXPECT_NEAR(back.x, world.x, 0.5f) << world.x << "," << world.y;
      EXPECT_NEAR(back.y, world.y, 0.5f) << world.x << "," << world.y;
      EXPECT_EQ(back.z, 0.f);
    }
    m_module.reset();
    m_widgets.reset();
    m_terrain.m_vKill();
    m_general.m_vKill();
    // The next pass builds everything anew, so this one takes down what Build made. Clearing the
    // flag stops TearDown from killing the controllers again after the last pass.
    m_ignited = false;
    m_engine->End3D();
  }
}

TEST_F(Minimap, FlashesPulseWhileTheyAreShown) {
  struct Look {
    f32 age, radius;
    u32 alpha;
  };
  // The numbers fit a pulse of 0.9 with phase p = age / 0.9, wrapped at 1 and held at 0.1 or more:
  // the radius is 60000 p and the alpha 255 times the root of 1 - p, cut to a whole number. Age
  // 1.35 wraps to p = 0.5, hence 30000 and 180; age 0.9 starts over like age 0.
  for (const Look& l : {Look{0.f, 6000.f, 241}, Look{0.45f, 30000.f, 180}, Look{0.89f, 59333.3f, 26},
                        Look{0.9f, 6000.f, 241}, Look{1.35f, 30000.f, 180}}) {
    const ovwMinimapModule::FlashLook got = ovwMinimapModule::LookOfFlash(l.age);
    EXPECT_NEAR(got.radius, l.radius, 1.f) << l.age;
    EXPECT_EQ(got.alpha, l.alpha) << l.age;
  }

  Build({10, 10, 200, 200});
  ASSERT_FALSE(HasFatalFailure());
  // This test never runs m_vProcess, so it has the terrain make both minimap textures itself
  // before the first draw.
  Shader().RefreshSoilMinimap();
  Shader().RefreshEntityMinimap();
  m_engine->BeginFrame();
  m_module->AddFlash({1000, 1000, 0}, 7);
  m_module->AddFlash({1000, 1000, 0}, 7);  // the same spot: one flash
  m_module->Draw();
  EXPECT_EQ(m_module->GetLastFlashVertexCount(), 6u);
  // A flash stays only if it is added again between two draws. This call renews it for the next
  // draw; the draw after that finds it not renewed and drops it.
  m_module->AddFlash({1000, 1000, 0}, 7);
  m_module->Draw();
  ASSERT_EQ(m_module->GetFlashes().size(), 1u);
  m_module->Draw();  // not shown again: gone before this draw
  EXPECT_TRUE(m_module->GetFlashes().empty());
  EXPECT_EQ(m_module->GetLastFlashVertexCount(), 0u);
  // The buffer draws 16 flashes: a 17th waits for a free place.
  for (i32 id = 0; id < 20; ++id) m_module->AddFlash({100.f * static_cast<f32>(id), 500, 0}, id);
  EXPECT_EQ(m_module->GetFlashes().size(), ovwMinimapModule::kMaxFlashes);
  m_module->Draw();
  // Each flash is a quad of two triangles, 6 vertices, so 16 flashes make 96.
  EXPECT_EQ(m_module->GetLastFlashVertexCount(), 96u);
  m_engine->EndFrame();
}

// The camera over the map's middle looking north and down: with the default
// colours the footprint is one colour; with others its near edge has the
// minimum and its far edge the maximum.
TEST_F(Minimap, TheFootprintRunsFromTheNearColourToTheFar) {
  // Build does not clear m_global before loading, so the pass with the default colours runs before
  // the one that puts colour keys into it.
  for (bool graded : {false, true}) {
    SCOPED_TRACE(graded);
    Build({10, 10, 200, 200}, false,
          graded
              ? "COLOR_CAMERA_R_MIN = 0\nCOLOR_CAMERA_G_MIN = 0\nCOLOR_CAMERA_B_MIN = 0\nCOLOR_CAMERA_ALPHA_MIN = 0\n"
                "COLOR_CAMERA_R_MAX = 200\nCOLOR_CAMERA_G_MAX = 200\nCOLOR_CAMERA_B_MAX = 200\n"
                "COLOR_CAMERA_ALPHA_MAX = 200\nCOLOR_CAMERA_BORDER = 1 2 3 4\n"
              : "");
    ASSERT_FALSE(HasFatalFailure());
    // The border is given as red, green, blue, alpha but kept with alpha in the top byte, so "1 2
    // 3 4" becomes 0x04010203.
    EXPECT_EQ(m_module->GetSettings().borderColour, graded ? 0x04010203u : 0xFFFFFFFFu);
    // Eye and target share the same x, so the camera looks along world y, and a point's y alone
    // tells how near or far it lies.
    PlaceCamera({25600, 15000, 20000}, {25600, 25600, 4000});
    std::vector<Point> points;
    std::vector<u32> colours;
    m_module->ComputeFootprint(points, colours);
    ASSERT_GE(points.size(), 4u);
    ASSERT_EQ(colours.size(), points.size());
    f32 nearest = kSide, farthest = 0;
    u32 nearColour = 0, farColour = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_GE(points[i].x, 0.f);
      EXPECT_LE(points[i].x, kSide);
      if (points[i].y < nearest) nearest = points[i].y, nearColour = colours[i];
      if (points[i].y > farthest) farthest = points[i].y, farColour = colours[i];
    }
    EXPECT_GT(farthest, nearest + 1000.f) << "it lies ahead of the camera";
    EXPECT_GT(nearest, 15000.f);
    if (!graded) {
      for (u32 c : colours) EXPECT_EQ(c, 0xFF8080FFu);
    } else {
      EXPECT_EQ(nearColour, 0x00000000u);
      EXPECT_EQ(farColour, 0xC8C8C8C8u);
    }
    m_module.reset();
    m_widgets.reset();
    m_terrain.m_vKill();
    m_general.m_vKill();
    m_ignited = false;
    m_engine->End3D();
  }
}

TEST_F(Minimap, APressMovesTheCameraToTheGroundPoint) {
  Build({10, 10, 200, 200});
  ASSERT_FALSE(HasFatalFailure());
  PlaceCamera({1000, 1000, 9000}, {3000, 5000, 1000});
  // Inside the widget but off the diamond: handled, the camera stays.
  koMouseState mouse;
  mouse.x = 12;
  mouse.y = 12;
  // The diamond's middle is (110, 110) and its half width 100. This point is 98 away on both axes,
  // 196 in sum, and so outside; the bottom vertex pressed next gives exactly 100 and still counts
  // as inside.
  EXPECT_TRUE(ovwMinimapModule::OnMouseDown(m_module->GetWidget(), 0, &mouse));
  EXPECT_EQ(Camera()->GetDesiredPosition(), kmPnt3<float>(1000, 1000, 9000));
  // The bottom vertex is world (0, 0): the eye a tenth of the view back.
  mouse.x = 110;
  mouse.y = 210;
  EXPECT_TRUE(ovwMinimapModule::OnMouseDown(m_module->GetWidget(), 0, &mouse));
  const f32 ground = m_terrain.GetHeight(0, 0);
  const kmPnt3<float> eye = Camera()->GetDesiredPosition(), target = Camera()->GetDesiredTarget();
  // The view, target less eye, is (2000, 4000, -8000), and a tenth of it is (200, 400, -800).
  // Taken from the ground point (0, 0, ground), that gives the eye; adding the whole view to the
  // eye gives the target, so direction and distance are kept.
  EXPECT_NEAR(eye.x, -200.f, 0.5f);
  EXPECT_NEAR(eye.y, -400.f, 0.5f);
  EXPECT_NEAR(eye.z, ground + 800.f, 0.5f);
  EXPECT_NEAR(target.x, 1800.f, 0.5f);
  EXPECT_NEAR(target.y, 3600.f, 0.5f);
  EXPECT_NEAR(target.z, ground - 7200.f, 0.5f);
}

// The texture check asks the terrain at once, then not before the
// interval; never with PROCESS_ACTIVATE 0 or outside play and the editor.
TEST_F(Minimap, TheTerrainTexturesAreCheckedEveryInterval) {
  m_clock.SetTime(1000);
  Build({10, 10, 200, 200}, false, "UPDATE_TIME_IF_CHANGE = 5000\n");
  ASSERT_FALSE(HasFatalFailure());
  g_screenState = 3;
  m_module->m_vProcess();
  EXPECT_EQ(Shader().GetSoilMinimap(), nullptr) << "not in play";
  g_screenState = 18;
  // The call skipped in the other screen state did not use up the first check: at the same clock
  // time the textures are made now.
  m_module->m_vProcess();
  ASSERT_NE(Shader().GetSoilMinimap(), nullptr);
  ASSERT_NE(Shader().GetEntityMinimap(), nullptr);
  const i64 stamp = m_module->GetRefreshStamp();
  EXPECT_EQ(stamp, 1000);
  // Only 4000 have passed since the stamp of 1000, less than the interval of 5000. At 6000 the
  // interval is exactly reached, and that is enough.
  m_clock.SetTime(5000);
  m_module->m_vProcess();
  EXPECT_EQ(m_module->GetRefreshStamp(), stamp);
  m_clock.SetTime(6000);
  m_module->m_vProcess();
  EXPECT_EQ(m_module->GetRefreshStamp(), 6000);
}

TEST_F(Minimap, NoTerrainAskWithProcessingOff) {
  Build({10, 10, 200, 200}, false, "PROCESS_ACTIVATE = 0\n");
  ASSERT_FALSE(HasFatalFailure());
  // SetUp left the screen state at 18, so the setting alone holds the check back.
  m_module->m_vProcess();
  EXPECT_EQ(Shader().GetSoilMinimap(), nullptr);
}

// The map drawn on a device with pixel shaders (one pass of the native
// program) and without (two passes): the diamond shows the terrain's
// minimap colour inside and leaves the widget's corners alone.
TEST_F(Minimap, TheMapIsDrawnWithAndWithoutPixelShaders) {
  for (bool shaders : {false, true}) {
    SCOPED_TRACE(shaders);
    Build({10, 10, 200, 200}, shaders);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_module->GetMapEffect()->GetPassCount(), shaders ? 1u : 2u);
    // Has the terrain make its minimap textures before the draw that shows them.
    m_module->m_vProcess();
    m_engine->SetBackgroundColor(0xFF000000u);
    m_engine->ClearBackground();
    m_engine->BeginFrame();
    PlaceCamera({50000, 50000, 20000}, {51000, 51000, 0});  // the footprint at the far corner
    m_module->Draw();
    m_engine->EndFrame();
    // This pixel is 70 below the diamond's middle, inside it, and stands for a world point near
    // (7680, 7680), far from the camera. The eye itself maps to about (110, 14.7), so the pixel at
    // (110, 16) lies in the footprint.
    const D3DCOLOR centre = TestSupport::BackBufferRgb(m_engine->GetDevice(), 110, 180);
    const D3DCOLOR corner = TestSupport::BackBufferRgb(m_engine->GetDevice(), 14, 14);
    EXPECT_NE(centre, 0u) << "the map inside the diamond";
    EXPECT_NE(centre, 0x8080FFu) << "not the footprint";
    EXPECT_EQ(TestSupport::BackBufferRgb(m_engine->GetDevice(), 110, 16), 0x8080FFu) << "the footprint";
    EXPECT_EQ(corner, 0u) << "nothing outside it";
    m_module.reset();
    m_widgets.reset();
    m_terrain.m_vKill();
    m_general.m_vKill();
    m_ignited = false;
    m_engine->End3D();
  }
}

}  // namespace
