// The doodad grid's frame for 5,000 entities on a 64-patch terrain (32 x 32
// cells): every entity moves within its cell (its group refreshes it) and
// the groups update, against its peer in the same run, the same entities
// each moving to the next cell (taken out of one cell's group and filed in
// the other's). Items are entities.
#include "PrototypeController/proDoodadModule.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr int kEntities = 5000;
constexpr u32 kPatches = 64;
constexpr u32 kLevels = 3;

struct Owner {
  void* quad = nullptr;
  std::vector<sgNode*> meshes;
};

bool QueryOwner(sgNode* node, proDoodadOwner* out) {
  auto* owner = static_cast<Owner*>(node->GetOwner());
  if (!owner) return false;
  out->m_ppQuad = &owner->quad;
  out->m_pMeshes = &owner->meshes;
  return true;
}

// An entity's scene node as the entity layer builds it: a root over a state
// switch whose option has three levels of detail, one mesh each.
struct Entity {
  sgGraphic root;
  Owner owner;
  explicit Entity(int n) {
    auto* state = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
    auto* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
    for (u32 i = 0; i < kLevels; ++i) {
      auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
      const krString name(("house" + std::to_string(n % 8) + "_" + std::to_string(i)).c_str());
      mesh->SetName(name);
      owner.meshes.push_back(mesh);
      lod->AddLevel(mesh, 1000.f * static_cast<f32>(i + 1), name);
    }
    lod->SetActive(0);
    state->AddOption(lod);
    state->SetActive(0);
    state->SetParent(&root);
    root.SetOwner(&owner);
  }
  ~Entity() { root.SetOwner(nullptr); }
  void MoveTo(f32 x, f32 y) {
    kmMatrix4 m;
    m.SetTranslation(kmPnt3<float>(x, y, 0.f));
    root.SetLocalMatrix(m);
  }
};

struct World {
  World() {
    if (!krMem::Instance()) new krMem;
    m_table = g_pVirtualTable;
    g_pVirtualTable = &table;
    for (int kind = 0; kind < 8; ++kind) {
      krString key;
      const std::string mesh = "house" + std::to_string(kind) + "_2.mesh";
      cVirtualTable::MakeKey(key, mesh.c_str());
      table.Insert(key, krString(mesh.c_str()));
    }
    terrain.m_vIgnite("");
    sectors.m_vIgnite("");
    terrain.SetSize(tcTerrainSizeParams{kPatches * 8, kPatches * 8, 100.f, 8});
    proDoodadModule::SetOwnerQuery(&QueryOwner);
    doodads = std::make_unique<proDoodadModule>(nullptr);
    doodads->BuildGrid();
    quad = doodads->GetQuadSize();
    for (int i = 0; i < kEntities; ++i) entities.push_back(std::make_unique<Entity>(i));
  }
  ~World() {
    for (auto& e : entities) doodads->RemoveObject(&e->root);
    entities.clear();
    doodads.reset();
    proDoodadModule::SetOwnerQuery(nullptr);
    sectors.m_vKill();
    terrain.m_vKill();
    g_pVirtualTable = m_table;
  }
  // Entity i in cell (column, i's row), at the given share of the cell.
  void Place(int i, u32 column, f32 share) {
    const u32 width = doodads->GetWidth(), height = doodads->GetHeight();
    const u32 row = static_cast<u32>(i / static_cast<int>(width)) % height;
    entities[i]->MoveTo((static_cast<f32>(column % width) + share) * quad, (static_cast<f32>(row) + 0.5f) * quad);
    doodads->UpdateObject(&entities[i]->root, false, false);
  }

  cVirtualTable table;
  cVirtualTable* m_table = nullptr;
  tcTerrainController terrain;
  secSectorController sectors;
  std::unique_ptr<proDoodadModule> doodads;
  std::vector<std::unique_ptr<Entity>> entities;
  f32 quad = 0.f;
};

void Frames(benchmark::State& state, bool crossing) {
  World world;
  const u32 width = world.doodads->GetWidth();
  for (int i = 0; i < kEntities; ++i) world.Place(i, static_cast<u32>(i) % width, 0.5f);
  world.doodads->UpdateGroups();
  u32 frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kEntities; ++i) {
      const u32 column = static_cast<u32>(i) % width;
      if (crossing)
        world.Place(i, column + frame, 0.5f);
      else
        world.Place(i, column, (frame % 2) ? 0.25f : 0.75f);
    }
    world.doodads->UpdateGroups();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
  state.counters["cells"] = static_cast<double>(width * world.doodads->GetHeight());
}

void BM_EntitiesMovingWithinTheirCells(benchmark::State& state) { Frames(state, false); }
void BM_EntitiesCrossingToTheNextCell(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_EntitiesMovingWithinTheirCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesCrossingToTheNextCell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
