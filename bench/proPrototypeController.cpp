// The prototype database: the design scan of 500 prototype files that each
// include two parents through the virtual file table, against reading the
// same prototypes from the cache file "Prototype.dat" that the scan wrote;
// and FindPrototype over 2,000 prototypes (every subsystem calls it by
// name), against a case-folding hash map of the same names as the peer.
// Prototype files and their include rules are the engine's own, read by no
// outside library; the peers are the cache file and a plain hash map.
#include "PrototypeController/proPrototypeController.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proTreePrototype.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 500;
constexpr int kLookupPrototypes = 2000;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch tree "<tmp>/bin" (current) and "<tmp>/Data/Design" with the
// files, indexed by a virtual file table.
class DesignTree {
 public:
  DesignTree() {
    char pattern[] = "/tmp/proBenchXXXXXX";
    m_root = mkdtemp(pattern);
    fs::create_directories(m_root / "bin");
    const fs::path design = m_root / "Data/Design";
    Write(design / "Base/bench_common.ini",
          "[POSING]\nPosingType#TYPE=ENUM middle mincorner sea flatten\nInvalidSoilType=river swamp\n"
          "[SIM]\nType#TYPE=ENUM receptor transmitter\nConstructionCost=100\nFaithImpact=2\n"
          "[GRAPHIC]\nGabaritWidth=1200\nLodDistance=3000 8000\n");
    Write(design / "Base/bench_building.ini",
          "[#INCLUDE]\nFILE0=bench_common.ini\n[SIM]\nType=receptor\nCapacity=8\nMaxWorker=4\n"
          "[GRAPHIC]\nCarpet_evolution0=Dirt_Ground\n[MENU]\nOrder=3\n");
    for (int i = 0; i < kFiles; ++i) {
      char name[64];
      std::snprintf(name, sizeof(name), "Unit%02d/proto_%03d.ini", i % 20, i);
      const bool tree = i % 4 == 0;
      Write(design / name, std::string("[#INCLUDE]\nFILE0=bench_building.ini\n[IDENTITY]\nClassName=") +
                               (tree ? "enttree" : "entworker") + "\n[SIM]\nConstructionCost=" + std::to_string(i) +
                               "\n[FOOD]\nFoodBonus0EmitterTarget=granary\nFoodBonus0EmitterRange=30\n");
    }
    m_old = fs::current_path();
    fs::current_path(m_root / "bin");
    m_table.Scan("../Data");
    g_pVirtualTable = &m_table;
    proGetEntityHooks().m_pFindIDByName = proEntityClassIdOfTable;
  }
  ~DesignTree() {
    g_pVirtualTable = nullptr;
    fs::current_path(m_old);
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

 private:
  fs::path m_root;
  fs::path m_old;
  cVirtualTable m_table;
};

DesignTree& Tree() {
  static DesignTree tree;
  return tree;
}

// Fresh, empty registries for each load.
struct Registries {
  proModuleTree trees{nullptr};
  proModuleBuilding buildings{nullptr};
};

void BM_proScanDesignFolder(benchmark::State& state) {
  Tree();
  for (auto _ : state) {
    state.PauseTiming();
    auto registries = std::make_unique<Registries>();
    state.ResumeTiming();
    proPrototypeController::ScanDesignFolder();
    benchmark::DoNotOptimize(registries->buildings.GetRegistry().GetCount());
    state.PauseTiming();
    if (registries->buildings.GetRegistry().GetCount() + registries->trees.GetRegistry().GetCount() != kFiles)
      state.SkipWithError("the scan missed files");
    registries.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_proScanDesignFolder)->Unit(benchmark::kMillisecond);

void BM_proReadPrototypeCache(benchmark::State& state) {
  Tree();
  {
    Registries registries;
    proPrototypeController::ScanDesignFolder();
    if (!proPrototypeController::WritePrototypeCache("../Data/Prototype.dat")) state.SkipWithError("no cache");
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto registries = std::make_unique<Registries>();
    state.ResumeTiming();
    proPrototypeController::ReadPrototypeCache("../Data/Prototype.dat");
    benchmark::DoNotOptimize(registries->buildings.GetRegistry().GetCount());
    state.PauseTiming();
    if (registries->buildings.GetRegistry().GetCount() + registries->trees.GetRegistry().GetCount() != kFiles)
      state.SkipWithError("the cache missed prototypes");
    registries.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_proReadPrototypeCache)->Unit(benchmark::kMillisecond);

// 2,000 prototypes, half in each registry, and names asked in a shuffled
// order with the letters' case changed.
struct Lookups {
  Lookups() {
    for (int i = 0; i < kLookupPrototypes; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "prototype_%04d", i);
      proPrototype* p = i % 2 ? static_cast<proPrototype*>(KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype))
                              : static_cast<proPrototype*>(KR_NEW(krMEMCAT_DEFAULT, proTreePrototype));
      p->SetName(krString(name));
      (i % 2 ? static_cast<proPrototypeRegistry&>(registries.buildings.GetRegistry())
             : static_cast<proPrototypeRegistry&>(registries.trees.GetRegistry()))
          .Add(p);
      map[krString(name)] = p;
      std::string asked(name);
      asked[0] = 'P';
      asked[5] = 'T';
      names.push_back(asked);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
  }
  Registries registries;
  krHashMap<krString, proPrototype*, krStringHashNoCase, krStringEqualNoCase> map;
  std::vector<std::string> names;
};

Lookups& GetLookups() {
  static Lookups lookups;
  return lookups;
}

void BM_proFindPrototype(benchmark::State& state) {
  Lookups& l = GetLookups();
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindPrototype(l.names[n++ % l.names.size()].c_str()));
}
BENCHMARK(BM_proFindPrototype);

void BM_proFindInHashMap(benchmark::State& state) {
  Lookups& l = GetLookups();
  size_t n = 0;
  for (auto _ : state) {
    auto it = l.map.find(l.names[n++ % l.names.size()].c_str());
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_proFindInHashMap);

}  // namespace

// The engine's memory manager and log channels, as the program has them.
int main(int argc, char** argv) {
  if (!krLogChannelManager::Instance()) RegisterStandardLogChannels(new krLogChannelManager);
  if (!krMem::Instance()) new krMem;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
