// The city's population and work: homeless growth and settling, employment,
// one level-up a day, the house statistics and the city level.
#include <cmath>
#include <vector>

#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simGameTime.h"
#include "Win32/plCrt.h"

namespace {

// Above this many residents the settling makes one attempt per hundred.
constexpr u32 kLargeCity = 300;
// A city of 650 residents gets 6 attempts, the fraction being dropped.
constexpr f64 kAttemptsPerResident = 0.01;
// Statistics: impact slots of faith, health and leisure; minimums start here.
constexpr u32 kFaithSlot = 0, kHealthSlot = 9, kLeisureSlot = 5;
// Because the search starts here, the reported minimum never exceeds 10.
constexpr i32 kStatisticMinimumStart = 10;
// City level: house levels counted up to this one.
constexpr i32 kTopCountedLevel = 8;
// Levels 0 to 8 are both included, which takes nine counters.
constexpr i32 kHouseLevels = kTopCountedLevel + 1;

std::vector<simCityHouse*> Houses() {
  std::vector<simCityHouse*> houses;
  simCityServices::Get().houses(houses);
  return houses;
}

std::vector<simCityHouse*> OperationalHouses() {
  std::vector<simCityHouse*> houses = Houses();
  std::erase_if(houses, [](const simCityHouse* house) { return !house->IsCityOperational(); });
  return houses;
}

// One settling attempt: a house drawn at random by its free room, then the
// houses after it with room, until one takes the newcomer.
bool SettleOne(const std::vector<simCityHouse*>& houses, i32 room) {
  // Also keeps the remainder below from dividing by zero.
  if (room <= 0) return false;
  // Each house is drawn in proportion to its free room. With free rooms of 2, 0 and 3 the draw is
  // 0 to 4: 0 and 1 pick the first house, 2 to 4 the third. The room passed in must therefore
  // equal the sum of the positive free rooms.
  const i32 r = plCrt::Rand() % room;
  i32 sum = 0;
  bool reached = false;
  for (simCityHouse* house : houses) {
    const i32 free = house->GetRoomForNewcomers();
    if (free <= 0) continue;
    sum += free;
    if (!reached && r < sum) reached = true;
    // If the drawn house refuses, the later ones are tried, but the search does not wrap round to
    // the earlier ones.
    if (reached && house->AddInhabitant()) return true;
  }
  return false;
}

}  // namespace

void simCity::GrowHomeless() {
  const i64 now = simGameNow();
  if (now > m_nextHomelessGrowth) {
    m_homeless += static_cast<u32>(std::max(m_params.GrowthHomeLess, 0));
    // Counted from now and not from the missed deadline, so a long gap brings one growth step and
    // no backlog.
    m_nextHomelessGrowth = now + m_params.DelayOfHomeLessGrowth;
  }
  // The cap is rounded up and is at least 1: a share of 0.25 with 50 residents gives 13. An excess
  // shrinks by one per call instead of being cut at once.
  const f64 cap = std::max(std::ceil(static_cast<f64>(m_params.PercentHomeLessMax) * m_residents), 1.0);
  if (static_cast<f64>(m_homeless) > cap) --m_homeless;
}

void simCity::SettleHomeless() {
  const std::vector<simCityHouse*> houses = OperationalHouses();
  if (m_homeless > 0) {
    i32 room = 0;
    // A negative room counts as 0, matching SettleOne, which skips such houses.
    for (simCityHouse* house : houses) room += std::max(house->GetRoomForNewcomers(), 0);
    if (m_residents < kLargeCity) {
      for (i32 attempt = 0; attempt < m_params.NbMigrantEachTurn && room > 0 && m_homeless > 0; ++attempt) {
        // A failed attempt still uses up one of the turn's attempts, so the loop ends even if no
        // house accepts anyone.
        if (!SettleOne(houses, room)) continue;
        --room;
        --m_homeless;
      }
    } else {
      const i32 attempts = static_cast<i32>(m_residents * kAttemptsPerResident);
      for (i32 attempt = 0; attempt < attempts && room > 0; ++attempt) {
        if (!SettleOne(houses, room)) continue;
        --room;
        // In a large city the newcomers may outnumber the homeless: once the count reaches 0, the
        // remaining attempts still fill houses.
        if (m_homeless > 0) --m_homeless;
      }
    }
  }
  for (simCityHouse* house : houses) house->PeriodicStep();
  // Counted after settling and after the periodic steps, so m_residents includes the changes of
  // both.
  CountResidents();
}

void simCity::UpdateEmployment() {
  // The houses hand out their free units first; the employers are refreshed afterwards and so see
  // the new assignments.
  for (simCityHouse* house : OperationalHouses()) house->AssignFreeUnits();
  simCityServices::Get().refreshEmployers();
}

void simCity::LevelUpOneHouse() {
  // Stops at the first house that reports a level step, so list order decides who goes first.
  for (simCityHouse* house : OperationalHouses())
    if (house->LevelStep()) return;
}

void simCity::CheckAllHouseLevels() {
  for (simCityHouse* house : OperationalHouses()) house->LevelStep();
}

void simCity::UpdateHouseNeeds() {
  // Takes every house, not only the operational ones.
  for (simCityHouse* house : Houses()) house->UpdateNeeds();
}

void simCity::TickBlockDelays(i32 days) {
  for (simCityHouse* house : Houses()) house->LowerBlockDelay(days);
  simCityServices::Get().lowerWorkplaceBlockDelays(days);
}

void simCity::ComputeHouseStatistics() {
  i32 sum[3] = {}, maximum[3] = {},
      minimum[3] = {kStatisticMinimumStart, kStatisticMinimumStart, kStatisticMinimumStart};
  u32 standing = 0, n = 0;
  for (const simCityHouse* house : OperationalHouses()) {
    ++n;
    standing += static_cast<u32>(std::max(house->GetStandingValue(), 0));
    const u32 slots[3] = {kFaithSlot, kHealthSlot, kLeisureSlot};
    for (u32 i = 0; i < 3; ++i) {
      // Fractions become rounded percentages: 0.456 gives 46.
      const i32 value = simTruncInt(house->GetReceivedValue(slots[i]) * 100.0 + 0.5);
      sum[i] += value;
      maximum[i] = std::max(maximum[i], value);
      minimum[i] = std::min(minimum[i], value);
    }
  }
  // The nine results lie in three blocks, averages, maxima and minima, each in the order faith,
  // health, leisure; the health maximum is at index 4. With no houses all are 0.
  for (u32 i = 0; i < 3; ++i) {
    m_houseStatistics[i] = n ? sum[i] / static_cast<i32>(n) : 0;
    m_houseStatistics[3 + i] = maximum[i];
    m_houseStatistics[6 + i] = n ? minimum[i] : 0;
  }
  m_averageStanding = n ? static_cast<f32>(standing / n) : 0.f;
}

void simCity::UpdateCityLevel() {
  i32 atLeast[kHouseLevels] = {};
  const std::vector<simCityHouse*> houses = Houses();
  for (const simCityHouse* house : houses) {
    const i32 level = house->GetHouseLevel();
    if (level < 0 || level > kTopCountedLevel) continue;
    // The counts are cumulative: a house of level 3 raises entries 0 to 3.
    for (i32 n = 0; n <= level; ++n) ++atLeast[n];
  }
  // Houses with a level out of range are left out of the counts but still enlarge this share.
  const f64 share = m_variables.m_cityLevelPercentile * static_cast<f64>(houses.size()) / 100.0;
  i32 level = 0;
  for (i32 n = kTopCountedLevel; n >= 0; --n) {
    // With 40 houses and a percentile of 30 the share is 12. If 13 houses reach level 2 and only
    // 12 reach level 3, the city level is 3, one above the highest level that passes. An empty
    // city gives 0.
    if (share < atLeast[n]) {
      level = n + 1;
      break;
    }
  }
  m_cityLevel = level;
  m_variables.UpdateCityLevel(level, false);
}

void simCity::CountResidents() {
  u32 residents = 0;
  for (const simCityHouse* house : Houses()) residents += static_cast<u32>(std::max(house->GetUnits(), 0));
  // Stored in units, not in people; PeopleOf converts for display.
  m_residents = residents;
}

u32 simCity::GetTotalPopulation() const {
  u32 total = 0;
  for (const simCityHouse* house : Houses())
    if (house->IsCityPopulated()) total += static_cast<u32>(std::max(house->GetUnits(), 0));
  return static_cast<u32>(PeopleOf(static_cast<i32>(total)));
}

u32 simCity::CountHousedPopulation() const {
  u32 total = 0;
  for (const simCityHouse* house : Houses())
    if (house->IsCityHoused()) total += static_cast<u32>(std::max(house->GetUnits(), 0));
  return static_cast<u32>(PeopleOf(static_cast<i32>(total)));
}

u32 simCity::CountWorkers() const {
  u32 jobs = 0;
  for (const simCityHouse* house : Houses()) jobs += static_cast<u32>(std::max(house->GetJobsHeld(), 0));
  return static_cast<u32>(PeopleOf(static_cast<i32>(jobs)));
}

u32 simCity::GetResidentsAndSoldiers() const {
  const auto& soldiers = simCityServices::Get().playerTroopUnits;
  // The troop source is optional, and without one only the residents count.
  const u32 units = soldiers ? soldiers() : 0u;
  return units + m_residents;
}

u32 simCity::GetDisplayedPopulation() const {
  // Units are added first and converted once, so soldiers are multiplied by the same factor as
  // residents.
  return static_cast<u32>(PeopleOf(static_cast<i32>(GetResidentsAndSoldiers())));
}

// With a factor of 10, 120 units show as 1200 people; a negative factor counts as 0.
i32 simCity::PeopleOf(i32 units) const { return units * std::max(m_params.FactorPopulation, 0); }

i32 simCity::DisplayedPeople(i32 units) {
  const simCity* city = GetInstance();
  // Works without a city too, falling back on the default factor.
  return city ? city->PeopleOf(units) : units * kDefaultPeoplePerUnit;
}
