// What the AI generals ask of the entities and the territories, and what
// the entities, the city and the path grids ask of the generals: the troops'
// removal, the territories by name with their position, colour, growth and
// state, the camps standing on a territory, the armies stamped into the
// path grids, whether a general is engaged or a battle runs, and a keep's
// saved general.
#include "EntityController/entGeneralLink.h"

#include <algorithm>
#include <cmath>

#include "Core/krStringBasic.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simCityVar.h"
#include "SimulationController/simDifficulty.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A barracks stands among the towers but is no camp.
constexpr const char* kBarracksPrototype = "Soldiers_Barrack";
// The prototype of the troops the army generals send.
constexpr const char* kArmyTroopPrototype = "Enemies_thieves";

// One owned cell is enough, so an entity lying across two territories stands on both. A null
// territory would match a cell without an owner, which is why the callers rule null out first.
bool StandsOn(const entBase& entity, const simTerritory* territory) {
  for (void* cell : entity.GetTerritoryCells())
    if (cell && static_cast<simTerritoryCell*>(cell)->owner == territory) return true;
  return false;
}

// An entity without a scene node is reported at the origin, which cannot be told from a real
// position there. The entityPosition service tests the node first for that reason.
kmPnt3<float> PositionOf(const entBase& entity) {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (sgGraphic* node = entity.GetSceneNode()) node->GetWorldPosition(&at);
  return at;
}

// An intact defence that is not the player's.
bool IsCamp(const entBase& entity) {
  // Activity is what marks an entity as the player's here, so an inactive one with enough hit
  // points to operate counts as a camp.
  return !entity.IsActive() && entity.GetHitPoints() >= entBase::kMinOperatingHitPoints;
}

// Appends one position per intact camp piece and does not clear the list. Wall defences, towers
// and keeps are gathered in that order.
void CampPositions(const simTerritory* territory, std::vector<kmPnt3<float>>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return;
  for (entBase* entity : manager->GetList(entLIST_WALL_DEFENCES)) {
    if (!entity->IsKindOf(entCLASS_WALL_DEFENSE) || !StandsOn(*entity, territory)) continue;
    // The land is tested once for the whole wall defence, but each element is judged by its own
    // hit points. A defence with four elements of which one is ruined adds three positions.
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

// The activity test turns round between the two loops: active entities from the building list,
// then inactive ones from the towers and wall defences. Hit points are not looked at, so ruins are
// included.
void RazziaBuildingPositions(std::vector<kmPnt3<float>>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* building : manager->GetList(entLIST_BUILDINGS))
    if (building->IsActive()) out.push_back(PositionOf(*building));
  for (entList list : {entLIST_TOWERS, entLIST_WALL_DEFENCES})
    for (entBase* entity : manager->GetList(list))
      if (!entity->IsActive()) out.push_back(PositionOf(*entity));
}

// The home cell must be among the entity's own cells. The null test comes first because the cell
// list may hold null entries, and a territory without a home cell would otherwise match one of
// them.
bool InHomeCell(const entBase& entity, const simTerritory* territory) {
  const auto& cells = entity.GetTerritoryCells();
  return territory->mainCell && std::find(cells.begin(), cells.end(), territory->mainCell) != cells.end();
}

// Keeps with their hit points, of the given activity, in the home cell.
void KeepsInHomeCell(bool active, const simTerritory* territory, std::vector<entBase*>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return;
  // Covering the home cell is not enough: at least one of the keep's cells must also be owned by
  // the territory now. A keep on a home cell that has passed to another owner is therefore left
  // out unless another of its cells still belongs to the territory.
  for (entBase* keep : manager->GetList(entLIST_KEEPS))
    if (keep->GetPrototype() && keep->GetHitPoints() >= entBase::kMinOperatingHitPoints && keep->IsActive() == active &&
        StandsOn(*keep, territory) && InHomeCell(*keep, territory))
      out.push_back(keep);
}

// Standing, whole and the player's.
bool Intact(const entBase& entity) {
  return entity.GetHitPoints() >= entBase::kMinOperatingHitPoints && entity.IsActive() && !entity.IsDestroyed();
}

// The [SIM] values of the entity's prototype, null when none.
const simTransmitter* SimValuesOf(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  return data ? data->transmitter : nullptr;
}

// An entity without a prototype or without simulation values is no target, the same as one whose
// value is zero.
bool HasAttackTarget(const entBase& entity) {
  const simTransmitter* tx = SimValuesOf(entity);
  return tx && tx->m_attackTarget > 0;
}

// The player's intact attack targets: soldier buildings, the simulated
// buildings their prototype names a target, houses and wall defences.
void AttackTargets(std::vector<entBase*>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // The leaders' barracks is kept out of the targets here, as it is in the defence targets and in
  // the orders to a territory's entities.
  for (entBase* soldier : manager->GetList(entLIST_SOLDIERS))
    if (Intact(*soldier) && !entSoldier::IsLeadersBarracks(soldier)) out.push_back(soldier);
  for (entBase* building : manager->GetList(entLIST_BUILDINGS))
    if (Intact(*building) && HasAttackTarget(*building)) out.push_back(building);
  for (entList list : {entLIST_HOUSES, entLIST_WALL_DEFENCES})
    for (entBase* entity : manager->GetList(list))
      if (Intact(*entity) && entity->GetPrototype()) out.push_back(entity);
}

// On an enabled brigand or fief land (invasion and player lands never hold
// targets of a general).
bool OnGeneralLand(const entBase& entity, const simTerritory* territory) {
  // The territory is tested for null first, so callers may pass none and get false. This also
  // keeps a null from reaching StandsOn.
  return territory && territory->enabled &&
         (territory->type == simTERRITORY_BRIGAND || territory->type == simTERRITORY_FIEF) &&
         StandsOn(entity, territory);
}

// The player's troop stations on the land, then its intact soldier buildings there.
void DefenceTargets(const simTerritory* territory, std::vector<entBase*>& out) {
  // The territory must not be null, since it goes straight to StandsOn. Duplicates are not
  // removed: a home shared by two packages is listed twice, and once more if it is also an intact
  // soldier building on the land.
  if (const TroopsPackageManager* packages = TroopsPackageManager::GetInstance()) {
    for (const TroopsPackage* package : packages->GetPackages()) {
      // A package waiting for its release is treated as having no chief, so its home drops out
      // through the same test as the home of a package that is not the player's.
      const proTaskChief* chief = package && !package->IsQueued() ? package->GetChief() : nullptr;
      entBase* home = chief && chief->IsPlayer() ? package->GetHome() : nullptr;
      if (home && StandsOn(*home, territory)) out.push_back(home);
    }
  }
  if (const entManager* manager = entManager::GetInstance())
    for (entBase* soldier : manager->GetList(entLIST_SOLDIERS))
      if (Intact(*soldier) && !entSoldier::IsLeadersBarracks(soldier) && StandsOn(*soldier, territory))
        out.push_back(soldier);
}

// The player's buildings a razzia takes, by kind (food, gold, houses,
// military): soldier buildings for the military; buildings whose [SIM]
// names food or gold loot, or keeps, towers and training camps for the
// military; houses for the population, or for gold from the lootable level.
void LootTargets(const bool kinds[4], std::vector<entBase*>& out) {
  // The kinds array must have four entries, in the order read below. Several kinds may be set at
  // once, and the results are appended without clearing the list.
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  const bool food = kinds[0], gold = kinds[1], houses = kinds[2], military = kinds[3];
  if (military)
    for (entBase* soldier : manager->GetList(entLIST_SOLDIERS))
      if (Intact(*soldier)) out.push_back(soldier);
  for (entBase* building : manager->GetList(entLIST_BUILDINGS)) {
    const simTransmitter* tx = SimValuesOf(*building);
    if (!tx || !building->GetPrototype() || !Intact(*building)) continue;
    const bool warlike = building->IsKindOf(entCLASS_DUNGEON) || building->IsKindOf(entCLASS_TOWER) ||
                         building->IsKindOf(entCLASS_TRAINING_CAMP);
    // One condition covers all the kinds, so a building that qualifies for both food and gold is
    // still added only once. A keep or tower without simulation values has already been skipped,
    // even for the military.
    if ((food && tx->m_lootTargetFood > 0) || (gold && tx->m_lootTargetGold > 0) || (military && warlike))
      out.push_back(building);
  }
  // Houses are needed for two kinds, so the list is walked if either is asked for.
  if (!houses && !gold) return;
  constexpr i32 kDefaultLootableLevel = 6;
  // The level comes from the global settings when they are loaded and is 6 otherwise, which is
  // also the value used when the settings lack the key.
  const i32 lootable = wdGlobalIni && wdGlobalIni->IsLoaded()
                           ? wdGlobalIni->GetInt("PARAM_RAZZIA", "LevelOfLootableHouses", kDefaultLootableLevel)
                           : kDefaultLootableLevel;
  for (entBase* house : manager->GetList(entLIST_HOUSES)) {
    const auto* standing = dynamic_cast<const entStanding*>(house);
    // Asking for houses takes every intact one, whatever its level. Asking for gold alone takes
    // those at or above the lootable level: with 6, a house of level 5 is left and one of level 6
    // is taken. An entity that is not an entStanding has no level, so gold alone never picks it.
    if (house->GetPrototype() && Intact(*house) && (houses || (standing && standing->GetHouseLevel() >= lootable)))
      out.push_back(house);
  }
}

// The first enemy camp standing on the land.
entBase* FirstCamp(const simTerritory* territory) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return nullptr;
  // The first match in list order wins, not the nearest or strongest one, and neither hit points
  // nor activity are tested.
  for (entBase* camp : manager->GetList(entLIST_ENEMY_CAMPS))
    if (StandsOn(*camp, territory)) return camp;
  return nullptr;
}

// The city's catastrophes that have started, with the end of their rise.
void RunningCatastrophes(std::vector<proRunningCatastrophe>& out) {
  const simCityVar* variables = simCityVar::Get();
  if (!variables) return;
  const i64 now = simGameNow();
  // A start equal to the present moment already counts as running. The result holds the address of
  // the city's own record, so it must not be used after that record has gone or moved.
  for (const simCatastrophe& catastrophe : variables->m_catas)
    if (catastrophe.m_bActive && catastrophe.m_start <= now)
      out.push_back({&catastrophe, catastrophe.m_name, catastrophe.m_iconKey, catastrophe.m_fullStrength});
}

void CollectTargets(proTargetSet set, const simTerritory* territory, std::vector<entBase*>& out) {
  // The helpers only append, so the list is emptied once here and a query that finds nothing
  // returns an empty list.
  out.clear();
  switch (set) {
    case proTargetSet::kInactiveKeepsInHomeCell:
      KeepsInHomeCell(false, territory, out);
      break;
    case proTargetSet::kActiveKeepsInHomeCell:
      KeepsInHomeCell(true, territory, out);
      break;
    case proTargetSet::kAttack:
      AttackTargets(out);
      break;
    case proTargetSet::kAttackOnTerritory:
    case proTargetSet::kAttackInHomeCell:
      AttackTargets(out);
      // All attack targets are gathered first and then thinned by land. OnGeneralLand rejects a
      // null territory before InHomeCell would dereference it, so the order of the two tests
      // matters; with no territory, everything is erased.
      std::erase_if(out, [&](const entBase* entity) {
        return !OnGeneralLand(*entity, territory) ||
               (set == proTargetSet::kAttackInHomeCell && !InHomeCell(*entity, territory));
      });
      break;
    case proTargetSet::kDefence:
      // DefenceTargets does not test the territory itself, and a null one would match entities on
      // unowned cells.
      if (territory) DefenceTargets(territory, out);
      break;
  }
}

void TerritoryEntities(const simTerritory* territory, proTerritoryOp op) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !territory) return;
  const bool hostile = op == proTerritoryOp::kHostile;
  for (entList list : {entLIST_SOLDIERS, entLIST_BUILDINGS, entLIST_HOUSES, entLIST_WALL_DEFENCES}) {
    for (entBase* entity : manager->GetList(list)) {
      // The leaders' barracks is passed over for every operation, so it is neither turned hostile
      // nor disabled with the land around it.
      if (!StandsOn(*entity, territory) || entSoldier::IsLeadersBarracks(entity)) continue;
      if (hostile || op == proTerritoryOp::kPeaceful) {
        // A wall defence's elements stand with it.
        if (entity->IsKindOf(entCLASS_WALL_DEFENSE))
          static_cast<entWallDefense*>(entity)->SetHostileWithElements(hostile);
        else
          entity->SetHostile(hostile);
      } else if (op == proTerritoryOp::kActivate) {
        // SetActive is called only when the state really changes, so an entity already active is
        // left alone.
        if (!entity->IsActive()) entity->SetActive(true);
      } else if (entity->IsActive()) {
        // Reached by the operations that are neither hostile, peaceful nor activating, and only
        // for active entities. Destroying therefore affects only what was still active, and
        // switches it off before the damage.
        entity->SetActive(false);
        if (op == proTerritoryOp::kDestroy) {
          // The loss is one more than the points left, so the total surely passes zero: with 80
          // points the change is -81. The damage look is updated afterwards, since it has to
          // follow the new hit points.
          entity->ModifyHitPoints(-(entity->GetHitPoints() + 1.f), true);
          entity->UpdateDamageLOD(true);
        }
      }
    }
  }
}

void PlayerTroops(std::vector<std::pair<proTaskChief*, kmPnt3<float>>>& out) {
  const TroopsPackageManager* packages = TroopsPackageManager::GetInstance();
  if (!packages) return;
  // A package queued for deletion is out of play.
  for (const TroopsPackage* package : packages->GetPackages())
    if (proTaskChief* chief = package && !package->IsQueued() ? package->GetChief() : nullptr;
        chief && chief->IsPlayer())
      out.emplace_back(chief, chief->GetPosition());
}

// A player troop still waiting enters play (its information shown).
void ShowPendingPlayerTroops() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_ENEMIES)) {
    // The class must match exactly, unlike the IsKindOf tests elsewhere, so kinds derived from the
    // enemy class are passed over before the cast.
    if (entity->GetClassID() != entCLASS_ENEMY) continue;
    auto* troop = static_cast<entEnemy*>(entity);
    if (!troop->IsPlayerTroop() || !troop->IsWaiting()) continue;
    troop->ShowInfo();
    troop->SetWaiting(false);
  }
}

// A troop an army general sends: an enemy entity not on the player's side,
// its chief at the place, its parameters the type's.
proTaskChief* CreateEnemyTroop(const proEnemyType& type, const kmPnt3<float>& place) {
  // Returns null if there is no manager or the entity cannot be made. On success the entity
  // belongs to the manager's lists, and the caller gets its chief as the handle for later calls
  // such as removal.
  entManager* manager = entManager::GetInstance();
  entBase* made = manager ? entCreateEntity(entCLASS_ENEMY) : nullptr;
  if (!made) return nullptr;
  auto* enemy = static_cast<entEnemy*>(made);
  manager->AddEntity(enemy);
  // Inactive is what puts the troop on the side against the player.
  enemy->SetActive(false);
  proTaskChief* chief = enemy->GetChief();
  // The chief is placed before the type is applied and the troop is formed, so both steps already
  // find it at its place.
  if (chief) chief->SetPosition(place);
  enemy->InitFromEnemyType(&type, entFindPrototype(kArmyTroopPrototype));
  enemy->FormTroop();
  return chief;
}

// The sum runs over all cells and then drops the home cell, so the home cell must itself be in the
// list. Areas of 40, 25 and 35 with the 40 as home give 60. A territory without a home cell counts
// as 0, whatever its other cells hold.
f32 OuterCellValues(const simTerritory* territory) {
  if (!territory->mainCell) return 0.f;
  f32 sum = 0.f;
  for (const simTerritoryCell* cell : territory->cells)
    if (cell) sum += cell->area;
  return sum - territory->mainCell->area;
}

void RemoveTroopEntity(proTaskChief* troop) {
  entManager* manager = entManager::GetInstance();
  // The owner of a troop's chief is taken to be its entity, and the cast relies on that.
  auto* entity = troop ? static_cast<entBase*>(troop->GetOwner()) : nullptr;
  // An entity already marked as removed is ignored, so asking twice for the same troop does no
  // harm while the chief still exists.
  if (!manager || !entity || entity->IsRemoved()) return;
  // A general's troop leaves with its soldiers.
  if (entity->IsKindOf(entCLASS_ENEMY) && !entity->GetTroopPackage()) static_cast<entEnemy*>(entity)->RemoveMembers();
  manager->RemoveEntity(entity);
}

// The enemy entity that owns the chief, null when none.
entEnemy* EnemyOf(const proTaskChief* chief) {
  // Searches the enemy list for the entity whose chief is this one. It compares addresses only, so
  // a chief with another kind of owner simply finds nothing.
  const entManager* manager = entManager::GetInstance();
  if (!manager || !chief) return nullptr;
  for (entBase* entity : manager->GetList(entLIST_ENEMIES))
    if (entity->IsKindOf(entCLASS_ENEMY) && static_cast<entEnemy*>(entity)->GetChief() == chief)
      return static_cast<entEnemy*>(entity);
  return nullptr;
}

// The wall defences nearest to the point within the distance, intact, the
// nearest first.
void WallDefencePieces(const kmPnt3<float>& at, f32 distance, u32 count, std::vector<entBase*>& first,
                       std::vector<entBase*>&) {
  // Appends to the first list only; the second output has no name and is never filled. Ownership
  // is not tested, so defences of both sides are found.
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  std::vector<std::pair<f32, entBase*>> found;
  for (entBase* entity : manager->GetList(entLIST_WALL_DEFENCES)) {
    if (entity->GetHitPoints() < entBase::kMinOperatingHitPoints) continue;
    const kmPnt3<float> p = PositionOf(*entity);
    // The distance is measured on the ground and ignores height: offsets of 3 and 4 give 5
    // whatever the z. A piece exactly at the distance is included.
    const f32 d = std::hypot(p.x - at.x, p.y - at.y);
    if (d <= distance) found.emplace_back(d, entity);
  }
  // Pieces at equal distance keep their order in the manager's list, so the same question gives
  // the same answer. With 7 found and a count of 4, the nearest 4 are returned.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < found.size() && i < count; ++i) first.push_back(found[i].second);
}

void FillTroopOrderServices(const void* owner) {
  proGeneralServices& s = proGeneralServices::Get();
  // This search has to come before searchCost and traceRoute, which read the flood it leaves. A
  // later search, or a request for path distances, replaces that flood.
  s.searchFrom.Set(owner, [](const std::vector<kmPnt3<float>>& from, f32 limit, bool playerSide) {
    if (simModulePathFinding* paths = simModulePathFinding::GetInstance())
      paths->FloodGeneral(from, limit, playerSide ? 1 : 0);
  });
  s.searchCost.Set(owner, [](const kmPnt3<float>& at, f32& cost) {
    const simModulePathFinding* paths = simModulePathFinding::GetInstance();
    // The result is false without path finding or when the point has no cost, so the caller must
    // test it before using cost.
    return paths && paths->GeneralCostAt(cost, at);
  });
  s.traceRoute.Set(owner, [](const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out) {
    simModulePathFinding* paths = simModulePathFinding::GetInstance();
    return paths && paths->FindPathOnGeneralFlood(out, at, false);
  });
  s.entityPosition.Set(owner, [](const entBase* entity, kmPnt3<float>& out) {
    // The node is tested here because PositionOf would answer with the origin; out keeps its old
    // value on failure.
    if (!entity || !entity->GetSceneNode()) return false;
    out = PositionOf(*entity);
    return true;
  });
  s.hitPoints.Set(owner, [](const entBase* entity) { return entity ? entity->GetHitPoints() : 0.f; });
  s.walls.Set(owner, [](std::vector<entBase*>& out) {
    if (const entManager* manager = entManager::GetInstance())
      for (entBase* entity : manager->GetList(entLIST_WALLS)) out.push_back(entity);
  });
  s.wallDefencePieces.Set(owner, WallDefencePieces);
  s.mainKeep.Set(owner, []() -> entBase* { return entDungeon::GetMainKeep(); });
  // A class id other than 0 selects by exact class and the name is ignored; 0 selects by prototype
  // name without regard to case. Either way only the building list is searched, and matches are
  // appended.
  s.buildingsOf.Set(owner, [](i32 classId, const char* prototype, std::vector<entBase*>& out) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_BUILDINGS)) {
      const entPrototypeData* data = entity->GetPrototypeData();
      if (classId ? static_cast<i32>(entity->GetClassID()) == classId
                  : data && krString::StrICmp(data->name.GetText(), prototype ? prototype : "") == 0)
        out.push_back(entity);
    }
  });
  // Only ends the waiting state of the enemy entity that owns the chief; a chief without such an
  // entity is left as it is.
  s.refreshTroop.Set(owner, [](proTaskChief* troop) {
    if (entEnemy* enemy = EnemyOf(troop)) enemy->SetWaiting(false);
  });
  s.sendPackageTo.Set(owner, [](proTaskChief* troop, const kmPnt3<float>& point) {
    // A troop reaches its package only through its first member, so one without members cannot be
    // sent and the answer is false.
    if (!troop || troop->GetMembers().empty() || !troop->GetMembers().front()) return false;
    auto* package = static_cast<TroopsPackage*>(troop->GetMembers().front()->m_pTroopPackage);
    return package && package->OrderToPosition(point, nullptr, nullptr, false, 0);
  });
}

}  // namespace

// Fills the generals' table first and then single entries of the road, city and garrison services,
// all under the same owner. The managers are looked up inside the functions, so they need not
// exist yet when this runs. Several territory entries dereference their argument directly, so
// callers must pass a real territory.
void entFillGeneralServices(const void* owner) {
  proGeneralServices& s = proGeneralServices::Get();
  s.removeTroopEntity.Set(owner, RemoveTroopEntity);
  s.createEnemyTroop.Set(owner, CreateEnemyTroop);
  s.outerCellValues.Set(owner, OuterCellValues);
  s.territoryTroopModel.Set(owner, [](const simTerritory* territory, const char* model) {
    if (TroopsPackageManager* packages = TroopsPackageManager::GetInstance())
      packages->SetTypeInTerritory(territory, model);
  });
  s.findTerritory.Set(owner, [](const char* name) -> simTerritory* {
    const simTerritoryModule* module = simTerritoryModule::GetInstance();
    return module ? module->FindTerritoryByName(name) : nullptr;
  });
  s.territoryPosition.Set(owner, [](const simTerritory* territory, kmPnt3<float>& out) {
    // The home cell's centre stands for the territory; its own centre is used only when it has no
    // home cell.
    out = territory->mainCell ? territory->mainCell->GetCentre() : territory->GetCentre();
  });
  s.territoryColour.Set(owner, [](const simTerritory* territory, u8 colour[4]) {
    // Takes the colour apart from the lowest byte up: 0x04030201 becomes 1, 2, 3, 4. The array
    // needs room for four values.
    for (u32 k = 0; k < 4; ++k) colour[k] = static_cast<u8>(territory->colour >> (8 * k));
  });
  s.setTerritoryGrowth.Set(owner,
                           [](simTerritory* territory, bool grows) { territory->extensionAllowed = grows ? 1 : 0; });
  s.enableTerritory.Set(owner, [](simTerritory* territory, bool enabled) { territory->SetEnabled(enabled); });
  s.territoryEnabled.Set(owner, [](const simTerritory* territory) { return territory->enabled != 0; });
  // The count is returned for any index, so an index of -1 can be used just to ask for it. The
  // position is written only if the index is in range and its objective is set; otherwise out is
  // unchanged, and the count alone does not reveal that.
  s.territoryObjective.Set(owner, [](const simTerritory* territory, i32 index, kmPnt3<float>& out) {
    const i32 count = static_cast<i32>(territory->objectives.size());
    if (index >= 0 && index < count && territory->objectives[index]) out = PositionOf(*territory->objectives[index]);
    return count;
  });
  s.cellAt.Set(owner, [](f32 x, f32 y) -> simTerritoryCell* {
    const simTerritoryModule* module = simTerritoryModule::GetInstance();
    return module ? module->GetCellAt(x, y) : nullptr;
  });
  s.isOfPrototype.Set(owner, [](const entBase* entity, const char* prototype) {
    const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
    return data && krString::StrICmp(data->name.GetText(), prototype ? prototype : "") == 0;
  });
  s.lootTargets.Set(owner, LootTargets);
  s.campPositions.Set(owner, CampPositions);
  s.firstCamp.Set(owner, FirstCamp);
  s.releaseCellToPlayer.Set(owner, [](simTerritoryCell* cell) {
    simTerritoryModule* module = simTerritoryModule::GetInstance();
    if (!cell || !module) return;
    // The cell is made ownerless first and offered to the player second. In the other order,
    // clearing the owner would undo the gift.
    cell->SetOwner(nullptr, true);
    module->GiveCellToPlayerIfCovered(cell, true);
  });
  s.runningCatastrophes.Set(owner, RunningCatastrophes);
  s.cityUpset.Set(owner, [] {
    const simCityVar* variables = simCityVar::Get();
    // The factor is 1 without city variables, so a product with it stays the same.
    return variables ? variables->GetUpsetTaxFactor() : 1.f;
  });
  s.homeCellHolds.Set(owner, [](const simTerritory* territory, f32 x, f32 y) {
    return territory->mainCell && territory->mainCell->ContainsPoint(x, y);
  });
  s.territoryHolds.Set(owner, [](const simTerritory* territory, f32 x, f32 y) {
    // Looks at every cell of the territory, while homeCellHolds asks the home cell alone; null
    // cells are skipped.
    for (const simTerritoryCell* cell : territory->cells)
      if (cell && cell->ContainsPoint(x, y)) return true;
    return false;
  });
  s.cellTerritory.Set(owner, [](const simTerritoryCell* cell) -> simTerritory* { return cell->owner; });
  s.isPlayerTerritory.Set(owner, [](const simTerritory* territory) { return territory->IsPlayer(); });
  s.wallFeelingOutdated.Set(owner, [] {
    if (simCity* city = simCity::GetInstance()) city->InvalidateWallFeeling();
  });

  s.razziaDifficulty.Set(owner, [](f32& factor) {
    const simDifficultyTable* table = simDifficultyTable::Get();
    // False means that no razzia is possible, either because there is no difficulty table or
    // because it forbids them. The factor is written only on true.
    if (!table || !table->IsAllowed(simDiff::RazziaPossible)) return false;
    factor = table->GetFactor(simDiff::RazziaFrequencyFactor);
    return true;
  });
  s.razziaBuildingPositions.Set(owner, RazziaBuildingPositions);
  s.territoryEntities.Set(owner, TerritoryEntities);
  s.playerTroops.Set(owner, PlayerTroops);
  s.showPendingPlayerTroops.Set(owner, ShowPendingPlayerTroops);
  s.clearBarracksTargets.Set(owner, entSoldier::ClearAllTargets);
  s.collectTargets.Set(owner, CollectTargets);
  s.repairTarget.Set(owner, [](entBase* entity) {
    // The repair comes first, since the damage look is updated from the state it leaves.
    entity->Repair(true);
    entity->UpdateDamageLOD(true);
  });
  // The answer is null for a territory without a home cell.
  s.homeCell.Set(owner, [](const simTerritory* territory) { return territory->mainCell; });
  s.entityCells.Set(owner, [](const entBase* entity, std::vector<simTerritoryCell*>& out) {
    // Cells are appended as they stand, null entries included, so the caller has to test each one.
    // The entity itself must not be null.
    for (void* cell : entity->GetTerritoryCells()) out.push_back(static_cast<simTerritoryCell*>(cell));
  });

  FillTroopOrderServices(owner);

  simRoadServices::Get().stampArmies.Set(owner, [](tcGrid<u8>& grid) {
    if (const proGeneralManager* generals = proGeneralManager::GetInstance()) generals->BlockAllCampZones(grid);
  });
  simCityServices::Get().generalEngaged.Set(owner, [] {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    return generals && generals->IsAnyGeneralEngaged();
  });
  // Having no general manager at all is what counts as stopped; one that exists but has nothing to
  // do does not.
  entGarrisonServices::Get().generalsStopped.Set(owner, [] { return proGeneralManager::GetInstance() == nullptr; });
  entGarrisonServices::Get().territoryOf.Set(owner, [](entBase* entity) -> const void* {
    if (!entity) return nullptr;
    for (void* cell : entity->GetTerritoryCells())
      if (cell) return static_cast<simTerritoryCell*>(cell)->owner;
    return nullptr;
  });
  entGarrisonServices::Get().linkGeneral.Set(
      owner, [](u32 key) -> void* { return g_pLinkTable ? g_pLinkTable->FindNewAddress<proGeneral>(key) : nullptr; });
}
