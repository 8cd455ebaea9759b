/*
 * Drives the placement of objects with the mouse, from the choice of a kind to the paid result.
 * StartPosing sets the kind and SetPosingPrototype the prototype and its preview; mouse moves then
 * reach UpdateCursor, which snaps the cursor, checks the spot and prices it. Click repeats that
 * update and either stores a point or commits, clears what stands in the way and charges. m_work
 * carries the findings of the last check to the price and the commit, so these steps have to keep
 * their order. StopPosing drops the previews and returns to no kind.
 */
#include "EntityController/entPosing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entForest.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmPolygon.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "User32/plUser32.h"

namespace {

// A camp of a territory stands in the way only while its territory is
// enabled and shows it among its active camps; a camp of no territory
// always does.
bool IsActiveCamp(const entEnemyCamp& camp) {
  const simTerritory* territory = camp.GetTerritory();
  if (!territory) return true;
  const auto at = std::find(territory->camps.begin(), territory->camps.end(), &camp);
  // The position in the list decides: with shownCampCount 2 the camps at index 0 and 1 count as
  // active. A camp missing from its territory's list does not count.
  return territory->enabled && at != territory->camps.end() &&
         static_cast<u32>(at - territory->camps.begin()) < territory->shownCampCount;
}

constexpr const char* kSection = "POSING";
constexpr const char* kRenderSection = "POSING_RENDER";
constexpr const char* kPreviewTexture = "Water_grayscale.tga";
constexpr f32 kDegreesToRadians = 0.017453292f;
// The 2D sound of a placed object.
constexpr const char* kPlacedSound = "CLIC_PLACE";
// The price is shown this far above the cursor or the entity.
constexpr f32 kCostTextRise = 1000.f;
constexpr f32 kEntityCostTextRise = 2000.f;

entPosingServices& Services() { return entPosingServices::Get(); }

const entPrototypeData* DataOf(const proPrototype* prototype) { return entPrototypeDataOf(prototype); }

kmPnt3<float> Middle(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  return kmPnt3<float>((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

f32 TerrainHeightAt(f32 x, f32 y) {
  const tcTerrainController* terrain = GetTerrainController();
  return terrain ? terrain->GetHeight(x, y) : 0.f;
}

}  // namespace

// clang-format off
const i32 entPosing::kCursorKinds[entPOSE_KIND_COUNT] = {
    1,  // road
    5,  // square
    6,  // entity
    2,  // bridge
    4,  // wall
    3,  // field
    0, 0, 0, 0, 0, 0, 0, 0,
    7,  // destruction
};

// m_iError is used as the index, so the order has to follow the error enum; GetErrorText checks
// the range before it reads an entry.
const char* const entPosing::kErrorKeys[entPOSERR_COUNT] = {
    "POSINGERROR_NOTENOUGHGOLD",         "POSINGERROR_INVALIDTERRAINTYPE",     "POSINGERROR_SLOPETOOHIGH",
    "POSINGERROR_NOROOM",                "POSINGERROR_ROADSTOOFAR",            "POSINGERROR_RESOURCETOOFAR",
    "POSINGERROR_STANDINGTOOFAR",        "POSINGERROR_INVALIDPOSINGONSQUARE",  "POSINGERROR_DELTAALTITUDETOOHIGH",
    "POSINGERROR_BRIDGETOOHIGH",         "POSINGERROR_TOOMANYWORKERS",         "POSINGERROR_NOTENOUGHWORKERS",
    "POSINGERROR_FIELDSELFINTERSECTION", "POSINGERROR_TIGHTWALLANGLE",         "POSINGERROR_TROOPS",
    "POSINGERROR_FIEF",                  "POSINGERROR_BRIGAND",                "POSINGERROR_TERRITORYATSTART",
    "POSINGERROR_NEARBRIGANDCAMP",       "POSINGERROR_UNCONNECTEDROAD",        "POSINGERROR_BRIDGEMUSTCROSSWATER",
    "POSINGERROR_PLACEBRIDGEALONGRIVER", "POSINGERROR_NOROADINENEMYTERRITORY", "POSINGERROR_BRIDGETOOSHORT",
    "POSINGERROR_TERRITORYCELLBLOCKED",  "POSINGERROR_NOCIVILINENEMYTERRITORY", "POSINGERROR_INVALIDPOSINGDUMMYWATER",
    "POSINGERROR_NOACCESS",              "POSINGERROR_DRYTERRAINTYPE",         "POSINGERROR_ONLYATTACKHERE",
};
// clang-format on

void entPosing::PosingParams::SF_PosingParamsInit(krINI* ini) {
  *this = PosingParams();
  // The assignment above has already put the defaults back, so without an ini no value of an
  // earlier call survives.
  if (!ini) return;
  snapRoadPoint = ini->GetFloat(kSection, "Snap_Road_Point", 500.f);
  snapRoadSegment = ini->GetFloat(kSection, "Snap_Road_Segment", 300.f);
  roadLinearDistForCost = ini->GetFloat(kSection, "Road_Linear_Dist_For_Cost", 2000.f);
  bboxCollisionExt = ini->GetFloat(kSection, "BBox_Collision_Ext", 2400.f);
  bboxCollisionRoadExt = ini->GetFloat(kSection, "BBox_Collision_Road_Ext", 3200.f);
  bboxCollisionDoodadExt = ini->GetFloat(kSection, "BBox_Collision_Doodad_Ext", 800.f);
  terrainTypeBoxExt = ini->GetFloat(kSection, "Terrain_Type_BoxExt", 400.f);
  terrainLevelBoxExt = ini->GetFloat(kSection, "Terrain_Level_BoxExt", 600.f);
  terrainLevelLargeBoxExt = ini->GetFloat(kSection, "Terrain_Level_Large_BoxExt", 600.f);
  snapBuilding = ini->GetFloat(kSection, "Snap_Building", 800.f);
  nbSnapTestLocation = ini->GetInt(kSection, "Nb_Snap_Test_Location", 7);
  terrainLevelCost = ini->GetFloat(kSection, "Terrain_Level_Cost", 10.f);
  // The text comes back through GetCurrentValue and not as a result, so the read and the copy
  // below belong together.
  ini->GetString(kSection, "First_Road_Name", "Ground_Track");
  firstRoadName.Truncate(0);
  firstRoadName.AppendText(ini->GetCurrentValue().GetText());
  maxBridgeDelta = ini->GetFloat(kSection, "Max_Bridge_Delta", 400.f);
  levelSmoothStrength = ini->GetFloat(kSection, "Level_Smooth_Strength", 0.3f);
  levelSmoothStrengthBridge = ini->GetFloat(kSection, "Level_Smooth_Strength_Bridge", 0.5f);
  levelSmoothStrengthFord = ini->GetFloat(kSection, "Level_Smooth_Strength_Ford", 0.5f);
  // The ini gives degrees and the member holds radians: 20 becomes about 0.349.
  minWallAngle = ini->GetFloat(kSection, "Min_Wall_Angle", 20.f) * kDegreesToRadians;
  roadWidthCollision = ini->GetFloat(kSection, "Road_Width_Collision", 100.f);
  buildingCollisionTolerance = ini->GetFloat(kSection, "Building_Collision_Tolerance", 200.f);
  fieldCollisionTolerance = ini->GetFloat(kSection, "Field_Collision_Tolerance", 80.f);
}

entPosing::entPosing() : m_aPoints(kPointSlots), m_aSnaps(kPointSlots) {}

entPosing::~entPosing() {
  DeleteChainPreview();
  DeletePlacingEntity();
  if (m_pSnapAnchor) KR_DELETE(m_pSnapAnchor);
  // The instance pointer is cleared only when it still names this object, so another instance that
  // has taken its place stays registered.
  if (s_pInstance == this) s_pInstance = nullptr;
  wdEmptyServicesOf(this);
}

// ---------------------------------------------------------------------------
// Life

void entPosing::SF_PosingIgnite(krINI* ini) {
  // The global ini can be null as well; the parameters then keep their defaults and the preview
  // texture falls back to the name set above.
  krINI* source = ini ? ini : wdGlobalIni;
  m_params.SF_PosingParamsInit(source);
  if (source) {
    m_priceLifetime = source->GetFloat(kRenderSection, "Display_Cost_Time", 2.f);
    m_priceRise = source->GetFloat(kRenderSection, "Display_Max_Decal", 150.f);
    source->GetString(kRenderSection, "Posing_Texture", kPreviewTexture);
    m_render.Load(source->GetCurrentValue().GetText());
  } else {
    m_render.Load(kPreviewTexture);
  }
  FillTroopHooks(this);
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  // The handlers are static and cast the last argument back to entPosing, so it has to be this
  // object. BindActions ties the action names to mouse events when a placement starts.
  events->AddActionCallbackKind2(kActionDownLeft, OnDownLeftAction, this);
  events->AddActionCallbackKind2(kActionDoubleClickLeft, OnDoubleClickLeftAction, this);
  events->AddActionCallbackKind2(kActionUpLeft, OnUpLeftAction, this);
  events->AddActionCallbackKind2(kActionDownRight, OnDownRightAction, this);
  events->AddActionCallbackKind3(kActionDragLeft, OnDragLeftAction, this);
  events->AddActionCallbackKind2(kActionMouseMove, OnMouseMoveAction, this);
  events->AddActionCallbackKind2(kActionMouseMoveWithShift, OnMouseMoveWithShiftAction, this);
}

// Starts from the default bindings and lays the placement actions over them; StopPosing brings the
// defaults back. The move event is bound twice, told apart by the shift key, so that shift can
// turn an entity instead of moving it.
void entPosing::BindActions() {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  events->RestoreDefaultBindings();
  events->BindAction(kActionDownLeft, genEVT_CLICDOWNLEFT, genMOD_NONE);
  events->BindAction(kActionDoubleClickLeft, genEVT_DOUBLECLICLEFT, genMOD_NONE);
  events->BindAction(kActionUpLeft, genEVT_CLICUPLEFT, genMOD_NONE);
  events->BindAction(kActionDownRight, genEVT_CLICDOWNRIGHT, genMOD_NONE);
  events->BindAction(kActionDragLeft, genEVT_DRAGLEFT, genMOD_NONE);
  events->BindAction(kActionMouseMove, genEVT_MOVE, genMOD_NONE);
  events->BindAction(kActionMouseMoveWithShift, genEVT_MOVE, genMOD_SHIFT);
}

// Opens a placement of the given kind with no points and no prototype, so SetPosingPrototype has
// to follow for a kind that needs one. With free set, ComputeCost returns before it prices
// anything and Click neither charges nor records an expense. Points of an earlier placement stay
// in their slots but no longer count, since m_nPoints is 0.
void entPosing::StartPosing(i32 type, bool free) {
  m_iType = type;
  m_pPrototype = nullptr;
  m_bFree = free ? 1 : 0;
  m_nPoints = 0;
  m_bValid = 0;
  m_bWorkerCountBad = 0;
  m_bActive = 1;
  m_bMoved = 0;
  m_pEndPrototype = nullptr;
  m_vCursor = kmPnt3<float>(0.f, 0.f, 0.f);
  BindActions();
  const i32 kind = type >= 0 && type < entPOSE_KIND_COUNT ? kCursorKinds[type] : 0;
  Services().setCursorKind(kind);
  if (type == entPOSE_ROAD || type == entPOSE_BRIDGE) Services().setRoadConnectionDisplay(true);
}

// StartPosing has to come first, since the kind decides what happens with the prototype: entities,
// bridges, walls and fields refresh the road distance grid, the entity kinds get a preview entity,
// and bridges and walls get a chain preview.
bool entPosing::SetPosingPrototype(const proPrototype* prototype) {
  m_pPrototype = prototype;
  switch (m_iType) {
    case entPOSE_ENTITY:
    case entPOSE_BRIDGE:
    case entPOSE_WALL:
    case entPOSE_FIELD: {
      const entPrototypeData* data = DataOf(prototype);
      Services().refreshRoadDistanceGrid(data ? data->maxDistanceToRoads : -1.f);
      break;
    }
    default:
      break;
  }
  if (IsEntityType()) CreatePreviewEntity();
  if (m_iType == entPOSE_BRIDGE || m_iType == entPOSE_WALL) PrepareChainPreview();
  return true;
}

// These kinds carry one whole preview entity under the cursor instead of collecting points, and
// they are the ones that a move with shift turns.
bool entPosing::IsEntityType() const {
  return m_iType == entPOSE_ENTITY || m_iType == entPOSE_CAMP || m_iType == entPOSE_RESOURCE ||
         m_iType == entPOSE_ENEMY_GROUP || m_iType == entPOSE_DECOR;
}

bool entPosing::PickGround(i32 x, i32 y, kmPnt3<float>& out) {
  const tcTerrainController* terrain = GetTerrainController();
  const tcTerrainModule* ground = terrain ? terrain->GetTerrainModule() : nullptr;
  return ground && ground->PickFromScreen(x, y, out);
}

void entPosing::DeletePlacingEntity() {
  if (!m_pPlacingEntity) return;
  KR_DELETE(m_pPlacingEntity);
  m_pPlacingEntity = nullptr;
}

void entPosing::SetPlacingEntity(entBase* entity) {
  // This object owns the preview and deletes the old one before taking the new. Without this test,
  // passing the current entity again would delete it and then keep a pointer to it.
  if (entity == m_pPlacingEntity) return;
  DeletePlacingEntity();
  m_pPlacingEntity = entity;
}

void entPosing::SwapPreview(const proPrototype* prototype) {
  const sgGraphic* node = m_pPlacingEntity ? m_pPlacingEntity->GetSceneNode() : nullptr;
  if (!node || !DataOf(prototype)) return;
  // The matrix is copied because CreatePreviewEntity deletes the old entity first. The new preview
  // takes over the place and the turn, so changing the prototype does not move what the player
  // sees.
  const kmMatrix4 where = node->GetLocalMatrix();
  m_pPrototype = prototype;
  CreatePreviewEntity();
  if (m_pPlacingEntity) m_pPlacingEntity->SetLocalMatrix(where);
}

void entPosing::CreatePreviewEntity() {
  DeletePlacingEntity();
  const entPrototypeData* data = DataOf(m_pPrototype);
  if (!data) return;
  kmPnt3<float> ground(0.f, 0.f, 0.f);
  if (const genModuleEvent* events = genGeneralController::GetModuleEvent())
    m_pick(events->GetCursorX(), events->GetCursorY(), ground);
  kmMatrix4 matrix;
  matrix.SetTranslationMatrix(ground);
  entBase* entity = entCreateEntity(static_cast<u32>(data->classId));
  if (!entity) {
    KR_LOG(krLOG_WARNING, "[entPosing] no entity class %d for prototype <%s>", data->classId, data->name.GetText());
    return;
  }
  // The preview is marked as outside the world before it gets its prototype and graphic. It does
  // not become the placed object: PlaceEntity creates another entity and copies just the matrix
  // from this one.
  entity->SetInWorld(false);
  entity->SetPrototype(m_pPrototype, true);
  entity->RebuildGraphic();
  entity->SetLocalMatrix(matrix);
  if (secGraphModule* graph = GetSecGraphModule()) entity->SetSceneParent(graph->GetSceneRoot());
  m_pPlacingEntity = entity;
  if (m_iType != entPOSE_ENTITY) return;
  if (const char* map = InfluenceMapOf(*data)) {
    Services().showInfluenceMap(map);
  } else {
    Services().hideInfluenceMap();
  }
}

const char* entPosing::InfluenceMapOf(const entPrototypeData& data) {
  const simTransmitter* transmitter = data.transmitter;
  if (!transmitter || data.influenceType == proINFLUENCE_NONE) return nullptr;
  // The first map, in this order, whose emission the transmitter sets.
  static constexpr struct {
    const char* map;
    u8 simTransmitter::*emits;
  } kMaps[] = {{"MAP_WATER", &simTransmitter::m_bEmitsWater},
               {"MAP_HEALTH", &simTransmitter::m_bEmitsHealth},
               {"MAP_FAITH", &simTransmitter::m_bEmitsFaith},
               {"MAP_DEFENSIVE_FEELING", &simTransmitter::m_bEmitsSafety},
               {"MAP_LEISURE", &simTransmitter::m_bEmitsLeisure}};
  // A transmitter that emits both health and faith shows MAP_HEALTH, since the first hit ends the
  // search.
  for (const auto& entry : kMaps)
    if (transmitter->*entry.emits) return entry.map;
  return nullptr;
}

void entPosing::StopPosing(bool force, bool refreshPanel) {
  // While the panel holds a prototype only a forced stop goes through; other callers have to
  // release the prototype first or nothing ends.
  if (!force && Services().panelHoldsPrototype()) return;
  m_work.chainPoints.clear();
  DeleteChainPreview();
  TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  if (troops) troops->DropPreview();
  ResetWork();
  for (PosingSnap& snap : m_aSnaps) ResetSnap(snap);
  // The kind is still needed here, both to tell whether a placement was running and to switch off
  // the road display that StartPosing turned on for roads and bridges, so it is cleared further
  // down.
  if (m_iType != entPOSE_NONE) {
    Services().releasePanelButtons();
    if (refreshPanel) simCityServices::Get().refreshConstructionPanel();
    if (m_iType == entPOSE_ROAD || m_iType == entPOSE_BRIDGE) {
      Services().refreshRoadConnections();
      Services().setRoadConnectionDisplay(false);
    }
  }
  m_work.orderFlag = nullptr;
  m_bActive = 0;
  m_bRotating = 0;
  m_iType = entPOSE_NONE;
  if (m_pSnapAnchor) m_pSnapAnchor->Hide();
  if (troops) troops->EndPlacement(false);
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  DeletePlacingEntity();
  Services().hideInfluenceMap();
  Services().setCursorKind(0);
}

// Tells whether a click can already complete something. Kinds placed with one click are ready at
// once. Bridge, wall and ford need a first point too, but Click stores it in their own branch, so
// they also answer 1 here. The remaining kinds, such as road, square and field, are ready once a
// first point is stored.
i32 entPosing::IsReady() const {
  switch (m_iType) {
    case entPOSE_ENTITY:
    case entPOSE_BRIDGE:
    case entPOSE_WALL:
    case entPOSE_TROOP_ORDER:
    case entPOSE_CAMP:
    case entPOSE_RESOURCE:
    case entPOSE_ENEMY_GROUP:
    case entPOSE_DECOR:
    case entPOSE_FORD:
    case entPOSE_DESTRUCTION:
      return 1;
    default:
      return m_nPoints > 0 ? 1 : 0;
  }
}

// A forest lives while the manager lists it: the selections of forests
// gone since the test are dropped unread.
static bool ForestStillListed(const entBase* forest) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return false;
  const auto& forests = manager->GetList(entLIST_FORESTS);
  return std::find(forests.begin(), forests.end(), forest) != forests.end();
}

void entPosing::ClearTreeSelections() {
  // The two lists run side by side: forest k vouches for selection k. The selection may be read
  // only after its forest has been found, so the test has to come before the access.
  for (size_t k = 0; k < m_work.treesToRemove.size() && k < m_work.treeForests.size(); ++k)
    if (ForestStillListed(m_work.treeForests[k])) m_work.treesToRemove[k]->m_indices.clear();
  m_work.treesToRemove.clear();
  m_work.treeForests.clear();
}

// Click calls this once the placement has gone through and uses up the selections of the last
// check. Emptying both lists afterwards keeps the next ResetWork from visiting the same selections
// again.
void entPosing::RemoveTreesToClear() {
  for (size_t k = 0; k < m_work.treesToRemove.size() && k < m_work.treeForests.size(); ++k) {
    if (!ForestStillListed(m_work.treeForests[k])) continue;
    entForestModule::RemoveSelectedTrees(*m_work.treesToRemove[k]);
  }
  m_work.treesToRemove.clear();
  m_work.treeForests.clear();
}

// Clears what the check of one cursor position gathers, first emptying the tree selections in
// their forests. It leaves squareCells, fieldClosed and the road link alone: UpdatePlacement sets
// them just before CheckPlacement calls this, so clearing them here would lose the snapping of the
// same move.
void entPosing::ResetWork() {
  ClearTreeSelections();
  m_work.cost = 0.f;
  m_work.costTextPos = kmPnt3<float>(0.f, 0.f, 0.f);
  m_work.extraCosts1.clear();
  m_work.extraCosts2.clear();
  m_work.chainCount = 0;
  m_work.linkedHouse = nullptr;
  m_work.linkedResource = nullptr;
  m_work.testWord = nullptr;
  m_work.roadSegments.clear();
  m_work.entitiesToDestroy.clear();
  m_work.testPoints.clear();
  m_work.gateIndices.clear();
  m_work.destroyTarget = nullptr;
  m_work.fieldArea = 0.f;
  m_work.fieldWorkers = 0.f;
  m_work.soilRatio = 0.f;
}

void entPosing::ResetSnap(PosingSnap& snap) { snap = PosingSnap(); }

void entPosing::CreateSnapAnchor() {
  const proPrototype* prototype = entFindPrototype(kSnapAnchorName);
  // A missing prototype is only logged. The anchor is still created, without a graphic, so the
  // code that moves and shows it needs no case of its own.
  if (!prototype) KR_LOG(krLOG_TRACE, "Unable to find prototype <%s>", kSnapAnchorName);
  if (m_pSnapAnchor) KR_DELETE(m_pSnapAnchor);
  m_pSnapAnchor = KR_NEW(krMEMCAT_DEFAULT, entBase);
  if (!m_pSnapAnchor) return;
  m_pSnapAnchor->SetInWorld(false);
  m_pSnapAnchor->SetDetached(true);
  if (prototype) {
    m_pSnapAnchor->SetPrototype(prototype, true);
    m_pSnapAnchor->RebuildGraphic();
  }
  m_pSnapAnchor->Hide();
}

void entPosing::LoadRenderFonts(krINI* ini) {
  struct FontKey {
    const char* key;
    const char* fallback;
    plfPlacementFont font;
  };
  static constexpr FontKey kFonts[] = {{"FontName", "Comic_Sans_MS_Gras_22.fnt", plfFONT_TEXT},
                                       {"LargeFontName", "Comic_Sans_MS_Gras_26.fnt", plfFONT_LARGE}};
  krINI* source = ini ? ini : wdGlobalIni;
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  koFontList* fonts = widgets ? widgets->GetFontList() : nullptr;
  // Each font goes from a name in the ini, or the fallback, to a path in the virtual table and
  // then to an index in the font list. When a step fails the font stays null and is set all the
  // same, so no font of an earlier call remains in use.
  for (const FontKey& entry : kFonts) {
    krString name(entry.fallback);
    if (source) {
      source->GetString(kRenderSection, entry.key, entry.fallback);
      name = source->GetCurrentValue();
    }
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
    kgFontDx* font = nullptr;
    if (!path)
      KR_LOG(krLOG_FAILED, "Can't find posing Font");
    else if (fonts)
      font = fonts->GetFont(fonts->GetFontIndex(path->GetText(), koFontList::kGlyphTextureSize));
    SetPlacementFont(entry.font, font);
  }
}

void entPosing::ReleaseObjects() {
  SetPlacementFont(plfFONT_TEXT, nullptr);
  SetPlacementFont(plfFONT_LARGE, nullptr);
  if (m_pSnapAnchor) KR_DELETE(m_pSnapAnchor);
  // The object lives on after this call, and Suspend, Resume and the cursor update test this
  // pointer before using it.
  m_pSnapAnchor = nullptr;
  m_work.chainPoints.clear();
  DeleteChainPreview();
  DeletePlacingEntity();
  m_render.Release();
}

// Ends the placement whatever its state. The open question is forgotten by clearing its flag,
// without which the mouse handlers would go on ignoring input. The snap anchor leaves the scene
// but is not deleted.
void entPosing::Reset() {
  Services().releasePanelPrototype();
  m_bWaitAnswer = 0;
  StopPosing(true, true);
  if (m_pSnapAnchor) m_pSnapAnchor->SetSceneParent(nullptr);
}

void entPosing::Suspend() {
  // UpdatePlacement heeds this flag and leaves the anchor hidden if the cursor snaps in the
  // meantime.
  m_bSuspended = 1;
  if (m_pSnapAnchor) m_pSnapAnchor->Hide();
  if (m_pPlacingEntity) m_pPlacingEntity->Hide();
}

void entPosing::Resume() {
  m_bSuspended = 0;
  // The anchor comes back only if the slot of the next point is snapped. With the slots full
  // m_nPoints equals kPointSlots, one past the end, so slot 0 is asked instead.
  if (m_pSnapAnchor && m_aSnaps[m_nPoints < kPointSlots ? m_nPoints : 0].active) m_pSnapAnchor->Show();
  if (m_pPlacingEntity) m_pPlacingEntity->Show();
}

void entPosing::GetErrorText(krStringBasic<unsigned short>& out) const {
  // For an error outside the table the text passed in stays as it is.
  if (m_iError < 0 || m_iError >= entPOSERR_COUNT) return;
  out.Truncate(0);
  Services().lookupText(kErrorKeys[m_iError], out);
}

// ---------------------------------------------------------------------------
// Input

void entPosing::OnDownLeftAction(const genEventArgs& args, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  // While the yes/no question is open the mouse is ignored. A move in between would run the check
  // again and a second click could commit before the first one is answered. The other handlers
  // keep the same rule.
  if (self->m_bWaitAnswer || !args.position) return;
  self->Click(args.position, false);
}

void entPosing::OnDoubleClickLeftAction(const genEventArgs& args, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  if (self->m_bWaitAnswer || !args.position) return;
  self->DoubleClickLeft(args.position);
}

// The release does nothing, as placing happens on the press.
void entPosing::OnUpLeftAction(const genEventArgs&, void*) {}

void entPosing::OnDownRightAction(const genEventArgs&, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  if (self->m_bWaitAnswer) return;
  self->CancelStep();
}

void entPosing::OnDragLeftAction(const genEventArgs& args, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  if (self->m_bWaitAnswer || !args.position) return;
  self->DragLeft(args.position);
}

void entPosing::OnMouseMoveAction(const genEventArgs& args, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  if (self->m_bWaitAnswer || !args.position) return;
  self->UpdateCursor(args.position, false);
}

void entPosing::OnMouseMoveWithShiftAction(const genEventArgs& args, void* object) {
  entPosing* self = static_cast<entPosing*>(object);
  if (self->m_bWaitAnswer || !args.position) return;
  // For kinds without a preview entity, shift makes no difference and the cursor moves as usual.
  self->UpdateCursor(args.position, self->IsEntityType());
}

bool entPosing::MapContains(const kmPnt3<float>& p) const {
  // The test for finite values is needed because a NaN would get through the comparisons, both
  // here and in the last line.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0.f || p.y < 0.f) return false;
  const tcTerrainController* terrain = GetTerrainController();
  if (!terrain) return true;
  const f32 c = terrain->GetSize().CellSize;
  const f32 columns = static_cast<f32>(terrain->GetSize().Width);
  const f32 rows = static_cast<f32>(terrain->GetSize().Height);
  // The last column and row of cells are left out: with 100 columns of size 10, x up to 990 is on
  // the map and 995 is not.
  return !(p.x > columns * c - c || p.y > rows * c - c);
}

// Puts the mouse pointer back over the preview, which kept its place while sideways motion was
// turning it. The projection gives fractions of the screen, so 0.5 on a back buffer 1920 wide
// becomes pixel 960; that is a position in the window, which ClientToScreen converts for
// SetCursorPos.
void entPosing::MovePointerOntoEntity() {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  sgGraphic* node = m_pPlacingEntity ? m_pPlacingEntity->GetSceneNode() : nullptr;
  if (!camera || !node || !g_pEngine) return;
  const D3DSURFACE_DESC& screen = g_pEngine->GetBackBufferDesc();
  kmPnt3<float> at, projected;
  node->GetLocalPosition(&at);
  camera->GetEngineCamera().ProjectToScreen(at, projected);
  POINT pointer{static_cast<LONG>(std::lround(projected.x * static_cast<f32>(screen.Width))),
                static_cast<LONG>(std::lround(projected.y * static_cast<f32>(screen.Height)))};
  if (!ClientToScreen(g_pEngine->GetWindow(), &pointer)) return;
  SetCursorPos(pointer.x, pointer.y);
}

// Brings the placement up to date with one mouse position; moves call it, and so does Click before
// it commits. The spot counts as invalid from the start, so an early return leaves nothing that
// could be placed. Otherwise the cursor is found on the terrain, UpdatePlacement snaps it,
// CheckPlacement judges the snapped result and ComputeCost prices what the check gathered. Each
// step reads what the one before has left.
void entPosing::UpdateCursor(const i32 point[2], bool rotate) {
  m_bValid = 0;
  m_bWorkerCountBad = 0;
  if (m_nPoints < kPointSlots) m_aSnaps[m_nPoints].active = 0;
  if (m_pSnapAnchor) m_pSnapAnchor->Hide();
  m_bMoved = 1;
  f32 angle = 0.f;
  // The first move has no earlier position to compare with and counts as no motion, so it cannot
  // start with a sudden turn.
  const i32 dx = m_bHasLastMouse ? point[0] - m_lastMouseX : 0;
  m_lastMouseX = point[0];
  m_bHasLastMouse = 1;
  if (rotate) {
    if (!m_bOnTerrain) return;
    m_bRotating = 1;
    angle = static_cast<f32>(dx) * kRotationPerPixel;
  } else {
    if (m_bRotating && m_pPlacingEntity) MovePointerOntoEntity();
    m_bRotating = 0;
    kmPnt3<float> position;
    // Set during a double click on a field: the cursor goes exactly to the first corner instead of
    // the spot under the mouse, so that the outline can close there.
    if (m_bUseFirstPoint) {
      position = m_aPoints[0];
      m_bOnTerrain = 1;
    } else {
      m_bOnTerrain = m_pick(point[0], point[1], position) ? 1 : 0;
      if (!m_bOnTerrain) return;
    }
    if (!MapContains(position)) {
      m_bOnTerrain = 0;
      return;
    }
    m_vCursor = position;
    if (const tcTerrainController* terrain = GetTerrainController()) {
      m_vCursor.z = terrain->GetHeight(position.x, position.y);
      // Over water the cursor lies on the surface and not on the ground below it.
      m_vCursor.z = std::max(m_vCursor.z, terrain->GetWaterLevel());
    }
  }
  // The first point is still missing, so there is nothing to check or price. The spot is valid as
  // it stands, which lets Click store it.
  if (!IsReady()) {
    UpdatePlacement(angle);
    m_bValid = 1;
    return;
  }
  UpdatePlacement(angle);
  CheckPlacement();
  // The price is worked out even for a refused spot, and a lack of gold then replaces the error
  // that the check has left.
  if (!ComputeCost()) {
    m_bValid = 0;
    m_iError = entPOSERR_NOTENOUGHGOLD;
  }
}

// Moves the cursor or the preview to where the object would really go. The snap slot of the next
// point and the closed mark of a field are cleared first, since they describe the previous mouse
// position and the snapping below sets them anew.
void entPosing::UpdatePlacement(f32 angle) {
  if (m_nPoints < kPointSlots) ResetSnap(m_aSnaps[m_nPoints]);
  m_work.fieldClosed = 0;
  switch (m_iType) {
    case entPOSE_SQUARE: {
      if (m_nPoints == 0) break;
      const f32 g = GetHalfRoadWidth() * 2.f * std::sqrt(2.f);
      const kmPnt3<float>& first = m_aPoints[0];
      f32 dx = m_vCursor.x - first.x, dy = m_vCursor.y - first.y;
      f32 w = std::sqrt(dx * dx + dy * dy);
      if (w >= 0.01f) {
        dx /= w;
        dy /= w;
      } else {
        // A cursor on the first point gives no direction; the x axis stands in and the division by
        // a length near 0 is avoided.
        dx = 1.f, dy = 0.f, w = 1.f;
      }
      // Limiting the quotient to 5 before the cast keeps a huge distance from overflowing the
      // integer. With a road width of 100, g is about 141.4: a distance of 500 gives 3.5, so 3
      // cells, and the cursor moves to about 424 from the first point. The line below keeps the
      // result within 2 to 4.
      u32 n = g > 0.f ? static_cast<u32>(std::min(w / g, 5.f)) : 2;
      n = std::clamp<u32>(n, 2, 4);
      m_work.squareCells = n;
      m_vCursor.x = first.x + static_cast<f32>(n) * g * dx;
      m_vCursor.y = first.y + static_cast<f32>(n) * g * dy;
      m_vCursor.z = TerrainHeightAt(m_vCursor.x, m_vCursor.y);
      break;
    }
    case entPOSE_ENTITY:
    case entPOSE_CAMP:
    case entPOSE_RESOURCE:
    case entPOSE_ENEMY_GROUP:
    case entPOSE_DECOR: {
      entBase* entity = m_pPlacingEntity;
      sgGraphic* node = entity ? entity->GetSceneNode() : nullptr;
      if (!node) break;
      if (angle != 0.f) {
        kmMatrix4 turn;
        turn.SetRotationZ(angle);
        kmMatrix4 turned;
        turned.SetProduct(node->GetLocalMatrix(), turn);
        entity->SetLocalMatrix(turned);
      }
      // Set after the turn, so the cursor decides the position whatever the product did to the
      // translation.
      entity->SetLocalPosition(m_vCursor);
      // The road found for the previous position must not stay linked when the new one lies near
      // no road.
      m_work.roadLink = nullptr;
      m_work.roadLinkKind = PosingWork::kNoRoad;
      if (entity->IsKindOf(entCLASS_BUILDING)) {
        SnapToRoadside(true);
      } else if (entity->IsKindOf(entCLASS_FIXED_FIELD)) {
        SnapToRoadside(false);
      } else if (entity->IsKindOf(entCLASS_TOWER)) {
        SnapTower();
      }
      break;
    }
    case entPOSE_FIELD:
      if (m_nPoints < kPointSlots) SnapFieldPoint();
      break;
    case entPOSE_POLYGON:
      if (m_nPoints < kPointSlots) SnapPolygonPoint();
      break;
    case entPOSE_WALL:
      if (m_nPoints < kPointSlots) SnapWall();
      break;
    case entPOSE_BRIDGE:
      if (m_nPoints < kPointSlots) SnapBridge();
      break;
    case entPOSE_ROAD:
      if (m_nPoints < kPointSlots) SnapRoad();
      break;
    case entPOSE_BORDER:
      if (m_nPoints < kPointSlots) SnapBorder();
      break;
    case entPOSE_TROOP_ORDER:
      SnapTroopOrder();
      break;
    default:
      break;
  }
  // The snapping above may have filled the slot that was cleared at the start; the anchor then
  // marks the snapped point.
  if (m_nPoints < kPointSlots && m_aSnaps[m_nPoints].active && m_pSnapAnchor) {
    kmMatrix4 at;
    at.SetTranslationMatrix(m_aSnaps[m_nPoints].point);
    m_pSnapAnchor->SetLocalMatrix(at);
    if (!m_bSuspended) m_pSnapAnchor->Show();
  }
}

// Judges the current spot. Most kinds hand over to a check of their own, which sets the validity,
// and return. Those that leave the switch with break, the polygon and kinds without a case, reach
// the last line and are valid anywhere on the map.
void entPosing::CheckPlacement() {
  m_bValid = 0;
  m_bWorkerCountBad = 0;
  // Without this, objects and trees found at an earlier mouse position would still be listed and
  // Click would remove them.
  ResetWork();
  m_fChainLength = 0.f;
  if (!IsCursorOnMap()) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  switch (m_iType) {
    case entPOSE_ENTITY:
      CheckEntity();
      return;
    case entPOSE_SQUARE:
      CheckSquare();
      return;
    case entPOSE_CAMP:
    case entPOSE_DECOR:
      CheckPlacedEntity();
      return;
    case entPOSE_RESOURCE:
      CheckResource();
      return;
    case entPOSE_BORDER:
      CheckBorder();
      return;
    case entPOSE_ENEMY_GROUP:
      CheckEnemyGroup();
      return;
    case entPOSE_FORD:
      CheckFord();
      return;
    case entPOSE_ROAD:
      CheckRoad();
      return;
    case entPOSE_BRIDGE:
      CheckBridge();
      return;
    case entPOSE_WALL:
      CheckWall();
      return;
    case entPOSE_FIELD:
      CheckField();
      return;
    case entPOSE_DESTRUCTION:
      CheckRoadRemoval();
      return;
    case entPOSE_TROOP_ORDER:
      CheckTroopOrder();
      return;
    case entPOSE_POLYGON:
      BuildFieldPolygon();
      break;
    default:
      break;
  }
  m_bValid = 1;
}

void entPosing::CheckResource() {
  m_iError = entPOSERR_NONE;
  const entResourceModule* resources = entResourceModule::GetInstance();
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const sgGraphic* node = m_pPlacingEntity ? m_pPlacingEntity->GetSceneNode() : nullptr;
  // Without a preview node the spot is invalid. With one, but without the resource module or
  // prototype data, it stays valid without a test for room.
  m_bValid = node != nullptr;
  if (!node || !resources || !data) return;
  kmPnt3<float> at;
  node->GetLocalMatrix().GetTranslation(&at);
  // Kind 0 (fishing) wants water all around; the others skip that test.
  if (!resources->IsPlaceFree(at, data->resourceRange, data->resourceType != entRESOURCE_FISHING)) {
    m_bValid = 0;
    m_iError = entPOSERR_NOROOM;
  }
}

void entPosing::PlaceFieldPolygon() {
  simSurfaceLayer* layer = simSurfaceModule::FindLayer(m_pPrototype);
  if (!layer) {
    KR_LOG(krLOG_FAILED, "a field is drawn whose prototype has no field layer; none is made");
    return;
  }
  kmPolygonContour polygon;
  for (u32 k = 0; k < m_nPoints; ++k) polygon.push_back(kmPnt2<float>(m_aPoints[k].x, m_aPoints[k].y));
  if (polygon.size() < 3) return;
  // The contour has to be closed by repeating its first corner, so three points make a contour of
  // four entries. The size is tested before this, on the real corners.
  polygon.push_back(polygon[0]);
  layer->CreateArea(polygon, m_pPrototype, true);
}

void entPosing::DoubleClickLeft(const i32 point[2]) {
  if (m_iType != entPOSE_FIELD || m_nPoints < 2) return;
  // The flag holds for this one click only. If the click opens the yes/no question, Click has
  // already copied the flag for the replay, because it is cleared here before the answer arrives.
  m_bUseFirstPoint = 1;
  Click(point, false);
  m_bUseFirstPoint = 0;
}

void entPosing::DragLeft(const i32 point[2]) {
  // Holding the button while moving removes one road after another; for other kinds a drag does
  // nothing.
  if (m_iType == entPOSE_DESTRUCTION) Click(point, false);
}

void entPosing::CancelStep() {
  switch (m_iType) {
    case entPOSE_ROAD:
    case entPOSE_SQUARE:
    case entPOSE_BRIDGE:
    case entPOSE_WALL:
    case entPOSE_BORDER:
    case entPOSE_FORD:
      HideChainPreview();
      // The first cancel gives up just the started line and keeps the kind active; a second one,
      // with no point left, ends the placement. A field is not among these cases, so one cancel
      // drops its whole outline.
      if (m_nPoints > 0) {
        m_nPoints = 0;
        ResetWork();
        return;
      }
      break;
    default:
      break;
  }
  // The troops under the mouse go back and end the order placement.
  if (m_iType == entPOSE_TROOP_ORDER)
    if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->EndPlacement(true);
  // Not forced, so the placement stays open while the panel holds a prototype.
  if (m_bActive) StopPosing(false, true);
}

void entPosing::PosingAnswerYes() {
  // The question calls back without an object, so the answer goes through the instance pointer.
  // The destructor clears it, and an answer that comes later does nothing.
  if (s_pInstance) s_pInstance->OnAnswerYes();
}

void entPosing::PosingAnswerNo() {
  if (s_pInstance) s_pInstance->OnAnswerNo();
}

void entPosing::OnAnswerYes() {
  m_bWaitAnswer = 0;
  // The stored click is replayed as confirmed, so the question is not asked twice, but the spot is
  // checked and priced again and may be refused by now. A click that was to close a field at its
  // first corner gets its flag back for the replay, and both flags are cleared afterwards.
  if (m_bReplayUseFirstPoint) m_bUseFirstPoint = 1;
  Click(m_ptPendingClick, true);
  m_bReplayUseFirstPoint = 0;
  m_bUseFirstPoint = 0;
}

void entPosing::OnAnswerNo() {
  m_bWaitAnswer = 0;
  m_bReplayUseFirstPoint = 0;
}

// ---------------------------------------------------------------------------
// Area queries

u32 entPosing::CollectInBox(const f32 box[4], EntityList& out) {
  out.clear();
  const proDoodadModule* doodads = proDoodadModule::GetInstance();
  if (!doodads) return 0;
  // The doodad grid files every scene object of the world in the quad under
  // it: only the quads the box touches are read, and of their objects those
  // standing in the box are kept, one entry per object. Every filed object
  // counts, not only those its quad's groups list: a building whose meshes
  // no group could load still stands in the way.
  static std::vector<proDoodadQuad*> quads;
  // Static, so the lists keep their memory between calls, which come with each mouse move. It also
  // means that the function must not run twice at the same time.
  static std::vector<sgNode*> objects;
  const f32 area[6] = {box[0], box[1], 0.f, box[2], box[3], 0.f};
  doodads->CollectQuads(quads, area);
  objects.clear();
  for (const proDoodadQuad* quad : quads) quad->CollectFiledInBox(objects, box);
  for (const sgNode* object : objects) {
    entBase* entity = GetNodeEntity(object);
    if (entity && !entity->IsRemoved()) out.push_back(entity);
  }
  // This is the number of quads read and not the number of entities found.
  return static_cast<u32>(quads.size());
}

// Sorts what stands in the box into the lists that the checks need, adding to them without
// clearing. The order of the tests matters: a tower is also a wall, so it is told apart inside the
// wall case and counts as solid, while other wall pieces are represented by the defence they
// belong to. Squares, forests and soldiers enter no list.
u32 entPosing::CollectNeighbours(const f32 box[4], EntityList& solids, EntityList& fields, EntityList& groups,
                                 EntityList& wallDefenses, EntityList& resources) const {
  static EntityList found;
  const u32 quads = CollectInBox(box, found);
  // Several pieces of one wall lead to the same defence, which must be listed a single time;
  // fields and groups are guarded in the same way.
  const auto once = [](EntityList& list, entBase* entity) {
    if (std::find(list.begin(), list.end(), entity) == list.end()) list.push_back(entity);
  };
  for (entBase* e : found) {
    if (e->IsKindOf(entCLASS_BUILDING)) {
      solids.push_back(e);
    } else if (e->IsKindOf(entCLASS_FIELD)) {
      once(fields, e);
    } else if (e->IsKindOf(entCLASS_GROUP)) {
      once(groups, e);
    } else if (e->IsKindOf(entCLASS_WALL)) {
      if (e->IsKindOf(entCLASS_TOWER)) {
        solids.push_back(e);
      } else if (entBase* defence = static_cast<entWall*>(e)->GetWallDefense()) {
        once(wallDefenses, defence);
      }
    } else if (e->IsKindOf(entCLASS_RESOURCE)) {
      const entPrototypeData* data = e->GetPrototypeData();
      if (!data || !data->flyingResource) resources.push_back(e);
    } else if (e->IsKindOf(entCLASS_SQUARE) || e->IsKindOf(entCLASS_FOREST) || e->IsKindOf(entCLASS_SOLDIER)) {
      continue;
    } else if (!e->IsKindOf(entCLASS_ENEMY_CAMP) || IsActiveCamp(static_cast<const entEnemyCamp&>(*e))) {
      // What fits no case above counts as solid; an enemy camp gets here only while it is active.
      solids.push_back(e);
    }
  }
  return quads;
}

// Adds to the list without clearing it, unlike CollectInBox, so a caller that wants this box alone
// has to pass an empty list.
void entPosing::CollectBuildings(const f32 box[4], EntityList& out) const {
  static EntityList found;
  CollectInBox(box, found);
  for (entBase* e : found)
    if (e->IsKindOf(entCLASS_BUILDING)) out.push_back(e);
}

void entPosing::CollectWallDefenses(const f32 box[4], EntityList& out) const {
  static EntityList found;
  CollectInBox(box, found);
  for (entBase* e : found) {
    // Towers are passed over although they are walls; the other pieces stand for their defence,
    // which is listed once.
    if (!e->IsKindOf(entCLASS_WALL) || e->IsKindOf(entCLASS_TOWER)) continue;
    entBase* defence = static_cast<entWall*>(e)->GetWallDefense();
    if (defence && std::find(out.begin(), out.end(), defence) == out.end()) out.push_back(defence);
  }
}

void entPosing::CollectTrainingCamps(const f32 box[4], EntityList& out) const {
  static EntityList found;
  CollectInBox(box, found);
  for (entBase* e : found)
    if (e->IsKindOf(entCLASS_TRAINING_CAMP)) out.push_back(e);
}

void entPosing::CollectWaitingTowers(const f32 box[4], EntityList& out) const {
  static EntityList found;
  CollectInBox(box, found);
  for (entBase* e : found) {
    const entPrototypeData* data = e->GetPrototypeData();
    if (e->IsKindOf(entCLASS_TOWER) && !e->IsDetached() && data && data->waitingTower) out.push_back(e);
  }
}

// ---------------------------------------------------------------------------
// Price and commit

f32 entPosing::GetFirstRoadCost() const {
  // A road name that matches no prototype gives a price of 0, and road pieces priced with it then
  // cost nothing.
  const entPrototypeData* road = DataOf(entFindPrototype(m_params.firstRoadName.GetText()));
  return road ? road->constructionCost : 0.f;
}

f32 entPosing::GetHalfRoadWidth() const { return Services().roadWidth() * 0.5f; }

// Adds up the price in m_work.cost, sets where its text is shown and answers whether the city can
// pay. It works on the findings of the last CheckPlacement, so that has to run first. In the sums,
// u is the price of one unit of the prototype and r the price of one stretch of road; r differs
// from u for entities and for a bridge without a first point, whose road pieces cost what the
// first road costs.
bool entPosing::ComputeCost() {
  if ((!m_pPrototype && m_iType != entPOSE_DESTRUCTION) || m_bFree) return true;
  PosingWork& w = m_work;
  w.cost = 0.f;
  // Placements cost at least 1 gold; removing roads has no such minimum, and the wall case below
  // switches it off too.
  bool minimum = m_iType != entPOSE_DESTRUCTION;
  const entPrototypeData* data = DataOf(m_pPrototype);
  const f32 u = data ? data->constructionCost : 0.f;
  f32 r = u;
  bool raise = false;
  switch (m_iType) {
    case entPOSE_ROAD:
      if (!w.roadSegments.empty()) w.costTextPos = w.roadSegments.back().to;
      raise = true;
      break;
    case entPOSE_SQUARE:
      if (m_nPoints > 0) {
        // The price grows with the number of cells: 3 cells a side at 5 each cost 45.
        w.cost = static_cast<f32>(w.squareCells * w.squareCells) * u;
        w.costTextPos = Middle(m_aPoints[0], m_vCursor);
        w.costTextPos.z = TerrainHeightAt(w.costTextPos.x, w.costTextPos.y);
      }
      raise = true;
      break;
    case entPOSE_ENTITY: {
      r = GetFirstRoadCost();
      w.cost = u;
      if (data && data->posingType == entPOSING_FLATTEN) {
        const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
        // Levelling is priced over the same grown footprint that Click levels later, so both have
        // to use FlattenedFootprint.
        if (terrain) w.cost += FlattenedFootprint(*data).GetLevelingCost(m_params.terrainLevelCost, -1.f, *terrain);
      }
      if (!m_pPlacingEntity) return false;
      kmPnt3<float> at;
      if (const sgGraphic* node = m_pPlacingEntity->GetSceneNode()) node->GetLocalMatrix().GetTranslation(&at);
      w.costTextPos = kmPnt3<float>(at.x, at.y, at.z + kEntityCostTextRise);
      break;
    }
    case entPOSE_BRIDGE: {
      if (m_nPoints > 0) {
        const f32 element = entBuilder::ElementLength(m_pPrototype);
        const f32 d = Distance2D(m_aPoints[0], m_vCursor);
        // Rounds the distance to whole pieces: 1900 with pieces of 400 is 4.75, so 5 pieces, two
        // of them ends. The next line limits the number before the cast, and an element length of
        // 0 or a distance that is not finite counts as one piece.
        const f32 units = element > 0.f && std::isfinite(d) ? std::floor(d / element + 0.5f) : 1.f;
        const u32 n = static_cast<u32>(std::clamp(units, 1.f, static_cast<f32>(kMaxChainElements)));
        // A bridge without its end prototype prices its ends as its pieces.
        const entPrototypeData* ends = DataOf(m_pEndPrototype);
        for (u32 i = 0; i < n; ++i) w.cost += (i == 0 || i + 1 == n) ? (ends ? ends->constructionCost : u) : u;
        w.costTextPos = Middle(m_aPoints[0], m_vCursor);
      } else {
        r = GetFirstRoadCost();
        w.costTextPos = m_vCursor;
      }
      raise = true;
      break;
    }
    case entPOSE_WALL: {
      minimum = false;
      const bool extended = m_nPoints > 0 && (std::fabs(m_vCursor.x - m_aPoints[0].x) > kWallExtendDelta ||
                                              std::fabs(m_vCursor.y - m_aPoints[0].y) > kWallExtendDelta);
      w.costTextPos = m_nPoints > 0 ? Middle(m_aPoints[0], m_vCursor) : m_vCursor;
      w.costTextPos.z += kCostTextRise;
      if (const entPrototypeData* ends = DataOf(m_pEndPrototype)) {
        // An extended wall has an end at the first point and one at the cursor, described by snap
        // slots 0 and 1. Before that there is a single end under the cursor.
        const u32 endCount = extended ? 2 : 1;
        for (u32 i = 0; i < endCount; ++i) {
          const PosingSnap& snap = m_aSnaps[i];
          // An end snapped onto an existing tower needs no new one and is free. With ends at 50
          // and 4 pieces at 10, a wall that starts on a tower costs 50 + 40 = 90; with no first
          // point yet, a snapped end costs 0.
          const bool onTower = snap.active && snap.entity && snap.entity->IsKindOf(entCLASS_TOWER);
          if (!onTower) w.cost += ends->constructionCost;
        }
      }
      if (extended) w.cost += static_cast<f32>(w.chainCount) * u;
      break;
    }
    case entPOSE_FIELD:
      w.cost = u * w.fieldArea;
      raise = true;
      break;
    case entPOSE_DESTRUCTION:
      raise = true;
      break;
    default:
      break;
  }
  if (raise) w.costTextPos.z += kCostTextRise;
  // Rounding and the minimum apply to the main price only; extra costs and roads are added
  // afterwards. A main price of 0.3 rounds to 0 and is raised to 1, and an extra of 20 then makes
  // 21.
  w.cost = std::floor(w.cost + 0.5f);
  if (minimum && w.cost < 1.f) w.cost = 1.f;
  for (const PosingExtraCost& extra : w.extraCosts2) w.cost += extra.amount;
  for (const PosingExtraCost& extra : w.extraCosts1) w.cost += extra.amount;
  if (m_params.roadLinearDistForCost > 0.f) {
    // Road is priced by length: at 10 per 2000 units, a segment of 1000 adds 5.
    for (const PosingWork::RoadSegment& segment : w.roadSegments)
      w.cost += Distance2D(segment.from, segment.to) * r / m_params.roadLinearDistForCost;
  }
  return simCity::CanAfford(w.cost);
}

entBase* entPosingCommitPreview() {
  entPosing* posing = entPosing::GetInstance();
  return posing ? posing->PlaceEntity() : nullptr;
}

namespace {

// The prototype's name and the first number no live entity's name holds.
void NamePlaced(entBase& entity, const entManager& manager) {
  if (!entity.GetName().IsEmpty()) return;
  const entPrototypeData* data = DataOf(entity.GetPrototype());
  const char* prototype = data ? data->name.GetText() : "";
  char name[256];
  // Starting at the number of entities usually finds a free name quickly: with 12 entities, 12 is
  // tried first, then 13 and so on.
  for (u32 n = static_cast<u32>(manager.GetEntities().size());; ++n) {
    std::snprintf(name, sizeof(name), "%s%u", prototype, n);
    if (!manager.FindEntityByName(name)) break;
  }
  entity.SetName(name);
}

}  // namespace

// Makes the real entity from the preview: same prototype, same matrix, but a new object, so the
// preview can serve for the next placement. Null when there is no preview with a node, no
// prototype data or no manager, or when the class cannot be created.
entBase* entPosing::PlaceEntity() {
  entBase* preview = m_pPlacingEntity;
  const sgGraphic* node = preview ? preview->GetSceneNode() : nullptr;
  const proPrototype* prototype = preview ? preview->GetPrototype() : nullptr;
  const entPrototypeData* data = DataOf(prototype);
  entManager* manager = entManager::GetInstance();
  if (!node || !data || !manager) return nullptr;
  // A fixed field is made by its layer over the preview's footprint.
  if (preview->IsKindOf(entCLASS_FIXED_FIELD)) return PlaceFixedField(*preview);
  entBase* entity = entCreateEntity(static_cast<u32>(data->classId));
  if (!entity) return nullptr;
  entity->SetPrototype(prototype, true);
  entity->RebuildGraphic();
  // The ratio comes from the last check and would be 0 again after ResetWork, so no cursor update
  // may come between the check and this line.
  if (auto* building = dynamic_cast<entBuilding*>(entity)) building->SetGroundQuality(m_work.soilRatio);
  NamePlaced(*entity, *manager);
  entGameplayHooks::Get().playSound(kPlacedSound);
  entity->SetLocalMatrix(node->GetLocalMatrix());
  manager->AddEntity(entity);
  entity->OnPlaced();
  if (entResourceModule* resources = entResourceModule::GetInstance(); resources && entity->IsKindOf(entCLASS_RESOURCE))
    resources->AddResource(static_cast<entResource*>(entity));
  return entity;
}

FootprintRect entPosing::FlattenedFootprint(const entPrototypeData& data) const {
  // The plain footprint stays as it is in m_work; prototypes marked for large flattening get a
  // grown copy. ComputeCost and LevelUnderFlattened share this, so the area paid for is the area
  // levelled.
  FootprintRect grown = m_work.footprint;
  if (data.largeFlatten)
    grown.SetGrown(m_work.footprint, m_params.terrainLevelLargeBoxExt, m_params.terrainLevelLargeBoxExt);
  return grown;
}

void entPosing::LevelUnderFlattened(bool large) {
  const entPrototypeData* data = DataOf(m_pPrototype);
  FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  // Prototypes with another posing type leave the ground as it is. Click asks for the large form
  // for the entity kind, whose price includes the levelling, and for the plain footprint for
  // camps, enemy groups and decor.
  if (!data || data->posingType != entPOSING_FLATTEN || !terrain) return;
  LevelTerrainUnderFootprint(large ? FlattenedFootprint(*data) : m_work.footprint, m_params.terrainLevelBoxExt,
                             m_params.levelSmoothStrength, -1.f, *terrain);
}

// Ties a new farm to its house, or a fishing or hunting hut to its resource, and sets both sides
// so that each can find the other. The partner is the one the last check left in m_work; if it is
// null or of another class the cast gives null and no tie is made.
void entPosing::TieToHouseOrResource(entBase& placed) {
  const entPrototypeData* data = DataOf(placed.GetPrototype());
  if (!data) return;
  if (data->posingSpecific == entSPECIFIC_FARM) {
    if (auto* house = dynamic_cast<entStanding*>(m_work.linkedHouse)) {
      house->SetLinkedEntity(&placed);
      placed.SetLinkedResource(house);
    }
  } else if (data->posingSpecific == entSPECIFIC_FISH || data->posingSpecific == entSPECIFIC_HUNT) {
    if (auto* resource = dynamic_cast<entResource*>(m_work.linkedResource)) {
      resource->SetHut(&placed);
      placed.SetLinkedResource(resource);
    }
  }
}

entBase* entPosing::PlaceBuilding() {
  const bool building =
      m_pPlacingEntity->IsKindOf(entCLASS_BUILDING) || m_pPlacingEntity->GetClassID() == entCLASS_TOWER;
  // Roads are laid around the footprint only while the panel holds the prototype, so this has to
  // happen before Click releases it.
  if (building && Services().panelHoldsPrototype()) AddRoadsAroundFootprint();
  entBase* placed = Services().commitPlacement();
  if (!placed) return nullptr;
  if (building) {
    const entPrototypeData* data = DataOf(placed->GetPrototype());
    const simTransmitter* transmitter = data ? data->transmitter : nullptr;
    // A building that counts as a defensive obstacle changes how protected the city feels, so that
    // result is marked out of date; an obstacle value of 0 changes nothing.
    if (simCity* city = simCity::GetInstance(); city && transmitter && transmitter->m_defensiveObstacle != 0.f)
      city->InvalidateWallFeeling();
  }
  TieToHouseOrResource(*placed);
  const entPrototypeData* data = DataOf(m_pPrototype);
  // Refreshed last, when the roads around the building are already in the graph.
  Services().refreshRoadDistanceGrid(data ? data->maxDistanceToRoads : -1.f);
  return placed;
}

void entPosing::AddRoadsAroundFootprint() {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return;
  kmPnt2<float> corners[4];
  // Growing the footprint by half a road width puts the middle of the road there, so that its
  // inner edge runs along the building and does not cut into it.
  m_work.footprint.GetGrownCorners(corners, GetHalfRoadWidth());
  for (u32 k = 0; k < 4; ++k) {
    const kmPnt2<float>& a = corners[k];
    // The remainder closes the ring: the sides are 0-1, 1-2, 2-3 and 3-0.
    const kmPnt2<float>& b = corners[(k + 1) % 4];
    graph->AddRoad(kmPnt3<f32>(a.x, a.y, 0.f), kmPnt3<f32>(b.x, b.y, 0.f), simROAD_PLAIN, nullptr);
  }
}

entBase* entPosing::PlaceFixedField(entBase& preview) {
  simSurfaceModule* surfaces = simSurfaceModule::GetInstance();
  if (!surfaces) return nullptr;
  kmPolygonContour footprint;
  preview.AddFootprintToPolygon(footprint, 0.f, 0.f);
  // The area comes back through another interface; the cast gives null if it is no entity, and the
  // caller then treats the placement as having placed nothing.
  return dynamic_cast<entBase*>(surfaces->CreateAreaForEntity(preview.GetPrototype(), footprint));
}

void entPosing::AppendPoint(const kmPnt3<float>& p) {
  // With the slots full a further point is dropped without notice, which keeps the write inside
  // the array.
  if (m_nPoints >= kPointSlots) return;
  m_aPoints[m_nPoints++] = p;
}

// Takes a point or completes the placement. The update comes first, so that validity, price and
// the objects to remove belong to this very position. Each kind then builds in its own case, and
// the shared end removes obstacles, charges, and goes on or stops. A case that returns instead of
// breaking skips that end, so nothing is charged for a click that only stores a point.
void entPosing::Click(const i32 point[2], bool confirmed) {
  UpdateCursor(point, false);
  if (!m_bValid) return;
  const bool ready = IsReady() != 0;
  // The question about losing a resource is asked only when the click would complete something. An
  // open field and a wall without its first point are still collecting points.
  if (!confirmed && ready && (m_iType != entPOSE_FIELD || m_work.fieldClosed) &&
      (m_iType != entPOSE_WALL || m_nPoints > 0)) {
    bool resource = false;
    for (const entBase* entity : m_work.entitiesToDestroy) resource |= entity && entity->IsKindOf(entCLASS_RESOURCE);
    if (resource) {
      krStringBasic<unsigned short> text;
      Services().lookupText(kResourceWarningKey, text);
      m_ptPendingClick[0] = point[0];
      m_ptPendingClick[1] = point[1];
      m_bWaitAnswer = 1;
      // Kept for the replay, because DoubleClickLeft clears the original flag as soon as this call
      // returns.
      m_bReplayUseFirstPoint = m_bUseFirstPoint;
      // When the question cannot be asked it counts as answered with yes, and the click is
      // replayed at once.
      if (!Services().askYesNo(text, PosingAnswerYes, PosingAnswerNo)) OnAnswerYes();
      return;
    }
  }
  if (!ready) {
    AppendPoint(m_vCursor);
    m_bValid = 0;
    m_bMoved = 0;
    return;
  }
  entBase* placed = nullptr;
  switch (m_iType) {
    case entPOSE_ENTITY:
      LevelUnderFlattened(true);
      if (!m_pPlacingEntity) return;
      placed = PlaceBuilding();
      break;
    case entPOSE_CAMP:
    case entPOSE_RESOURCE:
    case entPOSE_ENEMY_GROUP:
    case entPOSE_DECOR:
      if (!m_pPlacingEntity) return;
      // A resource is set on the ground as it is, without levelling.
      if (!m_pPlacingEntity->IsKindOf(entCLASS_RESOURCE)) LevelUnderFlattened(false);
      placed = Services().commitPlacement();
      // The territory editor's camp or objective joins its territory.
      if (simTerritoryModule* territories = simTerritoryModule::GetInstance();
          territories && placed && m_iType == entPOSE_CAMP) {
        genEventArgs mouse;
        mouse.kind = genEVT_CLICDOWNLEFT;
        mouse.position = point;
        territories->OnEntityPlaced(placed, &mouse);
      }
      break;
    case entPOSE_BRIDGE:
    case entPOSE_WALL:
    case entPOSE_FORD:
      // IsReady answers 1 for these kinds even without a point, so their first click is caught
      // here and returns before anything is built or charged.
      if (m_nPoints == 0) {
        AppendPoint(m_vCursor);
        m_bValid = 0;
        m_bMoved = 0;
        return;
      }
      if (m_iType == entPOSE_FORD) {
        BuildFord();
        m_nPoints = 0;
        break;
      }
      placed = m_iType == entPOSE_BRIDGE ? BuildBridge() : BuildWall();
      PrepareChainPreview();
      m_nPoints = 0;
      if (m_iType == entPOSE_BRIDGE) {
        const entPrototypeData* data = DataOf(m_pPrototype);
        Services().refreshRoadDistanceGrid(data ? data->maxDistanceToRoads : -1.f);
        break;
      }
      // The wall goes on from its end, snapped onto the tower just built.
      SnapWall();
      // With m_nPoints back at 0 this makes the snapped cursor the first point of the next
      // stretch, so the next click already builds from here.
      AppendPoint(m_vCursor);
      if (placed) {
        if (simTerritoryModule* territories = simTerritoryModule::GetInstance())
          territories->AssignEntityCellsIfEmpty(placed);
      }
      break;
    case entPOSE_FIELD:
      if (!m_work.fieldClosed) {
        // A field gets this far only with at least one point stored, as IsReady demands, so the
        // index cannot fall below 0.
        const kmPnt3<float>& last = m_aPoints[m_nPoints - 1];
        const f32 dx = m_vCursor.x - last.x, dy = m_vCursor.y - last.y;
        // Both sides are squared distances, which saves the root. A click too close to the last
        // corner is ignored, so a double click does not store the same corner twice.
        if (dx * dx + dy * dy < kFieldPointMinDistance2) return;
        AppendPoint(m_vCursor);
        return;
      }
      PlaceFieldPolygon();
      m_nPoints = 0;
      break;
    case entPOSE_POLYGON:
      if (m_work.fieldClosed) {
        // Closing the outline ends the placement; nothing is built or charged in this case.
        m_nPoints = 0;
        StopPosing(false, true);
        m_bMoved = 0;
      } else {
        AppendPoint(m_vCursor);
        m_bValid = 0;
        m_bMoved = 0;
      }
      return;
    case entPOSE_ROAD:
    case entPOSE_BORDER:
      if (m_iType == entPOSE_ROAD) {
        LayRoad(m_aPoints[0], m_vCursor);
      } else if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) {
        territories->AddBorderLine(m_aPoints[0], m_vCursor);
      }
      // The road or border goes on from the cursor.
      m_aPoints[0] = m_vCursor;
      if (m_iType == entPOSE_BORDER) {
        // A border goes on from a snapped point, so slot 0 is marked as such; a road leaves the
        // slot alone.
        m_aSnaps[0].active = 1;
        m_aSnaps[0].point = m_vCursor;
      }
      break;
    case entPOSE_SQUARE: {
      kmPnt3<float> direction(m_vCursor.x - m_aPoints[0].x, m_vCursor.y - m_aPoints[0].y, 0.f);
      const f32 length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
      if (length > 0.f) direction = kmPnt3<float>(direction.x / length, direction.y / length, 0.f);
      if (entBuilder* builder = entBuilder::GetInstance())
        builder->CreateSquare(m_pPrototype, m_aPoints[0], m_work.squareCells, direction);
      m_nPoints = 0;
      break;
    }
    case entPOSE_TROOP_ORDER:
      if (TroopOrderClick()) return;
      break;
    case entPOSE_DESTRUCTION:
      RemoveRoad(m_work.destroyTarget);
      // The link has gone to the graph for removal, so the pointer must not be used again.
      m_work.destroyTarget = nullptr;
      break;
    default:
      break;
  }
  RemoveTreesToClear();
  // The list has to be worked off before the cursor update further down, which resets m_work and
  // would forget it together with the price.
  for (entBase* entity : m_work.entitiesToDestroy) entity->Destroy();
  m_work.entitiesToDestroy.clear();
  if (!m_bFree) {
    const f32 cost = m_work.cost;
    m_render.AddFloatingPrice(cost, m_work.costTextPos);
    // The amount is the one the update at the start of this click found affordable, not a new
    // calculation.
    simCity::ChangeGold(-cost);
    Services().recordExpense(-static_cast<i32>(cost));
    const entPrototypeData* data = DataOf(m_pPrototype);
    if (data && !data->name.IsEmpty())
      Services().recordConstruction(data->name.GetText(), static_cast<i32>(cost), m_vCursor, placed);
  }
  if (Services().panelHoldsPrototype()) {
    // The order matters: StopPosing is not forced here and would return at once while the panel
    // still held the prototype.
    Services().releasePanelPrototype();
    simCityServices::Get().refreshConstructionPanel();
    StopPosing(false, true);
  } else if (m_bActive) {
    // The placement goes on. The same mouse position is judged again, because the object just
    // placed may now stand in the way and the gold has changed.
    UpdateCursor(point, false);
  }
  // Roads, borders, squares, fields, fords and removals leave this null and skip the steps for a
  // new entity.
  if (placed) {
    OnEntityPlaced(placed);
    placed->OnPlaced();
    placed->StartConstruction();
  }
}

void entPosing::LayRoad(kmPnt3<float> start, kmPnt3<float> end) {
  // Both ends are copies, so adjusting them here does not move the cursor from which Click
  // continues the road.
  simModuleRoadGraph::ExtendSegmentEnds(start, end, true);
  // The builder opens a gate in every wall run the road crosses.
  if (entBuilder* builder = entBuilder::GetInstance()) {
    builder->AddRoadCuttingDefences(start, end, simROAD_PLAIN, nullptr);
  } else if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) {
    // Without a builder the road is still laid, but no gate is opened in the walls it crosses.
    graph->AddRoad(start, end, simROAD_PLAIN, nullptr);
  }
}

void entPosing::RemoveRoad(simRoadLink* link) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph || !link) return;
  // A road through a wall took a gate there; the wall closes again.
  if (entBuilder* builder = entBuilder::GetInstance(); builder && link->a && link->b)
    builder->RemoveGateOnSegment(link->a->position, link->b->position);
  // Comes last, since closing the wall still needs the positions of both ends of the link.
  graph->RemoveLink(link);
}

void entPosing::OnEntityPlaced(entBase* entity) {
  simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!entity || !territories) return;
  // Has to come first: the test of the cells and the messages to the generals below work on the
  // cells assigned here.
  territories->AssignEntityCellsIfEmpty(entity);
  // A building in cells of an AI general's land: every general is told.
  if (proGeneralManager* generals = proGeneralManager::GetInstance();
      generals && !territories->AreEntityCellsFree(entity, nullptr))
    for (void* cell : entity->GetTerritoryCells()) generals->NotifyEntity(entity, cell);
  territories->UpdateEntityCells(entity, true, false);
}
