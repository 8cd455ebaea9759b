/*
 * Builds the textured ribbons that run along territory borders, plus a separate list of filled
 * triangles, and draws both through Direct3D 9. Each border segment is cut into short pieces laid
 * on the ground, and the resulting vertex pairs gather in per-layer triangle strips in system
 * memory. Draw copies a changed layer to its vertex buffer and renders it with the border effect,
 * which scrolls the texture along the ribbon. Init has to run first, because Draw does nothing
 * without the effect. Consecutive pieces of one ribbon share the running texture coordinate and
 * the last vertex pair, so they must be added in order.
 */
#include "SimulationController/simTerritoryBorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "D3DX9/plD3DX9Effect.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

constexpr f32 kMaxMitre = 3.f;
constexpr f32 kTimeWrap = 10.f;
constexpr f32 kDecalPerSecond = 0.1f;
// Vertex program registers: the matrix arrives transposed, one column a
// register; then the scroll.
constexpr int kRegWorldViewProj = 0;
// The matrix fills registers 0 to 3, so the scroll takes the next one. Both the vertex program and
// SetStandardParameters rely on this number.
constexpr int kRegDecalU = 4;

// A zero vector comes back unchanged instead of being divided by zero. That happens when two
// opposite normals are added at a border that doubles back on itself.
kmPnt2<f32> BrdUnit(kmPnt2<f32> v) {
  const f32 l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 0.f ? kmPnt2<f32>(v.x / l, v.y / l) : v;
}

f32 BrdDot(const kmPnt2<f32>& a, const kmPnt2<f32>& b) { return a.x * b.x + a.y * b.y; }

// The mitre length W / cos, at most 3 W (a zero cosine takes the cap).
f32 BrdMitre(f32 width, const kmPnt2<f32>& n, const kmPnt2<f32>& m) {
  const f32 c = BrdDot(n, m);
  const f32 cap = kMaxMitre * width;
  // Written as a negated test so that a NaN cosine takes the cap too. At a right-angled corner the
  // cosine is 0.707 and the length 1.41 W; the cap takes over once the cosine falls below 1/3.
  if (!(c > 0.f)) return cap;
  return std::min(width / c, cap);
}

// One component of the transformed position: the dot product of p with a single register, where
// each register is four floats.
f32 BrdColumn(const float* c, int reg, const float p[4]) {
  const float* r = c + 4 * reg;
  return p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3];
}

// The ribbon's vertices: clip position, the texture coordinates scrolled
// along u, the territory's colour.
void BrdBorderVertexProgram(plD3D9VertexProgramIO& io, const float* c) {
  // The inputs follow the order of the semantics given in RegisterPrograms: 0 position, 1 texture
  // coordinates, 2 colour.
  const float p[4] = {io.input[0][0], io.input[0][1], io.input[0][2], 1.f};
  for (int j = 0; j < 4; ++j) io.position[j] = BrdColumn(c, kRegWorldViewProj + j, p);
  io.texcoord[0][0] = io.input[1][0] + c[4 * kRegDecalU];
  io.texcoord[0][1] = io.input[1][1];
  for (int k = 0; k < 4; ++k) io.color[0][k] = io.input[2][k];
}

// The texture times the colour.
void BrdBorderPixelProgram(plD3D9PixelProgramIO& io, const float*, const plD3D9ProgramSampler& sampler) {
  float t[4];
  sampler.Sample(0, io.texcoord[0], t);
  for (int k = 0; k < 4; ++k) io.out[k] = t[k] * io.color[0][k];
}

}  // namespace

// ---------------------------------------------------------------------------
// The border effect.

shdFXTerritoryBorder::~shdFXTerritoryBorder() = default;

std::shared_ptr<shdShader> shdFXTerritoryBorder::Create() const {
  return std::make_shared<shdFXTerritoryBorder>(GetStateCache());
}

// A shader of another kind passes on just the base state; the texture and the parameter handles
// are copied when the source is a border effect too.
void shdFXTerritoryBorder::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  if (const auto* border = dynamic_cast<const shdFXTerritoryBorder*>(&other)) {
    m_texture = border->m_texture;
    m_hTex = border->m_hTex;
    m_hDecalU = border->m_hDecalU;
  }
}

void shdFXTerritoryBorder::RegisterPrograms() {
  // The static initialiser makes the registration run once, however many border effects are
  // loaded. The constant names are tied here to the registers that the programs read.
  static const bool registered = [] {
    plD3DX9RegisterEffectProgram(plD3DX9VertexProgram(
        "BorderTerritoryVS", {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_COLOR, 0}},
        {{"WorldViewProj", kRegWorldViewProj}, {"DecalU", kRegDecalU}}, BrdBorderVertexProgram));
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("BorderTerritoryPS", BrdBorderPixelProgram, 1));
    return true;
  }();
  (void)registered;
}

void shdFXTerritoryBorder::SelectTechnique() {
  // Technique t0 goes with pixel shaders; t1 is the fallback, for which LoadWithTexture adds
  // fixed-function stages to the pass.
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

void shdFXTerritoryBorder::FindStandardParameters() {
  shdFXShader::FindStandardParameters();
  // Cleared first, so that handles from an earlier effect do not survive when there is no effect
  // now.
  m_hTex = m_hDecalU = nullptr;
  if (ID3DXEffect* fx = GetEffect()) {
    m_hTex = fx->GetParameterByName(nullptr, "Tex");
    m_hDecalU = fx->GetParameterByName(nullptr, "DecalU");
  }
}

// The result speaks for the effect file alone. A missing texture is logged, and the pass is built
// and added in either case. The programs are registered before the effect is loaded.
bool shdFXTerritoryBorder::LoadWithTexture(const char* effectPath, const char* textureName) {
  RegisterPrograms();
  const bool loaded = effectPath && LoadEffect(effectPath, nullptr);
  auto pass = std::make_shared<shdPass>(GetStateCache());
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  // The ribbons are blended, so they are tested against the depth buffer but leave it unwritten;
  // otherwise they would hide whatever is drawn behind them later.
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetDefaultTexCoordIndices();
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  const krString* path = g_pVirtualTable && textureName ? g_pVirtualTable->Lookup(textureName) : nullptr;
  if (textures && path) {
    // The size scale and format mode apply to this one load; the push and pop keep them from
    // affecting other textures.
    textures->PushSettings();
    textures->SetSizeScale(1.f);
    textures->SetFormatMode(1);
    m_texture = textures->Load(*path, 0, false);
    textures->PopSettings();
  } else if (textureName) {
    KR_LOG(krLOG_FAILED, "Can't find texture file %s", textureName);
  }
  if (!kgHasPixelShaders()) {
    // Without pixel shaders the stage does the pixel program's work: texture times vertex colour,
    // for colour and alpha alike. Lighting is off so that the vertex colour arrives unchanged.
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, 0);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, 0);
    pass->SetRenderState(D3DRS_COLORVERTEX, 1);
    pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pass->SetRenderState(D3DRS_LIGHTING, 0);
  }
  AddPass(pass);
  return loaded;
}

void shdFXTerritoryBorder::AdvanceTime(f32 seconds) {
  s_time += seconds;
  if (s_time > kTimeWrap) s_time = std::fmod(s_time, kTimeWrap);
}

void shdFXTerritoryBorder::SetStandardParameters(u32) {
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  // The frame time is turned from milliseconds into seconds. Every call moves the scroll on by a
  // full frame time, so the speed depends on how often this runs in a frame.
  AdvanceTime(chrono ? static_cast<f32>(chrono->GetFrameTime()) * 0.001f : 0.f);
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  if (!kgHasPixelShaders()) {
    device->SetTexture(0, m_texture ? m_texture->GetTexture() : nullptr);
    return;
  }
  // The matrix and the scroll go both to the device registers and to the effect's parameters.
  kgSetWorldViewProj(device, kRegWorldViewProj);
  if (m_hWorldViewProj) {
    kmMatrix4 wvp;
    kmFromDx(&wvp, kgWorldViewProj());
    SetMatrixByName(m_hWorldViewProj, wvp);
  }
  SetSharedTextureByName(m_hTex, m_texture);
  device->SetTexture(0, m_texture ? m_texture->GetTexture() : nullptr);
  SetFloatByName(m_hDecalU, s_time * kDecalPerSecond);
  kgSetVector(device, false, kRegDecalU, s_time * kDecalPerSecond, 0.f, 0.f, 0.f);
}

// ---------------------------------------------------------------------------
// The border mesh.

simTerritoryBorderMesh::simTerritoryBorderMesh() : m_textureName("territory_border.tga") {
  // The elements follow the field order of the vertices, position, texture coordinates, colour,
  // because Upload copies them as raw bytes. A change to the vertex has to be made here as well.
  m_declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  m_declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
}

simTerritoryBorderMesh::~simTerritoryBorderMesh() {
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  for (Layer& l : m_layers)
    if (vc && l.buffer) vc->Release(l.buffer);
}

void simTerritoryBorderMesh::ReadSettings(krINI* ini) {
  if (!ini) return;
  if (ini->GetString("TERRITORY", "Texture", "territory_border.tga")) m_textureName = ini->GetCurrentValue();
  m_width = ini->GetFloat("TERRITORY", "BorderWidth", 400.f);
  m_step = ini->GetFloat("TERRITORY", "TesselationStep", 350.f);
  m_heightOffset = ini->GetFloat("TERRITORY", "DeltaZ", 50.f);
  // The ratio is the border length covered by one repeat of the texture: with 7500, a 750 unit
  // piece advances u by 0.1. A zero ratio gives scale 0, so u stays constant along the ribbon.
  const f32 ratio = ini->GetFloat("TERRITORY", "TextureRatio", 7500.f);
  m_textureScale = ratio != 0.f ? 1.f / ratio : 0.f;
  // A step below one unit would cut a long border into millions of pieces.
  if (!(m_step >= 1.f)) m_step = 1.f;
}

void simTerritoryBorderMesh::Init(krINI* ini) {
  ReadSettings(ini);
  if (!g_pEngine) return;
  const krString* effect = g_pVirtualTable ? g_pVirtualTable->Lookup("BorderTerritory.fx") : nullptr;
  if (!effect) KR_LOG(krLOG_FAILED, "Can't find fx file BorderTerritory.fx");
  m_effect = std::make_unique<shdFXTerritoryBorder>(g_pEngine->GetStateCache());
  m_effect->LoadWithTexture(effect ? effect->GetText() : nullptr, m_textureName.GetText());
}

// The capacity and the vertex buffer are kept, so refilling the layer to a similar size needs no
// new buffer.
void simTerritoryBorderMesh::ClearLayer(u32 layer) {
  if (layer >= kLayers) return;
  m_layers[layer].vertices.clear();
  m_layers[layer].uploaded = false;
}

f32 simTerritoryBorderMesh::GroundZ(f32 x, f32 y) const {
  const simTerritoryModule* m = simTerritoryModule::GetInstance();
  if (!m) return m_heightOffset;
  // Over water the ribbon lies on the surface, not on the bed: terrain at -200, water at 0 and an
  // offset of 50 give 50.
  return std::max(m->TerrainHeight(x, y), m->WaterLevel()) + m_heightOffset;
}

void simTerritoryBorderMesh::AppendVertexPair(const simBorderVertex& inner, const simBorderVertex& outer, bool newStrip,
                                              u32 layer) {
  Layer& l = m_layers[layer];
  if (l.capacity == 0) l.capacity = kFirstCapacity;
  // Capacity doubles until the new vertices fit with four entries to spare. Upload compares it
  // with the buffer's size to decide whether a larger buffer is needed.
  auto grow = [&l](std::size_t more) {
    while (l.vertices.size() + more > l.capacity - 4) l.capacity *= 2;
  };
  if (l.vertices.empty()) m_last = kmPnt3<f32>(0.f, 0.f, 0.f);
  // A new ribbon joins the same strip through two extra vertices, the last outer one repeated and
  // the new inner one doubled. The triangles between the ribbons then have zero area and do not
  // show. Adding two keeps the vertex count even, so inner and outer vertices keep their places in
  // the strip.
  if (newStrip) {
    grow(2);
    simBorderVertex join{m_last.x, m_last.y, m_last.z, 0.f, 0.f, 0};
    l.vertices.push_back(join);
    l.vertices.push_back(inner);
  }
  grow(2);
  l.vertices.push_back(inner);
  l.vertices.push_back(outer);
  m_last = kmPnt3<f32>(outer.x, outer.y, outer.z);
  l.uploaded = false;
}

// Lays the ribbon from a to b, with its inner edge on the segment and its outer edge offset along
// the normal. The neighbouring normals shape the mitred corners. Without newStrip no starting pair
// is added: the piece continues from the end pair of the previous call, whose end mitre is the
// same corner.
void simTerritoryBorderMesh::AddStripPiece(const kmPnt2<f32>& nPrev, const kmPnt2<f32>& nCur, const kmPnt2<f32>& nNext,
                                           const kmPnt3<f32>& a, const kmPnt3<f32>& b, bool newStrip, u32 colour,
                                           f32 vIn, f32 vOut, u32 layer) {
  if (layer >= kLayers) return;
  const f32 w = m_width;
  kmPnt2<f32> m0(0.f, 0.f);
  if (newStrip) {
    m_u = 0.f;
    m0 = BrdUnit(kmPnt2<f32>(nPrev.x + nCur.x, nPrev.y + nCur.y));
  }
  // The mitre direction halves the angle between the two normals. If they are opposite it is zero,
  // and the outer vertex falls onto the inner one.
  const kmPnt2<f32> m1 = BrdUnit(kmPnt2<f32>(nCur.x + nNext.x, nCur.y + nNext.y));
  const f32 w1 = BrdMitre(w, nCur, m1);
  const kmPnt2<f32> offsetEnd(w1 * m1.x, w1 * m1.y);
  // How far the mitred corner reaches along the segment, by Pythagoras. A right-angled corner with
  // W = 400 has a mitre of 566 and a reach of 400.
  f32 c = std::sqrt(std::max(0.f, w1 * w1 - w * w));
  kmPnt2<f32> offsetStart(0.f, 0.f);
  if (newStrip) {
    const f32 w0 = BrdMitre(w, nCur, m0);
    offsetStart = kmPnt2<f32>(w0 * m0.x, w0 * m0.y);
    c = std::max(c, std::sqrt(std::max(0.f, w0 * w0 - w * w)));
  }
  const kmPnt2<f32> plain(w * nCur.x, w * nCur.y);
  // Pieces are normally no shorter than the corner's reach, so that the plain offset next to the
  // corner does not overtake the mitred vertex and fold the ribbon. A segment shorter than g still
  // gets one piece.
  const f32 g = std::max(c, m_step);
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!std::isfinite(length) || !std::isfinite(g)) return;
  // A bounded piece count: a forged mesh with absurd coordinates still ends.
  constexpr f32 kMostPieces = 20000.f;
  const f32 pieces = g > 0.f ? std::floor(length / g) : 1.f;
  const u32 n = pieces >= 1.f ? static_cast<u32>(std::min(pieces, kMostPieces)) : 1u;
  // The length is shared out evenly: 1000 units with g = 350 make 2 pieces of 500. The division
  // also holds when the count is capped, so the ribbon still reaches b.
  const f32 r = length / static_cast<f32>(n);
  const kmPnt3<f32> dir = length > 0.f ? kmPnt3<f32>(dx / length, dy / length, dz / length) : kmPnt3<f32>(0, 0, 0);
  kmPnt3<f32> p(a.x, a.y, GroundZ(a.x, a.y));
  for (u32 i = 0; i < n; ++i) {
    // The last piece ends on b itself, so rounding errors in the steps cannot open a gap before
    // the next segment. The height is then taken from the ground, whatever z the end points
    // carried.
    kmPnt3<f32> q = i == n - 1 ? b : kmPnt3<f32>(p.x + r * dir.x, p.y + r * dir.y, p.z + r * dir.z);
    q.z = GroundZ(q.x, q.y);
    m_u += r * m_textureScale;
    if (i == 0 && newStrip) {
      const f32 ox = p.x + offsetStart.x, oy = p.y + offsetStart.y;
      AppendVertexPair({p.x, p.y, p.z, 0.f, vIn, colour}, {ox, oy, GroundZ(ox, oy), 0.f, vOut, colour}, true, layer);
    }
    const kmPnt2<f32>& offset = i == n - 1 ? offsetEnd : plain;
    const f32 ox = q.x + offset.x, oy = q.y + offset.y;
    AppendVertexPair({q.x, q.y, q.z, m_u, vIn, colour}, {ox, oy, GroundZ(ox, oy), m_u, vOut, colour}, false, layer);
    p = q;
  }
}

// The first and last points are not drawn; they supply the directions for the mitres at the two
// ends. Five points give two pieces, 1 to 2 and 2 to 3, and fewer than four give none.
void simTerritoryBorderMesh::AddPolyline(const std::vector<kmPnt2<f32>>& points, u32 colour, f32 vIn, f32 vOut) {
  const std::size_t n = points.size();
  if (n < 4) return;
  auto left = [&](std::size_t i) {
    // The unit normal to the left of the direction of travel: heading along +x gives +y. The
    // ribbon widens to that side.
    return BrdUnit(kmPnt2<f32>(-(points[i + 1].y - points[i].y), points[i + 1].x - points[i].x));
  };
  kmPnt2<f32> na = left(0), nb = left(1);
  for (std::size_t i = 1; i + 2 < n; ++i) {
    const kmPnt2<f32> nc = left(i + 1);
    AddStripPiece(na, nb, nc, kmPnt3<f32>(points[i].x, points[i].y, 0.f),
                  kmPnt3<f32>(points[i + 1].x, points[i + 1].y, 0.f), i == 1, colour, vIn, vOut, kAnimated);
    na = nb;
    nb = nc;
  }
}

bool simTerritoryBorderMesh::Upload(Layer& layer) {
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vc) return false;
  // The buffer is replaced when the layer has outgrown it, and sized by capacity instead of the
  // current count, so that small additions do not recreate it.
  if (!layer.buffer || layer.buffer->GetVertexCount() < layer.capacity) {
    if (layer.buffer) vc->Release(layer.buffer);
    layer.buffer =
        vc->Create(layer.capacity, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, m_declaration, D3DPT_TRIANGLESTRIP);
    if (layer.buffer) layer.buffer->Unlock();
  }
  if (!layer.buffer) return false;
  const u32 count = static_cast<u32>(layer.vertices.size());
  if (void* out = layer.buffer->Lock(0, count, 0)) {
    std::memcpy(out, layer.vertices.data(), count * sizeof(simBorderVertex));
    layer.buffer->Unlock();
    layer.uploaded = true;
  }
  return layer.uploaded;
}

void simTerritoryBorderMesh::Draw() {
  if (m_layers[0].vertices.empty() && m_layers[1].vertices.empty()) return;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !g_pEngine || !m_effect) return;
  g_pEngine->SetWorldMatrix(kmMatrix4(), true);
  m_effect->Begin(nullptr);
  m_effect->ActivatePass(0);
  for (Layer& layer : m_layers) {
    if (layer.vertices.size() < 3) continue;
    // A failed upload skips the layer for this frame; its flag stays unset, so the next Draw tries
    // again.
    if (!layer.uploaded && !Upload(layer)) continue;
    layer.buffer->SetStreamSource(0);
    device->SetVertexDeclaration(layer.buffer->GetD3DDeclaration());
    // A strip of n vertices makes n - 2 triangles, the zero-area joins included. A single ribbon
    // of two pieces has 8 vertices and 6 triangles, of which 4 are visible.
    const u32 triangles = static_cast<u32>(layer.vertices.size()) - 2;
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, triangles);
    g_pEngine->AddDrawCounts(static_cast<i32>(triangles), 1);
  }
  m_effect->End();
}

// ---------------------------------------------------------------------------
// Fill triangles.

void simTerritoryFillMesh::AddTriangle(const simFillVertex& a, const simFillVertex& b, const simFillVertex& c) {
  if (m_capacity == 0) m_capacity = kFirstCapacity;
  while (m_vertices.size() + 3 > m_capacity) m_capacity *= 2;
  m_vertices.push_back(a);
  m_vertices.push_back(b);
  m_vertices.push_back(c);
}

// Unlike the border layers, the triangles are copied to the buffer on every call. No effect or
// world matrix is set here, so the caller's device state applies.
void simTerritoryFillMesh::Draw() {
  if (m_vertices.empty()) return;
  IDirect3DDevice9* device = kgEngineDevice();
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!device || !vc) return;
  // The declaration is built on the first draw that has triangles and a device. Its order,
  // position, normal, colour, has to match the vertex, which is copied as raw bytes.
  if (m_declaration.GetElements().empty()) {
    m_declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    m_declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    m_declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  }
  if (!m_buffer || m_buffer->GetVertexCount() < m_capacity) {
    if (m_buffer) vc->Release(m_buffer);
    m_buffer = vc->Create(m_capacity, D3DUSAGE_WRITEONLY, m_declaration, D3DPT_TRIANGLELIST);
    if (m_buffer) m_buffer->Unlock();
  }
  if (!m_buffer) return;
  const u32 count = static_cast<u32>(m_vertices.size());
  if (void* out = m_buffer->Lock(0, count, 0)) {
    std::memcpy(out, m_vertices.data(), count * sizeof(simFillVertex));
    m_buffer->Unlock();
  }
  m_buffer->SetStreamSource(0);
  device->SetVertexDeclaration(m_buffer->GetD3DDeclaration());
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, count / 3);
}
