// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entWall.h"

class entTower : public entWall {
 public:
  u32 GetClassID() const override { return entCLASS_TOWER; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_TOWER)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entTower); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_TOWER || entWall::IsKindOf(classId); }
};
