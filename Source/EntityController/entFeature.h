// An entity kind that adds nothing to the base.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

// An entity kind with no state of its own: it supplies just its class id, name and factory, and
// leaves the rest of its behaviour to entBase.
class entFeature : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_FEATURE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FEATURE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entFeature); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FEATURE || entBase::IsKindOf(classId); }
};
