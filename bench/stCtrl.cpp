// Trees per frame. CPU: 1,000 and 10,000 instances of three models spread
// over a square around the camera: a sphere test against the view volume,
// the position and the render list for each visible tree, then the level
// of detail of every listed tree (what the controller's frame does before
// it draws). Its peer in the same run does the same work on a flat array
// of positions: the same sphere test, the same distance rule inline, and
// indices pushed into one vector per model. Draw: 200 trees in a
// 1024 x 768 frame of the software device through the controller (shaders,
// lighting, wind constants, grouping by model, billboards); its peer draws
// the same branches and leaves at the same levels through the model's own
// bind and draw steps, binding once per tree, with no shader or lighting
// work. Items are trees.
// The tree descriptions are our own format, drawn by no outside library; the
// peers are the least work written by hand.
#include "SpeedTree/stCtrl.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmFrustum.h"
#include "User32/plUser32.h"

namespace {

const char* const kTrees[3][2] = {
    {"pine.spt",
     "trunk length=12 radius=0.3 taper=0.95 sides=8 segments=6\n"
     "branch length=0.32 radius=0.35 angle=95 count=28 gravity=0.35 sides=4 segments=3 start=0.15\n"
     "fronds size=1.8 count=3 variation=0.25 map=0.5,0.5,1,1\n"},
    {"oak.spt",
     "trunk length=6 radius=0.35 taper=0.6 sides=8 segments=4\n"
     "branch length=0.8 radius=0.5 angle=50 count=6 gravity=0.1 sides=6 segments=3 start=0.55\n"
     "branch length=0.5 radius=0.5 angle=40 count=4 sides=4 segments=2\n"
     "leaves size=1.2 count=12 clusters=6 variation=0.4 map=0,0.5,0.5,1\n"},
    {"shrub.spt",
     "trunk length=0.6 radius=0.08 taper=0.5 sides=6 segments=2\n"
     "branch length=1.6 radius=0.6 angle=60 count=10 gravity=0.15 sides=4 segments=3\n"
     "leaves size=0.45 count=14 clusters=4 variation=0.5 map=0,0.5,0.5,1\n"},
};

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The engine on a 1024 x 768 window in a scratch folder with the tree files.
kgEngineDx* Engine() {
  static kgEngineDx* engine = [] {
    if (!krMem::Instance()) new krMem;
    static char dir[] = "/tmp/stCtrlBenchXXXXXX";
    if (!mkdtemp(dir)) return static_cast<kgEngineDx*>(nullptr);
    std::filesystem::current_path(dir);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    for (const auto& t : kTrees) std::ofstream(t[0]) << t[1];
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "TreeBenchWindow";
    RegisterClassExA(&wc);
    HWND hwnd =
        CreateWindowExA(0, "TreeBenchWindow", "Trees", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    kgEngineDx* e = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
    e->Initialize();
    if (!e->Start3D() || !e->Begin3D(&hwnd)) return static_cast<kgEngineDx*>(nullptr);
    return e;
  }();
  return engine;
}

kgCamera Camera() {
  kgCamera camera;
  camera.m_position = kmPnt3<float>(0, -20, 8);
  camera.m_target = kmPnt3<float>(0, 100, 0);
  camera.m_up = kmPnt3<float>(0, 0, 1);
  camera.m_fov = 1.f;
  camera.m_aspect = 1024.f / 768.f;
  camera.m_near = 1.f;
  camera.m_far = 2000.f;
  return camera;
}

struct Forest {
  std::unique_ptr<stCtrl> ctrl;
  std::vector<std::shared_ptr<stTree>> trees;
  std::vector<kmSphere> spheres;  // world spheres
  explicit Forest(u32 count, f32 spread) {
    ctrl = std::make_unique<stCtrl>(nullptr, krString("none.tga"), nullptr);
    for (u32 i = 0; i < count; ++i) {
      auto tree = ctrl->CreateTree(krString(kTrees[i % 3][0]), 0.f, 1);
      const f32 x = (static_cast<f32>(i % 100) - 50.f) * spread, y = static_cast<f32>(i / 100) * spread;
      tree->SetPosition(kmPnt3<float>(x, y, 0));
      kmSphere s;
      tree->GetBoundingSphere(&s);
      s.m_center = kmPnt3<float>(s.m_center.x + x, s.m_center.y + y, s.m_center.z);
      spheres.push_back(s);
      trees.push_back(tree);
    }
  }
};

void BM_TreeFrame(benchmark::State& state) {
  if (!Engine()) return state.SkipWithError("no device");
  const u32 count = static_cast<u32>(state.range(0));
  Forest forest(count, count > 1000 ? 4.f : 12.f);
  kgCamera camera = Camera();
  camera.Apply();
  kmFrustum view;
  camera.BuildFrustum(view);
  const f32 eye[3] = {camera.m_position.x, camera.m_position.y, camera.m_position.z}, dir[3] = {0, 1, 0};
  CSpeedTreeRT::SetCamera(eye, dir);
  for (auto _ : state) {
    for (size_t i = 0; i < forest.trees.size(); ++i) {
      if (!view.IsSphereVisible(forest.spheres[i].m_center, forest.spheres[i].m_radius)) continue;
      forest.ctrl->AddToRenderList(forest.trees[i].get());
    }
    for (u32 l = 0; l < stCtrl::kRenderLists; ++l)
      for (stTree* t : forest.ctrl->GetRenderList(l)) t->ComputeLod();
    benchmark::DoNotOptimize(forest.ctrl->GetRenderList(0).size());
    forest.ctrl->ClearRenderLists();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void BM_TreeFramePeer(benchmark::State& state) {
  if (!Engine()) return state.SkipWithError("no device");
  const u32 count = static_cast<u32>(state.range(0));
  Forest forest(count, count > 1000 ? 4.f : 12.f);
  kgCamera camera = Camera();
  kmFrustum view;
  camera.BuildFrustum(view);
  std::vector<kmPnt3<float>> positions;
  std::vector<f32> nearLimit, farLimit;
  for (const auto& t : forest.trees) {
    positions.push_back(t->GetPosition());
    const f32 h = t->GetBoundingBox()[5] - t->GetBoundingBox()[2];
    nearLimit.push_back(h * 5.f);
    farLimit.push_back(h * 50.f);
  }
  std::vector<u32> lists[3];
  std::vector<f32> levels(count);
  for (auto _ : state) {
    for (u32 i = 0; i < count; ++i) {
      if (!view.IsSphereVisible(forest.spheres[i].m_center, forest.spheres[i].m_radius)) continue;
      lists[i % 3].push_back(i);
    }
    for (auto& list : lists) {
      for (u32 i : list) {
        const f32 dx = positions[i].x - camera.m_position.x, dy = positions[i].y - camera.m_position.y,
                  dz = positions[i].z - camera.m_position.z;
        const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
        levels[i] = d <= nearLimit[i]  ? 1.f
                    : d >= farLimit[i] ? 0.f
                                       : 1.f - (d - nearLimit[i]) / (farLimit[i] - nearLimit[i]);
      }
      benchmark::DoNotOptimize(levels.data());
      list.clear();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void BM_TreeDraw200(benchmark::State& state) {
  kgEngineDx* e = Engine();
  if (!e) return state.SkipWithError("no device");
  Forest forest(200, 6.f);
  kgCamera camera = Camera();
  camera.Apply();
  for (auto _ : state) {
    e->ClearBackground();
    e->ClearZBuffer(1.f);
    e->BeginFrame();
    for (const auto& t : forest.trees) forest.ctrl->AddToRenderList(t.get());
    forest.ctrl->SetTime(1000.f);
    forest.ctrl->Render(true, 0);
    forest.ctrl->ClearRenderLists();
    e->EndFrame();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 200);
}

void BM_TreeDraw200Peer(benchmark::State& state) {
  kgEngineDx* e = Engine();
  if (!e) return state.SkipWithError("no device");
  Forest forest(200, 6.f);
  kgCamera camera = Camera();
  camera.Apply();
  // The same LOD the controller would choose, fixed once.
  for (const auto& t : forest.trees) {
    const f32 eye[3] = {camera.m_position.x, camera.m_position.y, camera.m_position.z}, dir[3] = {0, 1, 0};
    CSpeedTreeRT::SetCamera(eye, dir);
    t->ComputeLod();
  }
  for (auto _ : state) {
    e->ClearBackground();
    e->ClearZBuffer(1.f);
    e->BeginFrame();
    for (u32 model = 0; model < 3; ++model) {
      for (size_t i = model; i < forest.trees.size(); i += 3) {
        stTree& t = *forest.trees[i];
        kmMatrix4 world;
        world.SetTranslationMatrix(t.GetPosition());
        e->SetWorldMatrix(world, true);
        t.BindBranches();
        t.DrawBranches();
        t.BindLeaves();
        t.DrawLeaves();
      }
    }
    e->EndFrame();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 200);
}

}  // namespace

BENCHMARK(BM_TreeFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeFramePeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeDraw200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeDraw200Peer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
