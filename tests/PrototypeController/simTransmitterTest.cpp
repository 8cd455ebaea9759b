// The prototypes' simulation records: what a transmitter emits, read from
// its INI file, listed for the panel and kept in the prototype cache; the
// simulation parameters of receptor buildings and their cache record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/krIniEditable.h"
#include "Core/krStreamBin.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/simEntitySimParamsEx.h"
#include "PrototypeController/simTransmitter.h"
#include "proTestSupport.h"

namespace {

f32 RealAt(const std::string& bytes, size_t at) {
  f32 value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

struct FixedStrength : simCatastropheStrength {
  f32 GetStrength() const override { return 0.25f; }
};

// The bytes of a transmitter record without food calendar and conditions.
constexpr size_t kBareTransmitterBytes = 254;
// The common simulation parameters' record.
constexpr size_t kSimParamsBytes = 116;

}  // namespace

class simTransmitterTest : public proScratchTest {
 protected:
  void Read(simTransmitter& t, const std::string& text) {
    krINI ini;
    Parse(ini, text);
    EXPECT_TRUE(t.ReadIni(ini));
  }
};

TEST_F(simTransmitterTest, FlagsFollowTheirAmounts) {
  struct Case {
    const char* text;
    u8 simTransmitter::*flag;
    u8 expected;
  };
  const Case cases[] = {
      {"[SIM]\nWaterImpact=-0.5\n", &simTransmitter::m_bEmitsWater, 0},  // water needs a positive amount
      {"[SIM]\nWaterImpact=0.5\n", &simTransmitter::m_bEmitsWater, 1},
      {"[SIM]\nFaithImpact=-0.5\n", &simTransmitter::m_bEmitsFaith, 1},
      {"[SIM]\nSafetyImpactWithTroops=0.2\n", &simTransmitter::m_bEmitsSafety, 1},
      {"[SIM]\nDefensiveObstacleImpact=-1\n", &simTransmitter::m_bObstacle, 0},
      {"[SIM]\nFoodSupply=3\n", &simTransmitter::m_bSuppliesFood, 1},
      {"[SIM]\nFoodSupply=3\nEmitFood=1\n", &simTransmitter::m_bProducesFood, 0},  // only a calendar sets it
      {"[SIM]\nEmitFaith=1\n", &simTransmitter::m_bEmitsFaith, 0},                 // flags are never read
  };
  for (const Case& c : cases) {
    simTransmitter t;
    Read(t, c.text);
    EXPECT_EQ(t.*(c.flag), c.expected) << c.text;
  }
}

TEST_F(simTransmitterTest, TechnologyConditionsAndDefaults) {
  simTransmitter t;
  Read(t,
       "[SIM]\nTechnology=300.7\nSafetyImpactRangeMax=9\nSafetyImpactRangeMin=4\n"
       "[CONDITIONS]\nBuilding1=mill\nBuilding1Level=2\nBuilding3=farm\n");
  EXPECT_EQ(t.m_technology, 44);  // 300, low 8 bits
  EXPECT_EQ(t.m_safetyMax, 9.f);
  EXPECT_EQ(t.m_safetyMin, 4.f);
  EXPECT_EQ(t.m_artilleryPercentKill, 10.f);
  EXPECT_EQ(t.m_valid, 1);
  ASSERT_EQ(t.m_conditionNames.size(), 1u);  // none for n = 2 ends the list
  EXPECT_EQ(t.m_conditionCounts, (krVector<i32>{1}));
  EXPECT_EQ(t.m_conditionLevels, (krVector<i32>{2}));
  // A second read replaces the values and extends the lists.
  Read(t, "[SIM]\nTechnology=3\n[CONDITIONS]\nBuilding1=well\nBuilding1Nb=4\n");
  EXPECT_EQ(t.m_technology, 3);
  EXPECT_EQ(t.m_conditionNames.size(), 2u);
  EXPECT_EQ(t.m_conditionCounts, (krVector<i32>{1, 4}));
  EXPECT_EQ(t.GetWhole("Technology"), 3);
  // Whatever real the file holds, its truncation's low 8 bits.
  const std::pair<const char*, i32> technologies[] = {
      {"-300.7", 212}, {"1e30", 0}, {"-1e30", 0}, {"nan", 0}, {"4294967040", 0}};
  for (const auto& [text, expected] : technologies) {
    simTransmitter odd;
    Read(odd, std::string("[SIM]\nTechnology=") + text + "\n");
    EXPECT_EQ(odd.m_technology, expected) << text;
  }
  EXPECT_EQ(t.GetReal("Technology"), 0.f);  // not a real
  EXPECT_EQ(t.GetReal("NoSuchKey"), 0.f);
}

TEST_F(simTransmitterTest, FoodCalendar) {
  simTransmitter t;
  Read(t, "[FOOD]\n01_Month=0\n");
  ASSERT_NE(t.GetFoodCalendar(), nullptr);
  EXPECT_EQ(t.GetFoodCalendar()->m_maximum, 0.f);
  EXPECT_EQ(t.GetFoodCalendar()->m_maximumMonth, 0);
  EXPECT_EQ(t.m_bProducesFood, 0);

  Read(t, "[FOOD]\n03_Month=7\n07_Month=7\n05_Month=2\n");
  EXPECT_EQ(t.GetFoodCalendar()->m_maximumMonth, 2);  // March wins the tie
  EXPECT_EQ(t.GetFoodCalendar()->m_values[4], 2.f);
  EXPECT_EQ(t.m_bProducesFood, 1);
  // A read without [FOOD] keeps the calendar, and with it the flag.
  Read(t, "[SIM]\nFoodSupply=1\n");
  ASSERT_NE(t.GetFoodCalendar(), nullptr);
  EXPECT_EQ(t.m_bProducesFood, 1);
}

TEST_F(simTransmitterTest, ImpactListsAndDebugText) {
  simTransmitter t;
  Read(t,
       "[SIM]\nFaithImpact=0.5\nFaithImpactRangeMax=2500\nTradeImpact=1\nSafetyImpactWithTroops=0.2\n"
       "SafetyImpactRangeMax=999\nHealthImpact=-0.25\nHealthImpactRangeMax=150\n[FOOD]\n02_Month=1\n");
  krVector<u32> kinds{9}, values, ranges;
  krVector<krString> names;
  t.GetImpactLists(kinds, values, ranges, names);
  // Appended after what the lists held; trade and food are not listed.
  EXPECT_EQ(kinds, (krVector<u32>{9, simIMPACT_FAITH, simIMPACT_SAFETY, simIMPACT_HEALTH}));
  EXPECT_EQ(values, (krVector<u32>{50, 100, static_cast<u32>(-25)}));
  EXPECT_EQ(ranges, (krVector<u32>{25, 9, 1}));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[1].GetText(), "SAFETY");
  // Figures beyond 32 bits stop at its ends.
  simTransmitter huge;
  Read(huge, "[SIM]\nFaithImpact=1e30\nFaithImpactRangeMax=-1e38\n");
  krVector<u32> hugeKinds, hugeValues, hugeRanges;
  krVector<krString> hugeNames;
  huge.GetImpactLists(hugeKinds, hugeValues, hugeRanges, hugeNames);
  EXPECT_EQ(hugeValues, (krVector<u32>{2147483520u}));
  EXPECT_EQ(hugeRanges, (krVector<u32>{static_cast<u32>(-2147483520)}));
  krString text("x");
  t.AppendDebugText(text);
  EXPECT_STREQ(text.GetText(), "xFaith  Trade  Safety  Food  Health");
}

// The record's layout: fixed fields at their offsets, the calendar only
// when there is one, the lists at the end; a second write of what was read
// gives the same bytes, and the catastrophe links are not kept.
TEST_F(simTransmitterTest, CacheRecordRoundTrips) {
  simTransmitter bare;
  const std::string bareBytes = TestSupport::SaveRecord(bare);
  ASSERT_EQ(bareBytes.size(), kBareTransmitterBytes);
  EXPECT_EQ(bareBytes[16], 0);  // no calendar
  EXPECT_EQ(bareBytes[17], 1);  // valid
  // The artillery kill share sits before the supplies-food byte and the
  // three empty lists.
  EXPECT_EQ(RealAt(bareBytes, kBareTransmitterBytes - 12 - 1 - 4), 10.f);

  simTransmitter t;
  Read(t,
       "[SIM]\nUpkeepCost=12.5\nFaithImpact=0.5\nSafetyImpactWithTroops=0.2\nTechnology=7\nDelayToShoot=3\n"
       "EfficacityShoot=4\nAttackTarget=2\nLootTargetFood=9\nDefensiveFireHeight=80\n"
       "[CONDITIONS]\nBuilding1=mill\nBuilding1Nb=2\n[FOOD]\n06_Month=5\n");
  t.m_defensiveFireReserved = 1;
  FixedStrength strength;
  t.SetCatastrophe(&strength);
  t.SetLeisureCatastrophe(&strength);
  EXPECT_EQ(t.GetCatastropheStrength(), 0.25f);
  simTransmitter again;
  again.SetCatastrophe(&strength);
  const auto [bytes, back] = TestSupport::RoundTrip(t, again);
  EXPECT_EQ(RealAt(bytes, 17 + 60 + 1), 12.5f);  // after the calendar and the valid byte
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(again.GetCatastropheStrength(), 0.f);
  EXPECT_EQ(again.GetLeisureCatastropheStrength(), 0.f);
  EXPECT_EQ(again.m_lootTargetFood, 9);
  EXPECT_EQ(again.m_defensiveFireReserved, 1);
  EXPECT_EQ(again.m_bProducesFood, 1);
  ASSERT_NE(again.GetFoodCalendar(), nullptr);
  EXPECT_EQ(again.GetFoodCalendar()->m_maximumMonth, 5);
  EXPECT_EQ(again.m_conditionCounts, (krVector<i32>{2}));
  // A record without calendar drops the one the reader held.
  ASSERT_TRUE(TestSupport::LoadRecord(again, bareBytes));
  EXPECT_EQ(again.GetFoodCalendar(), nullptr);
}

TEST_F(simTransmitterTest, CutAndForgedRecordsAreRefused) {
  simTransmitter t;
  Read(t, "[CONDITIONS]\nBuilding1=mill\n");
  const std::string bytes = TestSupport::SaveRecord(t);
  for (size_t cut : {size_t{0}, size_t{16}, size_t{100}, bytes.size() - 1}) {
    simTransmitter part;
    EXPECT_FALSE(TestSupport::LoadRecord(part, bytes.substr(0, cut))) << cut;
  }
  // The name count is the first word of the lists.
  std::string forged = bytes;
  TestSupport::Set32(forged, kBareTransmitterBytes - 12, 0xFFFFFFFFu);
  simTransmitter hostile;
  EXPECT_FALSE(TestSupport::LoadRecord(hostile, forged));
  EXPECT_TRUE(hostile.m_conditionNames.empty());
}

TEST_F(simTransmitterTest, WriteIniGivesBackWhatItRead) {
  WriteData("t.ini", "[SIM]\nUpkeepCost=3\n");
  simTransmitter t;
  Read(t, "[SIM]\nUpkeepCost=4.5\nSafetySquadNumber=6\nSafetyImpactWithTroops=0.3\nTechnology=300\n");
  {
    krIniEditable editable;
    ASSERT_TRUE(editable.Load(DataPath("t.ini").c_str()));
    t.WriteIni(editable);
    ASSERT_TRUE(editable.Save());
  }
  krINI ini;
  ASSERT_TRUE(ini.Load(DataPath("t.ini").c_str()));
  simTransmitter again;
  again.ReadIni(ini);
  EXPECT_EQ(again.m_upkeepCost, 4.5f);
  EXPECT_EQ(again.m_safetySquads, 6);
  EXPECT_EQ(again.m_safetyWithTroops, 0.3f);
  EXPECT_EQ(again.m_technology, 44);
  std::ifstream file(m_root / "Data/t.ini");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().find("Emit"), std::string::npos);  // derived flags are not written
}

class simEntitySimParamsTest : public proScratchTest {};

TEST_F(simEntitySimParamsTest, ReceptorValuesLowBytesAndTheCommonRecord) {
  krINI ini;
  Parse(ini,
        "[SIM]\nFirePropagTime=-5\nSurface=12.5\nCapacity=300\nWatcher=1\nWatchRangeMax=7\n"
        "[INVASION]\nMoveCost=300\nAttackValue=2\n");
  simEntitySimParamsEx params;
  ASSERT_TRUE(params.ReadIni(ini));
  EXPECT_EQ(params.m_moveCost, 44);
  EXPECT_EQ(params.m_capacity, 44);
  EXPECT_EQ(params.m_firePropagTime, -5);
  EXPECT_EQ(params.m_waterLevelDegradation1, 100.f);  // the INI default, not the constructed 50
  EXPECT_EQ(params.m_watchDirection, 1.57f);

  const std::string bytes = TestSupport::SaveRecord(static_cast<simEntitySimParams&>(params));
  ASSERT_EQ(bytes.size(), kSimParamsBytes);
  i64 time;
  std::memcpy(&time, bytes.data() + 4 + 1 + 32, 8);
  EXPECT_EQ(time, -5);
  EXPECT_EQ(static_cast<u8>(bytes[4 + 1 + 32 + 8 + 24]), 44);  // the move cost
  simEntitySimParams common;
  ASSERT_TRUE(TestSupport::LoadRecord(common, bytes));
  EXPECT_EQ(common.m_attackValue, 2.f);
  EXPECT_EQ(common.m_bWatcher, 1);
  EXPECT_EQ(common.m_watchRangeMax, 7.f);
  EXPECT_EQ(TestSupport::SaveRecord(common), bytes);
  EXPECT_FALSE(TestSupport::LoadRecord(common, bytes.substr(0, kSimParamsBytes - 1)));
}

// A receptor read back from the prototype cache keeps its surface, so a
// granary restored from the cache has its capacity.
TEST_F(simEntitySimParamsTest, AReceptorKeepsItsSurfaceThroughTheCache) {
  const auto cached = [](proBuildingPrototype& b, proBuildingPrototype& again) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    b.Serialize(out);
    krStreamBin in;
    in.SetData(out.GetData(), out.GetSize());
    in.SetSerializeMode(krSERIALIZE_LOAD);
    return again.Serialize(in) && in.Tell() == out.GetSize();
  };
  krINI ini;
  Parse(ini,
        "[SIM]\nType#TYPE=ENUM receptor "
        "transmitter\nType=RECEPTOR\nSurface=40\nCapacity=8\nOwnSecurityImpact=0.5\nBeginFireRisk=0.1\n");
  proBuildingPrototype granary;
  granary.ReadIni(ini);
  ASSERT_NE(granary.GetReceptorValues(), nullptr);
  proBuildingPrototype again;
  ASSERT_TRUE(cached(granary, again));
  ASSERT_NE(again.GetReceptorValues(), nullptr);
  EXPECT_EQ(again.GetReceptorValues()->m_surface, 40.f);
  EXPECT_EQ(again.GetReceptorValues()->m_capacity, 8);
  EXPECT_EQ(again.GetReceptorValues()->m_ownSecurityImpact, 0.5f);
  EXPECT_EQ(again.m_pReceptor->m_beginFireRisk, 0.1f);

  // A building that is no receptor has no record, and a re-read drops one.
  krINI other;
  Parse(other, "[SIM]\nType#TYPE=ENUM receptor transmitter\nType=transmitter\n");
  granary.ReadIni(other);
  EXPECT_EQ(granary.m_pReceptor, nullptr);
  proBuildingPrototype plain;
  ASSERT_TRUE(cached(granary, plain));
  EXPECT_EQ(plain.m_pReceptor, nullptr);
}
