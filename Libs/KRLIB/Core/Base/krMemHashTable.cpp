/*
 * Does the slow work of the address tables: allocating and growing slot arrays, closing the gap
 * after a removal, and readying a spare region for the heap-block bitmap. The inline Reserve()
 * comes here when its quick test fails; it must answer true before an Insert, which cannot report
 * failure. Regions are owned through raw pointers in the slots and in m_pSpare, so whoever drops
 * one frees it.
 */
#include "Core/Base/krMemHashTable.h"

#include <cstdlib>
#include <utility>

#include "Core/krLogChannelManager.h"

template <class V>
krMemAddressTable<V>::krMemAddressTable(u32 bits) {
  if (bits < 1 || bits > 30) return;
  const u32 slots = u32(1) << bits;
  m_pSlots = static_cast<Slot*>(std::calloc(slots, sizeof(Slot)));
  if (!m_pSlots) return;
  m_mask = slots - 1;
  m_shift = 64 - bits;
}

template <class V>
krMemAddressTable<V>::~krMemAddressTable() {
  std::free(m_pSlots);
}

template <class V>
void krMemAddressTable<V>::EraseAt(u32 hole) {
  // Backward shift: every later key of the run whose home is not between the
  // hole and itself moves into the hole.
  for (u32 j = (hole + 1) & m_mask; m_pSlots[j].key != 0; j = (j + 1) & m_mask) {
    const u32 home = Home(m_pSlots[j].key);
    // With mask 7, hole 2 and j 4, a key of home 3 stays (1 < 2), while one of home 1 moves (3 < 2
    // fails), since its probe would stop at the hole.
    const bool stays = ((j - home) & m_mask) < ((j - hole) & m_mask);
    if (stays) continue;
    m_pSlots[hole] = m_pSlots[j];
    hole = j;
  }
  m_pSlots[hole].key = 0;
  --m_count;
}

template <class V>
bool krMemAddressTable<V>::ReserveSlow() {
  if (!m_pSlots) return false;
  if (Grow()) return true;
  // One slot must still be empty after the insert, or a probe for an absent key would never end.
  return m_count + 2 <= m_mask + 1;
}

template <class V>
bool krMemAddressTable<V>::Grow() {
  const u32 bits = 64 - m_shift + 1;
  if (bits > 30) return false;
  krMemAddressTable bigger(bits);
  if (!bigger.IsValid()) return false;
  for (u32 i = 0; i <= m_mask; ++i) {
    if (m_pSlots[i].key != 0) bigger.Insert(m_pSlots[i].key, m_pSlots[i].value);
  }
  // The count stays, as the keys are the same; the old array is freed with bigger.
  std::swap(m_pSlots, bigger.m_pSlots);
  std::swap(m_mask, bigger.m_mask);
  std::swap(m_shift, bigger.m_shift);
  return true;
}

template class krMemAddressTable<krMemHeapRegion*>;
template class krMemAddressTable<krMemSlabSlots>;

// --- heap-block addresses ------------------------------------------------------

krMemHashTable::krMemHashTable(u32 bits) : m_regions(bits > 30 ? bits : bits > 9 ? bits - 8 : 1) {}

krMemHashTable::~krMemHashTable() {
  m_regions.Sweep([](u64, krMemHeapRegion*& r) {
    std::free(r);
    r = nullptr;
    return true;
  });
  std::free(m_pSpare);
}

bool krMemHashTable::ReserveSlow() {
  if (!m_regions.IsValid()) return false;
  // Before the region table grows, the regions left empty go (one is kept
  // as the spare).
  if (u64(m_regions.GetCount() + 1) * 2 > m_regions.GetSlotCount()) {
    m_regions.Sweep([this](u64, krMemHeapRegion*& r) {
      if (r->m_live != 0) return false;
      if (m_pSpare) {
        std::free(r);
      } else {
        m_pSpare = r;  // all its bits are clear
      }
      r = nullptr;
      return true;
    });
    // The remembered region may be one just freed or made the spare.
    Remember(0, nullptr);
  }
  if (!m_regions.Reserve()) {
    std::free(m_pSpare);  // no slot for it
    m_pSpare = nullptr;
    return false;
  }
  if (!m_pSpare) m_pSpare = static_cast<krMemHeapRegion*>(std::calloc(1, sizeof(krMemHeapRegion)));
  return m_pSpare != nullptr;
}

bool krMemHashTable::Remove(const void* p) {
  if (Erase(p)) return true;
  KR_LOG(krLOG_MEM_ADDRESS, "Cannot remove pBlock from allocator");
  return false;
}
