// The chief of one townsperson: it owns the townsperson's current errand
// and chooses the next one.
#pragma once

#include "PrototypeController/proTaskChiefBase.h"

class proPuppetIA;

class proPuppetChief : public proTaskChiefBase {
 public:
  // The errand types it chooses between.
  static constexpr i32 kGoToWork = 2;
  static constexpr i32 kGoHome = 3;

  explicit proPuppetChief(proPuppetIA* puppet) { m_pOwner = puppet; }
  ~proPuppetChief() override;

  // After work or a first errand: home; after going home or none yet: to
  // work when the townsperson has a workplace, else nothing (-1).
  i32 GetNextTaskType() override;
  i32 GetKind() const override { return proCHIEF_PUPPET; }
  bool Serialize(krStreamIO*) override { return true; }

  // The task leaves the manager's puppet list and is destroyed.
  void DeleteTask();
  proPuppetIA* GetPuppet() const { return static_cast<proPuppetIA*>(m_pOwner); }
};
