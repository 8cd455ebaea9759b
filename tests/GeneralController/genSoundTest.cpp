// The game sound module on the loopback driver: music, 2D sounds, the 3D
// queue and the emitters are judged by what the mixed output holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleSound.h"
#include "Sound/ksSoundDatabase.h"
#include "Sound/ksSoundEngine.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krSound/ksSoundTestSupport.h"

namespace {

// The generated waves are written at this rate, and the mixed output is analysed at the same rate,
// so a tone's measured frequency matches the one in its file.
constexpr int kRate = 22050;

// The module reads the screen state through SoundScreen, so a test changes this value between
// frames. 18 is one of the states in which the 3D queue is heard; 2 and 3 mute it.
i32 g_soundScreen = 18;
i32 SoundScreen() { return g_soundScreen; }
// Milliseconds. The clock moves only when a test adds to it, which lets the emitter test stop
// exactly one millisecond before a wait runs out.
i64 g_soundNow = 1000;
i64 SoundNow() { return g_soundNow; }

// Frequencies far enough apart for the tone detector.
const double kTones[] = {330, 440, 550, 660, 770, 880, 990, 1100, 1210, 1320};

class SoundModuleTest : public ::testing::Test {
 protected:
  // The loopback output and manual rendering are chosen before Start opens the engine. Sound then
  // advances only when a test calls Render, so frame counts are exact.
  void SetUp() override {
    plSound::ResetMachine();
    plSound::Machine().output = plSound::Output::Loopback;
    plSound::Machine().manualRendering = true;
    ksSoundDatabase::SetGenerationCounter(0);
    g_soundScreen = 18;
    g_soundNow = 1000;
    genModuleChrono::SetScreenStateSource(SoundScreen);
    genModuleSound::SetTimeSource(SoundNow);
    // The instruction decoder is a process-wide instance. The fixture makes one only if none
    // exists, and its own goes away with the fixture.
    if (!krInstruction::Instance()) m_decoder = std::make_unique<krInstruction>();
    for (size_t i = 0; i < std::size(kTones); ++i)
      ksTest::WriteFile(m_dir / ("t" + std::to_string(i) + ".wav"), ksTest::ToneWav(kRate, 1, 16, kTones[i], 0.1, 0.1));
    // Three seconds of tone, far longer than any test renders, so silence in a test that uses it
    // comes from a stop, a mute or a volume and not from the end of the file.
    ksTest::WriteFile(m_dir / "long.wav", ksTest::ToneWav(kRate, 1, 16, 440, 3.0));
  }
  // Shuts down in reverse order of Start: the controller first, while the engine still exists,
  // then the engine, then the global pointer into m_global. A test that never called Start has no
  // controller, hence the check.
  void TearDown() override {
    if (m_general) m_general->m_vKill();
    m_general.reset();
    fwkSoundVideo::StopSound();
    wdGlobalIni = nullptr;
    genModuleChrono::SetScreenStateSource(nullptr);
    genModuleSound::SetTimeSource(nullptr);
    plSound::ResetMachine();
  }

  // Starts the engine and the controller with the database and [SOUND].
  genModuleSound* Start(const std::string& database, const std::string& settings = "use_sound=1\n") {
    // An empty database writes nothing, so a SoundDB.ini already in the current folder is used.
    // Otherwise the file goes to m_dir, which m_current has made the current folder.
    if (!database.empty()) TestSupport::WriteFile(m_dir / "SoundDB.ini", database);
    m_global.LoadFromText(krString(("[SOUND]\n" + settings).c_str()), false);
    // Set before both start calls below, so the [SOUND] settings are in place when the engine and
    // the sound module come up.
    wdGlobalIni = &m_global;
    fwkSoundVideo::StartSound();
    m_general = std::make_unique<genGeneralController>();
    m_general->m_vIgnite("");
    return genGeneralController::GetModuleSound();
  }

  // Sounds placed here are at distance zero from the camera, so range and attenuation do not
  // disturb the result. Without a current camera it falls back to a default point.
  kmPnt3<float> Listener() {
    genCameraNode* camera = genGeneralController::GetCameraModule()->GetCurrentCamera();
    return camera ? camera->GetEngineCamera().m_position : kmPnt3<float>();
  }

  ksTest::Mix Render(uint32_t frames) { return ksTest::Render(fwkSoundVideo::GetSoundEngine()->GetDriver(), frames); }
  // Throws away 1024 frames before measuring, so the tail of the previous state does not count. It
  // therefore uses up 1024 more frames than asked, which matters for the short tones.
  ksTest::Mix Settled(uint32_t frames) {
    Render(1024);
    return Render(frames);
  }
  // Which of the test tones the output holds.
  std::vector<bool> Heard(const ksTest::Mix& mix, size_t count) {
    std::vector<bool> heard;
    // Entry i answers for t<i>.wav. Only channel 0 is examined, and a level above 0.01 counts as
    // heard.
    for (size_t i = 0; i < count; ++i) heard.push_back(mix.ToneLevel(0, kTones[i], kRate) > 0.01);
    return heard;
  }
  // One update of the module. It renders no audio, so a test that wants to hear the effect must
  // render afterwards.
  void Frame(genModuleSound* sound) { sound->m_vProcess(); }

  // Member order matters: m_current is built from m_dir's path, so m_dir must be declared first,
  // and it is then destroyed after m_current.
  TestSupport::TempFolder m_dir;
  TestSupport::CurrentFolder m_current{m_dir.Path()};
  std::unique_ptr<krInstruction> m_decoder;
  krINI m_global;
  std::unique_ptr<genGeneralController> m_general;
};

// Ten looping 3D sounds, one per tone, with the given priorities and category.
std::string LoopingSounds(const std::vector<int>& priorities, int category, const char* extra = "") {
  std::string text;
  // Sound S<i> plays t<i>.wav, so its index is also its index in Heard. SetUp writes ten such
  // files, which limits the list to ten priorities; extra is appended to every section.
  for (size_t i = 0; i < priorities.size(); ++i)
    text += "[S" + std::to_string(i) + "]\nFILENAME=t" + std::to_string(i) +
            ".wav\nUSE_3D=1\nLOOP=1\nPRIORITY=" + std::to_string(priorities[i]) +
            "\nCATEGORY=" + std::to_string(category) + "\n" + extra;
  return text;
}

TEST_F(SoundModuleTest, WithoutUseSoundTheEngineIsShutDownAndEverythingIsSilent) {
  // The database is valid on purpose: playing fails because sound is off, not because the title is
  // unknown.
  genModuleSound* sound = Start("[MUSIC]\nFILENAME=long.wav\nUSE_STREAMING=1\nCATEGORY=1001\n", "use_sound=0\n");
  EXPECT_EQ(fwkSoundVideo::GetSoundEngine(), nullptr);
  EXPECT_EQ(sound->GetEngine(), nullptr);
  EXPECT_FALSE(sound->PlayMusicCategory(1001));
  EXPECT_EQ(sound->PlaySound("MUSIC"), 0);
  ASSERT_NE(krInstruction::Instance(), nullptr);
  krInstruction::Instance()->Execute("Volume 50");
  EXPECT_EQ(sound->GetMasterVolume(), 100);
  // The categories are read all the same.
  ASSERT_NE(sound->GetTitles(1001), nullptr);
}

TEST_F(SoundModuleTest, MusicCategoriesTitlesAndTheCurrentTitle) {
  // Click sits between the two music entries but has no CATEGORY, so the list must skip it and
  // keep the order of the file.
  genModuleSound* sound = Start(
      "[MUSIC_A]\nFILENAME=long.wav\nUSE_STREAMING=1\nCATEGORY=1001\n"
      "[Click]\nFILENAME=t0.wav\n"
      "[MUSIC_B]\nFILENAME=long.wav\nUSE_STREAMING=1\nCATEGORY=1001\n");
  ASSERT_NE(sound->GetEngine(), nullptr);
  const std::vector<krString>* titles = sound->GetTitles(1001);
  ASSERT_NE(titles, nullptr);
  ASSERT_EQ(titles->size(), 2u);
  EXPECT_STREQ((*titles)[0].GetText(), "MUSIC_A");
  EXPECT_STREQ((*titles)[1].GetText(), "MUSIC_B");

  EXPECT_FALSE(sound->PlayMusicCategory(1000));
  EXPECT_FALSE(sound->PlayMusicCategory(7));
  ASSERT_TRUE(sound->PlayMusicCategory(1001));
  EXPECT_EQ(sound->GetMusicCategory(), 1001);
  EXPECT_GT(Settled(4096).ToneLevel(0, 440, kRate), 0.05);
  const i32 handle = sound->GetMusicHandle();
  // The same title again keeps playing, not restarted.
  ASSERT_TRUE(sound->PlayMusic(sound->GetMusicTitle().GetText()));
  EXPECT_EQ(sound->GetMusicHandle(), handle);
  EXPECT_FALSE(sound->PlayMusic("NOT_THERE"));

  // Music is silenced and comes back without a Frame in between, so the switch acts at once and
  // does not depend on the next update.
  sound->SetSoundActive(0);
  EXPECT_LT(Settled(4096).Rms(0), 0.005);
  sound->SetSoundActive(1);
  EXPECT_GT(Settled(4096).ToneLevel(0, 440, kRate), 0.05);

  // Stopped music comes back by itself in the next frame.
  sound->StopMusic();
  // Measured before the next Frame, since that frame starts the music again.
  EXPECT_LT(Settled(4096).Rms(0), 0.005);
  Frame(sound);
  EXPECT_GT(Settled(4096).ToneLevel(0, 440, kRate), 0.05);
}

TEST_F(SoundModuleTest, InterfaceSoundsAndTheVolumeInstructions) {
  genModuleSound* sound = Start("[TONE]\nFILENAME=long.wav\n");
  ASSERT_NE(sound->GetEngine(), nullptr);
  EXPECT_EQ(sound->PlaySound("MISSING"), 0);
  const i32 handle = sound->PlaySound("TONE");
  ASSERT_TRUE(sound->IsPlaying(handle));
  const double full = Settled(4096).Rms(0);
  EXPECT_GT(full, 0.1);
  krInstruction& decoder = *krInstruction::Instance();
  decoder.Execute("Volume2D 50");
  EXPECT_EQ(sound->GetInterfaceVolume(), 50);
  // Half volume must give half the level, within a tenth of the full one: a full level of 0.2
  // accepts 0.08 to 0.12.
  EXPECT_NEAR(Settled(4096).Rms(0), full * 0.5, full * 0.1);
  decoder.Execute("Volume");  // no value: nothing
  EXPECT_EQ(sound->GetMasterVolume(), 100);
  decoder.Execute("Volume 0");
  EXPECT_EQ(sound->GetMasterVolume(), 0);
  EXPECT_LT(Settled(4096).Rms(0), 0.005);
  // The volume is raised again first, so the refusal below is caused by StopSound and not by a
  // volume of zero.
  decoder.Execute("Volume 100");
  decoder.Execute("StopSound");
  EXPECT_FALSE(sound->IsSoundActive());
  EXPECT_EQ(sound->PlaySound("TONE"), 0);
}

TEST_F(SoundModuleTest, TheQueueAdmitsTwoOfACategoryAndPlaysTheBestUpToTheLimit) {
  {
    genModuleSound* sound = Start(LoopingSounds({100, 100, 100}, 5));
    for (const char* name : {"S0", "S1", "S2"}) {
      // These links are allocated with KR_NEW and flagged as owned, and the test never frees them.
      // The second half keeps its links itself and leaves the flag alone.
      SoundOwnerLink* link = KR_NEW(krMEMCAT_DEFAULT, SoundOwnerLink);
      link->m_position = Listener();
      link->m_bOwned = 1;
      sound->PlaySoundAtOwner(name, link);
    }
    Frame(sound);
    // All three have equal priority and category 5, so the third is held back by the category
    // limit of two, not by the play limit.
    EXPECT_EQ(Heard(Settled(8192), 3), (std::vector<bool>{true, true, false}));
    // SetUp does not run again within a test, so the first controller and engine are taken down by
    // hand before Start builds new ones with another limit.
    m_general->m_vKill();
    m_general.reset();
    fwkSoundVideo::StopSound();
  }
  // Ten uncategorised sounds, a limit of 8: the two lowest priorities wait.
  genModuleSound* sound =
      Start(LoopingSounds({50, 90, 10, 70, 60, 80, 20, 95, 85, 75}, 0), "use_sound=1\nMaxSimultaneousSounds=8\n");
  // The queue works with the raw link addresses. Holding each link by unique_ptr keeps its address
  // fixed while the vector grows.
  std::vector<std::unique_ptr<SoundOwnerLink>> links;
  for (int i = 0; i < 10; ++i) {
    links.push_back(std::make_unique<SoundOwnerLink>());
    links.back()->m_position = Listener();
    sound->PlaySoundAtOwner(("S" + std::to_string(i)).c_str(), links.back().get());
  }
  Frame(sound);
  // The lowest priorities are 10 at index 2 and 20 at index 6, so exactly those two are silent;
  // the other eight fill the limit.
  EXPECT_EQ(Heard(Settled(8192), 10),
            (std::vector<bool>{true, true, false, true, true, true, false, true, true, true}));
  // Empties the queue while the links still exist; they are destroyed when the test body ends.
  sound->ClearSounds();
}

TEST_F(SoundModuleTest, PlayOrderRanksPriorityThenOneShotThenEnteredThenDistance) {
  // The three flags make the sound playable, so only the ranking keys decide. The distance is
  // squared, as the field stores it.
  auto make = [](u32 priority, u8 oneShot, u8 entered, f32 distance) {
    SoundInstance s;
    s.m_bInRange = s.m_bReady = s.m_bAdmitted = 1;
    s.m_priority = priority;
    s.m_bOneShot = oneShot;
    s.m_bEntered = entered;
    s.m_distanceSq = distance;
    return s;
  };
  // In the first three rows the expected winner is worse in every later key: priority 200 wins
  // although it is no one-shot, not entered and farther away. Equal sounds also answer true, in
  // either order, so PlaysBefore is not a strict less-than.
  struct Case {
    SoundInstance a, b;
    bool before;
  } cases[] = {
      {make(200, 0, 0, 9), make(100, 1, 1, 1), true}, {make(100, 1, 0, 9), make(100, 0, 1, 1), true},
      {make(100, 0, 1, 9), make(100, 0, 0, 1), true}, {make(100, 0, 0, 1), make(100, 0, 0, 9), true},
      {make(100, 0, 0, 4), make(100, 0, 0, 4), true}, {make(100, 0, 0, 9), make(100, 0, 0, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(genModuleSound::PlaysBefore(c.a, c.b), c.before);
  // A sound that cannot play goes behind, whatever its priority.
  SoundInstance waiting = make(999, 1, 1, 0);
  waiting.m_bReady = 0;
  EXPECT_TRUE(genModuleSound::PlaysBefore(make(1, 0, 0, 9), waiting));
  EXPECT_FALSE(genModuleSound::PlaysBefore(waiting, make(1, 0, 0, 9)));
}

TEST_F(SoundModuleTest, OneShotsEndAndLeaveTheQueueLoopsRestart) {
  genModuleSound* sound = Start(
      "[SHOT]\nFILENAME=t0.wav\nUSE_3D=1\n[LOOPED]\nFILENAME=t1.wav\nUSE_3D=1\nLOOP=1\n"
      "[FAR]\nFILENAME=t2.wav\nUSE_3D=1\n3D_MAX_DISTANCE=1\n");
  // Beyond its audible radius (100 world units) a positioned sound is dropped.
  sound->PlaySoundAtPosition("FAR", Listener() + kmPnt3<float>(500.f, 0.f, 0.f));
  // The sound is refused by the call itself; no frame has run yet.
  EXPECT_TRUE(sound->GetQueue().empty());
  sound->PlaySoundAtPosition("SHOT", Listener());
  SoundOwnerLink link;
  link.m_position = Listener();
  sound->PlaySoundAtOwner("LOOPED", &link);
  ASSERT_EQ(sound->GetQueue().size(), 2u);
  Frame(sound);
  // Settled(1024) consumes 2048 frames. A 0.1 second tone at 22050 Hz has 2205, so the one-shot is
  // still sounding here.
  EXPECT_EQ(Heard(Settled(1024), 2), (std::vector<bool>{true, true}));
  // Six more blocks bring the total to 8192 frames, well past the end of the one-shot. The Frame
  // after each block lets the module notice the end and drop it.
  for (int i = 0; i < 6; ++i) {
    Render(1024);
    Frame(sound);
  }
  // The one-shot has ended and is gone; the loop still plays.
  ASSERT_EQ(sound->GetQueue().size(), 1u);
  EXPECT_STREQ(sound->GetQueue().front()->m_name.GetText(), "LOOPED");
  EXPECT_EQ(Heard(Settled(4096), 2), (std::vector<bool>{false, true}));
  // The link is a local variable, so its sound must leave the queue before the test returns.
  sound->StopSoundsOfOwner(&link);
  EXPECT_TRUE(sound->GetQueue().empty());
}

TEST_F(SoundModuleTest, EmitterWaitsItsSilenceThenPlaysANewTitleOfItsCategory) {
  genModuleSound* sound =
      Start("[BIRD_A]\nFILENAME=t0.wav\nUSE_3D=1\nCATEGORY=12\n[BIRD_B]\nFILENAME=t1.wav\nUSE_3D=1\nCATEGORY=12\n");
  int owner = 0;
  // The emitter's position is always the camera's, so it is in range from the first frame. The
  // queries are static and outlive the fixture, which is why the test removes them at its end.
  genModuleSound::SetOwnerQueries(
      [](void*, kmPnt3<float>& out) {
        out = genGeneralController::GetCameraModule()->GetCurrentCamera()->GetEngineCamera().m_position;
        return true;
      },
      nullptr);
  // Only the first slot gets a category; the second stays empty and adds nothing to the queue.
  genEmitSoundSlot slots[2];
  slots[0].m_categoryId = 12;
  slots[0].m_silenceMin = 5;
  slots[0].m_silenceMax = 10;
  plCrt::Srand(77);
  sound->AttachEmitSounds(&owner, slots);
  ASSERT_EQ(sound->GetQueue().size(), 1u);
  // The silence drawn when the emitter comes into range.
  plCrt::Srand(77);
  // Repeats the module's own draw from the same seed. The upper bound is excluded: a draw of 13
  // gives 5 + 13 % 5 = 8 seconds, and 10 never occurs.
  const int firstWait = 5 + plCrt::Rand() % 5;
  // Seeded again so that the frame below draws the number just predicted. An additional draw
  // before it in that frame would break the prediction.
  plCrt::Srand(77);
  Frame(sound);  // enters range: the first silence starts
  EXPECT_LT(Settled(2048).Rms(0), 0.005);
  // One millisecond short of the wait, converted from seconds; the emitter must still be silent.
  g_soundNow += firstWait * 1000 - 1;
  Frame(sound);
  EXPECT_LT(Settled(2048).Rms(0), 0.005);
  plCrt::Srand(5);
  // With two titles in category 12 the remainder picks BIRD_A for 0 and BIRD_B for 1. This relies
  // on the title being the first draw of the frame in which the wait ends.
  const int titleIndex = plCrt::Rand() % 2;
  plCrt::Srand(5);
  g_soundNow += 1;
  Frame(sound);
  EXPECT_EQ(Heard(Settled(1024), 2), (std::vector<bool>{titleIndex == 0, titleIndex == 1}));
  EXPECT_EQ(sound->GetQueue().front()->m_name.GetText(), std::string(titleIndex ? "BIRD_B" : "BIRD_A"));
  sound->StopSoundsOfEntity(&owner);
  EXPECT_TRUE(sound->GetQueue().empty());
  genModuleSound::SetOwnerQueries(nullptr, nullptr);
}

TEST_F(SoundModuleTest, OutsideTheWorldViewsTheQueueIsMutedOnce) {
  genModuleSound* sound = Start("[LOOPED]\nFILENAME=t1.wav\nUSE_3D=1\nLOOP=1\n");
  SoundOwnerLink link;
  link.m_position = Listener();
  sound->PlaySoundAtOwner("LOOPED", &link);
  Frame(sound);
  const double heard = Settled(4096).Rms(0);
  EXPECT_GT(heard, 0.02);
  g_soundScreen = 3;
  Frame(sound);
  EXPECT_TRUE(sound->IsMuted());
  EXPECT_LT(Settled(4096).Rms(0), 0.005);
  for (i32 state : {10, 14, 18}) {
    g_soundScreen = state;
    Frame(sound);
    EXPECT_FALSE(sound->IsMuted());
    EXPECT_NEAR(Settled(4096).Rms(0), heard, heard * 0.1) << state;
    // Muting again at the end of each turn makes the next state prove by itself that it lifts the
    // mute.
    g_soundScreen = 2;
    Frame(sound);
  }
  sound->ClearSounds();
}

TEST_F(SoundModuleTest, SituationEntryKeepsTheMusic) {
  genModuleSound* sound = Start("[SONG]\nFILENAME=long.wav\nUSE_STREAMING=1\n");
  ASSERT_TRUE(sound->PlayMusic("SONG"));
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(sound->m_bSerializeSituation(&out));
  const std::vector<u8> bytes(out.GetData(), out.GetData() + out.GetSize());
  // Little-endian: version 1, the value 1000 (0xE8, 3), the title length 5 with its terminator,
  // the text, then nine zero bytes, 26 in all. Changing this layout breaks the loading of saved
  // situations.
  const std::vector<u8> expected = {1,   0,   0,   0, 0xE8, 3, 0, 0, 5, 0, 0, 0, 'S',
                                    'O', 'N', 'G', 0, 0,    0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);

  // Music and title are cleared first, so what is found after loading can only come from the data.
  sound->StopMusic();
  sound->PlayMusic("");
  auto read = [&](std::vector<u8> data) {
    krStreamBin in;
    in.SetData(data.data(), static_cast<u32>(data.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    return sound->m_bSerializeSituation(&in);
  };
  ASSERT_TRUE(read(expected));
  EXPECT_STREQ(sound->GetMusicTitle().GetText(), "SONG");
  EXPECT_TRUE(sound->IsPlaying(sound->GetMusicHandle()));
  // Version 0: nine bytes after the version, the music unchanged.
  EXPECT_TRUE(read({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(sound->GetMusicTitle().GetText(), "SONG");
  // A version above the current one is refused, although the data has the same length as the
  // accepted version 0 entry.
  EXPECT_FALSE(read({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A title length beyond the data is refused.
  EXPECT_FALSE(read({1, 0, 0, 0, 0xE8, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'S'}));
}

// The sample database with the sounds the build generates: the front-end
// music and an interface click are heard.
TEST_F(SoundModuleTest, TheSampleDatabasePlays) {
  const std::string data = m_dir / "Data";
  ASSERT_EQ(std::system((std::string(MKWAV) + " " + data).c_str()), 0);
  std::filesystem::create_directories(m_dir / "bin");
  std::filesystem::copy_file(std::string(WENDREL_SAMPLE_DATA) + "/Sound/SoundDB.ini", m_dir / "bin/SoundDB.ini");
  // Makes bin the current folder for this test only, so the copied database is the one found.
  // Start gets an empty text and does not write its own.
  TestSupport::CurrentFolder bin(m_dir / "bin");
  genModuleSound* sound = Start("");
  ASSERT_NE(sound->GetEngine(), nullptr);
  ASSERT_TRUE(sound->PlayMusicCategory(genModuleSound::kCategoryFrontEnd));
  EXPECT_STREQ(sound->GetMusicTitle().GetText(), "MUSIC_FRONTEND");
  EXPECT_GT(Settled(8192).ToneLevel(0, 220.0, kRate), 0.02);
  sound->StopMusic();
  EXPECT_TRUE(sound->IsPlaying(sound->PlaySound("UI_CLICK")));
  // Rendered directly, because Settled would throw away the first 1024 frames and with them the
  // start of the click.
  EXPECT_GT(Render(512).Rms(0), 0.01);
  ASSERT_NE(sound->GetTitles(12), nullptr);
  EXPECT_EQ(sound->GetTitles(12)->size(), 2u);
  sound->ClearSounds();
}

TEST_F(SoundModuleTest, AbsurdSettingsAreReportedAndReplaced) {
  genModuleSound* sound = Start("[S]\nFILENAME=t0.wav\nUSE_3D=1\n",
                                "use_sound=1\nMaxSimultaneousSounds=-4\nMaxSimultaneousSameSounds=100000\n"
                                "VolumeRatioMaster=900\nDefaultMinRange=nan\n");
  // Each bad value falls back on its own: -4 becomes 8, 100000 becomes 2, 900 becomes 100 and nan
  // becomes 7. None is clamped to a nearest bound such as 0 or 1.
  EXPECT_EQ(sound->GetPlayLimit(), 8);
  EXPECT_EQ(sound->GetCategoryLimit(), 2);
  EXPECT_EQ(sound->GetMasterVolume(), 100);
  EXPECT_EQ(sound->GetDefaultMinRange(), 7.f);
}

}  // namespace
