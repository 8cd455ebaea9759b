// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entWall : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_WALL; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_WALL)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entWall); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_WALL || entBase::IsKindOf(classId); }
};
