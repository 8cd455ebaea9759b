// The start-game box: opening pauses the game behind it with at most the
// territory map down, the map buttons keep one overlay at a time, the start
// button brings the interface back and plays at normal speed, and a widget
// file without the box leaves the game playable.
#include <gtest/gtest.h>

#include "Core/krINI.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simRawSimulationMap.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

// Builds the box, its buttons and two widgets that lie outside it from an ini text, so a test can
// watch what is shown and what is hidden at the same time.
class StartGameBox : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone; without this check
    // m_manager would be used after a setup that failed.
    if (HasFatalFailure()) return;
    std::string ini =
        "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n"
        "[BOX_START_GAME]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 400 200\nVISIBLE = 0\n"
        "[BOX_START_GAME_OBJECTIF]\nTYPE = WIDGET\nPARENT = BOX_START_GAME\nSIZE = 0 0 400 100\n"
        "[BOX_START_GAME_START_BUTTON]\nTYPE = BUTTON\nPARENT = BOX_START_GAME\nSIZE = 350 150 30 30\n"
        "[BUT_TIME_PLAY]\nTYPE = BUTTON\nPARENT = ROOT\nSIZE = 500 0 20 20\n"
        "[LOW_LIST_ADVISERS]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 0 0\n";
    // The sections are written from the panel's own name table, so the widget file follows it.
    // Buttons are 30 wide and 40 apart: index 2 starts at x 80.
    for (u32 i = 0; i < gmoStartGamePanel::kMapButtons; ++i)
      ini += std::string("[") + gmoStartGamePanel::kMapButtonNames[i] +
             "]\nTYPE = BUTTON\nPARENT = BOX_START_GAME\nSIZE = " + std::to_string(i * 40) + " 150 30 30\n";
    WriteText("box.ini", ini);
    ASSERT_TRUE(m_manager->LoadWidgetFile("box.ini", nullptr));
    krINI maps;
    maps.LoadFromText(krString("[MAP_WATER]\nID = 8\nSizeCell = 100\n[MAP_FAITH]\nID = 0\nSizeCell = 100\n"), true);
    m_maps.LoadMaps(&maps);
    // Replaced by a function that does nothing, so that showing a map sets off no recomputation in
    // a fixture without a simulation.
    m_maps.m_recomputeMap = [](i32) {};
    m_panel.BuildInterface();
    m_panel.ReleaseMapButtons();
  }
  void TearDown() override {
    // The flag is static and outlives the panel, so a test that leaves the box open would pass it
    // on to the next one.
    gmoStartGamePanel::SetStartGameBoxPending(false);
    koOverlayFixture::TearDown();
  }
  koWidgetButton* Map(u32 i) const { return m_panel.GetMapButton(i); }
  // Joins the names of the pressed buttons, so one comparison tells which button is down and that
  // no second one is; an empty string means none.
  std::string Down() const {
    std::string down;
    for (u32 i = 0; i < gmoStartGamePanel::kMapButtons; ++i)
      if (Map(i)->GetState() == gmoBUTTON_DOWN) down += gmoStartGamePanel::kMapButtonNames[i];
    return down;
  }
  koWidget* Named(const char* name) const { return m_manager->FindWidget(name, nullptr); }
  // The press of a map button as the widget delivers it: its state first.
  void Press(u32 i, i32 stateFound) {
    Map(i)->SetState(stateFound);
    gmoStartGamePanel::OnMapDown(Map(i), 0, nullptr);
  }

  // The panel is handed neither the clock nor the maps, yet acts on both, so they are built before
  // it and destroyed after it.
  genModuleChrono m_clock{nullptr};
  simMapManagerModule m_maps{nullptr};
  gmoStartGamePanel m_panel;
};

TEST_F(StartGameBox, OpeningPausesBehindTheBoxWithTheTerritoryMapDown) {
  m_clock.SetSpeed(genModuleChrono::kFast, 1);
  // The second opening finds the territory button already down: a mere toggle would release it.
  for (int open = 0; open < 2; ++open) {
    m_panel.OpenStartGameBox();
    EXPECT_TRUE(gmoStartGamePanel::IsStartGameBoxPending());
    EXPECT_EQ(m_clock.GetSpeed(), genModuleChrono::kPause);
    EXPECT_TRUE(m_clock.IsPaused());
    EXPECT_TRUE(Named("BOX_START_GAME")->IsVisible());
    EXPECT_FALSE(Named("BUT_TIME_PLAY")->IsVisible()) << "the interface behind the box is hidden";
    EXPECT_FALSE(Named("LOW_LIST_ADVISERS")->IsVisible());
    EXPECT_EQ(Down(), "BOX_START_GAME_MAP_TERRITORY") << "open " << open;
  }
  m_panel.SetTerritoryOnOpen(false);
  // The loop left the territory button down; it is raised first so that the empty result comes
  // from the opening.
  m_panel.ReleaseMapButtons();
  m_panel.OpenStartGameBox();
  EXPECT_EQ(Down(), "");
  EXPECT_EQ(m_maps.GetDisplayedMap(), nullptr);
}

TEST_F(StartGameBox, MapButtonsKeepOneOverlayAtATime) {
  m_panel.OpenStartGameBox();
  // The water button found pressed takes over from the territory.
  Press(gmoStartGamePanel::kWater, gmoBUTTON_DOWN);
  EXPECT_EQ(Down(), "BOX_START_GAME_MAP_WATER");
  // Without this check two null pointers would compare equal on the next line if the map were
  // missing.
  ASSERT_NE(m_maps.GetDisplayedMap(), nullptr);
  EXPECT_EQ(m_maps.GetDisplayedMap(), m_maps.FindByName("MAP_WATER"));
  Press(gmoStartGamePanel::kFaith, gmoBUTTON_DOWN);
  EXPECT_EQ(Down(), "BOX_START_GAME_MAP_FAITH");
  EXPECT_EQ(m_maps.GetDisplayedMap(), m_maps.FindByName("MAP_FAITH"));
  // Found released: its map goes and every button is up.
  Press(gmoStartGamePanel::kFaith, gmoBUTTON_UP);
  EXPECT_EQ(Down(), "");
  EXPECT_EQ(m_maps.GetDisplayedMap(), nullptr);
}

TEST_F(StartGameBox, TheStartButtonPlaysAtNormalSpeedWithTheInterfaceBack) {
  // A speed other than normal before the box opens shows that the start button sets normal speed
  // and does not bring back the earlier one.
  m_clock.SetSpeed(genModuleChrono::kFastest, 1);
  m_clock.SetGameTime(123456);
  m_panel.OpenStartGameBox();
  Press(gmoStartGamePanel::kWater, gmoBUTTON_DOWN);
  gmoStartGamePanel::OnStartButtonDown(m_panel.GetStartButton(), 0, nullptr);
  EXPECT_FALSE(gmoStartGamePanel::IsStartGameBoxPending());
  EXPECT_EQ(m_clock.GetSpeed(), genModuleChrono::kNormal);
  EXPECT_FALSE(m_clock.IsPaused());
  EXPECT_FLOAT_EQ(m_clock.GetSpeedFactor(), 1.f);
  EXPECT_EQ(m_clock.GetGameStartTime(), 123456);
  EXPECT_FALSE(Named("BOX_START_GAME")->IsVisible());
  EXPECT_TRUE(Named("BUT_TIME_PLAY")->IsVisible());
  EXPECT_TRUE(Named("LOW_LIST_ADVISERS")->IsVisible());
  EXPECT_EQ(m_maps.GetDisplayedMap(), nullptr) << "the map goes with the box";
}

TEST_F(StartGameBox, TheObjectiveOpensTheBoxPaused) {
  m_panel.ShowObjective("NO_SUCH_KEY");
  EXPECT_TRUE(Named("BOX_START_GAME")->IsVisible());
  EXPECT_TRUE(m_clock.IsPaused());
}

TEST(gmoStartGamePanelAlone, WithoutTheBoxTheGameStillStartsAndPauses) {
  genModuleChrono clock(nullptr);
  gmoStartGamePanel panel;
  EXPECT_TRUE(panel.BuildInterface());
  clock.SetSpeed(genModuleChrono::kNormal, 1);
  panel.OpenStartGameBox();
  EXPECT_TRUE(clock.IsPaused());
  // There is no button to press here, so the start is called directly; it also clears the static
  // flag for the tests that follow.
  panel.StartGame();
  EXPECT_FALSE(clock.IsPaused());
  EXPECT_FALSE(gmoStartGamePanel::IsStartGameBoxPending());
}

}  // namespace
