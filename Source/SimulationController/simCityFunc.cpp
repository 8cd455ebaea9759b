/*
 * Turns terrain data and entity positions into the city's raw 16-bit maps and propagates road
 * links from the keep. The member functions look up the live map, city and entity lists, then hand
 * them to static overloads that work only on their arguments. Soil maps go through a float field
 * that is blurred and then scaled into raw values. Wall security first builds an obstacle grid,
 * then floods it from the border and the enemy generals, and last translates the levels reached
 * into raw values. Road connection works on the shared road graph, whose point distances it
 * overwrites on each run.
 */
#include "SimulationController/simCityFunc.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Core/krLogChannelManager.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

constexpr i32 kRawMax = 16383;
// The byte grids are written through the path-finding writers, whose world
// cells are 400 units: a point of the 800-unit grids is halved first.
constexpr f32 kHalf = 0.5f;

// SmoothMap's scratch grid, kept between calls.
tcGrid<i16>& SmoothScratch() {
  // One grid serves every SmoothMap call, so two calls must not overlap. Its old contents do not
  // matter, because each cell is written before it is read back.
  static tcGrid<i16> scratch;
  return scratch;
}

i16 ClampRaw(f64 value) {
  // The map's full scale: a sum beyond it is held at the edge rather than
  // wrapped into the other sign.
  const f64 t = std::trunc(value);
  // Truncation is toward zero, so 8191.5 becomes 8191 and -0.9 becomes 0, while 20000 is held at
  // 16383.
  return static_cast<i16>(std::clamp(t, static_cast<f64>(-kRawMax), static_cast<f64>(kRawMax)));
}

// A position that is no number, or beyond any grid, lies far outside it.
i32 CellOfWorld(f32 v) {
  constexpr f32 kFar = 1e9f;
  // NaN needs its own test because std::clamp would pass it through, and converting it, or a float
  // beyond the i32 range, to an integer is undefined. 1e9 still fits an i32. The cast drops the
  // fraction: 2000 units give 2.5, so cell 2.
  const f32 cell = v * simCityFunc::kInvSoilCell;
  return static_cast<i32>(std::isnan(cell) ? -kFar : std::clamp(cell, -kFar, kFar));
}

// With x = 8000 the halved 4000 falls in cell 10 of a 400-unit grid, the same cell as 8000 in an
// 800-unit one. The height is left as it is.
kmPnt3<f32> HalfPoint(const kmPnt3<f32>& p) { return kmPnt3<f32>(p.x * kHalf, p.y * kHalf, p.z); }

}  // namespace

// ---- terrain -----------------------------------------------------------------------------

simCityTerrain simCityTerrain::FromTerrain() {
  // The result borrows the terrain's grids by pointer, so use it only while the terrain stays
  // loaded. If the module or a layer is absent, the size is still set and the lookups for that
  // layer answer zero.
  simCityTerrain t;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return t;
  t.width = terrain->GetSize().Width;
  t.height = terrain->GetSize().Height;
  t.cellSize = terrain->GetSize().CellSize;
  const tcTerrainModule* module = terrain->GetTerrainModule();
  if (!module) return t;
  if (module->GetHeightMap()) t.slope = &module->GetHeightMap()->Slope();
  if (const tcSoilMap* soils = module->GetSoilMap()) {
    t.soils[0] = &soils->Classes();
    t.soils[1] = &soils->Soils();
  }
  return t;
}

u8 simCityTerrain::SoilAt(u32 layer, u32 x, u32 y) const {
  // A missing layer, a layer index above 1 and a cell outside the grid all read as code 0, so
  // callers may scan with sizes that differ from the layer's.
  const tcGrid<u8>* grid = layer < 2 ? soils[layer] : nullptr;
  return grid && x < grid->GetWidth() && y < grid->GetHeight() ? grid->At(x, y) : 0;
}

f32 simCityTerrain::SlopeAt(u32 x, u32 y) const {
  return slope && x < slope->GetWidth() && y < slope->GetHeight() ? slope->At(x, y) : 0.f;
}

// ---- blur and soils ----------------------------------------------------------------------

simCityFunc& simCityFunc::Get() {
  static simCityFunc func;
  return func;
}

void simCityFunc::BoxBlur(tcGrid<f32>& grid, f32 size) {
  // The radius in cells on each side: a size of 2000 gives 2.5, cut to 2, hence 5 taps of weight
  // 0.2. A size below 800 gives radius 0, which leaves the values unchanged.
  i32 f = static_cast<i32>(size * kInvSoilCell);
  if (f < 0) f = 0;
  if (static_cast<u32>(2 * f + 1) > kMaxKernel) {
    KR_LOG(krLOG_FAILED, "La taille demandée est trop grande (%f) dans simCity", static_cast<f64>(size));
    // The kernel holds at most 128 weights: the widest odd one is used.
    f = static_cast<i32>(kMaxKernel - 1) / 2;
  }
  // Computed after the radius is cut, so the weights still add up to 1. The weight is the same
  // near the border, where the shares that fall outside are lost and the values fade.
  const f32 weight = 1.f / static_cast<f32>(2 * f + 1);
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  if (w <= 0 || h <= 0) return;
  tcGrid<f32> pass;
  pass.Assign(grid.GetWidth(), grid.GetHeight(), 0.f);
  for (i32 y = 0; y < h; ++y) {
    const f32* in = &grid.At(0, y);
    f32* out = &pass.At(0, y);
    for (i32 x = 0; x < w; ++x) {
      // Each source spreads its share forward, so an empty cell costs nothing; soil fields are
      // often mostly zero.
      if (in[x] == 0.f) continue;
      const f32 share = in[x] * weight;
      for (i32 t = std::max(x - f, 0); t <= std::min(x + f, w - 1); ++t) out[t] += share;
    }
  }
  // The horizontal result now lives in the second grid, so the input can be cleared to collect the
  // vertical sums.
  grid.Fill(0.f);
  // The vertical pass row by row: each cell still gathers its sources in
  // rising row order, and the rows stay in cache.
  for (i32 y = 0; y < h; ++y) {
    const f32* in = &pass.At(0, y);
    for (i32 u = std::max(y - f, 0); u <= std::min(y + f, h - 1); ++u) {
      f32* out = &grid.At(0, u);
      for (i32 x = 0; x < w; ++x)
        if (in[x] != 0.f) out[x] += in[x] * weight;
    }
  }
}

bool simCityFunc::ComputeFromSoil(i32 soil, i32 mapId, f32 blurSize, f32 value, f32 offset, bool thresholdMode,
                                  f32 threshold, bool withHouses, f32 houseAmount) {
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  simRawSimulationMap* map = maps ? maps->FindByID(mapId) : nullptr;
  if (!map) return false;
  simCityGridWorld world;
  // The entity lists are gathered only when houses count; otherwise the overload receives an empty
  // list.
  if (withHouses) simCityServices::Get().gridWorld(world);
  ComputeFromSoil(*map, simCityTerrain::FromTerrain(), world.houses, soil, blurSize, value, offset, thresholdMode,
                  threshold, withHouses, houseAmount);
  return true;
}

void simCityFunc::ComputeFromSoil(simRawSimulationMap& map, const simCityTerrain& terrain,
                                  const std::vector<kmPnt3<f32>>& houses, i32 soil, f32 blurSize, f32 value, f32 offset,
                                  bool thresholdMode, f32 threshold, bool withHouses, f32 houseAmount) {
  tcGrid<f32> field;
  // One field cell stands for one terrain cell. A cell matching in both soil layers still gets the
  // value once.
  field.Assign(terrain.width, terrain.height, 0.f);
  for (u32 y = 0; y < terrain.height; ++y)
    for (u32 x = 0; x < terrain.width; ++x)
      if (terrain.SoilAt(0, x, y) == soil || terrain.SoilAt(1, x, y) == soil) field.At(x, y) = value;
  if (withHouses) {
    // The soil is blurred by both passes but the houses only by the short second one, so a house
    // stays more local. Each radius is truncated separately: a blur size of 4400 gives 4 cells
    // here and 1 in the second pass.
    BoxBlur(field, blurSize * 0.75f);
    const f32 cell = terrain.cellSize > 0.f ? terrain.cellSize : 800.f;
    for (const kmPnt3<f32>& p : houses) {
      const f32 cx = std::trunc(p.x / cell), cy = std::trunc(p.y / cell);
      // Written so that a position that is no number is left out too.
      if (!(cx >= 0.f && cy >= 0.f && cx < static_cast<f32>(terrain.width) && cy < static_cast<f32>(terrain.height)))
        continue;
      // Houses sharing a cell add up, and they add to whatever the blurred soil left there.
      field.At(static_cast<u32>(cx), static_cast<u32>(cy)) += houseAmount;
    }
    BoxBlur(field, blurSize * 0.25f);
  } else {
    BoxBlur(field, blurSize);
  }
  map.Fill(0.f);
  if (terrain.width == 0 || terrain.height == 0) return;
  // Whole number of map cells per terrain cell; a map twice the terrain's size gives 2, and the
  // four writes below then fill the cell's block exactly.
  const i32 sx = map.GetWidth() / static_cast<i32>(terrain.width);
  const i32 sy = map.GetHeight() / static_cast<i32>(terrain.height);
  const auto write = [&](i32 cx, i32 cy, i16 raw) {
    // The writes at x + 1 and y + 1 may pass the map's edge, so they are checked here.
    if (cx >= 0 && cy >= 0 && cx < map.GetWidth() && cy < map.GetHeight()) map.RawAt(cx, cy) = raw;
  };
  for (u32 i = 0; i < terrain.height; ++i)
    for (u32 j = 0; j < terrain.width; ++j) {
      const f32 f = offset + field.At(j, i);
      // The offset counts toward the threshold. In threshold mode the map holds just two values:
      // 0, or 0.6 of full scale, which is stored as 9829.
      const f32 level = thresholdMode ? (f >= threshold ? kThresholdValue : 0.f) : f;
      const i16 raw = ClampRaw(static_cast<f64>(level * kFullScale));
      const i32 x = sx * static_cast<i32>(j), y = sy * static_cast<i32>(i);
      write(x, y, raw);
      write(x + 1, y, raw);
      write(x, y + 1, raw);
      write(x + 1, y + 1, raw);
    }
}

// ---- smoothing ---------------------------------------------------------------------------

bool simCityFunc::SmoothMap(i32 mapId, f32 sideWeight) {
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  simRawSimulationMap* map = maps ? maps->FindByID(mapId) : nullptr;
  if (!map) return false;
  SmoothMap(*map, sideWeight);
  return true;
}

void simCityFunc::SmoothMap(simRawSimulationMap& map, f32 sideWeight) {
  const i32 w = map.GetWidth(), h = map.GetHeight();
  if (w <= 0 || h <= 0) return;
  f32 weights[3][3] = {{0.5f, 0.75f, 0.5f}, {0.75f, 1.f, 0.75f}, {0.5f, 0.75f, 0.5f}};
  f32 sum = 0.f;
  for (i32 r = 0; r < 3; ++r)
    for (i32 c = 0; c < 3; ++c) {
      // The centre keeps weight 1 while its neighbours are scaled. A side weight of 1 gives a sum
      // of 6; a side weight of 0 leaves the map as it was.
      if (r != 1 || c != 1) weights[r][c] *= sideWeight;
      sum += weights[r][c];
    }
  tcGrid<i16>& scratch = SmoothScratch();
  scratch.Fit(static_cast<u32>(w), static_cast<u32>(h));
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) {
      f32 total = 0.f;
      for (i32 r = -1; r <= 1; ++r)
        for (i32 c = -1; c <= 1; ++c) {
          // At the border the nearest cell stands in for the missing ones: a corner cell counts
          // itself with weight 3 out of 6 when the side weight is 1.
          const i32 nx = std::clamp(x + c, 0, w - 1), ny = std::clamp(y + r, 0, h - 1);
          total += weights[r + 1][c + 1] * static_cast<f32>(map.RawAt(nx, ny));
        }
      // Results go to the scratch grid because later cells still need the unsmoothed neighbours. A
      // lone 600 among zeros becomes 100 with a side weight of 1. The sum can reach zero with a
      // negative side weight, hence the test.
      scratch.At(x, y) = sum != 0.f ? ClampRaw(static_cast<f64>(total / sum)) : 0;
    }
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) map.RawAt(x, y) = scratch.At(x, y);
}

// ---- security behind walls ---------------------------------------------------------------

void simCityFunc::RasteriseChains(tcGrid<u8>& obstacles, const simCityGridWorld& world) {
  for (const auto& [from, to] : world.chains)
    simModulePathFinding::GridDrawThickLine(obstacles, HalfPoint(from), HalfPoint(to), kChainLevel, 0);
}

void simCityFunc::RasteriseWalls(tcGrid<u8>& obstacles, const simCityGridWorld& world) {
  for (const simFootprint& f : world.walls) {
    simCell c[4];
    // Corners are reduced to grid cells first, so what counts as thin depends on the cells hit and
    // not on the wall's width in world units.
    for (u32 i = 0; i < 4; ++i) c[i] = {CellOfWorld(f[i].x), CellOfWorld(f[i].y)};
    // A thin wall whose corners meet in pairs is a line between the two.
    if (c[0] == c[1] && c[2] == c[3]) {
      simModulePathFinding::GridDrawLine(obstacles, c[0], c[2], simBrush::kSet, kWall);
      continue;
    }
    if (c[0] == c[3] && c[1] == c[2]) {
      simModulePathFinding::GridDrawLine(obstacles, c[0], c[1], simBrush::kSet, kWall);
      continue;
    }
    simModulePathFinding::GridFillQuad(obstacles, c, simBrush::kSet, kWall);
  }
  for (const simFootprint& f : world.towers) {
    simCell c[4];
    for (u32 i = 0; i < 4; ++i) c[i] = {CellOfWorld(f[i].x), CellOfWorld(f[i].y)};
    simModulePathFinding::GridFillQuad(obstacles, c, simBrush::kSet, kWall);
  }
}

// Gives each reachable cell the lowest level at which it can be reached, where a path's level is
// the highest obstacle on it. The caller must have copied the obstacles into the border levels,
// set the inner cells to kUnvisited, and kept the generals inside a grid that is not empty.
void simCityFunc::Flood(tcGrid<u8>& levels, const tcGrid<u8>& obstacles,
                        const std::vector<std::pair<u32, u32>>& generals) {
  const u32 w = levels.GetWidth(), h = levels.GetHeight();
  // One queue per level replaces a priority queue, since there are only six levels.
  std::deque<std::pair<u32, u32>> queues[kSecurityLevels];
  // A cell whose obstacle is above the highest level (a wall, a gate, a
  // tower) is a barrier: the flood neither starts from it nor enters it.
  const auto queue = [&](u32 x, u32 y, u8 level) {
    if (level < kSecurityLevels) queues[level].emplace_back(x, y);
  };
  for (u32 x = 0; x < w; ++x) {
    queue(x, 0, obstacles.At(x, 0));
    queue(x, h - 1, obstacles.At(x, h - 1));
  }
  for (u32 y = 0; y < h; ++y) {
    queue(0, y, obstacles.At(0, y));
    queue(w - 1, y, obstacles.At(w - 1, y));
  }
  for (const auto& [x, y] : generals) queue(x, y, obstacles.At(x, y));
  const auto relax = [&](i64 x, i64 y, u8 k) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    u8& level = levels.At(static_cast<u32>(x), static_cast<u32>(y));
    const u8 obstacle = obstacles.At(static_cast<u32>(x), static_cast<u32>(y));
    // The first visit is final: queues are emptied in rising order, so a later arrival could not
    // bring a lower level.
    if (level != kUnvisited || obstacle >= kSecurityLevels) return;
    // Levels never fall along a path. With water at 2, open ground behind a river also gets 2,
    // unless a dry way round reaches it at 0.
    level = std::max(obstacle, k);
    queue(static_cast<u32>(x), static_cast<u32>(y), level);
  };
  // A cell reached from level k is queued at k or higher, so a queue already emptied is never
  // filled again and one rising sweep is enough.
  for (u8 k = 0; k < kSecurityLevels; ++k) {
    while (!queues[k].empty()) {
      const auto [x, y] = queues[k].front();
      queues[k].pop_front();
      relax(static_cast<i64>(x) + 1, y, k);
      relax(static_cast<i64>(x) - 1, y, k);
      relax(x, static_cast<i64>(y) + 1, k);
      relax(x, static_cast<i64>(y) - 1, k);
    }
  }
}

void simCityFunc::ComputeWallSecurity(simRawSimulationMap& map) {
  simCity* city = simCity::GetInstance();
  if (!city) return;
  const simCityParams& p = *city->GetParams();
  // With the calculation switched off the map is cleared, so no values from an earlier run remain.
  if (!p.DoCalculateWallSecurity) {
    map.Fill(0.f);
    return;
  }
  simCityGridWorld world;
  simCityServices::Get().gridWorld(world);
  const simModulePathFinding* paths = simModulePathFinding::GetInstance();
  // Without the path-finding module, the default slope limit of its parameters is used.
  const f32 slopeMax = paths ? paths->GetParams().SlopeMax : simPathParams().SlopeMax;
  ComputeWallSecurity(map, simCityTerrain::FromTerrain(), world, p.SecurityFeelingLevel,
                      city->GetVariables()->m_waterSecurityFeelingLevel, slopeMax);
}

void simCityFunc::ComputeWallSecurity(simRawSimulationMap& map, const simCityTerrain& terrain,
                                      const simCityGridWorld& world, const f32 levelValues[kSecurityLevels],
                                      i32 waterLevel, f32 slopeMax) {
  // The flood runs at half the map's resolution; each of its cells covers 2 x 2 map cells.
  const u32 w = static_cast<u32>(map.GetWidth()) / 2, h = static_cast<u32>(map.GetHeight()) / 2;
  if (w == 0 || h == 0) return;
  tcGrid<u8> levels, obstacles;
  levels.Assign(w, h, kUnvisited);
  obstacles.Assign(w, h, 0);
  // Testing x + 1 against the width, instead of x against the width less one, keeps a zero width
  // from wrapping round in unsigned arithmetic.
  for (u32 y = 1; y + 1 < terrain.height && y < h; ++y)
    for (u32 x = 1; x + 1 < terrain.width && x < w; ++x)
      if (terrain.SlopeAt(x, y) > slopeMax) obstacles.At(x, y) = kSteep;
  // The order of drawing matters, as each step overwrites the one before: water replaces
  // steepness, chains replace water, and walls come last so that nothing opens a gap in them.
  const u8 water = static_cast<u8>(std::clamp(waterLevel, 0, static_cast<i32>(kWall)));
  for (u32 y = 0; y < std::min(terrain.height, h); ++y)
    for (u32 x = 0; x < std::min(terrain.width, w); ++x)
      if (terrain.SoilAt(0, x, y) == kRiverSoil) obstacles.At(x, y) = water;
  RasteriseChains(obstacles, world);
  RasteriseWalls(obstacles, world);
  // Border cells are the flood's starting points and take their own obstacle as level; being no
  // longer unvisited, they are not changed by the flood.
  for (u32 x = 0; x < w; ++x) {
    levels.At(x, 0) = obstacles.At(x, 0);
    levels.At(x, h - 1) = obstacles.At(x, h - 1);
  }
  for (u32 y = 0; y < h; ++y) {
    levels.At(0, y) = obstacles.At(0, y);
    levels.At(w - 1, y) = obstacles.At(w - 1, y);
  }
  std::vector<std::pair<u32, u32>> generals;
  for (const kmPnt3<f32>& g : world.enemyGenerals) {
    const i32 cx = CellOfWorld(g.x), cy = CellOfWorld(g.y);
    // Border cells are left out because they already start the flood; positions off the grid are
    // dropped by the same test.
    if (cx > 0 && cy > 0 && cx < static_cast<i32>(w) - 1 && cy < static_cast<i32>(h) - 1)
      generals.emplace_back(static_cast<u32>(cx), static_cast<u32>(cy));
  }
  Flood(levels, obstacles, generals);
  i16 table[kSecurityLevels];
  // Converted once for the six levels instead of once per cell; a level value of 0.5 is stored as
  // 8191.
  for (u32 i = 0; i < kSecurityLevels; ++i) table[i] = ClampRaw(static_cast<f64>(levelValues[i] * kFullScale));
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      // Walls and the cells the flood never reaches (inside a closed wall)
      // are as safe as the highest level.
      const u8 level = std::min<u8>(levels.At(x, y), kSecurityLevels - 1);
      const i16 raw = table[level];
      map.RawAt(2 * x, 2 * y) = raw;
      map.RawAt(2 * x + 1, 2 * y) = raw;
      map.RawAt(2 * x, 2 * y + 1) = raw;
      map.RawAt(2 * x + 1, 2 * y + 1) = raw;
    }
}

// ---- road connection ---------------------------------------------------------------------

bool simCityFunc::SharesTerritoryCell(const std::vector<void*>& cells, const simRoadConnected& entity) {
  if (cells.empty()) return false;
  // Cells are compared by address, so both sides must refer to the same cell objects.
  for (void* cell : entity.GetCells())
    if (std::find(cells.begin(), cells.end(), cell) != cells.end()) return true;
  return false;
}

bool simCityFunc::UpdateRoadConnection(const entRoadLink* keepRoad, const simRoadConnectionSet& set, bool full) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!keepRoad || !keepRoad->IsLinked() || !keepRoad->link || !graph) return false;
  // Every point is first set to the "no road" distance, so after the search a point that still
  // holds it was not reached from the keep. Distances left by an earlier search are lost.
  graph->SetAllPointDistances(kNoRoadDistance);
  graph->ComputeDistancesFrom(keepRoad->link, keepRoad->point);
  const bool mainScreen = genModuleChrono::IsMainScreenShown();
  bool connected = false;
  std::vector<void*> cells;
  for (simRoadConnected* entity : set.candidates) {
    // A partial update looks only at inactive entities and never switches one off. Those skipped
    // add neither to the result nor to the territory cells gathered below.
    if (!full && entity->IsRoadActive()) continue;
    const entRoadLink* road = entity->GetRoadConnection();
    // One reached end is enough for the link to count as connected.
    const bool reached = road && road->IsLinked() && road->link &&
                         ((road->link->a && road->link->a->distance != kNoRoadDistance) ||
                          (road->link->b && road->link->b->distance != kNoRoadDistance));
    // Enemy occupation blocks the connection except while the main screen is shown.
    if (reached && (mainScreen || !entity->IsHeldByEnemy())) {
      entity->SetRoadActive(true);
      connected = true;
      // Gathers the territory of the entities just connected, each cell once; defences have no
      // road test of their own and follow these cells.
      for (void* cell : entity->GetCells())
        if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
    } else if (full) {
      entity->SetRoadActive(false);
    }
  }
  if (cells.empty()) return connected;
  for (simRoadConnected* defence : set.defences) {
    if (!full && defence->IsRoadActive()) continue;
    if (SharesTerritoryCell(cells, *defence))
      defence->SetRoadActive(true);
    else if (full)
      defence->SetRoadActive(false);
  }
  return connected;
}
