// The single interactive placement controller of the game and the editor:
// another subsystem starts a placement of one type (a building, a road, a
// wall, a troop order, ...), hands it the prototype to place, and the
// controller then takes the mouse: it follows the cursor over the terrain,
// turns entities with Shift, tests the spot, prices it and, on a left click
// on a valid spot, puts the result into the world and pays for it.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "EntityController/entPosingRender.h"
#include "Math/kmPnt3.h"
#include "Plateform/FootprintRect.h"

class entBase;
class sgGraphic;
class simRoadLink;
struct entForestSelection;
struct entTreeClearing;
struct IDirect3DDevice9;
struct genEventArgs;
class krINI;
class proPrototype;
struct entPrototypeData;

// The clean-up of a path to the roads, for a placed building and a field:
// turns below 10 degrees and points nearer than 250 go.
void entThinRoadPath(std::vector<kmPnt3<float>>& path);

// What a placement places (m_iType).
enum entPosingKind : i32 {
  entPOSE_NONE = -1,
  entPOSE_ROAD = 0,
  entPOSE_SQUARE = 1,
  entPOSE_ENTITY = 2,
  entPOSE_BRIDGE = 3,
  entPOSE_WALL = 4,
  entPOSE_FIELD = 5,
  entPOSE_TROOP_ORDER = 6,
  entPOSE_POLYGON = 7,
  entPOSE_CAMP = 8,
  entPOSE_BORDER = 9,
  entPOSE_RESOURCE = 10,
  entPOSE_ENEMY_GROUP = 11,
  entPOSE_DECOR = 12,
  entPOSE_FORD = 13,
  entPOSE_DESTRUCTION = 14,
  entPOSE_KIND_COUNT = 15
};

// Why a spot is refused (m_iError): an index into the POSINGERROR_ keys.
enum entPosingError : i32 {
  entPOSERR_NONE = -1,
  entPOSERR_NOTENOUGHGOLD = 0,
  entPOSERR_INVALIDTERRAINTYPE = 1,
  entPOSERR_SLOPETOOHIGH = 2,
  entPOSERR_NOROOM = 3,
  entPOSERR_ROADSTOOFAR = 4,
  entPOSERR_RESOURCETOOFAR = 5,
  entPOSERR_STANDINGTOOFAR = 6,
  entPOSERR_INVALIDPOSINGONSQUARE = 7,
  entPOSERR_DELTAALTITUDETOOHIGH = 8,
  entPOSERR_TOOMANYWORKERS = 10,
  entPOSERR_NOTENOUGHWORKERS = 11,
  entPOSERR_FIELDSELFINTERSECTION = 12,
  entPOSERR_TIGHTWALLANGLE = 13,
  entPOSERR_TROOPS = 14,
  entPOSERR_BRIGAND = 16,
  entPOSERR_TERRITORYATSTART = 17,
  entPOSERR_NEARBRIGANDCAMP = 18,
  entPOSERR_UNCONNECTEDROAD = 19,
  entPOSERR_BRIDGEMUSTCROSSWATER = 20,
  entPOSERR_PLACEBRIDGEALONGRIVER = 21,
  entPOSERR_NOROADINENEMYTERRITORY = 22,
  entPOSERR_BRIDGETOOSHORT = 23,
  entPOSERR_TERRITORYCELLBLOCKED = 24,
  entPOSERR_NOCIVILINENEMYTERRITORY = 25,
  entPOSERR_INVALIDPOSINGDUMMYWATER = 26,
  entPOSERR_NOACCESS = 27,
  entPOSERR_DRYTERRAINTYPE = 28,
  entPOSERR_ONLYATTACKHERE = 29,
  entPOSERR_COUNT = 30
};

// One record per clicked point: where and to what the point snapped.
struct PosingSnap {
  u8 active = 0;
  u8 second = 0;
  kmPnt3<float> point;
  entBase* entity = nullptr;
  // The road link a road end snapped to.
  simRoadLink* link = nullptr;
  f32 angle = 0.f;
  kmPnt3<float> segment[2];
  i32 indices[2] = {0, 0};
};

// An extra price and where it is shown.
struct PosingExtraCost {
  f32 amount = 0.f;
  kmPnt3<float> where;
};

// The state of the current placement step.
struct PosingWork {
  struct RoadSegment {
    kmPnt3<float> from, to;
  };
  u32 squareCells = 2;
  std::vector<RoadSegment> roadSegments;
  // The scene objects of a chain preview (owned; a slot is null once its
  // object is taken or when no prototype makes one).
  std::vector<sgGraphic*> previewObjects;
  u32 chainCount = 0;
  // The footprints of a chain's two end pieces.
  FootprintRect chainEnds[2];
  std::vector<kmPnt3<float>> chainPoints;
  // The road links a wall being placed crosses.
  std::vector<simRoadLink*> wallRoadLinks;
  // The wall elements a road crosses, which become gates.
  std::vector<u32> gateIndices;
  // The road link a building snapped to, and its kind (0 beside a road,
  // 1 none, 2 on a square's edge).
  enum RoadLinkKind : i32 { kBesideRoad = 0, kNoRoad = 1, kOnSquare = 2 };
  simRoadLink* roadLink = nullptr;
  i32 roadLinkKind = kNoRoad;
  // The road link a road removal takes away.
  simRoadLink* destroyTarget = nullptr;
  // The field's outline (x, y of its points, the cursor and, while open,
  // the first point again).
  std::vector<kmPnt2<float>> polygon;
  entBase* linkedHouse = nullptr;
  entBase* linkedResource = nullptr;
  // The flag entity of a troop order, which follows the cursor (type 6).
  entBase* orderFlag = nullptr;
  // The brigand general whose camp is too near (error 18), for the preview.
  const void* testWord = nullptr;
  u8 fieldClosed = 0;
  // A bridge's bank snap was dropped for length.
  u8 bridgeTooLong = 0;
  f32 fieldArea = 0.f;
  f32 fieldWorkers = 0.f;
  f32 soilRatio = 0.f;
  FootprintRect footprint;
  std::vector<entBase*> entitiesToDestroy;
  // The forests' trees under the placement, cleared by the commit.
  // The forests' trees under the placement, cleared by the commit, and the
  // forest of each selection.
  std::vector<entForestSelection*> treesToRemove;
  std::vector<entBase*> treeForests;
  std::vector<kmPnt3<float>> testPoints;
  f32 cost = 0.f;
  kmPnt3<float> costTextPos;
  std::vector<PosingExtraCost> extraCosts1, extraCosts2;
};

class entPosing {
 public:
  // The tuning values of the [POSING] section of the global INI.
  class PosingParams {
   public:
    f32 snapRoadPoint = 500.f;
    f32 snapRoadSegment = 300.f;
    f32 roadLinearDistForCost = 2000.f;
    f32 bboxCollisionExt = 2400.f;
    f32 bboxCollisionRoadExt = 3200.f;
    f32 bboxCollisionDoodadExt = 800.f;
    f32 terrainTypeBoxExt = 400.f;
    f32 terrainLevelBoxExt = 600.f;
    f32 terrainLevelLargeBoxExt = 600.f;
    f32 snapBuilding = 800.f;
    i32 nbSnapTestLocation = 7;
    f32 terrainLevelCost = 10.f;
    krStringBasic<char> firstRoadName{"Ground_Track"};
    f32 maxBridgeDelta = 400.f;
    f32 levelSmoothStrength = 0.3f;
    f32 levelSmoothStrengthBridge = 0.5f;
    f32 levelSmoothStrengthFord = 0.5f;
    f32 minWallAngle = 20.f * 0.017453292f;  // radians
    f32 roadWidthCollision = 100.f;
    f32 buildingCollisionTolerance = 200.f;
    f32 fieldCollisionTolerance = 80.f;

    // Every key of the section, in table order, with its default; a null
    // INI gives the defaults.
    void SF_PosingParamsInit(krINI* ini);
  };

  static constexpr u32 kPointSlots = 30;
  // The most elements a chain (bridge, wall) lays, whatever its data asks.
  static constexpr u32 kMaxChainElements = 512;
  // A wall is extended once its cursor is this far from its first point.
  static constexpr f32 kWallExtendDelta = 0.1f;
  // A point seen from above.
  static kmPnt2<float> Flat(const kmPnt3<float>& p) { return kmPnt2<float>(p.x, p.y); }
  // The cursor kinds of the cursor module, by placement type.
  static const i32 kCursorKinds[entPOSE_KIND_COUNT];
  // The localisation keys of the errors, by index.
  static const char* const kErrorKeys[entPOSERR_COUNT];
  static constexpr const char* kResourceWarningKey = "POSINGWARNING_RESOURCETOBEDESTROYED";
  static constexpr const char* kSnapAnchorName = "SnapAnchor";
  // The seven input actions, in registration order.
  static constexpr const char* kActionDownLeft = "entPosing::OnDownLeft";
  static constexpr const char* kActionDoubleClickLeft = "entPosing::OnDoubleClickLeft";
  static constexpr const char* kActionUpLeft = "entPosing::OnUpLeft";
  static constexpr const char* kActionDownRight = "entPosing::OnDownRight";
  static constexpr const char* kActionDragLeft = "entPosing::OnDragLeft";
  static constexpr const char* kActionMouseMove = "entPosing::OnMouseMove";
  static constexpr const char* kActionMouseMoveWithShift = "entPosing::OnMouseMoveWithShift";
  // A field click nearer than this to the last point is ignored (squared).
  static constexpr f32 kFieldPointMinDistance2 = 10000.f;
  // A Shift+move turns by this many radians per pixel.
  static constexpr f32 kRotationPerPixel = 3.1415927f * 0.01f;

  entPosing();
  ~entPosing();
  entPosing(const entPosing&) = delete;
  entPosing& operator=(const entPosing&) = delete;

  // The live controller, null outside the entity controller's life.
  static entPosing* GetInstance() { return s_pInstance; }
  static void SetInstance(entPosing* posing) { s_pInstance = posing; }

  // Reads the parameters (from the INI given, else the global INI) and
  // registers the seven input actions.
  void SF_PosingIgnite(krINI* ini = nullptr);
  // The preview's text and large fonts ("FontName" and "LargeFontName" of
  // [POSING_RENDER], from the INI given, else the global INI), taken at
  // glyph size 256 from the widget manager's font list.
  static void LoadRenderFonts(krINI* ini = nullptr);

  void StartPosing(i32 type, bool free);
  bool SetPosingPrototype(const proPrototype* prototype);
  void StopPosing(bool force, bool refreshPanel);
  i32 IsReady() const;
  void ResetWork();
  void ResetSnap(PosingSnap& snap);
  void CreateSnapAnchor();
  void ReleaseObjects();
  // The preview, every frame: the pulse advances and the preview is drawn
  // on the engine's device.
  void Render();
  // The preview drawn on the device, with its current view and projection.
  void DrawPreview(IDirect3DDevice9* device);
  // The preview's geometry of this frame, into the preview's lists.
  void BuildPreview();
  // The prices, the error message and the floating prices.
  void DrawTexts(f32 seconds);
  // The ground circles of troop orders and resources and the spheres at
  // the influence points and at a field's first point.
  void DrawMarks();
  // Outside placement: the territory under the mouse (on the territory
  // overlay) and the influence circles of the selected building.
  void DrawOutsidePlacement(f32 seconds);
  // In the landscape editor every ford shows its outline.
  void DrawFordOutlines() const;
  const entPosingRender& GetRender() const { return m_render; }
  entPosingRender& GetRender() { return m_render; }
  void Reset();
  void Suspend();
  void Resume();
  f32 GetSoilRatio() const { return m_work.soilRatio; }
  // The text of m_iError; out is left alone for an index outside 0..29.
  void GetErrorText(krStringBasic<unsigned short>& out) const;

  // Input (the callbacks of the seven actions call these).
  void UpdateCursor(const i32 point[2], bool rotate);
  void UpdatePlacement(f32 angle);
  void CheckPlacement();
  void DoubleClickLeft(const i32 point[2]);
  void DragLeft(const i32 point[2]);
  void CancelStep();
  void OnAnswerYes();
  void OnAnswerNo();

  // The entity goes to the destroy list once, its price into the list given.
  void TakeForDestruction(entBase* entity, std::vector<PosingExtraCost>& prices);
  // Whether the cursor is a point of the map (no test runs elsewhere).
  bool IsCursorOnMap() const;
  // The entity's model box under its world matrix, grown by the margin.
  static bool GetEntityFootprint(entBase* entity, f32 margin, FootprintRect& out);
  // Whether a building, a field, a wall run or a road stands on the square
  // of side 2 x radius about (x, y): ground that a planted tree may not take.
  bool IsGroundBuilt(f32 x, f32 y, f32 radius);
  // The ground under a view pixel; false when the terrain is not hit.
  static bool PickGround(i32 x, i32 y, kmPnt3<float>& out);
  // The entities whose scene objects the doodad grid files in the quads the
  // box touches, once per object; answers the number of quads visited.
  static u32 CollectInBox(const f32 box[4], std::vector<entBase*>& out);
  // Validity tests: each answers -1 when passed, else an error index.
  // The four corners must lie a cell inside the map.
  i32 CheckMapBorder(const kmPnt2<float> corners[4]) const;
  // Entities, resources and fields in the way of the footprint; resources
  // (and clearable ruins) are taken into the destroy list, priced in prices.
  i32 CheckCollisions(const FootprintRect& footprint, bool wallChains, std::vector<PosingExtraCost>& prices);
  // The territories under the corners: a brigand camp near (18), an AI
  // general's land (25, 16, 29), a blocked cell (24) and, before the first
  // keep, land that is not free (17). -1 when none refuses.
  i32 CheckTerritories(const kmPnt2<float> corners[4], bool military);
  // The same for a polygon, without the start land.
  i32 CheckPolygonTerritories(const std::vector<kmPnt2<float>>& polygon);
  // The soil and slopes under a chain's end piece: 1, 2 or -1.
  i32 CheckEndGround(const FootprintRect& end, const entPrototypeData& data);
  // The test of a single entity (types 2): EvaluateEntity's checks in turn,
  // each answering an error or entPOSERR_NONE.
  void CheckEntity();
  i32 EvaluateEntity();
  // No water under a land entity, soils, the shore of a water building,
  // slopes.
  i32 CheckEntityGround(entBase& entity, const entPrototypeData& data, FootprintRect& footprint);
  // A road within reach, unless the panel holds the prototype; the access
  // road's segments are kept for a civil entity.
  i32 CheckEntityRoadAccess(bool military);
  // The resource of a fisher or hunter, the house of a farm, within the
  // prototype's distance.
  i32 FindEntityPartner(entBase& entity, const entPrototypeData& data, const FootprintRect& footprint);
  // On a square only what may stand there; elsewhere no road link across
  // the footprint grown by the road's width (a tower ignores walls).
  i32 CheckEntityRoadClearance(entBase& entity, const entPrototypeData& data, const FootprintRect& footprint);
  // The tests of the other types that need no chain, road or field: a
  // square (1), a camp or decoration being placed (8, 12), a border segment
  // (9), an enemy group (11) and a ford (13).
  void CheckSquare();
  void CheckPlacedEntity();
  void CheckBorder();
  void CheckEnemyGroup();
  void CheckFord();
  // Troop orders (type 6): the cursor goes onto a defence the troops may
  // enter; elsewhere a camp must fit where they stop (entPosingTroops.cpp).
  void SnapTroopOrder();
  void CheckTroopOrder();
  bool CheckBarrackSpot(const kmPnt3<float>& point, const proPrototype* prototype);
  void SetOrderFlag(entBase* flag);
  // The click of a troop order: the selected troops enter the target or
  // camp at the cursor. True when the click is done with (nothing more to
  // commit), false when the commit goes on.
  bool TroopOrderClick();
  // The red cross shown where troops cannot go.
  void ShowForbiddenCross(const kmPnt3<float>& at) const;
  // The troop packages' hooks into the placement: their order placement
  // starts and stops here and hands over its flag entity.
  static void FillTroopHooks(const void* owner);
  // The tests of the linear and polygonal types: a road (0), a bridge (3),
  // a wall (4), a field (5) and a road removal (14).
  void CheckRoad();
  void CheckBridge();
  void CheckWall();
  void CheckField();
  void CheckRoadRemoval();
  // The ground along a segment, sampled every step: water and rock give 1,
  // a climb steeper than the prototype allows 2 (the error is set).
  bool CheckSegmentGround(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 step);
  // The road segments of the work: in the way of nothing, on good ground
  // and joined to the network (the error is set).
  bool CheckRoadSegments(f32 margin);
  // The builder's answer for a road segment: false when a wall it crosses
  // cannot take a gate; the gates it would open are priced into extraCosts2.
  bool BuildRoadSegment(const kmPnt3<float>& from, const kmPnt3<float>& to);
  // The ground a road along the segment covers: road type 0's width, its
  // ends lengthened by half of it.
  FootprintRect RoadStrip(const kmPnt3<float>& from, const kmPnt3<float>& to) const;
  // A wall's strip against the entities and the other walls it meets.
  i32 CheckWallCollisions(const FootprintRect& footprint);
  // The roads a wall crosses: their elements become gates.
  i32 CheckWallRoads();
  // One edge of a field being drawn (the error is set).
  bool CheckFieldEdge(const kmPnt3<float>& a, const kmPnt3<float>& b);
  // The soil inside the field grown by the soil margin.
  i32 CheckFieldSoil();
  // The field's outline, area and workers from the points and the cursor.
  void BuildFieldPolygon();
  // The road links within the collision reach of roads around the
  // footprint (a list the controller reuses).
  const std::vector<simRoadLink*>& RoadLinksNear(const FootprintRect& footprint);
  // The soil and slope under a footprint: 1, 2 or -1.
  i32 CheckGroundUnder(const FootprintRect& footprint, const std::vector<i32>& invalidSoils, f32 slopeTolerance);
  // The trees standing in the footprint grown by the margin go to the
  // clearing list, their prices into extraCosts1.
  void SelectTreesUnder(const FootprintRect& footprint, f32 margin);
  // The trees inside a field's polygon, and along an access path (half a
  // road wide and the doodad margin): they go to the clearing list.
  void SelectTreesInPolygon(const std::vector<kmPnt2<float>>& polygon);
  void SelectTreesAlongPath(const std::vector<kmPnt3<float>>& path);
  void PriceTreeClearings(const std::vector<entTreeClearing>& clearings);
  // Road access: a path from the placement to the road network, bent
  // round the buildings it crosses, into the probe path of the row; false
  // when none is found or it is longer than the prototype allows.
  typedef std::vector<kmPnt3<float>> Path;
  bool TestRoadDistance(u32 row, bool force, const kmPnt3<float>* start);
  void RouteAroundObstacles(Path& path);
  // The mean of a field polygon's points (its closing point counted), on
  // the ground; the origin with fewer than three points.
  kmPnt3<float> GetFieldCentre() const;
  // The path starts where it first leaves the polygon.
  static void CutPathAtPolygon(Path& path, const std::vector<kmPnt2<float>>& polygon);
  // The closed polygon becomes a field of the prototype's layer.
  void PlaceFieldPolygon();
  // A fixed field's layer makes it over the preview's footprint.
  entBase* PlaceFixedField(entBase& preview);
  // The resource module's test at the resource's position, with its range
  // and kind.
  void CheckResource();
  // Where a path goes through an obstacle: its segments and points of
  // entry and exit, and the obstacle's edges there.
  struct PathCrossing {
    i32 entrySegment = 0, exitSegment = 0;
    kmPnt2<float> entry, exit;
    entBase* obstacle = nullptr;
    i32 entryEdge = 0, exitEdge = 0;
  };
  void DetourAroundPolygon(const PathCrossing& crossing, Path& out, const std::vector<kmPnt2<float>>& polygon) const;
  bool ForwardIsShorter(const PathCrossing& crossing, const std::vector<kmPnt2<float>>& polygon) const;
  const Path& GetRoadTest(u32 row) const { return m_aRoadTests[row]; }
  // The road links a building whose influence follows the roads reaches
  // from where it would stand (its access path's end, or the road it is
  // snapped beside), within its influence range less the path's length.
  void CollectRoadInfluence();
  const std::vector<simRoadLink*>& GetReachedRoadLinks() const { return m_aReachedRoadLinks; }
  f32 GetChainLength() const { return m_fChainLength; }

  // The ground height and the water level of the terrain the tests read.
  f32 GroundHeight(f32 x, f32 y) const;
  f32 WaterHeight() const;
  // Snapping: each step moves m_vCursor and fills the snap record of the
  // current point.
  // A road end goes onto a free road end within reach, else onto a road.
  void SnapRoad();
  // A border end goes onto a border point within reach, else onto a border.
  void SnapBorder();
  void SnapFieldPoint();
  void SnapPolygonPoint();
  void SnapWall();
  void SnapBridge();
  // A building (door side first) or a fixed field within reach of a road
  // turns to face it and stands beside it.
  void SnapToRoadside(bool doorSide);
  // The building stands against the road link at the road point, seen
  // from the position; false beyond reach.
  bool PlaceBesideRoad(const kmPnt3<float>& from, f32 distance, simRoadLink* link, const kmPnt3<float>& road,
                       bool doorSide);
  // A building beside a road slides along it against the nearest building
  // on its side within reach (true when they touch).
  bool SlideBuildingAlongRoad(simRoadLink* link, const kmPnt3<float>& road, bool doorSide);
  // A tower within half its footprint of a wall run goes onto it.
  void SnapTower();
  // The water edge nearest to the point within the radius, searched along
  // 32 directions, and the direction towards it; false when the point is
  // under water or no direction reaches water.
  bool FindWaterEdge(const kmPnt3<float>& point, f32 radius, kmPnt3<float>& edge, kmPnt3<float>& direction) const;

  // The terrain the tests read; the world's by default, a test's own else.
  void SetTerrain(FootprintTerrain* terrain) { m_pTerrain = terrain; }

  // Area queries: the entities standing in an axis-aligned box (lower x, y,
  // upper x, y) appended to the caller's lists.
  typedef std::vector<entBase*> EntityList;
  u32 CollectNeighbours(const f32 box[4], EntityList& solids, EntityList& fields, EntityList& groups,
                        EntityList& wallDefenses, EntityList& resources) const;
  void CollectBuildings(const f32 box[4], EntityList& out) const;
  void CollectTrainingCamps(const f32 box[4], EntityList& out) const;
  // The towers in the box that wait for troops (attached ones only).
  void CollectWaitingTowers(const f32 box[4], EntityList& out) const;
  // The wall defences of the wall pieces in the box (towers left out), once each.
  void CollectWallDefenses(const f32 box[4], EntityList& out) const;

  // Chains: bridges and walls laid element by element between two points,
  // fords as one entity (entPosingChains.cpp).
  // The end prototype of the chain ("begin_" and the bridge's name, or the
  // wall's tower), then the preview objects of the longest chain.
  void PrepareChainPreview();
  void SF_PrepareLinearBuilding();
  void DeleteChainPreview();
  void HideChainPreview();
  const proPrototype* GetEndPrototype() const { return m_pEndPrototype; }
  // The elements of a chain from the first point to the cursor: laid by the
  // builder over the preview objects, else evenly; the count.
  u32 LayChainElements();
  // One end piece of a wall at the point, turned along the wall: its
  // footprint and its tests (-1 when it may stand there).
  i32 CheckChainEnd(FootprintRect& end, const kmPnt3<float>& point, f32 heading);
  entBase* BuildBridge();
  entBase* BuildWall();
  entBase* BuildFord();
  // The 2D box (lower x, y, upper x, y) of the segment lengthened by the
  // margin at both ends along its direction.
  static void SegmentBoundsExtended(const kmPnt3<float>& p0, const kmPnt3<float>& p1, f32 margin, f32 out[4]);

  // Price and commit.
  bool ComputeCost();
  f32 GetFirstRoadCost() const;
  f32 GetHalfRoadWidth() const;
  void Click(const i32 point[2], bool confirmed);
  // A road from the start to the end joins the road graph.
  void LayRoad(kmPnt3<float> start, kmPnt3<float> end);
  // The road removal commit: the gate a road through a wall opened closes,
  // then the link goes.
  void RemoveRoad(simRoadLink* link);
  // A new or changed entity claims the free cells under it for the player.
  void OnEntityPlaced(entBase* entity);
  // A closed ring of four roads round the footprint, half a road out.
  void AddRoadsAroundFootprint();

  // State the other subsystems and the tests read.
  bool IsActive() const { return m_bActive != 0; }
  bool IsFree() const { return m_bFree != 0; }
  i32 GetType() const { return m_iType; }
  bool IsValid() const { return m_bValid != 0; }
  bool IsWorkerCountBad() const { return m_bWorkerCountBad != 0; }
  bool IsOnTerrain() const { return m_bOnTerrain != 0; }
  bool IsRotating() const { return m_bRotating != 0; }
  bool IsMoved() const { return m_bMoved != 0; }
  bool IsWaitingAnswer() const { return m_bWaitAnswer != 0; }
  i32 GetError() const { return m_iError; }
  void SetError(i32 error) { m_iError = error; }
  const kmPnt3<float>& GetCursor() const { return m_vCursor; }
  u32 GetPointCount() const { return m_nPoints; }
  const kmPnt3<float>& GetPoint(u32 i) const { return m_aPoints[i]; }
  const PosingSnap& GetSnap(u32 i) const { return m_aSnaps[i]; }
  const proPrototype* GetPrototype() const { return m_pPrototype; }
  const PosingWork& GetWork() const { return m_work; }
  PosingWork& Work() { return m_work; }
  const PosingParams& GetParams() const { return m_params; }
  entBase* GetPlacingEntity() const { return m_pPlacingEntity; }
  // Makes the entity the one being placed; null, or another entity, deletes
  // the preview there was (the placement owns its preview).
  void SetPlacingEntity(entBase* entity);
  // The preview becomes an entity of the prototype where the old one stood
  // (the placement goes on with it).
  void SwapPreview(const proPrototype* prototype);
  // The commit of the preview: a new entity of its class and prototype
  // where it stands, named, added to the manager and told it was placed.
  // Null when there is no preview.
  entBase* PlaceEntity();
  // The city map shown while an entity of the prototype is placed (null for
  // none).
  static const char* InfluenceMapOf(const entPrototypeData& data);
  entBase* GetSnapAnchor() const { return m_pSnapAnchor; }

  // Where the cursor lies on the ground: a screen pixel picked through the
  // terrain module, replaceable by tests (true on a hit).
  typedef bool (*GroundPick)(i32 x, i32 y, kmPnt3<float>& out);
  void SetGroundPick(GroundPick pick) { m_pick = pick; }

 private:
  static void OnDownLeftAction(const genEventArgs& args, void* object);
  static void OnDoubleClickLeftAction(const genEventArgs& args, void* object);
  static void OnUpLeftAction(const genEventArgs& args, void* object);
  static void OnDownRightAction(const genEventArgs& args, void* object);
  static void OnDragLeftAction(const genEventArgs& args, void* object);
  static void OnMouseMoveAction(const genEventArgs& args, void* object);
  static void OnMouseMoveWithShiftAction(const genEventArgs& args, void* object);
  static void PosingAnswerYes();
  static void PosingAnswerNo();

  void BindActions();
  void CreatePreviewEntity();
  void DeletePlacingEntity();
  // The commit of a building: roads round a quick-build, the city's wall
  // feeling, the house or resource it is tied to, the road-distance grid.
  entBase* PlaceBuilding();
  void TieToHouseOrResource(entBase& placed);
  // The footprint a flattened prototype levels and pays for (grown for a
  // large flatten), and the levelling under it.
  FootprintRect FlattenedFootprint(const entPrototypeData& data) const;
  void LevelUnderFlattened(bool large);
  bool IsEntityType() const;
  bool MapContains(const kmPnt3<float>& p) const;
  void AppendPoint(const kmPnt3<float>& p);
  // The trees of the clearing list leave their forests; the list empties.
  void RemoveTreesToClear();
  void ClearTreeSelections();
  void MovePointerOntoEntity();
  // The reached road links and the access path as influence ribbons.
  void RoadReachRibbons(const entPrototypeData& data, const FootprintTerrain& terrain,
                        std::vector<entPosingRibbonVertex>& ribbons) const;

  u8 m_bActive = 0;
  u8 m_bFree = 0;
  i32 m_iType = entPOSE_NONE;
  u8 m_bValid = 0;
  u8 m_bOnTerrain = 0;
  u8 m_bRotating = 0;
  u8 m_bWorkerCountBad = 0;
  u8 m_bMoved = 0;
  u8 m_bWaitAnswer = 0;
  u8 m_bUseFirstPoint = 0;
  u8 m_bReplayUseFirstPoint = 0;
  u8 m_bSuspended = 0;
  i32 m_ptPendingClick[2] = {0, 0};
  i32 m_iError = entPOSERR_NONE;
  kmPnt3<float> m_vCursor;
  std::vector<kmPnt3<float>> m_aPoints;
  std::vector<PosingSnap> m_aSnaps;
  u32 m_nPoints = 0;
  const proPrototype* m_pPrototype = nullptr;
  const proPrototype* m_pEndPrototype = nullptr;
  PosingWork m_work;
  PosingParams m_params;
  entBase* m_pSnapAnchor = nullptr;
  // The entity being placed, which follows the cursor (the selection's
  // entity being placed).
  entBase* m_pPlacingEntity = nullptr;
  i32 m_lastMouseX = 0;
  u8 m_bHasLastMouse = 0;
  GroundPick m_pick = &PickGround;
  FootprintTerrain* m_pTerrain = nullptr;
  entPosingRender m_render;
  // [POSING_RENDER]: how long a paid price floats, and how far it rises.
  f32 m_priceLifetime = 2.f;
  f32 m_priceRise = 150.f;
  Path m_aRoadTests[2];
  std::vector<simRoadLink*> m_aReachedRoadLinks;
  f32 m_fChainLength = 0.f;
  std::vector<simRoadLink*> m_nearLinks;

  static inline entPosing* s_pInstance = nullptr;
};
