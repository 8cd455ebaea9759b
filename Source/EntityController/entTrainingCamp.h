// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"

class entTrainingCamp : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_TRAINING_CAMP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_TRAINING_CAMP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entTrainingCamp); }
  bool IsKindOf(u32 classId) const override {
    return classId == entCLASS_TRAINING_CAMP || entBuilding::IsKindOf(classId);
  }
};
