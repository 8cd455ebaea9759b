// Catastrophe profiles, the variation of needs, the upset rule and the
// catastrophe list with its drawn sequence.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Core/krINI.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"

namespace {

class simCityVarTest : public ::testing::Test {
 protected:
  // The strength at each game time.
  std::vector<f32> Profile(simCataKind kind, f32 x, i64 duration, std::initializer_list<i64> times) {
    simCityVar& var = *m_city.GetVariables();
    m_clock.SetGameTime(0);
    var.StartCatastrophe(kind, x, 0, duration, nullptr);
    std::vector<f32> out;
    for (i64 t : times) {
      m_clock.SetGameTime(t);
      var.Update();
      out.push_back(var.m_catas[kind].m_strength);
    }
    return out;
  }

  genModuleChrono m_clock{nullptr};
  simCity m_city;
};

TEST_F(simCityVarTest, CatastrophesRiseHoldAndFall) {
  // A crop failure holds its strength for the whole duration.
  EXPECT_EQ(Profile(simCATA_WHEAT, 0.8f, 60000, {1, 30000, 60000, 60001}), (std::vector<f32>{0.8f, 0.8f, 0.8f, 0.f}));
  EXPECT_FALSE(m_city.GetVariables()->m_catas[simCATA_WHEAT].m_bActive);
  // An epidemic rises over its first eighth and falls after its half.
  const std::vector<f32> health = Profile(simCATA_HEALTH, 1.f, 80000, {5000, 10000, 25000, 40000, 60000, 80001});
  const std::vector<f32> expected = {0.5f, 1.f, 1.f, 1.f, 0.5f, 0.f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(health[i], expected[i], 1e-6) << i;
  // Strengths are clamped to 0..1.
  EXPECT_EQ(Profile(simCATA_WHEAT, 1.5f, 1000, {500})[0], 1.f);
  EXPECT_EQ(Profile(simCATA_WHEAT, -1.f, 1000, {500})[0], 0.f);
  // Absurd durations saturate instead of overflowing.
  m_city.GetVariables()->StartCatastrophe(simCATA_FISH, 1.f, 1000, INT64_MAX, nullptr);
  EXPECT_GT(m_city.GetVariables()->m_catas[simCATA_FISH].m_end, 0);
}

TEST_F(simCityVarTest, VariationBetweenTwoDates) {
  simCityVar& var = *m_city.GetVariables();
  var.SetVariationSecurity(100, 0);
  const struct {
    i32 mode, date1, date2;
    i64 now;
    f32 security;
  } cases[] = {
      {0, 300, 7200, 5000000, 100.f}, {1, 100, 300, 100000, 100.f}, {1, 100, 300, 200000, 50.f},
      {1, 100, 300, 400000, 0.f},     {2, 100, 300, 100000, 50.f},  {1, 200, 200, 199000, 100.f},
      {1, 200, 200, 200000, 0.f},     {2, 200, 200, 100000, 0.f},
  };
  for (const auto& c : cases) {
    var.SetVariationDifficulty(c.mode);
    var.SetVariationDate(c.date1, c.date2);
    m_clock.SetGameTime(c.now);
    var.Update();
    EXPECT_FLOAT_EQ(var.m_currentSecurity, c.security) << c.mode << " " << c.date1 << " " << c.now;
  }
}

TEST_F(simCityVarTest, TheUpsetRisesWhileTheLevelStandsStill) {
  simCityVar& var = *m_city.GetVariables();
  m_clock.SetGameTime(0);
  var.UpdateCityLevel(3, false);
  const i64 deadline = var.GetUpsetDeadline();
  EXPECT_EQ(deadline, 900000);  // the wait of level 3 at the medium level
  // Each third of the upset delay (300 s) after the deadline raises the state.
  const struct {
    i64 now;
    i32 state;
  } steps[] = {
      {deadline - 1, 0}, {deadline, 1}, {deadline + 100000, 2}, {deadline + 200000, 3}, {deadline + 900000, 4}};
  for (const auto& s : steps) {
    m_clock.SetGameTime(s.now);
    var.UpdateCityLevel(3, false);
    EXPECT_EQ(var.m_upsetState, s.state) << s.now;
  }
  EXPECT_FLOAT_EQ(var.GetUpsetTaxFactor(), 0.33f);
  // A higher level settles it; a delay of no time divides by nothing.
  var.UpdateCityLevel(4, false);
  EXPECT_EQ(var.m_upsetState, 0);
  var.m_upsetDelay[4] = 0;
  m_clock.SetGameTime(var.GetUpsetDeadline() + 1);
  var.UpdateCityLevel(4, false);
  EXPECT_EQ(var.m_upsetState, 4);
  // Mission 1 knows no upset.
  var.UpdateCityLevel(5, true);
  m_city.SetMissionId(simCity::kMissionWithoutUpset, 0);
  m_clock.SetGameTime(var.GetUpsetDeadline() + 1000000);
  var.UpdateCityLevel(5, false);
  EXPECT_EQ(var.m_upsetState, 0);
}

// ---- the catastrophe list ------------------------------------------------------------------

// Draws from a fixed list, over and over.
simCityCata::RandomSource Draws(std::vector<i32> values) {
  return [values, i = size_t{0}]() mutable { return values[i++ % values.size()]; };
}

TEST(simCityCataTest, TheDefaultListSharesAHundred) {
  simCity city;
  krINI ini;
  std::string text;
  for (const char* kind : {"Wheat", "Orchard", "Vineyard", "Kitchen", "Cow", "Porc", "Hen", "Sheep", "Hunt", "Fish",
                           "Water", "Health", "ReligiousWar", "FeastNeighbour", "NoSecurity"})
    if (std::string(kind) != "Cow" && std::string(kind) != "Fish" && std::string(kind) != "Health")
      text += std::string("[CataPossible") + kind + "]\nMEDIUM = 0\n";
  ini.LoadFromText(krString(text.c_str()), false);
  city.GetDifficulty()->ReadIniFrom(ini);
  simCityCata& list = *city.GetCatastropheList();
  list.BuildDefaultList();
  ASSERT_EQ(list.GetList().size(), 3u);
  EXPECT_STREQ(list.GetList()[0].name.GetText(), "CataCow");
  EXPECT_EQ(list.GetList()[0].weight, 34);
  EXPECT_EQ(list.GetList()[1].weight, 33);
  EXPECT_EQ(list.GetList()[2].weight, 33);

  krINI none;
  none.LoadFromText(krString((text + "[CataPossibleCow]\nMEDIUM = 0\n[CataPossibleFish]\nMEDIUM = 0\n"
                                     "[CataPossibleHealth]\nMEDIUM = 0\n")
                                 .c_str()),
                    false);
  city.GetDifficulty()->ReadIniFrom(none);
  list.BuildDefaultList();
  EXPECT_TRUE(list.GetList().empty());
}

TEST(simCityCataTest, TheSequenceFollowsTheWeights) {
  simCityCata list;
  list.AddRequest("A", 50);
  list.AddRequest("B", 30);
  list.AddRequest("C", 20);
  // Draws 0, 49, 50, 79, 80 and 99 of the table of 100.
  list.DrawSequence(Draws({0, 49 + 100, 50, 79, 80, 99}));
  ASSERT_EQ(list.GetSequence().size(), simCityCata::kSequenceLength);
  // A draw equal to the one before is drawn again, so A, B and C take turns.
  for (size_t i = 1; i < list.GetSequence().size(); ++i) EXPECT_NE(list.GetSequence()[i], list.GetSequence()[i - 1]);
  EXPECT_EQ(list.GetSequence()[0], 0);
  EXPECT_EQ(list.GetSequence()[1], 1);
  EXPECT_STREQ(list.TakeNext(), "A");
  EXPECT_STREQ(list.TakeNext(), "B");
  EXPECT_EQ(list.GetCursor(), 2u);
}

TEST(simCityCataTest, WeightsThatDoNotMakeAHundredStillDrawSafely) {
  const struct {
    const char* what;
    std::vector<i32> weights;
    std::map<i32, bool> drawable;
  } cases[] = {
      {"one weight among three", {0, 100, 0}, {{1, true}}},
      {"weights past a hundred", {90, 90, 90}, {{0, true}, {1, true}}},
      {"weights short of a hundred", {10, 0, 5}, {{0, true}, {2, true}}},
      {"negative weights", {-50, 20, 0}, {{1, true}}},
  };
  for (const auto& c : cases) {
    simCityCata list;
    for (i32 w : c.weights) list.AddRequest("X", w);
    list.DrawSequence(Draws({0, 1, 2, 3, 32767, 12345, 99, 100}));
    ASSERT_EQ(list.GetSequence().size(), simCityCata::kSequenceLength) << c.what;
    for (i32 index : list.GetSequence()) EXPECT_TRUE(c.drawable.count(index)) << c.what << ": " << index;
  }
  simCityCata none;
  none.AddRequest("X", 0);
  none.DrawSequence(Draws({1}));
  EXPECT_TRUE(none.GetSequence().empty());
  EXPECT_EQ(none.TakeNext(), nullptr);
}

}  // namespace
