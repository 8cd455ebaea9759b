// One memory category: its name, counters and node pool.
#pragma once

#include "Core/Base/krMemHashTable.h"
#include "Core/Base/krMemNodeAlloc.h"
#include "Core/krMem.h"

class krMemAllocator {
 public:
  explicit krMemAllocator(i32 category) : m_category(category) {}
  krMemAllocator(const krMemAllocator&) = delete;
  krMemAllocator& operator=(const krMemAllocator&) = delete;

  // Raw storage of a block: size x count + 2 guards, rounded up to 16.
  // False when it does not fit in 32 bits.
  static bool RawSize(u64 bytes, u32* out) {
    u64 raw = (bytes + 2 * u64(krMEM_GUARD) + 15) & ~u64(15);
    if (raw > 0xFFFFFFFFu) return false;
    *out = static_cast<u32>(raw);
    return true;
  }

  // Fills the record and takes the block from the pool; counts it on success.
  // Answers the user pointer, or null when no memory could be had.
  void* Alloc(krMemBlockInfo* record, u32 elementSize, u32 count, i32 kind, const char* sourceFile, i32 line,
              u32 rawSize) {
    u64 allocations = m_stats.GetAllocations();
    record->m_elementSize = elementSize;
    record->m_count = count;
    record->m_pSourceFile = sourceFile;
    record->m_line = line;
    record->m_rawSize = rawSize;
    record->SetWord(allocations, kind, m_category);
    char* raw = static_cast<char*>(m_pool.Alloc(rawSize));
    if (!raw) return nullptr;
    record->m_pUser = raw + krMEM_GUARD;
    m_stats.CountAllocation(elementSize * count, m_pool.GetNodeSize(), m_pool.GetChunkCount(),
                            m_pool.GetTotalNodes());
    return record->m_pUser;
  }

  void Free(krMemBlockInfo* record) {
    u32 bytes = record->m_elementSize * record->m_count;
    m_stats.m_bytes -= bytes;
    --m_stats.m_liveBlocks;
    m_pool.Free(static_cast<char*>(record->m_pUser) - krMEM_GUARD, record->m_rawSize);
  }

  // Gives the block at least newRawSize raw bytes; null on failure (the
  // record is then unchanged).
  void* Resize(krMemBlockInfo* record, u32 newRawSize) {
    char* raw = static_cast<char*>(
        m_pool.Realloc(static_cast<char*>(record->m_pUser) - krMEM_GUARD, record->m_rawSize, newRawSize));
    if (!raw) return nullptr;
    if (newRawSize > record->m_rawSize) record->m_rawSize = newRawSize;
    return raw + krMEM_GUARD;
  }

  void Setup(const char* name, u32 initialNodes, u32 nodesPerRefill, u32 nodeSize) {
    if (name) m_pName = name;
    m_pool.Reset(nodeSize, nodesPerRefill);
    if (initialNodes) m_pool.Refill(initialNodes);
  }

  i32 GetCategory() const { return m_category; }
  const char* GetName() const { return m_pName; }
  void SetName(const char* name) { m_pName = name; }
  krMemStats& GetStats() { return m_stats; }
  const krMemStats& GetStats() const { return m_stats; }
  krMemNodeAlloc& GetPool() { return m_pool; }
  const krMemNodeAlloc& GetPool() const { return m_pool; }

 private:
  i32 m_category;
  krMemStats m_stats;
  const char* m_pName = "NoName";
  krMemNodeAlloc m_pool;
};
