// The city's information panels apart from their widgets: the history
// graphs' scale, curves and year labels, and the labels the population
// panel's maps pin over the entities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../EntityController/EntityTestSupport.h"
#include "D3D9/plD3D9Types.h"
#include "EntityController/entGranary.h"
#include "EntityController/entStanding.h"
#include "GameModeController/gmoHistoryGraph.h"
#include "GameModeController/gmoPopulationPanel.h"
#include "SimulationController/simCity.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

std::string Narrow(const krWString& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

TEST(gmoHistoryGraphTest, TheScaleTopIsTheNextStepAboveTheLargestNumber) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    std::vector<f32> series;
    i32 step;
    i32 top;
  };
  const Case cases[] = {
      {{0.f, 300.f, 1200.f, 800.f}, 500, 1500},
      {{1500.f}, 500, 2000},
      {std::vector<f32>(60, 0.f), 100, 100},
      {{}, 100, 100},
      {{-600.f, -900.f}, 500, 0},
      {{nan, 250.f, nan}, 100, 300},
      {{nan, nan}, 100, 100},
      {{std::numeric_limits<f32>::infinity(), 40.f}, 100, 100},
      {{3e38f}, 100, (1 << 30) - 24 + 100},
  };
  for (const Case& c : cases) EXPECT_EQ(gmoGraph::ScaleTop(c.series, c.step), c.top) << c.series.size();
}

TEST(gmoHistoryGraphTest, CurvesReadTheRingFromTheOldestSampleAndStayInTheirBox) {
  const gmoGraph::Point origin(40.f, 30.f);
  // Flat at zero: every point on the base line.
  for (const gmoGraph::Point& p :
       gmoGraph::CurvePoints(origin, 300.f, 120.f, 0.f, 100.f, std::vector<f32>(4, 0.f), 1, 4))
    EXPECT_FLOAT_EQ(p.y, 150.f);
  // Rising, the oldest at slot 2: the ring is read from there; values over
  // the top, below the base or undefined are held in the box.
  const std::vector<f32> ring = {300.f, -5.f, 0.f, 50.f};
  const auto points = gmoGraph::CurvePoints(origin, 300.f, 120.f, 0.f, 100.f, ring, 2, 4);
  ASSERT_EQ(points.size(), 4u);
  const f32 xs[] = {40.f, 115.f, 190.f, 265.f};
  const f32 ys[] = {150.f, 90.f, 30.f, 150.f};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(points[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(points[i].y, ys[i]) << i;
  }
  // A scale of no range puts everything on the base line.
  for (const gmoGraph::Point& p : gmoGraph::CurvePoints(origin, 300.f, 120.f, 0.f, 0.f, ring, 0, 4))
    EXPECT_FLOAT_EQ(p.y, 150.f);
  EXPECT_TRUE(gmoGraph::CurvePoints(origin, 300.f, 120.f, 0.f, 100.f, ring, 0, 60).empty()) << "too few samples";
}

TEST(gmoHistoryGraphTest, YearLabelsEndWithTheCurrentYearLeftOfTheNewestSample) {
  // Six years wide, in month 0: the current year at 5U - 12 and the next
  // one still inside.
  const auto january = gmoGraph::YearLabels(1250, 0, 50.f, 300.f);
  ASSERT_EQ(january.size(), 6u);
  EXPECT_EQ(january.front().year, 1246);
  EXPECT_FLOAT_EQ(january.front().offset, 38.f);
  EXPECT_EQ(january[4].year, 1250);
  EXPECT_FLOAT_EQ(january[4].offset, 238.f);
  // In month 6 every label moves half a year left.
  const auto july = gmoGraph::YearLabels(1250, 6, 50.f, 300.f);
  ASSERT_FALSE(july.empty());
  EXPECT_FLOAT_EQ(july.front().offset, 13.f);
  EXPECT_TRUE(gmoGraph::YearLabels(1250, 0, 0.f, 300.f).empty());
}

// The population panel's label maps over a small city: houses, a workshop,
// a granary and a resource, one house without a scene node.
class gmoPopulationLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
    m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f).maxWorker = 4;
    m_prototypes.Add("Granary", entCLASS_GRANARY, 100.f);
    m_prototypes.Add("Stone", entCLASS_RESOURCE, 100.f).resourceType = 1;
    m_prototypes.Add("Iron", entCLASS_RESOURCE, 100.f).resourceType = 2;
  }
  template <class T>
  T& Place(const char* prototype, u32 classId, f32 x, bool node = true) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), true);
    if (node) {
      entity->EnsureSceneNode();
      kmMatrix4 m;
      m[12] = x;
      entity->SetLocalMatrix(m);
    }
    entity->SetHitPoints(100.f);
    m_world.Manager().AddEntity(entity);
    return *entity;
  }
  std::string Texts(u32 view) {
    std::string out;
    for (const gmoInfoLabel& label : gmoPopulationPanel::CollectLabels(view, m_world.Manager(), 0))
      out += Narrow(label.text) + "@" + std::to_string(static_cast<i32>(label.position.x)) + " ";
    return out;
  }

  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
};

TEST_F(gmoPopulationLabelsTest, EachViewLabelsItsEntitiesInItsColour) {
  m_city.GetParams()->FactorPopulation = 10;
  auto& house = Place<entStanding>("House", entCLASS_STANDING, 100.f);
  house.SetUnits(3);
  Place<entStanding>("House", entCLASS_STANDING, 200.f, false).SetUnits(5);
  auto& closed = Place<entStanding>("House", entCLASS_STANDING, 300.f);
  closed.SetUnits(2);
  closed.SetHitPoints(0.f);
  Place<entBase>("Stone", entCLASS_RESOURCE, 400.f);
  Place<entBase>("Iron", entCLASS_RESOURCE, 500.f);
  auto& granary = Place<entGranary>("Granary", entCLASS_GRANARY, 600.f);
  granary.SetStock(123.9f);

  // The house without a node has nowhere to show; the one under 0.1 hit
  // points does not count as a resident map entry.
  EXPECT_EQ(Texts(gmoPopulationPanel::kResidentLabels), "30@100 ");
  // Every house's jobless, in red, whatever its state.
  EXPECT_EQ(Texts(gmoPopulationPanel::kWorkerLabels), "30@100 20@300 ");
  EXPECT_EQ(Texts(gmoPopulationPanel::kFoodStorage), "123@600 ");
  EXPECT_EQ(Texts(gmoPopulationPanel::kFoodLabels), "1@400 ");
  EXPECT_EQ(Texts(gmoPopulationPanel::kWaterMap), "") << "a map view has no labels";

  const struct {
    u32 view;
    u32 colour;
  } colours[] = {
      {gmoPopulationPanel::kResidentLabels, D3DCOLOR_ARGB(255, 255, 255, 225)},
      {gmoPopulationPanel::kWorkerLabels, D3DCOLOR_ARGB(255, 255, 0, 0)},
      {gmoPopulationPanel::kFoodStorage, D3DCOLOR_ARGB(255, 0, 200, 0)},
      {gmoPopulationPanel::kFoodLabels, D3DCOLOR_ARGB(255, 0, 255, 0)},
  };
  for (const auto& c : colours) {
    const auto labels = gmoPopulationPanel::CollectLabels(c.view, m_world.Manager(), 0);
    ASSERT_FALSE(labels.empty()) << c.view;
    EXPECT_EQ(labels.front().colour, c.colour) << c.view;
  }
}

}  // namespace
