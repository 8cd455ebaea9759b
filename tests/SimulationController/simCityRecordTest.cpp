// The city's saved record and "player.ini": both round-trip byte for byte,
// and damaged or forged input is refused with the city left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;

void PutString(std::string& s, const char* text) {
  Put32(s, static_cast<u32>(std::strlen(text) + 1));
  s.append(text, std::strlen(text) + 1);
}

void PutF32(std::string& s, f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  Put32(s, bits);
}

// A city with something in every block.
void Fill(simCity& city, simTimeModule& calendar) {
  city.SetName("Fief");
  city.SetGold(1234.5f);
  city.SetTaxRateIndex(4);
  city.SetMissionId(3, 7);
  city.LockPrototypeDestruction("Cathedral", true);
  city.GetDifficulty()->GetEntry(simDiff::TaxeFactor).SetCustomLevel(0);
  city.GetCatastropheList()->AddRequest("CataWheat", 60);
  city.GetCatastropheList()->AddRequest("CataFish", 40);
  city.GetCatastropheList()->DrawSequence([] { return 7; });
  city.GetVariables()->StartCatastrophe(simCATA_HEALTH, 0.5f, 1000, 80000, "CATA_MSG");
  city.GetVariables()->SetVariationDifficulty(2);
  simTimeModule::Date date;
  date.day = 17;
  date.month = 3;
  date.year = 1461;
  date.dayAccumulator = 77;
  date.secondsInYear = 123.25f;
  calendar.SetDate(date);
}

TEST(simCityRecordTest, ARecordReadsBackToTheSameBytes) {
  simTimeModule calendar(nullptr);
  std::string first;
  {
    simCity city;
    Fill(city, calendar);
    first = TestSupport::SaveRecord(city);
  }
  // The record's head, written by hand: version, the locked set, the keys,
  // the pending values, the mission and the name.
  std::string head;
  Put32(head, 20);
  Put32(head, 1);
  PutString(head, "cathedral");
  PutString(head, "");
  PutString(head, "");
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, 3);
  Put32(head, 7);
  Put32(head, 0);
  PutString(head, "Fief");
  ASSERT_GT(first.size(), head.size());
  EXPECT_EQ(first.substr(0, head.size()), head);
  // The record ends with the gold and the saved value.
  std::string tail;
  PutF32(tail, 1234.5f);
  PutF32(tail, 0.1f);
  EXPECT_EQ(first.substr(first.size() - 8), tail);

  calendar.SetDate(simTimeModule::Date());
  simCity city;
  ASSERT_TRUE(TestSupport::LoadRecord(city, first));
  EXPECT_EQ(TestSupport::SaveRecord(city), first);
  EXPECT_STREQ(city.GetName().GetText(), "Fief");
  EXPECT_FLOAT_EQ(city.GetGold(), 1234.5f);
  EXPECT_EQ(city.GetTaxRateIndex(), 4);
  EXPECT_EQ(calendar.GetDate().day, 17);
  EXPECT_EQ(calendar.GetDate().year, 1461);
  EXPECT_TRUE(city.IsPrototypeDestructionLocked("CATHEDRAL"));
  EXPECT_EQ(city.GetDifficulty()->GetEntry(simDiff::TaxeFactor).GetCustomLevel(), 0);
  EXPECT_EQ(city.GetCatastropheList()->GetSequence().size(), simCityCata::kSequenceLength);
  EXPECT_TRUE(city.GetVariables()->m_catas[simCATA_HEALTH].m_bActive);
  for (u32 slot = 0; slot < simCity::kImpactSlots; ++slot)
    EXPECT_EQ(city.IsRecomputeFlagSet(slot), slot == simCity::kLoadRecomputeFlag) << slot;
}

TEST(simCityRecordTest, AVersionOneRecordRestoresOnlyTheGold) {
  simTimeModule calendar(nullptr);
  simCity city;
  city.SetTaxRateIndex(3);
  std::string v1;
  Put32(v1, 1);
  PutF32(v1, 321.5f);
  PutF32(v1, 0.2f);
  ASSERT_TRUE(TestSupport::LoadRecord(city, v1));
  EXPECT_FLOAT_EQ(city.GetGold(), 321.5f);
  EXPECT_EQ(city.GetTaxRateIndex(), 3);
  EXPECT_EQ(calendar.GetDate().month, simTimeModule::kStartMonth);
}

TEST(simCityRecordTest, DamagedAndForgedRecordsLeaveTheCityAsItWas) {
  simTimeModule calendar(nullptr);
  std::string good;
  {
    simCity source;
    Fill(source, calendar);
    good = TestSupport::SaveRecord(source);
  }
  calendar.SetDate(simTimeModule::Date());
  simCity city;
  city.SetGold(5.f);
  const std::string before = TestSupport::SaveRecord(city);
  auto unchanged = [&] {
    return TestSupport::SaveRecord(city) == before && calendar.GetDate().month == simTimeModule::kStartMonth;
  };

  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(TestSupport::LoadRecord(city, good.substr(0, cut))) << cut;
    ASSERT_TRUE(unchanged()) << cut;
  }
  std::string forged;
  // Versions 0 and 21.
  for (u32 version : {0u, 21u}) {
    forged = good;
    Set32(forged, 0, version);
    EXPECT_FALSE(TestSupport::LoadRecord(city, forged));
  }
  // A locked-prototype count past the end.
  forged = good;
  Set32(forged, 4, 0xFFFFFFF0u);
  EXPECT_FALSE(TestSupport::LoadRecord(city, forged));
  // A tax rate outside the five of "taxe.ini": it sits before the homeless,
  // their growth time, the date (28 bytes) and the gold.
  forged = good;
  Set32(forged, good.size() - 8 - 28 - 12 - 4, 9);
  EXPECT_FALSE(TestSupport::LoadRecord(city, forged));
  EXPECT_TRUE(unchanged());
}

TEST(simCityRecordTest, AbsurdCatastrophesLoadAndRunWithoutHarm) {
  genModuleChrono clock(nullptr);
  simTimeModule calendar(nullptr);
  std::string bytes;
  {
    simCity source;
    for (u32 k = 0; k < simCATA_COUNT; ++k) {
      simCatastrophe& c = source.GetVariables()->m_catas[k];
      c.m_bActive = true;
      c.m_maximum = k % 2 ? NAN : 1e30f;
      c.m_start = k % 3 ? INT64_MIN : 5;
      c.m_fullStrength = 5;
      c.m_declineTime = 4;
      c.m_end = k % 4 ? INT64_MAX : 5;
    }
    bytes = TestSupport::SaveRecord(source);
  }
  simCity city;
  ASSERT_TRUE(TestSupport::LoadRecord(city, bytes));
  for (i64 now : {i64{-1}, i64{5}, i64{6}, i64{1} << 60}) {
    clock.SetGameTime(now);
    city.GetVariables()->Update();
  }
  SUCCEED();
}

// ---- player.ini ----------------------------------------------------------------------------

class simPlayerFileTest : public ::testing::Test {
 protected:
  TempFolder m_folder;
  CurrentFolder m_current{m_folder.Path()};
};

// The file the table writes, built by hand: every entry at version 1 with
// its switch and level, in the saved order (factors, then switches).
std::string PlayerFile(const simDifficultyTable& table, i32 level) {
  std::string s;
  Put32(s, 0);
  s.push_back(0);
  Put32(s, static_cast<u32>(level));
  for (u32 k = 0; k < simDifficultyTable::kEntryCount; ++k) {
    const simDifficulty& e = table.GetEntry(static_cast<simDiff>(table.GetSavedOrder(k)));
    Put32(s, 1);
    s.push_back(static_cast<char>(e.GetCustomSwitch()));
    Put32(s, static_cast<u32>(e.GetCustomLevel()));
  }
  return s;
}

TEST_F(simPlayerFileTest, TheLevelIsWrittenAndReadExactly) {
  simCity city;
  simDifficultyTable& table = *city.GetDifficulty();
  table.GetEntry(simDiff::UpsetDelayFactor).SetCustomLevel(2);
  table.GetEntry(simDiffCataPossible(simCATA_FISH)).SetCustomSwitch(0);
  table.SetLevel(simDIFFICULTY_CUSTOM);
  EXPECT_EQ(ReadFile("player.ini"), PlayerFile(table, simDIFFICULTY_CUSTOM));
  // The saved order: the first switch follows the 27 factors.
  EXPECT_EQ(table.GetSavedOrder(27), static_cast<u32>(simDiff::FatherHelpPossible));

  simCity other;
  EXPECT_EQ(other.GetDifficulty()->GetLevel(), simDIFFICULTY_CUSTOM);
  EXPECT_EQ(other.GetDifficulty()->GetEntry(simDiff::UpsetDelayFactor).GetCustomLevel(), 2);
  EXPECT_FALSE(other.GetDifficulty()->IsAllowed(simDiffCataPossible(simCATA_FISH)));
  EXPECT_TRUE(other.GetDifficulty()->IsAllowed(simDiffCataPossible(simCATA_WHEAT)));
}

TEST_F(simPlayerFileTest, OldEntriesMainScreenAndBrokenFiles) {
  simCity city;
  simDifficultyTable& table = *city.GetDifficulty();
  // An entry of version 0 carries its level only.
  std::string file;
  Put32(file, 0);
  file.push_back(0);
  Put32(file, 3);
  for (u32 k = 0; k < simDifficultyTable::kEntryCount; ++k) {
    Put32(file, 0);
    Put32(file, k == 0 ? 2 : 1);
  }
  WriteFile("player.ini", file);
  table.LoadPlayerFile();
  EXPECT_EQ(table.GetLevel(), 3);
  EXPECT_EQ(table.GetEntry(static_cast<simDiff>(table.GetSavedOrder(0))).GetCustomLevel(), 2);

  const struct {
    const char* what;
    std::string bytes;
  } broken[] = {
      {"main screen shown", std::string("\0\0\0\0\1\2\0\0\0", 9)},
      {"truncated", file.substr(0, file.size() - 2)},
      {"level 7", std::string("\0\0\0\0\0\7\0\0\0", 9) + file.substr(9)},
      {"an entry at level 5", file.substr(0, 13) + std::string("\0\0\0\0\5\0\0\0", 8) + file.substr(21)},
      {"empty", ""},
  };
  for (const auto& b : broken) {
    WriteFile("player.ini", b.bytes);
    table.LoadPlayerFile();
    EXPECT_EQ(table.GetLevel(), 3) << b.what;
    EXPECT_EQ(table.GetEntry(static_cast<simDiff>(table.GetSavedOrder(0))).GetCustomLevel(), 2) << b.what;
  }
  // A FIFO of that name is no file: reading it neither waits for a writer
  // nor changes the level.
  std::remove("player.ini");
  ASSERT_EQ(mkfifo("player.ini", 0600), 0);
  table.LoadPlayerFile();
  EXPECT_EQ(table.GetLevel(), 3);
}

TEST(simDifficultyTest, LevelsCustomLevelsAndMissingFactors) {
  simDifficultyTable table;
  krINI ini;
  ini.LoadFromText(krString("[TaxeFactor]\nMEDIUM = 1.5\nHARD = 2\n[UpsetPossible]\nEASY = 0\n"), false);
  table.ReadIniFrom(ini);
  EXPECT_FLOAT_EQ(table.GetFactor(simDiff::TaxeFactor), 1.5f);
  // A factor that the file lacks counts as 1, not 999999.
  EXPECT_FLOAT_EQ(table.GetEntry(simDiff::TaxeFactor).GetLevelValue(simDIFFICULTY_EASY), 1.f);
  EXPECT_FLOAT_EQ(table.GetFactor(simDiff::EnemyQuantityFactor), 1.f);
  EXPECT_TRUE(table.IsAllowed(simDiff::UpsetPossible));
  EXPECT_FALSE(table.IsAllowed(simDiff::TaxeFactor));

  // At the custom level each entry answers at its own level, each switch by its own choice.
  table.GetEntry(simDiff::TaxeFactor).SetCustomLevel(simDIFFICULTY_HARD);
  table.GetEntry(simDiff::UpsetPossible).SetCustomSwitch(0);
  TempFolder folder;
  CurrentFolder current(folder.Path());
  table.SetLevel(simDIFFICULTY_CUSTOM);
  EXPECT_FLOAT_EQ(table.GetFactor(simDiff::TaxeFactor), 2.f);
  EXPECT_FALSE(table.IsAllowed(simDiff::UpsetPossible));
  table.SetAllCustomLevels(simDIFFICULTY_EASY);
  EXPECT_FLOAT_EQ(table.GetFactor(simDiff::TaxeFactor), 1.f);
  table.SetLevel(simDIFFICULTY_EASY);
  EXPECT_FALSE(table.IsAllowed(simDiff::UpsetPossible));
}

}  // namespace
