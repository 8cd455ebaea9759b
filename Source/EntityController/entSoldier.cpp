/*
 * Gives a barracks its save record, its shooting and its tie to a troop leader. Shots are paced by
 * m_shotTimer: AdvanceShootTimer adds to it, IsReadyToShoot compares it with the prototype's
 * delay, and Shoot sets it back to zero before it launches a ball and hands it to the projectile
 * manager. The leader goes through a save as a key that Serialize stores and Link turns back into
 * a pointer, so Link has to follow a load. Two sweeps over the manager's soldier list clear combat
 * targets and detach a given leader.
 */
#include "EntityController/entSoldier.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"

namespace {

constexpr u32 kRangeMinColour = 0xFFFF0000u;
constexpr u32 kRangeMaxColour = 0xFF00FF00u;

}  // namespace

bool entSoldier::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // Those older situations have no version word here, so reading one would eat the first four
  // bytes of the building's record.
  if (loading && wdSituationVersion < kFirstSituationVersion) return entBuilding::Serialize(stream);
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "entsoldier record of version %u: this program reads up to %u", version, kVersion);
    return false;
  }
  if (version >= 1) {
    if (!krStreamMove(stream, &m_bMadeByLeader, 1)) return false;
  } else {
    m_bMadeByLeader = 0;
  }
  if (!entBuilding::Serialize(stream)) return false;
  // The pointer is not restored here: the key waits in m_savedLeader until Link can look the chief
  // up.
  u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pTroopLeader);
  if (!krStreamMove(stream, &key, 4) || !krStreamMove(stream, &m_shotTimer, 4)) return false;
  if (loading) m_savedLeader = key;
  return true;
}

bool entSoldier::Link() {
  entBuilding::Link();
  m_pTroopLeader = proLinkTroopChief(m_savedLeader);
  // A barracks that is inactive after the load passes that state on to its chief; an active one
  // leaves the chief as it is.
  if (m_pTroopLeader && !IsActive()) m_pTroopLeader->SetActive(false);
  return true;
}

void entSoldier::DrawSpotList() {
  entBuilding::DrawSpotList();
  const entPrototypeData* data = GetPrototypeData();
  if (!data || !GetSceneNode()) return;
  kmPnt3<float> at;
  GetSceneNode()->GetWorldPosition(&at);
  DrawGroundCircle(at, data->fireRangeMin, kRangeMinColour, false, 80.f, true);
  DrawGroundCircle(at, data->fireRangeMax, kRangeMaxColour, false, 140.f, true);
}

bool entSoldier::IsLeadersBarracks(const entBase* entity) {
  const auto* soldier = dynamic_cast<const entSoldier*>(entity);
  return soldier && soldier->IsMadeByLeader();
}

void entSoldier::ClearAllTargets() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_SOLDIERS)) {
    entity->SetCombatTarget(nullptr);
    entity->SetCombatFlag(false);
  }
}

bool entSoldier::IsReadyToShoot() const {
  const entPrototypeData* data = GetPrototypeData();
  // Without prototype data the delay is 0, and a timer at 0 already passes the test below.
  const f32 delay = data ? data->delayToShoot : 0.f;
  // The sixth flag, which the AI generals set on defences, holds the fire.
  return !GetExtraFlag() && !HasConstruction() && IsOpen() && GetHitPoints() >= kMinOperatingHitPoints &&
         !IsDestroyed() && !IsDetached() && delay <= m_shotTimer;
}

i32 entSoldier::GetShotCount() const {
  const entPrototypeData* data = GetPrototypeData();
  return data && data->efficacityShoot > 0 ? data->efficacityShoot : 0;
}

kmPnt3<float> entSoldier::Shoot(const kmPnt3<float>& target, entBase* targetEntity) {
  // A ball flies at the point; the entity aimed at is not followed.
  (void)targetEntity;
  // The wait restarts even when no ball leaves, as happens without a scene node or prototype data.
  m_shotTimer = 0.f;
  if (!GetSceneNode()) return kmPnt3<float>();
  const kmPnt3<float> start = entShotStart(*this, kDefaultShotHeight);
  // The barracks' stone ball: "EfficacityShoot" is its hit chance,
  // "RangeShoot" the radius of its damage, "DamageShoot" what the other
  // side's buildings lose and "ArtilleriePercentKill" what its troops lose.
  proProjectileManager* projectiles = proProjectileManager::GetInstance();
  // Without a manager the barracks makes a projectile of its own, which is destroyed when this
  // call ends; the animation and the turn still take place.
  std::unique_ptr<proProjectile> projectile =
      projectiles ? projectiles->MakeProjectile() : std::make_unique<proProjectile>();
  const entPrototypeData* data = GetPrototypeData();
  const bool launched =
      data && projectile->Launch(proProjectile::kStoneBall, GetShotCount(), start, target, nullptr, data->rangeShoot,
                                 data->damageShoot, data->artilleryPercentKill, IsActive() ? 1 : 0, 0.f);
  PlayAnimation(kAttackAnimation, false);
  TurnTowards(kmPnt2<float>(start.x, start.y), kmPnt2<float>(target.x, target.y), kTurnOffset);
  if (launched && projectiles) projectiles->AddProjectile(std::move(projectile));
  return start;
}

void entForgetTroopLeader(const proTaskChief* chief) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_SOLDIERS)) {
    // The list holds plain entity pointers, so this class test is what makes the static_cast below
    // valid.
    if (entity->GetClassID() != entCLASS_SOLDIER) continue;
    auto* barracks = static_cast<entSoldier*>(entity);
    // SetTroopLeader writes both fields, so the present flag is handed back in and
    // IsLeadersBarracks still answers as before once the chief is gone.
    if (barracks->GetTroopLeader() == chief) barracks->SetTroopLeader(nullptr, barracks->IsMadeByLeader());
  }
}
