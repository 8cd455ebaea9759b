// What the path search of a troop asks of the invasion grid, the
// simulation's path-finding grids and road graph, and the bridges, which
// sit beside or above the actions: the disaster controller fills the grid
// and road services, the entity side the bridges. An empty service answers
// as if there were no grid, no road and no bridge.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"

class entBase;
class simRoadLink;

// The cost record of the invasion grid: the path-finding module's cost flag
// and two rows of five weights.
struct proPathCostRecord {
  static constexpr u32 kWeights = 5;
  u8 flag = 0;
  f32 weights[2][kWeights] = {{1.f, 1.f, 1.f, 1.f, 1.f}, {0.f, 0.f, 0.f, 0.f, 0.f}};
};

// The "PARAM_PATHFINDING" steps and caps of the cost raised along a path.
struct proPathRaise {
  i32 onPath = 8, maxOnPath = 16;       // the invasion grid
  i32 onPathSee = 1, maxOnPathSee = 5;  // the path-finding grid
};

struct proPathServices {
  // The invasion grid: its costs built for a troop, its route (points at
  // the height 4096), the cost raised along a path on it or on the
  // path-finding grid.
  wdServiceSlot<void(const proPathCostRecord& record, u8 playerTroop)> prepareInvasionGrid;
  // Whether the invasion grid has its costs yet.
  wdServiceSlot<bool()> invasionGridReady;
  wdServiceSlot<void(std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to)>
      invasionRoute;
  wdServiceSlot<void(const std::vector<kmPnt3<float>>& path, i32 increment, i32 limit)> raiseInvasionCost;
  wdServiceSlot<void(const std::vector<kmPnt3<float>>& path, i32 increment, i32 limit)> raiseGridCost;
  // The path-finding module: its grid search, its cost flag, its steps, its
  // grid-changed flag (read, cleared), its smoothing.
  wdServiceSlot<void(std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to)> gridPath;
  wdServiceSlot<u8()> costFlag{255};
  wdServiceSlot<proPathRaise()> raiseSteps{proPathRaise{}};
  wdServiceSlot<bool()> gridChanged;
  wdServiceSlot<void()> clearGridChanged;
  wdServiceSlot<void(std::vector<kmPnt3<float>>& path)> smoothPath;
  // The road graph: the nearest road point to a position and its distance
  // (1e8 without a road), the road route between two points, the links of
  // a bridge, the bridge entity a link belongs to.
  wdServiceSlot<f32(const kmPnt3<float>& p, kmPnt3<float>& nearest)> nearestRoad{
      [](const kmPnt3<float>&, kmPnt3<float>&) { return 1e8f; }};
  wdServiceSlot<void(std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to)> roadPath;
  wdServiceSlot<void(const entBase* bridge, std::vector<simRoadLink*>& out)> bridgeLinks;
  wdServiceSlot<const entBase*(const simRoadLink* link)> linkOwner;
  // The bridges: the one at a point (margins on land and over water), the
  // deck's start and end points (false when it has none).
  wdServiceSlot<entBase*(const kmPnt3<float>& p, f32 landMargin, f32 waterMargin)> bridgeAt;
  wdServiceSlot<bool(const entBase* bridge, kmPnt3<float>& start, kmPnt3<float>& end)> bridgeDeck;
  // The width of the bridge's (or ford's) prototype, and whether it is a
  // bridge rather than a ford.
  wdServiceSlot<f32(const entBase* bridge)> bridgeWidth;
  wdServiceSlot<bool(const entBase* entity)> isBridge;
  // A road link's start and end node positions; false without a link.
  wdServiceSlot<bool(const simRoadLink* link, kmPnt3<float>& start, kmPnt3<float>& end)> linkEnds;
  // The path follower: an entity's origin, its Y axis and its four
  // footprint corners in world space; its local bounding box (lower x, y,
  // z, upper x, y, z); false when it has none.
  wdServiceSlot<bool(const entBase* entity, kmPnt3<float>& origin, kmPnt3<float>& yAxis, kmPnt3<float> corners[4])>
      entityFrame;
  wdServiceSlot<bool(const entBase* entity, f32 box[6])> entityBox;

  static proPathServices& Get() {
    static proPathServices services;
    return services;
  }
};
