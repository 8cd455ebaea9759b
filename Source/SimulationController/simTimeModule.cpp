/*
 * Turns game time into the calendar and lets each new day trigger the city's rules. Step gathers
 * frame milliseconds until a day is full, moves day, month and year on, then hands the new day
 * number to RunDayStep, which picks the rules by that number. The date is changed first, so day 0
 * means the month has just turned and the monthly accounts run under the new month. The date block
 * is read and written by SerializeDate, which works on a date handed to it and does not touch the
 * running calendar.
 */
#include "SimulationController/simTimeModule.h"

#include <cmath>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityParams.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simSimulationController.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

constexpr u32 kDateVersion = 0;
// The house levels of a month's line: the first houses of the list.
constexpr u32 kLoggedHouses = 32;

// The level of each live house at the month's end, in list order.
void LogHouseLevels(i32 month, i32 year) {
  const simCityServices& services = simCityServices::Get();
  std::vector<simCityHouse*> houses;
  services.houses(houses);
  // Levels are joined by single spaces; a city with fewer than 32 houses gives a shorter line, and
  // one with none an empty list.
  std::string levels;
  for (size_t i = 0; i < houses.size() && i < kLoggedHouses; ++i)
    levels += (i ? " " : "") + std::to_string(houses[i]->GetHouseLevel());
  KR_LOG(wdLOG_EDITOR_INFO, "[simCity] house levels at month %d of %d: %s", month, year, levels.c_str());
}
// The catastrophes running, with their strength.
void LogCatastrophes(const simCityVar& variables, i32 month, i32 year) {
  // Each entry brings its own leading space, which is why the format below has none after the
  // colon.
  std::string running;
  for (const simCatastrophe& c : variables.m_catas)
    if (c.m_bActive) running += " " + std::string(c.m_name.GetText()) + " " + std::to_string(c.m_strength);
  KR_LOG(wdLOG_EDITOR_INFO, "[simCity] catastrophes at month %d of %d:%s", month, year, running.c_str());
}
constexpr i32 kCensusPeriod = 5;
// A remainder of the period, not a day of the month: 4 with a period of 5 gives days 4, 9, 14, 19,
// 24 and 29.
constexpr i32 kCensusDay = 4;
constexpr i32 kDefensiveFireDay = 22;
constexpr i32 kRelinkDay = 26;
constexpr i32 kDaysInMonth = static_cast<i32>(simCityParams::kDaysInMonth);

}  // namespace

simTimeModule::simTimeModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {
  // The calendar starts at month index 6, so six month lengths of the year have already passed.
  m_date.secondsInYear = simCityParams::GetMonthLength() * 6.f;
}

simTimeModule::~simTimeModule() = default;

void simTimeModule::m_vIgnite(const char* name) { wdModuleBase::m_vIgnite(name); }

void simTimeModule::RefreshSlopeAndDefense(bool updateHouses) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcTerrainModule* module = terrain ? terrain->GetTerrainModule() : nullptr;
  if (tcHeightMap* heights = module ? module->GetHeightMap() : nullptr) heights->RecomputeSlope();
  if (simCity* city = simCity::GetInstance()) {
    city->InvalidateWallFeeling();
    city->RecomputeDefensiveFeelingMap(updateHouses);
  }
}

void simTimeModule::m_vProcess() { Step(simGameFrameTime()); }

void simTimeModule::SetMonthYear(i32 month, i32 year) {
  // Months come in as 1 to 12 and are kept as 0 to 11: 12 is stored as 11, while 0 or 13 falls
  // back to 0.
  const i32 index = month - 1;
  m_date.month = index >= 0 && index < kMonthsInYear ? index : 0;
  m_date.year = year;
}

void simTimeModule::Step(i64 frameMs) {
  m_date.dayAccumulator = simTruncTime(static_cast<f64>(m_date.dayAccumulator) + static_cast<f64>(frameMs));
  m_date.secondsInYear += static_cast<f32>(frameMs) * 0.001f;
  // In milliseconds, like the accumulator. The test below also keeps the whole-number length at 1
  // or more, which the remainder at the end of the step divides by.
  const f64 dayLength = simCityParams::GetDayLength();
  // Without a day length (no city has read its parameters) the calendar stands.
  if (!(dayLength >= 1.0) || static_cast<f64>(m_date.dayAccumulator) < dayLength) return;
  ++m_date.day;
  // The month ends at its length in seconds or at 30 days, whichever comes first. With days of
  // 2000 ms and a month of 40 s, day 20 reaches 40000 ms and becomes day 0, so rules set for days
  // 22 and 26 would not come up in such a month.
  if (static_cast<f64>(m_date.day) * dayLength >= static_cast<f64>(simCityParams::GetMonthLength()) * 1000.0 ||
      m_date.day >= kDaysInMonth) {
    if (++m_date.month >= kMonthsInYear) {
      m_date.month = 0;
      m_date.secondsInYear = 0.f;
      ++m_date.year;
    }
    m_date.day = 0;
  }
  simCity* city = simCity::GetInstance();
  if (city && simSimulationController::IsCityUpdateOn()) RunDayStep(*city, m_date.day);
  const i64 whole = static_cast<i64>(dayLength);
  // Keeps only the part of a day left over; further whole days are dropped, not caught up. With
  // 5500 ms gathered and a day of 2000 ms, 3500 remain after the day and 1500 are carried on.
  m_date.dayAccumulator = simTruncTime(static_cast<f64>(m_date.dayAccumulator) - dayLength) % whole;
  // Runs for each day passed even while the city update is switched off.
  if (city) city->GetVariables()->Update();
}

void simTimeModule::RunDayStep(simCity& city, i32 d) {
  const i32 period = city.GetParams()->NbDaysBetweenSimUpdate;
  simHistoric* history = simHistoric::GetInstance();
  // With a period of 5 this falls on days 1, 6, 11, 16, 21 and 26, and the tax effects are told 30
  // / 5 = 6 updates a month.
  if (d % period == 1) {
    city.UpdateTaxEffects(kDaysInMonth / period);
    city.GrowHomeless();
    city.SettleHomeless();
    city.UpdateEmployment();
    city.SendDateToEnemies();
    city.RecomputeFoodMap(true);
    city.ComputeHouseStatistics();
    city.LevelUpOneHouse();
  }
  if (d % period == 2) {
    if (city.IsRoadConnectionPending()) city.UpdateRoadConnection();
    city.TickBlockDelays(period);
    city.RecomputeDefensiveFeelingMap(true);
  }
  if (d == 0) {
    city.UpdateHouseNeeds();
    // Read before taxes and upkeep change the gold, so the log can show the treasury on both sides
    // of the month.
    const f32 before = city.GetGold();
    if (history) history->RollTaxes();
    const u32 taxes = city.CollectTaxes();
    if (history) history->ClearCostList(), history->RollUpkeep();
    const f32 upkeep = city.PayUpkeep();
    if (history) {
      history->RollSpending();
      history->ClearRecordLists();
      // The month's gold is noted after taxes and house upkeep but before the troops' monthly
      // upkeep call below.
      history->SetMonthGold(simTruncInt(city.GetGold()));
    }
    const simCityServices& services = simCityServices::Get();
    if (history) history->SetTroopUpkeep(simTruncInt(services.troopGoldUpkeep()));
    const u32 foodBefore = city.GetFoodTotal();
    city.DistributeFood();
    services.troopMonthlyUpkeep();
    if (simTimeModule* calendar = GetInstance()) {
      const Date& date = calendar->GetDate();
      KR_LOG(wdLOG_EDITOR_INFO, "[simCity] month %d of %d: treasury %.2f, taxes %u, upkeep %.2f, treasury %.2f",
             date.month, date.year, before, taxes, upkeep, city.GetGold());
      KR_LOG(wdLOG_EDITOR_INFO, "[simCity] people at month %d of %d: residents %u, homeless %u, population %u",
             date.month, date.year, city.GetResidents(), city.GetHomeless(), city.GetDisplayedPopulation());
      LogHouseLevels(date.month, date.year);
      KR_LOG(wdLOG_EDITOR_INFO, "[simCity] food at month %d of %d: stock %u, after the month %u", date.month, date.year,
             foodBefore, city.GetFoodTotal());
      LogCatastrophes(*city.GetVariables(), date.month, date.year);
    }
  }
  if (d % kCensusPeriod == kCensusDay) {
    if (history) history->TakeCensus(), history->EstimateMonthlyCost();
    city.UpdateCityLevel();
  }
  // The request is answered once: left set, it would rebuild the map every
  // day until the next load.
  if (city.IsRecomputeFlagSet(simCity::kDefenseRecomputeFlag)) {
    city.RecomputeDefensiveFeelingMap(true);
    city.ClearRecomputeFlag(simCity::kDefenseRecomputeFlag);
  }
  if (d == kDefensiveFireDay)
    city.RecomputeDefensiveFireMap(true);
  else if (d == kRelinkDay)
    city.RelinkMarketsAndGranaries();
}

bool simTimeModule::SerializeDate(krStreamIO* stream, Date& date) {
  u32 version = kDateVersion;
  // Loading goes into a copy, so a broken or refused record leaves the caller's date as it was.
  // The order of the fields is the record's layout and has to stay the same for saving and
  // loading.
  Date read = date;
  const bool ok = krStreamMove(stream, version) && krStreamMove(stream, read.dayAccumulator) &&
                  krStreamMove(stream, read.secondsInYear) && krStreamMove(stream, read.year) &&
                  krStreamMove(stream, read.month) && krStreamMove(stream, read.day);
  if (!ok || stream->GetSerializeMode() != krSERIALIZE_LOAD) return ok;
  if (read.month < 0 || read.month >= kMonthsInYear || read.day < 0 || read.day >= kDaysInMonth ||
      read.dayAccumulator < 0) {
    KR_LOG(krLOG_WARNING_FILE, "[simTimeModule] date %d/%d refused", read.day, read.month);
    return false;
  }
  date = read;
  return true;
}
