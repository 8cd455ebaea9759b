// Tracked allocation and release pairs against the C run-time heap.
#include <benchmark/benchmark.h>

#include <cstdlib>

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

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {8, 32, 128, 256, 4096}) b->Args({size});
}

void SizesAndCategories(benchmark::internal::Benchmark* b) {
  for (int category : {krMEMCAT_STRINGS, krMEMCAT_DEFAULT, krMEMCAT_GRAPH}) {
    for (int size : {8, 32, 128, 256, 4096}) b->Args({size, category});
  }
}

}  // namespace

BENCHMARK(BM_CriticalSectionPair);
BENCHMARK(BM_MallocFree)->Apply(Sizes);
BENCHMARK(BM_krMemAllocFree)->Apply(SizesAndCategories);
BENCHMARK(BM_MallocFreeBatch)->Apply(Sizes);
BENCHMARK(BM_krMemAllocFreeBatch)->Apply(SizesAndCategories);

BENCHMARK_MAIN();
