// Tracked allocation and release against the C run-time heap: single pairs,
// small batches, and churn among 100,000 live blocks; each of them again with
// a second thread alive (named "Threaded<...>", run after the others, since a
// process that had a second thread never counts as single-threaded again);
// and the resident memory that the same live blocks take on either side.
#include "Core/krMem.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/krCriticalSection.h"
#include "Core/krLogChannelManager.h"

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
  krCriticalSection lock(krCriticalSection::krCS_BIASED);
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

// A thread that sleeps until the process ends: with it the allocators take
// their multi-threaded paths, although nothing contends.
void KeepSecondThreadAlive() {
  static const bool started = [] {
    // Never destroyed: the exit must not wait for the sleeper.
    auto* lock = new std::mutex;
    auto* never = new std::condition_variable;
    std::thread([lock, never] {
      std::unique_lock<std::mutex> hold(*lock);
      never->wait(hold, [] { return false; });
    }).detach();
    return true;
  }();
  (void)started;
}

template <void (*Bench)(benchmark::State&)>
void Threaded(benchmark::State& state) {
  KeepSecondThreadAlive();
  Bench(state);
}

// Resident memory of 64 MiB of user bytes in live blocks of one size, each
// side measured in a child process of its own (counters in MiB, and the
// ratio krMem / malloc).
constexpr u64 kResidentUserBytes = u64(64) << 20;

u64 ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return u64(resident) * u64(sysconf(_SC_PAGESIZE));
}

template <class Make>
double ResidentInChild(Make make) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    const u64 before = ResidentBytes();
    make();
    const double grown = double(ResidentBytes() - before);
    const ssize_t written = write(pipeEnds[1], &grown, sizeof(grown));
    _exit(written == sizeof(grown) ? 0 : 1);
  }
  double grown = 0;
  if (child > 0) {
    if (read(pipeEnds[0], &grown, sizeof(grown)) != sizeof(grown)) grown = 0;
    waitpid(child, nullptr, 0);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  return grown;
}

void BM_ResidentLiveBlocks(benchmark::State& state) {
  krMem& mem = Mem();
  const u32 size = static_cast<u32>(state.range(0));
  const i32 category = static_cast<i32>(state.range(1));
  const u64 count = kResidentUserBytes / size;
  double heap = 0;
  double tracked = 0;
  for (auto _ : state) {
    heap = ResidentInChild([&] {
      for (u64 i = 0; i < count; ++i) benchmark::DoNotOptimize(std::malloc(size));
    });
    tracked = ResidentInChild([&] {
      for (u64 i = 0; i < count; ++i) {
        benchmark::DoNotOptimize(mem.Alloc(size, 1, category, krMEM_RAW, __FILE__, __LINE__));
      }
    });
  }
  state.counters["malloc_MiB"] = heap / double(1 << 20);
  state.counters["krMem_MiB"] = tracked / double(1 << 20);
  state.counters["ratio"] = heap > 0 ? tracked / heap : 0;
}

void ResidentSizesAndCategories(benchmark::internal::Benchmark* b) {
  for (int category : {krMEMCAT_STRINGS, krMEMCAT_DEFAULT, krMEMCAT_GRAPH}) {
    for (int size : {8, 32, 64, 128, 256, 1024, 4096}) b->Args({size, category});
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
BENCHMARK(BM_ResidentLiveBlocks)->Apply(ResidentSizesAndCategories)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(Threaded<BM_CriticalSectionPair>);
BENCHMARK(Threaded<BM_MallocFree>)->Apply(Sizes);
BENCHMARK(Threaded<BM_krMemAllocFree>)->Apply(SizesAndCategories);
BENCHMARK(Threaded<BM_MallocFreeBatch>)->Apply(BatchSizes);
BENCHMARK(Threaded<BM_krMemAllocFreeBatch>)->Apply(BatchSizesAndCategories);
BENCHMARK(Threaded<BM_MallocFreeChurn>)->Apply(ChurnSizes);
BENCHMARK(Threaded<BM_krMemAllocFreeChurn>)->Apply(ChurnSizesAndCategories);

BENCHMARK_MAIN();
