/*
 * Matches houses with employers by road distance and keeps two lists: all employers, ordered by
 * priority when they register, and those waiting for workers. A search first writes distances into
 * the shared road points, then scores candidates by their share of the longest distance plus the
 * fill of their pool, and the lowest score wins. FillEmployer enters each match in both pools, the
 * employer's and the house's. Only the employers are saved, and Link rebuilds the waiting list
 * from the listed flag of each pool.
 */
#include "EntityController/entWorkerPoolManager.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWorkerPool.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {}  // namespace

// The searches let bonus buildings pass without this test, but RefreshWaiting applies it to them
// too.
bool entWorkerPoolManager::IsOperational(const entBase& entity) {
  return entity.GetBlockDelay() < 1 && !entity.HasConstruction() && entity.IsOpen() &&
         entity.GetHitPoints() >= entBase::kMinOperatingHitPoints && !entity.IsDestroyed() && !entity.IsDetached() &&
         entity.IsActive();
}

const entRoadLink* entWorkerPoolManager::RoadLinkOf(entBase* entity) {
  auto* building = dynamic_cast<entBuilding*>(entity);
  return building ? &building->GetRoadLink() : nullptr;
}

f32 entWorkerPoolManager::DistanceMax() {
  simCity* city = simCity::GetInstance();
  const f32 value = city ? city->GetParams()->DistanceMaxWorker : 0.f;
  // A missing city or a value of zero or less gives the default, which keeps the divisions by this
  // distance away from a zero taken from the parameters.
  return value > 0.f ? value : kDefaultDistanceMax;
}

void entWorkerPoolManager::ComputeDistancesFrom(entBase* entity) {
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  if (!roads) return;
  // Each point starts at the longest distance, so points the walk does not reach still read as too
  // far. The distances live in the shared graph and hold only until the next call, so they must be
  // used before another search starts.
  roads->SetAllPointDistances(DistanceMax());
  const entRoadLink* link = RoadLinkOf(entity);
  if (link && link->IsLinked() && link->link) roads->ComputeDistancesFrom(link->link, link->point);
}

void entWorkerPoolManager::RegisterEmployer(entBase* entity) {
  if (!entity || !entity->IsInWorld()) return;
  const entPrototypeData* data = entity->GetPrototypeData();
  if (!data || data->maxWorker == 0) return;
  // The pool must exist before the sort below, whose comparison reads the pool of every employer
  // without a null check.
  entity->CreateWorkerPool(static_cast<i32>(entity->GetMaxWorkers()), data->workerPriority);
  // Erasing first keeps an employer that registers again from standing in the list twice.
  std::erase(m_employers, entity);
  m_employers.push_back(entity);
  // Higher priorities come first, and the stable sort keeps equal ones in order of registration: a
  // new 5 added to 5, 3 gives 5, new 5, 3.
  std::stable_sort(m_employers.begin(), m_employers.end(), [](const entBase* a, const entBase* b) {
    return a->GetWorkerPool()->GetPriority() > b->GetWorkerPool()->GetPriority();
  });
  AddWaiting(entity);
  entity->GetWorkerPool()->SetListed(true);
}

void entWorkerPoolManager::Unregister(entBase* entity) {
  if (!entity) return;
  if (entWorkerPool* pool = entity->GetWorkerPool()) {
    // The houses are told first, while the employer's pool still names them. The pool itself is
    // not emptied here.
    for (entBase* member : pool->GetMembers())
      if (auto* house = dynamic_cast<entStanding*>(member)) house->DropEmployer(entity);
  }
  std::erase(m_employers, entity);
  RemoveWaiting(entity);
}

// Compares pointers only and never reads the entity, its pool or its houses, unlike Unregister.
void entWorkerPoolManager::Forget(const entBase* entity) {
  std::erase(m_employers, entity);
  std::erase(m_waiting, entity);
}

// Goes through every house instead of the employer's own pool, so it also reaches houses that the
// pool does not list.
void entWorkerPoolManager::DropEmployerFromAllHouses(entBase* employer) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !employer) return;
  for (entBase* entity : manager->GetList(entLIST_HOUSES))
    if (auto* house = dynamic_cast<entStanding*>(entity)) house->DropEmployer(employer);
}

entBase* entWorkerPoolManager::FindEmployerFor(entStanding* house) { return FindEmployer(house, true); }

entBase* entWorkerPoolManager::FindEmployerByListScan(entStanding* house) { return FindEmployer(house, false); }

entBase* entWorkerPoolManager::FindEmployer(entStanding* house, bool reachedOnly) {
  const entManager* manager = entManager::GetInstance();
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  // With nobody waiting the costly walk over the roads is skipped. The waiting list serves only as
  // this early exit, since the candidates come from the buildings.
  if (m_waiting.empty() || !manager || !roads) return nullptr;
  ComputeDistancesFrom(house);
  const f32 distanceMax = DistanceMax();
  // A building none of whose link's ends the walk reached keeps the longest
  // distance at both, a share of 1 (or none for an infinite longest
  // distance), and is passed over: only the reached links' buildings can
  // win, and in list order they decide as the whole list does.
  const std::vector<simRoadPoint*>* reached = reachedOnly ? roads->GetLoweredPoints() : nullptr;
  // When no reached points are available, the whole building list is searched instead.
  const entManager::EntityList& candidates =
      reached ? m_buildingsByLink.CollectOnLinksOf(*manager, *reached) : manager->GetList(entLIST_BUILDINGS);
  f32 best = kNoScore;
  entBase* answer = nullptr;
  for (entBase* candidate : candidates) {
    auto* building = dynamic_cast<entBuilding*>(candidate);
    if (!building || (!building->IsBonusBuilding() && !IsOperational(*building))) continue;
    const entWorkerPool* pool = building->GetWorkerPool();
    if (!pool) continue;
    const f32 fill = pool->GetFill();
    const entRoadLink& link = building->GetRoadLink();
    if (fill >= kMaxFill || !link.IsLinked() || !link.link) continue;
    // The nearer end of the building's road link counts. With a longest distance of 800, ends at
    // 200 and 300 give a share of 0.25.
    const f32 d = std::min(link.link->a->distance, link.link->b->distance);
    const f32 share = d / distanceMax;
    if (share >= kMaxShare) continue;
    // A pool with free places has a fill of 0, so among those the shortest road decides. The
    // strict comparison leaves a tie with the building that comes earlier in the list.
    if (share + fill < best) best = share + fill, answer = building;
  }
  return answer;
}

void entWorkerPoolManager::FillEmployer(entBase* employer) {
  auto* building = dynamic_cast<entBuilding*>(employer);
  const entManager* manager = entManager::GetInstance();
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  entWorkerPool* pool = employer ? employer->GetWorkerPool() : nullptr;
  if (!pool || !manager || !roads) return;
  if (!(building && building->IsBonusBuilding()) && !IsOperational(*employer)) return;
  i32 missing = pool->GetCapacity() - pool->GetMemberCount();
  // One walk serves all rounds below, because handing out workers changes the pools but not the
  // roads.
  ComputeDistancesFrom(employer);
  const f32 distanceMax = DistanceMax();
  // Each round places one unit and scores the houses afresh, so one house may win several times
  // until its own pool counts as full. The loop ends when nothing is missing or no house
  // qualifies.
  while (missing > 0) {
    f32 best = kNoScore;
    entStanding* winner = nullptr;
    for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
      auto* house = dynamic_cast<entStanding*>(entity);
      if (!house || !IsOperational(*house)) continue;
      const f32 fill = house->GetWorkerPool().GetFill();
      const entRoadLink& link = house->GetRoadLink();
      if (fill >= kMaxFill || !link.link) continue;
      const f32 share = roads->GetRoadDistance(link.link, link.point) / distanceMax;
      if (share >= kMaxShare) continue;
      if (share + fill < best) best = share + fill, winner = house;
    }
    if (!winner) break;
    pool->AddMember(winner);
    employer->UpdateShortageMarkers();
    // The house's pool gets its matching entry, which raises the fill read in the next round.
    winner->GetWorkerPool().AddMember(employer);
    --missing;
  }
}

void entWorkerPoolManager::ReleaseHouse(entStanding* house) {
  if (!house) return;
  // Works on a copy, so the loop does not depend on the house's own list staying unchanged. A
  // repeated employer does no harm: the first removal takes out all entries of the house, and
  // later ones answer false. The house's own list is not emptied here.
  const std::vector<entBase*> employers = house->GetWorkerPool().GetMembers();
  for (entBase* employer : employers) {
    entWorkerPool* pool = employer ? employer->GetWorkerPool() : nullptr;
    if (pool && pool->RemoveMember(house)) AddWaiting(employer);
  }
}

bool entWorkerPoolManager::ReleaseOneUnit(entStanding* house) {
  if (!house || house->GetWorkerPool().GetMemberCount() == 0) return false;
  // The count was checked above, so front() has an element to return. It may be null, and then the
  // entry is still taken off below and the call answers true.
  entBase* first = house->GetWorkerPool().GetMembers().front();
  if (entWorkerPool* pool = first ? first->GetWorkerPool() : nullptr; pool && pool->RemoveMember(house))
    AddWaiting(first);
  house->GetWorkerPool().TakeFirstMember();
  return true;
}

void entWorkerPoolManager::RefreshWaiting() {
  const entManager* manager = entManager::GetInstance();
  // Cleared before the manager is checked, so without a manager the list ends up empty.
  m_waiting.clear();
  if (!manager) return;
  for (entBase* entity : manager->GetEntities()) {
    const entWorkerPool* pool = entity->GetWorkerPool();
    if (!pool || !IsOperational(*entity)) continue;
    auto* building = dynamic_cast<entBuilding*>(entity);
    // A bonus building needs workers only while its restoration is paid for and unfinished.
    // Otherwise its workers are released and it is taken off the list, in case something in this
    // pass put it there.
    if (building && building->IsBonusBuilding() &&
        (!building->IsRestorationPaid() || building->GetRestorationProgress() == 1.f)) {
      entity->HideWorkerShortage();
      entity->ReleaseWorkers();
      RemoveWaiting(entity);
      continue;
    }
    if (pool->GetMemberCount() < pool->GetCapacity()) {
      AddWaiting(entity);
      entity->ShowWorkerShortage();
    } else {
      entity->HideWorkerShortage();
    }
  }
}

void entWorkerPoolManager::AddWaiting(entBase* employer) {
  // The check keeps each employer in the list at most once.
  if (employer && !IsWaiting(employer)) m_waiting.push_back(employer);
}

void entWorkerPoolManager::RemoveWaiting(entBase* employer) { std::erase(m_waiting, employer); }

bool entWorkerPoolManager::IsWaiting(const entBase* employer) const {
  return std::find(m_waiting.begin(), m_waiting.end(), employer) != m_waiting.end();
}

// Empties only the lists here; the pools of the entities keep their members and flags.
void entWorkerPoolManager::Reset() {
  m_employers.clear();
  m_waiting.clear();
  m_savedEmployers.clear();
}

bool entWorkerPoolManager::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // Another version is refused before Reset, so the current lists survive that failure.
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "worker pools of version %u", version);
    return false;
  }
  if (!loading) {
    u32 count = static_cast<u32>(m_employers.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (entBase* employer : m_employers) {
      u32 key = cLinkTable::SaveKeyOf(employer);
      if (!krStreamMove(stream, &key, 4)) return false;
    }
    return true;
  }
  Reset();
  if (!krSerializeCountedList(stream, m_savedEmployers, 4)) {
    KR_LOG(krLOG_FAILED, "worker pools: a count beyond the record");
    // Keys read before the failure are dropped, so a later Link cannot bring back part of a list.
    m_savedEmployers.clear();
    return false;
  }
  return true;
}

// Needs the entities and their pools to be loaded already, since it looks up each key and reads
// the pool's listed flag. The keys were saved in list order, so the priority order returns without
// sorting.
bool entWorkerPoolManager::Link() {
  m_waiting.clear();
  m_employers.clear();
  for (u32 key : m_savedEmployers) {
    entBase* employer = g_pLinkTable ? g_pLinkTable->FindNew<entBase>(key) : nullptr;
    // Employers without a pool are left out, because the sort in RegisterEmployer relies on every
    // entry having one.
    if (!employer || !employer->GetWorkerPool()) continue;
    m_employers.push_back(employer);
    if (employer->GetWorkerPool()->IsListed()) AddWaiting(employer);
  }
  m_savedEmployers.clear();
  return true;
}
