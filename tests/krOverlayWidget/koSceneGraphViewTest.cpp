// The scene-graph view: a RENDER widget's scene entry read at attach, the
// actor built by the scene reader, the camera "Camera01", the animation
// clock and the ambient colour put back after each frame.
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidget/koSceneGraphView.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgLight.h"
#include "koOverlayFixture.h"

namespace {

struct ReaderLog {
  krString scene, motion;
  bool loop = false;
  bool withCamera = true;
  std::vector<f32> times;
};
ReaderLog g_reader;

sgNode* BuildTestActor(sgGraphEngine* engine, const krString& scene, const krString& motion, bool loop) {
  g_reader.scene = scene;
  g_reader.motion = motion;
  g_reader.loop = loop;
  auto* actor = KR_NEW(krMEMCAT_GRAPH, sgNode);
  actor->SetParent(engine->GetRoot());
  if (g_reader.withCamera) {
    auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera);
    camera->SetName(krString("CAMERA01"));
    camera->SetParent(actor);
  }
  auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
  light->SetParent(actor);
  return actor;
}

void SetTestTime(sgNode*, f32 time) { g_reader.times.push_back(time); }

class SceneViewTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    g_reader = ReaderLog{};
    koSceneGraphView::SetSceneReader({BuildTestActor, SetTestTime});
    WriteText("graphics.ini",
              "[Menu3D]\nSCENEGRAPH = 1\nFILENAME = Scenes/menu.sg\nSPEED = 2\n"
              "[Plain]\nSCENEGRAPH = 1\nFILENAME = Scenes/hall.sg\nANIM = Anims/idle.anim\n");
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("graphics.ini"));
    WriteText("view.ini",
              "[#DEFAULT]\nTYPE = RENDER\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n"
              "[View]\nSIZE = 100 100 200 100\nRV_SCENEGRAPH = menu3d\n"
              "[Hall]\nSIZE = 100 300 200 100\nRV_SCENEGRAPH = Plain\n"
              "[Bare]\nSIZE = 0 0 10 10\n");
    ASSERT_TRUE(m_manager->LoadWidgetFile("view.ini", nullptr));
  }
  void TearDown() override {
    koSceneGraphView::SetSceneReader({});
    koOverlayFixture::TearDown();
  }
};

TEST_F(SceneViewTest, PlaysTheSceneOnTheClockAndRestoresTheAmbient) {
  kgFakeClock clock;
  koSceneGraphView view;
  ASSERT_TRUE(view.Attach("VIEW", true));
  EXPECT_STREQ(g_reader.scene.GetText(), "Scenes/menu.sg");
  EXPECT_STREQ(view.GetMotionName().GetText(), "Scenes/menu.anim") << "no ANIM: the scene's name with .anim";
  EXPECT_TRUE(g_reader.loop);
  ASSERT_NE(view.GetActor(), nullptr);
  EXPECT_STREQ(view.GetActor()->GetName().GetText(), "MainActor");
  ASSERT_NE(view.GetCamera(), nullptr) << "found without regard to case";
  EXPECT_EQ(view.GetLights().size(), 1u);
  EXPECT_EQ(view.GetSpeed(), 2.f);

  IDirect3DDevice9* device = m_engine->GetDevice();
  device->SetRenderState(D3DRS_AMBIENT, 0xFF102030u);
  // The widget's process step draws the view; the ambient is the device's
  // own again afterwards.
  clock.SetTime(1000);
  Frame();
  clock.SetTime(1250);
  Frame();
  DWORD after = 0;
  device->GetRenderState(D3DRS_AMBIENT, &after);
  EXPECT_EQ(after, 0xFF102030u);
  ASSERT_EQ(g_reader.times.size(), 2u);
  EXPECT_EQ(g_reader.times[0], 0.f) << "the first frame advances by 0";
  EXPECT_FLOAT_EQ(g_reader.times[1], 500.f) << "250 ms of clock at speed 2";
  EXPECT_FLOAT_EQ(view.GetCamera()->GetCamera().m_aspect, 2.f) << "the widget's 200 x 100 viewport";
}

TEST_F(SceneViewTest, AnEntryWithItsOwnMotionAndASceneWithoutCamera) {
  g_reader.withCamera = false;
  koSceneGraphView view;
  ASSERT_TRUE(view.Attach("HALL", false));
  EXPECT_STREQ(view.GetMotionName().GetText(), "Anims/idle.anim");
  EXPECT_FALSE(g_reader.loop);
  EXPECT_EQ(view.GetCamera(), nullptr);
  DWORD before = 0, after = 0;
  m_engine->GetDevice()->GetRenderState(D3DRS_AMBIENT, &before);
  Frame();  // draws nothing of the scene, and survives
  Frame();
  m_engine->GetDevice()->GetRenderState(D3DRS_AMBIENT, &after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(g_reader.times.size(), 2u);
  // A widget without an entry, and a name that is no RENDER widget.
  koSceneGraphView bare, none;
  EXPECT_FALSE(bare.Attach("BARE", false));
  EXPECT_FALSE(none.Attach("NOWHERE", false));
}

}  // namespace
