// The record of a block and the address tables of the memory manager.
//
// Every block carries its record right before the address handed to the
// caller: 16 bytes in its slot for a block kept in a slab, 32 bytes at the
// head of a heap block. The tables only tell the manager's own addresses from
// foreign ones: the page map finds the slab that holds an address, the hash
// table marks the addresses of the live blocks on the C heap.
#pragma once

#include <cstdint>

#include "Core/krTypes.h"

struct krMemBlockInfo {
  u32 m_elementSize;
  u32 m_count;
  // Bits 0-53 serial number in the category, 54-57 kind, 58-63 category.
  u64 m_word;
  const char* m_pSourceFile;
  i32 m_line;
  // Raw bytes of the heap block (a block shrunk in place keeps its storage).
  u32 m_rawSize;

  static constexpr u64 kSerialMask = (u64(1) << 54) - 1;

  void Reset() {
    m_elementSize = 0;
    m_count = 0;
    m_word = 0;
    m_pSourceFile = "??";
    m_line = 0;
    m_rawSize = 0;
  }
  void SetWord(u64 serial, i32 kind, i32 category) {
    m_word = (serial & kSerialMask) | (u64(kind & 0xF) << 54) | (u64(category & 0x3F) << 58);
  }
  u64 GetSerial() const { return m_word & kSerialMask; }
  i32 GetKind() const { return static_cast<i32>((m_word >> 54) & 0xF); }
  i32 GetCategory() const { return static_cast<i32>(m_word >> 58); }

  void* User() { return this + 1; }
  static krMemBlockInfo* Of(void* user) { return static_cast<krMemBlockInfo*>(user) - 1; }
};
static_assert(sizeof(krMemBlockInfo) == 32, "a record keeps the block behind it 16-byte aligned");

// Open-addressed table of non-zero 64-bit keys with one V each (linear
// probing, removal by backward shift). It grows to stay at most half full.
template <class V>
class krMemAddressTable {
 public:
  // 2^bits slots (bits 1 to 30); IsValid() is false when they could not be had.
  explicit krMemAddressTable(u32 bits);
  ~krMemAddressTable();
  krMemAddressTable(const krMemAddressTable&) = delete;
  krMemAddressTable& operator=(const krMemAddressTable&) = delete;

  bool IsValid() const { return m_pSlots != nullptr; }
  u32 GetCount() const { return m_count; }
  u32 GetSlotCount() const { return m_mask + 1; }

  // Room for one more key: the table grows when half full. False only when
  // it cannot grow and has a single empty slot left.
  bool Reserve() {
    if (u64(m_count + 1) * 2 <= u64(m_mask) + 1) return true;
    return ReserveSlow();
  }

  // Adds a key that is not in the table yet; Reserve() must have answered true.
  V* Insert(u64 key, const V& value) {
    u32 i = Home(key);
    while (m_pSlots[i].key != 0) i = (i + 1) & m_mask;
    m_pSlots[i].key = key;
    m_pSlots[i].value = value;
    ++m_count;
    return &m_pSlots[i].value;
  }

  // The value kept with a key; null when the key is absent.
  V* Find(u64 key) const {
    for (u32 i = Home(key);; i = (i + 1) & m_mask) {
      const u64 k = m_pSlots[i].key;
      if (k == 0) return nullptr;
      if (k == key) return &m_pSlots[i].value;
    }
  }

  // Removes a key; false when it is absent.
  bool Erase(u64 key) {
    for (u32 i = Home(key);; i = (i + 1) & m_mask) {
      const u64 k = m_pSlots[i].key;
      if (k == 0) return false;
      if (k == key) {
        EraseAt(i);
        return true;
      }
    }
  }

  // Calls f(key, value) for every key; f answers true to remove the key. A
  // removal can move a key already seen back under the sweep, so f may see a
  // kept key twice.
  template <class F>
  void Sweep(F f) {
    if (!m_pSlots) return;
    for (u32 i = 0; i <= m_mask;) {
      if (m_pSlots[i].key != 0 && f(m_pSlots[i].key, m_pSlots[i].value)) {
        EraseAt(i);  // a later key may have moved into slot i
      } else {
        ++i;
      }
    }
  }

 private:
  u32 Home(u64 key) const { return static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
  void EraseAt(u32 hole);
  bool ReserveSlow();
  bool Grow();

  // Key and value side by side: a probe reads one line.
  struct Slot {
    u64 key;  // 0: empty
    V value;
  };
  Slot* m_pSlots = nullptr;
  u32 m_mask = 0;
  u32 m_shift = 64;
  u32 m_count = 0;
};

// One 64 KiB region of heap addresses: a bit per 16-byte address. Made by
// the table and kept at the same place until the table drops it.
struct krMemHeapRegion {
  static constexpr u32 kShift = 16;
  static constexpr u32 kWords = (u32(1) << (kShift - 4)) / 64;
  u64 m_live;  // bits set
  u64 m_bits[kWords];
};

// The addresses of the live heap blocks (the manager's hash table): a bitmap
// per 64 KiB region, the regions in an open-addressed table. A block's bit
// sits among those of its neighbours, so the lookups stay in cache where a
// table of every address would miss on each one. The region used last is
// remembered: a block is mostly freed near the one made before it, and then
// no probe is needed. Regions that become empty are kept until the table
// would have to grow.
class krMemHashTable {
 public:
  // Sized for about 2^bits live blocks: the region table starts with
  // 2^(bits - 8) slots (at least 2) and grows.
  explicit krMemHashTable(u32 bits);
  ~krMemHashTable();
  krMemHashTable(const krMemHashTable&) = delete;
  krMemHashTable& operator=(const krMemHashTable&) = delete;

  bool IsValid() const { return m_regions.IsValid(); }
  u32 GetCount() const { return m_count; }
  u32 GetPeakCount() const { return m_peakCount; }
  u32 GetRegionCount() const { return m_regions.GetCount(); }

  // Makes sure that one Insert, wherever its address, cannot fail. A spare
  // region is only kept while the region table has room for it.
  bool Reserve() { return m_pSpare || ReserveSlow(); }

  // Adds the address of a new heap block (16-byte aligned); Reserve() must
  // have answered true.
  void Insert(const void* p) {
    const u64 a = KeyOf(p);
    krMemHeapRegion* r = Region(a);
    if (!r) {
      r = m_pSpare;
      m_pSpare = nullptr;
      m_regions.Insert(RegionOf(a), r);
      Remember(RegionOf(a), r);
    }
    r->m_bits[Word(a)] |= Bit(a);
    ++r->m_live;
    if (++m_count > m_peakCount) m_peakCount = m_count;
  }

  bool Contains(const void* p) const {
    const u64 a = KeyOf(p);
    if (a & 15) return false;
    const u64 key = RegionOf(a);
    const krMemHeapRegion* r = key == m_lastKey ? m_pLast : Find(key);
    return r && (r->m_bits[Word(a)] & Bit(a));
  }

  // Removes an address; false when it is not a live heap block.
  bool Erase(const void* p) {
    const u64 a = KeyOf(p);
    krMemHeapRegion* r = (a & 15) ? nullptr : Region(a);
    return r && EraseIn(r, a);
  }

  // Erase limited to the region used last: false, and nothing done, for an
  // address elsewhere (which may still be a live heap block).
  bool EraseInLastRegion(const void* p) {
    const u64 a = KeyOf(p);
    return RegionOf(a) == m_lastKey && !(a & 15) && EraseIn(m_pLast, a);
  }

  // Erase that reports "Cannot remove pBlock from allocator" when the address is absent.
  bool Remove(const void* p);

  // Calls f(address) for every live heap block.
  template <class F>
  void ForEach(F f) {
    m_regions.Sweep([&f](u64 region, krMemHeapRegion*& r) {
      for (u32 w = 0; w < krMemHeapRegion::kWords; ++w) {
        for (u64 bits = r->m_bits[w]; bits; bits &= bits - 1) {
          const u64 address = ((region - 1) << krMemHeapRegion::kShift) | ((u64(w) * 64 + __builtin_ctzll(bits)) << 4);
          f(reinterpret_cast<void*>(address));
        }
      }
      return false;
    });
  }

 private:
  static u64 KeyOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
  static u64 RegionOf(u64 a) { return (a >> krMemHeapRegion::kShift) + 1; }  // never the empty key 0
  static u32 Word(u64 a) { return static_cast<u32>((a >> 10) & (krMemHeapRegion::kWords - 1)); }
  static u64 Bit(u64 a) { return u64(1) << ((a >> 4) & 63); }
  krMemHeapRegion* Find(u64 key) const {
    krMemHeapRegion* const* r = m_regions.Find(key);
    return r ? *r : nullptr;
  }
  // The region of address a, remembered as the last one; null when none.
  krMemHeapRegion* Region(u64 a) {
    const u64 key = RegionOf(a);
    if (key == m_lastKey) return m_pLast;
    krMemHeapRegion* r = Find(key);
    if (r) Remember(key, r);
    return r;
  }
  void Remember(u64 key, krMemHeapRegion* r) {
    m_lastKey = key;
    m_pLast = r;
  }
  bool EraseIn(krMemHeapRegion* r, u64 a) {
    u64& word = r->m_bits[Word(a)];
    if (!(word & Bit(a))) return false;
    word &= ~Bit(a);
    --r->m_live;
    --m_count;
    return true;
  }
  bool ReserveSlow();

  krMemAddressTable<krMemHeapRegion*> m_regions;
  krMemHeapRegion* m_pSpare = nullptr;  // a zeroed region for the next new one, with its slot
  u64 m_lastKey = 0;                    // 0: none remembered
  krMemHeapRegion* m_pLast = nullptr;
  u32 m_count = 0;
  u32 m_peakCount = 0;
};

// The record of a block kept in a slab slot: the 16 bytes right before the
// block. Sizes and counts of up to 16 bits each (larger ones make heap
// blocks); the word holds the line (bits 0-20), the kind (21-24), the
// category (25-30) and, in bit 31, that the slot is in use. A free slot
// (bit 31 clear, as in a slab's untouched zero pages) links to the next free
// slot of its slab instead of naming a source file.
struct krMemSlotInfo {
  u16 m_elementSize;
  u16 m_count;
  u32 m_word;
  union {
    const char* m_pSourceFile;
    krMemSlotInfo* m_pNextFree;
  };

  static constexpr u32 kLive = u32(1) << 31;
  static constexpr u32 kLargest = 0xFFFF;

  void Set(u32 elementSize, u32 count, i32 kind, i32 category, const char* sourceFile, i32 line) {
    m_elementSize = static_cast<u16>(elementSize);
    m_count = static_cast<u16>(count);
    m_word = kLive | (u32(category & 0x3F) << 25) | (u32(kind & 0xF) << 21) | (u32(line) & 0x1FFFFF);
    m_pSourceFile = sourceFile;
  }
  bool IsLive() const { return (m_word & kLive) != 0; }
  i32 GetCategory() const { return static_cast<i32>((m_word >> 25) & 0x3F); }
  i32 GetKind() const { return static_cast<i32>((m_word >> 21) & 0xF); }
  i32 GetLine() const { return static_cast<i32>(m_word & 0x1FFFFF); }
  u32 GetBytes() const { return u32(m_elementSize) * m_count; }

  void* User() { return this + 1; }
  static krMemSlotInfo* Of(void* user) { return static_cast<krMemSlotInfo*>(user) - 1; }
};
static_assert(sizeof(krMemSlotInfo) == 16, "a slot record keeps the block behind it 16-byte aligned");

// Where the slots of a slab lie: what a lookup needs, kept in the page map
// so that telling a live block from a foreign address touches no slab head.
struct krMemSlabSlots {
  char* m_pFirst;       // the first slot (its record)
  u64 m_strideInverse;  // 2^64 / stride rounded up: slot index by multiplication
  u64 m_stride;         // record + slot size
  void* m_pSlab;
  void* m_pOwner;  // the size-class pool of the slab

  static constexpr u64 kMaxOffset = u64(1) << 31;  // slabs are smaller

  // The record of the slot in use whose user address is p; null when p is
  // not such an address.
  krMemSlotInfo* LiveRecord(const void* p) const {
    const u64 offset =
        reinterpret_cast<std::uintptr_t>(p) - sizeof(krMemSlotInfo) - reinterpret_cast<std::uintptr_t>(m_pFirst);
    const u64 index = static_cast<u64>((static_cast<unsigned __int128>(offset) * m_strideInverse) >> 64);
    if (index * m_stride != offset || offset >= kMaxOffset) return nullptr;
    krMemSlotInfo* record = krMemSlotInfo::Of(const_cast<void*>(p));
    return record->IsLive() ? record : nullptr;
  }
};

// Slabs by the 16 KiB units of address space they cover. A bit per unit
// (taken modulo 512 MiB of address space) tells the units that may be in the
// map, so most addresses outside every slab are answered without a probe. A
// unit's bit stays set when it leaves: a stale bit only costs a probe.
class krMemPageMap : public krMemAddressTable<krMemSlabSlots> {
 public:
  static constexpr u32 kUnitShift = 14;
  static constexpr u64 kUnitBytes = u64(1) << kUnitShift;
  using krMemAddressTable<krMemSlabSlots>::krMemAddressTable;

  // Adds the unit of a slab; Reserve() must have answered true.
  void Insert(u64 unit, const krMemSlabSlots& slots) {
    if (unit == m_lastUnit) m_lastUnit = 0;
    m_mayHold[FilterWord(unit)] |= FilterBit(unit);
    krMemAddressTable<krMemSlabSlots>::Insert(unit, slots);
  }

  bool Erase(u64 unit) {
    if (unit == m_lastUnit) m_lastUnit = 0;
    return krMemAddressTable<krMemSlabSlots>::Erase(unit);
  }

  // The unit found last is remembered (a copy: the table moves its entries):
  // a block is mostly freed near the one looked up before it.
  const krMemSlabSlots* FindAddress(const void* p) const {
    const u64 unit = reinterpret_cast<std::uintptr_t>(p) >> kUnitShift;
    if (unit == m_lastUnit) return &m_last;
    if (!(m_mayHold[FilterWord(unit)] & FilterBit(unit))) return nullptr;
    const krMemSlabSlots* found = Find(unit);
    if (!found) return nullptr;
    m_last = *found;
    m_lastUnit = unit;
    return &m_last;
  }

 private:
  static constexpr u32 kFilterBits = 15;
  static u32 FilterWord(u64 unit) { return static_cast<u32>(unit >> 6) & ((u32(1) << (kFilterBits - 6)) - 1); }
  static u64 FilterBit(u64 unit) { return u64(1) << (unit & 63); }

  u64 m_mayHold[(u32(1) << kFilterBits) / 64] = {};
  mutable u64 m_lastUnit = 0;  // 0: none (no slab covers the first unit)
  mutable krMemSlabSlots m_last = {};
};
