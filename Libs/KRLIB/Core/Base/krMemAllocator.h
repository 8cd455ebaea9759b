// One memory category: its name, counters and node pool.
#pragma once

#include <cstring>

#include "Core/Base/krMemHashTable.h"
#include "Core/Base/krMemNodeAlloc.h"
#include "Core/krMem.h"

// Where a block lives: a node of its category's pool, a node of a shared
// size-class pool (a block too big for its pool, or of a category without
// one, counted as a heap block), or the C heap.
enum krMemPlace : u8 { krMEM_IN_NODE, krMEM_IN_CLASS, krMEM_IN_HEAP };

class krMemAllocator {
 public:
  krMemAllocator(i32 category, krMemPageMap* pages) : m_category(category) { m_pool.SetPageMap(pages, this); }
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

  // A new block of rawSize bytes in the given place (sizeClass: the shared
  // pool of a krMEM_IN_CLASS block). Answers its filled record, counted; null
  // when no memory could be had.
  __attribute__((always_inline)) krMemBlockInfo* Alloc(u32 elementSize, u32 count, i32 kind, const char* sourceFile,
                                                       i32 line, u32 rawSize, krMemPlace place,
                                                       krMemNodeAlloc* sizeClass) {
    krMemBlockInfo* record = Take(rawSize, place, sizeClass);
    if (!record) return nullptr;
    record->m_elementSize = elementSize;
    record->m_count = count;
    record->SetWord(m_stats.GetAllocations(), kind, m_category);
    record->m_pSourceFile = sourceFile;
    record->m_line = line;
    record->m_rawSize = place == krMEM_IN_NODE ? m_pool.GetNodeSize() : rawSize;
    m_stats.CountAllocation(elementSize * count, m_pool.GetNodeSize());
    return record;
  }

  __attribute__((always_inline)) void Free(krMemBlockInfo* record, krMemPlace place, krMemNodeAlloc* sizeClass) {
    m_stats.m_bytes -= record->m_elementSize * record->m_count;
    --m_stats.m_liveBlocks;
    Give(record, place, sizeClass);
  }

  // Storage for a block, uncounted: a node, a size-class node or a heap block.
  __attribute__((always_inline)) krMemBlockInfo* Take(u32 rawSize, krMemPlace place, krMemNodeAlloc* sizeClass) {
    if (place == krMEM_IN_NODE) return m_pool.TakeNode();
    if (place == krMEM_IN_CLASS) return m_pool.TakeClassBlock(*sizeClass, rawSize);
    return m_pool.TakeHeapBlock(rawSize);
  }

  __attribute__((always_inline)) void Give(krMemBlockInfo* record, krMemPlace place, krMemNodeAlloc* sizeClass) {
    if (place == krMEM_IN_NODE) {
      m_pool.GiveNode(record);
    } else if (place == krMEM_IN_CLASS) {
      m_pool.GiveClassBlock(*sizeClass, record);
    } else {
      m_pool.GiveHeapBlock(record);
    }
  }

  // Grows a heap block in place or by the heap's own move; null on failure
  // (the block is then unchanged).
  krMemBlockInfo* ResizeHeapBlock(krMemBlockInfo* record, u32 newRawSize) {
    return m_pool.ResizeHeapBlock(record, newRawSize);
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
  // The counters with the pool's figures and the average miss size brought
  // up to date (the allocation paths leave them to the readers).
  const krMemStats& GetStats() const {
    m_stats.m_refills = m_pool.GetChunkCount();
    m_stats.m_poolNodes = m_pool.GetTotalNodes();
    m_stats.m_averageMissSize =
        m_stats.m_misses ? static_cast<f32>(m_stats.m_missedBytes) / static_cast<f32>(m_stats.m_misses) : 0.f;
    return m_stats;
  }
  krMemNodeAlloc& GetPool() { return m_pool; }
  const krMemNodeAlloc& GetPool() const { return m_pool; }

 private:
  i32 m_category;
  mutable krMemStats m_stats;
  const char* m_pName = "NoName";
  krMemNodeAlloc m_pool;
};
