// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class entMarket : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_MARKET; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_MARKET)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entMarket); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_MARKET || entBuilding::IsKindOf(classId); }
};
