/*
 * Runs the attack, razzia, invasion and travel orders of an army through two groups: the attack
 * group serves all but the invasion, which has its own. The state selects which group is stepped
 * and which event its win or loss fires, after which the general returns to peace.
 */
#include "PrototypeController/proGeneralExtern.h"

#include "PrototypeController/proGeneralSea.h"

proGeneralExtern::proGeneralExtern() : proGeneralArmy({"GERMAN", {3, 15, 120, 30}}) {}

void proGeneralExtern::FindTargets(std::vector<entBase*>& targets) {
  switch (GetState()) {
    case kAttackLaunched:
      CollectLootTargetsOnTerritory();
      // The collection fills the general's own list, so it is copied out unless the caller passed
      // that very list.
      if (&targets != &GetTargets()) targets = GetTargets();
      break;
    case kDefenseRunning:
    case kKeepAssault:
    case kInvasionRunning:
      break;
    default:
      targets.clear();
      break;
  }
}

bool proGeneralExtern::OnChronoExpired() {
  switch (GetState()) {
    case kAttackPrepared:
      return true;
    case kInvasionPrepared:
      LaunchInvasion();
      return true;
    default:
      return false;
  }
}

// Steps only the group the state uses; in prepared or peaceful states no commander moves.
void proGeneralExtern::ProcessGroups() {
  switch (GetState()) {
    case kAttackLaunched:
    case kRazziaLaunched:
    case kGoingTo:
      StepCommander(kAttack);
      break;
    case kInvasionRunning:
      StepCommander(kInvasion);
      break;
    default:
      break;
  }
}

void proGeneralExtern::LaunchInvasion() {
  proGeneral& invasion = Commander(kInvasion);
  // Without a keep the group gets no troops or target, yet the state, event and launch below still
  // follow.
  if (entBase* keep = MainKeep()) {
    AssignTroops(kInvasion, GetAugmentationFactor(), 0.f, false, true);
    invasion.AddFirstTarget(keep);
    kmPnt3<float> home(0.f, 0.f, 0.f);
    GetPosition(home);
    // Without a landing site the group goes by land.
    if (!proGeneralSea::AtSeaLevel(home) || !proGeneralSea::LandBySea(invasion, true)) invasion.Start(true);
  }
  SetState(kInvasionRunning);
  // The defence's handler, as the level scripts expect.
  FireEvent(kOnLaunchDefense);
  StopChrono();
  invasion.Launch(true);
}

void proGeneralExtern::OnGroupWon(proGeneral* group) {
  // A group that does not fit the state is reported but still handled by the switch. Only an
  // unknown state returns early, leaving the state unchanged.
  const i32 state = GetState();
  if (!((IsGroup(group, kAttack) && state == kRazziaLaunched) || state == kAttackLaunched ||
        state == kInvasionRunning || state == kGoingTo))
    ReportUnexpected();
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnWinAttack);
      break;
    case kRazziaLaunched:
      // The razzia flag stays as it is.
      FireEvent(kOnWinRazzia);
      break;
    case kInvasionRunning:
      FireEvent(kOnWinAllInvasion);
      break;
    case kGoingTo:
      FireEvent(kOnWinGoto);
      break;
    default:
      ReportUnexpected();
      return;
  }
  ReturnToPeace();
}

void proGeneralExtern::OnGroupLost(proGeneral* group) {
  const i32 state = GetState();
  if (!((IsGroup(group, kAttack) && state == kAttackLaunched) || state == kRazziaLaunched ||
        state == kInvasionRunning || state == kGoingTo))
    ReportUnexpected();
  // Losses of the attack group are booked on the defence side, whatever the order was.
  SetResult(IsGroup(group, kInvasion) ? kInvasionSide : kDefenseSide, kResultLost);
  switch (state) {
    case kAttackLaunched:
      FireEvent(kOnLooseAttack);
      break;
    case kRazziaLaunched:
      FireEvent(kOnLooseRazzia);
      break;
    case kInvasionRunning:
      FireEvent(kOnLooseAllInvasion);
      break;
    case kGoingTo:
      FireEvent(kOnLooseGoto);
      break;
    default:
      ReportUnexpected();
      return;
  }
  ReturnToPeace();
}
