// Loading a level's 20,000 trees: stored as forests (one group per 6400-unit
// cell of a 192 x 192 map, each tree a member rebuilt from its prototype
// name and matrix, then the grid's entry linked) against its peer in the
// same run, the same trees stored as 20,000 single tree entities. Then a
// frame's group pass over the forests (meshes recollected, members
// refiled), on one core, against the same pass over the single trees.
// Items are trees.
// Forests are the game's own records, which no outside library reads: the
// peer is the same trees stored one entity each.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEntityWorld.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entForest.h"
#include "SceneGraph/sgGraphic.h"

namespace {

constexpr int kTrees = 20000;
constexpr u32 kSamples = 192;
constexpr f32 kCell = 800.f;

struct TreeWorld {
  BenchEntityWorld world{"chene", entCLASS_TREE};
  entManager* manager = world.manager;
  cLinkTable& links = world.links;
  entForestModule forests{nullptr};
  explicit TreeWorld(bool inForests) {
    world.prototype.stateModels = {krStringBasic<char>("chene.spt")};
    forests.InitGrid(kSamples, kSamples, kCell);
    const proPrototype* prototype = entFindPrototype("chene");
    kmMatrix4 m;
    for (int i = 0; i < kTrees; ++i) {
      m[12] = static_cast<f32>(i % 141) * 1080.f + 40.f;
      m[13] = static_cast<f32>(i / 141) * 1080.f + 40.f;
      if (inForests) {
        entForest* forest = forests.GetGrid().GetCellAt(m[12], m[13]);
        sgGraphic* node = forest->CreateMemberGraphic(prototype);
        node->SetLocalMatrix(m);
        forest->AddMember(node, prototype);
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

}  // namespace

BENCHMARK_MAIN();
