// The editor's world on the platform as the program brings it up, in a
// runtime tree of its own, with what the world reports recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "D3D9/plD3D9Config.h"
#include "DisasterController/disDisasterController.h"
#include "EntityController/entController.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GameModeController/gmoGameModeController.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/proPrototypeController.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simSimulationController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "UnitController/uniUnitController.h"
#include "User32/plHeadless.h"
#include "User32/plUser32.h"
#include "Wendrel/wkMain.h"
#include "Wendrel/wkResources.h"
#include "Wendrel/wkWorldInstance.h"
#include "Win32/plWin32MessageBox.h"
#include "fwkTestSupport.h"

namespace wkTest {

using Strings = std::vector<std::string>;

inline HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

// The splash picture's quadrants.
constexpr u32 kSplash[4] = {0x203040, 0x203040, 0x405060, 0x405060};

// Short names of the controller classes.
inline std::string NameOf(const wdControllerBase* c) {
  if (dynamic_cast<const genGeneralController*>(c)) return "general";
  if (dynamic_cast<const entController*>(c)) return "entity";
  if (dynamic_cast<const ovwOverlayWidgetController*>(c)) return "overlay";
  if (dynamic_cast<const tcTerrainController*>(c)) return "terrain";
  if (dynamic_cast<const secSectorController*>(c)) return "sector";
  if (dynamic_cast<const envEnvironmentController*>(c)) return "environment";
  if (dynamic_cast<const gmoGameModeController*>(c)) return "game mode";
  if (dynamic_cast<const proPrototypeController*>(c)) return "prototype";
  if (dynamic_cast<const uniUnitController*>(c)) return "unit";
  if (dynamic_cast<const simSimulationController*>(c)) return "simulation";
  if (dynamic_cast<const disDisasterController*>(c)) return "disaster";
  return "?";
}

// The platform up in a runtime tree of its own, as the program has it.
class EditorWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plD3D9::ResetMachine();
    plUser32::SetIdleFrameLimit(0);
    plUser32::ResetIdleFrameCount();
    // A started program has read no prototypes yet: an earlier world of
    // this process leaves the flag that makes the next scan a re-read.
    proPrototypeController::SetReloading(false);
    wkRegisterResources();
    g_DisplaySettings.FreePaths();
    g_DisplaySettings.m_current = fwkDisplayMode{640, 480, 32, 0, 0};
    g_DisplaySettings.m_requested = fwkDisplayMode{640, 480, 32, 0, 0};
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    ASSERT_TRUE(fwkTest::WriteSplash(m_tree.Root() / "bin" / "CID.bmp", kSplash));
    ASSERT_EQ(fwkFrameWnd::StaticIgnite(Instance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL), 0);
    RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
    wkWorldInstance::SetWorldHidden(true);
  }
  void TearDown() override {
    fwkFrameWnd::StaticShutdown();
    fwkFrameWnd::FreeSplashImage();
    KR_DELETE(g_pEngine);
    KR_DELETE(wdGlobalIni);
    wdGlobalIni = nullptr;
    g_DisplaySettings.FreePaths();
    plUser32::Reset();
    plD3D9::ResetMachine();
    plWin32::ClearMessageBoxHistory();
  }

  // Records what the world reports.
  void Observe(wkWorldInstance& world) {
    world.SetObserver([this](const char* pass, const wdControllerBase* c, u32 progress) {
      if (c) {
        m_calls.push_back(std::string(pass) + " " + NameOf(c));
      } else {
        m_progress.push_back(progress);
      }
    });
  }
  Strings Calls(const std::string& pass) const {
    Strings out;
    for (const std::string& call : m_calls)
      if (call.rfind(pass + " ", 0) == 0) out.push_back(call.substr(pass.size() + 1));
    return out;
  }

  fwkTest::EditorLogCapture m_log;
  fwkTest::RuntimeTree m_tree;
  Strings m_calls;
  std::vector<u32> m_progress;
};

// The editor's world with the sample in-game interface: its widgets, its
// texts and the widgets' font.
class SampleInterfaceWorldTest : public EditorWorldTest {
 protected:
  void SetUp() override {
    CopySampleData({"Overlay", "debug.fnt"});
    EditorWorldTest::SetUp();
  }
  // Entries of the sample data (files or folders) into the tree's data.
  void CopySampleData(std::initializer_list<std::filesystem::path> entries) {
    for (const std::filesystem::path& entry : entries)
      std::filesystem::copy(
          std::filesystem::path(WENDREL_SAMPLE_DATA) / entry, m_tree.Root() / "data" / entry,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
};

// The world on the whole sample data, as the staged tree holds it (its
// prototypes, the city's rules, the in-game interface), its files found by
// name through the virtual file table and saved links mapped back through
// the link table, as the program's start makes them.
// SetUpData changes the tree's data before the table is made.
class SampleDataWorldTest : public SampleInterfaceWorldTest {
 protected:
  void SetUp() override {
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(std::filesystem::path(WENDREL_SAMPLE_DATA)))
      CopySampleData({entry.path().filename()});
    SetUpData();
    wkOpenFileTables(true);
    EditorWorldTest::SetUp();
  }
  void TearDown() override {
    EditorWorldTest::TearDown();
    wkCloseFileTables();
  }
  virtual void SetUpData() {}
};

}  // namespace wkTest
