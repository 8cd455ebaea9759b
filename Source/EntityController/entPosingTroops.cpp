// The destination of an order given to the troops under the mouse: a
// defence near the cursor they may enter, or open ground where they camp.
#include <algorithm>
#include <cmath>
#include <list>

#include "Core/krStringBasic.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A wall element or keep this worn down takes no troops.
constexpr f32 kRuinedHitPoints = 0.1f;
// The camp of troops on open ground, and the prototype only the editor may
// order troops into.
constexpr const char* kCampPrototype = "Soldiers_Barrack";
constexpr const char* kEnemySoldiers = "Soldiers_enemy";

// The troops taken under the mouse: their package and how many they are.
const TroopsPackage* OrderedPackage() {
  // Null when there is no manager, no current placement or a placement without a package, so
  // callers test the result before reading it.
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  const TroopsPlacement* placement = troops ? troops->CurrentPlacement() : nullptr;
  return placement ? placement->package : nullptr;
}

i32 OrderedUnits() {
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  return troops ? troops->CountPlacementUnits() : 0;
}

// The red cross over a spot the troops cannot reach.
constexpr const char* kForbiddenCross = "Forbidden_Cross_V1.sg";
constexpr u32 kForbiddenColour = 0xFFFF0000;
constexpr f32 kForbiddenScale = 1.5f;
constexpr f32 kForbiddenValue = 800.f;
constexpr f32 kIconRise = 20.f;

// The way is tested from where the package stands now, not from the order flag or the last cursor
// position.
bool CanReach(const TroopsPackage& package, const kmPnt3<float>& to) {
  return entPosingServices::Get().troopsCanReach(package.GetPosition(), to);
}

void TellGenerals(const kmPnt3<float>& target) { entPosingServices::Get().tellGeneralsOfOrder(target); }

// The order of troops sent to a defence: a tower (or the barracks being
// built that waits for them) counts them as expected, the other defences
// take them in.
bool OrderInto(TroopsPackage& ordered, entBase* target, const kmPnt3<float>& point) {
  if (target->IsKindOf(entCLASS_TOWER)) return ordered.OrderToPosition(point, nullptr, target, false, 0);
  return ordered.OrderToBuilding(target, nullptr);
}

}  // namespace

// Each hook looks the posing up when it is called instead of capturing this object, so a call that
// comes while no posing exists does nothing. The owner is only passed on to Set.
void entPosing::FillTroopHooks(const void* owner) {
  entTroopHooks& hooks = entTroopHooks::Get();
  hooks.startPosing.Set(owner, [](u32 type, i32 free) {
    if (entPosing* posing = GetInstance()) posing->StartPosing(static_cast<i32>(type), free != 0);
  });
  hooks.stopPosing.Set(owner, [] {
    if (entPosing* posing = GetInstance()) posing->StopPosing(false, true);
  });
  hooks.setPosingPreview.Set(owner, [](entBase* flag) {
    if (entPosing* posing = GetInstance()) posing->SetOrderFlag(flag);
  });
}

void entPosing::ShowForbiddenCross(const kmPnt3<float>& at) const {
  entPosingServices::Get().showIcon(kForbiddenCross, kmPnt3<float>(at.x, at.y, at.z + kIconRise), kForbiddenColour,
                                    kForbiddenScale, kForbiddenValue);
}

// Returns true when the click leaves troops waiting or had nothing to order: no package in hand,
// the target already their home, or a spot out of reach. It returns false once the orders are
// given, and also when TakeUnits yields no package. It reads snap slot 0, which SnapTroopOrder
// fills while no point has been set.
bool entPosing::TroopOrderClick() {
  TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  TroopsPlacement* current = troops ? troops->CurrentPlacement() : nullptr;
  if (!current || !current->package) return true;
  const PosingSnap& snap = m_aSnaps[0];
  // SnapTroopOrder also records a defence it refuses, with active at 0. Such an entity is no
  // target here, and the click goes on as one on open ground.
  entBase* target = snap.active ? snap.entity : nullptr;
  if (target && current->package->GetHome() == target) return true;
  if (target) {
    if (!CanReach(*current->package, snap.point)) {
      ShowForbiddenCross(snap.point);
      return true;
    }
    TroopsPackage* ordered = current->package->TakeUnits(current);
    if (!ordered) return false;
    OrderInto(*ordered, target, snap.point);
    TellGenerals(snap.point);
    // An enemy troop ordered in the editor is not followed by a new one
    // taken under the mouse: the next order takes the next selected troop.
    troops->PopPlacement(current);
    // Posing ends only when no unit is left under the mouse; otherwise the remaining placements
    // wait for the next click.
    if (troops->CountPlacementUnits() == 0) StopPosing(false, true);
    return false;
  }
  // Open ground: every selected troop that can walk there camps at the
  // cursor; the others stay under the mouse.
  bool blocked = false;
  // A copy of the list, because PopPlacement runs inside the loop and removing an entry from the
  // list being walked would invalidate the iterator.
  const std::list<TroopsPlacement*> selection = troops->GetPlacements();
  for (TroopsPlacement* entry : selection) {
    if (!entry->package) continue;
    if (!CanReach(*entry->package, m_vCursor)) {
      blocked = true;
      continue;
    }
    if (TroopsPackage* ordered = entry->package->TakeUnits(entry))
      ordered->OrderToPosition(m_vCursor, nullptr, nullptr, false, 0);
    TellGenerals(m_vCursor);
    troops->PopPlacement(entry);
  }
  const entPrototypeData* camp = entPrototypeDataOf(entFindPrototype(kCampPrototype));
  FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  // Levels the ground under m_work.footprint, which CheckBarrackSpot set when CheckTroopOrder last
  // tested the open ground; that check has to run for the current cursor before the click.
  if (camp && camp->posingType == entPOSING_FLATTEN && terrain)
    LevelTerrainUnderFootprint(m_work.footprint, m_params.terrainLevelBoxExt, m_params.levelSmoothStrength, -1.f,
                               *terrain);
  if (troops->CountPlacementUnits() == 0) StopPosing(false, true);
  // With three troops selected and one unable to walk there, two are ordered and popped, the third
  // keeps the posing going, and the cross marks the spot.
  if (blocked) {
    ShowForbiddenCross(m_vCursor);
    return true;
  }
  return false;
}

// Without a flag CheckTroopOrder returns early with no error and without marking the order valid.
void entPosing::SetOrderFlag(entBase* flag) { m_work.orderFlag = flag; }

// Fills the snap record that CheckTroopOrder and TroopOrderClick read. A refused defence still
// pulls the cursor and is recorded, but stays inactive, so CheckTroopOrder then judges the spot as
// open ground.
void entPosing::SnapTroopOrder() {
  const entBuilder* builder = entBuilder::GetInstance();
  if (!builder || m_nPoints >= kPointSlots) return;
  entBuilder::DefenceTarget target;
  kmPnt3<float> at = m_vCursor;
  if (!builder->FindTroopPlacementTarget(m_vCursor, at, target)) return;
  // When several kinds are found, the wall element goes before the keep, the keep before the
  // barracks, and the ghost comes last.
  entBase* found = target.element    ? target.element
                   : target.keep     ? target.keep
                   : target.barracks ? target.barracks
                                     : target.ghost;
  if (!found) return;
  PosingSnap& snap = m_aSnaps[m_nPoints];
  bool active = true;
  if (found->GetHitPoints() < kRuinedHitPoints && (found->IsKindOf(entCLASS_WALL) || found->IsKindOf(entCLASS_DUNGEON)))
    active = false;
  const TroopsPackage* package = OrderedPackage();
  if (package && found->IsActive() != package->IsPlayer()) active = false;
  // Mixing and room are tested here for troops other than cavalry; CheckTroopOrder settles cavalry
  // by the kind of building.
  if (package && package->GetKind() != TROOPS_KIND_CAVALRY) {
    const TroopsPackage* held = found->GetTroopPackage();
    if (held && (held->GetKind() == TROOPS_KIND_CAVALRY) != (package->GetKind() == TROOPS_KIND_CAVALRY)) active = false;
    const entPrototypeData* data = found->GetPrototypeData();
    // Units on their way to a wall count as if already inside, so successive orders cannot
    // overfill it. With room for 10, 4 inside and 3 expected, an order of 3 passes and one of 4 is
    // refused.
    const i32 inside = static_cast<i32>(found->GetTroopListUnitCount()) +
                       (found->IsKindOf(entCLASS_WALL) ? static_cast<entWall*>(found)->GetExpectedUnits() : 0);
    if (data && inside + OrderedUnits() > data->soldiersMaxShoot) active = false;
  }
  const entPrototypeData* data = found->GetPrototypeData();
  // This assigns the result instead of narrowing it, so for this prototype developer mode alone
  // decides, whatever the tests above found. It must stay after them.
  if (data && data->name.EqualsNoCase(kEnemySoldiers)) active = g_bDeveloperMode != 0;
  snap.active = active ? 1 : 0;
  snap.point = at;
  snap.entity = found;
  m_vCursor = at;
}

// True when a camp can stand at the point. The footprint is written to m_work before the first
// return, because CheckTroopOrder takes its corners and TroopOrderClick levels the ground under
// it. Without prototype data the footprint has no size and the spot passes.
bool entPosing::CheckBarrackSpot(const kmPnt3<float>& point, const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  FootprintRect& footprint = m_work.footprint;
  footprint.SetFromCenter(Flat(point), data ? data->footprintWidth : 0.f, data ? data->footprintDepth : 0.f);
  if (!data) return true;
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  if (CheckCollisions(footprint, true, m_work.extraCosts1) != entPOSERR_NONE) return false;
  if (CheckMapBorder(corners) != entPOSERR_NONE) return false;
  FootprintRect clear;
  // Roads are tested as bare centre lines, so the footprint is grown to allow for their width.
  clear.SetGrown(footprint, m_params.roadWidthCollision, m_params.roadWidthCollision);
  for (const simRoadLink* link : RoadLinksNear(footprint))
    if (clear.IntersectsSegment(Flat(link->a->position), Flat(link->b->position))) return false;
  return CheckGroundUnder(footprint, data->invalidSoils, data->slopeTolerance) == entPOSERR_NONE;
}

// The outcome is either m_bValid set to 1 or an error in m_iError. m_bValid is not cleared here,
// so a refusal relies on it being 0 on entry.
void entPosing::CheckTroopOrder() {
  m_iError = entPOSERR_NONE;
  entBase* flag = m_work.orderFlag;
  if (!flag) return;
  flag->SetLocalPosition(m_vCursor);
  // The index is held to the last slot, since m_nPoints may have reached kPointSlots and would
  // read past the array.
  const PosingSnap& snap = m_aSnaps[std::min(m_nPoints, kPointSlots - 1)];
  const TroopsPackage* package = OrderedPackage();
  if (snap.active) {
    // Horsemen only enter a soldiers' building of the player's side.
    const bool cavalry = package && package->GetKind() == TROOPS_KIND_CAVALRY;
    const entBase* barracks = snap.entity && snap.entity->IsKindOf(entCLASS_SOLDIER) ? snap.entity : nullptr;
    if (cavalry && (!barracks || barracks->IsActive())) {
      m_iError = entPOSERR_TROOPS;
      return;
    }
    m_bValid = 1;
    return;
  }
  // The result is kept until the brigand camp has been tested: a blocked spot near such a camp
  // reports the camp, not the general troop error. The call also sets the footprint whose corners
  // are read next.
  const bool camp = CheckBarrackSpot(m_vCursor, entFindPrototype(kCampPrototype));
  kmPnt2<float> corners[4];
  m_work.footprint.GetCorners(corners);
  const entPosingServices& services = entPosingServices::Get();
  const kmPnt2<float> at = Flat(m_vCursor);
  if (const void* general = services.brigandCampNear(&at, 1)) {
    m_work.testWord = general;
    m_iError = entPOSERR_NEARBRIGANDCAMP;
    return;
  }
  if (!camp) {
    m_iError = entPOSERR_TROOPS;
    return;
  }
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  std::vector<simTerritoryCell*> cells;
  if (territories && !territories->CollectCellsUnderFootprint(corners, cells)) {
    m_iError = entPOSERR_TERRITORYCELLBLOCKED;
    return;
  }
  m_bValid = 1;
}
