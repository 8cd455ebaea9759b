// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entGroup.h"

class entForest : public entGroup {
 public:
  u32 GetClassID() const override { return entCLASS_FOREST; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FOREST)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entForest); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FOREST || entGroup::IsKindOf(classId); }
};
