// A single piece of scenery: no gameplay action outside the landscape
// editor, and a spare word after the base record.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entDecor : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_DECOR; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_DECOR)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entDecor); }
  bool ChangePrototype(const proPrototype* prototype) override { return (void)prototype, false; }
  void Repair(bool free) override { (void)free; }
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override { return entBase::Link(), true; }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_DECOR || entBase::IsKindOf(classId); }
};
