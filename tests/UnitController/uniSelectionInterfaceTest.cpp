// The selection window: the boxes a class id starts from, the title's
// colours, the needs' percentages and highlights, the curves' scaling (a
// production reference of 0 draws no bar instead of dividing by it), and
// the window over real widgets: a house's, a granary's and a camp's lines,
// the stacking against the screen's right edge, the grey action button
// that does nothing, a camp's recruit button, a producer's poor-ground and
// missing-granary lines, the impact list and the map its strongest impact
// shows, a window left without its widgets, and an entity that leaves while
// shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/EntityTestSupport.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entField.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entWallDefense.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "UnitController/uniSelectionInterface.h"
#include "UnitController/uniSelectionModule.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

using EntityTest::Prototypes;
using Stage = uniSelectionInterface::Stage;

// Checks the selection window in two layers: first its static rules against tables of numbers,
// then the window itself over widgets loaded from a generated definition text. The fixture writes
// that text, loads it through the overlay manager and only then builds and initialises the window.
// Widget tests add prototype data to the fixture's store, give it to an entity through
// Prototypes::Of, show the entity and read lines, titles and visibility back. WindowText serves
// those reads and cuts each 16-bit unit down to one char, so it suits plain ASCII only.
std::string WindowText(const krWString& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetText()[i]);
  return out;
}

TEST(SelectionWindowRules, TheClassIdChoosesWhereTheFillingStarts) {
  const std::pair<u32, Stage> table[] = {{entCLASS_STANDING, Stage::kHouse},
                                         {entCLASS_BASE, Stage::kCommon},
                                         {entCLASS_ENEMY_CAMP, Stage::kCommon},
                                         {entCLASS_GRANARY, Stage::kFoodStock},
                                         {entCLASS_DUNGEON, Stage::kFoodStock},
                                         {entCLASS_RESOURCE, Stage::kEdit},
                                         {entCLASS_ENEMY, Stage::kEdit},
                                         {entCLASS_DECOR, Stage::kEdit},
                                         {entCLASS_FIELD, Stage::kSecondEntity},
                                         {entCLASS_WALL_DEFENSE, Stage::kSecondEntity},
                                         {entCLASS_TOWER, Stage::kSecondEntity},
                                         {entCLASS_TRAINING_CAMP, Stage::kSecondEntity},
                                         {entCLASS_BUILDING, Stage::kWorker},
                                         {entCLASS_FOREST, Stage::kNone},
                                         {0, Stage::kNone},
                                         {29, Stage::kNone}};
  // The id goes into the message because a failed comparison in a loop does not tell by itself
  // which row broke. Ids 0 and 29 pin the answer for numbers outside the named classes listed
  // above.
  for (const auto& [id, stage] : table) EXPECT_EQ(uniSelectionInterface::FirstStage(id), stage) << "class id " << id;
}

TEST(SelectionWindowRules, TitleColoursByCategoryAndTheFlashFading) {
  const auto house = uniSelectionInterface::ColoursOfCategory(0);
  EXPECT_EQ((std::vector<u8>(house.back, house.back + 4)), (std::vector<u8>{219, 102, 255, 180}));
  const auto food = uniSelectionInterface::ColoursOfCategory(1);
  EXPECT_EQ(food.text[0], 0) << "black text on the yellow of category 1";
  // One number below the categories checked above and one over them must both give the same grey,
  // so a category without colours of its own still has a usable title.
  for (i32 none : {-1, 9}) {
    const auto colours = uniSelectionInterface::ColoursOfCategory(none);
    EXPECT_EQ((std::vector<u8>(colours.back, colours.back + 4)), (std::vector<u8>{100, 100, 100, 255})) << none;
  }
  std::vector<int> alphas;
  // The counter is unsigned: after 0 it wraps to 255, which ends the loop, so 0 itself is still
  // measured. The five results fit 128 + 20 * counter, from 208 at 4 down to 128 at 0.
  for (u8 counter = 4; counter != 0xFF; --counter) alphas.push_back(uniSelectionInterface::FlashAlpha(counter));
  EXPECT_EQ(alphas, (std::vector<int>{208, 188, 168, 148, 128}));
}

TEST(SelectionWindowRules, NeedsPercentagesGaugesAndTheLowestHighlighted) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    u32 need;
    f32 map;
    f32 percent;
    i32 frame;
  };
  // The rows fit 100 * map + 0.5, held between 0 and 100, with the gauge frame as the whole tens
  // of that. So 0.094 gives 9.9 and frame 0, 0.5 gives 50.5 and frame 5, and 0.995 just reaches
  // 100 and frame 10. A NaN map value must come out as 0 and not reach the frame.
  const Case cases[] = {{0, -1.f, 0.f, 0},  {0, 1.f, 100.f, 10}, {1, 0.5f, 50.5f, 5},  {2, 2.f, 100.f, 10},
                        {3, -0.3f, 0.f, 0}, {4, nan, 0.f, 0},    {5, 0.094f, 9.9f, 0}, {5, 0.995f, 100.f, 10}};
  for (const Case& c : cases) {
    const f32 percent = uniBoxHouseNeed::Percent(c.need, c.map);
    EXPECT_NEAR(percent, c.percent, 1e-3f) << c.need << " " << c.map;
    EXPECT_EQ(uniBoxHouseNeed::GaugeFrame(percent), c.frame) << c.need << " " << c.map;
  }
  using Lit = std::array<bool, 6>;
  // The lowest value is 98 here and nothing is lit, so being the lowest is not enough. In the next
  // check the lowest is 20: both needs at 20 are lit, while the one at 40 stays dark.
  EXPECT_EQ(uniBoxHouseNeed::Highlighted({98.f, 99.f, 100.f, 98.f, 98.f, 100.f}), Lit{}) << "all nearly met";
  EXPECT_EQ(uniBoxHouseNeed::Highlighted({40.f, 20.f, 100.f, 20.f, 98.f, 100.f}),
            (Lit{false, true, false, true, false, false}))
      << "both needs at the lowest value";
}

TEST(SelectionWindowRules, CurvesScaleSmallAndAbsurdHistories) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // The share is measured from the top of the curve and fits 1 - moral / 100, held between 0 and
  // 1: 25 gives 0.75, 150 gives 0 and -20 gives 1. NaN gives 0, the same place as a full 100.
  for (const auto& [moral, share] : std::vector<std::pair<f32, f32>>{
           {0.f, 1.f}, {100.f, 0.f}, {25.f, 0.75f}, {150.f, 0.f}, {-20.f, 1.f}, {nan, 0.f}})
    EXPECT_FLOAT_EQ(uniBoxCurveMoral::CurveShare(moral), share) << moral;
  // The top of the scale is the reference rounded up to a whole hundred and never under 100: 100
  // stays 100, 101 becomes 200. Zero, negative and NaN references all give 100, so the scale is
  // always usable as a divisor.
  for (const auto& [reference, top] : std::vector<std::pair<f32, f32>>{
           {0.f, 100.f}, {1.f, 100.f}, {100.f, 100.f}, {101.f, 200.f}, {-5.f, 100.f}, {nan, 100.f}})
    EXPECT_FLOAT_EQ(uniBoxCurveFoodProd::ScaleTop(reference), top) << reference;
  EXPECT_FLOAT_EQ(uniBoxCurveFoodProd::BarTop(40.f, 40.f), 0.f) << "the reference month fills the frame";
  EXPECT_FLOAT_EQ(uniBoxCurveFoodProd::BarTop(20.f, 40.f), 0.5f);
  EXPECT_LT(uniBoxCurveFoodProd::BarTop(60.f, 40.f), 0.f) << "a larger month rises above the frame";
  // The normal case is 1 - value / reference, so 20 of 40 gives 0.5 and 1 means a bar of no
  // height. NaN needs its own entry because it compares false with everything: a plain test for
  // reference <= 0 would let it through.
  for (f32 reference : {0.f, -3.f, nan})
    EXPECT_FLOAT_EQ(uniBoxCurveFoodProd::BarTop(10.f, reference), 1.f) << "no bar for reference " << reference;
  EXPECT_FLOAT_EQ(uniBoxCurveFoodProd::BarTop(nan, 10.f), 1.f);
}

// The window's widgets, as the game's definitions name them: lines 16
// pixels apart, buttons 24.
std::string WindowDefinitions(bool withInfoLines) {
  std::ostringstream s;
  // The sections written below carry only TYPE, PARENT and SIZE; VISIBLE and ENABLE are stated
  // here alone.
  s << "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n";
  // Writes one section. SIZE holds x, y, width and height in that order, and the parent is given
  // by name. The calls below write a parent before the widgets that name it; keep to that when
  // adding one.
  const auto widget = [&](const std::string& name, const char* type, const std::string& parent, int x, int y, int w,
                          int h) {
    s << "[" << name << "]\nTYPE = " << type << "\nPARENT = " << parent << "\nSIZE = " << x << " " << y << " " << w
      << " " << h << "\n";
  };
  widget("BOX_SELECTION_ENT_BACK", "WIDGET", "ROOT", 0, 0, 200, 100);
  widget("BOX_SELECTION_ENT_BACK_COLOR", "WIDGET", "BOX_SELECTION_ENT_BACK", 0, 22, 200, 78);
  widget("BOX_BUILDING_TITLE", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 0, 190, 22);
  widget("BOX_BUILDING_TITLE_TEXT", "WIDGET", "BOX_BUILDING_TITLE", 0, 0, 190, 22);
  widget("BOX_ENT_INFO_BACK", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 22, 180, 6);
  // The flag sits in the loop condition, so false writes none of the 60 line widgets while their
  // parent box is still defined. The columns share the 180 pixels: the text runs from 4 to 124 and
  // the value from 124 to 180, over a back of the full width.
  for (int i = 0; withInfoLines && i < 20; ++i) {
    const std::string line = "BOX_ENT_INFO_LINE" + std::to_string(i);
    widget(line + "_BACK", "WIDGET", "BOX_ENT_INFO_BACK", 0, 3 + i * 16, 180, 16);
    widget(line, "WIDGET", "BOX_ENT_INFO_BACK", 4, 3 + i * 16, 120, 16);
    widget(line + "_VALUE", "WIDGET", "BOX_ENT_INFO_BACK", 124, 3 + i * 16, 56, 16);
  }
  // This box and the food bonus, impact and training camp boxes below are all declared at y 0, so
  // any stacking between them has to come from the window and not from these numbers.
  widget("BOX_ENT_ACTION_BACK", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 0, 190, 7);
  for (int i = 0; i < 10; ++i)
    widget("BOX_ENT_ACTION_BUTTON" + std::to_string(i), "BUTTON", "BOX_ENT_ACTION_BACK", 4, 3 + i * 24, 180, 22);
  widget("BOX_FOODBONUS", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 0, 180, 6);
  for (int i = 0; i < 9; ++i) {
    const std::string line = "BOX_FOODBONUS_LINE" + std::to_string(i);
    widget(line, "WIDGET", "BOX_FOODBONUS", 4, 3 + i * 16, 120, 16);
    widget(line + "_VALUE", "WIDGET", "BOX_FOODBONUS", 124, 3 + i * 16, 56, 16);
  }
  widget("BOX_IMPACT", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 0, 180, 6);
  // Each row fills the width with five columns: icon from 2 to 20, text from 22 to 102, info to
  // 132, the range button to 150 and the range to 180. Rows are 20 apart here, not 16, to make
  // room for the 18 pixel icons.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    widget("BOX_IMPACT_ICON_LINE" + n, "WIDGET", "BOX_IMPACT", 2, 3 + i * 20, 18, 18);
    widget("BOX_IMPACT_TEXT_LINE" + n, "WIDGET", "BOX_IMPACT", 22, 3 + i * 20, 80, 18);
    widget("BOX_IMPACT_INFO_LINE" + n, "WIDGET", "BOX_IMPACT", 102, 3 + i * 20, 30, 18);
    widget("BOX_IMPACT_BOUTON_RANGE_LINE" + n, "BUTTON", "BOX_IMPACT", 132, 3 + i * 20, 18, 18);
    widget("BOX_IMPACT_RANGE_LINE" + n, "WIDGET", "BOX_IMPACT", 150, 3 + i * 20, 30, 18);
  }
  widget("BOX_TRAININGCAMP", "WIDGET", "BOX_SELECTION_ENT_BACK", 5, 0, 150, 96);
  // The four plain widgets share one place, and so do the two buttons after them. No test here
  // looks at their positions; the window only needs to find them by name and type.
  for (const char* name : {"BOX_TRAININGCAMP_COUNTTROOPS", "BOX_TRAININGCAMP_CURRENTTROOPS_RECRUIT",
                           "BOX_TRAININGCAMP_INFORECRUIT", "BOX_TRAININGCAMP_ADDTROOPS_PROGRESS_BACK_BLOCK"})
    widget(name, "WIDGET", "BOX_TRAININGCAMP", 4, 4, 60, 18);
  for (const char* name : {"BOX_TRAININGCAMP_ADDTROOPS_RECRUIT", "BOX_TRAININGCAMP_REMOVETROOPS_RECRUIT"})
    widget(name, "BUTTON", "BOX_TRAININGCAMP", 70, 24, 30, 22);
  return s.str();
}

// Fixture that owns the prototype store and a window built over the full set of widgets. A derived
// fixture can load the reduced set by calling Load(false) from its own SetUp.
class SelectionWindow : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked for
    // here. Without this, Load would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    Load(true);
  }
  void TearDown() override {
    // The window was built over the manager's widgets, so it goes before the base class takes its
    // own state down. TearDown also runs after a failed SetUp, when m_window may be empty; reset
    // then does nothing.
    m_window.reset();
    koOverlayFixture::TearDown();
  }
  // The order matters: the definitions must be on disk before the manager reads them, and the
  // widgets must exist before Init looks for them. When the load fails, ASSERT_TRUE leaves before
  // the window is made, and since this runs within SetUp, the test body is then skipped.
  void Load(bool withInfoLines) {
    WriteText("window.ini", WindowDefinitions(withInfoLines));
    ASSERT_TRUE(m_manager->LoadWidgetFile("window.ini", nullptr));
    m_window = std::make_unique<uniSelectionInterface>();
    m_window->Init();
  }
  // Gives the info box as the tests compare it, one string a line, with the value joined on by "="
  // when there is one.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    const uniBoxEntInfo& info = m_window->GetInfo();
    for (u32 i = 0; i < info.GetLineCount(); ++i) {
      std::string line = WindowText(info.GetLineText(i));
      const std::string value = WindowText(info.GetLineValue(i));
      // A value made only of blanks counts as no value, since find_first_not_of answers npos for
      // it. A text "a" with value "5" becomes "a=5", but with value "  " it stays "a".
      if (!value.empty() && value.find_first_not_of(' ') != std::string::npos) line += "=" + value;
      out.push_back(line);
    }
    return out;
  }
  // Answers an empty string both when the title has no text widget and when that widget has no
  // text, so a missing title fails a comparison instead of crashing the test.
  std::string TitleText() const {
    const koWidget* text = m_window->GetTitle().GetTextWidget();
    return text && text->GetText() ? WindowText(*text->GetText()) : "";
  }

  // As a fixture member it outlives the entities, which the tests keep as locals. Tests also hold
  // the reference from one Add across later calls, so the store must not move its entries.
  Prototypes m_prototypes;
  std::unique_ptr<uniSelectionInterface> m_window;
};

TEST_F(SelectionWindow, EachKindShowsItsTitleAndLines) {
  entPrototypeData& houseData = m_prototypes.Add("house", entCLASS_STANDING, 100.f);
  entPrototypeData& granaryData = m_prototypes.Add("granary", entCLASS_GRANARY, 80.f);
  entPrototypeData& campData = m_prototypes.Add("camp", entCLASS_TRAINING_CAMP, 60.f);
  campData.soldiersMaxShoot = 2;
  entStanding house;
  house.SetPrototype(Prototypes::Of(houseData), false);
  house.SetHitPoints(100.f);
  entGranary granary;
  granary.SetPrototype(Prototypes::Of(granaryData), false);
  // Half of the prototype's 80, so the expected "40/80" shows that the current points come first
  // and the maximum second. The house and the camp stand at full strength and could not tell the
  // two apart.
  granary.SetHitPoints(40.f);
  entTrainingCamp camp;
  camp.SetPrototype(Prototypes::Of(campData), false);
  camp.SetHitPoints(60.f);
  // Without a localisation file a key's text is its fallback: the tests
  // read the keys' places and the numbers.
  struct Case {
    entBase* entity;
    std::string title;
    size_t lines;
    std::string last;
  };
  const Case cases[] = {{&house, "house", 5, "               100/100"},
                        {&granary, "granary", 1, "               40/80"},
                        {&camp, "camp", 1, "               60/60"}};
  // One window shows the three entities in turn without being emptied between them. The granary's
  // single line after the house's five therefore also proves that old lines are removed.
  for (const Case& c : cases) {
    c.entity->SetActive(true);
    m_window->Refresh(c.entity, nullptr);
    EXPECT_EQ(TitleText(), c.title);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), c.lines) << c.title;
    // The last line is searched for the figures rather than compared whole, because a key's
    // fallback text may stand before them.
    EXPECT_NE(lines.back().find(c.last), std::string::npos) << c.title << ": " << lines.back();
    EXPECT_TRUE(m_window->GetBackWidget()->IsVisible()) << c.title;
  }
  // The camp was the last row, so its box must still be up when the loop ends.
  EXPECT_TRUE(m_window->GetTrainingCamp().IsVisible()) << "the camp's box";
  house.SetActive(false);
  m_window->Refresh(&house, nullptr);
  EXPECT_EQ(m_window->GetInfo().GetLineCount(), 6u) << "an inactive house says first it is not connected";
}

// An inactive keep with a reward names it, says it is not connected and
// lists what it gives (people scaled by the city's factor, 10 here) and the
// names of its items; without a reward only the red line.
TEST_F(SelectionWindow, AnInactiveKeepListsItsReward) {
  entPrototypeData& keepData = m_prototypes.Add("keep", entCLASS_DUNGEON, 300.f);
  entPrototypeData& itemData = m_prototypes.Add("well", entCLASS_BUILDING, 10.f);
  entDungeon keep;
  keep.SetPrototype(Prototypes::Of(keepData), false);
  keep.SetActive(false);
  m_window->Refresh(&keep, nullptr);
  // The line count without a reward is the base for the later check, which keeps that check
  // independent of how many lines a bare keep shows.
  const size_t bare = Lines().size();
  auto reward = std::make_unique<entDungeon::Reward>();
  reward->nameKey = "REWARD_KEEP";
  reward->food = 50;
  reward->gold = 200;
  reward->population = 3;
  // Two items are set but one is null. The null one must be skipped: the count below leaves room
  // for one item only.
  reward->items = {Prototypes::Of(itemData), nullptr};
  keep.SetReward(std::move(reward));
  m_window->Refresh(&keep, nullptr);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), bare + 6) << "name, four figures, one item";
  // Without a language file the keys read empty: the figures show.
  const std::vector<std::string> expected = {":50", ":200", ":30", ":0", "well"};
  // Looks for the five lines as one unbroken run in this order. The 30 is the population of 3
  // times the city's 10, and the ":0" is the one figure the test left unset. The place of the run
  // is checked separately, so a failure tells a wrong order from a wrong position.
  const auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
  ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(at - lines.begin(), 2) << "after the reward's name and the red line";
}

// A field lists the bonus buildings in its reach, one line for each kind of
// bonus one of them gives it; out of reach, none.
TEST_F(SelectionWindow, AFieldListsTheBonusBuildingsInItsReach) {
  entPrototypeData& farm = m_prototypes.Add("farm", entCLASS_FIELD, 50.f);
  farm.foodBonusReceiverLevels[1] = 20;
  farm.foodBonusReceiverLevels[3] = 80;
  entPrototypeData& mill = m_prototypes.Add("mill", entCLASS_BUILDING, 10.f);
  // The target is written in capitals while the prototype is "farm", so the match must ignore
  // case. A target and the level at the same index belong together.
  mill.foodBonusTargets = {krString("FARM")};
  mill.foodBonusLevels = {1};
  entPrototypeData& barn = m_prototypes.Add("barn", entCLASS_BUILDING, 10.f);
  // Only the second pair is for this field, which gives it level 3; the orchard's level 1 must not
  // count. With the mill's level 1 that makes the two lines expected below.
  barn.foodBonusTargets = {krString("orchard"), krString("farm")};
  barn.foodBonusLevels = {1, 3};
  entBuilding a, b;
  a.SetPrototype(Prototypes::Of(mill), false);
  b.SetPrototype(Prototypes::Of(barn), false);
  entField field;
  field.SetPrototype(Prototypes::Of(farm), false);
  field.SetHitPoints(50.f);
  field.SetActive(true);
  m_window->Refresh(&field, nullptr);
  EXPECT_EQ(m_window->GetFoodBonus().GetLineCount(), 0u);
  field.AddFoodBonusEmitter(&a);
  field.AddFoodBonusEmitter(&b);
  // The bonus has to be computed after the emitters are added and before the window is refreshed,
  // so that the list is built from the new emitters.
  field.ComputeFoodBonus();
  m_window->Refresh(&field, nullptr);
  EXPECT_EQ(m_window->GetFoodBonus().GetLineCount(), 2u);
  // The field holds plain pointers to the local buildings, so they are taken out before the locals
  // are destroyed.
  field.ClearFoodBonusEmitters();
}

// A food producer whose prototype yields differently on poor ground tells
// the share of poor ground under it, and in red when no granary is in its
// reach; one on ground that makes no difference has no share line.
TEST_F(SelectionWindow, AProducerTellsItsPoorGroundAndAMissingGranary) {
  entPrototypeData& farmData = m_prototypes.Add("farm", entCLASS_BUILDING, 50.f);
  farmData.foodMonths.assign(12, 2.f);
  // This value makes the farm's yield depend on the ground. The mill below gets the same twelve
  // months but leaves it at its default, so the two differ only in this.
  farmData.foodPoorGround = 0.5f;
  entPrototypeData& flatData = m_prototypes.Add("mill", entCLASS_BUILDING, 50.f);
  flatData.foodMonths.assign(12, 2.f);
  entPrototypeData& granaryData = m_prototypes.Add("granary", entCLASS_GRANARY, 80.f);
  entGranary granary;
  granary.SetPrototype(Prototypes::Of(granaryData), false);
  entBuilding farm, mill;
  farm.SetPrototype(Prototypes::Of(farmData), false);
  mill.SetPrototype(Prototypes::Of(flatData), false);
  ASSERT_NE(farm.GetGranaryLink(), nullptr);
  ASSERT_NE(mill.GetGranaryLink(), nullptr);
  farm.SetGroundQuality(0.25f);
  const auto lines = [&](entBase& e) {
    e.SetActive(true);
    m_window->Refresh(&e, nullptr);
    std::vector<std::string> out;
    const uniBoxFoodBonus& box = m_window->GetFoodBonus();
    for (u32 i = 0; i < box.GetLineCount(); ++i) {
      std::string line = WindowText(box.GetLineText(i));
      // For a text of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
      // text is erased. A text such as " 75%" keeps its leading blank.
      line.erase(line.find_last_not_of(' ') + 1);  // an empty text shows blanks
      out.push_back(line);
    }
    return out;
  };
  // Without a language file a key reads empty: " 75%" is the poor share.
  EXPECT_EQ(lines(farm), (std::vector<std::string>{" 75%", ""})) << "the share, then the red granary line";
  EXPECT_EQ(lines(mill), (std::vector<std::string>{""})) << "only the granary line";
  farm.GetGranaryLink()->AddGranary(&granary, false);
  // Ground of quality 1 has no poor share, yet the line stays and reads 0%: the prototype decides
  // whether the line exists, the ground only its number. The granary line is gone because a
  // granary is now linked.
  farm.SetGroundQuality(1.f);
  EXPECT_EQ(lines(farm), (std::vector<std::string>{" 0%"}));
  farm.GetGranaryLink()->RemoveGranary(&granary, false);
}

// The impact list has a line for each impact the prototype emits, and,
// while no map is on show, the map of the strongest one appears; with no
// impact a wall chain shows its defensive map.
TEST_F(SelectionWindow, TheImpactsAreListedAndTheStrongestShowsItsMap) {
  // The value 30 stands twice and index 1 wins over index 2, so a tie goes to the first, whatever
  // the number after it. With the construction flag set, index 0 is chosen although its 10 is the
  // smallest. An empty list gives -1.
  const std::vector<entImpact> impacts = {{0, {}, 10, 50, 0}, {0, {}, 30, 5, 0}, {0, {}, 30, 50, 0}};
  EXPECT_EQ(uniSelectionInterface::StrongestImpact(impacts, false), 1) << "the first of the largest";
  EXPECT_EQ(uniSelectionInterface::StrongestImpact(impacts, true), 0) << "under construction";
  EXPECT_EQ(uniSelectionInterface::StrongestImpact({}, false), -1);

  // The maps are never handed to the window, yet Refresh changes which one is displayed. They must
  // therefore exist before the first Refresh below and stay alive to the end.
  simMapManagerModule maps(nullptr);
  krINI config;
  config.LoadFromText(krString("[MAP_FAITH]\nID = 0\n[MAP_HEALTH]\nID = 9\n[MAP_DEFENSIVE_FEELING]\nID = 1\n"), true);
  maps.LoadMaps(&config);
  krINI ini;
  // The listed impact turns 0.2 into a value of 20 and the range 3000 into 30. Health has the
  // largest number by size, but it is negative, so faith with 20 must win over leisure with 10.
  ini.LoadFromText(krString("[SIM]\nEmitFaith = 1\nFaithImpact = 0.2\nFaithImpactRangeMax = 3000\n"
                            "EmitHealth = 1\nHealthImpact = -0.6\nHealthImpactRangeMax = 2000\n"
                            "EmitLeisure = 1\nLeisureImpact = 0.1\n"),
                   false);
  simTransmitter tavern;
  tavern.ReadIni(ini);
  entPrototypeData& data = m_prototypes.Add("tavern", entCLASS_BUILDING, 50.f);
  data.transmitter = &tavern;
  entBuilding building;
  building.SetPrototype(Prototypes::Of(data), false);
  building.SetActive(true);
  std::vector<entImpact> listed;
  building.GetImpacts(listed);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].value, 20);
  EXPECT_EQ(listed[0].range, 30);
  EXPECT_EQ(WindowText(listed[0].name), "FAITH") << "without a text, the key";

  m_window->Refresh(&building, nullptr);
  EXPECT_EQ(m_window->GetImpacts().GetLineCount(), 3u);
  ASSERT_NE(maps.GetDisplayedMap(), nullptr);
  EXPECT_EQ(maps.GetDisplayedMap(), maps.FindByName("MAP_FAITH")) << "faith is the strongest, health negative";
  // Showing nothing must also put away the map the window brought up. It matters for the next step
  // too, since a map left on show would keep the chain from showing its own.
  m_window->Refresh(nullptr, nullptr);
  EXPECT_EQ(maps.GetDisplayedMap(), nullptr);

  // The test gives the chain no prototype, so the window must cope with an entity that has no
  // impacts to list.
  entWallDefense chain;
  m_window->Refresh(&chain, nullptr);
  EXPECT_EQ(m_window->GetImpacts().GetLineCount(), 0u);
  EXPECT_EQ(maps.GetDisplayedMap(), maps.FindByName("MAP_DEFENSIVE_FEELING"));
  // Goes straight from the chain to the building, with no empty Refresh between as above. The
  // defensive map is thus still up, and the faith map must not replace it.
  m_window->Refresh(&building, nullptr);
  EXPECT_EQ(maps.GetDisplayedMap(), maps.FindByName("MAP_DEFENSIVE_FEELING")) << "a map on show stays";
}

TEST_F(SelectionWindow, TheWindowKeepsItsShiftFromTheRightEdgeAndHidesWithNothing) {
  entPrototypeData& data = m_prototypes.Add("granary", entCLASS_GRANARY, 80.f);
  entGranary granary;
  granary.SetPrototype(Prototypes::Of(data), false);
  granary.SetActive(true);
  // The entity is passed as the second argument too, where most tests pass null, and the flash
  // counter is then expected at its full kFlashFrames.
  m_window->Refresh(&granary, &granary);
  const koWidget* back = m_window->GetBackWidget();
  EXPECT_FLOAT_EQ(back->GetX() + back->GetWidth(),
                  uniSelectionInterface::ScreenWidth() - uniSelectionInterface::kDefaultShift);
  EXPECT_FLOAT_EQ(back->GetY(), uniSelectionInterface::kDefaultShift);
  EXPECT_EQ(m_window->GetFlashCounter(), uniSelectionInterface::kFlashFrames);
  // Hiding must not destroy the widgets: the pointer taken earlier is read again after this call.
  m_window->Refresh(nullptr, nullptr);
  EXPECT_FALSE(back->IsVisible());
  EXPECT_FALSE(m_window->GetColourWidget()->IsVisible());
  EXPECT_FALSE(m_window->GetTitle().IsVisible());
  EXPECT_EQ(m_window->GetShownEntity(), nullptr);
}

TEST_F(SelectionWindow, AGreyActionDoesNothingAndTheRecruitButtonOrdersATroop) {
  entPrototypeData& data = m_prototypes.Add("camp", entCLASS_TRAINING_CAMP, 60.f);
  // Sets the camp's limit to one troop, so the second recruit order below is already one too many.
  data.soldiersMaxShoot = 1;
  entTrainingCamp camp;
  camp.SetPrototype(Prototypes::Of(data), false);
  camp.SetActive(true);
  uniSelectionModule::SelectEntity(&camp);
  // The destroy action is offered; a button that cannot be used carries -1.
  const uniBoxEntAction& actions = m_window->GetActions();
  // Without a button the loop would pass without checking anything, and GetButton(0) further down
  // would have nothing to give.
  ASSERT_GT(actions.GetButtonCount(), 0u);
  for (u32 i = 0; i < actions.GetButtonCount(); ++i) {
    koWidget* button = actions.GetButton(i);
    button->SetUserId(-1);
    ASSERT_TRUE(button->GetCallbacks() && button->GetCallbacks()->OnMouseDown);
    EXPECT_TRUE(button->GetCallbacks()->OnMouseDown(button, 0, nullptr)) << "the click is taken";
    EXPECT_FALSE(camp.IsDestroyed());
  }
  {
    // In the player city a modal list up lets only its own buttons act: the
    // destroy button outside it does nothing.
    simCity city;
    city.SetGameType(simCity::kPlayerCityType);
    ovwOverlayWidgetController overlay;
    overlay.AddModalWidget(m_window->GetTitle().GetTextWidget());
    koWidget* button = actions.GetButton(0);
    // Gives the button a usable id again after the loop set -1, so that only the modal list can be
    // what stops this click. The click still answers true: it is taken, though it has no effect.
    button->SetUserId(0);
    EXPECT_TRUE(button->GetCallbacks()->OnMouseDown(button, 0, nullptr));
    EXPECT_FALSE(camp.IsDestroyed());
    EXPECT_FALSE(overlay.IsOutsideModalList(m_window->GetTitle().GetTextWidget()));
    overlay.ClearModalWidgets();
    EXPECT_FALSE(overlay.IsOutsideModalList(button)) << "no list: every button acts";
  }
  uniBoxTrainingCamp::AddRecruit(&camp);
  EXPECT_EQ(camp.GetOrderedTroops(), 1u);
  uniBoxTrainingCamp::AddRecruit(&camp);
  EXPECT_EQ(camp.GetOrderedTroops(), 1u) << "past the camp's maximum nothing is ordered";
  // One order stands, so the first call brings it to 0 and the second finds nothing to remove.
  uniBoxTrainingCamp::RemoveRecruit(&camp);
  uniBoxTrainingCamp::RemoveRecruit(&camp);
  EXPECT_EQ(camp.GetOrderedTroops(), 0u) << "never below 0";
  // The selection is kept by static calls and outlives the test, while the camp is a local. It has
  // to be cleared before the camp is destroyed.
  uniSelectionModule::SelectEntity(nullptr);
}

TEST_F(SelectionWindow, AnEntityThatLeavesIsForgotten) {
  entPrototypeData& data = m_prototypes.Add("granary", entCLASS_GRANARY, 80.f);
  // Held by pointer so that it can be destroyed in the middle of the test, while the window lives
  // on.
  auto granary = std::make_unique<entGranary>();
  granary->SetPrototype(Prototypes::Of(data), false);
  m_window->Refresh(granary.get(), nullptr);
  ASSERT_EQ(m_window->GetShownEntity(), granary.get());
  // The window is told while the entity still exists; after reset the pointer would be null and
  // name nothing. The later Refresh shows that the window does not reach back to the entity it had
  // shown.
  m_window->ForgetEntity(granary.get());
  granary.reset();
  EXPECT_EQ(m_window->GetShownEntity(), nullptr);
  m_window->Refresh(nullptr, nullptr);
  EXPECT_FALSE(m_window->GetBackWidget()->IsVisible());
}

// Same window and helpers, but the info line widgets are left out of the definitions.
class SelectionWindowWithoutLines : public SelectionWindow {
 protected:
  void SetUp() override {
    // Calls the base fixture directly and passes over SelectionWindow::SetUp, which would load the
    // full set of widgets. The inherited TearDown still releases the window.
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    Load(false);
  }
};

TEST_F(SelectionWindowWithoutLines, MissingWidgetsAreReportedOnceAndTheRestWorks) {
  entPrototypeData& data = m_prototypes.Add("granary", entCLASS_GRANARY, 80.f);
  entGranary granary;
  granary.SetPrototype(Prototypes::Of(data), false);
  granary.SetActive(true);
  m_window->Refresh(&granary, nullptr);
  // The second Refresh runs with the widgets still missing, so the window must stand being filled
  // repeatedly in that state.
  m_window->Refresh(&granary, nullptr);
  EXPECT_EQ(TitleText(), "granary") << "the title still shows";
  EXPECT_EQ(m_window->GetInfo().GetLineCount(), 0u) << "no line without its widgets";
  // Initialising again over the same incomplete widgets must leave the box as it was, with no
  // lines.
  m_window->Init();
  EXPECT_EQ(m_window->GetInfo().GetLineCount(), 0u);
}

}  // namespace
