/*
 * Builds a grid of byte costs over the terrain, searches routes on it and can paint both as a map
 * overlay. PrepareCostGrid sizes the grid and lets the path-finding module's writers fill it,
 * AddPathCostOwn raises costs along a path, and FindRoute turns a search result back into world
 * points. The finder works on its own copy, so code that changes m_grid must set m_bFinderOutdated
 * or later searches use the old costs. A grid of width 0 means there is none. The last route is
 * kept for the overlay.
 */
#include "DisasterController/disInvasionModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simMapManagerModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr i32 kImageType = 10;  // A8R8G8B8
constexpr u8 kDarkest = 10;     // values below show black
constexpr f32 kDeepWater = 50.f;
// Just under a half, so a point midway between cells falls to the lower one: with cells of 10, x =
// 25 gives 2.99 and cell 2, where kCellRounding gives cell 3.
constexpr f32 kPathRounding = 0.49f;
constexpr f32 kCellRounding = 0.5f;
// Cells this far out lie beyond any grid: coordinates past them (or not a
// number) are taken as there before they become integers.
constexpr f32 kFarCell = 1e9f;

// Converting a float outside the integer's range is undefined, and clamp lets a NaN through, hence
// the separate test. The conversion cuts towards zero, so -0.7 becomes cell 0, not -1.
i32 CellIndex(f32 v) { return static_cast<i32>(std::isnan(v) ? -kFarCell : std::clamp(v, -kFarCell, kFarCell)); }

}  // namespace

// Each field's present value is handed in as the default, so a key missing from the section leaves
// it unchanged.
void disPathCostParams::Read(krINI& ini, const char* section) {
  // Keeps the low eight bits and does not clamp: 300 is read as 44 and -1 as 255.
  auto byteOf = [&](const char* key, u8 value) { return static_cast<u8>(ini.GetInt(section, key, value) & 0xFF); };
  slopeFactor = ini.GetFloat(section, "SlopeFactor", slopeFactor);
  goldFactor = ini.GetFloat(section, "GoldFactor", goldFactor);
  moveBaseCost = byteOf("MoveBaseCost", moveBaseCost);
  roadCost = byteOf("RoadCost", roadCost);
  wallFactor = ini.GetFloat(section, "WallFactor", wallFactor);
  seaCost = byteOf("SeaCost", seaCost);
  seaDepth = ini.GetFloat(section, "SeaDepth", seaDepth);
  painFactor = ini.GetFloat(section, "PainFactor", painFactor);
  invasionSpeed = ini.GetFloat(section, "InvasionSpeed", invasionSpeed);
}

disInvasionModule::disInvasionModule(wdControllerBase* controller)
    : wdModuleBase(controller),
      krProcessInstance(this),
      m_pFinder(std::make_unique<disPathFinder>()),
      m_pSearch(std::make_unique<disPathFinderSearch>(*m_pFinder)) {}

disInvasionModule::~disInvasionModule() = default;

void disInvasionModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // No set is chosen until a grid is prepared.
  m_currentSet = -1;
  krINI ini;
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kConfig) : nullptr;
  if (!path || !ini.Load(path->GetText(), true))
    KR_LOG(krLOG_WARNING_FILE, "[disInvasionModule] %s not found or unreadable: the defaults serve", kConfig);
  // Runs even when no file was loaded, since this is what puts the default cell size and a default
  // set in place.
  ReadConfig(ini);
  if (krInstruction* decoder = krInstruction::Instance())
    decoder->Register({"InvasionRoute", OnRouteInstruction, 4, 4,
                       "Logs the invasion grid's route between two points : InvasionRoute x0 y0 x1 y1"});
}

// The route between two world points on the grid (built for a troop of the
// AI when there is none yet), logged point by point.
void disInvasionModule::OnRouteInstruction(krStringArray& words) {
  disInvasionModule* module = GetInstance();
  // The first word is the command itself, so four coordinates make five words.
  if (!module || words.size() < 5) return;
  auto number = [&words](size_t i) { return std::strtof(words[i].GetText(), nullptr); };
  const kmPnt3<f32> start(number(1), number(2), 0.f), goal(number(3), number(4), 0.f);
  if (module->m_grid.GetWidth() == 0) module->PrepareDefaultGrid();
  std::vector<kmPnt3<f32>> route;
  module->FindRoute(route, start, goal);
  // A log line is cut at its buffer: the points go eight to a line, each
  // line numbered by its first point.
  KR_LOG(wdLOG_EDITOR_INFO, "[disInvasionModule] route of %u points", static_cast<u32>(route.size()));
  constexpr size_t kPointsPerLine = 8;
  // A route of 20 points gives lines numbered 0, 8 and 16, the last with four points.
  for (size_t first = 0; first < route.size(); first += kPointsPerLine) {
    std::string text;
    for (size_t i = first; i < std::min(route.size(), first + kPointsPerLine); ++i) {
      char point[64];
      std::snprintf(point, sizeof point, " %.0f,%.0f", static_cast<double>(route[i].x),
                    static_cast<double>(route[i].y));
      text += point;
    }
    KR_LOG(wdLOG_EDITOR_INFO, "[disInvasionModule] route %u:%s", static_cast<u32>(first), text.c_str());
  }
}

// Serves the route command and the map switch when no troop has asked for a grid. A playerTroop of
// 0 stands for the AI, which leaves out the armies' costs.
void disInvasionModule::PrepareDefaultGrid() {
  proPathCostRecord record;
  const simModulePathFinding* paths = simModulePathFinding::GetInstance();
  record.flag = paths ? paths->GetCostFlag() : disPathFinder::kBlocked;
  PrepareCostGrid(record, 0);
}

void disInvasionModule::ReadConfig(krINI& ini) {
  s_bShowMap = ini.GetBool(kGlobalSection, "DoRender", false) ? 1 : 0;
  const f32 cellSize = ini.GetFloat(kGlobalSection, "CellSize", kDefaultCellSize);
  m_cellSize = kDefaultCellSize;
  // Coordinates and terrain sizes are divided by the cell size, so zero, negative, infinite and
  // NaN values are refused.
  if (std::isfinite(cellSize) && cellSize > 0.f)
    m_cellSize = cellSize;
  else
    KR_LOG(krLOG_FAILED, "[disInvasionModule] CellSize %g is not a size: %g is used", static_cast<double>(cellSize),
           static_cast<double>(kDefaultCellSize));
  // The sections after the first, in file order, are the parameter sets.
  std::vector<const char*> sections;
  // Counting from 1 passes over the first section, and a null name ends the list. File order
  // matters, because PrepareCostGrid takes the first set.
  for (u32 i = 1;; ++i) {
    const char* section = ini.GetSectionName(i);
    if (!section) break;
    if (*section && !ini.IsSpecialSection(section)) sections.push_back(section);
  }
  m_sets.clear();
  for (const char* section : sections) {
    auto set = std::make_unique<disPathCostParams>();
    set->Read(ini, section);
    set->name = section;
    m_sets.push_back(std::move(set));
  }
  // Keeps at least one set in the list, since PrepareCostGrid reads index 0.
  if (m_sets.empty()) {
    KR_LOG(krLOG_FAILED, "[disInvasionModule] %s has no parameter set: the default set serves", kConfig);
    m_sets.push_back(std::make_unique<disPathCostParams>());
    m_sets.back()->name = "DEFAULT";
  }
}

void disInvasionModule::m_vKill() {
  m_sets.clear();
  wdModuleBase::m_vKill();
}

bool disInvasionModule::m_bClearOnRead(krStreamIO* stream) {
  // Only a load clears the state; a save or a missing stream leaves the grid and the route alone.
  if (!stream || stream->GetSerializeMode() != krSERIALIZE_LOAD) return true;
  m_currentSet = -1;
  m_overlay.Free();
  // Width 0 makes FindRoute answer empty routes and stops the overlay refresh until a grid is
  // prepared again.
  m_grid.Assign(0, 0, 0);
  m_lastRoute.clear();
  m_bFinderOutdated = true;
  return true;
}

simPathTerrain disInvasionModule::Terrain() const {
  return m_terrainSource ? m_terrainSource() : simPathTerrain::FromTerrain();
}

// Picks the nearest grid point: with cells of 10, x = 27 gives 3.2 and so cell 3, which FindRoute
// turns back into 30.
disCell disInvasionModule::CellOf(const kmPnt3<f32>& p) const {
  return {CellIndex(p.x / m_cellSize + kCellRounding), CellIndex(p.y / m_cellSize + kCellRounding)};
}

// Rounds the terrain's extent to whole cells: 102 terrain cells of 4 units over invasion cells of
// 16 give 25.5, so 26.
void disInvasionModule::SizeGrid(const simPathTerrain& terrain) {
  const f32 w = std::trunc(static_cast<f32>(terrain.width) * terrain.cellSize / m_cellSize + kCellRounding);
  const f32 h = std::trunc(static_cast<f32>(terrain.height) * terrain.cellSize / m_cellSize + kCellRounding);
  // The negated test also catches NaN, which fails every comparison. Both checks come before the
  // conversion to u32, and the product is taken in double so that large sizes compare accurately.
  if (!(w >= 0.f && h >= 0.f) || static_cast<f64>(w) * static_cast<f64>(h) > static_cast<f64>(kMaxCells)) {
    KR_LOG(krLOG_FAILED, "[disInvasionModule] a grid of %g x %g cells is too large: no invasion grid",
           static_cast<double>(w), static_cast<double>(h));
    m_grid.Assign(0, 0, 0);
    return;
  }
  const u32 width = static_cast<u32>(w), height = static_cast<u32>(h);
  // Compares the number of cells, not the shape: going from 200 x 100 to 100 x 200 keeps 20,000
  // cells and takes the Fit branch.
  if (static_cast<u64>(width) * height != m_grid.Count())
    m_grid.Assign(width, height, 1);
  else
    m_grid.Fit(width, height, 1);
  // Back to the base cost everywhere, so costs raised along earlier paths do not carry over into
  // the new grid.
  m_grid.Fill(1);
}

void disInvasionModule::PrepareCostGrid(const proPathCostRecord& record, u8 playerTroop) {
  const simPathTerrain terrain = Terrain();
  // Without terrain the previous grid and the finder's copy stay in use as they were.
  if (terrain.width == 0) return;
  SizeGrid(terrain);
  m_bFinderOutdated = true;
  // The list can be empty before the configuration is read or after m_vKill has cleared it.
  if (m_sets.empty()) m_sets.push_back(std::make_unique<disPathCostParams>());
  m_currentSet = 0;
  const disPathCostParams& set = *m_sets[static_cast<size_t>(m_currentSet)];
  simModulePathFinding* paths = simModulePathFinding::GetInstance();
  const simPathParams defaults;
  const simPathParams& params = paths ? paths->GetParams() : defaults;
  // The writers work in turn on the same bytes, so each one meets what those before it left, and
  // their order is part of the result. The frame is written last.
  simModulePathFinding::WriteSlope(m_grid, terrain, params);
  simModulePathFinding::WriteFields(m_grid, true, params);
  simModulePathFinding::WriteBuildings(m_grid, true, params);
  if (paths) paths->SetSideFlag(playerTroop != 0);
  simModulePathFinding::WriteWater(m_grid, record.flag, kDeepWater, terrain);
  simModulePathFinding::WriteRoads(m_grid, set.roadCost);
  // The record's weights are handed on; the defences take their own values.
  simModulePathFinding::WriteDefences(m_grid, playerTroop != 0);
  simModulePathFinding::WriteTowerDanger(m_grid, playerTroop);
  // Only a grid for a player's troop takes the armies into account.
  if (playerTroop) simModulePathFinding::WriteArmies(m_grid);
  simModulePathFinding::WriteFrame(m_grid);
}

// Raises each point's cell and its four direct neighbours. Close points overlap, so one path can
// raise a cell several times: from 1, with increment 20 and limit 50, it goes to 21, 41 and then
// 50. The grid may belong to another module, so the finder's flag is left to the caller.
void disInvasionModule::AddPathCost(simByteGrid& grid, const std::vector<kmPnt3<f32>>& points, i32 increment,
                                    i32 limit) const {
  constexpr i32 kAround[5][2] = {{-1, 0}, {0, 0}, {1, 0}, {0, -1}, {0, 1}};
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  for (const kmPnt3<f32>& p : points) {
    const i32 c = CellIndex(p.x / m_cellSize + kPathRounding);
    const i32 d = CellIndex(p.y / m_cellSize + kPathRounding);
    for (const auto& o : kAround) {
      const i32 x = c + o[0], y = d + o[1];
      // The first row and column are left out along with cells outside the grid.
      if (x <= 0 || y <= 0 || x >= w || y >= h) continue;
      u8& v = grid.At(static_cast<u32>(x), static_cast<u32>(y));
      // A cell at or above the limit keeps its value, so this never lowers a dearer cell to the
      // limit. The clamp keeps the result within a byte: 10 with an increment of -30 gives 0 and
      // does not wrap.
      if (v < limit) v = static_cast<u8>(std::clamp(std::min(v + increment, limit), 0, 255));
    }
  }
}

void disInvasionModule::AddPathCostOwn(const std::vector<kmPnt3<f32>>& points, i32 increment, i32 limit) {
  AddPathCost(m_grid, points, increment, limit);
  // Without this the next FindRoute would still search the copy made before the costs rose.
  m_bFinderOutdated = true;
}

void disInvasionModule::FindRoute(std::vector<kmPnt3<f32>>& out, const kmPnt3<f32>& start, const kmPnt3<f32>& goal) {
  out.clear();
  if (m_grid.GetWidth() == 0 || m_grid.GetHeight() == 0) return;
  // The finder keeps its copy of the grid until the grid changes.
  if (m_bFinderOutdated) {
    m_pFinder->SetGrid(m_grid.Data(), m_grid.GetWidth(), m_grid.GetHeight());
    m_bFinderOutdated = false;
  }
  // The finder and the search object live on between calls, so the heuristic is set and the search
  // reset before each route.
  m_pFinder->SetHeuristic(&disPathFinder::Zero);
  m_pSearch->Reset();
  m_pSearch->FindPath(m_lastRoute, CellOf(start), CellOf(goal));
  out.reserve(m_lastRoute.size());
  // Cells become world points by plain scaling: cell (3, 4) with a size of 10 gives (30, 40). All
  // points share one fixed height.
  for (const disCell& c : m_lastRoute)
    out.emplace_back(static_cast<f32>(c.x) * m_cellSize, static_cast<f32>(c.y) * m_cellSize, kRouteHeight);
}

void disInvasionModule::BuildOverlayImage() {
  const u32 w = m_grid.GetWidth(), h = m_grid.GetHeight();
  if (w == 0 || h == 0) return;
  // The image is created again only when its format or the grid's size has changed; otherwise its
  // pixels are overwritten in place.
  if (m_overlay.GetColorType() != kImageType || m_overlay.GetWidth() != static_cast<i32>(w) ||
      m_overlay.GetHeight() != static_cast<i32>(h))
    m_overlay.Create({static_cast<i32>(w), static_cast<i32>(h)}, kImageType);
  // No first row means the image could not be created, and there is nothing to draw into.
  if (!m_overlay.GetRow(0)) return;
  for (u32 y = 0; y < h; ++y) {
    u8* px = m_overlay.GetRow(y);
    for (u32 x = 0; x < w; ++x, px += 4) {
      const u8 v = m_grid.At(x, y);
      const u8 grey = v < kDarkest ? 0 : v;
      px[0] = px[1] = px[2] = grey;  // blue, green, red
      px[3] = 255;
    }
  }
  for (const disCell& c : m_lastRoute) {
    // The stored route may be older than the grid, so cells that no longer fit are skipped.
    if (c.x < 0 || c.y < 0 || static_cast<u32>(c.x) >= w || static_cast<u32>(c.y) >= h) continue;
    u8* px = m_overlay.GetRow(static_cast<u32>(c.y)) + 4 * static_cast<u32>(c.x);
    // With the bytes in blue, green, red, alpha order, the route shows as opaque blue over the
    // grey costs.
    px[0] = 255, px[1] = 0, px[2] = 0, px[3] = 255;
  }
}

void disInvasionModule::ShowOverlay() {
  BuildOverlayImage();
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (tcTerrainShaderModule* shader = terrain ? terrain->GetShaderModule() : nullptr)
    shader->SetOverlayImage(m_overlay);
}

void disInvasionModule::m_vProcess() {
  const simMapManagerModule* maps = simMapManagerModule::GetInstance();
  // Besides the switch and a grid, this overlay must be the one on show, so another map mode is
  // not painted over.
  if (!s_bShowMap || m_grid.GetWidth() == 0 || !maps || !maps->IsOverlayMode(kOverlayMode)) return;
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  const i64 now = clock ? clock->GetGameTime() : 0;
  // A negative time means no refresh has happened yet. If one is due at 1000 and runs at 1010, the
  // next is due at 1300, so small delays do not add up; if it runs at 1400, more than 300 late,
  // the count restarts and the next is due at 1700.
  if (m_nextRefresh >= 0 && now < m_nextRefresh) return;
  // From the first refresh on, one every 300 ms; a long pause does not
  // bring a burst of them.
  m_nextRefresh = m_nextRefresh < 0 || now - m_nextRefresh > kRefreshMs ? now + kRefreshMs : m_nextRefresh + kRefreshMs;
  ShowOverlay();
}

// The flag is stored even when there is no module, though nothing can be shown then.
void disInvasionModule::ToggleShowMap(u8 flag) {
  s_bShowMap = flag ? 1 : 0;
  disInvasionModule* module = GetInstance();
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  if (flag) {
    if (!module) return;
    // Shown before any troop searched (the editor): the grid is built for
    // a troop of the AI.
    if (module->m_grid.GetWidth() == 0) module->PrepareDefaultGrid();
    module->BuildOverlayImage();
    // If no grid could be built, for want of terrain or because it was too large, there may be no
    // image, and the map mode is then left unchanged.
    if (maps && module->m_overlay.GetWidth() > 0 && module->m_overlay.GetRow(0))
      maps->SetOverlayMode(kOverlayMode, &module->m_overlay);
    return;
  }
  // Switching off hides the map only while this overlay is on show, so another map mode stays
  // visible.
  if (maps && maps->IsOverlayMode(kOverlayMode)) maps->HideMap();
}
