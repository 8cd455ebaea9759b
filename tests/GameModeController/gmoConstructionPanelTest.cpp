// The construction menu: the tree read from its menu file with generated
// widgets (and none generated once the definitions hold them), buildings
// attached to their entries and dealt to their places by order, columns
// kept above the navigation bar, clicks opening and closing columns, the
// buttons following the city's gold and the cheats, and the hints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Core/krCoreInstruction.h"
#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entPosing.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proTreePrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(const krWString* text) {
  std::string out;
  if (text)
    for (u32 i = 0; i < text->GetLength(); ++i) out += static_cast<char>((*text)[i]);
  return out;
}

// The screen around the menu: the viewport and, at the bottom, the
// navigation bar the columns stay above.
constexpr const char* kScreen =
    "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n"
    "[VIEWPORT]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 800 600\n"
    "[WID_NAVIGATION]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 556 514 242 28\n";

// The key "root1" is missing: reading stops there.
constexpr const char* kMenu =
    "[ROOT]\nroot0=BUTTON_HOUSE\nroot1=ROADS\nroot2=Food Buildings\nroot3=Single\n"
    "[BUTTON_HOUSE]\nicon=HOUSE\n"
    "[ROADS]\nicon=ROADS\nchild0=BUTTON_ROAD\nchild1=BUTTON_ROAD_DESTRUCTION\n"
    "[Food Buildings]\nicon=FOOD\nchild0=BUTTON_FARM\nchild1=BUTTON_GRANARY\n"
    "[BUTTON_FARM]\nicon=FARM\n[BUTTON_GRANARY]\nicon=GRANARY\n"
    "[Single]\nicon=ONE\nchild0=BUTTON_ONLY\n[BUTTON_ONLY]\nicon=ONLY\n";

class ConstructionMenu : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
    FreshScreen();
  }
  // A new widget manager with the screen and the definitions given.
  void FreshScreen(const std::string& definitions = "") {
    m_manager = std::make_unique<koWidgetManager>();
    ASSERT_TRUE(m_manager->Init());
    TestSupport::WriteFile("screen.ini", std::string(kScreen) + definitions);
    ASSERT_TRUE(m_manager->LoadWidgetFile("screen.ini", nullptr));
  }
  void TearDown() override {
    m_panel.reset();
    g_pVirtualTable = m_oldTable;
    koOverlayFixture::TearDown();
  }
  void AddFile(const char* name, const std::string& text) {
    TestSupport::WriteFile(name, text);
    krString key;
    cVirtualTable::MakeKey(key, name);
    m_table.Insert(key, krString((fs::current_path() / name).string().c_str()));
  }
  void Build(const std::string& menu = kMenu) {
    AddFile(gmoConstructionPanel::kMenuFile, menu);
    m_panel = std::make_unique<gmoConstructionPanel>();
    ASSERT_TRUE(m_panel->Create());
    ASSERT_TRUE(m_panel->BuildInterface());
  }
  koWidget* Named(const std::string& name) const { return m_manager->FindWidget(name.c_str(), nullptr); }
  koWidgetButton* Button(const std::string& name) const { return static_cast<koWidgetButton*>(Named(name)); }
  gmoConstructionNode* Entry(const char* name) const { return FindMenuEntry(name); }
  // A building prototype of the class, cost and menu order given.
  proBuildingPrototype* Building(const char* name, i32 classId, f32 cost, i32 order = 0) {
    auto& prototype = m_prototypes.emplace_back(std::make_unique<proBuildingPrototype>());
    prototype->SetName(krString(name));
    prototype->SetClassID(classId);
    prototype->m_constructionCost = cost;
    prototype->m_menuOrder = order;
    return prototype.get();
  }
  // Every node of the menu, depth first.
  size_t CountNodes() const {
    size_t count = 0;
    std::vector<const gmoConstructionNode*> open(m_panel->GetTopLevelEntries().begin(),
                                                 m_panel->GetTopLevelEntries().end());
    while (!open.empty()) {
      const gmoConstructionNode* node = open.back();
      open.pop_back();
      ++count;
      open.insert(open.end(), node->m_children.begin(), node->m_children.end());
    }
    return count;
  }
  // The interface texts: a UTF-16 text file of the keys and texts given.
  static void LoadTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string body = "#FILE_VERSION 3\r\n";
    for (const auto& [key, text] : texts) body += "#FIELD_ID " + key + "\r\n" + text + "\r\n";
    std::string bytes = "\xFF\xFE";
    for (char c : body) bytes += std::string{c, '\0'};
    TestSupport::WriteFile("texts_uk.ini", bytes);
    ASSERT_TRUE(koWidgetManager::LoadTextFile("texts_uk.ini"));
  }
  static bool Click(koWidget* button) { return gmoConstructionPanel::OnMenuButtonDown(button, 0, nullptr); }
  static i32 State(const koWidget* button) { return static_cast<const koWidgetButton*>(button)->GetState(); }

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
  std::unique_ptr<gmoConstructionPanel> m_panel;
  std::vector<std::unique_ptr<proBuildingPrototype>> m_prototypes;
};

TEST_F(ConstructionMenu, TheMenuFileMakesTheTreeAndItsWidgetsOnce) {
  Build("[ROOT]\nroot0=BUTTON_HOUSE\nroot2=ROADS\n[BUTTON_HOUSE]\nicon=HOUSE\n");
  EXPECT_EQ(m_panel->GetTopLevelEntries().size(), 1u) << "a missing root key ends the list";
  m_panel.reset();
  FreshScreen();

  Build();
  const auto& entries = m_panel->GetTopLevelEntries();
  ASSERT_EQ(entries.size(), 4u);
  // Names with spaces: upper case, underscores.
  ASSERT_NE(Named("CONSTRUCTION_BUTTON_FOOD_BUILDINGS"), nullptr);
  ASSERT_NE(Named("CONSTRUCTION_PANEL_FOOD_BUILDINGS"), nullptr);
  koWidget* main = Named(gmoConstructionPanel::kMainColumn);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetRect().w, 42.f);
  EXPECT_EQ(main->GetRect().h, 405.f);
  EXPECT_EQ(main->GetRect().y, 85.f);
  // Top-level buttons 45 apart; a column 50 right of its button.
  EXPECT_EQ(Named("CONSTRUCTION_BUTTON_FOOD_BUILDINGS")->GetY(), 85.f + 2 * 45.f);
  EXPECT_EQ(Named("CONSTRUCTION_PANEL_FOOD_BUILDINGS")->GetX(), 10.f + 50.f);
  EXPECT_EQ(Named("CONSTRUCTION_PANEL_FOOD_BUILDINGS")->GetHeight(), 2 * 37.f);
  // The single sub-entry has no button of its own: its column opens beside
  // the top-level button.
  EXPECT_EQ(Named("CONSTRUCTION_BUTTON_BUTTON_ONLY")->GetWidth(), 0.f);
  EXPECT_EQ(Named("CONSTRUCTION_PANEL_BUTTON_ONLY")->GetY(), Named("CONSTRUCTION_PANEL_SINGLE")->GetY());
  EXPECT_EQ(Entry("BUTTON_ROAD")->m_index, 0);
  EXPECT_TRUE(Entry("BUTTON_ROAD")->IsRoadEntry());
  EXPECT_TRUE(Entry("BUTTON_ROAD_DESTRUCTION")->IsRoadDestructionEntry());
  EXPECT_EQ(GetTopLevelIndexOf("button_granary"), 2);
  EXPECT_EQ(GetTopLevelIndexOf("nothing"), -1);
  EXPECT_TRUE(m_panel->HasGenerated());

  // The generated definitions, saved and loaded with the interface, are
  // reused on the next start: nothing is generated any more.
  ASSERT_NE(m_panel->GetDefinitions(), nullptr);
  m_panel->GetDefinitions()->ApplyChanges();
  std::string saved;
  for (const krString& line : m_panel->GetDefinitions()->GetLines()) saved += std::string(line.GetText()) + "\n";
  EXPECT_NE(saved.find("[CONSTRUCTION_BUTTON_FOOD_BUILDINGS]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SWITCH"), std::string::npos) << saved;
  m_panel.reset();
  FreshScreen(saved);
  Build();
  EXPECT_FALSE(m_panel->HasGenerated());
  EXPECT_EQ(m_panel->GetTopLevelEntries().size(), 4u);
}

// The layout down three levels: top-level buttons of 42 in the main column,
// their children of 36 in a column 50 to the right, deeper ones of 32 in a
// column 6 past the button, each column as tall as its buttons (1 pixel
// apart) and 42 high while it holds none.
TEST_F(ConstructionMenu, TheLayoutFollowsTheLevels) {
  Build("[ROOT]\nroot0=H\nroot1=C\n[C]\nchild0=D\nchild1=E\n[D]\nchild0=F\nchild1=G\nchild2=K\n");
  struct Rect {
    const char* widget;
    f32 x, y, w, h;
  };
  const Rect rects[] = {
      {"CONSTRUCTION_PANEL_CONSTRUCTION", 10, 85, 42, 405}, {"CONSTRUCTION_BUTTON_H", 10, 85, 42, 42},
      {"CONSTRUCTION_BUTTON_C", 10, 130, 42, 42},           {"CONSTRUCTION_PANEL_C", 60, 130, 36, 74},
      {"CONSTRUCTION_BUTTON_D", 60, 130, 36, 36},           {"CONSTRUCTION_BUTTON_E", 60, 167, 36, 36},
      {"CONSTRUCTION_PANEL_D", 102, 130, 32, 99},           {"CONSTRUCTION_PANEL_E", 102, 167, 36, 42},
      {"CONSTRUCTION_BUTTON_F", 102, 130, 32, 32},          {"CONSTRUCTION_BUTTON_K", 102, 196, 32, 32},
      {"CONSTRUCTION_PANEL_F", 140, 130, 32, 42},
  };
  for (const Rect& r : rects) {
    const koWidget* widget = Named(r.widget);
    ASSERT_NE(widget, nullptr) << r.widget;
    EXPECT_EQ(widget->GetX(), r.x) << r.widget;
    EXPECT_EQ(widget->GetY(), r.y) << r.widget;
    EXPECT_EQ(widget->GetWidth(), r.w) << r.widget;
    EXPECT_EQ(widget->GetHeight(), r.h) << r.widget;
  }
}

TEST_F(ConstructionMenu, BuildingsJoinTheirEntryAndAreDealtByOrder) {
  Build();
  EXPECT_EQ(AttachPrototypeToMenu("NO_SUCH_ENTRY", Building("lost", proCLASS_GRANARY, 10)), nullptr);
  const i32 orders[] = {2, 0, 1, 0};
  std::vector<gmoConstructionNode*> nodes;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "b" + std::to_string(k);
    nodes.push_back(AttachPrototypeToMenu("button_farm", Building(name.c_str(), proCLASS_WORKER, 10, orders[k])));
    ASSERT_NE(nodes.back(), nullptr);
  }
  EXPECT_EQ(nodes[3]->m_level, 2);
  EXPECT_EQ(nodes[3]->m_kind, gmoConstructionNode::kBuilding);
  EXPECT_EQ(Named("CONSTRUCTION_BUTTON_B3"), nodes[3]->m_pButton);
  m_panel->ArrangeMenus();
  std::vector<std::pair<f32, std::string>> column;
  for (gmoConstructionNode* node : nodes) column.emplace_back(node->m_pButton->GetY(), node->m_name.GetText());
  std::sort(column.begin(), column.end());
  std::string order;
  for (const auto& [y, name] : column) order += name + " ";
  EXPECT_EQ(order, "b1 b3 b2 b0 ");
  // A column taller than the room above the bar is lifted until its bottom
  // is 2 pixels above it.
  for (int k = 0; k < 14; ++k)
    AttachPrototypeToMenu("button_farm", Building(("more" + std::to_string(k)).c_str(), proCLASS_WORKER, 10));
  const koWidget* farms = Named("CONSTRUCTION_PANEL_BUTTON_FARM");
  EXPECT_EQ(farms->GetY() + farms->GetHeight(), 514.f - 2.f);
}

TEST_F(ConstructionMenu, ClicksOpenAndCloseColumnsAndFollowTheGold) {
  simCity city;
  city.SetGold(99.f);
  Build();
  proBuildingPrototype* granary = Building("granary", proCLASS_GRANARY, 100);
  ASSERT_NE(AttachPrototypeToMenu("BUTTON_GRANARY", granary), nullptr);
  m_panel->Show();
  koWidget* food = Named("CONSTRUCTION_BUTTON_FOOD_BUILDINGS");
  koWidget* foodColumn = Named("CONSTRUCTION_PANEL_FOOD_BUILDINGS");
  koWidget* granaries = Named("CONSTRUCTION_BUTTON_BUTTON_GRANARY");
  EXPECT_TRUE(food->IsVisible());
  EXPECT_FALSE(foodColumn->IsVisible());
  EXPECT_TRUE(Click(food));
  EXPECT_TRUE(foodColumn->IsVisible());
  EXPECT_TRUE(granaries->IsVisible());
  EXPECT_EQ(State(food), gmoBUTTON_DOWN);
  // Opening the granaries evaluates the building: 99 gold for 100.
  EXPECT_TRUE(Click(granaries));
  koWidget* building = Named("CONSTRUCTION_BUTTON_GRANARY");
  ASSERT_NE(building, nullptr);
  EXPECT_TRUE(building->IsVisible());
  EXPECT_FALSE(building->IsEnabled());
  EXPECT_EQ(State(building), gmoBUTTON_UP);
  EXPECT_NE(Narrow(building->GetHint()).find("100"), std::string::npos) << Narrow(building->GetHint());
  ToggleFreePrice();
  EXPECT_TRUE(building->IsEnabled()) << "free price: every building can be paid";
  ToggleFreePrice();
  city.SetGold(100.f);
  EXPECT_TRUE(building->IsEnabled()) << "the city's gold change refreshes the menu";
  // A second click on an open category closes its column and releases it.
  EXPECT_TRUE(Click(food));
  EXPECT_FALSE(foodColumn->IsVisible());
  EXPECT_EQ(State(food), gmoBUTTON_UP);
  // A category with a single child opens that child's column at once.
  EXPECT_TRUE(Click(Named("CONSTRUCTION_BUTTON_SINGLE")));
  EXPECT_EQ(State(Named("CONSTRUCTION_BUTTON_BUTTON_ONLY")), gmoBUTTON_DOWN);
  // Hiding the sub-panels collapses the tree and releases every button.
  m_panel->HideAllSubPanels();
  EXPECT_EQ(State(Named("CONSTRUCTION_BUTTON_SINGLE")), gmoBUTTON_UP);
  EXPECT_FALSE(Named(gmoConstructionPanel::kMainColumn)->IsVisible());
}

TEST_F(ConstructionMenu, HintsWaitForTheMouseAndAreTidied) {
  simCity city;
  city.SetGold(0.f);
  Build();
  AttachPrototypeToMenu("BUTTON_GRANARY", Building("granary", proCLASS_GRANARY, 250));
  m_panel->Show();
  koWidget* building = Named("CONSTRUCTION_BUTTON_GRANARY");
  const std::string shortHint = Narrow(building->GetHint());
  EXPECT_EQ(shortHint.find("granary  \n"), 0u) << shortHint;
  gmoConstructionPanel::OnMenuButtonFocus(building, 1);
  gmoConstructionPanel::OnConstructionPanelFrame(nullptr, false, false);
  EXPECT_EQ(Narrow(building->GetHint()), shortHint) << "before the delay, the short hint stays";
  m_panel->m_hintFocusTime -= gmoConstructionPanel::kFullHintDelay + 1;
  RequestConstructionRefresh();
  gmoConstructionPanel::OnConstructionPanelFrame(nullptr, false, false);
  EXPECT_EQ(m_panel->m_pHintFocus, nullptr);
  EXPECT_FALSE(IsConstructionRefreshRequested()) << "served in a frame with a hint pending";

  const std::pair<std::string, std::string> tidy[] = {
      {"a\r\nb\n\n ", "a\nb"}, {"x", "x"}, {"ab  ", "ab"}, {"\n\n", "\n"}, {"a\n", "a"}};
  for (const auto& [in, out] : tidy) {
    krWString text = Wide(in.c_str());
    TidyHintText(text);
    EXPECT_EQ(Narrow(&text), out) << in;
  }
}

// The sample menu and the sample wall and bridge: each joins the defence
// entry through its PanelID, and its button starts its chain placement
// with it.
TEST_F(ConstructionMenu, SampleWallsAndBridgesStartTheirChains) {
  simCity city;
  city.SetGold(10000.f);
  std::ifstream file(WENDREL_SAMPLE_DATA "/Interface/tree_root.ini");
  std::stringstream menu;
  menu << file.rdbuf();
  Build(menu.str());
  entPosing posing;
  entPosing::SetInstance(&posing);
  proTreePrototype wall;
  proBuildingPrototype bridge;
  struct Case {
    proUnitPrototype* prototype;
    const char* name;
    i32 classId;
    const char* design;
    const char* entry;
    i32 type;
  };
  const Case cases[] = {
      {&wall, "wall", proCLASS_WALL, "/Design/Defense/wall.ini", "CONSTRUCTION_BUTTON_BUTTON_WALL", entPOSE_WALL},
      {&bridge, "bridge", proCLASS_BRIDGE, "/Design/Defense/bridge.ini", "CONSTRUCTION_BUTTON_BUTTON_BRIDGE",
       entPOSE_BRIDGE},
  };
  for (const Case& c : cases) {
    krINI ini;
    ASSERT_TRUE(ini.Load((std::string(WENDREL_SAMPLE_DATA) + c.design).c_str())) << c.design;
    c.prototype->SetName(krString(c.name));
    c.prototype->SetClassID(c.classId);
    c.prototype->ReadIni(ini);
    ASSERT_NE(c.prototype->m_pPanelEntry, nullptr) << c.name << " joins no menu entry";
  }
  m_panel->Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koWidget* defence = Named("CONSTRUCTION_BUTTON_DEFENSE_BUILDINGS");
    ASSERT_NE(defence, nullptr);
    if (!Named("CONSTRUCTION_PANEL_DEFENSE_BUILDINGS")->IsVisible()) {
      EXPECT_TRUE(Click(defence));
    }
    EXPECT_TRUE(Click(Named(c.entry)));
    koWidget* building = Named(std::string("CONSTRUCTION_BUTTON_") + (c.classId == proCLASS_WALL ? "WALL" : "BRIDGE"));
    ASSERT_NE(building, nullptr);
    EXPECT_TRUE(building->IsVisible());
    EXPECT_TRUE(Click(building));
    EXPECT_EQ(posing.GetType(), c.type);
    EXPECT_EQ(posing.GetPrototype(), c.prototype);
    posing.StopPosing(true, false);
  }
  entPosing::SetInstance(nullptr);
}

// A script's forced construction reaches the panel through the script
// module's forcer: a building prototype becomes the forced placement; a
// name that is no prototype changes nothing; without the panel the forcer
// is empty.
TEST_F(ConstructionMenu, AScriptsForcedConstructionBecomesTheForcedPlacement) {
  proModuleBuilding buildings(nullptr);
  auto* granary = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
  granary->SetName(krString("Granary"));
  granary->SetClassID(proCLASS_GRANARY);
  buildings.GetRegistry().Add(granary);
  Build();
  genModuleScript::ConstructionForcer()("NoSuchBuilding");
  EXPECT_EQ(m_panel->GetForcedPrototype(), nullptr);
  genModuleScript::ConstructionForcer()("granary");
  EXPECT_EQ(m_panel->GetForcedPrototype(), granary);
  m_panel->ForcePlacement(nullptr);
  m_panel.reset();
  EXPECT_EQ(genModuleScript::ConstructionForcer().Owner(), nullptr);
}

// Menu files that would loop, blow up or break the widget names: each bad
// entry is logged and left out, the rest of the menu stands.
TEST_F(ConstructionMenu, BadMenuFilesLeaveEntriesOut) {
  std::string chain = "[ROOT]\nroot0=L0\n";
  for (int k = 0; k < 40; ++k) chain += "[L" + std::to_string(k) + "]\nchild0=L" + std::to_string(k + 1) + "\n";
  std::string wide = "[ROOT]\nroot0=R\n[R]\n";
  for (int k = 0; k < 3000; ++k) wide += "child" + std::to_string(k) + "=E" + std::to_string(k) + "\n";
  const std::string longName(150, 'n');
  struct Case {
    const char* what;
    std::string menu;
    size_t nodes;
  };
  const Case cases[] = {
      {"a cycle", "[ROOT]\nroot0=A\n[A]\nchild0=B\n[B]\nchild0=A\n", 2},
      {"its own child", "[ROOT]\nroot0=A\n[A]\nchild0=A\n", 1},
      {"a name twice", "[ROOT]\nroot0=A\nroot1=a\n[A]\nchild0=B\nchild1=B\n[B]\nchild0=C\nchild1=C\n", 3},
      {"INI marks", "[ROOT]\nroot0=A]B\nroot1=C=D\nroot2=E\nroot3=F\n[F]\nicon=x\"y\n", 1},
      {"a long name", "[ROOT]\nroot0=" + longName + "\nroot1=E\n", 1},
      {"a deep chain", chain, 17},
      {"thousands", wide, gmoConstructionPanel::kMaxMenuEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSupport::LogCapture log({krLOG_WARNING_FILE});
    m_panel.reset();
    FreshScreen();
    Build(c.menu);
    EXPECT_EQ(CountNodes(), c.nodes);
    EXPECT_TRUE(log.Mentions("left out"));
  }
}

// Definitions of the wrong kind of widget, or an unreadable definitions
// file: the entries concerned are left out, nothing else changes.
TEST_F(ConstructionMenu, DefinitionsOfAnotherKindLeaveTheirEntryOut) {
  TestSupport::LogCapture log({krLOG_WARNING_FILE});
  FreshScreen(
      "[CONSTRUCTION_BUTTON_FOOD_BUILDINGS]\nTYPE = WIDGET\nPARENT = VIEWPORT\n"
      "[CONSTRUCTION_PANEL_BUTTON_ROAD]\nTYPE = BUTTON\nPARENT = VIEWPORT\n");
  AddFile(gmoConstructionPanel::kDefinitionsFile, "");
  Build();
  EXPECT_EQ(m_panel->GetTopLevelEntries().size(), 3u);
  EXPECT_EQ(FindMenuEntry("BUTTON_FARM"), nullptr) << "under the entry left out";
  EXPECT_EQ(FindMenuEntry("BUTTON_ROAD"), nullptr);
  ASSERT_NE(FindMenuEntry("BUTTON_ROAD_DESTRUCTION"), nullptr);
  EXPECT_TRUE(log.Mentions("CONSTRUCTION_BUTTON_FOOD_BUILDINGS"));
  EXPECT_TRUE(log.Mentions("CONSTRUCTION_PANEL_BUTTON_ROAD"));
  // Buildings whose names cannot name a widget, or whose button another
  // entry holds, get none.
  EXPECT_EQ(AttachPrototypeToMenu("BUTTON_ROAD_DESTRUCTION", Building("a]b", proCLASS_GRANARY, 1)), nullptr);
  EXPECT_EQ(AttachPrototypeToMenu("BUTTON_ROAD_DESTRUCTION", Building("single", proCLASS_GRANARY, 1)), nullptr);
  EXPECT_NE(AttachPrototypeToMenu("BUTTON_ROAD_DESTRUCTION", Building("fine", proCLASS_GRANARY, 1)), nullptr);
}

// An order read as -1 is the largest unsigned order: it comes last, and the
// arrangement walks only the orders present.
TEST_F(ConstructionMenu, ANegativeOrderComesLast) {
  Build();
  const i32 orders[] = {-1, 3, 0};
  std::vector<gmoConstructionNode*> nodes;
  for (int k = 0; k < 3; ++k) {
    const std::string name = "c" + std::to_string(k);
    nodes.push_back(AttachPrototypeToMenu("button_granary", Building(name.c_str(), proCLASS_WORKER, 10, orders[k])));
  }
  m_panel->ArrangeMenus();
  EXPECT_LT(nodes[2]->m_pButton->GetY(), nodes[1]->m_pButton->GetY());
  EXPECT_LT(nodes[1]->m_pButton->GetY(), nodes[0]->m_pButton->GetY());
}

// The full hint of a building that lacks its technology: cost and upkeep,
// the description with its macros, the influences, the requirements (an
// unknown one skipped, "NoName" ending them) and the food bonuses.
TEST_F(ConstructionMenu, TheFullHintSaysEverythingInItsFormat) {
  LoadTexts({{"PANEL_CONSTRUCTION_HINT_COST", "Cost"},
             {"PANEL_CONSTRUCTION_UPKEEP_COST", "Upkeep"},
             {"info_granary", "Holds @TREASURE gold in @PROTO@@granary@@SIM@@Slots bays."},
             {"HINT_BUILDING_INFLUENCE", "Influence"},
             {"FAITH", "Faith"},
             {"HEALTH", "Health"},
             {"RANGE_IMPACT", "Range"},
             {"METER", "m"},
             {"HINT_ACTION_NEEDTECHNO", "Needs"},
             {"HINT_REQUIRED_NUMBER", "number"},
             {"HINT_REQUIRED_LEVEL", "level"},
             {"TEXT_BOX_BUILDING_BONUS_FOOD_TARGET", "Food bonus"},
             {"TEXT_DETAIL_POPULATION_CITY_WORKERS", "workers"}});
  AddFile("granary.ini", "[SIM]\nSlots=4\n");
  simCity city;
  city.SetGold(999.f);
  proModuleBuilding buildings(nullptr);
  auto* farm = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
  farm->SetName(krString("farm"));
  farm->SetClassID(proCLASS_WORKER);
  farm->m_foodBonusReceiverLevels[1] = 3;
  buildings.GetRegistry().Add(farm);
  auto* house = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
  house->SetName(krString("house"));
  house->SetClassID(proCLASS_STANDING);
  buildings.GetRegistry().Add(house);
  Build();
  proBuildingPrototype* granary = Building("granary", proCLASS_GRANARY, 250);
  granary->m_pTransmitter = KR_NEW(krMEMCAT_DEFAULT, simTransmitter);
  simTransmitter& record = *granary->m_pTransmitter;
  record.m_upkeepCost = 5.f;
  record.m_bEmitsFaith = 1;
  record.m_faith = 0.25f;
  record.m_faithMax = 2000.f;
  record.m_bEmitsHealth = 1;
  record.m_health = -0.5f;
  record.m_healthMax = 500.f;
  for (const char* name : {"farm", "nosuch", "house", "NoName", "farm"})
    record.m_conditionNames.push_back(krString(name));
  for (i32 count : {2, 1, 1, 0, 1}) record.m_conditionCounts.push_back(count);
  for (i32 level : {0, 0, 2, 0, 0}) record.m_conditionLevels.push_back(level);
  for (const char* name : {"farm", "nosuch"}) granary->m_foodBonusTargets.push_back(krString(name));
  for (i32 range : {1550, 100}) granary->m_foodBonusRanges.push_back(range);
  for (i32 level : {1, 0}) granary->m_foodBonusLevels.push_back(level);
  ASSERT_NE(AttachPrototypeToMenu("BUTTON_GRANARY", granary), nullptr);
  // A second building: a column of one would be clicked open at once.
  ASSERT_NE(AttachPrototypeToMenu("BUTTON_GRANARY", Building("store", proCLASS_GRANARY, 1)), nullptr);
  m_panel->Show();
  EXPECT_TRUE(Click(Named("CONSTRUCTION_BUTTON_FOOD_BUILDINGS")));
  EXPECT_TRUE(Click(Named("CONSTRUCTION_BUTTON_BUTTON_GRANARY")));
  koWidget* button = Named("CONSTRUCTION_BUTTON_GRANARY");
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_EQ(State(button), gmoBUTTON_DOWN) << "technology missing";
  const std::string people = std::to_string(simCity::DisplayedPeople(1));
  EXPECT_EQ(Narrow(button->GetHint()),
            "granary  \nCost : 250 \nUpkeep : 5\nHolds 999 gold in 4 bays."
            "\nInfluence\n    Faith +25%, Range 20 m\n    Health -50%, Range 5 m"
            "\nNeeds\n    farm, number 2\nNeeds\n    house, level 3"
            "\nFood bonus : 15 m\n    farm : +3 /" +
                people + " workers");
  // With the technology given, the button opens and the hint stays.
  ToggleFreeTechno();
  EXPECT_TRUE(button->IsEnabled());
  ToggleFreeTechno();
  EXPECT_FALSE(button->IsEnabled());
}

// The cheats are console instructions once the menu was first shown.
TEST_F(ConstructionMenu, TheCheatsAreConsoleInstructions) {
  if (!krInstruction::Instance()) InitDecodeInstruction();
  Build();
  m_panel->FirstShowSetup();
  krInstruction* instructions = krInstruction::Instance();
  ASSERT_NE(instructions, nullptr);
  const bool price = IsFreePrice(), techno = IsFreeTechno();
  EXPECT_TRUE(instructions->Execute("FreePrice"));
  EXPECT_NE(IsFreePrice(), price);
  EXPECT_TRUE(instructions->Execute("FreeTechno"));
  EXPECT_NE(IsFreeTechno(), techno);
  instructions->Execute("FreePrice");
  instructions->Execute("FreeTechno");
}

}  // namespace
