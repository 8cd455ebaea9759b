/*
 * Adapts the wall element's behaviour to towers, adding the tower's own conditions and steps
 * around calls to entWall. Action requests pass availability and defence checks before the wall
 * sees them. A fall to zero hit points removes the tower's puppets, and the hit points also choose
 * between three looks. One flag shared by all towers limits the recruitment hint to a single
 * showing until it is reset.
 */
#include "EntityController/entTower.h"

#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "PrototypeController/proPuppetManager.h"

namespace {

constexpr const char* kRecruitmentHint = "TUTO_CAMPS_of_RECRUITMENT";

}  // namespace

bool entTower::IsWaitingTower() const {
  const entPrototypeData* data = GetPrototypeData();
  return data && data->waitingTower;
}

void entTower::Repair(bool free) {
  (void)free;
  RepairElement();
}

void entTower::Destroy() {
  entTroopHooks::Get().clearSelection();
  DisbandTroops();
  entBase::Destroy();
  Show();
}

// A cut or forged record is refused like an element's, not answered as read.
bool entTower::Serialize(krStreamIO* stream) { return entWall::Serialize(stream); }

bool entTower::Link() { return entWall::Link(), true; }

void entTower::OnHitPointsChanged(f32 oldValue, f32 newValue) {
  entWall::OnHitPointsChanged(oldValue, newValue);
  // Acts only on the step from above zero to exactly zero: 40 to 0 removes the puppets, a further
  // 0 to 0 does not ask again.
  if (oldValue > 0.f && newValue == 0.f)
    if (proPuppetManager* puppets = proPuppetManager::GetInstance()) puppets->RemovePuppetsOfOwner(this);
}

bool entTower::UpdateDamageLOD(bool force) {
  (void)force;
  const f32 max = GetDamagePoints(), h = GetHitPoints();
  if (h == max) return false;
  u32 look = entWALL_LOOK_BOTH_DOWN;
  // Both comparisons are strict, so a tower exactly on a fraction gets the worse look.
  if (h > max * entWallDamagedFraction())
    look = entWALL_LOOK_INTACT;
  else if (h > max * entWallDestroyedFraction())
    look = entWALL_LOOK_DAMAGED;
  return SetLOD(look, false);
}

bool entTower::CanDoAction(u32 action) {
  if (action == entTROOP_ACTION_DESTROY && IsWaitingTower()) return false;
  if (!IsAvailable()) return false;
  // Destroying is refused while the tower has defences; other actions go on to the wall's own
  // rules.
  if (action != entTROOP_ACTION_DESTROY || GetDefences().empty()) return entWall::CanDoAction(action);
  return false;
}

bool entTower::IsActionEnabled(u32 action) {
  if (!IsAvailable()) return false;
  if (action != entTROOP_ACTION_DESTROY || GetDefences().empty()) return entWall::IsActionEnabled(action);
  return false;
}

bool entTower::DoAction(u32 action) {
  if (!IsActionEnabled(action)) return false;
  return entWall::DoAction(action);
}

void entTower::DrawSpotList() {
  entWall::DrawSpotList();
  const entTroopHooks& hooks = entTroopHooks::Get();
  const entPrototypeData* data = GetPrototypeData();
  if (!data) return;
  const kmPnt3<float> p = GetWorldPosition();
  hooks.groundCircle(p, data->fireRangeMin, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_RED);
  hooks.groundCircle(p, data->fireRangeMax, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_GREEN);
}

void entTower::OnConstructionEnd(bool finished) {
  entWall::OnConstructionEnd(finished);
  if (!s_bFirstTowerHint) return;
  s_bFirstTowerHint = false;
  entTroopHooks::Get().adviserDefense(kRecruitmentHint);
}

void entTower::CreatePeopleSpots() {
  // Read before the wall call, which may create the list; read afterwards, a new list would pass
  // for an old one and get no dummies.
  const bool had = HasPeopleSpots();
  entWall::CreatePeopleSpots();
  if (entPlaces* places = GetPlaces(); places && !had) places->AddPeopleDummies(*this);
}
