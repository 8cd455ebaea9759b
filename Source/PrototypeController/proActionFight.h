// The combat actions: a fight between two troops that met, the placing of
// a troop around a building it attacks and the attack itself.
#pragma once

#include "PrototypeController/proActionBase.h"

class entBase;

// Two troops that marched into each other strike each other's members.
class proActionFight : public proActionOf<proActionFight, proACTION_FIGHT> {
 public:
  static constexpr const char* kClassName = "proactionfight";
  static constexpr u32 kVersion = 0;
  // Seconds between two strikes.
  static constexpr f32 kStrikePeriod = 1.f;

  void ReleaseReferences() override;
  // Once a second the enemy loses as many members as the own chief's
  // attack factor. Without an enemy (it was released), or once the enemy
  // had exactly that many, the fight is removed and the march behind it
  // resumes.
  i32 Execute(f32 seconds) override;
  bool ReleaseReference(proActionWatcherList* list) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // Stores the enemy and joins its watcher list.
  void SetEnemy(proTaskChief* enemy);
  proTaskChief* GetEnemy() const { return m_pEnemy; }
  void SetChief(proTaskChief* chief) { m_pChief = chief; }
  proTaskChief* GetChief() const { return m_pChief; }

 private:
  f32 m_timer = 0.f;
  u8 m_flag = 0;
  proTaskChief* m_pEnemy = nullptr;
  proTaskChief* m_pChief = nullptr;
  u32 m_savedEnemy = 0;
  u32 m_savedChief = 0;
};

// Not built yet: the placing of the members around the target and the
// strikes on buildings and troops (with their records); the least forms
// pass on at once.
class proActionPlaceAttack : public proActionOf<proActionPlaceAttack, proACTION_PLACE_ATTACK> {
 public:
  static constexpr const char* kClassName = "proactionplaceattack";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionAttack : public proActionOf<proActionAttack, proACTION_ATTACK> {
 public:
  static constexpr const char* kClassName = "proActionAttack";
  i32 Execute(f32) override { return m_endResult; }
};
