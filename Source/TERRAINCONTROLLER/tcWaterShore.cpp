/*
 * Finds where the ground passes through the water level and lays a band of foam along that line,
 * drawn with two moving copies of one texture. A rebuild is a chain: grid cells give crossings,
 * crossings become nodes, nodes are linked and smoothed, and the links become triangles. Each
 * stage reads what the one before left in the members, so the order is fixed. Neighbour links and
 * segments are raw pointers into the node list, which must not be resized while they are in use.
 * Drawing needs only the mesh and the material, so a mesh read from a stream works without nodes.
 */
#include "TERRAINCONTROLLER/tcWaterShore.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "SceneObject/sgLight.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

using tcShoreVec = kmPnt3<f32>;
using tcShorePointKey = std::array<f32, 3>;
using tcShoreNodeKey = std::array<f32, 6>;

f32 tcShoreDot(const tcShoreVec& a, const tcShoreVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The unit vector; a zero vector stays zero.
tcShoreVec tcShoreUnit(const tcShoreVec& v) {
  const f32 len = v.Length();
  return len > 0.f ? v * (1.f / len) : tcShoreVec();
}

tcShorePointKey tcShorePoint(const tcShoreVec& p) { return {p.x, p.y, p.z}; }

// The floats are compared exactly, without tolerance. Lookups succeed because the entries searched
// for are the ones the nodes were copied from; once SmoothNodes moves a crossing, its key no
// longer matches the cells.
tcShoreNodeKey tcShoreKey(const tcShoreNode& n) {
  return {n.crossing.x, n.crossing.y, n.crossing.z, n.land.x, n.land.y, n.land.z};
}

// Two entries are the same crossing when both points lie within 1 unit.
bool tcShoreSameNode(const tcShoreNode& a, const tcShoreNode& b) {
  return (a.crossing - b.crossing).Length() < 1.f && (a.land - b.land).Length() < 1.f;
}

// Fills the first free slot and ignores null, the node itself and a repeat. A third neighbour is
// dropped. Only n changes, so a link may exist in one direction only.
void tcShoreAddNeighbour(tcShoreNode& n, tcShoreNode* m) {
  if (!m || m == &n || n.neighbourA == m || n.neighbourB == m) return;
  if (!n.neighbourA)
    n.neighbourA = m;
  else if (!n.neighbourB)
    n.neighbourB = m;
}

// Without a terrain the height function stays empty, which makes FindBankCells find nothing. The
// lambdas hold raw pointers to the terrain and its soil map, so the result must not outlive them.
tcShoreTerrain tcShoreCurrentTerrain() {
  tcShoreTerrain out;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return out;
  out.extentX = terrain->GetExtentX();
  out.extentY = terrain->GetExtentY();
  out.waterHeight = terrain->GetWaterLevel();
  out.height = [terrain](f32 x, f32 y) {
    kmPnt3<f32> p(x, y, 0.f);
    terrain->GetPositionHeight(p);
    return p.z;
  };
  const tcTerrainModule* module = terrain->GetTerrainModule();
  const tcSoilMap* soils = module ? module->GetSoilMap() : nullptr;
  out.swamp = [soils](f32 x, f32 y) { return soils && soils->IsGroundKind(x, y, tcGROUND_SWAMP, true); };
  return out;
}

// The real path of a data file; the name itself when the table does not
// know it.
krString tcShorePath(const char* name) {
  krString path(name);
  if (g_pVirtualTable) g_pVirtualTable->Resolve(name, path);
  return path;
}

}  // namespace

// With build false neither material nor mesh is made and Render returns at once. Such an object
// can still receive a mesh through Serialize and hand it on with TakeMesh.
tcWaterShore::tcWaterShore(bool build) {
  if (!build) return;
  LoadMaterial();
  if (tcTerrainController::GetInstance()) Rebuild();
}

tcWaterShore::~tcWaterShore() { ReleaseMesh(); }

// Builds a fixed-function pass: stage 0 takes the foam texture, stage 1 adds its second copy, and
// stage 2 multiplies the sum by the lit vertex colour. Alpha starts as the vertex alpha, which
// fades the band out towards open water.
void tcWaterShore::LoadMaterial() {
  if (!g_pEngine) return;
  const bool shaders = kgHasPixelShaders();
  m_shader = std::make_shared<shdShader>(g_pEngine->GetStateCache());
  krString name("DefaultShaderObject");
  MakeUniqueName(name);
  m_shader->SetName(name.GetText());
  if (shdBank* bank = g_pEngine->GetShaderBank()) bank->GetSlot(name) = m_shader;
  auto pass = std::make_shared<shdPass>(g_pEngine->GetStateCache());
  // The winding of a segment's triangles depends on which end became node A, so both faces have to
  // be drawn.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // Foam is added to the picture in proportion to its alpha, so the outer edge with alpha 0 adds
  // nothing and shows no border.
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  // Lighting must take its diffuse material from the vertex colour; otherwise the alpha fade
  // stored in the vertices would be lost.
  pass->SetRenderState(D3DRS_COLORVERTEX, 1);
  pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetColorOp(1, D3DTA_TEXTURE, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetAlphaOp(1, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetColorOp(2, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  if (shaders)
    pass->SetAlphaOp(2, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
  else
    pass->SetAlphaOp(2, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  for (u32 stage = 0; stage < 2; ++stage) {
    pass->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    pass->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  }
  // The third stage reads the second coordinate set, which carries no scrolling transform, so its
  // alpha mask stays fixed to the shore while the two colour layers move.
  if (shaders) pass->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 1);
  m_shader->AddPass(pass);
  if (kgTextureCtrl* textures = g_pEngine->GetTextureCtrl())
    m_foam = textures->LoadRgbAlphaMixed(tcShorePath(kFoamColour), tcShorePath(kFoamAlpha), 0, false);
}

void tcWaterShore::ReleaseMesh() {
  if (m_mesh && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_mesh);
  m_mesh.reset();
}

void tcWaterShore::Rebuild() { Rebuild(tcShoreCurrentTerrain()); }

void tcWaterShore::Rebuild(const tcShoreTerrain& terrain) {
  ++m_builds;
  FindBankCells(terrain);
  ComputeCrossings(terrain);
  CollectNodes();
  LinkNodes();
  SmoothNodes();
  BuildSegments();
  BuildMesh();
}

// Keeps the grid cells that the shoreline runs through. The limits are one step short of the
// extent, so far corners stay inside the map: with an extent of five steps, cells start at 0 to 3
// steps and the last far corner lies at 4.
void tcWaterShore::FindBankCells(const tcShoreTerrain& terrain) {
  m_cells.clear();
  if (!terrain.height) return;
  const f32 maxX = terrain.extentX - kCellStep, maxY = terrain.extentY - kCellStep;
  const f32 level = terrain.waterHeight;
  // Whole steps from 0: a running sum would drift on large maps.
  for (u32 row = 0;; ++row) {
    const f32 y = static_cast<f32>(row) * kCellStep;
    // Written as a negated comparison so that a NaN limit also ends the loop.
    if (!(y < maxY)) break;
    for (u32 column = 0;; ++column) {
      const f32 x = static_cast<f32>(column) * kCellStep;
      if (!(x < maxX)) break;
      tcShoreCell cell;
      const f32 cx[4] = {x, x + kCellStep, x + kCellStep, x};
      const f32 cy[4] = {y, y, y + kCellStep, y + kCellStep};
      u32 above = 0;
      bool swamp = false;
      for (u32 i = 0; i < 4; ++i) {
        cell.corners[i] = kmPnt3<f32>(cx[i], cy[i], terrain.height(cx[i], cy[i]));
        // A corner exactly at the water level counts as water.
        cell.above[i] = cell.corners[i].z > level ? 1 : 0;
        above += cell.above[i];
        if (terrain.swamp && terrain.swamp(cx[i], cy[i])) swamp = true;
      }
      // Four corners on one side mean no shoreline in the cell. A single swamp corner is enough to
      // leave the whole cell without foam.
      if (above >= 1 && above <= 3 && !swamp) m_cells.push_back(cell);
    }
  }
}

void tcWaterShore::ComputeCrossings(const tcShoreTerrain& terrain) {
  // Each row is start corner, end corner and edge slot. Opposite sides run the same way (0 to 1
  // and 3 to 2, 3 to 0 and 2 to 1), so two cells sharing an edge march from the same corner and
  // reach the same crossing, which lets CollectNodes merge them.
  static constexpr u32 kEdges[4][3] = {{0, 1, 0}, {3, 0, 3}, {2, 1, 1}, {3, 2, 2}};
  const f32 level = terrain.waterHeight;
  for (tcShoreCell& cell : m_cells) {
    for (const auto& e : kEdges) {
      const u32 s = e[0], t = e[1];
      tcShoreNode& entry = cell.edges[e[2]];
      entry = tcShoreNode();
      if (cell.above[s] == cell.above[t] || !terrain.height) continue;
      tcShoreVec d = cell.corners[t] - cell.corners[s];
      // The march is horizontal; with the height difference left in, the steps over the ground
      // would be shorter.
      d.z = 0.f;
      const f32 len = d.Length();
      d = tcShoreUnit(d);
      tcShoreVec p(cell.corners[s].x, cell.corners[s].y, 0.f);
      const bool above = terrain.height(p.x, p.y) > level;
      bool found = false;
      // Samples the ground from the start corner until it changes side, so the hit lies up to one
      // march step beyond the true waterline. If no sample changes side before the edge ends, the
      // edge has no crossing.
      for (f32 travelled = 0.f; travelled <= len;) {
        if ((terrain.height(p.x, p.y) > level) != above) {
          found = true;
          break;
        }
        travelled += kMarchStep;
        p = p + d * kMarchStep;
      }
      if (!found) continue;
      const kmPnt3<f32>& landCorner = cell.above[s] ? cell.corners[s] : cell.corners[t];
      // The point is moved 2 units further along the walk, towards land or water depending on the
      // edge's direction. Crossing and land point share one height, which keeps the whole band
      // flat just over the water.
      entry.crossing = tcShoreVec(p.x + 2.f * d.x, p.y + 2.f * d.y, level + kAboveWater);
      entry.land = tcShoreVec(landCorner.x, landCorner.y, level + kAboveWater);
      entry.bHasCrossing = 1;
    }
  }
}

// An edge inside the grid is met by both of its cells; the map keeps one node for it. Its sorted
// order also makes the node order depend on coordinates alone.
void tcWaterShore::CollectNodes() {
  m_nodes.clear();
  std::map<tcShoreNodeKey, tcShoreNode> unique;
  for (const tcShoreCell& cell : m_cells)
    for (const tcShoreNode& entry : cell.edges)
      if (entry.bHasCrossing) unique.emplace(tcShoreKey(entry), entry);
  m_nodes.reserve(unique.size());
  for (const auto& kv : unique) m_nodes.push_back(kv.second);
}

// Two nodes are neighbours when one cell holds both crossings. A node on a shared edge looks into
// the cells on either side and so normally gets one neighbour from each.
void tcWaterShore::LinkNodes() {
  std::map<tcShoreNodeKey, tcShoreNode*> byKey;
  for (tcShoreNode& n : m_nodes) {
    n.neighbourA = n.neighbourB = nullptr;
    byKey.emplace(tcShoreKey(n), &n);
  }
  std::map<tcShorePointKey, std::vector<const tcShoreCell*>> cellsAt;
  for (const tcShoreCell& cell : m_cells) {
    for (const tcShoreNode& entry : cell.edges) {
      if (!entry.bHasCrossing) continue;
      auto& list = cellsAt[tcShorePoint(entry.crossing)];
      // Two edges of one cell can have the same crossing point. Cells are handled one after
      // another, so checking the last entry is enough to avoid listing one twice.
      if (list.empty() || list.back() != &cell) list.push_back(&cell);
    }
  }
  for (tcShoreNode& n : m_nodes) {
    const auto found = cellsAt.find(tcShorePoint(n.crossing));
    if (found == cellsAt.end()) continue;
    for (const tcShoreCell* cell : found->second) {
      if (n.neighbourA && n.neighbourB) break;
      const tcShoreNode* other = &cell->edges[0];
      // Takes the first other crossing in slot order. In a cell with four crossings slot 2 picks
      // slot 0, while slot 0 picks slot 1, so links need not be mutual.
      for (const tcShoreNode& entry : cell->edges) {
        if (entry.bHasCrossing && !tcShoreSameNode(entry, n)) {
          other = &entry;
          break;
        }
      }
      // A cell with a single crossing offers only the node itself.
      if (!other->bHasCrossing) continue;
      const auto m = byKey.find(tcShoreKey(*other));
      if (m != byKey.end()) tcShoreAddNeighbour(n, m->second);
    }
  }
}

// Gives each node an outer point one band width out on the water side, evens out the directions
// along the shore, then straightens crossings that lie too close together. A missing neighbour is
// replaced first by the node's land point, later by its own outer point.
void tcWaterShore::SmoothNodes() {
  for (tcShoreNode& n : m_nodes) {
    const tcShoreVec& p = n.crossing;
    const tcShoreVec a = tcShoreUnit((n.neighbourA ? n.neighbourA->crossing : n.land) - p);
    const tcShoreVec b = tcShoreUnit((n.neighbourB ? n.neighbourB->crossing : n.land) - p);
    // On a nearly straight line a + b vanishes: go across the line.
    tcShoreVec dir = tcShoreDot(a, b) < -0.95f ? tcShoreVec(-a.y, a.x, 0.f) : tcShoreUnit(a + b);
    const tcShoreVec landA = n.neighbourA ? n.neighbourA->land : n.land;
    const tcShoreVec landB = n.neighbourB ? n.neighbourB->land : n.land;
    const tcShoreVec toLand =
        tcShoreUnit((tcShoreUnit(landA - p) + tcShoreUnit(landB - p) + tcShoreUnit(n.land - p)) * (1.f / 3.f));
    // The sign of the direction is arbitrary until here. With neighbours at +x and -x the
    // direction is (0, 1, 0); if land lies towards +y it is turned to (0, -1, 0), out over the
    // water.
    if (tcShoreDot(dir, toLand) > 0.f) dir = dir * -1.f;
    n.outer = p + dir * kBandWidth;
  }
  for (u32 it = 0; it < kSmoothIterations; ++it) {
    for (tcShoreNode& n : m_nodes) {
      const tcShoreVec& p = n.crossing;
      tcShoreVec a = (n.neighbourA ? n.neighbourA->outer : n.outer) - p;
      tcShoreVec b = (n.neighbourB ? n.neighbourB->outer : n.outer) - p;
      const tcShoreVec h = tcShoreUnit((a + b) * 0.5f);
      a = tcShoreUnit(a);
      b = tcShoreUnit(b);
      const tcShoreVec o = tcShoreUnit(n.outer - p);
      // Blends the directions to both neighbours' outer points and to their midpoint with half of
      // the node's own, then restores the band width. On a straight shore with nodes one band
      // width apart this gives 0.805 + 0.5 straight outwards, so the point stays put.
      n.nextOuter = p + tcShoreUnit((a + b + h) * (1.f / 3.f) + o * 0.5f) * kBandWidth;
    }
    // New points are copied only after the full pass, so no node sees a half-updated neighbour and
    // the result does not depend on node order.
    for (tcShoreNode& n : m_nodes) n.outer = n.nextOuter;
  }
  for (tcShoreNode& n : m_nodes) {
    if (!n.neighbourA || !n.neighbourB) continue;
    const tcShoreVec& pa = n.neighbourA->crossing;
    const tcShoreVec& pb = n.neighbourB->crossing;
    // This step works in place, so later nodes measure against crossings already moved. The outer
    // points stay where they are.
    if ((n.crossing - pa).Length() < kMergeDistance || (n.crossing - pb).Length() < kMergeDistance)
      n.crossing = (pa + pb) * 0.5f;
  }
}

void tcWaterShore::BuildSegments() {
  m_segments.clear();
  std::map<tcShoreNodeKey, tcShoreSegment> unique;
  const auto key = [](const tcShoreNode& a, const tcShoreNode& b) {
    return tcShoreNodeKey{a.crossing.x, a.crossing.y, a.crossing.z, b.crossing.x, b.crossing.y, b.crossing.z};
  };
  for (tcShoreNode& n : m_nodes) {
    for (tcShoreNode* m : {n.neighbourA, n.neighbourB}) {
      if (!m) continue;
      // A pair linked from both ends would otherwise be drawn twice, and additive blending would
      // make it brighter. The keys use the crossings as smoothing left them.
      if (unique.count(key(n, *m)) || unique.count(key(*m, n))) continue;
      unique.emplace(key(n, *m), tcShoreSegment{&n, m, 0.f, 1.f});
    }
  }
  m_segments.reserve(unique.size());
  for (const auto& kv : unique) m_segments.push_back(kv.second);
}

// Shifts the foam texture by 0 to 1 so that the shore does not pulse in step. It depends on the
// node alone, so segments meeting there agree. At crossing x 0, a normal x of 0 gives 1 and a
// normal x of 0.5 gives 0.
f32 tcWaterShore::WaveOffset(const tcShoreNode& node) {
  const tcShoreVec normal = tcShoreUnit(node.outer - node.crossing);
  return (std::cos(std::sin(0.01f * node.crossing.x) + normal.x * 2.f * std::numbers::pi_v<f32>) + 1.f) * 0.5f;
}

// Makes a quad of two triangles, six vertices, per segment: 10 segments give 60 vertices and 20
// triangles. The old mesh goes first, so a shore without segments draws nothing. The vertices are
// filled in even when there is no engine to make a mesh.
void tcWaterShore::BuildMesh() {
  ReleaseMesh();
  m_vertices.clear();
  if (m_segments.empty()) return;
  constexpr u32 kShore = 0xFFFFFFFFu, kOpenWater = 0x00FFFFFFu;
  m_vertices.reserve(m_segments.size() * 6);
  for (const tcShoreSegment& s : m_segments) {
    const tcShoreNode& A = *s.nodeA;
    const tcShoreNode& B = *s.nodeB;
    const tcShoreVec nA = tcShoreUnit(A.outer - A.crossing), nB = tcShoreUnit(B.outer - B.crossing);
    const f32 wA = WaveOffset(A), wB = WaveOffset(B);
    const auto vertex = [](const tcShoreVec& p, const tcShoreVec& n, u32 colour, f32 u0, f32 v0, f32 u1, f32 v1,
                           f32 w) {
      return tcShoreVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, colour, {u0, v0 + w}, {u1, v1 + w}};
    };
    const tcShoreVertex shoreA = vertex(A.crossing, nA, kShore, s.uA, 0.f, 0.f, 1.f, wA);
    const tcShoreVertex outerA = vertex(A.outer, nA, kOpenWater, s.uA, 1.f, 0.f, 0.f, wA);
    const tcShoreVertex outerB = vertex(B.outer, nB, kOpenWater, s.uB, 1.f, 1.f, 0.f, wB);
    const tcShoreVertex shoreB = vertex(B.crossing, nB, kShore, s.uB, 0.f, 1.f, 1.f, wB);
    for (const tcShoreVertex& v : {shoreA, outerA, outerB, shoreA, outerB, shoreB}) m_vertices.push_back(v);
  }
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vc) return;
  // The elements must match the order and size of tcShoreVertex, which is copied in as raw bytes:
  // 12 + 12 + 4 + 8 + 8 = 44 bytes a vertex.
  kgVBDeclaration declaration;
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
  const u32 count = static_cast<u32>(m_vertices.size());
  m_mesh = vc->CreateStream(count, D3DUSAGE_WRITEONLY, declaration, 0, D3DPT_TRIANGLELIST);
  if (!m_mesh) {
    KR_LOG(krLOG_WARNING, "tcWaterShore : foam mesh of %u vertices not created", count);
    return;
  }
  if (void* out = m_mesh->Lock(0, count, 0)) std::memcpy(out, m_vertices.data(), count * sizeof(tcShoreVertex));
  m_mesh->Unlock();
}

void tcWaterShore::Render() {
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  Render(clock ? static_cast<f64>(clock->GetTime()) : 0.0);
}

// Two-component coordinates enter the texture matrix as (u, v, 1), so elements 8 and 9 are the
// shift in u and v. The first layer's v swings between -0.5 and 0.25 in about 6.7 seconds, the
// second's between -0.5 and 0.2 in 10 seconds; the differing periods keep the pattern from
// repeating soon.
void tcWaterShore::FoamTransforms(f64 t, kmMatrix4& layer0, kmMatrix4& layer1) {
  const f64 s = t * kScrollPerMs;
  const f64 degree = std::numbers::pi / 180.0;
  layer0 = kmMatrix4();
  layer0.m[8] = static_cast<f32>(s);
  layer0.m[9] = static_cast<f32>((std::sin(t * degree * 0.054) + 1.0) * 0.5 * 0.75 - 0.5);
  layer1 = kmMatrix4();
  // Mirrors u, so the same shift moves this copy along the shore in the opposite direction to the
  // first.
  layer1.m[0] = -1.f;
  layer1.m[8] = static_cast<f32>(s);
  layer1.m[9] = static_cast<f32>((std::sin(t * degree * 0.036) + 1.0) * 0.5 * 0.7 - 0.5);
}

// The light turns level with the ground by 0.018 degrees per millisecond, a full circle in 20
// seconds: at t = 5000 it points along (0, 1, 0). Stretches of foam brighten in turn, according to
// the way their normals face.
kmPnt3<f32> tcWaterShore::LightDirection(f64 t) {
  const f64 a = t * std::numbers::pi / 180.0 * 0.018;
  return kmPnt3<f32>(static_cast<f32>(std::cos(a)), static_cast<f32>(std::sin(a)), 0.f);
}

void tcWaterShore::Render(f64 t) {
  if (!m_mesh || !m_shader || m_shader->GetPassCount() == 0 || !g_pEngine) return;
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  dispDev* cache = g_pEngine->GetStateCache();
  if (!device || !cache) return;
  const bool shaders = kgHasPixelShaders();
  // The vertices are already in world coordinates.
  g_pEngine->SetWorldMatrix(kmMatrix4(), true);
  IDirect3DBaseTexture9* foam = m_foam ? m_foam->GetDeviceTexture() : nullptr;
  device->SetTexture(0, foam);
  device->SetTexture(1, foam);
  if (shaders) device->SetTexture(2, foam);
  kmMatrix4 layer0, layer1;
  FoamTransforms(t, layer0, layer1);
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0),
                       reinterpret_cast<const D3DMATRIX*>(layer0.m));
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1),
                       reinterpret_cast<const D3DMATRIX*>(layer1.m));
  // Other lights would wash out the turning brightness, so the foam is lit by its own light and
  // ambient alone.
  cache->RemoveLights(true);
  // Made at the first draw, and again after Serialize has dropped it on loading.
  if (!m_light) {
    m_light = std::shared_ptr<lgtLight>(KR_NEW(krMEMCAT_GRAPH, lgtLight), [](lgtLight* p) { KR_DELETE(p); });
    krString key("DefaultBankObject");
    kgFormatUniqueKey(key, sgLight::NextUniqueNumber());
    if (lgtBank* bank = g_pEngine->GetLightBank()) bank->GetSlot(key) = m_light;
    m_light->SetType(lgtKIND_DIRECTIONAL);
    m_light->SetDiffuse(lgtColour{1.f, 1.f, 1.f, 1.f});
    m_light->SetDirection(kmPnt3<f32>(1.f, 0.f, 0.f));
  }
  m_light->SetDirection(LightDirection(t));
  cache->AddLight(m_light, true);
  const u32 ambient = kFoamAmbient;
  // Must be matched by the PopAmbient after the draw.
  cache->PushAmbient(&ambient);
  m_mesh->SetStreamSource(0);
  device->SetVertexDeclaration(m_mesh->GetD3DDeclaration());
  m_shader->Begin(nullptr);
  m_shader->GetPass(0)->Apply();
  const u32 triangles = m_mesh->GetVertexCount() / 3;
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
  g_pEngine->AddDrawCounts(static_cast<i32>(triangles), 1);
  m_shader->End();
  cache->RemoveLights(true);
  cache->PopAmbient();
  // The layers' transforms belong to this draw only.
  for (u32 stage = 0; stage < 2; ++stage)
    cache->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Stores a flag byte, 1 for no mesh, followed by the mesh if there is one. Nodes and segments are
// not stored, so after loading they do not describe the mesh until the next Rebuild.
bool tcWaterShore::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // The light is made again at the next draw.
  if (loading) m_light.reset();
  u8 noMesh = m_mesh ? 0 : 1;
  if (!loading || wdSituationVersion >= kNoMeshFlagVersion) {
    if (stream->Serialize(&noMesh, 1, 1) != 1) return false;
  } else {
    // Situations before the flag's version have no such byte and go straight on to the mesh.
    noMesh = 0;
  }
  if (loading && noMesh > 1) {
    KR_LOG(krLOG_FILE, "tcWaterShore : foam flag %u refused", noMesh);
    return false;
  }
  if (noMesh) {
    if (loading) ReleaseMesh();
    return true;
  }
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vc) {
    KR_LOG(krLOG_FILE, "tcWaterShore : no vertex manager for the foam mesh");
    return false;
  }
  if (!loading) return vc->SerializeShared(m_mesh, stream);
  // Loaded into a local first, so a refused stream leaves the present mesh in place.
  std::shared_ptr<kgVertexDx> mesh;
  if (!vc->SerializeShared(mesh, stream) || !mesh) {
    KR_LOG(krLOG_FILE, "tcWaterShore : foam mesh refused");
    return false;
  }
  ReleaseMesh();
  m_mesh = std::move(mesh);
  return true;
}

void tcWaterShore::TakeMesh(tcWaterShore& stored) {
  // Without this check, releasing the own mesh first would lose it.
  if (&stored == this) return;
  ReleaseMesh();
  m_mesh = std::move(stored.m_mesh);
  stored.m_mesh.reset();
}
