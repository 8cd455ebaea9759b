/*
 * Builds the list of state names with their indices once and searches it in order, ignoring case.
 * The constructor enters the ten levels first and the wall names after them, and that order is
 * what readers of the entries see.
 */
#include "PrototypeController/proEvolutionTable.h"

#include <cstdio>

namespace {

constexpr i32 kLevels = 10;
// A level takes four indices but names three: evolution3_detruit is 4 * 3 + 2 = 14, and 15 has no
// name.
constexpr i32 kIndicesPerLevel = 4;

struct WallName {
  const char* m_pName;
  i32 m_index;
};

// These indices are shared with the levels: 6 is also evolution1_detruit. An index alone does not
// tell which name it came from.
constexpr WallName kWallNames[] = {
    {"evolutionWall", 0},
    {"evolutionWall_delabre", 1},
    {"evolutionWall_detruit_center", 2},
    {"evolutionWall_detruit_left", 6},
    {"evolutionWall_detruit_right", 10},
    {"evolutionWall_detruit_full", 14},
};

}  // namespace

proEvolutionTable::proEvolutionTable() {
  static const char* const kSuffixes[] = {"", "_delabre", "_detruit"};
  char name[32];
  for (i32 n = 0; n < kLevels; ++n) {
    for (i32 s = 0; s < 3; ++s) {
      std::snprintf(name, sizeof(name), "evolution%d%s", n, kSuffixes[s]);
      Insert(name, kIndicesPerLevel * n + s);
    }
  }
  for (const WallName& wall : kWallNames) Insert(wall.m_pName, wall.m_index);
}

void proEvolutionTable::Insert(const char* name, i32 index) {
  // Names are unique in the list, while an index may occur twice.
  if (Find(name) >= 0) return;
  m_entries.push_back({krString(name), index});
}

i32 proEvolutionTable::Find(const char* name) const {
  if (!name) return -1;
  for (const proEvolutionEntry& entry : m_entries)
    if (krString::StrICmp(entry.m_name.GetText(), name) == 0) return entry.m_index;
  return -1;
}

bool proEvolutionTable::IsWallName(const char* name) {
  if (!name) return false;
  for (const WallName& wall : kWallNames)
    if (krString::StrICmp(wall.m_pName, name) == 0) return true;
  return false;
}

const proEvolutionTable& proGetEvolutionTable() {
  static const proEvolutionTable table;
  return table;
}
