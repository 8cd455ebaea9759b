// The army general: a general with a territory, five troop groups that it
// fills with enemy troops whenever it sends them out, a chronometer shown
// before an operation, the level-script functions it calls at the steps of
// its operations and the camps around which the player may not build. The
// four general kinds derive from it.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPolygon.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proObjective.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class proEnemyType;
class simTerritory;
class simTerritoryCell;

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
    kAttackPrepared = 1,
    kAttackLaunched = 2,
    kDefensePrepared = 3,
    kDefenseRunning = 4,
    kKeepAssault = 5,
    kRazziaLaunched = 6,
    kInvasionPrepared = 7,
    kInvasionRunning = 8,
    kSiegePrepared = 9,
    kSiegeRunning = 10,
    kGoingTo = 11,
    kGrowthAttackPrepared = 12
  };
  static constexpr f32 kArmyPathSearchLimit = 1200000.f;
  static constexpr f32 kDefaultTruceDistance = 10000.f;
  static constexpr i32 kDefaultRazziaBuildings = 10;
  static constexpr f32 kCellsPerUnit = 0.0025f;
  static constexpr u8 kBlockedCell = 255;
  // The troops sent land this far inside the map's border.
  static constexpr f32 kMapEdgeMargin = 1000.f;
  // The soldiers a territory cell's value adds to each troop.
  static constexpr f32 kTerritoryBonusPerValue = 0.0001f;
  // The most troops one sending of one kind makes, and the most soldiers
  // one troop holds.
  static constexpr i32 kMaxTroopsPerSending = 100;
  static constexpr i32 kMaxTroopSize = 100000;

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
  // Hides the chronometer and the second viewport.
  virtual void StopChrono();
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
  // The razzia: the richest group of targets near the territory raided by
  // the razzia group. False when nothing is launched.
  virtual bool StartRazzia();
  // The razzia's reaches from [PARAM_RAZZIA] (world units): the path
  // distance that joins targets into a group, the flood limit from the
  // territory, and the group size a razzia prefers to exceed.
  struct RazziaReach {
    f32 insideGroup;
    f32 pathFinding;
    u32 minBuildings;
  };
  static RazziaReach ReadRazziaReach();
  // The kinds' state machines: the growth timer restarted, whether a
  // group may report its end, the attack and the defence, the camp test,
  // the troops that entered the territory, the territory's notices and the
  // re-check at peace. The army's bodies do nothing or answer defaults.
  virtual void ForceProgression() {}
  virtual bool MayEndGroup() const { return true; }
  // The pillage task type of the three target kinds (a razzia group's order).
  i32 GetTargetTaskType() const {
    return proMakePillageType(m_targetKinds[0] != 0, m_targetKinds[1] != 0, m_targetKinds[2] != 0);
  }
  virtual void PrepareAttack() {}
  virtual void LaunchAttack() {}
  virtual void PrepareDefense() {}
  virtual void LaunchDefense() {}
  virtual bool IsNearCamp(const kmPnt3<float>& point) const {
    (void)point;
    return false;
  }
  virtual void AddHomeTroop(proTaskChief* troop, const kmPnt3<float>& position);
  virtual void AddAreaTroop(proTaskChief* troop, const kmPnt3<float>& position);
  virtual void OnAreaEvent(simTerritoryCell* cell, bool construction) { (void)cell, (void)construction; }
  virtual void OnHomeEvent(bool construction) { (void)construction; }
  virtual void CheckIdle() {}

  // The frame step of the kinds on the game clock: nothing while inactive;
  // the pre-step at peace; the chronometer (standing still during a
  // battle) and its expiry; else the commanders of the state.
  void Process() override;
  void Step(i64 now, i64 frameTime);

  // Territory operations.
  // Growth as at peace, state 0, the battle ended when no one fights, the
  // troops sent home (the siege group's released), the camps collected.
  void ReturnToPeace();
  // Whether a player troop stands in a cell of the territory, in its home cell.
  bool HasEnemyTroopsInTerritory() const;
  bool HasEnemyTroopsInHomeCell() const;
  void SetTerritoryHostile(bool hostile);
  void ActivateTerritoryEntities();
  void DeactivateTerritoryEntities();
  void DestroyTerritoryEntities();
  // The siege group: the player's troops in the home cell and the home troops.
  void GatherSiegeTroops();
  void RemoveTroopEverywhere(proTaskChief* troop);
  // The troop's chief leaves both lists, then joins the one of the cell it
  // now stands in.
  void OnTroopMoved(proTaskChief* troop, const kmPnt3<float>& position);
  // A construction in a cell (the home cell or another) or a growth of the
  // area, for cells of this territory only.
  void OnEntityNotice(entBase* entity, void* cell) override;
  void OnSimulationNotice(void* cell, void* unused) override;
  // Attack targets kept in the home cell exist.
  bool HasHomeTargets() const;
  // The first cell of the territory among the first attack target's cells.
  simTerritoryCell* FindTargetCell() const;
  // The siege of the home cell, when its chronometer runs out: the player's
  // troops gathered against the enemy's keep there; nothing while none.
  void LaunchSiege();
  // Fills the group with troops of the troop model: its artillery troops,
  // then its troops of the size scaled plus the territory's bonus, at the
  // territory (or its first objective), moved to the map's edge when asked.
  // The enemy table is left as it is.
  void AssignTroops(Group group, f32 scale, f32 territoryScale, bool atObjective, bool atMapEdge);

  // The soldiers of each troop: truncated toward zero, none below one,
  // bounded above.
  static i32 ScaledTroopSize(i32 size, f32 scale, f32 bonus, f32 territoryScale);

  const std::vector<proTaskChief*>& GetHomeTroops() const { return m_homeTroops; }
  const std::vector<proTaskChief*>& GetAreaTroops() const { return m_areaTroops; }
  std::vector<entBase*>& GetTargetVector() { return GetTargets(); }
  i32 GetGroupResult(u32 side) const { return side < 2 ? m_groupResults[side] : 0; }
  i32 GetRazziaFlag() const { return m_razziaFlag; }
  void SetRazziaFlag(i32 flag) { m_razziaFlag = flag; }
  void SetActiveFlag(bool active) { m_bActive = active ? 1 : 0; }
  bool HasPendingHomeNotice() const { return m_bPendingHomeNotice != 0; }
  bool HasIdleCheck() const { return m_bIdleCheck != 0; }
  void SetIdleCheck(bool flag) { m_bIdleCheck = flag ? 1 : 0; }
  simTerritoryCell* GetTriggerCell() const { return m_pKindReference; }

  // Every group's troop model; a name the enemy table does not hold gives
  // "THIEVES" (checked only while the table exists).
  void SetTroopModel(const char* name);
  // Every group's artillery model; an unknown prototype is reported, the
  // name kept all the same.
  void SetArtilleryModel(const char* name);

  // The settings a level script gives: a group's troop pair (how many
  // troops, how many units each) and artillery pair, the delays in seconds,
  // the bonuses given with a conquered territory and the enemy panel's head
  // picture (kept when the name is null).
  void SetGroupTroops(Group group, i32 troops, i32 unitsPerTroop);
  void SetGroupArtillery(Group group, i32 troops, i32 enginesPerTroop);
  void SetAttackDelay(i32 seconds) { SetDelay(kAttackDelay, seconds); }
  void SetDefenseDelay(i32 seconds) { SetDelay(kDefenseDelay, seconds); }
  void SetInvasionDelay(i32 seconds) { SetDelay(kInvasionDelay, seconds); }
  void SetSiegeDelay(i32 seconds) { SetDelay(kSiegeDelay, seconds); }
  void SetBonusFood(i32 amount) { m_bonusFood = amount; }
  void SetBonusGold(i32 amount) { m_bonusGold = amount; }
  i32 GetBonusFood() const { return m_bonusFood; }
  i32 GetBonusGold() const { return m_bonusGold; }
  void SetHeadIcon(const char* texture) {
    if (texture) m_headIcon.Assign(texture);
  }
  // The augmentation factor times the multiplier, clamped on one side only:
  // from above by the ceiling, from below by the floor.
  void Reinforcement(f32 multiplier, f32 ceiling);
  void Diminution(f32 multiplier, f32 floor);
  // The truce distance in centimetres; the camps collected again.
  void SetDistanceTreveDeDieu(f32 centimetres);

  // Orders of a level script, accepted only at peace (but for the report of
  // an objective out of range, which comes first). The attack group goes
  // for the player's attack targets (of the prototype, when one is named)
  // in the territory cell of the objective; the razzia on the objective
  // raids the razzia targets of that cell; the march sends it to the
  // objective, won once `units` of its units stand there. False when
  // refused or when nothing was left to attack.
  bool StartAttackOnObjectif(i32 objective, const char* prototype);
  bool StartRazziaOnObjectif(i32 objective);
  bool StartGoToObjectif(i32 objective, i32 units);
  // The objective's point, (0, 0, 0) with a report when the territory has
  // no objective of that number.
  kmPnt3<float> GetObjectivePoint(i32 objective) const;
  // The target list rebuilt from the player's buildings of the kinds asked.
  void DefineTarget(bool food, bool gold, bool houses, bool military);
  // Only the targets standing on a cell of the (enabled) territory stay.
  void OnlyInAttackTerritory();
  // The target vector: the loot targets of the army's three kinds standing
  // on its own land.
  void CollectLootTargetsOnTerritory();
  // The attack group's state, the defence group's, and the share of the
  // defence group's units alive.
  i32 GetAttackState() const { return m_groups[kAttack].m_commander.GetGroupState(); }
  i32 GetDefenseState() const { return m_groups[kDefense].m_commander.GetGroupState(); }
  bool IsDefenseRunning() const { return GetDefenseState() == kAttacking; }
  f32 GetDefensePercentInLife() const { return m_groups[kDefense].m_commander.GetAlivePercent(); }

  // Calls the level-script function of the event with the general's name,
  // when the event names one and the script declares it.
  void FireEvent(Event event);

  // The camp zones afresh: a 41-point circle of the truce distance around
  // each camp, the overlapping ones united.
  void BuildCampZones();
  const kmPolygon& GetCampZones() const { return m_campZones; }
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
  // The group results: the defence side and the invasion side.
  enum Side : u32 { kDefenseSide = 0, kInvasionSide = 1 };
  enum Result : i32 { kPending = 0, kResultLost = 1, kResultWon = 2 };
  // The kind's name in its messages ("Brigand", "Fief", ...).
  virtual const char* GetKindName() const { return "Army"; }
  // The step before the chronometer, at peace.
  virtual void PeaceStep() {}
  // The chronometer ran out: the kind's operation for the state, false
  // when the state has none.
  virtual bool OnChronoExpired() { return false; }
  // Whether a battle holds the chronometer back in the current state.
  virtual bool ChronoStandsInBattle() const { return true; }
  // The commanders the state drives, in their order.
  virtual void ProcessGroups();
  // The attack group sent on the general's targets in the state given,
  // with the launch event; back to peace when no target is left.
  bool LaunchOnTargets(State state);
  // A notice from a group that does not fit the state is reported.
  void ReportUnexpected() const;
  // Once a game second, the place and soldiers of every troop the general
  // has sent, in the log.
  void ReportTroops(i64 now);
  bool IsGroup(const proGeneral* commander, Group group) const { return commander == &m_groups[group].m_commander; }
  proGeneral& Commander(Group group) { return m_groups[group].m_commander; }
  void StepCommander(Group group) { m_groups[group].m_commander.Process(); }
  // The general's target vector := a collection on its territory.
  void CollectTargetSet(proTargetSet set);
  // The player's main keep, null when none.
  static entBase* MainKeep();
  // The first target repaired free of charge, when there is one.
  void RepairFirstTarget();
  // The taken keep: the territory's keep loses its seat; a road from the
  // keep to the roads; the city's road connection again; the army's gold
  // and food given to the player (then 0); the home cell to the player.
  void ClearKeepSeat();
  void BuildRoadToTarget(entBase* entity);
  static void UpdateRoadConnection();
  void GiveBonus();
  void GiveHomeCellToPlayer();
  void SetGrowth(bool grows);
  void TellTroopPackages(bool hostile);
  void SetResult(Side side, Result result) { m_groupResults[side] = result; }
  // The village's and the fief's answer to a home-cell notice: a siege is
  // prepared at peace, remembered during a razzia.
  void PrepareSiegeOnHomeEvent();
  // The village's and the fief's shared steps: a home notice remembered
  // during a razzia handled at peace; a home troop joining the siege while
  // it runs; the territory made hostile when the general, active and at
  // peace, attaches it.
  void HandlePendingHomeNotice();
  void AddHomeOrSiegeTroop(proTaskChief* troop, const kmPnt3<float>& position);
  bool AttachHostileTerritory(const char* name);
  // A point closer than the truce distance to a camp position.
  bool IsNearCampPosition(const kmPnt3<float>& point) const;
  void SetPendingHomeNotice(bool flag) { m_bPendingHomeNotice = flag ? 1 : 0; }
  void SetTriggerCell(simTerritoryCell* cell) { m_pKindReference = cell; }
  void SetDelay(u32 index, i32 seconds) {
    if (index < kDelayCount) m_delays[index] = seconds;
  }

  static constexpr u32 kDelayCount = 4;
  enum Delay : u32 { kAttackDelay = 0, kDefenseDelay, kInvasionDelay, kSiegeDelay };

 protected:
  // What a reset gives a kind: its troop model and its delays in seconds.
  struct KindStart {
    const char* troopModel;
    i32 delays[kDelayCount];
  };
  explicit proGeneralArmy(const KindStart& start);

  // The blocks the kinds' legacy records share: the head (the general's
  // old record, the record version, the record's own address) and the
  // event strings of the slots given.
  // The kind's old record up to its own blocks: the object reset when
  // loading, the head, and a version above `newest` (the kind's name
  // reported) refused.
  bool SerializeLegacyHead(krStreamIO* stream, u32& version, u32 newest, const char* kind);
  bool SerializeEvents(krStreamIO* stream, std::initializer_list<u32> slots);
  // The kind reference's save key, relinked by LinkLegacyReferences.
  bool SerializeLegacyKindReference(krStreamIO* stream);
  // The troop model's name, taken as the model when loading.
  bool SerializeLegacyTroopModel(krStreamIO* stream);
  // The territory and kind reference read from a legacy record, relinked.
  void LinkLegacyReferences();

  // The defence and invasion groups' soldiers; whether the defence group's
  // model rides horses.
  i32 DefenceSoldiers() const;
  bool DefendsOnHorses() const;
  // Count troops of the type made at the place for the commander.
  void SendTroops(proGeneral& commander, const proEnemyType& type, i32 count, const kmPnt3<float>& place);

  static bool SerializeTroops(krStreamIO* stream, std::vector<proTaskChief*>& list, std::vector<u32>& saved);

  std::array<krString, kEventCount> m_events;
  std::array<proArmyGroup, kGroupCount> m_groups;
  u8 m_bActive = 0;
  u8 m_bBuildingListValid = 0;
  u8 m_bIdleCheck = 0;
  i32 m_state = kPeace;
  i32 m_razziaFlag = 0;
  // The territory cell whose notice started a pending attack.
  simTerritoryCell* m_pKindReference = nullptr;
  i32 m_groupResults[2] = {0, 0};
  simTerritory* m_pTerritory = nullptr;
  krStringBasic<unsigned short> m_displayName;
  f32 m_augmentation = 1.f;
  f32 m_truceDistance = kDefaultTruceDistance;
  std::vector<kmPnt3<float>> m_campPositions;
  // The union of the truce circles around the camps.
  kmPolygon m_campZones;
  u8 m_targetKinds[3] = {1, 1, 1};
  i64 m_chronoLength = 0;
  i64 m_chronoDeadline = 0;
  u8 m_bChronoShown = 0;
  u32 m_reservedWord = 0;
  i64 m_reservedLong = 0;
  i32 m_delays[kDelayCount] = {3, 60, 120, 30};
  KindStart m_start = {"BRIGAND", {3, 60, 120, 30}};
  i32 m_bonusFood = 0;
  i32 m_bonusGold = 0;
  i32 m_bonusWeight = 0;
  std::vector<entBase*> m_buildings;
  krString m_headIcon;
  std::vector<proTaskChief*> m_homeTroops;
  std::vector<proTaskChief*> m_areaTroops;
  u8 m_bPendingHomeNotice = 0;
  // The events whose missing script function was reported.
  u32 m_reportedEvents = 0;
  // The state whose expired chronometer was last reported.
  static constexpr i32 kNoChronoError = -1;
  i32 m_chronoErrorState = kNoChronoError;
  // The game second of the last report of the troops.
  i64 m_reportedSecond = -1;

  u32 m_savedKindReference = 0;
  std::vector<u32> m_savedBuildings;
  std::vector<u32> m_savedHomeTroops;
  std::vector<u32> m_savedAreaTroops;
};
