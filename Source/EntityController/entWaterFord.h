// A ford: a plain entity with the segment of river it lets roads cross.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entWaterFord : public entBase {
 public:
  static constexpr u32 kFordVersion = 0;

  u32 GetClassID() const override { return entCLASS_WATER_FORD; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_WATER_FORD)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entWaterFord); }
  bool ChangePrototype(const proPrototype* prototype) override { return (void)prototype, false; }
  void Repair(bool free) override { (void)free; }
  void RefreshWorldLinks() override { RefreshWorldLinksAlways(); }
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_WATER_FORD || entBase::IsKindOf(classId); }

  void SetSegment(const f32 segment[6]);
  const f32* GetSegment() const { return m_segment; }

 private:
  // The node goes to the sector registry whether or not it is in the world.
  void RefreshWorldLinksAlways();

  f32 m_segment[6] = {};
};
