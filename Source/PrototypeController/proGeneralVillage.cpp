/*
 * Decides what a general's razzia or siege leads to, branching on its current state. An expired
 * chronometer launches a prepared siege; later the group's win or loss arrives and closes the
 * razzia or the siege. A razzia just returns to peace, while a siege also settles who holds the
 * territory.
 */
#include "PrototypeController/proGeneralVillage.h"

proGeneralVillage::proGeneralVillage() : proGeneralArmy({"BRIGAND", {3, 15, 120, 30}}) {}

void proGeneralVillage::FindTargets(std::vector<entBase*>& targets) {
  if (GetState() != kSiegeRunning) targets.clear();
}

void proGeneralVillage::OnHomeEvent(bool) { PrepareSiegeOnHomeEvent(); }

bool proGeneralVillage::OnChronoExpired() {
  if (GetState() != kSiegePrepared) return false;
  LaunchSiege();
  return true;
}

void proGeneralVillage::OnGroupWon(proGeneral* group) {
  if (!(IsGroup(group, kRazzia) && GetState() == kRazziaLaunched) && GetState() != kSiegeRunning) ReportUnexpected();
  switch (GetState()) {
    case kRazziaLaunched:
      FireEvent(kOnWinRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    case kSiegeRunning:
      OnSiegeTaken();
      break;
    default:
      ReportUnexpected();
      break;
  }
}

void proGeneralVillage::OnSiegeTaken() {
  FireEvent(kOnLooseSiege);
  TellTroopPackages(false);
  // Without a target there is nothing to repair or join by road, and no bonus is given, but the
  // territory still changes hands.
  const bool taken = !GetTargets().empty();
  if (taken) {
    RepairFirstTarget();
    BuildRoadToTarget(GetTargets().front());
  }
  ClearKeepSeat();
  ActivateTerritoryEntities();
  Deactivate();
  if (taken) {
    UpdateRoadConnection();
    GiveBonus();
  }
  Commander(kSiege).SendTroopsToRallyPoints();
  ReturnToPeace();
  GiveHomeCellToPlayer();
}

void proGeneralVillage::OnGroupLost(proGeneral* group) {
  if (!(IsGroup(group, kRazzia) && GetState() == kRazziaLaunched) && GetState() != kSiegeRunning) ReportUnexpected();
  switch (GetState()) {
    case kRazziaLaunched:
      FireEvent(kOnLooseRazzia);
      ReturnToPeace();
      SetRazziaFlag(0);
      break;
    case kSiegeRunning:
      // Siege events are named from the opposite side to the group's result: its loss fires the
      // win event, its win the loose event. Razzia events follow the group's own result.
      FireEvent(kOnWinSiege);
      ReturnToPeace();
      TellTroopPackages(true);
      DestroyTerritoryEntities();
      SetTerritoryHostile(true);
      break;
    default:
      ReportUnexpected();
      break;
  }
}
