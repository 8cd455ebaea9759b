// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class entGranary : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_GRANARY; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_GRANARY)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entGranary); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_GRANARY || entBuilding::IsKindOf(classId); }
};
