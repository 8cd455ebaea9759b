/*
 * Keeps the city's history: monthly samples in ring buffers, a census of the houses, money totals
 * for the current and previous month, and lists of spending records and upkeep costs sorted
 * largest first. All of it sits in one Data block, m_d, which lets a reset or a load replace the
 * whole history at once. Amounts gather in slot 0 of each money pair until a Roll call moves them
 * to slot 1. The cost estimate and the census taxes each have two writers, a fresh estimate and a
 * Roll call, and the later call wins.
 */
#include "SimulationController/simHistoric.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "Core/krLogChannelManager.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simTimeModule.h"

namespace {

// Census groups: levels up to 3, 4 to 6, 7 and above.
constexpr i32 kLowLevelTop = 3;
constexpr i32 kMiddleLevelTop = 6;
// Record positions are stored from this version on; the troop upkeep and
// estimate from 3, the soldiers' series from 4.
constexpr u32 kPositionVersion = 2;
constexpr u32 kTroopVersion = 3;
constexpr u32 kSoldierVersion = 4;
// The smallest size of one stored entry, used to test a count against the stream before
// allocating. Positions are left out because version 1 records have none.
constexpr u32 kRecordMinBytes = simMIN_STRING_BYTES + 4;
constexpr u32 kCostMinBytes = simMIN_STRING_BYTES + 8;

bool MoveSeries(krStreamIO* s, std::vector<f32>& series) {
  u32 count = static_cast<u32>(series.size());
  if (!krStreamMove(s, count)) return false;
  if (s->GetSerializeMode() == krSERIALIZE_LOAD) {
    // The count comes from the save, so it is checked against what the stream can still hold
    // before the vector is sized by it.
    if (!krStreamFits(s, count, 4)) {
      KR_LOG(krLOG_WARNING_FILE, "[simHistoric] a series of %u samples does not fit in the entry", count);
      return false;
    }
    series.assign(count, 0.f);
  }
  // An empty series has no data to move and counts as success.
  return count == 0 || s->Serialize(series.data(), 4, count) == count;
}

bool MovePair(krStreamIO* s, i32 pair[2]) { return krStreamMove(s, pair[0]) && krStreamMove(s, pair[1]); }

bool MoveRecords(krStreamIO* s, u32 version, std::vector<simHistoric::Record>& list) {
  const bool reading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(s, count)) return false;
  if (reading) {
    if (!krStreamFits(s, count, kRecordMinBytes)) {
      KR_LOG(krLOG_WARNING_FILE, "[simHistoric] %u records do not fit in the entry", count);
      return false;
    }
    list.assign(count, simHistoric::Record());
  }
  for (simHistoric::Record& r : list) {
    if (!r.name.Serialize(*s) || !krStreamMove(s, r.amount)) return false;
    // For older records the position keeps the default of a new Record.
    if (version >= kPositionVersion && s->Serialize(r.position, 4, 3) != 3) return false;
  }
  return true;
}

bool MoveCosts(krStreamIO* s, std::vector<simHistoric::CostEntry>& list) {
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(s, count)) return false;
  if (s->GetSerializeMode() == krSERIALIZE_LOAD) {
    if (!krStreamFits(s, count, kCostMinBytes)) {
      KR_LOG(krLOG_WARNING_FILE, "[simHistoric] %u cost entries do not fit in the entry", count);
      return false;
    }
    list.assign(count, simHistoric::CostEntry());
  }
  for (simHistoric::CostEntry& e : list)
    if (!e.name.Serialize(*s) || !krStreamMove(s, e.count) || !krStreamMove(s, e.unitCost)) return false;
  return true;
}

// A stable sort, largest key first.
template <class T, class Key>
void SortLargestFirst(std::vector<T>& list, Key key) {
  // Stable, so entries with equal keys keep their earlier order.
  std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return key(a) > key(b); });
}

// The list largest first again after the key of the entry at i changed,
// as the stable sort would order it: the entry moves forward past smaller
// keys or back past larger ones, in one pass. A list that was not in order
// apart from that entry (one read from a save) is sorted whole.
template <class T, class Key>
void ResortOne(std::vector<T>& list, size_t i, Key key) {
  size_t previous = list.size();
  for (size_t j = 0; j < list.size(); ++j) {
    if (j == i) continue;
    // Compares neighbours while skipping entry i, whose key has just changed. Any rise among the
    // others means single moves cannot restore the order.
    if (previous != list.size() && key(list[previous]) < key(list[j])) {
      SortLargestFirst(list, key);
      return;
    }
    previous = j;
  }
  // Strict comparisons stop the entry at equal keys, as a stable sort would. With keys 9, 5, 5 and
  // the last raised to 6, one swap gives 9, 6, 5.
  for (; i > 0 && key(list[i - 1]) < key(list[i]); --i) std::swap(list[i - 1], list[i]);
  for (; i + 1 < list.size() && key(list[i + 1]) > key(list[i]); ++i) std::swap(list[i + 1], list[i]);
}

}  // namespace

simHistoric::simHistoric(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) { Init(); }

void simHistoric::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  const simCity* city = simCity::GetInstance();
  // Both months start from the same gold, so the first comparison shows no change.
  m_d.monthGold[0] = m_d.monthGold[1] = city ? simTruncInt(city->GetGold()) : 0;
}

void simHistoric::m_vKill() { wdModuleBase::m_vKill(); }

void simHistoric::m_vReset() {
  // The fresh Data empties the record and cost lists, which Init does not touch; Init then gives
  // each series its full ring of zeros.
  m_d = Data();
  Init();
}

void simHistoric::Init() {
  for (std::vector<f32>& series : m_d.series) series.assign(kSamples, 0.f);
  m_d.cursor = 0;
  m_d.lastMonth = 0;
  m_d.reservedPair[0] = m_d.reservedPair[1] = 0;
  std::fill(std::begin(m_d.census), std::end(m_d.census), 0);
  m_d.spending[0] = m_d.spending[1] = 0;
  m_d.upkeep[0] = m_d.upkeep[1] = 0;
  m_d.taxes[0] = m_d.taxes[1] = 0;
  m_d.costEstimate = 0;
  m_d.troopUpkeep = 0;
}

void simHistoric::SampleMonth() {
  const simTimeModule* calendar = simTimeModule::GetInstance();
  const i32 month = calendar ? calendar->GetMonthCounter() : 0;
  // One sample per month, however often this is called. lastMonth starts at 0, so month 0, which
  // is also what a missing calendar gives, is not sampled.
  if (month == m_d.lastMonth) return;
  m_d.lastMonth = month;
  // The cursor is left one past the slot just written, so it can equal kSamples; the modulo brings
  // it back to slot 0 the next month.
  const u32 s = m_d.cursor % kSamples;
  m_d.cursor = s + 1;
  f32 values[kSeries] = {};
  // Without a city the month is still recorded, as zeros, so that the series stay aligned on the
  // same slots.
  if (const simCity* city = simCity::GetInstance()) {
    values[kGold] = city->GetGold();
    values[kDisplayedPopulation] = static_cast<f32>(city->GetDisplayedPopulation());
    values[kTotalPopulation] = static_cast<f32>(city->GetTotalPopulation());
    values[kExpectedFood] = city->GetNextMonthProduction();
    values[kFoodTotal] = static_cast<f32>(city->GetFoodTotal());
    values[kAverageStanding] = city->GetAverageStanding();
    values[kHomeless] = static_cast<f32>(city->GetHomeless());
    const auto& soldiers = simCityServices::Get().playerTroopUnits;
    // Troop units are converted to people, to be on the same scale as the population series.
    values[kSoldiers] = static_cast<f32>(city->PeopleOf(static_cast<i32>(soldiers())));
  }
  for (u32 i = 0; i < kSeries; ++i) {
    // A series read shorter than the ring grows to it before it is written.
    if (m_d.series[i].size() <= s) m_d.series[i].resize(kSamples, 0.f);
    m_d.series[i][s] = values[i];
  }
}

f32 simHistoric::GetSample(u32 series, u32 slot) const {
  // A loaded series may be shorter than the ring, so the slot is checked against its real size and
  // reads as 0 beyond it.
  if (series >= kSeries || slot >= m_d.series[series].size()) return 0.f;
  return m_d.series[series][slot];
}

// True when the displayed population fell three months in a row, over the four latest samples.
// at(1) is the newest, because the cursor stands one past it. Slots not yet written hold 0, and
// equal months do not count as a fall.
bool simHistoric::IsPopulationFalling() const {
  const i64 a = m_d.cursor;
  const auto at = [&](i64 back) {
    i64 slot = (a - back) % kSamples;
    // The remainder of a negative number is negative: with the cursor at 2, three back is -1,
    // which becomes the last slot of the ring.
    if (slot < 0) slot += kSamples;
    return GetSample(kDisplayedPopulation, static_cast<u32>(slot));
  };
  return at(3) < at(4) && at(2) < at(3) && at(1) < at(2);
}

// Rebuilt from zero on each call, so it can be repeated without counting a house twice. Without a
// city the census stays at zero.
void simHistoric::TakeCensus() {
  std::fill(std::begin(m_d.census), std::end(m_d.census), 0);
  m_d.censusTaxes = 0;
  const simCityServices& services = simCityServices::Get();
  const simCity* city = simCity::GetInstance();
  if (!city) return;
  std::vector<simCityHouse*> houses;
  services.houses(houses);
  for (const simCityHouse* house : houses) {
    if (!house->IsCityOperational()) continue;
    const i32 t = house->GetMonthlyIncome();
    const i32 p = city->PeopleOf(house->GetUnits());
    const i32 level = house->GetHouseLevel();
    m_d.censusTaxes += t;
    // Levels 3, 5 and 7 fall in the low, middle and high groups. Each group owns two neighbouring
    // census values, the people and then the income, hence group + 1 below.
    const u32 group = level <= kLowLevelTop      ? kLowPopulation
                      : level <= kMiddleLevelTop ? kMiddlePopulation
                                                 : kHighPopulation;
    m_d.census[group] += p;
    m_d.census[group + 1] += t;
  }
}

// Slot 0 is the latest value and slot 1 the one before; calling this twice in a month would lose
// the previous month's gold.
void simHistoric::SetMonthGold(i32 gold) {
  m_d.monthGold[1] = m_d.monthGold[0];
  m_d.monthGold[0] = gold;
}

void simHistoric::RollSpending() {
  m_d.spending[1] = m_d.spending[0];
  m_d.spending[0] = 0;
}

// Closes the month and takes its real upkeep as the new estimate: {50, 40} becomes {0, 50} with an
// estimate of 50. The order matters, since slot 0 must be copied before it is cleared.
void simHistoric::RollUpkeep() {
  m_d.upkeep[1] = m_d.upkeep[0];
  m_d.upkeep[0] = 0;
  m_d.costEstimate = m_d.upkeep[1];
}

// Works like RollUpkeep; the sum made by TakeCensus is replaced by the taxes of the month just
// closed.
void simHistoric::RollTaxes() {
  m_d.taxes[1] = m_d.taxes[0];
  m_d.taxes[0] = 0;
  m_d.censusTaxes = m_d.taxes[1];
}

void simHistoric::EstimateMonthlyCost() {
  std::vector<simUpkeepPayer> payers;
  simCityServices::Get().upkeepPayers(payers);
  f64 sum = 0.0;
  for (const simUpkeepPayer& payer : payers)
    if (payer.operational && payer.monthlyCost > 0.f) sum += payer.monthlyCost;
  sum += simCityServices::Get().troopGoldUpkeep();
  // Truncated once, after the sum, so that fractions add up: two payers at 1.5 give 3, not 2.
  m_d.costEstimate = simTruncInt(sum);
}

// Amounts of zero are not recorded. A missing name becomes empty text, and a missing position
// leaves the record's default. The new record lands behind older ones of the same amount.
void simHistoric::AddRecord(std::vector<Record>& list, const char* name, i32 amount, const f32 position[3]) {
  if (amount == 0) return;
  Record record;
  record.name = name ? name : "";
  record.amount = amount;
  if (position) std::copy(position, position + 3, record.position);
  list.push_back(record);
  SortLargestFirst(list, [](const Record& r) { return r.amount; });
}

void simHistoric::AddConstructionRecord(const char* name, i32 amount, const f32 position[3]) {
  AddRecord(m_d.constructions, name, amount, position);
}

void simHistoric::AddActionRecord(const char* name, i32 amount, const f32 position[3]) {
  AddRecord(m_d.actions, name, amount, position);
}

bool simHistoric::GetConstructionRecord(u32 index, Record& out) const {
  if (index >= m_d.constructions.size()) return false;
  out = m_d.constructions[index];
  return true;
}

bool simHistoric::GetActionRecord(u32 index, Record& out) const {
  if (index >= m_d.actions.size()) return false;
  out = m_d.actions[index];
  return true;
}

void simHistoric::ClearRecordLists() {
  m_d.constructions.clear();
  m_d.actions.clear();
}

void simHistoric::CountCostEntity(const char* prototypeName) {
  const char* name = prototypeName ? prototypeName : "";
  auto found = std::find_if(m_d.costs.begin(), m_d.costs.end(),
                            [&](const CostEntry& e) { return krString::StrICmp(e.name.GetText(), name) == 0; });
  // Taken before any push_back, which can invalidate the iterator. When the name is not found this
  // equals the old size, which is exactly where the new entry goes.
  size_t index = static_cast<size_t>(found - m_d.costs.begin());
  if (found != m_d.costs.end()) {
    ++found->count;
  } else {
    const simCityServices& services = simCityServices::Get();
    const i32 unitCost = simTruncInt(services.prototypeUpkeepCost(name));
    // Prototypes whose upkeep truncates to 0, such as 0.9, are not listed. Listed ones keep the
    // unit cost found at their first count.
    if (unitCost == 0) return;
    CostEntry entry;
    entry.name = name;
    entry.count = 1;
    entry.unitCost = unitCost;
    m_d.costs.push_back(entry);
  }
  // The key is widened to 64 bits so that a large count times a large cost still sorts correctly.
  ResortOne(m_d.costs, index, [](const CostEntry& e) { return static_cast<i64>(e.count) * e.unitCost; });
}

bool simHistoric::GetCostEntry(u32 index, CostEntry& out, i32& total) const {
  if (index >= m_d.costs.size()) return false;
  out = m_d.costs[index];
  total = out.count * out.unitCost;
  return true;
}

// One routine for both directions, so the order of the moves is the file layout and must not
// change for versions already saved. Fields an older version lacks keep the values d came with.
// When a read fails, d may be partly filled.
bool simHistoric::SerializeData(krStreamIO* s, u32 version, Data& d) {
  bool ok = true;
  // The soldiers' series was added in front of the block, ahead of the other series, which is why
  // the loop below stops before kSoldiers.
  if (version >= kSoldierVersion) ok = MoveSeries(s, d.series[kSoldiers]);
  if (version >= kTroopVersion)
    ok = ok && krStreamMove(s, d.troopUpkeep) && krStreamMove(s, d.costEstimate) && krStreamMove(s, d.censusTaxes);
  else if (version >= 1)
    ok = ok && krStreamMove(s, d.costEstimate) && krStreamMove(s, d.censusTaxes);
  for (u32 i = kGold; ok && i < kSoldiers; ++i) ok = MoveSeries(s, d.series[i]);
  // The cursor and the last month travel as a signed pair through a local copy, which is put back
  // into d below.
  i32 cursor[2] = {static_cast<i32>(d.cursor), d.lastMonth};
  ok = ok && MovePair(s, cursor) && MovePair(s, d.reserved) && MovePair(s, d.reservedPair);
  // Steps by two because the census is stored as pairs of people and income, one per level group.
  for (u32 i = 0; ok && i < kCensusValues; i += 2) ok = MovePair(s, &d.census[i]);
  ok = ok && MovePair(s, d.monthGold) && MovePair(s, d.spending) && MovePair(s, d.upkeep) && MovePair(s, d.taxes);
  d.cursor = static_cast<u32>(cursor[0]);
  d.lastMonth = cursor[1];
  return ok && MoveRecords(s, version, d.constructions) && MoveRecords(s, version, d.actions) && MoveCosts(s, d.costs);
}

bool simHistoric::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  // Saving writes the live data directly; only loading needs the separate copy below.
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return SerializeData(stream, version, m_d);
  if (version > kVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simHistoric] entry version %u refused", version);
    return false;
  }
  // Read into a separate block so that a damaged entry leaves the current history untouched. The
  // series are prefilled because version 3 and older hold no soldiers' samples.
  auto read = std::make_unique<Data>();
  for (std::vector<f32>& series : read->series) series.assign(kSamples, 0.f);
  if (!SerializeData(stream, version, *read)) {
    KR_LOG(krLOG_WARNING_FILE, "[simHistoric] the history entry is truncated or damaged: the history is kept");
    return false;
  }
  // A cursor equal to kSamples is normal after the last slot was written and is kept. A negative
  // one from the save has become a huge unsigned number, so it is caught here too.
  if (read->cursor > kSamples) {
    KR_LOG(krLOG_WARNING_FILE, "[simHistoric] cursor %u brought back into the ring", read->cursor);
    read->cursor %= kSamples;
  }
  // Reached only once the whole entry has been read, so nothing after this point can fail and
  // leave the history half replaced.
  m_vReset();
  m_d = std::move(*read);
  return true;
}
