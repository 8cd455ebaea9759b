#include "Core/krMem.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Core/Base/krMemAllocator.h"
#include "Core/Base/krMemHashTable.h"
#include "Core/Base/krMemNodeAlloc.h"
#include "Core/krCriticalSection.h"
#include "Core/krDebugTextSink.h"
#include "Core/krLogChannelManager.h"
#include "Win32/plWin32Kernel.h"

namespace {

krMem* g_pMem = nullptr;

// Block records are pool nodes of their own size rounded up to 16.
constexpr u32 kRecordSize = (sizeof(krMemBlockInfo) + 15u) & ~15u;
static_assert(kRecordSize == 48, "block records are 48-byte nodes");
constexpr u32 kRecordsPerRefill = 128;
constexpr u32 kDefaultHashBits = 16;

struct CategorySetup {
  i32 category;
  const char* name;
  u32 initialNodes;
  u32 nodesPerRefill;
  u32 nodeSize;
};

const CategorySetup kOwnCategories[] = {
    {krMEMCAT_DEFAULT, "Default", 64, 64, 96},  {krMEMCAT_STRINGS, "Strings", 64, 16, 64},
    {krMEMCAT_UNICODE, "UNICODE Str", 64, 16, 48}, {krMEMCAT_TREE, "Tree", 64, 16, 32},
    {krMEMCAT_INI, "Ini", 64, 16, 64},           {krMEMCAT_STL, "STL", 64, 64, 64},
    {krMEMCAT_SCRIPT, "Script", 64, 64, 128},
};

const char* Safe(const char* text) { return text ? text : ""; }

unsigned long long AddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Failure reports, kept out of the allocation paths.
__attribute__((cold, noinline)) void ReportNoRecord(const char* sourceFile, i32 line) {
  KR_LOG(krLOG_MEM_ADDRESS, "%s(%d) : can't get a memory block", Safe(sourceFile), line);
}

__attribute__((cold, noinline)) void ReportNotFound(const void* p, const char* sourceFile, i32 line) {
  KR_LOG(krLOG_MEM_ADDRESS, "%s(%d) : Address %llX not found in hash table", Safe(sourceFile), line, AddressOf(p));
}

__attribute__((cold, noinline)) void ReportOutOfMemory(bool resize, u64 bytes, const char* sourceFile, i32 line) {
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
  std::mutex lock;
  std::unordered_map<void*, u32> counts;
};

HeapBlocks& UntrackedBlocks() {
  static HeapBlocks* blocks = new HeapBlocks;  // outlives every static destructor
  return *blocks;
}

std::atomic<bool> g_anyUntracked{false};

void* UntrackedAlloc(u32 elementSize, u32 count) {
  u64 bytes = u64(elementSize) * count;
  if (bytes > 0xFFFFFFFFu) return nullptr;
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
  if (it == h.counts.end()) return false;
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
  u32 count = it->second;
  u64 bytes = u64(newElementSize) * count;
  void* q = bytes <= 0xFFFFFFFFu ? std::realloc(p, bytes ? bytes : 1) : nullptr;
  *out = q;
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
void Append(char* out, const char* format, ...) {
  std::size_t used = 0;
  while (used < krMEM_ROW_SIZE && out[used]) ++used;
  if (used + 1 >= krMEM_ROW_SIZE) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out + used, krMEM_ROW_SIZE - used, format, args);
  va_end(args);
}

struct Grouped {
  explicit Grouped(i64 value) { FormatGroupedNumber(text, static_cast<i32>(value)); }
  char text[16];
};

bool FormatUsageRow(char* out, const char* name, const krMemStats& stats, const krMemNodeAlloc& pool,
                    u64* allocationsTotal, u32* bytesTotal, u32* realTotal, u32* peakTotal) {
  if (stats.m_bytes == 0) return false;
  u64 allocations = stats.GetAllocations();
  out[0] = 0;
  Append(out, "| %-16s | %10s | ", Safe(name), Grouped(stats.m_bytes).text);
  Append(out, "%10s | ", Grouped(static_cast<u32>(allocations)).text);
  Append(out, "%10s | ", Grouped(pool.GetRealBytes()).text);
  Append(out, "%10s |\n", Grouped(pool.GetPeakRealBytes()).text);
  if (allocationsTotal) *allocationsTotal += allocations;
  if (bytesTotal) *bytesTotal += stats.m_bytes;
  if (realTotal) *realTotal += pool.GetRealBytes();
  if (peakTotal) *peakTotal += pool.GetPeakRealBytes();
  return true;
}

bool FormatHitsRow(char* out, const char* name, const krMemStats& stats) {
  if (stats.m_hits == 0) return false;
  out[0] = 0;
  Append(out, "| %-16s | %9s | ", Safe(name), Grouped(stats.m_poolNodes).text);
  const i64 values[] = {stats.m_refills, stats.m_hits,     stats.m_hitsHalf,
                        stats.m_hitsQuarter, stats.m_misses, stats.m_misses15, stats.m_misses20};
  for (i64 v : values) Append(out, "%9s | ", Grouped(v).text);
  Append(out, "%9s |\n", Grouped(static_cast<i32>(stats.m_averageMissSize)).text);
  return true;
}

const char* const kUnder16 = "________________";
const char* const kUnder14 = "______________";

}  // namespace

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
  m_pLock = new krCriticalSection;
  for (i32 i = 0; i < krMEM_CATEGORY_COUNT; ++i) {
    m_pAllocators[i] = new (std::nothrow) krMemAllocator(i);
    if (!m_pAllocators[i]) return;
  }
  m_pHashTable = new (std::nothrow) krMemHashTable(hashBits ? *hashBits : kDefaultHashBits);
  if (!m_pHashTable || !m_pHashTable->IsValid()) {
    delete m_pHashTable;
    m_pHashTable = nullptr;
    return;
  }
  for (const CategorySetup& s : kOwnCategories) {
    SetupCategory(s.category, s.name, s.initialNodes, s.nodesPerRefill, s.nodeSize);
  }
  m_pBlockPool = new (std::nothrow) krMemNodeAlloc;
  if (!m_pBlockPool) return;
  m_pBlockPool->Reset(kRecordSize, kRecordsPerRefill);
  if (!g_pMem) g_pMem = this;
}

krMem::~krMem() {
  if (m_pBlockPool) {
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
  // Live blocks in nodes go with their chunks; those on the heap go here.
  if (m_pHashTable) {
    m_pHashTable->ForEach([this](krMemBlockInfo* r) {
      krMemAllocator* a = AllocatorOf(r->GetCategory());
      if (a && a->GetPool().IsHeapBlock(r->m_rawSize)) {
        std::free(static_cast<char*>(r->m_pUser) - krMEM_GUARD);
      }
    });
  }
  delete m_pHashTable;
  delete m_pBlockPool;
  for (krMemAllocator*& a : m_pAllocators) {
    delete a;
    a = nullptr;
  }
  if (g_pMem == this) g_pMem = nullptr;
  delete m_pLock;
}

krMem* krMem::Instance() { return g_pMem; }

krMemAllocator* krMem::AllocatorOf(i32 category) const {
  if (category < 0 || category >= krMEM_CATEGORY_COUNT) category = krMEMCAT_DEFAULT;
  return m_pAllocators[category];
}

const krMemAllocator* krMem::GetAllocator(i32 category) const {
  if (category < 0 || category >= krMEM_CATEGORY_COUNT) return nullptr;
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

// The record is filled completely by its allocator before anyone sees it.
__attribute__((always_inline)) inline krMemBlockInfo* krMem::TakeRecord() {
  if (!m_pBlockPool) return nullptr;
  krMemBlockInfo* record = static_cast<krMemBlockInfo*>(m_pBlockPool->Alloc(kRecordSize));
  if (!record) return nullptr;
  m_blockStats.CountAllocation(kRecordSize, kRecordSize, m_pBlockPool->GetChunkCount(),
                               m_pBlockPool->GetTotalNodes());
  return record;
}

__attribute__((always_inline)) inline void krMem::GiveRecordBack(krMemBlockInfo* record) {
  m_pBlockPool->Free(record, kRecordSize);
  m_blockStats.m_bytes -= kRecordSize;
  --m_blockStats.m_liveBlocks;
}

// --- allocation ------------------------------------------------------------------

void* krMem::Alloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line) {
  krCriticalSectionGuard guard(*m_pLock);
  krMemBlockInfo* record = TakeRecord();
  if (!record) {
    ReportNoRecord(sourceFile, line);
    return nullptr;
  }
  u64 bytes = u64(elementSize) * count;
  u32 raw = 0;
  void* user = nullptr;
  if (krMemAllocator::RawSize(bytes, &raw)) {
    user = AllocatorOf(category)->Alloc(record, elementSize, count, kind, sourceFile, line, raw);
  }
  if (!user) {
    ReportOutOfMemory(false, bytes, sourceFile, line);
    GiveRecordBack(record);
    return nullptr;
  }
  AddCurrentBytes(static_cast<u32>(bytes));
  m_pHashTable->Insert(record);
  return user;
}

void krMem::Free(void* p, i32, const char* sourceFile, i32 line) {
  krCriticalSectionGuard guard(*m_pLock);
  krMemBlockInfo* record = m_pHashTable ? m_pHashTable->Extract(p) : nullptr;
  if (!record) {
    if (UntrackedFree(p)) return;
    ReportNotFound(p, sourceFile, line);
    return;
  }
  m_currentBytes -= record->m_elementSize * record->m_count;
  AllocatorOf(record->GetCategory())->Free(record);
  GiveRecordBack(record);
}

void* krMem::Realloc(void* p, u32 newElementSize, i32 category, const char* sourceFile, i32 line) {
  if (!p) return Alloc(newElementSize, 1, category, krMEM_RAW, sourceFile, line);
  krCriticalSectionGuard guard(*m_pLock);
  krMemBlockInfo* record = m_pHashTable ? m_pHashTable->Extract(p) : nullptr;
  if (!record) {
    void* moved = nullptr;
    if (UntrackedRealloc(p, newElementSize, &moved)) return moved;
    ReportNotFound(p, sourceFile, line);
    return nullptr;
  }
  const u32 oldElementSize = record->m_elementSize;
  const u32 count = record->m_count;
  const char* oldFile = record->m_pSourceFile;
  const i32 oldLine = record->m_line;
  record->m_elementSize = newElementSize;
  record->m_pSourceFile = sourceFile;
  record->m_line = line;

  krMemAllocator* a = AllocatorOf(record->GetCategory());
  const u64 newBytes = u64(newElementSize) * count;
  u32 newRaw = 0;
  void* user = krMemAllocator::RawSize(newBytes, &newRaw) ? a->Resize(record, newRaw) : nullptr;
  if (!user) {
    ReportOutOfMemory(true, newBytes, sourceFile, line);
    record->m_elementSize = oldElementSize;
    record->m_pSourceFile = oldFile;
    record->m_line = oldLine;
    m_pHashTable->Insert(record);
    return nullptr;
  }
  record->m_pUser = user;
  const u32 delta = count * newElementSize - count * oldElementSize;
  AddCurrentBytes(delta);
  a->GetStats().m_bytes += delta;
  m_pHashTable->Insert(record);
  return user;
}

u32 krMem::GetCount(const void* p, const char* sourceFile, i32 line) {
  const krMemBlockInfo* record = m_pHashTable ? m_pHashTable->Find(p) : nullptr;
  if (!record) {
    u32 count = 0;
    if (UntrackedCount(p, &count)) return count;
    ReportNotFound(p, sourceFile, line);
    return 0;
  }
  return record->m_count;
}

u32 krMem::GetCategoryBytes(i32 category) {
  krCriticalSectionGuard guard(*m_pLock);
  const krMemAllocator* a = GetAllocator(category);
  return a ? a->GetStats().m_bytes : 0;
}

u32 krMem::GetCategoryCount(i32 category) {
  krCriticalSectionGuard guard(*m_pLock);
  const krMemAllocator* a = GetAllocator(category);
  return a ? static_cast<u32>(a->GetStats().m_liveBlocks) : 0;
}

void krMem::SetupCategory(i32 category, const char* name, u32 initialNodes, u32 nodesPerRefill, u32 nodeSize) {
  if (category < 0 || category >= krMEM_CATEGORY_COUNT || !m_pAllocators[category]) return;
  krMemAllocator* a = m_pAllocators[category];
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
  return FormatUsageRow(out, a->GetName(), a->GetStats(), a->GetPool(), allocationsTotal, bytesTotal, realTotal,
                        peakTotal);
}

bool krMem::FormatInfoBlockRow(char* out, u64* allocationsTotal, u32* bytesTotal, u32* realTotal,
                               u32* peakTotal) {
  if (!m_pBlockPool) return false;
  return FormatUsageRow(out, "(InfoBlock)", m_blockStats, *m_pBlockPool, allocationsTotal, bytesTotal, realTotal,
                        peakTotal);
}

bool krMem::FormatPoolRow(char* out, i32 category) {
  const krMemAllocator* a = GetAllocator(category);
  if (!a) return false;
  return FormatHitsRow(out, a->GetName(), a->GetStats());
}

bool krMem::FormatInfoPoolRow(char* out) { return FormatHitsRow(out, "(InfoBlock)", m_blockStats); }

bool krMem::Report(krDebugTextSink* sink) {
  std::unique_ptr<krDebugTextSink> own;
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
    if (const krMemAllocator* a = GetAllocator(c); a && a->GetStats().m_liveBlocks != 0) clean = false;
    if (FormatCategoryRow(row, c, &allocations, &bytes, &real, &peak)) SinkPrintf(sink, "%s", row);
  }
  if (FormatInfoBlockRow(row, &allocations, &bytes, &real, &peak)) SinkPrintf(sink, "%s", row);

  SinkPrintf(sink, "|_%-16.16s_|_%-10.10s_|_%10.10s_|_%10.10s_|_%10.10s_|\n", u16, u16, u16, u16, u16);
  SinkPrintf(sink, "  %-16.16s : %10s", "Total", Grouped(bytes).text);
  SinkPrintf(sink, "   %10s", Grouped(static_cast<u32>(allocations)).text);
  SinkPrintf(sink, "   %10s", Grouped(real).text);
  SinkPrintf(sink, "   %10s\n\n", Grouped(peak).text);
  SinkPrintf(sink, "  %-16.16s : %10s (may be != than total)\n\n", "Peak__Real", Grouped(m_peakBytes).text);

  SinkPrintf(sink,
             " _%-16.16s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s_ \n",
             u16, u14, u14, u14, u14, u14, u14, u14, u14, u14);
  SinkPrintf(sink,
             "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n",
             "Allocator_NAME__", "_Blocks__", "_Refill__", "__Hits___", "Hits_1/2_", "Hits_1/4_", "__Miss___",
             "Miss_1.5_", "Miss_2.0_", "AvgMissSz");
  SinkPrintf(sink,
             "| %-16.16s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s |\n", " ",
             " ", " ", " ", " ", " ", " ", " ", " ", " ");
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c) {
    if (FormatPoolRow(row, c)) SinkPrintf(sink, "%s", row);
  }
  if (FormatInfoPoolRow(row)) SinkPrintf(sink, "%s", row);
  SinkPrintf(sink,
             "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n\n\n",
             u16, u14, u14, u14, u14, u14, u14, u14, u14, u14);
  return clean;
}

// --- process instance ----------------------------------------------------------------

void* krMemAlloc(u32 elementSize, u32 count, i32 category, i32 kind, const char* sourceFile, i32 line) {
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
  if (!p) return UntrackedAlloc(newElementSize, 1);
  void* moved = nullptr;
  UntrackedRealloc(p, newElementSize, &moved);
  return moved;
}

u32 krMemGetCount(const void* p, const char* sourceFile, i32 line) {
  if (krMem* m = g_pMem) return m->GetCount(p, sourceFile, line);
  u32 count = 0;
  UntrackedCount(p, &count);
  return count;
}
