// The tree registry: every tree and other non-building prototype.
#pragma once

#include "PrototypeController/proPrototypeRegistry.h"

class proTreePrototype;

class proTreeManager : public proPrototypeRegistry {
 public:
  proTreeManager() = default;
  ~proTreeManager() override;

 protected:
  proPrototype* CreatePrototype() const override;
  bool SerializeRecord(proPrototype* prototype, krStreamIO& stream) const override;
  u32 GetMinRecordBytes() const override;
};
