#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krInstruction.h"
#include "Core/krStreamBin.h"
#include "D3D9/plD3D9Config.h"
#include "DisasterController/disDisasterController.h"
#include "EntityController/entController.h"
#include "EntityController/entPosingServices.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoGameModeController.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/proPrototypeController.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSimulationController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "UnitController/uniUnitController.h"
#include "User32/plHeadless.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkEditorMenu.h"
#include "Wendrel/wkResources.h"
#include "Wendrel/wkWorldInstance.h"
#include "Win32/plWin32MessageBox.h"
#include "fwkTestSupport.h"
#include "wkWorldFixture.h"

namespace {

using wkTest::EditorWorldTest;
using wkTest::Instance;
using wkTest::NameOf;
using wkTest::Strings;

TEST_F(EditorWorldTest, ElevenControllersInTheirOrderWithTheLoadingProgress) {
  wkWorldInstance world;
  EXPECT_STREQ(world.GetSituationPath().GetText(), "../Data/Newlandscape.zip");
  Observe(world);
  world.m_vIgnite();
  EXPECT_EQ(m_progress, (std::vector<u32>{15, 25, 50, 60, 65, 75, 80, 85, 95}));
  Strings registered;
  for (const wdControllerBase* c : world.GetControllers()) registered.push_back(NameOf(c));
  EXPECT_EQ(registered, (Strings{"general", "entity", "overlay", "terrain", "sector", "environment", "game mode",
                                 "prototype", "unit", "simulation", "disaster"}));
  EXPECT_NE(GetTerrainController(), nullptr);
  EXPECT_NE(GetSecGraphModule(), nullptr);
  // The editor panels' property lists can be made.
  HWND list = CreateWindowExA(0, "PROPERTYLIST", "", WS_CHILD, 0, 0, 100, 100, fwkFrameWnd::GetMainWindow(), nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(list, nullptr);
  if (list) DestroyWindow(list);

  world.m_vProcess();
  world.m_vPrepareRenderAll();
  world.m_vReset();
  world.m_vRender();  // hidden: nothing
  EXPECT_EQ(Calls("process"), (Strings{"overlay", "general", "game mode", "simulation", "terrain", "sector",
                                       "prototype", "unit", "environment", "entity", "disaster"}));
  EXPECT_EQ(Calls("prepare"), (Strings{"general", "terrain", "sector", "prototype", "unit", "simulation", "entity",
                                       "environment", "disaster", "game mode", "overlay"}));
  EXPECT_EQ(Calls("reset"), (Strings{"terrain", "entity", "overlay", "sector", "environment", "prototype", "unit",
                                     "simulation", "disaster"}));
  EXPECT_TRUE(Calls("render").empty());
  wkWorldInstance::SetWorldHidden(false);
  world.m_vRender();
  EXPECT_EQ(Calls("render"), (Strings{"terrain", "prototype", "sector", "unit", "simulation", "game mode", "entity",
                                      "disaster", "general"}));

  world.m_vKill();
  EXPECT_EQ(GetGeneralController(), nullptr);
  EXPECT_EQ(GetGameModeController(), nullptr);
  EXPECT_TRUE(world.GetControllers().empty());
}

// The names of an archive's entries, in their order.
Strings EntriesOf(const std::string& path) {
  Strings names;
  krFileZipDir archive;
  if (!archive.Open(path.c_str(), "rb")) return names;
  for (bool more = archive.GoToFirstFile(); more; more = archive.GoToNextFile())
    names.push_back(archive.GetCurrentFileName().GetText());
  archive.Close();
  return names;
}

TEST_F(EditorWorldTest, ASaveHoldsTheVersionFirstTheEntriesAndTheSnapshotLast) {
  wkWorldInstance world;
  world.m_vIgnite();
  const std::string path = (m_tree.Root() / "data" / "level.zip").string();
  world.SetSituationPath(path.c_str());
  ASSERT_TRUE(world.SaveSituationFile(path.c_str(), "wb"));
  EXPECT_TRUE(world.GetSaveReport().IsComplete());
  const Strings names = EntriesOf(path);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "v0.1.0.40");
  EXPECT_EQ(names.back(), "game_snap.bmp");
  // Nothing is left beside the program or the situation.
  EXPECT_FALSE(std::filesystem::exists("tmp"));
  EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / "data" / "game_snap.bmp"));
  // The same for a path written with backslashes: the picture is still removed.
  world.SetSituationPath("..\\data\\level.zip");
  ASSERT_TRUE(world.SaveSituationFile("..\\data\\level.zip", "wb"));
  EXPECT_EQ(EntriesOf(path).back(), "game_snap.bmp");
  EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / "data" / "game_snap.bmp"));
  world.SetSituationPath(path.c_str());

  // A link of the picture's name beside the situation is neither followed
  // nor removed.
  const std::filesystem::path outside = m_tree.Root() / "outside.txt";
  TestSupport::WriteFile(outside.string(), "keep me");
  const std::filesystem::path link = m_tree.Root() / "data" / "game_snap.bmp";
  std::filesystem::create_symlink(outside, link);
  ASSERT_TRUE(world.SaveSituationFile(path.c_str(), "wb"));
  EXPECT_EQ(TestSupport::ReadFile(outside.string()), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(EntriesOf(path).back(), "game_snap.bmp");
  std::filesystem::remove(link);

  krFileZipDir archive;
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  krStreamBin picture;
  ASSERT_TRUE(archive.ExtractFile("game_snap.bmp", &picture));
  archive.Close();
  ASSERT_GE(picture.GetSize(), 54u);
  const u8* bmp = static_cast<const u8*>(picture.GetData());
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[18] | (bmp[19] << 8), 320);
  EXPECT_EQ(bmp[22] | (bmp[23] << 8), 240);

  // Saved again, it loads back; the world is hidden after a load, and the
  // start-up's splash picture is gone.
  ASSERT_TRUE(world.SaveSituationFile(path.c_str(), "wb"));
  wkWorldInstance::SetWorldHidden(false);
  ASSERT_NE(fwkFrameWnd::GetSplashImage(), nullptr);
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  EXPECT_TRUE(world.m_bLoadSituation(&archive));
  archive.Close();
  EXPECT_TRUE(wkWorldInstance::IsWorldHidden());
  EXPECT_EQ(fwkFrameWnd::GetSplashImage(), nullptr);

  // Without a situation path: no snapshot.
  world.SetSituationPath("");
  ASSERT_TRUE(world.SaveSituationFile(path.c_str(), "wb"));
  EXPECT_NE(EntriesOf(path).back(), "game_snap.bmp");
  world.m_vKill();
}

// ---- the debug menus --------------------------------------------------------------------

u8 g_grid = 1;
std::vector<int> g_gridCalls;
void OnGrid(u8 value) { g_gridCalls.push_back(value); }
int g_commands = 0;
void OnCommand() { ++g_commands; }

// The world stays hidden from start-up and after every load until the
// landscape editor or play is entered; a pending request is run by the
// game-mode controller's render.
TEST_F(EditorWorldTest, TheScreenSwitchShowsTheWorldInTheEditorAndInPlay) {
  wkWorldInstance world;
  world.m_vIgnite();
  ASSERT_EQ(GetScreenState(), gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_TRUE(wkWorldInstance::IsWorldHidden());  // the main menu shows no world
  const std::string path = (m_tree.Root() / "data" / "level.zip").string();
  world.SetSituationPath(path.c_str());
  ASSERT_TRUE(world.SaveSituationFile(path.c_str(), "wb"));

  struct Case {
    bool forEditor;
    i32 state;
  };
  for (const Case& c : {Case{true, gmoSCREEN_STATE_LANDSCAPE_EDITOR}, Case{false, gmoSCREEN_STATE_PLAY}}) {
    RequestScreenState(gmoSCREEN_STATE_PLAY);
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
    EXPECT_TRUE(world.m_bLoadSituation(&archive));
    archive.Close();
    EXPECT_TRUE(wkWorldInstance::IsWorldHidden()) << "a load hides the world whatever the state";
    EnterLoadedSituation(c.forEditor);
    EXPECT_EQ(GetScreenState(), c.state);
    EXPECT_FALSE(IsScreenStateChanged());
    EXPECT_FALSE(wkWorldInstance::IsWorldHidden());
  }

  // States that show no world leave it hidden; a request left pending is
  // entered by the controller's render.
  for (i32 state : {0, 1, 4, 8, 13, 16, 17}) {
    wkWorldInstance::SetWorldHidden(true);
    RequestScreenState(state);
    EXPECT_TRUE(wkWorldInstance::IsWorldHidden()) << state;
  }
  SetScreenState(gmoSCREEN_STATE_PLAY);
  EXPECT_TRUE(IsScreenStateChanged());
  EXPECT_TRUE(wkWorldInstance::IsWorldHidden());
  GetGameModeController()->m_vRender();
  EXPECT_FALSE(IsScreenStateChanged());
  EXPECT_FALSE(wkWorldInstance::IsWorldHidden());
  world.m_vKill();
}

TEST_F(EditorWorldTest, DebugMenuItemsAreCommandsAndInstructions) {
  wkEditorMenu menu(fwkFrameWnd::GetMainWindow());
  g_grid = 1;
  g_gridCalls.clear();
  g_commands = 0;
  HMENU main = GetMenu(fwkFrameWnd::GetMainWindow());
  ASSERT_NE(main, nullptr);
  AddInfoMenuPopup("Grid");
  AddInfoMenuPopup("grid");  // the later popup of the same name takes the items
  AddInfoMenuCheckItem("GRID", "Show Grid", &g_grid, OnGrid);
  u8 other = 0;
  AddViewMenuCheckItem("Nowhere", "Other Flag", &other, nullptr);
  AddToolsMenuCommand("Do It", OnCommand);
  // The resource's lone separator of the Info and Tools menus went with
  // their first items: they open on them, not on an empty line.
  HMENU info = GetSubMenu(main, 2), tools = GetSubMenu(main, 3);
  ASSERT_EQ(GetMenuItemCount(info), 2);  // the two popups
  EXPECT_FALSE(GetMenuState(info, 0, MF_BYPOSITION) & MF_SEPARATOR);
  ASSERT_GT(GetMenuItemCount(tools), 0);
  EXPECT_FALSE(GetMenuState(tools, 0, MF_BYPOSITION) & MF_SEPARATOR);
  // The View menu's separator between its own item and the added ones stays.
  EXPECT_TRUE(GetMenuState(GetSubMenu(main, 1), 1, MF_BYPOSITION) & MF_SEPARATOR);
  HMENU later = GetSubMenu(info, 1);
  EXPECT_EQ(menu.GetCheckItemPopup(0), later);
  EXPECT_EQ(GetMenuItemID(later, 0), 6400u);
  EXPECT_EQ(GetMenuState(later, 6400, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(menu.GetCheckItemPopup(1), nullptr);

  // The console clears the flag and calls back; the tick stays until a click.
  ASSERT_TRUE(krInstruction::Instance()->Execute("Show_Grid 0"));
  EXPECT_EQ(g_grid, 0);
  EXPECT_EQ(g_gridCalls, (std::vector<int>{0}));
  EXPECT_EQ(GetMenuState(later, 6400, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(menu.HandleCommand(6400, 0));
  EXPECT_EQ(g_grid, 1);
  EXPECT_EQ(GetMenuState(later, 6400, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(menu.HandleCommand(6400, 0));
  EXPECT_EQ(GetMenuState(later, 6400, MF_BYCOMMAND) & MF_CHECKED, 0u);
  ASSERT_TRUE(krInstruction::Instance()->Execute("show_grid"));  // toggles
  EXPECT_EQ(g_grid, 1);
  ASSERT_TRUE(krInstruction::Instance()->Execute("Show_Grid TRUE"));
  EXPECT_EQ(g_grid, 1);

  // A check item without a popup or callback still works.
  EXPECT_TRUE(menu.HandleCommand(6401, 1));
  EXPECT_EQ(other, 1);

  EXPECT_EQ(GetMenuItemID(tools, GetMenuItemCount(tools) - 1), 7400u);
  EXPECT_TRUE(menu.HandleCommand(7400, 0));
  ASSERT_TRUE(krInstruction::Instance()->Execute("Do_It with arguments"));
  EXPECT_EQ(g_commands, 2);
  EXPECT_FALSE(menu.HandleCommand(7401, 0));
  EXPECT_FALSE(menu.HandleCommand(6402, 0));
}

// ---- the editor frame ---------------------------------------------------------------------

// Follows the world's render pass once the world exists and shows it.
class ObservedFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    wkWorldInstance* world = GetWorld();
    if (world && !observed) {
      world->SetObserver([this](const char* pass, const wdControllerBase*, u32) {
        if (std::string(pass) == "render") ++renders;
      });
      wkWorldInstance::SetWorldHidden(false);
      observed = true;
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  int renders = 0;
  bool observed = false;
};

TEST_F(EditorWorldTest, TheFrameDrawsTheWorldThroughTheViewportEachFrame) {
  ObservedFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  EXPECT_EQ(frame.renders, 3 * 9);  // nine controllers render in each frame
  EXPECT_EQ(wkEditorFrameWnd::GetWorld(), nullptr);
  // The situation commands, the three terrain resets, the brush reload,
  // the prototypes' reload, the texts' reload, the generals' end of the
  // defence, the simulation's commands, the forests' command and the
  // profiler of the Tools menu.
  EXPECT_EQ(frame.GetMenu()->GetCommandCount(), 11u + simSimulationController::kToolsCommandCount);
  DWORD bias = 0;
  ASSERT_TRUE(SUCCEEDED(g_pEngine->GetDevice()->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &bias)));
  EXPECT_EQ(bias, 0xBF800000u);  // -1.0
  const u32 last = g_pEngine->GetMaxSimultaneousTextures() - 1;
  ASSERT_TRUE(SUCCEEDED(g_pEngine->GetDevice()->GetSamplerState(last, D3DSAMP_MIPMAPLODBIAS, &bias)));
  EXPECT_EQ(bias, 0xBF800000u);
  // The state cache holds the bias the device holds.
  const dispStateBlock& cached = g_pEngine->GetStateCache()->GetCurrentBlock();
  EXPECT_EQ(cached.sampler[0][D3DSAMP_MIPMAPLODBIAS], 0xBF800000u);
  EXPECT_EQ(cached.sampler[last][D3DSAMP_MIPMAPLODBIAS], 0xBF800000u);
}

// Saves and loads the situation through the Tools menu in its first frame.
class SavingFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (!done) {
      done = true;
      HWND main = GetMainWindow();
      SendMessageA(main, WM_COMMAND, 7400, 0);  // Save Situation
      plWin32::PushMessageBoxAnswer(IDYES);     // the world on screen may go
      SendMessageA(main, WM_COMMAND, 7401, 0);  // Load Situation
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  bool done = false;
};

TEST_F(EditorWorldTest, TheSampleLevelLoadsAndTheMenuSavesAnArchiveThatAZipReaderFindsComplete) {
  const std::filesystem::path level = m_tree.Root() / "data" / "Newlandscape.zip";
  std::filesystem::copy_file(std::filesystem::path(WENDREL_SAMPLE_DATA) / "Newlandscape.zip", level);
  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, level.string().c_str());
  SavingFrame frame;
  plUser32::SetIdleFrameLimit(2);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  EXPECT_TRUE(m_log.Has(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation saved: " + level.string()));
  EXPECT_TRUE(m_log.Has(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation loaded: " + level.string()));
  EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / "data" / "game_snap.bmp"));

  const std::string check =
      "python3 -c \"import struct, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "names = z.namelist()\n"
      "assert names[0] == 'v0.1.0.40' and names[-1] == 'game_snap.bmp', names\n"
      "bmp = z.read('game_snap.bmp')\n"
      "assert bmp[:2] == b'BM' and struct.unpack('<ii', bmp[18:26]) == (320, 240)\n\" '" +
      level.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// The placement's access path, as the program fills it: from a spot 3000
// beside a road, down the road grid of the running path-finding module
// (over flat ground of 32 x 32 cells) to a point of the road.
class AccessPathFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    simModulePathFinding* paths = simModulePathFinding::GetInstance();
    simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
    if (!done && paths && roads) {
      done = true;
      paths->SetTerrainSource([this] {
        simPathTerrain terrain;
        terrain.width = m_slope.GetWidth();
        terrain.height = m_slope.GetHeight();
        terrain.slope = &m_slope;
        return terrain;
      });
      roads->AddRoad(kmPnt3<f32>(2000.f, 8000.f, 0.f), kmPnt3<f32>(20000.f, 8000.f, 0.f), simROAD_PLAIN, nullptr);
      const entPosingServices& services = entPosingServices::Get();
      services.refreshRoadDistanceGrid(-1.f);
      found = services.findPathToRoad(from, path);
      if (!path.empty()) {
        simRoadLink* link = nullptr;
        kmPnt3<f32> nearest;
        end = roads->FindNearestRoad(link, nearest, path.back());
      }
      // Beyond the grid no path starts.
      far = services.findPathToRoad(kmPnt3<float>(90000.f, 90000.f, 0.f), farPath);
      paths->SetTerrainSource(nullptr);
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  bool done = false, found = false, far = true;
  const kmPnt3<float> from{10000.f, 11000.f, 0.f};
  std::vector<kmPnt3<float>> path, farPath;
  f32 end = -1.f;

 private:
  tcGrid<f32> m_slope = [] {
    tcGrid<f32> slope;
    slope.Assign(32, 32, 0.f);
    return slope;
  }();
};

TEST_F(EditorWorldTest, ThePlacementsAccessPathRunsFromTheSpotToTheRoad) {
  AccessPathFrame frame;
  plUser32::SetIdleFrameLimit(2);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  ASSERT_TRUE(frame.done);
  ASSERT_TRUE(frame.found);
  ASSERT_GE(frame.path.size(), 2u);
  // It starts in the spot's cell of the grid (400 units) and ends on the
  // road.
  EXPECT_LT(std::hypot(frame.path.front().x - frame.from.x, frame.path.front().y - frame.from.y), 400.f);
  EXPECT_GE(frame.end, 0.f);
  EXPECT_LT(frame.end, 1.f);
  EXPECT_FALSE(frame.far);
  EXPECT_TRUE(frame.farPath.empty());
}

}  // namespace

// ---- the generated sample level ------------------------------------------------------------

namespace {

// Saves through the Tools menu, keeps a copy, loads the save back through
// the menu and saves again: both saves must hold the same entries.
class RoundTripFrame : public wkEditorFrameWnd {
 public:
  explicit RoundTripFrame(std::filesystem::path firstCopy) : m_firstCopy(std::move(firstCopy)) {}
  void m_vOnIdle() override {
    if (!m_done) {
      m_done = true;
      HWND main = GetMainWindow();
      m_hiddenAfterStart = wkWorldInstance::IsWorldHidden();
      SendMessageA(main, WM_COMMAND, 7400, 0);  // Save Situation
      m_report = GetWorld()->GetSaveReport();
      for (const wdControllerBase* controller : GetWorld()->GetControllers()) {
        // The prototype controller saves its managers' entries, not its modules'.
        if (dynamic_cast<const proPrototypeController*>(controller)) continue;
        for (const wdModuleBase* module : controller->GetModules()) m_modules.push_back(module->GetName());
      }
      std::filesystem::copy_file(GetWorld()->GetSituationPath().GetText(), m_firstCopy);
      plWin32::PushMessageBoxAnswer(IDYES);     // the world on screen may go
      SendMessageA(main, WM_COMMAND, 7401, 0);  // Load Situation
      SendMessageA(main, WM_COMMAND, 7400, 0);
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  std::filesystem::path m_firstCopy;
  bool m_done = false;
  bool m_hiddenAfterStart = true;
  wdSaveReport m_report;
  Strings m_modules;
};

std::map<std::string, std::string> EntryBytes(const std::string& path) {
  std::map<std::string, std::string> bytes;
  krFileZipDir archive;
  if (!archive.Open(path.c_str(), "rb")) return bytes;
  for (const std::string& name : EntriesOf(path)) {
    krStreamBin stream;
    if (archive.ExtractFile(name.c_str(), &stream))
      bytes[name].assign(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
  }
  archive.Close();
  return bytes;
}

}  // namespace

TEST_F(EditorWorldTest, TheGeneratedLevelShowsItsLandscapeAndSavesAndLoadsBackEqual) {
  const std::filesystem::path level = m_tree.Root() / "data" / "Newlandscape.zip";
  const std::string make = std::string(MKLEVEL) + " '" + level.string() + "' -data '" WENDREL_SAMPLE_DATA "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::map<std::string, std::string> generated = EntryBytes(level.string());
  ASSERT_EQ(generated.count("tcTerrainModule.situation.auto"), 1u);

  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, level.string().c_str());
  g_bDeveloperMode = 1;
  const std::filesystem::path first = m_tree.Root() / "data" / "first.zip";
  RoundTripFrame frame(first);
  plUser32::SetIdleFrameLimit(2);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  g_bDeveloperMode = 0;
  // The editor face ends its load in the landscape editor, with the world shown.
  EXPECT_FALSE(frame.m_hiddenAfterStart);
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_LANDSCAPE_EDITOR);

  // Every module either wrote its entry or keeps nothing, and nothing failed.
  EXPECT_TRUE(frame.m_report.IsComplete());
  const std::map<std::string, std::string> saved = EntryBytes(first.string());
  u32 entries = 0;
  for (const std::string& module : frame.m_modules) entries += saved.count(module + ".situation.auto");
  EXPECT_EQ(entries + frame.m_report.m_modulesWithoutData, frame.m_modules.size());
  for (const char* entry : {"GeneralManager.situation.auto", "action.situation.auto", "projectile.situation.auto"})
    EXPECT_EQ(saved.count(entry), 1u) << entry;
  // The landscape comes back exactly as generated, and a second save after
  // loading the first is the same archive but for the snapshot.
  EXPECT_EQ(saved.at("tcTerrainModule.situation.auto"), generated.at("tcTerrainModule.situation.auto"));
  EXPECT_EQ(saved.at("TerrainController.situation"), generated.at("TerrainController.situation"));
  std::map<std::string, std::string> again = EntryBytes(level.string());
  std::map<std::string, std::string> before = saved;
  again.erase("game_snap.bmp");
  before.erase("game_snap.bmp");
  EXPECT_GT(before.size(), 4u);
  // The clock's entry holds the game time, which runs between the saves.
  again.erase("genModuleChrono.situation.auto");
  before.erase("genModuleChrono.situation.auto");
  EXPECT_EQ(before.count("genCameraModule.situation.auto"), 1u);
  for (const auto& [name, bytes] : before) EXPECT_EQ(again[name], bytes) << name;
  EXPECT_EQ(again.size(), before.size());
}
