// The building registry: every building prototype.
#pragma once

#include "PrototypeController/proPrototypeRegistry.h"

// Adds no data of its own; it only overrides the steps that depend on the prototype's type.
class proBuildingManager : public proPrototypeRegistry {
 public:
  proBuildingManager() = default;
  ~proBuildingManager() override;

 protected:
  proPrototype* CreatePrototype() const override;
  bool SerializeRecord(proPrototype* prototype, krStreamIO& stream) const override;
  u32 GetMinRecordBytes() const override;
};
