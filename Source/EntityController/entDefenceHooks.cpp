/*
 * Lets the fighting code of the puppets act on towers, barracks and walls without knowing the
 * entity classes. It fills function-pointer hooks and service slots; the fighting code calls these
 * back with an entity, and they look up managers, positions and hit points at that moment.
 * Defenders enter and leave the action manager's lists through entFileDefender, and the hooks then
 * receive them as untyped pointers. Marks left on the soldier buildings, such as claimed or
 * unreachable, are set by one callback and respected by another when troops look for a target.
 */
#include "EntityController/entDefenceHooks.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/linkParticle.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"

namespace {

// A tower's archers shoot from this high above its node without a
// projectile dummy.
constexpr f32 kTowerShotHeight = 1500.f;
constexpr const char* kShotDummy = "dummy_projectile1";
// A building below this share of its hit points is no longer a target.
constexpr f32 kStandingFraction = 0.1f;

// The share of its hit points the entity keeps (the hit points themselves
// when it has no maximum).
f32 HitFraction(const entBase& entity) {
  // With 40 of 500 hit points this gives 0.08. An entity with no maximum returns its raw hit
  // points, so the result is not always between 0 and 1.
  const f32 most = entity.GetMaxHitPoints();
  return most > 0.f ? entity.GetHitPoints() / most : entity.GetHitPoints();
}
constexpr const char* kFallBlastEffect = "explosion_V1.sspray";
constexpr const char* kFallBlastSound = "STONE_IMPACT";

// The pointer must have been stored as an entBase pointer, as entFileDefender passes it. An
// untyped pointer taken from a derived class is not certain to convert back correctly.
entBase* Entity(void* defender) { return static_cast<entBase*>(defender); }

// The class id has to match exactly before the static cast, so other entities, towers among them,
// give null and take the general path in the callers.
entSoldier* AsBarracks(entBase* entity) {
  return entity->GetClassID() == entCLASS_SOLDIER ? static_cast<entSoldier*>(entity) : nullptr;
}

void AdvanceTimer(void* defender, f32 seconds) {
  entBase* entity = Entity(defender);
  if (entSoldier* barracks = AsBarracks(entity))
    barracks->AdvanceShootTimer(seconds);
  else
    entity->AdvanceShootTimer(seconds);
}

// A removed entity can still be in the chief's list for a while; this keeps it from firing.
bool IsReady(void* defender) {
  entBase* entity = Entity(defender);
  if (entity->IsRemoved()) return false;
  const entSoldier* barracks = AsBarracks(entity);
  return barracks ? barracks->IsReadyToShoot() : entity->IsReadyToShoot();
}

// The output is written only when the result is true. An entity without data, without a scene node
// or with no maximum range cannot aim.
bool Aim(void* defender, proDefenceAim* out) {
  const entBase* entity = Entity(defender);
  const entPrototypeData* data = entity->GetPrototypeData();
  sgGraphic* node = entity->GetSceneNode();
  if (!data || !node || data->fireRangeMax <= 0.f) return false;
  node->GetWorldPosition(&out->m_at);
  out->m_rangeMin = data->fireRangeMin;
  out->m_rangeMax = data->fireRangeMax;
  out->m_bPlayerSide = entity->IsActive();
  return true;
}

// A tower's archers loose their arrows at the puppet: "EfficacityShoot" is
// each arrow's chance in a hundred to kill.
bool TowerShoot(entBase* tower, proPuppetIA* target) {
  const entPrototypeData* data = tower->GetPrototypeData();
  proProjectileManager* projectiles = proProjectileManager::GetInstance();
  if (!data || !projectiles) return false;
  // The timer restarts before the launch is tried, so a launch that fails still costs the tower
  // its full waiting time.
  tower->ResetShootTimer();
  const kmPnt3<float> start = entShotStart(*tower, kTowerShotHeight);
  const kmPnt3<float> aim(target->m_position[0], target->m_position[1], target->m_position[2]);
  std::unique_ptr<proProjectile> arrow = projectiles->MakeProjectile();
  // A sprite index below zero becomes 0; cast as it is, -1 would turn into 4294967295.
  const u32 sprite = static_cast<u32>(std::max(projectiles->GetArrowSprite(), 0));
  // The arrow belongs to this function until it is launched. If the launch fails, the unique_ptr
  // destroys it and the target is not counted as targeted; if it succeeds, ownership passes to the
  // projectile manager.
  if (!arrow->Launch(sprite, std::max(data->efficacityShoot, 0), start, aim, target, data->rangeShoot,
                     data->damageShoot, data->artilleryPercentKill, tower->IsActive() ? 1 : 0, 0.f))
    return false;
  projectiles->AddProjectile(std::move(arrow));
  target->AddTargeted();
  return true;
}

bool Shoot(void* defender, proPuppetIA* target) {
  entBase* entity = Entity(defender);
  entSoldier* barracks = AsBarracks(entity);
  if (!barracks) return TowerShoot(entity, target);
  // The result of a barracks' shot is judged by the number of projectiles in the air: 12 before
  // and 15 after means it fired, 12 and 12 means it did not. Without a projectile manager the
  // answer is false.
  const u32 before = proProjectileManager::GetInstance() ? proProjectileManager::GetInstance()->GetCount() : 0;
  barracks->Shoot(kmPnt3<float>(target->m_position[0], target->m_position[1], target->m_position[2]), nullptr);
  return proProjectileManager::GetInstance() && proProjectileManager::GetInstance()->GetCount() > before;
}

void* FindEntity(u32 key) { return g_pLinkTable ? g_pLinkTable->FindNewAddress<entBase>(key) : nullptr; }

// A null owner is allowed, and owners that are not enemies have no chief to give.
proTaskChief* ChiefOf(void* owner) {
  auto* entity = static_cast<entBase*>(owner);
  return entity && entity->GetClassID() == entCLASS_ENEMY ? static_cast<entEnemy*>(entity)->GetChief() : nullptr;
}

// How far puppets are drawn in full: the city's setting, the puppets' own
// before a city has read its settings.
f32 CityDistanceSkip() {
  const simCity* city = simCity::GetInstance();
  const f32 distance = city ? city->GetParams()->DistanceSkip : 0.f;
  // proPuppetHooks() builds a fresh set of hooks, so the fallback is the default value of the
  // field, not one changed while running.
  return distance > 0.f ? distance : proPuppetHooks().m_distanceSkip;
}

// The squared 2D distance from the point to the step from a to b.
f32 DistanceToStepSq(const kmPnt3<float>& p, const kmPnt3<float>& a, const kmPnt3<float>& b) {
  // The length here is already squared. For a step from (0, 0) to (10, 0) and the point (3, 4), t
  // is 30 / 100 = 0.3, the nearest point is (3, 0) and the result 16. The point (13, 4) would give
  // t = 1.3, which is clamped to the end of the step, for a result of 25. A step of no length
  // measures to a.
  const f32 dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
  const f32 t = length > 0.f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.f, 1.f) : 0.f;
  const f32 ex = a.x + dx * t - p.x, ey = a.y + dy * t - p.y;
  return ex * ex + ey * ey;
}

void LeavePackage(proPuppetIA* unit) {
  if (auto* package = static_cast<TroopsPackage*>(unit->m_pTroopPackage)) package->RemoveUnit(unit);
}

void LeaveHome(proPuppetIA* puppet) {
  // A puppet with no home, or whose home is not an entStanding, makes the cast null and nothing is
  // done.
  if (auto* house = dynamic_cast<entStanding*>(static_cast<entBase*>(puppet->m_pHome))) house->RemovePuppetIA(puppet);
}

}  // namespace

void entConnectDefence() {
  proDefenceHooks& hooks = proGetDefenceHooks();
  hooks.m_pAdvanceTimer = &AdvanceTimer;
  hooks.m_pIsReady = &IsReady;
  hooks.m_pAim = &Aim;
  hooks.m_pShoot = &Shoot;
  proPuppetHooks& puppets = proGetPuppetHooks();
  puppets.m_pFindEntity = &FindEntity;
  puppets.m_pChiefOf = &ChiefOf;
  puppets.m_pDistanceSkip = &CityDistanceSkip;
  puppets.m_pLeavePackage = &LeavePackage;
  puppets.m_pLeaveHome = &LeaveHome;
}

void entFillFallingServices(const void* owner) {
  proFallingServices& falling = proFallingServices::Get();
  falling.beginFall.Set(owner, entBeginFall);
  // Without a scene node the caller's matrix stays untouched and the result is false.
  falling.matrix.Set(owner, [](const entBase* entity, kmMatrix4& out) {
    const sgGraphic* node = entity->GetSceneNode();
    if (!node) return false;
    out = node->GetLocalMatrix();
    return true;
  });
  falling.setMatrix.Set(owner, [](entBase* entity, const kmMatrix4& matrix) { entity->SetLocalMatrix(matrix); });
}

// The place is read from the scene node, so this has to be called while the fallen entity still
// has one.
void entShowFallBlast(entBase& entity) {
  sgGraphic* node = entity.GetSceneNode();
  if (!node) return;
  kmPnt3<float> at;
  node->GetWorldPosition(&at);
  if (linkParticle* particles = linkParticle::GetInstance())
    particles->AddEntry()->Start(kFallBlastEffect, at, linkParticleEntry::kEndless);
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlaySoundAtPosition(kFallBlastSound, at);
}

void entFillCombatServices(const void* owner) {
  proCombatServices& combat = proCombatServices::Get();
  combat.watch.Set(owner, [](entBase* entity, proActionBase* action, bool join) {
    join ? entity->AddActionOccupant(action) : entity->RemoveActionOccupant(action);
  });
  combat.hitPoints.Set(owner, [](const entBase* entity) { return entity->GetHitPoints(); });
  combat.damage.Set(owner, [](entBase* entity, f32 damage) {
    // The caller gives damage as a positive amount, so it is negated here. The damage look is
    // updated afterwards, when the new hit points are in place.
    entity->ModifyHitPoints(-damage, true);
    entity->UpdateDamageLOD(false);
  });
  combat.isKindOf.Set(owner, [](const entBase* entity, u32 classId) { return entity->IsKindOf(classId); });
  combat.garrison.Set(owner, [](entBase* entity) -> proTaskChief* {
    TroopsPackage* package = entity->GetTroopPackage();
    // A package without units counts as no garrison, so the attacker is not given a chief with
    // nobody to fight.
    return package && !package->GetUnits().empty() ? package->GetChief() : nullptr;
  });
  combat.fallen.Set(owner, [](entBase* entity, bool wall) {
    // A breach may open the way to the soldier buildings.
    if (const entManager* manager = entManager::GetInstance(); manager && wall)
      for (entBase* soldier : manager->GetList(entLIST_SOLDIERS)) soldier->SetUnreachable(false);
    // The entity may be null; the soldier buildings above are still made reachable again for a
    // wall, and the damage refresh below is still requested.
    if (entity) entShowFallBlast(*entity);
    if (entBuilder* builder = entBuilder::GetInstance()) builder->RequestDamageRefresh();
  });
  combat.soldierBuildings.Set(owner, [](std::vector<std::pair<entBase*, kmPnt3<float>>>& out) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_SOLDIERS)) {
      sgGraphic* node = entity->GetSceneNode();
      // The list can hold other classes than entSoldier, so the id is checked before the cast that
      // asks about the boat.
      const bool boat = entity->GetClassID() == entCLASS_SOLDIER && static_cast<entSoldier*>(entity)->IsBoat();
      if (entity->IsRemoved() || entity->IsActive() || boat || !node) continue;
      kmPnt3<float> at;
      node->GetWorldPosition(&at);
      out.push_back({entity, at});
    }
  });
  combat.shootersToIntercept.Set(owner, [](bool playerTroop, std::vector<std::pair<entBase*, kmPnt3<float>>>& out) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_SOLDIERS)) {
      if (entity->GetClassID() != entCLASS_SOLDIER) continue;
      const auto* soldier = static_cast<const entSoldier*>(entity);
      sgGraphic* node = entity->GetSceneNode();
      // A building is offered only if it is of the other side: a player troop, passed as true,
      // gets just the inactive ones. Claimed buildings are left out, so troops do not all chase
      // the same one. One at 40 of 500 hit points has a share of 0.08 and is dropped, while 100 of
      // 500 passes.
      if (!node || entity->IsRemoved() || entity->IsDestroyed() || soldier->IsBoat() || entity->IsUnreachable() ||
          soldier->GetClaimingTroop() || entity->IsActive() == playerTroop || HitFraction(*entity) < kStandingFraction)
        continue;
      kmPnt3<float> at;
      node->GetWorldPosition(&at);
      out.push_back({entity, at});
    }
  });
  combat.claim.Set(owner, [](entBase* entity, const proTaskChief* chief) {
    if (entity && entity->GetClassID() == entCLASS_SOLDIER) static_cast<entSoldier*>(entity)->SetClaimingTroop(chief);
  });
  // The mark keeps the building out of shootersToIntercept until the fallen callback clears it
  // after a wall has come down.
  combat.markUnreachable.Set(owner, [](entBase* entity) {
    if (entity) entity->SetUnreachable(true);
  });
  combat.buildingInReach.Set(owner, [](const kmPnt3<float>& centre, f32 radius, bool side) -> entBase* {
    const entBuilder* builder = entBuilder::GetInstance();
    if (!builder) return nullptr;
    std::vector<entBase*> met;
    builder->CollectBuildingsInSphere(centre, radius, met);
    // A fallen building still sinking is no target: attacked again, it
    // would fall again at every strike and hold the troop there.
    const auto other = std::find_if(met.begin(), met.end(), [side](const entBase* b) {
      return !b->IsRemoved() && b->IsActive() != side && b->GetHitPoints() >= proActionAttack::kFallenHitPoints;
    });
    return other == met.end() ? nullptr : *other;
  });
  combat.wallPieces.Set(owner, [](const kmPnt3<float>& from, const kmPnt3<float>& to, f32 reach,
                                  const FootprintRect& troop, std::vector<proWallPiece>& out) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_WALL_DEFENCES)) {
      if (entity->GetClassID() != entCLASS_WALL_DEFENSE) continue;
      auto* defence = static_cast<entWallDefense*>(entity);
      for (entWall* element : defence->GetElements()) {
        sgGraphic* node = element ? element->GetSceneNode() : nullptr;
        if (!node) continue;
        proWallPiece piece;
        node->GetWorldPosition(&piece.at);
        // Both sides are squared, which saves a square root for each piece. Only the horizontal
        // distance to the troop's step counts, so the height of a wall does not put it out of
        // reach.
        if (DistanceToStepSq(piece.at, from, to) > reach * reach) continue;
        piece.piece = element;
        piece.defence = defence;
        piece.hitFraction = HitFraction(*element);
        piece.destroyed = element->IsDestroyed() || element->IsRemoved();
        // The side is that of the whole defence, whereas hit points and destruction are taken from
        // the single piece.
        piece.playerSide = defence->IsActive();
        piece.gate = element->IsKindOf(entCLASS_DOOR);
        piece.chainEnd = element->IsChainEnd();
        piece.meetsTroop = element->OverlapsFootprint(troop);
        out.push_back(piece);
      }
    }
  });
  combat.standsIn.Set(owner, [](const proPuppetIA& soldier, i32& index) {
    // A hidden soldier of a troop stands in its troop's home building.
    const auto* package = static_cast<const TroopsPackage*>(soldier.m_pTroopPackage);
    // The index is written only when the answer is true.
    if (soldier.m_presence != proPuppetIA::kHidden || !package || !package->GetHome()) return false;
    index = 0;
    return true;
  });
  combat.warEffect.Set(owner, [](proWarEffectRow row, i32 index) {
    const simCity* city = simCity::GetInstance();
    proWarEffect effect;
    // With no city, or an index outside 0 to kWarEffects - 1, the default effect is returned and
    // the parameter tables are not read.
    if (!city || index < 0 || index >= static_cast<i32>(simCityParams::kWarEffects)) return effect;
    const simCityParams& p = *city->GetParams();
    const auto i = static_cast<std::size_t>(index);
    switch (row) {
      case proWAR_ON_WALL:
        effect = {p.EffectAttackOnWall[i], p.EffectDefenderOnWall[i]};
        break;
      case proWAR_ON_LADDER:
        effect = {p.EffectAttackOnLadder[i], p.EffectDefenderOnLadder[i]};
        break;
      case proWAR_ON_ASSAULT_TOWER:
        effect = {p.EffectAttackOnAssaultTower[i], p.EffectDefenderOnAssaultTower[i]};
        break;
    }
    return effect;
  });
  combat.troopInReach.Set(owner, [](const proTaskChief& chief) -> proTaskChief* {
    const TroopsPackageManager* packages = TroopsPackageManager::GetInstance();
    if (!packages) return nullptr;
    for (const TroopsPackage* package : packages->GetPackages()) {
      // Only enemy packages that are not in training can be met. The chief asking is excluded by
      // address, since it may be in the list itself, and the first one in reach is returned.
      proTaskChief* other = package->GetEnemy() && !package->IsInTraining() ? package->GetChief() : nullptr;
      if (other && other != &chief && chief.HasInReach(*other)) return other;
    }
    return nullptr;
  });
}

// The defence hooks are replaced by an empty set, but of the puppet hooks just the five set by
// entConnectDefence are cleared, because that structure has other fields that must keep their
// values.
void entDisconnectDefence() {
  proGetDefenceHooks() = proDefenceHooks();
  proPuppetHooks& puppets = proGetPuppetHooks();
  puppets.m_pFindEntity = nullptr;
  puppets.m_pChiefOf = nullptr;
  puppets.m_pDistanceSkip = nullptr;
  puppets.m_pLeavePackage = nullptr;
  puppets.m_pLeaveHome = nullptr;
}

// Called with true when a defender comes into play and false when it leaves. Classes other than
// towers and barracks are ignored, and so is the call when there is no action manager.
void entFileDefender(entBase* entity, bool filed) {
  proActionManager* actions = proActionManager::GetInstance();
  if (!entity || !actions) return;
  proGlobalChiefB& chief = actions->GetGlobalChiefB();
  switch (entity->GetClassID()) {
    case entCLASS_TOWER:
      filed ? chief.AddTower(entity) : chief.RemoveTower(entity);
      break;
    case entCLASS_SOLDIER:
      if (filed) {
        chief.AddShooter(entity);
        break;
      }
      // The entity has to leave both the shooter list and the troops, or a pointer to it would
      // remain after it is gone.
      chief.RemoveShooter(entity);
      // A troop's artillery piece taken off the map leaves its troop.
      for (proTaskChief* troop : actions->GetTroopChiefs()) troop->ForgetArtillery(entity);
      break;
    default:
      break;
  }
}

kmPnt3<float> entShotStart(const entBase& entity, f32 fallbackHeight) {
  kmPnt3<float> start(0.f, 0.f, 0.f);
  sgGraphic* node = entity.GetSceneNode();
  if (!node) return start;
  node->GetWorldPosition(&start);
  if (sgNode* dummy = entity.FindDummy(kShotDummy)) {
    kmPnt3<float> at;
    dummy->GetLocalPosition(&at);
    // Only the height of the dummy is used; its sideways offset is dropped. With the node at 200
    // and the dummy at 900 the shot starts at 1100, and without a dummy a fallback of 1500 gives
    // 1700.
    start.z += at.z;
  } else {
    start.z += fallbackHeight;
  }
  return start;
}
