/*
 * Builds and draws one vertex-coloured triangle strip round the edge of the map. Rebuild does the
 * work: it asks the terrain controller for size, heights and water level, asks the registered
 * source for a colour, and rewrites the whole vertex buffer. It runs when the situation is linked,
 * when a height change touches the edge, or in m_vRender while the dirty flag is set. The colour
 * source is one pointer for the whole program and is read only during Rebuild, so a new colour
 * shows after the next Invalidate. m_vIgnite must have made the shader before anything is drawn.
 */
#include "TERRAINCONTROLLER/TerrainBorderModule.h"

#include <algorithm>
#include <cstring>

#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

tcBorderColorSource g_tcBorderColorSource = nullptr;

// Sixteen bytes, position then packed colour. Rebuild compares this size with the buffer's stride
// before it writes, so the struct and kFormatCode have to change together.
struct tcBorderVertex {
  f32 x, y, z;
  u32 color;
};

}  // namespace

TerrainBorderModule::TerrainBorderModule(wdControllerBase* controller) : wdModuleBase(controller) {}

TerrainBorderModule::~TerrainBorderModule() {
  // The engine or its vertex control may already be gone at shutdown, so both are tested before
  // the buffer is given back.
  if (m_buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_buffer);
}

void TerrainBorderModule::SetBorderColorSource(tcBorderColorSource source) { g_tcBorderColorSource = source; }

u32 TerrainBorderModule::PackColor(const f32 rgba[4]) {
  // Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 128, so {1, 0.5, 0, 1}
  // packs to 0xFFFF8000.
  auto byte = [](f32 v) { return static_cast<u32>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

void TerrainBorderModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  if (m_pShader || !g_pEngine) return;
  dispDev* cache = g_pEngine->GetStateCache();
  m_pShader = std::make_unique<shdShader>(cache);
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  pass->SetRenderState(D3DRS_FOGENABLE, 0);
  pass->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  pass->SetRenderState(D3DRS_COLORVERTEX, 1);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  for (u32 state : {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE,
                    D3DRS_AMBIENTMATERIALSOURCE})
    pass->SetRenderState(state, D3DMCS_COLOR1);
  // Stage 0 passes the vertex colour and alpha through untouched and stage 1 ends the cascade, so
  // no texture left bound by an earlier draw can show.
  pass->SetColorOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  m_pShader->AddPass(pass);
}

void TerrainBorderModule::m_vKill() {
  m_pShader.reset();
  wdModuleBase::m_vKill();
}

bool TerrainBorderModule::m_bLinkSituation() {
  Rebuild();
  return true;
}

void TerrainBorderModule::OnHeightsChanged(u32 minX, u32 minY, u32 maxX, u32 maxY) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return;
  const tcTerrainSize& s = terrain->GetSize();
  if (minX == 0 || minY == 0 || maxX == s.Width - 1 || maxY == s.Height - 1) Rebuild();
}

// Moves a point on or beyond the edge one unit inside, so x = 0 becomes 1. The third coordinate is
// left alone.
void TerrainBorderModule::ClampToMap(f32* x, f32* y, f32*) const {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return;
  const tcTerrainSize& s = terrain->GetSize();
  const f32 ex = static_cast<f32>(s.BlockSize) * (s.CellSize * static_cast<f32>(s.BlocksX));
  const f32 ey = static_cast<f32>(s.BlockSize) * (static_cast<f32>(s.BlocksY) * s.CellSize);
  if (*x <= 0.f) *x = 1.f;
  if (*x >= ex) *x = ex - 1.f;
  if (*y <= 0.f) *y = 1.f;
  if (*y >= ey) *y = ey - 1.f;
}

void TerrainBorderModule::Rebuild() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!terrain || !vc) return;
  const tcTerrainSize& s = terrain->GetSize();
  const u32 w = s.Width, h = s.Height;
  const f32 c = s.CellSize;
  // 64-bit: an absurd size must not wrap the count.
  const u64 wanted = 4ull * (static_cast<u64>(w) + h) + 12;
  // Two vertices for each sample of the four sides make 4 * (w + h); two joining vertices and ten
  // for the band make the other 12. A map of 129 x 129 samples needs 1044.
  if (w < 2 || h < 2 || wanted > 0x00FFFFFFull) return;
  const u32 n = static_cast<u32>(wanted);
  void* data = nullptr;
  if (m_buffer && m_buffer->GetVertexCount() == n) {
    data = m_buffer->Lock(0, n, 0);
  } else {
    if (m_buffer) vc->Release(m_buffer);
    m_buffer = vc->CreateFVF(n, D3DUSAGE_WRITEONLY, kFormatCode, D3DPT_TRIANGLESTRIP);
    data = m_buffer ? m_buffer->GetData() : nullptr;
  }
  m_vertexCount = m_buffer ? n : 0;
  // Giving up here leaves the dirty flag as it was, so a rebuild asked for by m_vRender is tried
  // again on the next frame.
  if (!m_buffer || !data || m_buffer->GetStride() != sizeof(tcBorderVertex)) {
    if (m_buffer) m_buffer->Unlock();
    return;
  }
  auto* out = static_cast<tcBorderVertex*>(data);
  const f32 g = terrain->GetDefaultGroundHeight();
  const f32 water = static_cast<f32>(terrain->GetWaterLevelRaw()) * 0.25f;
  f32 rgba[4] = {0.f, 0.f, 0.f, 1.f};
  if (g_tcBorderColorSource) g_tcBorderColorSource(rgba);
  const u32 k = PackColor(rgba);
  // Same colour with zero alpha, so the band fades by transparency alone and does not darken on
  // its way to nothing.
  const u32 clear = k & 0x00FFFFFFu;

  u32 v = 0;
  // Writes foot and top of the curtain at one edge sample. The height is read at the clamped
  // point, but the vertices stay exactly on the edge.
  auto pair = [&](f32 x, f32 y) {
    f32 qx = x, qy = y, qz = 0.f;
    ClampToMap(&qx, &qy, &qz);
    const f32 top = std::max(terrain->GetHeight(qx, qy), water);
    out[v++] = {x, y, g - kCurtainDepth, k};
    out[v++] = {x, y, top, k};
  };
  // The four loops walk once round the map and end at the corner where they began. The downward
  // loops test before they decrement, which lets an unsigned index reach 0 without wrapping.
  for (u32 i = 0; i < w; ++i) pair(static_cast<f32>(i) * c, 0.f);
  for (u32 j = 0; j < h; ++j) pair(static_cast<f32>(w - 1) * c, static_cast<f32>(j) * c);
  for (u32 i = w; i-- > 0;) pair(static_cast<f32>(i) * c, static_cast<f32>(h - 1) * c);
  for (u32 j = h; j-- > 0;) pair(0.f, static_cast<f32>(j) * c);

  const f32 ex = static_cast<f32>(w - 1) * c, ey = static_cast<f32>(h - 1) * c;
  const tcBorderVertex p[8] = {
      {2 * c, 2 * c, water + 20.f, clear},           {-1.f, -1.f, water + 1.f, k},
      {ex - 2 * c, 2 * c, water + 20.f, clear},      {ex + 1.f, -1.f, water + 1.f, k},
      {ex - 2 * c, ey - 2 * c, water + 20.f, clear}, {ex + 1.f, ey + 1.f, water + 1.f, k},
      {2 * c, ey - 2 * c, water + 20.f, clear},      {-1.f, ey + 1.f, water + 1.f, k},
  };
  // Repeating the last curtain vertex and the first band vertex gives triangles without area,
  // which carry the strip over to the band. Adding exactly two keeps the band's winding.
  out[v] = out[v - 1];
  ++v;
  out[v++] = p[1];
  // Outer and inner corners alternate, and the first pair comes again at the end to close the
  // ring.
  for (u32 i : {1u, 0u, 3u, 2u, 5u, 4u, 7u, 6u, 1u, 0u}) out[v++] = p[i];
  m_buffer->Unlock();
  m_bDirty = 0;
  ++m_rebuilds;
}

void TerrainBorderModule::m_vRender() {
  if (m_bDirty) Rebuild();
  if (!g_pEngine || !m_pShader || !m_buffer) return;
  kmMatrix4 identity;
  g_pEngine->SetWorldMatrix(identity, true);
  m_pShader->ActivatePass(0);
  m_buffer->SetStreamSource(0);
  if (m_vertexCount == 0) return;
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  if (device && m_buffer->GetFVF()) device->SetFVF(m_buffer->GetFVF());
  m_buffer->Draw(0, m_vertexCount - 2);
}
