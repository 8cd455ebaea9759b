// The garrison actions: soldiers placed in a building, defending it, and a
// townsperson's work in a building.
// Not built yet: their steps and records beyond the base record; the least
// forms pass on at once.
#pragma once

#include "PrototypeController/proActionBase.h"

class proActionPlaceDefender : public proActionOf<proActionPlaceDefender, proACTION_PLACE_DEFENDER> {
 public:
  static constexpr const char* kClassName = "proactionplacedefender";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionDefender : public proActionOf<proActionDefender, proACTION_DEFENDER> {
 public:
  static constexpr const char* kClassName = "proactiondefender";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionBuilding : public proActionOf<proActionBuilding, proACTION_BUILDING> {
 public:
  static constexpr const char* kClassName = "proactionbuilding";
  i32 Execute(f32) override { return m_endResult; }
};
