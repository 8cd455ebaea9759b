// The information panels' work against the 16.7 ms of a frame, each case
// beside its peer over a tenth of the city in the same run: the resident
// labels of a label map rebuilt over 500 and 5,000 houses; the technology
// tree's frames at its opening (294 icons of 42 building types, each type
// counted once) over 500 and 5,000 workshops; the month's upkeep list of the
// budget built from 200 and 2,000 paying buildings of 20 and 200 types.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BenchEntityWorld.h"
#include "EntityController/entStanding.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GameModeController/gmoPopulationPanel.h"
#include "GameModeController/gmoTechnoTreePanel.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"

namespace {

wdServiceOwner benchServices;

void Place(BenchEntityWorld& world, i32 count, u32 classId) {
  for (i32 i = 0; i < count; ++i) {
    auto* house = static_cast<entBase*>(entCreateEntity(classId));
    house->SetPrototype(reinterpret_cast<const proPrototype*>(&world.prototype), true);
    house->EnsureSceneNode();
    kmMatrix4 m;
    m[12] = static_cast<f32>(i % 100) * 500.f, m[13] = static_cast<f32>(i / 100) * 500.f;
    house->SetLocalMatrix(m);
    house->SetHitPoints(100.f);
    if (auto* standing = dynamic_cast<entStanding*>(house)) standing->SetUnits(1 + i % 7);
    world.manager->AddEntity(house);
  }
}

void BM_ResidentLabels(benchmark::State& state) {
  simCity city;
  BenchEntityWorld world("house", entCLASS_STANDING);
  world.prototype.damagePoints = 100.f;
  Place(world, static_cast<i32>(state.range(0)), entCLASS_STANDING);
  for (auto _ : state) {
    auto labels = gmoPopulationPanel::CollectLabels(gmoPopulationPanel::kResidentLabels, *world.manager, 0);
    benchmark::DoNotOptimize(labels.data());
  }
}
BENCHMARK(BM_ResidentLabels)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_TreeFrames(benchmark::State& state) {
  simCity city;
  // Workshops: the count walks the lists the tree's buildings are filed in.
  BenchEntityWorld world("mill", entCLASS_BUILDING);
  world.prototype.damagePoints = 100.f;
  Place(world, static_cast<i32>(state.range(0)), entCLASS_BUILDING);
  constexpr u32 kTypes = 42, kIcons = 294;
  std::vector<std::unique_ptr<proBuildingPrototype>> types;
  for (u32 t = 0; t < kTypes; ++t) {
    types.push_back(std::make_unique<proBuildingPrototype>());
    char name[16];
    std::snprintf(name, sizeof(name), "type%u", t);
    types.back()->SetName(krString(name));
  }
  for (auto _ : state) {
    // The panel's opening: every type counted once for all its icons.
    i32 frames[kTypes] = {};
    for (u32 t = 0; t < kTypes; ++t) frames[t] = gmoTechnoTreePanel::FrameOf(*types[t]);
    i32 sum = 0;
    for (u32 i = 0; i < kIcons; ++i) sum += frames[i % kTypes];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TreeFrames)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_UpkeepList(benchmark::State& state) {
  const u32 buildings = static_cast<u32>(state.range(0)), types = buildings / 10;
  simCityServices::Get().prototypeUpkeepCost.Set(&benchServices, [](const char*) { return 10.f; });
  std::vector<std::string> names;
  for (u32 t = 0; t < types; ++t) names.push_back("type" + std::to_string(t));
  for (auto _ : state) {
    simHistoric history(nullptr);
    for (u32 b = 0; b < buildings; ++b) history.CountCostEntity(names[b % types].c_str());
    benchmark::DoNotOptimize(history.GetCostCount());
  }
  wdEmptyServicesOf(&benchServices);
}
BENCHMARK(BM_UpkeepList)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
