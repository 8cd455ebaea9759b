// The terrain's height queries and ray picks over a 256 x 256 map of rolling
// hills, and the sector quad-tree with 10,000 placed objects.
// GetHeight (ns per query) runs beside the same triangle interpolation on a
// bare sample array. PickRay (coarse cell steps, then one-unit steps) runs
// beside a plain DDA traversal of the same height field: cell by cell along
// the ray, the bilinear ground tested at each cell border, the crossing
// found by bisection to one unit. Both pick the same rays, from a camera
// above the map looking down at 45 degrees. The quad-tree inserts 10,000
// objects and culls them against a view of about a tenth of the map; its
// peers put the objects in a flat array and test every sphere.
// The height field and quad-tree are the engine's own; the peers are the least
// work written by hand.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

constexpr u32 kSide = 256;
constexpr f32 kCell = 800.f;

u16 Hill(u32 i, u32 j) {
  return static_cast<u16>(16384.f + 6000.f * std::sin(i * 0.07f) * std::cos(j * 0.05f) +
                          1500.f * std::sin(i * 0.31f + j * 0.17f));
}

struct World {
  tcTerrainController terrain;
  secSectorController sectors;
  World() {
    terrain.m_vIgnite("");
    terrain.SetSize({kSide, kSide, kCell, 8});
    tcHeightMap* map = terrain.GetTerrainModule()->GetHeightMap();
    for (u32 j = 0; j < kSide; ++j)
      for (u32 i = 0; i < kSide; ++i) map->SetRaw(i, j, Hill(i, j));
    sectors.m_vIgnite("");
  }
  ~World() {
    sectors.m_vKill();
    terrain.m_vKill();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// Query points: a fixed pseudo-random walk over the map.
std::vector<kmPnt3<f32>> Points(u32 n) {
  std::vector<kmPnt3<f32>> out;
  u32 state = 12345;
  const f32 extent = (kSide - 1) * kCell;
  for (u32 k = 0; k < n; ++k) {
    state = state * 214013 + 2531011;
    const f32 x = static_cast<f32>((state >> 8) % 100000) / 100000.f * extent;
    state = state * 214013 + 2531011;
    const f32 y = static_cast<f32>((state >> 8) % 100000) / 100000.f * extent;
    out.emplace_back(x, y, 0.f);
  }
  return out;
}

void BM_GetHeight(benchmark::State& state) {
  World& w = TheWorld();
  const std::vector<kmPnt3<f32>> points = Points(4096);
  for (auto _ : state) {
    f32 sum = 0.f;
    for (const kmPnt3<f32>& p : points) sum += w.terrain.GetHeight(p.x, p.y);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_GetHeight);

// The peer: the same triangles on a bare array, no clamping and no wrap.
void BM_GetHeight_BareArray(benchmark::State& state) {
  std::vector<f32> h(kSide * kSide);
  for (u32 j = 0; j < kSide; ++j)
    for (u32 i = 0; i < kSide; ++i) h[j * kSide + i] = Hill(i, j) * 0.25f;
  const std::vector<kmPnt3<f32>> points = Points(4096);
  for (auto _ : state) {
    f32 sum = 0.f;
    for (const kmPnt3<f32>& p : points) {
      const u32 col = static_cast<u32>(p.x / kCell), row = static_cast<u32>(p.y / kCell);
      const f32 u = p.x / kCell - col, v = p.y / kCell - row;
      const f32* r0 = &h[row * kSide + col];
      const f32* r1 = r0 + kSide;
      sum += u + v < 1.f ? r0[0] + u * (r0[1] - r0[0]) + v * (r1[0] - r0[0])
                         : r1[1] + (1.f - u) * (r1[0] - r1[1]) + (1.f - v) * (r0[1] - r1[1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_GetHeight_BareArray);

struct Ray {
  kmPnt3<f32> origin, direction;
};

std::vector<Ray> Rays() {
  std::vector<Ray> rays;
  for (const kmPnt3<f32>& p : Points(256)) rays.push_back({{p.x * 0.5f, p.y * 0.5f, 20000.f}, {0.6f, 0.5f, -0.8f}});
  return rays;
}

void BM_PickRay(benchmark::State& state) {
  World& w = TheWorld();
  const tcTerrainModule& module = *w.terrain.GetTerrainModule();
  const std::vector<Ray> rays = Rays();
  for (auto _ : state) {
    u32 hits = 0;
    kmPnt3<f32> out;
    for (const Ray& r : rays) hits += module.PickRay(r.origin, r.direction, out) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * rays.size());
}
BENCHMARK(BM_PickRay);

// The peer: a DDA over the cells; at each cell border the ray's height is
// compared with the bilinear ground, and the crossing is bisected to one
// world unit.
bool DdaPick(const tcHeightMap& map, const Ray& ray, kmPnt3<f32>& out) {
  const kmPnt3<f32> d = ray.direction * (1.f / ray.direction.Length());
  const auto ground = [&](f32 x, f32 y) { return map.SampleBilinear(x / kCell, y / kCell) * 0.25f; };
  const auto at = [&](f32 t) {
    return kmPnt3<f32>(ray.origin.x + d.x * t, ray.origin.y + d.y * t, ray.origin.z + d.z * t);
  };
  i32 cx = static_cast<i32>(ray.origin.x / kCell), cy = static_cast<i32>(ray.origin.y / kCell);
  const i32 sx = d.x > 0 ? 1 : -1, sy = d.y > 0 ? 1 : -1;
  f32 tx = d.x != 0.f ? ((cx + (sx > 0)) * kCell - ray.origin.x) / d.x : 1e30f;
  f32 ty = d.y != 0.f ? ((cy + (sy > 0)) * kCell - ray.origin.y) / d.y : 1e30f;
  const f32 dtx = d.x != 0.f ? kCell / std::fabs(d.x) : 1e30f, dty = d.y != 0.f ? kCell / std::fabs(d.y) : 1e30f;
  f32 t0 = 0.f;
  while (cx >= 0 && cy >= 0 && cx < static_cast<i32>(kSide) && cy < static_cast<i32>(kSide)) {
    const f32 t1 = std::min(tx, ty);
    const kmPnt3<f32> p1 = at(t1);
    if (p1.z < ground(p1.x, p1.y)) {
      f32 lo = t0, hi = t1;
      while (hi - lo > 1.f) {
        const f32 mid = (lo + hi) * 0.5f;
        const kmPnt3<f32> p = at(mid);
        (p.z < ground(p.x, p.y) ? hi : lo) = mid;
      }
      out = at(lo);
      return true;
    }
    t0 = t1;
    if (tx < ty) {
      tx += dtx;
      cx += sx;
    } else {
      ty += dty;
      cy += sy;
    }
  }
  return false;
}

void BM_PickRay_Dda(benchmark::State& state) {
  World& w = TheWorld();
  const tcHeightMap& map = *w.terrain.GetTerrainModule()->GetHeightMap();
  const std::vector<Ray> rays = Rays();
  for (auto _ : state) {
    u32 hits = 0;
    kmPnt3<f32> out;
    for (const Ray& r : rays) hits += DdaPick(map, r, out) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * rays.size());
}
BENCHMARK(BM_PickRay_Dda);

class Object : public sgGraphic {
 public:
  bool IsDrawable() const override { return true; }
};

std::vector<kmSphere> ObjectSpheres() {
  std::vector<kmSphere> out;
  for (const kmPnt3<f32>& p : Points(10000)) out.emplace_back(kmPnt3<f32>(p.x, p.y, 4096.f), 150.f);
  return out;
}

kmFrustum View() {
  kgCamera camera;
  camera.m_position = kmPnt3<f32>(30000.f, 30000.f, 40000.f);
  camera.m_target = kmPnt3<f32>(30000.f, 30000.f, 0.f);
  camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
  camera.m_fov = 1.2f;
  camera.m_aspect = 1.f;
  camera.m_near = 1.f;
  camera.m_far = 100000.f;
  kmFrustum f;
  camera.BuildFrustum(f);
  return f;
}

void BM_QuadTreeInsert(benchmark::State& state) {
  World& w = TheWorld();
  secGraphModule* graph = w.sectors.GetGraphModule();
  const std::vector<kmSphere> spheres = ObjectSpheres();
  for (auto _ : state) {
    state.PauseTiming();
    graph->RebuildQuadTree();
    std::vector<Object*> objects;
    for (const kmSphere& s : spheres) {
      Object* o = KR_NEW(krMEMCAT_GRAPH, Object);
      o->SetLocalBoundingSphere(kmSphere(kmPnt3<f32>(), s.m_radius));
      o->SetLocalPosition(s.m_center);
      o->UpdateWorldMatrix();
      objects.push_back(o);
    }
    state.ResumeTiming();
    for (Object* o : objects) graph->InsertInQuadTree(o);
  }
  state.SetItemsProcessed(state.iterations() * spheres.size());
}
BENCHMARK(BM_QuadTreeInsert)->Unit(benchmark::kMicrosecond);

void BM_QuadTreeInsert_FlatArray(benchmark::State& state) {
  const std::vector<kmSphere> spheres = ObjectSpheres();
  for (auto _ : state) {
    std::vector<const kmSphere*> flat;
    for (const kmSphere& s : spheres) flat.push_back(&s);
    benchmark::DoNotOptimize(flat.data());
  }
  state.SetItemsProcessed(state.iterations() * spheres.size());
}
BENCHMARK(BM_QuadTreeInsert_FlatArray)->Unit(benchmark::kMicrosecond);

void BM_QuadTreeCull(benchmark::State& state) {
  World& w = TheWorld();
  secGraphModule* graph = w.sectors.GetGraphModule();
  graph->RebuildQuadTree();
  for (const kmSphere& s : ObjectSpheres()) {
    Object* o = KR_NEW(krMEMCAT_GRAPH, Object);
    o->SetLocalBoundingSphere(kmSphere(kmPnt3<f32>(), s.m_radius));
    o->SetLocalPosition(s.m_center);
    o->UpdateWorldMatrix();
    graph->InsertInQuadTree(o);
  }
  const kmFrustum view = View();
  sgRoot* root = graph->GetSceneRoot();
  graph->GetGraphEngine()->Update(root);
  for (auto _ : state) graph->GetGraphEngine()->Cull(view, root);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_QuadTreeCull)->Unit(benchmark::kMicrosecond);

void BM_QuadTreeCull_FlatArray(benchmark::State& state) {
  const std::vector<kmSphere> spheres = ObjectSpheres();
  const kmFrustum view = View();
  std::vector<u8> visible(spheres.size());
  for (auto _ : state) {
    for (size_t i = 0; i < spheres.size(); ++i)
      visible[i] = view.IsSphereVisible(spheres[i].m_center, spheres[i].m_radius) ? 1 : 0;
    benchmark::DoNotOptimize(visible.data());
  }
  state.SetItemsProcessed(state.iterations() * spheres.size());
}
BENCHMARK(BM_QuadTreeCull_FlatArray)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
