// The worker building: a working building with a class of its own, which
// other parts tell apart by its id (the builder hangs chains between them).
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
