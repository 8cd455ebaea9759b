/*
 * Hands out counted memory blocks by category and tracks them until they are freed. Small blocks
 * sit in slots of slab pools, one pool for each size class; the rest are heap blocks with their
 * own record and an entry in the hash table. Freeing and resizing look an address up in the page
 * map first and in the hash table after that, then adjust the figures of the block's category,
 * which the report prints. The free functions use the process's manager or, when there is none,
 * plain heap blocks whose element counts are kept in a separate table.
 */
#include "Core/krMem.h"

#include <sys/single_threaded.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Core/Base/krMemAllocator.h"
#include "Core/Base/krMemHashTable.h"
#include "Core/Base/krMemNodeAlloc.h"
#include "Core/Base/krMemSlabPool.h"
#include "Core/krCriticalSection.h"
#include "Core/krDebugTextSink.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMemReserve.h"
#include "Win32/plWin32Kernel.h"

namespace {

// Set by the first manager that builds fully and cleared by its destructor; the free functions
// read it anew on each call.
krMem* g_pMem = nullptr;

constexpr u32 kRecordSize = sizeof(krMemBlockInfo);
constexpr u32 kDefaultHashBits = 16;
// The page map starts with room for 256 units of 16 KiB (it grows).
constexpr u32 kPageMapBits = 9;

struct CategorySetup {
  i32 category;
  const char* name;
  u32 initialNodes;
  u32 nodesPerRefill;
  u32 nodeSize;
};

const CategorySetup kOwnCategories[] = {
    {krMEMCAT_DEFAULT, "Default", 64, 64, 96},
    {krMEMCAT_STRINGS, "Strings", 64, 16, 64},
    {krMEMCAT_UNICODE, "UNICODE Str", 64, 16, 48},
    {krMEMCAT_TREE, "Tree", 64, 16, 32},
    {krMEMCAT_INI, "Ini", 64, 16, 64},
    {krMEMCAT_STL, "STL", 64, 64, 64},
    {krMEMCAT_SCRIPT, "Script", 64, 64, 128},
};

// The manager's lock around one call. While the process has a single thread
// the lock is not touched: no other thread can start before the call
// returns, since the call starts none.
class MemLockGuard {
 public:
  // The choice is kept in m_pLock, so the destructor unlocks exactly when the constructor locked,
  // even if the process's thread state has changed in between.
  explicit MemLockGuard(krCriticalSection& lock) : m_pLock(__libc_single_threaded ? nullptr : &lock) {
    if (m_pLock) m_pLock->Lock();
  }
  ~MemLockGuard() {
    if (m_pLock) m_pLock->Unlock();
  }
  MemLockGuard(const MemLockGuard&) = delete;
  MemLockGuard& operator=(const MemLockGuard&) = delete;

 private:
  krCriticalSection* m_pLock;
};

// Size classes of the blocks kept in slabs: 16 to 256 bytes in steps of 16,
// to 512 in steps of 32, to 1 KiB in steps of 64, to 2 KiB in steps of 128,
// to 4 KiB in steps of 256 (a block wastes at most an eighth of its slot
// from 256 bytes on).
constexpr u32 kLargestSlot = 4096;
// 16 classes up to 256 bytes, then 8 for each of the four doublings: 48 in all.
constexpr u32 kSlabClassCount = 16 + 8 + 8 + 8 + 8;

// The index counts from 0: 15 gives 256, 16 gives 288, 24 gives 576 and 47 gives 4096.
constexpr u32 SlabClassBytes(u32 index) {
  if (index < 16) return (index + 1) * 16;
  if (index < 24) return 256 + (index - 15) * 32;
  if (index < 32) return 512 + (index - 23) * 64;
  if (index < 40) return 1024 + (index - 31) * 128;
  return 2048 + (index - 39) * 256;
}

// Class of every raw size by its 16-byte steps (0 to 256).
struct SlabClassTable {
  // 257 entries, built at compile time, so finding a class is one load.
  u8 index[kLargestSlot / 16 + 1];
  constexpr SlabClassTable() : index() {
    // The class only moves forward, as both sizes rise. Step 17 is 272 bytes, too much for class
    // 15 (256), so it gets class 16 (288).
    u32 c = 0;
    for (u32 step = 0; step <= kLargestSlot / 16; ++step) {
      while (SlabClassBytes(c) < step * 16) ++c;
      index[step] = static_cast<u8>(c);
    }
  }
};
constexpr SlabClassTable kSlabClasses;
// Ties the class count to the formula: if they disagreed, the table could hold an index past the
// end of m_pSlabPools.
static_assert(SlabClassBytes(kSlabClassCount - 1) == kLargestSlot, "the last class holds the largest slot");

// Blocks kept in a slot: up to the largest slot, with sizes and counts that
// the slot record holds.
bool FitsSlot(u32 elementSize, u32 count, u32 raw) {
  // The OR of two numbers is at least as large as either, so one comparison covers both.
  return raw <= kLargestSlot && (elementSize | count) <= krMemSlotInfo::kLargest;
}

const char* Safe(const char* text) { return text ? text : ""; }

unsigned long long AddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Failure reports, kept out of the allocation paths.
__attribute__((cold, noinline)) void ReportNoRecord(const char* sourceFile, i32 line) {
  KR_LOG(krLOG_MEM_ADDRESS, "%s(%d) : can't get a memory block", Safe(sourceFile), line);
}

__attribute__((cold, noinline)) void ReportBadCategory(i32 category, const char* sourceFile, i32 line) {
  KR_LOG(krLOG_MEM_ADDRESS, "%s(%d) : memory category %d out of range (0 to %d)", Safe(sourceFile), line, category,
         krMEM_CATEGORY_COUNT - 1);
}

__attribute__((cold, noinline)) void ReportNotFound(const void* p, const char* sourceFile, i32 line) {
  KR_LOG(krLOG_MEM_ADDRESS, "%s(%d) : Address %llX not found in hash table", Safe(sourceFile), line, AddressOf(p));
}

__attribute__((cold, noinline)) void ReportOutOfMemory(bool resize, u64 bytes, const char* sourceFile, i32 line) {
  // Worked out in 64 bits, so a request beyond 4 GiB is reported at its full size.
  const unsigned long long need = (bytes + 2 * u64(krMEM_GUARD) + 15) & ~u64(15);
  if (resize) {
    KR_LOG(krLOG_MEM_OUT_OF_MEMORY, "%s(%d) : Request for reallocation failed. Out of memory (need %llu)",
           Safe(sourceFile), line, need);
  } else {
    KR_LOG(krLOG_MEM_OUT_OF_MEMORY, "%s(%d) : Request for allocation failed. Out of memory (need %llu)",
           Safe(sourceFile), line, need);
  }
}

// Blocks handed out while no manager exists: untracked heap blocks that
// remember their element count.
struct HeapBlocks {
  // Held for every use of counts and for the free or realloc that goes with it.
  std::mutex lock;
  std::unordered_map<void*, u32> counts;
};

HeapBlocks& UntrackedBlocks() {
  static HeapBlocks* blocks = new HeapBlocks;  // outlives every static destructor
  return *blocks;
}

// Set with the first untracked block and never cleared. While it is false, the lookups below
// answer without taking the lock.
std::atomic<bool> g_anyUntracked{false};

void* UntrackedAlloc(u32 elementSize, u32 count) {
  // A 64-bit product shows an overflow: 65536 elements of 65536 bytes come to 4294967296, one more
  // than the limit, and give null.
  u64 bytes = u64(elementSize) * count;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  // An empty request still takes one byte, so null always means failure.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  HeapBlocks& h = UntrackedBlocks();
  std::lock_guard<std::mutex> guard(h.lock);
  h.counts[p] = count;
  g_anyUntracked = true;
  return p;
}

bool UntrackedFree(void* p) {
  if (!g_anyUntracked.load(std::memory_order_relaxed)) return false;
  HeapBlocks& h = UntrackedBlocks();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.counts.find(p);
  // An address that is not in the table never reaches std::free; the caller decides what to do
  // with it.
  if (it == h.counts.end()) return false;
  // The entry and the memory go under one lock: malloc may give the address out again at once, and
  // the new owner's entry must not be the one erased.
  h.counts.erase(it);
  std::free(p);
  return true;
}

// Answers true when p is an untracked block; *out is then the resized block (null on failure).
bool UntrackedRealloc(void* p, u32 newElementSize, void** out) {
  if (!g_anyUntracked.load(std::memory_order_relaxed)) return false;
  HeapBlocks& h = UntrackedBlocks();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.counts.find(p);
  if (it == h.counts.end()) return false;
  // The element count stays and the element size changes: 10 elements resized to 8 bytes each make
  // a block of 80 bytes.
  u32 count = it->second;
  u64 bytes = u64(newElementSize) * count;
  void* q = bytes <= 0xFFFFFFFFu ? std::realloc(p, bytes ? bytes : 1) : nullptr;
  *out = q;
  // On failure the old block is still valid, so its entry stays. On success the erase comes first,
  // because q may be the same address as p.
  if (q) {
    h.counts.erase(it);
    h.counts[q] = count;
  }
  return true;
}

bool UntrackedCount(const void* p, u32* out) {
  if (!g_anyUntracked.load(std::memory_order_relaxed)) return false;
  HeapBlocks& h = UntrackedBlocks();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.counts.find(const_cast<void*>(p));
  if (it == h.counts.end()) return false;
  *out = it->second;
  return true;
}

// Bounded append to a row buffer of krMEM_ROW_SIZE characters.
void Append(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes after the text already in out, so the caller must set out[0] to 0 before the first piece.
// What does not fit is cut and the row stays terminated.
void Append(char* out, const char* format, ...) {
  std::size_t used = 0;
  while (used < krMEM_ROW_SIZE && out[used]) ++used;
  if (used + 1 >= krMEM_ROW_SIZE) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out + used, krMEM_ROW_SIZE - used, format, args);
  va_end(args);
}

// Made as a temporary in an argument list: the text lives until the whole call has returned, which
// is long enough for printing.
struct Grouped {
  explicit Grouped(i64 value) { FormatGroupedNumber(text, static_cast<i32>(value)); }
  char text[16];
};

bool FormatUsageRow(char* out, const char* name, const krMemStats& stats, u32 real, u32 peak, u64* allocationsTotal,
                    u32* bytesTotal, u32* realTotal, u32* peakTotal) {
  // A category holding no bytes now gets no row and adds nothing to the totals, even if it had
  // allocations or a peak earlier.
  if (stats.m_bytes == 0) return false;
  u64 allocations = stats.GetAllocations();
  out[0] = 0;
  Append(out, "| %-16s | %10s | ", Safe(name), Grouped(stats.m_bytes).text);
  Append(out, "%10s | ", Grouped(static_cast<u32>(allocations)).text);
  Append(out, "%10s | ", Grouped(real).text);
  Append(out, "%10s |\n", Grouped(peak).text);
  if (allocationsTotal) *allocationsTotal += allocations;
  if (bytesTotal) *bytesTotal += stats.m_bytes;
  if (realTotal) *realTotal += real;
  if (peakTotal) *peakTotal += peak;
  return true;
}

bool FormatHitsRow(char* out, const char* name, const krMemStats& stats) {
  // Goes by hits and not by bytes in use, so a category whose blocks were all freed can still show
  // here.
  if (stats.m_hits == 0) return false;
  out[0] = 0;
  Append(out, "| %-16s | %9s | ", Safe(name), Grouped(stats.m_poolNodes).text);
  const i64 values[] = {stats.m_refills, stats.m_hits,     stats.m_hitsHalf, stats.m_hitsQuarter,
                        stats.m_misses,  stats.m_misses15, stats.m_misses20};
  for (i64 v : values) Append(out, "%9s | ", Grouped(v).text);
  Append(out, "%9s |\n", Grouped(static_cast<i32>(stats.m_averageMissSize)).text);
  return true;
}

// Filler for the table rules; the precision in each format cuts it to the width of its column.
const char* const kUnder16 = "________________";
const char* const kUnder14 = "______________";

}  // namespace

// The buffer must hold 16 characters. 1234567 gives "1.234.567"; millions are not split further,
// so 2147483647 gives "2147.483.647". Negative values take the first branch and are not grouped.
void FormatGroupedNumber(char* buffer, i32 value) {
  if (value < 1000) {
    std::snprintf(buffer, 16, "%d", value);
  } else if (value < 1000000) {
    std::snprintf(buffer, 16, "%d.%03d", value / 1000, value % 1000);
  } else {
    std::snprintf(buffer, 16, "%d.%03d.%03d", value / 1000000, (value / 1000) % 1000, value % 1000);
  }
}

// --- construction -------------------------------------------------------------

krMem::krMem(const u32* hashBits) {
  // Nearly every block is made and freed by the thread that builds the
  // manager: the lock is biased to it.
  m_pLock = new krCriticalSection(krCriticalSection::krCS_BIASED);
  m_ready = Build(hashBits);
  // A manager that failed to build is never installed, so the free functions keep to the untracked
  // blocks.
  if (m_ready && !g_pMem) g_pMem = this;
}

// Stops at the first part that cannot be made and answers false. What was made so far stays in the
// members for the destructor to delete.
bool krMem::Build(const u32* hashBits) {
  m_pPageMap = new (std::nothrow) krMemPageMap(kPageMapBits);
  if (!m_pPageMap || !m_pPageMap->IsValid()) {
    KR_LOG(krLOG_MEM_ADDRESS, "Memory manager : can't create the node page map");
    return false;
  }
  for (i32 i = 0; i < krMEM_CATEGORY_COUNT; ++i) {
    // The allocator's place in the array is its category, which lets the later calls index it
    // directly after the range check.
    m_pAllocators[i] = new (std::nothrow) krMemAllocator(i);
    if (!m_pAllocators[i]) {
      KR_LOG(krLOG_MEM_ADDRESS, "Memory manager : can't create the allocator of category %d", i);
      return false;
    }
  }
  m_pRegions = new (std::nothrow) krMemRegions;
  m_pSlabPools = new (std::nothrow) krMemSlabPool[kSlabClassCount];
  if (!m_pRegions || !m_pSlabPools) {
    KR_LOG(krLOG_MEM_ADDRESS, "Memory manager : can't create the size-class pools");
    return false;
  }
  // The pool index is the class index, so kSlabClasses leads straight to the pool. The pools share
  // one set of regions and one page map.
  for (u32 i = 0; i < kSlabClassCount; ++i) m_pSlabPools[i].Setup(SlabClassBytes(i), m_pRegions, m_pPageMap);
  const u32 bits = hashBits ? *hashBits : kDefaultHashBits;
  m_pHashTable = new (std::nothrow) krMemHashTable(bits);
  if (!m_pHashTable || !m_pHashTable->IsValid()) {
    KR_LOG(krLOG_MEM_ADDRESS, "Memory manager : can't create the hash table of 2^%u entries", bits);
    return false;
  }
  // A set-up whose nodes cannot be made reports it; the pool refills later.
  for (const CategorySetup& s : kOwnCategories) {
    // Categories outside the table keep what their constructor gave them until SetupCategory is
    // called.
    m_pAllocators[s.category]->Setup(s.name, s.initialNodes, s.nodesPerRefill, s.nodeSize);
  }
  return true;
}

krMem::~krMem() {
  if (m_ready) {
    // Runs first, while the allocators and their figures still exist. The result is true when no
    // category has a live block left.
    bool ok = Report(nullptr);
    if (ok) {
      OutputDebugStringA("***********************\n");
      OutputDebugStringA("* MEMORY : OK         *\n");
      OutputDebugStringA("***********************\n");
    } else {
      OutputDebugStringA("!!!!!!!!!!!!!!!!!!!!!!!\n");
      OutputDebugStringA("! MEMORY : ERROR      !\n");
      OutputDebugStringA("!!!!!!!!!!!!!!!!!!!!!!!\n");
    }
  }
  // Live blocks in slots go with their regions; those on the heap go here.
  if (m_pHashTable && m_pHashTable->IsValid()) {
    // The table is the only list of the live heap blocks, so this must come before it is deleted.
    m_pHashTable->ForEach([](void* p) { std::free(krMemBlockInfo::Of(p)); });
  }
  for (krMemAllocator*& a : m_pAllocators) {
    delete a;
    a = nullptr;
  }
  // The pools were given pointers to the regions and the page map, so they go before both.
  delete[] m_pSlabPools;
  delete m_pRegions;  // with the live blocks in their slabs
  delete m_pHashTable;
  delete m_pPageMap;
  // From here on the free functions take the path without a manager, where a block of this one is
  // no longer known and freeing it does nothing.
  if (g_pMem == this) g_pMem = nullptr;
  delete m_pLock;
}

krMem* krMem::Instance() { return g_pMem; }

const krMemAllocator* krMem::GetAllocator(i32 category) const {
  if (!IsCategory(category)) return nullptr;
  return m_pAllocators[category];
}

const krMemStats* krMem::GetCategoryStats(i32 category) const {
  const krMemAllocator* a = GetAllocator(category);
  return a ? &a->GetStats() : nullptr;
}

const char* krMem::GetCategoryName(i32 category) const {
  const krMemAllocator* a = GetAllocator(category);
  return a ? a->GetName() : nullptr;
}

// --- block records -------------------------------------------------------------

krMemStats krMem::GetBlockStats() const {
  // Adds up the categories to describe the block records as if they were a category of their own:
  // one record for each live block, so 10 live blocks count as 10 times kRecordSize bytes.
  krMemStats s;
  u64 allocations = 0;
  for (const krMemAllocator* a : m_pAllocators) {
    if (!a) continue;
    const krMemStats& c = a->GetStats();
    allocations += c.GetAllocations();
    s.m_liveBlocks += c.m_liveBlocks;
    s.m_refills += a->GetPool().GetChunkCount();
    s.m_poolNodes += a->GetPool().GetTotalNodes();
  }
  // The 64-bit sum is stored in two halves, low word first.
  s.m_allocationsLow = static_cast<u32>(allocations);
  s.m_allocationsHigh = static_cast<u32>(allocations >> 32);
  s.m_bytes = static_cast<u32>(s.m_liveBlocks) * kRecordSize;
  // Each allocation counts as a hit here, which is what gives the records their row in the second
  // table.
  s.m_hits = static_cast<i32>(allocations);
  return s;
}

u32 krMem::GetRecordRealBytes() const {
  // Every pool node and every heap block stands for one record. The peak version below differs
  // only in starting from the highest number of heap blocks.
  u32 slots = m_heapBlocks;
  for (const krMemAllocator* a : m_pAllocators) slots += a ? a->GetPool().GetTotalNodes() : 0;
  return slots * kRecordSize;
}

u32 krMem::GetRecordPeakRealBytes() const {
  u32 slots = m_heapBlocksPeak;
  for (const krMemAllocator* a : m_pAllocators) slots += a ? a->GetPool().GetTotalNodes() : 0;
  return slots * kRecordSize;
}

const krMemSlabPool* krMem::GetSlabPool(u32 rawSize) const {
  if (!m_ready || rawSize > kLargestSlot) return nullptr;
  // Any size may be asked for, so it is rounded up first: 100 gives step 7, which is class 6 with
  // 112 bytes.
  return &m_pSlabPools[kSlabClasses.index[(rawSize + 15) / 16]];
}

inline bool krMem::Find(const void* p, Block* out) const {
  if (!m_ready) return false;
  // An address inside a slab is settled here: without a live slot the answer is false and the hash
  // table is not asked.
  if (const krMemSlabSlots* slots = m_pPageMap->FindAddress(p)) {
    out->slot = slots->LiveRecord(p);
    out->slab = static_cast<krMemSlab*>(slots->m_pSlab);
    out->pool = static_cast<krMemSlabPool*>(slots->m_pOwner);
    return out->slot != nullptr;
  }
  if (!m_pHashTable->Contains(p)) return false;
  // On success either slot or heap is set, and the callers tell the two kinds of block apart by
  // testing slot.
  out->heap = krMemBlockInfo::Of(const_cast<void*>(p));
  return true;
}

// --- allocation ------------------------------------------------------------------

inline void krMem::TakeRoom(krMemAllocator* a, u32 raw) {
  // The heap block count moves only when the allocator answers true. GiveRoom has to get the same
  // raw size later for the two to balance.
  if (a->TakeRoom(raw) && ++m_heapBlocks > m_heapBlocksPeak) m_heapBlocksPeak = m_heapBlocks;
}

inline void krMem::GiveRoom(krMemAllocator* a, u32 raw) {
  if (a->GiveRoom(raw)) --m_heapBlocks;
}

inline void* krMem::Place(u32 elementSize, u32 count, u32 raw, i32 kind, i32 category, u64 serial,
                          const char* sourceFile, i32 line) {
  // Finds storage and fills in its record but leaves the category figures alone; those are the
  // caller's work, since Realloc moves a block without a new allocation.
  if (FitsSlot(elementSize, count, raw)) {
    krMemSlabPool& pool = m_pSlabPools[kSlabClasses.index[raw / 16]];
    krMemSlotInfo* slot = pool.Take();
    if (!slot) {
      // No slab to be had: the other pools' reserve goes back first.
      m_pRegions->ReleaseReserve();
      // One more try after the reserve went back; a second failure is the caller's to report.
      slot = pool.Take();
      if (!slot) return nullptr;
    }
    slot->Set(elementSize, count, kind, category, sourceFile, line);
    krMemExposeSlot(slot, pool.GetSlotBytes(), elementSize * count);
    return slot->User();
  }
  // A heap block needs its entry in the table.
  if (!m_pHashTable->Reserve()) return nullptr;
  // Room for the table entry was secured above, before the block is taken, so that the insertion
  // below has a place waiting.
  krMemBlockInfo* record = krMemNodeAlloc::TakeHeapBlock(raw);
  if (!record) return nullptr;
  record->m_elementSize = elementSize;
  record->m_count = count;
  record->SetWord(serial, kind, category);
  record->m_pSourceFile = sourceFile;
  record->m_line = line;
  record->m_rawSize = raw;
  m_pHashTable->Insert(record->User());
  return record->User();
}

// Gives back the storage only; the caller adjusts the figures. Whatever is still needed from the
// record must be read before this.
inline void krMem::Unplace(const Block& b) {
  if (b.slot) {
    krMemExposeSlot(b.slot, b.pool->GetSlotBytes(), 0);
    b.pool->Give(b.slab, b.slot);
    return;
  }
  // The entry goes while the record can still be read, since its address comes from the record.
  m_pHashTable->Erase(b.heap->User());
  krMemNodeAlloc::GiveHeapBlock(b.heap);
}

// The rest of Alloc: blocks for the heap, failures.
void* krMem::AllocOther(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line) {
  // Reached for a bad category, an unbuilt manager, a large block or an empty pool, so the
  // conditions are tested again one at a time to pick the right report. The category comes first,
  // as it indexes m_pAllocators below.
  if (!IsCategory(category)) {
    ReportBadCategory(category, sourceFile, line);
    return nullptr;
  }
  const u64 bytes = u64(elementSize) * count;
  if (!m_ready) {
    ReportNoRecord(sourceFile, line);
    return nullptr;
  }
  u32 raw = 0;
  if (!krMemAllocator::RawSize(bytes, &raw)) {
    ReportOutOfMemory(false, bytes, sourceFile, line);
    return nullptr;
  }
  krMemAllocator* a = m_pAllocators[category];
  krMemStats& stats = a->GetStats();
  // The serial is the category's number of allocations before this one. It goes into heap records;
  // a slot record is filled without it.
  void* p = Place(elementSize, count, raw, kind, category, stats.GetAllocations(), sourceFile, line);
  if (!p) {
    ReportOutOfMemory(false, bytes, sourceFile, line);
    return nullptr;
  }
  // The figures change only once the block exists, so a failed request leaves them as they were.
  TakeRoom(a, raw);
  stats.CountAllocation(static_cast<u32>(bytes), a->GetPool().GetNodeSize());
  AddCurrentBytes(static_cast<u32>(bytes));
  return p;
}

// A block that fits a slot, taken straight from its pool; anything else
// goes the long way.
__attribute__((always_inline)) inline void* krMem::AllocHeld(u32 elementSize, u32 count, i32 category, i32 kind,
                                                             const char* sourceFile, i32 line) {
  // In 64 bits, because 65536 times 65536 would wrap to 0 in 32 bits and pass for a small block.
  const u64 bytes = u64(elementSize) * count;
  if (__builtin_expect(
          !IsCategory(category) || !m_ready || bytes > kLargestSlot || (elementSize | count) > krMemSlotInfo::kLargest,
          0)) {
    return AllocOther(elementSize, count, category, kind, sourceFile, line);
  }
  const u32 raw = (static_cast<u32>(bytes) + 2 * krMEM_GUARD + 15) & ~15u;
  krMemSlabPool& pool = m_pSlabPools[kSlabClasses.index[raw / 16]];
  krMemSlotInfo* slot = pool.Take();
  // An empty pool is not a failure yet: AllocOther goes through Place, which releases the reserve
  // and tries again.
  if (__builtin_expect(!slot, 0)) return AllocOther(elementSize, count, category, kind, sourceFile, line);
  slot->Set(elementSize, count, kind, category, sourceFile, line);
  krMemExposeSlot(slot, pool.GetSlotBytes(), static_cast<u32>(bytes));
  krMemAllocator* a = m_pAllocators[category];
  TakeRoom(a, raw);
  a->GetStats().CountAllocation(static_cast<u32>(bytes), a->GetPool().GetNodeSize());
  AddCurrentBytes(static_cast<u32>(bytes));
  return slot->User();
}

// The rest of Free: heap blocks, blocks of no manager, foreign addresses.
void krMem::FreeOther(void* p, const char* sourceFile, i32 line) {
  // The record is read only after one of the two erasures has found p in the table; before that, p
  // could be any address.
  if (m_ready && (m_pHashTable->EraseInLastRegion(p) || m_pHashTable->Erase(p))) {
    krMemBlockInfo* record = krMemBlockInfo::Of(p);
    // The category comes from the block's own record, so the figures return to where the
    // allocation was counted.
    krMemAllocator* a = m_pAllocators[record->GetCategory()];
    const u32 bytes = record->m_elementSize * record->m_count;
    GiveRoom(a, record->m_rawSize);
    krMemStats& stats = a->GetStats();
    stats.m_bytes -= bytes;
    --stats.m_liveBlocks;
    m_currentBytes -= bytes;
    // Last, since the record goes with the block.
    krMemNodeAlloc::GiveHeapBlock(record);
    return;
  }
  // A block handed out before this manager existed can still be freed through it.
  if (UntrackedFree(p)) return;
  // An unknown address, or one already freed, is reported and nothing is released.
  ReportNotFound(p, sourceFile, line);
}

// The kind passed in is not used.
__attribute__((always_inline)) inline void krMem::FreeHeld(void* p, i32, const char* sourceFile, i32 line) {
  if (__builtin_expect(m_ready, 1)) {
    if (const krMemSlabSlots* slots = m_pPageMap->FindAddress(p)) {
      if (krMemSlotInfo* slot = slots->LiveRecord(p)) {
        krMemAllocator* a = m_pAllocators[slot->GetCategory()];
        // Category and size are read before the slot goes back, as the pool may then reuse its
        // record.
        const u32 bytes = slot->GetBytes();
        // The same rounding as in AllocHeld, so the room given back is the room that was taken.
        GiveRoom(a, (bytes + 2 * krMEM_GUARD + 15) & ~15u);
        krMemStats& stats = a->GetStats();
        stats.m_bytes -= bytes;
        --stats.m_liveBlocks;
        m_currentBytes -= bytes;
        krMemSlabPool* pool = static_cast<krMemSlabPool*>(slots->m_pOwner);
        krMemExposeSlot(slot, pool->GetSlotBytes(), 0);
        pool->Give(static_cast<krMemSlab*>(slots->m_pSlab), slot);
        return;
      }
      // An address inside a slab that is no live block: foreign.
    }
  }
  FreeOther(p, sourceFile, line);
}

// While the process has a single thread, Alloc and Free go straight to their
// work (MemLockGuard would not touch the lock either). Otherwise the lock's
// way in is inlined here: for the thread it is biased to, it is a few plain
// loads and stores.
void* krMem::Alloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line) {
  // Tested once for the whole call, so Lock and Unlock are either both run or both skipped.
  if (__libc_single_threaded) return AllocHeld(elementSize, count, category, kind, sourceFile, line);
  m_pLock->Lock();
  void* p = AllocHeld(elementSize, count, category, kind, sourceFile, line);
  m_pLock->Unlock();
  return p;
}

void krMem::Free(void* p, i32 kind, const char* sourceFile, i32 line) {
  if (__libc_single_threaded) return FreeHeld(p, kind, sourceFile, line);
  m_pLock->Lock();
  FreeHeld(p, kind, sourceFile, line);
  m_pLock->Unlock();
}

void* krMem::Realloc(void* p, u32 newElementSize, i32 category, const char* sourceFile, i32 line) {
  // A null block makes this an allocation of one element. It comes before the guard because Alloc
  // does its own locking.
  if (!p) return Alloc(newElementSize, 1, category, krMEM_RAW, sourceFile, line);
  MemLockGuard guard(*m_pLock);
  Block b;
  if (!Find(p, &b)) {
    void* moved = nullptr;
    // A block from before the manager is resized where it is known and stays untracked; null comes
    // back if that fails.
    if (UntrackedRealloc(p, newElementSize, &moved)) return moved;
    ReportNotFound(p, sourceFile, line);
    return nullptr;
  }
  // Taken into locals because the record may be rewritten or released below. Count, kind and
  // category stay as they were; the category argument matters only for a null p.
  const u32 oldElementSize = b.slot ? b.slot->m_elementSize : b.heap->m_elementSize;
  const u32 count = b.slot ? b.slot->m_count : b.heap->m_count;
  const i32 ownCategory = b.slot ? b.slot->GetCategory() : b.heap->GetCategory();
  const i32 kind = b.slot ? b.slot->GetKind() : b.heap->GetKind();
  const u32 oldRaw = b.slot ? (oldElementSize * count + 15) & ~15u : b.heap->m_rawSize;
  krMemAllocator* a = m_pAllocators[ownCategory];
  const u64 newBytes = u64(newElementSize) * count;
  u32 newRaw = 0;
  void* resized = nullptr;
  u32 room = newRaw;  // the raw size the figures count for the block afterwards
  if (krMemAllocator::RawSize(newBytes, &newRaw)) {
    room = newRaw;
    if (b.slot) {
      // The block stays put while its new size still fits the slot, even if a smaller class would
      // do.
      if (newRaw <= b.pool->GetSlotBytes() && FitsSlot(newElementSize, count, newRaw)) {
        krMemExposeSlot(b.slot, b.pool->GetSlotBytes(), static_cast<u32>(newBytes));
        b.slot->Set(newElementSize, count, kind, ownCategory, sourceFile, line);
        resized = p;
      }
    } else if (newRaw <= b.heap->m_rawSize) {
      // m_rawSize is left alone too, so the block can later grow back up to it without moving.
      room = b.heap->m_rawSize;  // the heap block keeps its storage
      resized = p;
    } else if (!FitsSlot(newElementSize, count, newRaw) && m_pHashTable->Reserve()) {
      // The heap moves it itself; its address changes in the table.
      krMemBlockInfo* moved = krMemNodeAlloc::ResizeHeapBlock(b.heap, newRaw);
      if (moved) {
        // The table is keyed by address, so a moved block swaps its entry; the room for it was
        // reserved before the resize.
        if (moved != b.heap) {
          m_pHashTable->Erase(p);
          m_pHashTable->Insert(moved->User());
        }
        // The update of the record further down must reach the moved block, not the storage just
        // given up.
        b.heap = moved;
        resized = moved->User();
      }
    }
    // Left are slots that the new size has outgrown and heap blocks not resized above. They get a
    // new place, the contents are copied and the old place is released.
    if (!resized) {
      const u64 serial = b.heap ? b.heap->GetSerial() : 0;
      resized = Place(newElementSize, count, newRaw, kind, ownCategory, serial, sourceFile, line);
      if (resized) {
        // The old size is the right length: a block that could shrink stays in place and does not
        // get here, so the new one has room for it.
        std::memcpy(resized, p, u64(oldElementSize) * count);
        // Only after the copy. Clearing b then keeps the code below from writing to a record that
        // is gone; Place has already filled the new one.
        Unplace(b);
        b = Block{};
      }
    }
  }
  // The old block is still whole and still belongs to the caller, and no figure has changed.
  if (!resized) {
    ReportOutOfMemory(true, newBytes, sourceFile, line);
    return nullptr;
  }
  if (b.heap) {
    b.heap->m_elementSize = newElementSize;
    b.heap->m_pSourceFile = sourceFile;
    b.heap->m_line = line;
  }
  // Given back before the new room is taken, so one block is not counted twice in the heap block
  // peak.
  GiveRoom(a, oldRaw);
  TakeRoom(a, room);
  // Unsigned on purpose of wrapping: 10 elements going from 12 to 8 bytes give 80 - 120 =
  // 4294967256, and adding that to a 32-bit total takes 40 off.
  const u32 delta = count * newElementSize - count * oldElementSize;
  AddCurrentBytes(delta);
  a->GetStats().m_bytes += delta;
  return resized;
}

// Under the lock as well: the tables it reads change under another
// thread's Alloc and Free.
u32 krMem::GetCount(const void* p, const char* sourceFile, i32 line) {
  MemLockGuard guard(*m_pLock);
  Block b;
  if (!Find(p, &b)) {
    u32 count = 0;
    // Blocks from before the manager answer with their recorded count; an unknown address is
    // reported and gives 0.
    if (UntrackedCount(p, &count)) return count;
    ReportNotFound(p, sourceFile, line);
    return 0;
  }
  return b.slot ? b.slot->m_count : b.heap->m_count;
}

u32 krMem::GetCategoryBytes(i32 category) {
  // Another thread's Alloc or Free may be changing the figure, so even this single read is locked.
  MemLockGuard guard(*m_pLock);
  const krMemAllocator* a = GetAllocator(category);
  return a ? a->GetStats().m_bytes : 0;
}

u32 krMem::GetCategoryCount(i32 category) {
  MemLockGuard guard(*m_pLock);
  const krMemAllocator* a = GetAllocator(category);
  return a ? static_cast<u32>(a->GetStats().m_liveBlocks) : 0;
}

void krMem::SetupCategory(i32 category, const char* name, u32 initialNodes, u32 nodesPerRefill, u32 nodeSize) {
  if (!IsCategory(category)) {
    KR_LOG(krLOG_MEM_ADDRESS, "SetupCategory(%d) : memory category out of range (0 to %d)", category,
           krMEM_CATEGORY_COUNT - 1);
    return;
  }
  krMemAllocator* a = m_pAllocators[category];
  if (!a) return;
  if (a->GetStats().m_liveBlocks > 0) {
    // Resetting the pool would free the chunks that live blocks sit in: only
    // the name changes.
    if (name) a->SetName(name);
    KR_LOG(krLOG_WARNING, "SetupCategory(%d) : category in use, pool kept", category);
    return;
  }
  a->Setup(name, initialNodes, nodesPerRefill, nodeSize);
}

// --- report ------------------------------------------------------------------------

bool krMem::FormatCategoryRow(char* out, i32 category, u64* allocationsTotal, u32* bytesTotal, u32* realTotal,
                              u32* peakTotal) {
  const krMemAllocator* a = GetAllocator(category);
  if (!a) return false;
  return FormatUsageRow(out, a->GetName(), a->GetStats(), a->GetPool().GetRealBytes(), a->GetPool().GetPeakRealBytes(),
                        allocationsTotal, bytesTotal, realTotal, peakTotal);
}

bool krMem::FormatInfoBlockRow(char* out, u64* allocationsTotal, u32* bytesTotal, u32* realTotal, u32* peakTotal) {
  if (!m_ready) return false;
  // The records are shown as one more category, so what they cost is part of the totals.
  return FormatUsageRow(out, "(InfoBlock)", GetBlockStats(), GetRecordRealBytes(), GetRecordPeakRealBytes(),
                        allocationsTotal, bytesTotal, realTotal, peakTotal);
}

bool krMem::FormatPoolRow(char* out, i32 category) {
  const krMemAllocator* a = GetAllocator(category);
  if (!a) return false;
  return FormatHitsRow(out, a->GetName(), a->GetStats());
}

bool krMem::FormatInfoPoolRow(char* out) { return m_ready && FormatHitsRow(out, "(InfoBlock)", GetBlockStats()); }

bool krMem::Report(krDebugTextSink* sink) {
  std::unique_ptr<krDebugTextSink> own;
  // Without a sink, as from the destructor, a temporary one is used and released on return.
  if (!sink) {
    own = std::make_unique<krDebugTextSink>(512);
    sink = own.get();
  }
  const char* u16 = kUnder16;
  const char* u14 = kUnder14;

  SinkPrintf(sink, "\n***********************\n");
  SinkPrintf(sink, "* MEMORY REPORT       *\n");
  SinkPrintf(sink, "***********************\n");

  SinkPrintf(sink, " _%-16.16s___%-10.10s___%-10.10s___%-10.10s___%-10.10s_ \n", u16, u16, u16, u16, u16);
  SinkPrintf(sink, "|_%-16.16s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|\n", "Allocator_NAME__", "___Bytes__",
             "_Nb_Alloc_", "___Real___", "Peak__Real");
  SinkPrintf(sink, "| %-16.16s | %-10.10s | %-10.10s | %-10.10s | %-10.10s |\n", " ", " ", " ", " ", " ");

  char row[krMEM_ROW_SIZE];
  u64 allocations = 0;
  u32 bytes = 0;
  u32 real = 0;
  u32 peak = 0;
  bool clean = true;
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c) {
    // Judged by live blocks and not by bytes: a block of zero bytes is still one that was not
    // freed, though its category may get no row.
    if (const krMemAllocator* a = GetAllocator(c); a && a->GetStats().m_liveBlocks != 0) clean = false;
    // Printed through "%s", so a percent sign in a category name is not taken for a format.
    if (FormatCategoryRow(row, c, &allocations, &bytes, &real, &peak)) SinkPrintf(sink, "%s", row);
  }
  if (FormatInfoBlockRow(row, &allocations, &bytes, &real, &peak)) SinkPrintf(sink, "%s", row);

  SinkPrintf(sink, "|_%-16.16s_|_%-10.10s_|_%10.10s_|_%10.10s_|_%10.10s_|\n", u16, u16, u16, u16, u16);
  SinkPrintf(sink, "  %-16.16s : %10s", "Total", Grouped(bytes).text);
  SinkPrintf(sink, "   %10s", Grouped(static_cast<u32>(allocations)).text);
  SinkPrintf(sink, "   %10s", Grouped(real).text);
  SinkPrintf(sink, "   %10s\n\n", Grouped(peak).text);
  // The total above adds peaks that the categories may have reached at different times, so it can
  // differ from the peak of all bytes together.
  SinkPrintf(sink, "  %-16.16s : %10s (may be != than total)\n\n", "Peak__Real", Grouped(m_peakBytes).text);

  SinkPrintf(sink, " _%-16.16s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s_ \n",
             u16, u14, u14, u14, u14, u14, u14, u14, u14, u14);
  SinkPrintf(sink, "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n",
             "Allocator_NAME__", "_Blocks__", "_Refill__", "__Hits___", "Hits_1/2_", "Hits_1/4_", "__Miss___",
             "Miss_1.5_", "Miss_2.0_", "AvgMissSz");
  SinkPrintf(sink, "| %-16.16s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s |\n",
             " ", " ", " ", " ", " ", " ", " ", " ", " ", " ");
  // The second table goes by hits, so it can list categories that the first one left out.
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c) {
    if (FormatPoolRow(row, c)) SinkPrintf(sink, "%s", row);
  }
  if (FormatInfoPoolRow(row)) SinkPrintf(sink, "%s", row);
  SinkPrintf(sink,
             "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n\n\n", u16,
             u14, u14, u14, u14, u14, u14, u14, u14, u14);
  return clean;
}

// --- process instance ----------------------------------------------------------------

void* krMemAlloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line) {
  // The manager is looked up per call, so a block may be made without one and freed through one;
  // the manager's own calls fall back on the untracked table for that.
  if (krMem* m = g_pMem) return m->Alloc(elementSize, count, category, kind, sourceFile, line);
  return UntrackedAlloc(elementSize, count);
}

void krMemFree(void* p, i32 kind, const char* sourceFile, i32 line) {
  if (krMem* m = g_pMem) {
    m->Free(p, kind, sourceFile, line);
    return;
  }
  UntrackedFree(p);  // anything else belonged to a manager that is gone
}

void* krMemRealloc(void* p, u32 newElementSize, i32 category, const char* sourceFile, i32 line) {
  if (krMem* m = g_pMem) return m->Realloc(p, newElementSize, category, sourceFile, line);
  // Treats null as Realloc does: one new element.
  if (!p) return UntrackedAlloc(newElementSize, 1);
  void* moved = nullptr;
  // For an address that is not in the table, moved stays null and so does the answer.
  UntrackedRealloc(p, newElementSize, &moved);
  return moved;
}

u32 krMemGetCount(const void* p, const char* sourceFile, i32 line) {
  if (krMem* m = g_pMem) return m->GetCount(p, sourceFile, line);
  u32 count = 0;
  // An unknown address gives 0, here without a report.
  UntrackedCount(p, &count);
  return count;
}

void krMemReleaseReserve(krMem& mem) {
  MemLockGuard guard(*mem.GetLock());
  // The manager's own regions, handed out read-only to the reports.
  if (mem.IsValid()) const_cast<krMemRegions*>(mem.GetRegions())->ReleaseReserve();
}

void krMemSetReserveLimit(krMem& mem, u32 units) {
  MemLockGuard guard(*mem.GetLock());
  // Tested after locking: a manager that failed to build has a lock but may have no regions.
  if (!mem.IsValid()) return;
  krMemRegions* regions = const_cast<krMemRegions*>(mem.GetRegions());
  regions->SetReserveLimit(units);
  // A reserve already above the new limit is released at once instead of staying until the next
  // shortage.
  if (regions->GetReserveUnits() > units) regions->ReleaseReserve();
}
