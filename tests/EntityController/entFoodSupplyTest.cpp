// Food from the producers to the houses: the monthly production of a working
// building, its food-delivery link, the entity builder's links between
// producers, granaries, markets and houses over a road graph of the test's
// own, and the city's monthly step moving a producer's food into a granary.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entField.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWorkerPool.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Month indices run from 0 to 11, so 12 serves below as the first index outside the table.
constexpr u32 kMonths = 12;

// Runs the builder's linking rules without a road graph: the road queries are answered from a
// table of distances that a test fills with Road(). The builder propagates from a supplier,
// m_source remembers which one, and distance lookups pair that supplier with the entity asked
// about.
class entFoodSupplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entPrototypeData& farm = m_prototypes.Add("Farm", entCLASS_BUILDING, 100.f);
    m_farm = &farm;
    farm.foodMonths.assign(kMonths, 0.f);
    // Just two months yield, so the year adds up to 14 per worker before the ground factor, and a
    // wrong month index shows up as zero.
    farm.foodMonths[3] = 10.f;
    farm.foodMonths[8] = 4.f;
    farm.foodPoorGround = 0.5f;
    farm.foodRichGround = 1.5f;
    m_prototypes.Add("Forge", entCLASS_BUILDING, 100.f);
    m_prototypes.Add("Granary", entCLASS_GRANARY, 100.f).surface = 1000.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
    m_prototypes.Add("Market", entCLASS_MARKET, 100.f);
    m_city.GetParams()->FoodNeed = 1;
    for (f32* radius :
         {&m_city.GetParams()->DistanceMaxGranary_Standing, &m_city.GetParams()->DistanceMaxGranary_Food,
          &m_city.GetParams()->DistanceMaxGranary_Market, &m_city.GetParams()->DistanceMaxStanding_Market})
      *radius = 5000.f;
    // Every entity has its own road-graph link; its road distance from the
    // supplier last propagated is the test's table (absent: unreachable).
    entRoadDistances roads;
    // Starting a new propagation forgets the supplier. Until the next reset the first entity
    // propagated stays the source and later calls are ignored, so lookups in between all refer to
    // that one.
    roads.setAllPointDistances = [this](f32) { m_source = nullptr; };
    roads.propagateFrom = [this](entBase* e) {
      if (!m_source) m_source = e;
    };
    // The entity's own address stands in for its road link. That makes links distinct for distinct
    // entities, and an entity not in m_linked counts as off the road.
    roads.linkOf = [this](entBase* e) -> const void* { return m_linked.count(e) ? e : nullptr; };
    // The walk downhill ends at once at the current supplier, because its address is also its
    // link. Which producer reaches which granary is therefore decided by the distance table alone.
    roads.findFlaggedLinkDownhill = [this](entBase*, u32, f32) -> const void* { return m_source; };
    // A pair missing from the table still succeeds but reports 1e8, far above the 5000 radius, so
    // it fails the range test instead of counting as a failed lookup.
    roads.roadDistance = [this](entBase* e, f32& d) {
      const auto found = m_distance.find({m_source, e});
      d = found == m_distance.end() ? 1e8f : found->second;
      return true;
    };
    m_builder.SetRoadDistances(roads);
  }

  template <class T>
  T& Make(u32 classId, const char* prototype) {
    // The cast is unchecked, so classId must be the class of T or the reference returned is
    // invalid.
    auto* e = static_cast<T*>(entCreateEntity(classId));
    e->SetPrototype(entFindPrototype(prototype), false);
    e->SetHitPoints(100.f);
    m_world.Manager().AddEntity(e);
    // From here on linkOf reports a link for the entity, so it counts as connected to a road.
    m_linked[e] = true;
    return *e;
  }
  // A farm with that many workers at work.
  entBuilding& Farm(i32 workers) {
    entBuilding& farm = Make<entBuilding>(entCLASS_BUILDING, "Farm");
    farm.CreateWorkerPool(6, 0);
    // The workers are themselves House entities added to the world, so a farm with three workers
    // also brings three houses into the entity lists.
    for (i32 i = 0; i < workers; ++i) farm.GetWorkerPool()->AddMember(&Make<entStanding>(entCLASS_STANDING, "House"));
    return farm;
  }
  // The entry runs one way, from the supplier to the one supplied, and a second call for the same
  // pair replaces the distance.
  void Road(entBase& from, entBase& to, f32 d) { m_distance[{&from, &to}] = d; }
  static entGranaryLink* Record(entBase& e) { return static_cast<entGranaryLink*>(e.GetGranaryLink()); }

  // Members are destroyed in reverse order: the builder goes before the world, the world before
  // the prototypes its entities were made from, and the city after those. Keep this order when
  // adding members.
  genModuleChrono m_clock{nullptr};
  simTimeModule m_calendar{nullptr};
  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
  entBuilder m_builder;
  std::map<entBase*, bool> m_linked;
  std::map<std::pair<entBase*, entBase*>, f32> m_distance;
  entBase* m_source = nullptr;
  entPrototypeData* m_farm = nullptr;
};

TEST_F(entFoodSupplyTest, AFarmMakesItsTableTimesItsWorkersOnPoorAndRichGround) {
  entBuilding& farm = Farm(3);
  // A food producer gets its delivery link with its prototype; a forge none.
  ASSERT_NE(Record(farm), nullptr);
  EXPECT_EQ(Record(farm)->GetOwner(), &farm);
  EXPECT_EQ(Make<entBuilding>(entCLASS_BUILDING, "Forge").GetGranaryLink(), nullptr);

  struct Case {
    i32 month;
    f32 rich;
    u32 bonus;
    f32 expected;
  };
  // Production is workers times the month's yield times the ground factor, which blends poor 0.5
  // and rich 1.5 by the rich share. The first row gives 45. In the third the bonus lifts 10 to 12
  // and the factor is 0.375 + 0.375 = 0.75, which makes 27.
  const Case cases[] = {
      {3, 1.f, 0, 3 * 10 * 1.5f},                             // all rich ground
      {3, 0.f, 0, 3 * 10 * 0.5f},                             // all poor ground
      {3, 0.25f, 2, 3 * 12 * (0.75f * 0.5f + 0.25f * 1.5f)},  // bonus added to a month that yields
      {0, 1.f, 2, 0.f},                                       // never to a month that does not
      {12, 1.f, 0, 0.f},                                      // no such month
  };
  for (const Case& c : cases) {
    farm.SetGroundQuality(c.rich);
    farm.SetFoodBonusCount(c.bonus);
    EXPECT_FLOAT_EQ(farm.GetMonthFoodProduction(c.month), c.expected) << "month " << c.month << " rich " << c.rich;
  }
  farm.SetGroundQuality(1.f);
  farm.SetFoodBonusCount(0);
  // The year sums the yielding months, 10 + 4 = 14, so 3 * 14 * 1.5 = 63. Month 8 alone, asked
  // through the delivery link, is 18: the link reports its owner's own figure.
  EXPECT_FLOAT_EQ(farm.GetYearFoodProduction(), 3 * 14 * 1.5f);
  EXPECT_FLOAT_EQ(Record(farm)->GetOwnerMonthProduction(8), 3 * 4 * 1.5f);
  // Without a worker pool nothing is made.
  farm.DeleteWorkerPool();
  EXPECT_EQ(farm.GetMonthFoodProduction(3), 0.f);
  EXPECT_EQ(farm.GetYearFoodProduction(), 0.f);
}

// A field shares its production between poor and rich ground as a building
// does, and a food catastrophe takes its strength's share of what either
// makes.
TEST_F(entFoodSupplyTest, FieldsShareTheirGroundAndCatastrophesTakeTheirShare) {
  // A catastrophe whose strength the test can change between cases. The transmitter is given its
  // address, so a new value takes effect without setting the catastrophe again.
  struct Strength final : simCatastropheStrength {
    f32 value = 0.f;
    f32 GetStrength() const override { return value; }
  } strength;
  simTransmitter transmitter;
  transmitter.SetCatastrophe(&strength);
  entPrototypeData& wheat = m_prototypes.Add("Wheat", entCLASS_FIELD, 100.f);
  wheat.foodMonths.assign(kMonths, 0.f);
  wheat.foodMonths[3] = 10.f;
  wheat.foodPoorGround = 0.5f;
  wheat.foodRichGround = 1.5f;
  wheat.transmitter = &transmitter;
  // Both prototypes share one transmitter, so a single strength hits the field and the farm alike
  // and one expected value serves for both.
  m_farm->transmitter = &transmitter;
  auto& field = Make<entField>(entCLASS_FIELD, "Wheat");
  field.CreateWorkerPool(6, 0);
  entBuilding& farm = Farm(2);
  for (i32 i = 0; i < 2; ++i) field.GetWorkerPool()->AddMember(&Make<entStanding>(entCLASS_STANDING, "House"));
  struct Case {
    f32 rich, loss, expected;
  };
  // With two workers and a yield of 10 the rows give 10, 20, 22.5 and 0. The third is 30 less a
  // quarter; a strength of 1 leaves nothing, whatever the ground.
  const Case cases[] = {{0.f, 0.f, 2 * 10 * 0.5f},
                        {0.5f, 0.f, 2 * 10 * (0.5f * 0.5f + 0.5f * 1.5f)},
                        {1.f, 0.25f, 2 * 10 * 1.5f * 0.75f},
                        {1.f, 1.f, 0.f}};
  for (const Case& c : cases) {
    // The field and the building take the rich share through different setters, though the formula
    // behind them must agree.
    field.SetRichSoilShare(c.rich);
    farm.SetGroundQuality(c.rich);
    strength.value = c.loss;
    EXPECT_FLOAT_EQ(field.GetMonthFoodProduction(3), c.expected) << c.rich << " " << c.loss;
    EXPECT_FLOAT_EQ(farm.GetMonthFoodProduction(3), c.expected) << c.rich << " " << c.loss;
    // Wheat yields in month 3 alone, so its year equals that month. The farm also yields in month
    // 8, which is why its year is not compared here.
    EXPECT_FLOAT_EQ(field.GetYearFoodProduction(), c.expected) << c.rich << " " << c.loss;
  }
  m_farm->transmitter = nullptr;
}

TEST_F(entFoodSupplyTest, AProducerLoadedWithoutItsLinkMakesItWhenLinked) {
  auto* farm = static_cast<entBuilding*>(entCreateEntity(entCLASS_BUILDING));
  // Must come before SetPrototype: an entity outside the world gets no delivery link from its
  // prototype, which reproduces a producer that arrives without one.
  farm->SetInWorld(false);
  farm->SetPrototype(entFindPrototype("Farm"), false);
  EXPECT_EQ(farm->GetGranaryLink(), nullptr);
  farm->SetInWorld(true);
  m_world.Manager().AddEntity(farm);
  // Link() makes the absent delivery link for a food producer, so one that skipped the usual route
  // still ends up with a link naming it as owner.
  farm->Link();
  ASSERT_NE(Record(*farm), nullptr);
  EXPECT_EQ(Record(*farm)->GetOwner(), farm);
}

// A field placed in reach of a granary delivers to it at once.
TEST_F(entFoodSupplyTest, APlacedFieldJoinsTheGranaryItReaches) {
  // A yield in the month table is what makes the prototype a food producer, and with it the field
  // gets a delivery link.
  m_prototypes.Add("Wheat", entCLASS_FIELD, 100.f).foodMonths.assign(kMonths, 1.f);
  entGranary& granary = Make<entGranary>(entCLASS_GRANARY, "Granary");
  auto& field = Make<entField>(entCLASS_FIELD, "Wheat");
  ASSERT_NE(Record(field), nullptr);
  // The distance has to be in the table before OnPlaced, which does the linking itself; the test
  // calls no builder method here.
  Road(granary, field, 1000.f);
  field.OnPlaced();
  EXPECT_EQ(Record(field)->GetServingGranary(), &granary);
}

TEST_F(entFoodSupplyTest, AProducerDeliversToTheGranaryDownhillWithinItsRadius) {
  entBuilding& farm = Farm(1);
  entGranary& granary = Make<entGranary>(entCLASS_GRANARY, "Granary");
  // Exactly the radius set in SetUp. The comparison is strict, so 5000 is refused and 4999 is
  // accepted.
  Road(granary, farm, 5000.f);
  // The radius times the granary's coefficient must be strictly above the
  // distance.
  m_builder.LinkProducerToGranary(&farm);
  EXPECT_EQ(Record(farm)->GetServingGranary(), nullptr);
  Road(granary, farm, 4999.f);
  m_builder.LinkProducerToGranary(&farm);
  EXPECT_EQ(Record(farm)->GetServingGranary(), &granary);
  EXPECT_FLOAT_EQ(Record(farm)->GetRoadDistance(), 4999.f);
  EXPECT_EQ(granary.GetProducers().size(), 1u);
  // Collecting fills the producer's list of granaries and the granary's list of links together.
  // These lists are kept apart from the serving granary, which the call before had already set.
  m_builder.CollectReachableGranaries(Record(farm));
  EXPECT_EQ(Record(farm)->GetGranaries().size(), 1u);
  EXPECT_EQ(granary.GetGranaryLinks().size(), 1u);

  // A nearer granary built later takes the producer; the first one lets go.
  entGranary& nearer = Make<entGranary>(entCLASS_GRANARY, "Granary");
  Road(nearer, farm, 4999.f);
  // Linking from the granary's side moves a producer only for a strictly shorter road. At 4999
  // against 4999 it stays, so the outcome of a tie depends on which granary came first; at 100 it
  // changes over.
  m_builder.LinkGranaryToProducers(&nearer);
  EXPECT_EQ(Record(farm)->GetServingGranary(), &granary) << "the same distance keeps the producer";
  Road(nearer, farm, 100.f);
  m_builder.LinkGranaryToProducers(&nearer);
  EXPECT_EQ(Record(farm)->GetServingGranary(), &nearer);
  // Changing granary has to update both ends: the producer names the new one, and the old one must
  // no longer list it, or the same producer would count for two granaries.
  EXPECT_TRUE(granary.GetProducers().empty());

  // Out of reach now, the producer leaves the granary's list when it
  // recollects.
  m_distance.erase({&nearer, &farm});
  // Recollecting also undoes links: the producer list, the link list and the producer's own
  // serving granary are all cleared, not just the list asked for.
  m_builder.CollectGranaryProducers(&nearer);
  EXPECT_TRUE(nearer.GetProducers().empty());
  EXPECT_TRUE(nearer.GetGranaryLinks().empty());
  EXPECT_EQ(Record(farm)->GetServingGranary(), nullptr);
}

TEST_F(entFoodSupplyTest, ABuiltGranaryTakesItsHousesAndMarketsOnce) {
  entStanding& near = Make<entStanding>(entCLASS_STANDING, "House");
  entStanding& far = Make<entStanding>(entCLASS_STANDING, "House");
  entStanding& marketHouse = Make<entStanding>(entCLASS_STANDING, "House");
  entMarket& market = Make<entMarket>(entCLASS_MARKET, "Market");
  entGranary& old = Make<entGranary>(entCLASS_GRANARY, "Granary");
  // Gives the house a supplier at 3000 first, so that the new granary at 2000 has something to
  // take over.
  Road(old, near, 3000.f);
  m_builder.LinkGranaryToHouses(&old);
  ASSERT_EQ(near.GetGranary(), &old);
  // Sets the market directly, with a distance of 10 and no road entry, so the house has its market
  // before any granary is built near it.
  m_builder.SetHouseMarket(&marketHouse, &market, 10.f);
  ASSERT_EQ(market.GetHouses().size(), 1u);

  entGranary& granary = Make<entGranary>(entCLASS_GRANARY, "Granary");
  Road(granary, near, 2000.f);
  // Beyond the 5000 radius, whereas the market at 4000 is inside it. The market's house lies only
  // 100 away, so distance cannot be the reason it is refused.
  Road(granary, far, 6000.f);
  Road(granary, marketHouse, 100.f);
  Road(granary, market, 4000.f);
  // Ending the construction does the linking of houses and markets by itself; the test makes no
  // builder call for the new granary before the checks.
  granary.OnConstructionEnd(true);
  // Without a builder of its own the test's builder is the process's one.
  EXPECT_EQ(near.GetGranary(), &granary);
  EXPECT_TRUE(old.GetSuppliedHouses().empty()) << "the old granary dropped the house";
  EXPECT_EQ(far.GetGranary(), nullptr) << "beyond the radius";
  EXPECT_EQ(marketHouse.GetGranary(), nullptr) << "a house with a market takes no granary";
  EXPECT_EQ(marketHouse.GetMarket(), &market);
  // Of the three houses just the near one qualifies: one is too far away and one has a market.
  EXPECT_EQ(granary.GetDistributionHouses().size(), 1u);
  EXPECT_EQ(near.GetReachableGranaries(), std::vector<entBase*>{&granary});
  ASSERT_EQ(granary.GetMarketLinks().size(), 1u);
  EXPECT_TRUE(market.HasGranary(&granary));
  // Linking the same pair again, once from the granary and once from the market, must find the
  // existing link from either side and not add a second.
  m_builder.LinkGranaryToMarkets(&granary);
  m_builder.LinkMarketToGranaries(&market);
  EXPECT_EQ(granary.GetMarketLinks().size(), 1u) << "a pair is linked once";
  EXPECT_EQ(market.GetLinks().size(), 1u);
}

TEST_F(entFoodSupplyTest, TheMonthlyStepPutsAFarmsHarvestIntoItsGranary) {
  simCityServices& services = simCityServices::Get();
  // The monthly step reaches food entities through these service slots. They are filled under an
  // owner key so that the same key can empty them at the end.
  entFillFoodServices(services, &TestSupport::kServiceOwner);
  entBuilding& farm = Farm(2);
  entGranary& granary = Make<entGranary>(entCLASS_GRANARY, "Granary");
  Road(granary, farm, 100.f);
  // Both calls are made before the month is stepped, so the harvest has a granary to go to; the
  // assertion below checks that the producer knows exactly one.
  m_builder.RelinkGranaries();
  m_builder.LinkProducerToGranary(&farm);
  ASSERT_EQ(Record(farm)->GetGranaries().size(), 1u);
  simTimeModule::Date april = m_calendar.GetDate();
  // Index 3 is the farm's month of yield 10. The date is copied and only its month changed, so its
  // other fields stay as the calendar had them.
  april.month = 3;
  m_calendar.SetDate(april);
  m_city.DistributeFood();
  // The test never sets the ground, so 2 * 10 * 1.5 = 30 also shows that a new building counts as
  // standing on rich ground.
  EXPECT_FLOAT_EQ(granary.GetStock(), 2 * 10 * 1.5f) << "two workers on rich ground";
  EXPECT_EQ(m_city.GetFoodTotal(), 30u);
  // Empties the slots filled under this owner, so that the food services do not stay in place for
  // tests that run later.
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

}  // namespace

// The supply links over a real road graph: random small towns (a few roads,
// some apart; granaries, markets, farms and houses, some away from every
// road; radii of 2000 to 8000) are linked once by the road service that
// reads only the entities on the reached links and once by one that reads
// whole lists, and every link, distance and list must come out the same.
TEST(entSupplyOverRoadsTest, ReadingOnlyReachedEntitiesLinksAsReadingTheLists) {
  // Builds one town from a seed, links it and returns the result as text. The draws come in the
  // same order in both modes, so the same seed gives the same town, and the text can be compared
  // although the two towns are never alive together.
  auto describe = [](u32 seed, bool reachedOnly) {
    plCrt::Srand(seed);
    auto random = [](i32 n) { return plCrt::Rand() % n; };
    auto at = [&](i32 span) { return static_cast<f32>(random(span)); };
    simCity city;
    simCityParams& p = *city.GetParams();
    // One draw for each radius, giving 2000, 4000, 6000 or 8000, so the four ranges usually differ
    // within a town.
    for (f32* radius : {&p.DistanceMaxGranary_Standing, &p.DistanceMaxGranary_Food, &p.DistanceMaxGranary_Market,
                        &p.DistanceMaxStanding_Market})
      *radius = static_cast<f32>(2000 + 2000 * random(4));
    Prototypes prototypes;
    entPrototypeData& farm = prototypes.Add("Farm", entCLASS_BUILDING, 100.f);
    farm.foodMonths.assign(kMonths, 1.f);
    entPrototypeData& granary = prototypes.Add("Granary", entCLASS_GRANARY, 100.f);
    granary.surface = 1000.f;
    for (entPrototypeData* data : {&farm, &granary, &prototypes.Add("House", entCLASS_STANDING, 100.f),
                                   &prototypes.Add("Market", entCLASS_MARKET, 100.f)})
      data->footprintDepth = 0.f;
    World world;
    simModuleRoadGraph roads;
    entBuilder builder;
    entRoadDistances service = entMakeRoadDistances();
    // Without reachedIn the builder has to go through its whole entity lists. This slower way
    // gives the reference for the comparison.
    if (!reachedOnly) service.reachedIn = nullptr;
    builder.SetRoadDistances(service);
    // The count is drawn once in the initialiser, giving 3 to 8 roads. Drawing it in the loop
    // condition would use up random numbers on each pass and change the rest of the town.
    for (i32 r = 0, n = 3 + random(6); r < n; ++r)
      roads.AddRoad(kmPnt3<f32>(at(16000), at(16000), 0.f), kmPnt3<f32>(at(16000), at(16000), 0.f), 0, nullptr);
    std::vector<entBase*> all;
    std::map<const entBase*, size_t> place;
    auto make = [&](u32 classId, const char* prototype) -> entBase& {
      auto* e = static_cast<entBuilding*>(entCreateEntity(classId));
      e->SetPrototype(entFindPrototype(prototype), false);
      e->EnsureSceneNode();
      kmMatrix4 m;
      // Elements 12 and 13 hold the x and y of the translation. The comma operator evaluates left
      // to right, so x takes the first draw and y the second.
      m[12] = at(16000), m[13] = at(16000);
      e->SetLocalMatrix(m);
      e->SetHitPoints(100.f);
      world.Manager().AddEntity(e);
      // Comes after the matrix is set, since the nearest road depends on where the entity stands.
      e->ConnectToNearestRoad();
      // The index is taken before the push, so it equals the entity's position in the list.
      place[e] = all.size();
      all.push_back(e);
      return *e;
    };
    std::vector<entGranary*> granaries;
    std::vector<entMarket*> markets;
    // Houses number 6 to 25, farms 2 to 7, granaries 1 to 4 and markets 0 to 2, so towns without a
    // market are covered too.
    for (i32 i = 0, n = 6 + random(20); i < n; ++i) make(entCLASS_STANDING, "House");
    for (i32 i = 0, n = 2 + random(6); i < n; ++i) make(entCLASS_BUILDING, "Farm");
    for (i32 i = 0, n = 1 + random(4); i < n; ++i)
      granaries.push_back(&static_cast<entGranary&>(make(entCLASS_GRANARY, "Granary")));
    for (i32 i = 0, n = random(3); i < n; ++i)
      markets.push_back(&static_cast<entMarket&>(make(entCLASS_MARKET, "Market")));
    // Linking starts once the whole town stands, so a granary can find the houses, farms and
    // markets made before and after it. The relinking afterwards runs over links that already
    // exist.
    for (entGranary* g : granaries) builder.LinkNewGranary(g);
    for (entMarket* m : markets) builder.LinkNewMarket(m);
    builder.RelinkGranaries();
    builder.RelinkMarkets();
    // Entities are named by creation order, because addresses differ between the two runs. A
    // pointer to anything outside the town makes at() throw instead of printing a wrong name.
    auto name = [&place](const entBase* e) { return e ? std::to_string(place.at(e)) : std::string("-"); };
    std::string text;
    for (const entBase* e : all) {
      text += name(e) + ":";
      // Distances are printed with six decimals, so the two ways must agree that closely. Lists
      // are printed in their stored order, so a different order counts as a difference as well.
      if (const auto* house = dynamic_cast<const entStanding*>(e)) {
        text += " granary " + name(house->GetGranary()) + " " + std::to_string(house->GetGranaryDistance()) +
                " market " + name(house->GetMarket()) + " " + std::to_string(house->GetMarketDistance());
      } else if (const auto* granary = dynamic_cast<const entGranary*>(e)) {
        text += " serves";
        for (const entStanding* h : granary->GetDistributionHouses()) text += " " + name(h);
        text += " producers";
        for (const entBase* f : granary->GetProducers()) text += " " + name(f);
        text += " markets " + std::to_string(granary->GetMarketLinks().size());
      } else if (const auto* record = static_cast<entGranaryLink*>(const_cast<entBase*>(e)->GetGranaryLink())) {
        text += " delivers to " + name(record->GetServingGranary()) + " " + std::to_string(record->GetRoadDistance());
      }
      text += "\n";
    }
    return text;
  };
  size_t supplied = 0;
  // The whole-list result is made first and serves as the expected text; a mismatch names the
  // seed, which is enough to rebuild that town.
  for (u32 seed = 1; seed <= 16; ++seed) {
    const std::string plain = describe(seed, false);
    EXPECT_EQ(describe(seed, true), plain) << "town " << seed;
    // The searched word with its two spaces is nine characters long, so at + 9 is the first
    // character of the granary's name: '-' for none, a digit otherwise. Only the lines of houses
    // contain this word.
    for (size_t at = plain.find(" granary "); at != std::string::npos; at = plain.find(" granary ", at + 1))
      supplied += plain[at + 9] != '-' ? 1 : 0;
  }
  // Two runs that link nothing would also agree, so the comparison means something only if enough
  // houses are supplied across the sixteen towns.
  EXPECT_GT(supplied, 20u);  // the towns link houses, not only refuse
}

// Granaries and markets flag the road link they hang on; an excluded
// granary's flag is lowered while a producer walks downhill, so the walk goes
// past it to the granary that serves, and is raised again afterwards.
TEST(entSupplyOverRoadsTest, AProducerWalksPastAnExcludedGranaryToOneThatServes) {
  simCity city;
  city.GetParams()->DistanceMaxGranary_Food = 20000.f;
  Prototypes prototypes;
  entPrototypeData& farmData = prototypes.Add("Farm", entCLASS_BUILDING, 100.f);
  farmData.foodMonths.assign(kMonths, 1.f);
  // Doors at the entities' positions.
  for (entPrototypeData* data : {&farmData, &prototypes.Add("Granary", entCLASS_GRANARY, 100.f),
                                 &prototypes.Add("Market", entCLASS_MARKET, 100.f)})
    data->footprintDepth = 0.f;
  World world;
  simModuleRoadGraph roads;
  entBuilder builder;
  builder.SetRoadDistances(entMakeRoadDistances());
  // Three links end to end along y = 0.
  for (const f32 x : {0.f, 2000.f, 4000.f})
    roads.AddRoad(kmPnt3<f32>(x, 0.f, 0.f), kmPnt3<f32>(x + 2000.f, 0.f, 0.f), 0, nullptr);
  auto make = [&](u32 classId, const char* prototype, f32 x) -> entBuilding& {
    auto* e = static_cast<entBuilding*>(entCreateEntity(classId));
    e->SetPrototype(entFindPrototype(prototype), false);
    e->EnsureSceneNode();
    // The entities stand 500 beside the road, and x puts them opposite the middle of a link: 1000,
    // 3000 and 5000 fall on the first, second and third.
    e->SetLocalPosition(kmPnt3<float>(x, 500.f, 0.f));
    e->SetHitPoints(100.f);
    world.Manager().AddEntity(e);
    return *e;
  };
  entBuilding& farm = make(entCLASS_BUILDING, "Farm", 1000.f);
  auto& excluded = static_cast<entGranary&>(make(entCLASS_GRANARY, "Granary", 3000.f));
  auto& serving = static_cast<entGranary&>(make(entCLASS_GRANARY, "Granary", 5000.f));
  // Exclusion does not keep the granary from flagging its road link when it connects, as the flag
  // check below shows; the builder has to deal with it during the walk.
  excluded.SetLinkExcluded(true);
  for (entBuilding* e : {&farm, static_cast<entBuilding*>(&excluded), static_cast<entBuilding*>(&serving)})
    e->ConnectToNearestRoad();
  simRoadLink* excludedLink = excluded.GetRoadLink().link;
  ASSERT_NE(excludedLink, nullptr);
  // If both granaries hung on the same link, there would be no second flag further on for the walk
  // to find.
  ASSERT_NE(serving.GetRoadLink().link, excludedLink);
  EXPECT_EQ(excludedLink->flags, simROAD_SERVES_GRANARY);
  // A farm raises no flag on its link. This also gives the clean starting value for the market
  // check at the end.
  EXPECT_EQ(farm.GetRoadLink().link->flags, 0u);

  builder.LinkProducerToGranary(&farm);
  auto* record = static_cast<entGranaryLink*>(farm.GetGranaryLink());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetServingGranary(), &serving);
  // The road distance runs from 1000 to 5000 along y = 0; the 500 that each entity stands off the
  // road is not added.
  EXPECT_FLOAT_EQ(record->GetRoadDistance(), 4000.f);
  // The flag is lowered only for the length of the walk. If it stayed down, the link would no
  // longer show that a granary hangs on it.
  EXPECT_EQ(excludedLink->flags, simROAD_SERVES_GRANARY) << "raised again after the walk";

  entBuilding& market = make(entCLASS_MARKET, "Market", 1000.f);
  market.ConnectToNearestRoad();
  // The market stands at the farm's position and so shares its link. The link now carries the
  // market flag alone, distinct from the one a granary raises.
  EXPECT_EQ(farm.GetRoadLink().link->flags, simROAD_SERVES_MARKET);
}
