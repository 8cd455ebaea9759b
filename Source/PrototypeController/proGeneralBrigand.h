// The brigand general: a territory that grows into the player's land and
// defends itself. A construction in its area (with a player troop there) or
// the growth of its area prepares an attack; a player troop in its home cell
// a defence, followed by an assault on the player's main keep.
#pragma once

#include "PrototypeController/proGeneralArmy.h"

class proGeneralBrigand : public proGeneralArmy {
 public:
  static constexpr u32 kLegacyVersion = 8;

  proGeneralBrigand();
  u32 GetType() const override { return proGENERAL_BRIGAND; }
  void FindTargets(std::vector<entBase*>& targets) override;
  void OnGroupWon(proGeneral* group) override;
  void OnGroupLost(proGeneral* group) override;
  // The brigand's own record of situations up to version 13 (versions 0 to 8).
  bool SerializeLegacy(krStreamIO* stream) override;
  void LinkLegacy() override;
  void ForceProgression() override;
  bool MayEndGroup() const override;
  void PrepareAttack() override;
  void LaunchAttack() override;
  void PrepareDefense() override;
  void LaunchDefense() override;
  bool IsNearCamp(const kmPnt3<float>& point) const override;
  // The territory's position alone.
  void CollectCampPositions() override;
  void OnAreaEvent(simTerritoryCell* cell, bool construction) override;
  void OnHomeEvent(bool construction) override;
  void CheckIdle() override;

 protected:
  const char* GetKindName() const override { return "Brigand"; }
  void PeaceStep() override;
  bool OnChronoExpired() override;

 private:
  // The cells of the land that hold the player's attack targets go to the
  // player, one after another.
  void ReleaseTargetCells();
  // The territory forgets the cell it was about to take and its progress.
  void ClearPendingGrowth();
};
