// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class entWorker : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_WORKER; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_WORKER)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entWorker); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_WORKER || entBuilding::IsKindOf(classId); }
};
