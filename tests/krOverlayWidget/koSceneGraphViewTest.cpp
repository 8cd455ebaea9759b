// The scene-graph view: a RENDER widget's scene entry read at attach, the
// actor built by the scene reader (a stand-in, then the real one on a scene
// of its own), the camera "Camera01", the animation clock and the ambient
// colour put back after each frame.
#include <string>

#include "Core/krStreamBin.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidget/koSceneGraphView.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraph.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgLight.h"
#include "TestSupport.h"
#include "koOverlayFixture.h"

namespace {

struct ReaderLog {
  krString scene, motion;
  bool loop = false;
  bool withCamera = true;
  std::vector<bool> castsShadows = {false};  // one light per entry
  std::vector<f32> times;
};
// Shared by the two free functions below and the tests; SetUp resets it, so no test sees the times
// or settings of another.
ReaderLog g_reader;

// The actor gets no name here, so the "MainActor" the tests find is set by the view.
sgNode* BuildTestActor(sgGraphEngine* engine, const krString& scene, const krString& motion, bool loop) {
  g_reader.scene = scene;
  g_reader.motion = motion;
  g_reader.loop = loop;
  auto* actor = KR_NEW(krMEMCAT_GRAPH, sgNode);
  actor->SetParent(engine->GetRoot());
  if (g_reader.withCamera) {
    auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera);
    // In capitals on purpose: the view must find "Camera01" whatever the case.
    camera->SetName(krString("CAMERA01"));
    camera->SetParent(actor);
  }
  for (bool casts : g_reader.castsShadows) {
    auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
    light->SetParent(actor);
    if (light->GetLight()) light->GetLight()->SetCastsShadows(casts);
  }
  return actor;
}

void SetTestTime(sgNode*, f32 time) { g_reader.times.push_back(time); }

class SceneViewTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    g_reader = ReaderLog{};
    // The reader is static and outlives the fixture, so the current one is saved before it is
    // replaced and put back in TearDown.
    m_loader = koSceneGraphView::GetSceneReader();
    koSceneGraphView::SetSceneReader({BuildTestActor, SetTestTime});
    // Menu3D has a speed but no ANIM, Plain an ANIM but no speed, so each covers the other's
    // default. The widget below asks for "menu3d" in lower case and must still find its entry.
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
    koSceneGraphView::SetSceneReader(m_loader);
    koOverlayFixture::TearDown();
  }
  koSceneGraphView::SceneReader m_loader;  // the one the view starts with
};

TEST_F(SceneViewTest, PlaysTheSceneOnTheClockAndRestoresTheAmbient) {
  kgFakeClock clock;
  koSceneGraphView view;
  // The second argument reaches the reader as its loop flag.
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
  // One time per frame. The view counts from its first frame, not from the clock's zero; otherwise
  // the first time would be 1000 * 2 = 2000.
  ASSERT_EQ(g_reader.times.size(), 2u);
  EXPECT_EQ(g_reader.times[0], 0.f) << "the first frame advances by 0";
  EXPECT_FLOAT_EQ(g_reader.times[1], 500.f) << "250 ms of clock at speed 2";
  EXPECT_FLOAT_EQ(view.GetCamera()->GetCamera().m_aspect, 2.f) << "the widget's 200 x 100 viewport";
}

// Every shadow-casting light of the scene gets a 1024 x 1024 shadow map
// each frame, drawn with its shadow value at 0.5; the maps are free again
// after the frame, so the next one reuses them.
TEST_F(SceneViewTest, EachShadowCastingLightGetsItsShadowMap) {
  const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl();
  ASSERT_TRUE(shadows && shadows->HasShadowPath());
  // Has to be set before Attach, which builds the lights. Three of the four cast shadows, hence
  // the pool size of 3 below.
  g_reader.castsShadows = {true, false, true, true};
  koSceneGraphView view;
  ASSERT_TRUE(view.Attach("VIEW", true));
  // The second pass shows the reuse: maps not given back would make the pool grow to 6.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    view.Render();
    EXPECT_EQ(shadows->GetPoolSize(), 3u);
    ASSERT_EQ(view.GetLights().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // The view lists the lights in the order they were built, so index i matches
      // castsShadows[i].
      const lgtLight& light = *static_cast<sgLight*>(view.GetLights()[i])->GetLight();
      if (!g_reader.castsShadows[i]) {
        EXPECT_EQ(light.GetShadowTexture(), nullptr) << i;
        continue;
      }
      ASSERT_NE(light.GetShadowTexture(), nullptr) << i;
      EXPECT_EQ(light.GetShadowTexture()->GetSize().width, 1024u);
      EXPECT_EQ(light.GetShadowTexture()->GetSize().height, 1024u);
      EXPECT_FLOAT_EQ(light.GetShadowDensity(), 0.5f);
    }
  }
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
  // The motion's time is still set in each frame, even though there is no camera to draw with.
  EXPECT_EQ(g_reader.times.size(), 2u);
  // A widget without an entry, and a name that is no RENDER widget.
  koSceneGraphView bare, none;
  EXPECT_FALSE(bare.Attach("BARE", false));
  EXPECT_FALSE(none.Attach("NOWHERE", false));
}

TEST_F(SceneViewTest, TheSceneReaderBuildsTheActorAndPlaysItsMotion) {
  // The hall: the camera "Camera01" looking at a banner that a motion
  // raises from 0 to 3 over 30 frames.
  siGraph scene;
  // The files written here carry the names in the Plain entry, Scenes/hall.sg and Anims/idle.anim,
  // so attaching HALL reads them.
  scene.ResetToEmptyRoot();
  siNode* camera = scene.GetRoot()->AddChild();
  camera->m_kind = sgTYPE_CAMERA;
  camera->m_name = "Camera01";
  siNode* banner = scene.GetRoot()->AddChild();
  banner->m_kind = sgTYPE_DUMMY;
  banner->m_name = "Banner";
  krStreamBin sceneOut;
  sceneOut.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(scene.Serialize(&sceneOut, true));
  TestSupport::WriteFile("Scenes/hall.sg",
                         std::string(reinterpret_cast<const char*>(sceneOut.GetData()), sceneOut.GetSize()));
  motMotionData rise;
  // The track finds its node by name. The keys lie in arrays of the whole motion, and the counts
  // say how many belong to this track, so they must agree with the lists below.
  motTransformRecord track;
  track.head.name = "Banner";
  track.positionCount = 2;
  track.rotationCount = 1;
  track.scaleCount = 1;
  rise.transforms = {track};
  // Each key is a time in ticks, then x, y and z: y goes from 0 at the start to 3 at frame 30.
  rise.positionKeys = {{0.f, 0.f, 0.f, 0.f}, {30 * motFloatTrack::kTicksPerFrame, 0.f, 3.f, 0.f}};
  rise.rotationKeys = {{0.f, kmQuaternion()}};
  rise.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  krStreamBin motionOut;
  motionOut.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(rise.Serialize(motionOut));
  TestSupport::WriteFile("Anims/idle.anim",
                         std::string(reinterpret_cast<const char*>(motionOut.GetData()), motionOut.GetSize()));

  kgCameraMdl eye;
  eye.m_name = "Banner";
  krStreamBin cameraOut;
  cameraOut.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(eye.Serialize(&cameraOut));
  // Named after the camera node and placed beside the scene file.
  TestSupport::WriteFile("Scenes/Camera01.cam",
                         std::string(reinterpret_cast<const char*>(cameraOut.GetData()), cameraOut.GetSize()));

  koSceneGraphView::SetSceneReader(m_loader);
  kgFakeClock clock;
  koSceneGraphView view;
  ASSERT_TRUE(view.Attach("HALL", false));
  ASSERT_NE(view.GetActor(), nullptr);
  EXPECT_EQ(view.GetActor()->GetTypeId(), sgTYPE_ACTOR);
  EXPECT_STREQ(view.GetActor()->GetName().GetText(), "MainActor");
  ASSERT_NE(view.GetCamera(), nullptr) << "the scene's own camera";
  sgNode* node = view.GetEngine()->FindNode(krString("Banner"), nullptr);
  ASSERT_NE(node, nullptr);
  clock.SetTime(1000);
  Frame();
  // 500 ms at 30 frames a second is frame 15 of 30, so y is 3 * 15 / 30 = 1.5. The entry sets no
  // SPEED, so this also shows that the default is 1.
  clock.SetTime(1500);
  Frame();
  kmPnt3<float> p;
  node->GetLocalPosition(&p);
  EXPECT_NEAR(p.y, 1.5f, 1e-3f) << "half a second into the motion";
}

}  // namespace
