// The game face over the sample level keeps its games: the in-game menu
// pauses and its save box writes the game 15 frames after it closed; the
// quick save writes the same entries that a second save of the game loaded
// back writes, the quick load brings back the treasury it held, and a
// save that cannot replace its file keeps the previous one. The game goes on
// at its speed after a save; the load box shows the saved game's picture;
// the menu hides the free-player box and shows it again when it closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krStreamBin.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoSavedGames.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SimulationController/simCity.h"
#include "TestSupport.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkWorldInstance.h"
#include "Win32/plWin32Kernel.h"
#include "wkWorldFixture.h"

namespace {

std::map<std::string, std::string> SavedEntryBytes(const std::string& path) {
  std::map<std::string, std::string> bytes;
  krFileZipDir archive;
  if (!archive.Open(path.c_str(), "rb")) return bytes;
  for (bool more = archive.GoToFirstFile(); more; more = archive.GoToNextFile()) {
    const std::string name = archive.GetCurrentFileName().GetText();
    krStreamBin stream;
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    if (archive.ExtractCurrentFile(&stream, true))
      bytes[name].assign(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
  }
  archive.Close();
  return bytes;
}

bool IsWidgetVisible(const char* name) {
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  const koWidget* widget = widgets ? widgets->FindWidget(name, nullptr) : nullptr;
  return widget && widget->IsVisible();
}

f32 CityGold() { return simCity::GetInstance() ? simCity::GetInstance()->GetGold() : -1.f; }

void SetCityGold(f32 gold) {
  if (simCity* city = simCity::GetInstance()) city->SetGold(gold);
}

u32 ClockSpeed() { return genModuleChrono::GetInstance() ? genModuleChrono::GetInstance()->GetSpeed() : 99u; }

// The frame plays the steps once the level runs, one step a frame.
class SaveFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && !m_done) Step();
    wkEditorFrameWnd::m_vOnIdle();
  }

  bool menuShown = false, menuPaused = false, boxShown = false, menuClosed = false;
  u32 speedBefore = 0, speedAfter = 0;
  i32 countdownAfterValidate = 0;
  bool boxSaved = false;
  bool quickSaved = false, quickLoaded = false;
  f32 goldSaved = 0.f, goldLoaded = 0.f;
  std::string quickPath, againPath;
  bool againSaved = false;
  bool refusedSave = false, keptFile = false;
  u32 speedAfterSave = 99;
  bool freePlayerHidden = false, freePlayerBack = false;
  std::string firstListed;
  u32 thumbnailWidth = 0;
  bool thumbnailOutOfMap = false, thumbnailDroppedOnExit = false;

 private:
  void Step() {
    ++m_frame;
    if (m_frame == 3) {
      if (genModuleChrono* clock = genModuleChrono::GetInstance()) clock->SetSpeed(genModuleChrono::kFast, 1);
      speedBefore = ClockSpeed();
      if (gmoInGameScreenModule* screen = gmoInGameScreenModule::GetInstance())
        screen->ShowFreePlayerBox(false, StringToUnicode(krString("free")), krString());
      gmoInGameScreenModule::ToggleInGameMenu();
      menuShown = gmoInGameScreenModule::IsInGameMenuShown();
      menuPaused = ClockSpeed() == genModuleChrono::kPause;
      freePlayerHidden = !IsWidgetVisible("BOX_FREEPLAYER_MSG");
      gmoInGameScreenModule::ToggleInGameMenu();
      menuClosed = !gmoInGameScreenModule::IsInGameMenuShown();
      freePlayerBack = IsWidgetVisible("BOX_FREEPLAYER_MSG");
      if (gmoInGameScreenModule* screen = gmoInGameScreenModule::GetInstance()) screen->HideFreePlayerBoxes();
      speedAfter = ClockSpeed();
      // The save box, from the menu.
      gmoInGameScreenModule::ToggleInGameMenu();
      gmoInGameScreenModule::OpenSaveBox();
      boxShown = IsWidgetVisible("SAUVEGARDE_ECRAN_BLACK") && !gmoInGameScreenModule::IsInGameMenuShown();
      gmoInGameScreenModule::SetTypedName(StringToUnicode(krString("abc")));
      gmoInGameScreenModule::OnSaveBoxValidate();
      countdownAfterValidate = gmoInGameScreenModule::GetSaveCountdown();
      speedAfterSave = ClockSpeed();
    } else if (m_frame > 3 && gmoInGameScreenModule::GetSaveCountdown() < 0 && !boxSaved) {
      boxSaved = std::filesystem::exists("../Save/006100620063.ths");
      m_saveFrame = m_frame;
      ChooseInLoadBox();
    } else if (boxSaved && m_frame == m_saveFrame + 1) {
      SetCityGold(4321.f);
      quickSaved = gmoInGameScreenModule::QuickSave();
      goldSaved = CityGold();
      quickPath = gmoQuickSavePath().GetText();
      SetCityGold(5.f);
      quickLoaded = gmoInGameScreenModule::QuickLoad();
      goldLoaded = CityGold();
      againPath = "../Save/again.ths";
      againSaved = gmoSaveSituation(againPath.c_str());
      // A read-only save is not replaced: the quick save is refused and
      // the file stays as it was.
      const std::string before = TestSupport::ReadFile(quickPath);
      std::filesystem::permissions(quickPath, std::filesystem::perms::owner_read);
      refusedSave = !gmoInGameScreenModule::QuickSave();
      std::filesystem::permissions(quickPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
      keptFile = TestSupport::ReadFile(quickPath) == before && !before.empty();
      m_done = true;
      PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0);
    } else if (m_frame > 200) {
      m_done = true;
      PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0);
    }
  }

  // The load box lists the game saved; choosing it reads its picture, which
  // the texture manager does not keep.
  void ChooseInLoadBox() {
    kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
    const u32 before = textures ? textures->GetTextureCount() : 0;
    gmoInGameScreenModule::OpenLoadBox();
    gmoInGameScreenModule::SelectListedGame(0);
    firstListed = UnicodeToString(gmoInGameScreenModule::GetTypedName()).GetText();
    const kgTexturePtr& picture = gmoInGameScreenModule::GetThumbnail();
    D3DSURFACE_DESC desc{};
    if (picture && picture->GetTexture() && SUCCEEDED(picture->GetTexture()->GetLevelDesc(0, &desc)))
      thumbnailWidth = desc.Width;
    thumbnailOutOfMap = textures && textures->GetTextureCount() <= before;
    gmoInGameScreenModule::OnSaveBoxExit();
    gmoInGameScreenModule::OpenLoadBox();
    thumbnailDroppedOnExit = !gmoInGameScreenModule::GetThumbnail();
    gmoInGameScreenModule::OnSaveBoxExit();
    gmoInGameScreenModule::ToggleInGameMenu();
  }

  i32 m_frame = 0;
  i32 m_saveFrame = 0;
  bool m_done = false;
};

// The game runs on the fixed step: the clocks stand still within a frame, so
// the quick save, the quick load and the save after it see the same game
// time however long the load takes on a busy machine.
class SavedGames : public wkTest::SampleDataWorldTest {
 protected:
  void SetUp() override {
    wkTest::SampleDataWorldTest::SetUp();
    plWin32::SetFixedStepForTest(kStepMs);
  }
  void TearDown() override {
    plWin32::SetFixedStepForTest(-1);
    wkTest::SampleDataWorldTest::TearDown();
  }
  static constexpr int kStepMs = 33;
};

TEST_F(SavedGames, TheMenuAndTheQuickKeysSaveAndLoadTheGame) {
  const std::filesystem::path level = m_tree.Root() / "level" / "game.zip";
  std::filesystem::create_directories(level.parent_path());
  const std::string make =
      std::string(MKLEVEL) + " '" + level.string() + "' -data '" + (m_tree.Root() / "data").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);

  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, level.string().c_str());
  g_bDeveloperMode = 1;
  SetScreenStatePlay();
  SaveFrame frame;
  plUser32::SetIdleFrameLimit(400);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  g_bDeveloperMode = 0;

  // The menu pauses and gives back the speed it found.
  EXPECT_TRUE(frame.menuShown);
  EXPECT_TRUE(frame.menuPaused);
  EXPECT_TRUE(frame.menuClosed);
  EXPECT_EQ(frame.speedAfter, frame.speedBefore);
  EXPECT_TRUE(frame.freePlayerHidden);
  EXPECT_TRUE(frame.freePlayerBack);
  // Saving lets the game go on at the speed it had.
  EXPECT_EQ(frame.speedAfterSave, static_cast<u32>(genModuleChrono::kFast));
  // The save box closes and saves 15 frames later.
  EXPECT_TRUE(frame.boxShown);
  EXPECT_EQ(frame.countdownAfterValidate, gmoInGameScreenModule::kSaveDelayFrames);
  ASSERT_TRUE(frame.boxSaved);
  const std::string boxPath = (m_tree.Root() / "Save" / "006100620063.ths").string();
  const std::map<std::string, std::string> box = SavedEntryBytes(boxPath);
  for (const char* entry : {"gmoInGameScreenModule.situation.auto", "gmoModuleArrangement.situation.auto",
                            "tcTerrainModule.situation.auto", "game_snap.bmp"})
    EXPECT_EQ(box.count(entry), 1u) << entry;
  ASSERT_EQ(box.count("gmoModuleArrangement.situation.auto"), 1u);
  // The load box lists it and shows its picture.
  EXPECT_EQ(frame.firstListed, "abc");
  EXPECT_GT(frame.thumbnailWidth, 0u);
  EXPECT_TRUE(frame.thumbnailOutOfMap);
  EXPECT_TRUE(frame.thumbnailDroppedOnExit);
  EXPECT_EQ(box.at("gmoModuleArrangement.situation.auto").substr(4), std::string(4, '\0'));

  // The quick load brings back what the quick save held, and saving the
  // loaded game again writes the same entries.
  ASSERT_TRUE(frame.quickSaved);
  ASSERT_TRUE(frame.quickLoaded);
  EXPECT_EQ(frame.goldSaved, 4321.f);
  EXPECT_EQ(frame.goldLoaded, 4321.f);
  ASSERT_TRUE(frame.againSaved);
  std::map<std::string, std::string> quick = SavedEntryBytes((m_tree.Root() / "bin" / frame.quickPath).string());
  std::map<std::string, std::string> again = SavedEntryBytes((m_tree.Root() / "bin" / frame.againPath).string());
  for (auto* entries : {&quick, &again}) {
    entries->erase("game_snap.bmp");
    // The clock's entry holds the game time, which runs between the saves.
    entries->erase("genModuleChrono.situation.auto");
  }
  EXPECT_GT(quick.size(), 10u);
  for (const auto& [name, bytes] : quick) EXPECT_EQ(again[name], bytes) << name;
  EXPECT_EQ(again.size(), quick.size());

  EXPECT_TRUE(frame.refusedSave);
  EXPECT_TRUE(frame.keptFile);
}

}  // namespace
