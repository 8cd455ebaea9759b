// An entity kind that adds nothing to the base but its reading.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entTree : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_TREE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_TREE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entTree); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_TREE || entBase::IsKindOf(classId); }
  // The base record; a tree's reading fails when the base's does.
  bool Serialize(krStreamIO* stream) override { return entBase::Serialize(stream); }
};
