/*
 * Runs a camp's recruiting from order to parked troop. Orders are only a count; one package at a
 * time is filled by the frame update, which takes an inhabitant from a house within road reach for
 * each unit added. A full package moves to the parked list, with a flag if a place is free, and
 * can later go to placement or be recalled from it. Saving stores the parked troops as keys, which
 * the link step turns back into packages. The package in training is not saved, so RestoreTraining
 * must follow a load.
 */
#include "EntityController/entTrainingCamp.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simCity.h"

namespace {

constexpr f32 kCampPercent = 100.f;
constexpr const char* kCampRecruitMessage = "TUTO_RECRUIT_SOLDIERS";
constexpr const char* kCampMoveMessage = "TUTO_MOVE_TROOPS";
// The city's defaults when there is no city.
constexpr f32 kCampDefaultTimeToRecruit = 5.f;
constexpr i32 kCampDefaultRecruitByCycle = 1;
constexpr f32 kCampDefaultDistanceMaxWorker = 10000.f;

const entGarrisonServices& CampServices() { return entGarrisonServices::Get(); }

void ShowCampMessage(const char* key, bool& shown) {
  if (shown) return;
  shown = true;
  entTroopHooks::Get().adviserDefense(key);
}

// The same test serves the camp and the houses it draws from, so a blocked, closed or badly
// damaged building neither recruits nor gives up residents.
bool IsCampOperational(const entBase& e) {
  return e.GetBlockDelay() < 1 && !e.HasConstruction() && e.IsOpen() &&
         e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsDestroyed() && !e.IsDetached() && e.IsActive();
}

// The flag's place in the list, -1 when it stands on none.
i32 PlaceIndexOf(const entPlaces* places, const entPlace* place) {
  if (!places || !place) return -1;
  const auto& all = places->GetPlaces();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].get() == place) return static_cast<i32>(i);
  return -1;
}

// An index of -1, which PlaceIndexOf gives for no place, yields null here, so callers need no
// check of their own.
entPlace* PlaceAt(const entPlaces* places, i32 index) {
  if (!places || index < 0 || index >= static_cast<i32>(places->GetCount())) return nullptr;
  return places->GetPlaces()[static_cast<size_t>(index)].get();
}

// The flags are markers the entity manager keeps and deletes; without one
// the camp deletes them itself.
void DropFlag(entBase* flag) {
  if (entManager* manager = entManager::GetInstance())
    manager->RemoveEntity(flag);
  else
    KR_DELETE(flag);
}

}  // namespace

entTrainingCamp::entTrainingCamp() { MakePlaces(); }

entTrainingCamp::~entTrainingCamp() {
  for (entBase* flag : m_flags) DropFlag(flag);
}

// Counted in troops, not soldiers: CanRecruit compares it with orders and packages. Without
// prototype data a camp holds two.
i32 entTrainingCamp::Capacity() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->soldiersMaxShoot : 2;
}

TroopsPackage* entTrainingCamp::NewTroop() const {
  const entGarrisonServices& services = CampServices();
  const entPrototypeData* data = GetPrototypeData();
  TroopsPackage* troop = services.create(data ? data->enemyType : nullptr, nullptr, 1);
  if (troop) services.setInTraining(troop, true);
  return troop;
}

bool entTrainingCamp::CanRecruit(u32 troops) const {
  const entGarrisonServices& services = CampServices();
  const u32 placed = services.countPlacementsOfHome(const_cast<entTrainingCamp*>(this));
  // Ordered, parked and currently placed troops all use up capacity. With a capacity of 4 and one
  // of each, one more fits (4 >= 4) but two do not (4 >= 5 fails). The 64-bit sum cannot wrap as a
  // 32-bit one could.
  const i64 wanted = static_cast<i64>(m_orderedTroops) + static_cast<i64>(m_parked.size()) + placed + troops;
  return static_cast<i64>(Capacity()) >= wanted;
}

// Does not check capacity, so the caller asks CanRecruit first. The count includes the troop in
// training, and it rises even if no package could be made; the next order then tries again.
void entTrainingCamp::AddRecruitOrder() {
  if (!m_pTraining) m_pTraining = NewTroop();
  ++m_orderedTroops;
}

void entTrainingCamp::RemoveRecruitOrder() {
  if (m_orderedTroops > 0) --m_orderedTroops;
  if (m_orderedTroops != 0) return;
  // The last order takes the unfinished troop with it. UpdateRecruiting relies on this to drop the
  // empty package it has just made when no further troop is wanted.
  if (m_pTraining) CampServices().queueRelease(m_pTraining);
  m_pTraining = nullptr;
}

void entTrainingCamp::RestoreTraining() {
  if (m_orderedTroops == 0) return;
  // Borrowed only for its making of the package; the extra order is taken off again, so 3 loaded
  // orders go to 4 and back to 3.
  AddRecruitOrder();
  --m_orderedTroops;
}

void entTrainingCamp::RecallPlacedTroop() {
  const entGarrisonServices& services = CampServices();
  if (TroopsPackage* troop = services.takePlacementOfHome(this)) SetTroopPackage(troop);
}

TroopsPackage* entTrainingCamp::TakeParkedTroop() {
  if (m_parked.empty()) return nullptr;
  const entGarrisonServices& services = CampServices();
  TroopsPackage* troop = m_parked.back();
  // Asked before the pop, so a refused troop stays parked and keeps its flag.
  if (!services.canPlaceKind(troop)) return nullptr;
  m_parked.pop_back();
  services.setHome(troop, this);
  services.beginPlacement(troop, this);
  RemoveLastFlag();
  return troop;
}

void entTrainingCamp::RemoveLastFlag() {
  if (m_flags.empty()) return;
  // The place is freed before the flag goes, so the next parked troop can use it. Both lists are
  // popped together because they share their indices.
  if (entPlace* place = PlaceAt(GetPlaces(), m_flagPlaces.back())) place->m_bFree = 1;
  DropFlag(m_flags.back());
  m_flags.pop_back();
  m_flagPlaces.pop_back();
}

f32 entTrainingCamp::GetTrainingPercent() const {
  if (!m_pTraining) return 0.f;
  // Three of five units give 3 * (1 / 5) * 100, about 60 percent.
  return static_cast<f32>(CampServices().unitCount(m_pTraining)) * (1.f / kUnitsPerTroop) * kCampPercent;
}

void entTrainingCamp::SetTroopPackage(TroopsPackage* package) {
  if (!package) return;
  const entGarrisonServices& services = CampServices();
  entPlaces* places = GetPlaces();
  if (entPlace* free = places ? places->FindFree() : nullptr) {
    const f32 at[3] = {free->m_position.x, free->m_position.y, free->m_position.z};
    // The place is marked taken only once a flag exists. With no free place or no flag the troop
    // is still parked below, just without a marker.
    if (entBase* flag = services.createFlag(package, this, at)) {
      m_flags.push_back(flag);
      m_flagPlaces.push_back(PlaceIndexOf(places, free));
      free->m_bFree = 0;
    }
  }
  services.refreshChief(package);
  services.setHome(package, this);
  m_parked.push_back(package);
}

void entTrainingCamp::ReleaseTroopPackage(TroopsPackage* package) {
  auto it = std::find(m_parked.begin(), m_parked.end(), package);
  if (it != m_parked.end()) m_parked.erase(it);
  RemoveLastFlag();
}

void entTrainingCamp::DisbandTroops() {
  entBuilding::DisbandTroops();
  const entGarrisonServices& services = CampServices();
  for (TroopsPackage* troop : m_parked) services.disband(troop);
  services.queueReleaseOfHome(this);
  m_parked.clear();
  while (!m_flags.empty()) RemoveLastFlag();
  if (m_pTraining) services.disband(m_pTraining);
  m_pTraining = nullptr;
}

void entTrainingCamp::OnConstructionEnd(bool finished) {
  entBuilding::OnConstructionEnd(finished);
  ShowCampMessage(kCampRecruitMessage, s_bRecruitMessageShown);
}

u32 entTrainingCamp::GetPlaceCount() const { return GetPlaces() ? GetPlaces()->GetCount() : 0; }

void entTrainingCamp::CreatePeopleSpots() {
  entBuilding::CreatePeopleSpots();
  entPlaces* places = GetPlaces() ? GetPlaces() : MakePlaces();
  // A list that already has places is left alone; filling it again would double the flag places.
  if (places->GetCount() != 0) return;
  places->AddFromDummies(*this, 0, kLastTroopDummy, kTroopDummy);
  // A list made again keeps the standing flags' places taken.
  for (i32 index : m_flagPlaces)
    if (entPlace* place = PlaceAt(places, index)) place->m_bFree = 0;
}

entBase* entTrainingCamp::FindRecruitHouse() {
  if (!IsCampOperational(*this)) return nullptr;
  const entManager* manager = entManager::GetInstance();
  const entBuilder* builder = entBuilder::GetInstance();
  if (!manager || !builder) return nullptr;
  const entRoadDistances& roads = builder->GetRoadDistances();
  if (!roads.setAllPointDistances || !roads.propagateFrom || !roads.roadDistance) return nullptr;
  simCity* city = simCity::GetInstance();
  const f32 limit = city ? city->GetParams()->DistanceMaxWorker : kCampDefaultDistanceMaxWorker;
  // The builder's distances are reset to the limit before spreading out from the camp. Together
  // with the strict comparison below, a house still at the limit is refused.
  roads.setAllPointDistances(limit);
  if (roads.linkOf && roads.linkOf(this)) roads.propagateFrom(this);
  for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
    auto* house = dynamic_cast<entStanding*>(entity);
    if (!house || house->IsRemoved() || !IsCampOperational(*house) || house->GetFreeUnits() <= 0) continue;
    // A house without a road connection has no road distance.
    f32 distance = 0.f;
    // The first house in list order that qualifies is taken, not the nearest one.
    if (roads.roadDistance(house, distance) && distance < limit) return house;
  }
  return nullptr;
}

void entTrainingCamp::UpdateRecruiting(f32 seconds) {
  if (IsRemoved()) return;
  if (m_orderedTroops == 0) {
    m_recruitTimer = 0.f;
    return;
  }
  simCity* city = simCity::GetInstance();
  const f32 period = city ? city->GetParams()->TimeToRecruit : kCampDefaultTimeToRecruit;
  const i32 perCycle = city ? city->GetParams()->NbRecruitByCycle : kCampDefaultRecruitByCycle;
  m_bWaiting = 0;
  m_recruitTimer += seconds;
  // The period must be exceeded, not just reached: at 5 seconds and steps of 0.5, the tenth step
  // gives 5.0 and waits, the eleventh gives 5.5 and recruits.
  if (m_recruitTimer <= period) return;
  // Stays set when no house is found. The timer is not reset in that case, so the search is
  // repeated on the next update.
  m_bWaiting = 1;
  if (perCycle <= 0) return;
  auto* house = static_cast<entStanding*>(FindRecruitHouse());
  if (!house || !m_pTraining) return;
  const entGarrisonServices& services = CampServices();
  m_recruitTimer = 0.f;
  // The recruit is a new puppet of the camp: it has no house link to leave.
  const u32 before = services.unitCount(m_pTraining);
  // A false result can mean a full troop or a failed puppet, and the unit counts tell them apart:
  // 4 to 5 is complete, 4 to 4 is a failure that costs the house nobody.
  const bool room = services.addUnit(m_pTraining, this, true);
  const u32 after = services.unitCount(m_pTraining);
  if (room == false && after == before) return;  // no puppet could be made
  m_bWaiting = 0;
  house->RemoveInhabitant();
  if (room) return;
  // The troop is complete: it is parked and the next one begins.
  TroopsPackage* complete = m_pTraining;
  // The successor is made before RemoveRecruitOrder, which would otherwise release the completed
  // package along with the last order.
  m_pTraining = NewTroop();
  services.setInTraining(complete, true);
  SetTroopPackage(complete);
  RemoveRecruitOrder();
  ShowCampMessage(kCampMoveMessage, s_bMoveMessageShown);
}

// After the building's fields: version, the waiting flag, the orders, the
// reserved byte, the timer, a spare word and the parked troops' keys.
bool entTrainingCamp::Serialize(krStreamIO* stream) {
  if (!stream || !entBuilding::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "[entTrainingCamp] camp record of version %u: this program reads up to %u", version, kVersion);
    return false;
  }
  // Loaded values go into locals first, so a record that breaks off leaves the camp's own fields
  // as they were, though the building's part has been read by then.
  u8 waiting = m_bWaiting;
  u32 orders = m_orderedTroops, spare = 0;
  u8 reserved = m_reserved;
  f32 timer = m_recruitTimer;
  // Version 0 records have no waiting byte; skipping it keeps the following reads aligned, and the
  // flag is then set to 0.
  if (version >= 1 && !krStreamMove(stream, &waiting, 1)) return false;
  if (!krStreamMove(stream, &orders, 4) || !krStreamMove(stream, &reserved, 1) || !krStreamMove(stream, &timer, 4) ||
      !krStreamMove(stream, &spare, 4))
    return false;
  if (!loading) {
    u32 count = static_cast<u32>(m_parked.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (TroopsPackage* troop : m_parked) {
      u32 key = cLinkTable::SaveKeyOf(troop);
      if (!krStreamMove(stream, &key, 4)) return false;
    }
    return true;
  }
  std::vector<u32> parked;
  if (!krSerializeCountedList(stream, parked, 4)) {
    KR_LOG(krLOG_FAILED, "[entTrainingCamp] the parked troops do not fit the record");
    return false;
  }
  m_bWaiting = version >= 1 ? waiting : 0;
  m_orderedTroops = orders;
  m_reserved = reserved;
  m_recruitTimer = timer;
  m_parked.clear();
  // The parked troops come back in the link step (they were lost on load).
  m_savedParked = std::move(parked);
  return true;
}

bool entTrainingCamp::Link() {
  const bool linked = entBuilding::Link();
  const entGarrisonServices& services = CampServices();
  // Taken out of the member so that a second link does not park the same troops again.
  std::vector<u32> saved = std::move(m_savedParked);
  m_savedParked.clear();
  // The places must exist before troops are parked below, or SetTroopPackage would find none free
  // and raise no flags.
  CreatePeopleSpots();
  // The flags are made again with the troops they stand for.
  if (entPlaces* places = GetPlaces(); places && m_flags.empty()) places->FreeAll();
  for (u32 key : saved) {
    TroopsPackage* troop = key ? services.linkPackage(key) : nullptr;
    // Zero keys, keys without a package and repeated packages are skipped, and none of them
    // changes the result, which is the building's alone.
    if (troop && std::find(m_parked.begin(), m_parked.end(), troop) == m_parked.end()) SetTroopPackage(troop);
  }
  return linked;
}
