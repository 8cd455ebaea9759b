#include "Core/Base/krMemHashTable.h"

#include <cstdlib>
#include <utility>

#include "Core/krLogChannelManager.h"

template <class V>
krMemAddressTable<V>::krMemAddressTable(u32 bits) {
  if (bits < 1 || bits > 30) return;
  const u32 slots = u32(1) << bits;
  u64* keys = static_cast<u64*>(std::calloc(slots, sizeof(u64)));
  Value* values = nullptr;
  if (kValues && keys) {
    values = static_cast<Value*>(std::calloc(slots, sizeof(Value)));
    if (!values) {
      std::free(keys);
      keys = nullptr;
    }
  }
  if (!keys) return;
  m_pKeys = keys;
  m_pValues = values;
  m_mask = slots - 1;
  m_shift = 64 - bits;
}

template <class V>
krMemAddressTable<V>::~krMemAddressTable() {
  std::free(m_pKeys);
  std::free(m_pValues);
}

template <class V>
void krMemAddressTable<V>::EraseAt(u32 hole) {
  // Backward shift: every later key of the run whose home is not between the
  // hole and itself moves into the hole.
  for (u32 j = (hole + 1) & m_mask; m_pKeys[j] != 0; j = (j + 1) & m_mask) {
    const u32 home = Home(m_pKeys[j]);
    const bool stays = ((j - home) & m_mask) < ((j - hole) & m_mask);
    if (stays) continue;
    m_pKeys[hole] = m_pKeys[j];
    if constexpr (kValues) m_pValues[hole] = m_pValues[j];
    hole = j;
  }
  m_pKeys[hole] = 0;
  --m_count;
}

template <class V>
bool krMemAddressTable<V>::ReserveSlow() {
  if (!m_pKeys) return false;
  if (Grow()) return true;
  return m_count + 2 <= m_mask + 1;
}

template <class V>
bool krMemAddressTable<V>::Grow() {
  const u32 bits = 64 - m_shift + 1;
  if (bits > 30) return false;
  krMemAddressTable bigger(bits);
  if (!bigger.IsValid()) return false;
  for (u32 i = 0; i <= m_mask; ++i) {
    if (m_pKeys[i] == 0) continue;
    if constexpr (kValues) {
      bigger.Insert(m_pKeys[i], m_pValues[i]);
    } else {
      bigger.Insert(m_pKeys[i]);
    }
  }
  std::swap(m_pKeys, bigger.m_pKeys);
  std::swap(m_pValues, bigger.m_pValues);
  std::swap(m_mask, bigger.m_mask);
  std::swap(m_shift, bigger.m_shift);
  return true;
}

template class krMemAddressTable<void>;
template class krMemAddressTable<krMemSlabSlots>;

bool krMemHashTable::Remove(const void* p) {
  if (Erase(p)) return true;
  KR_LOG(krLOG_MEM_ADDRESS, "Cannot remove pBlock from allocator");
  return false;
}
