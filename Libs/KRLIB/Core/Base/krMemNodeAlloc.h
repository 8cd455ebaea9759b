// Fixed-size node pool: nodes are made in chunks and kept on a free list;
// requests larger than a node go to the heap directly.
//
// Each node slot is the block's 32-byte record followed by the node, so a
// block's record sits right before it wherever it lives; the free list is
// linked through the records. The chunk of a refill is carved from a slab:
// a 16 KiB-aligned run of whole 16 KiB units that the manager's page map
// knows, so an address is recognised as a node of this pool without a table
// entry per block. The counters (chunks, nodes, real bytes) count the refills
// and their node bytes; the records are the manager's "(InfoBlock)" figures.
#pragma once

#include <cstdlib>

#include "Core/Base/krMemHashTable.h"
#include "Core/krTypes.h"

class krMemNodeAlloc;

// Head of a slab, in its first 64 bytes; node slots follow.
struct krMemSlab {
  krMemNodeAlloc* m_pPool;
  krMemSlabSlots m_slots;
  u32 m_capacity;  // slots the slab holds
  u32 m_used;      // slots made into nodes so far
  u32 m_units;     // 16 KiB units covered
};

class krMemNodeAlloc {
 public:
  krMemNodeAlloc() = default;  // 64-byte nodes, 128 per refill, no chunk
  ~krMemNodeAlloc();
  krMemNodeAlloc(const krMemNodeAlloc&) = delete;
  krMemNodeAlloc& operator=(const krMemNodeAlloc&) = delete;

  // The page map where the slabs are entered (none for a pool of its own).
  // owner: kept with every slab, for who finds a node through the page map.
  void SetPageMap(krMemPageMap* pages, void* owner) {
    m_pPages = pages;
    m_pOwner = owner;
  }

  // Empties the pool (its slabs go back to the heap) and sets the node size
  // (rounded up to 16; 0 means no pool) and the refill count.
  void Reset(u32 nodeSize, u32 nodesPerRefill);
  // Makes n more nodes; false (with a report) when they could not be made.
  bool Refill(u32 n);

  // True when a block of this raw size lives on the heap rather than in a node.
  bool IsHeapBlock(u32 rawSize) const { return i64(rawSize) > m_largestNode; }

  // The record slot of a free node taken off the free list (refilled when
  // empty); null when no node could be made.
  krMemBlockInfo* TakeNode() {
    if (!m_pFree && (!Refill(m_nodesPerRefill) || !m_pFree)) return nullptr;
    krMemBlockInfo* record = m_pFree;
    m_pFree = record->m_pNextFree;
    return record;
  }

  // Puts a node back at the head of the free list (linked through the records).
  void GiveNode(krMemBlockInfo* record) {
    record->m_word = krMemBlockInfo::kFreeNodeWord;
    record->m_pNextFree = m_pFree;
    m_pFree = record;
  }

  // A heap block of rawSize bytes behind its record; null when the heap has none.
  krMemBlockInfo* TakeHeapBlock(u32 rawSize) {
    void* p = std::malloc(sizeof(krMemBlockInfo) + u64(rawSize));
    if (!p) return nullptr;
    AddRealBytes(rawSize);
    return static_cast<krMemBlockInfo*>(p);
  }

  void GiveHeapBlock(krMemBlockInfo* record) {
    m_realBytes -= record->m_rawSize;
    std::free(record);
  }

  // A block of rawSize bytes counted here as a heap block but kept in a node
  // of a shared size-class pool; null when that pool has no node.
  krMemBlockInfo* TakeClassBlock(krMemNodeAlloc& sizeClass, u32 rawSize) {
    krMemBlockInfo* record = sizeClass.TakeNode();
    if (record) AddRealBytes(rawSize);
    return record;
  }

  void GiveClassBlock(krMemNodeAlloc& sizeClass, krMemBlockInfo* record) {
    m_realBytes -= record->m_rawSize;
    sizeClass.GiveNode(record);
  }

  // Grows a heap block to newRawSize bytes; null on failure (the block then
  // stays as it was).
  krMemBlockInfo* ResizeHeapBlock(krMemBlockInfo* record, u32 newRawSize);

  u32 GetChunkCount() const { return m_chunkCount; }
  u32 GetTotalNodes() const { return m_totalNodes; }
  u32 GetNodeSize() const { return m_nodeSize; }
  u32 GetNodeStride() const { return m_nodeSize + sizeof(krMemBlockInfo); }
  u32 GetNodesPerRefill() const { return m_nodesPerRefill; }
  u32 GetRealBytes() const { return m_realBytes; }
  u32 GetPeakRealBytes() const { return m_peakRealBytes; }
  u32 GetFreeNodes() const;

 private:
  void AddRealBytes(u32 bytes) {
    m_realBytes += bytes;
    if (m_realBytes > m_peakRealBytes) m_peakRealBytes = m_realBytes;
  }
  // Links the next n unused slots of a slab as free nodes before next; answers the first.
  krMemBlockInfo* LinkSlots(krMemSlab* slab, u32 n, krMemBlockInfo* next);
  krMemSlab* NewSlab(u32 n);
  void ReleaseSlab(krMemSlab* slab);
  void ReleaseChunks();

  krMemSlab** m_ppSlabs = nullptr;
  u32 m_slabCount = 0;
  u32 m_chunkCount = 0;
  krMemBlockInfo* m_pFree = nullptr;
  u32 m_totalNodes = 0;
  u32 m_nodeSize = 64;
  i64 m_largestNode = 64;  // the node size; -1 without a pool
  u32 m_nodesPerRefill = 128;
  u32 m_realBytes = 0;
  u32 m_peakRealBytes = 0;
  krMemPageMap* m_pPages = nullptr;
  void* m_pOwner = nullptr;
};
