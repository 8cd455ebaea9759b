/*
 * Runs the war cycle of a general that holds a territory. An area, home or idle check moves it
 * from peace to a prepared state and starts a chronometer; OnChronoExpired then launches the
 * attack or the defence, and OnGroupWon or OnGroupLost closes the fight. The state ties these
 * steps together: target choice, events and outcomes branch on it, so the point at which it
 * changes matters to the calls around it. SerializeLegacy fills the same fields from the old
 * record format.
 */
#include "PrototypeController/proGeneralBrigand.h"

#include <algorithm>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proGeneralServices.h"

namespace {

// The first record versions that carry each block.
constexpr u32 kBrigandChronoVersion = 1, kBrigandEventsVersion = 2, kBrigandGroupsVersion = 3,
              kBrigandDelaysVersion = 4, kBrigandFactorVersion = 5, kBrigandInvasionVersion = 6,
              kBrigandReferenceVersion = 7, kBrigandRazziaVersion = 8;

}  // namespace

proGeneralBrigand::proGeneralBrigand() : proGeneralArmy({"BRIGAND", {3, 15, 120, 30}}) {}

// Rebuilds the list from the defence set while an attack or a defence runs. Without a territory or
// a collecting service it ends up empty.
void proGeneralBrigand::FindTargets(std::vector<entBase*>& targets) {
  switch (GetState()) {
    case kAttackLaunched:
    case kDefenseRunning: {
      targets.clear();
      const auto& collect = proGeneralServices::Get().collectTargets;
      if (GetTerritory() && collect) collect(proTargetSet::kDefence, GetTerritory(), targets);
      break;
    }
    // The list stays as the caller passed it, so targets already in it survive.
    case kKeepAssault:
      break;
    default:
      targets.clear();
      break;
  }
}

// A request raised outside peace is not lost: the early return leaves the flag set until a step
// finds the general at peace.
void proGeneralBrigand::PeaceStep() {
  if (!HasIdleCheck() || GetState() != kPeace) return;
  CheckIdle();
  SetIdleCheck(false);
}

bool proGeneralBrigand::OnChronoExpired() {
  switch (GetState()) {
    case kAttackPrepared:
    case kGrowthAttackPrepared:
      LaunchAttack();
      return true;
    case kDefensePrepared:
      LaunchDefense();
      return true;
    default:
      return false;
  }
}

void proGeneralBrigand::OnAreaEvent(simTerritoryCell* cell, bool construction) {
  // A construction counts only with enemy troops in the territory; growth needs none.
  if (GetState() != kPeace || (construction && !HasEnemyTroopsInTerritory())) return;
  CollectTargetSet(proTargetSet::kAttackOnTerritory);
  if (GetTargets().empty()) return;
  // The prepared state also records what set off the attack, which PrepareAttack reads to choose
  // its targets.
  SetState(construction ? kAttackPrepared : kGrowthAttackPrepared);
  FireEvent(construction ? kNewConstructionInAttackArea : kAttackAreaExpansionWithAttack);
  StartChrono(GetDelay(kAttackDelay));
  // Kept so that OnGroupLost can hand this cell to the player if the attack fails.
  SetTriggerCell(cell);
  SetGrowth(false);
}

// From peace a defence needs enemy troops in the home cell and starts its own countdown. A
// prepared attack turns into a defence without that test.
void proGeneralBrigand::OnHomeEvent(bool) {
  switch (GetState()) {
    case kPeace:
      if (!HasEnemyTroopsInHomeCell()) return;
      SetState(kDefensePrepared);
      FireEvent(kNewConstructionInDefenseArea);
      StartChrono(GetDelay(kDefenseDelay));
      SetGrowth(false);
      break;
    case kAttackPrepared:
    case kGrowthAttackPrepared:
      // The running chronometer now launches the defence.
      SetState(kDefensePrepared);
      FireEvent(kNewConstructionInDefenseArea);
      // The cell belonged to the attack just given up, and a remembered cell is released when an
      // attack is lost.
      SetTriggerCell(nullptr);
      break;
    default:
      break;
  }
}

void proGeneralBrigand::CheckIdle() {
  // Home comes first: when it has targets the area is not examined in this pass, even if
  // OnHomeEvent finds no troops and does nothing.
  if (HasHomeTargets()) {
    OnHomeEvent(false);
  } else if (simTerritoryCell* cell = FindTargetCell()) {
    OnAreaEvent(cell, false);
  }
}

// Must run while the prepared state is still set. An attack set off by a construction takes the
// defence set, one set off by growth takes the targets on the territory.
void proGeneralBrigand::PrepareAttack() {
  AssignTroops(kAttack, 1.f, GetAugmentationFactor(), false, false);
  CollectTargetSet(GetState() == kAttackPrepared ? proTargetSet::kDefence : proTargetSet::kAttackOnTerritory);
  if (GetTargets().empty()) {
    ReturnToPeace();
    return;
  }
  Commander(kAttack).SetTargets(GetTargets());
  Commander(kAttack).Start(false);
}

void proGeneralBrigand::LaunchAttack() {
  // Comes before SetState, since the choice of targets depends on the prepared state that
  // kAttackLaunched replaces.
  PrepareAttack();
  // With or without targets the attack group starts.
  SetState(kAttackLaunched);
  FireEvent(kOnLaunchAttack);
  StopChrono();
  Commander(kAttack).Launch(true);
}

// With no targets the troops are assigned but the group is not started; LaunchDefense looks at the
// target list again and decides what follows.
void proGeneralBrigand::PrepareDefense() {
  AssignTroops(kDefense, 1.f, GetAugmentationFactor(), false, false);
  CollectTargetSet(proTargetSet::kDefence);
  if (GetTargets().empty()) return;
  Commander(kDefense).SetTargets(GetTargets());
  Commander(kDefense).Start(false);
}

void proGeneralBrigand::LaunchDefense() {
  // Both sides start as pending, otherwise a loss left from an earlier fight could make
  // OnGroupLost believe that both groups are beaten.
  SetResult(kDefenseSide, kPending);
  SetResult(kInvasionSide, kPending);
  SetState(kDefenseRunning);
  FireEvent(kOnLaunchDefense);
  StopChrono();
  PrepareDefense();
  entBase* keep = MainKeep();
  // Nothing to defend against: with a keep the defence group goes straight to the assault on it,
  // without one the general returns to peace and no group is launched.
  if (GetTargets().empty()) {
    if (!keep) {
      ReturnToPeace();
      return;
    }
    Commander(kDefense).AddFirstTarget(keep);
    Commander(kDefense).Start(false);
    SetState(kKeepAssault);
  }
  Commander(kDefense).Launch(true);
  // The invasion group is a second force, sent at the keep while the defence group deals with its
  // own targets.
  AssignTroops(kInvasion, 1.f, GetAugmentationFactor(), false, false);
  if (keep) {
    Commander(kInvasion).AddFirstTarget(keep);
    Commander(kInvasion).Start(false);
  }
  Commander(kInvasion).Launch(true);
}

// A razzia may end at any time; in other states the enemy troops must first have left the
// territory.
bool proGeneralBrigand::MayEndGroup() const { return GetState() == kRazziaLaunched || !HasEnemyTroopsInTerritory(); }

void proGeneralBrigand::ForceProgression() {
  if (!GetTerritory()) return;
  SetGrowth(true);
  proGeneralServices::Get().restartGrowth(GetTerritory());
}

bool proGeneralBrigand::IsNearCamp(const kmPnt3<float>& point) const {
  if (!GetTerritory()) return false;
  kmPnt3<float> home(0.f, 0.f, 0.f);
  GetPosition(home);
  const f32 dx = home.x - point.x, dy = home.y - point.y;
  // Squared distances on the ground plane; height is ignored. The limit itself is outside: with a
  // truce distance of 5, offsets of 3 and 4 give 25 < 25, which is false.
  return dx * dx + dy * dy < GetTruceDistance() * GetTruceDistance();
}

void proGeneralBrigand::CollectCampPositions() {
  m_campPositions.clear();
  if (!GetTerritory()) return;
  kmPnt3<float> home(0.f, 0.f, 0.f);
  GetPosition(home);
  m_campPositions.push_back(home);
}

void proGeneralBrigand::OnGroupWon(proGeneral* group) {
  // Read once, because the cases below change the state. A group that does not fit the state is
  // reported, yet the switch still handles the win.
  const i32 state = GetState();
  if (!((IsGroup(group, kRazzia) && state == kRazziaLaunched) ||
        (IsGroup(group, kAttack) && state == kAttackLaunched) || state == kDefenseRunning || state == kKeepAssault))
    ReportUnexpected();
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnWinAttack);
      DestroyTerritoryEntities();
      ReturnToPeace();
      break;
    case kDefenseRunning:
      // A win by the defence group only clears the land and opens the keep assault. A win by the
      // invasion group means the keep fight is already decided, so it falls through to that case.
      if (!IsGroup(group, kInvasion)) {
        FireEvent(kOnWinDefense);
        DestroyTerritoryEntities();
        // The assault on the player's keep.
        SetState(kKeepAssault);
        if (entBase* keep = MainKeep())
          Commander(kDefense).AttackTarget(keep);
        else
          ReturnToPeace();
        break;
      }
      SetResult(kInvasionSide, kResultWon);
      [[fallthrough]];
    case kKeepAssault:
      FireEvent(kOnWinAgainstDungeon);
      ReturnToPeace();
      break;
    case kRazziaLaunched:
      FireEvent(kOnWinRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    default:
      ReportUnexpected();
      break;
  }
}

void proGeneralBrigand::OnGroupLost(proGeneral* group) {
  const i32 state = GetState();
  if (!((IsGroup(group, kAttack) && state == kAttackLaunched) ||
        (IsGroup(group, kRazzia) && state == kRazziaLaunched) || state == kDefenseRunning || state == kKeepAssault))
    ReportUnexpected();
  // Any group other than the invasion one is booked on the defence side.
  SetResult(IsGroup(group, kInvasion) ? kInvasionSide : kDefenseSide, kResultLost);
  // A defence ends only when both groups are beaten. If the defence group falls first, the
  // invasion side is still pending and the fight goes on; the invasion group's loss then makes
  // this true.
  const bool bothLost = GetGroupResult(kDefenseSide) == kResultLost && GetGroupResult(kInvasionSide) == kResultLost;
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnLooseAttack);
      ReturnToPeace();
      if (GetTriggerCell()) {
        proGeneralServices::Get().releaseCellToPlayer(GetTriggerCell());
        // Forgotten once released, so that a later lost attack cannot release it again.
        SetTriggerCell(nullptr);
        ClearPendingGrowth();
      }
      break;
    case kDefenseRunning:
      if (!bothLost) break;
      ReturnToPeace();
      // With targets still at home the defeat is final and the general is deactivated; otherwise
      // it survives and gives up the contested cells.
      if (HasHomeTargets()) {
        FireEvent(kOnLooseDefense);
        Deactivate();
      } else {
        ReleaseTargetCells();
        ClearPendingGrowth();
      }
      break;
    case kKeepAssault:
      if (!bothLost) break;
      FireEvent(kOnLooseAgainstDungeon);
      ReturnToPeace();
      break;
    case kRazziaLaunched:
      FireEvent(kOnLooseRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    default:
      ReportUnexpected();
      break;
  }
}

// Reads the fields in the fixed order of the record, newest block first and the part common to all
// versions last. Moving, adding or dropping a read shifts everything after it. Any short read
// returns false.
bool proGeneralBrigand::SerializeLegacy(krStreamIO* s) {
  u32 version = 0;
  if (!SerializeLegacyHead(s, version, kLegacyVersion, "proGeneralBrigand")) return false;
  // The newest blocks come first.
  if (version >= kBrigandRazziaVersion && (s->Serialize(m_targetKinds, 1, 3) != 3 || !SerializeEvents(s, {10, 11, 12})))
    return false;
  if (version >= kBrigandReferenceVersion && !SerializeLegacyKindReference(s)) return false;
  if (version >= kBrigandInvasionVersion) {
    proArmyGroup& invasion = GetGroup(kInvasion);
    if (!invasion.m_commander.Serialize(s) || !krStreamMove(s, &invasion.m_troopCount, 4) ||
        !krStreamMove(s, &invasion.m_troopSize, 4))
      return false;
  }
  // The value is not kept, but its four bytes must be passed over to reach the delays.
  f32 unused = 1.f;
  if (version >= kBrigandFactorVersion && !krStreamMove(s, &unused, 4)) return false;
  if (version >= kBrigandDelaysVersion &&
      (!krStreamMove(s, &m_delays[kAttackDelay], 4) || !krStreamMove(s, &m_delays[kDefenseDelay], 4)))
    return false;
  if (version >= kBrigandGroupsVersion &&
      (!GetGroup(kAttack).m_commander.Serialize(s) || !GetGroup(kDefense).m_commander.Serialize(s)))
    return false;
  if (version >= kBrigandEventsVersion && !SerializeEvents(s, {6, 7, 8, 9, 13, 14, 15, 16, 17, 18})) return false;
  if (version >= kBrigandChronoVersion &&
      (!krStreamMove(s, &m_state, 4) || !SerializeEvents(s, {5, 2, 3}) || !krStreamMove(s, &m_bChronoShown, 1)))
    return false;
  u8 ignored[2] = {0, 0};
  if (!krStreamMove(s, &m_bActive, 1) || !SerializeEvents(s, {0, 1, 4}) || s->Serialize(ignored, 1, 2) != 2)
    return false;
  if (!SerializeLegacyTroopModel(s)) return false;
  // Defence before attack here, the reverse of the commanders above. The invasion group's counts
  // came with its own block.
  for (Group g : {kDefense, kAttack}) {
    proArmyGroup& group = GetGroup(g);
    if (!krStreamMove(s, &group.m_troopCount, 4) || !krStreamMove(s, &group.m_troopSize, 4)) return false;
  }
  // The territory is found again by name when linked.
  u32 territory = 0;
  if (!krStreamMove(s, &m_augmentation, 4) || !krStreamMove(s, &territory, 4) || !krStreamMove(s, &m_chronoLength, 8) ||
      !krStreamMove(s, &m_chronoDeadline, 8))
    return false;
  // The owner is set whatever the version, so a group that an old record lacks is tied to this
  // general too.
  for (Group g : {kAttack, kDefense, kInvasion}) GetGroup(g).m_commander.SetOwner(this);
  return true;
}

void proGeneralBrigand::LinkLegacy() { LinkLegacyReferences(); }

void proGeneralBrigand::ClearPendingGrowth() {
  if (GetTerritory()) proGeneralServices::Get().clearPendingGrowth(GetTerritory());
}

void proGeneralBrigand::ReleaseTargetCells() {
  // Each cell is released once: a cell the territory keeps ends the loop.
  std::vector<simTerritoryCell*> released;
  // If the search yields A, B and then B again, A and B are released and the loop stops.
  for (simTerritoryCell* cell = FindTargetCell();
       cell && std::find(released.begin(), released.end(), cell) == released.end(); cell = FindTargetCell()) {
    proGeneralServices::Get().releaseCellToPlayer(cell);
    released.push_back(cell);
  }
}
