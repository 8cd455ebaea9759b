// Tracked allocation and release against the C run-time heap: single pairs,
// small batches, and churn among 100,000 live blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Core/krCriticalSection.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

krMem& Mem() {
  static krLogChannelManager* log = [] {
    auto* m = new krLogChannelManager;
    RegisterStandardLogChannels(m);
    return m;
  }();
  static krMem* mem = [] {
    auto* m = new krMem;
    m->SetupCategory(krMEMCAT_GRAPH, "Graph", 256, 64, 0);
    return m;
  }();
  (void)log;
  return *mem;
}

// The manager's lock taken and released once: Alloc and Free each do this.
void BM_CriticalSectionPair(benchmark::State& state) {
  krCriticalSection lock;
  for (auto _ : state) {
    lock.Lock();
    benchmark::ClobberMemory();
    lock.Unlock();
  }
}

void BM_MallocFree(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void BM_krMemAllocFree(benchmark::State& state) {
  krMem& mem = Mem();
  const u32 size = static_cast<u32>(state.range(0));
  const i32 category = static_cast<i32>(state.range(1));
  for (auto _ : state) {
    void* p = mem.Alloc(size, 1, category, krMEM_RAW, __FILE__, __LINE__);
    benchmark::DoNotOptimize(p);
    mem.Free(p, krMEM_RAW, __FILE__, __LINE__);
  }
}

// Several live blocks at once, freed in allocation order.
void BM_MallocFreeBatch(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  void* blocks[64];
  for (auto _ : state) {
    for (void*& p : blocks) p = std::malloc(size);
    benchmark::DoNotOptimize(blocks);
    for (void* p : blocks) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

void BM_krMemAllocFreeBatch(benchmark::State& state) {
  krMem& mem = Mem();
  const u32 size = static_cast<u32>(state.range(0));
  const i32 category = static_cast<i32>(state.range(1));
  void* blocks[64];
  for (auto _ : state) {
    for (void*& p : blocks) p = mem.Alloc(size, 1, category, krMEM_RAW, __FILE__, __LINE__);
    benchmark::DoNotOptimize(blocks);
    for (void* p : blocks) mem.Free(p, krMEM_RAW, __FILE__, __LINE__);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

// Churn: 100,000 live blocks; each iteration frees one picked at random and
// allocates its replacement. The blocks stay live across iterations.
constexpr u32 kLiveBlocks = 100000;

struct Picker {
  u32 state = 2463534242u;
  u32 Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % kLiveBlocks;
  }
};

void BM_MallocFreeChurn(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> blocks(kLiveBlocks);
  for (void*& p : blocks) p = std::malloc(size);
  Picker pick;
  for (auto _ : state) {
    void*& p = blocks[pick.Next()];
    std::free(p);
    p = std::malloc(size);
    benchmark::DoNotOptimize(p);
  }
  for (void* p : blocks) std::free(p);
}

void BM_krMemAllocFreeChurn(benchmark::State& state) {
  krMem& mem = Mem();
  const u32 size = static_cast<u32>(state.range(0));
  const i32 category = static_cast<i32>(state.range(1));
  std::vector<void*> blocks(kLiveBlocks);
  for (void*& p : blocks) p = mem.Alloc(size, 1, category, krMEM_RAW, __FILE__, __LINE__);
  Picker pick;
  for (auto _ : state) {
    void*& p = blocks[pick.Next()];
    mem.Free(p, krMEM_RAW, __FILE__, __LINE__);
    p = mem.Alloc(size, 1, category, krMEM_RAW, __FILE__, __LINE__);
    benchmark::DoNotOptimize(p);
  }
  for (void* p : blocks) mem.Free(p, krMEM_RAW, __FILE__, __LINE__);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {8, 32, 128, 256, 4096}) b->Args({size});
}

void SizesAndCategories(benchmark::internal::Benchmark* b) {
  for (int category : {krMEMCAT_STRINGS, krMEMCAT_DEFAULT, krMEMCAT_GRAPH}) {
    for (int size : {8, 32, 128, 256, 4096}) b->Args({size, category});
  }
}

// The batches stay below 4 KiB blocks: 64 freed 4 KiB blocks let the heap
// give its top back to the system, and the next batch then measures page faults.
void BatchSizes(benchmark::internal::Benchmark* b) {
  for (int size : {8, 32, 128, 256}) b->Args({size});
}

void BatchSizesAndCategories(benchmark::internal::Benchmark* b) {
  for (int category : {krMEMCAT_STRINGS, krMEMCAT_DEFAULT, krMEMCAT_GRAPH}) {
    for (int size : {8, 32, 128, 256}) b->Args({size, category});
  }
}

void ChurnSizes(benchmark::internal::Benchmark* b) {
  for (int size : {32, 256}) b->Args({size});
}

void ChurnSizesAndCategories(benchmark::internal::Benchmark* b) {
  for (int category : {krMEMCAT_STRINGS, krMEMCAT_DEFAULT, krMEMCAT_GRAPH}) {
    for (int size : {32, 256}) b->Args({size, category});
  }
}

}  // namespace

BENCHMARK(BM_CriticalSectionPair);
BENCHMARK(BM_MallocFree)->Apply(Sizes);
BENCHMARK(BM_krMemAllocFree)->Apply(SizesAndCategories);
BENCHMARK(BM_MallocFreeBatch)->Apply(BatchSizes);
BENCHMARK(BM_krMemAllocFreeBatch)->Apply(BatchSizesAndCategories);
BENCHMARK(BM_MallocFreeChurn)->Apply(ChurnSizes);
BENCHMARK(BM_krMemAllocFreeChurn)->Apply(ChurnSizesAndCategories);

BENCHMARK_MAIN();
