// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class entStanding : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_STANDING; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_STANDING)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entStanding); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_STANDING || entBuilding::IsKindOf(classId); }
};
