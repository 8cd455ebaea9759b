/*
 * Keeps a pool's node figures, which count nodes without holding storage for them, and resizes
 * heap blocks through realloc.
 */
#include "Core/Base/krMemNodeAlloc.h"

void krMemNodeAlloc::Reset(u32 nodeSize, u32 nodesPerRefill) {
  m_chunkCount = 0;
  m_freeNodes = 0;
  m_totalNodes = 0;
  m_realBytes = 0;
  m_peakRealBytes = 0;
  m_nodeSize = static_cast<u32>((u64(nodeSize) + 15u) & ~u64(15));
  // With -1 even a raw size of 0 counts as a heap block.
  m_largestNode = m_nodeSize ? i64(m_nodeSize) : -1;
  m_nodesPerRefill = nodesPerRefill;
}

void krMemNodeAlloc::Refill(u32 n) {
  if (m_nodeSize == 0 || n == 0) return;
  m_freeNodes += n;
  m_totalNodes += n;
  ++m_chunkCount;
  AddRealBytes(static_cast<u32>(u64(n) * m_nodeSize));
}

krMemBlockInfo* krMemNodeAlloc::ResizeHeapBlock(krMemBlockInfo* record, u32 newRawSize) {
  void* p = std::realloc(record, sizeof(krMemBlockInfo) + u64(newRawSize));
  if (!p) return nullptr;
  krMemBlockInfo* moved = static_cast<krMemBlockInfo*>(p);
  // realloc has carried the record along with the block; only its size is stale.
  moved->m_rawSize = newRawSize;
  return moved;
}
