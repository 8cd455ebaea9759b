// The tracked memory manager: every block is allocated by category and kind
// with the caller's source file and line, carries a record of them and is
// counted per category; small blocks come from per-category node pools.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "Core/krTypes.h"

class krMemAllocator;
class krMemHashTable;
class krMemNodeAlloc;
class krMemPageMap;
class krMemRegions;
class krMemSlabPool;
struct krMemSlab;
struct krMemSlotInfo;
class krDebugTextSink;
class krCriticalSection;
struct krMemBlockInfo;

// Kinds of allocation.
enum : i32 {
  krMEM_OBJECT = 1,
  krMEM_ARRAY = 2,
  krMEM_RAW = 3,
};

// Named categories (0 to 34).
enum : i32 {
  krMEMCAT_DEFAULT = 0,
  krMEMCAT_PUPPET = 5,
  krMEMCAT_STRINGS = 16,
  krMEMCAT_UNICODE = 17,
  krMEMCAT_TREE = 18,
  krMEMCAT_INI = 19,
  krMEMCAT_STL = 20,
  krMEMCAT_GRAPH = 21,
  krMEMCAT_GRAPH_MESHES = 22,
  krMEMCAT_GRAPH_FONTS = 23,
  krMEMCAT_GRAPH_IMAGES = 24,
  krMEMCAT_OVERLAY = 28,
  krMEMCAT_OVERLAY_WIN32 = 29,
  krMEMCAT_LOCALISATION = 30,
  krMEMCAT_INPUT = 31,
  krMEMCAT_SOUND = 32,
  krMEMCAT_VIDEO = 33,
  krMEMCAT_SCRIPT = 34,
  krMEM_CATEGORY_COUNT = 35,
};

// Guard margin around every block (nothing is written into it).
constexpr u32 krMEM_GUARD = 0;

// Size of the row buffers given to the report's row formatters.
constexpr u32 krMEM_ROW_SIZE = 512;

struct krMemStats {
  u32 m_allocationsLow = 0;
  u32 m_allocationsHigh = 0;
  i32 m_liveBlocks = 0;
  u32 m_bytes = 0;
  u32 m_refills = 0;
  u32 m_poolNodes = 0;
  i32 m_hits = 0;
  i32 m_hitsHalf = 0;
  i32 m_hitsQuarter = 0;
  i32 m_misses = 0;
  i32 m_misses15 = 0;
  i32 m_misses20 = 0;
  f32 m_averageMissSize = 0.f;
  u32 m_missedBytes = 0;

  u64 GetAllocations() const { return (u64(m_allocationsHigh) << 32) | m_allocationsLow; }

  // One more successful allocation of this many user bytes, classified
  // against the pool's node size. The pool figures and the average miss size
  // are brought up to date by whoever reads them.
  void CountAllocation(u32 bytes, u32 nodeSize) {
    if (++m_allocationsLow == 0) ++m_allocationsHigh;
    ++m_liveBlocks;
    m_bytes += bytes;
    if (bytes <= nodeSize) {
      ++m_hits;
      if (bytes <= nodeSize / 2) ++m_hitsHalf;
      if (bytes <= nodeSize / 4) ++m_hitsQuarter;
    } else {
      ++m_misses;
      m_missedBytes += bytes;
      if (u64(bytes) * 2 >= u64(nodeSize) * 3) {
        ++m_misses15;
        if (u64(bytes) >= u64(nodeSize) * 2) ++m_misses20;
      }
    }
  }
};

// The memory manager. Blocks of up to 4 KiB live in slots of size-class
// slabs (shared by all categories) with a 16-byte record before each; larger
// ones live on the C heap behind a 32-byte record. See Core/Base for the
// slabs, their regions and the address tables. Each category's pool keeps
// the figures of its nodes: a block not larger than the node size counts as
// a node, a larger one as a heap block of its category.
class krMem {
 public:
  // hashBits: the heap-block table is first sized for about 2^bits live
  // heap blocks (16 without); it grows.
  // Any part that cannot be made is reported; the manager then serves no
  // block (IsValid() is false) and does not become the process instance.
  explicit krMem(const u32* hashBits = nullptr);
  ~krMem();
  krMem(const krMem&) = delete;
  krMem& operator=(const krMem&) = delete;

  void* Alloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line);
  void Free(void* p, i32 kind, const char* sourceFile, i32 line);
  void* Realloc(void* p, u32 newElementSize, i32 category, const char* sourceFile, i32 line);
  u32 GetCount(const void* p, const char* sourceFile, i32 line);
  u32 GetCategoryBytes(i32 category);
  u32 GetCategoryCount(i32 category);
  void SetupCategory(i32 category, const char* name, u32 initialNodes, u32 nodesPerRefill, u32 nodeSize);
  bool Report(krDebugTextSink* sink);

  // Rows of the report's two tables, written into a buffer of krMEM_ROW_SIZE
  // characters; false and nothing written when the row is empty.
  bool FormatCategoryRow(char* out, i32 category, u64* allocationsTotal, u32* bytesTotal, u32* realTotal,
                         u32* peakTotal);
  bool FormatInfoBlockRow(char* out, u64* allocationsTotal, u32* bytesTotal, u32* realTotal, u32* peakTotal);
  bool FormatPoolRow(char* out, i32 category);
  bool FormatInfoPoolRow(char* out);

  bool IsValid() const { return m_ready; }
  u32 GetCurrentBytes() const { return m_currentBytes; }
  u32 GetPeakBytes() const { return m_peakBytes; }
  const krMemStats* GetCategoryStats(i32 category) const;
  const char* GetCategoryName(i32 category) const;
  const krMemAllocator* GetAllocator(i32 category) const;
  // The "(InfoBlock)" figures: the records of the blocks, counted as 32-byte
  // records. Bytes and live blocks are the records of the live blocks,
  // allocations every record written, pool nodes the nodes of all pools,
  // refills their refills, and every record is a hit.
  krMemStats GetBlockStats() const;
  // Bytes of record storage as counted: a record per node made and per live
  // heap block (at their peak for the second figure).
  u32 GetRecordRealBytes() const;
  u32 GetRecordPeakRealBytes() const;

  // The slab pool of the size class that holds blocks of rawSize bytes;
  // null for a larger size.
  const krMemSlabPool* GetSlabPool(u32 rawSize) const;
  // The regions the slabs are carved from.
  const krMemRegions* GetRegions() const { return m_pRegions; }

  // The re-entrant lock; callers may hold it around GetCount/Free pairs.
  krCriticalSection* GetLock() { return m_pLock; }

  // The process-wide instance (set by the constructor, cleared by the destructor).
  static krMem* Instance();

 private:
  // A live block found by its address: its slot record (with slab and pool)
  // or its heap record.
  struct Block {
    krMemSlotInfo* slot = nullptr;
    krMemSlab* slab = nullptr;
    krMemSlabPool* pool = nullptr;
    krMemBlockInfo* heap = nullptr;
  };

  static bool IsCategory(i32 category) { return category >= 0 && category < krMEM_CATEGORY_COUNT; }
  void AddCurrentBytes(u32 bytes) {
    m_currentBytes += bytes;
    if (m_currentBytes > m_peakBytes) m_peakBytes = m_currentBytes;
  }
  bool Find(const void* p, Block* out) const;
  // Storage for a block with its record set: a slot when the block fits one,
  // else a heap block; null when none could be had. Counts nothing.
  void* Place(u32 elementSize, u32 count, u32 raw, i32 kind, i32 category, u64 serial, const char* sourceFile,
              i32 line);
  // Gives a block's storage back. Counts nothing.
  void Unplace(const Block& b);
  // The block's room in its category's figures.
  void TakeRoom(krMemAllocator* a, u32 raw);
  void GiveRoom(krMemAllocator* a, u32 raw);
  bool Build(const u32* hashBits);
  // Alloc and Free with the lock held (or not needed), and their long ways.
  void* AllocHeld(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line);
  void FreeHeld(void* p, i32 kind, const char* sourceFile, i32 line);
  __attribute__((noinline)) void* AllocOther(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile,
                                             i32 line);
  __attribute__((noinline)) void FreeOther(void* p, const char* sourceFile, i32 line);

  u32 m_currentBytes = 0;
  u32 m_peakBytes = 0;
  krMemAllocator* m_pAllocators[krMEM_CATEGORY_COUNT] = {};
  krMemHashTable* m_pHashTable = nullptr;
  krMemPageMap* m_pPageMap = nullptr;
  krMemRegions* m_pRegions = nullptr;
  // One slab pool per size class, for the blocks up to 4 KiB.
  krMemSlabPool* m_pSlabPools = nullptr;
  // Live blocks counted as heap blocks, and their peak.
  u32 m_heapBlocks = 0;
  u32 m_heapBlocksPeak = 0;
  bool m_ready = false;
  krCriticalSection* m_pLock = nullptr;
};

// Group-separated numbers of the memory report: 999, 1.000, 1.234.567, -5.
// The buffer holds at least 16 characters.
void FormatGroupedNumber(char* buffer, i32 value);

// Calls on the process instance. Without one (before the core globals are
// built or after they are gone) blocks come from the process heap untracked,
// and only such blocks are given back there; GetCount knows their counts.
void* krMemAlloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line);
void krMemFree(void* p, i32 kind, const char* sourceFile, i32 line);
void* krMemRealloc(void* p, u32 newElementSize, i32 category, const char* sourceFile, i32 line);
u32 krMemGetCount(const void* p, const char* sourceFile, i32 line);

// Typed helpers over krMem (objects are kind 1, arrays kind 2).
template <class T, class... A>
T* krNewObject(i32 category, const char* file, i32 line, A&&... args) {
  void* p = krMemAlloc(sizeof(T), 1, category, krMEM_OBJECT, file, line);
  return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}

template <class T>
void krDeleteObject(T* p, const char* file, i32 line) {
  if (!p) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(p);  // the most derived object's address
  } else {
    block = const_cast<void*>(static_cast<const void*>(p));
  }
  p->~T();
  krMemFree(block, krMEM_OBJECT, file, line);
}

template <class T>
T* krNewArray(u32 count, i32 category, const char* file, i32 line) {
  void* p = krMemAlloc(sizeof(T), count, category, krMEM_ARRAY, file, line);
  if (!p) return nullptr;
  T* a = static_cast<T*>(p);
  for (u32 i = 0; i < count; ++i) new (a + i) T();
  return a;
}

template <class T>
void krDeleteArray(T* p, const char* file, i32 line) {
  if (!p) return;
  u32 n = krMemGetCount(p, file, line);
  for (u32 i = n; i > 0; --i) p[i - 1].~T();
  krMemFree(p, krMEM_ARRAY, file, line);
}

#define KR_NEW(category, T, ...) krNewObject<T>((category), __FILE__, __LINE__, ##__VA_ARGS__)
#define KR_DELETE(p) krDeleteObject((p), __FILE__, __LINE__)
#define KR_NEW_ARRAY(category, T, count) krNewArray<T>((count), (category), __FILE__, __LINE__)
#define KR_DELETE_ARRAY(p) krDeleteArray((p), __FILE__, __LINE__)
#define KR_ALLOC(size, category) krMemAlloc((size), 1, (category), krMEM_RAW, __FILE__, __LINE__)
#define KR_FREE(p) krMemFree((p), krMEM_RAW, __FILE__, __LINE__)
#define KR_REALLOC(p, size, category) krMemRealloc((p), (size), (category), __FILE__, __LINE__)
