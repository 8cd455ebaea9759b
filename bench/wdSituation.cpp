// Situation save and load of a world of 11 controllers with 60 modules
// holding 20 MB of module data, and the virtual file table over 20,000
// files: rebuilt by scanning against loaded from "virtual.vit"; and the
// scan of a flat tree against a deep one.
// The situation and virtual-table formats are the engine's own, read by no
// outside library: each is compared with its other way (save with load, scan
// with cache).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Win32/plWin32File.h"

namespace {

constexpr u32 kControllers = 11;
constexpr u32 kModules = 60;
constexpr u32 kTotalBytes = 20u << 20;
constexpr u32 kFolders = 100;
constexpr u32 kFilesPerFolder = 200;

// A scratch folder "<tmp>/bin" that stays the current folder for the run;
// main removes it with everything the run wrote (about 100 MB).
const std::filesystem::path& Scratch() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "wdbenchXXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    std::filesystem::path made = mkdtemp(buffer.data());
    std::filesystem::create_directories(made / "bin");
    std::filesystem::current_path(made / "bin");
    return made;
  }();
  return root;
}

bool g_scratchMade = false;

void RemoveScratch() {
  if (!g_scratchMade) return;
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(Scratch(), ignored);
}

// Module data that deflates to about three quarters: six bits of noise a byte.
class BlobModule : public wdModuleBase {
 public:
  BlobModule(wdControllerBase* controller, u32 index, u32 size)
      : wdModuleBase(controller), m_name("benchModule" + std::to_string(index)), m_data(size) {
    u32 state = index * 2654435761u + 1;
    for (u8& b : m_data) {
      state = state * 214013u + 2531011u;
      b = static_cast<u8>((state >> 16) & 0x3F);
    }
  }
  const char* GetName() const override { return m_name.c_str(); }
  bool m_bSerializeSituation(krStreamIO* stream) override {
    u32 size = static_cast<u32>(m_data.size());
    if (!SerializeCount(stream, &size, 1, m_name.c_str())) return false;
    m_data.resize(size);
    return stream->Serialize(m_data.data(), 1, size) == size;
  }

 private:
  std::string m_name;
  std::vector<u8> m_data;
};

class BenchController : public wdControllerBase {
 public:
  ~BenchController() override { m_modules.clear(); }
  std::vector<std::unique_ptr<BlobModule>> m_modules;
};

struct BenchWorld {
  wdWorldInstanceBase world;
  std::vector<std::unique_ptr<BenchController>> controllers;
  cLinkTable links;

  BenchWorld() {
    g_pLinkTable = &links;
    world.m_vIgnite();
    for (u32 c = 0; c < kControllers; ++c) {
      controllers.push_back(std::make_unique<BenchController>());
      controllers.back()->m_vIgnite("");
    }
    for (u32 m = 0; m < kModules; ++m) {
      BenchController& owner = *controllers[m % kControllers];
      owner.m_modules.push_back(std::make_unique<BlobModule>(&owner, m, kTotalBytes / kModules));
      owner.m_modules.back()->m_vIgnite("");
    }
  }
  ~BenchWorld() {
    world.m_vKill();
    g_pLinkTable = nullptr;
  }
};

BenchWorld& World() {
  Scratch();
  g_scratchMade = true;
  static BenchWorld* world = new BenchWorld;
  return *world;
}

void BM_SituationSave(benchmark::State& state) {
  BenchWorld& w = World();
  for (auto _ : state) {
    if (!w.world.SaveSituationFile("../bench.situation", "wb")) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
}
BENCHMARK(BM_SituationSave)->Unit(benchmark::kMillisecond);

void BM_SituationLoad(benchmark::State& state) {
  BenchWorld& w = World();
  if (!std::filesystem::exists("../bench.situation")) w.world.SaveSituationFile("../bench.situation", "wb");
  for (auto _ : state) {
    krFileZipDir archive;
    archive.Open("../bench.situation", "rb");
    if (!w.world.m_bLoadSituation(&archive)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
}
BENCHMARK(BM_SituationLoad)->Unit(benchmark::kMillisecond);

// 20,000 loose files under "..\DATA", 200 in each of 100 folders.
void MakeDataTree() {
  static bool made = false;
  if (made) return;
  made = true;
  g_scratchMade = true;
  const std::filesystem::path data = Scratch() / "DATA";
  for (u32 f = 0; f < kFolders; ++f) {
    const std::filesystem::path folder = data / ("Folder" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (u32 i = 0; i < kFilesPerFolder; ++i)
      std::ofstream(folder / ("File_" + std::to_string(f) + "_" + std::to_string(i) + ".dat")) << 'x';
  }
  plWin32::ClearPathCache();
}

void BM_VirtualTableRebuild(benchmark::State& state) {
  MakeDataTree();
  for (auto _ : state) {
    cVirtualTable table;
    table.Scan(cVirtualTable::kDataFolder);
    if (!table.Save(cVirtualTable::kCacheFile) || table.GetCount() != kFolders * kFilesPerFolder)
      state.SkipWithError("rebuild failed");
  }
  state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_VirtualTableRebuild)->Unit(benchmark::kMillisecond);

void BM_VirtualTableLoadCache(benchmark::State& state) {
  MakeDataTree();
  if (!std::filesystem::exists(cVirtualTable::kCacheFile)) {
    cVirtualTable table;
    table.Scan(cVirtualTable::kDataFolder);
    table.Save(cVirtualTable::kCacheFile);
  }
  for (auto _ : state) {
    cVirtualTable table;
    if (!table.Load(cVirtualTable::kCacheFile) || table.GetCount() != kFolders * kFilesPerFolder)
      state.SkipWithError("load failed");
  }
  state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_VirtualTableLoadCache)->Unit(benchmark::kMillisecond);

// The data-tree walk of the rebuild over 4,000 files in one folder against
// the same files spread along a chain of 400 nested folders: the time per
// file stays the same whatever the depth.
void BM_VirtualTableScanDepth(benchmark::State& state) {
  const u32 depth = static_cast<u32>(state.range(0));
  constexpr u32 kFiles = 4000;
  g_scratchMade = true;
  std::filesystem::path folder = Scratch() / ("DEPTH" + std::to_string(depth));
  const std::string root = "../" + folder.filename().string();
  if (!std::filesystem::exists(folder)) {
    for (u32 level = 0; level < depth; ++level) {
      if (level) folder /= "L";
      std::filesystem::create_directories(folder);
      for (u32 i = 0; i < kFiles / depth; ++i)
        std::ofstream(folder / ("F" + std::to_string(level) + "_" + std::to_string(i) + ".dat")) << 'x';
    }
    plWin32::ClearPathCache();
  }
  for (auto _ : state) {
    cVirtualTable table;
    table.Scan(root.c_str());
    if (table.GetCount() != kFiles) state.SkipWithError("files missing");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_VirtualTableScanDepth)->Arg(1)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveScratch();
  return 0;
}
