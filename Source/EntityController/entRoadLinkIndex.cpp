/*
 * Groups the entities of one manager list by the road link they connect to, so that a search
 * returns only those on links it has reached. Refresh rebuilds the runs, the hash table and the
 * far list when the manager's list revision has moved. CollectOnLinksOf calls it first, then
 * gathers places through FindRun and turns them into entities. Places are positions in the
 * manager's list, so they mean nothing once that list changes.
 */
#include "EntityController/entRoadLinkIndex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "EntityController/entBuilding.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

// Multiplying spreads the address into the high bits and the shift keeps just enough of them for a
// slot number. The shift must stay below 64, which Refresh ensures with a table of at least 2
// slots.
u32 LinkHash(const simRoadLink* link, u32 shift) {
  return static_cast<u32>((reinterpret_cast<std::uintptr_t>(link) >> 4) * 0x9E3779B97F4A7C15ull >> shift);
}

}  // namespace

u32 entRoadLinkIndex::FindRun(const simRoadLink* link) const {
  // The table is empty only before the first Refresh; after it, free slots always remain, so the
  // probing loop ends.
  if (m_table.empty()) return kNoRun;
  const u32 mask = static_cast<u32>(m_table.size() - 1);
  for (u32 slot = LinkHash(link, m_shift);; slot = (slot + 1) & mask) {
    const u32 run = m_table[slot];
    if (run == kNoRun || m_runLinks[run] == link) return run;
  }
}

void entRoadLinkIndex::Refresh(const entManager& manager) {
  // Revision 0 stands for an index not built yet.
  if (m_revision != 0 && m_revision == manager.GetListRevision()) return;
  m_revision = manager.GetListRevision();
  m_far.clear();
  const entManager::EntityList& list = manager.GetList(m_list);
  std::vector<std::pair<const simRoadLink*, u32>> filed;
  for (u32 place = 0; place < list.size(); ++place) {
    const auto* building = dynamic_cast<const entBuilding*>(list[place]);
    const entRoadLink* road = building ? &building->GetRoadLink() : nullptr;
    if (!road || !road->link) continue;
    filed.emplace_back(road->link, place);
    const simRoadLink& link = *road->link;
    // The negated comparison also files an entity as far when a distance is not a number.
    if (!(std::min(Distance2D(road->point, link.a->position), Distance2D(road->point, link.b->position)) <
          kFarFromEnds))
      m_far.push_back(place);
  }
  // Sorting by link, then place, brings each link's entities together as one run.
  std::sort(filed.begin(), filed.end());
  m_runLinks.clear();
  m_starts.clear();
  m_runPlaces.clear();
  for (const auto& [link, place] : filed) {
    if (m_runLinks.empty() || m_runLinks.back() != link) {
      m_runLinks.push_back(link);
      m_starts.push_back(static_cast<u32>(m_runPlaces.size()));
    }
    m_runPlaces.push_back(place);
  }
  // The closing entry gives the last run an end, so m_starts[run + 1] is valid for each run.
  m_starts.push_back(static_cast<u32>(m_runPlaces.size()));
  // A table at most half full.
  const u32 size = std::bit_ceil(static_cast<u32>(2 * m_runLinks.size() + 2));
  // With 3 runs the size is 8 and the shift 61, leaving hashes 0 to 7.
  m_shift = static_cast<u32>(64 - std::countr_zero(size));
  m_table.assign(size, kNoRun);
  for (u32 run = 0; run < m_runLinks.size(); ++run) {
    u32 slot = LinkHash(m_runLinks[run], m_shift);
    while (m_table[slot] != kNoRun) slot = (slot + 1) & (size - 1);
    m_table[slot] = run;
  }
  m_seen.assign(list.size(), 0);
}

// The answer is the index's own buffer, overwritten by the next call.
const std::vector<entBase*>& entRoadLinkIndex::CollectOnLinksOf(const entManager& manager,
                                                                const std::vector<simRoadPoint*>& points) {
  Refresh(manager);
  m_places.clear();
  for (u32 place : m_far) {
    m_seen[place] = 1;
    m_places.push_back(place);
  }
  for (const simRoadPoint* point : points) {
    for (const simRoadLink* link : point->links) {
      const u32 run = FindRun(link);
      if (run == kNoRun) continue;
      for (u32 k = m_starts[run]; k < m_starts[run + 1]; ++k) {
        const u32 place = m_runPlaces[k];
        // A link with both ends among the points comes up twice, and a far entity is also filed
        // under its link; the mark keeps each place single.
        if (m_seen[place]) continue;
        m_seen[place] = 1;
        m_places.push_back(place);
      }
    }
  }
  std::sort(m_places.begin(), m_places.end());
  const entManager::EntityList& list = manager.GetList(m_list);
  m_found.clear();
  for (u32 place : m_places) {
    // Only the marks set in this call are cleared, so the cost does not grow with the list.
    m_seen[place] = 0;
    m_found.push_back(list[place]);
  }
  return m_found;
}
