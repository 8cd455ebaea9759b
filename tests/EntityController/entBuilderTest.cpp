// The entity builder: its damage-refresh timer, the enemy look-up, and the
// supply links of a house over a road graph of the test's own.
#include <gtest/gtest.h>

#include <map>

#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entStanding.h"
#include "EntityTestSupport.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Counts its damage-look refreshes.
struct CountingBuilding : entBuilding {
  // Has to be set before the first refresh, because UpdateDamageLOD increments through it without
  // a null check.
  int* refreshes = nullptr;
  bool UpdateDamageLOD(bool) override { return ++*refreshes, false; }
};

// The road graph is replaced by callbacks over plain members, so a test steers the builder by
// changing m_links, the two downhill links or m_houseDistance between calls.
class entBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
    m_city.GetParams()->DistanceMaxGranary_Standing = 5000.f;
    m_city.GetParams()->DistanceMaxStanding_Market = 5000.f;
    entRoadDistances roads;
    // Each new pass records its limit and forgets the sources of the pass before.
    roads.setAllPointDistances = [this](f32 limit) { m_limit = limit, m_propagated.clear(); };
    roads.propagateFrom = [this](entBase* e) { m_propagated.push_back(e); };
    // An entity without an entry in m_links gets null, which stands for having no road connection.
    roads.linkOf = [this](entBase* e) -> const void* {
      const auto found = m_links.find(e);
      return found == m_links.end() ? nullptr : found->second;
    };
    // The start entity and the distance are ignored: the flag alone picks the answer, and null
    // means that no such supplier lies downhill.
    roads.findFlaggedLinkDownhill = [this](entBase*, u32 mask, f32) -> const void* {
      return mask == entBuilder::kMarketLinkFlag ? m_marketDownhill : m_granaryDownhill;
    };
    // Every entity is reported as reachable at m_houseDistance, so changing that one member
    // changes the next offer.
    roads.roadDistance = [this](entBase*, f32& d) { return d = m_houseDistance, true; };
    m_builder.SetRoadDistances(roads);
  }

  entStanding& House() {
    auto* house = static_cast<entStanding*>(entCreateEntity(entCLASS_STANDING));
    house->SetPrototype(entFindPrototype("House"), false);
    house->SetHitPoints(100.f);
    m_world.Manager().AddEntity(house);
    // Houses share link 0, so suppliers meant to be found downhill sit on the links 1 to 3.
    m_links[house] = &m_roadLinks[0];
    return *house;
  }
  entBase& Supplier(u32 classId, int link) {
    entBase* e = entCreateEntity(classId);
    m_world.Manager().AddEntity(e);
    m_links[e] = &m_roadLinks[link];
    return *e;
  }

  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
  entBuilder m_builder;
  // Only the addresses of the elements matter, as identities of links; their values are not read.
  int m_roadLinks[4] = {};
  std::map<entBase*, const void*> m_links;
  std::vector<entBase*> m_propagated;
  const void* m_granaryDownhill = nullptr;
  const void* m_marketDownhill = nullptr;
  f32 m_limit = 0.f, m_houseDistance = 1000.f;
};

TEST_F(entBuilderTest, DamageLooksRefreshEveryFourSecondsOrWhenAsked) {
  int refreshes = 0;
  auto* building = KR_NEW(krMEMCAT_DEFAULT, CountingBuilding);
  building->refreshes = &refreshes;
  m_world.Manager().AddEntity(building);
  // 3999 ms stays just below the four seconds; the next single millisecond reaches 4000, refreshes
  // once and sets the timer back to 0.
  m_builder.Update(3999);
  EXPECT_EQ(refreshes, 0);
  m_builder.Update(1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FLOAT_EQ(m_builder.GetRefreshTimer(), 0.f);
  m_builder.RequestDamageRefresh();
  // No time passes here, so the second refresh can come only from the request.
  m_builder.Update(0);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(entBuilderTest, AHouseTakesTheMarketOrTheGranaryOnTheLinkDownhill) {
  entStanding& house = House();
  // Added first but on link 2, so the choice of the other granary follows the downhill link and
  // not the order of adding.
  entBase& far = Supplier(entCLASS_GRANARY, 2);
  entBase& near = Supplier(entCLASS_GRANARY, 1);
  m_granaryDownhill = &m_roadLinks[1];
  m_builder.ConnectHouse(&house);
  EXPECT_EQ(house.GetGranary(), &near);
  EXPECT_FLOAT_EQ(house.GetGranaryDistance(), 1000.f);
  EXPECT_FLOAT_EQ(m_limit, 5000.f);
  EXPECT_EQ(house.GetReachableGranaries(), std::vector<entBase*>{&near});

  // The same distance does not replace the supplier; a strictly shorter one does.
  house.SetGranary(&far);
  // The offer is also 1000, and a tie keeps the present granary; at 999 the offer wins.
  house.SetGranaryDistance(1000.f);
  m_builder.LinkHouseToGranary(&house);
  EXPECT_EQ(house.GetGranary(), &far);
  m_houseDistance = 999.f;
  m_builder.LinkHouseToGranary(&house);
  EXPECT_EQ(house.GetGranary(), &near);

  // A market takes the house from its granary, and a house with a market is
  // never given a granary.
  entBase& market = Supplier(entCLASS_MARKET, 3);
  // The granary's link stays downhill too, so both suppliers are on offer and the market has to
  // win.
  m_marketDownhill = &m_roadLinks[3];
  m_builder.ConnectHouse(&house);
  EXPECT_EQ(house.GetMarket(), &market);
  EXPECT_EQ(house.GetGranary(), nullptr);
  EXPECT_FLOAT_EQ(house.GetGranaryDistance(), entStanding::kNoDistance);
  // The granary is still offered at 999 while the house has no granary distance, so only its
  // market keeps it from being linked.
  m_builder.LinkHouseToGranary(&house);
  EXPECT_EQ(house.GetGranary(), nullptr);
  // And a granary set later drops the market.
  m_builder.SetHouseGranary(&house, &near, 10.f);
  EXPECT_EQ(house.GetMarket(), nullptr);
}

TEST_F(entBuilderTest, NoRoadConnectionLinksNothing) {
  entStanding& house = House();
  Supplier(entCLASS_GRANARY, 1);
  m_granaryDownhill = &m_roadLinks[1];
  // The granary still lies downhill; only the house's own link is gone, and that alone must stop
  // the search.
  m_links.erase(&house);
  m_builder.ConnectHouse(&house);
  EXPECT_EQ(house.GetGranary(), nullptr);
  EXPECT_TRUE(house.GetReachableGranaries().empty());
  // This builder never gets SetRoadDistances, so it must cope with empty callbacks even though the
  // second house has a link.
  entBuilder unconnected;
  entStanding& second = House();
  unconnected.ConnectHouse(&second);
  EXPECT_EQ(second.GetGranary(), nullptr);
}

TEST_F(entBuilderTest, EnemiesAreFoundByNameCaseIgnored) {
  entBase& enemy = Supplier(entCLASS_ENEMY, 0);
  enemy.SetName("Black Knight");
  EXPECT_EQ(m_builder.FindEnemyByName("black KNIGHT"), &enemy);
  EXPECT_EQ(m_builder.FindEnemyByName("Red"), nullptr);
}

}  // namespace
