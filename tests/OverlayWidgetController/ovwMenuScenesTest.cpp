// The front end's 3D scenes: which screens load a view, the loaded flags
// through every order of loads and unloads (an unload releases every view,
// and with them every flag), the camera drawn at random among "Camera01" to
// "Camera05", and the victory scene played once from its start.
#include <array>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwSceneGraphView.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgCamera.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

// What the stand-in reader builds: an actor with the named cameras.
struct SceneLog {
  std::vector<std::string> cameras = {"Camera01", "Camera02", "Camera03", "Camera04", "Camera05"};
  std::vector<std::string> scenes;
  std::vector<bool> loops;
  std::vector<f32> times;
};
SceneLog g_scenes;

sgNode* BuildMenuActor(sgGraphEngine* engine, const krString& scene, const krString&, bool loop) {
  g_scenes.scenes.emplace_back(scene.GetText());
  g_scenes.loops.push_back(loop);
  auto* actor = KR_NEW(krMEMCAT_GRAPH, sgNode);
  actor->SetParent(engine->GetRoot());
  for (const std::string& name : g_scenes.cameras) {
    auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera);
    camera->SetName(krString(name.c_str()));
    camera->SetParent(actor);
  }
  return actor;
}

void SetMenuActorTime(sgNode*, f32 time) { g_scenes.times.push_back(time); }

class MenuScenes : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    g_scenes = SceneLog{};
    m_reader = koSceneGraphView::GetSceneReader();
    koSceneGraphView::SetSceneReader({BuildMenuActor, SetMenuActorTime});
    m_oldGlobal = wdGlobalIni;
    wdGlobalIni = &m_global;
    UseScenes(true);
    WriteText("graphics.ini",
              "[Front]\nSCENEGRAPH = 1\nFILENAME = Scenes/front.sg\n"
              "[Campaign]\nSCENEGRAPH = 1\nFILENAME = Scenes/campaign.sg\n"
              "[victory.sg]\nSCENEGRAPH = 1\nFILENAME = Scenes/victory.sg\n"
              "[defeat.sg]\nSCENEGRAPH = 1\nFILENAME = Scenes/defeat.sg\n");
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("graphics.ini"));
    WriteText("screens.ini",
              "[#DEFAULT]\nTYPE = RENDER\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n"
              "[MAINSCREEN]\nSIZE = 0 0 200 100\nRV_SCENEGRAPH = Front\n"
              "[PANEL_SELECTION_MISSION]\nSIZE = 0 100 200 100\nRV_SCENEGRAPH = Campaign\n"
              "[PANEL_MISSION_VICTORYEND]\nSIZE = 0 200 200 100\n");
    ASSERT_TRUE(m_manager->LoadWidgetFile("screens.ini", nullptr));
  }
  void TearDown() override {
    koSceneGraphView::SetSceneReader(m_reader);
    wdGlobalIni = m_oldGlobal;
    koOverlayFixture::TearDown();
  }
  void UseScenes(bool use) {
    WriteText("global.ini", use ? "[SCENE]\nuse = 1\n" : "[SCENE]\nuse = 0\n");
    ASSERT_TRUE(m_global.Load("global.ini"));
  }
  koWidget* VictoryWidget() { return m_manager->FindWidget(ovwMenuScenes::kVictoryWidget, nullptr); }

  koSceneGraphView::SceneReader m_reader;
  krINI m_global;
  krINI* m_oldGlobal = nullptr;
};

// Every order of loads and unloads: M, S, V load the main screen, the
// mission selection and the victory scenes; m, s, v unload them. The
// flags are main, mission, victory.
TEST_F(MenuScenes, FlagsFollowTheViewsThroughLoadsAndUnloads) {
  struct Case {
    const char* steps;
    size_t views;
    std::array<bool, 3> flags;
  };
  const Case cases[] = {
      {"M", 1, {true, false, false}},
      {"MM", 1, {true, false, false}},
      {"MS", 2, {true, true, false}},
      {"MSV", 3, {true, true, true}},
      {"Mm", 0, {false, false, false}},
      {"m", 0, {false, false, false}},
      {"s", 0, {false, false, false}},
      // One unload releases every view, and every screen may load again.
      {"MSs", 0, {false, false, false}},
      {"MSsM", 1, {true, false, false}},
      {"MSsm", 0, {false, false, false}},
      {"MVv", 0, {false, false, false}},
      {"Sv", 0, {false, false, false}},
      {"SVm", 2, {false, true, true}},  // the main unload waits for its own scene
      {"SVmM", 3, {true, true, true}},
      {"VsV", 1, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    ovwMenuScenes scenes;
    ASSERT_TRUE(scenes.AreScenesEnabled());
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'M':
          scenes.LoadMainScreenScene();
          break;
        case 'S':
          scenes.LoadMissionSelectionScene();
          break;
        case 'V':
          scenes.LoadVictoryScene("victory.sg", VictoryWidget());
          break;
        case 'm':
          scenes.UnloadMainScreenScene();
          break;
        case 's':
          scenes.UnloadMissionSelectionScene();
          break;
        case 'v':
          scenes.UnloadVictoryScene();
          break;
      }
    }
    EXPECT_EQ(scenes.GetViews().size(), c.views);
    EXPECT_EQ(scenes.IsMainScreenLoaded(), c.flags[0]);
    EXPECT_EQ(scenes.IsMissionSelectionLoaded(), c.flags[1]);
    EXPECT_EQ(scenes.IsVictoryLoaded(), c.flags[2]);
  }
}

TEST_F(MenuScenes, OnlyTheMainScreenWaitsForTheSceneSwitch) {
  UseScenes(false);
  ovwMenuScenes scenes;
  scenes.LoadMainScreenScene();
  EXPECT_TRUE(scenes.GetViews().empty());
  EXPECT_FALSE(scenes.IsMainScreenLoaded());
  scenes.LoadMissionSelectionScene();
  scenes.LoadVictoryScene("defeat.sg", VictoryWidget());
  ASSERT_EQ(scenes.GetViews().size(), 2u);
  EXPECT_EQ(g_scenes.scenes, (std::vector<std::string>{"Scenes/campaign.sg", "Scenes/defeat.sg"}));
  EXPECT_EQ(g_scenes.loops, (std::vector<bool>{true, false})) << "the ending plays once";
}

TEST_F(MenuScenes, EachViewDrawsInItsWidget) {
  ovwMenuScenes scenes;
  scenes.LoadMainScreenScene();
  scenes.LoadMissionSelectionScene();
  scenes.LoadVictoryScene("victory.sg", VictoryWidget());
  ASSERT_EQ(scenes.GetViews().size(), 3u);
  const char* widgets[] = {"MAINSCREEN", "PANEL_SELECTION_MISSION", "PANEL_MISSION_VICTORYEND"};
  const u32 ambients[] = {koSceneGraphView::kAmbientColour, 0u, 0u};
  size_t i = 0;
  for (const auto& view : scenes.GetViews()) {
    SCOPED_TRACE(widgets[i]);
    ASSERT_NE(view->GetWidget(), nullptr);
    EXPECT_STREQ(view->GetWidget()->GetName().GetText(), widgets[i]);
    EXPECT_EQ(view->GetAmbient(), ambients[i]);
    ++i;
  }
  EXPECT_STREQ(static_cast<koWidgetRenderView*>(VictoryWidget())->GetSceneGraphName().GetText(), "victory.sg");
  EXPECT_EQ(g_scenes.times, (std::vector<f32>{0.f})) << "the ending starts at its beginning";
  Frame();  // the widgets draw their scenes
  scenes.UnloadVictoryScene();
  Frame();  // and nothing once the views are gone
}

// The camera is the one rand names, else "Camera01", else none.
TEST_F(MenuScenes, TheCameraIsDrawnAtRandom) {
  const auto cameraOf = [](const ovwSceneGraphView& view) {
    return view.GetCamera() ? std::string(view.GetCamera()->GetName().GetText()) : std::string();
  };
  plCrt::Srand(7);
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(plCrt::Rand() % 5 + 1);
  plCrt::Srand(7);
  std::array<int, 6> seen{};
  for (int i = 0; i < 100; ++i) {
    ovwSceneGraphView view;
    ASSERT_TRUE(view.Attach("MAINSCREEN", true));
    ASSERT_EQ(cameraOf(view), "Camera0" + std::to_string(expected[static_cast<size_t>(i)]));
    ++seen[static_cast<size_t>(expected[static_cast<size_t>(i)])];
  }
  for (int n = 1; n <= 5; ++n) EXPECT_GT(seen[static_cast<size_t>(n)], 10) << n;

  g_scenes.cameras = {"Camera01"};
  for (int i = 0; i < 10; ++i) {
    ovwSceneGraphView view;
    view.Attach("MAINSCREEN", true);
    EXPECT_EQ(cameraOf(view), "Camera01");
  }
  g_scenes.cameras = {"camera03"};
  plCrt::Srand(7);
  ovwSceneGraphView any;
  any.Attach("MAINSCREEN", true);
  EXPECT_EQ(cameraOf(any), expected[0] == 3 ? "camera03" : "") << "names are found without regard to case";
  g_scenes.cameras = {};
  ovwSceneGraphView none;
  none.Attach("MAINSCREEN", true);
  EXPECT_EQ(none.GetCamera(), nullptr);
  Frame();  // a view without camera draws nothing and survives
}

// A screen whose widget is missing still gets an (empty) view, and the
// victory screen without a render widget logs and goes on.
TEST_F(MenuScenes, MissingWidgetsLeaveTheViewsEmpty) {
  m_manager->FindWidget("MAINSCREEN", nullptr)->SetName(krString("ELSEWHERE"));
  ovwMenuScenes scenes;
  scenes.LoadMainScreenScene();
  scenes.LoadVictoryScene("victory.sg", nullptr);
  ASSERT_EQ(scenes.GetViews().size(), 2u);
  EXPECT_EQ(scenes.GetViews().front()->GetWidget(), nullptr);
  EXPECT_EQ(scenes.GetViews().front()->GetActor(), nullptr);
  EXPECT_EQ(scenes.GetViews().back()->GetActor(), nullptr) << "the victory widget names no scene";
  Frame();
}

}  // namespace
