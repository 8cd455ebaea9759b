/*
 * Drives the main window's whole life: platform start-up, loading bar, message queue, frame loop,
 * window procedure, resolution changes and shut-down. The fixture resets the platform layers and
 * display settings, and a test then calls StaticIgnite and either runs a RecordingFrame through
 * RunFrame or attaches it to the window and sends messages by hand. The frame notes each operation
 * it receives as a string and the log capture keeps the reports, so most checks compare whole
 * lists, order included. Window, engine, message queue, global ini and sources are static or
 * global, so whatever a test sets must be undone before the next start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Screenshot.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/fwkResourceIds.h"
#include "FrameworkBase/fwkWin32Manager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "Game/Profiler/proProfiler.h"
#include "GameModeController/gmoOptionsScreen.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Input/kiInputDx8.h"
#include "Sound/plSound.h"
#include "User32/plHeadless.h"
#include "User32/plUser32.h"
#include "Wendrel/wkResources.h"
#include "Win32/plWin32MessageBox.h"
#include "fwkTestSupport.h"

namespace {

using fwkTest::EditorLogCapture;
using fwkTest::RecordingFrame;
using fwkTest::RuntimeTree;
using Strings = std::vector<std::string>;

// The same handle serves for start-up, window creation and menu loading, so class and resources
// are looked up under one module.
HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

// The test splash picture's quadrants: top left, top right, bottom left,
// bottom right.
constexpr u32 kSplash[4] = {0xC00000, 0x00C000, 0x0000C0, 0xFFFFFF};

class FrameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plD3D9::ResetMachine();
    plWin32::ClearMessageBoxHistory();
    // With 0 a run goes on until something asks it to quit; a test that wants a fixed number of
    // idle frames sets the limit itself.
    plUser32::SetIdleFrameLimit(0);
    plUser32::ResetIdleFrameCount();
    // Sound through the loopback output, whatever sound card the machine has.
    plSound::ResetMachine();
    plSound::Machine().output = plSound::Output::Loopback;
    // Has to follow plUser32::Reset, as it does in the restarts below, so that start-up finds the
    // menu and the accelerators.
    RegisterResources();
    g_DisplaySettings.FreePaths();
    // The current and requested modes differ on purpose: a change to 1024 x 768 is then really
    // carried out, where a change to the current mode would be skipped.
    g_DisplaySettings.m_current = fwkDisplayMode{640, 480, 32, 0, 0};
    g_DisplaySettings.m_requested = fwkDisplayMode{1024, 768, 32, 0, 0};
    // The style is static and a full-screen start replaces it, so the windowed one is set again
    // for each test.
    fwkFrameWnd::SetMainWindowStyle(fwkFrameWnd::kWindowedStyle);
    ASSERT_TRUE(fwkTest::WriteSplash(m_tree.Root() / "bin" / "CID.bmp", kSplash));
  }
  void TearDown() override {
    // The shut-down comes first because it works on the window and the engine; the objects it
    // leaves behind are deleted after it.
    fwkFrameWnd::StaticShutdown();
    fwkFrameWnd::FreeSplashImage();  // the program's frame frees it
    fwkFrameWnd::SetDisplayModeChooser(nullptr);
    KR_DELETE(g_pEngine);    // the program keeps it until exit
    KR_DELETE(wdGlobalIni);  // the program's frame deletes it
    // A null pointer is how the tests tell that start-up never reached the ini, so a deleted one
    // must not stay behind.
    wdGlobalIni = nullptr;
    fwkFrameWnd::SetCustomCursor(false);
    plUser32::SetIdleFrameLimit(0);
    plSound::ResetMachine();
    // Set by the full-screen tests; left at 1 it would make the next start full screen as well.
    g_bFullScreen = 0;
    plUser32::Reset();
    plD3D9::ResetMachine();
    plWin32::ClearMessageBoxHistory();
  }

  // The program's menu, accelerators and icon.
  static void RegisterResources() { wkRegisterResources(); }
  // Ends a start so that the test can start the frame again.
  static void ShutDownForAnotherStart() {
    // The same order as in TearDown. The display settings are not restored, so a mode chosen in
    // one start is still the request in the next.
    fwkFrameWnd::StaticShutdown();
    fwkFrameWnd::FreeSplashImage();
    KR_DELETE(g_pEngine);
    KR_DELETE(wdGlobalIni);
    wdGlobalIni = nullptr;
    plUser32::Reset();
    RegisterResources();
  }

  // A machine whose adapter also has the reference device, which the
  // engine's default settings ask for in full screen.
  static void AddReferenceDevice() { plD3D9::Machine().adapters[0].devices.push_back(plD3D9::RefDevice()); }

  // An ASSERT in here returns from this function only, so the calling test goes on after a failed
  // start.
  void Ignite() {
    ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
    m_main = fwkFrameWnd::GetMainWindow();
    ASSERT_NE(m_main, nullptr);
    // Drops the start's own reports, so a test's lists hold only what it caused itself.
    m_log.Clear();
  }

  // Calls the procedure directly, past the message queue: nothing is translated, so a WM_KEYDOWN
  // sent this way gives no WM_CHAR.
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return fwkFrameWnd::WindowProc(m_main, msg, wParam, lParam);
  }
  // The procedure finds its frame in the window's user data; null detaches it.
  void Attach(fwkFrameWnd* frame) { SetWindowLongPtrA(m_main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame)); }
  LONG_PTR UserData() const { return GetWindowLongPtrA(m_main, GWLP_USERDATA); }

  EditorLogCapture m_log;
  RuntimeTree m_tree;
  HWND m_main = nullptr;
};

// ---- platform start-up and shut-down ---------------------------------------------

TEST_F(FrameWindowTest, StaticIgniteMakesTheHiddenMainWindowAndThePlatform) {
  // Not through Ignite, which would clear the reports this test compares.
  ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
  HWND main = fwkFrameWnd::GetMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(g_hMainWnd, main);
  char title[32] = {};
  GetWindowTextA(main, title, sizeof(title));
  EXPECT_STREQ(title, "Tarnholt");
  EXPECT_EQ(static_cast<u32>(GetWindowLongA(main, GWL_STYLE)) & ~static_cast<u32>(WS_VISIBLE), 0x06CF0000u);
  EXPECT_NE(GetMenu(main), nullptr);
  EXPECT_NE(fwkFrameWnd::GetAccelerators(), nullptr);
  EXPECT_NE(dynamic_cast<fwkWin32Manager*>(koWin32Manager::GetManager()), nullptr);
  HWND other = CreateWindowExA(0, koWin32Manager::kMainClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               Instance(), nullptr);
  EXPECT_NE(other, nullptr) << "the main window class is registered";
  DestroyWindow(other);

  // The window's outer size holds the requested client area and a menu bar,
  // placed an eighth of the free space from the top left corner.
  RECT expected{0, 0, 1024, 768};
  AdjustWindowRect(&expected, WS_OVERLAPPEDWINDOW | fwkFrameWnd::kWindowedStyle, FALSE);
  const int width = expected.right - expected.left;
  // AdjustWindowRect is told that there is no menu, so the height of the menu bar is added by
  // hand.
  const int height = expected.bottom - expected.top + GetSystemMetrics(SM_CYMENU);
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  // With its borders the window is wider than the 1024 pixels of the screen, so the free space is
  // negative and the window starts left of the edge: a width of 1040 would give -16 >> 3 = -2.
  EXPECT_EQ(r.left, (1024 - width) >> 3);
  EXPECT_EQ(r.top, (768 - height) >> 3);
  GetClientRect(main, &r);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);

  // The order matters as well: the input is ready before the device is created.
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO),
            (Strings{"[STATIC IGNITE] Start", "initializing inputs...", "initializing inputs... OK",
                     "create 3D device... ", "Start 3D ...", "create 3D device... OK", "[STATIC IGNITE] End"}));
  EXPECT_TRUE(m_log.On(wdLOG_EDITOR_ERROR).empty());
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine, g_pEngine);
  ASSERT_NE(engine->GetDevice(), nullptr);
  // The device starts at the client size: the frame's first resolution
  // change finds it in use and builds no second swap chain.
  EXPECT_EQ(engine->GetBackBufferDesc().Width, 1024u);
  EXPECT_EQ(engine->GetBackBufferDesc().Height, 768u);
  EXPECT_TRUE(engine->IsWindowed());
  EXPECT_EQ(engine->GetWindow(), main);
  EXPECT_FALSE(engine->GetTextureCtrl()->GetCacheWrite());
  EXPECT_FALSE(engine->GetFontManager()->IsCacheEnabled());
  // Looks at three bits of the mask only: 0x200 and 0x08 must be on and 0x20 off, whatever the
  // others are.
  EXPECT_EQ(engine->GetStats()->GetShowMask() & 0x228u, 0x208u);
  EXPECT_NE(kiInputDx8::GetInstance(), nullptr);
  EXPECT_TRUE(proProfiler::IsInitialised());
  EXPECT_NE(wdGlobalIni, nullptr);
  EXPECT_TRUE(fwkFrameWnd::HasCustomCursor());
  EXPECT_TRUE(fwkFrameWnd::HasHardwareCursor());
  // The splash picture at the requested size in the back buffer's format.
  const kgImageClass* splash = fwkFrameWnd::GetSplashImage();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->GetWidth(), 1024);
  EXPECT_EQ(splash->GetHeight(), 768);
  EXPECT_EQ(splash->GetColorType(), engine->GetBackBufferColorType());
}

TEST_F(FrameWindowTest, StaticIgniteReadsTheStartFilesAndTheFullScreenStyle) {
  m_tree.Write("data/start.ini", "// start-up instructions\nHelp\n");
  m_tree.Write("data/DefaultGlobal.INI", "[DEBUG_GLOBAL]\nShowLoadingTime = 1\n");
  m_tree.Write("data/system/mouse.ini", "[MOUSE]\nHardware = 0\n");
  g_bFullScreen = 1;
  // Without this device the default full-screen settings would find nothing to start on.
  AddReferenceDevice();
  Ignite();
  EXPECT_FALSE(fwkFrameWnd::GetEngine()->IsWindowed());
  EXPECT_EQ(fwkFrameWnd::GetMainWindowStyle(), fwkFrameWnd::kFullScreenStyle);
  EXPECT_TRUE(std::filesystem::exists(m_tree.Root() / "bin" / "intruction.txt"));
  ASSERT_NE(wdGlobalIni, nullptr);
  EXPECT_TRUE(wdGlobalIni->GetBool("DEBUG_GLOBAL", "ShowLoadingTime", false));
  // The ini turns off the hardware cursor alone; the custom cursor is a separate flag and stays
  // on.
  EXPECT_FALSE(fwkFrameWnd::HasHardwareCursor());
  EXPECT_TRUE(fwkFrameWnd::HasCustomCursor());
}

TEST_F(FrameWindowTest, NoDeviceAfterTheClosestModeStopsTheStartUp) {
  // Device creation fails at each call, so the second attempt, on the closest mode, fails like the
  // first.
  plD3D9::Machine().createDeviceFailure = E_FAIL;
  EXPECT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 4);
  const Strings attempt = {"create 3D device... ", "Start 3D ...", "create 3D device... FAILED"};
  // There is no "[STATIC IGNITE] End" in the list, because the start-up returns at the device.
  Strings expected = {"[STATIC IGNITE] Start", "initializing inputs...", "initializing inputs... OK"};
  expected.insert(expected.end(), attempt.begin(), attempt.end());
  expected.insert(expected.end(), attempt.begin(), attempt.end());  // the retry on the closest mode
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO), expected);
  char failure[96];
  // Built from the real window handle and the engine's last error, as neither is known beforehand;
  // the handle is cut to its low 32 bits, which is what %08x prints.
  std::snprintf(failure, sizeof(failure), "g_pEngine->Begin3D(0x%08x) failed (error::%d)",
                static_cast<u32>(reinterpret_cast<std::uintptr_t>(fwkFrameWnd::GetMainWindow())),
                g_pEngine->GetLastError());
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_ERROR), (Strings{failure, failure}));

  // The closest mode to the wanted 32-bit screen with a 16-bit depth buffer.
  const kgDeviceSettings& settings = g_pEngine->GetDeviceSettings();
  EXPECT_EQ(settings.m_screenFormat, static_cast<i32>(D3DFMT_X8R8G8B8));
  EXPECT_EQ(settings.m_minDepthBits, 16);
  EXPECT_EQ(settings.m_minStencilBits, 0);

  // Nothing after the device was done.
  EXPECT_FALSE(proProfiler::IsInitialised());
  EXPECT_EQ(wdGlobalIni, nullptr);
  EXPECT_EQ(fwkFrameWnd::GetSplashImage(), nullptr);
  EXPECT_FALSE(fwkFrameWnd::HasCustomCursor());
  // The window and the input were made before the device and are not undone by the failure, so
  // StaticShutdown still has them to release.
  EXPECT_NE(fwkFrameWnd::GetMainWindow(), nullptr);
  EXPECT_NE(kiInputDx8::GetInstance(), nullptr);
}

TEST_F(FrameWindowTest, TheOptionsScreensModeReplacesTheRequestedResolution) {
  // The game's options screen lists the device's 4:3 sizes of 800 x 600
  // and more, each once, and starts at the option file's, found in the
  // data tree as the start file says.
  std::filesystem::create_directories(m_tree.Root() / "data" / "Config");
  // Points the data path to the tree's root, which makes the option file reachable as part of the
  // data tree.
  m_tree.Write("data/start.ini", "krDataLibPath ..\n");
  m_tree.Write("data/Config/GraphicOption.ini", "[SETTINGS]\nResolutionX=1152\nResolutionY=864\n");
  // The chooser is static: it holds for each later start until it is replaced, and TearDown sets
  // it back to null.
  fwkFrameWnd::SetDisplayModeChooser(gmoOptionsScreen::ChooseStartMode);
  Ignite();
  ASSERT_NE(gmoOptionsScreen::GetInstance(), nullptr);
  EXPECT_EQ(gmoOptionsScreen::GetInstance()->GetResolutions(),
            (std::vector<gmoResolution>{{800, 600, 32}, {1024, 768, 32}, {1152, 864, 32}, {1600, 1200, 32}}));
  // The option file's 1152 x 864 wins over the 1024 x 768 set in SetUp.
  EXPECT_EQ(g_nScreenWidth, 1152u);
  EXPECT_EQ(g_nScreenHeight, 864u);
  ShutDownForAnotherStart();

  // Whatever mode it chooses replaces the request, before the splash
  // picture is made at that size; no choice leaves the request.
  fwkFrameWnd::SetDisplayModeChooser([](u32* width, u32* height) {
    *width = 800;
    *height = 600;
    return true;
  });
  Ignite();
  EXPECT_EQ(g_nScreenWidth, 800u);
  EXPECT_EQ(g_nScreenHeight, 600u);
  ASSERT_NE(fwkFrameWnd::GetSplashImage(), nullptr);
  EXPECT_EQ(fwkFrameWnd::GetSplashImage()->GetWidth(), 800);
  EXPECT_EQ(fwkFrameWnd::GetSplashImage()->GetHeight(), 600);
  ShutDownForAnotherStart();

  // Answers false and writes neither size, so the values behind the pointers must not be used.
  fwkFrameWnd::SetDisplayModeChooser([](u32*, u32*) { return false; });
  Ignite();
  // Still the size chosen in the start before, which had become the request; SetUp's 1024 x 768
  // does not come back.
  EXPECT_EQ(g_nScreenWidth, 800u);
  EXPECT_EQ(g_nScreenHeight, 600u);
}

TEST_F(FrameWindowTest, AMissingSplashPictureIsReportedAndNothingIsDrawn) {
  std::filesystem::remove(m_tree.Root() / "bin" / "CID.bmp");
  // The start-up still answers 0: a splash picture that cannot be loaded is only reported.
  ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
  EXPECT_EQ(fwkFrameWnd::GetSplashImage(), nullptr);
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_ERROR), Strings{"[STATIC IGNITE] splash image not loaded: CID.bmp"});
  const plD3D9Device* device = plD3D9Device::From(g_pEngine->GetDevice());
  // Counted before and after the call, so that a frame presented without a picture would show.
  const UINT presents = device->PresentCount();
  DrawLoadingProgress(50);
  EXPECT_EQ(device->PresentCount(), presents);
}

TEST_F(FrameWindowTest, TheLoadingBarIsDrawnOverTheSplashPicture) {
  Ignite();
  const plD3D9::FrameKeeper keeper;
  DrawLoadingProgress(50);
  const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
  ASSERT_EQ(frame.width, 1024u);
  ASSERT_EQ(frame.height, 768u);
  // The rows follow one another from the top, so pixel (x, y) is at y x width + x; the mask drops
  // the alpha byte.
  auto at = [&](u32 x, u32 y) { return frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF; };
  // The picture's quadrants, stretched over the whole buffer.
  EXPECT_EQ(at(100, 100), kSplash[0]);
  EXPECT_EQ(at(900, 100), kSplash[1]);
  EXPECT_EQ(at(100, 700), kSplash[2]);
  EXPECT_EQ(at(900, 700), kSplash[3]);
  // The bar: 200 x 8 at (412, 718); the filled half opaque, the rest half
  // transparent over the picture's white.
  EXPECT_EQ(at(412, 718), 0xEACA2Eu);
  EXPECT_EQ(at(511, 725), 0xEACA2Eu);
  // Column 560 is the 149th of the bar, past the 100 filled ones. The unfilled part begins at 512,
  // the picture's middle, so it lies on the white quadrant only.
  const u32 blend = at(560, 720);
  EXPECT_NE(blend, 0xEACA2Eu);
  EXPECT_NE(blend, kSplash[3]);
  // The blue channel halfway between 0x2E and 0xFF is (46 + 255) / 2 = 150; the margin of 2 allows
  // for rounding in the blend.
  EXPECT_NEAR(static_cast<int>(blend & 0xFF), (0x2E + 0xFF) / 2, 2);
  // The first column after the bar, 412 + 200; the next check takes the row just above its top.
  EXPECT_EQ(at(612, 720), kSplash[3]);  // right of the bar
  EXPECT_EQ(at(560, 717), kSplash[3]);  // above it
}

TEST_F(FrameWindowTest, StaticShutdownReportsLeftMessagesAndReleasesTheWindow) {
  struct Case {
    int messages;
    const char* warning;
    const char* flushed;
  };
  // One message and two, because the reports change between "message" and "messages".
  for (const Case& c : {Case{1, "[fwkFrameWnd] message stack is not empty (1 message left)",
                             "[fwkFrameWnd] flushing 1 message from stack"},
                        Case{2, "[fwkFrameWnd] message stack is not empty (2 messages left)",
                             "[fwkFrameWnd] flushing 2 messages from stack"}}) {
    Ignite();
    // Type 0 is queued even without a frame, and as no frame runs, nothing takes the messages out
    // before the shut-down.
    for (int i = 0; i < c.messages; ++i) fwkFrameWnd::PostFrameMessage(10 + i, 0, "left");
    EXPECT_EQ(fwkFrameWnd::StaticShutdown(), 0);
    EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING), Strings{c.warning});
    EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO),
              (Strings{"[STATIC SHUTDOWN] Start", "shuting down the input library...", c.flushed,
                       "shuting down the graphics engine...", "[STATIC SHUTDOWN] End"}));
    EXPECT_EQ(fwkFrameWnd::GetMessageCount(), 0u);
    EXPECT_EQ(fwkFrameWnd::GetMainWindow(), nullptr);
    EXPECT_EQ(g_hMainWnd, nullptr);
    EXPECT_EQ(fwkFrameWnd::GetWin32Manager(), nullptr);
    EXPECT_EQ(koWin32Manager::GetManager(), nullptr);
    EXPECT_FALSE(proProfiler::IsInitialised());
    // The shut-down stops the engine but keeps the object, so it is deleted before the next pass
    // starts another one.
    KR_DELETE(g_pEngine);
    plUser32::Reset();
    RegisterResources();
  }
}

// ---- the framework message queue ------------------------------------------------

TEST_F(FrameWindowTest, MessagesAreQueuedFirstInFirstOutOrRefused) {
  Ignite();
  // Type 1 is sent at once, while 0 and negative types are queued; 2 is neither, so it is refused
  // with -1 and an error.
  EXPECT_EQ(fwkFrameWnd::PostFrameMessage(5, 2, "bad"), -1);
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_ERROR), Strings{"[fwkFrameWnd] invalid message type (type: 0x00000002)"});
  // An immediate message needs an active frame. Without one the call answers 6 with a warning, and
  // the message is not queued for later.
  EXPECT_EQ(fwkFrameWnd::PostFrameMessage(0x1234, 1, "now"), 6);
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING),
            Strings{"[fwkFrameWnd] no active frame to send ASYNC message to (ID: 0x00001234)"});
  EXPECT_EQ(fwkFrameWnd::GetMessageCount(), 0u);

  EXPECT_EQ(fwkFrameWnd::PostFrameMessage(1, 0, "first"), 0);
  // A null text is allowed and comes out of the queue as an empty string.
  EXPECT_EQ(fwkFrameWnd::PostFrameMessage(2, -7, nullptr), 0);
  fwkFrameMessage message;
  ASSERT_TRUE(fwkFrameWnd::PopFrameMessage(message));
  EXPECT_EQ(message.m_id, 1u);
  EXPECT_EQ(message.m_type, 0);
  EXPECT_STREQ(message.m_text.GetText(), "first");
  ASSERT_TRUE(fwkFrameWnd::PopFrameMessage(message));
  EXPECT_EQ(message.m_id, 2u);
  EXPECT_EQ(message.m_type, -7);
  EXPECT_STREQ(message.m_text.GetText(), "");
  // An empty queue answers false, which is how a reader knows when to stop.
  EXPECT_FALSE(fwkFrameWnd::PopFrameMessage(message));

  for (int i = 0; i < 3; ++i) fwkFrameWnd::PostFrameMessage(i, 0, nullptr);
  m_log.Clear();
  fwkFrameWnd::FlushMessageStack();
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO), Strings{"[fwkFrameWnd] flushing 3 messages from stack"});
  // Flushing an empty queue reports nothing, so the count of reports stays at the one from the
  // first flush.
  fwkFrameWnd::FlushMessageStack();
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO).size(), 1u);
}

// ---- running a frame ---------------------------------------------------------------

TEST_F(FrameWindowTest, RunFrameCreatesShowsRunsAndDestroys) {
  Ignite();
  RecordingFrame frame;
  frame.onCreate = [](RecordingFrame& f) {
    // A change carried out during creation shows the window at its start and
    // leaves the final show to the run.
    fwkDisplayMode mode{1024, 768, 32, 0, 0};
    EXPECT_TRUE(f.m_bChangeResolution(&mode));
    // Hidden again by hand, so the window found visible after the run can only come from the run's
    // final show.
    ShowWindow(fwkFrameWnd::GetMainWindow(), SW_HIDE);
    EXPECT_TRUE(fwkFrameWnd::IsShowRequested());
  };
  // Ends the run after three idle frames without any quit request.
  plUser32::SetIdleFrameLimit(3);
  // The callback captures nothing, so it can only reach a static counter; the assignment below
  // starts it from 0 again when the test is repeated in one process.
  static int updates = 0;
  updates = 0;
  kiInputDx8::GetInstance()->SetUpdateCallback([](kiMouseState*, u8*, u8*) { ++updates; });
  EXPECT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  // Taken out again, so that later tests do not go on counting here.
  kiInputDx8::GetInstance()->SetUpdateCallback(nullptr);
  EXPECT_EQ(frame.calls, (Strings{"create(creating)", "idle", "idle", "idle", "destroy"}));
  EXPECT_TRUE(frame.IsCreated());
  EXPECT_TRUE(frame.IsDestroyed());
  EXPECT_TRUE(IsWindowVisible(m_main));
  EXPECT_EQ(fwkFrameWnd::GetActiveFrame(), nullptr);
  EXPECT_FALSE(fwkFrameWnd::IsCreating());
  EXPECT_EQ(plUser32::GetCursorShowCount(), 1);
  // The input is updated once for each idle frame.
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(UserData(), 0);  // WM_CLOSE let go of the frame
}

TEST_F(FrameWindowTest, AFrameThatFailsToCreateIsNotRun) {
  Ignite();
  RecordingFrame frame;
  // A result other than 0 counts as a failure and is handed through RunFrame unchanged.
  frame.createResult = 8;
  EXPECT_EQ(fwkFrameWnd::RunFrame(&frame), 8);  // the failure reaches the exit code
  // No "destroy" follows: a frame that was never created is not taken down either.
  EXPECT_EQ(frame.calls, Strings{"create(creating)"});
  EXPECT_FALSE(frame.IsCreated());
  EXPECT_FALSE(frame.IsDestroyed());
  EXPECT_EQ(fwkFrameWnd::GetActiveFrame(), nullptr);
  // The cursor count is left alone here, while a completed run leaves it at 1.
  EXPECT_EQ(plUser32::GetCursorShowCount(), 0);
}

TEST_F(FrameWindowTest, IdleFramesDeliverQueuedMessagesAfterWindowMessages) {
  Ignite();
  RecordingFrame frame;
  frame.onIdle = [](RecordingFrame& f) {
    if (f.idles == 1) {
      EXPECT_EQ(fwkFrameWnd::GetActiveFrame(), &f);
      fwkFrameWnd::PostFrameMessage(7, 0, "a");
      fwkFrameWnd::PostFrameMessage(8, -1, nullptr);
      PostMessageA(fwkFrameWnd::GetMainWindow(), WM_KEYDOWN, 'A', 0);
      // An immediate message is delivered inside the call, so 9 is noted before the 7 and 8 posted
      // ahead of it.
      EXPECT_EQ(fwkFrameWnd::PostFrameMessage(9, 1, "now"), 0);
    } else if (f.idles == 2) {
      // Message 2 still reaches the frame like the others, and one more idle frame runs before the
      // loop ends.
      fwkFrameWnd::PostFrameMessage(2, 0, nullptr);  // a queued quit
    }
  };
  proProfiler::Start();
  fwkFrameWnd::RunFrame(&frame);
  // Read before Stop, while the profiler is still counting; one frame is counted for each of the
  // three idles.
  const u32 profiled = proProfiler::GetFrameCount();
  proProfiler::Stop();
  // The key was posted after messages 7 and 8 but comes first, because the window's messages are
  // emptied before the queue. Its character is 97, a lower-case "a", since Shift is not held.
  EXPECT_EQ(frame.calls, (Strings{"create(creating)", "idle", "message 9 1 now", "key 65 down", "char 97",
                                  "message 7 0 a", "message 8 -1 ", "idle", "message 2 0 ", "idle", "destroy"}));
  EXPECT_EQ(profiled, 3u);
}

TEST_F(FrameWindowTest, AcceleratorsAreTriedBeforeTranslation) {
  Ignite();
  RecordingFrame frame;
  frame.onIdle = [](RecordingFrame& f) {
    if (f.idles == 1) {
      // Keyboard input goes to the window with the focus, so the focus is set before the keys are
      // injected.
      SetFocus(fwkFrameWnd::GetMainWindow());
      plUser32::InjectKey(VK_CONTROL, true);
      plUser32::InjectKey('W', true);
    } else {
      // The quit waits for the second idle frame, which leaves the loop time to handle both keys.
      fwkFrameWnd::RequestQuit(0);
    }
  };
  fwkFrameWnd::RunFrame(&frame);
  // The control key goes through; W becomes the command and gives no character.
  EXPECT_EQ(frame.calls,
            (Strings{"create(creating)", "idle", "key 17 down", "command 40034 accelerator", "idle", "destroy"}));
}

TEST_F(FrameWindowTest, RequestQuitLetsGoOfTheFrame) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  fwkFrameWnd::RequestQuit(5);
  EXPECT_EQ(UserData(), 0);
  MSG msg;
  // Takes the message out of the queue, so the quit does not linger after the check. The exit code
  // travels in its wParam.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
}

// ---- the main window procedure -----------------------------------------------------

TEST_F(FrameWindowTest, InputMessagesReachTheFramesOperations) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    const char* call;  // null: none
  };
  // Coordinates and wheel steps are packed as 16-bit words and must be read back signed: -5 is
  // stored as 0xFFFB and has to come out as -5, not 65531. In WM_COMMAND a high word of 0 means a
  // menu and 1 an accelerator. The rows with a null call are answered with 0 without reaching the
  // frame.
  const Case cases[] = {
      {WM_KEYDOWN, 'K', 0, "key 75 down"},
      {WM_KEYUP, 'K', 0, "key 75 up"},
      {WM_CHAR, 'z', 0, "char 122"},
      {WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-5), 300), "move -5 300"},
      {WM_LBUTTONDOWN, 0, 0, "button 0 down"},
      {WM_LBUTTONUP, 0, 0, "button 0 up"},
      {WM_MBUTTONDOWN, 0, 0, "button 1 down"},
      {WM_MBUTTONUP, 0, 0, "button 1 up"},
      {WM_RBUTTONDOWN, 0, 0, "button 2 down"},
      {WM_RBUTTONUP, 0, 0, "button 2 up"},
      {WM_LBUTTONDBLCLK, 0, 0, "double 0"},
      {WM_MBUTTONDBLCLK, 0, 0, "double 1"},
      {WM_RBUTTONDBLCLK, 0, 0, "double 2"},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0, "wheel -120"},
      {WM_COMMAND, MAKEWPARAM(40006, 0), 0, "command 40006 menu"},
      {WM_COMMAND, MAKEWPARAM(40034, 1), 0, "command 40034 accelerator"},
      {WM_ACTIVATE, 1, 0, nullptr},
      {WM_SYSCHAR, 'x', 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    frame.calls.clear();
    EXPECT_EQ(Send(c.msg, c.wParam, c.lParam), 0);
    EXPECT_EQ(frame.calls, c.call ? Strings{c.call} : Strings{});
  }
  EXPECT_TRUE(m_log.EditorQuiet());

  // A control's notification is reported and goes on to the default procedure.
  frame.calls.clear();
  // The high word 2 is neither a menu nor an accelerator, so the frame is not called; the report
  // gives the code first and then the id 1000.
  Send(WM_COMMAND, MAKEWPARAM(1000, 2), 0);
  EXPECT_TRUE(frame.calls.empty());
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING), Strings{"[fwkFrameWnd] unhandled WM_COMMAND (2::1000)"});

  // Without a frame nothing reaches it.
  Attach(nullptr);
  frame.calls.clear();
  Send(WM_KEYDOWN, 'K', 0);
  EXPECT_TRUE(frame.calls.empty());
}

TEST_F(FrameWindowTest, MouseEnterAndLeaveAreTrackedWithTheSystemCursor) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  fwkFrameWnd::SetCustomCursor(false);
  // The first move gives an "enter" ahead of it, the second does not; only a WM_MOUSELEAVE makes
  // the next move enter again.
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(11, 20));
  EXPECT_TRUE(fwkFrameWnd::IsMouseInside());
  Send(WM_MOUSELEAVE);
  EXPECT_FALSE(fwkFrameWnd::IsMouseInside());
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(12, 20));
  EXPECT_EQ(frame.calls, (Strings{"enter", "move 10 20", "move 11 20", "leave", "enter", "move 12 20"}));

  // A custom cursor, or a full-screen mode, tracks nothing.
  for (bool custom : {true, false}) {
    // Puts the mouse outside before the settings change, so a tracked move would show up as an
    // "enter".
    Send(WM_MOUSELEAVE);
    fwkFrameWnd::SetCustomCursor(custom);
    g_DisplaySettings.m_current.m_bFullScreen = custom ? 0 : 1;
    frame.calls.clear();
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
    EXPECT_EQ(frame.calls, Strings{"move 1 2"});
    EXPECT_FALSE(fwkFrameWnd::IsMouseInside());
  }
}

// Gives the answer it is told to and counts the questions, so a test can tell a refusal from a
// source that was never asked.
class AnsweringCursor : public fwkCursorSource {
 public:
  bool OnSetCursor() override {
    ++asked;
    return answer;
  }
  bool answer = true;
  int asked = 0;
};

TEST_F(FrameWindowTest, SetCursorIsAnsweredByTheCursorSource) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  fwkFrameWnd::SetCustomCursor(true);
  EXPECT_EQ(Send(WM_SETCURSOR), 0);  // no cursor source

  AnsweringCursor cursor;
  fwkFrameWnd::SetCursorSource(&cursor);
  // The source's true becomes 1, which tells Windows that the cursor is set; false becomes 0.
  EXPECT_EQ(Send(WM_SETCURSOR), 1);
  cursor.answer = false;
  EXPECT_EQ(Send(WM_SETCURSOR), 0);
  fwkFrameWnd::SetCustomCursor(false);
  cursor.answer = true;
  // With the system cursor the source is not even asked, though it would say true: three messages
  // were sent while it was set, and it counted two.
  EXPECT_EQ(Send(WM_SETCURSOR), 0);
  EXPECT_EQ(cursor.asked, 2);
  // The window keeps only the pointer, so it is cleared before the local source goes.
  fwkFrameWnd::SetCursorSource(nullptr);
}

TEST_F(FrameWindowTest, CloseLetsGoOfTheFrameAndQuits) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  // Closing lets go of the frame and asks for the quit, but the window itself stays until
  // StaticShutdown.
  EXPECT_EQ(Send(WM_CLOSE), 0);
  EXPECT_EQ(UserData(), 0);
  EXPECT_TRUE(plUser32::IsQuitPending());
  EXPECT_TRUE(IsWindow(m_main));
}

TEST_F(FrameWindowTest, SelectionCommandsFollowTheSelection) {
  Ignite();
  RecordingFrame frame;
  Attach(&frame);
  // The program's menu holds none of the selection's commands (the
  // subsystems that handle them add them): a menu of those commands.
  using Item = plUser32::MenuItemTemplate;
  constexpr UINT kSelectionMenu = 9001;
  plUser32::RegisterMenuResource(
      kSelectionMenu,
      {Item{"&Selection",
            0,
            MF_POPUP,
            {Item{"a", fwkID_SELECTION_COMMANDS[0], 0, {}}, Item{"b", fwkID_SELECTION_COMMANDS[1], 0, {}},
             Item{"c", fwkID_SELECTION_COMMANDS[2], 0, {}}, Item{"d", fwkID_SELECTION_NODE, 0, {}}}}});
  SetMenu(m_main, LoadMenuA(Instance(), MAKEINTRESOURCEA(kSelectionMenu)));
  HMENU menu = GetMenu(m_main);
  // Searches by command id, which also finds items in submenus. Win32 answers -1 for an id the
  // menu does not hold, which has the grayed bit set too, so the ids have to be in the menu for
  // the check to mean anything.
  auto grayed = [menu](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  // The items are brought up to date whenever the procedure handles a message; WM_NULL is one that
  // does nothing else. With no source set, all four are grayed.
  Send(WM_NULL);
  for (UINT id : {40022u, 40023u, 40012u, 40025u}) EXPECT_TRUE(grayed(id)) << id;

  struct Selection : fwkSelectionSource {
    bool HasSelectedUnits() const override { return units; }
    bool HasSceneNodeChildren() const override { return node; }
    bool units = false;
    bool node = false;
  } selection;
  fwkFrameWnd::SetSelectionSource(&selection);
  selection.units = true;
  Send(WM_NULL);
  // Selected units enable the first three commands only; the fourth, 40025, depends on the node's
  // children.
  for (UINT id : {40022u, 40023u, 40012u}) EXPECT_FALSE(grayed(id)) << id;
  EXPECT_TRUE(grayed(40025));
  selection.node = true;
  Send(WM_NULL);
  EXPECT_FALSE(grayed(40025));

  // The node's flag stays on here, so the graying of 40022 follows from the units alone.
  selection.units = false;
  Send(WM_NULL);
  EXPECT_TRUE(grayed(40022));
  // The source is a local object, so the static pointer to it must not outlive the test.
  fwkFrameWnd::SetSelectionSource(nullptr);
}

// ---- resolution changes ---------------------------------------------------------

// The outer rectangle a mode gets: centred with a menu bar when windowed, at
// the origin otherwise.
RECT ExpectedPlace(const fwkDisplayMode& mode, bool windowed) {
  RECT outer{0, 0, static_cast<LONG>(mode.m_width), static_cast<LONG>(mode.m_height)};
  AdjustWindowRect(&outer, fwkFrameWnd::GetMainWindowStyle(), FALSE);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  int x = 0, y = 0;
  if (windowed) {
    height += GetSystemMetrics(SM_CYMENU);
    // Half of the free space, where start-up uses an eighth. A mode larger than the screen gives a
    // negative place: an outer width of 1296 gives -272 >> 1 = -136.
    x = (1024 - width) >> 1;
    y = (768 - height) >> 1;
  }
  return RECT{x, y, x + width, y + height};
}

// Uses EXPECT for each edge, so one wrong edge does not hide the others.
void ExpectPlace(HWND hwnd, const RECT& expected) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, expected.left);
  EXPECT_EQ(r.top, expected.top);
  EXPECT_EQ(r.right, expected.right);
  EXPECT_EQ(r.bottom, expected.bottom);
}

TEST_F(FrameWindowTest, ANewModeResizesAndPlacesTheWindow) {
  Ignite();
  RecordingFrame frame;
  // The second mode asks for full screen and is larger than the screen, yet it is placed like a
  // window, because the engine was started windowed.
  for (const fwkDisplayMode& mode : {fwkDisplayMode{800, 600, 32, 0, 0}, fwkDisplayMode{1280, 960, 32, 1, 0}}) {
    SCOPED_TRACE(mode.m_width);
    // Hidden first, so that finding it visible afterwards shows that the change itself shows the
    // window.
    ShowWindow(m_main, SW_HIDE);
    m_log.Clear();
    EXPECT_TRUE(frame.m_bChangeResolution(&mode));
    const std::string report = std::string("change resolution to ") + (mode.m_bFullScreen ? "fullscreen " : "window ") +
                               std::to_string(mode.m_width) + "x" + std::to_string(mode.m_height) + "... ";
    EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO), (Strings{report, "change resolution ... OK"}));
    EXPECT_TRUE(IsWindowVisible(m_main));
    EXPECT_EQ(g_DisplaySettings.m_current.m_width, mode.m_width);
    EXPECT_EQ(g_DisplaySettings.m_current.m_height, mode.m_height);
    EXPECT_EQ(g_DisplaySettings.m_current.m_bFullScreen, 0);  // a change never sets it
    EXPECT_FALSE(fwkFrameWnd::IsMouseInside());
    ExpectPlace(m_main, ExpectedPlace(mode, true));  // the engine runs windowed
    // The visible bit is left out on both sides, since showing the window sets it in the window's
    // style without touching the stored one.
    EXPECT_EQ(fwkFrameWnd::GetMainWindowStyle() & ~static_cast<u32>(WS_VISIBLE),
              static_cast<u32>(GetWindowLongA(m_main, GWL_STYLE)) & ~static_cast<u32>(WS_VISIBLE));
    // The back buffer has to follow the window, otherwise the picture would be stretched to the
    // new size.
    EXPECT_EQ(g_pEngine->GetPresentParameters().BackBufferWidth, mode.m_width);
    EXPECT_EQ(g_pEngine->GetPresentParameters().BackBufferHeight, mode.m_height);
  }
}

TEST_F(FrameWindowTest, AFullScreenEngineTakesTheOriginAndARefusedModeRestoresTheWindow) {
  AddReferenceDevice();
  // Must be set before Ignite, because the engine takes full screen or window when it starts.
  g_bFullScreen = 1;
  Ignite();
  ASSERT_FALSE(g_pEngine->IsWindowed());
  RecordingFrame frame;
  const fwkDisplayMode mode{800, 600, 32, 1, 0};
  EXPECT_TRUE(frame.m_bChangeResolution(&mode));
  ExpectPlace(m_main, ExpectedPlace(mode, false));
  EXPECT_EQ(g_DisplaySettings.m_current.m_width, 800u);

  // A size the device has no mode for is refused: the window goes back to
  // its client size and the current mode stays.
  RECT client{};
  // Measured after the accepted change and before the refused one: this is the size the window has
  // to return to.
  GetClientRect(m_main, &client);
  RECT restored = client;
  AdjustWindowRect(&restored, fwkFrameWnd::GetMainWindowStyle(), FALSE);
  m_log.Clear();
  const fwkDisplayMode odd{123, 45, 32, 1, 0};
  EXPECT_FALSE(frame.m_bChangeResolution(&odd));
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_INFO),
            (Strings{"change resolution to fullscreen 123x45... ", "change resolution ... FAILED"}));
  EXPECT_EQ(g_DisplaySettings.m_current.m_width, 800u);
  EXPECT_EQ(g_DisplaySettings.m_current.m_height, 600u);
  // Back at the origin and without the height of a menu bar, as for any mode of a full-screen
  // engine.
  ExpectPlace(m_main, RECT{0, 0, restored.right - restored.left, restored.bottom - restored.top});
  EXPECT_TRUE(IsWindowVisible(m_main));
}

TEST_F(FrameWindowTest, TheCurrentModeIsSkippedButStillShowsTheWindow) {
  Ignite();
  // Set by hand to the mode asked for below, while the window itself keeps its start size, so a
  // change carried out after all would move its edges.
  g_DisplaySettings.m_current = fwkDisplayMode{800, 600, 32, 0, 0};
  RecordingFrame frame;
  const fwkDisplayMode same{800, 600, 32, 0, 0};
  RECT before{};
  GetWindowRect(m_main, &before);
  EXPECT_TRUE(frame.m_bChangeResolution(&same));
  // A skipped change leaves no report, while one carried out or refused writes two lines.
  EXPECT_TRUE(m_log.EditorQuiet());
  EXPECT_TRUE(IsWindowVisible(m_main));
  RECT after{};
  GetWindowRect(m_main, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);

  // During creation the skipped change only asks the run to show the window.
  ShowWindow(m_main, SW_HIDE);
  frame.onCreate = [&same](RecordingFrame& f) {
    f.m_bChangeResolution(&same);
    // The window stays hidden during creation; the request noted here is carried out by the run
    // once the frame exists.
    EXPECT_FALSE(IsWindowVisible(fwkFrameWnd::GetMainWindow()));
    EXPECT_TRUE(fwkFrameWnd::IsShowRequested());
    // Asks for the quit during creation, so the run ends by itself without an idle limit.
    fwkFrameWnd::RequestQuit(0);
  };
  fwkFrameWnd::RunFrame(&frame);
  EXPECT_TRUE(IsWindowVisible(m_main));
}

TEST_F(FrameWindowTest, TheFrameFreesTheCommandLinePathsAndTheGlobalIni) {
  Ignite();
  // Allocated with KR_NEW because the frame takes them over and deletes them.
  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, "level.zip");
  g_pLevelArchivePath = KR_NEW(krMEMCAT_DEFAULT, krString, "level_level.zip");
  ASSERT_NE(wdGlobalIni, nullptr);
  {
    // The frame lives in a block of its own, so its destructor has run before the checks; it frees
    // the paths and the ini even though the frame was never created or run.
    RecordingFrame frame;
    EXPECT_STREQ(frame.GetName().GetText(), "noname");
  }
  EXPECT_EQ(g_pSituationPath, nullptr);
  EXPECT_EQ(g_pLevelArchivePath, nullptr);
  EXPECT_EQ(wdGlobalIni, nullptr);
}

}  // namespace
