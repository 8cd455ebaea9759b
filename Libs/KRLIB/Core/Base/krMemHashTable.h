// Address hash table of the memory manager: one record per live block,
// chained in power-of-two buckets indexed by the address bits above 16.
#pragma once

#include <cstdint>

#include "Core/krTypes.h"

// The record of one live block.
struct krMemBlockInfo {
  u32 m_elementSize;
  u32 m_count;
  void* m_pUser;
  // Bits 0-53 serial number in the category, 54-57 kind, 58-63 category.
  u64 m_word;
  const char* m_pSourceFile;
  i32 m_line;
  // Raw bytes the block holds; a block shrunk in place keeps its storage.
  u32 m_rawSize;
  krMemBlockInfo* m_pNext;

  static constexpr u64 kSerialMask = (u64(1) << 54) - 1;

  void Reset() {
    m_elementSize = 0;
    m_count = 0;
    m_pUser = nullptr;
    m_word = 0;
    m_pSourceFile = "??";
    m_line = 0;
    m_rawSize = 0;
    m_pNext = nullptr;
  }
  void SetWord(u64 serial, i32 kind, i32 category) {
    m_word = (serial & kSerialMask) | (u64(kind & 0xF) << 54) | (u64(category & 0x3F) << 58);
  }
  u64 GetSerial() const { return m_word & kSerialMask; }
  i32 GetKind() const { return static_cast<i32>((m_word >> 54) & 0xF); }
  i32 GetCategory() const { return static_cast<i32>(m_word >> 58); }
};

class krMemHashTable {
 public:
  // 2^bits buckets; IsValid() is false when the buckets could not be had.
  explicit krMemHashTable(u32 bits);
  ~krMemHashTable();
  krMemHashTable(const krMemHashTable&) = delete;
  krMemHashTable& operator=(const krMemHashTable&) = delete;

  bool IsValid() const { return m_ppBuckets != nullptr; }
  u32 GetCount() const { return m_count; }
  u32 GetBucketCount() const { return m_bucketCount; }

  u32 BucketOf(const void* p) const {
    return static_cast<u32>((reinterpret_cast<std::uintptr_t>(p) >> 4) & (m_bucketCount - 1));
  }

  void Insert(krMemBlockInfo* record) {
    krMemBlockInfo*& head = m_ppBuckets[BucketOf(record->m_pUser)];
    record->m_pNext = head;
    head = record;
    ++m_count;
  }

  krMemBlockInfo* Find(const void* p) const {
    for (krMemBlockInfo* r = m_ppBuckets[BucketOf(p)]; r; r = r->m_pNext) {
      if (r->m_pUser == p) return r;
    }
    return nullptr;
  }

  // Finds the record of an address and unlinks it; null when there is none.
  krMemBlockInfo* Extract(const void* p) {
    krMemBlockInfo** link = &m_ppBuckets[BucketOf(p)];
    for (krMemBlockInfo* r = *link; r; link = &r->m_pNext, r = r->m_pNext) {
      if (r->m_pUser == p) {
        *link = r->m_pNext;
        r->m_pNext = nullptr;
        --m_count;
        return r;
      }
    }
    return nullptr;
  }

  // Unlinks a record; reports and changes nothing when it is not in its bucket.
  bool Remove(krMemBlockInfo* record);

  // Calls f(record) for every record (the table must not change meanwhile).
  template <class F>
  void ForEach(F f) const {
    for (u32 b = 0; b < m_bucketCount; ++b) {
      for (krMemBlockInfo* r = m_ppBuckets[b]; r; r = r->m_pNext) f(r);
    }
  }

 private:
  u32 m_count = 0;
  krMemBlockInfo** m_ppBuckets = nullptr;
  u32 m_bucketCount = 0;
};
