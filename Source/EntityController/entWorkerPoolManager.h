// The single manager of worker pools: the employers registered with it (in
// descending priority) and those still short of workers, and the two
// searches that match houses with employers along the road graph.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "EntityController/entRoadLinkIndex.h"
#include "Math/kmPnt3.h"

class entBase;
class entStanding;
class krStreamIO;
struct entRoadLink;

class entWorkerPoolManager : public krProcessInstance<entWorkerPoolManager> {
 public:
  static constexpr u32 kVersion = 0;
  // A score above every real one (distance share + fill, both below 1).
  static constexpr f32 kNoScore = 2.f;
  // Candidates at or beyond this share of the longest distance, or this full,
  // are passed over.
  static constexpr f32 kMaxShare = 0.999f;
  static constexpr f32 kMaxFill = 0.99f;
  static constexpr f32 kDefaultDistanceMax = 10000.f;

  entWorkerPoolManager() : krProcessInstance(this) {}
  virtual ~entWorkerPoolManager() = default;
  entWorkerPoolManager(const entWorkerPoolManager&) = delete;
  entWorkerPoolManager& operator=(const entWorkerPoolManager&) = delete;

  // An entity in the world whose prototype needs workers gets its pool and
  // joins both lists (the employers kept by priority, highest first).
  void RegisterEmployer(entBase* entity);
  // Houses drop the employer; it leaves both lists.
  void Unregister(entBase* entity);
  void DropEmployerFromAllHouses(entBase* employer);
  // The entity leaves both lists and nothing else is touched (it is being
  // deleted, perhaps after the houses it employed).
  void Forget(const entBase* entity);
  // The employer for one unit of the house; null when none is in reach.
  // Only the buildings on the links the house's road distances reached are
  // looked at, in the buildings list's order.
  entBase* FindEmployerFor(entStanding* house);
  // The same search over the whole buildings list: the form the answer is
  // defined by, which the fast form must match.
  entBase* FindEmployerByListScan(entStanding* house);
  // Takes units of the nearest houses until the employer is full or no
  // house is in reach.
  void FillEmployer(entBase* employer);
  // Every employer of the house lets it go and waits for workers again.
  void ReleaseHouse(entStanding* house);
  // The house's first employer lets it go; false when it had none.
  bool ReleaseOneUnit(entStanding* house);
  // The daily staffing: the waiting list is made again from the operational
  // employers short of workers (a bonus building only while its restoration
  // is bought and unfinished; otherwise its workers leave).
  void RefreshWaiting();
  void AddWaiting(entBase* employer);
  void RemoveWaiting(entBase* employer);
  bool IsWaiting(const entBase* employer) const;
  void Reset();
  // Reading replaces the list with saved keys, checked against the stream;
  // Link turns them into employers.
  bool Serialize(krStreamIO* stream);
  bool Link();

  const std::vector<entBase*>& GetEmployers() const { return m_employers; }
  const std::vector<entBase*>& GetWaiting() const { return m_waiting; }

  // The operational test of both searches.
  static bool IsOperational(const entBase& entity);
  // The road connection of a building or a field; null for other entities.
  static const entRoadLink* RoadLinkOf(entBase* entity);

 private:
  static f32 DistanceMax();
  // Every road point back to the longest distance, then the distances from
  // the connection when it is linked.
  static void ComputeDistancesFrom(entBase* entity);
  entBase* FindEmployer(entStanding* house, bool reachedOnly);

  std::vector<entBase*> m_employers;
  std::vector<entBase*> m_waiting;
  std::vector<u32> m_savedEmployers;
  entRoadLinkIndex m_buildingsByLink{entLIST_BUILDINGS};
};
