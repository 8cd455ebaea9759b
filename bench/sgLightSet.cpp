// Light assignment: every drawable's light set emptied and refilled from the
// graph's light nodes (CollectLights: each switched-on light's influence on
// the drawable's world sphere), for 10,000 drawables and 10, 100 and 1,000
// lights, so that both the cost per drawable and its growth with the light
// count show. The lights are point lights with attenuation and range 60 and
// spot lights (one in four), strewn over a square of 2,000 units with the
// drawables. Its peer in the same run does the least work with the same
// result: the lights' positions, ranges, kinds, cone cosines and
// luminances in flat arrays, the same factors inline, and one vector of
// (weight, index) pairs per drawable. Items are drawables; the "entries"
// counter is the number of lights assigned in one frame (equal for both).
// No outside library assigns lights by these rules; the peer is the least work
// written by hand.
#include "SceneObject/sgLightSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "SceneObject/sgLight.h"

namespace {

constexpr u32 kDrawables = 10000;
constexpr f32 kSide = 2000.f;
constexpr f32 kRange = 60.f;
constexpr f32 kRadius = 2.f;

// Deterministic places: the C runtime's generator.
struct Random {
  u32 state = 12345;
  f32 Next() {
    state = state * 214013u + 2531011u;
    return static_cast<f32>((state >> 16) & 0x7FFF) / 32767.f;
  }
};

struct Scene {
  explicit Scene(u32 lightCount) {
    Random random;
    root = KR_NEW(krMEMCAT_GRAPH, sgNode);
    for (u32 i = 0; i < lightCount; ++i) {
      auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
      light->SetParent(root);
      light->SetLocalPosition(kmPnt3<float>(random.Next() * kSide, 5.f, random.Next() * kSide));
      lgtLight& l = *light->GetLight();
      l.SetAttenuation(true);
      l.SetRange(kRange);
      if (i % 4 == 0) {
        l.SetType(lgtKIND_SPOT);
        l.SetCones(30.f, 60.f);
      }
      // Aimed down.
      kmPnt3<float> p;
      light->GetLocalPosition(&p);
      l.SetPosition(p);
      l.SetTargetPosition(kmPnt3<float>(p.x, 0.f, p.z));
      lights.push_back(light);
    }
    for (u32 i = 0; i < kDrawables; ++i)
      spheres.emplace_back(kmPnt3<float>(random.Next() * kSide, 0.f, random.Next() * kSide), kRadius);
    sets.resize(kDrawables);
  }
  ~Scene() { KR_DELETE(root); }
  sgNode* root;
  sgNodeVector lights;
  std::vector<kmSphere> spheres;
  std::vector<sgLightSet> sets;
};

void BM_AssignLights(benchmark::State& state) {
  Scene scene(static_cast<u32>(state.range(0)));
  u64 entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (u32 i = 0; i < kDrawables; ++i) {
      sgLightSet& set = scene.sets[i];
      set.Clear();
      set.CollectLights(scene.lights, scene.spheres[i]);
      entries += set.GetCount();
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<f64>(entries);
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDrawables);
  state.SetComplexityN(state.range(0));
}

// The peer: flat arrays and the same arithmetic.
struct FlatLights {
  std::vector<f32> x, y, z, range, luminance, cosInner, cosOuter, dx, dy, dz;
  std::vector<u8> spot;
};

FlatLights Flatten(const Scene& scene) {
  FlatLights f;
  for (sgNode* node : scene.lights) {
    const lgtLight& l = *static_cast<sgLight*>(node)->GetLight();
    const kmPnt3<float>& p = l.GetPosition();
    kmPnt3<float> d;
    l.GetDirection(&d);
    f.x.push_back(p.x);
    f.y.push_back(p.y);
    f.z.push_back(p.z);
    f.range.push_back(l.GetRange());
    f.luminance.push_back(1.f);  // white, intensity 1
    f.cosInner.push_back(std::cos(l.GetInnerCone() * lgtLightMdl::kDegreesToRadians * 0.5f));
    f.cosOuter.push_back(std::cos(l.GetOuterCone() * lgtLightMdl::kDegreesToRadians * 0.5f));
    f.dx.push_back(d.x);
    f.dy.push_back(d.y);
    f.dz.push_back(d.z);
    f.spot.push_back(l.GetType() == lgtKIND_SPOT);
  }
  return f;
}

void BM_AssignLightsPeer(benchmark::State& state) {
  Scene scene(static_cast<u32>(state.range(0)));
  const FlatLights f = Flatten(scene);
  const size_t n = f.x.size();
  std::vector<std::vector<std::pair<f32, u32>>> sets(kDrawables);
  u64 entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (u32 i = 0; i < kDrawables; ++i) {
      auto& set = sets[i];
      set.clear();
      const kmPnt3<float>& c = scene.spheres[i].m_center;
      const f32 radius = scene.spheres[i].m_radius;
      for (size_t k = 0; k < n; ++k) {
        const f32 r = f.range[k];
        if (c.x + radius < f.x[k] - r || c.x - radius > f.x[k] + r || c.y + radius < f.y[k] - r ||
            c.y - radius > f.y[k] + r || c.z + radius < f.z[k] - r || c.z - radius > f.z[k] + r)
          continue;
        const f32 vx = c.x - f.x[k], vy = c.y - f.y[k], vz = c.z - f.z[k];
        const f32 d = std::sqrt(vx * vx + vy * vy + vz * vz);
        const f32 distance = (r - std::min(std::max(d - radius, 0.f), r)) / r;
        f32 cone = 1.f;
        if (f.spot[k] && d > radius) {
          const f32 kk = (f.dx[k] * vx + f.dy[k] * vy + f.dz[k] * vz) / d;
          cone = 1.f - (f.cosInner[k] - std::min(std::max(kk, f.cosOuter[k]), f.cosInner[k])) /
                           (f.cosInner[k] - f.cosOuter[k]);
        }
        const f32 weight = f.luminance[k] * cone * distance;
        if (weight > 0.f) set.emplace_back(weight, static_cast<u32>(k));
      }
      entries += set.size();
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<f64>(entries);
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDrawables);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_AssignLights)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AssignLightsPeer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
