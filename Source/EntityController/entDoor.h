// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entWall.h"

class entDoor : public entWall {
 public:
  u32 GetClassID() const override { return entCLASS_DOOR; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_DOOR)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entDoor); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_DOOR || entWall::IsKindOf(classId); }
};
