#include "Core/Base/krMemNodeAlloc.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"

namespace {

// Slab head; the slots start this far into the slab (16-byte aligned users).
constexpr u64 kSlabHead = 64;
static_assert(sizeof(krMemSlab) <= kSlabHead, "the slab head fits before the first slot");
constexpr u64 kMaxSlabBytes = u64(1) << 31;

}  // namespace

krMemNodeAlloc::~krMemNodeAlloc() { ReleaseChunks(); }

void krMemNodeAlloc::ReleaseSlab(krMemSlab* slab) {
  if (m_pPages) {
    const u64 first = reinterpret_cast<std::uintptr_t>(slab) >> krMemPageMap::kUnitShift;
    for (u32 u = 0; u < slab->m_units; ++u) m_pPages->Erase(first + u);
  }
  std::free(slab);
}

void krMemNodeAlloc::ReleaseChunks() {
  for (u32 i = 0; i < m_slabCount; ++i) ReleaseSlab(m_ppSlabs[i]);
  std::free(m_ppSlabs);
  m_ppSlabs = nullptr;
  m_slabCount = 0;
  m_chunkCount = 0;
}

void krMemNodeAlloc::Reset(u32 nodeSize, u32 nodesPerRefill) {
  ReleaseChunks();
  m_pFree = nullptr;
  m_totalNodes = 0;
  m_realBytes = 0;
  m_peakRealBytes = 0;
  m_nodeSize = static_cast<u32>((u64(nodeSize) + 15u) & ~u64(15));
  m_largestNode = m_nodeSize ? i64(m_nodeSize) : -1;
  m_nodesPerRefill = nodesPerRefill;
}

krMemBlockInfo* krMemNodeAlloc::LinkSlots(krMemSlab* slab, u32 n, krMemBlockInfo* next) {
  // Nodes in address order; the last one leads to next.
  const u64 stride = slab->m_slots.m_stride;
  char* first = slab->m_slots.m_pFirst + u64(slab->m_used) * stride;
  for (u32 i = 0; i < n; ++i) {
    krMemBlockInfo* record = reinterpret_cast<krMemBlockInfo*>(first + u64(i) * stride);
    record->m_pNextFree = i + 1 < n ? reinterpret_cast<krMemBlockInfo*>(first + u64(i + 1) * stride) : next;
  }
  slab->m_used += n;
  return reinterpret_cast<krMemBlockInfo*>(first);
}

krMemSlab* krMemNodeAlloc::NewSlab(u32 n) {
  const u64 stride = GetNodeStride();
  const u64 bytes = (kSlabHead + u64(n) * stride + krMemPageMap::kUnitBytes - 1) & ~(krMemPageMap::kUnitBytes - 1);
  void* memory = bytes <= kMaxSlabBytes ? std::aligned_alloc(krMemPageMap::kUnitBytes, bytes) : nullptr;
  if (!memory) {
    KR_LOG(krLOG_MEM_ADDRESS, "can't allocate Node size of %llu",
           static_cast<unsigned long long>(u64(n) * m_nodeSize));
    return nullptr;
  }
  const u64 listBytes = u64(m_slabCount + 1) * sizeof(krMemSlab*);
  krMemSlab** list = static_cast<krMemSlab**>(std::realloc(m_ppSlabs, listBytes));
  if (!list) {
    KR_LOG(krLOG_MEM_ADDRESS, "can't reallocate Node management list size = %d", static_cast<int>(listBytes));
    std::free(memory);
    return nullptr;
  }
  m_ppSlabs = list;

  krMemSlab* slab = static_cast<krMemSlab*>(memory);
  slab->m_pPool = this;
  slab->m_slots.m_pFirst = static_cast<char*>(memory) + kSlabHead;
  slab->m_slots.m_stride = stride;
  slab->m_slots.m_strideInverse = ~u64(0) / stride + 1;
  slab->m_slots.m_pSlab = slab;
  slab->m_slots.m_pOwner = m_pOwner;
  slab->m_capacity = static_cast<u32>((bytes - kSlabHead) / stride);
  slab->m_used = 0;
  slab->m_units = static_cast<u32>(bytes / krMemPageMap::kUnitBytes);
  // Every record position, up to a partial slot at the end, reads as free
  // until its node is handed out.
  for (u64 at = kSlabHead; at + sizeof(krMemBlockInfo) <= bytes; at += stride) {
    krMemBlockInfo* record = reinterpret_cast<krMemBlockInfo*>(static_cast<char*>(memory) + at);
    record->Reset();
    record->m_word = krMemBlockInfo::kFreeNodeWord;
  }
  if (m_pPages) {
    const u64 first = reinterpret_cast<std::uintptr_t>(memory) >> krMemPageMap::kUnitShift;
    for (u32 u = 0; u < slab->m_units; ++u) {
      if (!m_pPages->Reserve()) {
        KR_LOG(krLOG_MEM_ADDRESS, "can't reallocate Node management list size = %d",
               static_cast<int>(u64(m_pPages->GetSlotCount()) * 2 * (sizeof(u64) + sizeof(krMemSlabSlots))));
        slab->m_units = u;
        ReleaseSlab(slab);
        return nullptr;
      }
      m_pPages->Insert(first + u, slab->m_slots);
    }
  }
  m_ppSlabs[m_slabCount++] = slab;
  return slab;
}

bool krMemNodeAlloc::Refill(u32 n) {
  if (m_nodeSize == 0 || n == 0) return true;
  // The rest of the last slab is used up before a new slab is made, so no
  // slab keeps unused slots behind a refill that did not fit.
  krMemSlab* last = m_slabCount ? m_ppSlabs[m_slabCount - 1] : nullptr;
  const u32 fromLast = last ? std::min(n, last->m_capacity - last->m_used) : 0;
  krMemSlab* fresh = nullptr;
  if (fromLast < n) {
    fresh = NewSlab(n - fromLast);
    if (!fresh) return false;
  }
  krMemBlockInfo* head = m_pFree;
  if (fresh) head = LinkSlots(fresh, n - fromLast, head);
  if (fromLast) head = LinkSlots(last, fromLast, head);
  m_pFree = head;
  m_totalNodes += n;
  ++m_chunkCount;
  AddRealBytes(static_cast<u32>(u64(n) * m_nodeSize));
  return true;
}

krMemBlockInfo* krMemNodeAlloc::ResizeHeapBlock(krMemBlockInfo* record, u32 newRawSize) {
  void* p = std::realloc(record, sizeof(krMemBlockInfo) + u64(newRawSize));
  if (!p) return nullptr;
  krMemBlockInfo* moved = static_cast<krMemBlockInfo*>(p);
  AddRealBytes(newRawSize - moved->m_rawSize);
  moved->m_rawSize = newRawSize;
  return moved;
}

u32 krMemNodeAlloc::GetFreeNodes() const {
  u32 n = 0;
  for (const krMemBlockInfo* f = m_pFree; f; f = f->m_pNextFree) ++n;
  return n;
}
