// The damage-state names of a model and their indices: "evolutionN" is 4N,
// "_delabre" 4N + 1, "_detruit" 4N + 2, for N from 0 to 9, then the wall
// models' six names. Names compare without regard to case; the readers walk
// the entries in the table's own order, which is the order of insertion.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

struct proEvolutionEntry {
  krString m_name;
  i32 m_index;
};

class proEvolutionTable {
 public:
  proEvolutionTable();

  // The index of a name, -1 for none.
  i32 Find(const char* name) const;
  // Whether the name is one of the six wall names, whose paths replace an
  // earlier one of the same index.
  static bool IsWallName(const char* name);

  const krVector<proEvolutionEntry>& GetEntries() const { return m_entries; }
  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }

 private:
  // An insertion never replaces an existing name.
  void Insert(const char* name, i32 index);

  krVector<proEvolutionEntry> m_entries;
};

// The process's one table, made on first use (the prototype controller's
// ignition uses it first in a running world).
const proEvolutionTable& proGetEvolutionTable();
