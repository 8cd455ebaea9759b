// One memory category: its name, counters and node pool.
#pragma once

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

  // A block of rawSize raw bytes starts or stops taking room in the
  // category: a node of its pool, or as a heap block. Answers true for a
  // heap block.
  bool TakeRoom(u32 rawSize) {
    if (!m_pool.IsHeapBlock(rawSize)) {
      m_pool.TakeNode();
      return false;
    }
    m_pool.AddRealBytes(rawSize);
    return true;
  }
  bool GiveRoom(u32 rawSize) {
    if (!m_pool.IsHeapBlock(rawSize)) {
      m_pool.GiveNode();
      return false;
    }
    m_pool.SubtractRealBytes(rawSize);
    return true;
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
