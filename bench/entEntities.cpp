// The entity core's costs: footprint overlap tests against Boost.Geometry's
// polygon intersection on the same rectangles, loading 5,000 entities into
// the scene (RebuildAt) and a frame's entity pass over them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#define BOOST_ALLOW_DEPRECATED_HEADERS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "Plateform/FootprintRect.h"

namespace {

namespace bg = boost::geometry;
typedef bg::model::d2::point_xy<double> BPoint;
typedef bg::model::polygon<BPoint> BPolygon;

// Must stay a power of two: the benchmarks wrap their indices with & (kRects - 1), which only
// equals a modulo for such sizes.
constexpr int kRects = 1024;
constexpr int kEntities = 5000;

struct Rects {
  std::vector<FootprintRect> rects;
  std::vector<BPolygon> polygons;
  Rects() {
    // A fixed seed makes every run test the same rectangles, so timings can be compared between
    // runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.f, 20000.f), size(500.f, 3000.f), angle(0.f, 3.1415927f);
    for (int i = 0; i < kRects; ++i) {
      FootprintRect r;
      const float a = angle(rng);
      const kmPnt2<float> p0(pos(rng), pos(rng));
      const float len = size(rng);
      r.SetFromSegment(p0, kmPnt2<float>(p0.x + len * std::cos(a), p0.y + len * std::sin(a)), 0.f, size(rng) * 0.5f);
      rects.push_back(r);
      kmPnt2<float> c[4];
      r.GetCorners(c);
      BPolygon poly;
      // Corner 0 comes again at the end because Boost's default polygon ring is closed; correct()
      // then reverses the ring if its winding is not the clockwise one Boost expects.
      for (int k : {0, 3, 2, 1, 0}) bg::append(poly.outer(), BPoint(c[k].x, c[k].y));
      bg::correct(poly);
      polygons.push_back(poly);
    }
  }
};

// Built on the first call, ahead of the timed loop, then shared, so both overlap benchmarks read
// the same shapes.
const Rects& TheRects() {
  static const Rects rects;
  return rects;
}

void BM_FootprintOverlaps(benchmark::State& state) {
  const Rects& r = TheRects();
  int i = 0, hits = 0;
  for (auto _ : state) {
    // Pairs rectangle i with 7i + 3 modulo 1024: 0 with 3, 1 with 10, 200 with 379. The two
    // indices always differ in parity, so no rectangle is tested against itself.
    hits += r.rects[i & (kRects - 1)].Overlaps(r.rects[(i * 7 + 3) & (kRects - 1)]) ? 1 : 0;
    ++i;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FootprintOverlaps);

void BM_BoostPolygonIntersects(benchmark::State& state) {
  const Rects& r = TheRects();
  int i = 0, hits = 0;
  for (auto _ : state) {
    // Keep this index formula identical to the one in BM_FootprintOverlaps, or the two rates no
    // longer cover the same pairs.
    hits += bg::intersects(r.polygons[i & (kRects - 1)], r.polygons[(i * 7 + 3) & (kRects - 1)]) ? 1 : 0;
    ++i;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BoostPolygonIntersects);

// A registry, a manager and one tree prototype while it lives.
struct EntityWorld {
  entPrototypeData tree;
  entClassRegister* registry = entCreateClassRegistry();
  entManager* manager = KR_NEW(krMEMCAT_DEFAULT, entManager);
  EntityWorld() {
    tree.name.Assign("chene");
    tree.classId = entCLASS_TREE;
    tree.damagePoints = 100.f;
    tree.stateModels = {krStringBasic<char>("chene.spt")};
    // The lookup lambdas capture nothing and reach the prototype through this static, so only one
    // world may live at a time.
    s_tree = &tree;
    entPrototypeLookups lookups;
    // Any name finds the tree. The proPrototype pointer is just a handle that the data lookup
    // casts back.
    lookups.find = [](const char*) { return reinterpret_cast<const proPrototype*>(s_tree); };
    lookups.data = [](const proPrototype* p) { return reinterpret_cast<const entPrototypeData*>(p); };
    entSetPrototypeLookups(lookups);
    entRegisterEntityClasses(*registry);
    entSetClassRegistry(registry);
  }
  ~EntityWorld() {
    // The manager goes while the registry and lookups are still set; the global registry pointer
    // is cleared before its object is deleted.
    KR_DELETE(manager);
    entSetClassRegistry(nullptr);
    KR_DELETE(registry);
    entSetPrototypeLookups(entPrototypeLookups());
  }
  void Fill() {
    kmMatrix4 m;
    for (int i = 0; i < kEntities; ++i) {
      entBase* e = entCreateEntity(entCLASS_TREE);
      e->SetPrototype(entFindPrototype("chene"), false);
      // Rows of 100, 500 units apart: entity 1234 lands at x 17000, y 6000.
      m[12] = static_cast<f32>(i % 100) * 500.f;
      m[13] = static_cast<f32>(i / 100) * 500.f;
      e->RebuildAt(m);
      manager->AddEntity(e);
    }
  }
  static inline entPrototypeData* s_tree = nullptr;
};

void BM_RebuildAt5000(benchmark::State& state) {
  for (auto _ : state) {
    // Built and destroyed inside the loop, so setup and teardown are timed along with the 5,000
    // rebuilds.
    EntityWorld world;
    world.Fill();
    benchmark::DoNotOptimize(world.manager->GetEntities().size());
  }
}
BENCHMARK(BM_RebuildAt5000)->Unit(benchmark::kMillisecond);

void BM_EntityFramePass5000(benchmark::State& state) {
  EntityWorld world;
  // Filled once outside the loop; each frame starts from the state the previous one left.
  world.Fill();
  for (auto _ : state) {
    world.manager->UpdateNextHouse();
    world.manager->ProcessDeletionQueue();
    world.manager->UpdateChimneySmoke(0.02f);
    for (entBase* e : world.manager->GetEntities()) e->Refresh();
  }
}
BENCHMARK(BM_EntityFramePass5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
