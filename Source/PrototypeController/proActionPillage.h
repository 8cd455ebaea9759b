// The pillage of a building by a troop.
// Not built yet: the pillage itself; the least form passes on at once.
#pragma once

#include "PrototypeController/proActionBase.h"

class entBase;

class proActionPillage : public proActionOf<proActionPillage, proACTION_PILLAGE> {
 public:
  static constexpr const char* kClassName = "proactionpillage";
  static constexpr u32 kVersion = 0;

  i32 Execute(f32) override { return m_endResult; }
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // The raid's task type (what it takes), its target and the most food it
  // carries off.
  void SetPillageType(i32 type) { m_pillageType = type; }
  i32 GetPillageType() const { return m_pillageType; }
  void SetTarget(entBase* target) { m_pTarget = target; }
  entBase* GetTarget() const { return m_pTarget; }
  void SetFoodWanted(f32 food) { m_foodWanted = food; }
  f32 GetFoodWanted() const { return m_foodWanted; }

 private:
  i32 m_pillageType = 0;
  entBase* m_pTarget = nullptr;
  f32 m_foodWanted = 0.f;
  u32 m_savedTarget = 0;
};
