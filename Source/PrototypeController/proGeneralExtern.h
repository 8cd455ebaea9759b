// The extern general: an army from beyond the map that the level script
// sends to attack, raid, invade or go to a point, by land or by sea.
#pragma once

#include "PrototypeController/proGeneralArmy.h"

class proGeneralExtern : public proGeneralArmy {
 public:
  proGeneralExtern();
  u32 GetType() const override { return proGENERAL_EXTERN; }
  void FindTargets(std::vector<entBase*>& targets) override;
  void OnGroupWon(proGeneral* group) override;
  void OnGroupLost(proGeneral* group) override;
  // When the invasion chronometer runs out: the invasion group sent against
  // the player's main keep.
  void LaunchInvasion();

 protected:
  const char* GetKindName() const override { return "Extern"; }
  bool OnChronoExpired() override;
  void ProcessGroups() override;
};
