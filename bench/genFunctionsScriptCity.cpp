// A frame in which a level's script asks the city for its counts: 100
// calls of the city-count natives (houses, houses by level, destroyed
// houses, granaries, keeps, fields, entities of a prototype, the first
// one's hit points) over a town of 1,000 entities, against the same frame
// over 5,000 (the counts walk their lists, so the frame should grow with
// the town, no faster). And the food a script gives (AddFood, the
// distribution by free room over the granaries) over 5 granaries against
// 50.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEntityWorld.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entGranary.h"
#include "EntityController/entStanding.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"

namespace {

namespace gfs = genFunctionsScript;

wdServiceOwner benchServices;
entPrototypeData g_house, g_granary, g_field;

// The prototypes by their first letter: granary, field, house.
const proPrototype* Find(const char* name) {
  const entPrototypeData* data = name[0] == 'g' ? &g_granary : name[0] == 'f' ? &g_field : &g_house;
  return reinterpret_cast<const proPrototype*>(data);
}
const entPrototypeData* Data(const proPrototype* p) { return reinterpret_cast<const entPrototypeData*>(p); }

void SetPrototypes() {
  g_house.classId = entCLASS_STANDING, g_house.name.Assign("house");
  g_granary.classId = entCLASS_GRANARY, g_granary.name.Assign("granary"), g_granary.surface = 1000.f;
  g_field.classId = entCLASS_FIELD, g_field.name.Assign("field");
  for (entPrototypeData* p : {&g_house, &g_granary, &g_field}) p->damagePoints = 100.f;
  entPrototypeLookups lookups;
  lookups.find = &Find;
  lookups.data = &Data;
  entSetPrototypeLookups(lookups);
}

template <class T>
T* Add(entManager& manager, u32 classId, const char* prototype) {
  auto* e = static_cast<T*>(entCreateEntity(classId));
  e->SetPrototype(Find(prototype), false);
  e->SetHitPoints(100.f);
  manager.AddEntity(e);
  return e;
}

// The city's companions for the natives: the clock, the city, the food
// services over the entity world.
struct BenchCity {
  BenchCity() {
    SetPrototypes();
    entFillFoodServices(simCityServices::Get(), &benchServices);
  }
  ~BenchCity() { wdEmptyServicesOf(&benchServices); }
  genModuleChrono clock{nullptr};
  simCity city;
};

void BM_CityCounts(benchmark::State& state) {
  BenchCity city;
  BenchEntityWorld world("house", entCLASS_STANDING);
  SetPrototypes();
  const i64 entities = state.range(0);
  // Eight houses of levels 0 .. 3 for one granary and one field.
  for (i64 i = 0; i < entities; ++i) {
    if (i % 10 == 8) {
      Add<entGranary>(*world.manager, entCLASS_GRANARY, "granary");
    } else if (i % 10 == 9) {
      Add<entBase>(*world.manager, entCLASS_FIELD, "field");
    } else {
      Add<entStanding>(*world.manager, entCLASS_STANDING, "house")->SetLevel(static_cast<i32>(i % 4));
    }
  }
  const krString house("house"), granary("granary");
  i64 sum = 0;
  for (auto _ : state) {
    for (int call = 0; call < 10; ++call) {
      sum += gfs::GetNbHouses() + gfs::GetNbHousesDestroyed() + gfs::GetNbHousesByLevel(2) + gfs::GetNbGranaries() +
             gfs::GetNbKeeptower() + gfs::GetNbFields() + gfs::GetNbProto(house) + gfs::GetNbProto(granary) +
             gfs::GetHpFirstProto(house) + gfs::IsMaxHpFirstProto(house);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(std::to_string(entities) + " entities, 100 calls");
}
BENCHMARK(BM_CityCounts)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AddFood(benchmark::State& state) {
  BenchCity city;
  BenchEntityWorld world("granary", entCLASS_GRANARY);
  SetPrototypes();
  std::vector<entGranary*> granaries;
  for (i64 i = 0; i < state.range(0); ++i)
    granaries.push_back(Add<entGranary>(*world.manager, entCLASS_GRANARY, "granary"));
  for (auto _ : state) {
    // Each frame from the same stocks: half full, a different room each.
    state.PauseTiming();
    for (size_t i = 0; i < granaries.size(); ++i) granaries[i]->SetStock(static_cast<f32>(i * 7 % 500));
    state.ResumeTiming();
    gfs::AddFood(static_cast<i32>(granaries.size()) * 400);
  }
  state.SetLabel(std::to_string(granaries.size()) + " granaries");
}
BENCHMARK(BM_AddFood)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
