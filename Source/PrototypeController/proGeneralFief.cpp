/*
 * Turns the results of a fief's fighting groups into its next state. When the chronometer runs
 * out, a prepared siege or invasion starts. An invasion has two sides, a defence and an invading
 * group, whose results arrive separately through OnGroupWon and OnGroupLost; the first result is
 * stored, and the pair then decides between LoseTown and LoseAll unless the invaders win. A siege
 * ends through the same two methods and, when taken, leads back to a prepared invasion with a new
 * chronometer.
 */
#include "PrototypeController/proGeneralFief.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proActionManager.h"

namespace {

// The old numbers of the invasion states.
constexpr i32 kFiefOldInvasionPrepared = 5, kFiefOldInvasionRunning = 6;
constexpr i32 kArtilleryCountLimit = 1000;
// A record of version 0 holds neither block, version 1 holds the artillery, and version 2 also
// holds the reference, placed before the artillery.
constexpr u32 kFiefArtilleryVersion = 1, kFiefReferenceVersion = 2;

}  // namespace

proGeneralFief::proGeneralFief() : proGeneralArmy({"GERMAN", {3, 60, 120, 120}}) {}

void proGeneralFief::FindTargets(std::vector<entBase*>& targets) {
  // In these two states the caller's list stays as it is; in the others it comes back empty.
  if (GetState() != kInvasionRunning && GetState() != kSiegeRunning) targets.clear();
}

bool proGeneralFief::OnChronoExpired() {
  switch (GetState()) {
    case kInvasionPrepared:
      LaunchInvasion();
      return true;
    case kSiegePrepared:
      LaunchSiege();
      return true;
    default:
      return false;
  }
}

void proGeneralFief::PrepareDefense() {
  AssignTroops(kDefense, GetAugmentationFactor(), 0.f, true, true);
  // The targets collected here also tell LaunchInvasion whether there is a defence: with none, the
  // commander gets no first target and is not started.
  CollectTargetSet(proTargetSet::kActiveKeepsInHomeCell);
  if (GetTargets().empty()) return;
  Commander(kDefense).AddFirstTarget(GetTargets().front());
  Commander(kDefense).Start(true);
}

void proGeneralFief::PrepareInvasionGroup() {
  AssignTroops(kInvasion, GetAugmentationFactor(), 0.f, true, true);
  entBase* keep = MainKeep();
  if (!keep) return;
  Commander(kInvasion).AddFirstTarget(keep);
  Commander(kInvasion).Start(true);
}

void proGeneralFief::LaunchInvasion() {
  SetState(kInvasionRunning);
  FireEvent(kOnLaunchInvasion);
  StopChrono();
  PrepareDefense();
  // With no keep to hold, the defence counts as lost at once. The invading group alone then
  // decides: its victory brings peace, its defeat leads OnGroupLost to LoseAll.
  if (!GetTargets().empty())
    Commander(kDefense).Launch(true);
  else
    SetResult(kDefenseSide, kResultLost);
  PrepareInvasionGroup();
  Commander(kInvasion).Launch(true);
}

void proGeneralFief::LoseTown() {
  FireEvent(kOnLooseOnlyTownInvasion);
  RepairFirstTarget();
  TellTroopPackages(true);
  DeactivateTerritoryEntities();
  SetTerritoryHostile(true);
  ReturnToPeace();
}

void proGeneralFief::LoseAll() {
  FireEvent(kOnLooseAllInvasion);
  ReturnToPeace();
  ClearKeepSeat();
  Deactivate();
}

void proGeneralFief::OnSiegeTaken() {
  FireEvent(kOnLooseSiege);
  TellTroopPackages(false);
  if (!GetTargets().empty()) {
    RepairFirstTarget();
    BuildRoadToTarget(GetTargets().front());
    // The territory entities and the road are brought back under the prepared-invasion state; the
    // siege state returns before the bonus and the closing steps.
    SetState(kInvasionPrepared);
    ActivateTerritoryEntities();
    UpdateRoadConnection();
    SetState(kSiegeRunning);
    GiveBonus();
  }
  Commander(kSiege).SendTroopsToRallyPoints();
  ReturnToPeace();
  // The counter-invasion: the first global chief gives its corpses back.
  if (proActionManager* actions = proActionManager::GetInstance()) actions->GetGlobalChiefA().Release();
  // LaunchInvasion does not clear the results itself, so both must be pending here: a leftover
  // lost defence would turn a defeat of the invaders into LoseAll. The state is set after
  // ReturnToPeace so that the prepared invasion is what remains.
  SetResult(kDefenseSide, kPending);
  SetResult(kInvasionSide, kPending);
  SetState(kInvasionPrepared);
  StartChrono(GetDelay(kInvasionDelay));
  SetGrowth(false);
}

void proGeneralFief::OnGroupWon(proGeneral* group) {
  const i32 state = GetState();
  if (!((IsGroup(group, kRazzia) && state == kRazziaLaunched) || state == kInvasionRunning || state == kSiegeRunning))
    ReportUnexpected();
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnWinAttack);
      ReturnToPeace();
      break;
    case kRazziaLaunched:
      FireEvent(kOnWinRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    case kInvasionRunning:
      // A victory of the invading group ends the invasion whatever the defence has done.
      if (IsGroup(group, kInvasion)) {
        SetResult(kInvasionSide, kResultWon);
        FireEvent(kOnWinAllInvasion);
        ReturnToPeace();
        break;
      }
      SetResult(kDefenseSide, kResultWon);
      // If the invaders are still fighting, the victorious defence halts and waits for their
      // result.
      if (GetGroupResult(kInvasionSide) == kPending)
        Commander(kDefense).Halt();
      else if (GetGroupResult(kInvasionSide) == kResultLost)
        LoseTown();
      break;
    case kSiegeRunning:
      OnSiegeTaken();
      break;
    default:
      ReportUnexpected();
      break;
  }
}

void proGeneralFief::OnGroupLost(proGeneral* group) {
  const i32 state = GetState();
  if (!((IsGroup(group, kRazzia) && state == kRazziaLaunched) || state == kInvasionRunning || state == kSiegeRunning))
    ReportUnexpected();
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnLooseAttack);
      ReturnToPeace();
      break;
    case kRazziaLaunched:
      FireEvent(kOnLooseRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    case kInvasionRunning:
      if (IsGroup(group, kInvasion)) {
        SetResult(kInvasionSide, kResultLost);
        // A defeat of the invaders needs the defence's result: lost too gives LoseAll, won gives
        // LoseTown, and pending changes nothing until the defence reports.
        if (GetGroupResult(kDefenseSide) == kResultLost)
          LoseAll();
        else if (GetGroupResult(kDefenseSide) == kResultWon)
          LoseTown();
      } else {
        SetResult(kDefenseSide, kResultLost);
        if (GetGroupResult(kInvasionSide) == kResultLost) LoseAll();
      }
      break;
    case kSiegeRunning:
      FireEvent(kOnWinSiege);
      DestroyTerritoryEntities();
      ReturnToPeace();
      SetTerritoryHostile(true);
      break;
    default:
      ReportUnexpected();
      break;
  }
}

// The record has no field names: the order and sizes of these moves are the format, and changing
// one shifts all that follows.
bool proGeneralFief::SerializeLegacy(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = 0;
  if (!SerializeLegacyHead(s, version, kLegacyVersion, "proGeneralFief")) return false;
  constexpr Group kThree[] = {kAttack, kDefense, kInvasion};
  if (version >= kFiefReferenceVersion && !SerializeLegacyKindReference(s)) return false;
  if (version >= kFiefArtilleryVersion) {
    krString artillery(GetGroup(kAttack).m_artilleryModel);
    if (!artillery.Serialize(*s)) return false;
    if (loading) SetArtilleryModel(artillery.GetText());
    for (Group g : kThree) {
      proArmyGroup& group = GetGroup(g);
      if (!krStreamMove(s, &group.m_artilleryCount, 4) || !krStreamMove(s, &group.m_artillerySize, 4)) return false;
      // Counts from -1000 to 1000 are kept; one outside, such as 1001, becomes 0.
      if (group.m_artilleryCount < -kArtilleryCountLimit || group.m_artilleryCount > kArtilleryCountLimit)
        group.m_artilleryCount = 0;
    }
  }
  f32 unused = 1.f;
  if (!krStreamMove(s, &unused, 4) || !krStreamMove(s, &m_delays[kAttackDelay], 4) ||
      !krStreamMove(s, &m_delays[kDefenseDelay], 4) || !krStreamMove(s, &m_delays[kInvasionDelay], 4))
    return false;
  for (Group g : kThree)
    if (!GetGroup(g).m_commander.Serialize(s)) return false;
  if (!SerializeEvents(s, {6, 7, 8, 9, 13, 14, 15, 16, 19, 20, 21, 22, 23}) || !krStreamMove(s, &m_state, 4))
    return false;
  if (loading && m_state == kFiefOldInvasionPrepared) m_state = kInvasionPrepared;
  if (loading && m_state == kFiefOldInvasionRunning) m_state = kInvasionRunning;
  if (!SerializeEvents(s, {5, 2, 3}) || !krStreamMove(s, &m_bChronoShown, 1) || !krStreamMove(s, &m_bActive, 1) ||
      !SerializeEvents(s, {0, 1, 4}))
    return false;
  if (!SerializeLegacyTroopModel(s)) return false;
  // The troop counts are stored defence first, unlike the order of kThree used above.
  for (Group g : {kDefense, kInvasion, kAttack}) {
    proArmyGroup& group = GetGroup(g);
    if (!krStreamMove(s, &group.m_troopCount, 4) || !krStreamMove(s, &group.m_troopSize, 4)) return false;
  }
  // The territory is found again by name when linked.
  u32 territory = 0;
  if (!krStreamMove(s, &m_augmentation, 4) || !krStreamMove(s, &territory, 4) || !krStreamMove(s, &m_chronoLength, 8) ||
      !krStreamMove(s, &m_chronoDeadline, 8))
    return false;
  for (Group g : kThree) GetGroup(g).m_commander.SetOwner(this);
  return true;
}

void proGeneralFief::LinkLegacy() {
  // The qualified call runs proGeneral's own Link and is not dispatched to an override.
  proGeneral::Link();
  LinkLegacyReferences();
}
