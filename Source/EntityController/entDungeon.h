// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entGranary.h"

class entDungeon : public entGranary {
 public:
  u32 GetClassID() const override { return entCLASS_DUNGEON; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_DUNGEON)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entDungeon); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_DUNGEON || entGranary::IsKindOf(classId); }
};
