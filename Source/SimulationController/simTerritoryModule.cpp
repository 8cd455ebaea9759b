/*
 * Keeps a level's territories and the mesh of cells, segments and points that divides its map, and
 * settles which territory owns a cell. Entities are reached through the callbacks of
 * simTerritoryServices: their shape gives the cells they stand on, and free cells under them go to
 * the player's territory. Changes repaint the colour map or mark the borders dirty, and rendering
 * picks both up. Loading runs in a fixed order: records are read aside, saved keys are linked into
 * pointers, then older situations are upgraded, with ownership updates idle while s_bLoading is
 * set. Puzzle files carry the mesh without the territories.
 */
#include "SimulationController/simTerritoryModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/krFile.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Math/kmPolygonFunc.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simTerritoryBorder.h"
#include "SimulationController/simTerritoryServices.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "User32/plUser32.h"

namespace {

constexpr u32 kMapColourType = 10;  // A8R8G8B8
// Alpha of an owned pixel in the territory map. It replaces the top byte of the territory's
// colour, so the player's 0xFF00FF00 is painted as 0xB400FF00.
constexpr u8 kMapAlpha = 180;
constexpr u32 kPlayerColour = 0xFF00FF00u;
// Territories progress in this state and in the cut scene state below; in any other state
// m_vProcess returns early.
constexpr i32 kPlayScreenState = 18;
constexpr i32 kCutSceneScreenState = 14;
constexpr i32 kClassWallDefence = 16;
constexpr i32 kClassTower = 17;
constexpr i32 kClassEnemyCamp = 28;
constexpr f32 kOutlineSampleSpacing = 1000.f;

// The post-link upgrades, by the situation version that brought them.
constexpr u32 kVersionEntityCells = 16;
constexpr u32 kVersionPlayerCellList = 18;
constexpr u32 kVersionSoldierCells = 20;
constexpr u32 kVersionPlayerName = 21;
constexpr u32 kVersionUniqueCellNames = 22;
constexpr u32 kVersionTrainingCampCells = 23;
constexpr u32 kVersionWallDefenceCells = 24;

bool ModReading(krStreamIO* s) { return s->GetSerializeMode() == krSERIALIZE_LOAD; }

// The lists passed here own their items. The list is left empty, so a second call does nothing.
template <class T>
void ModDeleteAll(std::vector<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
}

// Takes the item out without deleting it and keeps the order of the rest. False means the item was
// not in the list.
template <class T>
bool ModErase(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Compares addresses and does not look into the item, so it can test a pointer to a cell that may
// already be deleted. GetEntityTerritory and AreEntityCellsFree rely on this before they read a
// cell named by an entity.
template <class T>
bool ModHas(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

simTerritoryEntityFacts ModFactsOf(entBase* e) {
  simTerritoryEntityFacts f;
  simTerritoryServices::Get().facts(e, f);
  return f;
}

std::vector<simTerritoryCell*> ModCellsOf(entBase* e) {
  std::vector<simTerritoryCell*> cells;
  simTerritoryServices::Get().getCells(e, cells);
  // Saved cells not linked yet stand as nulls.
  std::erase(cells, nullptr);
  return cells;
}

std::vector<entBase*> ModCoveringEntities() {
  std::vector<entBase*> list;
  simTerritoryServices::Get().coveringEntities(list);
  return list;
}

// Blocks a territory from the automatic rules: owned by an enabled
// territory of type 0 or 1.
bool ModIsHostile(const simTerritoryCell* c) {
  return c->owner && c->owner->enabled &&
         (c->owner->type == simTERRITORY_BRIGAND || c->owner->type == simTERRITORY_FIEF);
}

// Writes min x, min y, max x, max y. An empty contour leaves the box inverted (1e30 to -1e30),
// which is why the callers return early on an empty polygon.
void ModBounds(const kmPolygonContour& c, f32 out[4]) {
  out[0] = out[1] = 1e30f;
  out[2] = out[3] = -1e30f;
  for (const auto& p : c) {
    out[0] = std::min(out[0], p.x);
    out[1] = std::min(out[1], p.y);
    out[2] = std::max(out[2], p.x);
    out[3] = std::max(out[3], p.y);
  }
}

// The polygons meet when the intersection leaves at least one contour with points in it; a result
// holding nothing but empty contours counts as no overlap.
bool ModPolygonsMeet(const kmPolygonContour& a, const kmPolygonContour& b) {
  kmPolygon result;
  kmPolygonIntersection(result, a, b);
  for (const auto& c : result)
    if (!c.empty()) return true;
  return false;
}

// A footprint quadrilateral overlapping a cell polygon.
bool ModQuadMeetsPolygon(const kmPolygonContour& polygon, const kmPnt2<f32> corners[4]) {
  kmPolygonContour quad;
  for (int i = 0; i < 4; ++i) quad.push_back(corners[i]);
  return ModPolygonsMeet(polygon, quad);
}

// Whether an entity other than the leaving one still covers the cell.
bool ModCovers(entBase* e, entBase* leaving, const simTerritoryCell* cell) {
  // The leaving entity may still list its cells at this moment, so it must not count as its own
  // cover. A null leaving entity excludes nobody, which is how GiveCellToPlayerIfCovered uses it.
  if (e == leaving) return false;
  const simTerritoryEntityFacts f = ModFactsOf(e);
  // Inactive and destroyed entities hold no ground, nor does a tower whose waitingTower flag is
  // set.
  if (!f.active || f.destroyed || (f.classId == kClassTower && f.waitingTower)) return false;
  return ModHas(ModCellsOf(e), cell);
}

}  // namespace

// A mesh read aside owns its records until TakeMesh moves them into the module. A refused mesh
// must be deleted through here.
void simTerritoryModule::Mesh::Delete() {
  ModDeleteAll(cells);
  ModDeleteAll(segments);
  ModDeleteAll(points);
}

simTerritoryModule::simTerritoryModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this), m_pBorderMesh(std::make_unique<simTerritoryBorderMesh>()) {
  // SerializeEntry raises this flag once an entry is accepted and m_bLinkSituation lowers it at
  // its end.
  s_bLoading = 0;
}

simTerritoryModule::~simTerritoryModule() { ClearAll(); }

// ---------------------------------------------------------------------------
// The map frame.

void simTerritoryModule::SetMapFrame(u32 width, u32 height, f32 cellSize) {
  // These values are the fallback for the size queries below: as soon as a terrain controller
  // exists, its own size is used instead.
  m_frameWidth = width;
  m_frameHeight = height;
  m_frameCellSize = cellSize;
}

u32 simTerritoryModule::GetMapWidth() const {
  const tcTerrainController* t = tcTerrainController::GetInstance();
  return t ? t->GetSize().Width : m_frameWidth;
}

u32 simTerritoryModule::GetMapHeight() const {
  const tcTerrainController* t = tcTerrainController::GetInstance();
  return t ? t->GetSize().Height : m_frameHeight;
}

f32 simTerritoryModule::GetCellSize() const {
  const tcTerrainController* t = tcTerrainController::GetInstance();
  return t ? t->GetSize().CellSize : m_frameCellSize;
}

f32 simTerritoryModule::TerrainHeight(f32 x, f32 y) const {
  const tcTerrainController* t = tcTerrainController::GetInstance();
  return t ? t->GetHeight(x, y) : 0.f;
}

f32 simTerritoryModule::WaterLevel() const {
  const tcTerrainController* t = tcTerrainController::GetInstance();
  // Without a terrain the level is so low that no real height lies under water.
  return t ? t->GetWaterLevel() : -1e30f;
}

// ---------------------------------------------------------------------------
// Life.

void simTerritoryModule::ReadSettings() {
  krINI* ini = wdGlobalIni;
  // The border mesh is initialised even when there is no ini, so it receives a null pointer in
  // that case. The members below then keep the values they had.
  m_pBorderMesh->Init(ini);
  if (!ini) return;
  m_blinkTime = ini->GetFloat("TERRITORY", "TimeTerritoryBlink", 30.f);
  // The setting is in seconds and the member in milliseconds: the default 180 is stored as 180000
  // and later added to the game's start time.
  m_startDelay = static_cast<i64>(ini->GetInt("TERRITORY", "WaitPeriodAtStartGame", 180)) * 1000;
}

void simTerritoryModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // The editor's frame adds the View menu's two items over the flags.
  RegisterEditor();
  ResetMesh();
  EnsurePlayerTerritory();
  ReadSettings();
  RefreshEditorPage();
  // The callback looks the module up on every call instead of capturing it, so it does nothing
  // when no instance exists.
  tcBrushModule::SetTerritoryHeightRefresh([](i32 x0, i32 y0, i32 x1, i32 y1) {
    if (simTerritoryModule* territories = GetInstance()) territories->UpdatePointHeights(x0, y0, x1, y1);
  });
}

bool simTerritoryModule::m_bPostIgnite() {
  RefreshTerritoryMap(nullptr);
  return true;
}

void simTerritoryModule::m_vKill() {
  // Unhooked before the territories are torn down, so that a brush stroke no longer reaches this
  // module.
  tcBrushModule::SetTerritoryHeightRefresh(nullptr);
  wdModuleBase::m_vKill();
  ClearAll();
}

// ClearAll deletes the player's territory along with the others, so the default mesh and that
// territory have to be made again before the map is painted.
void simTerritoryModule::m_vReset() {
  m_nextCellNumber = 0;
  ClearAll();
  ResetMesh();
  EnsurePlayerTerritory();
  m_bBordersDirty = 1;
  RefreshTerritoryMap(nullptr);
}

// The module owns the objects in the first four lists. The new-segment and dirty-cell lists are
// merely emptied, and the selected and picked pointers dropped, so that none of them is left
// pointing at a deleted object. Callers that go on using the module must call
// EnsurePlayerTerritory afterwards.
void simTerritoryModule::ClearAll() {
  ModDeleteAll(m_territories);
  ModDeleteAll(m_cells);
  ModDeleteAll(m_segments);
  ModDeleteAll(m_points);
  m_newSegments.clear();
  m_dirtyCells.clear();
  m_pSelected = nullptr;
  m_pPickedCell = nullptr;
  m_bBordersDirty = 1;
}

// Does nothing when a player territory is already there, so it can be called after any step that
// may have removed it. The new one goes to the front of the list, may not extend, and has its
// invasion time set to never.
void simTerritoryModule::EnsurePlayerTerritory() {
  if (GetPlayerTerritory()) return;
  auto* t = new simTerritory();
  t->colour = kPlayerColour;
  t->alpha = 180;
  t->extensionAllowed = 0;
  t->name = "*PLAYER*";
  t->type = simTERRITORY_PLAYER;
  t->SetInvasionTime(simTerritory::kNever);
  m_territories.insert(m_territories.begin(), t);
}

simTerritory* simTerritoryModule::AddTerritory() {
  auto* t = new simTerritory();
  m_territories.push_back(t);
  return t;
}

void simTerritoryModule::RemoveTerritory(simTerritory* territory) {
  // Null and territories that are not in the list are ignored. Taking the pointer out of the list
  // first also means that a second call with it ends here.
  if (!territory || !ModErase(m_territories, territory)) return;
  // Cells and entities are let go while the object is still alive; the map is repainted after the
  // delete, when no cell should carry its colour any more.
  territory->ReleaseCells();
  territory->DestroyEntities();
  if (m_pSelected == territory) m_pSelected = nullptr;
  delete territory;
  RefreshTerritoryMap(nullptr);
  m_bBordersDirty = 1;
}

void simTerritoryModule::m_vProcess() {
  const auto& services = simTerritoryServices::Get();
  if (services.extensionBlocked()) return;
  const i32 state = genModuleChrono::GetScreenState();
  if (state != kPlayScreenState && state != kCutSceneScreenState) return;
  if (genModuleChrono::IsMainScreenShown()) return;
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  // With the default wait, nothing progresses during the first 180000 ms after the game's start
  // time.
  if (!chrono || chrono->GetGameTime() < chrono->GetGameStartTime() + m_startDelay) return;
  // The animated layer is emptied once, before the loop, so that whatever one territory puts there
  // is not wiped by the next. When an early return above is taken, the layer keeps its last
  // content.
  m_pBorderMesh->ClearLayer(simTerritoryBorderMesh::kAnimated);
  // Frame time comes in milliseconds and Progress takes seconds: a 40 ms frame gives 0.04.
  const f32 dt = static_cast<f32>(chrono->GetGameFrameTime()) * 0.001f;
  for (simTerritory* t : m_territories) t->Progress(dt);
}

void simTerritoryModule::m_vRender() {
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance();
      maps && maps->IsOverlayMode(simOVERLAY_TERRITORIES)) {
    if (const tcTerrainController* t = tcTerrainController::GetInstance())
      if (tcTerrainShaderModule* shader = t->GetShaderModule()) shader->SetOverlayImage(m_map);
  }
  if (m_editorPage && IsWindowVisible(m_editorPage)) DrawEditorOverlay();
  if (const auto& debug = simTerritoryServices::Get().showDebugInfo; debug && debug()) DrawTerritoryNames();
  // Edits merely set the dirty flag. Rebuilding here, just before drawing, lets several changes
  // between two frames share one rebuild.
  if (m_bBordersDirty) RebuildBorders();
  m_pBorderMesh->Draw();
}

void simTerritoryModule::DrawEditorOverlay() {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  constexpr u32 kSegmentColour = 0x78C8C8C8u, kSide0Colour = 0x3200FF00u, kSide1Colour = 0x320000FFu;
  constexpr f32 kMarkerSize = 200.f;
  auto raised = [](const kmPnt3<f32>& p, f32 dz) { return kmPnt3<f32>(p.x, p.y, p.z + dz); };
  for (const simTerritorySegment* s : m_segments) {
    // A segment may lack an end point, and both ends are read below, so such a segment is not
    // drawn.
    if (!s->points[0] || !s->points[1]) continue;
    draw->DrawLine(raised(s->points[0]->Position(), 50.f), raised(s->points[1]->Position(), 50.f), kSegmentColour);
    if (!m_bCellInfo) continue;
    const f32 mx = (s->points[0]->x + s->points[1]->x) * 0.5f, my = (s->points[0]->y + s->points[1]->y) * 0.5f;
    const kmPnt3<f32> mid(mx, my, TerrainHeight(mx, my));
    // Links the middle of the segment to the centre of the cell on each side. The side 1 line ends
    // 10 units higher than the side 0 line, which keeps the two apart where they reach the same
    // centre.
    if (s->HasCell(0)) draw->DrawLine(raised(mid, 10.f), raised(s->cells[0]->GetCentre(), 10.f), kSide0Colour);
    if (s->HasCell(1)) draw->DrawLine(raised(mid, 10.f), raised(s->cells[1]->GetCentre(), 20.f), kSide1Colour);
  }
  for (const simTerritoryPoint* p : m_points) {
    const std::size_t n = p->segments.size();
    // The marker's colour tells how many segments end at the point: black for none, red for one (a
    // loose end), blue for two, white for three or more.
    const u32 rgb = n == 0 ? 0x000000u : n == 1 ? 0xFF0000u : n == 2 ? 0x0000FFu : 0xFFFFFFu;
    draw->DrawCube(p->Position(), kMarkerSize, 0xFF000000u | rgb, 0x64000000u | rgb);
  }
  DrawCellNames();
}

// ---------------------------------------------------------------------------
// Queries.

simTerritory* simTerritoryModule::GetPlayerTerritory() const {
  for (simTerritory* t : m_territories)
    if (t->IsPlayer()) return t;
  return nullptr;
}

// A linear search in which the first cell of the list wins when several contain the point, for
// example on a shared border.
simTerritoryCell* simTerritoryModule::GetCellAt(f32 x, f32 y) const {
  for (simTerritoryCell* c : m_cells)
    if (c->ContainsPoint(x, y)) return c;
  return nullptr;
}

simTerritory* simTerritoryModule::GetTerritoryAt(const kmPnt3<f32>& position) const {
  const simTerritoryCell* c = GetCellAt(position.x, position.y);
  return c ? c->owner : nullptr;
}

simTerritory* simTerritoryModule::FindTerritoryByName(const char* name) const {
  for (simTerritory* t : m_territories)
    if (t->name.EqualsNoCase(name ? name : "")) return t;
  return nullptr;
}

simTerritoryCell* simTerritoryModule::FindCellByName(const char* name) const {
  for (simTerritoryCell* c : m_cells)
    if (c->name.EqualsNoCase(name ? name : "")) return c;
  return nullptr;
}

void simTerritoryModule::SetCellBlockedByName(const char* name, bool flag) {
  if (simTerritoryCell* c = FindCellByName(name)) c->blocked = flag ? 1 : 0;
}

bool simTerritoryModule::IsTargetCell(const simTerritoryCell* cell) const {
  for (const simTerritory* t : m_territories)
    if (t->targetCell == cell) return true;
  return false;
}

// An enemy camp answers with the territory stored for it, which may be null. An inactive entity
// answers with the first enabled owner, other than the player, found among its cells. Everything
// else, a null entity included, belongs to the player.
simTerritory* simTerritoryModule::GetEntityTerritory(entBase* entity) const {
  simTerritory* player = GetPlayerTerritory();
  if (!entity) return player;
  const simTerritoryEntityFacts f = ModFactsOf(entity);
  if (f.classId == kClassEnemyCamp) {
    return static_cast<simTerritory*>(simTerritoryServices::Get().campTerritory(entity));
  }
  if (!f.active) {
    // Walls standing in a wall defence answer through the defence's cells
    // (the entity side hands those cells for walls).
    for (const simTerritoryCell* c : ModCellsOf(entity))
      if (ModHas(m_cells, c) && c->owner && c->owner->enabled && !c->owner->IsPlayer()) return c->owner;
  }
  return player;
}

// A cell is free when it has no owner, or when its owner is disabled, the player or an invasion.
// An entity without cells is free, a null entity is not.
bool simTerritoryModule::AreEntityCellsFree(entBase* entity, const simTerritory* territory) const {
  if (!entity) return false;
  for (const simTerritoryCell* c : ModCellsOf(entity)) {
    // An entity may still name a cell that a mesh edit or a load deleted.
    if (!ModHas(m_cells, c)) continue;
    // When a territory is given, cells of other owners are left out of the test, so the answer
    // concerns that territory alone.
    if (territory && c->owner != territory) continue;
    const simTerritory* o = c->owner;
    if (o && o->enabled && o->type != simTERRITORY_INVASION && o->type != simTERRITORY_PLAYER) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Entity cells and placement.

bool simTerritoryModule::CollectCellsUnderFootprint(const kmPnt2<f32> corners[4],
                                                    std::vector<simTerritoryCell*>& out) const {
  // The box around the four corners is a cheap first test; the costly polygon intersection runs
  // just for cells whose bounds overlap it.
  f32 minX = corners[0].x, minY = corners[0].y, maxX = minX, maxY = minY;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].x);
    minY = std::min(minY, corners[i].y);
    maxX = std::max(maxX, corners[i].x);
    maxY = std::max(maxY, corners[i].y);
  }
  bool free = true;
  for (simTerritoryCell* c : m_cells) {
    if (!c->Overlaps(minX, minY, maxX, maxY)) continue;
    if (!ModQuadMeetsPolygon(c->Contour(), corners)) continue;
    out.push_back(c);
    // The loop goes on after a hostile cell, because callers need the full list of cells and not
    // just the verdict. Cells are appended to out, which is not cleared here.
    if (ModIsHostile(c)) free = false;
  }
  return free;
}

// Picks the collection method by the entity's shape. A shape that is neither polygon nor footprint
// yields no cells and counts as free.
bool simTerritoryModule::CollectEntityCells(entBase* entity, std::vector<simTerritoryCell*>& out) const {
  if (!entity) return false;
  simTerritoryShape shape;
  simTerritoryServices::Get().shape(entity, shape);
  bool free = true;
  if (shape.kind == simTerritoryShape::kPolygon) return CollectCellsInPolygon(shape.polygon, out);
  if (shape.kind == simTerritoryShape::kFootprint) free = CollectCellsUnderFootprint(shape.corners, out);
  // While the main screen is shown, a footprint is reported as free even over hostile cells; the
  // cells are collected all the same. The polygon case above returns its own verdict without this
  // exception.
  return free || genModuleChrono::IsMainScreenShown();
}

bool simTerritoryModule::CollectCellsInPolygon(const kmPolygonContour& polygon,
                                               std::vector<simTerritoryCell*>& out) const {
  if (polygon.empty()) return true;
  f32 b[4];
  ModBounds(polygon, b);
  bool free = true;
  for (simTerritoryCell* c : m_cells) {
    if (!c->Overlaps(b[0], b[1], b[2], b[3]) || !ModPolygonsMeet(c->Contour(), polygon)) continue;
    out.push_back(c);
    if (ModIsHostile(c)) free = false;
  }
  return free;
}

// Tests sample points along the closed outline instead of intersecting areas, so a cell lying
// wholly inside the outline is not collected.
bool simTerritoryModule::CollectCellsAlongOutline(const kmPolygonContour& outline,
                                                  std::vector<simTerritoryCell*>& out) const {
  if (outline.empty()) return true;
  std::vector<kmPnt2<f32>> samples;
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const kmPnt2<f32>& a = outline[i];
    const kmPnt2<f32>& b = outline[(i + 1) % n];
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length lands here too, along with edges shorter than one
    // unit. Such an edge gives its start point alone, and no division into steps takes place.
    if (!(d >= 1.f)) {
      samples.push_back(a);
      continue;
    }
    // At most one sample every 1000 units; a forged outline stays bounded.
    const u32 k = static_cast<u32>(std::clamp(d / kOutlineSampleSpacing, 1.f, 100000.f));
    // An edge of 3500 units gives k = 3 and samples at 0, 1/3 and 2/3 of its length; one of 600 is
    // clamped to k = 1 and gives its start. The end point is left out because the next edge starts
    // with it.
    for (u32 j = 0; j < k; ++j) {
      const f32 t = static_cast<f32>(j) / static_cast<f32>(k);
      samples.emplace_back(a.x + dx * t, a.y + dy * t);
    }
  }
  std::vector<u8> taken(samples.size(), 0);
  f32 b[4];
  ModBounds(outline, b);
  bool free = true;
  for (simTerritoryCell* c : m_cells) {
    if (!c->Overlaps(b[0], b[1], b[2], b[3])) continue;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A sample serves one cell: a point on a shared border, which counts as inside, goes to the
      // first cell in list order. The break then ensures that a cell is listed once, however many
      // samples fall in it.
      if (taken[i] || !kmIsPointInPolygon(c->Contour(), samples[i], true)) continue;
      taken[i] = 1;
      out.push_back(c);
      if (ModIsHostile(c)) free = false;
      break;
    }
  }
  return free;
}

// Returns true when the footprint is clear of blocked cells and false at the first blocked cell it
// overlaps. IsPolygonOnBlockedCell answers in the same sense, and with true for an empty polygon.
bool simTerritoryModule::IsFootprintOnBlockedCell(const kmPnt2<f32> corners[4]) const {
  f32 minX = corners[0].x, minY = corners[0].y, maxX = minX, maxY = minY;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].x);
    minY = std::min(minY, corners[i].y);
    maxX = std::max(maxX, corners[i].x);
    maxY = std::max(maxY, corners[i].y);
  }
  for (const simTerritoryCell* c : m_cells)
    if (c->blocked && c->Overlaps(minX, minY, maxX, maxY) && ModQuadMeetsPolygon(c->Contour(), corners)) return false;
  return true;
}

bool simTerritoryModule::IsPolygonOnBlockedCell(const kmPolygonContour& polygon) const {
  if (polygon.empty()) return true;
  f32 b[4];
  ModBounds(polygon, b);
  for (const simTerritoryCell* c : m_cells)
    if (c->blocked && c->Overlaps(b[0], b[1], b[2], b[3]) && ModPolygonsMeet(c->Contour(), polygon)) return false;
  return true;
}

// An entity that already has cells keeps them. The verdict on hostile ground is ignored here,
// since the entity is already standing.
void simTerritoryModule::AssignEntityCellsIfEmpty(entBase* entity) {
  if (!entity || !ModCellsOf(entity).empty()) return;
  std::vector<simTerritoryCell*> cells;
  CollectEntityCells(entity, cells);
  simTerritoryServices::Get().setCells(entity, cells);
}

// Replaces the cells of every covering entity. This is needed after the mesh has been exchanged,
// because the old lists name cells that no longer exist. An entity that stands on no cell gets an
// empty list.
void simTerritoryModule::ReassignAllEntityCells() {
  const auto& set = simTerritoryServices::Get().setCells;
  for (entBase* e : ModCoveringEntities()) {
    std::vector<simTerritoryCell*> cells;
    CollectEntityCells(e, cells);
    set(e, cells);
  }
}

// Has two directions: an entity that stays claims the free cells under it for the player, while
// one being removed or destroyed makes the player give up cells. Inactive entities and those
// without cells change nothing.
void simTerritoryModule::UpdateEntityCells(entBase* entity, bool refresh, bool removing) {
  if (s_bLoading || !entity) return;
  const simTerritoryEntityFacts f = ModFactsOf(entity);
  const std::vector<simTerritoryCell*> cells = ModCellsOf(entity);
  if (!f.active || cells.empty()) return;
  simTerritory* player = GetPlayerTerritory();
  if (!removing && !f.destroyed) {
    for (simTerritoryCell* c : cells) {
      if (!c->enabled || !ModHas(m_cells, c)) continue;
      // A cell with an enabled owner is left alone, the player's own included. Cells of a disabled
      // owner or of an invasion can be taken.
      if (c->owner && c->owner->enabled && c->owner->type != simTERRITORY_INVASION) continue;
      c->SetOwner(player, refresh);
      if (player) player->AddCell(c);
      m_bBordersDirty = 1;
    }
    return;
  }
  // The list is fetched once for the whole loop, since each cell of the player is checked against
  // it.
  const std::vector<entBase*> others = ModCoveringEntities();
  for (simTerritoryCell* c : m_cells) {
    // Goes through the whole mesh, not just the leaving entity's cells, so any player cell that
    // nobody else covers is released here.
    if (!c->enabled || !player || c->owner != player) continue;
    bool covered = false;
    for (entBase* e : others)
      if (ModCovers(e, entity, c)) {
        covered = true;
        break;
      }
    if (!covered) c->SetOwner(nullptr, refresh);
  }
}

void simTerritoryModule::ClaimCellsUnderEntities() {
  if (s_bLoading) return;
  // The refresh is switched off for the single claims, and the map is painted once after the loop.
  for (entBase* e : ModCoveringEntities()) UpdateEntityCells(e, false, false);
  RefreshTerritoryMap(nullptr);
}

// One covering entity is enough, so the search stops at the first. Cells that are disabled or have
// an enabled owner are left as they are.
void simTerritoryModule::GiveCellToPlayerIfCovered(simTerritoryCell* cell, bool refresh) {
  if (s_bLoading || !cell || !cell->enabled) return;
  if (cell->owner && cell->owner->enabled) return;
  for (entBase* e : ModCoveringEntities())
    if (ModCovers(e, nullptr, cell)) {
      GiveCellToPlayer(cell, refresh);
      return;
    }
}

void simTerritoryModule::GiveCellToPlayer(simTerritoryCell* cell, bool refresh) {
  simTerritory* player = GetPlayerTerritory();
  // Ownership is kept on both sides: the cell names its owner and the territory lists the cell.
  // Both have to be written together.
  cell->SetOwner(player, refresh);
  if (player) player->AddCell(cell);
  m_bBordersDirty = 1;
}

void simTerritoryModule::NotifyCellCaptured(simTerritoryCell* cell, const std::vector<entBase*>& entities) {
  simTerritoryServices::Get().cellCaptured(cell, entities);
}

// ---------------------------------------------------------------------------
// The territory map.

void simTerritoryModule::RefreshTerritoryMap(const simTerritoryCell* cell) {
  // Repaints the colour map, whole for a null cell and otherwise just around that cell. Each pixel
  // searches the cell list, so a full 512 by 512 map means 262144 searches; pass the cell when a
  // single one changed.
  const u32 w = GetMapWidth(), h = GetMapHeight();
  if (w == 0 || h == 0 || w > tcTerrainSize::kMaxSide || h > tcTerrainSize::kMaxSide) return;
  const f32 size = GetCellSize();
  // Only the pixels under the cell's bounds can change with one cell; a
  // map made anew is filled whole.
  u32 j0 = 0, j1 = w, i0 = 0, i1 = h;
  if (m_map.GetWidth() != static_cast<i32>(w) || m_map.GetHeight() != static_cast<i32>(h) ||
      m_map.GetColorType() != static_cast<i32>(kMapColourType)) {
    m_map.Create({static_cast<i32>(w), static_cast<i32>(h)}, static_cast<i32>(kMapColourType));
  } else if (cell && size > 0.f) {
    auto clampTo = [](i32 v, u32 n) { return static_cast<u32>(std::clamp<i32>(v, 0, static_cast<i32>(n))); };
    j0 = clampTo(simTerrainCellOf(cell->bounds[0], size), w);
    // The end is exclusive, so the last column painted is the one after the column of the cell's
    // right bound. Clamping keeps cells that reach past the map inside the image.
    j1 = clampTo(simTerrainCellOf(cell->bounds[2], size) + 2, w);
    i0 = clampTo(simTerrainCellOf(cell->bounds[1], size), h);
    i1 = clampTo(simTerrainCellOf(cell->bounds[3], size) + 2, h);
  }
  for (u32 i = i0; i < i1; ++i) {
    u32* row = reinterpret_cast<u32*>(m_map.GetRow(i));
    const f32 y = static_cast<f32>(i) * size;
    for (u32 j = j0; j < j1; ++j) {
      // Pixel (j, i) stands for the world point (j * size, i * size): with a size of 200, pixel
      // (3, 5) samples (600, 1000).
      const simTerritoryCell* c = GetCellAt(static_cast<f32>(j) * size, y);
      const simTerritory* o = c ? c->owner : nullptr;
      // Ground with no cell, no owner or a disabled owner becomes 0, which is fully transparent.
      row[j] = o && o->enabled ? (o->colour & 0x00FFFFFFu) | (static_cast<u32>(kMapAlpha) << 24) : 0u;
    }
  }
  const tcTerrainController* t = tcTerrainController::GetInstance();
  tcTerrainShaderModule* shader = t ? t->GetShaderModule() : nullptr;
  if (!shader) return;
  if (!cell || !(size > 0.f)) {
    shader->RefreshTerritory();
    return;
  }
  // The last column and row passed here are the same as the last ones painted above.
  shader->RefreshTerritoryIn(simTerrainCellOf(cell->bounds[0], size), simTerrainCellOf(cell->bounds[1], size),
                             simTerrainCellOf(cell->bounds[2], size) + 1, simTerrainCellOf(cell->bounds[3], size) + 1);
}

void simTerritoryModule::ShowTerritoryMap() {
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance())
    maps->SetOverlayMode(simOVERLAY_TERRITORIES, &m_map);
}

void simTerritoryModule::HideTerritoryMap() {
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  // Another overlay may be showing by now; it is left alone.
  if (maps && maps->IsOverlayMode(simOVERLAY_TERRITORIES)) maps->HideMap();
}

void simTerritoryModule::SetFlagNodesVisible(bool visible) {
  for (simTerritory* t : m_territories) t->SetFlagNodesVisible(visible);
}

void simTerritoryModule::UpdateObjectiveVisibility() {
  for (simTerritory* t : m_territories) t->UpdateObjectiveVisibility();
}

// ---------------------------------------------------------------------------
// The situation entry and the puzzle files.

bool simTerritoryModule::WriteMeshBlock(krStreamIO* s, bool puzzle) {
  // Writes cells, segments and points in this order, each list after its count. ReadMeshBlock must
  // follow the same order. The puzzle flag changes the format of the cells alone.
  u32 n = static_cast<u32>(m_cells.size());
  if (!krStreamMove(s, n)) return false;
  for (simTerritoryCell* c : m_cells)
    if (!(puzzle ? c->SerializePuzzle(s) : c->Serialize(s))) return false;
  n = static_cast<u32>(m_segments.size());
  if (!krStreamMove(s, n)) return false;
  for (simTerritorySegment* seg : m_segments)
    if (!seg->Serialize(s)) return false;
  n = static_cast<u32>(m_points.size());
  if (!krStreamMove(s, n)) return false;
  for (simTerritoryPoint* p : m_points)
    if (!p->Serialize(s)) return false;
  return true;
}

namespace {
// Reads a counted list of records, each new; the count is checked against
// the smallest record before anything is made.
template <class T, class Read>
bool ModReadRecords(krStreamIO* s, std::vector<T*>& out, u32 minBytes, const char* what, Read read) {
  u32 n = 0;
  if (!krStreamMove(s, n)) return false;
  // A damaged count is caught here, before memory is reserved for it: n records of the smallest
  // size must still fit in what is left of the stream.
  if (n > simTerritoryModule::kMaxRecords || !krStreamFits(s, n, minBytes)) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritoryModule] %u %s do not fit in the entry", n, what);
    return false;
  }
  out.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    auto* record = new T();
    // Listed before it is read, so that a record that fails halfway is freed with the rest. On
    // failure the caller has to delete what is in out.
    out.push_back(record);
    if (!read(*record)) return false;
  }
  return true;
}
}  // namespace

bool simTerritoryModule::ReadMeshBlock(krStreamIO* s, Mesh& mesh, bool puzzle) {
  // Smallest records: a cell 4 + 4 + 4 + 5 + 4 (+ 1 + 4 in a situation),
  // a segment 24, a point 32.
  constexpr u32 kCellBytes = 21, kSegmentBytes = 24, kPointBytes = 28;
  // The cell minimum is that of the shorter puzzle format, so one bound serves both formats. The
  // chain stops at the first list that fails.
  return ModReadRecords(s, mesh.cells, kCellBytes, "cells",
                        [&](simTerritoryCell& c) { return puzzle ? c.SerializePuzzle(s) : c.Serialize(s); }) &&
         ModReadRecords(s, mesh.segments, kSegmentBytes, "segments",
                        [&](simTerritorySegment& seg) { return seg.Serialize(s); }) &&
         ModReadRecords(s, mesh.points, kPointBytes, "points", [&](simTerritoryPoint& p) { return p.Serialize(s); });
}

// Works on linked pointers, so it must run after the Link calls.
bool simTerritoryModule::IsMeshSound(const Mesh& mesh) const {
  // Every segment joins two distinct points of the mesh that list it; every
  // point lists only segments that end at it; every cell's segments touch it.
  for (const simTerritorySegment* s : mesh.segments) {
    if (!s->points[0] || !s->points[1] || s->points[0] == s->points[1]) return false;
    if (s->points[0]->IndexOf(s) < 0 || s->points[1]->IndexOf(s) < 0) return false;
  }
  for (const simTerritoryPoint* p : mesh.points) {
    // Angles and segments run in parallel, one angle for each segment, so different lengths would
    // break any access by a common index.
    if (p->angles.size() != p->segments.size()) return false;
    for (std::size_t i = 0; i < p->segments.size(); ++i) {
      const simTerritorySegment* s = p->segments[i];
      if (s->points[0] != p && s->points[1] != p) return false;
      // A segment may be listed once at a point.
      for (std::size_t j = i + 1; j < p->segments.size(); ++j)
        if (p->segments[j] == s) return false;
    }
  }
  for (const simTerritoryCell* c : mesh.cells)
    for (const simTerritorySegment* s : c->segments)
      if (!s->Touches(c)) return false;
  return true;
}

// The old lists are overwritten without being deleted, so ClearAll must have run before. The mesh
// is left empty and no longer owns anything.
void simTerritoryModule::TakeMesh(Mesh& mesh) {
  m_cells = std::move(mesh.cells);
  m_segments = std::move(mesh.segments);
  m_points = std::move(mesh.points);
  mesh.cells.clear();
  mesh.segments.clear();
  mesh.points.clear();
}

bool simTerritoryModule::m_bSerializeSituation(krStreamIO* s) {
  // The records name one another through the link table; without the
  // program's table (a tool, a test) the module keeps one of its own from
  // the read to its link phase.
  if (g_pLinkTable) return SerializeEntry(s);
  if (!m_pOwnLinks) m_pOwnLinks = std::make_unique<cLinkTable>();
  const bool reading = ModReading(s);
  if (reading)
    m_pOwnLinks->Reset();
  else
    m_pOwnLinks->BeginSave();
  // The module's table stands in as the global one just for this call. After a read it keeps its
  // content until LinkReadMesh resolves the keys; after a save it is closed at once.
  g_pLinkTable = m_pOwnLinks.get();
  const bool ok = SerializeEntry(s);
  g_pLinkTable = nullptr;
  if (!reading) m_pOwnLinks->EndSave();
  return ok;
}

bool simTerritoryModule::SerializeEntry(krStreamIO* s) {
  const bool reading = ModReading(s);
  if (wdSituationVersion < kFirstVersionWithContent) {
    // Situations of this age hold no territory entry. A load therefore starts from nothing, and
    // m_bLinkSituation then finds no segments and builds the default mesh.
    if (reading) {
      s_bLoading = 1;
      ClearAll();
    }
    return true;
  }
  if (!reading) {
    // The order written is sub-version, next cell number, territory count, territories, mesh; the
    // reading branch below depends on it.
    u32 sub = kSubVersion;
    if (!krStreamMove(s, sub) || !krStreamMove(s, m_nextCellNumber)) return false;
    u32 n = static_cast<u32>(m_territories.size());
    if (!krStreamMove(s, n)) return false;
    for (simTerritory* t : m_territories)
      if (!t->Serialize(s)) return false;
    return WriteMeshBlock(s, false);
  }
  // Everything is read aside first: a damaged entry leaves the territories
  // as they were.
  u32 sub = 0;
  if (!krStreamMove(s, sub)) return false;
  if (sub > kSubVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritoryModule] entry sub-version %u refused", sub);
    return false;
  }
  const u32 before = m_nextCellNumber;
  u32 next = before;
  // Older sub-versions have no stored cell number, so the current one is kept.
  if (sub == kSubVersion && !krStreamMove(s, next)) return false;
  std::vector<simTerritory*> territories;
  Mesh mesh;
  constexpr u32 kTerritoryBytes = 4 + 4 + 5 + 4 + 1;
  bool ok =
      ModReadRecords(s, territories, kTerritoryBytes, "territories", [&](simTerritory& t) { return t.Serialize(s); });
  // Sub-version 0 has no mesh block. The mesh then stays empty and the link phase supplies the
  // default one.
  if (ok && sub != 0) ok = ReadMeshBlock(s, mesh, false);
  if (!ok) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritoryModule] the territory entry is truncated or damaged: it is refused");
    ModDeleteAll(territories);
    mesh.Delete();
    // Put back in case making the records has moved the counter, so that a refused entry leaves no
    // trace.
    m_nextCellNumber = before;
    return false;
  }
  // From here on the entry is accepted. The flag tells m_bLinkSituation that the records hold
  // saved keys which still have to be resolved.
  s_bLoading = 1;
  ClearAll();
  m_territories = std::move(territories);
  TakeMesh(mesh);
  m_nextCellNumber = next;
  return true;
}

void simTerritoryModule::SF_TerritoryModuleLinkSituation() {
  for (simTerritory* t : m_territories) t->SF_TerritoryLinkSituation();
  for (simTerritoryCell* c : m_cells) c->Link(false);
  for (simTerritorySegment* s : m_segments) s->Link();
  for (simTerritoryPoint* p : m_points) p->Link();
}

// Entries read through the module's own table must be resolved against that same table, which is
// then cleared. Otherwise the program's table is used.
void simTerritoryModule::LinkReadMesh() {
  if (!g_pLinkTable && m_pOwnLinks && m_pOwnLinks->HasMaps()) {
    g_pLinkTable = m_pOwnLinks.get();
    SF_TerritoryModuleLinkSituation();
    g_pLinkTable = nullptr;
    m_pOwnLinks->Clear();
  } else {
    SF_TerritoryModuleLinkSituation();
  }
  // Borrows the module's pointers for the check; they are not deleted through this copy.
  Mesh linked{m_cells, m_segments, m_points};
  if (IsMeshSound(linked)) return;
  KR_LOG(krLOG_FAILED, "[simTerritoryModule] the saved border mesh is damaged: the default mesh replaces it");
  // The territories survive a damaged mesh, but their pointers into it must go before the cells
  // are deleted. The empty segment list then makes m_bLinkSituation build the default mesh.
  for (simTerritory* t : m_territories) {
    t->cells.clear();
    t->mainCell = nullptr;
    t->targetCell = nullptr;
  }
  ModDeleteAll(m_cells);
  ModDeleteAll(m_segments);
  ModDeleteAll(m_points);
}

bool simTerritoryModule::m_bLinkSituation() {
  // Only records read by this load hold saved keys. A level without the
  // territory entry, or whose entry was refused, keeps the mesh the module
  // holds, whose links are live pointers already.
  if (s_bLoading) LinkReadMesh();
  // Owners must be territories of the list; cells of territories cells of
  // the mesh.
  for (simTerritoryCell* c : m_cells)
    if (c->owner && !ModHas(m_territories, c->owner)) c->owner = nullptr;
  for (simTerritory* t : m_territories) {
    std::erase_if(t->cells, [&](simTerritoryCell* c) { return !ModHas(m_cells, c); });
    if (t->mainCell && !ModHas(m_cells, t->mainCell)) t->mainCell = nullptr;
    // The target can hold a value that is not a cell; simIsCell tells the two apart, and such a
    // value is kept.
    if (simIsCell(t->targetCell) && !ModHas(m_cells, t->targetCell)) t->targetCell = nullptr;
  }
  if (m_segments.empty()) ResetMesh();
  EnsurePlayerTerritory();
  m_bBordersDirty = 1;
  RefreshTerritoryMap(nullptr);
  RefreshEditorPage();
  for (simTerritory* t : m_territories) t->FixMainCell();
  // Lowered last, so that ownership updates triggered by the steps above are still ignored.
  s_bLoading = 0;
  return true;
}

// Numbers are read from the sixth character on, after the five of "CELL_"; shorter names are
// passed over. With CELL_3, CELL_7 and a second CELL_7, the largest is 7, so the counter starts at
// 9, the earlier CELL_7 becomes CELL_9, and the later one keeps its name.
void simTerritoryModule::MakeCellNamesUnique() {
  u32 largest = 0;
  for (const simTerritoryCell* c : m_cells) {
    const char* text = c->name.GetText();
    if (c->name.GetLength() > 5)
      largest = std::max<u32>(largest, static_cast<u32>(std::strtoul(text + 5, nullptr, 10)));
  }
  m_nextCellNumber = largest + 2;
  for (std::size_t k = 0; k < m_cells.size(); ++k)
    for (std::size_t j = k + 1; j < m_cells.size(); ++j)
      if (m_cells[j]->name.EqualsNoCase(m_cells[k]->name.GetText())) {
        m_cells[k]->name.Sprintf("CELL_%d", static_cast<i32>(m_nextCellNumber++));
        break;
      }
}

// Runs the upgrades the loaded version still needs. Version 21, for example, reassigns the entity
// cells, hands on the wall defence cells and makes the names unique, but skips the player's cell
// list and name.
bool simTerritoryModule::m_bPostLinkSituation() {
  const u32 v = wdSituationVersion;
  if (v < kVersionEntityCells) {
    // Cells must be assigned first, because claiming works from the cells an entity lists.
    ReassignAllEntityCells();
    ClaimCellsUnderEntities();
  }
  if (v < kVersionPlayerCellList) {
    if (simTerritory* player = GetPlayerTerritory())
      for (simTerritoryCell* c : m_cells)
        if (c->owner == player) player->AddCell(c);
  }
  if (v < kVersionSoldierCells || v < kVersionTrainingCampCells) {
    ReassignAllEntityCells();
    ClaimCellsUnderEntities();
  }
  if (v < kVersionWallDefenceCells) {
    // Wall defences hand their cells on to their towers and elements.
    const auto& set = simTerritoryServices::Get().setCells;
    for (entBase* e : ModCoveringEntities())
      if (ModFactsOf(e).classId == kClassWallDefence) set(e, ModCellsOf(e));
  }
  if (v < kVersionPlayerName)
    if (simTerritory* player = GetPlayerTerritory()) player->name = "*PLAYER*";
  if (v < kVersionUniqueCellNames) MakeCellNamesUnique();
  // Entities read before the cells (a level whose entity entry comes first)
  // found no cell to stand in: they take theirs now.
  for (entBase* e : ModCoveringEntities()) AssignEntityCellsIfEmpty(e);
  const auto& services = simTerritoryServices::Get();
  std::vector<entBase*> camps;
  services.enemyCamps(camps);
  for (entBase* camp : camps) {
    // Camps that already have a territory keep it. For the others the cell under the camp decides,
    // and a camp on unowned ground stays without one.
    if (services.campTerritory(camp)) continue;
    if (simTerritory* t = GetTerritoryAt(services.position(camp))) {
      t->AddCamp(camp);
      services.setCampTerritory(camp, t);
    }
  }
  // Cells held by an invasion are not kept across a load. They are released without a refresh, and
  // the map is painted once at the end.
  bool released = false;
  for (simTerritoryCell* c : m_cells)
    if (c->owner && c->owner->IsInvasion()) {
      c->SetOwner(nullptr, false);
      released = true;
    }
  if (released) RefreshTerritoryMap(nullptr);
  return true;
}

bool simTerritoryModule::WritePuzzle(krStreamIO* s) {
  // The map size goes into the header because the mesh fits just one terrain size; ReadPuzzle
  // refuses a file whose size differs.
  u32 header[4] = {wdCURRENT_SITUATION_VERSION, GetMapWidth(), GetMapHeight(), kPuzzleBlockVersion};
  if (s->Serialize(header, 4, 4) != 4) return false;
  return WriteMeshBlock(s, true);
}

bool simTerritoryModule::ExportPuzzle(const char* path) {
  if (!path || !*path) return false;
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  // The puzzle is built in memory first, so the target path is not touched when writing the
  // records fails.
  krStreamBin bytes;
  bytes.SetSerializeMode(krSERIALIZE_SAVE);
  const bool written = WritePuzzle(&bytes);
  if (g_pLinkTable) g_pLinkTable->EndSave();
  if (!written) return false;
  krSafeFile file;
  if (!file.Begin(path)) return false;
  file.Write(bytes.GetData(), bytes.GetSize());
  return file.Commit();
}

// Reads and checks everything in a separate mesh. Until ClearAll below, a refusal leaves the
// current territories and mesh as they were.
bool simTerritoryModule::ReadPuzzle(krStreamIO* s) {
  u32 header[4] = {};
  if (s->Serialize(header, 4, 3) != 3) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritoryModule] the puzzle file is truncated");
    return false;
  }
  if (header[1] != GetMapWidth() || header[2] != GetMapHeight()) {
    KR_LOG(krLOG_FAILED, "La taille du terrain actuel ne correspond pas à celle du fichier, l'import est impossible");
    return false;
  }
  Mesh mesh;
  // The block version is read on its own, which brings the stream to the start of the mesh block.
  bool ok = krStreamMove(s, header[3]) && ReadMeshBlock(s, mesh, true);
  if (ok) {
    // Link stands on the left of the && so that it still runs for the remaining records after one
    // has failed.
    for (simTerritoryCell* c : mesh.cells) ok = c->Link(true) && ok;
    for (simTerritorySegment* seg : mesh.segments) ok = seg->Link() && ok;
    for (simTerritoryPoint* p : mesh.points) p->Link();
    ok = ok && !mesh.segments.empty() && IsMeshSound(mesh);
  }
  if (!ok) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritoryModule] the puzzle file is damaged: the import is refused");
    mesh.Delete();
    return false;
  }
  // Deletes all territories as well as the mesh, so an import leaves the player's territory as the
  // only one.
  ClearAll();
  TakeMesh(mesh);
  // The puzzle's situation version stays the puzzle's own: the version of
  // the running situation is not changed by an import.
  EnsurePlayerTerritory();
  // The entities still name cells of the deleted mesh. They get new ones here, before
  // ClaimCellsUnderEntities hands the ground under them to the player.
  ReassignAllEntityCells();
  m_bBordersDirty = 1;
  RefreshTerritoryMap(nullptr);
  // The range is far larger than needed, so that the points of the whole imported mesh take their
  // heights from the current terrain.
  UpdatePointHeights(0, 0, 10000000, 10000000);
  RefreshEditorPage();
  ClaimCellsUnderEntities();
  return true;
}

bool simTerritoryModule::ImportPuzzle(const char* path) {
  if (!path) return false;
  krFile file;
  if (!file.Open(path, "rb")) return false;
  // The whole file in memory: the reads check against what remains.
  const u32 size = file.GetLength();
  krStreamBin bytes;
  std::vector<u8> data(size);
  // An empty file passes this step and is refused in ReadPuzzle, where the header cannot be read.
  const bool read = size == 0 || file.Read(data.data(), 1, size) == size;
  file.Close();
  if (!read) return false;
  bytes.SetData(data.data(), size);
  bytes.SetSerializeMode(krSERIALIZE_LOAD);
  cLinkTable* table = g_pLinkTable;
  // The table is reset before the read, so that keys left from an earlier load cannot be mistaken
  // for the puzzle's, and cleared afterwards whether or not the import succeeded.
  if (table) table->Reset();
  const bool ok = ReadPuzzle(&bytes);
  if (table) table->Clear();
  return ok;
}
