// The city's monthly history: the ring of samples, the month's counters and
// lists, the census, and its entry read and written in every version.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"

namespace {

// The check here is EXPECT, not ASSERT, because an ASSERT can only stand in a function that
// returns void. The size is passed along with the pointer, so zero bytes inside the entry are
// kept.
std::string Write(simHistoric& history) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(history.m_bSerializeSituation(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Hands back the entry's own verdict instead of checking it, so a test can expect a refusal as
// well as a success.
bool Read(simHistoric& history, const std::string& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return history.m_bSerializeSituation(&in);
}

// Little-endian words of a hand-made entry.
struct Bytes {
  std::string s;
  Bytes& U32(u32 v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Bytes& F32(f32 v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  // The length counts the closing zero: "Mill" is written as 5, four letters and a zero, 9 bytes
  // in all.
  Bytes& Text(const char* text) {
    const std::string t(text);
    U32(static_cast<u32>(t.size() + 1));
    s.append(t);
    s.push_back('\0');
    return *this;
  }
  // Only the first sample carries a value. A full series of 60 takes 4 + 240 = 244 bytes, which
  // the offsets in the forged entries rely on.
  Bytes& Series(u32 count, f32 first) {
    U32(count);
    for (u32 i = 0; i < count; ++i) F32(i == 0 ? first : 0.f);
    return *this;
  }
};

// A hand-made entry of the version: one sample in each series (of the count
// given), the pairs, one construction record and no action or cost.
std::string OldEntry(u32 version, u32 seriesCount) {
  // The field order is the format itself. Version 4 puts the soldiers' series in front, version 3
  // adds the troop upkeep (11) before the estimate (22), and versions 1 and 2 begin with the
  // estimate.
  Bytes b;
  b.U32(version);
  if (version >= 4) b.Series(seriesCount, 7.f);
  if (version >= 3) b.U32(11).U32(22).U32(33);
  if (version == 1 || version == 2) b.U32(22).U32(33);
  // The first samples run from 1 to 7, so a series read from the wrong place shows a wrong number.
  // The homeless come last and hold 7.
  for (u32 i = 0; i < 7; ++i) b.Series(seriesCount, static_cast<f32>(i + 1));
  b.U32(1).U32(5);                        // cursor, last month
  for (u32 i = 2; i < 20; ++i) b.U32(i);  // the other nine pairs
  b.U32(1).Text("Mill").U32(40);
  // Version 1 records have no position, so a reader that expected one would take the following
  // counts for coordinates.
  if (version >= 2) b.F32(1.f).F32(2.f).F32(3.f);
  return b.U32(0).U32(0).s;
}

class simHistoricTest : public ::testing::Test {
 protected:
  void SetUp() override { m_calendar.SetDate(simTimeModule::Date()); }
  // The upkeep lookups are set in a service reached through a global Get(), so they would outlast
  // the test that set them.
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
  void NextMonth() {
    simTimeModule::Date date = m_calendar.GetDate();
    // Months count from 0, so reaching kMonthsInYear means the first month of the next year.
    if (++date.month == simTimeModule::kMonthsInYear) date.month = 0, ++date.year;
    m_calendar.SetDate(date);
  }

  // Declared before the history, so it is built first and destroyed last. The history is never
  // handed the calendar or the city, yet its samples follow both.
  simTimeModule m_calendar{nullptr};
  simHistoric m_history{nullptr};
};

TEST_F(simHistoricTest, TheRingTakesOneSampleAMonthAndWrapsAfterSixty) {
  EXPECT_FALSE(m_history.IsPopulationFalling());
  simCity city;
  for (int i = 0; i < 61; ++i) {
    // Gold equals the number of the month, so each slot later tells which sample it holds.
    city.SetGold(static_cast<f32>(i + 1));
    NextMonth();
    m_history.SampleMonth();
    m_history.SampleMonth();  // the same month: no second sample
  }
  // Samples 1 to 60 fill slots 0 to 59, and the 61st overwrites slot 0 and leaves the cursor at 1.
  // Had the repeated calls counted, 122 samples would leave it at 2.
  EXPECT_EQ(m_history.GetCursor(), 1u);
  EXPECT_FLOAT_EQ(m_history.GetSample(simHistoric::kGold, 0), 61.f);
  EXPECT_FLOAT_EQ(m_history.GetSample(simHistoric::kGold, 1), 2.f);
  EXPECT_FLOAT_EQ(m_history.GetSample(simHistoric::kGold, 59), 60.f);
}

TEST_F(simHistoricTest, CountersRollAndListsSortLargestFirst) {
  m_history.AddTaxes(30);
  m_history.AddTaxes(12);
  // Rolling closes the month: the sum 30 + 12 becomes both last month's figure and the census
  // figure.
  m_history.RollTaxes();
  EXPECT_EQ(m_history.GetLastTaxes(), 42);
  EXPECT_EQ(m_history.GetCensusTaxes(), 42);
  m_history.AddUpkeep(9);
  m_history.RollUpkeep();
  EXPECT_EQ(m_history.GetLastUpkeep(), 9);
  EXPECT_EQ(m_history.GetCostEstimate(), 9);
  m_history.SetMonthGold(100);
  m_history.SetMonthGold(150);
  EXPECT_EQ(m_history.GetPreviousMonthGold(), 100);

  const f32 at[3] = {1.f, 2.f, 3.f};
  // The amount 0 leaves no record, and the others are read back by size, not in the order they
  // were added.
  for (i32 amount : {5, 0, 50, 20}) m_history.AddConstructionRecord("House", amount, at);
  simHistoric::Record r;
  std::vector<i32> amounts;
  for (u32 i = 0; m_history.GetConstructionRecord(i, r); ++i) amounts.push_back(r.amount);
  EXPECT_EQ(amounts, (std::vector<i32>{50, 20, 5}));

  simCityServices::Get().prototypeUpkeepCost.Set(&TestSupport::kServiceOwner, [](const char* name) {
    return std::string(name) == "Well" ? 0.f : std::string(name) == "Church" ? 7.9f : 2.f;
  });
  // An entity without upkeep gets no entry at all, not an entry with a total of 0.
  m_history.CountCostEntity("Well");
  EXPECT_EQ(m_history.GetCostCount(), 0u);
  // Names match whatever their case, so the three mills share one entry with a total of 6. The
  // church's 7.9 is cut to 7.
  for (const char* name : {"Mill", "Church", "MILL", "mill"}) m_history.CountCostEntity(name);
  simHistoric::CostEntry e;
  i32 total = 0;
  ASSERT_TRUE(m_history.GetCostEntry(0, e, total));
  EXPECT_STREQ(e.name.GetText(), "Church");  // 7 beats 3 x 2
  EXPECT_EQ(total, 7);
  ASSERT_TRUE(m_history.GetCostEntry(1, e, total));
  EXPECT_EQ(e.count, 3);
  EXPECT_FALSE(m_history.GetCostEntry(2, e, total));
}

// The list stays in the order a stable sort after every count gives (the
// largest total first, ties in the order they were first counted), with
// many ties and negative upkeeps (a total that falls).
TEST_F(simHistoricTest, TheUpkeepListKeepsTheStableLargestFirstOrder) {
  // Static, because the lookup stays in the service until TearDown, after this function's locals
  // are gone.
  static const std::map<std::string, f32> kCosts = {{"a", 3.f}, {"b", 2.f}, {"c", 6.f}, {"d", -4.f},
                                                    {"e", 1.f}, {"f", 3.f}, {"g", -5.f}};
  simCityServices::Get().prototypeUpkeepCost.Set(&TestSupport::kServiceOwner,
                                                 [](const char* name) { return kCosts.at(name); });
  struct Entry {
    std::string name;
    i64 count, unit;
  };
  std::vector<Entry> model;
  // A fixed seed makes a failing step repeat exactly.
  u32 seed = 5;
  for (int step = 0; step < 400; ++step) {
    seed = seed * 1103515245u + 12345u;
    auto it = kCosts.begin();
    // The index comes from the upper bits, since the low bits of such a generator repeat after a
    // short period.
    std::advance(it, (seed >> 16) % kCosts.size());
    m_history.CountCostEntity(it->first.c_str());
    auto found = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.name == it->first; });
    if (found == model.end())
      model.push_back({it->first, 1, static_cast<i64>(it->second)});
    else
      ++found->count;
    // Sorting after every count matters for ties. With c at 6 and b at 4, b's third count also
    // gives 6, and b stays behind c.
    std::stable_sort(model.begin(), model.end(),
                     [](const Entry& x, const Entry& y) { return x.count * x.unit > y.count * y.unit; });
    ASSERT_EQ(m_history.GetCostCount(), model.size()) << step;
    for (u32 i = 0; i < model.size(); ++i) {
      simHistoric::CostEntry e;
      i32 total = 0;
      ASSERT_TRUE(m_history.GetCostEntry(i, e, total));
      ASSERT_EQ(e.name.GetText(), model[i].name) << "step " << step << ", place " << i;
    }
  }
}

TEST_F(simHistoricTest, TheEntryRoundTripsByteForByte) {
  simCity city;
  city.SetGold(321.f);
  NextMonth();
  m_history.SampleMonth();
  m_history.AddTaxes(4);
  const f32 at[3] = {1.f, 2.f, 3.f};
  m_history.AddActionRecord("Bell", 12, at);
  simCityServices::Get().prototypeUpkeepCost.Set(&TestSupport::kServiceOwner, [](const char*) { return 3.f; });
  m_history.CountCostEntity("Mill");
  const std::string bytes = Write(m_history);
  simHistoric again(nullptr);
  ASSERT_TRUE(Read(again, bytes));
  // Equal bytes cover every field that is written, but not one that is left out, so the gold
  // sample is checked separately.
  EXPECT_EQ(Write(again), bytes);
  EXPECT_FLOAT_EQ(again.GetSample(simHistoric::kGold, 0), 321.f);
}

TEST_F(simHistoricTest, OlderVersionsReadTheirOwnFields) {
  struct Case {
    u32 version;
    i32 troopUpkeep, estimate;
    f32 positionY;
    f32 soldiers;
  };
  for (const Case& c : {Case{1, 0, 22, 0.f, 0.f}, Case{2, 0, 22, 2.f, 0.f}, Case{4, 11, 22, 2.f, 7.f}}) {
    // Names the version in any failure, as the three cases share the same checks.
    SCOPED_TRACE(c.version);
    simHistoric history(nullptr);
    ASSERT_TRUE(Read(history, OldEntry(c.version, simHistoric::kSamples)));
    EXPECT_EQ(history.GetTroopUpkeep(), c.troopUpkeep);
    EXPECT_EQ(history.GetCostEstimate(), c.estimate);
    EXPECT_FLOAT_EQ(history.GetSample(simHistoric::kSoldiers, 0), c.soldiers);
    EXPECT_FLOAT_EQ(history.GetSample(simHistoric::kHomeless, 0), 7.f);
    simHistoric::Record r;
    ASSERT_TRUE(history.GetConstructionRecord(0, r));
    EXPECT_EQ(r.amount, 40);
    EXPECT_FLOAT_EQ(r.position[1], c.positionY);
  }
}

TEST_F(simHistoricTest, ForgedEntriesAreRefusedOrBounded) {
  simCity city;
  m_history.AddTaxes(77);
  // A version from the future, a series longer than the entry, a truncation.
  std::string longSeries = OldEntry(4, simHistoric::kSamples);
  // Bytes 4 to 7 hold the count of the first series, right after the version. Its 60 becomes
  // 0x7F0000FF, far more samples than the entry has bytes for.
  longSeries[4] = '\xFF';
  longSeries[7] = '\x7F';
  // The cut at 300 falls inside the first of the seven series, which begins at byte 260, so the
  // reader has already taken good fields when it fails.
  for (const std::string& bad : {Bytes().U32(5).s, longSeries, OldEntry(4, simHistoric::kSamples).substr(0, 300)}) {
    EXPECT_FALSE(Read(m_history, bad));
    m_history.RollTaxes();
    EXPECT_EQ(m_history.GetLastTaxes(), 77);  // the history was kept
    // Rolling emptied the running counter, so it is filled again for the next bad entry.
    m_history.AddTaxes(77);
  }
  // Short series: sampling past their end grows them to the ring.
  ASSERT_TRUE(Read(m_history, OldEntry(4, 2)));
  // The entry's cursor is 1, so three samples go to slots 1, 2 and 3, the last two beyond a series
  // of two.
  for (int i = 0; i < 3; ++i) {
    NextMonth();
    m_history.SampleMonth();
  }
  EXPECT_EQ(m_history.GetSeriesSize(simHistoric::kGold), simHistoric::kSamples);
  EXPECT_FALSE(m_history.IsPopulationFalling());
  // A cursor past the ring is brought back into it.
  std::string cursor = OldEntry(4, simHistoric::kSamples);
  // Skips the version, the soldiers' series, three words and seven series: 260 + 1708 = 1968, the
  // low byte of the cursor.
  const size_t at = 4 + 4 + 4 * 60 + 12 + 7 * (4 + 4 * 60);
  cursor[at] = '\x7B';  // 123
  ASSERT_TRUE(Read(m_history, cursor));
  EXPECT_EQ(m_history.GetCursor(), 123u % simHistoric::kSamples);
}

}  // namespace
