// The record of a block and the address tables of the memory manager.
//
// Every block carries its record in the 32 bytes right before the address
// handed to the caller: in its node's slot for a block served by a pool, at
// the head of the heap block otherwise. The tables only tell the manager's own
// addresses from foreign ones: the page map finds the node slab that holds an
// address, the hash table keeps the addresses of the live heap blocks.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Core/krTypes.h"

struct krMemBlockInfo {
  u32 m_elementSize;
  u32 m_count;
  // Bits 0-53 serial number in the category, 54-57 kind, 58-63 category
  // (63 marks a node on its pool's free list).
  u64 m_word;
  union {
    const char* m_pSourceFile;
    krMemBlockInfo* m_pNextFree;  // a free node's: the next one on the free list
  };
  i32 m_line;
  // Raw bytes of a heap block (a block shrunk in place keeps its storage);
  // the node size for a node.
  u32 m_rawSize;

  static constexpr u64 kSerialMask = (u64(1) << 54) - 1;
  static constexpr u64 kFreeNodeWord = u64(0x3F) << 58;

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
  bool IsFreeNode() const { return (m_word >> 58) == 0x3F; }

  void* User() { return this + 1; }
  static krMemBlockInfo* Of(void* user) { return static_cast<krMemBlockInfo*>(user) - 1; }
};
static_assert(sizeof(krMemBlockInfo) == 32, "a record keeps the block behind it 16-byte aligned");

// Open-addressed table of non-zero 64-bit keys (linear probing, removal by
// backward shift), with one V per key unless V is void. It grows to stay at
// most half full.
template <class V>
class krMemAddressTable {
  static constexpr bool kValues = !std::is_void_v<V>;
  using Value = std::conditional_t<kValues, V, char>;

 public:
  // 2^bits slots (bits 1 to 30); IsValid() is false when they could not be had.
  explicit krMemAddressTable(u32 bits);
  ~krMemAddressTable();
  krMemAddressTable(const krMemAddressTable&) = delete;
  krMemAddressTable& operator=(const krMemAddressTable&) = delete;

  bool IsValid() const { return m_pKeys != nullptr; }
  u32 GetCount() const { return m_count; }
  u32 GetPeakCount() const { return m_peakCount; }
  u32 GetSlotCount() const { return m_mask + 1; }

  // Room for one more key: the table grows when half full. False only when
  // it cannot grow and has a single empty slot left.
  bool Reserve() {
    if (u64(m_count + 1) * 2 <= u64(m_mask) + 1) return true;
    return ReserveSlow();
  }

  // Adds a key that is not in the table yet; Reserve() must have answered true.
  void Insert(u64 key, const Value& value = Value()) {
    u32 i = Home(key);
    while (m_pKeys[i] != 0) i = (i + 1) & m_mask;
    m_pKeys[i] = key;
    if constexpr (kValues) m_pValues[i] = value;
    if (++m_count > m_peakCount) m_peakCount = m_count;
  }

  bool Contains(u64 key) const { return Slot(key) >= 0; }

  // The value kept with a key; null when the key is absent.
  const Value* Find(u64 key) const
    requires kValues
  {
    const i64 i = Slot(key);
    return i >= 0 ? &m_pValues[i] : nullptr;
  }

  // Removes a key; false when it is absent.
  bool Erase(u64 key) {
    const i64 i = Slot(key);
    if (i < 0) return false;
    EraseAt(static_cast<u32>(i));
    return true;
  }

  // Calls f(key) for every key (the table must not change meanwhile).
  template <class F>
  void ForEach(F f) const {
    for (u32 i = 0; i <= m_mask; ++i) {
      if (m_pKeys[i] != 0) f(m_pKeys[i]);
    }
  }

 private:
  // Slabs by unit: keys spread over the table. Heap blocks by address: the
  // 4 KiB page picks a spread place, the address within the page a slot
  // close to it, so a block freed and allocated again at the same address
  // (as the heap likes to do) finds its slot still in cache.
  u32 Home(u64 key) const {
    if constexpr (kValues) {
      return static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    } else {
      const u64 spread = ((key >> 12) * 0x9E3779B97F4A7C15ull) >> m_shift;
      return static_cast<u32>((spread + ((key >> 4) & 0xFF)) & m_mask);
    }
  }
  i64 Slot(u64 key) const {
    for (u32 i = Home(key);; i = (i + 1) & m_mask) {
      const u64 k = m_pKeys[i];
      if (k == 0) return -1;
      if (k == key) return i;
    }
  }
  void EraseAt(u32 hole);
  bool ReserveSlow();
  bool Grow();

  u64* m_pKeys = nullptr;
  Value* m_pValues = nullptr;
  u32 m_mask = 0;
  u32 m_shift = 64;
  u32 m_count = 0;
  u32 m_peakCount = 0;
};

// Addresses of the live heap blocks (the hash table of the manager).
class krMemHashTable : public krMemAddressTable<void> {
 public:
  using krMemAddressTable<void>::krMemAddressTable;
  static u64 KeyOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
  bool Contains(const void* p) const { return krMemAddressTable::Contains(KeyOf(p)); }
  void Insert(const void* p) { krMemAddressTable::Insert(KeyOf(p)); }
  bool Erase(const void* p) { return krMemAddressTable::Erase(KeyOf(p)); }
  // Erase that reports "Cannot remove pBlock from allocator" when the address is absent.
  bool Remove(const void* p);
};

// Where the node slots of a slab lie: what a lookup needs, kept in the page
// map so that finding a record touches no slab head.
struct krMemSlabSlots {
  char* m_pFirst;         // the first slot (its record)
  u64 m_strideInverse;    // 2^64 / stride rounded up: slot index by multiplication
  u64 m_stride;           // record + node size
  const void* m_pSlab;
  void* m_pOwner;  // what the pool belongs to (the manager's category allocator)

  static constexpr u64 kMaxOffset = u64(1) << 31;  // slabs are smaller

  // The record of the node in use whose user address is p; null when p is
  // not such an address. Every record position of a slab is marked free
  // until its node is handed out.
  krMemBlockInfo* LiveRecord(const void* p) const {
    const u64 offset = reinterpret_cast<std::uintptr_t>(p) - sizeof(krMemBlockInfo) -
                       reinterpret_cast<std::uintptr_t>(m_pFirst);
    const u64 index = static_cast<u64>((static_cast<unsigned __int128>(offset) * m_strideInverse) >> 64);
    if (index * m_stride != offset || offset >= kMaxOffset) return nullptr;
    // The record is taken from p itself: the check above stays off the path
    // that the caller's next steps wait for.
    krMemBlockInfo* record = krMemBlockInfo::Of(const_cast<void*>(p));
    return record->IsFreeNode() ? nullptr : record;
  }
};

// Node slabs by the 16 KiB units of address space they cover.
class krMemPageMap : public krMemAddressTable<krMemSlabSlots> {
 public:
  static constexpr u32 kUnitShift = 14;
  static constexpr u64 kUnitBytes = u64(1) << kUnitShift;
  using krMemAddressTable<krMemSlabSlots>::krMemAddressTable;
  const krMemSlabSlots* FindAddress(const void* p) const {
    return Find(reinterpret_cast<std::uintptr_t>(p) >> kUnitShift);
  }
};
