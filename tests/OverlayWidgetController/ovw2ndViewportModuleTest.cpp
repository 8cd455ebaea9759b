// The second viewport: when its widget shows (screen size, request,
// suspension, enabled flag) in every order that matters, the orbit of its
// camera over application time, the world rendered once more into its
// rectangle through its camera, the click that flies the main camera to the
// target, and its situation entry, well formed and forged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/Disp/dispDev.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A world whose render notes what it was drawn with.
class ViewportWorld : public wdWorldInstanceBase {
 public:
  void m_vRender() override {
    ++renders;
    genCameraModule* cameras = genGeneralController::GetCameraModule();
    camera = cameras ? cameras->GetCurrentCamera() : nullptr;
    if (dispDev* dev = g_pEngine->GetStateCache()) {
      dev->GetViewport(&viewport);
      sceneOpen = dev->IsSceneOpen();
    }
  }
  int renders = 0;
  genCameraNode* camera = nullptr;
  kgViewPort viewport;
  bool sceneOpen = false;
};

// The module's entry as a record of the round trips.
struct ViewportEntry {
  ovw2ndViewportModule& module;
  bool Serialize(krStreamIO* stream) { return module.m_bSerializeSituation(stream); }
};

class SecondViewport : public kgEngineFixture {
 protected:
  static constexpr koRect kFrame{600, 20, 200, 160};
  static constexpr koRect kInside{10, 10, 180, 120};  // in the frame: (610, 30) on screen

  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldGlobal = wdGlobalIni;
    wdGlobalIni = &m_global;
    m_oldScreen = g_DisplaySettings.m_current;
    SetScreen(1024, 768);
  }
  void TearDown() override {
    m_module.reset();
    m_widgets.reset();
    if (m_ignited) m_general.m_vKill();
    m_world.m_vKill();
    g_DisplaySettings.m_current = m_oldScreen;
    wdGlobalIni = m_oldGlobal;
    kgEngineFixture::TearDown();
  }
  static void SetScreen(u32 width, u32 height) {
    g_DisplaySettings.m_current.m_width = width;
    g_DisplaySettings.m_current.m_height = height;
  }
  // The world, the device, the general controller with its cameras, the
  // two widgets (unless left out) and the ignited and set-up module.
  void Build(const std::string& settings = "", bool widgets = true) {
    m_global.LoadFromText(krString(("[2NDVIEWPORT_PARAM]\n" + settings).c_str()), false);
    m_world.m_vIgnite();
    m_general.m_vIgnite("");
    m_ignited = true;
    ASSERT_TRUE(Start());
    m_widgets = std::make_unique<koWidgetManager>();
    ASSERT_TRUE(m_widgets->Init());
    if (widgets) {
      koWidget* frame = AddWidget("WID_2NDVIEWPORT", m_widgets->GetRootWidget(), kFrame);
      AddWidget("WID_2NDVPINSIDE", frame, kInside);
      frame->Show(false);
    }
    m_module = std::make_unique<ovw2ndViewportModule>(nullptr);
    m_module->m_vIgnite("");
    m_module->PostIgnite();
  }
  koWidget* AddWidget(const char* name, koWidget* parent, const koRect& r) {
    koWidget* widget = m_widgets->GetWidget(m_widgets->CreateWidget(parent));
    widget->SetName(krString(name));
    widget->SetPosition(r.x, r.y, false);
    widget->SetSize(r.w, r.h);
    widget->Show(true);
    return widget;
  }
  bool Shown() const { return m_module->GetWidget()->IsVisible() && m_module->GetWidget()->IsEnabled(); }
  genCameraModule& Cameras() { return *genGeneralController::GetCameraModule(); }
  genCameraNode* ViewCamera() { return Cameras().FindCamera(ovw2ndViewportModule::kCamera); }
  // One frame of `ms` milliseconds of application time, then the module's.
  void Frame(i64 ms) {
    m_now += ms;
    m_clock.SetTime(m_now);
    genGeneralController::GetModuleChrono()->m_vProcess();
    m_module->m_vProcess();
  }

  krINI m_global;
  krINI* m_oldGlobal = nullptr;
  fwkDisplayMode m_oldScreen;
  kgFakeClock m_clock;
  i64 m_now = 0;
  ViewportWorld m_world;
  genGeneralController m_general;
  bool m_ignited = false;
  std::unique_ptr<koWidgetManager> m_widgets;
  std::unique_ptr<ovw2ndViewportModule> m_module;
};

// What the widget shows after each step, from a fresh module (suspended,
// not requested, enabled) on a screen of the given size.
TEST_F(SecondViewport, TheWidgetShowsOnlyWhenShowable) {
  enum Step { kShow, kHide, kSuspend, kResume, kDisable, kEnable, kReset };
  struct Case {
    const char* what;
    u32 width, height;
    std::vector<Step> steps;
    bool shown;
    bool processed;  // showable: processed and drawn
  };
  const Case cases[] = {
      {"requested while suspended shows nothing", 1024, 768, {kShow}, false, false},
      {"resumed after the request shows it", 1024, 768, {kShow, kResume}, true, true},
      {"requested after the resume shows it", 1024, 768, {kResume, kShow}, true, true},
      {"a smaller screen never shows it", 800, 600, {kResume, kShow}, false, false},
      {"too narrow", 1000, 768, {kResume, kShow}, false, false},
      {"too low", 1280, 720, {kResume, kShow}, false, false},
      {"a larger screen shows it", 1280, 1024, {kResume, kShow}, true, true},
      {"released: hidden", 1024, 768, {kResume, kShow, kHide}, false, false},
      {"suspended: hidden, still requested", 1024, 768, {kResume, kShow, kSuspend}, false, false},
      {"suspended and resumed: shown again", 1024, 768, {kResume, kShow, kSuspend, kResume}, true, true},
      {"disabled: stays on screen, no longer drawn", 1024, 768, {kResume, kShow, kDisable}, true, false},
      {"disabled then requested again: left on screen", 1024, 768, {kResume, kShow, kDisable, kShow}, true, false},
      {"disabled then released: hidden", 1024, 768, {kResume, kShow, kDisable, kHide}, false, false},
      {"enabled again and requested: shown", 1024, 768, {kResume, kDisable, kEnable, kShow}, true, true},
      {"a reset releases it and enables it", 1024, 768, {kResume, kDisable, kShow, kReset}, false, false},
      {"after a reset a request shows it", 1024, 768, {kResume, kDisable, kReset, kShow}, true, true},
  };
  Build();
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SetScreen(c.width, c.height);
    m_module->Suspend();
    m_module->SetVisible(0);
    m_module->SetEnabled(1);
    for (Step step : c.steps) {
      switch (step) {
        case kShow:
          m_module->SetVisible(1);
          break;
        case kHide:
          m_module->SetVisible(0);
          break;
        case kSuspend:
          m_module->Suspend();
          break;
        case kResume:
          m_module->Resume();
          break;
        case kDisable:
          m_module->SetEnabled(0);
          break;
        case kEnable:
          m_module->SetEnabled(1);
          break;
        case kReset:
          m_module->m_vReset();
          break;
      }
    }
    EXPECT_EQ(Shown(), c.shown) << c.what;
    EXPECT_EQ(m_module->IsShowable(), c.processed) << c.what;
    // The graphic options' detail pass follows the request alone, whatever
    // the screen.
    EXPECT_EQ(genModuleOptionGraph::GetSecondViewportQuery()(),
              m_module->IsRequested() && !m_module->IsSuspended() && m_module->IsEnabled())
        << c.what;
  }
}

// With the defaults the camera goes round the target once every 36 s,
// 3000 units away and 1800 above the ground; nothing moves while hidden.
TEST_F(SecondViewport, TheCameraCirclesTheTarget) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  genCameraNode* camera = ViewCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->GetParam(genCameraNode::kFov), 60.f * 0.017453292f);
  EXPECT_FLOAT_EQ(camera->GetParam(genCameraNode::kAspect), 180.f / 120.f);
  EXPECT_FLOAT_EQ(camera->GetParam(genCameraNode::kNear), 100.f);
  EXPECT_FLOAT_EQ(camera->GetParam(genCameraNode::kFar), 100000.f);
  EXPECT_EQ(camera->GetDesiredPosition(), (kmPnt3<float>{10000, 10000, 8000}));
  EXPECT_EQ(camera->GetDesiredTarget(), (kmPnt3<float>{15000, 15000, 4096}));

  Frame(0);
  Frame(1000);  // not shown: the angle stays
  EXPECT_EQ(m_module->GetAngle(), 0.f);
  m_module->SetTarget(2000, 3000, 50);
  m_module->Resume();
  m_module->SetVisible(1);
  struct Stop {
    i64 ms;      // application time since the view showed
    f32 dx, dy;  // eye - target
  };
  i64 elapsed = 0;
  for (const Stop& s : {Stop{9000, 0, 3000}, Stop{18000, -3000, 0}, Stop{27000, 0, -3000}, Stop{36000, 3000, 0},
                        Stop{45000, 0, 3000}}) {
    while (elapsed < s.ms) {
      Frame(100);
      elapsed += 100;
    }
    const kmPnt3<float>& eye = camera->GetDesiredPosition();
    EXPECT_NEAR(eye.x - 2000.f, s.dx, 2.f) << s.ms;
    EXPECT_NEAR(eye.y - 3000.f, s.dy, 2.f) << s.ms;
    EXPECT_FLOAT_EQ(eye.z, 1800.f) << "no terrain: the ground is at 0";
    EXPECT_EQ(camera->GetDesiredTarget(), (kmPnt3<float>{2000, 3000, 50}));
    EXPECT_GE(m_module->GetAngle(), 0.f);
    EXPECT_LT(m_module->GetAngle(), 6.2831855f);
  }
}

TEST_F(SecondViewport, SettingsComeFromTheGlobalIni) {
  Build("CameraFOV = 90\nCameraAngleSpeed = 90\nCameraGroundDist = 500\nCameraDeltaZ = 40\n");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FLOAT_EQ(ViewCamera()->GetParam(genCameraNode::kFov), 90.f * 0.017453292f);
  m_module->Resume();
  m_module->SetVisible(1);
  Frame(0);
  Frame(1000);  // a quarter turn at 90 degrees a second
  const kmPnt3<float> eye = ViewCamera()->GetDesiredPosition();
  EXPECT_NEAR(eye.x, 15000.f, 1.f);
  EXPECT_NEAR(eye.y, 15500.f, 1.f);
  EXPECT_FLOAT_EQ(eye.z, 40.f);
}

// The world is rendered once more, through the view's camera, into the
// inside rectangle cleared to black; the main camera is current again
// afterwards and the scene stays open for the frame's end.
TEST_F(SecondViewport, TheWorldIsDrawnAgainIntoTheRectangle) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  genCameraNode* main = Cameras().GetCurrentCamera();
  ASSERT_NE(main, ViewCamera());
  m_engine->SetBackgroundColor(0xFF3060A0u);
  m_engine->ClearBackground();
  m_engine->BeginFrame();
  m_module->Draw();  // not shown yet
  EXPECT_EQ(m_world.renders, 0);
  m_module->Resume();
  m_module->SetVisible(1);
  m_module->Draw();
  EXPECT_EQ(m_world.renders, 1);
  EXPECT_EQ(m_world.camera, ViewCamera());
  EXPECT_EQ(m_world.viewport.X, 610u);
  EXPECT_EQ(m_world.viewport.Y, 30u);
  EXPECT_EQ(m_world.viewport.Width, 180u);
  EXPECT_EQ(m_world.viewport.Height, 120u);
  EXPECT_TRUE(m_world.sceneOpen);
  EXPECT_EQ(Cameras().GetCurrentCamera(), main);
  EXPECT_FALSE(m_module->IsDrawing());
  EXPECT_TRUE(m_engine->GetStateCache()->IsSceneOpen());
  kgViewPort after;
  m_engine->GetStateCache()->GetViewport(&after);
  EXPECT_NE(after.Width, 180u) << "the frame's viewport is back";
  m_engine->EndFrame();
  IDirect3DDevice9* device = m_engine->GetDevice();
  EXPECT_EQ(TestSupport::BackBufferPixel(device, 611, 31) & 0xFFFFFFu, 0u) << "inside: cleared";
  EXPECT_EQ(TestSupport::BackBufferPixel(device, 789, 149) & 0xFFFFFFu, 0u) << "inside: cleared";
  EXPECT_EQ(TestSupport::BackBufferPixel(device, 605, 25) & 0xFFFFFFu, 0x3060A0u) << "outside: untouched";
  EXPECT_EQ(TestSupport::BackBufferPixel(device, 795, 155) & 0xFFFFFFu, 0x3060A0u) << "outside: untouched";
  // Disabled: no longer drawn, though still on screen.
  m_module->SetEnabled(0);
  m_engine->BeginFrame();
  m_module->Draw();
  m_engine->EndFrame();
  EXPECT_EQ(m_world.renders, 1);
}

TEST_F(SecondViewport, AClickFliesTheMainCameraToTheTarget) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  m_module->SetTarget(7000, 8000, 300);
  koWidget* frame = m_module->GetWidget();
  ASSERT_NE(frame->GetCallbacks(), nullptr);
  ASSERT_NE(frame->GetCallbacks()->OnMouseUp, nullptr);
  EXPECT_TRUE(frame->GetCallbacks()->OnMouseUp(frame, 0, nullptr));
  genCameraNode* main = Cameras().GetCurrentCamera();
  EXPECT_EQ(main->GetDesiredPosition(), (kmPnt3<float>{12000, 13000, 5300}));
  EXPECT_EQ(main->GetDesiredTarget(), (kmPnt3<float>{7000, 8000, 300}));
  // The module gone, the widget no longer reaches it.
  m_module->m_vKill();
  EXPECT_EQ(frame->GetCallbacks()->OnMouseUp, nullptr);
  EXPECT_EQ(genModuleOptionGraph::GetSecondViewportQuery(), nullptr);
}

// The console instruction shows the view aimed where the main camera
// looks, and releases it.
TEST_F(SecondViewport, TheConsoleShowsAndReleasesTheView) {
  krInstruction decoder;
  Build();
  ASSERT_FALSE(HasFatalFailure());
  genCameraNode* main = Cameras().GetCurrentCamera();
  main->SetTarget({4000, 5000, 60}, 1);
  ASSERT_TRUE(decoder.Execute("Show2ndViewport 1"));
  EXPECT_TRUE(Shown());
  EXPECT_EQ(m_module->GetTarget(), (kmPnt3<float>{4000, 5000, 60}));
  ASSERT_TRUE(decoder.Execute("Show2ndViewport 0"));
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(m_module->IsRequested());
}

// Without its widgets or its camera the view logs and stays empty.
TEST_F(SecondViewport, MissingWidgetsLeaveTheViewEmpty) {
  TestSupport::LogCapture log({krLOG_WARNING});
  Build("", false);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(log.Mentions("WID_2NDVIEWPORT"));
  m_module->Resume();
  m_module->SetVisible(1);
  Frame(0);
  Frame(100);
  m_engine->BeginFrame();
  m_module->Draw();
  m_engine->EndFrame();
  EXPECT_EQ(m_world.renders, 0);
}

// The entry: version 0 and the enabled flag; a saved 0 keeps the view off
// until a reset. A forged version or a cut entry leaves the flag as it was.
TEST_F(SecondViewport, TheEntryKeepsTheEnabledFlag) {
  ovw2ndViewportModule from(nullptr), into(nullptr);
  from.SetEnabled(0);
  ViewportEntry fromEntry{from}, intoEntry{into};
  const auto [first, second] = TestSupport::RoundTrip(fromEntry, intoEntry);
  EXPECT_EQ(first, std::string("\0\0\0\0\0", 5));
  EXPECT_EQ(second, first);
  EXPECT_EQ(into.IsEnabled(), 0);
  into.m_vReset();
  EXPECT_EQ(into.IsEnabled(), 1);

  struct Forged {
    const char* what;
    std::string bytes;
    u8 enabled;
  };
  const Forged forged[] = {
      {"enabled 1", std::string("\0\0\0\0\1", 5), 1},
      {"any other byte is enabled", std::string("\0\0\0\0\x7f", 5), 1},
      {"unknown version", std::string("\1\0\0\0\0", 5), 1},
      {"no flag", std::string("\0\0\0\0", 4), 1},
      {"cut version", std::string("\0\0", 2), 1},
      {"empty", std::string(), 1},
  };
  for (const Forged& f : forged) {
    TestSupport::LogCapture log({krLOG_FILE});
    ovw2ndViewportModule module(nullptr);
    EXPECT_TRUE(TestSupport::LoadRecord(ViewportEntry{module}, f.bytes)) << f.what;
    EXPECT_EQ(module.IsEnabled(), f.enabled) << f.what;
    if (f.bytes.size() < 5 || f.bytes[0] != 0) {
      EXPECT_TRUE(log.HasOn(krLOG_FILE)) << f.what;
    }
  }
}

}  // namespace
