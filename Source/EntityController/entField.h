// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entGroup.h"

class entField : public entGroup {
 public:
  u32 GetClassID() const override { return entCLASS_FIELD; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FIELD)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entField); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FIELD || entGroup::IsKindOf(classId); }
};
