#include "EntityController/entPosingServices.h"

#include <vector>

#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A general whose camp spreads no further (its state 7) no longer keeps
// builders away.
constexpr i32 kCampGone = 7;
// The alpha of a camp land's outline.
constexpr u32 kCampOutlineAlpha = 230u << 24;

// The territory cells under the points: a footprint's when they are its
// four corners, else the cell at each point.
void CellsUnder(const kmPnt2<float>* points, u32 count, std::vector<simTerritoryCell*>& cells) {
  cells.clear();
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!territories || !points) return;
  if (count == 4) territories->CollectCellsUnderFootprint(points, cells);
  for (u32 k = 0; k < count; ++k)
    if (simTerritoryCell* cell = territories->GetCellAt(points[k].x, points[k].y)) cells.push_back(cell);
}

}  // namespace

void entPosingServices::FillFromWorld(const void* owner) {
  // An active brigand, fief or village whose camp lies near the points'
  // middle.
  brigandCampNear.Set(owner, [](const kmPnt2<float>* points, u32 count) -> const void* {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    if (!generals || !points || count == 0) return nullptr;
    kmPnt3<float> middle(0.f, 0.f, 0.f);
    for (u32 k = 0; k < count; ++k) middle = kmPnt3<float>(middle.x + points[k].x, middle.y + points[k].y, 0.f);
    middle = kmPnt3<float>(middle.x / static_cast<f32>(count), middle.y / static_cast<f32>(count), 0.f);
    for (const auto& general : generals->GetGenerals()) {
      const u32 type = general->GetType();
      if (type < proGENERAL_BRIGAND || type > proGENERAL_VILLAGE) continue;
      const auto* army = static_cast<const proGeneralArmy*>(general.get());
      if (army->IsActive() && army->GetState() != kCampGone && army->IsNearCamp(middle)) return army;
    }
    return nullptr;
  });
  // Brigand land (1); a fief's or village's land: only to attack for a
  // military building (2), refused to a civil one (0); -1 elsewhere.
  aiTerritoryKind.Set(owner, [](const kmPnt2<float>* points, u32 count, bool military) {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    std::vector<simTerritoryCell*> cells;
    CellsUnder(points, count, cells);
    i32 stance = 0, kind = 0;
    if (!generals || cells.empty() || !generals->GetCellsOwnerStance(cells, stance, kind, false)) return -1;
    if (kind == proGeneralManager::kOwnerBrigand) return 1;
    return military ? 2 : 0;
  });
  // The cells of the general's land, in its colour made nearly opaque.
  campOutline.Set(owner, [](const void* general, std::vector<kmPolygonContour>& contours, u32& colour) {
    const auto* army = static_cast<const proGeneralArmy*>(general);
    const simTerritory* land = army ? army->GetTerritory() : nullptr;
    if (!land) return;
    colour = (land->colour & 0x00FFFFFFu) | kCampOutlineAlpha;
    for (const simTerritoryCell* cell : land->cells)
      if (cell) contours.push_back(cell->Contour());
  });
  roadInEnemyTerritory.Set(owner, [](const kmPnt3<float>& from, const kmPnt3<float>& to) {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    return generals && generals->CrossesEnemyTerritory(from, to);
  });
}
