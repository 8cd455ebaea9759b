/*
 * Hands out fixed-size slots from slabs, and the slabs' memory from large mapped regions divided
 * into units. A take that finds the current slab exhausted goes through TakeSlow(), which switches
 * to a slab with room or builds one from a run of units. A slab that becomes empty is either kept
 * in reserve or given back, and a region without used units is unmapped unless it is the last. The
 * pool itself holds the free list and bump position of its current slab, so Switch() must move
 * them whenever that slab changes. Each slab's units are also entered in the page map, which has
 * to match the live slabs exactly.
 */
#include "Core/Base/krMemSlabPool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "Core/krLogChannelManager.h"

#ifdef KR_MEM_SLAB_POISON
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The leak checker scans a region as it scans the heap: a block of the C
// heap held only from a block of ours is not lost.
#define KR_MEM_SCAN_REGION(p, n) __lsan_register_root_region((p), (n))
#define KR_MEM_UNSCAN_REGION(p, n) __lsan_unregister_root_region((p), (n))
#define KR_MEM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KR_MEM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KR_MEM_POISON(p, n) ((void)(p), (void)(n))
#define KR_MEM_UNPOISON(p, n) ((void)(p), (void)(n))
#define KR_MEM_SCAN_REGION(p, n) ((void)(p), (void)(n))
#define KR_MEM_UNSCAN_REGION(p, n) ((void)(p), (void)(n))
#endif

#ifdef KR_MEM_SLAB_POISON
// Closes the whole slot first, then opens the part in use: a 40-byte block in a 64-byte slot
// leaves the last 24 bytes trapping.
void krMemExposeSlot(krMemSlotInfo* slot, u32 slotBytes, u32 bytes) {
  KR_MEM_POISON(slot->User(), slotBytes);
  KR_MEM_UNPOISON(slot->User(), bytes < slotBytes ? bytes : slotBytes);
}
#endif

// --- regions --------------------------------------------------------------------

namespace {
constexpr u64 kRegionBytes = u64(krMemRegions::kRegionUnits) << krMemRegions::kUnitShift;
}  // namespace

krMemRegions::~krMemRegions() {
  while (Region* r = m_pRegions) {
    m_pRegions = r->m_pNext;
    UnmapRegion(r);
  }
  m_count = 0;
}

krMemRegions::Region* krMemRegions::MapRegion() {
  Region* r = static_cast<Region*>(std::calloc(1, sizeof(Region)));
  if (!r) return nullptr;
  // Mapped one unit larger, the ends beyond the aligned run given back.
  const u64 mapped = kRegionBytes + kUnitBytes;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::free(r);
    return nullptr;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  // mmap aligns only to pages, while the page map finds a slab by address >> kUnitShift, so a slab
  // must start on a unit boundary. With units of 0x4000, a start of 0x7000 moves up to 0x8000.
  const std::uintptr_t aligned = (start + kUnitBytes - 1) & ~std::uintptr_t(kUnitBytes - 1);
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = start + mapped;
  if (end > aligned + kRegionBytes)
    munmap(reinterpret_cast<void*>(aligned + kRegionBytes), end - aligned - kRegionBytes);
  r->m_pBase = reinterpret_cast<char*>(aligned);
  KR_MEM_SCAN_REGION(r->m_pBase, kRegionBytes);
  return r;
}

void krMemRegions::UnmapRegion(Region* r) {
  KR_MEM_UNSCAN_REGION(r->m_pBase, kRegionBytes);
  KR_MEM_UNPOISON(r->m_pBase, kRegionBytes);
  munmap(r->m_pBase, kRegionBytes);
  std::free(r);
}

// First fit over the bitmap: with units 0 and 1 used, a request for 4 completes its run at u = 5
// and answers first = 2. On failure neither the bitmap nor *first is changed.
bool krMemRegions::TakeRun(Region* r, u32 units, u32* first) {
  // Enough free units may still lie scattered, so passing this test does not promise a run.
  if (kRegionUnits - r->m_usedUnits < units) return false;
  u32 run = 0;
  for (u32 u = 0; u < kRegionUnits; ++u) {
    if (r->m_used[u / 64] & (u64(1) << (u % 64))) {
      run = 0;
      continue;
    }
    if (++run == units) {
      *first = u + 1 - units;
      for (u32 v = *first; v <= u; ++v) r->m_used[v / 64] |= u64(1) << (v % 64);
      r->m_usedUnits += units;
      return true;
    }
  }
  return false;
}

void* krMemRegions::Take(u32 units) {
  if (units == 0 || units > kRegionUnits) return nullptr;
  u32 first = 0;
  for (Region* r = m_pRegions; r; r = r->m_pNext) {
    if (TakeRun(r, units, &first)) return r->m_pBase + (u64(first) << kUnitShift);
  }
  Region* r = MapRegion();
  if (!r) return nullptr;
  r->m_pNext = m_pRegions;
  m_pRegions = r;
  ++m_count;
  // Cannot fail: the new region is empty and units was checked against its size.
  TakeRun(r, units, &first);
  return r->m_pBase + (u64(first) << kUnitShift);
}

void krMemRegions::Give(void* p, u32 units) {
  char* const at = static_cast<char*>(p);
  // Walks the links rather than the regions, so that the region found can be cut out below without
  // a search for its predecessor.
  Region** link = &m_pRegions;
  while (*link && !(at >= (*link)->m_pBase && at < (*link)->m_pBase + kRegionBytes)) link = &(*link)->m_pNext;
  Region* r = *link;
  if (!r) return;
  const u32 first = static_cast<u32>((at - r->m_pBase) >> kUnitShift);
  for (u32 v = first; v < first + units && v < kRegionUnits; ++v) r->m_used[v / 64] &= ~(u64(1) << (v % 64));
  r->m_usedUnits -= units;
  // Poison belongs to the addresses, not to the slab: left in place, it could cover the records of
  // a later slab with another stride.
  KR_MEM_UNPOISON(p, u64(units) << kUnitShift);
  // The last region stays mapped even when empty, which spares a new mapping when the next slab is
  // taken.
  if (r->m_usedUnits == 0 && m_count > 1) {
    *link = r->m_pNext;
    --m_count;
    UnmapRegion(r);
    return;
  }
  // The pages read as zero again when next used.
  madvise(p, u64(units) << kUnitShift, MADV_DONTNEED);
}

void krMemRegions::ReleaseReserve() {
  for (krMemSlabPool* pool = m_pPools; pool && m_reserveUnits; pool = pool->m_pNextPool) pool->ReleaseReserve();
}

void krMemRegions::Enlist(krMemSlabPool* pool) {
  pool->m_pNextPool = m_pPools;
  m_pPools = pool;
}

u32 krMemRegions::GetUsedUnits() const {
  u32 n = 0;
  for (const Region* r = m_pRegions; r; r = r->m_pNext) n += r->m_usedUnits;
  return n;
}

// --- slab pools -----------------------------------------------------------------

krMemSlabPool::~krMemSlabPool() {
  // Only the slab heads are deleted here; the slots' memory belongs to the regions, which unmap
  // it.
  while (krMemSlab* slab = m_pAll) {
    m_pAll = slab->m_pAllNext;
    delete slab;
  }
}

void krMemSlabPool::Setup(u32 slotBytes, krMemRegions* regions, krMemPageMap* pages) {
  m_slotBytes = slotBytes;
  m_stride = slotBytes + static_cast<u32>(sizeof(krMemSlotInfo));
  m_pRegions = regions;
  m_pPages = pages;
  if (regions) regions->Enlist(this);
  // The smallest slab of 4, 8 or 16 units that leaves at most 1/64 of it unused.
  for (m_units = 4; m_units < 16; m_units *= 2) {
    const u64 room = u64(m_units) << krMemRegions::kUnitShift;
    if ((room % m_stride) * 64 <= room) break;
  }
  // With 16 KiB units and 4096-byte slots the stride is 4112: 4 units would leave 3856 bytes
  // unused and 8 units 3600, both above 1/64, so the slab gets 16 units and 63 slots.
  m_capacity = static_cast<u32>((u64(m_units) << krMemRegions::kUnitShift) / m_stride);
}

// Puts the slab at the head of the room list, so the slab listed last is the next one TakeSlow()
// picks.
void krMemSlabPool::List(krMemSlab* slab) {
  slab->m_pRoomPrev = nullptr;
  slab->m_pRoomNext = m_pRoom;
  if (m_pRoom) m_pRoom->m_pRoomPrev = slab;
  m_pRoom = slab;
  slab->m_listed = 1;
}

void krMemSlabPool::Unlist(krMemSlab* slab) {
  if (slab->m_pRoomPrev) {
    slab->m_pRoomPrev->m_pRoomNext = slab->m_pRoomNext;
  } else {
    m_pRoom = slab->m_pRoomNext;
  }
  if (slab->m_pRoomNext) slab->m_pRoomNext->m_pRoomPrev = slab->m_pRoomPrev;
  slab->m_pRoomPrev = slab->m_pRoomNext = nullptr;
  slab->m_listed = 0;
}

// Builds a slab in steps that can each fail, undoing the earlier ones. The result is on the list
// of all slabs but not on the room list: the caller makes it current at once.
krMemSlab* krMemSlabPool::NewSlab() {
  if (!m_pRegions || m_capacity == 0) return nullptr;
  void* memory = m_pRegions->Take(m_units);
  if (!memory) {
    KR_LOG(krLOG_MEM_ADDRESS, "can't allocate Node size of %llu",
           static_cast<unsigned long long>(u64(m_capacity) * m_slotBytes));
    return nullptr;
  }
  krMemSlab* slab = new (std::nothrow) krMemSlab{};
  if (!slab) {
    m_pRegions->Give(memory, m_units);
    return nullptr;
  }
  slab->m_pBase = static_cast<char*>(memory);
  slab->m_capacity = m_capacity;
  slab->m_units = static_cast<u16>(m_units);
  // The slots read as free (zero records) until handed out; only their
  // blocks are closed to the address sanitizer.
  for (u32 i = 0; i < m_capacity; ++i) {
    KR_MEM_POISON(slab->FirstSlot() + u64(i) * m_stride + sizeof(krMemSlotInfo), m_slotBytes);
  }
  if (m_pPages) {
    krMemSlabSlots slots;
    slots.m_pFirst = slab->FirstSlot();
    slots.m_stride = m_stride;
    // Equals 2^64 / stride rounded up without needing 65 bits. For stride 48, offset 96 gives
    // index 2 and matches, while offset 100 also gives index 2 but 2 * 48 differs from it, so
    // LiveRecord() rejects the address.
    slots.m_strideInverse = ~u64(0) / m_stride + 1;
    slots.m_pSlab = slab;
    slots.m_pOwner = this;
    const u64 first = reinterpret_cast<std::uintptr_t>(memory) >> krMemRegions::kUnitShift;
    for (u32 u = 0; u < m_units; ++u) {
      // One Reserve() covers one key, so it is repeated for each unit.
      if (!m_pPages->Reserve()) {
        KR_LOG(krLOG_MEM_ADDRESS, "can't reallocate Node management list size = %d",
               static_cast<int>(u64(m_pPages->GetSlotCount()) * 2 * (sizeof(u64) + sizeof(krMemSlabSlots))));
        // Units entered before the failure must go, or lookups would still find the deleted slab.
        for (u32 v = 0; v < u; ++v) m_pPages->Erase(first + v);
        m_pRegions->Give(memory, m_units);
        delete slab;
        return nullptr;
      }
      m_pPages->Insert(first + u, slots);
    }
  }
  slab->m_pAllNext = m_pAll;
  if (m_pAll) m_pAll->m_pAllPrev = slab;
  m_pAll = slab;
  ++m_slabCount;
  return slab;
}

// Takes the slab out of its lists, the reserve and the page map before its memory goes, since a
// lookup through a stale entry would read records there. m_pCurrent is not touched, so the slab
// must not be the current one.
void krMemSlabPool::ReleaseSlab(krMemSlab* slab) {
  if (slab->m_listed) Unlist(slab);
  if (slab->m_kept) Unkeep(slab);
  if (slab->m_pAllPrev) {
    slab->m_pAllPrev->m_pAllNext = slab->m_pAllNext;
  } else {
    m_pAll = slab->m_pAllNext;
  }
  if (slab->m_pAllNext) slab->m_pAllNext->m_pAllPrev = slab->m_pAllPrev;
  --m_slabCount;
  if (m_pPages) {
    const u64 first = reinterpret_cast<std::uintptr_t>(slab->m_pBase) >> krMemRegions::kUnitShift;
    for (u32 u = 0; u < slab->m_units; ++u) m_pPages->Erase(first + u);
  }
  m_pRegions->Give(slab->m_pBase, slab->m_units);
  delete slab;
}

// Requires the old slab to be exhausted: it is written down as full without a count, so slots
// still free in it would be lost.
void krMemSlabPool::Switch(krMemSlab* next) {
  if (krMemSlab* full = m_pCurrent) {
    full->m_pFree = nullptr;
    full->m_bumped = full->m_capacity;
    full->m_live = full->m_capacity;
  }
  if (next->m_listed) Unlist(next);
  if (next->m_kept) Unkeep(next);
  m_pCurrent = next;
  m_pFree = next->m_pFree;
  next->m_pFree = nullptr;
  // Starts behind the slots already handed out once, at the first slot for a new slab. It has to
  // be read before m_bumped is overwritten below.
  m_pBump = next->FirstSlot() + u64(next->m_bumped) * m_stride;
  m_pBumpEnd = next->FirstSlot() + u64(next->m_capacity) * m_stride;
  next->m_bumped = next->m_capacity;  // the pool keeps the bump position now
}

krMemSlotInfo* krMemSlabPool::TakeSlow() {
  // The current slab is full (or there is none): the next one with room
  // takes its place, else a new one.
  krMemSlab* next = m_pRoom;
  if (!next) {
    next = NewSlab();
    if (!next) return nullptr;
  }
  Switch(next);
  // The slab just switched to has a free or an untouched slot, so this call does not come back
  // here.
  return Take();
}

void krMemSlabPool::GiveSlow(krMemSlab* slab) {
  // Units are reserved only for an empty slab; when the reserve refuses them, the slab is
  // released.
  if (slab->m_live == 0 && !m_pRegions->Reserve(slab->m_units)) {
    ReleaseSlab(slab);
    return;
  }
  if (slab->m_live == 0) {
    slab->m_kept = 1;
    ++m_keptCount;
  }
  // Listing a slab twice would corrupt the links.
  if (!slab->m_listed) List(slab);
}

// Undoes the Reserve() of GiveSlow(), so it may run only once for a kept slab; callers test m_kept
// first.
void krMemSlabPool::Unkeep(krMemSlab* slab) {
  slab->m_kept = 0;
  --m_keptCount;
  m_pRegions->Unreserve(slab->m_units);
}

void krMemSlabPool::ReleaseReserve() {
  // The room list is enough to search: GiveSlow() lists every slab it keeps, and a slab leaving
  // the list is unkept too.
  for (krMemSlab* slab = m_pRoom; slab && m_keptCount;) {
    // Read first, because ReleaseSlab() deletes the slab.
    krMemSlab* next = slab->m_pRoomNext;
    if (slab->m_kept) ReleaseSlab(slab);
    slab = next;
  }
}
