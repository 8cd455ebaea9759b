// A frame of flock updates: 50 flocks of 20 animals each, every walking
// animal testing the 19 others of its flock, against its peer in the same
// run, the same 1000 animals as 1000 flocks of one (no pair to test). Then
// the planting of a field of 50 x 50 sub-cells (a 12,500-unit square of
// 1000-unit tiles cut 4 x 4, 2500 crops), against its peer, the same field
// whose mask is empty (every sub-cell skipped, nothing built). Items are
// animals and sub-cells.
// Flocks and field planting follow the game's own rules, which no outside
// library runs: the peers are the same work with nothing to compare or build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchEntityWorld.h"
#include "Core/krINI.h"
#include "Core/krMem.h"
#include "EntityController/entField.h"
#include "EntityController/entFlockAnim.h"
#include "SimulationController/simSurfaceLayer.h"
#include "Win32/plCrt.h"

namespace {

constexpr int kAnimals = 1000;
constexpr f32 kFlockSide = 20000.f;
constexpr f32 kFrameSeconds = 1.f / 30.f;

kmPolygonContour Square(f32 side) {
  kmPolygonContour c;
  for (kmPnt2<float> p : {kmPnt2<float>(0.f, 0.f), kmPnt2<float>(side, 0.f), kmPnt2<float>(side, side),
                          kmPnt2<float>(0.f, side), kmPnt2<float>(0.f, 0.f)})
    c.push_back(p);
  return c;
}

void FlockFrames(benchmark::State& state, int perFlock) {
  plCrt::Srand(1);
  std::vector<std::unique_ptr<entFlockAnim>> flocks;
  for (int f = 0; f < kAnimals / perFlock; ++f) {
    flocks.push_back(std::make_unique<entFlockAnim>(nullptr));
    flocks.back()->SetArea(Square(kFlockSide));
    // Small enough never to block, so every animal keeps walking.
    flocks.back()->SetCollisionRadius(1.f);
    for (int a = 0; a < perFlock; ++a) flocks.back()->AddAnimal(nullptr);
    for (u32 a = 0; a < flocks.back()->GetAnimalCount(); ++a) flocks.back()->GetAnimal(a).m_walkTime = 1e30f;
  }
  entFlockModule module(nullptr);
  for (auto& flock : flocks) module.AddFlock(flock.get());
  for (auto _ : state) module.Update(kFrameSeconds);
  state.SetItemsProcessed(state.iterations() * kAnimals);
}

void BM_FlocksOfTwenty(benchmark::State& state) { FlockFrames(state, 20); }
void BM_FlocksOfOne(benchmark::State& state) { FlockFrames(state, 1); }
BENCHMARK(BM_FlocksOfTwenty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlocksOfOne)->Unit(benchmark::kMicrosecond);

constexpr u32 kSubCells = 50;
constexpr f32 kFieldSide = 12500.f;

struct FieldWorld {
  BenchEntityWorld entities{"sheaf", entCLASS_FEATURE};
  entPrototypeData farm;
  simSurfaceLayer layer;
  explicit FieldWorld(const char* mask) {
    farm.name.Assign("farm");
    farm.classId = entCLASS_FIELD;
    krINI ini;
    ini.LoadFromText(krString(mask), false);
    layer.ReadIni(ini);
  }
  ~FieldWorld() { entities.DropEntities(); }
};

void Plant(benchmark::State& state, const char* mask) {
  FieldWorld world(mask);
  u32 crops = 0;
  for (auto _ : state) {
    state.PauseTiming();
    entField* field = KR_NEW(krMEMCAT_DEFAULT, entField);
    field->SetSurfaceLayer(&world.layer);
    field->SetPolygon(Square(kFieldSide));
    field->SetPrototype(reinterpret_cast<const proPrototype*>(&world.farm), false);
    state.ResumeTiming();
    field->PlantCrops();
    state.PauseTiming();
    crops = field->GetCropCount();
    KR_DELETE(field);
    state.ResumeTiming();
  }
  state.counters["crops"] = crops;
  state.SetItemsProcessed(state.iterations() * kSubCells * kSubCells);
}

constexpr const char* kFullMask =
    "[DIMENSION]\nWidth=1000\nHeight=1000\n[SPECIAL]\nBorderLimit=100\n[OBJECT]\nObject_1=sheaf\n"
    "[FILLINGDATA]\nDATA_1=1 1 1 1\nDATA_2=1 1 1 1\nDATA_3=1 1 1 1\nDATA_4=1 1 1 1\n";
constexpr const char* kEmptyMask =
    "[DIMENSION]\nWidth=1000\nHeight=1000\n[SPECIAL]\nBorderLimit=100\n[OBJECT]\nObject_1=sheaf\n";

void BM_PlantCrops50x50(benchmark::State& state) { Plant(state, kFullMask); }
void BM_PlantEmptyMask50x50(benchmark::State& state) { Plant(state, kEmptyMask); }
BENCHMARK(BM_PlantCrops50x50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlantEmptyMask50x50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
