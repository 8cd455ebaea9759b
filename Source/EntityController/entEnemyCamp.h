// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entEnemyCamp : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_ENEMY_CAMP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_ENEMY_CAMP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entEnemyCamp); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_ENEMY_CAMP || entBase::IsKindOf(classId); }
};
