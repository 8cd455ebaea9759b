// Fixed-size node pool: nodes are made in chunks from the process heap and
// kept on a free list; requests larger than a node go to the heap directly.
#pragma once

#include <cstdlib>

#include "Core/krTypes.h"

class krMemNodeAlloc {
 public:
  krMemNodeAlloc() = default;  // 64-byte nodes, 128 per refill, no chunk
  ~krMemNodeAlloc();
  krMemNodeAlloc(const krMemNodeAlloc&) = delete;
  krMemNodeAlloc& operator=(const krMemNodeAlloc&) = delete;

  // Empties the pool (its chunks go back to the heap) and sets the node
  // size (rounded up to 16; 0 means no pool) and the refill count.
  void Reset(u32 nodeSize, u32 nodesPerRefill);
  // Makes n more nodes; false when the chunk could not be had.
  bool Refill(u32 n);

  // True when a block of this raw size lives on the heap rather than in a node.
  bool IsHeapBlock(u32 rawSize) const { return m_nodeSize == 0 || rawSize > m_nodeSize; }

  void* Alloc(u32 rawSize) {
    if (IsHeapBlock(rawSize)) return HeapAlloc(rawSize);
    if (!m_pFree && (!Refill(m_nodesPerRefill) || !m_pFree)) return nullptr;
    FreeNode* node = m_pFree;
    m_pFree = node->next;
    return node;
  }

  void Free(void* raw, u32 rawSize) {
    if (IsHeapBlock(rawSize)) {
      std::free(raw);
      m_realBytes -= rawSize;
      return;
    }
    FreeNode* node = static_cast<FreeNode*>(raw);
    node->next = m_pFree;
    m_pFree = node;
  }

  // Resizes a block; null on failure (the old block then stays as it was).
  void* Realloc(void* raw, u32 oldRawSize, u32 newRawSize);

  u32 GetChunkCount() const { return m_chunkCount; }
  u32 GetTotalNodes() const { return m_totalNodes; }
  u32 GetNodeSize() const { return m_nodeSize; }
  u32 GetNodesPerRefill() const { return m_nodesPerRefill; }
  u32 GetRealBytes() const { return m_realBytes; }
  u32 GetPeakRealBytes() const { return m_peakRealBytes; }
  u32 GetFreeNodes() const;

 private:
  struct FreeNode {
    FreeNode* next;
  };

  void* HeapAlloc(u32 rawSize) {
    void* p = std::malloc(rawSize ? rawSize : 1);
    if (p) AddRealBytes(rawSize);
    return p;
  }
  void AddRealBytes(u32 bytes) {
    m_realBytes += bytes;
    if (m_realBytes > m_peakRealBytes) m_peakRealBytes = m_realBytes;
  }
  void ReleaseChunks();

  void** m_ppChunks = nullptr;
  u32 m_chunkCount = 0;
  FreeNode* m_pFree = nullptr;
  u32 m_totalNodes = 0;
  u32 m_nodeSize = 64;
  u32 m_nodesPerRefill = 128;
  u32 m_realBytes = 0;
  u32 m_peakRealBytes = 0;
};
