// The sound engine and its database on the loopback driver: what the mixed
// output holds, channels and priorities, streams, handles, volumes, delays,
// fades and the memory of sound files.
#include <sndfile.h>

#include <chrono>
#include <thread>

#include "Core/krMem.h"
#include "Sound/ksSoundDatabase.h"
#include "Sound/ksSoundDatabaseElement.h"
#include "Sound/ksSoundEngine.h"
#include "Sound/ksSoundWave.h"
#include "TestSupport.h"
#include "krSound/ksSoundTestSupport.h"

using ksTest::Mix;
using TestSupport::LogCapture;

namespace {

// Serves as the rate of most test files and as the output rate given to ToneLevel. It must equal
// the driver's frequency, which StartWithoutDeviceOr3D reads back as 22050, or tones would be
// looked for at the wrong pitch.
constexpr int kRate = 22050;

// Runs the engine without sound hardware and on two separate clocks. With manual rendering, sound
// advances by the frames a test renders, while delays, fades and 3D movement advance by the
// seconds passed to Update(). A test must drive whichever clock its check depends on.
class ksSoundEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulated machine is process-wide, so it is reset before its options are set; a reset
    // afterwards would drop them.
    plSound::ResetMachine();
    plSound::Machine().output = plSound::Output::Loopback;
    plSound::Machine().manualRendering = true;
    // The counter is static and outlives each engine. Starting from 0 gives the first sound of a
    // test generation 1, whatever ran before.
    ksSoundDatabase::SetGenerationCounter(0);
  }
  void TearDown() override {
    // The engine goes first, while the machine it plays through is still set up. Tests that build
    // their own engine on the stack arrive here with a null pointer.
    KR_DELETE(m_engine);
    m_engine = nullptr;
    plSound::ResetMachine();
  }

  // Creates the engine on the first call but calls Start on each one, so a further call starts the
  // same engine again with the new settings. The fixture keeps ownership; callers must not delete
  // the result.
  ksSoundEngine* Engine(const ksSoundEngineSettings& settings = ksSoundEngineSettings()) {
    if (!m_engine) m_engine = KR_NEW(krMEMCAT_SOUND, ksSoundEngine);
    m_engine->Start(settings);
    return m_engine;
  }

  // Writes the database text and loads it into a started engine.
  ksSoundDatabase* Database(const std::string& text, const char* name = "SoundDB.ini") {
    // The file goes into the temporary folder while LoadDatabase gets the bare name, which
    // resolves because m_current made that folder the current one.
    TestSupport::WriteFile(m_dir / name, text);
    ksSoundEngine* engine = Engine();
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_TRUE(engine->IsStarted());
    EXPECT_TRUE(engine->LoadDatabase(name));
    return engine->GetDatabase();
  }

  // Writes a 16-bit file into the temporary folder, so a database entry can name it without a
  // path.
  void Tone(const char* name, double hertz, double seconds, int channels = 1) {
    ksTest::WriteFile(m_dir / name, ksTest::ToneWav(kRate, channels, 16, hertz, seconds));
  }

  // Needs a started m_engine, so Engine() or Database() must have run before.
  Mix Render(uint32_t frames) { return ksTest::Render(m_engine->GetDriver(), frames); }
  // The mix glides to new gains and positions: what is measured after a
  // change starts once it has settled.
  Mix Settled(uint32_t frames) {
    // These 2048 frames, about 93 ms, are thrown away but still use up the sound. Settled(8192)
    // therefore consumes 10240 frames, or 0.46 s, and a tone file must outlast all measurements
    // made on it.
    Render(2048);
    return Render(frames);
  }

  TestSupport::TempFolder m_dir;
  // Built from m_dir, so it must be declared after it; it is also destroyed first, before the
  // folder it points to.
  TestSupport::CurrentFolder m_current{m_dir.Path()};
  ksSoundEngine* m_engine = nullptr;
};

// ---- Start and shut-down ------------------------------------------------------

TEST_F(ksSoundEngineTest, ProviderChoiceAndFallback) {
  const std::string kDefault = ksSOUND_DEFAULT_PROVIDER;
  const std::string kOther = "OpenAL Soft Positional Audio";
  // An empty, unknown or failing preference falls back to the default provider. That is the last
  // resort: in the fifth case the default fails and the start fails too, although the other
  // provider would still work.
  struct Case {
    const char* preferred;
    std::vector<std::string> failing;
    bool started;
    std::string opened;
  } cases[] = {
      {"", {}, true, kDefault},
      {"OpenAL Soft Positional Audio", {}, true, kOther},
      {"No such provider", {}, true, kDefault},
      {"OpenAL Soft Positional Audio", {kOther}, true, kDefault},
      {"", {kDefault}, false, ""},
      {"OpenAL Soft Positional Audio", {kOther, kDefault}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    plSound::Machine().failingProviders = c.failing;
    // A new engine for each case keeps a provider opened earlier from hiding a failed start.
    ksSoundEngine engine;
    ksSoundEngineSettings settings;
    settings.m_provider3D = c.preferred;
    EXPECT_EQ(engine.Start(settings), c.started);
    EXPECT_EQ(engine.IsStarted(), c.started);
    // After a failed start the engine has no provider, and its name is expected to be empty.
    EXPECT_EQ(plSound::GetProviderName(engine.GetProvider()), c.opened);
    EXPECT_EQ(engine.GetListener() != nullptr, c.started);
    // A failed start shuts the sound system down.
    EXPECT_EQ(plSound::IsStarted(), c.started);
    // Reached after failed starts as well, so Shutdown must accept an engine that never came up.
    engine.Shutdown();
    EXPECT_FALSE(engine.IsStarted());
    EXPECT_FALSE(plSound::IsStarted());
    EXPECT_EQ(engine.GetDriver(), nullptr);
  }
}

TEST_F(ksSoundEngineTest, StartWithoutDeviceOr3D) {
  plSound::Machine().driverFails = true;
  ksSoundEngine silent;
  EXPECT_FALSE(silent.Start(ksSoundEngineSettings()));
  EXPECT_FALSE(plSound::IsStarted());
  EXPECT_FALSE(silent.LoadDatabase("SoundDB.ini"));
  EXPECT_EQ(silent.PlaySound("ANY"), -1);

  plSound::Machine().driverFails = false;
  ksSoundEngine flat;
  ksSoundEngineSettings settings;
  // Without 3D the start still succeeds but there is neither provider nor listener, so code that
  // uses GetListener() must expect null.
  settings.m_bUse3D = 0;
  settings.m_bUseWaveOut = 1;
  ASSERT_TRUE(flat.Start(settings));
  EXPECT_EQ(flat.GetProvider(), nullptr);
  EXPECT_EQ(flat.GetListener(), nullptr);
  EXPECT_EQ(plSound::GetPreference(ksSOUND_PREF_USE_WAVEOUT), 1);
  EXPECT_EQ(plSound::GetDriverFrequency(flat.GetDriver()), 22050u);
}

TEST_F(ksSoundEngineTest, ProcessWidePointerFollowsTheEngine) {
  EXPECT_EQ(ksSoundEngine::Instance(), nullptr);
  {
    // Start is not called here: the pointer is set by construction alone and cleared again by the
    // destructor.
    ksSoundEngine engine;
    EXPECT_EQ(ksSoundEngine::Instance(), &engine);
    EXPECT_STREQ(krMem::Instance()->GetCategoryName(krMEMCAT_SOUND), "Sound");
  }
  EXPECT_EQ(ksSoundEngine::Instance(), nullptr);
}

// ---- The database -----------------------------------------------------------

TEST_F(ksSoundEngineTest, DatabaseKeysAndDefaults) {
  // Written before Database() runs, because the main file pulls it in through FILE0 while loading.
  TestSupport::WriteFile(m_dir / "Parent.ini", "[FROMPARENT]\nFILENAME=p.wav\n[Shared]\nPRIORITY=7\n");
  ksSoundDatabase* db = Database(
      "[#INCLUDE]\nFILE0=Parent.ini\n"
      "[EMPTY]\n"
      "[Full]\nFILENAME=sound\\full.wav\nUSER_PARAM=12\nPRIORITY=150\nSTART_DELAY=250\nCATEGORY=3\n"
      "USE_3D=1\nLOOP=3\nKEEP_IN_MEMORY=1\nVOLUME=80\n3D_MIN_DISTANCE=2.5\n3D_MAX_DISTANCE=40\n"
      "[FLAT]\nUSE_3D=2\nUSE_STREAMING=1\n3D_MIN_DISTANCE=2.5\n3D_MAX_DISTANCE=40\n"
      "[Default3D]\nUSE_3D=1\n");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->Find("#INCLUDE"), nullptr);

  // Names are found without regard to case, and they are stored in capitals: [Full] below reads
  // back as "FULL".
  const ksSoundDatabaseElement* empty = db->Find("empty");
  ASSERT_NE(empty, nullptr);
  // An entry without FILENAME holds the text "NULL", not an empty string, so a check for emptiness
  // would miss it.
  EXPECT_STREQ(empty->GetFileName().GetText(), "NULL");
  EXPECT_EQ(empty->GetPriority(), 100);
  EXPECT_EQ(empty->GetVolume(), 100);
  EXPECT_EQ(empty->GetUserParam(), -1);
  EXPECT_EQ(empty->GetStartDelay(), -1);
  EXPECT_EQ(empty->GetCategory(), -1);
  EXPECT_FALSE(empty->IsStreaming() || empty->Is3D() || empty->IsLooping() || empty->IsKeptInMemory());
  EXPECT_EQ(empty->GetMinDistance(), 0.f);
  EXPECT_EQ(empty->GetMaxDistance(), 0.f);
  // Channels are unknown until a sound file has been loaded; -1 stands for that, as it does for
  // the unset user parameter, delay and category.
  EXPECT_EQ(empty->GetChannels(), -1);

  const ksSoundDatabaseElement* full = db->Find("FULL");
  ASSERT_NE(full, nullptr);
  EXPECT_STREQ(full->GetName().GetText(), "FULL");
  EXPECT_STREQ(full->GetFileName().GetText(), "sound\\full.wav");
  EXPECT_EQ(full->GetUserParam(), 12);
  EXPECT_EQ(full->GetPriority(), 150);
  EXPECT_EQ(full->GetStartDelay(), 250);
  EXPECT_EQ(full->GetCategory(), 3);
  // LOOP=3 counts as true because 3 & 1 is 1, while USE_3D=2 in the next entry counts as false
  // because 2 & 1 is 0.
  EXPECT_TRUE(full->Is3D() && full->IsLooping() && full->IsKeptInMemory());
  EXPECT_EQ(full->GetVolume(), 80);
  EXPECT_FLOAT_EQ(full->GetMinDistance(), 2.5f);
  EXPECT_FLOAT_EQ(full->GetMaxDistance(), 40.f);

  // Only the lowest bit of a truth value counts; distances only with 3D.
  const ksSoundDatabaseElement* flat = db->Find("Flat");
  ASSERT_NE(flat, nullptr);
  EXPECT_FALSE(flat->Is3D());
  EXPECT_TRUE(flat->IsStreaming());
  EXPECT_EQ(flat->GetMinDistance(), 0.f);
  EXPECT_EQ(flat->GetMaxDistance(), 0.f);
  const ksSoundDatabaseElement* default3D = db->Find("DEFAULT3D");
  ASSERT_NE(default3D, nullptr);
  // A 3D entry that names no distances gets 1 and a thousand million, unlike a flat entry, which
  // reports 0 for both.
  EXPECT_FLOAT_EQ(default3D->GetMinDistance(), 1.f);
  EXPECT_FLOAT_EQ(default3D->GetMaxDistance(), 1000000000.f);

  // The parent's sections are sounds too.
  ASSERT_NE(db->Find("FromParent"), nullptr);
  EXPECT_STREQ(db->Find("FromParent")->GetFileName().GetText(), "p.wav");
  // Four sections of the main file except #INCLUDE, plus FROMPARENT and SHARED from the parent,
  // make 6.
  EXPECT_EQ(db->GetElementCount(), 6u);
}

TEST_F(ksSoundEngineTest, SecondFileReplacesSameNamesAndKeepsOthers) {
  ksSoundDatabase* db = Database("[A]\nPRIORITY=1\n[B]\nPRIORITY=2\n");
  TestSupport::WriteFile(m_dir / "More.ini", "[b]\nPRIORITY=20\n[C]\nPRIORITY=30\n");
  // Loading again merges into the same database object, so db stays valid. [b] overwrites [B]
  // because case is ignored: 2 + 2 - 1 = 3 entries.
  ASSERT_TRUE(m_engine->LoadDatabase("More.ini"));
  EXPECT_EQ(m_engine->GetDatabase(), db);
  EXPECT_EQ(db->Find("A")->GetPriority(), 1);
  EXPECT_EQ(db->Find("B")->GetPriority(), 20);
  EXPECT_EQ(db->Find("C")->GetPriority(), 30);
  EXPECT_EQ(db->GetElementCount(), 3u);
  // A file that cannot be loaded leaves the existing entries untouched.
  EXPECT_FALSE(m_engine->LoadDatabase("Missing.ini"));
  EXPECT_EQ(db->GetElementCount(), 3u);
}

// ---- What is heard ----------------------------------------------------------

TEST_F(ksSoundEngineTest, ToneLevelPanSilenceAndMix) {
  // The sound plays through 47104 rendered frames below, about 2.1 s, so 5 s of tone cannot run
  // out during a measurement.
  Tone("a440.wav", 440, 5.0);
  Tone("a660.wav", 660, 5.0);
  Database("[TONE]\nFILENAME=a440.wav\n[OTHER]\nFILENAME=a660.wav\n[QUIET]\nFILENAME=a440.wav\nVOLUME=50\n");

  // Hard left: the file's amplitude (0.5) on the left, nothing on the right.
  i32 h = m_engine->CreateSound("TONE");
  ksSoundWave* sound = m_engine->GetSound(h);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetPan(), 0);
  sound->SetPan(-10000);
  EXPECT_EQ(sound->GetPan(), -10000);
  EXPECT_EQ(Render(2048).Rms(0), 0.0);  // created, not playing
  sound->Play();
  // Plain Render is enough here: the pan was set before Play, so there is no earlier gain to glide
  // from.
  Mix left = Render(8192);
  EXPECT_NEAR(left.ToneLevel(0, 440, kRate), 0.5, 0.01);
  EXPECT_LT(left.ToneLevel(1, 440, kRate), 0.005);

  sound->SetPan(10000);
  Mix right = Settled(8192);
  EXPECT_NEAR(right.ToneLevel(1, 440, kRate), 0.5, 0.01);
  EXPECT_LT(right.ToneLevel(0, 440, kRate), 0.005);

  // Volume 50 halves the amplitude; centred both sides hear it alike.
  sound->SetVolume(50);
  Mix half = Settled(8192);
  EXPECT_NEAR(half.ToneLevel(1, 440, kRate), 0.25, 0.01);
  sound->SetVolume(100);
  sound->SetPan(0);
  Mix centre = Settled(8192);
  EXPECT_NEAR(centre.ToneLevel(0, 440, kRate), centre.ToneLevel(1, 440, kRate), 1e-3);
  EXPECT_GT(centre.ToneLevel(0, 440, kRate), 0.2);

  // A second sound mixes in.
  i32 other = m_engine->PlaySound("OTHER");
  Mix both = Render(8192);
  EXPECT_GT(both.ToneLevel(0, 440, kRate), 0.2);
  EXPECT_GT(both.ToneLevel(0, 660, kRate), 0.2);

  // Silent after stop.
  EXPECT_TRUE(m_engine->StopSound(h));
  EXPECT_TRUE(m_engine->StopSound(other));
  // Stopping frees the channels at once, without waiting for an Update.
  EXPECT_EQ(m_engine->GetDatabase()->GetPlayingCount(), 0);
  Mix after = Render(4096);
  EXPECT_EQ(after.Rms(0), 0.0);
  EXPECT_EQ(after.Rms(1), 0.0);
}

TEST_F(ksSoundEngineTest, CategoryAndMasterVolumes) {
  Tone("a440.wav", 440, 2.0);
  ksSoundDatabase* db = Database("[TONE]\nFILENAME=a440.wav\n");
  // Set before the sound exists, to show that a new sound takes over the volume of its category.
  m_engine->Set2DVolume(50);
  i32 h = m_engine->PlaySound("TONE");
  ksSoundWave* sound = m_engine->GetSound(h);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetCategoryVolume(), 50);
  // The sample's volume is the sound's own 100 percent times the category's 50 percent. The cast
  // holds because the entry is neither 3D nor streamed.
  EXPECT_FLOAT_EQ(plSound::GetSampleVolume(static_cast<ksSoundWave2D*>(sound)->GetSample()), 0.5f);
  sound->SetPan(-10000);
  // Panned hard left, the tone keeps its file amplitude of 0.5, and half of that is 0.25.
  EXPECT_NEAR(Settled(8192).ToneLevel(0, 440, kRate), 0.25, 0.01);

  // Categories reach only their kind; the master volume scales everything.
  m_engine->Set3DVolume(10);
  m_engine->SetStreamVolume(20);
  EXPECT_EQ(sound->GetCategoryVolume(), 50);
  EXPECT_EQ(db->Get3DVolume(), 10);
  EXPECT_EQ(db->GetStreamVolume(), 20);
  // The category change must reach the sound already playing: with 2D back at 100 the master alone
  // halves 0.5 to 0.25, whereas a category left at 50 would give 0.125.
  m_engine->Set2DVolume(100);
  m_engine->SetMasterVolume(50);
  EXPECT_EQ(m_engine->GetMasterVolume(), 50);
  EXPECT_NEAR(Settled(8192).ToneLevel(0, 440, kRate), 0.25, 0.01);
}

TEST_F(ksSoundEngineTest, SoundsPlayOutAndAreRetired) {
  Tone("short.wav", 440, 0.1);
  ksSoundDatabase* db = Database("[SHORT]\nFILENAME=short.wav\n[LOOPED]\nFILENAME=short.wav\nLOOP=1\n");
  const i32 once = m_engine->PlaySound("SHORT");
  const i32 looped = m_engine->PlaySound("LOOPED");
  // An Update of zero seconds moves no timer but still retires finished sounds. Nothing has been
  // rendered yet, so both stay.
  m_engine->Update(0.f);
  EXPECT_EQ(db->GetPlayingCount(), 2);
  Render(kRate / 2);
  // Half a second of output has outlasted the 0.1 s file, yet the sound keeps its channel until
  // this Update collects it. The looped one never reaches an end.
  m_engine->Update(0.f);
  EXPECT_FALSE(m_engine->IsValidHandle(once));
  EXPECT_TRUE(m_engine->IsValidHandle(looped));
  EXPECT_TRUE(m_engine->GetSound(looped)->IsPlaying());
  EXPECT_GT(Render(2048).Rms(0), 0.1);
  // A paused sound is kept.
  m_engine->GetSound(looped)->Pause();
  EXPECT_TRUE(m_engine->GetSound(looped)->IsPaused());
  m_engine->Update(0.1f);
  EXPECT_TRUE(m_engine->IsValidHandle(looped));
  EXPECT_EQ(Render(2048).Rms(0), 0.0);
  m_engine->GetSound(looped)->Resume();
  EXPECT_GT(Render(2048).Rms(0), 0.1);
}

TEST_F(ksSoundEngineTest, ThreeDimensionalSoundFollowsListenerAndVelocity) {
  Tone("a440.wav", 440, 2.0);
  Database("[FAR]\nFILENAME=a440.wav\nUSE_3D=1\n3D_MIN_DISTANCE=1\n3D_MAX_DISTANCE=1000\n");
  i32 h = m_engine->PlaySound("FAR");
  ksSoundWave* sound = m_engine->GetSound(h);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->Is3D());
  m_engine->GetListener()->SetPosition(0.f, 0.f, 0.f);
  // Facing -z with +y up puts +x on the listener's right, so x = -2 must be heard on the left.
  m_engine->GetListener()->SetOrientation(0.f, 0.f, -1.f, 0.f, 1.f, 0.f);
  ksSound3DParams params;
  params.m_posX = -2.f;
  params.m_velX = 4.f;  // units per second
  params.m_minDistance = 1.f;
  params.m_maxDistance = 1000.f;
  sound->Set3DParams(params);
  Mix left = Render(8192);
  EXPECT_GT(left.ToneLevel(0, 440, kRate), 4 * left.ToneLevel(1, 440, kRate));

  // Half a second at 4 units per second: from x = -2 to x = 0.
  m_engine->Update(0.5f);
  ksSound3DParams now;
  sound->Get3DParams(now);
  EXPECT_NEAR(now.m_posX, 0.f, 1e-4);
  EXPECT_NEAR(now.m_velX, 4.f, 1e-4);
  // Another half second carries x from 0 to 2, over to the listener's right.
  m_engine->Update(0.5f);
  sound->Get3DParams(now);
  EXPECT_NEAR(now.m_posX, 2.f, 1e-4);
  // Takes over the position the engine has moved to; params still holds x = -2, and setting it
  // again would throw the sound back to the left.
  params = now;
  params.m_velX = 0.f;
  sound->Set3DParams(params);
  Mix right = Settled(8192);
  EXPECT_GT(right.ToneLevel(1, 440, kRate), 4 * right.ToneLevel(0, 440, kRate));
  // Farther is quieter.
  params.m_posX = 20.f;
  sound->Set3DParams(params);
  // The distance grows tenfold, from 2 to 20. Asking for a fifth leaves room for the shape of the
  // fall-off.
  EXPECT_LT(Settled(8192).ToneLevel(1, 440, kRate), right.ToneLevel(1, 440, kRate) / 5);

  LogCapture log({krLOG_TRACE});
  // Pan belongs to flat sounds. On a 3D sound the getter returns 0 and both calls merely log, so
  // the capture has to be in place before them.
  EXPECT_EQ(sound->GetPan(), 0);
  sound->SetPan(5000);
  EXPECT_TRUE(log.Has(krLOG_TRACE, "ksSoundWave::GetPan   Invalid method called"));
  EXPECT_TRUE(log.Has(krLOG_TRACE, "ksSoundWave::SetPan   Invalid method called"));
}

// ---- Channels, priorities, handles --------------------------------------------

TEST_F(ksSoundEngineTest, PrioritiesOver32Channels) {
  Tone("a440.wav", 440, 1.0);
  ksSoundDatabase* db = Database(
      "[LOW]\nFILENAME=a440.wav\nPRIORITY=10\n[MID]\nFILENAME=a440.wav\nPRIORITY=50\n"
      "[KEEP]\nFILENAME=a440.wav\nPRIORITY=101\n[TOP]\nFILENAME=a440.wav\nPRIORITY=500\n");
  std::vector<i32> handles;
  handles.push_back(m_engine->PlaySound("MID"));
  // One MID in channel 0 and a LOW in each of channels 1 to 31 fill the 32 channels.
  for (int i = 1; i < ksSOUND_CHANNELS; ++i) handles.push_back(m_engine->PlaySound("LOW"));
  EXPECT_EQ(db->GetPlayingCount(), 32);

  // A priority equal to the lowest does not win.
  EXPECT_EQ(m_engine->PlaySound("LOW"), -1);
  EXPECT_EQ(db->GetPlayingCount(), 32);
  // Priority 50 replaces the first sound of priority 10, in channel 1.
  const i32 mid = m_engine->PlaySound("MID");
  ASSERT_NE(mid, -1);
  // The low 16 bits of a handle are its channel. Among equals of the lowest priority the first
  // channel gives way, and the replaced sound's handle turns invalid.
  EXPECT_EQ(mid & 0xFFFF, 1);
  EXPECT_FALSE(m_engine->IsValidHandle(handles[1]));
  EXPECT_TRUE(m_engine->IsValidHandle(handles[2]));
  EXPECT_EQ(db->GetPlayingCount(), 32);

  // Sounds of priority 101 or more are never replaced.
  db->StopCategory(-1);
  for (int i = 0; i < ksSOUND_CHANNELS; ++i) m_engine->PlaySound("KEEP");
  EXPECT_EQ(m_engine->PlaySound("TOP"), -1);
  EXPECT_EQ(db->GetPlayingCount(), 32);
}

TEST_F(ksSoundEngineTest, HandleGenerationsAndInvalidHandles) {
  Tone("a440.wav", 440, 1.0);
  ksSoundDatabase* db = Database("[TONE]\nFILENAME=a440.wav\n[NOFILE]\nFILENAME=none.wav\nUSE_STREAMING=1\n");
  const i32 first = m_engine->CreateSound("TONE");
  // A handle is the generation in the high 16 bits and the channel in the low 16. The first sound
  // gives 0x10000; the next one reuses channel 0 and gives 0x20000.
  EXPECT_EQ(first, (1 << 16) | 0);
  m_engine->StopSound(first);
  const i32 second = m_engine->CreateSound("TONE");
  EXPECT_EQ(second, (2 << 16) | 0);
  // The stale handle names the same channel with an older generation.
  EXPECT_FALSE(m_engine->IsValidHandle(first));
  EXPECT_EQ(m_engine->GetSound(first), nullptr);
  EXPECT_FALSE(db->Play(first));
  // Stopping a sound that is already gone reports success, whereas Play on the same handle fails,
  // so callers need no check before stopping.
  EXPECT_TRUE(m_engine->StopSound(first));
  EXPECT_TRUE(m_engine->IsValidHandle(second));

  // The counter wraps from 65534 to 0.
  ksSoundDatabase::SetGenerationCounter(65533);
  // Cast to unsigned because generation 65534 sets the top bit, and shifting a negative i32 right
  // would drag the sign along. As 65535 is skipped, no handle built from the counter can equal -1.
  EXPECT_EQ(static_cast<u32>(m_engine->CreateSound("TONE")) >> 16, 65534u);
  EXPECT_EQ(static_cast<u32>(m_engine->CreateSound("TONE")) >> 16, 0u);
  EXPECT_EQ(ksSoundDatabase::GetGenerationCounter(), 0u);

  // A sound that could not be made still has a handle, which names nothing;
  // every operation ignores it, as it ignores -1 and the no-channel half.
  const i32 missing = m_engine->PlaySound("NOFILE");
  EXPECT_NE(missing, -1);
  EXPECT_NE(missing & 0xFFFF, 0xFFFF);
  // Besides the failed sound and -1, these are a channel half of 0xFFFF, meaning no channel, and
  // 0x20, which is channel 32, one past the last.
  for (i32 h : {missing, -1, static_cast<i32>(0x0005FFFF), static_cast<i32>(0x00010020)}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(m_engine->IsValidHandle(h));
    EXPECT_EQ(m_engine->GetSound(h), nullptr);
    EXPECT_FALSE(db->Play(h));
    EXPECT_TRUE(m_engine->StopSound(h));
  }
  // Counts occupied channels, not audible sounds: the three sounds here were created but not
  // played. The stream that failed holds no channel.
  EXPECT_EQ(db->GetPlayingCount(), 3);
  // A name that is not in the database gives -1, unlike a known name whose sound could not be
  // made.
  EXPECT_EQ(m_engine->CreateSound("NO SUCH SOUND"), -1);
}

TEST_F(ksSoundEngineTest, StreamSlots) {
  ksTest::WriteFile(m_dir / "music.wav", ksTest::ToneWav(kRate, 2, 16, 440, 1.0));
  ksSoundDatabase* db =
      Database("[MUSIC]\nFILENAME=music.wav\nUSE_STREAMING=1\n[BOTH]\nFILENAME=music.wav\nUSE_STREAMING=1\nUSE_3D=1\n");
  const i32 a = m_engine->PlaySound("MUSIC");
  const i32 b = m_engine->PlaySound("MUSIC");
  ASSERT_TRUE(m_engine->IsValidHandle(a));
  ASSERT_TRUE(m_engine->IsValidHandle(b));
  EXPECT_EQ(db->GetStreamSlot(0), a);
  EXPECT_EQ(db->GetStreamSlot(1), b);
  EXPECT_EQ(db->Find("MUSIC")->GetImage(), nullptr);  // streams never load the file

  // A third stream gives no sound; stopping one frees its slot.
  EXPECT_FALSE(m_engine->IsValidHandle(m_engine->PlaySound("MUSIC")));
  m_engine->StopSound(a);
  EXPECT_EQ(db->GetStreamSlot(0), -1);
  // The new stream takes the slot just freed, 0, while b keeps slot 1.
  const i32 c = m_engine->PlaySound("MUSIC");
  EXPECT_TRUE(m_engine->IsValidHandle(c));
  EXPECT_EQ(db->GetStreamSlot(0), c);
  // 3D and streamed together give no sound.
  EXPECT_FALSE(m_engine->IsValidHandle(m_engine->PlaySound("BOTH")));

  // The streams are heard (two copies of 0.5), play out and are retired.
  Mix mix = Render(8192);
  EXPECT_GT(mix.ToneLevel(0, 440, kRate), 0.3);
  m_engine->StopSound(c);
  m_engine->GetSound(b)->SetVolume(50);
  const double half = Settled(4096).ToneLevel(0, 440, kRate);
  // One of two equal copies is gone and the other is at half volume: 1/2 times 1/2 is a quarter.
  // Comparing with the earlier mix keeps the panning gain out of the check.
  EXPECT_NEAR(half, mix.ToneLevel(0, 440, kRate) / 4, 0.02);
  // 14336 frames, 0.65 s, have been rendered already; one more second runs past the end of the 1 s
  // file.
  Render(kRate);
  m_engine->Update(0.f);
  EXPECT_FALSE(m_engine->IsValidHandle(b));
  EXPECT_EQ(db->GetStreamSlot(1), -1);
  EXPECT_EQ(db->GetPlayingCount(), 0);
}

// ---- Delays and fades -----------------------------------------------------------

TEST_F(ksSoundEngineTest, StartDelayWaitsForTheAccumulatedTime) {
  Tone("a440.wav", 440, 2.0);
  Database("[LATE]\nFILENAME=a440.wav\nSTART_DELAY=500\n");
  const i32 h = m_engine->PlaySound("LATE");
  ksSoundWave* sound = m_engine->GetSound(h);
  ASSERT_NE(sound, nullptr);
  // A sound waiting for its delay is not playing, yet it must not be retired as finished. Calling
  // Play by hand does not cut the wait short.
  EXPECT_TRUE(sound->IsStartPending());
  sound->Play();
  EXPECT_FALSE(sound->IsPlaying());
  for (int i = 0; i < 4; ++i) {
    m_engine->Update(0.12f);  // 480 ms in all
    EXPECT_FALSE(sound->IsPlaying());
  }
  EXPECT_TRUE(m_engine->IsValidHandle(h));
  // The delay counts the time passed to Update, not rendered frames: 4 times 120 ms is 480, and 20
  // more reach 500. Meeting the delay exactly is enough to start.
  m_engine->Update(0.02f);  // 500
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_FALSE(sound->IsStartPending());
  EXPECT_GT(Render(2048).Rms(0), 0.1);
}

TEST_F(ksSoundEngineTest, FadesStepAndStop) {
  Tone("a440.wav", 440, 5.0);
  Database("[TONE]\nFILENAME=a440.wav\n");
  const i32 h = m_engine->PlaySound("TONE");
  ksSoundWave* sound = m_engine->GetSound(h);
  ASSERT_NE(sound, nullptr);
  // Takes the target volume, the duration in milliseconds and whether to stop at the end. From 100
  // to 0 in 1000 ms, the volume is 50 after 500 ms and 25 after 750.
  sound->Fade(0, 1000, true);
  m_engine->Update(0.5f);
  EXPECT_EQ(sound->GetVolume(), 50);
  m_engine->Update(0.25f);
  EXPECT_EQ(sound->GetVolume(), 25);
  sound->SetPan(-10000);
  // 25 percent of the file's 0.5 is 0.125. Rendering does not advance the fade, so the level holds
  // still while it is measured.
  EXPECT_NEAR(Settled(8192).ToneLevel(0, 440, kRate), 0.125, 0.01);
  m_engine->Update(0.25f);  // the end: the target, and the sound ends
  EXPECT_FALSE(m_engine->IsValidHandle(h));

  const i32 up = m_engine->PlaySound("TONE");
  // Fetched anew, because the fade has ended the earlier sound and the old pointer must not be
  // used.
  sound = m_engine->GetSound(up);
  sound->SetVolume(20);
  sound->Fade(60, 400, false);
  // 100 of 400 ms is a quarter of the way from 20 to 60: 20 + 40 / 4 = 30. The next step
  // overshoots the end, and the volume stops at 60.
  m_engine->Update(0.1f);
  EXPECT_EQ(sound->GetVolume(), 30);
  m_engine->Update(0.5f);
  EXPECT_EQ(sound->GetVolume(), 60);
  EXPECT_FALSE(sound->IsFading());
  EXPECT_TRUE(m_engine->IsValidHandle(up));
}

// ---- Sound files in memory --------------------------------------------------------

TEST_F(ksSoundEngineTest, FileImagesLoadOnceAndAreFreedUnlessKept) {
  Tone("a440.wav", 440, 0.5);
  // Builds the same bytes that Tone() wrote, so that their size can be compared with what the
  // database reports.
  const std::vector<uint8_t> file = ksTest::ToneWav(kRate, 1, 16, 440, 0.5);
  ksSoundDatabase* db = Database("[TONE]\nFILENAME=a440.wav\n[KEPT]\nFILENAME=a440.wav\nKEEP_IN_MEMORY=1\n");
  const ksSoundDatabaseElement* tone = db->Find("TONE");
  const i32 a = m_engine->PlaySound("TONE");
  const u8* image = tone->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(tone->GetFileSize(), file.size());
  EXPECT_EQ(db->GetBytesLoaded(), static_cast<i32>(file.size()));
  const i32 b = m_engine->PlaySound("TONE");
  // The second sound shares the loaded image and raises its use count. The image is freed when the
  // last user stops, not the first.
  EXPECT_EQ(tone->GetImage(), image);
  EXPECT_EQ(tone->GetUseCount(), 2);
  EXPECT_EQ(tone->GetChannels(), 1);
  EXPECT_EQ(tone->GetFrequency(), 22050);
  EXPECT_EQ(tone->GetBits(), 16);
  m_engine->StopSound(a);
  EXPECT_NE(tone->GetImage(), nullptr);
  m_engine->StopSound(b);
  EXPECT_EQ(tone->GetImage(), nullptr);
  EXPECT_EQ(tone->GetFileSize(), 0u);
  EXPECT_EQ(db->GetBytesLoaded(), 0);
  // The peak equals the size of one file, which shows that the second sound loaded nothing more.
  EXPECT_EQ(db->GetBytesPeak(), static_cast<i32>(file.size()));

  const ksSoundDatabaseElement* kept = db->Find("KEPT");
  m_engine->StopSound(m_engine->PlaySound("KEPT"));
  // No sound uses the image any longer, but KEEP_IN_MEMORY holds it, and its bytes stay in the
  // total.
  EXPECT_NE(kept->GetImage(), nullptr);
  EXPECT_EQ(db->GetBytesLoaded(), static_cast<i32>(file.size()));
}

TEST_F(ksSoundEngineTest, BadSoundFilesAreReportedAndSilent) {
  TestSupport::WriteFile(m_dir / "junk.wav", std::string(300, 'x'));
  // Three channels, a layout that is not played: the entry reports 1 channel and the sound stays
  // silent.
  ksTest::WriteFile(m_dir / "six.wav", ksTest::ToneWav(kRate, 3, 16, 440, 0.2));
  ksTest::WriteFile(m_dir / "eight.wav", ksTest::ToneWav(11025, 2, 8, 440, 0.5));
  Database(
      "[MISSING]\nFILENAME=gone.wav\n[JUNK]\nFILENAME=junk.wav\n[THREE]\nFILENAME=six.wav\n"
      "[EIGHT]\nFILENAME=eight.wav\n");
  LogCapture log({krLOG_FAILED});
  const i32 missing = m_engine->PlaySound("MISSING");
  EXPECT_TRUE(log.Has(krLOG_FAILED, "ksSoundDatabaseElement::Load () : cannot find file gone.wav"));
  // A flat sound whose file is missing still gets a valid handle until the next Update, unlike a
  // stream, whose handle names nothing from the start.
  EXPECT_TRUE(m_engine->IsValidHandle(missing));
  const i32 junk = m_engine->PlaySound("JUNK");
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "junk.wav is no sound file"));
  const i32 three = m_engine->PlaySound("THREE");
  EXPECT_EQ(m_engine->GetDatabase()->Find("THREE")->GetChannels(), 1);
  Mix mix = Render(4096);
  EXPECT_EQ(mix.Rms(0), 0.0);
  // Sounds without data are over at the next update.
  m_engine->Update(0.f);
  EXPECT_FALSE(m_engine->IsValidHandle(missing));
  EXPECT_FALSE(m_engine->IsValidHandle(junk));
  EXPECT_FALSE(m_engine->IsValidHandle(three));

  // 8-bit stereo at 11025 Hz plays.
  const i32 eight = m_engine->PlaySound("EIGHT");
  EXPECT_EQ(m_engine->GetDatabase()->Find("EIGHT")->GetBits(), 8);
  EXPECT_EQ(m_engine->GetDatabase()->Find("EIGHT")->GetChannels(), 2);
  EXPECT_EQ(m_engine->GetDatabase()->Find("EIGHT")->GetFrequency(), 11025);
  EXPECT_TRUE(m_engine->GetSound(eight)->IsPlaying());
  // The file runs at 11025 Hz but is measured at the output rate. Without resampling the tone
  // would come out at 880 Hz and this check would fail.
  EXPECT_GT(Render(4096).ToneLevel(0, 440, kRate), 0.1);
}

TEST_F(ksSoundEngineTest, OggVorbisPlays) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* out = sf_open((m_dir / "tone.ogg").c_str(), SFM_WRITE, &info);
  // With a null handle, sf_strerror describes the last failed open, since there is no file to ask.
  ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
  std::vector<short> frames(kRate);
  // One second of tone with a peak of 16000 / 32768, about 0.49. The floor of 0.15 checked below
  // leaves room for centre panning and lossy coding.
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<short>(16000 * std::sin(2 * M_PI * 440 * i / kRate));
  sf_writef_short(out, frames.data(), static_cast<sf_count_t>(frames.size()));
  // Closing finishes the file on disk, so it has to happen before the engine reads it.
  sf_close(out);
  Database("[OGG]\nFILENAME=tone.ogg\n[OGGSTREAM]\nFILENAME=tone.ogg\nUSE_STREAMING=1\n");
  ksSoundWave* sound = m_engine->GetSound(m_engine->PlaySound("OGG"));
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_GT(Render(8192).ToneLevel(0, 440, kRate), 0.15);
  // Ends the first sound, so that the tone measured next can come from the stream alone.
  m_engine->GetDatabase()->StopCategory(-1);
  ksSoundWave* stream = m_engine->GetSound(m_engine->PlaySound("OGGSTREAM"));
  ASSERT_NE(stream, nullptr);
  EXPECT_GT(Render(8192).ToneLevel(0, 440, kRate), 0.15);
}

TEST_F(ksSoundEngineTest, StopCategoryAndShutdownClearEverything) {
  Tone("a440.wav", 440, 1.0);
  ksSoundDatabase* db = Database("[ONE]\nFILENAME=a440.wav\nCATEGORY=1\n[TWO]\nFILENAME=a440.wav\nCATEGORY=2\n");
  const i32 one = m_engine->PlaySound("ONE");
  const i32 two = m_engine->PlaySound("TWO");
  db->StopCategory(1);
  EXPECT_FALSE(m_engine->IsValidHandle(one));
  EXPECT_TRUE(m_engine->IsValidHandle(two));
  // Destroys the database along with its sounds, so db must not be used from here on.
  m_engine->Shutdown();
  EXPECT_EQ(m_engine->GetDatabase(), nullptr);
  EXPECT_FALSE(m_engine->IsValidHandle(two));
  // Engine() allocated the engine in this memory category, so a count of 1 means that the
  // database, its entries and the sounds have all been released.
  EXPECT_EQ(krMem::Instance()->GetCategoryCount(krMEMCAT_SOUND), 1u);  // the engine itself
}

}  // namespace

namespace {

// Without manual rendering the loopback driver mixes in real time on its own
// thread, which also keeps the streams fed: sounds play out as on a real
// output.
TEST_F(ksSoundEngineTest, RealTimeMixingPlaysSoundsAndStreamsOut) {
  // Set before Database() starts the engine, since SetUp switched manual rendering on.
  plSound::Machine().manualRendering = false;
  Tone("short.wav", 440, 0.1);
  ksTest::WriteFile(m_dir / "music.wav", ksTest::ToneWav(kRate, 2, 16, 440, 1.5));
  ksSoundDatabase* db = Database("[SHORT]\nFILENAME=short.wav\n[MUSIC]\nFILENAME=music.wav\nUSE_STREAMING=1\n");
  // Taken before the sounds start, so the measured time cannot come out shorter than the playing
  // time.
  const auto start = std::chrono::steady_clock::now();
  const i32 shortSound = m_engine->PlaySound("SHORT");
  const i32 music = m_engine->PlaySound("MUSIC");
  ASSERT_TRUE(m_engine->IsValidHandle(music));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // 400 ms of real time has outlasted the 0.1 s sound but not the 1.5 s stream. Update is given
  // the time that was slept, to keep both clocks together.
  m_engine->Update(0.4f);
  EXPECT_FALSE(m_engine->IsValidHandle(shortSound));
  EXPECT_TRUE(m_engine->IsValidHandle(music));
  // The stream is twice as long as its four queued buffers (0.74 s): it
  // plays to its end only when they are refilled.
  for (int i = 0; i < 100 && db->GetPlayingCount() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_engine->Update(0.05f);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(db->GetPlayingCount(), 0);
  // The lower bound rules out a stream that stops after its first buffers, at 0.74 s, and stays
  // 100 ms under the full 1.5 s.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_EQ(db->GetStreamSlot(0), -1);
}

}  // namespace
// A stereo sound pans as a mono one does: hard left or right silences the
// other side at the level of one channel, and in between the louder side is
// the mono sound's, never much louder than the centred sound.
TEST_F(ksSoundEngineTest, StereoSoundsPanLikeMonoOnes) {
  Tone("m440.wav", 440, 5.0, 1);
  Tone("s440.wav", 440, 5.0, 2);
  Database("[MONO]\nFILENAME=m440.wav\n[STEREO]\nFILENAME=s440.wav\n");
  struct Level {
    double left, right;
  };
  // Measures one entry at seven pan positions, in the order of the list. Seven times 10240 frames
  // is about 3.3 s, within the 5 s of the files.
  auto levels = [this](const char* name) {
    std::vector<Level> out;
    i32 h = m_engine->CreateSound(name);
    ksSoundWave* sound = m_engine->GetSound(h);
    EXPECT_NE(sound, nullptr);
    if (!sound) return out;
    sound->Play();
    for (i32 pan : {-10000, -5000, -2500, 0, 2500, 5000, 10000}) {
      sound->SetPan(pan);
      Mix m = Settled(8192);
      out.push_back({m.ToneLevel(0, 440, kRate), m.ToneLevel(1, 440, kRate)});
    }
    // Stopped before returning, so the mono sound does not mix into the stereo measurement.
    m_engine->StopSound(h);
    return out;
  };
  const std::vector<Level> mono = levels("MONO");
  const std::vector<Level> stereo = levels("STEREO");
  ASSERT_EQ(stereo.size(), mono.size());
  for (size_t i = 0; i < stereo.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "pan step " << i);
    const Level& s = stereo[i];
    const Level& m = mono[i];
    // Compares which side is louder, not by how much. The 0.05 margin keeps small differences near
    // the centre from counting as a side.
    EXPECT_EQ(s.left > s.right + 0.05, m.left > m.right + 0.05);
    EXPECT_EQ(s.right > s.left + 0.05, m.right > m.left + 0.05);
    EXPECT_LT(std::max(s.left, s.right), 0.56);
  }
  // Adding both channels together on one side would give about 1.0; 0.5 is the level of a single
  // channel.
  EXPECT_NEAR(stereo.front().left, 0.5, 0.01);
  EXPECT_LT(stereo.front().right, 0.005);
  EXPECT_NEAR(stereo.back().right, 0.5, 0.01);
  EXPECT_LT(stereo.back().left, 0.005);
  // Index 3 is the centre, pan 0, where each side carries its own channel at the full 0.5.
  EXPECT_NEAR(stereo[3].left, stereo[3].right, 1e-3);
  EXPECT_NEAR(stereo[3].left, 0.5, 0.01);
}
