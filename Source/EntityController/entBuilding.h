// Not built yet: the behaviour of this kind; it is an entity of its class
// with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

// The operational test of work, food and supply: no block delay, no
// construction site, enabled, hit points at least 0.1, not destroyed, active.
inline bool entIsOperational(const entBase& entity) {
  return entity.GetBlockDelay() < 1 && !entity.HasConstruction() && entity.IsOpen() &&
         entity.GetHitPoints() >= entBase::kMinOperatingHitPoints && !entity.IsRuined() && !entity.IsDestroyed() &&
         entity.IsActive();
}

class entBuilding : public entBase {
 public:
  u32 GetClassID() const override { return entCLASS_BUILDING; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_BUILDING)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entBuilding); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_BUILDING || entBase::IsKindOf(classId); }
};
