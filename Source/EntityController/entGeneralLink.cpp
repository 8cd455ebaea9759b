// What the AI generals ask of the entities and the territories, and what
// the entities, the city and the path grids ask of the generals: the troops'
// removal, the territories by name with their position, colour, growth and
// state, the camps standing on a territory, the armies stamped into the
// path grids, whether a general is engaged or a battle runs, and a keep's
// saved general.
#include "EntityController/entGeneralLink.h"

#include "Core/krStringBasic.h"
#include "EntityController/entBase.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A barracks stands among the towers but is no camp.
constexpr const char* kBarracksPrototype = "Soldiers_Barrack";

bool StandsOn(const entBase& entity, const simTerritory* territory) {
  for (void* cell : entity.GetTerritoryCells())
    if (cell && static_cast<simTerritoryCell*>(cell)->owner == territory) return true;
  return false;
}

kmPnt3<float> PositionOf(const entBase& entity) {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (sgGraphic* node = entity.GetSceneNode()) node->GetWorldPosition(&at);
  return at;
}

// An intact defence that is not the player's.
bool IsCamp(const entBase& entity) {
  return !entity.IsActive() && entity.GetHitPoints() >= entBase::kMinOperatingHitPoints;
}

void CampPositions(const simTerritory* territory, std::vector<kmPnt3<float>>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return;
  for (entBase* entity : manager->GetList(entLIST_WALL_DEFENCES)) {
    if (!entity->IsKindOf(entCLASS_WALL_DEFENSE) || !StandsOn(*entity, territory)) continue;
    for (const entWall* element : static_cast<entWallDefense*>(entity)->GetElements())
      if (element && IsCamp(*element)) out.push_back(element->GetWorldPosition());
  }
  for (entBase* tower : manager->GetList(entLIST_TOWERS)) {
    const entPrototypeData* data = tower->GetPrototypeData();
    if (data && krString::StrICmp(data->name.GetText(), kBarracksPrototype) == 0) continue;
    if (IsCamp(*tower) && StandsOn(*tower, territory)) out.push_back(PositionOf(*tower));
  }
  for (entBase* keep : manager->GetList(entLIST_KEEPS))
    if (IsCamp(*keep) && StandsOn(*keep, territory)) out.push_back(PositionOf(*keep));
}

void RemoveTroopEntity(proTaskChief* troop) {
  entManager* manager = entManager::GetInstance();
  auto* entity = troop ? static_cast<entBase*>(troop->GetOwner()) : nullptr;
  if (!manager || !entity || entity->IsRemoved()) return;
  manager->RemoveEntity(entity);
}

}  // namespace

void entFillGeneralServices() {
  proGeneralServices& s = proGeneralServices::Get();
  s.removeTroopEntity = RemoveTroopEntity;
  s.findTerritory = [](const char* name) -> simTerritory* {
    const simTerritoryModule* module = simTerritoryModule::GetInstance();
    return module ? module->FindTerritoryByName(name) : nullptr;
  };
  s.territoryPosition = [](const simTerritory* territory, kmPnt3<float>& out) {
    out = territory->mainCell ? territory->mainCell->GetCentre() : territory->GetCentre();
  };
  s.territoryColour = [](const simTerritory* territory, u8 colour[4]) {
    for (u32 k = 0; k < 4; ++k) colour[k] = static_cast<u8>(territory->colour >> (8 * k));
  };
  s.setTerritoryGrowth = [](simTerritory* territory, bool grows) { territory->extensionAllowed = grows ? 1 : 0; };
  s.enableTerritory = [](simTerritory* territory, bool enabled) { territory->SetEnabled(enabled); };
  s.campPositions = CampPositions;
  s.homeCellHolds = [](const simTerritory* territory, f32 x, f32 y) {
    return territory->mainCell && territory->mainCell->ContainsPoint(x, y);
  };
  s.territoryHolds = [](const simTerritory* territory, f32 x, f32 y) {
    for (const simTerritoryCell* cell : territory->cells)
      if (cell && cell->ContainsPoint(x, y)) return true;
    return false;
  };
  s.cellTerritory = [](const simTerritoryCell* cell) -> simTerritory* { return cell->owner; };
  s.isPlayerTerritory = [](const simTerritory* territory) { return territory->IsPlayer(); };
  s.wallFeelingOutdated = [] {
    if (simCity* city = simCity::GetInstance()) city->InvalidateWallFeeling();
  };

  simRoadServices::Get().stampArmies = [](tcGrid<u8>& grid) {
    if (const proGeneralManager* generals = proGeneralManager::GetInstance()) generals->BlockAllCampZones(grid);
  };
  simCityServices::Get().generalEngaged = [] {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    return generals && generals->IsAnyGeneralEngaged();
  };
  const auto inBattle = [] {
    const proGeneralBattle* battle = proGeneralBattle::GetInstance();
    return battle && battle->IsInBattle();
  };
  entGarrisonServices::Get().inBattle = inBattle;
  entTroopHooks::Get().inBattle = inBattle;
  entGarrisonServices::Get().linkGeneral = [](u32 key) -> void* {
    return g_pLinkTable ? g_pLinkTable->FindNewAddress<proGeneral>(key) : nullptr;
  };
}

void entClearGeneralServices() {
  proGeneralServices::Get() = proGeneralServices();
  simRoadServices::Get().stampArmies = nullptr;
  simCityServices::Get().generalEngaged = nullptr;
  entGarrisonServices::Get().inBattle = nullptr;
  entTroopHooks::Get().inBattle = nullptr;
  entGarrisonServices::Get().linkGeneral = nullptr;
}
