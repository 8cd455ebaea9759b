/*
 * Answers the generals' questions about land and sea: keep seats, roads to taken keeps, territory
 * growth, and distances over the path grids. The path answers come from floods that the path
 * finding module stores, so a query reads what the latest flood left, and a new flood replaces it.
 * Costs are handed out with unreached cells set to the caller's limit, so a value equal to the
 * limit means out of reach. Without the module a query does nothing or reports failure.
 */
#include "EntityController/entGeneralLandLink.h"

#include <algorithm>

#include "DisasterController/disPathFinder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// The road grid's reach when a road is laid to a taken keep.
constexpr f32 kTakenKeepRoadReach = 1000000.f;

// Gives or takes the seat of a single keep on the territory and stops there. Only dungeons count,
// and one cell on the land is enough.
void KeepSeat(const simTerritory* territory, bool seat) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return;
  for (entBase* entity : manager->GetList(entLIST_KEEPS)) {
    const auto& cells = entity->GetTerritoryCells();
    const bool onLand = std::any_of(cells.begin(), cells.end(), [territory](void* cell) {
      return territory->HasCell(static_cast<const simTerritoryCell*>(cell));
    });
    if (!entity->IsKindOf(entCLASS_DUNGEON) || !onLand) continue;
    auto* keep = static_cast<entDungeon*>(entity);
    // When the seat is taken away, keeps without one are passed over, so the holder is found even
    // if another dungeon on the land comes before it in the list. When it is given, the first
    // dungeon on the land gets it.
    if (!seat && !keep->HasSeat()) continue;
    keep->SetSeat(seat);
    return;
  }
}

// The road grid is updated before the building lays its access road and connects it, so both steps
// work on the current grid. The entity must not be null; one that is not a building only causes
// the grid update.
void RoadToEntity(entBase* entity) {
  if (simModulePathFinding* paths = simModulePathFinding::GetInstance()) paths->UpdateRoadGrid(kTakenKeepRoadReach);
  if (!entity->IsKindOf(entCLASS_BUILDING)) return;
  auto* building = static_cast<entBuilding*>(entity);
  building->LayAccessRoad();
  building->ConnectToNearestRoad();
}

// A flood's distances with every cell it did not reach at the limit.
void CopyFlood(const f32* data, u32 width, u32 height, f32 limit, tcGrid<f32>& out) {
  // Every cell starts at the limit, so missing flood data yields a full grid of unreached cells
  // instead of an empty one. The data must hold width times height values.
  out.Assign(width, height, limit);
  if (!data) return;
  // Both the limit and the flood's own mark bound a real cost, so the lower one decides. With a
  // limit of 300 below the mark, a cost of 250 is copied while 300 or more leaves the cell at 300.
  const f32 reached = std::min(limit, disPathFinderSearch::kFloodUnreached);
  for (std::size_t i = 0; i < out.Count(); ++i)
    if (data[i] < reached) out.Data()[i] = data[i];
}

void FillLandingServices(const void* owner) {
  proGeneralServices& s = proGeneralServices::Get();
  s.searchSeaFrom.Set(owner, [](const kmPnt3<float>& from, f32 limit) {
    if (simModulePathFinding* paths = simModulePathFinding::GetInstance()) paths->FloodShips({from}, limit);
  });
  s.floodGrids.Set(owner, [](f32 limit, tcGrid<f32>& sea, tcGrid<f32>& land, f32& cellSize) {
    // The cell size is written even without the path finding module; the two grids are then left
    // as the caller passed them.
    cellSize = simModulePathFinding::kCellSize;
    const simModulePathFinding* paths = simModulePathFinding::GetInstance();
    if (!paths) return;
    const tcGrid<f32>& ships = paths->GetShipCostCopy();
    CopyFlood(ships.Data(), ships.GetWidth(), ships.GetHeight(), limit, sea);
    // No flood is started here, so the grids show whatever the earlier searches left behind.
    const disCostField general = paths->GetGeneralCosts();
    CopyFlood(general.data, general.width, general.height, limit, land);
  });
  s.traceSeaRoute.Set(owner, [](const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out) {
    simModulePathFinding* paths = simModulePathFinding::GetInstance();
    // The last argument is true here and false in the traceRoute entry of the troop orders;
    // otherwise both trace the same way.
    return paths && paths->FindPathOnGeneralFlood(out, at, true);
  });
  s.mapExtent.Set(owner, [](f32& width, f32& height, f32& waterLevel) {
    // The extent is cells times cell size: 200 cells of size 5 give 1000. The outputs are written
    // even when the result is false for an empty terrain.
    const simPathTerrain terrain = simPathTerrain::FromTerrain();
    width = static_cast<f32>(terrain.width) * terrain.cellSize;
    height = static_cast<f32>(terrain.height) * terrain.cellSize;
    waterLevel = terrain.waterLevel;
    return terrain.width > 0 && terrain.height > 0;
  });
  s.refreshPathGrids.Set(owner, [] {
    if (simModulePathFinding* paths = simModulePathFinding::GetInstance()) paths->SetGridsOutdated(true);
  });
}

}  // namespace

void entFillGeneralLandServices(const void* owner) {
  proGeneralServices& s = proGeneralServices::Get();
  // The growth entries use the territory without a null test, so the caller must have one.
  s.restartGrowth.Set(owner, [](simTerritory* territory) { territory->RestartGrowth(); });
  s.clearPendingGrowth.Set(owner, [](simTerritory* territory) { territory->ClearPendingGrowth(); });
  FillLandingServices(owner);
  s.keepSeat.Set(owner, KeepSeat);
  s.roadToEntity.Set(owner, RoadToEntity);
  s.updateRoadConnection.Set(owner, [] {
    if (simCity* city = simCity::GetInstance()) city->UpdateRoadConnection();
  });
  s.giveCellToPlayer.Set(owner, [](simTerritoryCell* cell) {
    simTerritoryModule* module = simTerritoryModule::GetInstance();
    if (module && cell) module->GiveCellToPlayer(cell, true);
  });
  s.groupByPath.Set(owner, [](const std::vector<kmPnt3<float>>& at, f32 limit, std::vector<u32>& out) {
    if (simModulePathFinding* paths = simModulePathFinding::GetInstance()) paths->GroupOnGeneral(at, limit, out);
  });
  s.pathDistances.Set(
      owner, [](const kmPnt3<float>& from, f32 limit, const std::vector<kmPnt3<float>>& at, std::vector<f32>& out) {
        // Each result keeps the index of its point and starts at the limit, which is also the
        // answer for every point without path finding.
        out.assign(at.size(), limit);
        simModulePathFinding* paths = simModulePathFinding::GetInstance();
        if (!paths) return;
        // This replaces the general flood that searchFrom also writes, so a route or cost wanted
        // from an earlier search must be read before distances are asked.
        paths->FloodGeneral({from}, limit, 0);
        // The flood writes no cost at or past its unreached mark.
        const f32 reached = std::min(limit, disPathFinderSearch::kFloodUnreached);
        for (size_t i = 0; i < at.size(); ++i) {
          f32 cost = limit;
          if (paths->GeneralCostAt(cost, at[i]) && cost < reached) out[i] = cost;
        }
      });
}
