// The enemy table read from an INI text (defaults from the DEFAULT section,
// scaled keys, the first section of a name winning) and the troop parameter
// record: objective names, pillage types and its saved forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proObjective.h"
#include "TestSupport.h"

namespace proEnemyTestLocal {

void LoadTable(proEnemy& table, const char* text) {
  krINI ini;
  ini.LoadFromText(krString(text), true);
  table.LoadFrom(ini);
}

constexpr const char* kEnemyIni =
    "[DEFAULT]\n"
    "Speed=1.5\nEscape=0.25\nHumanResource=7\nMaxUnit=40\nRangeMin=300.9\nRangeMax=900\n"
    "Bowman=1\nCanUseLadder=1\nDetectArtilleryRange=12\nBoatSpeed=3\n"
    "[German]\n"
    "Speed=2.5\nHumanResource=12\nObjectif=food\nBelier=1\nHorses=3\nArtillery=Catapult\n"
    "[THIEVES]\n"
    "Objectif=DestroyBuildingX\nMaxUnit=9\nCanUseLadder=0\n";

TEST(proEnemyTest, TypesTakeTheirDefaultsFromTheDefaultSection) {
  proEnemy table;
  LoadTable(table, kEnemyIni);
  ASSERT_EQ(table.GetTypeCount(), 2u);
  ASSERT_NE(table.GetDefaultType(), nullptr);
  EXPECT_EQ(table.FindEnemyType("DEFAULT"), nullptr);

  const proEnemyType* german = table.FindEnemyType("GERMAN");
  ASSERT_NE(german, nullptr);
  const proObjective& g = german->m_params;
  EXPECT_FLOAT_EQ(g.speed, 250.f);
  EXPECT_EQ(g.soldierCount, 12);
  EXPECT_EQ(g.maxUnits, 12);  // its own soldier count, not the default's 40
  EXPECT_EQ(g.objectiveType, proOBJECTIVE_FOOD);
  EXPECT_FLOAT_EQ(g.escape, 0.25f);
  EXPECT_FLOAT_EQ(g.rangeMin, 300.f);
  EXPECT_FLOAT_EQ(g.rangeMax, 900.f);
  EXPECT_EQ(g.boatSpeed, 300);
  // Not scaled again from the default's stored value: its own default.
  EXPECT_FLOAT_EQ(g.detectArtilleryRange, 7000.f);
  EXPECT_FLOAT_EQ(g.detectArtilleryMove, 30000.f);
  EXPECT_STREQ(g.artilleryPrototype.GetText(), "Catapult");
  EXPECT_EQ(g.capabilities, u32{proCAN_USE_LADDER | proHAS_RAM | proHAS_BOWMEN | proHAS_HORSES});

  const proObjective& t = table.FindEnemyType("THIEVES")->m_params;
  EXPECT_FLOAT_EQ(t.speed, 150.f);  // the default's stored speed, unchanged
  EXPECT_EQ(t.maxUnits, 9);
  EXPECT_EQ(t.objectiveType, proOBJECTIVE_NONE);
  EXPECT_EQ(t.capabilities, u32{proHAS_BOWMEN});
  EXPECT_FLOAT_EQ(table.GetDefaultType()->m_params.detectArtilleryRange, 1200.f);
}

TEST(proEnemyTest, ADefaultSectionAloneGivesAnEmptyTable) {
  proEnemy table;
  LoadTable(table, "[DEFAULT]\nSpeed=1\n");
  EXPECT_EQ(table.GetTypeCount(), 0u);
  EXPECT_NE(table.GetDefaultType(), nullptr);
  LoadTable(table, "[BRIGAND]\nHumanResource=3\n");
  ASSERT_NE(table.FindEnemyType("BRIGAND"), nullptr);
  EXPECT_EQ(table.GetDefaultType(), nullptr);
  EXPECT_FLOAT_EQ(table.FindEnemyType("BRIGAND")->m_params.speed, 0.f);
}

TEST(proEnemyTest, AHostileFileIsFoundInAnyCaseAndKeepsNumbersInRange) {
  proEnemy table;
  // Sections differing only by case are one section for the INI reader.
  LoadTable(table,
            "[Brigand]\nHumanResource=3\nBoatSpeed=999999999\n"
            "[brigand]\nHumanResource=8\n"
            "[Ghost]\nBoatSpeed=-999999999\nSpeed=1e39\n");
  EXPECT_EQ(table.GetTypeCount(), 2u);
  const proEnemyType* brigand = table.FindEnemyType("BRIGAND");
  ASSERT_NE(brigand, nullptr);
  EXPECT_EQ(table.FindEnemyType("brigand"), brigand);
  EXPECT_EQ(table.FindEnemyType("Brigand"), brigand);
  EXPECT_EQ(brigand->m_params.boatSpeed, 2147483647);
  EXPECT_EQ(table.FindEnemyType("ghost")->m_params.boatSpeed, -2147483647 - 1);
  EXPECT_EQ(table.FindEnemyType("default"), nullptr);
  EXPECT_EQ(table.FindEnemyType(nullptr), nullptr);
}

TEST(proEnemyTest, ObjectiveNamesAndPillageTypes) {
  const struct {
    const char* name;
    i32 type;
  } names[] = {{"food", 4},      {"Food", 4},      {"GOLD", 5},     {"population", 6}, {"DestroyBuilding", 8},
               {"KILLKING", 10}, {"KILLKINGS", 0}, {"dungeon", 11}, {"", 0},           {nullptr, 0}};
  for (const auto& c : names) EXPECT_EQ(proGetObjectiveType(c.name), c.type) << (c.name ? c.name : "null");
  const i32 pillage[8] = {-1, 6, 5, 23, 4, 22, 21, 24};  // by food, gold, population bits
  for (int bits = 0; bits < 8; ++bits) {
    const bool food = bits & 4, gold = bits & 2, population = bits & 1;
    const i32 type = proMakePillageType(food, gold, population);
    EXPECT_EQ(type, pillage[bits]) << bits;
    if (type < 0) continue;
    EXPECT_EQ(proPillageTakesFood(type), food) << type;
    EXPECT_EQ(proPillageTakesGold(type), gold) << type;
    EXPECT_EQ(proPillageTakesPopulation(type), population) << type;
  }
}

u32 Word(const std::string& bytes, size_t at) {
  u32 w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

TEST(proEnemyTest, ObjectiveRecordFormsAndCuts) {
  proObjective o;
  o.value = 3.5f;
  o.speed = 250.f;
  o.soldierCount = 12;
  o.typeName.Assign("GERMAN");
  o.hasHorses = 1;
  o.boatSpeed = 400;
  o.detectArtilleryRange = 55.f;
  const std::string bytes = TestSupport::SaveRecord(o);
  // Version, 9 words, 4 strings (3 empty, "GERMAN"), 14 words, 3 bytes, boat speed.
  ASSERT_EQ(bytes.size(), 4u + 36 + 15 + 11 + 56 + 3 + 4);
  EXPECT_EQ(Word(bytes, 0), 1000u);
  EXPECT_FLOAT_EQ(o.detectArtilleryRange, 7000.f);  // never carried through a save

  proObjective back;
  back.detectArtilleryRange = 1.f;
  ASSERT_TRUE(TestSupport::LoadRecord(back, bytes));
  EXPECT_EQ(TestSupport::SaveRecord(back), bytes);
  EXPECT_FLOAT_EQ(back.detectArtilleryRange, 7000.f);
  EXPECT_EQ(back.boatSpeed, 400);

  // Version 1001 carries the detection fields in front.
  std::string v1001 = bytes;
  const u32 version = 1001;
  std::memcpy(v1001.data(), &version, 4);
  const f32 detect[2] = {123.f, 456.f};
  v1001.insert(4, reinterpret_cast<const char*>(detect), 8);
  ASSERT_TRUE(TestSupport::LoadRecord(back, v1001));
  EXPECT_FLOAT_EQ(back.detectArtilleryRange, 123.f);
  EXPECT_FLOAT_EQ(back.detectArtilleryMove, 456.f);

  // An old record: no version word, no boat speed; the first word is the value.
  const std::string legacy = bytes.substr(4, bytes.size() - 8);
  ASSERT_TRUE(TestSupport::LoadRecord(back, legacy));
  EXPECT_FLOAT_EQ(back.value, 3.5f);
  EXPECT_FLOAT_EQ(back.speed, 250.f);
  EXPECT_EQ(back.boatSpeed, 1100);
  EXPECT_STREQ(back.typeName.GetText(), "GERMAN");

  // Every cut record is refused and leaves the record as it was.
  const std::string before = TestSupport::SaveRecord(back);
  for (size_t cut = 0; cut < bytes.size(); cut += 5)
    EXPECT_FALSE(TestSupport::LoadRecord(back, bytes.substr(0, cut))) << cut;
  EXPECT_EQ(TestSupport::SaveRecord(back), before);
  // A string length beyond the record is refused before anything is sized.
  std::string forged = bytes;
  const u32 huge = 0x7FFFFFF0;
  std::memcpy(forged.data() + 40, &huge, 4);
  EXPECT_FALSE(TestSupport::LoadRecord(back, forged));
}

}  // namespace proEnemyTestLocal
