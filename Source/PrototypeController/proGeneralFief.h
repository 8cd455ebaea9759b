// The fief general: like the village it can be besieged; it can also
// invade, its defence holding its keeps while its invasion group marches on
// the player's main keep, and it answers a lost siege by a counter-invasion.
#pragma once

#include "PrototypeController/proGeneralArmy.h"

class proGeneralFief : public proGeneralArmy {
 public:
  static constexpr u32 kLegacyVersion = 2;

  proGeneralFief();
  u32 GetType() const override { return proGENERAL_FIEF; }
  void FindTargets(std::vector<entBase*>& targets) override;
  void OnGroupWon(proGeneral* group) override;
  void OnGroupLost(proGeneral* group) override;
  // The fief's own record of situations up to version 13 (versions 0 to 2).
  bool SerializeLegacy(krStreamIO* stream) override;
  void LinkLegacy() override;
  bool AttachTerritory(const char* name) override { return AttachHostileTerritory(name); }
  bool CanGrowAtPeace() const override { return false; }
  void PrepareDefense() override;
  bool IsNearCamp(const kmPnt3<float>& point) const override { return IsNearCampPosition(point); }
  void AddHomeTroop(proTaskChief* troop, const kmPnt3<float>& position) override {
    AddHomeOrSiegeTroop(troop, position);
  }
  void OnHomeEvent(bool) override { PrepareSiegeOnHomeEvent(); }
  void PrepareInvasionGroup();
  // When the invasion chronometer runs out: the defence and the invasion.
  void LaunchInvasion();

 protected:
  const char* GetKindName() const override { return "Fief"; }
  void PeaceStep() override { HandlePendingHomeNotice(); }
  bool OnChronoExpired() override;
  bool ChronoStandsInBattle() const override { return GetState() != kInvasionPrepared; }

 private:
  // The siege won by the player: a counter-invasion follows.
  void OnSiegeTaken();
  // The invasion lost in town: the keep repaired, the land given up.
  void LoseTown();
  void LoseAll();
};
