// Loading a level's 20,000 trees: stored as forests (one group per 6400-unit
// cell of a 192 x 192 map, each tree a member rebuilt from its prototype
// name and matrix, then the grid's entry linked) against its peer in the
// same run, the same trees stored as 20,000 single tree entities. Then a
// frame's group pass over the forests (meshes recollected, members
// refiled), on one core, against the same pass over the single trees.
// Then a frame drawing the forests as the program draws them: the members'
// nodes filed in the sector quad-tree of the 192 x 192 map, the scene
// updated and culled, levels of detail chosen every fourth frame, the
// default phases rendered (each visible tree lists itself with the tree
// controller) and the tree controller drawing its lists (the run time's
// levels of detail, branches, leaves and billboards of the sample
// broadleaf) into a 1024 x 768 picture, waited for. Two views: a player's
// view over part of the forests and the whole map seen from high above.
// The device's raster threads follow the cores the process may use, so
// the program is run once pinned to one core and once on all of them.
// Items are trees.
// Forests are the game's own records, which no outside library reads: the
// peer of the load is the same trees stored one entity each. The drawing
// has no outside peer either (no other library draws our tree
// descriptions); its reference is bench_stCtrl's hand-written draw of the
// same models, and the view with every tree against the player's view
// shows what culling saves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchEngine.h"
#include "BenchEntityWorld.h"
#include "Core/krStreamBin.h"
#include "D3D9/plD3D9.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entForest.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SectorController/proSceneActionCtrl.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secGraphQuadTree.h"
#include "SpeedTree/stCtrl.h"

namespace {

constexpr int kTrees = 20000;
constexpr u32 kSamples = 192;
constexpr f32 kCell = 800.f;

// Tree i's matrix: 141 trees a row, 1080 units apart.
kmMatrix4 TreePlace(int i) {
  kmMatrix4 m;
  m[12] = static_cast<f32>(i % 141) * 1080.f + 40.f;
  m[13] = static_cast<f32>(i / 141) * 1080.f + 40.f;
  return m;
}

// A tree of the prototype at the matrix, a member of the forest cell under it.
sgGraphic* PlantInForest(entForestModule& forests, const proPrototype* prototype, const kmMatrix4& m) {
  entForest* forest = forests.GetGrid().GetCellAt(m[12], m[13]);
  sgGraphic* node = forest->CreateMemberGraphic(prototype);
  node->SetLocalMatrix(m);
  forest->AddMember(node, prototype);
  return node;
}

struct TreeWorld {
  BenchEntityWorld world{"chene", entCLASS_TREE};
  entManager* manager = world.manager;
  cLinkTable& links = world.links;
  entForestModule forests{nullptr};
  explicit TreeWorld(bool inForests) {
    world.prototype.stateModels = {krStringBasic<char>("chene.spt")};
    forests.InitGrid(kSamples, kSamples, kCell);
    const proPrototype* prototype = entFindPrototype("chene");
    for (int i = 0; i < kTrees; ++i) {
      const kmMatrix4 m = TreePlace(i);
      if (inForests) {
        PlantInForest(forests, prototype, m);
      } else {
        entBase* e = entCreateEntity(entCLASS_TREE);
        e->SetPrototype(prototype, false);
        e->RebuildAt(m);
        manager->AddEntity(e);
      }
    }
  }
  // The trees go before their forests.
  ~TreeWorld() { world.DropEntities(); }
  // The entity entry and the grid's entry.
  void Save(std::string& entities, std::string& grid) {
    links.BeginSave();
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    manager->SaveEntities(&out);
    entities.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    krStreamBin cells;
    cells.SetSerializeMode(krSERIALIZE_SAVE);
    forests.m_bSerializeSituation(&cells);
    grid.assign(reinterpret_cast<const char*>(cells.GetData()), cells.GetSize());
  }
  void Load(const std::string& entities, const std::string& grid) {
    links.Reset();
    krStreamBin in;
    in.SetData(reinterpret_cast<const u8*>(entities.data()), static_cast<u32>(entities.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    manager->LoadEntities(&in);
    krStreamBin cells;
    cells.SetData(reinterpret_cast<const u8*>(grid.data()), static_cast<u32>(grid.size()));
    cells.SetSerializeMode(krSERIALIZE_LOAD);
    forests.m_bSerializeSituation(&cells);
    manager->LinkEntities();
    forests.m_bLinkSituation();
  }
};

void LoadTrees(benchmark::State& state, bool inForests) {
  TreeWorld world(inForests);
  std::string entities, grid;
  world.Save(entities, grid);
  for (auto _ : state) {
    world.Load(entities, grid);
    benchmark::DoNotOptimize(world.manager->GetEntities().size());
  }
  state.SetItemsProcessed(state.iterations() * kTrees);
  state.counters["entities"] = static_cast<double>(world.manager->GetEntities().size());
}

void BM_LoadTreesInForests(benchmark::State& state) { LoadTrees(state, true); }
void BM_LoadSingleTrees(benchmark::State& state) { LoadTrees(state, false); }
BENCHMARK(BM_LoadTreesInForests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSingleTrees)->Unit(benchmark::kMillisecond);

void FramePass(benchmark::State& state, bool inForests) {
  TreeWorld world(inForests);
  for (auto _ : state)
    for (entBase* e : world.manager->GetEntities()) e->Refresh();
  state.SetItemsProcessed(state.iterations() * kTrees);
}

void BM_FramePassForests(benchmark::State& state) { FramePass(state, true); }
void BM_FramePassSingleTrees(benchmark::State& state) { FramePass(state, false); }
BENCHMARK(BM_FramePassForests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassSingleTrees)->Unit(benchmark::kMillisecond);

// ---- a frame drawing the forests ------------------------------------------------------------

constexpr int kWidth = 1024, kHeight = 768;
// The quad-tree of a 192 x 192 map of the default block size (24 blocks a
// side): depth 4, the map and its border.
constexpr i32 kQuadTreeDepth = 4;
constexpr f32 kMapExtent = kSamples * kCell;
// The sample broadleaf at its prototype's height and seed.
constexpr f32 kTreeHeight = 1200.f;
constexpr i32 kTreeSeed = 11;
// Levels are chosen every fourth frame, at the default distance factor.
constexpr u32 kLodFrames = 4;
constexpr f32 kLodCoefficient = 1.f;

// The engine on its window, in a scratch folder holding the sample trees'
// descriptions and textures; null when the device does not start.
kgEngineDx* DrawingEngine() {
  static kgEngineDx* engine = [] {
    static char dir[] = "/tmp/entForestsBenchXXXXXX";
    if (!mkdtemp(dir)) return static_cast<kgEngineDx*>(nullptr);
    std::error_code error;
    std::filesystem::copy(WENDREL_SAMPLE_DATA "/Trees", dir, error);
    std::filesystem::current_path(dir, error);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return error ? nullptr : BenchEngine::Start(kWidth, kHeight);
  }();
  return engine;
}

// The forests of TreeWorld filed in the scene the program draws them from.
struct DrawnForests {
  proSceneActionCtrl actions;
  sgGraphEngine scene{&actions};
  stCtrl trees{&actions, krString("CompositeMap.tga"), nullptr};
  BenchEntityWorld world{"chene", entCLASS_TREE};
  entForestModule forests{nullptr};
  secGraphQuadTree* quadTree = KR_NEW(krMEMCAT_GRAPH, secGraphQuadTree);
  sgDrawContext context;

  DrawnForests() {
    sgGraphBuilder::RegisterSceneObjects(actions);
    quadTree->SetParent(scene.GetRoot());
    quadTree->Build(kQuadTreeDepth, -secGraphModule::kBorder, -secGraphModule::kBorder,
                    kMapExtent + secGraphModule::kBorder, kMapExtent + secGraphModule::kBorder, 0.f);
    scene.SetCullReset(true);
    world.prototype.stateModels = {krStringBasic<char>("broadleaf.spt")};
    world.prototype.treeHeight = kTreeHeight;
    world.prototype.treeSeed = kTreeSeed;
    forests.InitGrid(kSamples, kSamples, kCell);
    const proPrototype* prototype = entFindPrototype("chene");
    for (int i = 0; i < kTrees; ++i) quadTree->Insert(PlantInForest(forests, prototype, TreePlace(i)));
    context.SetSourceCount(5);
    context.SetSource(std::make_shared<dispCurrentObjectPlugin>());
    context.SetSource(std::make_shared<dispValuePlugin>());
  }
  // The members leave the quad-tree before their forests delete them.
  ~DrawnForests() {
    quadTree->SetParent(nullptr);
    world.DropEntities();
    KR_DELETE(quadTree);
  }
};

kgCamera View(bool wholeMap) {
  kgCamera camera;
  const f32 middle = kMapExtent / 2.f;
  if (wholeMap) {
    camera.m_position = kmPnt3<float>(middle, -middle, 1.4f * kMapExtent);
    camera.m_far = 4.f * kMapExtent;
  } else {
    // A player's view: 6000 units up, looking down the forests at a slant.
    camera.m_position = kmPnt3<float>(middle, middle - 12000.f, 6000.f);
    camera.m_far = 40000.f;
  }
  camera.m_target = kmPnt3<float>(middle, middle, 0.f);
  camera.m_up = kmPnt3<float>(0, 0, 1);
  camera.m_fov = 1.f;
  camera.m_aspect = static_cast<f32>(kWidth) / kHeight;
  camera.m_near = 50.f;
  return camera;
}

void BM_ForestFrame(benchmark::State& state) {
  kgEngineDx* engine = DrawingEngine();
  if (!engine) return state.SkipWithError("no device");
  DrawnForests drawn;
  kgCamera camera = View(state.range(0) != 0);
  camera.Apply();
  kmFrustum view;
  camera.BuildFrustum(view);
  drawn.context.m_eye = camera.m_position;
  IDirect3DSurface9* back = nullptr;
  engine->GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  u32 frame = 0, listed = 0, drawnTrees = 0;
  for (auto _ : state) {
    engine->ClearBackground();
    engine->ClearZBuffer(1.f);
    engine->BeginFrame();
    if (frame++ % kLodFrames == 0) drawn.scene.SelectLod(camera.m_position, kLodCoefficient, nullptr);
    drawn.scene.Update(nullptr);
    drawn.scene.Cull(view, nullptr);
    listed = drawn.scene.RenderDefault(drawn.context, nullptr);
    drawnTrees = 0;
    for (u32 l = 0; l < stCtrl::kRenderLists; ++l) drawnTrees += static_cast<u32>(drawn.trees.GetRenderList(l).size());
    drawn.trees.SetTime(static_cast<f32>(frame) * 16.f);
    drawn.trees.Render(true, 0);
    drawn.trees.ClearRenderLists();
    engine->EndFrame();
    // Waits for the picture: a read fills every draw held back.
    D3DLOCKED_RECT pixel{};
    const RECT first{0, 0, 1, 1};
    if (back && back->LockRect(&pixel, &first, D3DLOCK_READONLY) == D3D_OK) back->UnlockRect();
  }
  if (back) back->Release();
  state.counters["listed"] = listed;
  state.counters["trees_drawn"] = drawnTrees;
  state.SetItemsProcessed(state.iterations() * kTrees);
}
BENCHMARK(BM_ForestFrame)->ArgName("whole_map")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
