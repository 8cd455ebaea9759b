// The detail panel of the information bar's population button: a row of
// sixteen switch buttons, each of which turns on one view of the city (a
// simulation map over the terrain, numbers above the buildings or a
// history graph). One view is on at a time; a second click turns it off.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "GameModeController/gmoHistoryGraph.h"
#include "Math/kmPnt3.h"

class entManager;
class koWidget;
class koWidgetButton;
struct koMouseState;

// A number or text the information maps pin above an entity.
struct gmoInfoLabel {
  krWString text;
  kmPnt3<float> position;
  u32 colour = 0;  // A, R, G, B from the high byte down
};

class gmoPopulationPanel {
 public:
  static constexpr u32 kButtons = 16;
  // The views by button.
  enum View : u32 {
    kTaxLabels,
    kUpkeepLabels,
    kTreasureGraph,
    kResidentLabels,
    kWorkerLabels,
    kPopulationGraph,
    kWaterMap,
    kFoodLabels,
    kFoodStorage,
    kFoodGraph,
    kWallsMap,
    kShootingMap,
    kTerritory,
    kFaithMap,
    kHealthMap,
    kLeisureMap
  };
  // The label maps are rebuilt after this much game time.
  static constexpr i64 kRefreshMs = 3000;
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
  // The game time of the opening is the last refresh.
  void Open();
  void Close();
  // Every view off; the root keeps its visibility.
  void Reset();
  bool IsShown() const;
  koWidget* GetRoot() const { return m_pRoot; }
  koWidgetButton* GetButton(u32 i) const { return i < kButtons ? m_pButtons[i] : nullptr; }

  gmoHistoryGraph& GetGraph(gmoHistoryGraph::Kind kind) { return m_graphs[kind]; }

  // The labels of a label view from the entities of the manager, in the
  // order they are pinned; month is the calendar's (0 to 11). Entities
  // without a scene node have no place and are left out.
  static std::vector<gmoInfoLabel> CollectLabels(u32 view, const entManager& entities, i32 month);

  // The label maps' rebuild: the first label view down runs again once
  // more than kRefreshMs of game time passed since the last one. Answers
  // whether it ran.
  bool RefreshMaps(i64 gameTime);
  i64 GetLastRefresh() const { return m_lastRefresh; }

  // The buttons' handler: the state the click left says on or off.
  static bool OnViewButtonUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static void OnUpdateFocus(koWidget* widget, bool chooseFocus, bool chooseActive);

 private:
  void ShowView(u32 view);

  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pButtons[kButtons] = {};
  gmoHistoryGraph m_graphs[gmoHistoryGraph::kKinds] = {gmoHistoryGraph(gmoHistoryGraph::kPopulation),
                                                       gmoHistoryGraph(gmoHistoryGraph::kTreasure),
                                                       gmoHistoryGraph(gmoHistoryGraph::kFood)};
  i64 m_lastRefresh = 0;
};
