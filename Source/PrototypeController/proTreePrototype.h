// The prototype of every unit the tree registry keeps: trees, fields, fixed
// fields, walls, roads, towers, resources, enemy troops and doors.
#pragma once

#include "PrototypeController/proUnitPrototype.h"

class proTreePrototype : public proUnitPrototype {
 public:
  proTreePrototype();
  ~proTreePrototype() override;

  // The unit prototype's reading; always true.
  bool ReadIni(krINI& ini) override;
  // One u32 (2 written); nothing else.
  bool SerializeNames(krStreamIO& stream) override;
  void FillParamSet(kwParamSet& set) override;

  // The cache record: the unit record, then a u32 trailer (0).
  bool Serialize(krStreamIO& stream);

  // The change callback of every entry of the sheet: the city recomputes
  // its maps 0 to 11.
  static void OnParamChanged(void* owner);
};
