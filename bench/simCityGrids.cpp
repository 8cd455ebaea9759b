// The city's monthly food step with 20 granaries and 500 houses, and its
// grids on a 512 x 512 terrain (the security flood, the box blur of a river
// field), against their peer in the same run: a plain separable box filter
// of the same kernel over every cell, with no zero skipping.
// The city's food and grid rules are the game's own, run by no outside
// library: the peer is the least filter of the same cells written by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simRawSimulationMap.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

constexpr u32 kSize = 512;
constexpr f32 kBlur = 800.f * 8.f;  // 17 taps

struct Granary : simFoodGranary {
  f32 stock = 0.f;
  kmPnt3<f32> position;
  bool IsFoodOperational() const override { return true; }
  bool IsFoodLive() const override { return true; }
  bool IsFoodEnabled() const override { return true; }
  bool IsFoodActive() const override { return true; }
  f32 GetStock() const override { return stock; }
  void AddFood(f32 amount) override { stock += amount; }
  f32 GetSurface() const override { return 5000.f; }
  kmPnt3<f32> GetFoodPosition() const override { return position; }
  f32 GetMonthProduction(i32) const override { return 100.f; }
  f32 GetYearProduction() const override { return 1200.f; }
  void UpdateForecast() override {}
};

struct House : simFoodHouse {
  i32 level = 0;
  f32 ratio = 0.f;
  std::vector<simFoodGranary*> granaries;
  i32 GetFoodNeed() const override { return 8; }
  void SetFoodRatio(f32 r) override { ratio = r; }
  f32 GetFoodRatio() const override { return ratio; }
  i32 GetFoodLevel() const override { return level; }
  i32 GetFoodUnits() const override { return 4; }
  bool HasFoodMarket() const override { return false; }
  bool HasOperationalFoodMarket() const override { return false; }
  void GetFoodGranaries(std::vector<simFoodGranary*>& out) const override {
    out.insert(out.end(), granaries.begin(), granaries.end());
  }
};

void BM_DistributeFood(benchmark::State& state) {
  simCity city;
  std::vector<std::unique_ptr<Granary>> granaries;
  std::vector<std::unique_ptr<House>> houses;
  std::vector<simFoodProducer> producers;
  for (u32 i = 0; i < 20; ++i) {
    granaries.push_back(std::make_unique<Granary>());
    granaries.back()->position = kmPnt3<f32>(static_cast<f32>(i) * 1000.f, 0.f, 0.f);
  }
  for (u32 i = 0; i < 500; ++i) {
    houses.push_back(std::make_unique<House>());
    houses.back()->level = static_cast<i32>(i % 10);
    for (u32 k = 0; k < 3; ++k) houses.back()->granaries.push_back(granaries[(i + k) % 20].get());
  }
  for (u32 i = 0; i < 40; ++i) {
    simFoodProducer p;
    p.production = p.nextProduction = 150.f;
    p.position = kmPnt3<f32>(static_cast<f32>(i) * 500.f, 100.f, 0.f);
    for (u32 k = 0; k < 4; ++k) p.granaries.push_back(granaries[(i + k) % 20].get());
    producers.push_back(p);
  }
  simCityServices::Get().foodWorld.Set(&benchServices, [&](simCityFoodWorld& w) {
    for (auto& g : granaries) w.granaries.push_back(g.get());
    w.producers = producers;
    for (auto& h : houses) w.houses.push_back(h.get());
    w.troopsUpkeep = 200;
  });
  for (auto _ : state) {
    for (auto& g : granaries) g->stock = 2000.f;
    city.DistributeFood();
    benchmark::DoNotOptimize(city.GetFoodTotal());
  }
  wdEmptyServicesOf(&benchServices);
}

// A river across the terrain: one cell in twelve.
tcGrid<f32> RiverField() {
  tcGrid<f32> g;
  g.Assign(kSize, kSize, 0.f);
  for (u32 y = 0; y < kSize; ++y)
    for (u32 x = 0; x < kSize; ++x)
      if ((x + y / 3) % 12 == 0) g.At(x, y) = 0.4f;
  return g;
}

void BM_BoxBlur512(benchmark::State& state) {
  const tcGrid<f32> field = RiverField();
  for (auto _ : state) {
    tcGrid<f32> g = field;
    simCityFunc::BoxBlur(g, kBlur);
    benchmark::DoNotOptimize(g.Data());
  }
}

// The peer: the same kernel as a sliding window over every cell.
void PlainBox(tcGrid<f32>& g, i32 f) {
  const i32 w = static_cast<i32>(g.GetWidth()), h = static_cast<i32>(g.GetHeight());
  const f32 weight = 1.f / static_cast<f32>(2 * f + 1);
  std::vector<f32> line(static_cast<size_t>(std::max(w, h)));
  for (i32 y = 0; y < h; ++y) {
    for (i32 x = 0; x < w; ++x) line[static_cast<size_t>(x)] = g.At(x, y);
    for (i32 x = 0; x < w; ++x) {
      f32 sum = 0.f;
      for (i32 t = std::max(x - f, 0); t <= std::min(x + f, w - 1); ++t) sum += line[static_cast<size_t>(t)];
      g.At(x, y) = sum * weight;
    }
  }
  for (i32 x = 0; x < w; ++x) {
    for (i32 y = 0; y < h; ++y) line[static_cast<size_t>(y)] = g.At(x, y);
    for (i32 y = 0; y < h; ++y) {
      f32 sum = 0.f;
      for (i32 u = std::max(y - f, 0); u <= std::min(y + f, h - 1); ++u) sum += line[static_cast<size_t>(u)];
      g.At(x, y) = sum * weight;
    }
  }
}

void BM_PlainBoxFilter512(benchmark::State& state) {
  const tcGrid<f32> field = RiverField();
  for (auto _ : state) {
    tcGrid<f32> g = field;
    PlainBox(g, static_cast<i32>(kBlur * simCityFunc::kInvSoilCell));
    benchmark::DoNotOptimize(g.Data());
  }
}

void BM_SecurityFlood512(benchmark::State& state) {
  tcGrid<u8> classes, soils;
  tcGrid<f32> slope;
  classes.Assign(kSize, kSize, 0);
  soils.Assign(kSize, kSize, 0);
  slope.Assign(kSize, kSize, 0.f);
  // A river and a steep ridge across the map.
  for (u32 i = 0; i < kSize; ++i) {
    classes.At(i, kSize / 3) = simCityFunc::kRiverSoil;
    slope.At(2 * kSize / 3, i) = 900.f;
  }
  simCityTerrain terrain;
  terrain.width = terrain.height = kSize;
  terrain.soils[0] = &classes, terrain.soils[1] = &soils;
  terrain.slope = &slope;
  simRawSimulationMap map;
  map.Init(400.f, 0xFFFFFFFFu, 0xFF000000u);
  map.ResizeTo(800.f * kSize, 800.f * kSize);
  const f32 levels[6] = {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  simCityGridWorld world;
  for (auto _ : state) {
    simCityFunc::ComputeWallSecurity(map, terrain, world, levels, 2, 500.f);
    benchmark::DoNotOptimize(map.RawAt(0, 0));
  }
}

BENCHMARK(BM_DistributeFood)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxBlur512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoxFilter512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecurityFlood512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
