// Prototypes of the tests' own and a world of entity services: the class
// registry with its 27 classes, the manager and a link table.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../TestSupport.h"
#include "Core/krCharClass.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proDoodadModule.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgSwitch.h"
#include "SimulationController/simModulePathFinding.h"
#include "TERRAINCONTROLLER/tcGrid.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace EntityTest {

// A grid of cells of size 100 with heights, locks and two soil layers;
// the columns from m_steepFrom on are steep.
class GridTerrain final : public FootprintTerrain {
 public:
  GridTerrain(i32 n, i32 height, i32 water)
      : m_n(n), m_water(water), m_h(n * n, height), m_lock(n * n, 0), m_soil1(n * n, 0), m_soil2(n * n, 2) {}
  f32 CellSize() const override { return 100.f; }
  i32 Columns() const override { return m_n; }
  i32 Rows() const override { return m_n; }
  f32 HeightScale() const override { return 0.25f; }
  i32 WaterLevel() const override { return m_water; }
  i32 Height(i32 i, i32 j) const override { return m_h[At(i, j)]; }
  void SetHeight(i32 i, i32 j, i32 v) override { m_h[At(i, j)] = v; }
  u8 Lock(i32 i, i32 j) const override { return m_lock[At(i, j)]; }
  void SetLock(i32 i, i32 j, u8 v) override { m_lock[At(i, j)] = v; }
  u8 SoilLayer1(i32 i, i32 j) const override { return m_soil1[At(i, j)]; }
  u8 SoilLayer2(i32 i, i32 j) const override { return m_soil2[At(i, j)]; }
  f32 NormalZ(i32 i, i32) const override { return i >= m_steepFrom ? 0.5f : 1.f; }
  f32 Slope(i32 i, i32) const override { return i >= m_steepFrom ? 600.f : 10.f; }
  f32 WalkableSlopeMax() const override { return 500.f; }
  void OnHeightsChanged(const i32*, const i32*) override { ++m_refreshes; }

  size_t At(i32 i, i32 j) const { return static_cast<size_t>(j * m_n + i); }
  i32 m_n, m_water;
  std::vector<i32> m_h;
  std::vector<u8> m_lock, m_soil1, m_soil2;
  int m_refreshes = 0;
  i32 m_steepFrom = 5;
};

// Prototypes by lower-case name; the pointer handed out is the data record.
class Prototypes {
 public:
  Prototypes() {
    s_self = this;
    entPrototypeLookups lookups;
    lookups.find = &Find;
    lookups.data = &Data;
    entSetPrototypeLookups(lookups);
  }
  ~Prototypes() {
    entSetPrototypeLookups(entPrototypeLookups());
    s_self = nullptr;
  }
  entPrototypeData& Add(const std::string& name, i32 classId, f32 damagePoints) {
    auto data = std::make_unique<entPrototypeData>();
    data->name.Assign(name.c_str());
    data->classId = classId;
    data->damagePoints = damagePoints;
    entPrototypeData& out = *data;
    m_byName[Lower(name)] = std::move(data);
    return out;
  }
  static const proPrototype* Of(const entPrototypeData& data) { return reinterpret_cast<const proPrototype*>(&data); }

 private:
  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), krToLowerAscii<char>);
    return s;
  }
  static const proPrototype* Find(const char* name) {
    const auto found = s_self->m_byName.find(Lower(name));
    return found == s_self->m_byName.end() ? nullptr : Of(*found->second);
  }
  static const entPrototypeData* Data(const proPrototype* prototype) {
    return reinterpret_cast<const entPrototypeData*>(prototype);
  }
  static inline Prototypes* s_self = nullptr;
  std::map<std::string, std::unique_ptr<entPrototypeData>> m_byName;
};

// The registry, the manager and the link table while it lives.
// A node of a scene file: its name and where it stands in its parent.
struct SceneNode {
  std::string name;
  f32 x = 0.f, y = 0.f, z = 0.f;
};

// A scene file, written in the scene format: a root "Scene" over one top
// node, itself over plain nodes placed by translation.
inline void WriteScene(const std::string& path, const std::string& top, const std::vector<SceneNode>& nodes = {}) {
  const auto text = [](std::string& s, const std::string& t) {
    TestSupport::Put32(s, u32(t.size() + 1));
    s += t;
    s += '\0';
  };
  // A node: its type and children, then its name, a second empty name, its
  // matrix and ten more words.
  const auto node = [&](std::string& s, const SceneNode& n, const std::string& children, u32 count) {
    TestSupport::Put32(s, 101);
    TestSupport::Put32(s, count);
    s += children;
    TestSupport::Put32(s, 1);
    text(s, n.name);
    text(s, "");
    const f32 m[16] = {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, n.x, n.y, n.z, 1.f};
    for (f32 v : m) {
      u32 word;
      std::memcpy(&word, &v, 4);
      TestSupport::Put32(s, word);
    }
    for (int i = 0; i < 10; ++i) TestSupport::Put32(s, i >= 6 ? 0x3F800000u : 0u);
    s += '\0';
  };
  std::string leaves;
  for (const SceneNode& n : nodes) node(leaves, n, "", 0);
  std::string topNode;
  node(topNode, SceneNode{top}, leaves, static_cast<u32>(nodes.size()));
  std::string s;
  TestSupport::Put32(s, 102);
  node(s, SceneNode{"Scene"}, topNode, 1);
  TestSupport::WriteFile(path, s);
}

class World {
 public:
  World() : m_registry(entCreateClassRegistry()) {
    entRegisterEntityClasses(*m_registry);
    entSetClassRegistry(m_registry);
    m_manager = std::make_unique<entManager>();
    m_links.Reset();
    g_pLinkTable = &m_links;
  }
  ~World() {
    m_manager.reset();
    entSetClassRegistry(nullptr);
    KR_DELETE(m_registry);
    g_pLinkTable = nullptr;
  }
  entManager& Manager() { return *m_manager; }
  cLinkTable& Links() { return m_links; }
  entClassRegister& Registry() { return *m_registry; }

 private:
  entClassRegister* m_registry;
  std::unique_ptr<entManager> m_manager;
  cLinkTable m_links;
};

// The doodad grid over a terrain of 192 x 192 samples 800 units apart
// (quads of 12,800 units), filing the entities' scene objects as the world
// does: the area queries read it.
class DoodadGrid {
 public:
  DoodadGrid() : m_doodads(nullptr) {
    // The terrain gives the grid its size and goes: the tests' ground is
    // their own.
    {
      tcTerrainController terrain;
      terrain.m_vIgnite("");
      m_doodads.BuildGrid();
      terrain.m_vKill();
    }
    proDoodadModule::SetOwnerQuery(&entDoodadOwner);
  }
  ~DoodadGrid() { proDoodadModule::SetOwnerQuery(nullptr); }
  proDoodadModule& Doodads() { return m_doodads; }

 private:
  proDoodadModule m_doodads;
};

// The path-finding module over flat ground of 32 x 32 cells of 800, its
// road grid made from the roads of the live road graph, as the placement
// makes it when a building is chosen.
class FlatPaths {
 public:
  FlatPaths() : m_paths(nullptr) {
    m_slope.Assign(32, 32, 0.f);
    m_paths.SetTerrainSource([this] {
      simPathTerrain terrain;
      terrain.width = m_slope.GetWidth();
      terrain.height = m_slope.GetHeight();
      terrain.slope = &m_slope;
      return terrain;
    });
    m_paths.UpdateRoadGrid(1e6f);
  }

 private:
  tcGrid<f32> m_slope;
  simModulePathFinding m_paths;
};

// The graphic an entity is built from in these tests: a root holding a
// switch whose one option is a level of detail with one level.
inline sgGraphic* OneLevelGraphic() {
  sgGraphic* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  sgSwitch* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  sgLod* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
  lod->AddLevel(KR_NEW(krMEMCAT_GRAPH, sgGraphic), 1000.f, krString("level"));
  sw->AddOption(lod);
  sw->SetActive(0);
  sw->SetParent(root);
  return root;
}

}  // namespace EntityTest
