/*
 * Turns target group ids into index lists, reduces each list to one distance and picks a list; all
 * three steps share one group order, so the chosen index fits both vectors.
 */
#include "PrototypeController/proGeneralRazzia.h"

#include <algorithm>

namespace proRazzia {

Groups GroupTargets(const std::vector<u32>& groupIds) {
  Groups groups;
  for (std::size_t i = 0; i < groupIds.size(); ++i) {
    // Ids {0, 1, 0} give the groups {0, 2} and {1}; an index whose id names no group leader lands
    // in no group.
    if (groupIds[i] != i) continue;
    std::vector<std::size_t>& group = groups.emplace_back();
    for (std::size_t j = i; j < groupIds.size(); ++j)
      if (groupIds[j] == i) group.push_back(j);
  }
  return groups;
}

std::vector<f32> MeasureGroups(const Groups& groups, const std::vector<f32>& distances, f32 limit) {
  std::vector<f32> measured;
  for (const std::vector<std::size_t>& group : groups) {
    f32 nearest = limit;
    for (std::size_t member : group)
      if (member < distances.size() && distances[member] < nearest) nearest = distances[member];
    measured.push_back(nearest);
  }
  return measured;
}

i32 ChooseGroup(const Groups& groups, const std::vector<f32>& distances, u32 minMembers) {
  auto nearest = [&](bool largeOnly) {
    i32 chosen = -1;
    for (std::size_t g = 0; g < groups.size() && g < distances.size(); ++g) {
      // With a minimum of 2, a pair is passed over and a trio counts.
      if (largeOnly && groups[g].size() <= minMembers) continue;
      if (chosen < 0 || distances[g] < distances[static_cast<std::size_t>(chosen)]) chosen = static_cast<i32>(g);
    }
    return chosen;
  };
  const i32 large = nearest(true);
  return large >= 0 ? large : nearest(false);
}

}  // namespace proRazzia
