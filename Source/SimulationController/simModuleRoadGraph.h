// The road network of the world: points joined by links, each link a road,
// square or bridge-deck piece of one of the eleven road types. Laying and
// removing roads keeps the network whole (crossings split links, points
// without links go); the queries give the nearest road, road distances,
// walking routes and the periodic upgrade of roads by the houses near them.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "SimulationController/simRoadCells.h"

class entBase;
class krINI;
class krStreamIO;
class kmPolygonContour;
class secCarpetLayer;
class simRoadLink;

// Two positions closer than this (|dx| + |dy|) are the same road point.
constexpr f32 simROAD_SAME_POINT = 5.f;
// Answer of the queries that find nothing, and the "unreached" distance.
constexpr f32 simROAD_NONE = 1e8f;
// The longest piece AddRoad lays in one go.
constexpr f32 simROAD_STEP = 3000.f;

enum simRoadTypeIndex : i32 {
  simROAD_PLAIN = 0,
  simROAD_UPGRADED_1 = 2,
  simROAD_UPGRADED_2 = 3,
  simROAD_SQUARE_1 = 4,
  simROAD_SQUARE_2 = 5,
  simROAD_SQUARE_3 = 6,
  simROAD_DECK = 8,
  simROAD_TYPE_COUNT = 11,
  // Types below this count as plain roads; below simROAD_NEAREST_END they
  // are seen by the nearest-road queries.
  simROAD_PLAIN_END = 4,
  simROAD_NEAREST_END = 7,
};

// Bits of simRoadLink::flags set by the entity builder.
enum : u32 { simROAD_SERVES_GRANARY = 1, simROAD_SERVES_MARKET = 4 };

struct simRoadType {
  f32 distMaxSq = 0.f;
  f32 distMinSq = 0.f;
  f32 pointMagnetism = 0.f;
  f32 segmentMagnetism = 0.f;
  f32 slopeMaxSq = 0.f;
  f32 roadWidth = 0.f;
  f32 drawInLineAngle = 0.f;  // radians
  f32 drawInLineStartingLength = 0.f;
  f32 drawInLineScale = 0.f;
  bool zParTroncon = true;
  f32 decalZ = 0.f;
  i32 category = 0;
  i32 index = 0;
  secCarpetLayer* layer = nullptr;  // not owned
};

class simRoadPoint {
 public:
  simRoadPoint() = default;
  simRoadPoint(const simRoadPoint&) = delete;
  simRoadPoint& operator=(const simRoadPoint&) = delete;
  ~simRoadPoint();
  // Appends unless present; removes the first occurrence.
  void AddLink(simRoadLink* link);
  void RemoveLink(simRoadLink* link);
  bool HasLink(const simRoadLink* link) const;

  std::vector<simRoadLink*> links;
  kmPnt3<f32> position;
  f32 distance = 0.f;
  f32 value = 0.f;
  f32 accumulated = 0.f;
  i32 gridIndex = -1;
  // The place in the graph's list: a later point has a greater value.
  u64 order = 0;

  // The saved keys of a loaded point, resolved by the graph's link step.
  std::vector<u32> savedLinks;
};

class simRoadLink {
 public:
  simRoadLink() = default;
  simRoadLink(const simRoadLink&) = delete;
  simRoadLink& operator=(const simRoadLink&) = delete;
  ~simRoadLink();
  simRoadPoint* End(u32 i) const { return i ? b : a; }
  simRoadPoint* Other(const simRoadPoint* p) const { return p == a ? b : a; }
  void AddEntity(entBase* entity);
  void RemoveEntity(entBase* entity);
  // Tells every connected entity that the link goes, then drops the list.
  void ReleaseEntities();
  // Placement preview: the projection of p from end i along the link, and
  // whether p lies on the left of the link seen from end i.
  f32 ProjectParameter(u32 endIndex, const kmPnt3<f32>& p) const;
  // Raises or lowers the flag bits of the mask.
  void SetFlags(u32 mask, bool raised) { flags = raised ? (flags | mask) : (flags & ~mask); }
  bool IsOnPositiveSide(u32 endIndex, const kmPnt3<f32>& p) const;

  simRoadPoint* a = nullptr;
  simRoadPoint* b = nullptr;
  std::unique_ptr<std::vector<entBase*>> entities;
  entBase* owner = nullptr;
  i32 stripKey = -1;
  f32 length = 0.f;
  i32 type = 0;
  u32 flags = 0;
  f32 traffic = 0.f;
  f32 width = 0.f;
  // The place in the graph's list: a later link has a greater value.
  u64 order = 0;

  // The saved keys of a loaded link.
  u32 savedA = 0, savedB = 0, savedOwner = 0;
  std::vector<u32> savedEntities;
};

// The road connection of a working building or a field.
struct entRoadLink {
  enum State : i32 { kBeside = 0, kNone = 1, kSquare = 2 };
  i32 state = kNone;
  simRoadLink* link = nullptr;
  kmPnt3<f32> point;
  u32 savedLink = 0;

  bool IsLinked() const { return state != kNone; }
  bool Serialize(krStreamIO* stream);
  void LinkSituation();
  // Attaches the entity to a link it was not on: beside it at the nearest
  // point of its segment when the door lies within the distance whose square
  // is given, else unconnected at the door; the link lists the entity in
  // both cases. Nothing changes for a link without both ends.
  void Attach(simRoadLink* road, entBase* entity, const kmPnt3<f32>& door, f32 maxDistanceSq);
};

// A square's grid as the graph sees it: origin and axes of its world matrix,
// points per side and spacing.
struct simSquareFrame {
  kmPnt3<f32> origin, axisU, axisV;
  u32 count = 0;
  f32 spacing = 0.f;
};

// The footprint of a wall defence: origin, axes (U along the wall) and
// extents.
struct simWallFootprint {
  kmPnt3<f32> origin, axisU, axisV;
  f32 extentU = 0.f, extentV = 0.f;
  bool Contains(const kmPnt3<f32>& p, f32 margin) const;
};

f32 Distance2D(const kmPnt3<f32>& a, const kmPnt3<f32>& b);
bool IsSamePoint2D(const kmPnt3<f32>& a, const kmPnt3<f32>& b);
f32 SquaredDistanceToSegment2D(const kmPnt3<f32>& p, const kmPnt3<f32>& s0, const kmPnt3<f32>& s1, f32& t);
f32 SquaredDistanceToSegment3D(const kmPnt3<f32>& p, const kmPnt3<f32>& s0, const kmPnt3<f32>& s1, f32& t);

class simModuleRoadGraph : public krProcessInstance<simModuleRoadGraph> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr u32 kPointVersion = 0;
  static constexpr u32 kLinkVersion = 2;
  static constexpr u32 kFlaggedWalkSteps = 100;
  static constexpr u32 kPathSteps = 1000;

  // The road types from the global INI (null: the built-in defaults).
  explicit simModuleRoadGraph(krINI* ini = nullptr);
  virtual ~simModuleRoadGraph();
  simModuleRoadGraph(const simModuleRoadGraph&) = delete;
  simModuleRoadGraph& operator=(const simModuleRoadGraph&) = delete;
  virtual bool LinkSituation();

  void Clear();
  bool Serialize(krStreamIO* stream);
  // Null for an index outside 0..10.
  const simRoadType* GetRoadType(i32 index) const;
  // The carpet layers of the road types, taken again from the carpet module.
  void RefreshTypeLayers();
  void ClearTypeLayers();

  // Building and removing.
  void AddRoad(const kmPnt3<f32>& start, const kmPnt3<f32>& end, u32 type, entBase* owner);
  void AddLink(const kmPnt3<f32>& start, const kmPnt3<f32>& end, u32 type, entBase* owner, bool addStrip);
  // The grid's points go to `points`, row-major, when it is given.
  void AddSquareGrid(entBase* square, const simSquareFrame& frame, u32 type,
                     std::vector<simRoadPoint*>* points = nullptr);
  void CutRoadsUnderWall(entBase* wall, const simWallFootprint& footprint, const std::vector<simRoadLink*>& links);
  void RemoveLink(simRoadLink* link);
  void RemoveLinksOfOwner(entBase* owner);
  void RemoveOwnerlessLinksAt(simRoadPoint* point);
  void RemoveRoadsInFootprint(const simWallFootprint& footprint);
  static void ExtendSegmentEnds(kmPnt3<f32>& start, kmPnt3<f32>& end, bool endOnly);
  void RefreshPointHeights(f32 xMin, f32 yMin, f32 xMax, f32 yMax);
  void AddStrip(simRoadLink* link);
  void RemoveStrip(simRoadLink* link);
  i32 AddEntityCarpet(entBase* entity, const kmPolygonContour& polygon, i32 type);
  simRoadPoint* FindOrCreatePoint(const kmPnt3<f32>& position, bool takeHeight);
  simRoadPoint* FindPoint(const kmPnt3<f32>& position) const;
  simRoadPoint* SplitLinkAt(simRoadLink* link, const kmPnt3<f32>& position, bool moveA);

  // Queries.
  f32 FindNearestRoad(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p) const;
  f32 FindNearestLinkOfTypes(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p, i32 minType,
                             i32 endType) const;
  f32 FindNearestRoadIn(const std::vector<simRoadLink*>& links, simRoadLink*& link, kmPnt3<f32>& point,
                        const kmPnt3<f32>& p) const;
  f32 FindNearestLinkOfTypesIn(const std::vector<simRoadLink*>& links, simRoadLink*& link, kmPnt3<f32>& point,
                               const kmPnt3<f32>& p, i32 minType, i32 endType) const;
  f32 FindNearestRoadside(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p) const;
  f32 FindNearestPoint(simRoadPoint*& point, kmPnt3<f32>& position, const kmPnt3<f32>& p, bool roadsOnly) const;
  void CollectLinksInRect(f32 xMin, f32 yMin, f32 xMax, f32 yMax, std::vector<simRoadLink*>& out) const;
  void CollectLinksOfOwner(const entBase* owner, std::vector<simRoadLink*>& out) const;
  void CollectDeckLinksOfOwner(const entBase* owner, std::vector<simRoadLink*>& out) const;
  f32 GetLinkWidth(const simRoadLink* link) const;
  // Every point takes the value. Set again to the same value, only the
  // points lowered since are written.
  void SetAllPointDistances(f32 value);
  void ComputeDistancesFrom(simRoadLink* link, const kmPnt3<f32>& p);
  // The points whose distance the walks lowered since the last
  // SetAllPointDistances (a point may repeat), when the graph knows them:
  // every other point holds the value set. Null when it does not know (a
  // point made or removed since, or more walks than it keeps track of).
  const std::vector<simRoadPoint*>* GetLoweredPoints() const { return m_baseKnown ? &m_lowered : nullptr; }
  // The value SetAllPointDistances last set.
  f32 GetDistanceBase() const { return m_base; }
  f32 GetRoadDistance(const simRoadLink* link, const kmPnt3<f32>& p) const;
  simRoadLink* FindFlaggedLinkDownhill(simRoadLink* link, u32 mask, f32 limit) const;
  void FindRoadPath(std::vector<kmPnt3<f32>>& path, const kmPnt3<f32>& start, const kmPnt3<f32>& goal);
  void SetAllPointValues(f32 value);
  void RaisePointValuesByDistance(f32 v, f32 lo, f32 hi);
  void AddPointValuesByDistance(f32 v, f32 cap, f32 lo, f32 hi);
  void UpgradeRoadTypes(u32& cursor, u32 batch);
  static f32 AverageHouseLevelNear(const kmPnt3<f32>& p, f32 radiusSq);
  // AverageHouseLevelNear of each position, the houses fetched once and
  // filed by cells, so the cost is the houses plus the positions.
  static void AverageHouseLevelsNear(const std::vector<kmPnt3<f32>>& positions, f32 radiusSq, std::vector<f32>& out);

  // Off, the searches that lay roads read the whole lists and every laying
  // ends with a pass over them: the form their answers are defined by,
  // which the cells must match (on by default).
  void SetSearchByCells(bool on) { m_searchByCells = on; }

  const std::vector<std::unique_ptr<simRoadPoint>>& GetPoints() const { return m_points; }
  const std::vector<std::unique_ptr<simRoadLink>>& GetLinks() const { return m_links; }

 private:
  struct Crossing {
    simRoadLink* link;
    kmPnt3<f32> position;
    f32 t;
  };
  struct Segment {
    kmPnt3<f32> s, e;
  };

  void ReadTypes(krINI* ini);
  static std::unique_ptr<simRoadLink> MakeLink(simRoadPoint* a, simRoadPoint* b, entBase* owner, i32 type, f32 width);
  simRoadLink* NewLink(simRoadPoint* a, simRoadPoint* b, entBase* owner, i32 type, f32 width);
  void AddRoadPiece(const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, u32 type, entBase* owner);
  std::vector<Segment> ClipAgainstSquares(const kmPnt3<f32>& s, const kmPnt3<f32>& e) const;
  std::vector<Crossing> FindCrossings(const kmPnt3<f32>& p0, const kmPnt3<f32>& p1) const;
  bool SplitLinkAtCrossing(simRoadLink* link, const kmPnt3<f32>& x, entBase* owner);
  void RemoveIsolatedPoints();
  void RecomputeLengths();
  void ErasePoint(simRoadPoint* point);
  std::unique_ptr<simRoadLink> TakeLink(simRoadLink* link);
  void InsertPointIntoLinks(std::vector<std::unique_ptr<simRoadLink>>& grid, simRoadPoint* point);
  bool ReadPoint(krStreamIO* stream);
  bool ReadLink(krStreamIO* stream);
  bool WritePoint(krStreamIO* stream, simRoadPoint& point);
  bool WriteLink(krStreamIO* stream, simRoadLink& link);
  void RetypeLink(simRoadLink& link, i32 wanted);
  void RetypeSquare(u32 index);
  // A point came or went: the distances no longer all hold the value set.
  void ForgetDistanceBase();
  // Every link and point joins its list through these: it takes the next
  // place and is filed by its cells.
  simRoadLink* PushLink(std::unique_ptr<simRoadLink> link);
  simRoadPoint* PushPoint(std::unique_ptr<simRoadPoint> point);
  // Something left a list: the cells are filed again at the next search,
  // and no point is known to have links any more.
  void ForgetCells();
  const simRoadCells& Cells() const;

  std::vector<std::unique_ptr<simRoadPoint>> m_points;
  std::vector<std::unique_ptr<simRoadLink>> m_links;
  simRoadType m_types[simROAD_TYPE_COUNT];
  // The distance walks' work list, and what SetAllPointDistances last set:
  // while m_baseKnown every point holds m_base but the lowered ones.
  std::vector<simRoadPoint*> m_work;
  std::vector<simRoadPoint*> m_lowered;
  f32 m_base = 0.f;
  bool m_baseKnown = false;
  // The lists filed by cells while m_cellsKnown; the next place to give.
  mutable simRoadCells m_cells;
  mutable bool m_cellsKnown = false;
  u64 m_nextOrder = 0;
  // The points before this index are known to have links: only those after
  // it can have been left without one since.
  size_t m_settledPoints = 0;
  bool m_searchByCells = true;
  mutable std::vector<simRoadLink*> m_nearLinks;
  mutable std::vector<simRoadPoint*> m_nearPoints;
};
