// The razzia's choice of targets: the targets grouped by path, each group
// measured by its distance from the raiding territory, and the nearest
// group large enough chosen.
#pragma once

#include <cstddef>
#include <vector>

#include "Core/krTypes.h"

namespace proRazzia {

typedef std::vector<std::vector<std::size_t>> Groups;

// For every index i whose group index is i itself, in increasing order, a
// group of the indices j >= i whose group index is i.
Groups GroupTargets(const std::vector<u32>& groupIds);

// Each group's distance: the smallest of its members' distances below the
// limit, the limit itself when none was reached.
std::vector<f32> MeasureGroups(const Groups& groups, const std::vector<f32>& distances, f32 limit);

// The nearest group of more members than the minimum (the earlier on equal
// distances); when none is that large, the nearest of all; -1 without groups.
i32 ChooseGroup(const Groups& groups, const std::vector<f32>& distances, u32 minMembers);

}  // namespace proRazzia
