/*
 * Turns the terrain's height and soil samples into patches the device can draw. For each soil
 * layer, weights are computed per map sample into maps held by the shader module; every patch
 * layer then packs its part of them into vertex colours and strings the cells that have weight
 * into one triangle strip. The patch owns the shared position and normal vertices, its bounding
 * sphere and one layer object per shader layer. Build must come before the layers are made, and
 * within a layer colours come before strips and strips before the colour upload. Map rows rise
 * with world y while patch rows run the other way, so row numbers are flipped wherever the two
 * meet.
 */
#include "TERRAINCONTROLLER/tcTerrainDraw.h"

#include <algorithm>
#include <cstring>

#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmFrustum.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

// Three floats of position, then three of normal: FillVertices writes this layout and the vertex
// declaration given to the buffer in Build has to agree with it.
constexpr u32 kVertexFloats = 6;
// Stands for "none found". It only has to exceed the largest squared distance in the window, which
// is 2 * 2 + 2 * 2 = 8.
constexpr i32 kNoDistance = 10000000;
// White with the alpha byte clear, so that a weight can be put into the top byte with a plain OR.
constexpr u32 kWhite = 0x00FFFFFF;

// Null when the shader module has no terrain yet or the terrain has no ground module;
// ComputeWeights then leaves the maps as they are.
const tcSoilMap* SoilsOf(const tcTerrainShaderModule& module) {
  const tcTerrainModule* ground = module.GetTerrain() ? module.GetTerrain()->GetTerrainModule() : nullptr;
  return ground ? ground->GetSoilMap() : nullptr;
}

// The weights of one soil layer in the inclusive rectangle, clamped to the
// map, from the ground codes and texture variants of the 5 x 5 window
// around each sample.
void ComputeWeights(const tcTerrainShaderModule& module, u32 layerIndex, i32 minX, i32 minY, i32 maxX, i32 maxY) {
  tcWeightMapPair* maps = module.GetWeightMaps(layerIndex);
  const tcSoilMap* soils = SoilsOf(module);
  const tcTerrainShaderBase& layer = *module.GetLayers()[layerIndex];
  const u32 n = module.CountLayersOfKind(layer.GetGroundKind());
  const i32 w = static_cast<i32>(module.GetWidth());
  const i32 h = static_cast<i32>(module.GetHeight());
  const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The maps are indexed without further checks below, so both must already have one byte per map
  // sample. On a mismatch nothing is written and the old weights stay.
  if (!maps || !soils || n == 0 || maps->WeightMap.size() != samples || maps->MixMap.size() != samples) return;
  if (!soils->Variants().SameSize(static_cast<u32>(w), static_cast<u32>(h))) return;
  // The soil map's draw codes are one above the layers' ground kinds.
  const u8 code = static_cast<u8>(layer.GetGroundKind() + 1);
  const u32 pair = static_cast<u32>(layer.GetPair());
  const bool shaders = kgHasPixelShaders();
  // Callers may pass a rectangle that reaches over the map's edge, as Refresh does when it widens
  // its own by two samples.
  minX = std::max(minX, 0), minY = std::max(minY, 0);
  maxX = std::min(maxX, w - 1), maxY = std::min(maxY, h - 1);

  for (i32 j = minY; j <= maxY; ++j)
    for (i32 i = minX; i <= maxX; ++i) {
      // Nearest coverage sample, and nearest bit-0, bit-1 samples (two
      // kinds of search in the non-shader path: bit 0 and bit 1 with the
      // pair reduced).
      i32 dB = kNoDistance, d0 = kNoDistance, d1 = kNoDistance;
      // Used for the path without pixel shaders, where each texture variant gets a weight of its
      // own.
      i32 dR0 = kNoDistance, dR1 = kNoDistance;
      i32 oB[2] = {}, o0[2] = {}, o1[2] = {}, oR0[2] = {}, oR1[2] = {};
      for (i32 dx = -2; dx <= 2; ++dx)
        for (i32 dy = -2; dy <= 2; ++dy) {
          const i32 x = i + dx, y = j + dy;
          // Neighbours off the map are skipped, not wrapped, so samples at the edge simply have a
          // smaller window.
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          if (soils->GetDrawKind(static_cast<u32>(x), static_cast<u32>(y)) != code) continue;
          const u8 v = soils->Variants().At(static_cast<u32>(x), static_cast<u32>(y));
          // A variant byte holds the pair number above bit 0 and the texture of the pair in bit 0.
          // Pair numbers beyond the layers of this kind wrap: with n = 2, v = 5 gives stored 2,
          // bit 1 and reduced 0, so the sample counts as coverage for pair 0 but not in its d0 or
          // d1 search.
          const u32 stored = v >> 1;
          const u32 reduced = stored >= n ? stored % n : stored;
          const u32 bit = v & 1u;
          // Squared distance is enough for comparing, and keeps the search in whole numbers.
          const i32 d = dx * dx + dy * dy;
          // The strict comparison lets the first sample visited win a tie, which is the one with
          // the lowest dx, then the lowest dy.
          auto take = [&](i32& best, i32* offset) {
            if (d < best) best = d, offset[0] = dx, offset[1] = dy;
          };
          if (reduced == pair) {
            take(dB, oB);
            take(bit ? dR1 : dR0, bit ? oR1 : oR0);
          }
          if (stored == pair) take(bit ? d1 : d0, bit ? o1 : o0);
        }
      const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i);
      if (shaders) {
        // Coverage fades with the offset to the nearest sample of this pair, and is 0 when the
        // window has none.
        const u8 b = dB < kNoDistance ? module.Falloff(oB[0], oB[1]) : 0;
        u8 a;
        // The mix leans to the nearer texture: towards 0 for bit 0, towards 255 for bit 1. It is
        // graded only when both textures are in the window and coverage is full; otherwise it is
        // exactly 0 or 255. Equal distances, and a window with neither, take the second branch, so
        // a sample without this pair gets 255.
        if (d0 < d1)
          a = d1 < kNoDistance && b == 255 ? static_cast<u8>(255 - module.Falloff(o0[0], o0[1])) : 0;
        else
          a = d0 < kNoDistance && b == 255 ? module.Falloff(o1[0], o1[1]) : 255;
        maps->WeightMap[at] = b;
        maps->MixMap[at] = a;
      } else {
        // Without pixel shaders the two maps change meaning: WeightMap is the weight of the bit 0
        // texture and MixMap that of the bit 1 texture, each drawn from its own strip list.
        maps->WeightMap[at] = dR0 < kNoDistance ? module.Falloff(oR0[0], oR0[1]) : 0;
        maps->MixMap[at] = dR1 < kNoDistance ? module.Falloff(oR1[0], oR1[1]) : 0;
      }
    }
}

}  // namespace

// The rectangle is inclusive and may reach outside the map. The layer index must be valid and the
// layer's maps already sized, or nothing is written.
void tcComputeLayerWeights(const tcTerrainShaderModule& module, u32 layerIndex, i32 minX, i32 minY, i32 maxX,
                           i32 maxY) {
  ComputeWeights(module, layerIndex, minX, minY, maxX, maxY);
}

// ---------------------------------------------------------------------------

void tcPatchBound::Update(const kmFrustum& frustum) {
  // The hidden flag wins over the frustum: a hidden bound is never tested and stays invisible.
  m_visible = m_hidden ? 0 : (frustum.IsSphereVisible(m_centre, m_radius) ? 1 : 0);
}

// ---------------------------------------------------------------------------

tcTerrainPatchLayer::tcTerrainPatchLayer(tcTerrainPatch* patch, i32 layerIndex)
    : m_layerIndex(layerIndex),
      m_pPatch(patch),
      m_pLayer(patch->GetModule()->GetLayers()[static_cast<u32>(layerIndex)].get()) {}

tcTerrainPatchLayer::~tcTerrainPatchLayer() { Release(); }

// Weights belong to the whole map and are shared by the patches, so a new layer computes them for
// every sample rather than just its own, unless the module says they are made already.
void tcTerrainPatchLayer::Create() {
  const tcTerrainShaderModule& module = *m_pPatch->GetModule();
  // While the terrain ignites or a situation loads, the weights are the
  // cleared or loaded ones: only colours and strips are made from them.
  if (m_pLayer->GetKind() == tcLAYER_SOIL && module.GetTexturingMode() == tcTEXTURING_NORMAL &&
      !module.AreWeightsMade())
    ComputeWeights(module, static_cast<u32>(m_layerIndex), 0, 0, static_cast<i32>(module.GetWidth()) - 1,
                   static_cast<i32>(module.GetHeight()) - 1);
  const u32 cols = static_cast<u32>(m_pPatch->GetCols());
  const u32 rows = static_cast<u32>(m_pPatch->GetRows());
  // For a square patch this is the exact length of a strip over all its cells, joins included.
  // With 3 x 3 samples it gives 2 * (3 + 3 * 2) - 4 = 14, and the added quarter makes 17.
  // BuildStrip raises it when scattered cells need more joins.
  u32 capacity = cols >= 1 && rows >= 1 ? 2 * (rows + cols * (cols - 1)) - 4 : 0;
  capacity += capacity / 4;
  for (tcStripList& list : m_lists) list.capacity = capacity;
  // The order matters: territory strips are made from the colours, the upload skips lists whose
  // strip came out empty, and the colours can be dropped only after both have used them.
  const bool coloured = FillColours();
  BuildStrips();
  if (coloured) UploadColours();
  DropUnusedColours();
}

// The rectangle limits only the recomputing of weights; colours and strips are redone for the
// whole patch. It grows by two samples a side because a changed sample is seen by every sample
// whose 5 x 5 window contains it.
void tcTerrainPatchLayer::Refresh(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  const tcTerrainShaderModule& module = *m_pPatch->GetModule();
  if (m_pLayer->GetKind() == tcLAYER_SOIL && module.GetTexturingMode() == tcTEXTURING_NORMAL &&
      !module.AreWeightsMade())
    ComputeWeights(module, static_cast<u32>(m_layerIndex), minX - 2, minY - 2, maxX + 2, maxY + 2);
  const bool coloured = FillColours();
  BuildStrips();
  if (coloured) UploadColours();
  DropUnusedColours();
}

// True when there are colours to upload. Layers of other kinds have none, and a soil layer whose
// maps do not fit the map size keeps what it had.
bool tcTerrainPatchLayer::FillColours() {
  const tcTerrainShaderModule& module = *m_pPatch->GetModule();
  const i32 kind = m_pLayer->GetKind();
  if (kind != tcLAYER_SOIL && kind != tcLAYER_TERRITORY) return false;
  const u32 cols = static_cast<u32>(m_pPatch->GetCols());
  const u32 rows = static_cast<u32>(m_pPatch->GetRows());
  const i32 w = static_cast<i32>(module.GetWidth());
  const i32 n = static_cast<i32>(module.GetHeight());
  const bool shaders = kgHasPixelShaders();
  // Resizing to the same size keeps the old values, which matters below: the shader path carries
  // over each colour's low byte, 0 in a new entry.
  m_colours1.resize(static_cast<std::size_t>(cols) * rows, 0);
  if (kind == tcLAYER_TERRITORY) {
    // The territory's colour map belongs to the simulation, which is not
    // built: no vertex has a colour.
    std::fill(m_colours1.begin(), m_colours1.end(), 0u);
    return true;
  }
  const tcWeightMapPair* maps = module.GetWeightMaps(static_cast<u32>(m_layerIndex));
  const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
  if (!maps || maps->WeightMap.size() != samples || maps->MixMap.size() != samples) return false;
  if (!shaders) m_colours2.resize(m_colours1.size(), 0);
  for (u32 i = 0; i < rows; ++i)
    for (u32 k = 0; k < cols; ++k) {
      const i32 c = m_pPatch->GetX0() + static_cast<i32>(k);
      // Patch rows count down from the map's last row: with n = 64, y0 = 16 and i = 2 the map row
      // is 63 - 16 - 2 = 45.
      const i32 r = n - 1 - m_pPatch->GetY0() - static_cast<i32>(i);
      const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c);
      const u32 b = maps->WeightMap[at];
      const u32 a = maps->MixMap[at];
      u32& colour = m_colours1[i * cols + k];
      if (shaders) {
        // Fades the soil out at the map's rim: 0 on the outermost ring of samples, 128 on the
        // next, 255 inside. On a map 64 wide, columns 0 and 63 get 0, columns 1 and 62 get 128.
        u32 fade = 255;
        if (r < 1 || r > n - 2 || c < 1 || c > w - 2)
          fade = 0;
        else if (r < 2 || r > n - 3 || c < 2 || c > w - 3)
          fade = 128;
        // Mix in alpha, coverage in red, rim fade in green.
        colour = (a << 24) | (b << 16) | (fade << 8) | (colour & 0xFFu);
      } else {
        colour = kWhite | (b << 24);
        m_colours2[i * cols + k] = kWhite | (a << 24);
      }
    }
  return true;
}

// A soil layer with nothing to draw keeps no colours: the refresh that first
// gives it cells fills the whole patch again. (The territory layer's strips
// are made from its colours.)
void tcTerrainPatchLayer::DropUnusedColours() {
  if (m_pLayer->GetKind() != tcLAYER_SOIL || m_lists[0].count || m_lists[1].count) return;
  // Swapping with an empty vector gives the memory back; clear() would keep it allocated.
  std::vector<u32>().swap(m_colours1);
  std::vector<u32>().swap(m_colours2);
}

void tcTerrainPatchLayer::UploadColours() {
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vertices) return;
  // A list with nothing to draw needs no colours on the device until it
  // first has cells: most layers of a patch never do.
  auto upload = [&](std::shared_ptr<kgVertexDx>& buffer, const std::vector<u32>& colours, u32 list) {
    // Once a buffer exists it is refilled even while its list is empty, as long as there are
    // colours.
    if (colours.empty() || (!buffer && m_lists[list].count == 0)) return;
    // The colour stream is read with the same indices as the patch's vertices, so it needs exactly
    // one entry per vertex; a buffer of another size is replaced.
    if (!buffer || buffer->GetVertexCount() != colours.size()) {
      buffer = vertices->Create(static_cast<u32>(colours.size()), 0, m_pPatch->GetModule()->GetDeclColour(),
                                D3DPT_TRIANGLESTRIP);
      if (!buffer) return;
      buffer->Unlock();
    }
    if (void* data = buffer->LockRange(0, 0)) {
      std::memcpy(data, colours.data(), colours.size() * sizeof(u32));
      buffer->Unlock();
    }
  };
  upload(m_colourBuffer1, m_colours1, 0);
  upload(m_colourBuffer2, m_colours2, 1);
}

// One weighted corner is enough, since the weight fades across the cell towards the corners at 0.
// The maps are used unchecked here: BuildStrips has tested their presence and size before it
// passes this function on.
bool tcTerrainPatchLayer::SoilCellIncluded(u32 list, u32 i, u32 k) const {
  const tcTerrainShaderModule& module = *m_pPatch->GetModule();
  const tcWeightMapPair* maps = module.GetWeightMaps(static_cast<u32>(m_layerIndex));
  const std::vector<u8>& weights = list == 0 ? maps->WeightMap : maps->MixMap;
  const i32 w = static_cast<i32>(module.GetWidth());
  const i32 n = static_cast<i32>(module.GetHeight());
  for (u32 di = 0; di < 2; ++di)
    for (u32 dk = 0; dk < 2; ++dk) {
      const i32 c = m_pPatch->GetX0() + static_cast<i32>(k + dk);
      const i32 r = n - 1 - m_pPatch->GetY0() - static_cast<i32>(i + di);
      if (weights[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)]) return true;
    }
  return false;
}

// A territory cell needs all four corners in one and the same colour with a nonzero alpha. As
// FillColours sets every territory colour to 0, no cell passes.
bool tcTerrainPatchLayer::TerritoryCellIncluded(u32, u32 i, u32 k) const {
  const u32 cols = static_cast<u32>(m_pPatch->GetCols());
  const u32 c = m_colours1[i * cols + k];
  return (c >> 24) != 0 && m_colours1[i * cols + k + 1] == c && m_colours1[(i + 1) * cols + k] == c &&
         m_colours1[(i + 1) * cols + k + 1] == c;
}

// Takes the same parameters as the other two tests so that BuildStrip can call any of them through
// one member pointer.
bool tcTerrainPatchLayer::AnyCell(u32, u32, u32) const { return true; }

void tcTerrainPatchLayer::BuildStrips() {
  const tcTerrainShaderModule& module = *m_pPatch->GetModule();
  const i32 kind = m_pLayer->GetKind();
  if (kind == tcLAYER_SOIL) {
    const tcWeightMapPair* maps = module.GetWeightMaps(static_cast<u32>(m_layerIndex));
    const std::size_t samples = static_cast<std::size_t>(module.GetWidth()) * module.GetHeight();
    // With maps of the wrong size the earlier strips stay in place.
    if (!maps || maps->WeightMap.size() != samples || maps->MixMap.size() != samples) return;
    BuildStrip(0, &tcTerrainPatchLayer::SoilCellIncluded);
    // Pixel shaders mix both textures in one pass, so the second list is filled only without them.
    if (!kgHasPixelShaders()) BuildStrip(1, &tcTerrainPatchLayer::SoilCellIncluded);
  } else if (kind == tcLAYER_TERRITORY) {
    BuildStrip(0, &tcTerrainPatchLayer::TerritoryCellIncluded);
  } else {
    BuildStrip(0, &tcTerrainPatchLayer::AnyCell);
  }
}

// Joins all included cells into one strip, row by row. Each cell adds its left edge, and a run's
// right edge is added when the run ends. A full 3 x 3 patch gives 3 0 4 1 5 2 2 6 6 3 7 4 8 5.
// Indices are 16 bits wide, so a patch may have at most 65536 vertices.
void tcTerrainPatchLayer::BuildStrip(u32 list, bool (tcTerrainPatchLayer::*included)(u32, u32, u32) const) {
  const u32 cols = static_cast<u32>(m_pPatch->GetCols());
  const u32 rows = static_cast<u32>(m_pPatch->GetRows());
  std::vector<u16>& out = m_lists[list].indices;
  out.clear();
  bool any = false;
  u32 e = 0, d = 0;
  for (u32 i = 0; i + 1 < rows; ++i)
    for (u32 k = 0; k + 1 < cols; ++k) {
      if (!(this->*included)(list, i, k)) continue;
      const u16 upper = static_cast<u16>((i + 1) * cols + k);
      // A cell that does not directly follow the last one in its row starts a new run. The old run
      // is closed and two indices are repeated, which makes triangles without area between the
      // runs. Every run thus starts at an even position, which keeps the winding of its triangles
      // the same.
      if (any && !(e == i && d + 1 == k)) {
        const u16 lowerEnd = static_cast<u16>(e * cols + d + 1);
        out.insert(out.end(), {static_cast<u16>((e + 1) * cols + d + 1), lowerEnd, lowerEnd, upper});
      }
      out.push_back(upper);
      out.push_back(static_cast<u16>(i * cols + k));
      any = true, e = i, d = k;
    }
  // Closes the last run; if no cell was included, the list stays empty with count 0.
  if (any) out.insert(out.end(), {static_cast<u16>((e + 1) * cols + d + 1), static_cast<u16>(e * cols + d + 1)});
  m_lists[list].count = static_cast<u32>(out.size());
  // Scattered cells can need more than the strip's usual room: the list
  // grows rather than overrun it.
  if (out.size() > m_lists[list].capacity) m_lists[list].capacity = static_cast<u32>(out.size());
  Upload(list);
}

void tcTerrainPatchLayer::Upload(u32 list) {
  tcStripList& strip = m_lists[list];
  if (!kgEngineDevice() || strip.capacity == 0) return;
  // The buffer is made, at the full capacity, when the list first has
  // cells, and refilled from then on.
  if (!strip.buffer && strip.count == 0) return;
  // Made again only when the strip has outgrown it. If that fails the list is left without a
  // buffer, and Draw passes over it.
  if (!strip.buffer || strip.buffer->GetIndexCount() < strip.capacity) {
    strip.buffer = std::make_unique<kgIndexDx>();
    if (!strip.buffer->Create(strip.capacity, 0, D3DFMT_INDEX16)) {
      strip.buffer.reset();
      return;
    }
    strip.buffer->Unlock();
  }
  // An emptied strip leaves old indices in the buffer; they are not drawn because Draw goes by the
  // count.
  if (strip.count == 0) return;
  if (void* data = strip.buffer->Lock()) {
    std::memcpy(data, strip.indices.data(), strip.count * sizeof(u16));
    strip.buffer->Unlock();
  }
}

void tcTerrainPatchLayer::Draw() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !m_pPatch->GetVertexBuffer()) return;
  tcTerrainShaderModule& module = *m_pPatch->GetModule();
  const bool shaders = kgHasPixelShaders();
  const u32 vertices = static_cast<u32>(m_pPatch->GetCols() * m_pPatch->GetRows());
  auto drawList = [&](u32 list) {
    tcStripList& strip = m_lists[list];
    if (!strip.buffer || strip.count < 3) return;
    strip.buffer->SetIndices();
    // A strip of N indices holds N - 2 triangles, those without area at the joins included: 14
    // indices make 12, of which 8 are visible in the 3 x 3 case.
    strip.buffer->DrawIndexed(0, 0, vertices, 0, strip.count - 2, D3DPT_TRIANGLESTRIP);
  };
  // Leaves before any device state is touched when there is nothing to draw.
  if (shaders ? m_lists[0].count == 0 : (m_lists[0].count == 0 && m_lists[1].count == 0)) return;
  if (module.IsWireFrame()) {
    if (dispDev* cache = g_pEngine->GetStateCache()) cache->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  }
  m_pPatch->GetVertexBuffer()->SetStreamSource(0);
  const bool soil = m_pLayer->GetKind() == tcLAYER_SOIL;
  // One pass is enough here, as coverage and mix travel together in the first colour buffer.
  if (shaders) {
    if (m_colourBuffer1) m_colourBuffer1->SetStreamSource(1);
    drawList(0);
    return;
  }
  // Without pixel shaders each texture of the pair is a pass of its own: list 0 with the bit 0
  // weights, list 1 with the bit 1 weights, the soil's variant being selected before each.
  if (m_lists[0].count) {
    if (soil) m_pLayer->SelectVariant(false);
    if (m_colourBuffer1) m_colourBuffer1->SetStreamSource(1);
    drawList(0);
  }
  if (m_lists[1].count) {
    if (soil) m_pLayer->SelectVariant(true);
    if (m_colourBuffer2) m_colourBuffer2->SetStreamSource(1);
    drawList(1);
  }
}

// Frees only the device buffers. Indices, counts and any colours kept in memory stay, and the next
// Refresh creates the buffers its lists need.
void tcTerrainPatchLayer::Release() {
  m_colourBuffer1.reset();
  m_colourBuffer2.reset();
  for (tcStripList& list : m_lists) list.buffer.reset();
}

// ---------------------------------------------------------------------------

tcTerrainPatch::tcTerrainPatch(tcTerrainShaderModule* module) : m_pModule(module) {}

tcTerrainPatch::~tcTerrainPatch() { Destroy(); }

// Keeps a pointer to the height map, which must outlive its use by this patch. Old layers are
// destroyed and replaced by empty slots; BuildLayers or UpdateLayers fills them later.
void tcTerrainPatch::Build(const tcHeightMap& heights, i32 x0, i32 y0, i32 cols, i32 rows) {
  m_pHeights = &heights;
  m_x0 = x0, m_y0 = y0, m_cols = cols, m_rows = rows;
  const tcTerrainSize& size = m_pModule->GetTerrain()->GetSize();
  const f32 c = size.CellSize;
  const f32 n = static_cast<f32>(m_pModule->GetHeight());
  m_pBound = std::make_unique<tcPatchBound>();
  const f32 halfX = static_cast<f32>(cols) * c / 2.f;
  const f32 halfY = static_cast<f32>(rows) * c / 2.f;
  // The sphere encloses the patch's flat rectangle at height 0, its radius being half the
  // diagonal. For 17 x 17 samples at cell size 800 the half sides are 6800 and the radius is about
  // 9617.
  m_pBound->SetSphere(kmPnt3<f32>(static_cast<f32>(x0) * c + halfX,
                                  (n - static_cast<f32>(y0) - static_cast<f32>(kSize)) * c + halfY, 0.f),
                      kmPnt3<f32>(halfX, halfY, 0.f).Length());
  m_layers.clear();
  m_layers.resize(m_pModule->GetLayerCount());
  if (kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr) {
    m_vertexBuffer =
        vertices->Create(static_cast<u32>(cols * rows), 0, m_pModule->GetDeclPositionNormal(), D3DPT_TRIANGLESTRIP);
    if (m_vertexBuffer) m_vertexBuffer->Unlock();
  }
  FillVertices();
}

// Redoes every vertex of the patch, first in memory and then, if there is a buffer, on the device.
// If the height map's size differs from the module's, the previous vertices stay.
void tcTerrainPatch::FillVertices() {
  if (!m_pHeights) return;
  const tcTerrainSize& size = m_pModule->GetTerrain()->GetSize();
  const u32 w = m_pModule->GetWidth();
  const i32 n = static_cast<i32>(m_pModule->GetHeight());
  if (!m_pHeights->Heights().SameSize(w, static_cast<u32>(n))) return;
  const u16* samples = m_pHeights->Heights().Data();
  m_vertices.resize(static_cast<std::size_t>(m_cols) * static_cast<std::size_t>(m_rows) * kVertexFloats);
  f32* v = m_vertices.data();
  for (i32 i = 0; i < m_rows; ++i)
    for (i32 k = 0; k < m_cols; ++k, v += kVertexFloats) {
      const u32 col = static_cast<u32>(m_x0 + k);
      const i32 row = n - 1 - m_y0 - i;
      v[0] = static_cast<f32>(col) * size.CellSize;
      v[1] = static_cast<f32>(row) * size.CellSize;
      v[2] = static_cast<f32>(m_pHeights->GetRaw(col, static_cast<u32>(row))) * size.HeightScale;
      kmPnt3<f32> normal;
      // The normal is asked for with the unflipped patch row, whereas the height above is read at
      // the flipped map row.
      m_pModule->ComputeVertexNormal(samples, size.HeightScale, col, static_cast<u32>(m_y0 + i), normal);
      v[3] = normal.x, v[4] = normal.y, v[5] = normal.z;
    }
  if (m_vertexBuffer) {
    if (void* data = m_vertexBuffer->LockRange(0, 0)) {
      std::memcpy(data, m_vertices.data(), m_vertices.size() * sizeof(f32));
      m_vertexBuffer->Unlock();
    }
  }
}

void tcTerrainPatch::BuildLayers() {
  UpdateLayers(0, 0, static_cast<i32>(m_pModule->GetWidth()) - 1, static_cast<i32>(m_pModule->GetHeight()) - 1);
}

// Layers are made on first use. A new one ignores the rectangle, since Create covers everything;
// the rectangle matters only to those that already exist.
void tcTerrainPatch::UpdateLayers(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  for (u32 index = 0; index < m_layers.size(); ++index) {
    if (!m_layers[index]) {
      m_layers[index] = std::make_unique<tcTerrainPatchLayer>(this, static_cast<i32>(index));
      m_layers[index]->Create();
    } else {
      m_layers[index]->Refresh(minX, minY, maxX, maxY);
    }
  }
}

void tcTerrainPatch::UpdateVertices() { FillVertices(); }

void tcTerrainPatch::RefreshHeights(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  UpdateVertices();
  UpdateLayers(minX, minY, maxX, maxY);
}

// Relies on the territory layer being the last one. The empty-looking rectangle is enough because
// Refresh reads it only for soil layers.
void tcTerrainPatch::RefreshTerritory() {
  if (m_layers.empty()) return;
  const u32 last = static_cast<u32>(m_layers.size() - 1);
  if (!m_layers[last]) {
    m_layers[last] = std::make_unique<tcTerrainPatchLayer>(this, static_cast<i32>(last));
    m_layers[last]->Create();
  } else {
    m_layers[last]->Refresh(0, 0, 0, 0);
  }
}

void tcTerrainPatch::DrawLayer(u32 index) {
  if (tcTerrainPatchLayer* layer = GetLayer(index)) layer->Draw();
}

// Destroying the layers also releases their device buffers. Calling it again does no harm, as
// everything it resets is then already empty.
void tcTerrainPatch::Destroy() {
  m_vertexBuffer.reset();
  m_pBound.reset();
  m_layers.clear();
}

// Takes an inclusive map rectangle and flips its rows to patch rows: with h = 64, rows 10 to 20
// become 43 to 53. On the far sides the test reaches one sample beyond the patch: with x0 = 0 and
// 17 columns the last is 16, yet minX = 17 still touches.
bool tcTerrainPatch::Touches(i32 minX, i32 minY, i32 maxX, i32 maxY) const {
  const i32 h = static_cast<i32>(m_pModule->GetHeight());
  return m_x0 <= maxX && m_x0 + m_cols >= minX && m_y0 <= h - minY - 1 && m_y0 + m_rows >= h - maxY - 1;
}
