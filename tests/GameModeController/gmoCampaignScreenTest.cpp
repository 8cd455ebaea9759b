// The campaign map: which zones select a mission, what the map shows of the
// progress (wonders, glows), the mission preselected from the last win,
// the zones scaled to the screen, the difficulty rows written into the
// table, and missions refused when their situation cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../FrameworkBase/wdTestSupport.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9Config.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoCampaignDifficultyPanel.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simDifficulty.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "krSceneGraph/sgTestNodes.h"

namespace {

// Nine missions; each one's nodes are named after its number.
std::string CampaignText() {
  std::string text;
  // Two numberings meet here: MissionID counts from 1, while the section numbers and the id of a
  // mission count from 0. Mission 1 is thus PROGRESSION0 with MissionID 1, and MISSION0 with id 0,
  // whose nodes are map1, wonder1, glow1 and land1.
  for (int m = 1; m <= 9; ++m) {
    const std::string n = std::to_string(m);
    text += "[PROGRESSION" + std::to_string(m - 1) + "]\nMissionID = " + n + "\nSubMissionID = 0\n";
  }
  for (int i = 0; i < 9; ++i) {
    const std::string n = std::to_string(i + 1);
    text += "[MISSION" + std::to_string(i) + "]\nid = " + std::to_string(i) + "\nfilename = mission" + n +
            "\nmap = map" + n + "\nmerveille = wonder" + n + "\nglow = glow" + n + "\nterritoire = land" + n + "\n";
  }
  return text;
}

class CampaignScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!krLogChannelManager::Instance()) {
      m_log = std::make_unique<krLogChannelManager>();
      RegisterStandardLogChannels(m_log.get());
    }
    // Each mission gets six nodes, 54 in all, under the names CampaignText gives plus the suffixes
    // _enable, _disable and _red. They are all sgGraphic, which the cast in Shown relies on.
    for (int m = 1; m <= 9; ++m) {
      const std::string n = std::to_string(m);
      for (const std::string& name : {"map" + n, "wonder" + n + "_enable", "wonder" + n + "_disable", "glow" + n,
                                      "glow" + n + "_red", "land" + n})
        sgTest::Make<sgGraphic>(m_scene.GetRoot(), name.c_str());
    }
    m_screen.SetMapScene(&m_scene);
  }
  // The screen lets go of the scene while both still exist, since the fixture's members are
  // destroyed only after TearDown.
  void TearDown() override { m_screen.SetMapScene(nullptr); }

  // With no progress file in the current folder this also writes a new one, proc.sec, so it has to
  // run inside the temporary folder that m_here enters.
  void ReadCampaign() {
    krINI ini;
    ini.LoadFromText(krString(CampaignText().c_str()), true);
    m_screen.ReadCampaign(&ini);
  }
  // A node that is missing counts as not shown, the same as a hidden one.
  bool Shown(const std::string& name) {
    sgNode* node = m_scene.FindNode(krString(name.c_str()), nullptr);
    return node && !static_cast<sgGraphic*>(node)->IsHidden();
  }
  // The missions whose node of that kind shows.
  std::set<int> Showing(const std::string& prefix, const std::string& suffix = "") {
    std::set<int> out;
    for (int m = 1; m <= 9; ++m)
      if (Shown(prefix + std::to_string(m) + suffix)) out.insert(m);
    return out;
  }
  // Gives the mission number as the nodes count it, from 1, so that 0 is free to mean that nothing
  // is selected.
  int Selected() const {
    const gmoCampaignMission* s = m_screen.GetSelectedMission();
    return s ? s->id + 1 : 0;
  }

  std::unique_ptr<krLogChannelManager> m_log;
  // The order of these members matters: the folder must exist before m_here enters it, and m_scene
  // is built with the address of m_actions. Destruction runs the other way round, so neither is
  // gone while its user remains.
  TestSupport::TempFolder m_folder;
  TestSupport::CurrentFolder m_here{m_folder.Path()};
  sgActionCtrl m_actions{45};
  sgGraphEngine m_scene{&m_actions};
  gmoStartScenarioScreenModule m_screen{nullptr};
};

TEST_F(CampaignScreen, ANewCampaignShowsItsFirstMissionsAndSelectsOnlyThose) {
  ReadCampaign();
  ASSERT_TRUE(std::filesystem::exists(m_folder / "proc.sec"));
  // ResetMap and then RefreshMissionStates is the sequence the tests use before they look at the
  // selection or the nodes.
  m_screen.ResetMap();
  m_screen.RefreshMissionStates();
  EXPECT_EQ(Selected(), 1) << "the last mission won, 1, is preselected";
  EXPECT_EQ(Showing("wonder", "_enable"), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(Showing("wonder", "_disable"), (std::set<int>{4, 5, 6, 7, 9})) << "mission 8 never shows a wonder";
  // The land node follows the selection, not the unlocked state: missions 2 and 3 are playable
  // too, yet only land1 shows.
  EXPECT_EQ(Showing("land"), (std::set<int>{1}));

  // Locked zones leave the selection; playable ones take it, with their map.
  m_screen.ClickZone(5);
  EXPECT_EQ(Selected(), 1);
  m_screen.ClickZone(3);
  EXPECT_EQ(Selected(), 3);
  // The set holds 3 alone, so selecting a mission must also hide the map of the one selected
  // before.
  EXPECT_EQ(Showing("map"), (std::set<int>{3}));
  EXPECT_EQ(Showing("glow"), (std::set<int>{3})) << "an open mission glows";
  m_screen.ClickZone(1);
  EXPECT_EQ(Selected(), 1);
  // Mission 1 is already won in a new campaign and can still be selected, with the same plain glow
  // as an open one.
  EXPECT_EQ(Showing("glow"), (std::set<int>{1}));
  EXPECT_EQ(Showing("glow", "_red"), (std::set<int>{})) << "only a locked mission glows red";
  // Zone numbers outside the map are ignored; they do not clear the selection.
  m_screen.ClickZone(0);
  m_screen.ClickZone(42);
  EXPECT_EQ(Selected(), 1);
}

TEST_F(CampaignScreen, AWinUnlocksTheNextZoneAndPreselectsIt) {
  ReadCampaign();
  m_screen.OnMissionCompleted(3, 0);
  // A second progress object reads the file, which proves that the win was saved and not just kept
  // in the screen's memory.
  gmoCampaignProgress onDisk;
  ASSERT_TRUE(onDisk.Load());
  EXPECT_TRUE(onDisk.IsOpen(4, 0));
  // Loading again makes the map below follow from what the file holds.
  m_screen.GetProgress().Load();
  m_screen.ResetMap();
  m_screen.RefreshMissionStates();
  // The preselected mission is the one just won. Mission 4 is now unlocked, as its wonder shows,
  // but it takes a click to select it.
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(Showing("wonder", "_enable"), (std::set<int>{1, 2, 3, 4}));
  m_screen.ClickZone(4);
  EXPECT_EQ(Selected(), 4);

  // A last mission beyond the eight zones preselects nothing.
  m_screen.OnMissionCompleted(9, 0);
  m_screen.ResetMap();
  m_screen.RefreshMissionStates();
  // Mission 4 was selected a moment ago, so 0 also shows that the old selection does not survive
  // the reset and refresh.
  EXPECT_EQ(Selected(), 0);
}

TEST(CampaignZones, ZonesGrowWithTheScreenAroundTheirCentre) {
  struct Case {
    f32 width, height;
    koRect expected;
  } cases[] = {
      {800.f, 600.f, {100.f, 200.f, 50.f, 30.f}},
      {1024.f, 768.f, {93.f, 195.8f, 64.f, 38.4f}},
      {400.f, 300.f, {112.5f, 207.5f, 25.f, 15.f}},
  };
  // The zone is laid out for 800 by 600. At 1024 the factor is 1.28: the width 50 becomes 64, and
  // x moves left by half the growth, 100 - 14 / 2 = 93. At 400 the width halves to 25 and x moves
  // right to 112.5. The centre stays at 125 in each case.
  for (const Case& c : cases) {
    const koRect r = gmoStartScenarioScreenModule::ScaledZone({100.f, 200.f, 50.f, 30.f}, c.width, c.height);
    EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.width;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.width;
    EXPECT_NEAR(r.w, c.expected.w, 1e-3f) << c.width;
    EXPECT_NEAR(r.h, c.expected.h, 1e-3f) << c.width;
  }
}

TEST(CampaignDifficulty, TheMouseOverABarChoosesItsStop) {
  // On a bar 100 long the stops lie at 0, 50 and 100 and the nearest one wins. The midpoints 25
  // and 75 go to the lower stop, and a mouse before the start of the bar gives stop 0.
  const std::pair<int, int> cases[] = {{0, 0}, {25, 0}, {26, 1}, {50, 1}, {75, 1}, {76, 2}, {100, 2}, {-5, 0}};
  for (const auto& [d, stop] : cases) EXPECT_EQ(gmoCampaignDifficultyPanel::SliderStop(100, d), stop) << d;
}

// (panel row, stop) -> the entries whose custom level becomes the stop; the
// others keep theirs.
TEST(CampaignDifficulty, RowsWriteTheirEntries) {
  struct Case {
    u32 row;
    std::set<simDiff> entries;
  } rows[] = {
      {0, {simDiff::FactorOnGoldAtStartGame}},
      {2, {simDiff::FatherHelpPossible}},
      {7, {simDiff::BrigandProgressionFrequencyFactor}},
      {9, {simDiff::UpsetTaxeImpactFactor, simDiff::UpsetDelayFactor}},
      {10, {simDiff::CataGlobalFrequencyFactor}},
  };
  for (const Case& c : rows) {
    // A fresh table for each row keeps earlier writes from hiding a wrong one; the loop then
    // checks the whole table, so a stray write to another entry fails as well.
    simDifficultyTable table;
    gmoCampaignDifficultyPanel::SetDifficultyStop(table, c.row, 2);
    for (u32 i = 0; i < simDifficultyTable::kEntryCount; ++i) {
      const simDiff e = static_cast<simDiff>(i);
      EXPECT_EQ(table.GetEntry(e).GetCustomLevel(), c.entries.count(e) ? 2 : simDIFFICULTY_MEDIUM)
          << "row " << c.row << " entry " << i;
    }
  }
  simDifficultyTable table;
  // The global row is the exception to the one-row mapping: it sets the level of every entry in
  // the table.
  gmoCampaignDifficultyPanel::SetDifficultyStop(table, gmoCampaignDifficultyPanel::kGlobalRow, 0);
  for (u32 i = 0; i < simDifficultyTable::kEntryCount; ++i)
    EXPECT_EQ(table.GetEntry(static_cast<simDiff>(i)).GetCustomLevel(), 0) << i;

  // The catastrophe rows: row i is kind i; the last kind has no row.
  simDifficultyTable cata;
  for (u32 r = 0; r < gmoCampaignDifficultyPanel::kCatastropheRows; ++r) {
    gmoCampaignDifficultyPanel::SetCatastropheStop(cata, r, 0);
    gmoCampaignDifficultyPanel::SetCatastropheSwitch(cata, r, false);
  }
  // Both kinds of write are checked against their defaults. A kind with a row ends at level 0 and
  // switch 0, while a kind without one keeps the medium level and a switch of 1.
  for (u32 kind = 0; kind < 15; ++kind) {
    const bool hasRow = kind < gmoCampaignDifficultyPanel::kCatastropheRows;
    EXPECT_EQ(cata.GetEntry(simDiffCataStrength(kind)).GetCustomLevel(), hasRow ? 0 : simDIFFICULTY_MEDIUM) << kind;
    EXPECT_EQ(cata.GetEntry(simDiffCataPossible(kind)).GetCustomSwitch(), hasRow ? 0 : 1) << kind;
  }
}

TEST(CampaignDifficulty, SwitchRowsWriteTheirSwitches) {
  // An empty set means the row has no switch to write, so the call must change nothing.
  // UpsetPossible is reached from two rows: row 8 turns it off together with RazziaPossible, row 9
  // turns it off alone.
  const std::pair<u32, std::set<simDiff>> rows[] = {
      {0, {}},
      {2, {simDiff::FatherHelpPossible}},
      {7, {simDiff::BrigandProgressionPossible}},
      {8, {simDiff::RazziaPossible, simDiff::UpsetPossible}},
      {9, {simDiff::UpsetPossible}},
      {10, {simDiff::CataPossible}},
      {11, {}},
  };
  for (const auto& [row, entries] : rows) {
    simDifficultyTable table;
    gmoCampaignDifficultyPanel::SetDifficultySwitch(table, row, false);
    for (u32 i = 0; i < simDifficultyTable::kEntryCount; ++i) {
      const simDiff e = static_cast<simDiff>(i);
      EXPECT_EQ(table.GetEntry(e).GetCustomSwitch(), entries.count(e) ? 0 : 1) << "row " << row << " entry " << i;
    }
  }
}

// A mission whose situation cannot be had is refused with a message, and
// nothing is left behind in the current folder.
TEST_F(CampaignScreen, MissionsThatCannotBeHadAreRefused) {
  cVirtualTable table;
  cVirtualTable* old = g_pVirtualTable;
  // The global table is replaced by a local one and put back on the last line. The checks in this
  // body are therefore EXPECT and not ASSERT: an early return would leave the global pointing at a
  // dead object.
  g_pVirtualTable = &table;
  const std::string pack = (m_folder / "m_campaign.pak");
  table.Insert(krString("m_campaign.pak"), krString(pack.c_str()));
  // The pack holds one entry, and its content is not a saved game. That separates two refusals:
  // mission1.ths is not found in the pack, while other.ths is found but fails to load.
  wdTest::WriteZip(pack, {{"other.ths", wdTest::ToBytes("not a situation")}});
  struct Case {
    const char* entry;
    const char* why;
  } cases[] = {
      {"../../etc/passwd.ths", "plain file name"},
      {"/tmp/x.ths", "plain file name"},
      {"mission1.ths", "does not hold it"},
      {"other.ths", "does not load"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a message from an earlier case cannot satisfy this one.
    TestSupport::LogCapture log({wdLOG_EDITOR_WARNING, wdLOG_EDITOR_ERROR});
    EXPECT_FALSE(m_screen.StartCampaignMission(c.entry)) << c.entry;
    EXPECT_TRUE(log.Mentions(c.why)) << c.entry;
    // The load is asked of a file named as the mission, not of a
    // temporary name that would become the level's name.
    if (std::string(c.why) == "does not load") {
      EXPECT_TRUE(log.Mentions("/other.ths is not a saved game"));
    }
  }
  // The same path now holds something that is no archive at all. The mission is refused again, and
  // the warning has to name it.
  TestSupport::WriteFile(pack, "not a zip");
  TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
  EXPECT_FALSE(m_screen.StartCampaignMission("mission1.ths"));
  EXPECT_TRUE(log.Mentions("mission1.ths"));
  std::set<std::string> left;
  // The log file may appear here by itself and is passed over. Anything else besides the pack
  // would be a file left from unpacking other.ths.
  for (const auto& e : std::filesystem::directory_iterator(m_folder.Path()))
    if (e.path().filename() != "ErrorLog.txt") left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"m_campaign.pak"}));
  g_pVirtualTable = old;
}

// The objectives box names the mission: the city's own keys when its
// scripts set a history, else the campaign record that plays the city's
// mission (names without case; the first record stands for mission 1).
TEST_F(CampaignScreen, TheObjectivesBoxNamesTheCampaignMission) {
  krINI ini;
  ini.LoadFromText(krString("[PROGRESSION0]\nMissionID = 1\nSubMissionID = 0\nFileName = none\n"
                            "[PROGRESSION1]\nMissionID = 2\nSubMissionID = 3\nFileName = second\n"
                            "[MISSION0]\nfilename = first\nTitle = T1\nHistory = H1\n"
                            "[MISSION1]\nfilename = SECOND\nTitle = T2\nHistory = H2\n"),
                   true);
  m_screen.ReadCampaign(&ini);
  struct Case {
    i32 mission, sub;
    const char* ownHistory;
    const char* title;  // null: the box shows nothing
    const char* history;
  };
  // Mission 2/3 leads to the file name "second", which matches SECOND and gives T2. Mission 1/0
  // names a file no record has and still gets T1, by the rule for the first record. Mission 2/0
  // has no progression and shows nothing. With an own history the campaign is not needed: 5/0 has
  // no progression either, and 2/3 shows OWN instead of H2.
  const Case cases[] = {{1, 0, "", "T1", "H1"},         {2, 3, "", "T2", "H2"},       {2, 0, "", nullptr, nullptr},
                        {-1, -1, "", nullptr, nullptr}, {2, 3, "OWN", "OWNT", "OWN"}, {5, 0, "OWN", "OWNT", "OWN"}};
  for (const Case& c : cases) {
    simCity city;
    city.SetMissionId(c.mission, c.sub);
    city.SetKeyHistory(krString(c.ownHistory));
    if (*c.ownHistory) city.SetKeyTitle(krString("OWNT"));
    krString title, history;
    const bool shown = gmoInGameScreenModule::ObjectivesTexts(city, title, history);
    SCOPED_TRACE(testing::Message() << c.mission << "/" << c.sub << " " << c.ownHistory);
    // This has to stop the test on a mismatch, because the comparisons below need a title that is
    // not null.
    ASSERT_EQ(shown, c.title != nullptr);
    if (!shown) continue;
    EXPECT_STREQ(title.GetText(), c.title);
    EXPECT_STREQ(history.GetText(), c.history);
  }
}

}  // namespace

namespace {

// The map's water borrows the terrain water's reflection where the device
// has pixel shaders; without them the loader is given nothing.
class CampaignWater : public kgEngineFixture {
 protected:
  void Start(bool shaders) {
    // The shader versions are set before the base Start, so that the engine comes up on a device
    // with those abilities. Version 0 stands for a device without shaders.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    ASSERT_TRUE(kgEngineFixture::Start());
    m_terrain.m_vIgnite("");
  }
  void TearDown() override {
    // The terrain goes first, while the engine it was started on is still there.
    m_terrain.m_vKill();
    kgEngineFixture::TearDown();
  }
  TestSupport::TempFolder m_folder;
  TestSupport::CurrentFolder m_here{m_folder.Path()};
  tcTerrainController m_terrain;
};

TEST_F(CampaignWater, TheMapsWaterGetsTheTerrainWatersReflection) {
  Start(true);
  // The loader is made before the call, which is static and is handed no loader, so the texture
  // has to reach it by a shared route.
  shdFXWaterLoader loader(m_engine->GetStateCache());
  gmoStartScenarioScreenModule::ShowWaterReflection();
  // Checked first because two null textures would also compare equal below.
  ASSERT_NE(loader.GetReflectionTexture(), nullptr);
  EXPECT_EQ(loader.GetReflectionTexture(), m_terrain.GetWaterModule()->GetReflectionTexture());
}

TEST_F(CampaignWater, WithoutPixelShadersTheMapsWaterHasNoReflection) {
  Start(false);
  shdFXWaterLoader loader(m_engine->GetStateCache());
  gmoStartScenarioScreenModule::ShowWaterReflection();
  // The terrain is running here too, so the null comes from the missing shaders and not from a
  // missing water module.
  EXPECT_EQ(loader.GetReflectionTexture(), nullptr);
}

}  // namespace
