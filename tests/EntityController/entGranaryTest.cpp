// The granary and the market: the forecast, emptying into other granaries,
// the empty-granary action, share balancing, both sides of every link, and
// their records read back, with forged ones refused and no link left
// dangling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entStanding.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// A producer whose record makes a fixed amount in every month.
class Producer : public entBuilding {
 public:
  struct Link : entGranaryLink {
    f32 monthly = 0.f;
    f32 GetOwnerMonthProduction(i32) const override { return monthly; }
  };
  Producer() {
    SetHitPoints(1.f);
    m_link.SetOwner(this);
  }
  entGranaryLink* GetGranaryLink() override { return &m_link; }
  Link m_link;
};

class entGranaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plCrt::Srand(1);
    m_city.GetParams()->FoodNeed = 10;
    m_prototypes.Add("Granary", entCLASS_GRANARY, 100.f).surface = 1000.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
    m_prototypes.Add("Market", entCLASS_MARKET, 100.f);
  }
  template <class T>
  T& Make(u32 classId, const char* prototype) {
    auto* e = static_cast<T*>(entCreateEntity(classId));
    e->SetPrototype(entFindPrototype(prototype), false);
    e->SetHitPoints(100.f);
    m_world.Manager().AddEntity(e);
    return *e;
  }
  entGranary& Granary(f32 stock) {
    entGranary& g = Make<entGranary>(entCLASS_GRANARY, "Granary");
    g.SetStock(stock);
    return g;
  }
  entStanding& House(i32 units) {
    entStanding& h = Make<entStanding>(entCLASS_STANDING, "House");
    h.SetUnits(units);
    return h;
  }

  genModuleChrono m_clock{nullptr};
  simTimeModule m_calendar{nullptr};
  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
};

TEST_F(entGranaryTest, TheForecastIsTheWorstAverageCoverage) {
  entGranary& g = Granary(300.f);
  // No consumer: ratio 1, nothing consumed, projections follow the stock.
  g.UpdateForecast();
  EXPECT_EQ(g.GetDistributionRatio(), 1.f);
  EXPECT_EQ(g.GetConsumptionForecast()[5], 0.f);
  EXPECT_EQ(g.GetCappedProjection()[11], 300.f);
  // Demand 100 a month (one house of 10 units, FoodNeed 10): 300 / 1200.
  entStanding& house = House(10);
  g.AddSuppliedHouse(&house);
  EXPECT_EQ(house.GetGranary(), &g);
  g.UpdateForecast();
  EXPECT_FLOAT_EQ(g.GetDistributionRatio(), 0.25f);
  EXPECT_FLOAT_EQ(g.GetConsumptionForecast()[0], 25.f);
  EXPECT_FLOAT_EQ(g.GetMinProjectedStock(), 0.f);
  EXPECT_FLOAT_EQ(g.GetFlooredProjection()[0], 275.f);
  const i32 month = m_calendar.GetDate().month;
  EXPECT_EQ(g.GetStockHistory()[month], 300.f);
  // A large stock never raises the ratio above 1; the projection is capped.
  g.SetStock(5000.f);
  g.UpdateForecast();
  EXPECT_EQ(g.GetDistributionRatio(), 1.f);
  EXPECT_EQ(g.GetCappedProjection()[0], 1000.f);
  // An operational producer's food is forecast; a house being built is not
  // a consumer.
  Producer producer;
  producer.m_link.monthly = 50.f;
  g.AddProducer(&producer);
  EXPECT_EQ(producer.m_link.GetServingGranary(), &g);
  int site = 0;
  house.SetConstruction(&site);
  g.SetStock(0.f);
  g.UpdateForecast();
  EXPECT_EQ(g.GetProductionForecast()[3], 50.f);
  EXPECT_EQ(g.GetYearProduction(), 600.f);
  EXPECT_EQ(g.GetDistributionRatio(), 1.f);
  house.SetConstruction(nullptr);
  g.RemoveProducer(&producer);
  EXPECT_EQ(producer.m_link.GetServingGranary(), nullptr);
}

TEST_F(entGranaryTest, TheForecastIsDrawnAsMonthStripsBesideTheGranary) {
  entGranary& g = Granary(300.f);
  entStanding& house = House(10);
  g.AddSuppliedHouse(&house);
  g.UpdateForecast();
  const kmPnt2<float> anchor(200.f, 100.f);
  // Screen y grows downwards: an empty stock lies 50 pixels below the
  // anchor, a full one (capacity 1000) 50 above it.
  const auto y = [&](f32 value) { return anchor.y + 50.f - value / 10.f; };
  std::vector<entGranary::ForecastLine> lines = g.ForecastLines(anchor);
  ASSERT_EQ(lines.size(), 3u) << "no producer: capped, floored and consumption";
  const f32* curves[] = {g.GetCappedProjection(), g.GetFlooredProjection(), g.GetConsumptionForecast()};
  for (u32 c = 0; c < 3; ++c) {
    ASSERT_EQ(lines[c].points.size(), 12u);
    for (u32 i : {0u, 11u}) {
      EXPECT_FLOAT_EQ(lines[c].points[i].x, anchor.x + 10.f * static_cast<f32>(i + 1)) << c;
      EXPECT_FLOAT_EQ(lines[c].points[i].y, y(curves[c][i])) << c;
    }
  }
  EXPECT_NE(lines[0].colour, lines[1].colour);
  EXPECT_NE(lines[1].colour, lines[2].colour);

  Producer producer;
  producer.m_link.monthly = 50.f;
  g.AddProducer(&producer);
  g.UpdateForecast();
  lines = g.ForecastLines(anchor);
  ASSERT_EQ(lines.size(), 6u) << "the production and its two reference lines first";
  EXPECT_FLOAT_EQ(lines[0].points[3].y, y(50.f));
  for (u32 r : {1u, 2u}) {
    ASSERT_EQ(lines[r].points.size(), 2u);
    EXPECT_FLOAT_EQ(lines[r].points[1].x - lines[r].points[0].x, 120.f);
  }
  EXPECT_FLOAT_EQ(lines[1].points[0].y, anchor.y + 50.f) << "0 %";
  EXPECT_FLOAT_EQ(lines[2].points[0].y, anchor.y - 50.f) << "100 %";
  g.RemoveProducer(&producer);

  // A granary that holds nothing draws nothing (no division by its size).
  m_prototypes.Add("Pit", entCLASS_GRANARY, 100.f).surface = 0.f;
  entGranary& pit = Make<entGranary>(entCLASS_GRANARY, "Pit");
  pit.UpdateForecast();
  EXPECT_TRUE(pit.ForecastLines(anchor).empty());
}

TEST_F(entGranaryTest, EmptyingSharesByFreeRoomAndTheActionNeedsAnother) {
  entGranary& source = Granary(500.f);
  EXPECT_FALSE(source.IsActionEnabled(entGranary::kActionEmptyGranary));
  entGranary& a = Granary(900.f);  // room 100
  entGranary& b = Granary(700.f);  // room 300
  EXPECT_TRUE(source.IsActionEnabled(entGranary::kActionEmptyGranary));
  EXPECT_TRUE(source.DoAction(entGranary::kActionEmptyGranary));
  EXPECT_FLOAT_EQ(a.GetStock(), 1000.f);
  EXPECT_FLOAT_EQ(b.GetStock(), 1000.f);
  EXPECT_EQ(source.GetStock(), 0.f);
  EXPECT_FALSE(source.IsActionEnabled(entGranary::kActionEmptyGranary));  // stock 0
  // No other operational granary: the food is lost.
  a.Close();
  b.Close();
  a.SetStock(10.f);
  a.Reopen();
  b.SetHitPoints(0.f);
  a.EmptyIntoOtherGranaries();
  EXPECT_EQ(a.GetStock(), 0.f);
  // Clamping.
  a.SetStock(-4.f);
  a.ClampStock();
  EXPECT_EQ(a.GetStock(), 0.f);
  a.SetStock(4000.f);
  a.ClampStock();
  EXPECT_EQ(a.GetStock(), 1000.f);
}

TEST_F(entGranaryTest, SharesMoveByWholeUnitsFromARandomLink) {
  entMarket& market = Make<entMarket>(entCLASS_MARKET, "Market");
  entGranary& g1 = Granary(0.f);
  entGranary& g2 = Granary(0.f);
  entMarketLink* l1 = market.MakeLink(&g1);
  entMarketLink* l2 = market.MakeLink(&g2);
  market.AddGranaryLink(l1, true);
  market.AddGranaryLink(l2, true);
  EXPECT_TRUE(market.HasGranary(&g2));
  EXPECT_EQ(g1.GetMarketLinks().size(), 1u);
  struct Case {
    i32 demand;
    f32 s1, s2, e1, e2;
  };
  // FoodNeed 1: the demand is the house's units. Demand 10 from 3 + 3 and
  // demand 2 from 0 + 4 move one unit a link whatever the start; a demand
  // equal to the sum leaves every share.
  m_city.GetParams()->FoodNeed = 1;
  entStanding& house = House(0);
  market.AddHouse(&house);
  EXPECT_EQ(house.GetMarket(), &market);
  for (const Case& c : {Case{10, 3.f, 3.f, 5.f, 5.f}, Case{2, 0.f, 4.f, -1.f, 3.f}, Case{10, 4.f, 6.f, 4.f, 6.f}}) {
    house.SetUnits(c.demand);
    l1->m_share = c.s1, l2->m_share = c.s2;
    market.BalanceShares();
    EXPECT_EQ(market.GetDemand(), static_cast<f32>(c.demand));
    EXPECT_EQ(l1->m_share, c.e1);
    EXPECT_EQ(l2->m_share, c.e2);
  }
  // A destroyed house adds nothing; one that waits on a block delay counts.
  house.SetBlockDelay(5);
  market.BalanceShares();
  EXPECT_EQ(market.GetDemand(), 10.f);
  house.SetHitPoints(0.f);
  market.BalanceShares();
  EXPECT_EQ(market.GetDemand(), 0.f);
  // Removing the market undoes every link on both sides.
  market.RemoveFromWorld();
  EXPECT_EQ(house.GetMarket(), nullptr);
  EXPECT_TRUE(market.GetLinks().empty());
  EXPECT_TRUE(g1.GetMarketLinks().empty() && g2.GetMarketLinks().empty());
}

// The food map's rebuild gives a producer that lost its granary the first
// one that reaches it; a served producer and one that reaches none keep
// what they have.
TEST_F(entGranaryTest, AProducerWithoutGranaryTakesTheFirstThatReachesIt) {
  entFillMapServices(&TestSupport::kServiceOwner);
  entGranary& first = Granary(0.f);
  entGranary& second = Granary(0.f);
  const auto producer = [this](std::initializer_list<entGranary*> reach) -> Producer& {
    auto* p = KR_NEW(krMEMCAT_DEFAULT, Producer);
    for (entGranary* g : reach) p->m_link.AddGranary(g, true);
    m_world.Manager().AddEntity(p);
    return *p;
  };
  Producer& lost = producer({&first, &second});
  Producer& served = producer({&first, &second});
  second.AddProducer(&served);
  Producer& alone = producer({});
  Producer& closed = producer({&second});
  closed.Close();
  ASSERT_TRUE(simMapServices::Get().linkProducers);
  simMapServices::Get().linkProducers();
  EXPECT_EQ(lost.m_link.GetServingGranary(), &first);
  EXPECT_EQ(first.GetProducers().size(), 1u);
  EXPECT_EQ(served.m_link.GetServingGranary(), &second);
  EXPECT_EQ(alone.m_link.GetServingGranary(), nullptr);
  EXPECT_EQ(closed.m_link.GetServingGranary(), nullptr) << "only operational producers take a granary";
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  EXPECT_FALSE(simMapServices::Get().linkProducers);
  // The records are the test's own: they leave the granaries before the world goes.
  for (Producer* p : {&lost, &served, &alone, &closed}) {
    first.RemoveProducer(p);
    second.RemoveProducer(p);
    p->m_link.ClearGranaries();
  }
}

TEST_F(entGranaryTest, LeavingTheWorldUndoesEveryLink) {
  entGranary& g = Granary(0.f);
  entStanding& house = House(1);
  entStanding& reaching = House(1);
  g.AddSuppliedHouse(&house);
  reaching.AddReachableGranary(&g);
  EXPECT_EQ(g.GetDistributionHouses().size(), 1u);
  Producer producer;
  producer.m_link.AddGranary(&g, true);
  g.AddProducer(&producer);
  entMarket& market = Make<entMarket>(entCLASS_MARKET, "Market");
  g.AddMarketLink(market.MakeLink(&g), true);
  EXPECT_EQ(market.GetLinks().size(), 1u);
  g.RemoveFromWorld();
  EXPECT_EQ(house.GetGranary(), nullptr);
  EXPECT_TRUE(reaching.GetReachableGranaries().empty());
  EXPECT_EQ(producer.m_link.GetServingGranary(), nullptr);
  EXPECT_TRUE(producer.m_link.GetGranaries().empty());
  EXPECT_TRUE(market.GetLinks().empty());
  EXPECT_TRUE(g.GetSuppliedHouses().empty() && g.GetProducers().empty() && g.GetGranaryLinks().empty());
  // A house leaving the world leaves its granary's lists.
  entGranary& other = Granary(0.f);
  other.AddSuppliedHouse(&house);
  house.AddReachableGranary(&other);
  house.RemoveFromWorld();
  EXPECT_TRUE(other.GetSuppliedHouses().empty());
  EXPECT_TRUE(other.GetDistributionHouses().empty());
}

std::string SaveAll(World& world) {
  world.Links().BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(world.Manager().SaveEntities(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool LoadAll(World& world, const std::string& bytes) {
  world.Links().Reset();
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  if (!world.Manager().LoadEntities(&in)) return false;
  world.Manager().LinkEntities();
  return true;
}

template <class T>
T* First(World& world, u32 classId) {
  for (entBase* e : world.Manager().GetEntities())
    if (e->GetClassID() == classId) return static_cast<T*>(e);
  return nullptr;
}

TEST_F(entGranaryTest, RecordsRoundTripAndForgedKeysLeaveNoDanglingLink) {
  entGranary& g = Granary(321.f);
  entStanding& house = House(3);
  g.AddSuppliedHouse(&house);
  g.AddDistributionHouse(&house, true);
  g.UpdateForecast();
  entMarket& market = Make<entMarket>(entCLASS_MARKET, "Market");
  market.AddHouse(&house);
  entMarketLink* link = market.MakeLink(&g);
  link->m_share = 7.f;
  market.AddGranaryLink(link, true);
  market.BalanceShares();
  const f32 ratio = g.GetDistributionRatio();
  const std::string bytes = SaveAll(m_world);
  ASSERT_TRUE(LoadAll(m_world, bytes));
  EXPECT_EQ(SaveAll(m_world), bytes);
  auto* g2 = First<entGranary>(m_world, entCLASS_GRANARY);
  auto* m2 = First<entMarket>(m_world, entCLASS_MARKET);
  auto* h2 = First<entStanding>(m_world, entCLASS_STANDING);
  ASSERT_TRUE(g2 && m2 && h2);
  EXPECT_EQ(g2->GetStock(), 321.f);
  EXPECT_FLOAT_EQ(g2->GetDistributionRatio(), ratio);
  EXPECT_EQ(std::vector<entStanding*>(g2->GetSuppliedHouses().begin(), g2->GetSuppliedHouses().end()),
            std::vector<entStanding*>{h2});
  ASSERT_EQ(m2->GetLinks().size(), 1u);
  EXPECT_EQ(m2->GetLinks().front()->m_pGranary, g2);
  EXPECT_EQ(m2->GetLinks().front()->m_share, 30.f);
  EXPECT_EQ(std::vector<entMarketLink*>(g2->GetMarketLinks().begin(), g2->GetMarketLinks().end()),
            std::vector<entMarketLink*>{m2->GetLinks().front()});
  EXPECT_EQ(m2->GetDemand(), 30.f);

  // The granary's own part: find its version 2 after the base record.
  krStreamBin base;
  base.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(g2->entBuilding::Serialize(&base));
  const size_t own = 4 + 4 + base.GetSize();  // entity count, class id, base
  ASSERT_EQ(bytes.substr(own, 4), std::string("\x02\0\0\0", 4));
  // Forged: a newer granary version, a huge house count, a record cut short.
  std::string future = bytes;
  future[own] = 3;
  std::string huge = bytes;
  const size_t lists = own + 4 + 48 + 4 * 7 + 1 + 4 + 4 + 240;
  huge[lists + 3] = '\x7F';
  for (const std::string& bad : {future, huge, bytes.substr(0, bytes.size() - 3)}) EXPECT_FALSE(LoadAll(m_world, bad));

  // A link key that names no granary: the link is dropped, the market keeps
  // nothing dangling.
  ASSERT_TRUE(LoadAll(m_world, bytes));
  std::string forged = bytes;
  const size_t linkAt = forged.size() - 12;  // granary key, market key, share
  TestSupport::Set32(forged, static_cast<u32>(linkAt), 0xDEADu);
  ASSERT_TRUE(LoadAll(m_world, forged));
  auto* m3 = First<entMarket>(m_world, entCLASS_MARKET);
  auto* g3 = First<entGranary>(m_world, entCLASS_GRANARY);
  EXPECT_TRUE(m3->GetLinks().empty());
  EXPECT_TRUE(g3->GetMarketLinks().empty());
}

// A market read again over itself: its old link records leave the granary
// before they go.
TEST_F(entGranaryTest, AMarketReadOverItselfLeavesNoOldLinkInItsGranary) {
  entGranary& g = Granary(100.f);
  entMarket& market = Make<entMarket>(entCLASS_MARKET, "Market");
  market.AddGranaryLink(market.MakeLink(&g), true);
  m_world.Links().BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(market.Serialize(&out));
  krStreamBin in;
  in.SetData(out.GetData(), out.GetSize());
  in.SetSerializeMode(krSERIALIZE_LOAD);
  m_world.Links().Reset();
  ASSERT_TRUE(market.Serialize(&in));
  EXPECT_TRUE(g.GetMarketLinks().empty()) << "the granary still points at a deleted link";
  ASSERT_EQ(market.GetLinks().size(), 1u);
  // The granary was not read again: its key names nothing and the link goes.
  market.Link();
  EXPECT_TRUE(market.GetLinks().empty());
  EXPECT_TRUE(g.GetMarketLinks().empty());
}

}  // namespace
