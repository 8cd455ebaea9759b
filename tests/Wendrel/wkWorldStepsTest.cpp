// The world's load, save and refresh steps with the real controllers of the
// program in their places: the general, game-mode, prototype and simulation
// controllers, beside test controllers for the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../FrameworkBase/wdSituationFixture.h"
#include "../FrameworkBase/wdTestSupport.h"
#include "../FrameworkBase/wdTestWorld.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPuppetManager.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simSimulationController.h"

using namespace wdTest;

namespace {

// Loads and saves small situation archives through a test world and checks which steps run, in
// what order and with what side effects. One fixture fills the world's eleven controller places,
// writes archives whose entries hold only a version number, and counts the calls that depend on
// that version. The other starts with a bare world and lets each test ignite the controllers it
// needs. There, a shared journal collects the calls, so one comparison proves their order and that
// nothing else was recorded.
class wdLoadStepsTest : public wdSituationTest {
 protected:
  struct City : simCity {
    int fixes = 0;
    void FixOldSituation() override { ++fixes; }
  };
  struct Projectiles : proProjectileManager {
    int links = 0;
    void Link() override { ++links; }
  };
  struct Actions : proActionManager {
    int links = 0;
    // Counts the call and reports success at once: the first call makes links 1, and 1 > 0 is
    // true.
    bool Link() override { return ++links > 0; }
  };

  void SetUp() override {
    wdSituationTest::SetUp();
    m_world.m_progressSource = &gmoInGameScreenModule::GetLoadProgress;
    // Ignite order is the order of the controllers: general, five test ones, game mode, prototype,
    // uni, simulation, dis, which makes 1 + 5 + 1 + 1 + 1 + 1 + 1 = 11.
    m_general.m_vIgnite("");
    for (const char* name : {"ent", "ovw", "tc", "sec", "env"})
      AddController(name)->AddModule(std::string(name) + "Module");
    m_gameMode.m_vIgnite("");
    m_prototype.m_vIgnite("");
    // A plain member would be constructed with the fixture, before SetUp ignites the prototype
    // controller; the optional delays it until here.
    m_projectiles.emplace();
    m_actions.emplace();
    AddController("uni")->AddModule("uniModule");
    m_simulation.m_vIgnite("");
    AddController("dis")->AddModule("disModule");
    ASSERT_EQ(m_world.GetControllers().size(), 11u);
  }
  void WriteSituation(u32 version) {
    std::vector<std::pair<std::string, Bytes>> entries;
    // Only the test controllers' modules get an entry, so the real controllers go through these
    // loads without data of their own.
    for (const char* name : {"ent", "ovw", "tc", "sec", "env", "uni", "dis"})
      entries.push_back({std::string(name) + "Module.situation.auto", U32(version)});
    WriteZip("../steps.zip", entries);
  }

  genGeneralController m_general;
  gmoGameModeController m_gameMode;
  simSimulationController m_simulation;
  proPrototypeController m_prototype;
  City m_city;
  // Made after the prototype controller's own managers, whose places they take.
  std::optional<Projectiles> m_projectiles;
  std::optional<Actions> m_actions;
  proPuppetManager m_puppets;
};

// Builds the exact sequence of reported values: 11 fixed ones, 11 from 48 to 68 by twos, 10 from
// 69 to 78, then 80, 84, 92 and a closing 98. That is 36 values, or 38 with the projectile steps,
// which report 98 twice more without moving the bar. Whole numbers are exact in f32, so both loops
// reach their end value.
std::vector<f32> ExpectedProgress(bool projectileSteps) {
  std::vector<f32> p = {2, 28, 29, 30, 33, 36, 39, 41, 42, 44, 46};
  for (f32 v = 48; v <= 68; v += 2) p.push_back(v);
  for (f32 v = 69; v <= 78; v += 1) p.push_back(v);
  p.insert(p.end(), {80, 84, 92});
  if (projectileSteps) p.insert(p.end(), {98, 98});
  p.push_back(98);
  return p;
}

TEST_F(wdLoadStepsTest, VersionGatesAndProgressWeights) {
  struct Case {
    u32 version;
    int fixes;
    int links;
  };
  // The versions sit on both sides of each gate: 7 still gets the city fix and 8 does not; 10
  // links nothing and 11 links both managers once. 24 shows that the later gate stays open.
  for (const Case& c : {Case{7, 1, 0}, Case{8, 0, 0}, Case{10, 0, 0}, Case{11, 0, 1}, Case{24, 0, 1}}) {
    SCOPED_TRACE(c.version);
    WriteSituation(c.version);
    // All cases share one fixture, so counts and recorded progress from the previous case must go
    // first.
    m_city.fixes = m_projectiles->links = m_actions->links = 0;
    m_world.m_progress.clear();
    m_world.m_endScreens = 0;
    // These three flags start opposite to what is expected after the load, so the checks below
    // can't pass on a leftover value.
    wdWorldInstanceBase::SetSituationJustLoaded(false);
    simModulePathFinding::GetInstance()->SetGridsOutdated(false);
    gmoInGameScreenModule::GetInstance()->SetLoadingFlag(true);
    genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    // This counter runs on across the cases, so only its growth by one is checked.
    const u32 updates = options->GetLodPassCount();
    m_log.Clear();

    EXPECT_TRUE(Load("../steps.zip"));
    EXPECT_EQ(wdSituationVersion, c.version);
    EXPECT_EQ(m_city.fixes, c.fixes);
    EXPECT_EQ(m_projectiles->links, c.links);
    EXPECT_EQ(m_actions->links, c.links);
    EXPECT_EQ(m_world.m_progress, ExpectedProgress(c.version >= 11));
    EXPECT_EQ(gmoInGameScreenModule::GetLoadProgress(), 98.f);
    EXPECT_EQ(m_world.m_endScreens, 1);
    EXPECT_TRUE(wdWorldInstanceBase::IsSituationJustLoaded());
    EXPECT_TRUE(simModulePathFinding::GetInstance()->IsGridsOutdated());
    EXPECT_FALSE(gmoInGameScreenModule::GetInstance()->GetLoadingFlag());
    EXPECT_EQ(options->GetLodPassCount(), updates + 1);
    EXPECT_EQ(options->GetFrameCounter(), 0);
    // The prototype controller traces its three entries, then the puppets load.
    EXPECT_EQ(
        m_log.On(wdLOG_EDITOR_INFO),
        (std::vector<std::string>{"Situation GeneralManager.situation.auto : ", "Situation action.situation.auto : ",
                                  "Situation projectile.situation.auto : ", "[proPuppetManager] Loading..."}));
    EXPECT_FALSE(m_links.HasMaps());
  }
}

TEST_F(wdLoadStepsTest, AnArchiveWithoutEntriesLoadsWithNoDataEverywhere) {
  WriteZip("../none.zip", {{"unrelated.txt", ToBytes("x")}});
  EXPECT_TRUE(Load("../none.zip"));
  // Each test controller has a single module, which must be told exactly once that it has no data.
  for (auto& controller : m_controllers) EXPECT_EQ(controller->m_modules[0]->m_noData, 1);
  // With no entry to give a version, the load reports the longer sequence, as for version 11 and
  // later.
  EXPECT_EQ(m_world.m_progress, ExpectedProgress(true));
}

TEST_F(wdLoadStepsTest, APuppetEntryWithTooLargeACountIsRefusedWithoutFailingTheLoad) {
  // The puppet entry is four bytes long and the count uses them all, so 0 bytes are left for the
  // 1000 puppets it announces.
  WriteZip("../puppets.zip", {{"entModule.situation.auto", U32(24)}, {"proPuppetManager.situation", U32(1000)}});
  EXPECT_TRUE(Load("../puppets.zip"));
  EXPECT_TRUE(m_log.Has("proPuppetManager.situation : count 1000 exceeds the 0 bytes left"));
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open("../puppets.zip", "rb"));
  // Called directly, the manager returns the failure that the whole load above doesn't pass on.
  EXPECT_FALSE(m_puppets.LoadSituation(&archive));
}

TEST_F(wdLoadStepsTest, SavingAddsThePuppetEntryAfterTheControllers) {
  // Gives the first controller's module something to save.
  m_controllers[0]->m_modules[0]->m_payload = ToBytes("e");
  ASSERT_TRUE(m_world.SaveSituationFile("../p.zip", "wb"));
  auto names = EntryNames("../p.zip");
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "proPuppetManager.situation");
  // With no puppets the entry is still written: a zero count and the closing word, eight bytes in
  // all.
  EXPECT_EQ(ReadZip("../p.zip")["proPuppetManager.situation"], Concat({U32(0), U32(0xFFAABBCC)}));
  EXPECT_TRUE(m_log.Has("[proPuppetManager] Saving..."));
}

class wdWorldTest : public ::testing::Test {
 protected:
  ScratchFolder m_folder;
  LogCapture m_log;
  Journal m_journal;
  TestWorld m_world;
};

TEST_F(wdWorldTest, PostIgniteRunsTheControllersAndWritesTheLoadingReport) {
  m_world.m_vIgnite();
  genGeneralController general;
  general.m_vIgnite("");
  TestController a("a", &m_journal);
  a.m_vIgnite("");
  m_world.m_vPostIgnite();
  EXPECT_EQ(m_journal, Journal{"a.postignite"});
  std::string report = ReadFile("RasterLoading.txt");
  // The general controller's modules' start-up, then the post-ignite.
  EXPECT_EQ(report.rfind("genGeneralController : ", 0), 0u) << report;
  // The leading newline makes sure the name starts a line of the report.
  EXPECT_NE(report.find("\nwdWorldInstanceBase::m_vPostIgnite : "), std::string::npos) << report;
  EXPECT_NE(report.find("%\n\nTotal: "), std::string::npos) << report;
  EXPECT_TRUE(std::filesystem::exists("ListTexture.txt"));
  genModuleSound* sound = genGeneralController::GetModuleSound();
  ASSERT_NE(sound, nullptr);
  // Sound is on; without a sound engine no front-end music plays.
  EXPECT_TRUE(sound->IsSoundActive());
  EXPECT_EQ(sound->GetMusicHandle(), -1);
  m_world.m_vKill();
  // The local controller is still in scope here, so it is m_vKill, not a destructor, that clears
  // the module.
  EXPECT_EQ(genGeneralController::GetModuleSound(), nullptr);
}

TEST_F(wdWorldTest, RefreshAfterLoadResetsTheWorldAndRecountsTheCity) {
  struct City : simCity {
    // Has no initial value, so it must be set before anything can call the overrides.
    Journal* journal;
    void RecountTotals() override { journal->push_back("city.recount"); }
    void UpdateFoodBonusLinks() override { journal->push_back("city.food"); }
    bool UpdateRoadConnection() override {
      journal->push_back("city.roads");
      return true;
    }
  } city;
  city.journal = &m_journal;
  m_world.m_vIgnite();
  TestController a("a", &m_journal);
  a.m_vIgnite("");
  simSimulationController simulation;
  simulation.m_vIgnite("");
  // A static call with no world passed in, so the world and its controllers must be ignited before
  // it.
  wdWorldInstanceBase::RefreshAfterLoad();
  // The controllers are reset before the city recounts, and the roads come last.
  EXPECT_EQ(m_journal, (Journal{"a.reset", "city.recount", "city.food", "city.roads"}));
  m_world.m_vKill();
}

}  // namespace
