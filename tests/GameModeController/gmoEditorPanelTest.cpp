// The landscape editor's tool panel on the sample interface definitions:
// every button bound with its user id into its lists and groups, the
// category buttons showing one group at a time, bad definitions left out,
// the brush and item choices with their input bindings, the texture
// sub-panel's choice, the information bar's figures, and the text lists
// showing their texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "D3D9/plD3D9Types.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Game/Profiler/proProfiler.h"
#include "GameModeController/gmoBudgetPanel.h"
#include "GameModeController/gmoCityPanel.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "GameModeController/gmoEditorPanel.h"
#include "GameModeController/gmoFoodPanel.h"
#include "GameModeController/gmoMainPanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GameModeController/gmoPopulationPanel.h"
#include "GameModeController/gmoProfilerPanel.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GameModeController/gmoTechnoTreePanel.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genTerrainBoundCamera.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTestHouse.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcBrush.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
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

class EditorPanel : public koOverlayFixture {
 protected:
  // The sample interface, read where the program reads it (bin/ beside
  // Data/); `edit` may change the definitions first.
  void Load(const std::function<void(std::string&)>& edit = nullptr) {
    fs::create_directories("Data/Overlay/texts");
    fs::create_directories("bin");
    const fs::path sample = fs::path(WENDREL_SAMPLE_DATA);
    fs::create_directory_symlink(sample / "Overlay" / "Graphics", "Data/Overlay/Graphics");
    fs::copy_file(sample / "Overlay" / "overlay_graphics.ini", "Data/Overlay/overlay_graphics.ini");
    fs::copy_file(sample / "Overlay" / "texts" / "overlay_uk.ini", "Data/Overlay/texts/overlay_uk.ini");
    fs::copy_file(sample / "debug.fnt", "Data/debug.fnt");
    std::string definitions = TestSupport::ReadFile(sample / "Overlay" / "overlay.ini");
    if (edit) edit(definitions);
    TestSupport::WriteFile("Data/Overlay/overlay.ini", definitions);
    fs::current_path("bin");
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("../Data/Overlay/overlay_graphics.ini"));
    ASSERT_TRUE(koWidgetManager::LoadTextFile("../Data/Overlay/texts/overlay_uk.ini"));
    ASSERT_TRUE(m_manager->LoadWidgetFile("../Data/Overlay/overlay.ini", nullptr));
    m_panel = std::make_unique<gmoMainPanel>();
    ASSERT_TRUE(m_panel->Create());
    ASSERT_TRUE(m_panel->BuildInterface());
    m_editor = m_panel->GetEditorPanel();
    ASSERT_NE(m_editor, nullptr);
  }
  void TearDown() override {
    m_panel.reset();
    koOverlayFixture::TearDown();
  }
  koWidgetButton* Button(const std::string& name) {
    return static_cast<koWidgetButton*>(m_manager->FindWidget(name.c_str(), nullptr));
  }
  // A press on a button, as the widget manager hands it over.
  void Press(const std::string& name) {
    koWidgetButton* button = Button(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_NE(button->GetCallbacks(), nullptr) << name;
    ASSERT_NE(button->GetCallbacks()->OnMouseDown, nullptr) << name;
    EXPECT_TRUE(button->GetCallbacks()->OnMouseDown(button, 0, nullptr)) << name;
  }
  // The user ids of the shown buttons of a list.
  static std::set<i32> Shown(const std::vector<koWidgetButton*>& list) {
    std::set<i32> ids;
    for (const koWidgetButton* b : list)
      if (b->IsVisible()) ids.insert(b->GetUserId());
    return ids;
  }
  static std::set<i32> Range(i32 first, i32 last) {
    std::set<i32> ids;
    for (i32 i = first; i <= last; ++i) ids.insert(i);
    return ids;
  }

  std::unique_ptr<gmoMainPanel> m_panel;
  gmoEditorPanel* m_editor = nullptr;
};

TEST_F(EditorPanel, EveryButtonIsBoundWithItsIdInItsList) {
  Load();
  EXPECT_EQ(m_editor->GetBrushButtons().size(), 50u);
  EXPECT_EQ(m_editor->GetItemButtons().size(), 38u);
  EXPECT_EQ(m_editor->GetButtons().size(), 21u + 50u + 38u) << "the categories, brushes and items";
  const std::pair<gmoEditorPanel::Group, size_t> groups[] = {{gmoEditorPanel::kReliefGroup, 3},
                                                             {gmoEditorPanel::kItemGroup, 2},
                                                             {gmoEditorPanel::kResourceGroup, 3},
                                                             {gmoEditorPanel::kEmptyGroup, 0},
                                                             {gmoEditorPanel::kVegetationGroup, 4}};
  for (const auto& [group, size] : groups) EXPECT_EQ(m_editor->GetGroup(group).size(), size) << group;
  // The first and last of each run carry the ids of the tables.
  const std::pair<const char*, i32> ids[] = {
      {"RELIEF_HILL1", 0},   {"RELIEF_HILL7", 6},     {"RELIEF_VALLEY1", 7},  {"RELIEF_VALLEY4", 10},
      {"RELIEF_LEVEL1", 11}, {"RELIEF_LEVEL6", 16},   {"GROUND_ARID", 21},    {"GROUND_RICH", 23},
      {"FOREST1", 27},       {"FOREST10", 36},        {"VEGETATION1", 37},    {"VEGETATION4", 40},
      {"ROCK1", 41},         {"ROCK10", 50},          {"TOOL1", 51},          {"TOOL4", 54},
      {"PASSAGE_NO", 57},    {"PASSAGE_YES", 58},     {"RESOURCE1_V1", 55},   {"RESOURCE1_V3", 57},
      {"RESOURCE2_V1", 59},  {"RESOURCE3_V7", 69},    {"ITEM_FORD1", 0},      {"ITEM_ITEM1", 5},
      {"ITEM_ITEM24", 28},   {"TEXTURE_DRY", 1},      {"TEXTURE_SWAMP", 6},   {"TEXTURE_1", 0},
      {"TEXTURE_8", 7},      {"TEXTURE_SHUFFLE1", 0}, {"TEXTURE_SHUFFLE4", 3}};
  for (const auto& [name, id] : ids) {
    const koWidgetButton* b = Button(std::string("LEFT_EDIT_BUTTON_") + name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->GetUserId(), id) << name;
    ASSERT_NE(b->GetCallbacks(), nullptr) << name;
    EXPECT_NE(b->GetCallbacks()->OnMouseDown, nullptr) << name;
  }
  // The two extra resource variants are defined and left alone.
  for (const char* unbound : {"LEFT_EDIT_BUTTON_RESOURCE1_V4", "LEFT_EDIT_BUTTON_RESOURCE2_V4"})
    EXPECT_EQ(Button(unbound)->GetCallbacks(), nullptr) << unbound;
  // A button without a hint of its own has the text of its name.
  EXPECT_EQ(Narrow(Button("LEFT_EDIT_BUTTON_RELIEF")->GetHint()), "Relief");
  EXPECT_FALSE(m_editor->IsShown()) << "hidden until the editor shows it";
}

TEST_F(EditorPanel, CategoryButtonsShowOneGroupAtATime) {
  Load();
  m_panel->ShowEditorPanel();
  EXPECT_TRUE(m_editor->IsShown());
  EXPECT_TRUE(Shown(m_editor->GetBrushButtons()).empty());
  struct Case {
    std::vector<const char*> presses;
    std::set<i32> brushes, items;
    std::set<const char*> groupShown;
  };
  const Case cases[] = {
      {{"RELIEF"}, {}, {}, {"RELIEF_HILLS", "RELIEF_VALLEYS", "RELIEF_LEVELS"}},
      // The level range reaches 20, but only six buttons carry such ids.
      {{"RELIEF", "RELIEF_LEVELS"}, Range(11, 16), {}, {"RELIEF_HILLS"}},
      {{"RELIEF", "RELIEF_HILLS"}, Range(0, 6), {}, {"RELIEF_VALLEYS"}},
      {{"GROUND"}, {21, 22, 23, 57, 58}, {}, {}},
      {{"TOOLS"}, Range(51, 54), {}, {}},
      {{"VEGETATION", "FORESTS"}, Range(27, 36), {}, {"ROCKS", "CLEARFOREST"}},
      {{"VEGETATION", "ROCKS"}, Range(41, 50), {}, {"FORESTS"}},
      // The items stop at 28: no resource (from 55) shows.
      {{"ITEMDECOR", "ITEM_ITEMS"}, {}, Range(5, 28), {"ITEM_FORDS"}},
      {{"ITEMDECOR", "ITEM_FORDS"}, {}, {0}, {"ITEM_ITEMS"}},
      {{"RESOURCES", "RESOURCE3"}, {}, Range(63, 69), {"RESOURCE1"}},
      {{"RESOURCES", "RESOURCE1"}, {}, Range(55, 57), {"RESOURCE2"}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const char* p : c.presses) {
      Press(std::string("LEFT_EDIT_BUTTON_") + p);
      what += std::string(p) + " ";
    }
    EXPECT_EQ(Shown(m_editor->GetBrushButtons()), c.brushes) << what;
    EXPECT_EQ(Shown(m_editor->GetItemButtons()), c.items) << what;
    for (const char* g : c.groupShown)
      EXPECT_TRUE(Button(std::string("LEFT_EDIT_BUTTON_") + g)->IsVisible()) << what << g;
    const bool ground = std::string(c.presses[0]) == "GROUND";
    EXPECT_EQ(Button("LEFT_EDIT_BUTTON_PASSAGE_RESET")->IsVisible(), ground) << what;
    EXPECT_EQ(Button("LEFT_EDIT_BUTTON_PASSAGE_RECALC_SLOPE")->IsVisible(), ground) << what;
  }
  // A top-level category hides the other categories' groups.
  Press("LEFT_EDIT_BUTTON_RELIEF");
  Press("LEFT_EDIT_BUTTON_VEGETATION");
  EXPECT_FALSE(Button("LEFT_EDIT_BUTTON_RELIEF_HILLS")->IsVisible());
  EXPECT_TRUE(Button("LEFT_EDIT_BUTTON_FORESTS")->IsVisible());
  // Hiding the editor shows the editor's bar widgets no more.
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->GetEditGoldInfo()->IsVisible());
  EXPECT_EQ(Narrow(bar->GetEditGold()->GetText()), "10000");
  EXPECT_EQ(Narrow(bar->GetEditFood()->GetText()), "400");
  m_panel->HideEditorPanel();
  EXPECT_FALSE(bar->GetEditGoldInfo()->IsVisible());
  EXPECT_FALSE(bar->GetTextureSetButton(0)->IsVisible());
  EXPECT_FALSE(Button("LEFT_EDIT_BUTTON_FORESTS")->IsVisible());
}

// Removes a section's TYPE or TEXTURE line, or the whole section.
void Edit(std::string& ini, const std::string& section, const std::string& line, const std::string& with) {
  const size_t at = ini.find("[" + section + "]");
  ASSERT_NE(at, std::string::npos) << section;
  const size_t key = ini.find(line, at);
  ASSERT_NE(key, std::string::npos) << section << " " << line;
  ini.replace(key, line.size(), with);
}

TEST_F(EditorPanel, BadDefinitionsAreLoggedAndTheButtonLeftOut) {
  TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
  Load([](std::string& ini) {
    Edit(ini, "LEFT_EDIT_BUTTON_RELIEF_LEVEL2", "[LEFT_EDIT_BUTTON_RELIEF_LEVEL2]", "[SOMETHING_ELSE]");
    Edit(ini, "LEFT_EDIT_BUTTON_RELIEF_LEVEL3", "TYPE = BUTTON", "TYPE = WIDGET");
    Edit(ini, "LEFT_EDIT_BUTTON_RELIEF_LEVEL4", "TEXTURE = EDIT_LEVEL", "TEXTURE = NO_SUCH_PICTURE");
  });
  std::string lines;
  for (const std::string& l : log.On(wdLOG_EDITOR_WARNING)) lines += l + "\n";
  for (const char* name : {"LEVEL2", "LEVEL3", "LEVEL4"})
    EXPECT_NE(lines.find(std::string("LEFT_EDIT_BUTTON_RELIEF_") + name), std::string::npos) << name << "\n" << lines;
  EXPECT_EQ(m_editor->GetBrushButtons().size(), 47u);
  // The panel still works with the others.
  m_panel->ShowEditorPanel();
  Press("LEFT_EDIT_BUTTON_RELIEF");
  Press("LEFT_EDIT_BUTTON_RELIEF_LEVELS");
  EXPECT_EQ(Shown(m_editor->GetBrushButtons()), (std::set<i32>{11, 15, 16}));
}

// The panel over a terrain and its brushes, with the event module.
class EditorTools : public EditorPanel {
 protected:
  void SetUp() override {
    EditorPanel::SetUp();
    if (HasFatalFailure()) return;
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    const std::string brushes = TestSupport::ReadFile(fs::path(WENDREL_SAMPLE_DATA) / "ZEVBrush.ini");
    TestSupport::WriteFile("ZEVBrush.ini", brushes);
    krString key;
    cVirtualTable::MakeKey(key, "ZEVBrush.ini");
    m_table.Insert(key, krString((fs::current_path() / "ZEVBrush.ini").string().c_str()));
    m_general.m_vIgnite("");
    m_terrain.m_vIgnite("");
    m_terrain.ResetTerrainSize(64);
    m_terrain.m_bPostIgnite();
    m_terrain.GetBrushModule()->ReloadBrushes(true);
  }
  void TearDown() override {
    m_panel.reset();
    m_terrain.m_vKill();
    m_general.m_vKill();
    g_pVirtualTable = m_oldTable;
    wdGlobalIni = m_oldGlobal;
    EditorPanel::TearDown();
  }
  bool Bound(u32 kind, u32 key, u32 modifier) const {
    const genModuleEvent* events = genGeneralController::GetModuleEvent();
    return events->GetActiveCode(genEventEvt::Code(kind, key, modifier)) >= 0;
  }

  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  genGeneralController m_general;
  tcTerrainController m_terrain;
};

TEST_F(EditorTools, ABrushButtonChoosesTheBrushAndBindsItsActions) {
  Load();
  tcBrushModule* brushes = m_terrain.GetBrushModule();
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  ASSERT_NE(events, nullptr);
  events->TakeDefaults();
  m_panel->ShowEditorPanel();
  Press("LEFT_EDIT_BUTTON_RELIEF");
  Press("LEFT_EDIT_BUTTON_RELIEF_VALLEYS");
  Press("LEFT_EDIT_BUTTON_RELIEF_VALLEY2");
  EXPECT_EQ(brushes->GetActiveBrush(), brushes->GetBrush(8));
  EXPECT_TRUE(brushes->IsActive());
  // The brush actions of the table, and nothing else.
  const struct {
    u32 kind, key, modifier;
  } bound[] = {{genEVT_MOVE, 0, genMOD_NONE},           {genEVT_MOVE, 0, genMOD_SHIFT},
               {genEVT_CLICREPEATLEFT, 0, genMOD_NONE}, {genEVT_CLICDOWNLEFT, 0, genMOD_NONE},
               {genEVT_CLICUPLEFT, 0, genMOD_NONE},     {genEVT_CLICDOWNLEFT, 0, genMOD_SHIFT},
               {genEVT_KEYUP, 107, genMOD_NONE},        {genEVT_KEYUP, 109, genMOD_NONE},
               {genEVT_KEYUP, 107, genMOD_SHIFT},       {genEVT_KEYUP, 109, genMOD_SHIFT}};
  for (const auto& b : bound) EXPECT_TRUE(Bound(b.kind, b.key, b.modifier)) << b.kind << " " << b.key;
  EXPECT_EQ(events->GetBindings().size(), 10u);
  // The size buttons step the active brush.
  const i32 level = brushes->GetSizeLevel();
  Press("LEFT_EDIT_BUTTON_BRUSH_BIG");
  EXPECT_EQ(brushes->GetSizeLevel(), level + 1);
  Press("LEFT_EDIT_BUTTON_BRUSH_SMALL");
  Press("LEFT_EDIT_BUTTON_BRUSH_SMALL");
  EXPECT_EQ(brushes->GetSizeLevel(), level - 1);
  // An item button drops the brush and its bindings.
  Press("LEFT_EDIT_BUTTON_ITEMDECOR");
  Press("LEFT_EDIT_BUTTON_ITEM_ITEMS");
  Press("LEFT_EDIT_BUTTON_ITEM_ITEM1");
  EXPECT_EQ(brushes->GetActiveBrush(), nullptr);
  EXPECT_FALSE(Bound(genEVT_MOVE, 0, genMOD_NONE));
  EXPECT_TRUE(events->GetBindings().empty());
}

TEST_F(EditorTools, TheInternalViewButtonTakesTheCameraDownAndBackUp) {
  Load();
  const genTerrainBoundCamera* camera = genGeneralController::GetCameraModule()->GetTerrainBound();
  ASSERT_NE(camera, nullptr);
  koWidgetButton* button = Button("BUT_NP_VUE_INTERNE");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->GetCallbacks(), nullptr);
  const auto release = [&] { EXPECT_TRUE(button->GetCallbacks()->OnMouseUp(button, 0, nullptr)); };
  const u8 before = camera->GetAltitudeMode();
  release();
  EXPECT_NE(camera->GetAltitudeMode(), before);
  release();
  EXPECT_EQ(camera->GetAltitudeMode(), before);
}

TEST_F(EditorTools, TheShuffleButtonChoosesTheTextureBrushOfItsSet) {
  Load();
  tcBrushModule* brushes = m_terrain.GetBrushModule();
  m_panel->ShowEditorPanel();
  Press("LEFT_EDIT_BUTTON_TEXTURE");
  EXPECT_TRUE(m_editor->GetTexturePanel().m_bOpen);
  EXPECT_EQ(m_editor->GetTexturePanel().m_soilType, 1);
  for (const koWidgetButton* soil : m_editor->GetTexturePanel().m_soilButtons) EXPECT_TRUE(soil->IsVisible());
  Press("LEFT_EDIT_BUTTON_TEXTURE_POOR");
  Press("LEFT_EDIT_BUTTON_TEXTURE_SHUFFLE2");
  ASSERT_EQ(brushes->GetActiveBrush(), brushes->GetBrush(gmoEditorPanel::kTextureBrush));
  const auto* texture = static_cast<const tcTextureBrush*>(brushes->GetActiveBrush());
  EXPECT_EQ(texture->GetCode(), 2);
  EXPECT_EQ(texture->GetPair(), 1);
  EXPECT_EQ(texture->GetBit(), 0);
  EXPECT_TRUE(texture->IsRandomBit());
  // Only that shuffle button wears the green border; the soil chosen too.
  auto green = [](const koWidget* w) { return w->GetDrawAttr().GetBorderColor() == 0xFF00FF00u; };
  for (const koWidgetButton* b : m_editor->GetTexturePanel().m_shuffleButtons)
    EXPECT_EQ(green(b), b->GetUserId() == 1) << b->GetUserId();
  for (const koWidgetButton* b : m_editor->GetTexturePanel().m_textureButtons) EXPECT_FALSE(green(b));
  for (const koWidgetButton* b : m_editor->GetTexturePanel().m_soilButtons)
    EXPECT_EQ(green(b), b->GetUserId() == 2) << b->GetUserId();
  // The texture brush binds its own few actions: no shift moves.
  EXPECT_TRUE(Bound(genEVT_MOVE, 0, genMOD_NONE));
  EXPECT_FALSE(Bound(genEVT_MOVE, 0, genMOD_SHIFT));
  EXPECT_FALSE(Bound(genEVT_CLICUPLEFT, 0, genMOD_NONE));
  // A texture button: that set's variant, no shuffle.
  Press("LEFT_EDIT_BUTTON_TEXTURE_4");
  EXPECT_EQ(texture->GetPair(), 1);
  EXPECT_EQ(texture->GetBit(), 1);
  EXPECT_FALSE(texture->IsRandomBit());
}

TEST(gmoPannelManagerTest, TheSoldiersFigureKeepsTheShare) {
  const struct {
    i32 soldiers, inhabitants;
    f32 share;
    i32 factor;
    gmoSoldierFigures want;
  } cases[] = {
      {10, 100, 25.f, 10, {100, 250}},  // room 15
      {0, 0, 25.f, 10, {0, 0}},         // no inhabitants: no room
      {7, 0, 50.f, 1, {7, 7}},
      {40, 100, 25.f, 10, {400, 400}},  // over the share: no room
  };
  for (const auto& c : cases) {
    const gmoSoldierFigures got = gmoComputeSoldierFigures(c.soldiers, c.inhabitants, c.share, c.factor);
    EXPECT_EQ(got.soldiers, c.want.soldiers) << c.soldiers << "/" << c.inhabitants;
    EXPECT_EQ(got.room, c.want.room) << c.soldiers << "/" << c.inhabitants;
  }
}

TEST_F(EditorPanel, TheInformationBarShowsTheCitysFigures) {
  simCity city;
  simTimeModule time(nullptr);
  Load();
  city.SetGold(1234.4f);
  simTimeModule::Date date;
  date.year = 1459;
  date.month = 0;
  date.day = 0;
  time.SetDate(date);
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  ASSERT_NE(bar, nullptr);
  bar->RefreshInfoBar();
  EXPECT_EQ(Narrow(bar->GetTreasureText()->GetText()), "1234");
  EXPECT_EQ(Narrow(bar->GetPopulationText()->GetText()), std::to_string(city.GetDisplayedPopulation()));
  EXPECT_EQ(Narrow(bar->GetDateText()->GetText()), "01 January, year 1459");
  EXPECT_EQ(Narrow(bar->GetSoldiersText()->GetText()), "0/0");
  EXPECT_EQ(Narrow(bar->GetWorkersText()->GetText()), "0");
  // The bar refreshes itself each frame it is enabled: a house of eight
  // residents, three of them at work, and a soldier (ten people a unit); a
  // quarter of the eight may be soldiers, so there is room for one more.
  simTest::FakeHouse house;
  house.units = 8;
  house.jobs = 3;
  simCityServices::Get().houses.Set(&TestSupport::kServiceOwner,
                                    [&](std::vector<simCityHouse*>& out) { out.push_back(&house); });
  simCityServices::Get().playerTroopUnits.Set(&TestSupport::kServiceOwner, [] { return 1u; });
  city.GetParams()->FactorPopulation = 10;
  city.CountResidents();
  city.SetGold(-5.f);
  m_manager->GetRootWidget()->CallUpdateFocus(false, false);
  EXPECT_EQ(Narrow(bar->GetTreasureText()->GetText()), "-5");
  EXPECT_EQ(Narrow(bar->GetPopulationText()->GetText()), "90");
  EXPECT_EQ(Narrow(bar->GetWorkersText()->GetText()), "30");
  EXPECT_EQ(Narrow(bar->GetSoldiersText()->GetText()), "10/20");
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// The treasure icon warns of a treasury below 0, and of a census whose taxes
// fall short of the estimated monthly cost (the last upkeep until the next
// estimate); the food icon of a year's harvests short of a year's need.
TEST_F(EditorPanel, TheIconsWarnOfDebtTaxesShortOfTheUpkeepAndHunger) {
  simCity city;
  simTimeModule time(nullptr);
  simHistoric history(nullptr);
  Load();
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetTreasureIcon(), nullptr);
  auto warns = [&] {
    bar->RefreshInfoBar();
    return bar->GetTreasureIcon()->GetDrawAttr().GetFrame() == 1;
  };
  city.SetGold(100.f);
  EXPECT_FALSE(warns());
  history.AddUpkeep(50);
  history.RollUpkeep();
  EXPECT_TRUE(warns()) << "no taxes against an upkeep of 50";
  history.AddTaxes(50);
  history.RollTaxes();
  EXPECT_FALSE(warns()) << "taxes equal to the upkeep";
  city.SetGold(-1.f);
  EXPECT_TRUE(warns()) << "in debt";
  ASSERT_NE(bar->GetFoodIcon(), nullptr);
  EXPECT_EQ(bar->GetFoodIcon()->GetDrawAttr().GetFrame(), 0) << "no need, no harvest";
  EXPECT_EQ(Narrow(bar->GetFoodText()->GetText()), "0/0") << "the stock and the granaries' room";
  city.SetMonthlyConsumption(1);
  bar->RefreshInfoBar();
  EXPECT_EQ(bar->GetFoodIcon()->GetDrawAttr().GetFrame(), 1) << "a need and no harvest";
}

// The bar's four buttons open their detail panels one at a time: a click on
// the open panel's button closes it, a click on another switches in one
// click; the population panel keeps one view at a time.
TEST_F(EditorPanel, TheBarButtonsOpenOneDetailPanelAtATime) {
  Load();
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  ASSERT_NE(bar, nullptr);
  auto click = [&](const char* name) {
    koWidgetButton* button = Button(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_NE(button->GetCallbacks(), nullptr) << name;
    button->GetCallbacks()->OnMouseUp(button, 0, nullptr);
  };
  auto shown = [&] {
    return std::to_string(bar->IsPopulationPanelShown()) + std::to_string(bar->IsFoodPanelShown()) +
           std::to_string(bar->IsCityPanelShown()) + std::to_string(bar->IsTechnoTreeShown());
  };
  auto down = [&] {
    std::string states;
    for (u32 i = 0; i < gmoPannelManager::kBarButtons; ++i)
      states += bar->GetBarButton(i)->GetState() == gmoBUTTON_DOWN ? "1" : "0";
    return states;
  };
  EXPECT_EQ(shown(), "0000");
  click("LOW_BUTTON_FOOD");
  EXPECT_EQ(shown(), "0100");
  EXPECT_EQ(down(), "0100");
  EXPECT_TRUE(m_manager->FindWidget(gmoFoodDetailPanel::kRoot, nullptr)->IsVisible())
      << "the food panel opens on its detail";
  click("LOW_BUTTON_CITY");
  EXPECT_EQ(shown(), "0010");
  EXPECT_EQ(down(), "0010");
  EXPECT_FALSE(m_manager->FindWidget(gmoFoodDetailPanel::kRoot, nullptr)->IsVisible());
  EXPECT_TRUE(bar->GetCityPanel()->IsBudgetShown());
  click("LOW_BUTTON_CITY");
  EXPECT_EQ(shown(), "0000");
  EXPECT_EQ(down(), "0000");
  bar->PressTechnoButton();
  EXPECT_EQ(shown(), "0001");
  click("LOW_BUTTON_POPULATION");
  EXPECT_EQ(shown(), "1000");
  // A view's button comes with the state its click left.
  auto view = [&](u32 i, i32 state) {
    koWidgetButton* button = bar->GetPopulationPanel()->GetButton(i);
    ASSERT_NE(button, nullptr) << i;
    button->SetState(state);
    gmoPopulationPanel::OnViewButtonUp(button, 0, nullptr);
  };
  auto views = [&] {
    std::string states;
    for (u32 i = 0; i < gmoPopulationPanel::kButtons; ++i)
      states += bar->GetPopulationPanel()->GetButton(i)->GetState() == gmoBUTTON_DOWN ? "1" : "0";
    return states;
  };
  view(6, gmoBUTTON_DOWN);
  EXPECT_EQ(views(), "0000001000000000");
  view(13, gmoBUTTON_DOWN);
  EXPECT_EQ(views(), "0000000000000100");
  view(13, gmoBUTTON_UP);
  EXPECT_EQ(views(), "0000000000000000");
  bar->HideDetailPanels();
  EXPECT_EQ(shown(), "0000");
}

// The start-game box folds the construction menu away while the game
// waits, and its start button brings the menu back with play.
TEST_F(EditorPanel, TheConstructionMenuComesBackWhenTheGameStarts) {
  Load();
  m_panel->ShowConstructionPanel();
  koWidget* menu = m_manager->FindWidget(gmoConstructionPanel::kMainColumn, nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsVisible());
  auto* box = static_cast<gmoStartGamePanel*>(m_panel->GetSubPanel(gmoMainPanel::kStartGame));
  box->OpenStartGameBox();
  EXPECT_FALSE(menu->IsVisible());
  box->StartGame();
  EXPECT_TRUE(menu->IsVisible());
  gmoStartGamePanel::SetStartGameBoxPending(false);
}

// The food detail's month and year balances: the stock kept within the
// granaries, results below zero shown as 0, the shortage raised once a
// month and only with gold in the treasury.
TEST_F(EditorPanel, TheFoodDetailBalancesTheMonthAndTheYear) {
  Load();
  gmoFoodDetailPanel& detail = gmoPannelManager::GetInstance()->GetFoodPanel()->GetDetail();
  auto text = [&](gmoFoodDetailPanel::Text i) { return Narrow(detail.GetText(i)->GetText()); };
  auto colour = [&](gmoFoodDetailPanel::Text i) { return detail.GetText(i)->GetDrawAttr().GetTextColor(); };
  struct Case {
    gmoFoodFigures figures;
    const char* result;
    const char* yearResult;
    const char* balance;
    const char* yearBalance;
  };
  const Case cases[] = {
      {{500, 800, 400.f, 4800.f, 300, 0}, "500", "1700", "100", "1200"},
      {{500, 600, 400.f, 4800.f, 300, 0}, "300", "1700", "100", "1200"},
      {{500, 400, 400.f, 4800.f, 300, 0}, "100", "1200", "100", "1200"},
      {{0, 800, 100.f, 1800.f, 150, 0}, "0", "0", "-50", "0"},
      {{100, 800, 120.f, 1440.f, 130, 10}, "90", "0", "-10", "-120"},
  };
  for (const Case& c : cases) {
    detail.Refresh(c.figures, 100.f, 0);
    EXPECT_EQ(text(gmoFoodDetailPanel::kResult), c.result);
    EXPECT_EQ(text(gmoFoodDetailPanel::kYearResult), c.yearResult);
    EXPECT_EQ(text(gmoFoodDetailPanel::kBalance), c.balance);
    EXPECT_EQ(text(gmoFoodDetailPanel::kYearBalance), c.yearBalance);
  }
  // The people's need leaves the troops' out; the troops' year is twelve
  // months of theirs.
  EXPECT_EQ(text(gmoFoodDetailPanel::kNeed), "120");
  EXPECT_EQ(text(gmoFoodDetailPanel::kTroopsYearNeed), "120");
  // A year balance of exactly 0 is good; a year result of exactly 0 is bad.
  detail.Refresh({0, 800, 100.f, 1800.f, 150, 0}, 100.f, 0);
  const u32 good = colour(gmoFoodDetailPanel::kYearBalance);
  const u32 bad = colour(gmoFoodDetailPanel::kYearResult);
  EXPECT_NE(good, bad);
  detail.Refresh({500, 800, 400.f, 4800.f, 300, 0}, 100.f, 0);
  EXPECT_EQ(colour(gmoFoodDetailPanel::kYearResult), good);
  detail.Refresh({0, 800, 100.f, 100.f, 150, 0}, 100.f, 0);
  EXPECT_EQ(colour(gmoFoodDetailPanel::kYearBalance), bad);
  // The shortage: once when the month changes, never with an empty purse;
  // the adviser tells it each time.
  ovwLightmessageModule adviser(nullptr);
  adviser.SetClock([] { return i64{0}; });
  const gmoFoodFigures empty{0, 800, 100.f, 1200.f, 150, 0};
  EXPECT_TRUE(detail.Refresh(empty, 100.f, 1));
  EXPECT_FALSE(detail.Refresh(empty, 100.f, 1));
  EXPECT_FALSE(detail.Refresh(empty, 0.f, 2));
  EXPECT_EQ(adviser.GetQueue().size(), 1u);
}

// The month's budget: signed amounts, the gold left at the month's end and
// the profit in the good or bad colour, last month beside this one, and the
// gold shortage raised once a month while there is gold to lose.
TEST_F(EditorPanel, TheBudgetAccountsForTheMonthAndTheLast) {
  Load();
  gmoBudgetPanel& budget = gmoPannelManager::GetInstance()->GetCityPanel()->GetBudget();
  auto text = [&](gmoBudgetPanel::Text i) {
    EXPECT_NE(budget.GetText(i), nullptr) << i;
    return budget.GetText(i) ? Narrow(budget.GetText(i)->GetText()) : std::string();
  };
  auto colour = [&](gmoBudgetPanel::Text i) { return budget.GetText(i)->GetDrawAttr().GetTextColor(); };
  struct Case {
    gmoBudgetFigures f;
    std::vector<std::string> texts;  // in the order of gmoBudgetPanel::Text
  };
  const Case cases[] = {
      {{0, -250, 300, 200, 150, 120, 40, 900, 100.f, 50.f},
       {"+0", "-250", "+150", "-50", "-250", "-160", "+120", "900", "-50", "-40", "-150", "-330"}},
      {{-250, 500, 100, 100, 101, 0, 0, 0, 1000.f, 0.f},
       {"-250", "-100", "+101", "1001", "+500", "-100", "+0", "0", "+0", "+0", "-249", "400"}},
  };
  for (const Case& c : cases) {
    budget.Refresh(c.f, 0);
    for (u32 i = 0; i < gmoBudgetPanel::kTexts; ++i)
      EXPECT_EQ(text(static_cast<gmoBudgetPanel::Text>(i)), c.texts[i]) << i;
  }
  // A profit of 1 is good, 0 bad; so is the gold at the month's end.
  budget.Refresh({0, 0, 100, 0, 101, 0, 0, 0, 500.f, 0.f}, 0);
  const u32 good = colour(gmoBudgetPanel::kProfit);
  EXPECT_EQ(colour(gmoBudgetPanel::kGoldEnd), good);
  budget.Refresh({0, 0, 100, 0, 100, 0, 0, 0, 0.f, 0.f}, 0);
  EXPECT_NE(colour(gmoBudgetPanel::kProfit), good);
  EXPECT_NE(colour(gmoBudgetPanel::kGoldEnd), good);
  // The shortage: once when the month changes, never with an empty purse.
  ovwLightmessageModule adviser(nullptr);
  adviser.SetClock([] { return i64{0}; });
  const gmoBudgetFigures short_{0, 0, 300, 0, 150, 0, 0, 0, 100.f, 0.f};
  EXPECT_TRUE(budget.Refresh(short_, 1));
  EXPECT_FALSE(budget.Refresh(short_, 1));
  gmoBudgetFigures empty = short_;
  empty.treasury = 0.f;
  EXPECT_FALSE(budget.Refresh(empty, 2));
  EXPECT_EQ(adviser.GetQueue().size(), 1u);
}

// The incomes row: the census by wealth, the current rate's button down
// when it opens, and a rate button that sets the city's rate; one
// sub-panel at a time.
TEST_F(EditorPanel, TheIncomesSetTheCitysTaxRate) {
  simCity city;
  simHistoric history(nullptr);
  Load();
  gmoBudgetPanel& budget = gmoPannelManager::GetInstance()->GetCityPanel()->GetBudget();
  gmoIncomePanel& income = budget.GetIncome();
  auto down = [&] {
    std::string states;
    for (u32 i = 0; i < gmoIncomePanel::kRates; ++i)
      states += income.GetRateButton(i) && income.GetRateButton(i)->GetState() == gmoBUTTON_DOWN ? "1" : "0";
    return states;
  };
  budget.ToggleRow(gmoBudgetPanel::kIncomesRow);
  EXPECT_TRUE(income.IsOpen());
  EXPECT_EQ(down(), "00100") << "the default rate";
  koWidgetButton* high = income.GetRateButton(4);
  ASSERT_NE(high, nullptr);
  high->GetCallbacks()->OnMouseUp(high, 0, nullptr);
  EXPECT_EQ(city.GetTaxRateIndex(), 4);
  EXPECT_EQ(down(), "00001");
  income.Refresh();
  EXPECT_EQ(Narrow(income.GetText(gmoIncomePanel::kTotal)->GetText()), "0");
  budget.ToggleRow(gmoBudgetPanel::kConstructionRow);
  EXPECT_FALSE(income.IsOpen());
  EXPECT_TRUE(budget.GetConstruction().IsOpen());
  EXPECT_EQ(city.GetTaxRateIndex(), 4) << "the rate stays when the panel closes";
  budget.ToggleRow(gmoBudgetPanel::kConstructionRow);
  EXPECT_FALSE(budget.GetConstruction().IsOpen());
}

// The upkeep list: four types a page, the page buttons shown as far as
// there is a page, the list back on its first page when it shrinks, and the
// pictures of houses and doors shared.
TEST_F(EditorPanel, TheUpkeepListPagesFourTypesAtATime) {
  simHistoric history(nullptr);
  Load();
  gmoUpkeepListPanel& list = gmoPannelManager::GetInstance()->GetCityPanel()->GetBudget().GetUpkeep().GetList();
  // Six types, each paid by one building; the unit cost comes from the
  // city's services.
  simCityServices::Get().prototypeUpkeepCost.Set(&TestSupport::kServiceOwner,
                                                 [](const char* name) { return name[0] == 'z' ? 0.f : 10.f; });
  for (const char* name : {"a", "b", "c", "d", "e", "f", "zero"}) history.CountCostEntity(name);
  list.Open(nullptr);
  auto shown = [&] {
    std::string frames;
    for (u32 i = 0; i < gmoUpkeepListPanel::kEntries; ++i) frames += list.GetEntry(i).frame->IsVisible() ? "1" : "0";
    return frames + (list.GetLeft()->IsVisible() ? "<" : "-") + (list.GetRight()->IsVisible() ? ">" : "-");
  };
  EXPECT_TRUE(list.Refresh(0));
  EXPECT_EQ(shown(), "1111->");
  EXPECT_FALSE(list.Refresh(0)) << "nothing new on the same day";
  list.PageForward();
  EXPECT_TRUE(list.Refresh(0));
  EXPECT_EQ(shown(), "1100<-");
  EXPECT_EQ(list.GetName(1), "f");
  // The month's list is emptied: the page is empty and the list goes back.
  history.ClearCostList();
  history.CountCostEntity("house2");
  list.PageForward();
  list.Refresh(0);
  EXPECT_EQ(list.GetFirst(), 0u);
  list.Refresh(0);
  EXPECT_EQ(shown(), "1000--");
  EXPECT_EQ(std::string(gmoUpkeepListPanel::IconOf("HOUSE2").GetText()), "houses");
  EXPECT_EQ(std::string(gmoUpkeepListPanel::IconOf("stone_wall_door").GetText()), "Stone_Wall");
  EXPECT_EQ(std::string(gmoUpkeepListPanel::IconOf("no_such_picture").GetText()), "ENNEMI_ICON_NOTHING");
  EXPECT_EQ(std::string(gmoUpkeepListPanel::IconOf("farm").GetText()), "farm");
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// The technology tree from a two-domain fixture: cells read up to the
// first gap or unknown prototype, six icons at most, three to a line under
// their headers; frames by availability; a click shows the building's
// text and outlines what it requires.
TEST_F(EditorPanel, TheTechnologyTreeLaysOutItsDomainFiles) {
  proModuleBuilding buildings(nullptr);
  auto prototype = [&](const char* name, i32 classId, std::vector<const char*> needs = {}) {
    auto* p = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
    p->SetName(krString(name));
    p->SetClassID(classId);
    if (!p->m_pTransmitter) p->m_pTransmitter = KR_NEW(krMEMCAT_DEFAULT, simTransmitter);
    for (const char* need : needs) p->m_pTransmitter->m_conditionNames.push_back(krString(need));
    buildings.GetRegistry().Add(p);
    return p;
  };
  prototype("road", proCLASS_ROAD);
  prototype("bridge", proCLASS_BRIDGE);
  prototype("well", proCLASS_WORKER);
  prototype("house", proCLASS_STANDING);
  prototype("1_Carpenter_Workshop", proCLASS_WORKER);
  prototype("tower", proCLASS_TOWER, {"1_Carpenter_Workshop", "house", "NoName", "road"});
  for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6"}) prototype(name, proCLASS_WORKER);
  cVirtualTable table;
  cVirtualTable* old = g_pVirtualTable;
  g_pVirtualTable = &table;
  auto add = [&](const char* name, const std::string& text) {
    TestSupport::WriteFile(name, text);
    krString key;
    cVirtualTable::MakeKey(key, name);
    table.Insert(key, krString((fs::current_path() / name).string().c_str()));
  };
  add("Techno_Tree_Transport.ini",
      "[START]\nProto0 = road\nProto1 = bridge\nProto3 = well\n"
      "[CARPENTER]\nProto0 = bridge\nProto1 = nothing_such\nProto2 = road\n"
      "[MASON]\nProto0 = t1\nProto1 = t2\nProto2 = t3\nProto3 = t4\nProto4 = t5\nProto5 = t6\nProto6 = road\n");
  add("Techno_Tree_Defense.ini", "[START]\nProto0 = tower\n[ARCHITECT]\nProto0 =\nProto1 = road\n");
  Load();
  gmoTechnoTreePanel* tree = gmoTechnoTreePanel::GetInstance();
  ASSERT_NE(tree, nullptr);
  gmoPannelManager::GetInstance()->LoadTechnoTree();
  EXPECT_EQ(tree->GetCell(0, 0).size(), 2u) << "Proto2 is missing";
  EXPECT_EQ(tree->GetCell(0, 1).size(), 1u) << "an unknown prototype ends the cell";
  EXPECT_EQ(tree->GetCell(0, 2).size(), 6u) << "six icons at most";
  EXPECT_EQ(tree->GetCell(3, 0).size(), 1u);
  EXPECT_TRUE(tree->GetCell(3, 4).empty()) << "an empty value ends the cell";
  EXPECT_TRUE(tree->GetCell(1, 0).empty()) << "no file, no row";
  // The mason's column is the third: its fourth icon starts the second line.
  koWidget* origin = m_manager->FindWidget(gmoTechnoTreePanel::kGridOrigin, nullptr);
  koWidget* mason = m_manager->FindWidget("LOW_SUP_DETAIL_TECHNO_CITY_MASON", nullptr);
  koWidget* transport = m_manager->FindWidget("LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_TRANSPORT", nullptr);
  ASSERT_TRUE(origin && mason && transport);
  const koWidget* fourth = tree->GetCell(0, 2)[3];
  EXPECT_FLOAT_EQ(fourth->GetX(), mason->GetX());
  EXPECT_FLOAT_EQ(fourth->GetY(), transport->GetY() + gmoTechnoTreePanel::kIconSize);
  EXPECT_FLOAT_EQ(tree->GetCell(0, 2)[2]->GetX(), mason->GetX() + 2 * gmoTechnoTreePanel::kIconSize);
  gmoPannelManager::GetInstance()->LoadTechnoTree();
  EXPECT_EQ(tree->GetCell(0, 0).size(), 2u) << "read once";

  tree->Open();
  EXPECT_TRUE(tree->IsShown());
  EXPECT_EQ(tree->GetCell(0, 0)[0]->GetDrawAttr().GetFrame(), gmoTechnoTreePanel::kAvailable);
  EXPECT_FALSE(gmoTechnoTreePanel::OnIconDown(tree->GetColumnHeader(0), 0, nullptr)) << "the start column";
  // The tower needs the carpenter's workshop and houses: its first two
  // requirements show; "NoName" ends the list.
  EXPECT_TRUE(gmoTechnoTreePanel::OnIconDown(tree->GetCell(3, 0)[0], 0, nullptr));
  const u32 white = D3DCOLOR_ARGB(255, 255, 255, 255);
  EXPECT_EQ(tree->GetColumnHeader(1)->GetDrawAttr().GetBorderColor(), white) << "the required workshop";
  EXPECT_NE(tree->GetCell(0, 0)[0]->GetDrawAttr().GetBorderColor(), white) << "the road after NoName";
  EXPECT_TRUE(m_manager->FindWidget("LOW_SUP_DETAIL_TECHNO_TREE_ICON_NEED0", nullptr)->IsVisible());
  EXPECT_FALSE(m_manager->FindWidget("LOW_SUP_DETAIL_TECHNO_TREE_ICON_NEED1", nullptr)->IsVisible())
      << "houses are outlined, not shown as a requirement";
  EXPECT_EQ(tree->GetCell(3, 0)[0]->GetDrawAttr().GetBorderColor(), D3DCOLOR_ARGB(255, 255, 255, 0));
  auto* list = static_cast<koWidgetListBox*>(tree->GetInfoList());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsVisible());
  EXPECT_GE(list->GetLineCount(), 3) << "name, cost, description";
  g_pVirtualTable = old;
}

// The Tools-menu command shows the profiler panel with the statistics
// restarted, and hides it the next time; its own six buttons (not in the
// panel's button list) run the profiler's operations.
TEST_F(EditorPanel, TheProfilerCommandTogglesItsPanelAndItsButtonsDriveTheProfiler) {
  Load();
  auto* profiler = static_cast<gmoProfilerPanel*>(m_panel->GetSubPanel(gmoMainPanel::kProfiler));
  ASSERT_NE(profiler, nullptr);
  koWidget* root = m_manager->FindWidget(gmoProfilerPanel::kRootWidget, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(profiler->IsShown());
  EXPECT_EQ(profiler->GetProfilerButtons().size(), 6u);
  EXPECT_TRUE(profiler->GetButtons().empty());
  proProfiler::Stop();
  gmoMainPanel::OnProfilerCommand();
  EXPECT_TRUE(profiler->IsShown());
  EXPECT_TRUE(root->IsVisible());
  EXPECT_TRUE(proProfiler::IsRunning());
  EXPECT_EQ(proProfiler::GetFrameCount(), 0u);
  for (const char* name : {"PROFILER_UP", "PROFILER_DOWN", "PROFILER_ENTER", "PROFILER_BACK"}) Press(name);
  Press("PROFILER_STOP");
  EXPECT_FALSE(proProfiler::IsRunning());
  proProfiler::Step();
  Press("PROFILER_RESET");
  EXPECT_TRUE(proProfiler::IsRunning());
  EXPECT_EQ(proProfiler::GetFrameCount(), 0u);
  gmoMainPanel::OnProfilerCommand();
  EXPECT_FALSE(profiler->IsShown());
  EXPECT_FALSE(root->IsVisible());
  proProfiler::Stop();
}

// The lists under a widget (not the widgets inside a list).
void CollectLists(koWidget* widget, std::vector<koWidgetListBox*>& lists) {
  if (koWidgetListBox* list = koWidgetListBox::From(widget)) {
    lists.push_back(list);
    return;
  }
  for (koWidget* child : widget->GetChildWidgets()) CollectLists(child, lists);
}

// Every text list of the sample interface shows a text it is given: its
// lines have a height and its cells a visible colour; the mission's message
// box draws the text.
TEST_F(EditorPanel, EveryTextListShowsItsText) {
  Load();
  std::vector<koWidgetListBox*> lists;
  CollectLists(Root(), lists);
  ASSERT_GE(lists.size(), 10u);
  for (koWidgetListBox* list : lists) {
    SCOPED_TRACE(list->GetName().GetText());
    list->ShowText(Wide("Welcome"), 1);
    EXPECT_GT(list->GetVisibleLineCount(), 0);
    const koWidgetListBoxLine* line = list->GetLine(0);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetCell(0), nullptr);
    EXPECT_NE(line->GetCell(0)->GetDrawAttr().GetTextColor() >> 24, 0u) << "a transparent text";
  }

  koWidget* box = m_manager->FindWidget("BOX_USERMESSAGE_BLACK", nullptr);
  auto* list = koWidgetListBox::From(m_manager->FindWidget("USERMESSAGE_LISTBOX1", nullptr));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(list, nullptr);
  box->Show(true);
  const auto listPixels = [&] {
    std::vector<DWORD> pixels;
    Frame();
    for (int y = static_cast<int>(list->GetY()); y < static_cast<int>(list->GetY() + list->GetHeight()); ++y)
      for (int x = static_cast<int>(list->GetX()); x < static_cast<int>(list->GetX() + list->GetWidth()); ++x)
        pixels.push_back(Pixel(x, y));
    return pixels;
  };
  list->ClearLines();
  const std::vector<DWORD> empty = listPixels();
  list->ShowText(Wide("Welcome, lord. Close this message to begin."), 1);
  const std::vector<DWORD> shown = listPixels();
  ASSERT_EQ(shown.size(), empty.size());
  size_t textPixels = 0;
  for (size_t i = 0; i < shown.size(); ++i) textPixels += shown[i] != empty[i];
  EXPECT_GT(textPixels, 100u) << "the message's text drawn in the list";
}

}  // namespace
