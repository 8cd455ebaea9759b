/*
 * Checks how building and tree prototypes take their values from INI text, what they hold when a
 * key is absent, and what a save gives back. Most tests go through Read, which parses a string in
 * memory and passes it to ReadIni, then look at the prototype's public fields. The round trip
 * works on a real file in the scratch data directory instead, because krIniEditable loads a file,
 * changes it and saves it in place. The road test also sets the global INI pointer and has to
 * clear it again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proTreePrototype.h"
#include "PrototypeController/simEntitySimParamsEx.h"
#include "PrototypeController/simTransmitter.h"
#include "proTestSupport.h"

namespace {

// Degrees to radians: the files give angles in degrees, the prototypes hold them in radians.
constexpr f32 kRad = 0.017453292f;

// A building read from the text.
void Read(proUnitPrototype& prototype, const std::string& text) {
  // ReadIni's result is dropped here, so a test that cares about success has to call ReadIni
  // itself.
  krINI ini;
  ini.LoadFromText(krString(text.c_str()), false);
  prototype.ReadIni(ini);
}

}  // namespace

class proUnitPrototypeTest : public proScratchTest {};

TEST_F(proUnitPrototypeTest, DefaultsOfAnEmptyFile) {
  proBuildingPrototype b;
  Read(b, "");
  EXPECT_FLOAT_EQ(b.m_slopeTolerance, 90.f * kRad);
  EXPECT_EQ(b.m_constructionDuration, 10.f);
  EXPECT_EQ(b.m_destructionDuration, 5.f);
  // The whole duration stays 0 without the key, although the real one defaults to 5; the two agree
  // only once the file names a duration.
  EXPECT_EQ(b.m_destructionDurationWhole, 0);
  EXPECT_EQ(b.m_specificType, 0);
  EXPECT_EQ(b.m_specificDistance, 0.f);
  EXPECT_EQ(b.m_gabaritWidth, 2000.f);
  EXPECT_EQ(b.m_influenceColor, 0xFF0000FFu);
  EXPECT_EQ(b.m_resourceType, proRESOURCE_OTHER);
  EXPECT_EQ(b.m_bHasHumus, 1);
  EXPECT_EQ(b.m_cursor, 1);
  EXPECT_EQ(b.GetClassID(), 0);          // no [ENTITY] ClassName: the class's own
  EXPECT_NE(b.m_pTransmitter, nullptr);  // made for every prototype
  EXPECT_EQ(b.m_stateModels.size(), proSTATE_MODEL_COUNT);
  proTreePrototype t;
  Read(t, "");
  EXPECT_EQ(t.GetClassID(), proCLASS_TREE);
}

TEST_F(proUnitPrototypeTest, PlacementKeys) {
  struct Case {
    const char* text;
    f32 slopeDegrees;
  };
  // The slope is limited from above only: 120 comes down to 90, while -10 stays as it is.
  for (const Case& c : {Case{"[POSING]\nSlopeTolerance=120\n", 90.f}, Case{"[POSING]\nSlopeTolerance=-10\n", -10.f},
                        Case{"[POSING]\nSlopeTolerance=45\n", 45.f}}) {
    proBuildingPrototype b;
    Read(b, c.text);
    EXPECT_NEAR(b.m_slopeTolerance, c.slopeDegrees * kRad, 1e-6) << c.text;
  }
  proBuildingPrototype b;
  Read(b,
       "[POSING]\nInvalidSoilType=river ROCK marsh\nTypePosingSpecific=kitchengarden\nInfluenceType=ByRoad\n"
       "InfluenceColor=255 0 0 128\n[SIM]\nResourceType=HUNTING\nSkills_WaitingTower=1\nBonusBuildingTime=3\n"
       "[ENTITY]\nClassName=EntTower\n[DUMMY]\npeople=0\n");
  // Names match whatever their case and keep the file's order; marsh is not recognised and is
  // dropped without leaving a gap.
  EXPECT_EQ(b.m_invalidSoils, (krVector<i32>{proSOIL_RIVER, proSOIL_ROCK}));
  EXPECT_EQ(b.m_posingSpecific, proSPECIFIC_FARM);
  EXPECT_EQ(b.m_influenceType, proINFLUENCE_BY_ROAD);
  // The key lists red, green, blue, alpha, but alpha is stored in the top byte: 255 0 0 128
  // becomes 80 FF 00 00.
  EXPECT_EQ(b.m_influenceColor, 0x80FF0000u);
  EXPECT_EQ(b.m_resourceType, proRESOURCE_HUNTING);
  EXPECT_EQ(b.m_skills, proSKILL_WAITING_TOWER);
  EXPECT_EQ(b.GetClassID(), proCLASS_TOWER);
  EXPECT_EQ(b.m_bPeople, 1);  // the key's presence counts
  // The file's figure is multiplied by 1000, so 3 is held as 3000.
  EXPECT_EQ(b.m_bonusTime, 3000);
}

TEST_F(proUnitPrototypeTest, TypedPosingTypeAndReceptor) {
  const std::string typed = "[POSING]\nPosingType#TYPE=ENUM middle mincorner sea flatten\n";
  struct Case {
    std::string text;
    i32 type;
  };
  // The value is looked up in the declared ENUM list, ignoring case. A word outside the list gives
  // 0, and so does a known word when the #TYPE line is absent.
  for (const Case& c : {Case{typed + "PosingType=SEA\n", proPOSING_SEA}, Case{typed + "PosingType=cliff\n", 0},
                        Case{"[POSING]\nPosingType=sea\n", 0}}) {
    proBuildingPrototype b;
    Read(b, c.text);
    EXPECT_EQ(b.m_posingType, c.type) << c.text;
  }
  proBuildingPrototype receptor;
  Read(receptor, "[SIM]\nType#TYPE=ENUM receptor transmitter\nType=Receptor\nCapacity=8\n");
  ASSERT_NE(receptor.m_pReceptor, nullptr);
  EXPECT_EQ(receptor.GetReceptorValues()->m_capacity, 8);
  proBuildingPrototype untyped;
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nType=receptor\n"), false);
  EXPECT_FALSE(untyped.ReadIni(ini));  // no type declaration: no receptor
  EXPECT_EQ(untyped.m_pReceptor, nullptr);
}

// UsePosingRules gates the other road keys: with 0, DistMax=100 is ignored and the distances stay
// 0.
TEST_F(proUnitPrototypeTest, RoadRulesOnlyWhenAsked) {
  proBuildingPrototype off;
  Read(off, "[POSING]\nUsePosingRules=0\nDistMax=100\n");
  EXPECT_EQ(off.m_roadDistMax2, 0.f);
  EXPECT_EQ(off.m_roadWidth, 0.f);
  EXPECT_EQ(off.m_bZPerSection, 0);
  krINI global;
  global.LoadFromText(krString("[ROAD_DEFAULT]\nRoadWidth=500\nSlopeMax=0.5\n"), false);
  // The global INI supplies road values the prototype's own file lacks, so it must be in place
  // before the read.
  wdGlobalIni = &global;
  proBuildingPrototype on;
  Read(on, "[POSING]\nUsePosingRules=1\nDistMax=100\nDrawInLineAngle=90\n");
  // The pointer refers to a local object and would dangle for later tests if it were left set.
  wdGlobalIni = nullptr;
  // Distances and slopes are held squared: 100 gives 10000, and the global slope of 0.5 gives
  // 0.25. Neither file names DistMin, whose default of 400 gives 160000.
  EXPECT_EQ(on.m_roadDistMax2, 10000.f);
  EXPECT_EQ(on.m_roadDistMin2, 160000.f);
  EXPECT_EQ(on.m_roadWidth, 500.f);
  EXPECT_FLOAT_EQ(on.m_slopeMax2, 0.25f);
  EXPECT_FLOAT_EQ(on.m_drawInLineAngle, 90.f * kRad);
  EXPECT_EQ(on.m_bZPerSection, 1);
}

TEST_F(proUnitPrototypeTest, FoodBonusesMenuAndSmokes) {
  proBuildingPrototype b;
  Read(b,
       "[FOOD]\nFoodBonus0EmitterTarget=Granary\nFoodBonus0EmitterRange=30\nFoodBonus0EmitterLevel=2\n"
       "FoodBonus1EmitterTarget=market\nFoodBonus1EmitterRange=5\nFoodBonus3EmitterTarget=late\n"
       "FoodBonus3EmitterRange=5\n[GRAPHIC]\nNbRandomSmoke=3\nSmoke_0=never\nSmoke_1=a\nSmoke_3=c\n"
       "[PUPPETS]\nHasPuppet=0\nName=miller\n[MENU]\nOrder=12\n");
  // Bonuses are numbered from 0 and the first gap ends the list: without a number 2, number 3 is
  // never reached.
  EXPECT_EQ(b.m_foodBonusTargets.size(), 2u);
  // Ranges are held times 100, so 30 becomes 3000, and targets are found whatever their case.
  EXPECT_EQ(b.GetFoodBonusRange(krString("GRANARY")), 3000);
  EXPECT_TRUE(b.IsFoodBonusTarget(krString("Market")));
  EXPECT_EQ(b.GetFoodBonusTargetIndex(krString("market")), 1);
  EXPECT_FALSE(b.IsFoodBonusTarget(krString("late")));
  // Smokes count from 1 up to NbRandomSmoke, so Smoke_0 is not read. Unlike the food bonuses, a
  // gap is skipped: Smoke_3 follows Smoke_1 in the list.
  ASSERT_EQ(b.m_smokes.size(), 2u);
  EXPECT_STREQ(b.m_smokes[0].GetText(), "a");
  EXPECT_STREQ(b.m_smokes[1].GetText(), "c");
  // HasPuppet=0 wins over the Name key.
  EXPECT_STREQ(b.m_puppetName.GetText(), "None");
  EXPECT_EQ(b.m_menuOrder, 12);
  for (const char* order : {"1_2", ""}) {
    proBuildingPrototype m;
    Read(m, std::string("[MENU]\nOrder=") + order + "\n");
    EXPECT_EQ(m.m_menuOrder, 0) << order;
  }
  proBuildingPrototype range0;
  Read(range0,
       "[FOOD]\nFoodBonus0EmitterTarget=granary\nFoodBonus0EmitterRange=0\nFoodBonus1EmitterTarget=b\n"
       "FoodBonus1EmitterRange=4\n");
  // A range of 0 ends the list just as a gap does, so the valid second bonus is not taken either.
  EXPECT_TRUE(range0.m_foodBonusTargets.empty());
}

TEST_F(proUnitPrototypeTest, AHugeSmokeCountStopsAtItsBound) {
  proBuildingPrototype b;
  // The count is the largest i32, which a counter of that type can never exceed; Smoke_2 lies
  // within the bound and is still found.
  Read(b, "[GRAPHIC]\nNbRandomSmoke=2147483647\nSmoke_2=x\n");
  ASSERT_EQ(b.m_smokes.size(), 1u);
}

TEST_F(proUnitPrototypeTest, UpgradesInKeyOrder) {
  proBuildingPrototype b;
  Read(b, "[SIM]\nUpgradeNextLevel0=a\nUpgradeNextLevel1=b\nUpgradeNextLevel3=\nUpgradeNextLevel4=d\n");
  // A missing number is skipped but an empty value keeps its entry, so an index in the list is not
  // the key's number: level 4 sits at index 3.
  ASSERT_EQ(b.m_upgradeNames.size(), 4u);
  EXPECT_STREQ(b.m_upgradeNames[2].GetText(), "");
  EXPECT_STREQ(b.m_upgradeNames[3].GetText(), "d");
}

TEST_F(proUnitPrototypeTest, StateCarpetsFollowTheTableOrder) {
  proBuildingPrototype b;
  Read(b,
       "[GRAPHIC]\nCarpet_evolution0=Old_Pavement\nCarpet_evolution0_detruit=dirt_ground\n"
       "Carpet_evolution1=Unknown\n");
  ASSERT_EQ(b.m_stateCarpets.size(), 3u);
  EXPECT_EQ(b.GetCarpetForState(1), 10);
  EXPECT_EQ(b.GetCarpetForState(3), 9);
  EXPECT_EQ(b.GetCarpetForState(4), 9);  // the unknown name's default
  EXPECT_EQ(b.GetCarpetForState(-1), -1);
  b.m_stateCarpets = {{2, 9}, {0, 10}};
  // States 1 and 5 have no entry of their own and get state 0's carpet, even though the entry for
  // state 2 comes first.
  for (i32 state : {0, 1, 5}) EXPECT_EQ(b.GetCarpetForState(state), 10) << state;
}

// Saved through the editable INI and read back, every key the save writes
// keeps its value; the durations above all (they once came back divided by
// 1000 at each save).
TEST_F(proUnitPrototypeTest, WriteThenReadGivesTheSamePrototype) {
  // The #TYPE lines must be in the file, since the posing type and the receptor are read back
  // through them.
  const std::string text =
      "[POSING]\nPosingType#TYPE=ENUM middle mincorner sea flatten\nPosingType=middle\n"
      "[SIM]\nType#TYPE=ENUM receptor\nType=receptor\nConstructionDuration=30\nDestructionDuration=12.5\n"
      "FaithImpact=2\n";
  WriteData("proto.ini", text);
  proBuildingPrototype b;
  {
    krINI ini;
    ASSERT_TRUE(ini.Load(DataPath("proto.ini").c_str()));
    EXPECT_TRUE(b.ReadIni(ini));
  }
  // These values differ from what the file gave, so a key the save left out would show up below.
  // DestructionDuration and FaithImpact stay as read, to check that untouched values survive too.
  b.m_constructionDuration = 42.f;
  b.m_constructionCost = 321.5f;
  b.m_posingType = proPOSING_FLATTEN;
  b.m_bRandomOrientation = 1;
  b.m_bCastShadow = 0;
  b.m_randomSmoke = 7;
  b.m_bHasParticle = 1;
  b.m_maxWorkers = 9;
  b.GetReceptorValues()->m_capacity = 5;
  {
    krIniEditable editable;
    ASSERT_TRUE(editable.Load(DataPath("proto.ini").c_str()));
    b.WriteIni(editable);
    ASSERT_TRUE(editable.Save());
  }
  // The second round reads what the first one saved, so a value rescaled by each save would drift
  // and fail here.
  for (int round = 0; round < 2; ++round) {
    proBuildingPrototype again;
    krINI ini;
    ASSERT_TRUE(ini.Load(DataPath("proto.ini").c_str()));
    again.ReadIni(ini);
    EXPECT_EQ(again.m_constructionDuration, 42.f);
    EXPECT_EQ(again.m_destructionDuration, 12.5f);
    // The whole duration drops the fraction of 12.5, while the real one keeps it.
    EXPECT_EQ(again.m_destructionDurationWhole, 12);
    EXPECT_EQ(again.m_constructionCost, 321.5f);
    EXPECT_EQ(again.m_posingType, proPOSING_FLATTEN);
    EXPECT_EQ(again.m_bRandomOrientation, 1);
    EXPECT_EQ(again.m_bCastShadow, 0);
    EXPECT_EQ(again.m_randomSmoke, 7);
    EXPECT_EQ(again.m_bHasParticle, 1);
    EXPECT_EQ(again.m_maxWorkers, 9);
    EXPECT_EQ(again.m_pTransmitter->GetReal("FaithImpact"), 2.f);
    ASSERT_NE(again.m_pReceptor, nullptr);
    EXPECT_EQ(again.GetReceptorValues()->m_capacity, 5);
    // A second save of the re-read prototype changes nothing.
    krIniEditable editable;
    ASSERT_TRUE(editable.Load(DataPath("proto.ini").c_str()));
    again.WriteIni(editable);
    ASSERT_TRUE(editable.Save());
  }
}

// Reading the same file twice (the editor's "Reload .ini") leaves the lists
// as one reading does.
TEST_F(proUnitPrototypeTest, ARereadAppendsNothingTwice) {
  const std::string text =
      "[POSING]\nInvalidSoilType=rock dry\n[SIM]\nUpgradeNextLevel0=b\n[FOOD]\nFoodBonus0EmitterTarget=a\n"
      "FoodBonus0EmitterRange=1\n[GRAPHIC]\nNbRandomSmoke=1\nSmoke_1=s\n";
  proBuildingPrototype b;
  Read(b, text);
  Read(b, text);
  EXPECT_EQ(b.m_invalidSoils.size(), 2u);
  EXPECT_EQ(b.m_upgradeNames.size(), 1u);
  EXPECT_EQ(b.m_foodBonusTargets.size(), 1u);
  EXPECT_EQ(b.m_foodBonusRanges.size(), 1u);
  EXPECT_EQ(b.m_smokes.size(), 1u);
  // A read replaces the lists: this text names no soils, so the earlier two are gone. For the
  // skill the key's value counts, not its mere presence.
  Read(b, "[SIM]\nSkills_WaitingTower=0\n");
  EXPECT_EQ(b.m_skills, 0u);
  EXPECT_TRUE(b.m_invalidSoils.empty());
}
