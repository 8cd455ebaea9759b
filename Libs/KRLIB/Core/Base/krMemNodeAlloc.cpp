#include "Core/Base/krMemNodeAlloc.h"

#include <cstring>

#include "Core/krLogChannelManager.h"

krMemNodeAlloc::~krMemNodeAlloc() { ReleaseChunks(); }

void krMemNodeAlloc::ReleaseChunks() {
  for (u32 i = 0; i < m_chunkCount; ++i) std::free(m_ppChunks[i]);
  std::free(m_ppChunks);
  m_ppChunks = nullptr;
  m_chunkCount = 0;
}

void krMemNodeAlloc::Reset(u32 nodeSize, u32 nodesPerRefill) {
  ReleaseChunks();
  m_pFree = nullptr;
  m_totalNodes = 0;
  m_realBytes = 0;
  m_peakRealBytes = 0;
  m_nodeSize = (nodeSize + 15u) & ~15u;
  m_nodesPerRefill = nodesPerRefill;
}

bool krMemNodeAlloc::Refill(u32 n) {
  if (m_nodeSize == 0 || n == 0) return true;
  u64 bytes = u64(n) * m_nodeSize;
  char* chunk = bytes <= 0xFFFFFFFFu ? static_cast<char*>(std::malloc(bytes)) : nullptr;
  if (!chunk) {
    KR_LOG(krLOG_MEM_ADDRESS, "can't allocate Node size of %llu", static_cast<unsigned long long>(bytes));
    return false;
  }
  AddRealBytes(static_cast<u32>(bytes));
  // Nodes in address order; the last one leads to the old free list.
  for (u32 i = 0; i + 1 < n; ++i) {
    reinterpret_cast<FreeNode*>(chunk + u64(i) * m_nodeSize)->next =
        reinterpret_cast<FreeNode*>(chunk + u64(i + 1) * m_nodeSize);
  }
  reinterpret_cast<FreeNode*>(chunk + u64(n - 1) * m_nodeSize)->next = m_pFree;
  m_pFree = reinterpret_cast<FreeNode*>(chunk);
  m_totalNodes += n;

  u64 listBytes = u64(m_chunkCount + 1) * sizeof(void*);
  void** list = static_cast<void**>(std::realloc(m_ppChunks, listBytes));
  if (!list) {
    KR_LOG(krLOG_MEM_ADDRESS, "can't reallocate Node management list size = %d", static_cast<int>(listBytes));
    return true;  // the nodes stay on the free list
  }
  m_ppChunks = list;
  m_ppChunks[m_chunkCount++] = chunk;
  return true;
}

void* krMemNodeAlloc::Realloc(void* raw, u32 oldRawSize, u32 newRawSize) {
  if (oldRawSize >= newRawSize) return raw;
  if (IsHeapBlock(oldRawSize)) {
    void* p = std::realloc(raw, newRawSize);
    if (p) AddRealBytes(newRawSize - oldRawSize);
    return p;
  }
  if (newRawSize <= m_nodeSize) return raw;
  void* p = HeapAlloc(newRawSize);
  if (!p) return nullptr;
  std::memcpy(p, raw, oldRawSize);
  Free(raw, oldRawSize);
  return p;
}

u32 krMemNodeAlloc::GetFreeNodes() const {
  u32 n = 0;
  for (const FreeNode* f = m_pFree; f; f = f->next) ++n;
  return n;
}
