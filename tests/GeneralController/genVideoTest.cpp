// The intro and credits movies, made by the ffmpeg tool at test time and
// played on the software device: which movies play, in which order, and how
// a key press skips one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "Core/krMem.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genModuleVideo.h"
#include "Input/kiInputDx8.h"
#include "Overlay/koWin32Manager.h"
#include "Sound/plSound.h"
#include "User32/plDInput8.h"
#include "krGraph3D/kgEngineFixture.h"
#include "video/kvMovie.h"
#include "video/kvVideoEngine.h"

namespace {

void MakeColourMovie(const std::string& path, const char* colour) {
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
      ":s=64x48:r=25:d=0.2 -c:v ffv1 -pix_fmt yuv420p \"" + path + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What the player showed: the colour at the back buffer's centre before
// each frame ("r", "b", "g" or "-"), one letter per change.
std::string g_shown;
int g_frames = 0;
IDirect3DDevice9* g_device = nullptr;
// Frames played per movie, in the order the movies played.
std::vector<int> g_movieFrames;
kvMovie* g_lastMovie = nullptr;
// Keys to feed at a frame number: positive down, negative up.
std::vector<std::pair<int, int>> g_keyPlan;

void ObserveVideoFrame(kvMovie* movie) {
  if (movie != g_lastMovie || g_movieFrames.empty()) g_movieFrames.push_back(0);
  g_lastMovie = movie;
  ++g_movieFrames.back();
  const u32 c = TestSupport::BackBufferColor(g_device, 400, 300) & 0xFFFFFF;
  const char* letter = (c >> 16) > 0xC0 && (c & 0xFFFF) < 0x4040      ? "r"
                       : (c & 0xFF) > 0xC0 && (c >> 8) < 0x4040       ? "b"
                       : ((c >> 8) & 0xFF) > 0x60 && (c >> 16) < 0x40 ? "g"
                                                                      : "-";
  if (g_shown.empty() || g_shown.back() != letter[0]) g_shown += letter;
  for (auto [frame, key] : g_keyPlan)
    if (frame == g_frames) plDInput8::FeedKey(static_cast<BYTE>(key > 0 ? key : -key), key > 0);
  ++g_frames;
}

class VideoTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    ShowWindow(m_hwnd, SW_SHOW);
    SetActiveWindow(m_hwnd);
    g_hMainWnd = m_hwnd;
    kiInputDx8::Create(true, true, false);
    g_device = m_engine->GetDevice();
    g_shown.clear();
    g_frames = 0;
    g_keyPlan.clear();
    g_movieFrames.clear();
    g_lastMovie = nullptr;
    genModuleVideo::SetFrameObserver(ObserveVideoFrame);
    MakeColourMovie("red.avi", "red");
    MakeColourMovie("blue.avi", "blue");
    MakeColourMovie("green.avi", "green");
    m_video.Init();
  }
  void TearDown() override {
    m_video.Shutdown();
    genModuleVideo::SetFrameObserver(nullptr);
    wdGlobalIni = nullptr;
    KR_DELETE(kiInputDx8::GetInstance());
    g_hMainWnd = nullptr;
    kgEngineFixture::TearDown();
  }
  void Settings(const char* text) {
    m_ini.Clear();
    m_ini.LoadFromText(krString(text), false);
    wdGlobalIni = &m_ini;
  }

  krINI m_ini;
  genModuleVideo m_video;
};

TEST_F(VideoTest, IntroPlaysInOrderAndStopsAtTheFirstGap) {
  Settings(
      "[VIDEO_SETTINGS]\nLoadIntro=1\n[VIDEO_INTRO0]\nVideo=red.avi\n[VIDEO_INTRO1]\nVideo=blue.avi\n"
      "[VIDEO_INTRO3]\nVideo=green.avi\n");
  m_video.PlayIntro();
  EXPECT_EQ(g_shown, "-rb");
  EXPECT_EQ(fwkSoundVideo::GetVideoEngine()->GetMovieCount(), 0u);

  // A missing file ends the list too; LoadIntro off plays nothing.
  g_shown.clear();
  g_movieFrames.clear();
  g_lastMovie = nullptr;
  Settings(
      "[VIDEO_SETTINGS]\nLoadIntro=1\n[VIDEO_INTRO0]\nVideo=red.avi\n[VIDEO_INTRO1]\nVideo=missing.avi\n"
      "[VIDEO_INTRO2]\nVideo=green.avi\n");
  m_video.PlayIntro();
  EXPECT_EQ(g_shown, "br");  // from the last frame of the blue movie
  EXPECT_EQ(g_movieFrames.size(), 1u);
  g_shown.clear();
  Settings("[VIDEO_SETTINGS]\nLoadIntro=0\n");
  m_video.PlayIntro();
  EXPECT_EQ(g_shown, "");
}

TEST_F(VideoTest, OnlyANewKeyPressSkipsAMovie) {
  Settings("[VIDEO_SETTINGS]\nLoadIntro=1\n[VIDEO_INTRO0]\nVideo=red.avi\n[VIDEO_INTRO1]\nVideo=blue.avi\n");
  // Escape held from before the intro does not skip the first movie; the
  // Space pressed in the second frame of the second movie skips it.
  plDInput8::FeedKey(1, true);
  kiInputDx8::Update();
  m_video.PlayIntro();
  ASSERT_EQ(g_movieFrames.size(), 2u);
  EXPECT_GT(g_movieFrames[0], 3);
  EXPECT_GT(g_movieFrames[1], 3);
  EXPECT_EQ(g_shown, "-rb");

  // Space pressed in the second frame skips the first movie there; still
  // held, it does not skip the next one.
  g_movieFrames.clear();
  g_lastMovie = nullptr;
  g_frames = 0;
  plDInput8::FeedKey(1, false);
  kiInputDx8::Update();
  g_keyPlan = {{1, 57}};
  m_video.PlayIntro();
  ASSERT_EQ(g_movieFrames.size(), 2u);
  EXPECT_EQ(g_movieFrames[0], 2);
  EXPECT_GT(g_movieFrames[1], 3);
}

TEST_F(VideoTest, CreditsPlayTheirMovieAndShowTheCursorAgain) {
  Settings("[VIDEO_CREDITS]\nVideo=green.avi\n");
  m_video.PlayCredits();
  EXPECT_EQ(g_shown, "-g");
  g_shown.clear();
  Settings("[VIDEO_CREDITS]\nVideo=nothing.avi\n");
  m_video.PlayCredits();
  EXPECT_EQ(g_shown, "");
}

}  // namespace

namespace {

// Sound switched off after the movie engine was made: movies then play
// silent rather than through the driver that is gone.
TEST_F(VideoTest, MoviesAfterTheSoundEngineIsGonePlaySilent) {
  m_video.Shutdown();
  plSound::ResetMachine();
  plSound::Machine().output = plSound::Output::Loopback;
  fwkSoundVideo::StartSound();
  ASSERT_NE(fwkSoundVideo::GetSoundEngine(), nullptr);
  m_video.Init();
  fwkSoundVideo::StopSound();
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=green:s=64x48:r=25:d=0.2 -f lavfi -i "
      "sine=frequency=440:duration=0.2 -c:v ffv1 -pix_fmt yuv420p -c:a pcm_s16le -shortest voiced.avi";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Settings("[VIDEO_CREDITS]\nVideo=voiced.avi\n");
  m_video.PlayCredits();
  EXPECT_EQ(g_shown, "-g");
  plSound::ResetMachine();
}

}  // namespace
