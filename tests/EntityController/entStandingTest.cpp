// The house: its morale history, needs and icons, level step, income,
// newcomers and emigration, and its record read back byte for byte and
// refused when forged.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/linkParticle.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class entStandingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plCrt::Srand(3);
    simCityParams& p = *m_city.GetParams();
    for (u32 i = 0; i < simCityParams::kStandingLevels; ++i) {
      p.MaxPopulation[i] = 5 + static_cast<i32>(i);
      p.MinPopulation[i] = static_cast<i32>(i);
      p.CoefStanding[i] = 1.f + static_cast<f32>(i);
      p.SeuilToNext[i] = 10.f * static_cast<f32>(i);
    }
    p.MaxFood = p.MaxFaith = p.MaxLeisure = p.MaxHealth = p.MaxDefensiveFeeling = 1.f;
    p.SeuilWaterShortage = 0.1f;
    p.StartMoral = 50, p.StartStanding = 1, p.FactorPopulation = 10;
    p.TimeBeforeComeIfNoFood = 10000, p.TimeBeforeLeaveIfNoFood = 10000;
    p.DelayOfEmmigrationMin = 5000, p.DelayOfEmmigrationMax = 20000;
    p.IncomeStanding = 100.f;
    p.TaxRate[2] = 1.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f).minFoodWaterToEvolve = 0.25f;
    entTroopHooks& hooks = entTroopHooks::Get();
    hooks.localisedText.Set(&TestSupport::kServiceOwner, [](const char* key) {
      return std::string(key) == "TEXT_POP_SMALLWORD" ? std::string("gens") : std::string(key);
    });
    hooks.floatingText.Set(&TestSupport::kServiceOwner, [this](const kmPnt3<float>&, const char* text, u32 colour) {
      m_floating.emplace_back(text, colour);
    });
  }
  void TearDown() override {
    entTroopHooks::Get().localisedText.Clear();
    entTroopHooks::Get().floatingText.Clear();
  }

  // An operational house whose needs are all met.
  entStanding& House(i32 units) {
    auto* house = static_cast<entStanding*>(entCreateEntity(entCLASS_STANDING));
    house->SetPrototype(entFindPrototype("House"), false);
    house->SetHitPoints(100.f);
    house->SetUnits(units);
    for (u32 slot = 0; slot < entIMPACT_COUNT; ++slot) house->SetReceivedValue(slot, 1.f);
    m_world.Manager().AddEntity(house);
    return *house;
  }

  genModuleChrono m_clock{nullptr};
  simTimeModule m_calendar{nullptr};
  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
  // The floating texts shown, with their colours.
  std::vector<std::pair<std::string, u32>> m_floating;
};

using Floating = std::vector<std::pair<std::string, u32>>;

TEST(entMoralHistoryTest, PushAverageAndShift) {
  entMoralHistory h;
  h.Push(50, 6);
  EXPECT_EQ(h.GetIndex(), 1);
  EXPECT_EQ(h.Average(1), 0);  // the entry before the first push
  h.Push(70, 6);               // the same month keeps its last value
  h.Push(30, 7);
  EXPECT_EQ(h.Average(1), 70);
  EXPECT_EQ(h.Average(2), 35);
  for (i32 month = 8; month < 30; ++month) h.Push(month, month);
  EXPECT_EQ(h.GetIndex(), entMoralHistory::kMonths - 1);
  EXPECT_EQ(h.GetValue(0), 18);
  f32 out[12] = {};
  EXPECT_EQ(h.Fill(out), 1);
  EXPECT_FLOAT_EQ(out[11], 29.f);
}

TEST_F(entStandingTest, AFreshHouseStartsFromTheCityParameters) {
  entStanding& house = House(1);
  EXPECT_EQ(house.GetMoral(), 50);
  EXPECT_EQ(house.GetHistory().GetIndex(), 1);
  EXPECT_EQ(house.GetPopulation(), 10);
  EXPECT_TRUE(house.IsCityOperational());
  f32 twelve[12], eleven[11] = {-1.f};
  EXPECT_EQ(house.GetMoralHistory(twelve, 12), 1);
  EXPECT_EQ(house.GetMoralHistory(eleven, 11), 0);
  EXPECT_FLOAT_EQ(eleven[0], -1.f);
}

TEST_F(entStandingTest, NeedsGiveMoraleAndTheFirstIconInPriority) {
  struct Case {
    const char* what;
    u32 slot;
    f32 value;
    entHouseIcon icon;
    i32 morale;
  };
  const Case cases[] = {
      {"water at the threshold", entIMPACT_WATER, 0.1f, entHOUSE_ICON_NONE, 10},
      {"water below it", entIMPACT_WATER, 0.09f, entHOUSE_ICON_WATER, 0},
      {"food short", entIMPACT_FOOD_PRODUCTION, 0.2f, entHOUSE_ICON_FOOD, 0},
      {"food factor", entIMPACT_FOOD_PRODUCTION, 0.9f, entHOUSE_ICON_NONE, 80},
      {"sick", entIMPACT_HEALTH, -0.3f, entHOUSE_ICON_HEALTH, 0},
      {"faithless", entIMPACT_FAITH, -0.3f, entHOUSE_ICON_FAITH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    entStanding& house = House(2);
    house.SetReceivedValue(c.slot, c.value);
    if (c.slot == entIMPACT_WATER) house.SetReceivedValue(entIMPACT_DEFENSE, c.value);
    house.UpdateNeeds();
    EXPECT_EQ(house.GetNeedIcon(), c.icon);
    EXPECT_EQ(house.GetMoral(), c.morale);
  }
  // Water comes before food: both short shows water.
  entStanding& both = House(2);
  both.SetReceivedValue(entIMPACT_WATER, 0.f);
  both.SetReceivedValue(entIMPACT_FOOD_PRODUCTION, 0.f);
  both.UpdateNeeds();
  EXPECT_EQ(both.GetNeedIcon(), entHOUSE_ICON_WATER);
}

// The icon shown floats over the house through the unit display's hooks:
// a new need replaces the old one's icon, and a house that goes takes its
// icon with it.
TEST_F(entStandingTest, TheNeedIconFloatsOverTheHouseAndGoesWithIt) {
  std::vector<std::string> shown;
  std::vector<void*> live;
  static int handles[8];
  entGarrisonServices& icons = entGarrisonServices::Get();
  icons.addIcon.Set(&TestSupport::kServiceOwner, [&](entBase*, const char* scene) -> void* {
    shown.emplace_back(scene);
    live.push_back(&handles[shown.size() % 8]);
    return live.back();
  });
  icons.deleteIcon.Set(&TestSupport::kServiceOwner, [&live](void* icon) { std::erase(live, icon); });
  entStanding& house = House(2);
  house.SetReceivedValue(entIMPACT_WATER, 0.f);
  house.UpdateNeeds();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(house.GetShortageMarker(entHOUSE_ICON_WATER), live[0]);
  house.SetReceivedValue(entIMPACT_WATER, 1.f);
  house.SetReceivedValue(entIMPACT_HEALTH, -0.3f);
  house.UpdateNeeds();
  EXPECT_EQ(shown, (std::vector<std::string>{"Water_Shortage_V1.sg", "Health_Shortage_V1.sg"}));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(house.GetShortageMarker(entHOUSE_ICON_HEALTH), live[0]);
  EXPECT_EQ(house.GetShortageMarker(entHOUSE_ICON_WATER), nullptr);
  m_world.Manager().RemoveEntity(&house);
  m_world.Manager().ProcessDeletionQueue();
  EXPECT_TRUE(live.empty());
  icons.addIcon.Clear();
  icons.deleteIcon.Clear();
}

TEST_F(entStandingTest, TheLevelRisesPastMaxPopulationAndFallsBelowMinPopulation) {
  entStanding& five = House(5);
  EXPECT_FALSE(five.UpdateDamageLOD(false));
  EXPECT_EQ(five.GetHouseLevel(), 0);
  entStanding& six = House(6);
  EXPECT_TRUE(six.UpdateDamageLOD(false));
  EXPECT_EQ(six.GetHouseLevel(), 1);
  EXPECT_EQ(six.GetLevelNumber(), 2);
  // A rise and a fall in one step: still a change.
  m_city.GetParams()->MinPopulation[1] = 10;
  entStanding& both = House(6);
  EXPECT_TRUE(both.UpdateDamageLOD(false));
  EXPECT_EQ(both.GetHouseLevel(), 0);
  // A house that cannot grow does not rise.
  entStanding& dry = House(6);
  dry.SetReceivedValue(entIMPACT_WATER, 0.f);
  EXPECT_FALSE(dry.UpdateDamageLOD(false));
}

// The look follows the level (four looks a level) and, below full hit
// points, the damage: above 60 % the level's own, above 30 % damaged,
// down to 0.01 ruined, below that the first ruin. A level change asks the
// construction panel for a refresh; the same level does not.
TEST_F(entStandingTest, TheLookIsFourALevelPlusTheDamageStage) {
  m_prototypes.Add("Manor", entCLASS_STANDING, 100.f).stateModels.assign(12, krString("look"));
  int refreshes = 0;
  simCityServices::Get().requestConstructionRefresh.Set(&TestSupport::kServiceOwner, [&refreshes] { ++refreshes; });
  auto* house = static_cast<entStanding*>(entCreateEntity(entCLASS_STANDING));
  house->SetPrototype(entFindPrototype("Manor"), false);
  house->EnsureSceneNode();
  house->SetHitPoints(100.f);
  house->SetUnits(6);
  for (u32 slot = 0; slot < entIMPACT_COUNT; ++slot) house->SetReceivedValue(slot, 1.f);
  m_world.Manager().AddEntity(house);
  ASSERT_TRUE(house->UpdateDamageLOD(false));
  EXPECT_EQ(house->GetHouseLevel(), 1);
  EXPECT_EQ(house->GetStateIndex(), 4u);
  EXPECT_EQ(refreshes, 1);
  const std::pair<f32, u32> cases[] = {{61.f, 4u}, {60.f, 5u}, {31.f, 5u}, {30.f, 6u}, {0.01f, 6u}, {0.005f, 2u}};
  for (const auto& [hitPoints, look] : cases) {
    house->SetHitPoints(hitPoints);
    EXPECT_FALSE(house->UpdateDamageLOD(false)) << hitPoints;
    EXPECT_EQ(house->GetStateIndex(), look) << hitPoints;
  }
  EXPECT_TRUE(house->IsRuined());
  // At full hit points the look stays as it is.
  house->SetHitPoints(100.f);
  EXPECT_FALSE(house->UpdateDamageLOD(false));
  EXPECT_EQ(house->GetStateIndex(), 2u);
  EXPECT_EQ(refreshes, 1);
  simCityServices::Get().requestConstructionRefresh.Clear();
}

// The scripts count the houses of a level and more, whatever their
// prototype; level -1 counts them all.
TEST_F(entStandingTest, HousesCountByTheirLevel) {
  House(1).SetLevel(3);
  House(1).SetLevel(1);
  House(1);
  const entManager& manager = m_world.Manager();
  const std::pair<i32, u32> cases[] = {{-1, 3u}, {0, 3u}, {1, 2u}, {3, 1u}, {4, 0u}};
  for (const auto& [level, count] : cases)
    EXPECT_EQ(manager.CountEntitiesOfPrototype("house", nullptr, level), count) << "level " << level;
}

// Among ten houses or more, once a minute, the houses of level 4 or more
// with a chimney dummy and no smoke yet start smoking, one in each run of a
// tenth of them: every one of 10 to 19 candidates.
TEST_F(entStandingTest, HousesOfLevelFourWithAChimneySmoke) {
  linkParticle particles;
  const auto withChimney = [this](i32 level) -> entStanding& {
    entStanding& house = House(1);
    house.SetLevel(level);
    house.EnsureSceneNode();
    auto* chimney = KR_NEW(krMEMCAT_DEFAULT, sgGraphic);
    chimney->SetName(krString("dummy_smoke"));
    chimney->SetParent(house.GetSceneNode());
    return house;
  };
  std::vector<entStanding*> smoking;
  for (int i = 0; i < 10; ++i) smoking.push_back(&withChimney(4 + i % 2));
  entStanding& low = withChimney(3);
  entStanding& noChimney = House(1);
  noChimney.SetLevel(5);
  entManager& manager = m_world.Manager();
  manager.UpdateChimneySmoke(5.f);
  manager.UpdateChimneySmoke(1.f);
  EXPECT_FLOAT_EQ(manager.GetSmokeTimer(), 1.f);
  for (entStanding* house : smoking) {
    ASSERT_NE(house->GetParticleLink(), nullptr);
    EXPECT_EQ(house->GetParticleLink()->GetOwner(), house);
    EXPECT_FALSE(house->NeedsChimneySmoke()) << "one smoke at a time";
  }
  EXPECT_EQ(low.GetParticleLink(), nullptr);
  EXPECT_EQ(noChimney.GetParticleLink(), nullptr);
  EXPECT_EQ(particles.GetEntries().size(), smoking.size());
}

TEST_F(entStandingTest, IncomeFollowsRateLevelAndUnits) {
  entStanding& house = House(3);
  // 1 x (1 x upset 1) x (coef 1 x 100 x 3) x 0.01 + 0.49 = 3.49
  EXPECT_EQ(house.GetMonthlyIncome(), 3);
  house.SetLevel(2);
  EXPECT_EQ(house.GetMonthlyIncome(), 9);
  house.SetBlockDelay(2);
  EXPECT_EQ(house.GetMonthlyIncome(), 0);
  EXPECT_EQ(house.GetFoodNeed(), 0);
}

TEST_F(entStandingTest, AnEmptyHouseInAFoodShortageWaitsBeforeNewcomers) {
  entStanding& house = House(0);
  house.SetReceivedValue(entIMPACT_FOOD_PRODUCTION, 0.f);
  m_clock.SetGameTime(1000);
  house.UpdateFoodTimers();
  EXPECT_EQ(house.GetComeTimer(), 1000);
  EXPECT_EQ(house.GetRoomForNewcomers(), 0);
  EXPECT_FALSE(house.AddInhabitant());
  m_clock.SetGameTime(11000);
  EXPECT_EQ(house.GetRoomForNewcomers(), 5);
  EXPECT_TRUE(m_floating.empty()) << "no text for a newcomer refused";
  EXPECT_TRUE(house.AddInhabitant());
  EXPECT_EQ(house.GetUnits(), 1);
  EXPECT_EQ(m_floating, (Floating{{"+10 gens", 0xFFFFFF96u}}));
  EXPECT_EQ(house.GetLeaveTimer(), 11000);  // now inhabited and starving
  EXPECT_EQ(house.GetComeTimer(), entStanding::kTimerOff);
}

TEST_F(entStandingTest, AnOverfullHouseLosesOneUnitAfterItsDelayAndTheHomelessGrow) {
  entStanding& house = House(8);  // above MaxPopulation 5 of last month's level
  m_city.SetHomeless(4);
  m_clock.SetGameTime(0);
  house.CheckEmigration();
  EXPECT_EQ(house.GetMoodIcon(), entHOUSE_ICON_SAD);
  const i64 at = house.GetEmigrationTime();
  EXPECT_GE(at, 5000);
  EXPECT_LE(at, 20000);
  m_clock.SetGameTime(at);
  house.CheckEmigration();
  EXPECT_EQ(house.GetUnits(), 8);
  m_clock.SetGameTime(at + 1);
  house.CheckEmigration();
  EXPECT_EQ(house.GetUnits(), 7);
  EXPECT_EQ(house.GetEmigrationTime(), 0);
  EXPECT_EQ(m_floating, (Floating{{"-10 gens", 0xFFFF0000u}}));
  // The leaving unit joins the homeless already waiting, and so do the
  // people of a house that goes away.
  EXPECT_EQ(m_city.GetHomeless(), 5u);
  m_world.Manager().RemoveEntity(&house);
  m_world.Manager().ProcessDeletionQueue();
  EXPECT_EQ(m_city.GetHomeless(), 12u);
}

// Records are written with fresh save keys, so that two houses in the same
// state write the same bytes.
std::string Save(entBase& entity) {
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  return TestSupport::SaveRecord(entity);
}

TEST_F(entStandingTest, TheRecordRoundTripsAndForgedOnesAreRefusedOrBounded) {
  entStanding& house = House(4);
  house.SetLevel(1);
  house.SetReceivedValue(entIMPACT_TRADE, 0.75f);
  house.UpdateNeeds();
  const std::string bytes = Save(house);
  entStanding& copy = House(0);
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  EXPECT_EQ(Save(copy), bytes);
  EXPECT_EQ(copy.GetUnits(), 4);
  EXPECT_FLOAT_EQ(copy.GetReceivedValue(entIMPACT_TRADE), 0.75f);

  // The house's own part follows the working building's record: version, morale
  // history (60 bytes), timers, linked entity, spare and emigration times,
  // then the granary count; the received values follow the resident count.
  krStreamBin base;
  base.SetSerializeMode(krSERIALIZE_SAVE);
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  ASSERT_TRUE(house.entBuilding::Serialize(&base));
  const size_t own = base.GetSize();
  ASSERT_EQ(bytes.substr(own, 4), std::string("\x06\0\0\0", 4));
  const size_t granaries = own + 4 + 60 + 16 + 4 + 16;
  const size_t values = granaries + 4 + 4;
  ASSERT_EQ(bytes.substr(values, 4), std::string("\x0F\0\0\0", 4));

  std::string future = bytes;
  future[own] = 7;
  std::string manyGranaries = bytes;
  manyGranaries[granaries + 3] = '\x40';
  const std::string truncated = bytes.substr(0, bytes.size() - 6);
  for (const std::string& bad : {future, manyGranaries, truncated}) {
    entStanding& target = House(2);
    EXPECT_FALSE(TestSupport::LoadRecord(target, bad));
  }
  // Twenty received values: the house keeps fifteen and reads on.
  std::string twenty = bytes.substr(0, values);
  TestSupport::Put32(twenty, 20);
  twenty += bytes.substr(values + 4, 60) + std::string(20, '\0') + bytes.substr(values + 64);
  entStanding& wide = House(0);
  ASSERT_TRUE(TestSupport::LoadRecord(wide, twenty));
  EXPECT_EQ(wide.GetUnits(), 4);
  EXPECT_EQ(wide.GetHouseLevel(), 1);
  EXPECT_FLOAT_EQ(wide.GetReceivedValue(entIMPACT_TRADE), 0.75f);
}

// The residents are puppets of the puppet manager living in the house: one
// more than a third of the units at most, dropped when the manager destroys
// one, made again after a load, handed back when the house goes.
TEST_F(entStandingTest, ResidentsArePuppetsThatLiveInTheHouse) {
  TestSupport::TempFolder folder;
  TestSupport::WriteFile(folder / "puppet.ini", "[PUPPET]\nFARMER=farmer.sg\n[FARMER]\nprobability=100\n");
  proPuppetManager puppets;
  ASSERT_TRUE(puppets.ReadIni((folder / "puppet.ini").c_str()));
  entConnectDefence();
  entStanding& house = House(2);
  for (i32 k = 0; k < 4; ++k) ASSERT_TRUE(house.AddInhabitant());
  EXPECT_EQ(house.GetUnits(), 6);
  ASSERT_EQ(house.GetResidentCount(), 3u);
  EXPECT_EQ(puppets.GetPuppetCount(), 3u);
  for (const proPuppetIA* resident : house.GetResidents()) EXPECT_EQ(resident->m_pHome, &house);
  puppets.DestroyPuppet(house.GetResidents()[0]);
  EXPECT_EQ(house.GetResidentCount(), 2u);

  const std::string bytes = Save(house);
  entStanding& copy = House(0);
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  EXPECT_EQ(Save(copy), bytes);
  ASSERT_EQ(copy.GetResidentCount(), 2u);
  EXPECT_EQ(copy.GetResidents()[1]->m_pHome, &copy);
  EXPECT_EQ(puppets.GetPuppetCount(), 4u);
  // After the load every house's residents choose their behaviour anew.
  for (proPuppetIA* resident : copy.GetResidents()) resident->m_bNewBehaviour = 0;
  m_world.Manager().RestartHouseResidents();
  for (const proPuppetIA* resident : copy.GetResidents()) EXPECT_EQ(resident->m_bNewBehaviour, 1);

  m_world.Manager().RemoveEntity(&house);
  m_world.Manager().ProcessDeletionQueue();
  puppets.FlushRemovals();
  EXPECT_EQ(puppets.GetPuppetCount(), 2u);
  puppets.Clear();
  EXPECT_EQ(copy.GetResidentCount(), 0u);
  entDisconnectDefence();
}

// One house a frame: its residents on their way whose route is gone stay
// home and their errand stops; a resident not out on the way is left alone.
TEST_F(entStandingTest, AHouseResidentWhoseRouteIsGoneStaysHome) {
  TestSupport::TempFolder folder;
  TestSupport::WriteFile(folder / "puppet.ini", "[PUPPET]\nFARMER=farmer.sg\n[FARMER]\nprobability=100\n");
  proPuppetManager puppets;
  ASSERT_TRUE(puppets.ReadIni((folder / "puppet.ini").c_str()));
  proActionManager actions;
  entConnectDefence();
  entStanding& house = House(2);
  for (i32 k = 0; k < 4; ++k) ASSERT_TRUE(house.AddInhabitant());
  ASSERT_GE(house.GetResidentCount(), 2u);
  proPuppetIA* walker = house.GetResidents()[0];
  proPuppetIA* away = house.GetResidents()[1];
  away->m_presence = proPuppetIA::kHiddenForAWhile;
  std::vector<proActionTask*> errands;
  for (proPuppetIA* resident : {walker, away}) {
    auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    task->SetOwner(resident->GetTaskChief());
    task->SetSubject(resident, proActionTask::kSubjectPuppet);
    auto* search = proActionCast<proActionSearchPath>(actions.GetFactory().CreateAction(proACTION_SEARCH_PATH, task));
    search->SetSearchMode(proActionSearchPath::kModeRoadGraph);  // no road on this map
    task->AddAction(search);
    actions.AddPuppetTask(task);
    errands.push_back(task);
  }

  const std::size_t houses = m_world.Manager().GetList(entLIST_HOUSES).size();
  for (std::size_t i = 0; i < houses; ++i) m_world.Manager().UpdateNextHouse();
  EXPECT_EQ(walker->m_presence, proPuppetIA::kHidden);
  EXPECT_EQ(walker->GetTask(), errands[0]);
  EXPECT_EQ(away->m_presence, proPuppetIA::kHiddenForAWhile);
  EXPECT_EQ(actions.GetPuppetTasks(), (std::vector<proActionTask*>{errands[1]}));
  puppets.Clear();
  entDisconnectDefence();
}

}  // namespace
