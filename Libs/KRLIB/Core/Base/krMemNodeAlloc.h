// Fixed-size node pool of a memory category: its figures.
//
// A category's pool decides which blocks count as its nodes (those not larger
// than the node size) and keeps the figures of a pool of such nodes: nodes
// are made in refills of a set count, a block takes a node and gives it back,
// an empty pool is refilled, and the real bytes are the node bytes of the
// refills and the raw bytes of the blocks too large for a node. The blocks
// themselves are kept in the manager's size-class slabs and on the C heap,
// fitted to their own size, so a small block does not hold a whole node's
// storage; the pool's counts stay those of its nodes.
#pragma once

#include <cstdlib>

#include "Core/Base/krMemHashTable.h"
#include "Core/krTypes.h"

class krMemNodeAlloc {
 public:
  krMemNodeAlloc() = default;  // 64-byte nodes, 128 per refill, no chunk
  krMemNodeAlloc(const krMemNodeAlloc&) = delete;
  krMemNodeAlloc& operator=(const krMemNodeAlloc&) = delete;

  // Empties the pool and sets the node size (rounded up to 16; 0 means no
  // pool) and the refill count.
  void Reset(u32 nodeSize, u32 nodesPerRefill);
  // Makes n more nodes.
  void Refill(u32 n);

  // True when a block of this raw size counts as a heap block rather than a node.
  bool IsHeapBlock(u32 rawSize) const { return i64(rawSize) > m_largestNode; }

  // A node taken (the pool refilled when it has none left) and given back.
  void TakeNode() {
    if (m_freeNodes == 0) Refill(m_nodesPerRefill ? m_nodesPerRefill : 1);
    --m_freeNodes;
  }
  void GiveNode() { ++m_freeNodes; }

  // Raw bytes of a heap block come and go.
  void AddRealBytes(u32 bytes) {
    m_realBytes += bytes;
    if (m_realBytes > m_peakRealBytes) m_peakRealBytes = m_realBytes;
  }
  void SubtractRealBytes(u32 bytes) { m_realBytes -= bytes; }

  // A heap block of rawSize bytes behind its record; null when the heap has none.
  static krMemBlockInfo* TakeHeapBlock(u32 rawSize) {
    return static_cast<krMemBlockInfo*>(std::malloc(sizeof(krMemBlockInfo) + u64(rawSize)));
  }
  static void GiveHeapBlock(krMemBlockInfo* record) { std::free(record); }
  // Grows a heap block to newRawSize bytes; null on failure (the block then
  // stays as it was).
  static krMemBlockInfo* ResizeHeapBlock(krMemBlockInfo* record, u32 newRawSize);

  u32 GetChunkCount() const { return m_chunkCount; }
  u32 GetTotalNodes() const { return m_totalNodes; }
  u32 GetNodeSize() const { return m_nodeSize; }
  u32 GetNodesPerRefill() const { return m_nodesPerRefill; }
  u32 GetRealBytes() const { return m_realBytes; }
  u32 GetPeakRealBytes() const { return m_peakRealBytes; }
  u32 GetFreeNodes() const { return m_freeNodes; }

 private:
  u32 m_chunkCount = 0;
  u32 m_freeNodes = 0;
  u32 m_totalNodes = 0;
  u32 m_nodeSize = 64;
  i64 m_largestNode = 64;  // the node size; -1 without a pool
  u32 m_nodesPerRefill = 128;
  u32 m_realBytes = 0;
  u32 m_peakRealBytes = 0;
};
