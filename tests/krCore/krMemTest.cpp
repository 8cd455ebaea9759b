#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Core/Base/krMemAllocator.h"
#include "Core/Base/krMemHashTable.h"
#include "Core/Base/krMemNodeAlloc.h"
#include "Core/Base/krMemSlabPool.h"
#include "Core/krCriticalSection.h"
#include "Core/krDebugTextSink.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krMemReserve.h"
#include "Core/krMemSTL.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

namespace {

// A manager of the test's own (the process instance stays untouched).
class krMemLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    plWin32::ClearMessageBoxHistory();
    plWin32::ClearMessageBoxAnswers();
  }
  void* Alloc(u32 size, i32 category, u32 count = 1) {
    return mem.Alloc(size, count, category, krMEM_RAW, "test.cpp", 1);
  }
  krMem mem;
};

// Collects every write of a report.
class CaptureSink : public krDebugTextSink {
 public:
  CaptureSink() : krDebugTextSink(512) {}
  void Write(const char* text) override { writes.emplace_back(text); }
  std::string Text() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
};

std::string U(int n) { return std::string(static_cast<std::size_t>(n), '_'); }

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

}  // namespace

TEST(krMem, FormatGroupedNumber) {
  const struct {
    i32 value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1.000"},
               {1001, "1.001"},
               {999999, "999.999"},
               {1000000, "1.000.000"},
               {1234567, "1.234.567"},
               {-5, "-5"},
               {-1234, "-1234"},
               {2147483647, "2147.483.647"}};
  for (const auto& c : cases) {
    char buffer[16];
    FormatGroupedNumber(buffer, c.value);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
}

TEST_F(krMemLocal, ConstructorNamesAndSetsUpItsCategories) {
  const struct {
    i32 category;
    const char* name;
    u32 nodes;
    u32 nodeSize;
  } cases[] = {{0, "Default", 64, 96},      {1, "NoName", 0, 64},   {5, "NoName", 0, 64}, {16, "Strings", 64, 64},
               {17, "UNICODE Str", 64, 48}, {18, "Tree", 64, 32},   {19, "Ini", 64, 64},  {20, "STL", 64, 64},
               {21, "NoName", 0, 64},       {34, "Script", 64, 128}};
  for (const auto& c : cases) {
    EXPECT_STREQ(mem.GetCategoryName(c.category), c.name);
    EXPECT_EQ(mem.GetAllocator(c.category)->GetPool().GetTotalNodes(), c.nodes) << c.category;
    EXPECT_EQ(mem.GetAllocator(c.category)->GetPool().GetNodeSize(), c.nodeSize) << c.category;
  }
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
}

TEST_F(krMemLocal, HitsAndMissesAgainstTheNodeSize) {
  // Strings: 64-byte nodes.
  const struct {
    u32 size;
    int hit, half, quarter, miss, miss15, miss20;
  } cases[] = {
      {8, 1, 1, 1, 0, 0, 0},  {16, 1, 1, 1, 0, 0, 0},  {17, 1, 1, 0, 0, 0, 0},  {32, 1, 1, 0, 0, 0, 0},
      {33, 1, 0, 0, 0, 0, 0}, {64, 1, 0, 0, 0, 0, 0},  {65, 0, 0, 0, 1, 0, 0},  {95, 0, 0, 0, 1, 0, 0},
      {96, 0, 0, 0, 1, 1, 0}, {127, 0, 0, 0, 1, 1, 0}, {128, 0, 0, 0, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    krMemStats before = *mem.GetCategoryStats(krMEMCAT_STRINGS);
    void* p = Alloc(c.size, krMEMCAT_STRINGS);
    ASSERT_NE(p, nullptr);
    const krMemStats& s = *mem.GetCategoryStats(krMEMCAT_STRINGS);
    EXPECT_EQ(s.m_hits - before.m_hits, c.hit) << c.size;
    EXPECT_EQ(s.m_hitsHalf - before.m_hitsHalf, c.half) << c.size;
    EXPECT_EQ(s.m_hitsQuarter - before.m_hitsQuarter, c.quarter) << c.size;
    EXPECT_EQ(s.m_misses - before.m_misses, c.miss) << c.size;
    EXPECT_EQ(s.m_misses15 - before.m_misses15, c.miss15) << c.size;
    EXPECT_EQ(s.m_misses20 - before.m_misses20, c.miss20) << c.size;
    mem.Free(p, krMEM_RAW, "test.cpp", 2);
  }
  const krMemStats& s = *mem.GetCategoryStats(krMEMCAT_STRINGS);
  EXPECT_EQ(s.m_missedBytes, 65u + 95 + 96 + 127 + 128);
  EXPECT_FLOAT_EQ(s.m_averageMissSize, (65.f + 95 + 96 + 127 + 128) / 5);
  EXPECT_EQ(s.GetAllocations(), 12u);
  EXPECT_EQ(s.m_liveBlocks, 0);
  EXPECT_EQ(s.m_bytes, 0u);
}

TEST_F(krMemLocal, AllocFreeCountsBytesBlocksAndPeak) {
  void* a = mem.Alloc(10, 3, krMEMCAT_DEFAULT, krMEM_ARRAY, "a.cpp", 1);
  void* b = Alloc(200, krMEMCAT_STL);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(mem.GetCurrentBytes(), 230u);
  EXPECT_EQ(mem.GetCategoryBytes(krMEMCAT_DEFAULT), 30u);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_DEFAULT), 1u);
  EXPECT_EQ(mem.GetCount(a, "a.cpp", 2), 3u);
  EXPECT_EQ(mem.GetCount(b, "a.cpp", 3), 1u);
  EXPECT_EQ(mem.GetBlockStats().m_liveBlocks, 2);
  // Record storage: a slot per node made, a head per heap block.
  const u32 slots = 7 * 64;
  EXPECT_EQ(mem.GetRecordRealBytes(), (slots + 1) * 32u);

  // The 200-byte block lives on the heap: the pool's real bytes show it.
  const krMemNodeAlloc& stl = mem.GetAllocator(krMEMCAT_STL)->GetPool();
  EXPECT_EQ(stl.GetRealBytes(), 64u * 64 + 208);

  mem.Free(a, krMEM_ARRAY, "a.cpp", 4);
  mem.Free(b, krMEM_RAW, "a.cpp", 5);
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  EXPECT_EQ(mem.GetPeakBytes(), 230u);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_DEFAULT), 0u);
  EXPECT_EQ(stl.GetRealBytes(), 64u * 64);
  EXPECT_EQ(stl.GetPeakRealBytes(), 64u * 64 + 208);
  EXPECT_EQ(mem.GetBlockStats().m_liveBlocks, 0);
  EXPECT_EQ(mem.GetBlockStats().m_bytes, 0u);
  EXPECT_EQ(mem.GetRecordRealBytes(), slots * 32u);
  EXPECT_EQ(mem.GetRecordPeakRealBytes(), (slots + 1) * 32u);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
}

TEST_F(krMemLocal, FreeOfAnUnknownAddressReportsOnceAndChangesNothing) {
  void* live = Alloc(40, krMEMCAT_DEFAULT);
  int local = 0;
  const u32 bytes = mem.GetCurrentBytes();
  const krMemStats stats = *mem.GetCategoryStats(krMEMCAT_DEFAULT);

  mem.Free(&local, krMEM_RAW, "caller.cpp", 77);

  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error Unregistered error");
  EXPECT_NE(boxes[0].text.find("\ncaller.cpp(77) : Address " + Hex(&local) + " not found in hash table\n"),
            std::string::npos)
      << boxes[0].text;
  EXPECT_EQ(mem.GetCurrentBytes(), bytes);
  EXPECT_EQ(std::memcmp(&stats, mem.GetCategoryStats(krMEMCAT_DEFAULT), sizeof(stats)), 0);

  // GetCount and Realloc of an unknown address report too and answer 0 / null.
  EXPECT_EQ(mem.GetCount(&local, "caller.cpp", 78), 0u);
  EXPECT_EQ(mem.Realloc(&local, 8, 0, "caller.cpp", 79), nullptr);
  EXPECT_EQ(plWin32::MessageBoxHistory().size(), 3u);
  mem.Free(live, krMEM_RAW, "t", 0);
}

// Addresses that are not live blocks of this manager: inside a node or a
// heap block, a node already given back, a heap block already given back.
TEST_F(krMemLocal, OnlyLiveBlockAddressesAreKnown) {
  char* node = static_cast<char*>(Alloc(8, krMEMCAT_STRINGS));
  char* heap = static_cast<char*>(Alloc(500, krMEMCAT_STRINGS));
  char* gone = static_cast<char*>(Alloc(8, krMEMCAT_STRINGS));
  char* goneHeap = static_cast<char*>(Alloc(700, krMEMCAT_GRAPH));
  mem.Free(gone, krMEM_RAW, "k.cpp", 1);
  mem.Free(goneHeap, krMEM_RAW, "k.cpp", 2);
  const u32 bytes = mem.GetCurrentBytes();
  plWin32::ClearMessageBoxHistory();
  for (char* p : {node + 16, node - 16, heap + 16, gone, node + mem.GetSlabPool(16)->GetStride() * 50}) {
    mem.Free(p, krMEM_RAW, "k.cpp", 3);
    EXPECT_EQ(mem.GetCount(p, "k.cpp", 4), 0u);
  }
  EXPECT_EQ(plWin32::MessageBoxHistory().size(), 10u);
  EXPECT_EQ(mem.GetCurrentBytes(), bytes);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_STRINGS), 2u);
  mem.Free(node, krMEM_RAW, "k.cpp", 5);
  mem.Free(heap, krMEM_RAW, "k.cpp", 6);
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  EXPECT_EQ(plWin32::MessageBoxHistory().size(), 10u);
}

TEST_F(krMemLocal, ReallocRules) {
  // Null pointer: an allocation of kind 3 in the given category.
  char* p = static_cast<char*>(mem.Realloc(nullptr, 100, krMEMCAT_DEFAULT, "r.cpp", 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mem.GetCount(p, "r.cpp", 2), 1u);
  EXPECT_EQ(mem.GetCategoryBytes(krMEMCAT_DEFAULT), 100u);
  EXPECT_EQ(mem.GetCategoryStats(krMEMCAT_DEFAULT)->m_misses, 1);  // 100 > 96

  // Smaller: the same block, fewer bytes.
  EXPECT_EQ(mem.Realloc(p, 60, krMEMCAT_DEFAULT, "r.cpp", 3), p);
  EXPECT_EQ(mem.GetCurrentBytes(), 60u);

  // An array of 4: sizes scale with the count.
  char* a = static_cast<char*>(mem.Alloc(8, 4, krMEMCAT_STRINGS, krMEM_ARRAY, "r.cpp", 4));
  std::memcpy(a, "0123456789abcdefghijklmnopqrstu", 32);
  EXPECT_EQ(mem.GetCategoryBytes(krMEMCAT_STRINGS), 32u);
  // Still within the 64-byte node: a node of the pool still (the block
  // moves to a slot of its new size).
  a = static_cast<char*>(mem.Realloc(a, 16, 0, "r.cpp", 5));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::memcmp(a, "0123456789abcdefghijklmnopqrstu", 32), 0);
  EXPECT_EQ(mem.GetCategoryBytes(krMEMCAT_STRINGS), 64u);
  EXPECT_EQ(mem.GetAllocator(krMEMCAT_STRINGS)->GetPool().GetRealBytes(), 64u * 64);
  // Past the node: moves to the heap, contents kept, the node goes back.
  char* moved = static_cast<char*>(mem.Realloc(a, 40, 0, "r.cpp", 6));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  EXPECT_EQ(std::memcmp(moved, "0123456789abcdefghijklmnopqrstu", 32), 0);
  EXPECT_EQ(mem.GetCategoryBytes(krMEMCAT_STRINGS), 160u);
  EXPECT_EQ(mem.GetCount(moved, "r.cpp", 7), 4u);
  EXPECT_EQ(mem.GetCurrentBytes(), 60u + 160);
  EXPECT_EQ(mem.GetAllocator(krMEMCAT_STRINGS)->GetPool().GetRealBytes(), 64u * 64 + 160);
  // A heap block grows on the heap.
  char* grown = static_cast<char*>(mem.Realloc(moved, 1000, 0, "r.cpp", 8));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdefghijklmnopqrstu", 32), 0);
  EXPECT_EQ(mem.GetAllocator(krMEMCAT_STRINGS)->GetPool().GetRealBytes(), 64u * 64 + 4000);
  EXPECT_EQ(mem.GetPeakBytes(), 60u + 4000);

  mem.Free(grown, krMEM_ARRAY, "r.cpp", 9);
  // The heap block shrunk to node size still goes back to the heap.
  mem.Free(p, krMEM_RAW, "r.cpp", 10);
  const krMemNodeAlloc& def = mem.GetAllocator(krMEMCAT_DEFAULT)->GetPool();
  EXPECT_EQ(def.GetRealBytes(), 64u * 96);
  EXPECT_EQ(def.GetFreeNodes(), 64u);
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  EXPECT_EQ(mem.GetAllocator(krMEMCAT_STRINGS)->GetPool().GetRealBytes(), 64u * 64);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
}

// A block growing from a node through the shared size-class pools to the
// heap and back keeps its contents, its count and the figures of a heap block.
TEST_F(krMemLocal, BlocksMoveBetweenNodesSizeClassesAndTheHeap) {
  const krMemNodeAlloc& pool = mem.GetAllocator(krMEMCAT_STRINGS)->GetPool();
  const u32 nodes = mem.GetRecordRealBytes() / 32;
  char* p = static_cast<char*>(Alloc(8, krMEMCAT_STRINGS));
  std::memcpy(p, "abcdefgh", 8);
  struct Step {
    u32 size;
    int moves;  // 1 must move, 0 must stay, -1 either (the C heap may grow a block in place)
    u32 real;   // the category's real bytes: its nodes and this block if it is a heap block
  };
  const Step steps[] = {{60, -1, 0},        {100, 1, 112},  {3000, -1, 3008}, {9000, -1, 9008},
                        {20000, -1, 20000}, {50, 0, 20000}, {4000, 0, 20000}};
  for (const Step& s : steps) {
    char* q = static_cast<char*>(mem.Realloc(p, s.size, 0, "m.cpp", 1));
    ASSERT_NE(q, nullptr) << s.size;
    if (s.moves >= 0) {
      EXPECT_EQ(q != p, s.moves == 1) << s.size;
    }
    EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0) << s.size;
    EXPECT_EQ(mem.GetCount(q, "m.cpp", 2), 1u) << s.size;
    EXPECT_EQ(pool.GetRealBytes(), 64u * 64 + s.real) << s.size;
    EXPECT_EQ(mem.GetRecordRealBytes(), 32u * (nodes + (s.real ? 1 : 0))) << s.size;
    p = q;
  }
  // Another class block: addresses inside it and a second release are foreign.
  char* c = static_cast<char*>(Alloc(500, krMEMCAT_STRINGS));
  ASSERT_NE(c, nullptr);
  mem.Free(c + 16, krMEM_RAW, "m.cpp", 3);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_STRINGS), 2u);
  mem.Free(c, krMEM_RAW, "m.cpp", 4);
  mem.Free(c, krMEM_RAW, "m.cpp", 5);
  EXPECT_EQ(plWin32::MessageBoxHistory().size(), 2u);  // one report each
  mem.Free(p, krMEM_RAW, "m.cpp", 6);
  EXPECT_EQ(pool.GetRealBytes(), 64u * 64);
  EXPECT_EQ(mem.GetRecordRealBytes(), 32u * nodes);
  EXPECT_EQ(mem.GetRecordPeakRealBytes(), 32u * (nodes + 2));
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
}

TEST_F(krMemLocal, OutOfMemoryGivesNullAndCountsNothing) {
  void* keep = mem.Alloc(16, 2, krMEMCAT_DEFAULT, krMEM_ARRAY, "o.cpp", 1);
  std::memset(keep, 0x5A, 32);
  const krMemStats before = *mem.GetCategoryStats(krMEMCAT_DEFAULT);
  const u32 bytes = mem.GetCurrentBytes();

  // 2^28 x 2^8 bytes do not fit the 32-bit sizes.
  EXPECT_EQ(mem.Alloc(1u << 28, 1u << 8, krMEMCAT_DEFAULT, krMEM_ARRAY, "o.cpp", 2), nullptr);
  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("o.cpp(2) : Request for allocation failed. Out of memory (need 68719476736)"),
            std::string::npos)
      << boxes[0].text;

  // A failed resize keeps the old block, its record and its sizes.
  EXPECT_EQ(mem.Realloc(keep, 0x80000000u, 0, "o.cpp", 3), nullptr);
  boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].text.find("o.cpp(3) : Request for reallocation failed. Out of memory (need 4294967296)"),
            std::string::npos)
      << boxes[1].text;
  EXPECT_EQ(mem.GetCount(keep, "o.cpp", 4), 2u);
  EXPECT_EQ(static_cast<unsigned char*>(keep)[31], 0x5A);
  EXPECT_EQ(std::memcmp(&before, mem.GetCategoryStats(krMEMCAT_DEFAULT), sizeof(before)), 0);
  EXPECT_EQ(mem.GetCurrentBytes(), bytes);
  EXPECT_EQ(mem.GetBlockStats().m_liveBlocks, 1);

  mem.Free(keep, krMEM_ARRAY, "o.cpp", 5);
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
}

// Categories outside 0 to 34 are refused with a report; nothing is counted.
TEST_F(krMemLocal, OutOfRangeCategoriesAreRefused) {
  const krMemStats before = *mem.GetCategoryStats(krMEMCAT_DEFAULT);
  for (i32 category : {-1, 35, 63, 1000}) {
    plWin32::ClearMessageBoxHistory();
    EXPECT_EQ(mem.Alloc(8, 1, category, krMEM_RAW, "c.cpp", 5), nullptr) << category;
    EXPECT_EQ(mem.Realloc(nullptr, 8, category, "c.cpp", 6), nullptr) << category;
    mem.SetupCategory(category, "Bad", 16, 16, 16);
    auto boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 3u) << category;
    const std::string n = std::to_string(category);
    EXPECT_NE(boxes[0].text.find("c.cpp(5) : memory category " + n + " out of range (0 to 34)"), std::string::npos)
        << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("c.cpp(6) : memory category " + n + " out of range"), std::string::npos);
    EXPECT_NE(boxes[2].text.find("SetupCategory(" + n + ") : memory category out of range"), std::string::npos);
    EXPECT_EQ(mem.GetCategoryBytes(category), 0u);
    EXPECT_EQ(mem.GetCategoryCount(category), 0u);
  }
  EXPECT_EQ(std::memcmp(&before, mem.GetCategoryStats(krMEMCAT_DEFAULT), sizeof(before)), 0);
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
}

// A manager whose tables cannot be made says so, serves nothing and does not
// become the process instance.
TEST(krMem, ConstructorReportsWhatItCannotMake) {
  plWin32::ClearMessageBoxHistory();
  krMem* process = krMem::Instance();
  {
    const u32 bits = 31;  // more slots than a table may have
    krMem broken(&bits);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(krMem::Instance(), process);
    auto boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Memory manager : can't create the hash table of 2^31 entries"), std::string::npos)
        << boxes[0].text;

    EXPECT_EQ(broken.Alloc(8, 1, krMEMCAT_DEFAULT, krMEM_RAW, "b.cpp", 1), nullptr);
    int local = 0;
    broken.Free(&local, krMEM_RAW, "b.cpp", 2);
    EXPECT_EQ(broken.GetCount(&local, "b.cpp", 3), 0u);
    boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[1].text.find("b.cpp(1) : can't get a memory block"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[2].text.find("b.cpp(2) : Address"), std::string::npos);
    plWin32::BeginDebugOutputCapture();
  }
  EXPECT_EQ(plWin32::EndDebugOutputCapture(), "");  // no report from a manager that never served
  EXPECT_EQ(krMem::Instance(), process);
}

TEST_F(krMemLocal, CategoryWithoutPoolServesEveryBlockFromTheHeap) {
  mem.SetupCategory(krMEMCAT_PUPPET, "Puppet", 256, 64, 0);
  const krMemNodeAlloc& pool = mem.GetAllocator(krMEMCAT_PUPPET)->GetPool();
  EXPECT_EQ(pool.GetTotalNodes(), 0u);
  EXPECT_EQ(pool.GetRealBytes(), 0u);
  // Empty requests get distinct blocks too.
  void* e1 = Alloc(0, krMEMCAT_PUPPET);
  void* e2 = Alloc(0, krMEMCAT_PUPPET);
  void* big = Alloc(24, krMEMCAT_PUPPET);
  ASSERT_TRUE(e1 && e2 && big);
  EXPECT_NE(e1, e2);
  EXPECT_EQ(pool.GetRealBytes(), 32u);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_PUPPET), 3u);
  EXPECT_EQ(mem.GetCategoryStats(krMEMCAT_PUPPET)->m_misses, 1);
  // Growing an empty block works on the heap as well.
  void* e3 = mem.Realloc(e1, 100, 0, "p.cpp", 1);
  ASSERT_NE(e3, nullptr);
  EXPECT_EQ(pool.GetRealBytes(), 32u + 112);
  for (void* p : {e2, big, e3}) mem.Free(p, krMEM_RAW, "p.cpp", 2);
  EXPECT_EQ(pool.GetRealBytes(), 0u);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_PUPPET), 0u);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
}

TEST_F(krMemLocal, SetupRoundsTheNodeSizeAndNodesComeInAddressOrder) {
  mem.SetupCategory(3, nullptr, 0, 4, 20);
  const krMemNodeAlloc& pool = mem.GetAllocator(3)->GetPool();
  EXPECT_STREQ(mem.GetCategoryName(3), "NoName");  // a null name keeps the old one
  EXPECT_EQ(pool.GetNodeSize(), 32u);
  EXPECT_EQ(pool.GetTotalNodes(), 0u);

  std::vector<char*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<char*>(Alloc(20, 3)));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 32 + std::ptrdiff_t(sizeof(krMemSlotInfo)));
  EXPECT_EQ(pool.GetChunkCount(), 1u);
  blocks.push_back(static_cast<char*>(Alloc(1, 3)));  // the fifth needs a refill
  EXPECT_EQ(pool.GetChunkCount(), 2u);
  EXPECT_EQ(pool.GetTotalNodes(), 8u);
  EXPECT_EQ(mem.GetCategoryStats(3)->m_refills, 2u);
  EXPECT_EQ(mem.GetCategoryStats(3)->m_poolNodes, 8u);

  // A freed node is the next one handed out.
  mem.Free(blocks[1], krMEM_RAW, "s.cpp", 1);
  EXPECT_EQ(Alloc(32, 3), blocks[1]);
}

// Setting up a category that already has live blocks keeps its pool (the
// blocks stay valid) and takes only the name.
TEST_F(krMemLocal, SetupOfACategoryInUseKeepsItsPool) {
  char* p = static_cast<char*>(Alloc(24, 28));
  std::memset(p, 0x5A, 24);
  u32 nodeSize = mem.GetAllocator(28)->GetPool().GetNodeSize();
  mem.SetupCategory(28, "Overlay", 0, 64, 32);
  EXPECT_STREQ(mem.GetCategoryName(28), "Overlay");
  EXPECT_EQ(mem.GetAllocator(28)->GetPool().GetNodeSize(), nodeSize);
  EXPECT_EQ(p[23], 0x5A);
  mem.Free(p, krMEM_RAW, "test.cpp", 2);
  EXPECT_EQ(mem.GetCategoryCount(28), 0u);
}

// A pool counts its nodes: refills of the set count when none is free, the
// node size rounded up to 16 deciding what is a node.
TEST(krMemNodeAlloc, NodesComeInRefills) {
  krMemNodeAlloc pool;
  EXPECT_EQ(pool.GetNodeSize(), 64u);
  EXPECT_EQ(pool.GetNodesPerRefill(), 128u);
  pool.Reset(20, 2);
  EXPECT_EQ(pool.GetNodeSize(), 32u);
  EXPECT_FALSE(pool.IsHeapBlock(32));
  EXPECT_TRUE(pool.IsHeapBlock(48));
  for (int i = 0; i < 3; ++i) pool.TakeNode();
  EXPECT_EQ(pool.GetChunkCount(), 2u);
  EXPECT_EQ(pool.GetTotalNodes(), 4u);
  EXPECT_EQ(pool.GetFreeNodes(), 1u);
  pool.GiveNode();
  pool.TakeNode();
  pool.TakeNode();
  EXPECT_EQ(pool.GetChunkCount(), 2u);  // the node given back served first
  EXPECT_EQ(pool.GetRealBytes(), 4u * 32);
  pool.Reset(0, 64);  // no pool: every size is a heap block, nothing is made
  EXPECT_TRUE(pool.IsHeapBlock(0));
  pool.Refill(256);
  EXPECT_EQ(pool.GetTotalNodes(), 0u);
  EXPECT_EQ(pool.GetRealBytes(), 0u);
}

// A slab finds the record of a slot in use from the block's address alone
// and refuses any other address inside it; a slab left empty waits in the
// reserve, and once the reserve goes back it leaves the page map and goes
// back to its region, whose units serve the next slab.
TEST(krMemSlabPool, SlabsRecogniseOnlyTheirLiveSlotsAndGoBackEmpty) {
  krMemPageMap pages(2);
  ASSERT_TRUE(pages.IsValid());
  krMemRegions regions;
  krMemSlabPool pool;
  pool.Setup(48, &regions, &pages);
  const u32 perSlab = pool.GetSlotsPerSlab();
  ASSERT_GT(perSlab, 100u);
  std::vector<krMemSlotInfo*> slots;
  for (u32 i = 0; i < perSlab + 10; ++i) {
    krMemSlotInfo* slot = pool.Take();
    ASSERT_NE(slot, nullptr);
    slot->Set(48, 1, krMEM_RAW, 3, "s.cpp", int(i));
    slots.push_back(slot);
  }
  EXPECT_EQ(pool.GetSlabCount(), 2u);
  EXPECT_EQ(regions.GetRegionCount(), 1u);
  const u32 unitsPerSlab = regions.GetUsedUnits() / 2;
  EXPECT_EQ(pages.GetCount(), 2 * unitsPerSlab);
  char* first = static_cast<char*>(slots[0]->User());
  for (krMemSlotInfo* s : {slots[0], slots[1], slots[perSlab - 1], slots[perSlab]}) {
    char* p = static_cast<char*>(s->User());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    const krMemSlabSlots* at = pages.FindAddress(p);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->LiveRecord(p), s);
    EXPECT_EQ(at->LiveRecord(p + 16), nullptr);
    EXPECT_EQ(at->LiveRecord(p - 16), nullptr);
  }
  const krMemSlabSlots last = *pages.FindAddress(slots.back()->User());
  char* unused = static_cast<char*>(slots.back()->User()) + pool.GetStride();
  EXPECT_EQ(last.LiveRecord(unused), nullptr);  // never handed out
  krMemSlab* firstSlab = static_cast<krMemSlab*>(pages.FindAddress(first)->m_pSlab);
  pool.Give(firstSlab, slots[1]);
  EXPECT_EQ(pages.FindAddress(first)->LiveRecord(slots[1]->User()), nullptr);
  krMemSlab* lastSlab = static_cast<krMemSlab*>(last.m_pSlab);
  pool.Give(lastSlab, slots.back());
  EXPECT_EQ(pool.Take(), slots.back()) << "a slot given back serves first";
  int local = 0;
  EXPECT_EQ(pages.FindAddress(&local), nullptr);

  // The first slab emptied: kept until the reserve goes back, then out of
  // the map, its units free.
  for (u32 i = 0; i < perSlab; ++i) {
    if (i != 1) pool.Give(firstSlab, slots[i]);
  }
  EXPECT_EQ(pool.GetSlabCount(), 2u);
  EXPECT_EQ(pool.GetKeptCount(), 1u);
  EXPECT_EQ(regions.GetReserveUnits(), unitsPerSlab);
  EXPECT_EQ(pages.GetCount(), 2 * unitsPerSlab);
  pool.ReleaseReserve();
  EXPECT_EQ(pool.GetKeptCount(), 0u);
  EXPECT_EQ(regions.GetReserveUnits(), 0u);
  EXPECT_EQ(pool.GetSlabCount(), 1u);
  EXPECT_EQ(pages.GetCount(), unitsPerSlab);
  EXPECT_EQ(regions.GetUsedUnits(), unitsPerSlab);
  EXPECT_EQ(pages.FindAddress(first), nullptr);
  // The current slab fills up, and the next slab takes the freed units.
  std::vector<krMemSlotInfo*> again;
  for (u32 i = 0; i < perSlab; ++i) again.push_back(pool.Take());
  EXPECT_EQ(pool.GetSlabCount(), 2u);
  EXPECT_EQ(regions.GetUsedUnits(), 2 * unitsPerSlab);
  EXPECT_NE(std::find(again.begin(), again.end(), slots[0]), again.end());
  EXPECT_EQ(slots[0]->IsLive(), false);  // a reused slot reads free until its record is set
}

// Emptied slabs wait in a reserve bounded by the regions; the next slab a
// pool needs is one of them, with its pages and page-map entries, and a slab
// emptied while the reserve is full goes back at once.
TEST(krMemSlabPool, EmptiedSlabsWaitInABoundedReserve) {
  krMemPageMap pages(2);
  ASSERT_TRUE(pages.IsValid());
  krMemRegions regions;
  krMemSlabPool pool;
  pool.Setup(48, &regions, &pages);
  const u32 perSlab = pool.GetSlotsPerSlab();
  // Two full slabs and the current one.
  std::vector<krMemSlotInfo*> slots;
  for (u32 i = 0; i < 2 * perSlab + 1; ++i) {
    slots.push_back(pool.Take());
    ASSERT_NE(slots.back(), nullptr);
    slots.back()->Set(48, 1, krMEM_RAW, 3, "s.cpp", int(i));
  }
  ASSERT_EQ(pool.GetSlabCount(), 3u);
  const u32 units = regions.GetUsedUnits() / 3;
  regions.SetReserveLimit(units);  // room for one slab
  const auto slabOf = [&](krMemSlotInfo* slot) {
    return static_cast<krMemSlab*>(pages.FindAddress(slot->User())->m_pSlab);
  };
  krMemSlab* const first = slabOf(slots[0]);
  krMemSlab* const second = slabOf(slots[perSlab]);
  ASSERT_NE(first, second);
  for (u32 i = 0; i < perSlab; ++i) pool.Give(first, slots[i]);
  EXPECT_EQ(pool.GetKeptCount(), 1u);
  EXPECT_EQ(regions.GetReserveUnits(), units);
  for (u32 i = perSlab; i < 2 * perSlab; ++i) pool.Give(second, slots[i]);
  EXPECT_EQ(pool.GetKeptCount(), 1u) << "the reserve is full: the second slab went back";
  EXPECT_EQ(pool.GetSlabCount(), 2u);
  EXPECT_EQ(regions.GetUsedUnits(), 2 * units);
  EXPECT_EQ(pages.FindAddress(slots[perSlab]->User()), nullptr);
  // The current slab fills up; the next slot comes from the kept slab, which
  // leaves the reserve: no new units.
  for (u32 i = 1; i < perSlab; ++i) ASSERT_NE(pool.Take(), nullptr);
  krMemSlotInfo* const next = pool.Take();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(slabOf(next), first);
  EXPECT_EQ(pool.GetKeptCount(), 0u);
  EXPECT_EQ(regions.GetReserveUnits(), 0u);
  EXPECT_EQ(regions.GetUsedUnits(), 2 * units);
}

// Heap-block addresses stay known through growth, removals and the dropping
// of empty regions, in few regions and in many (a model set checks).
TEST(krMemHashTable, AddressesSurviveGrowthAndRemoval) {
  for (const u64 spread : {u64(1) << 20, u64(1) << 36}) {
    krMemHashTable table(1);  // 2 region slots at first
    ASSERT_TRUE(table.IsValid());
    std::vector<std::uintptr_t> model;
    std::mt19937_64 rng(11);
    for (int step = 0; step < 20000; ++step) {
      if (model.empty() || rng() % 3 != 0) {
        const std::uintptr_t key = (std::uintptr_t(rng() % spread) + 1) * 16;
        if (std::find(model.begin(), model.end(), key) != model.end()) continue;
        ASSERT_TRUE(table.Reserve());
        table.Insert(reinterpret_cast<void*>(key));
        model.push_back(key);
      } else {
        // Half the removals go first through the region used last, as the
        // manager's Free does; an absent address is refused by both.
        const std::size_t i = rng() % model.size();
        void* p = reinterpret_cast<void*>(model[i]);
        if (rng() % 2) {
          ASSERT_TRUE(table.EraseInLastRegion(p) || table.Erase(p));
        } else {
          ASSERT_TRUE(table.Erase(p));
        }
        EXPECT_FALSE(table.Contains(p));
        EXPECT_FALSE(table.EraseInLastRegion(p));
        EXPECT_FALSE(table.Erase(p));
        model[i] = model.back();
        model.pop_back();
      }
    }
    EXPECT_EQ(table.GetCount(), model.size());
    for (std::uintptr_t key : model) {
      EXPECT_TRUE(table.Contains(reinterpret_cast<void*>(key))) << key;
      EXPECT_FALSE(table.Contains(reinterpret_cast<void*>(key + 8))) << key;
    }
    EXPECT_FALSE(table.Contains(nullptr));
    std::vector<std::uintptr_t> seen;
    table.ForEach([&seen](void* p) { seen.push_back(reinterpret_cast<std::uintptr_t>(p)); });
    std::sort(seen.begin(), seen.end());
    std::sort(model.begin(), model.end());
    EXPECT_EQ(seen, model);

    plWin32::ClearMessageBoxHistory();
    ASSERT_TRUE(table.Remove(reinterpret_cast<void*>(model[0])));
    EXPECT_FALSE(table.Remove(reinterpret_cast<void*>(model[0])));
    auto boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Cannot remove pBlock from allocator"), std::string::npos);
    EXPECT_EQ(table.GetCount(), model.size() - 1);
  }
}

TEST(krMemBlockInfo, AllocationWordKeepsSerialKindAndCategory) {
  krMemBlockInfo r;
  r.Reset();
  EXPECT_STREQ(r.m_pSourceFile, "??");
  r.SetWord((u64(1) << 54) + 0x123456789ull, krMEM_ARRAY, 34);
  EXPECT_EQ(r.GetSerial(), 0x123456789ull);  // the serial wraps at 2^54
  EXPECT_EQ(r.GetKind(), krMEM_ARRAY);
  EXPECT_EQ(r.GetCategory(), 34);
}

// Sizes on both sides of every size-class step and of the largest slot:
// each block is 16-byte aligned, holds all its bytes without touching its
// neighbour, keeps them through growing and shrinking across the steps, and
// the figures come back to nothing.
TEST_F(krMemLocal, BlocksAtTheSizeClassBoundaries) {
  const u32 sizes[] = {0,    1,    15,   16,   17,   255,  256,  257,  511,  512,  513,  1023,
                       1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097, 8191, 8192, 65536};
  for (u32 size : sizes) {
    char* a = static_cast<char*>(Alloc(size, krMEMCAT_STRINGS));
    char* b = static_cast<char*>(Alloc(size, krMEMCAT_STRINGS));
    ASSERT_TRUE(a && b) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u) << size;
    std::memset(a, 0xA1, size);
    std::memset(b, 0xB2, size);
    EXPECT_EQ(std::count(a, a + size, char(0xA1)), std::ptrdiff_t(size)) << size;
    const u32 raw = (size + 15) & ~15u;
    const krMemSlabPool* pool = mem.GetSlabPool(raw);
    EXPECT_EQ(pool != nullptr, size <= 4096) << size;
    if (pool) {
      EXPECT_GE(pool->GetSlotBytes(), raw) << size;
    }
    // Up past the next step and back down: the first bytes stay.
    for (u32 to : {size + 1, size + 300, size / 2}) {
      char* q = static_cast<char*>(mem.Realloc(a, to, 0, "b.cpp", 1));
      ASSERT_NE(q, nullptr) << size << " to " << to;
      const u32 kept = std::min(size, to);
      EXPECT_EQ(std::count(q, q + kept, char(0xA1)), std::ptrdiff_t(kept)) << size << " to " << to;
      std::memset(q, 0xA1, to);
      a = q;
    }
    EXPECT_EQ(std::count(b, b + size, char(0xB2)), std::ptrdiff_t(size)) << size;
    EXPECT_EQ(mem.GetCount(a, "b.cpp", 2), 1u);
    mem.Free(a, krMEM_RAW, "b.cpp", 3);
    mem.Free(b, krMEM_RAW, "b.cpp", 4);
  }
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_STRINGS), 0u);
  EXPECT_EQ(mem.GetAllocator(krMEMCAT_STRINGS)->GetPool().GetRealBytes(), 64u * 64);
  EXPECT_EQ(mem.GetRecordRealBytes(), 7u * 64 * 32);  // no heap block left
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
}

// Sizes and counts beyond what a slot record holds, and sizes whose 64-bit
// product does not fit the 32-bit figures: big ones are refused with the
// byte count they needed, the others are served with their exact counts.
TEST_F(krMemLocal, HugeSizesAndCountsAreServedOrRefusedWhole) {
  const struct {
    u32 size, count;
    const char* need;  // null: served
  } cases[] = {
      {0, 70000, nullptr},
      {70000, 0, nullptr},
      {16, 256, nullptr},
      {1, 65537, nullptr},
      {65537, 1, nullptr},
      {0xFFFFFFFFu, 0, nullptr},
      {0xFFFFFFFFu, 0xFFFFFFFFu, "need 18446744065119617040"},
      {0x10000, 0x10000, "need 4294967296"},
      {0xFFFFFFF1u, 1, "need 4294967296"},
  };
  for (const auto& c : cases) {
    plWin32::ClearMessageBoxHistory();
    void* p = mem.Alloc(c.size, c.count, krMEMCAT_DEFAULT, krMEM_ARRAY, "h.cpp", 1);
    auto boxes = plWin32::MessageBoxHistory();
    if (c.need) {
      EXPECT_EQ(p, nullptr) << c.size << " x " << c.count;
      ASSERT_EQ(boxes.size(), 1u) << c.size << " x " << c.count;
      EXPECT_NE(boxes[0].text.find(c.need), std::string::npos) << boxes[0].text;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.size << " x " << c.count;
    EXPECT_TRUE(boxes.empty()) << c.size << " x " << c.count;
    EXPECT_EQ(mem.GetCount(p, "h.cpp", 2), c.count);
    EXPECT_EQ(mem.GetCurrentBytes(), c.size * c.count);
    // A resize whose product overflows keeps the block as it was.
    if (c.count > 1) {
      EXPECT_EQ(mem.Realloc(p, 0xFFFFFFFFu / c.count + 1, 0, "h.cpp", 3), nullptr);
      EXPECT_EQ(mem.GetCount(p, "h.cpp", 4), c.count);
    }
    // An empty block grows to any element size for free.
    if (c.count == 0) {
      EXPECT_EQ(mem.Realloc(p, 0x7FFFFFFF, 0, "h.cpp", 5), p);
    }
    mem.Free(p, krMEM_ARRAY, "h.cpp", 6);
    EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  }
  EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_DEFAULT), 0u);
  EXPECT_EQ(mem.GetRecordRealBytes(), 7u * 64 * 32);
}

// Slabs emptied go back to their regions once the reserve does, and regions
// left empty are unmapped (but the last): addresses in them are then
// foreign, never read, and the space serves new blocks again.
TEST_F(krMemLocal, RegionsReturnedEmptyAndReused) {
  const krMemRegions* regions = mem.GetRegions();
  constexpr int kBlocks = 2600;  // 4 KiB blocks: about 10 MiB, three regions
  std::vector<char*> blocks;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kBlocks; ++i) {
      char* p = static_cast<char*>(Alloc(4096, krMEMCAT_GRAPH_IMAGES));
      ASSERT_NE(p, nullptr);
      std::memset(p, i & 0xFF, 4096);
      blocks.push_back(p);
    }
    EXPECT_EQ(regions->GetRegionCount(), 3u);
    for (int i = 0; i < kBlocks; ++i) {
      ASSERT_EQ(blocks[i][4095], char(i & 0xFF)) << i;
      mem.Free(blocks[i], krMEM_RAW, "g.cpp", 1);
    }
    EXPECT_GT(regions->GetReserveUnits(), 0u);
    krMemReleaseReserve(mem);
    EXPECT_EQ(regions->GetReserveUnits(), 0u);
    EXPECT_EQ(regions->GetRegionCount(), 1u);
    EXPECT_LE(regions->GetUsedUnits(), 16u);  // the current slab at most
    EXPECT_EQ(mem.GetCategoryCount(krMEMCAT_GRAPH_IMAGES), 0u);
    plWin32::ClearMessageBoxHistory();
    for (char* stale : {blocks[0], blocks[kBlocks / 2], blocks[kBlocks - 1]}) {
      mem.Free(stale, krMEM_RAW, "g.cpp", 2);
      EXPECT_EQ(mem.GetCount(stale, "g.cpp", 3), 0u);
    }
    EXPECT_EQ(plWin32::MessageBoxHistory().size(), 6u);
    blocks.clear();
  }
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
}

// Blocks made by one thread and freed by another, both ways, while each
// also makes and frees its own: every figure comes back exact and every
// block kept its bytes.
TEST_F(krMemLocal, BlocksFreedByAnotherThread) {
  constexpr int kBlocks = 4000;
  auto make = [this](int seed, std::vector<char*>* out) {
    for (int i = 0; i < kBlocks; ++i) {
      const u32 size = 1 + u32(i * 37 + seed) % 6000;
      char* p = static_cast<char*>(mem.Alloc(size, 1, i % 35, krMEM_RAW, "x.cpp", i));
      if (!p) return;
      std::memset(p, seed, size);
      out->push_back(p);
      if (i % 4 == 0) mem.Free(mem.Alloc(24, 1, krMEMCAT_STL, krMEM_RAW, "x.cpp", i), krMEM_RAW, "x.cpp", i);
    }
  };
  auto check = [this](int seed, const std::vector<char*>& blocks) {
    int bad = 0;
    for (int i = 0; i < int(blocks.size()); ++i) {
      const u32 size = 1 + u32(i * 37 + seed) % 6000;
      if (blocks[i][0] != char(seed) || blocks[i][size - 1] != char(seed)) ++bad;
      mem.Free(blocks[i], krMEM_RAW, "x.cpp", i);
    }
    return bad;
  };
  std::vector<char*> mine;
  std::vector<char*> theirs;
  make(1, &mine);
  int badThere = -1;
  std::thread other([&] {
    make(2, &theirs);
    badThere = check(1, mine);
  });
  other.join();
  EXPECT_EQ(mine.size(), std::size_t(kBlocks));
  EXPECT_EQ(badThere, 0);
  EXPECT_EQ(check(2, theirs), 0);
  EXPECT_EQ(theirs.size(), std::size_t(kBlocks));
  EXPECT_EQ(mem.GetCurrentBytes(), 0u);
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c) EXPECT_EQ(mem.GetCategoryCount(c), 0u) << c;
  EXPECT_EQ(mem.GetBlockStats().m_liveBlocks, 0);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
  EXPECT_TRUE(mem.Report(nullptr));
}

TEST_F(krMemLocal, ManyBlocksInASmallTable) {
  const u32 bits = 3;
  krMem small(&bits);
  std::vector<void*> blocks;
  for (u32 i = 0; i < 500; ++i) blocks.push_back(small.Alloc(1 + i % 300, 1 + i % 3, i % 35, krMEM_RAW, "m", 1));
  std::mt19937 rng(7);
  std::shuffle(blocks.begin(), blocks.end(), rng);
  for (void* p : blocks) {
    ASSERT_NE(small.GetCount(p, "m", 2), 0u);
    small.Free(p, krMEM_RAW, "m", 3);
  }
  EXPECT_EQ(small.GetCurrentBytes(), 0u);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
  EXPECT_TRUE(small.Report(nullptr));
}

TEST_F(krMemLocal, ReportTextsAndFrames) {
  void* p = Alloc(8, krMEMCAT_STRINGS);
  CaptureSink sink;
  EXPECT_FALSE(mem.Report(&sink));

  const std::string expected =
      "\n***********************\n"
      "* MEMORY REPORT       *\n"
      "***********************\n"
      " _" +
      U(16) + "___" + U(10) + "___" + U(10) + "___" + U(10) + "___" + U(10) +
      "_ \n"
      "|_Allocator_NAME___|____Bytes___|__Nb_Alloc__|____Real____|_Peak__Real_|\n"
      "|                  |            |            |            |            |\n"
      "| Strings          |          8 |          1 |      4.096 |      4.096 |\n"
      // The records: one live (32 bytes); the slots of the 7 x 64 nodes made at set-up.
      "| (InfoBlock)      |         32 |          1 |     14.336 |     14.336 |\n"
      "|_" +
      U(16) + "_|_" + U(10) + "_|_" + U(10) + "_|_" + U(10) + "_|_" + U(10) +
      "_|\n"
      "  Total            :         40            2       18.432       18.432\n\n"
      "  Peak__Real       :          8 (may be != than total)\n\n"
      " _" +
      U(16) + "___" + U(9) + "___" + U(9) + "___" + U(9) + "___" + U(9) + "___" + U(9) + "___" + U(9) + "___" + U(9) +
      "___" + U(9) + "___" + U(9) +
      "_ \n"
      "|_Allocator_NAME___|__Blocks___|__Refill___|___Hits____|_Hits_1/2__|_Hits_1/4__|___Miss____|_Miss_1.5__|"
      "_Miss_2.0__|_AvgMissSz_|\n"
      "|                  |           |           |           |           |           |           |           |"
      "           |           |\n"
      "| Strings          |        64 |         1 |         1 |         1 |         1 |         0 |         0 |"
      "         0 |         0 |\n"
      "| (InfoBlock)      |       448 |         7 |         1 |         0 |         0 |         0 |         0 |"
      "         0 |         0 |\n"
      "|_" +
      U(16) + "_|_" + U(9) + "_|_" + U(9) + "_|_" + U(9) + "_|_" + U(9) + "_|_" + U(9) + "_|_" + U(9) + "_|_" + U(9) +
      "_|_" + U(9) + "_|_" + U(9) + "_|\n\n\n";
  EXPECT_EQ(sink.Text(), expected);
  // One sink write per formatted text: 3 + 3 + 2 rows + 1 + 5 + 3 + 2 rows + 1.
  EXPECT_EQ(sink.writes.size(), 20u);

  mem.Free(p, krMEM_RAW, "t", 0);
  CaptureSink clean;
  EXPECT_TRUE(mem.Report(&clean));
  EXPECT_EQ(clean.Text().find("| Strings          |          8"), std::string::npos);
  EXPECT_NE(clean.Text().find("| Strings          |        64 |"), std::string::npos);
}

TEST(krMem, DestructorWritesTheReportAndItsFrame) {
  for (bool leak : {false, true}) {
    plWin32::BeginDebugOutputCapture();
    {
      krMem mem;
      void* small = mem.Alloc(8, 1, krMEMCAT_TREE, krMEM_RAW, "d.cpp", 1);
      void* large = mem.Alloc(5000, 1, krMEMCAT_TREE, krMEM_RAW, "d.cpp", 2);
      if (!leak) {
        mem.Free(small, krMEM_RAW, "d.cpp", 3);
        mem.Free(large, krMEM_RAW, "d.cpp", 4);
      }
    }
    std::string out = plWin32::EndDebugOutputCapture();
    EXPECT_EQ(out.rfind("\n***********************\n* MEMORY REPORT       *\n", 0), 0u) << out;
    const std::string ok = "***********************\n* MEMORY : OK         *\n***********************\n";
    const std::string error = "!!!!!!!!!!!!!!!!!!!!!!!\n! MEMORY : ERROR      !\n!!!!!!!!!!!!!!!!!!!!!!!\n";
    const std::string& frame = leak ? error : ok;
    ASSERT_GE(out.size(), frame.size());
    EXPECT_EQ(out.substr(out.size() - frame.size()), frame);
    EXPECT_EQ(out.find("| Tree             |      5.008 |") != std::string::npos, leak);
  }
}

TEST(krMem, ContainersAreCountedInTheirCategory) {
  krMem* mem = krMem::Instance();
  ASSERT_NE(mem, nullptr);
  const u32 stlBlocks = mem->GetCategoryCount(krMEMCAT_STL);
  const u32 iniBlocks = mem->GetCategoryCount(krMEMCAT_INI);
  {
    krVector<int> v(100, 7);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STL), stlBlocks + 1);
    EXPECT_GE(mem->GetCategoryBytes(krMEMCAT_STL), 400u);
    krVector<int, krMEMCAT_INI> ini(3);
    krMap<int, int> m{{1, 2}, {3, 4}};
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_INI), iniBlocks + 1);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STL), stlBlocks + 3);
    // An empty request still gets storage.
    krMemSTL<int> a;
    int* p = a.allocate(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(mem->GetCount(p, "t", 0), 1u);
    a.deallocate(p, 0);
    a.deallocate(nullptr, 0);
  }
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STL), stlBlocks);
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_INI), iniBlocks);
  EXPECT_THROW(krVector<int>().reserve(0x40000001u), std::length_error);
}

namespace {
struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  static inline int alive = 0;
  int value = 3;
};
}  // namespace

TEST(krMem, ObjectsAndArraysThroughTheProcessInstance) {
  Counted* one = KR_NEW(krMEMCAT_DEFAULT, Counted);
  Counted* many = KR_NEW_ARRAY(krMEMCAT_DEFAULT, Counted, 5);
  ASSERT_TRUE(one && many);
  EXPECT_EQ(Counted::alive, 6);
  EXPECT_EQ(many[4].value, 3);
  KR_DELETE(one);
  KR_DELETE_ARRAY(many);
  EXPECT_EQ(Counted::alive, 0);

  void* raw = KR_ALLOC(50, krMEMCAT_DEFAULT);
  raw = KR_REALLOC(raw, 500, krMEMCAT_DEFAULT);
  ASSERT_NE(raw, nullptr);
  KR_FREE(raw);
}

// Threads allocate, resize and free at once, the building thread among them
// (the lock is biased to it, and the others have to take it from it, also
// while it holds the lock re-entrantly); every figure comes out exact.
TEST(krMem, LockSerialisesThreads) {
  krMem* mem = krMem::Instance();
  const i32 category = krMEMCAT_SCRIPT;
  const u32 liveBefore = mem->GetCategoryCount(category);
  const u32 bytesBefore = mem->GetCategoryBytes(category);
  const u64 allocationsBefore = mem->GetCategoryStats(category)->GetAllocations();
  const u32 currentBefore = mem->GetCurrentBytes();
  constexpr int kThreads = 4;
  constexpr int kBlocks = 3000;
  std::atomic<int> bad{0};
  auto work = [mem, category, &bad](int t) {
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      const u32 size = static_cast<u32>(8 + (i * 7 + t) % 300);
      void* p = mem->Alloc(size, 1, category, krMEM_RAW, "th", i);
      if (!p) {
        ++bad;
        continue;
      }
      std::memset(p, t, size);
      if (i % 5 == 0) {
        void* q = mem->Realloc(p, size * 3, category, "th", i);
        if (!q || static_cast<unsigned char*>(q)[size - 1] != t) ++bad;
        p = q ? q : p;
      }
      blocks.push_back(p);
      if (i % 3 == 0) {
        // Held re-entrantly as the INI classes do around their frees.
        krCriticalSectionGuard hold(*mem->GetLock());
        mem->Free(blocks.back(), krMEM_RAW, "th", i);
        blocks.pop_back();
      }
    }
    for (void* p : blocks) mem->Free(p, krMEM_RAW, "th", 0);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) threads.emplace_back(work, t);
  work(0);
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(mem->GetCategoryCount(category), liveBefore);
  EXPECT_EQ(mem->GetCategoryBytes(category), bytesBefore);
  EXPECT_EQ(mem->GetCurrentBytes(), currentBefore);
  EXPECT_EQ(mem->GetCategoryStats(category)->GetAllocations() - allocationsBefore, u64(kThreads + 1) * kBlocks);
}

TEST(krMemDeathTest, WithoutManagersBlocksComeFromTheHeapAndReportsAreDropped) {
  EXPECT_EXIT(
      {
        void* tracked = KR_ALLOC(10, krMEMCAT_DEFAULT);
        delete krMem::Instance();
        delete krLogChannelManager::Instance();
        KR_LOG(krLOG_WARNING, "nobody listens");
        int* a = KR_NEW_ARRAY(krMEMCAT_DEFAULT, int, 7);
        bool ok = a && krMemGetCount(a, "x", 1) == 7;
        void* r = KR_REALLOC(nullptr, 10, 0);
        r = KR_REALLOC(r, 5000, 0);
        ok = ok && r;
        KR_FREE(r);
        KR_DELETE_ARRAY(a);
        KR_FREE(tracked);  // belonged to the manager that is gone: ignored
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The biased lock against itself: its owner goes in by the fast way (nested
// too) while other threads take the lock from it; a plain counter that only
// the holder touches loses no update.
TEST(krCriticalSection, BiasedLockExcludesEveryOtherThread) {
  krCriticalSection lock(krCriticalSection::krCS_BIASED);
  long counter = 0;
  constexpr int kRounds = 20000;
  auto bump = [&lock, &counter] {
    for (int i = 0; i < kRounds; ++i) {
      krCriticalSectionGuard outer(lock);
      krCriticalSectionGuard inner(lock);
      counter = counter + 1;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(bump);
  bump();
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 4L * kRounds);
}

#ifdef KR_MEM_SLAB_POISON
// Under the address sanitizer a slot opens only the bytes of its block: a
// write past the end of a block or into a freed block is caught like one on
// the C heap.
TEST(krMemDeathTest, SlotsCloseTheirUnusedBytesToTheAddressSanitizer) {
  krMem mem;
  char* p = static_cast<char*>(mem.Alloc(24, 1, krMEMCAT_STRINGS, krMEM_RAW, "a.cpp", 1));
  ASSERT_NE(p, nullptr);
  p[23] = 1;
  EXPECT_DEATH(p[24] = 1, "use-after-poison");
  mem.Free(p, krMEM_RAW, "a.cpp", 2);
  EXPECT_DEATH(p[0] = 1, "use-after-poison");
}
#endif

#ifdef KR_MEM_SLAB_POISON
#include <sanitizer/lsan_interface.h>
namespace {

// A C-heap block that only a block of ours points to is reachable for the
// leak checker; one nothing points to is still found. The pointers are made
// on a thread of their own, so no stale copy stays on this thread's stack.
TEST(krMemRegions, TheLeakCheckerSeesPointersInOurRegions) {
  if (const char* options = std::getenv("ASAN_OPTIONS"); options && std::strstr(options, "detect_leaks=0"))
    GTEST_SKIP() << "leak detection is off";
  krMemRegions regions;
  void** holder = static_cast<void**>(regions.Take(1));
  ASSERT_NE(holder, nullptr);
  // The lost block's address kept out of the checker's sight, to free it.
  static std::uintptr_t hidden = 0;
  constexpr std::uintptr_t kMask = ~std::uintptr_t(0);
  std::thread([&] {
    holder[0] = std::malloc(64);
    hidden = reinterpret_cast<std::uintptr_t>(std::malloc(48)) ^ kMask;
  }).join();
  ASSERT_NE(holder[0], nullptr);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1) << "the block nothing points to is found";
  std::free(reinterpret_cast<void*>(hidden ^ kMask));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the block held from our region is no leak";
  std::free(holder[0]);
  regions.Give(holder, 1);
}
}  // namespace
#endif
