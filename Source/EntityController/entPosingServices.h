// What the placement asks of the subsystems above the entity layer: the
// city's purse and history, the construction panel, the cursor, the road
// graph and path-finding grids, the influence maps, the yes/no box and the
// localised texts. The program fills each slot once those subsystems exist;
// an empty slot answers as if its subsystem had nothing to say: every price
// can be paid, no panel holds a prototype, no text is found.
#pragma once

#include <functional>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class entBase;

struct entPosingServices {
  // The city (gold, monthly history).
  std::function<bool(f32 cost)> canPay;
  // The path-finding module: a path from the point to the road network
  // (false when none reaches it).
  std::function<bool(const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path)> findPathToRoad;
  std::function<void(f32 amount)> addGold;
  std::function<void(i32 amount)> recordExpense;
  std::function<void(const char* name, i32 price, const kmPnt3<float>& where, entBase* entity)> recordConstruction;
  // The city's road-connection display flag, and the refresh at the end.
  std::function<void(bool on)> setRoadConnectionDisplay;
  std::function<void()> refreshRoadConnections;
  // The path-finding module's road-distance grid.
  std::function<void(f32 maxDistanceToRoads)> refreshRoadDistanceGrid;
  // The road graph: the width of road type 0.
  std::function<f32()> roadWidth;
  // The influence map manager: one map by name, or none.
  std::function<void(const char* map)> showInfluenceMap;
  std::function<void()> hideInfluenceMap;
  // The construction panel: its held (quick-build) prototype, its buttons.
  std::function<bool()> panelHoldsPrototype;
  std::function<void()> releasePanelPrototype;
  std::function<void()> refreshConstructionPanel;
  std::function<void()> releasePanelButtons;
  // The cursor module's cursor kind.
  std::function<void(i32 kind)> setCursorKind;
  // The yes/no box: the text, then the answer through one of the two calls.
  std::function<void(const krStringBasic<unsigned short>& text, void (*yes)(), void (*no)())> askYesNo;
  // The AI generals: the brigand general whose camp lies near the points
  // (null when none); the kind of AI land under the points for a civil or
  // military placement (-1 none, 0 enemy land, 1 brigand land, 2 land
  // where one may only attack); whether a road segment enters enemy land.
  std::function<const void*(const kmPnt2<float>* points, u32 count)> brigandCampNear;
  std::function<i32(const kmPnt2<float>* points, u32 count, bool military)> aiTerritoryKind;
  std::function<bool(const kmPnt3<float>& from, const kmPnt3<float>& to)> roadInEnemyTerritory;
  // The outline of the land of a general brigandCampNear answered, and its
  // colour (left as it is when the land has none).
  std::function<void(const void* general, std::vector<kmPolygonContour>& contours, u32& colour)> campOutline;
  // The troops' path test: whether a troop chief standing at `from` can
  // walk to `to` (empty: every spot is reached).
  std::function<bool(const kmPnt3<float>& from, const kmPnt3<float>& to)> troopsCanReach;
  // The unit display's floating icon: a model shown at the point with its
  // colour (ARGB), scale and parameter.
  std::function<void(const char* model, const kmPnt3<float>& at, u32 colour, f32 scale, f32 value)> showIcon;
  // The AI generals told where the player's troops were sent.
  std::function<void(const kmPnt3<float>& target)> tellGeneralsOfOrder;
  // The unit selection's selected entity (null when none).
  std::function<entBase*()> selectedEntity;
  // The localised text of a key (empty when no file holds it).
  std::function<void(const char* key, krStringBasic<unsigned short>& out)> lookupText;

  // The slots the entity layer's own neighbours answer: the path-finding
  // module's way to the roads and the AI generals' camps and lands.
  void FillFromWorld();

  static entPosingServices& Get() {
    static entPosingServices services;
    return services;
  }
};
