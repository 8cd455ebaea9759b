/*
 * Tests the engine's frame loop, viewports, transforms, lost-device handling, video mode changes
 * and device objects against a simulated Direct3D 9 machine. A test may alter that machine, start
 * the engine through the fixture, drive it, and then compare the engine's state with what the
 * device recorded. Machine limits that matter at creation have to be set before the start.
 * Listeners are registered by raw pointer and live on the test's stack, so they are removed before
 * the test ends. Several tests build on the rule that a reset needs all default-pool resources
 * released, and that a device reset by a check counts as usable only at the following check.
 */
#include <cstring>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krClock.h"
#include "D3D9/plD3D9Screenshot.h"
#include "D3DMath/plD3DX9Math.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdShader.h"
#include "kgEngineFixture.h"

namespace {

using EngineFrames = kgEngineFixture;
using EngineDevice = kgEngineFixture;
using EngineVideoMode = kgEngineFixture;
using EngineObjects = kgEngineFixture;

// Records its calls in a shared journal.
class JournalListener : public kgDeviceObjectListener {
 public:
  // The name prefixes each entry, so several listeners can share one journal and still be told
  // apart.
  JournalListener(std::vector<std::string>* journal, const char* name) : m_journal(journal), m_name(name) {}
  void InvalidateDeviceObjects() override { m_journal->push_back(m_name + ".invalidate"); }
  void RestoreDeviceObjects() override { m_journal->push_back(m_name + ".restore"); }

 private:
  std::vector<std::string>* m_journal;
  std::string m_name;
};

// Holds a default-pool render target until told to let it go, so that the
// device cannot be reset meanwhile.
class HoldingListener : public kgDeviceObjectListener {
 public:
  explicit HoldingListener(IDirect3DDevice9* device) {
    // Direct3D 9 refuses a reset while a default-pool resource is alive. This class does not
    // override the invalidate call, so the surface stays in place when the engine asks listeners
    // to release their objects.
    device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &m_surface, nullptr);
  }
  ~HoldingListener() override { LetGo(); }
  // Clearing the pointer lets this run twice, which happens when a test calls it and the
  // destructor follows.
  void LetGo() {
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
  }

 private:
  IDirect3DSurface9* m_surface = nullptr;
};

using TestSupport::BackBufferPixel;

TEST_F(EngineFrames, FramesOpenAndCloseTheSceneAndClearToTheBackground) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetBackgroundColor(), 0xFF808080u);

  m_engine->BeginFrame();
  EXPECT_TRUE(m_engine->IsFrameInProgress());
  EXPECT_TRUE(Device()->InScene());
  EXPECT_TRUE(m_engine->GetStateCache()->IsSceneOpen());
  m_engine->ClearBackground();
  // The first argument is the number of primitives and the counts last for one frame: EndFrame
  // sets them back to 0.
  m_engine->AddDrawCounts(12, 3);
  EXPECT_EQ(m_engine->GetPrimitiveCount(), 12);
  m_engine->EndFrame();
  EXPECT_FALSE(m_engine->IsFrameInProgress());
  EXPECT_FALSE(Device()->InScene());
  EXPECT_EQ(m_engine->GetPrimitiveCount(), 0);
  EXPECT_EQ(m_engine->GetDrawCallCount(), 0);

  // The mask drops the top byte, so only the colour is compared. The two opposite corners show
  // that the clear reached across the whole 800 x 600 buffer.
  EXPECT_EQ(BackBufferPixel(m_engine->GetDevice(), 0, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(BackBufferPixel(m_engine->GetDevice(), 799, 599) & 0xFFFFFF, 0x808080u);

  const UINT presents = Device()->PresentCount();
  const plD3D9::FrameKeeper keeper;
  // Null for both rectangles and the window presents the whole back buffer to the device's own
  // window.
  m_engine->Present(nullptr, nullptr, nullptr);
  EXPECT_EQ(Device()->PresentCount(), presents + 1);
  const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
  ASSERT_EQ(frame.width, 800u);
  ASSERT_EQ(frame.height, 600u);
  for (D3DCOLOR pixel : frame.pixels) ASSERT_EQ(pixel & 0xFFFFFF, 0x808080u);
}

TEST_F(EngineFrames, ClearsApplyTheMainViewport) {
  ASSERT_TRUE(Start());
  m_engine->SetBackgroundColor(0xFF0000FFu);
  // The viewport is only stored here; the frame has to apply it before clearing. Direct3D limits a
  // clear to the current viewport, so pixel (5, 5) takes the new colour and (20, 20) lies outside
  // and does not.
  m_engine->GetMainViewport().Set(0.f, 0.f, 10.f, 10.f, 0.f, 1.f);
  m_engine->BeginFrame();
  m_engine->ClearBackground();
  m_engine->EndFrame();
  EXPECT_EQ(BackBufferPixel(m_engine->GetDevice(), 5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_NE(BackBufferPixel(m_engine->GetDevice(), 20, 20) & 0xFFFFFF, 0x0000FFu);
  const kgViewPort& applied = m_engine->GetViewport();
  EXPECT_EQ(applied.Width, 10u);
  EXPECT_EQ(applied.Height, 10u);
}

TEST_F(EngineFrames, PresentTruncatesItsRectangles) {
  ASSERT_TRUE(Start());
  // The rectangles are given as x, y, width and height. Each number is cut to an integer before
  // the sum: right is 1 + 10 = 11, whereas 1.7 + 10.9 = 12.6 would have given 12.
  const f32 source[4] = {1.7f, 2.2f, 10.9f, 5.5f};
  const f32 dest[4] = {-1.5f, 0.f, 100.f, 50.f};
  HWND target = m_hwnd;
  m_engine->Present(source, dest, &target);
  const plD3D9PresentCall& call = Device()->LastPresent();
  ASSERT_TRUE(call.hasSource);
  EXPECT_EQ(call.source.left, 1);
  EXPECT_EQ(call.source.top, 2);
  EXPECT_EQ(call.source.right, 11);
  EXPECT_EQ(call.source.bottom, 7);
  ASSERT_TRUE(call.hasDest);
  // Truncation goes toward zero, so -1.5 becomes -1 and not -2. The right edge is then -1 + 100 =
  // 99.
  EXPECT_EQ(call.dest.left, -1);
  EXPECT_EQ(call.dest.right, 99);
  EXPECT_EQ(call.window, m_hwnd);
}

TEST_F(EngineFrames, FrameRateIsMeasuredOverMoreThanOneSecond) {
  kgFakeClock clock;
  m_engine->ShowStats(true);
  // The clock moves between the two calls, so the time that counts for a frame is the one EndFrame
  // reads. No device is started; the measurement works without one.
  auto frameAt = [&](int ms) {
    m_engine->BeginFrame();
    clock.SetTime(ms);
    m_engine->EndFrame();
  };
  frameAt(400);
  frameAt(800);
  frameAt(1000);  // exactly one second: not yet
  EXPECT_EQ(m_engine->GetFramesPerSecond(), 0.f);
  EXPECT_EQ(m_engine->GetMsPerFrame(), 0.f);
  EXPECT_EQ(m_engine->GetFrameCount(), 3);
  EXPECT_EQ(m_engine->GetElapsedTime(), 1000.f);
  // The fourth frame ends at 1250 ms, past one second, and closes the window: 4 frames in 1250 ms
  // give 3.2 frames per second and 312.5 ms per frame. The frame count then starts again from 0.
  frameAt(1250);
  EXPECT_FLOAT_EQ(m_engine->GetFramesPerSecond(), 4 * 1000.f / 1250.f);
  EXPECT_FLOAT_EQ(m_engine->GetMsPerFrame(), 1250.f / 4);
  EXPECT_EQ(m_engine->GetFrameCount(), 0);
  // A new window starts at 1250 ms.
  frameAt(2000);
  // Only 750 ms have passed since 1250, so the figures of the previous window stay readable in the
  // meantime.
  EXPECT_FLOAT_EQ(m_engine->GetFramesPerSecond(), 4 * 1000.f / 1250.f);
  frameAt(2300);
  // At 2300 the window is 1050 ms long and holds two frames, which gives about 1.9 frames per
  // second and 525 ms per frame.
  EXPECT_FLOAT_EQ(m_engine->GetFramesPerSecond(), 2 * 1000.f / 1050.f);
  EXPECT_FLOAT_EQ(m_engine->GetMsPerFrame(), 1050.f / 2);
  // With the statistics shown they are drawn once per frame, and six frames have run.
  EXPECT_EQ(m_engine->GetStats()->GetDrawCount(), 6u);
}

TEST_F(EngineFrames, WorldViewProjectionIsTheProductInRowVectorOrder) {
  ASSERT_TRUE(Start());
  kmMatrix4 world;
  world.SetTranslationMatrix(kmPnt3<float>(1.f, 2.f, 3.f));
  kgCamera camera;
  camera.m_view.SetLookAt(kmPnt3<float>(0.f, 5.f, 10.f), kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(0.f, 1.f, 0.f));
  camera.m_projection.SetPerspective(1.f, 1.5f, 1.f, 100.f);
  // The flag true also sends the matrix to the device. SetCamera supplies the view and the
  // projection.
  m_engine->SetWorldMatrix(world, true);
  m_engine->SetCamera(camera);

  D3DXMATRIX expected;
  D3DXMATRIX wv;
  // With row vectors a point meets the leftmost matrix first, so world comes before view and
  // projection goes last. Swapping the factors would give another matrix.
  D3DXMatrixMultiply(&wv, reinterpret_cast<const D3DXMATRIX*>(world.m),
                     reinterpret_cast<const D3DXMATRIX*>(camera.m_view.m));
  D3DXMatrixMultiply(&expected, &wv, reinterpret_cast<const D3DXMATRIX*>(camera.m_projection.m));
  const kmMatrix4& product = m_engine->GetWorldViewProjMatrix();
  // A small tolerance is allowed because the engine and D3DX may round their sums differently.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], reinterpret_cast<const float*>(&expected)[i], 1e-5f) << i;

  // The device has the three transforms.
  D3DMATRIX onDevice;
  m_engine->GetDevice()->GetTransform(D3DTS_WORLD, &onDevice);
  // Here the bytes must match exactly, 16 floats of 4 bytes each, since the matrix is handed over
  // and not computed.
  EXPECT_EQ(std::memcmp(&onDevice, world.m, 64), 0);
  m_engine->GetDevice()->GetTransform(D3DTS_VIEW, &onDevice);
  EXPECT_EQ(std::memcmp(&onDevice, camera.m_view.m, 64), 0);
  m_engine->GetDevice()->GetTransform(D3DTS_PROJECTION, &onDevice);
  EXPECT_EQ(std::memcmp(&onDevice, camera.m_projection.m, 64), 0);

  // A world matrix that is not applied changes the product but not the device.
  kmMatrix4 other;
  other.SetTranslationMatrix(kmPnt3<float>(7.f, 0.f, 0.f));
  m_engine->SetWorldMatrix(other, false);
  D3DXMatrixMultiply(&wv, reinterpret_cast<const D3DXMATRIX*>(other.m),
                     reinterpret_cast<const D3DXMATRIX*>(camera.m_view.m));
  D3DXMatrixMultiply(&expected, &wv, reinterpret_cast<const D3DXMATRIX*>(camera.m_projection.m));
  // The product has to follow the new world matrix although the camera was not set again.
  const kmMatrix4& moved = m_engine->GetWorldViewProjMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(moved.m[i], reinterpret_cast<const float*>(&expected)[i], 1e-5f) << i;
  // The device still has the translation (1, 2, 3) from the applied call.
  m_engine->GetDevice()->GetTransform(D3DTS_WORLD, &onDevice);
  EXPECT_EQ(std::memcmp(&onDevice, world.m, 64), 0);
}

TEST(kgViewPort, SetTruncatesAndAFreshViewportIsEmpty) {
  kgViewPort v;
  // A new viewport is all zeros, its depth range included, so it has to be set before it can show
  // anything.
  EXPECT_EQ(v.X, 0u);
  EXPECT_EQ(v.Width, 0u);
  EXPECT_EQ(v.MaxZ, 0.f);
  // The position and size lose their fractions one by one, 10.9 to 10 and 100.7 to 100, while the
  // depth range stays in floats.
  v.Set(10.9f, 20.2f, 100.7f, 50.5f, 0.f, 1.f);
  EXPECT_EQ(v.X, 10u);
  EXPECT_EQ(v.Y, 20u);
  EXPECT_EQ(v.Width, 100u);
  EXPECT_EQ(v.Height, 50u);
  EXPECT_EQ(v.MinZ, 0.f);
  EXPECT_EQ(v.MaxZ, 1.f);
}

TEST_F(EngineFrames, ViewportsStartAtTheBackBufferAndApplyThroughTheStateCache) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetMainViewport().Width, 800u);
  EXPECT_EQ(m_engine->GetSecondViewport().Height, 600u);
  EXPECT_EQ(m_engine->GetMainViewport().MaxZ, 1.f);

  kgViewPort v;
  v.Set(10.9f, 20.2f, 100.7f, 50.5f, 0.f, 1.f);
  // Apply takes no engine or device argument, so the result is read back through the running
  // engine to see where it went.
  v.Apply();
  const kgViewPort& read = m_engine->GetViewport();
  EXPECT_EQ(read.X, 10u);
  EXPECT_EQ(read.Y, 20u);
  EXPECT_EQ(read.Width, 100u);
  EXPECT_EQ(read.Height, 50u);
}

TEST_F(EngineDevice, CheckDeviceDoesNothingBeforeTheDevice) {
  // Without a device the check returns with the engine still reported as usable. A caller may
  // therefore run it before 3D has started.
  m_engine->CheckDevice();
  EXPECT_TRUE(m_engine->IsDeviceUsable());
  EXPECT_FALSE(m_engine->AreDeviceChecksOn());
}

TEST_F(EngineDevice, LostDeviceIsResetInOrderWithItsListeners) {
  ASSERT_TRUE(Start());
  std::vector<std::string> journal;
  JournalListener first(&journal, "first");
  JournalListener second(&journal, "second");
  JournalListener removed(&journal, "removed");
  m_engine->AddDeviceListener(&first);
  m_engine->AddDeviceListener(&removed);
  m_engine->AddDeviceListener(&second);
  // This listener is added twice and removed once, yet must not show up in the journal: one
  // removal has to be enough.
  m_engine->AddDeviceListener(&removed);
  m_engine->RemoveDeviceListener(&removed);

  m_engine->CheckDevice();
  EXPECT_TRUE(m_engine->IsDeviceUsable());

  plD3D9::LoseDevices();
  // While the device is lost the checks only wait. The second call shows that repeated checks
  // neither try a reset nor bother the listeners.
  m_engine->CheckDevice();
  m_engine->CheckDevice();
  EXPECT_FALSE(m_engine->IsDeviceUsable());
  EXPECT_TRUE(journal.empty());

  plD3D9::RegainDevices();
  m_engine->CheckDevice();
  // All listeners release their objects before any is told to restore, because the reset lies
  // between the two rounds. Both rounds run in the order of registration.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"first.invalidate", "second.invalidate", "first.restore", "second.restore"}));
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kOperational);
  EXPECT_FALSE(m_engine->IsDeviceUsable());  // usable again at the next check
  m_engine->CheckDevice();
  EXPECT_TRUE(m_engine->IsDeviceUsable());
  EXPECT_TRUE(m_engine->GetStats()->HasDeviceObjects());
  // The listeners are locals and the fixture is torn down after they are gone, so the engine must
  // not keep their addresses.
  m_engine->RemoveDeviceListener(&first);
  m_engine->RemoveDeviceListener(&second);
}

TEST_F(EngineDevice, FailedResetIsReportedAndTriedAgainAtTheNextCheck) {
  ASSERT_TRUE(Start());
  HoldingListener holder(m_engine->GetDevice());
  m_engine->AddDeviceListener(&holder);
  plD3D9::LoseDevices();
  EXPECT_TRUE(m_engine->CheckDevice());  // lost: waits without failing
  plD3D9::RegainDevices();
  // The device could be reset now, but the held render target makes the reset fail. The check
  // reports this as false and leaves the device waiting.
  EXPECT_FALSE(m_engine->CheckDevice());
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kNotReset);
  // The engine does not give up after one failure: this check tries again and fails for the same
  // reason.
  EXPECT_FALSE(m_engine->CheckDevice());
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kNotReset);
  // One report for the run of failures.
  const std::string line = "Failed -> Reset of the lost device failed (0x8876086c); tried again at the next check\n";
  const std::string log = ReadLog();
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // The first and the last place of the line are the same, so it was logged only once for the two
  // failures.
  EXPECT_EQ(log.find(line), log.rfind(line));
  holder.LetGo();
  // Nothing but the surface stood in the way, so the next check succeeds without any further call
  // from the test.
  EXPECT_TRUE(m_engine->CheckDevice());
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kOperational);
  EXPECT_TRUE(m_engine->CheckDevice());
  EXPECT_TRUE(m_engine->IsDeviceUsable());
  m_engine->RemoveDeviceListener(&holder);
}

TEST_F(EngineDevice, WindowedResetFollowsTheDesktopFormat) {
  ASSERT_TRUE(Start());
  // The desktop format changes under a running window. No device is lost here, so the check itself
  // has to notice that the format differs and reset with the new one.
  plD3D9::SetDesktopMode(0, {1024, 768, 60, D3DFMT_R5G6B5});
  m_engine->CheckDevice();
  EXPECT_EQ(m_engine->GetPresentParameters().BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(m_engine->GetAdapterInfo(0).m_desktopMode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(m_engine->GetBackBufferColorType(), kgCT_R5G6B5);
  // As after a lost device, one more check is needed before the engine counts as usable.
  m_engine->CheckDevice();
  EXPECT_TRUE(m_engine->IsDeviceUsable());
}

TEST_F(EngineVideoMode, WindowedChangeResizesTheBackBufferAndViewports) {
  ASSERT_TRUE(Start());
  std::vector<std::string> journal;
  JournalListener listener(&journal, "l");
  m_engine->AddDeviceListener(&listener);
  ASSERT_TRUE(m_engine->ChangeVideoMode(640, 480, kgCT_X8R8G8B8, kgDT_D16, 0));
  // A wanted mode change goes through the same release and restore of listeners as a lost device,
  // since it resets the device too.
  EXPECT_EQ(journal, (std::vector<std::string>{"l.invalidate", "l.restore"}));
  EXPECT_EQ(m_engine->GetBackBufferDesc().Width, 640u);
  EXPECT_EQ(m_engine->GetBackBufferDesc().Height, 480u);
  // Both viewports follow the new back buffer. One left at 800 x 600 would reach beyond the 640 x
  // 480 surface.
  EXPECT_EQ(m_engine->GetMainViewport().Width, 640u);
  EXPECT_EQ(m_engine->GetSecondViewport().Height, 480u);
  // The size is stored in the full-screen and the window settings alike, even though the engine
  // runs in a window.
  EXPECT_EQ(m_engine->GetDeviceSettings().m_fullScreenWidth, 640);
  EXPECT_EQ(m_engine->GetDeviceSettings().m_windowHeight, 480);
  EXPECT_TRUE(LogHas("Trace -> Change Video Mode :\n"));
  EXPECT_TRUE(
      LogHas("Trace -> Screen = 640x480 0 Hz, ScreenFormat = D3DFMT_X8R8G8B8, DepthBufferFormat = D3DFMT_D16\n"));
  m_engine->RemoveDeviceListener(&listener);
}

TEST_F(EngineVideoMode, ChangeToTheModeInUseResetsNothing) {
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    ASSERT_TRUE(fullScreen ? StartFullScreen(800, 600) : Start());
    std::vector<std::string> journal;
    JournalListener listener(&journal, "l");
    m_engine->AddDeviceListener(&listener);
    // Shrinking the viewport first shows that asking for the current mode still puts it back to
    // the full 800 pixels, although nothing is reset.
    m_engine->GetMainViewport().Set(0.f, 0.f, 10.f, 10.f, 0.f, 1.f);
    const UINT builds = Device()->SwapChainBuilds();
    // The formats are read from the running engine so that the request equals the mode in use in
    // every part. A different depth format would call for a new swap chain.
    const i32 color = m_engine->GetBackBufferColorType();
    const i32 depth = m_engine->GetDepthColorType();
    ASSERT_TRUE(m_engine->ChangeVideoMode(800, 600, color, depth, 0));
    // The number of swap chain builds stays the same, and with no reset the listeners have nothing
    // to release.
    EXPECT_EQ(Device()->SwapChainBuilds(), builds);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(m_engine->GetMainViewport().Width, 800u);
    EXPECT_EQ(m_engine->GetDeviceSettings().m_windowWidth, 800);
    // Another size builds the swap chain anew.
    ASSERT_TRUE(m_engine->ChangeVideoMode(1024, 768, color, depth, 0));
    EXPECT_EQ(Device()->SwapChainBuilds(), builds + 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"l.invalidate", "l.restore"}));
    m_engine->RemoveDeviceListener(&listener);
    // The engine has to leave 3D before the next pass starts it again full screen.
    m_engine->End3D();
  }
}

TEST_F(EngineVideoMode, FullScreenChangeChoosesTheModeByRefreshRate) {
  struct Case {
    i32 refresh;
    u32 expectedRate;  // in the presentation parameters
  };
  // Rate 0 is passed on as 0, which leaves the choice to Direct3D, and 75 is met exactly. An
  // unmatched rate is not rounded to the nearest: 70 gives 60 although 75 is closer, and 50 gives
  // 60 as well.
  const Case cases[] = {{0, 0}, {75, 75}, {70, 60}, {50, 60}};
  for (const Case& c : cases) {
    ASSERT_TRUE(StartFullScreen(800, 600));
    ASSERT_TRUE(m_engine->ChangeVideoMode(1024, 768, kgCT_R5G6B5, kgDT_D16, c.refresh)) << c.refresh;
    const D3DPRESENT_PARAMETERS& pp = m_engine->GetPresentParameters();
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.expectedRate) << c.refresh;
    const kgDeviceTypeInfo* device = m_engine->GetChosenDevice();
    // The chosen mode index has to move along with the presentation parameters, or the device
    // record would describe the former mode.
    EXPECT_EQ(device->m_modes[device->m_chosenMode].m_width, 1024u);
    EXPECT_EQ(m_engine->GetBackBufferDesc().Width, 1024u);
    m_engine->End3D();
  }
}

TEST_F(EngineVideoMode, ModeThatNoDisplayModeOffersChangesNothing) {
  ASSERT_TRUE(StartFullScreen(800, 600));
  // This is a copy and not a reference, so that it keeps the values from before the two refused
  // changes.
  const D3DPRESENT_PARAMETERS before = m_engine->GetPresentParameters();
  EXPECT_FALSE(m_engine->ChangeVideoMode(1000, 700, kgCT_R5G6B5, kgDT_D16, 0));
  EXPECT_FALSE(m_engine->ChangeVideoMode(1024, 768, kgCT_R5G6B5, kgDT_D24S8, 0));  // no mode has that depth
  // The whole structure is compared, so a refused request may not leave even one field half
  // changed.
  EXPECT_EQ(std::memcmp(&before, &m_engine->GetPresentParameters(), sizeof(before)), 0);
}

TEST_F(EngineVideoMode, FailedChangeFallsBackToThePreviousMode) {
  // Room for an 800 x 600 swap chain, not for 1600 x 1200.
  plD3D9::Machine().adapters[0].textureMemory = 4 * 1024 * 1024;
  // A colour buffer of 800 x 600 at 4 bytes takes 1,920,000 bytes and fits in the 4,194,304 set
  // above. One of 1600 x 1200 needs 7,680,000 and cannot be created.
  ASSERT_TRUE(Start());
  std::vector<std::string> journal;
  JournalListener listener(&journal, "l");
  m_engine->AddDeviceListener(&listener);
  EXPECT_FALSE(m_engine->ChangeVideoMode(1600, 1200, kgCT_X8R8G8B8, kgDT_D16, 0));
  // The first invalidate comes before the failed attempt and the second before the return to the
  // old mode. Restore follows only the reset that worked, so a listener must cope with being
  // invalidated twice in a row.
  EXPECT_EQ(journal, (std::vector<std::string>{"l.invalidate", "l.invalidate", "l.restore"}));
  EXPECT_EQ(m_engine->GetPresentParameters().BackBufferWidth, 800u);
  EXPECT_EQ(m_engine->GetBackBufferDesc().Width, 800u);
  // The call returned false, yet the device works again in its old mode. Failure here means that
  // the change did not happen, not that 3D is gone.
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kOperational);
  EXPECT_FALSE(LogHas("Unable to restore previous video mode"));
  m_engine->RemoveDeviceListener(&listener);
}

TEST_F(EngineVideoMode, ChangeThatCannotRestoreEitherIsLogged) {
  ASSERT_TRUE(Start());
  HoldingListener holder(m_engine->GetDevice());
  m_engine->AddDeviceListener(&holder);
  // The held render target blocks the reset to the new mode and the reset back to the old one, so
  // the fallback fails too and is logged.
  EXPECT_FALSE(m_engine->ChangeVideoMode(640, 480, kgCT_X8R8G8B8, kgDT_D16, 0));
  EXPECT_TRUE(LogHas("Failed -> Unable to restore previous video mode\n"));
  m_engine->RemoveDeviceListener(&holder);
}

TEST_F(EngineObjects, BeginCreatesTheDeviceObjectsAndEndReleasesThem) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetTextureStageCount(), 8);
  ASSERT_NE(m_engine->GetStateCache(), nullptr);
  // The state cache must work on the engine's own device, or the state it remembers would not
  // match what is set.
  EXPECT_EQ(m_engine->GetStateCache()->GetDevice(), m_engine->GetDevice());
  ASSERT_NE(m_engine->GetShaderBank(), nullptr);
  ASSERT_NE(m_engine->GetDefaultShader(), nullptr);
  // The default shader and then the text shader take the next unique names.
  const std::string name = m_engine->GetDefaultShader()->GetName().GetText();
  // The prefix is 20 characters long, so the number begins at index 20, and stoi stops at the
  // closing bracket. The number is read and not assumed, because earlier tests may already have
  // used up names.
  ASSERT_EQ(name.rfind("DefaultShaderObject<", 0), 0u);
  const int n = std::stoi(name.substr(20));
  EXPECT_EQ(name, "DefaultShaderObject<" + std::to_string(n) + ">");
  EXPECT_EQ(m_engine->GetShaderBank()->Find(krString(name.c_str())), m_engine->GetDefaultShader());
  const std::string text = "DefaultShaderObject<" + std::to_string(n + 1) + ">";
  // The text shader takes the very next number, which ties this check to the order of creation:
  // the default shader first, the font manager's shader after it.
  EXPECT_EQ(m_engine->GetShaderBank()->Find(krString(text.c_str())), m_engine->GetFontManager()->GetTextShader());
  EXPECT_EQ(m_engine->GetShaderBank()->GetCount(), 7u);  // with the 2D and debug drawers' five
  EXPECT_EQ(m_engine->GetFontManager()->GetCacheTextureWidth(), 1024u);
  EXPECT_EQ(m_engine->GetFontManager()->GetCacheTextureHeight(), 32u);
  EXPECT_NE(m_engine->GetDraw2D(), nullptr);
  EXPECT_NE(m_engine->GetImmediateDraw(), nullptr);
  EXPECT_NE(m_engine->GetFxEngine(), nullptr);
  EXPECT_NE(m_engine->GetShadowMapCtrl(), nullptr);
  EXPECT_TRUE(m_engine->GetStats()->HasDeviceObjects());
  // The drawers' dynamic buffers of 512 vertices: 2D (20, 20, 28 bytes),
  // debug (16, 16 bytes); the post-effect quads of 4 vertices: copy (28
  // bytes) and tint (32 bytes) layers (the others need pixel programs, and
  // the clear effect's file is absent here).
  EXPECT_EQ(m_engine->GetUsedTextureMem(), 512u * (20 + 20 + 28 + 16 + 16) + 4u * (28 + 32));

  // Ending 3D drops the device and what was built on it, but the engine object stays. Its
  // statistics live on as well, just without their device objects.
  m_engine->End3D();
  EXPECT_EQ(m_engine->GetDevice(), nullptr);
  EXPECT_EQ(m_engine->GetDirect3D(), nullptr);
  EXPECT_EQ(m_engine->GetStateCache(), nullptr);
  EXPECT_EQ(m_engine->GetShaderBank(), nullptr);
  EXPECT_EQ(m_engine->GetShadowMapCtrl(), nullptr);
  EXPECT_FALSE(m_engine->AreDeviceChecksOn());
  EXPECT_FALSE(m_engine->GetStats()->HasDeviceObjects());
}

TEST_F(EngineObjects, CacheTextureSizeIsLimitedByTheDevice) {
  // The limits are lowered before the start, because the cache texture gets its size when the
  // device objects are created.
  plD3D9::Machine().adapters[0].devices[0].caps.MaxTextureWidth = 512;
  plD3D9::Machine().adapters[0].devices[0].caps.MaxTextureHeight = 16;
  ASSERT_TRUE(Start());
  // Width and height are limited separately: 1024 is cut to 512 and 32 to 16.
  EXPECT_EQ(m_engine->GetFontManager()->GetCacheTextureWidth(), 512u);
  EXPECT_EQ(m_engine->GetFontManager()->GetCacheTextureHeight(), 16u);
}

TEST_F(EngineObjects, FrameRateDisplaySwitchesTheStatistics) {
  m_engine->SetFrameRateDisplay(true);
  // The frame rate is the lowest bit of the show mask. The other bits are masked out, so the test
  // does not depend on what else is shown.
  EXPECT_EQ(m_engine->GetStats()->GetShowMask() & 1u, 1u);
  m_engine->ShowStats(false);
  m_engine->SetFrameRateDisplay(false);
  EXPECT_EQ(m_engine->GetStats()->GetShowMask() & 1u, 0u);
  // With the statistics switched off, a whole frame must pass without drawing them. The draw count
  // therefore stays at 0.
  m_engine->BeginFrame();
  m_engine->EndFrame();
  EXPECT_EQ(m_engine->GetStats()->GetDrawCount(), 0u);
}

TEST_F(EngineObjects, VideoMemoryFigures) {
  kgVideoMemory now;
  // True asks the system now, while false returns the figures taken when the engine was
  // constructed.
  m_engine->GetVideoMemory(&now, true);
  EXPECT_EQ(now.m_local, 224u * 1024 * 1024);
  EXPECT_EQ(now.m_nonLocal, 60u * 1024 * 1024);
  // The texture figure equals the other two together here: 224 + 60 = 284 MB.
  EXPECT_EQ(now.m_texture, 284u * 1024 * 1024);

  // The stored figures are those of construction; a failing figure stays 0.
  plD3D9::Machine().localVideoMemory.available = false;
  plD3D9::Machine().textureVideoMemory.free = 1000;
  m_engine->GetVideoMemory(&now, true);
  // The figure that cannot be read becomes 0 instead of keeping the 224 MB already in the
  // structure. The texture figure is still asked for, so one failure does not stop the rest.
  EXPECT_EQ(now.m_local, 0u);
  EXPECT_EQ(now.m_texture, 1000u);
  kgVideoMemory stored;
  m_engine->GetVideoMemory(&stored, false);
  EXPECT_EQ(stored.m_local, 224u * 1024 * 1024);
}

TEST_F(EngineObjects, NoDirectDrawGivesThreeZeros) {
  // The fixture's engine has already taken its figures, so it has to go. Only an engine
  // constructed after DirectDraw is switched off stores the zeros that the second query reads.
  KR_DELETE(m_engine);
  plD3D9::Machine().directDrawAvailable = false;
  m_engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  kgVideoMemory now;
  m_engine->GetVideoMemory(&now, true);
  EXPECT_EQ(now.m_local + now.m_nonLocal + now.m_texture, 0u);
  m_engine->GetVideoMemory(&now, false);
  EXPECT_EQ(now.m_local + now.m_nonLocal + now.m_texture, 0u);
}

TEST_F(EngineObjects, ConstructionSetsTheLiveEngineAndItsDefaults) {
  // The global pointers follow the engine's life. The constructor sets them and the destructor,
  // tested at the end, clears both.
  EXPECT_EQ(g_pEngine, m_engine);
  ASSERT_NE(g_pEngineWindowName, nullptr);
  EXPECT_STREQ(g_pEngineWindowName->GetText(), "Engine");
  // The code does not fit a signed 32-bit literal, so it is written unsigned and cast to the type
  // that GetLastError returns.
  EXPECT_EQ(m_engine->GetLastError(), static_cast<i32>(0x80000100u));
  EXPECT_TRUE(m_engine->IsActive());
  const kgDeviceSettings& s = m_engine->GetDeviceSettings();
  EXPECT_EQ(s.m_deviceType, 2);
  EXPECT_EQ(s.m_vertexProcessing, 32u);
  EXPECT_TRUE(s.m_bWindowed);
  EXPECT_EQ(s.m_minDepthBits, 16);
  KR_DELETE(m_engine);
  // The pointer is cleared at once, so that the fixture's teardown does not meet a deleted engine.
  m_engine = nullptr;
  EXPECT_EQ(g_pEngine, nullptr);
  EXPECT_EQ(g_pEngineWindowName, nullptr);
}

}  // namespace

namespace {

TEST(shdBank, UniqueNamesKeepTheExtensionTextAndSlotsAreMadeOnce) {
  krString first("water.fx");
  krString second("water.fx");
  // The name is changed in place. The number in brackets takes the place of the dot, so with
  // number 7 water.fx becomes water<7>fx.
  MakeUniqueName(first);
  MakeUniqueName(second);
  const std::string a = first.GetText();
  ASSERT_EQ(a.rfind("water<", 0), 0u);
  // The prefix before the number is 6 characters long. The counter is shared with other names made
  // in this process, so the test only demands that the second name is one higher.
  const int n = std::stoi(a.substr(6));
  EXPECT_EQ(a, "water<" + std::to_string(n) + ">fx");
  EXPECT_EQ(std::string(second.GetText()), "water<" + std::to_string(n + 1) + ">fx");

  shdBank bank(nullptr);
  auto shader = std::make_shared<shdShader>(nullptr);
  // GetSlot returns a reference that can be assigned. The second call for the same name finds the
  // filled slot, so the count remains 1.
  bank.GetSlot(krString("Name")) = shader;
  EXPECT_EQ(bank.Find(krString("Name")), shader);
  EXPECT_EQ(bank.GetSlot(krString("Name")), shader);
  EXPECT_EQ(bank.GetCount(), 1u);
  // Find reports an unknown name as null, so it can be used to ask whether a shader is there.
  EXPECT_EQ(bank.Find(krString("other")), nullptr);
}

}  // namespace
