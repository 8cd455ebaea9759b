// The barracks: a working building that defends itself, shooting at enemies
// in range for the troop leader that owns it or for the defence tasks.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class proTaskChief;

class entSoldier : public entBuilding {
 public:
  static constexpr u32 kVersion = 1;
  // Situations before this version carry only the building's record.
  static constexpr u32 kFirstSituationVersion = 10;
  // A new barracks has waited long enough to shoot at once.
  static constexpr f32 kReadyTimer = 4294967296.f;
  // Shots start this high above the node without a projectile dummy.
  static constexpr f32 kDefaultShotHeight = 2563.f;
  static constexpr i32 kAttackAnimation = 2;
  static constexpr f32 kTurnOffset = -3.1415927f;

  u32 GetClassID() const override { return entCLASS_SOLDIER; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_SOLDIER)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entSoldier); }
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_SOLDIER || entBuilding::IsKindOf(classId); }
  // The two fire ranges as circles (debug drawing).
  void DrawSpotList() override;

  bool IsReadyToShoot() const;
  void AdvanceShootTimer(f32 seconds) { m_shotTimer += seconds; }
  // A shot at the target: the timer restarts, the barracks plays its attack
  // and turns towards the target; answers the start of the projectile.
  kmPnt3<float> Shoot(const kmPnt3<float>& target, entBase* targetEntity);
  // The projectile count of a shot (negative "EfficacityShoot" as 0).
  i32 GetShotCount() const;

  f32 GetShotTimer() const { return m_shotTimer; }
  proTaskChief* GetTroopLeader() const { return m_pTroopLeader; }
  void SetTroopLeader(proTaskChief* leader, bool madeByLeader) {
    m_pTroopLeader = leader;
    m_bMadeByLeader = madeByLeader ? 1 : 0;
  }
  bool IsMadeByLeader() const { return m_bMadeByLeader != 0; }
  // The boat a troop chief sails in (not a target for its attacks).
  bool IsBoat() const { return m_bBoat != 0; }
  void SetBoat(bool flag) { m_bBoat = flag ? 1 : 0; }
  // The troop that turned aside to attack the building (not saved).
  const void* GetClaimingTroop() const { return m_pClaimingTroop; }
  void SetClaimingTroop(const void* troop) { m_pClaimingTroop = troop; }
  // A barracks a troop leader made for its troop (not a target of the
  // generals); false for any other entity.
  static bool IsLeadersBarracks(const entBase* entity);
  // Every barracks of the entity manager loses its target and its engaged
  // flag (a battle begins).
  static void ClearAllTargets();

 private:
  f32 m_shotTimer = kReadyTimer;
  // The task chief that owns the barracks (saved as its key).
  proTaskChief* m_pTroopLeader = nullptr;
  u8 m_bMadeByLeader = 0;
  u8 m_bBoat = 0;
  const void* m_pClaimingTroop = nullptr;
  u32 m_savedLeader = 0;
};

// Every barracks led by the chief forgets it.
void entForgetTroopLeader(const proTaskChief* chief);
