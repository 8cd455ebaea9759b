// A bridge: a group of pieces with the segment it spans. Its values are the
// sums and means of its pieces' prototypes.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entGroup.h"

class entBridge : public entGroup {
 public:
  static constexpr u32 kBridgeVersion = 1;
  // The gameplay action that destroys the bridge.
  static constexpr u32 kDestroyAction = 0;

  u32 GetClassID() const override { return entCLASS_BRIDGE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_BRIDGE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entBridge); }
  f32 GetCost() const override;
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override { entBase::AppendDebugText(lines); }
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_BRIDGE || entGroup::IsKindOf(classId); }
  f32 GetMaxHitPoints() const override;
  bool DoAction(u32 action) override;
  f32 GetConstructionDuration() const override;
  f32 GetDestructionDuration() const override;
  f32 GetDestructionCost() const override;

  void SetSegment(const f32 segment[6]);
  const f32* GetSegment() const { return m_segment; }

 private:
  f32 m_segment[6] = {};
};
