// The entities of one class list of the entity manager filed by the road
// link their connection uses, with their place in the list. A search that
// reached a few road points (the graph's lowered points) finds the
// entities on those points' links in the time of what it reached, not of
// the whole list, and in list order, so a loop over them decides as the
// loop over the whole list would. The index holds while the manager's list
// revision stays (the lists and the buildings' road links unchanged) and
// is built again on the next use otherwise.
// An entity whose connection point lies very far from both ends of its link
// is always among the entities found: the graph's road distance of such an
// entity may read as 0 when neither end was reached.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "EntityController/entManager.h"

class entBase;
class simRoadLink;
class simRoadPoint;

class entRoadLinkIndex {
 public:
  explicit entRoadLinkIndex(entList list) : m_list(list) {}

  // Connection points at least this far (2D) from both ends of their link.
  static constexpr f32 kFarFromEnds = 4e7f;

  // The entities of the list connected to a link with an end among the
  // points, and those far from their link's ends, each once, in list order.
  const std::vector<entBase*>& CollectOnLinksOf(const entManager& manager, const std::vector<simRoadPoint*>& points);

 private:
  void Refresh(const entManager& manager);
  // The slot of the link's run in m_starts, or kNoRun.
  u32 FindRun(const simRoadLink* link) const;
  static constexpr u32 kNoRun = ~0u;

  entList m_list;
  u64 m_revision = 0;
  // The filed entities by link: one run of places per link, in m_runPlaces
  // from m_starts[k] to m_starts[k + 1], found through an open-addressed
  // table of run numbers (one memory read per link in the common case).
  std::vector<const simRoadLink*> m_runLinks;
  std::vector<u32> m_starts;
  std::vector<u32> m_runPlaces;
  std::vector<u32> m_table;
  u32 m_shift = 0;
  std::vector<u32> m_far;
  std::vector<u32> m_places;
  std::vector<u8> m_seen;
  std::vector<entBase*> m_found;
};
