// The campaign screen's difficulty choice: the four level buttons (EASY,
// MIDDLE, HARD, CUSTOM), the custom panel of twelve rows that set, factor by
// factor, the preset column each difficulty entry takes and whether some
// features are on, and the catastrophe panel of fourteen rows. Every control
// writes straight into the difficulty table.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "SimulationController/simDifficulty.h"

class koWidget;
struct koMouseState;

class gmoCampaignDifficultyPanel {
 public:
  static constexpr u32 kDifficultyRows = 12;
  static constexpr u32 kCatastropheRows = 14;
  static constexpr u32 kGlobalRow = 11;
  static constexpr u32 kLevelButtons = 4;
  static constexpr i32 kStops = 3;

  // The stop (0, 1, 2) of a bar of that width under a mouse d pixels from
  // its left edge.
  static i32 SliderStop(i32 barWidth, i32 d);
  // The entries whose custom level a row's bar sets, and whose custom
  // switch its switch sets (none for most rows). The global row's bar sets
  // every entry.
  static std::vector<simDiff> DifficultyBarEntries(u32 row);
  static std::vector<simDiff> DifficultySwitchEntries(u32 row);
  // The entry a row shows its switch from (what the refresh reads).
  static bool ShownSwitch(u32 row, simDiff& entry);
  static void SetDifficultyStop(simDifficultyTable& table, u32 row, i32 stop);
  static void SetCatastropheStop(simDifficultyTable& table, u32 row, i32 stop);
  static void SetDifficultySwitch(simDifficultyTable& table, u32 row, bool on);
  static void SetCatastropheSwitch(simDifficultyTable& table, u32 row, bool on);

  // Finds the widgets and installs the handlers.
  void Bind();
  // The level buttons show the table's level; both panels hidden.
  void Reset();
  // Titles, thumbs and switches rewritten from the table.
  void Refresh();
  // Both panels just above the mission panel.
  void PlacePanels();
  void HidePanels();
  // The level button of a level (0 to 3) was clicked.
  void PressLevel(i32 level);
  // A mouse over a bar: the stop under it (while a button is held).
  void DragBar(koWidget* bar, const koMouseState* mouse);
  void ClickSwitch(koWidget* button);

  koWidget* GetLevelButton(u32 level) const { return level < kLevelButtons ? m_levels[level] : nullptr; }
  koWidget* GetCustomPanel() const { return m_pCustom; }
  koWidget* GetCatastrophePanel() const { return m_pCatastrophe; }

 private:
  struct Row {
    koWidget* title = nullptr;
    koWidget* bar = nullptr;
    koWidget* button = nullptr;
    koWidget* thumb = nullptr;
  };
  static bool OnLevel(koWidget*, i32, const koMouseState*);
  static bool OnSwitch(koWidget*, i32, const koMouseState*);
  static void OnSlider(koWidget*, const koMouseState*);
  static bool OnShowCatastrophes(koWidget*, i32, const koMouseState*);
  static bool OnClose(koWidget*, i32, const koMouseState*);
  static bool OnCatastropheBack(koWidget*, i32, const koMouseState*);
  static void PlaceThumb(koWidget* thumb, i32 stop);

  Row m_difficulty[kDifficultyRows];
  Row m_catastrophe[kCatastropheRows];
  koWidget* m_levels[kLevelButtons] = {};
  koWidget* m_pCustom = nullptr;
  koWidget* m_pCatastrophe = nullptr;
  koWidget* m_pMissionPanel = nullptr;
};
