// The army general: a general with a territory, five troop groups that it
// fills with enemy troops whenever it sends them out, a chronometer shown
// before an operation, the level-script functions it calls at the steps of
// its operations and the camps around which the player may not build. The
// four general kinds derive from it.
#pragma once

#include <array>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "PrototypeController/proGeneral.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class simTerritory;

// One troop group of an army general: its commander and what it sends.
class proArmyGroup {
 public:
  static constexpr u32 kVersion = 0;

  proArmyGroup() { Reset(); }
  proArmyGroup(const proArmyGroup&) = delete;
  proArmyGroup& operator=(const proArmyGroup&) = delete;

  void Reset();
  // A version other than 0 is refused.
  bool Serialize(krStreamIO* stream);

  proGeneral m_commander;
  krString m_troopModel;
  i32 m_troopCount = 1;
  i32 m_troopSize = 8;
  krString m_artilleryModel;
  i32 m_artilleryCount = 0;
  i32 m_artillerySize = 8;
};

class proGeneralArmy : public proGeneral {
 public:
  static constexpr u32 kVersion = 8;
  // The groups in their order.
  enum Group : u32 { kAttack = 0, kDefense, kInvasion, kRazzia, kSiege, kGroupCount };
  // The level-script functions, by the natives' names.
  enum Event : u32 {
    kDesactivation = 0,
    kNewConstructionInAttackArea,
    kAttackAreaExpansion,
    kAttackAreaExpansionWithAttack,
    kNewConstructionInDefenseArea,
    kEndOfChrono,
    kOnPrepareAttack,
    kOnLaunchAttack,
    kOnLooseAttack,
    kOnWinAttack,
    kOnLaunchRazzia,
    kOnLooseRazzia,
    kOnWinRazzia,
    kOnPrepareDefense,
    kOnLaunchDefense,
    kOnLooseDefense,
    kOnWinDefense,
    kOnLooseAgainstDungeon,
    kOnWinAgainstDungeon,
    kOnPrepareInvasion,
    kOnLaunchInvasion,
    kOnWinAllInvasion,
    kOnLooseOnlyTownInvasion,
    kOnLooseAllInvasion,
    kOnPrepareSiege,
    kOnLaunchSiege,
    kOnLooseSiege,
    kOnWinSiege,
    kOnLooseGoto,
    kOnWinGoto,
    kEventCount
  };
  // The states the orders of the army general set.
  enum State : i32 {
    kPeace = 0,
    kAttackLaunched = 2,
    kRazziaLaunched = 6,
    kInvasionPrepared = 7,
    kInvasionRunning = 8,
    kGoingTo = 11
  };
  static constexpr f32 kArmyPathSearchLimit = 1200000.f;
  static constexpr f32 kDefaultTruceDistance = 10000.f;
  static constexpr i32 kDefaultRazziaBuildings = 10;
  static constexpr f32 kCellsPerUnit = 0.0025f;
  static constexpr u8 kBlockedCell = 255;

  proGeneralArmy();
  ~proGeneralArmy() override;

  void Reset() override;
  void SetName(const char* name) override;
  bool Serialize(krStreamIO* stream) override;
  void Link() override;
  void ForgetEntity(entBase* entity) override;
  void RemoveTroop(proTaskChief* troop) override;
  void GetCaption(krStringBasic<unsigned short>& out) const override { GetDisplayName(out); }
  i32 GetInfantryCount() const override;
  i32 GetCavalryCount() const override;
  void GetArtilleryModels(std::vector<krString>& out) const override;
  void GetPosition(kmPnt3<float>& out) const override;
  f32 GetPathSearchLimit() const override { return kArmyPathSearchLimit; }
  void GetColour(u8 colour[4]) const override;
  void GetDisplayName(krStringBasic<unsigned short>& out) const override;
  i64 GetChronoDeadline() const override { return m_chronoDeadline; }
  bool IsChronoShown() const override { return m_bChronoShown != 0; }
  bool IsWaiting() const override { return IsChronoShown(); }
  bool IsAttacking() const override;

  // The operations the army general adds, in their order.
  virtual void PostLink();
  // Situations of version 13 or lower: the base record and one word.
  virtual bool SerializeLegacy(krStreamIO* stream);
  virtual void LinkLegacy() { proGeneral::Link(); }
  // The position of the first troop of the first group under way (the
  // siege group aside), else the general's position.
  virtual void GetArmyPosition(kmPnt3<float>& out) const;
  // The territory of the name (case ignored), its display name and growth
  // flag, then the camp positions. False without a territory.
  virtual bool AttachTerritory(const char* name);
  virtual simTerritory* GetTerritory() const { return m_pTerritory; }
  // The chronometer shown before an operation: its length in seconds, its
  // deadline on the game clock.
  virtual void StartChrono(i32 seconds);
  virtual void StopChrono() { m_bChronoShown = 0; }
  virtual void Activate();
  // Inactive, its territory disabled, the wall feeling recomputed, and the
  // script's Desactivation function called.
  virtual void Deactivate();
  virtual bool IsActive() const { return m_bActive != 0; }
  // States 2, 4, 5, 8, 10 and 11.
  virtual bool IsFighting() const;
  virtual bool CanGrowAtPeace() const { return true; }
  // The positions of the territory's intact inactive defences, without
  // repeats of the same point.
  virtual void CollectCampPositions();
  // Only at peace: the invasion is prepared (state 7) behind a chronometer
  // of InvasionDelay seconds.
  virtual bool StartInvasion();

  // Calls the level-script function of the event with the general's name,
  // when the event names one and the script declares it.
  void FireEvent(Event event);

  // Every camp's disc of truce cells set to 255 in a grid of 400-unit cells.
  void BlockCampZones(tcGrid<u8>& grid) const;

  i32 GetState() const { return m_state; }
  void SetState(i32 state) { m_state = state; }
  proArmyGroup& GetGroup(Group group) { return m_groups[group]; }
  const proArmyGroup& GetGroup(Group group) const { return m_groups[group]; }
  const krString& GetEventFunction(Event event) const { return m_events[event]; }
  void SetEventFunction(Event event, const char* name) { m_events[event].Assign(name ? name : ""); }
  f32 GetTruceDistance() const { return m_truceDistance; }
  void SetTruceDistance(f32 distance) { m_truceDistance = distance; }
  const std::vector<kmPnt3<float>>& GetCampPositions() const { return m_campPositions; }
  f32 GetAugmentationFactor() const { return m_augmentation; }
  void SetAugmentationFactor(f32 factor) { m_augmentation = factor; }
  i32 GetDelay(u32 index) const { return index < kDelayCount ? m_delays[index] : 0; }
  const krString& GetHeadIcon() const { return m_headIcon; }

 protected:
  static constexpr u32 kDelayCount = 4;
  enum Delay : u32 { kAttackDelay = 0, kDefenseDelay, kInvasionDelay, kSiegeDelay };

 private:
  static bool SerializeTroops(krStreamIO* stream, std::vector<proTaskChief*>& list, std::vector<u32>& saved);

  std::array<krString, kEventCount> m_events;
  std::array<proArmyGroup, kGroupCount> m_groups;
  u8 m_bActive = 0;
  u8 m_bBuildingListValid = 0;
  u8 m_bIdleCheck = 0;
  i32 m_state = kPeace;
  i32 m_razziaFlag = 0;
  proGeneral* m_pKindReference = nullptr;
  i32 m_groupResults[2] = {0, 0};
  simTerritory* m_pTerritory = nullptr;
  krStringBasic<unsigned short> m_displayName;
  f32 m_augmentation = 1.f;
  f32 m_truceDistance = kDefaultTruceDistance;
  std::vector<kmPnt3<float>> m_campPositions;
  // Not built yet: the camp zones (the union of the truce circles around
  // the camps), which only the camp queries of the kinds read.
  u8 m_targetKinds[3] = {1, 1, 1};
  i64 m_chronoLength = 0;
  i64 m_chronoDeadline = 0;
  u8 m_bChronoShown = 0;
  u32 m_reservedWord = 0;
  i64 m_reservedLong = 0;
  i32 m_delays[kDelayCount] = {3, 60, 120, 30};
  i32 m_bonusFood = 0;
  i32 m_bonusGold = 0;
  i32 m_bonusWeight = 0;
  std::vector<entBase*> m_buildings;
  krString m_headIcon;
  std::vector<proTaskChief*> m_homeTroops;
  std::vector<proTaskChief*> m_areaTroops;
  u8 m_bPendingHomeNotice = 0;

  u32 m_savedKindReference = 0;
  std::vector<u32> m_savedBuildings;
  std::vector<u32> m_savedHomeTroops;
  std::vector<u32> m_savedAreaTroops;
};

// The four kinds. Not built yet: their state machines (attack, defence,
// invasion, siege and progression) and the natives that create them; each
// answers its type and keeps the army general's behaviour.
class proGeneralBrigand : public proGeneralArmy {
 public:
  u32 GetType() const override { return proGENERAL_BRIGAND; }
};
class proGeneralFief : public proGeneralArmy {
 public:
  u32 GetType() const override { return proGENERAL_FIEF; }
  bool CanGrowAtPeace() const override { return false; }
};
class proGeneralVillage : public proGeneralArmy {
 public:
  u32 GetType() const override { return proGENERAL_VILLAGE; }
  bool CanGrowAtPeace() const override { return false; }
};
class proGeneralExtern : public proGeneralArmy {
 public:
  u32 GetType() const override { return proGENERAL_EXTERN; }
};
