#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/krClock.h"
#include "Core/krFileZipDir.h"
#include "Core/krStopwatch.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Game/Profiler/kgRasterManager.h"
#include "Game/Profiler/proDrawSink.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genRasterModule.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Input/kiKeyTranslator.h"
#include "TestSupport.h"
#include "User32/plUser32.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- the controller ----------------------------------------------------------

TEST(GeneralControllerTest, ModulesInTheirFixedOrderAndNullOutsideTheirLife) {
  EXPECT_EQ(genGeneralController::GetModuleChrono(), nullptr);
  {
    genGeneralController general;
    general.m_vIgnite("");
    const char* const names[] = {"genModuleChrono",   "genModuleOptionGraph", "genModuleEvent",   "genCameraModule",
                                 "genModuleScript",   "genModuleMacro",       "genRasterModule",  "genModuleSound",
                                 "genModuleProfiler", "genModuleInfo",        "genModuleScenario"};
    std::vector<std::string> registered;
    for (wdModuleBase* m : general.GetModules()) registered.push_back(m->GetName());
    ASSERT_EQ(registered.size(), std::size(names));
    for (u32 i = 0; i < std::size(names); ++i) {
      EXPECT_EQ(registered[i], names[i]);
      EXPECT_STREQ(general.GetModule(i)->GetName(), names[i]);
    }
    genModuleChrono* clock = genGeneralController::GetModuleChrono();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock, genModuleChrono::GetInstance());
    clock->SetGameTime(1234);
    general.m_vSetPaused(0);
    EXPECT_EQ(clock->IsPaused(), 0);
    general.m_vSetPaused(1);
    EXPECT_EQ(clock->IsPaused(), 1);
    clock->SetSpeed(genModuleChrono::kFast, 0);
    general.m_vResetTime();
    EXPECT_EQ(clock->GetGameTime(), 0);
    EXPECT_EQ(clock->GetSpeed(), genModuleChrono::kFast);
    general.m_vKill();
    for (u32 i = 0; i < genGeneralController::kModuleCount; ++i) EXPECT_EQ(general.GetModule(i), nullptr);
  }
  EXPECT_EQ(genGeneralController::GetModuleChrono(), nullptr);
  EXPECT_EQ(genGeneralController::GetModuleProfiler(), nullptr);
}

// ---- the game clock ------------------------------------------------------------

i32 g_screenState = 18;
i32 ScreenState() { return g_screenState; }
std::vector<std::pair<std::string, i32>> g_buttons;
void Button(const char* name, i32 state) { g_buttons.emplace_back(name, state); }

class ChronoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    genModuleChrono::SetScreenStateSource(ScreenState);
    genModuleChrono::SetButtonStateSink(Button);
    g_screenState = 18;
    g_buttons.clear();
  }
  void TearDown() override {
    genModuleChrono::SetScreenStateSource(nullptr);
    genModuleChrono::SetButtonStateSink(nullptr);
  }
  static std::vector<u8> Entry(genModuleChrono& clock) {
    krStreamBin s;
    s.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(clock.m_bSerializeSituation(&s));
    return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
  }
  genModuleChrono m_clock{nullptr};
};

TEST_F(ChronoTest, SpeedButtonsAndStates) {
  EXPECT_EQ(m_clock.IsPaused(), 1);
  EXPECT_EQ(m_clock.GetSpeed(), 1u);
  m_clock.SetSpeed(2, 0);
  EXPECT_EQ(m_clock.GetSpeedFactor(), 3.f);
  EXPECT_EQ(m_clock.IsPaused(), 0);
  ASSERT_EQ(g_buttons.size(), 5u);
  EXPECT_EQ(g_buttons.back(), std::make_pair(std::string("BUT_TIME_PLAY_2"), 2));
  m_clock.SetSpeed(2, 0);
  EXPECT_EQ(g_buttons.size(), 5u);  // unchanged without force
  m_clock.SetSpeed(2, 1);
  EXPECT_EQ(g_buttons.size(), 10u);
  m_clock.SetSpeed(0, 0);
  EXPECT_EQ(m_clock.IsPaused(), 1);
  EXPECT_EQ(m_clock.GetSpeedFactor(), 3.f);  // pausing keeps the factor
  g_buttons.clear();
  m_clock.SetSpeed(7, 0);
  EXPECT_EQ(m_clock.GetSpeed(), 7u);
  EXPECT_EQ(m_clock.IsPaused(), 1);
  EXPECT_EQ(g_buttons.size(), 4u);
  for (const auto& b : g_buttons) EXPECT_EQ(b.second, 1);
}

// Serialised entries written from the format.
void Put(std::vector<u8>& out, const void* v, size_t n) {
  const u8* p = static_cast<const u8*>(v);
  out.insert(out.end(), p, p + n);
}
std::vector<u8> ChronoEntry(u32 version, i64 start, u32 speed, i64 previous, i64 gameTime, f32 factor, u8 paused) {
  std::vector<u8> out;
  Put(out, &version, 4);
  if (version >= 3) Put(out, &start, 8);
  if (version >= 2) Put(out, &speed, 4);
  if (version >= 1) Put(out, &previous, 8);
  const u32 frames = 7, gameFrames = 5;
  const i64 last = 99;
  Put(out, &gameTime, 8);
  Put(out, &factor, 4);
  Put(out, &paused, 1);
  Put(out, &frames, 4);
  Put(out, &gameFrames, 4);
  Put(out, &last, 8);
  return out;
}

bool Read(genModuleChrono& clock, const std::vector<u8>& bytes) {
  krStreamBin s;
  s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return clock.m_bSerializeSituation(&s);
}

TEST_F(ChronoTest, EntryVersionsZeroToThreeReadFourRefused) {
  ASSERT_TRUE(Read(m_clock, ChronoEntry(3, 111, 2, 400, 500, 3.f, 0)));
  EXPECT_EQ(m_clock.GetGameStartTime(), 111);
  EXPECT_EQ(m_clock.GetSpeed(), 2u);
  EXPECT_EQ(m_clock.GetPreviousGameTime(), 400);
  EXPECT_EQ(m_clock.GetGameTime(), 500);
  EXPECT_EQ(m_clock.GetSpeedFactor(), 3.f);
  EXPECT_EQ(m_clock.GetFrameCounter(), 7u);
  EXPECT_EQ(m_clock.GetGameFrameCounter(), 5u);
  // Written back: the same bytes but the last application time (now).
  std::vector<u8> written = Entry(m_clock);
  std::vector<u8> expected = ChronoEntry(3, 111, 2, 400, 500, 3.f, 0);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 8, written.begin()));

  ASSERT_TRUE(Read(m_clock, ChronoEntry(0, 0, 0, 0, 800, 1.f, 1)));
  EXPECT_EQ(m_clock.GetPreviousGameTime(), 800);
  EXPECT_EQ(m_clock.GetGameStartTime(), 0);
  ASSERT_TRUE(Read(m_clock, ChronoEntry(2, 0, 3, 10, 20, 5.f, 0)));
  EXPECT_EQ(m_clock.GetGameStartTime(), 0);
  EXPECT_EQ(m_clock.GetSpeed(), 3u);

  EXPECT_FALSE(Read(m_clock, ChronoEntry(4, 1, 1, 1, 9999, 1.f, 0)));
  EXPECT_EQ(m_clock.GetGameTime(), 20);
  std::vector<u8> cut = ChronoEntry(3, 1, 1, 1, 9999, 1.f, 0);
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(Read(m_clock, cut));
  EXPECT_EQ(m_clock.GetGameTime(), 20);
}

TEST_F(ChronoTest, EntryValuesTheClockCannotRunFromAreRefused) {
  ASSERT_TRUE(Read(m_clock, ChronoEntry(3, 1, 1, 10, 20, 1.f, 0)));
  constexpr i64 kMax = genModuleChrono::kMaxTimeMs;
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  const struct {
    i64 start, previous, gameTime;
    f32 factor;
    const char* log;
  } refused[] = {
      {0, 0, 0, nan, "speed factor nan"},
      {0, 0, 0, inf, "speed factor inf"},
      {0, 0, 0, 1e30f, "speed factor 1e+30"},
      {0, 0, 0, -1.f, "speed factor -1"},
      {0, std::numeric_limits<i64>::min(), 0, 1.f, "previous game time -9223372036854775808"},
      {0, 0, std::numeric_limits<i64>::max(), 1.f, "game time 9223372036854775807"},
      {-1, 0, 0, 1.f, "game start time -1"},
      {0, kMax + 1, 0, 1.f, "previous game time"},
  };
  for (const auto& c : refused) {
    TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
    EXPECT_FALSE(Read(m_clock, ChronoEntry(3, c.start, 2, c.previous, c.gameTime, c.factor, 0))) << c.log;
    EXPECT_TRUE(log.HasPart(wdLOG_EDITOR_WARNING, c.log)) << c.log;
    EXPECT_EQ(m_clock.GetGameTime(), 20);
    EXPECT_EQ(m_clock.GetPreviousGameTime(), 10);
    EXPECT_EQ(m_clock.GetSpeedFactor(), 1.f);
  }
  // Version 0 carries no previous time: its game time stands for it.
  EXPECT_FALSE(Read(m_clock, ChronoEntry(0, 0, 0, 0, -5, 1.f, 0)));
  // The ends of the ranges are taken.
  EXPECT_TRUE(Read(m_clock, ChronoEntry(3, kMax, 1, kMax, kMax, genModuleChrono::kMaxSpeedFactor, 0)));
  EXPECT_TRUE(Read(m_clock, ChronoEntry(3, 0, 1, 0, 0, 0.f, 0)));
}

TEST_F(ChronoTest, ArithmeticStaysDefinedForAnyValueSet) {
  // Values no entry may hold but a caller may set: game time is held at the
  // ends of its range instead of wrapping.
  const struct {
    i64 gameTime;
    f32 factor;
  } cases[] = {{0, 1e30f}, {std::numeric_limits<i64>::max() - 1, 5.f}, {0, std::numeric_limits<f32>::infinity()}};
  for (const auto& c : cases) {
    m_clock.SetSpeed(1, 1);
    m_clock.SetGameTime(c.gameTime);
    m_clock.m_vProcess();  // previous game time := game time
    m_clock.SetSpeedFactor(c.factor);
    SleepMs(3);
    m_clock.m_vProcess();
    EXPECT_GE(m_clock.GetGameTime(), c.gameTime) << c.factor;
    EXPECT_GE(m_clock.GetGameFrameTime(), 0) << c.factor;
  }
  m_clock.SetSpeedFactor(std::numeric_limits<f32>::quiet_NaN());
  const i64 at = m_clock.GetGameTime();
  SleepMs(3);
  m_clock.m_vProcess();
  EXPECT_EQ(m_clock.GetGameTime(), at);
}

TEST_F(ChronoTest, AdvancesOnlyInPlayAndCutSceneAndCapsAtTheFactor) {
  m_clock.SetSpeed(3, 1);
  // A long stall: the application clock runs while the clock is not
  // processed. SetPaused(0) stamps the last application time, so the stall
  // is the sleep below.
  m_clock.SetPaused(0);
  const i64 before = m_clock.GetGameTime();
  SleepMs(600);
  m_clock.m_vProcess();
  EXPECT_EQ(m_clock.GetGameTime() - before, 2500);  // 600 ms x 5 is more than the cap 2500
  EXPECT_EQ(m_clock.GetGameFrameTime(), 2500);
  EXPECT_GE(m_clock.GetApplicationFrameTime(), 600);

  m_clock.SetSpeed(1, 1);
  SleepMs(600);
  m_clock.m_vProcess();
  EXPECT_EQ(m_clock.GetGameFrameTime(), 500);

  g_screenState = 5;
  const i64 at = m_clock.GetGameTime();
  SleepMs(20);
  m_clock.m_vProcess();
  EXPECT_EQ(m_clock.GetGameTime(), at);
  EXPECT_EQ(m_clock.GetGameFrameTime(), 0);

  g_screenState = 14;
  m_clock.SkipNextDeltas = 1;
  SleepMs(20);
  m_clock.m_vProcess();
  EXPECT_EQ(m_clock.GetGameFrameTime(), 0);
  EXPECT_EQ(m_clock.GetApplicationFrameTime(), 0);
  EXPECT_EQ(m_clock.SkipNextDeltas, 0);

  // Time spent paused is not counted on resume.
  m_clock.SetPaused(1);
  SleepMs(300);
  m_clock.SetPaused(0);
  const i64 resumed = m_clock.GetGameTime();
  m_clock.m_vProcess();
  EXPECT_LT(m_clock.GetGameTime() - resumed, 200);
}

TEST(StopwatchTest, StatesAndTicks) {
  struct FakeClock : krClockBase {
    u64 now = 1000;
    u64 GetTime() override { return now; }
  } clock;
  krStopwatch w;
  w.Tick(&clock);  // a stopped stopwatch ticks
  clock.now = 1040;
  w.Tick(&clock);
  EXPECT_EQ(w.GetTickDelta(), 40);
  EXPECT_FLOAT_EQ(w.GetTickSeconds(), 0.04f);
  w.Start(&clock, 500);
  EXPECT_EQ(w.m_start, 540);
  w.TogglePause(&clock);
  clock.now = 2040;
  w.TogglePause(&clock);  // resume: the pause does not count
  EXPECT_EQ(w.m_start, 1540);
  clock.now = 2100;
  w.Stop(&clock);
  EXPECT_EQ(w.m_elapsed, 560);
  EXPECT_EQ(w.m_state, krStopwatch::kStopped);

  genRasterModule rasters(nullptr);
  EXPECT_EQ(rasters.GetTimer(7), rasters.GetTimer(0));
  EXPECT_EQ(rasters.GetTimer(7)->GetTickDelta(), 0);
}

// ---- named input actions ---------------------------------------------------------

struct Fired {
  std::string action;
  u32 kind;
};
std::vector<Fired> g_fired;
void Record(const genEventArgs& args, void* object) {
  g_fired.push_back({static_cast<const char*>(object), args.kind});
}

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fired.clear();
    m_events.SetScreenSize(1024, 768);
    for (const char* name : {"ZoomIn", "Foo", "Second", "Hold", "Left", "Bottom", "Top", "Drag", "Wheel", "Click"})
      m_events.AddActionCallback(name, Record, const_cast<char*>(name));
  }
  void TearDown() override {
    for (UINT key : {VK_SHIFT, VK_CONTROL, VK_MENU}) plUser32::InjectKey(key, false);
  }
  genModuleEvent m_events{nullptr};
};

TEST_F(EventTest, TheBindingsFileAndTheCodeTable) {
  const u8 add = kiKeyTranslator::GetInstance()->FindVirtualKey("ADD");
  ASSERT_NE(add, 255);
  m_events.ParseBindings(
      "// comment line\n"
      "ZoomIn KEYDOWN ADD SHIFT   // trailing comment\n"
      "\t  \r\n"
      "Foo DRAGLEFT CONTROL\n"
      "Lonely\n"
      "Bad KEYDOWN\n"
      "Odd NOSUCHEVENT\n"
      "Hold KEYDOWN NOSUCHKEY\n"
      "Left CLICDOWNLEFT\n"
      "Second DRAGLEFT CONTROL extra words\n",
      "EventDefault.ini");
  EXPECT_EQ(genEventEvt::Code(genEVT_KEYDOWN, add, genMOD_SHIFT), (2u + 8u) * 256u + add);
  EXPECT_EQ(genEventEvt::Code(genEVT_DRAGLEFT, 0, genMOD_CONTROL), 779u);
  EXPECT_EQ(m_events.GetActiveCode((2u + 8u) * 256u + add), m_events.FindCallback("ZoomIn"));
  // The second DRAGLEFT CONTROL line replaced the first's action.
  EXPECT_EQ(m_events.GetActiveCode(779), m_events.FindCallback("Second"));
  size_t drags = 0;
  for (const EventBinding& b : m_events.GetBindings()) {
    if (b.kind == genEVT_DRAGLEFT) {
      ++drags;
      EXPECT_STREQ(b.action.GetText(), "Second");
    }
  }
  EXPECT_EQ(drags, 1u);
  // Unknown event name: kind 28, no callback; unknown key: 255.
  bool unknownKind = false, unknownKey = false;
  for (const EventBinding& b : m_events.GetBindings()) {
    unknownKind |= b.kind == genEVT_UNKNOWN && std::string(b.action.GetText()) == "Odd";
    unknownKey |= b.key == 255 && std::string(b.action.GetText()) == "Hold";
  }
  EXPECT_TRUE(unknownKind);
  EXPECT_TRUE(unknownKey);
  EXPECT_EQ(m_events.GetActiveCode(genEventEvt::Code(genEVT_UNKNOWN, 0, genMOD_NONE)), -1);
  for (const EventBinding& b : m_events.GetBindings()) {
    EXPECT_STRNE(b.action.GetText(), "Lonely");
    EXPECT_STRNE(b.action.GetText(), "Bad");
  }
}

TEST_F(EventTest, ModifiersKeysAndRepeats) {
  const u8 add = kiKeyTranslator::GetInstance()->FindVirtualKey("ADD");
  m_events.BindKeyAction("ZoomIn", add, genEVT_KEYDOWN, genMOD_SHIFT);
  m_events.BindKeyAction("Hold", 'H', genEVT_KEYREPEAT, genMOD_NONE);
  m_events.BindKeyAction("Foo", 'H', genEVT_KEYDOWN, genMOD_NONE);
  plUser32::InjectKey(VK_CONTROL, true);
  m_events.KeyEvent(add, true);
  EXPECT_TRUE(g_fired.empty());  // CONTROL is not SHIFT
  plUser32::InjectKey(VK_SHIFT, true);
  m_events.KeyEvent(add, true);  // SHIFT wins over CONTROL
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].action, "ZoomIn");
  plUser32::InjectKey(VK_SHIFT, false);
  plUser32::InjectKey(VK_CONTROL, false);
  m_events.KeyEvent(add, false);

  g_fired.clear();
  plUser32::InjectKey(VK_MENU, true);
  m_events.KeyEvent('H', true);
  EXPECT_TRUE(g_fired.empty());  // ALT held: not the unmodified binding
  plUser32::InjectKey(VK_MENU, false);
  m_events.m_vProcess();
  m_events.m_vProcess();
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[0].kind, genEVT_KEYREPEAT);
  m_events.KeyEvent('H', false);
  EXPECT_EQ(m_events.GetHeldKeyCount(), 0);
  // Codes beyond a byte are no keys: nothing is held or fired.
  m_events.KeyEvent(0x1FF, true);
  m_events.KeyEvent(-3, true);
  EXPECT_EQ(m_events.GetHeldKeyCount(), 0);

  // A reset silences everything until the defaults come back.
  m_events.TakeDefaults();
  m_events.m_vReset();
  g_fired.clear();
  m_events.KeyEvent('H', true);
  EXPECT_TRUE(g_fired.empty());
  m_events.KeyEvent('H', false);
  m_events.RestoreDefaultBindings();
  m_events.KeyEvent('H', true);
  EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(EventTest, MouseDragsWheelAndBorders) {
  m_events.BindAction("Drag", genEVT_DRAGMIDDLETOLEFT, genMOD_NONE);
  m_events.BindAction("Wheel", genEVT_WHEELBACKWARD, genMOD_NONE);
  m_events.BindAction("Left", genEVT_ONBORDERLEFT, genMOD_NONE);
  m_events.BindAction("Bottom", genEVT_ONBORDERBOTTOM, genMOD_NONE);
  m_events.BindAction("Top", genEVT_ONBORDERTOP, genMOD_NONE);
  m_events.BindAction("Click", genEVT_CLICDOWNLEFT, genMOD_NONE);
  const i32 a[2] = {500, 400}, b[2] = {450, 400};
  m_events.MouseMove(a);
  m_events.MouseButton(1, true);
  m_events.MouseMove(b);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].kind, genEVT_DRAGMIDDLETOLEFT);
  m_events.MouseButton(1, false);
  m_events.Wheel(0);
  EXPECT_EQ(g_fired.back().kind, genEVT_WHEELBACKWARD);

  // Borders only once the mouse entered; the bottom band is half as high.
  struct Case {
    i32 x, y;
    std::vector<std::string> fired;
  };
  for (const Case& c : {Case{5, 300, {"Left"}}, Case{500, 763, {}}, Case{500, 764, {"Bottom"}}, Case{500, 9, {"Top"}},
                        Case{500, 10, {}}}) {
    m_events.MouseLeft();
    const i32 p[2] = {c.x, c.y};
    m_events.MouseMove(p);
    g_fired.clear();
    m_events.m_vProcess();
    EXPECT_TRUE(g_fired.empty());
    m_events.MouseEntered();
    m_events.m_vProcess();
    std::vector<std::string> fired;
    for (const Fired& f : g_fired) fired.push_back(f.action);
    EXPECT_EQ(fired, c.fired) << c.x << "," << c.y;
  }

  // Over the play interface a press is the widget's; a release still
  // clears the button.
  m_events.MouseButton(0, true);
  genModuleEvent::SetInterfaceQuery([](i32, i32) { return true; });
  g_fired.clear();
  m_events.MouseButton(0, false);
  EXPECT_FALSE(m_events.IsButtonDown(0));
  m_events.MouseButton(0, true);
  EXPECT_TRUE(g_fired.empty());
  EXPECT_FALSE(m_events.IsButtonDown(0));
  genModuleEvent::SetInterfaceQuery(nullptr);
  m_events.MouseButton(0, true);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].action, "Click");
}

TEST_F(EventTest, DuplicateCallbackKeepsTheFirst) {
  EXPECT_FALSE(m_events.AddActionCallback("zoomin", Record, const_cast<char*>("Other")));
  m_events.BindAction("ZoomIn", genEVT_WHEELFORWARD, genMOD_NONE);
  m_events.Wheel(120);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].action, "ZoomIn");
}

// ---- the profiler's reports ----------------------------------------------------------

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProfilerTest, RastersAndReports) {
  TestSupport::TempFolder folder;
  TestSupport::CurrentFolder here(folder.Path());
  genModuleProfiler profiler(nullptr);
  const i32 a = profiler.CreateRaster("Same", 0xFFFFFFFF);
  const i32 b = profiler.CreateRaster("Same", 0xFF00FF00);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  profiler.BeginRaster(a);
  SleepMs(5);
  profiler.EndRaster(a);
  profiler.BeginRaster(b);  // begun, never ended
  EXPECT_GT(profiler.GetRasterMs(a), 1.f);
  EXPECT_EQ(profiler.GetRasterCalls(a), 1u);
  profiler.WriteRasterReport();
  const std::string report = ReadAll("Raster.txt");
  EXPECT_EQ(report.find("Same : "), 0u);
  EXPECT_NE(report.find("\nSame : "), std::string::npos);
  EXPECT_NE(report.find("Frame Rate info"), std::string::npos);
  EXPECT_NE(report.find("Nb displayed trees : 0 \nNb trees : 0 \n"), std::string::npos);
  EXPECT_EQ(profiler.InfoLines.size(), 6u);
  profiler.m_vRender();
  EXPECT_EQ(profiler.GetRasterMs(a), 0.f);
  EXPECT_EQ(profiler.GetRasterCalls(a), 0u);
  EXPECT_EQ(profiler.GetRasterManager()->GetChrono(2)->m_startTicks, 0u);
  // Ended after the reset cleared its start: nothing is added.
  profiler.EndRaster(b);
  EXPECT_EQ(profiler.GetRasterCalls(b), 0u);
  EXPECT_EQ(profiler.GetRasterMs(b), 0.f);

  const i32 l1 = profiler.CreateLoadingRaster("one");
  const i32 l2 = profiler.CreateLoadingRaster("two");
  profiler.BeginLoadingRaster(l1);
  SleepMs(6);
  profiler.EndLoadingRaster(l1);
  profiler.BeginLoadingRaster(l2);
  SleepMs(3);
  profiler.EndLoadingRaster(l2);
  profiler.WriteLoadingReport();
  std::istringstream lines(ReadAll("RasterLoading.txt"));
  std::string name, colon, unit, total;
  f32 ms1, ms2, p1, p2;
  char percent;
  lines >> name >> colon >> ms1 >> unit >> p1 >> percent;
  EXPECT_EQ(name, "one");
  lines >> name >> colon >> ms2 >> unit >> p2 >> percent;
  EXPECT_EQ(name, "two");
  EXPECT_NEAR(p1 + p2, 100.f, 0.05f);
  EXPECT_NEAR(p1, ms1 * 100.f / (ms1 + ms2), 0.05f);
  lines >> total;
  EXPECT_EQ(total, "Total:");

  krString info;
  profiler.AppendFrameRateInfo(info);
  EXPECT_NE(std::string(info.GetText()).find("-----------------------FrameRate Info---------------------"),
            std::string::npos);
  EXPECT_EQ(std::string(info.GetText()).find("Avg Tri/Prim"), std::string::npos);
}

// What the profiler draws, recorded.
class RecordingSink : public proDrawSink {
 public:
  struct Text {
    f32 x, y;
    u32 argb;
    std::string text;
  };
  void FillRect(f32, f32, f32, f32, u32, i32) override { ++rects; }
  void DrawText(f32 x, f32 y, u32 argb, const char* text) override { texts.push_back({x, y, argb, text}); }
  u32 rects = 0;
  std::vector<Text> texts;
};

class ProfilerDrawTest : public kgEngineFixture {};

// Bars and text are drawn only when switched on, unfogged; the texture
// memory in the frame-rate block is the engine's.
TEST_F(ProfilerDrawTest, BarsTextFogAndTextureMemory) {
  ASSERT_TRUE(Start());
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(
      g_pEngine->GetDevice()->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
      D3D_OK);
  genModuleProfiler profiler(nullptr);
  krString info;
  profiler.AppendFrameRateInfo(info);
  const u32 used = g_pEngine->GetUsedTextureMem() >> 20;
  EXPECT_GE(used, 4u);
  char expected[32];
  std::snprintf(expected, sizeof(expected), "UsedTextMem : %3u\n", used);
  EXPECT_NE(std::string(info.GetText()).find(expected), std::string::npos) << info.GetText();
  texture->Release();

  RecordingSink sink;
  profiler.SetDrawSink(&sink);
  profiler.CreateRaster("Work", 0xFF00FF00);
  dispDev* cache = g_pEngine->GetStateCache();
  dispFogParams fog;
  fog.enabled = 1;
  cache->SetFog(fog);
  profiler.m_vRender();
  EXPECT_EQ(cache->GetFog().enabled, 1) << "nothing shown: the fog stays";
  EXPECT_EQ(sink.rects, 0u);
  EXPECT_TRUE(sink.texts.empty());

  profiler.ShowBars = 1;
  profiler.m_vRender();
  EXPECT_EQ(cache->GetFog().enabled, 0);
  EXPECT_GT(sink.rects, 0u);

  sink = RecordingSink();
  profiler.ShowBars = 0;
  profiler.ShowText = 1;
  profiler.InfoLines = {krString("first"), krString("second")};
  profiler.m_vRender();
  EXPECT_EQ(sink.rects, 0u);
  ASSERT_EQ(sink.texts.size(), 7u);
  const struct {
    f32 y;
    const char* start;
  } lines[] = {{30, "Frame time: "},        {40, "Frame rate: "}, {50, "Nb tri: 0\n"}, {60, "Nb prim: 0\n"},
               {70, "Last printed info :"}, {80, "first"},        {90, "second"}};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(lines[i].start);
    EXPECT_EQ(sink.texts[i].x, 800.f);
    EXPECT_EQ(sink.texts[i].y, lines[i].y);
    EXPECT_EQ(sink.texts[i].argb, 0xFFFFFF00u);
    EXPECT_EQ(sink.texts[i].text.rfind(lines[i].start, 0), 0u) << sink.texts[i].text;
  }
  EXPECT_NE(sink.texts[0].text.find(" ms\n"), std::string::npos);
}

}  // namespace

namespace {

// The shipped bindings: every line names a known event, key and modifier.
TEST(EventDefaultTest, TheSampleBindingsAreAllWellFormed) {
  std::ifstream in(WENDREL_SAMPLE_DATA "/EventDefault.ini", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  genModuleEvent events(nullptr);
  for (const char* action : {"QuickSave", "CameraZoomIn", "TogglePause"})
    events.AddActionCallback(
        action, [](const genEventArgs&, void*) {}, nullptr);
  events.ParseBindings(text.str(), "EventDefault.ini");
  ASSERT_GT(events.GetBindings().size(), 30u);
  for (const EventBinding& b : events.GetBindings()) {
    SCOPED_TRACE(b.action.GetText());
    EXPECT_LT(b.kind, static_cast<u32>(genEVT_UNKNOWN));
    EXPECT_LE(b.modifier, static_cast<u32>(genMOD_NONE));
    if (b.kind <= genEVT_KEYDOWN) {
      EXPECT_NE(b.key, 255);
    }
  }
  const u8 f5 = kiKeyTranslator::GetInstance()->FindVirtualKey("F5");
  EXPECT_EQ(events.GetActiveCode(genEventEvt::Code(genEVT_KEYDOWN, f5, genMOD_CONTROL)),
            events.FindCallback("QuickSave"));
  EXPECT_EQ(events.GetActiveCode(genEventEvt::Code(genEVT_WHEELFORWARD, 0, genMOD_NONE)),
            events.FindCallback("CameraZoomIn"));
}

}  // namespace

namespace {

// Modules that keep nothing in a situation make no save fail.
TEST(GeneralControllerTest, SaveReportsSuccessWhenEveryEntryIsWritten) {
  TestSupport::TempFolder folder;
  const std::string path = folder / "save.zip";
  genGeneralController general;
  general.m_vIgnite("");
  {
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open(path.c_str(), "wb"));
    EXPECT_TRUE(general.m_bSaveSituation(&archive));
    archive.Close();
  }
  EXPECT_GE(general.GetSaveReport().m_entriesWritten, 1u);
  EXPECT_GE(general.GetSaveReport().m_modulesWithoutData, 4u);
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  EXPECT_TRUE(archive.HasFile("genModuleChrono.situation.auto"));
  EXPECT_FALSE(archive.HasFile("genModuleEvent.situation.auto"));
  archive.Close();
  // Without an archive the clock's entry cannot be stored: a failure.
  EXPECT_FALSE(general.m_bSaveSituation(nullptr));
  general.m_vKill();
}

}  // namespace
