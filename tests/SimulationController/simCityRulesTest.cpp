// The city's parameters, its calendar and day step, its gold and monthly
// accounts, and the controller that runs them only in play.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleProfiler.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTimeModule.h"
#include "SimulationController/simToolsServices.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;

typedef std::vector<std::string> Journal;

// A city whose day-step rules write what ran into a journal.
struct JournalCity : simCity {
  // Names are added in call order, so comparing the whole journal checks the sequence of the rules
  // as well as which ones ran.
  Journal journal;
  // The argument becomes part of the entry, so "taxEffects10" also proves the number of steps that
  // the day step passed in.
  void UpdateTaxEffects(i32 steps) override { journal.push_back("taxEffects" + std::to_string(steps)); }
  void GrowHomeless() override { journal.push_back("grow"); }
  void LevelUpOneHouse() override { journal.push_back("levelUp"); }
  void TickBlockDelays(i32 days) override { journal.push_back("tick" + std::to_string(days)); }
  // This and PayUpkeep report no gold moved, so calendar tests can run a month's end without
  // houses or payers.
  u32 CollectTaxes() override {
    journal.push_back("taxes");
    return 0;
  }
  f32 PayUpkeep() override {
    journal.push_back("upkeep");
    return 0.f;
  }
  void UpdateCityLevel() override { journal.push_back("level"); }
  void RecomputeDefensiveFireMap(bool) override { journal.push_back("fire"); }
  void RelinkMarketsAndGranaries() override { journal.push_back("relink"); }
};

// An empty taxText is passed on as a null pointer, not as an empty ini. That difference matters:
// null leaves the tax values of an earlier load in place.
void LoadParams(simCity& city, const std::string& cityText, const std::string& taxText = "") {
  krINI cityIni, taxIni;
  cityIni.LoadFromText(krString(cityText.c_str()), false);
  taxIni.LoadFromText(krString(taxText.c_str()), false);
  city.GetParams()->LoadFrom(&cityIni, taxText.empty() ? nullptr : &taxIni);
}

// The services are reached through Get() and outlive a test, while the lambdas set here capture
// locals by reference. Emptying them in TearDown keeps a later test from calling into a dead stack
// frame, even after a failed assertion.
class simServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
};

// ---- parameters ----------------------------------------------------------------------------

TEST(simCityParamsTest, KeysConvertAsTheFilesMeanThem) {
  simCity city;
  LoadParams(city,
             "[SIM]\nTimeMonth = 59.9\nStartMoney = 2500\n[STANDING]\nStartFaith = 50\n"
             "TimeBeforeLeaveIfNoFood = 7\nSeuilToNext2 = 10\nSeuilToNext3 = 1000\n[MAP]\nColorEmitNeg = 10 20 30\n",
             "[RATE2]\nTaxRate = 1.5\n[DELAY]\nTaxImpactDemiVie = 4\n");
  const simCityParams& p = *city.GetParams();
  // The fraction is cut off, not rounded: 59.9 gives 59.
  EXPECT_EQ(p.TimeMonth, 59);
  EXPECT_EQ(p.NbDaysBetweenSimUpdate, 3);  // missing: the default period
  EXPECT_FLOAT_EQ(p.StartFaith, 0.5f);
  // The file's 7 is multiplied by 1000 on loading, just as StartFaith is divided by 100 from 50 to
  // 0.5.
  EXPECT_EQ(p.TimeBeforeLeaveIfNoFood, 7000);
  // The three decimal numbers become bytes below an opaque alpha: 10 is 0A, 20 is 14, 30 is 1E.
  // ColorEmitPos is missing from the text and falls back to opaque green.
  EXPECT_EQ(p.ColorEmitNeg, 0xFF0A141Eu);
  EXPECT_EQ(p.ColorEmitPos, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(p.StartMoney, 2500.f);
  EXPECT_FLOAT_EQ(p.TaxRate[2], 1.5f);
  EXPECT_FLOAT_EQ(p.TaxImpactDemiVie, 4.f);
  EXPECT_EQ(p.LevelCityNbHouse, std::vector<i32>(9, 1));
  EXPECT_FLOAT_EQ(simCityParams::GetMonthLength(), 59.f);
  // The year is twelve of the truncated months: 12 x 59 = 708, not 12 x 59.9.
  EXPECT_FLOAT_EQ(simCityParams::GetYearLength(), 708.f);
  // The threshold of key 2 is 10, the higher ones far above.
  for (u32 n = 4; n <= 10; ++n) city.GetParams()->SeuilToNext[n - 1] = 1000.f;
  // Key n lies at index n - 1, and a threshold has to be exceeded: 11 passes the 10 of key 2 and
  // gives level 1, while exactly 10 stays at level 0.
  EXPECT_EQ(p.GetLevelForValue(11), 1);
  EXPECT_EQ(p.GetLevelForValue(10), 0);

  // A later load without "taxe.ini" keeps the taxes of this one.
  LoadParams(city, "[SIM]\nTimeMonth = 60\n");
  EXPECT_FLOAT_EQ(p.TaxRate[2], 1.5f);
}

TEST(simCityParamsTest, AMonthOrPeriodOfNoTimeIsRefused) {
  simCity city;
  // Zero, negative and missing values all end at the defaults. The last row shows the two edges: a
  // month of 0.5 truncates to 0 and is refused as well, while a period of 1 is the smallest one
  // here that is kept.
  const struct {
    const char* text;
    i32 month;
    i32 period;
  } cases[] = {
      {"[SIM]\nTimeMonth = 0\nNbDaysBetweenSimUpdate = 0\n", simCityParams::kDefaultTimeMonth, 3},
      {"[SIM]\nTimeMonth = -5\nNbDaysBetweenSimUpdate = -2\n", simCityParams::kDefaultTimeMonth, 3},
      {"", simCityParams::kDefaultTimeMonth, 3},
      {"[SIM]\nTimeMonth = 0.5\nNbDaysBetweenSimUpdate = 1\n", simCityParams::kDefaultTimeMonth, 1},
  };
  for (const auto& c : cases) {
    LoadParams(city, c.text);
    EXPECT_EQ(city.GetParams()->TimeMonth, c.month) << c.text;
    EXPECT_EQ(city.GetParams()->NbDaysBetweenSimUpdate, c.period) << c.text;
    // The day length derives from the month, so this confirms that the replaced value reached the
    // static getters too and no day is left with zero length.
    EXPECT_GT(simCityParams::GetDayLength(), 1000.f) << c.text;
  }
}

// ---- calendar ------------------------------------------------------------------------------

class simCalendarTest : public ::testing::Test {
 protected:
  // A month of 60 seconds over 30 days makes a day of about 2000 ms, the figure behind the step
  // sizes in these tests.
  void SetUp() override { LoadParams(m_city, "[SIM]\nTimeMonth = 60\n"); }
  // The switch is static, so a test that turns it off would otherwise silence the city rules in
  // the tests after it.
  void TearDown() override { simSimulationController::SetCityUpdate(true); }

  // The city is never handed to the calendar, yet the calendar's steps run its rules, so both have
  // to be alive together.
  JournalCity m_city;
  simTimeModule m_calendar{nullptr};
};

TEST_F(simCalendarTest, ADayPassesPastItsLengthAndOnlyOnePerFrame) {
  // The day lasts 2000.0001 ms: 2000 is not yet a day, 2001 is.
  m_calendar.Step(2000);
  EXPECT_EQ(m_calendar.GetDate().day, 0);
  m_calendar.Step(1);
  EXPECT_EQ(m_calendar.GetDate().day, 1);
  // The remainder is kept in whole milliseconds: 2001 - 2000.0001 = 0.9999 becomes 0. The next
  // step works the same way, 2500 - 2000.0001 leaving 499.
  EXPECT_EQ(m_calendar.GetDate().dayAccumulator, 0);
  m_calendar.Step(2500);
  EXPECT_EQ(m_calendar.GetDate().day, 2);
  EXPECT_EQ(m_calendar.GetDate().dayAccumulator, 499);
  // A frame of five days still passes one.
  m_calendar.Step(10000);
  EXPECT_EQ(m_calendar.GetDate().day, 3);
  // With the 499 left over, 10499 ms were waiting. One day is taken and the excess is not saved
  // up, so a long frame causes no run of catch-up days afterwards.
  EXPECT_LT(m_calendar.GetDate().dayAccumulator, 2000);
}

TEST_F(simCalendarTest, TheThirtiethDayIsTheNextMonthAndDecemberEndsTheYear) {
  simTimeModule::Date date;
  // Months and days count from 0, so this is the thirtieth day of December.
  date.month = 11;
  date.day = 29;
  date.secondsInYear = 700.f;
  m_calendar.SetDate(date);
  m_calendar.Step(2001);
  EXPECT_EQ(m_calendar.GetDate().day, 0);
  EXPECT_EQ(m_calendar.GetDate().month, 0);
  EXPECT_EQ(m_calendar.GetDate().year, simTimeModule::kStartYear + 1);
  // The seconds start again from 0; the 700 set above are not carried into the new year.
  EXPECT_FLOAT_EQ(m_calendar.GetDate().secondsInYear, 0.f);
}

TEST_F(simCalendarTest, TheDayStepFollowsThePeriodTheMonthAndTheFixedDays) {
  // Calls the day step directly, so no clock or calendar is involved. The journal is cleared
  // before each day, which makes each line hold that day's rules alone, in call order.
  auto runMonth = [this] {
    Journal days;
    for (i32 d = 0; d < 30; ++d) {
      m_city.journal.clear();
      simTimeModule::RunDayStep(m_city, d);
      std::string line = std::to_string(d) + ":";
      for (const std::string& what : m_city.journal) line += " " + what;
      days.push_back(line);
    }
    return days;
  };
  Journal days = runMonth();
  EXPECT_EQ(days[0], "0: taxes upkeep");
  // With the default period of 3, days 1, 4 and 22 leave remainder 1 and run the tax effects,
  // homeless growth and level-up; days 2 and 26 leave remainder 2 and run the block delays. The 10
  // is the number of periods in a month, 30 / 3, and the 3 in "tick3" is the days covered by one
  // period.
  EXPECT_EQ(days[1], "1: taxEffects10 grow levelUp");
  EXPECT_EQ(days[2], "2: tick3");
  EXPECT_EQ(days[3], "3:");
  EXPECT_EQ(days[4], "4: taxEffects10 grow levelUp level");
  EXPECT_EQ(days[9], "9: level");
  // Rules tied to a fixed day come after the periodic ones when both fall on the same day, here
  // and on days 4 and 26.
  EXPECT_EQ(days[22], "22: taxEffects10 grow levelUp fire");
  EXPECT_EQ(days[26], "26: tick3 relink");

  // With a period of one day neither periodic step runs.
  LoadParams(m_city, "[SIM]\nTimeMonth = 60\nNbDaysBetweenSimUpdate = 1\n");
  // Any day divided by 1 leaves remainder 0, so the remainders 1 and 2 that start the two periodic
  // steps do not occur.
  days = runMonth();
  EXPECT_EQ(days[1], "1:");
  EXPECT_EQ(days[2], "2:");
}

TEST_F(simCalendarTest, WithoutCityUpdateTheDateMovesButNoRuleRuns) {
  simSimulationController::SetCityUpdate(false);
  // Each step of 2001 ms passes one day and leaves no remainder: thirty of them close the month
  // and the thirty-first reaches day 1 of the next.
  for (int i = 0; i < 31; ++i) m_calendar.Step(2001);
  EXPECT_EQ(m_calendar.GetDate().month, simTimeModule::kStartMonth + 1);
  EXPECT_EQ(m_calendar.GetDate().day, 1);
  EXPECT_TRUE(m_city.journal.empty());
  simSimulationController::SetCityUpdate(true);
  // This step reaches day 2, which has a periodic rule under the default period, so an empty
  // journal would mean that the switch had not come back on.
  m_calendar.Step(2001);
  EXPECT_FALSE(m_city.journal.empty());
}

// ---- gold, taxes and upkeep ----------------------------------------------------------------

TEST_F(simServicesTest, TheMonthPaysTheHousesTaxesAndTheOperationalUpkeep) {
  // A plain city, since the real tax and upkeep code has to run here.
  simCity city;
  LoadParams(city, "[SIM]\nTimeMonth = 60\nStartMoney = 1000\n");
  city.SetGold(1000.f);
  int refreshes = 0;
  simCityServices& services = simCityServices::Get();
  services.refreshConstructionPanel.Set(&TestSupport::kServiceOwner, [&refreshes] { ++refreshes; });
  services.houseTaxes.Set(&TestSupport::kServiceOwner, [](std::vector<u32>& taxes) { taxes = {12, 30, 8}; });
  // The flag decides who is charged: 20.5 + 4.5 = 25, with the 100 of the second payer left out. A
  // payer with a null name is still charged.
  services.upkeepPayers.Set(&TestSupport::kServiceOwner, [](std::vector<simUpkeepPayer>& payers) {
    payers = {{20.5f, true, "Cathedral"}, {100.f, false, "Granary"}, {4.5f, true, nullptr}};
  });
  simTimeModule calendar(nullptr);
  simTimeModule::Date date;
  date.day = 29;
  calendar.SetDate(date);
  // Passing from day 29 to day 0 brings on the day step that collects the taxes, 12 + 30 + 8 = 50,
  // and then pays the upkeep.
  calendar.Step(2001);
  EXPECT_EQ(calendar.GetDate().day, 0);
  EXPECT_FLOAT_EQ(city.GetGold(), 1000.f + 50.f - 25.f);
  EXPECT_GE(refreshes, 2);
}

TEST_F(simServicesTest, GoldCommandsAndAffordability) {
  krInstruction decoder;
  simCity city;
  city.SetGold(100.f);
  decoder.Execute("AddMoreGold 25.5");
  EXPECT_FLOAT_EQ(city.GetGold(), 125.5f);
  // Without an amount the command leaves the gold alone.
  decoder.Execute("AddMoreGold");
  EXPECT_FLOAT_EQ(city.GetGold(), 125.5f);
  // The value replaces the gold instead of adding to it, and a negative one is accepted as a debt.
  decoder.Execute("SetGold -40");
  EXPECT_FLOAT_EQ(city.GetGold(), -40.f);
  // The editor's cheat.
  for (const simSimulationController::ToolsCommand& command : simSimulationController::kToolsCommands)
    if (std::string(command.text) == "AddMoney_100000") command.run();
  // The cheat adds to what is there, debt included: -40 + 100000.
  EXPECT_FLOAT_EQ(city.GetGold(), 99960.f);
}

// Whatever pays, refunds or asks about a price goes through the city's
// door: the answers with and without a city, a cheat, a debt.
TEST_F(simServicesTest, TheTreasurysDoorPaysRefundsAndAnswersWhatIsAffordable) {
  // This has to come before any city is created in the test, because CanAfford is static and looks
  // for the living one.
  EXPECT_TRUE(simCity::CanAfford(1e9f)) << "without a city nothing is refused";
  simCity::ChangeGold(-50.f);  // nothing to pay from
  struct Case {
    f32 gold;
    bool cheat;
    f32 cost;
    bool affordable;
  };
  // A cost equal to the gold is affordable. A cost of zero or less passes even in debt, and the
  // cheat lets any of these costs through.
  for (const Case c : {Case{100.f, false, 100.f, true}, Case{100.f, false, 100.5f, false},
                       Case{100.f, false, 0.f, true}, Case{-40.f, false, 0.f, true}, Case{-40.f, false, -5.f, true},
                       Case{-40.f, false, 1.f, false}, Case{-40.f, true, 1e6f, true}}) {
    simCity city;
    city.SetGold(c.gold);
    if (c.cheat) simCityServices::Get().freePriceCheat.Set(&TestSupport::kServiceOwner, [] { return true; });
    EXPECT_EQ(simCity::CanAfford(c.cost), c.affordable) << c.gold << " " << c.cheat << " " << c.cost;
    // Removes the cheat at the end of each turn, so that it can't decide the next case or the
    // treasury checks after the loop.
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }
  simCity city;
  city.SetGold(100.f);
  int refreshes = 0;
  simCityServices::Get().refreshConstructionPanel.Set(&TestSupport::kServiceOwner, [&refreshes] { ++refreshes; });
  simCity::ChangeGold(-30.f);
  simCity::ChangeGold(12.5f);  // a refund
  EXPECT_FLOAT_EQ(city.GetGold(), 82.5f);
  EXPECT_EQ(refreshes, 2) << "the panel sees every change";
}

TEST(simCityTest, NamesLocksAndTaxEffects) {
  simCity city;
  city.SetName("Fief");
  // The first name stays: a second SetName is ignored until Reset clears the way for a new one.
  city.SetName("Other");
  EXPECT_STREQ(city.GetName().GetText(), "Fief");
  city.Reset();
  city.SetName("Other");
  EXPECT_STREQ(city.GetName().GetText(), "Other");

  city.LockPrototypeDestruction("Cathedral", true);
  EXPECT_TRUE(city.IsPrototypeDestructionLocked("CATHEDRAL"));
  EXPECT_TRUE(city.IsPrototypeDestructionLocked("cathedral"));
  // Unlocking ignores case just as the lookup does, so a different spelling still finds the same
  // entry.
  city.LockPrototypeDestruction("cAthedral", false);
  EXPECT_FALSE(city.IsPrototypeDestructionLocked("Cathedral"));

  // Rate 2, half-life 6 and 10 steps: each update moves the effect by
  // 1 - 0.5^(1/60) of the way to the rate's target.
  LoadParams(city, "[SIM]\nTimeMonth = 60\n", "[RATE2]\nLeisure = 2\nWisdom = -1\n[DELAY]\nTaxImpactDemiVie = 6\n");
  // The fresh city stands at tax rate 2, so that section alone needs values. Six months of 10
  // updates make 60 updates to the half-way point, and one update covers about 0.0115 of the
  // distance: leisure goes from 0 to about 0.023, wisdom to about -0.0115.
  city.UpdateTaxEffects(10);
  const f32 step = 1.f - std::pow(0.5f, 1.f / 60.f);
  EXPECT_NEAR(city.GetTaxLeisureEffect(), 2.f * step, 1e-6);
  EXPECT_NEAR(city.GetTaxWisdomEffect(), -step, 1e-6);
  // A half-life of none reaches the targets at once instead of dividing by 0.
  LoadParams(city, "[SIM]\nTimeMonth = 60\n", "[RATE2]\nLeisure = 2\n[DELAY]\nTaxImpactDemiVie = 0\n");
  city.UpdateTaxEffects(10);
  EXPECT_FLOAT_EQ(city.GetTaxLeisureEffect(), 2.f);
}

// ---- the controller ------------------------------------------------------------------------

TEST(simSimulationControllerTest, ModulesInOrderProcessingOnlyInPlay) {
  // Static, so that the lambda below can read it without a capture.
  static i32 state = 0;
  genModuleChrono::SetScreenStateSource([] { return state; });
  genModuleChrono clock(nullptr);
  simCity city;
  LoadParams(city, "[SIM]\nTimeMonth = 60\n");
  simSimulationController simulation;
  simulation.m_vIgnite("");
  // The order is part of the check: the loop compares by index, so adding or moving a module means
  // changing this list with it.
  const char* const names[] = {"simMapManagerModule",  "simModuleRoad", "simSurfaceModule",  "simTimeModule",
                               "simModulePathFinding", "simHistoric",   "simTerritoryModule"};
  for (u32 i = 0; i < simSimulationController::kModuleCount; ++i)
    EXPECT_STREQ(simulation.GetModule(i)->GetName(), names[i]);
  EXPECT_TRUE(simulation.m_bPostIgnite());

  // The clock runs in a cut-scene too, the simulation only in play.
  clock.SetPaused(0);
  // Stretches the few real milliseconds slept in each turn far beyond one game day.
  clock.SetSpeedFactor(1e6f);
  std::vector<i32> days;
  for (i32 s : {14, 15, 18}) {
    state = s;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    // The clock goes first so that the simulation works with the frame time of this turn.
    clock.m_vProcess();
    simulation.m_vProcess();
    days.push_back(simTimeModule::GetInstance()->GetDate().day);
  }
  // Shows that a frame was long enough for a day, so the zeros below come from the simulation
  // being held and not from a short frame. The 1 also fits the limit of one day per frame.
  EXPECT_GT(clock.GetGameFrameTime(), 2001);
  EXPECT_EQ(days, (std::vector<i32>{0, 0, 1}));
  simulation.m_vKill();
  EXPECT_EQ(simTimeModule::GetInstance(), nullptr);
  // The source would otherwise stay installed and report the last state to later tests.
  genModuleChrono::SetScreenStateSource(nullptr);
}

// Each module's "Process" raster times it only in play, its "Draw" raster
// every frame, its "Render" raster never. The fire and river switches start
// from [DEBUG_GLOBAL] and the input action sets both to the negation of the
// fire one, telling the console.
TEST(simSimulationControllerTest, RastersTimeTheModulesAndTheFireRiverActionFlipsBothSwitches) {
  // The city looks for "player.ini" in the current folder, so an empty temporary one keeps a stray
  // file from affecting the test.
  TempFolder root;
  CurrentFolder cwd(root.Path());
  genGeneralController general;
  general.m_vIgnite("");
  krINI global;
  global.LoadFromText(krString("[DEBUG_GLOBAL]\nProcessFire = 0\n"), false);
  // A global pointer to a local object: it has to be set before the simulation ignites and reads
  // its switches, and cleared before this function returns.
  wdGlobalIni = &global;
  static i32 state = 0;
  genModuleChrono::SetScreenStateSource([] { return state; });
  std::vector<std::string> console;
  simToolsServices::Get().consoleMessage.Set(&kServiceOwner, [&](const char* text) { console.push_back(text); });
  simCity city;
  LoadParams(city, "[SIM]\nTimeMonth = 60\n");
  simSimulationController simulation;
  simulation.m_vIgnite("");

  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  ASSERT_NE(profiler, nullptr);
  // The first pair of calls runs outside play and the second in play. That gives the counts below:
  // two for Draw, one for Process.
  simulation.m_vPrepareRender();
  simulation.m_vProcess();
  state = simSimulationController::kPlayState;
  simulation.m_vPrepareRender();
  simulation.m_vProcess();
  for (u32 i = 0; i < simSimulationController::kModuleCount; ++i) {
    const i32 process = simulation.GetRaster(simSimulationController::kRasterProcess, i);
    const i32 draw = simulation.GetRaster(simSimulationController::kRasterDraw, i);
    const i32 render = simulation.GetRaster(simSimulationController::kRasterRender, i);
    // Were the two rasters the same one, their calls would be added together and the counts would
    // prove nothing.
    EXPECT_NE(process, draw);
    EXPECT_EQ(profiler->GetRasterCalls(process), 1u) << i;
    EXPECT_EQ(profiler->GetRasterCalls(draw), 2u) << i;
    EXPECT_EQ(profiler->GetRasterCalls(render), 0u) << i;
  }

  EXPECT_FALSE(simSimulationController::IsFireProcessOn());
  // The ini text has no river key, and a missing switch counts as on.
  EXPECT_TRUE(simSimulationController::IsRiverProcessOn());
  EXPECT_GE(genGeneralController::GetModuleEvent()->FindCallback(simSimulationController::kFireRiverAction), 0);
  simSimulationController::ToggleFireRiverProcess();
  // Fire was off and river on. Both take the negation of fire, so river stays on here; flipping
  // each by itself would have turned it off.
  EXPECT_TRUE(simSimulationController::IsFireProcessOn() && simSimulationController::IsRiverProcessOn());
  simSimulationController::ToggleFireRiverProcess();
  EXPECT_FALSE(simSimulationController::IsFireProcessOn() || simSimulationController::IsRiverProcessOn());
  EXPECT_EQ(console,
            (std::vector<std::string>{"Fire and River Process activated", "Fire and River Process deactivated"}));

  // Shut down in the reverse order of ignition, so the general controller's profiler and event
  // modules outlast the simulation that uses them.
  simulation.m_vKill();
  general.m_vKill();
  wdGlobalIni = nullptr;
  genModuleChrono::SetScreenStateSource(nullptr);
  wdEmptyServicesOf(&kServiceOwner);
}

}  // namespace
