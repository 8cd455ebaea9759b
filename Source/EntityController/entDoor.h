// A gate: the wall element a wall defence puts where a road crosses it. It
// offers no gameplay action and saves one state byte.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entWall.h"

class entDoor : public entWall {
 public:
  static constexpr u32 kDoorVersion = 1;

  u32 GetClassID() const override { return entCLASS_DOOR; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_DOOR)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entDoor); }
  bool ChangePrototype(const proPrototype* prototype) override { return ReplacePrototype(prototype); }
  void Repair(bool free) override { (void)free, RepairElement(); }
  void Destroy() override { entBase::Destroy(); }
  bool Serialize(krStreamIO* stream) override;
  bool Link() override { return entWall::Link(), true; }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_DOOR || entWall::IsKindOf(classId); }
  bool CanDoAction(u32 action) override { return (void)action, false; }
  bool IsActionEnabled(u32 action) override { return (void)action, false; }
  bool DoAction(u32 action) override { return (void)action, false; }

  u8 GetState() const { return m_state; }

 private:
  u8 m_state = 1;
};
