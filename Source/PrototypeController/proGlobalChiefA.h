// The chief that looks after the dead: the corpses of soldiers and
// townspeople and the destroyed entities that sink into the ground.
// Not built yet: the corpses and the falling entities (their lists, steps
// and release); the least form keeps its record.
#pragma once

#include "PrototypeController/proTaskChiefBase.h"

class proGlobalChiefA : public proTaskChiefBase {
 public:
  static constexpr u32 kTag = 0;

  i32 GetKind() const override { return proCHIEF_GLOBAL_A; }
  void CancelTask(proActionTask*) override {}
  void Reset() override { m_bReleasePending = 0; }
  // A tag word, then (tag 0) the release-pending byte. Another tag is
  // refused.
  bool Serialize(krStreamIO* stream) override;

  // What a record read into another chief holds.
  void TakeRecord(const proGlobalChiefA& read) { m_bReleasePending = read.m_bReleasePending; }
  bool IsReleasePending() const { return m_bReleasePending != 0; }

 private:
  u8 m_bReleasePending = 0;
};
