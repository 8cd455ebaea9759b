// The village general: a territory whose keep the player may besiege. A
// player troop in its home cell prepares the siege; a razzia may run
// meanwhile, and the siege is prepared once it is over.
#pragma once

#include "PrototypeController/proGeneralArmy.h"

class proGeneralVillage : public proGeneralArmy {
 public:
  proGeneralVillage();
  u32 GetType() const override { return proGENERAL_VILLAGE; }
  void FindTargets(std::vector<entBase*>& targets) override;
  void OnGroupWon(proGeneral* group) override;
  void OnGroupLost(proGeneral* group) override;
  bool AttachTerritory(const char* name) override { return AttachHostileTerritory(name); }
  bool CanGrowAtPeace() const override { return false; }
  bool IsNearCamp(const kmPnt3<float>& point) const override { return IsNearCampPosition(point); }
  void AddHomeTroop(proTaskChief* troop, const kmPnt3<float>& position) override {
    AddHomeOrSiegeTroop(troop, position);
  }
  void OnHomeEvent(bool construction) override;

 protected:
  const char* GetKindName() const override { return "Village"; }
  void PeaceStep() override { HandlePendingHomeNotice(); }
  bool OnChronoExpired() override;

 private:
  // The siege won by the player: the general gives its land up.
  void OnSiegeTaken();
};
