// Foam along the banks of the terrain's water. The build finds where the
// terrain crosses the water level on an 800-unit grid, links the crossings
// into shore lines, pushes a band 800 units wide from each line out over the
// water, smooths it and turns it into one triangle list that fades from the
// shore outwards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class kgTextureDx;
class kgVertexDx;
class krStreamIO;
class lgtLight;
class shdShader;

struct tcShoreNode {
  kmPnt3<f32> crossing;
  kmPnt3<f32> land;
  kmPnt3<f32> outer;
  kmPnt3<f32> nextOuter;
  tcShoreNode* neighbourA = nullptr;
  tcShoreNode* neighbourB = nullptr;
  u8 bHasCrossing = 0;
};

struct tcShoreCell {
  u8 above[4] = {0, 0, 0, 0};
  // Corner 0 = (x, y), 1 = (x + 800, y), 2 = (x + 800, y + 800),
  // 3 = (x, y + 800); z is the terrain height.
  kmPnt3<f32> corners[4];
  // Entry i belongs to the edge from corner i to corner (i + 1) mod 4.
  tcShoreNode edges[4];
};

struct tcShoreSegment {
  tcShoreNode* nodeA = nullptr;
  tcShoreNode* nodeB = nullptr;
  f32 uA = 0.f;
  f32 uB = 1.f;
};

// One foam vertex as the mesh stores it (44 bytes).
struct tcShoreVertex {
  f32 position[3];
  f32 normal[3];
  u32 colour;
  f32 uv0[2];
  f32 uv1[2];
};
static_assert(sizeof(tcShoreVertex) == 44);

// What a build reads of the terrain.
struct tcShoreTerrain {
  f32 extentX = 0.f;
  f32 extentY = 0.f;
  f32 waterHeight = 0.f;
  std::function<f32(f32, f32)> height;
  // True when the nearest sample of (x, y) is swamp soil.
  std::function<bool(f32, f32)> swamp;
};

class tcWaterShore {
 public:
  static constexpr f32 kCellStep = 800.f;
  static constexpr f32 kBandWidth = 800.f;
  static constexpr f32 kMarchStep = 20.f;
  static constexpr f32 kAboveWater = 10.f;
  static constexpr u32 kSmoothIterations = 20;
  static constexpr f32 kMergeDistance = 200.f;
  static constexpr u32 kNoMeshFlagVersion = 9;
  static constexpr u32 kFoamAmbient = 0x40404040u;
  // Layer 0 scrolls by 0.2 texture widths a second.
  static constexpr f64 kScrollPerMs = 0.0002;
  static constexpr const char* kFoamColour = "Foam.tga";
  static constexpr const char* kFoamAlpha = "FoamAlpha.tga";

  // Builds at once from the current terrain when asked and it exists.
  explicit tcWaterShore(bool build = true);
  ~tcWaterShore();
  tcWaterShore(const tcWaterShore&) = delete;
  tcWaterShore& operator=(const tcWaterShore&) = delete;

  // The seven build steps on the current terrain and water level.
  void Rebuild();
  // The same on the given terrain.
  void Rebuild(const tcShoreTerrain& terrain);

  void FindBankCells(const tcShoreTerrain& terrain);
  void ComputeCrossings(const tcShoreTerrain& terrain);
  void CollectNodes();
  void LinkNodes();
  void SmoothNodes();
  void BuildSegments();
  void BuildMesh();

  // The foam's one pass and its texture.
  void LoadMaterial();
  // The foam, additively over the water, at the engine clock's time;
  // nothing when there is no mesh.
  void Render();
  // The same at t milliseconds.
  void Render(f64 t);
  // The texture transforms of the two foam layers at t milliseconds.
  static void FoamTransforms(f64 t, kmMatrix4& layer0, kmMatrix4& layer1);
  // The direction of the foam's light at t milliseconds.
  static kmPnt3<f32> LightDirection(f64 t);
  // The shore part of the water module's entry. Saving never rebuilds: a
  // shore without a mesh is written as such.
  bool Serialize(krStreamIO* stream);
  // Takes the mesh (or its absence) of a shore that read an entry.
  void TakeMesh(tcWaterShore& stored);

  const std::vector<tcShoreCell>& GetCells() const { return m_cells; }
  const std::vector<tcShoreNode>& GetNodes() const { return m_nodes; }
  const std::vector<tcShoreSegment>& GetSegments() const { return m_segments; }
  const std::vector<tcShoreVertex>& GetVertices() const { return m_vertices; }
  const std::shared_ptr<kgVertexDx>& GetMesh() const { return m_mesh; }
  const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }
  const std::shared_ptr<kgTextureDx>& GetFoamTexture() const { return m_foam; }
  const std::shared_ptr<lgtLight>& GetLight() const { return m_light; }
  u32 GetBuilds() const { return m_builds; }

  // The foam's texture offset of a node along v; fixed in time.
  static f32 WaveOffset(const tcShoreNode& node);

 private:
  void ReleaseMesh();

  std::shared_ptr<kgVertexDx> m_mesh;
  std::shared_ptr<shdShader> m_shader;
  std::shared_ptr<kgTextureDx> m_foam;
  std::shared_ptr<lgtLight> m_light;
  std::vector<tcShoreCell> m_cells;
  std::vector<tcShoreNode> m_nodes;
  std::vector<tcShoreSegment> m_segments;
  // The mesh's vertices of the last build, as written into the buffer.
  std::vector<tcShoreVertex> m_vertices;
  u32 m_builds = 0;
};
