// A field that costs its prototype's construction cost whatever its size,
// placed from a footprint rather than drawn, and that writes one more
// version word when saved.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entField.h"

class entFixedField : public entField {
 public:
  static constexpr u32 kFixedVersion = 2;

  u32 GetClassID() const override { return entCLASS_FIXED_FIELD; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FIXED_FIELD)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entFixedField); }
  f32 GetCost() const override { return entBase::GetCost(); }
  bool Serialize(krStreamIO* stream) override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FIXED_FIELD || entField::IsKindOf(classId); }
};
