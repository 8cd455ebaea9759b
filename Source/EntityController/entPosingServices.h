// What the placement asks of the subsystems above the entity layer: the
// city's purse and history, the construction panel, the cursor, the road
// graph and path-finding grids, the influence maps, the yes/no box and the
// localised texts. The program fills each slot once those subsystems exist;
// an empty slot answers as if its subsystem had nothing to say: every price
// can be paid, no panel holds a prototype, no text is found.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class entBase;

// The placement's own commit of its preview (entPosing::PlaceEntity), what
// the commit slot answers while the unit controller does not fill it.
entBase* entPosingCommitPreview();

struct entPosingServices {
  // The city's monthly history (its gold is simCity's).
  // The path-finding module: a path from the point to the road network
  // (false when none reaches it; empty: every spot reaches the roads).
  wdServiceSlot<bool(const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path)> findPathToRoad{true};
  wdServiceSlot<void(i32 amount)> recordExpense;
  wdServiceSlot<void(const char* name, i32 price, const kmPnt3<float>& where, entBase* entity)> recordConstruction;
  // The city's road-connection display flag, and the refresh at the end.
  wdServiceSlot<void(bool on)> setRoadConnectionDisplay;
  wdServiceSlot<void()> refreshRoadConnections;
  // The path-finding module's road-distance grid.
  wdServiceSlot<void(f32 maxDistanceToRoads)> refreshRoadDistanceGrid;
  // The road graph: the width of road type 0.
  wdServiceSlot<f32()> roadWidth;
  // The influence map manager: one map by name, or none.
  wdServiceSlot<void(const char* map)> showInfluenceMap;
  wdServiceSlot<void()> hideInfluenceMap;
  // The construction panel: its held (quick-build) prototype, its buttons
  // (the panel's refresh is the city's, simCityServices).
  wdServiceSlot<bool()> panelHoldsPrototype;
  wdServiceSlot<void()> releasePanelPrototype;
  wdServiceSlot<void()> releasePanelButtons;
  // The cursor module's cursor kind.
  wdServiceSlot<void(i32 kind)> setCursorKind;
  // The yes/no box: the text, then the answer through one of the two calls;
  // false when nobody can ask, and the caller takes the answer as yes.
  wdServiceSlot<bool(const krStringBasic<unsigned short>& text, void (*yes)(), void (*no)())> askYesNo;
  // The AI generals: the brigand general whose camp lies near the points
  // (null when none); the kind of AI land under the points for a civil or
  // military placement (-1 none, 0 enemy land, 1 brigand land, 2 land
  // where one may only attack); whether a road segment enters enemy land.
  wdServiceSlot<const void*(const kmPnt2<float>* points, u32 count)> brigandCampNear;
  wdServiceSlot<i32(const kmPnt2<float>* points, u32 count, bool military)> aiTerritoryKind{-1};
  wdServiceSlot<bool(const kmPnt3<float>& from, const kmPnt3<float>& to)> roadInEnemyTerritory;
  // The outline of the land of a general brigandCampNear answered, and its
  // colour (left as it is when the land has none).
  wdServiceSlot<void(const void* general, std::vector<kmPolygonContour>& contours, u32& colour)> campOutline;
  // The troops' path test: whether a troop chief standing at `from` can
  // walk to `to` (empty: every spot is reached).
  wdServiceSlot<bool(const kmPnt3<float>& from, const kmPnt3<float>& to)> troopsCanReach{true};
  // The unit display's floating icon: a model shown at the point with its
  // colour (ARGB), scale and parameter.
  wdServiceSlot<void(const char* model, const kmPnt3<float>& at, u32 colour, f32 scale, f32 value)> showIcon;
  // The AI generals told where the player's troops were sent.
  wdServiceSlot<void(const kmPnt3<float>& target)> tellGeneralsOfOrder;
  // The unit controller's commit of the entity being placed: the placed
  // entity, null when nothing was placed.
  wdServiceSlot<entBase*()> commitPlacement{&entPosingCommitPreview};
  // The unit selection's selected entity (null when none).
  wdServiceSlot<entBase*()> selectedEntity;
  // The localised text of a key (empty when no file holds it).
  wdServiceSlot<void(const char* key, krStringBasic<unsigned short>& out)> lookupText;

  // The slots the entity layer's own neighbours answer, for the owner: the
  // AI generals' camps and lands.
  void FillFromWorld(const void* owner);

  static entPosingServices& Get() {
    static entPosingServices services;
    return services;
  }
};
