// A road piece the player placed; the road itself lives in the road graph.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entRoad : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_ROAD; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_ROAD)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entRoad); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_ROAD || entBase::IsKindOf(classId); }
};
