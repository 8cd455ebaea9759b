// Slabs of equal slots for the blocks of one size class, carved from regions
// of address space that the manager maps itself.
//
// A region is 4 MiB of address space aligned to the page map's 16 KiB unit;
// a slab takes a run of whole units of a region, so it wastes no alignment
// padding, and its pages become resident only as its slots are first used.
// Each slot is a 16-byte record followed by the block; the slots fill the
// slab from its first byte. A slab keeps its own
// free list and count of blocks in use. A slab left empty stays with its
// pool, in a reserve shared by every pool and bounded by the regions, and
// serves the next slab the pool needs: allocations that swing across a slab
// boundary neither hand pages to the system nor fault them in again. The
// reserve goes back when the manager asks (at idle, or when a slab cannot
// be had), as does a slab emptied while the reserve is full: its run to its
// region, its pages to the system; a region left empty is unmapped, except
// the last one.
#pragma once

#include "Core/Base/krMemHashTable.h"
#include "Core/krTypes.h"

#if defined(__SANITIZE_ADDRESS__)
#define KR_MEM_SLAB_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_MEM_SLAB_POISON 1
#endif
#endif

class krMemSlabPool;

// What a pool knows of one of its slabs. Kept apart from the slab, with
// those of the other slabs: giving a block back touches no further page.
struct krMemSlab {
  char* m_pBase;  // the first slot
  // Slots given back, to be handed out again first; the pool keeps this
  // list, and the bump position, of its current slab itself.
  krMemSlotInfo* m_pFree;
  krMemSlab* m_pRoomPrev;  // among the pool's other slabs with room
  krMemSlab* m_pRoomNext;
  krMemSlab* m_pAllPrev;  // among all slabs of the pool
  krMemSlab* m_pAllNext;
  u32 m_capacity;  // slots the slab holds
  u32 m_bumped;    // slots handed out at least once (the first ones)
  u32 m_live;      // slots in use (the current slab's: not kept)
  u16 m_units;     // 16 KiB units covered
  u16 m_listed;    // on the pool's list of slabs with room
  u16 m_kept;      // empty, in the reserve

  char* FirstSlot() const { return m_pBase; }
};

class krMemRegions {
 public:
  static constexpr u32 kUnitShift = krMemPageMap::kUnitShift;
  static constexpr u64 kUnitBytes = krMemPageMap::kUnitBytes;
  static constexpr u32 kRegionUnits = 256;  // 4 MiB

  krMemRegions() = default;
  ~krMemRegions();  // unmaps every region, with the slabs still in them
  krMemRegions(const krMemRegions&) = delete;
  krMemRegions& operator=(const krMemRegions&) = delete;

  // A run of units (1 to kRegionUnits) of zeroed memory; null when no region
  // has room and no new one could be mapped.
  void* Take(u32 units);
  // Gives a run back: its pages go to the system, an empty region is
  // unmapped unless it is the last one.
  void Give(void* p, u32 units);

  u32 GetRegionCount() const { return m_count; }
  // Units taken, in all regions.
  u32 GetUsedUnits() const;

  // The reserve of emptied slabs, counted here for every pool: at most
  // kReserveUnits units (32 MiB) unless set otherwise.
  static constexpr u32 kReserveUnits = 2048;
  // Whether a slab of so many units may join the reserve (counted if so).
  bool Reserve(u32 units) {
    if (m_reserveUnits + units > m_reserveLimit) return false;
    m_reserveUnits += units;
    return true;
  }
  void Unreserve(u32 units) { m_reserveUnits -= units; }
  u32 GetReserveUnits() const { return m_reserveUnits; }
  // Every pool set up on these regions gives its reserve back.
  void ReleaseReserve();
  // A pool set up on these regions (it stays until the regions end).
  void Enlist(krMemSlabPool* pool);
  // The bound of the reserve from now on (0: every emptied slab goes back
  // at once).
  void SetReserveLimit(u32 units) { m_reserveLimit = units; }

 private:
  struct Region {
    char* m_pBase;
    u64 m_used[kRegionUnits / 64];
    u32 m_usedUnits;
    Region* m_pNext;
  };
  static bool TakeRun(Region* r, u32 units, u32* first);
  Region* MapRegion();
  static void UnmapRegion(Region* r);

  Region* m_pRegions = nullptr;
  u32 m_count = 0;
  u32 m_reserveUnits = 0;
  u32 m_reserveLimit = kReserveUnits;
  krMemSlabPool* m_pPools = nullptr;
};

class krMemSlabPool {
  friend class krMemRegions;

 public:
  krMemSlabPool() = default;
  ~krMemSlabPool();  // the slabs' memory stays with the regions
  krMemSlabPool(const krMemSlabPool&) = delete;
  krMemSlabPool& operator=(const krMemSlabPool&) = delete;

  // Slots of slotBytes (a multiple of 16, at most 64 KiB); slabs come from
  // regions and are entered in pages.
  void Setup(u32 slotBytes, krMemRegions* regions, krMemPageMap* pages);

  // The record of a free slot, now in use (its record still to be set);
  // null when no slab could be made.
  krMemSlotInfo* Take() {
    if (krMemSlotInfo* slot = m_pFree) {
      m_pFree = slot->m_pNextFree;
      return slot;
    }
    if (m_pBump < m_pBumpEnd) {
      krMemSlotInfo* slot = reinterpret_cast<krMemSlotInfo*>(m_pBump);
      m_pBump += m_stride;
      return slot;
    }
    return TakeSlow();
  }

  // Gives a slot of one of this pool's slabs back.
  void Give(krMemSlab* slab, krMemSlotInfo* slot) {
    slot->m_word = 0;
    if (slab == m_pCurrent) {
      slot->m_pNextFree = m_pFree;
      m_pFree = slot;
      return;
    }
    slot->m_pNextFree = slab->m_pFree;
    slab->m_pFree = slot;
    --slab->m_live;
    if (!m_pFree && m_pBump == m_pBumpEnd) {
      // The current slab is full: this one takes its place, so the slot
      // just given back, still in cache, serves next.
      Switch(slab);
    } else if (slab->m_live == 0 || !slab->m_listed) {
      GiveSlow(slab);
    }
  }

  // Gives the pool's slabs kept empty back to their regions.
  void ReleaseReserve();

  u32 GetSlotBytes() const { return m_slotBytes; }
  u32 GetStride() const { return m_stride; }
  // Slabs of the pool, those in the reserve included.
  u32 GetSlabCount() const { return m_slabCount; }
  u32 GetKeptCount() const { return m_keptCount; }
  u32 GetSlotsPerSlab() const { return m_capacity; }

 private:
  krMemSlotInfo* TakeSlow();
  void GiveSlow(krMemSlab* slab);
  // Makes a slab with room the current one, in place of a full one.
  void Switch(krMemSlab* next);
  krMemSlab* NewSlab();
  void ReleaseSlab(krMemSlab* slab);
  // Takes a slab out of the reserve.
  void Unkeep(krMemSlab* slab);
  void List(krMemSlab* slab);
  void Unlist(krMemSlab* slab);

  // The current slab, where slots are taken from: its free list, and the
  // run of its slots never handed out yet.
  krMemSlab* m_pCurrent = nullptr;
  krMemSlotInfo* m_pFree = nullptr;
  char* m_pBump = nullptr;
  char* m_pBumpEnd = nullptr;
  krMemSlab* m_pRoom = nullptr;  // the other slabs with a free slot
  krMemSlab* m_pAll = nullptr;
  u32 m_slotBytes = 0;
  u32 m_stride = 0;
  u32 m_units = 0;
  u32 m_capacity = 0;
  u32 m_slabCount = 0;
  u32 m_keptCount = 0;
  krMemSlabPool* m_pNextPool = nullptr;  // among the regions' pools
  krMemRegions* m_pRegions = nullptr;
  krMemPageMap* m_pPages = nullptr;
};

// The address sanitizer learns which bytes of a slot a block may use (none
// for a free slot); nothing in other builds.
#ifdef KR_MEM_SLAB_POISON
void krMemExposeSlot(krMemSlotInfo* slot, u32 slotBytes, u32 bytes);
#else
inline void krMemExposeSlot(krMemSlotInfo*, u32, u32) {}
#endif
