// The start-game box: at the start of a mission the game waits, paused,
// behind "BOX_START_GAME", which shows the mission's objective and lets the
// player look at the map through seven overlay buttons before the start
// button starts play. The level's script opens it (ShowStartGame).
#pragma once

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoInterfacePanel.h"

class gmoStartGamePanel : public gmoInterfacePanel, public krProcessInstance<gmoStartGamePanel> {
 public:
  static constexpr const char* kBox = "BOX_START_GAME";
  static constexpr const char* kStartButton = "BOX_START_GAME_START_BUTTON";
  static constexpr const char* kObjective = "BOX_START_GAME_OBJECTIF";
  enum MapButton : u32 { kTerritory, kWater, kFood, kFaith, kLeisure, kHealth, kWalls, kMapButtons };
  static constexpr const char* kMapButtonNames[kMapButtons] = {
      "BOX_START_GAME_MAP_TERRITORY", "BOX_START_GAME_MAP_WATER",   "BOX_START_GAME_MAP_FOOD",
      "BOX_START_GAME_MAP_FAITH",     "BOX_START_GAME_MAP_LEISURE", "BOX_START_GAME_MAP_DISEACE_RISKS",
      "BOX_START_GAME_MAP_WALLS"};
  // The interface the open box hides and its closing shows again, in order.
  static constexpr u32 kHudElements = 9;
  static constexpr const char* kHudElementNames[kHudElements] = {
      "LOW_INFORMATIONS",   "IGS_BACK_MS",     "BUT_NP_TOGGLEMAININTERFACE",
      "GRO_TIME_FREQUENCE", "BUT_TIME_PAUSE",  "BUT_TIME_PLAY",
      "BUT_TIME_PLAY_2",    "BUT_TIME_PLAY_3", "LOW_LIST_ADVISERS"};

  gmoStartGamePanel();
  ~gmoStartGamePanel() override;

  bool Create() override;
  void Hide() override;
  void Show() override;
  // Binds the box, the start button and the map buttons; hides nothing, so
  // a second run changes nothing.
  bool BuildInterface() override;

  // Pauses the game behind the box, with the territory map shown unless a
  // script turned that off.
  void OpenStartGameBox();
  // Closes the box and starts play at normal speed.
  void StartGame();
  void ReleaseMapButtons();
  // The objective's text from its localisation key, then the box opens.
  void ShowObjective(const char* key);

  void SetTerritoryOnOpen(bool on) { m_bTerritoryOnOpen = on; }
  bool GetTerritoryOnOpen() const { return m_bTerritoryOnOpen; }
  koWidgetButton* GetMapButton(u32 i) const { return i < kMapButtons ? m_pMapButtons[i] : nullptr; }
  koWidgetButton* GetStartButton() const { return m_pStartButton; }

  // True from OpenStartGameBox until StartGame (or until cleared).
  static bool IsStartGameBoxPending();
  static void SetStartGameBoxPending(bool pending);

  // The map buttons' press callbacks, in button order.
  static bool OnMapDown(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnStartButtonDown(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  void RunMapAction(u32 button, bool on);

  koWidget* m_pBox = nullptr;
  koWidgetButton* m_pStartButton = nullptr;
  koWidgetButton* m_pMapButtons[kMapButtons] = {};
  bool m_bTerritoryOnOpen = true;
};
