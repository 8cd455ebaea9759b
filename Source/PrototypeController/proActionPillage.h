// The pillage of a building by a troop.
// Not built yet: the pillage itself and its record beyond the base record;
// the least form passes on at once.
#pragma once

#include "PrototypeController/proActionBase.h"

class proActionPillage : public proActionOf<proActionPillage, proACTION_PILLAGE> {
 public:
  static constexpr const char* kClassName = "proactionpillage";
  i32 Execute(f32) override { return m_endResult; }
};
