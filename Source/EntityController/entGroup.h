// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entGroup : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_GROUP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_GROUP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entGroup); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_GROUP || entBase::IsKindOf(classId); }
};
