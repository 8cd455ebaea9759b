// The keep over the real troop packages: its first garrison, the
// generals records every keep gets, and the calendar's
// date reaching the enemy troops.
#include <gtest/gtest.h>

#include <memory>

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGarrisonPackages.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Runs keeps against real troop packages. The keep, enemy and banner prototypes are registered
// first, then the garrison services are filled under the test owner; the destructor empties that
// owner's entries so that they don't leak into later tests.
class entGarrisonPackagesTest : public ::testing::Test {
 protected:
  entGarrisonPackagesTest() {
    m_keepData = &m_prototypes.Add("Donjon", entCLASS_DUNGEON, 1000.f);
    m_prototypes.Add(TroopsPackage::kEnemyPrototype, entCLASS_ENEMY, 1.f);
    m_prototypes.Add(TroopsPackage::kBannerPrototype, entCLASS_BASE, 1.f);
    entFillGarrisonPackages(entGarrisonServices::Get(), &TestSupport::kServiceOwner);
  }
  ~entGarrisonPackagesTest() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  // Adds an intact keep to the world without placing it. Each test calls OnPlaced itself when it
  // wants the garrison step to run.
  entDungeon* Keep() {
    auto* keep = static_cast<entDungeon*>(entCreateEntity(entCLASS_DUNGEON));
    keep->SetPrototype(Prototypes::Of(*m_keepData), false);
    keep->SetHitPoints(m_keepData->damagePoints);
    m_world.Manager().AddEntity(keep);
    return keep;
  }

  // Members are destroyed in reverse order: troops, then puppets, then the world, and the
  // prototypes last, after the entities that use them.
  Prototypes m_prototypes;
  World m_world;
  proPuppetManager m_puppets;
  TroopsPackageManager m_troops;
  entPrototypeData* m_keepData = nullptr;
};

TEST_F(entGarrisonPackagesTest, TheFirstKeepOfAGameGetsFiveBowmenAtHomeUnderTheirBanner) {
  entDungeon* first = Keep();
  // Placing is what creates the garrison; the checks below follow its links both ways, from keep
  // to troop and back, and from each unit to its package.
  first->OnPlaced();
  TroopsPackage* garrison = first->GetTroopPackage();
  ASSERT_NE(garrison, nullptr);
  EXPECT_STREQ(garrison->GetTypeName().GetText(), entDungeon::kFirstGarrisonType);
  EXPECT_EQ(garrison->GetUnitCount(), 5u);
  EXPECT_EQ(first->GetTroopUnitCount(), 5u);
  EXPECT_TRUE(garrison->IsPlayer());
  EXPECT_EQ(garrison->GetHome(), first);
  ASSERT_NE(garrison->GetBanner(), nullptr);
  EXPECT_EQ(garrison->GetBanner()->GetLinkedResource(), first);
  ASSERT_NE(garrison->GetChief(), nullptr);
  EXPECT_EQ(garrison->GetChief()->GetMembers().size(), 5u);
  for (proPuppetIA* unit : garrison->GetUnits()) EXPECT_EQ(unit->m_pTroopPackage, garrison);
  EXPECT_EQ(m_troops.GetPackages().size(), 1u);

  // A second keep gets no garrison; the first leaving the world sends its
  // troop to the release queue without a home or a banner.
  entDungeon* second = Keep();
  second->OnPlaced();
  EXPECT_EQ(second->GetTroopPackage(), nullptr);
  first->RemoveFromWorld();
  // The garrison pointer taken earlier can still be read here because the package is waiting in
  // the release queue and has not been deleted yet.
  EXPECT_EQ(first->GetTroopPackage(), nullptr);
  EXPECT_EQ(garrison->GetHome(), nullptr);
  EXPECT_EQ(garrison->GetBanner(), nullptr);
  ASSERT_EQ(m_troops.GetReleaseQueue().size(), 1u);
  EXPECT_EQ(m_troops.GetReleaseQueue()[0], garrison);
}

TEST_F(entGarrisonPackagesTest, EveryKeepGetsAGeneralsRecordActiveOrNot) {
  entDungeon* player = Keep();
  entDungeon* ai = Keep();
  ai->SetActive(false);
  // One static call serves both keeps, so the inactive one shows that the active flag does not
  // filter who gets a record.
  entDungeon::InitGeneralsToDungeons();
  EXPECT_NE(player->GetGenerals(), nullptr);
  EXPECT_NE(ai->GetGenerals(), nullptr);
}

// Follows the date from the calendar through the city and its service slot to the enemies' static
// check, which clears the waiting flag of those that are due.
TEST(entEnemyDate, TheDayStepSendsTheCalendarsDateToTheWaitingEnemies) {
  World world;
  simCity city;
  simTimeModule calendar(nullptr);
  // Stands in for the game's own wiring: the slot passes three plain numbers, which are packed
  // into the enemies' date type here.
  simCityServices::Get().sendDateToEnemies.Set(&TestSupport::kServiceOwner, [](u32 day, u32 month, u32 year) {
    entEnemy::CheckAllAppearanceDates(entEnemyDate{day, month, year});
  });
  const simTimeModule::Date today = calendar.GetDate();
  const entEnemyDate date{static_cast<u32>(today.day), static_cast<u32>(today.month), static_cast<u32>(today.year)};
  struct Case {
    entEnemyDate date;
    u32 mode;
    bool waitsAfter;
  };
  // Only the first enemy is due. The second differs by one day, the third has the same day and
  // month but the next year, and the fourth has today's date under a mode that does not appear by
  // date.
  const Case cases[] = {
      {date, entEnemy::kAppearByDate, false},
      {entEnemyDate{date.day + 1, date.month, date.year}, entEnemy::kAppearByDate, true},
      {entEnemyDate{date.day, date.month, date.year + 1}, entEnemy::kAppearByDate, true},
      {date, entEnemy::kAppearByDate + 1, true},
  };
  std::vector<entEnemy*> enemies;
  for (const Case& c : cases) {
    auto* enemy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
    enemy->SetAppearanceMode(c.mode);
    enemy->SetAppearanceDate(c.date);
    // Set explicitly, so that a cleared flag afterwards can only come from the date step.
    enemy->SetWaiting(true);
    world.Manager().AddEntity(enemy);
    enemies.push_back(enemy);
  }
  city.SendDateToEnemies();
  // Enemies were added in the order of the cases, so one index serves both lists.
  for (size_t i = 0; i < enemies.size(); ++i) {
    EXPECT_EQ(enemies[i]->IsWaiting(), cases[i].waitsAfter) << i;
  }
  // The slot is shared and outlives this test, so it is emptied by hand; no fixture does it here.
  simCityServices::Get().sendDateToEnemies.Clear();
}

}  // namespace
