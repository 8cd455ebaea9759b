// One frame of a scene: cull against the view volume, then RenderDefault
// (modifier walk, priority list sorted by distance, three phases drawn over
// it), for graphs of 1,000, 10,000 and 100,000 recording drawables in groups
// of 100, about half of them in view. Its peer in the same run does the
// least work with the same result: the drawables' world spheres in one flat
// array, the same sphere test, a stable sort of the visible ones by
// distance and three passes of virtual draw calls. Picking runs a line
// through the scene with a mesh-like sphere hit test per drawable; its peer
// tests every sphere of the flat array. Items are drawables.
// No outside scene graph draws through this device with the same phases and
// priorities; the peer is the least work written by hand.
#include "SceneGraph/sgGraphEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphic.h"

namespace {

struct DrawLog {
  std::vector<std::pair<const void*, u32>> m_draws;
};

class RecordingDrawable : public sgGraphic {
 public:
  explicit RecordingDrawable(DrawLog* log) : m_pLog(log) {}
  i32 GetTypeId() const override { return sgTYPE_MESH; }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_MESH || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override {
    sgGraphic::Draw(context);
    m_pLog->m_draws.emplace_back(this, context.m_phase);
  }

 private:
  DrawLog* m_pLog;
};

kmFrustum ViewVolume() {
  kgCamera camera;
  camera.m_position = kmPnt3<float>(0.f, 30.f, 0.f);
  camera.m_target = kmPnt3<float>(0.f, 0.f, -200.f);
  camera.m_up = kmPnt3<float>(0.f, 1.f, 0.f);
  camera.m_fov = 1.2f;
  camera.m_aspect = 1.333f;
  camera.m_near = 1.f;
  camera.m_far = 2000.f;
  kmFrustum f;
  camera.BuildFrustum(f);
  return f;
}

// Drawable i's place: groups of 100 on a grid around the camera.
kmPnt3<float> GroupPlace(u32 group, u32 groups) {
  const u32 side = static_cast<u32>(std::ceil(std::sqrt(static_cast<f64>(groups))));
  const f32 spacing = 1200.f / static_cast<f32>(side);
  return {(static_cast<f32>(group % side) - side / 2.f) * spacing, 0.f,
          (static_cast<f32>(group / side) - side / 2.f) * spacing};
}

kmPnt3<float> LeafPlace(u32 i) { return {static_cast<f32>(i % 10) * 1.5f, 0.f, static_cast<f32>(i / 10) * 1.5f}; }

struct Scene {
  explicit Scene(u32 count) : actions(45), engine(&actions) {
    const u32 groups = (count + 99) / 100;
    for (u32 g = 0; g < groups; ++g) {
      auto* group = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
      // The group's own bounds: a point at the middle of its drawables; its
      // hierarchy sphere then encloses them, so culling and picking prune
      // whole groups.
      group->SetLocalBoundingSphere(kmSphere(kmPnt3<float>(6.75f, 0.f, 6.75f), 0.01f));
      kmMatrix4 m;
      m.SetTranslationMatrix(GroupPlace(g, groups));
      group->SetLocalMatrix(m);
      group->SetParent(engine.GetRoot());
      for (u32 i = 0; i < 100 && g * 100 + i < count; ++i) {
        auto* leaf = KR_NEW(krMEMCAT_GRAPH, RecordingDrawable, &log);
        leaf->SetLocalBoundingSphere(kmSphere(kmPnt3<float>(), 0.7f));
        kmMatrix4 l;
        l.SetTranslationMatrix(LeafPlace(i));
        leaf->SetLocalMatrix(l);
        leaf->SetParent(group);
      }
    }
    context.SetSourceCount(5);
    context.SetSource(std::make_shared<sgShadowMapSource>());
    context.SetSource(std::make_shared<dispCurrentObjectPlugin>());
    context.m_eye = kmPnt3<float>(0.f, 30.f, 0.f);
    log.m_draws.reserve(count * 3);
    engine.SetCullReset(true);
  }
  sgActionCtrl actions;
  sgGraphEngine engine;
  DrawLog log;
  sgDrawContext context;
};

void EngineFrame(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  Scene scene(n);
  const kmFrustum view = ViewVolume();
  u32 listed = 0;
  for (auto _ : state) {
    scene.log.m_draws.clear();
    scene.engine.Cull(view, nullptr);
    listed = scene.engine.RenderDefault(scene.context, nullptr);
    benchmark::DoNotOptimize(scene.log.m_draws.data());
  }
  state.counters["listed"] = listed;
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
  state.SetComplexityN(n);
}

// The peer: flat arrays, no graph.
struct FlatDrawable {
  virtual ~FlatDrawable() = default;
  virtual void Draw(DrawLog* log, u32 phase) { log->m_draws.emplace_back(this, phase); }
  kmSphere m_sphere;
};

struct FlatScene {
  explicit FlatScene(u32 count) : items(count) {
    const u32 groups = (count + 99) / 100;
    for (u32 i = 0; i < count; ++i) {
      const kmPnt3<float> g = GroupPlace(i / 100, groups), l = LeafPlace(i % 100);
      items[i].m_sphere = kmSphere(kmPnt3<float>(g.x + l.x, g.y + l.y, g.z + l.z), 0.7f);
    }
    log.m_draws.reserve(count * 3);
    list.reserve(count);
  }
  std::vector<FlatDrawable> items;
  std::vector<std::pair<f32, FlatDrawable*>> list;
  DrawLog log;
};

void FlatFrame(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  FlatScene scene(n);
  const kmFrustum view = ViewVolume();
  const kmPnt3<float> eye(0.f, 30.f, 0.f);
  for (auto _ : state) {
    scene.log.m_draws.clear();
    scene.list.clear();
    for (FlatDrawable& d : scene.items) {
      if (!view.IsSphereVisible(d.m_sphere.m_center, d.m_sphere.m_radius)) continue;
      const kmPnt3<float> v(d.m_sphere.m_center.x - eye.x, d.m_sphere.m_center.y - eye.y,
                            d.m_sphere.m_center.z - eye.z);
      scene.list.emplace_back(v.Length(), &d);
    }
    std::stable_sort(scene.list.begin(), scene.list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& e : scene.list) e.second->Draw(&scene.log, 1);
    for (auto it = scene.list.rbegin(); it != scene.list.rend(); ++it) it->second->Draw(&scene.log, 2);
    for (auto& e : scene.list) e.second->Draw(&scene.log, 4);
    benchmark::DoNotOptimize(scene.log.m_draws.data());
  }
  state.counters["listed"] = static_cast<f64>(scene.list.size());
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
  state.SetComplexityN(n);
}

// A mesh-like hit: the line crosses the drawable's own sphere.
bool SphereHit(sgNode* node, const sgPickRay& ray, u8* flags, sgAction* action) {
  u8 own = 0;
  if (!sgGraphic::PickCallback(node, ray, &own, action)) return false;
  const kmSphere& s = static_cast<sgGraphic*>(node)->GetWorldBoundingSphere();
  const kmPnt3<float> c(s.m_center.x - ray.m_origin.x, s.m_center.y - ray.m_origin.y, s.m_center.z - ray.m_origin.z);
  const kmPnt3<float>& d = ray.m_direction;
  const f32 t = (c.x * d.x + c.y * d.y + c.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
  if (kmPnt3<float>(c.x - t * d.x, c.y - t * d.y, c.z - t * d.z).Length() < s.m_radius) *flags = sgPICK_HIT;
  return true;
}

// From the eye to drawable 55 of the farthest group straight ahead (600
// units away, well inside the view volume).
sgPickRay PickLine(u32 count) {
  const u32 groups = (count + 99) / 100;
  const u32 side = static_cast<u32>(std::ceil(std::sqrt(static_cast<f64>(groups))));
  const kmPnt3<float> g = GroupPlace(side / 2, groups), l = LeafPlace(55);
  sgPickRay ray;
  ray.m_origin = kmPnt3<float>(0.f, 30.f, 0.f);
  ray.m_direction = kmPnt3<float>(g.x + l.x, g.y + l.y - 30.f, g.z + l.z);
  return ray;
}

void EnginePick(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  Scene scene(n);
  scene.actions.m_pPick->SetCallback(sgTYPE_MESH, &SphereHit);
  scene.engine.Cull(ViewVolume(), nullptr);
  const sgPickRay ray = PickLine(n);
  for (auto _ : state) benchmark::DoNotOptimize(scene.engine.Pick(ray, nullptr));
  state.counters["hits"] = static_cast<f64>(scene.actions.m_pPick->GetHits().size());
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
  state.SetComplexityN(n);
}

void FlatPick(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  FlatScene scene(n);
  const sgPickRay ray = PickLine(n);
  const kmPnt3<float>& o = ray.m_origin;
  const kmPnt3<float>& d = ray.m_direction;
  const f32 dd = d.x * d.x + d.y * d.y + d.z * d.z;
  u32 hits = 0;
  for (auto _ : state) {
    FlatDrawable* nearest = nullptr;
    f32 best = 3.4028235e38f;
    hits = 0;
    for (FlatDrawable& item : scene.items) {
      const kmPnt3<float> c(item.m_sphere.m_center.x - o.x, item.m_sphere.m_center.y - o.y,
                            item.m_sphere.m_center.z - o.z);
      const f32 t = (c.x * d.x + c.y * d.y + c.z * d.z) / dd;
      if (kmPnt3<float>(c.x - t * d.x, c.y - t * d.y, c.z - t * d.z).Length() >= item.m_sphere.m_radius) continue;
      ++hits;
      const f32 sq = c.x * c.x + c.y * c.y + c.z * c.z;
      if (sq < best) best = sq, nearest = &item;
    }
    benchmark::DoNotOptimize(nearest);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(EngineFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(FlatFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(EnginePick)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(FlatPick)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();

BENCHMARK_MAIN();
