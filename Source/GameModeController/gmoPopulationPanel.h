// The detail panel of the information bar's population button: a row of
// sixteen switch buttons, each of which turns on one view of the city (a
// simulation map over the terrain, numbers above the buildings or a
// history graph). One view is on at a time; a second click turns it off.
#pragma once

#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

class gmoPopulationPanel {
 public:
  static constexpr u32 kButtons = 16;
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_POPULATION_CITY";
  static constexpr const char* kButtonNames[kButtons] = {
      "LOW_SHORTCUT_BUTMAP_TAXES",      "LOW_SHORTCUT_BUTACTION_TAXES", "LOW_SUP_BUTGRAPH_TREASURE",
      "LOW_SHORTCUT_BUTMAP_POPULATION", "LOW_SHORTCUT_BUTMAP_WORKERS",  "LOW_SHORTCUT_BUTGRAPH_POPULATION_WORKERS",
      "LOW_SHORTCUT_BUTMAP_WATER",      "LOW_SHORTCUT_BUTMAP_FOOD",     "LOW_SHORTCUT_BUTMAP_FOOD_STORAGE",
      "LOW_SHORTCUT_BUTGRAPH_FOOD",     "LOW_SHORTCUT_BUTMAP_WALLS",    "LOW_SHORTCUT_BUTMAP_SHOOTING_ZONE",
      "LOW_SHORTCUT_BUTMAP_CRIMINALTY", "LOW_SHORTCUT_BUTMAP_FAITH",    "LOW_SHORTCUT_BUTMAP_DISEACE_RISKS",
      "LOW_SHORTCUT_BUTMAP_LEISURE"};
  // The simulation map of each view, null for the views of another kind.
  static constexpr const char* kMaps[kButtons] = {nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  "MAP_WATER",
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  "MAP_DEFENSIVE_FEELING",
                                                  "MAP_DEFENSIVE_FIRE",
                                                  nullptr,
                                                  "MAP_FAITH",
                                                  "MAP_HEALTH",
                                                  "MAP_LEISURE"};

  void BuildInterface();
  void Open();
  void Close();
  // Every view off; the root keeps its visibility.
  void Reset();
  bool IsShown() const;
  koWidget* GetRoot() const { return m_pRoot; }
  koWidgetButton* GetButton(u32 i) const { return i < kButtons ? m_pButtons[i] : nullptr; }

  // The buttons' handler: the state the click left says on or off.
  static bool OnViewButtonUp(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  void ShowView(u32 view);

  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pButtons[kButtons] = {};
};
