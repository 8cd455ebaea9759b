// An enemy camp building that belongs to a territory.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class simTerritory;

// Fixed in form: it refuses a new prototype, ignores repairs and has no enabled action, so the
// base class's handling of these does not apply to camps.
class entEnemyCamp : public entBase {
 public:
  static constexpr u32 kVersion = 0;

  u32 GetClassID() const override { return entCLASS_ENEMY_CAMP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_ENEMY_CAMP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entEnemyCamp); }
  bool ChangePrototype(const proPrototype* prototype) override { return (void)prototype, false; }
  void Repair(bool free) override { (void)free; }
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_ENEMY_CAMP || entBase::IsKindOf(classId); }
  bool CanDoAction(u32 action) override { return IsActionEnabled(action); }
  bool IsActionEnabled(u32 action) override { return (void)action, false; }
  // Reports true although nothing is done, so the result does not tell a caller that an action
  // ran.
  bool DoAction(u32 action) override { return (void)action, true; }

  void SetTerritory(simTerritory* territory) { m_pTerritory = territory; }
  simTerritory* GetTerritory() const { return m_pTerritory; }

 private:
  // The territory whose camp list holds the camp.
  simTerritory* m_pTerritory = nullptr;
  // Key read by Serialize and used up by Link, which sets it back to 0.
  u32 m_savedTerritory = 0;
};
