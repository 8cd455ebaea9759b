// The ladder and bridge crossing actions.
// Not built yet: the climbing and the crossing themselves and their records
// beyond the base record; the least forms pass on at once.
#pragma once

#include "PrototypeController/proActionBase.h"

class entBase;

class proActionPlaceUseLadder : public proActionOf<proActionPlaceUseLadder, proACTION_PLACE_USE_LADDER> {
 public:
  static constexpr const char* kClassName = "proactionplaceuseladder";
  i32 Execute(f32) override { return m_endResult; }
  // The wall piece the troop climbs.
  void SetWall(entBase* wall) { m_pWall = wall; }
  entBase* GetWall() const { return m_pWall; }

 private:
  entBase* m_pWall = nullptr;
};

class proActionUseBridge : public proActionOf<proActionUseBridge, proACTION_USE_BRIDGE> {
 public:
  static constexpr const char* kClassName = "proactionusebridge";
  i32 Execute(f32) override { return m_endResult; }
  // The bridge the troop is crossing (its crossing record's bridge).
  void SetBridge(const entBase* bridge) { m_pBridge = bridge; }
  const entBase* GetBridge() const { return m_pBridge; }

 private:
  const entBase* m_pBridge = nullptr;
};
