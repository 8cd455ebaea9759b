// The platform start-up makes the sound engine (or runs silent) and the movie
// engine on its driver; the shut-down destroys both.
#include <algorithm>
#include <string>

#include "Core/krMem.h"
#include "D3D9/plD3D9Config.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Sound/ksSoundEngine.h"
#include "Sound/plSound.h"
#include "User32/plUser32.h"
#include "Wendrel/wkResources.h"
#include "Win32/plWin32MessageBox.h"
#include "fwkTestSupport.h"
#include "video/kvVideoEngine.h"

namespace {

// Compared with whole log lines by std::count, so a report that adds even one character to this
// text counts as zero matches.
const std::string kSilent = "no sound output could be opened: the program runs silent";

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

class SoundVideoStartTest : public ::testing::Test {
 protected:
  // The fakes keep global state, so each test resets them before it sets its own conditions. The
  // loopback output is chosen after the sound reset, and the two display modes differ, 640 x 480
  // current against 1024 x 768 requested.
  void SetUp() override {
    plUser32::Reset();
    plD3D9::ResetMachine();
    plSound::ResetMachine();
    plSound::Machine().output = plSound::Output::Loopback;
    wkRegisterResources();
    g_DisplaySettings.m_current = fwkDisplayMode{640, 480, 32, 0, 0};
    g_DisplaySettings.m_requested = fwkDisplayMode{1024, 768, 32, 0, 0};
  }
  // Runs even when an ASSERT ends the test early, so the shut-down is repeated here; after the
  // first test it is therefore a second call.
  void TearDown() override {
    fwkFrameWnd::StaticShutdown();
    KR_DELETE(g_pEngine);
    KR_DELETE(wdGlobalIni);
    wdGlobalIni = nullptr;
    plUser32::Reset();
    plD3D9::ResetMachine();
    plSound::ResetMachine();
    plWin32::ClearMessageBoxHistory();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so start-up and shut-down
  // both run with its bin folder as the current one.
  fwkTest::RuntimeTree m_tree;
};

TEST_F(SoundVideoStartTest, StartUpMakesSoundAndMoviesAndShutDownEndsThem) {
  // Must exist before StaticIgnite, since the reports are made during the start-up.
  fwkTest::EditorLogCapture log;
  ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
  const auto lines = log.On(wdLOG_EDITOR_INFO);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kSilent), 0);
  ksSoundEngine* sound = fwkSoundVideo::GetSoundEngine();
  // Stops the test here on null, because the checks below dereference the pointer.
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(ksSoundEngine::Instance(), sound);
  EXPECT_TRUE(sound->IsStarted());
  EXPECT_EQ(plSound::GetDriverFrequency(sound->GetDriver()), 22050u);
  EXPECT_EQ(plSound::GetProviderName(sound->GetProvider()), ksSOUND_DEFAULT_PROVIDER);
  EXPECT_EQ(plSound::GetRedistDirectory(), "Miles");
  EXPECT_EQ(plSound::GetPreference(ksSOUND_PREF_USE_WAVEOUT), 0);
  ASSERT_NE(fwkSoundVideo::GetVideoEngine(), nullptr);
  EXPECT_STREQ(krMem::Instance()->GetCategoryName(krMEMCAT_VIDEO), "Video");

  fwkFrameWnd::StaticShutdown();
  // Asks the accessors again, as the local pointer must not be used once the engine is destroyed.
  EXPECT_EQ(fwkSoundVideo::GetSoundEngine(), nullptr);
  EXPECT_EQ(fwkSoundVideo::GetVideoEngine(), nullptr);
  EXPECT_EQ(ksSoundEngine::Instance(), nullptr);
  EXPECT_FALSE(plSound::IsStarted());
}

TEST_F(SoundVideoStartTest, WithoutSoundTheProgramRunsSilentAndSaysSoOnce) {
  // Set after SetUp, whose reset comes first, and before the start-up that opens the driver. The
  // start-up must still return 0.
  plSound::Machine().driverFails = true;
  fwkTest::EditorLogCapture log;
  ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
  const auto lines = log.On(wdLOG_EDITOR_INFO);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kSilent), 1);
  EXPECT_EQ(fwkSoundVideo::GetSoundEngine(), nullptr);
  EXPECT_EQ(ksSoundEngine::Instance(), nullptr);
  EXPECT_NE(fwkSoundVideo::GetVideoEngine(), nullptr);
}

TEST_F(SoundVideoStartTest, NoDeviceMeansNoSoundEngine) {
  // The failed device ends the start-up with code 4 instead of 0, and neither engine may exist
  // afterwards.
  plD3D9::Machine().createDeviceFailure = E_FAIL;
  EXPECT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 4);
  EXPECT_EQ(fwkSoundVideo::GetSoundEngine(), nullptr);
  EXPECT_EQ(fwkSoundVideo::GetVideoEngine(), nullptr);
}

}  // namespace
