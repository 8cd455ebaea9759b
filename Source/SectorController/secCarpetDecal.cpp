/*
 * Turns a ground position into textured, terrain-following triangles, then ages, batches and draws
 * them each frame. ReadIni comes first, since it loads the settings and texture and creates the
 * vertex buffer and shader. AddDecal builds a decal's vertices once on the CPU. Process ages the
 * decals, drops the expired ones and copies the rest into the shared buffer, and Render draws what
 * the last Process wrote. SerializeSituation saves the finished vertices, so loading needs neither
 * new random draws nor another draping.
 */
#include "SectorController/secCarpetDecal.h"

#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPolygon.h"
#include "SectorController/secCarpetPolygon.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kDecalUsage = 0x208;  // dynamic, write-only
constexpr f32 kDecalTwoPi = 6.2831855f;
// Length of the fade-out in the unit of m_timeLeft. Update multiplies the remaining time by 255
// without dividing by this value, so the two agree only while it is 1.
constexpr f32 kDecalFade = 1.f;
constexpr u32 kDecalWhite = 0xFFFFFFFF;

}  // namespace

// Draws a random rotation and atlas cell, then lets secDrapeContour cut the turned square into
// vertices along the terrain. m_timeLeft is left alone; AddDecal sets it.
void secDecalItem::Build(const kmPnt2<f32>& c, f32 a, i32 rowItems, f32 lift) {
  m_positions.clear();
  m_texCoords.clear();
  m_colours.clear();
  const f32 theta = static_cast<f32>(plCrt::Rand()) / 32768.f * kDecalTwoPi;
  const i32 n = rowItems > 0 ? rowItems : 1;  // no atlas cells read as one
  // The cell number counts along the rows: with n = 4, cell 6 is column 2, row 1.
  const i32 cell = plCrt::Rand() % (n * n);
  const f32 column = static_cast<f32>(cell % n), row = static_cast<f32>(cell / n), fn = static_cast<f32>(n);
  // Perpendicular unit axes of the turned square; the corners and the texture coordinates must use
  // the same pair, or the image would not turn with the square.
  const kmPnt2<f32> e1(std::cos(theta), std::sin(theta)), e2(-std::sin(theta), std::cos(theta));
  kmPolygonContour square;
  square.push_back(kmPnt2<f32>(c.x + a * e1.x + a * e2.x, c.y + a * e1.y + a * e2.y));
  square.push_back(kmPnt2<f32>(c.x + a * e1.x - a * e2.x, c.y + a * e1.y - a * e2.y));
  square.push_back(kmPnt2<f32>(c.x - a * e1.x - a * e2.x, c.y - a * e1.y - a * e2.y));
  square.push_back(kmPnt2<f32>(c.x - a * e1.x + a * e2.x, c.y - a * e1.y + a * e2.y));
  // The callback divides by a, so a zero, negative or NaN half size leaves the lists empty and the
  // decal adds no vertices.
  if (!(a > 0.f)) return;
  secDrapeContour(square, [&](const kmPnt3<f32>& p, const kmPnt3<f32>&) {
    const f32 dx = p.x - c.x, dy = p.y - c.y;
    // Projecting the offset on e1 gives -a to a, which is mapped to 0 to 1, shrunk to one cell and
    // moved to its column. For n = 4 and column 2, s runs from 0.5 to 0.75. t does the same with
    // e2 but flipped, so row 1 gives 0.25 at the +e2 edge and 0.5 at the -e2 edge.
    const f32 s = ((dx * e1.x + dy * e1.y) / a + 1.f) / 2.f / fn + column / fn;
    const f32 t = ((1.f - (dx * e2.x + dy * e2.y) / a) / 2.f) / fn + row / fn;
    m_positions.emplace_back(p.x, p.y, p.z + lift);
    m_texCoords.emplace_back(s, t);
    m_colours.push_back(kDecalWhite);
  });
}

bool secDecalItem::Update(f32 dt) {
  m_timeLeft -= dt;
  if (m_timeLeft <= 0.f) return false;
  if (m_timeLeft < kDecalFade) {
    // Below one second the product stays under 255, so it fits the top byte: 0.5 left gives alpha
    // 127. The mask keeps the colour bits.
    const u32 alpha = static_cast<u32>(m_timeLeft * 255.f);
    for (u32& c : m_colours) c = (c & 0x00FFFFFF) | (alpha << 24);
  }
  return true;
}

secCarpetDecal::secCarpetDecal() = default;
secCarpetDecal::~secCarpetDecal() = default;

// Each setting falls back to its default when the key is absent, and the member defaults stay when
// there is no global ini.
void secCarpetDecal::ReadIni() {
  krString name("Decal.tga");
  if (wdGlobalIni) {
    m_rowItems = wdGlobalIni->GetInt("CARPET_DECAL", "NbRowItems", 4);
    m_duration = wdGlobalIni->GetFloat("CARPET_DECAL", "DecalDuration", 15.f);
    m_lift = wdGlobalIni->GetFloat("CARPET_DECAL", "ZDecal", 20.f);
    if (wdGlobalIni->GetString("CARPET_DECAL", "Texture", "Decal.tga")) name = wdGlobalIni->GetCurrentValue();
  }
  // An atlas of no cells would divide by zero: it counts as one cell.
  if (m_rowItems <= 0) m_rowItems = 1;
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
  if (!path) KR_LOG(krLOG_FAILED, "Can't find decal texture");
  // Without the atlas the decals draw untextured (their vertex colour).
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  m_texture = textures && path ? textures->Load(*path, 0, false) : nullptr;
  CreateBuffer();
  CreateShader();
}

// The element order and sizes (12 + 8 + 4 bytes) must match kStride and the copies in Process.
void secCarpetDecal::CreateBuffer() {
  m_declaration.Clear();
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  m_declaration.Add(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  m_capacity = kFirstCapacity;
  m_vertexCount = 0;
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  // A failed creation leaves m_buffer null; Process then tries again when there is something to
  // draw.
  m_buffer = vertices ? vertices->CreateStream(m_capacity, kDecalUsage, m_declaration, 0, D3DPT_TRIANGLELIST) : nullptr;
  if (m_buffer) m_buffer->Unlock();
}

void secCarpetDecal::CreateShader() {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  m_shader = std::make_shared<shdShader>(cache);
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  // Depth is tested but not written, so terrain and objects in front hide a decal while
  // overlapping decals do not block one another.
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  pass->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR1);
  pass->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  pass->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
  pass->SetRenderState(D3DRS_FOGENABLE, 0);
  pass->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  pass->SetRenderState(D3DRS_COLORVERTEX, 1);
  // Both faces are drawn, so the winding of the draped triangles does not matter.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  pass->SetColorOp(0, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  // Texture alpha times vertex alpha: this is how the alpha set in secDecalItem::Update fades the
  // decal on screen.
  pass->SetAlphaOp(0, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  pass->SetDefaultTexCoordIndices();
  m_shader->AddPass(pass);
}

void secCarpetDecal::AddDecal(const kmPnt2<f32>& centre, f32 halfSize) {
  auto decal = std::make_unique<secDecalItem>();
  decal->m_timeLeft = m_duration;
  decal->Build(centre, halfSize, m_rowItems, m_lift);
  m_decals.push_back(std::move(decal));
}

void secCarpetDecal::Process() {
  // Cleared first, so that each early return below leaves Render with nothing to draw.
  m_vertexCount = 0;
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  // Milliseconds to seconds, 16 giving 0.016. Without a chrono the decals do not age but are still
  // drawn.
  const f32 dt = chrono ? static_cast<f32>(chrono->GetGameFrameTime()) * 0.001f : 0.f;
  u64 total = 0;
  for (std::size_t i = 0; i < m_decals.size();) {
    if (!m_decals[i]->Update(dt)) {
      // The next decal moves into slot i, so i is not advanced.
      m_decals.erase(m_decals.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    total += m_decals[i]->m_positions.size();
    ++i;
  }
  // The upper limit keeps the doubling within 32 bits: the last capacity doubled is at most
  // 0x3FFFFFFF.
  if (total == 0 || total > 0x3FFFFFFF) return;
  // The buffer doubles whenever a vertex would be written at capacity - 1
  // or beyond; all vertices of the frame then go in under one lock.
  u32 capacity = m_capacity ? m_capacity : kFirstCapacity;
  while (total >= capacity) capacity *= 2;
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (capacity != m_capacity || !m_buffer) {
    if (!vertices) return;
    m_buffer = vertices->CreateStream(capacity, kDecalUsage, m_declaration, 0, D3DPT_TRIANGLELIST);
    if (!m_buffer) return;
    m_buffer->Unlock();
    m_capacity = capacity;
  }
  // The whole content is rewritten each frame, so the old vertices need not be kept.
  m_buffer->SetDiscard();
  u8* out = static_cast<u8*>(m_buffer->LockRange(0, static_cast<u32>(total)));
  if (!out) return;
  for (const auto& decal : m_decals)
    for (std::size_t i = 0; i < decal->m_positions.size(); ++i, out += kStride) {
      std::memcpy(out, &decal->m_positions[i], 12);
      std::memcpy(out + 12, &decal->m_texCoords[i], 8);
      std::memcpy(out + 20, &decal->m_colours[i], 4);
    }
  m_buffer->Unlock();
  // Set only once the data is written and unlocked.
  m_vertexCount = static_cast<u32>(total);
}

void secCarpetDecal::Render() {
  // There is no shader before ReadIni or after Clear, so nothing is drawn then.
  if (m_vertexCount == 0 || !m_shader || !m_buffer) return;
  kgDrawWorldTriangles(*m_shader, *m_buffer, m_declaration.GetD3DDeclaration(), m_texture.get(), m_vertexCount / 3);
}

void secCarpetDecal::Reset() { m_decals.clear(); }

// The texture and buffer are kept; ReadIni must run again to rebuild the shader before decals can
// be drawn.
void secCarpetDecal::Clear() {
  m_decals.clear();
  m_shader.reset();
}

// Both directions use the same order: version and count, then for each decal a version, its time
// left, positions, texture coordinates and colours. A change to one branch needs the same change
// in the other.
bool secCarpetDecal::SerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = 0;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = static_cast<u32>(m_decals.size());
    if (stream->Serialize(&version, 4, 1) != 1 || stream->Serialize(&count, 4, 1) != 1) return false;
    for (auto& d : m_decals)
      if (stream->Serialize(&version, 4, 1) != 1 || stream->Serialize(&d->m_timeLeft, 4, 1) != 1 ||
          !krSerializeCountedList(stream, d->m_positions, 12) || !krSerializeCountedList(stream, d->m_texCoords, 8) ||
          !krSerializeCountedList(stream, d->m_colours, 4))
        return false;
    return true;
  }
  u32 count = 0;
  if (stream->Serialize(&version, 4, 1) != 1 || stream->Serialize(&count, 4, 1) != 1) return false;
  // One decal at a time: the count from the file sizes nothing.
  std::vector<std::unique_ptr<secDecalItem>> read;
  for (u32 i = 0; i < count; ++i) {
    auto d = std::make_unique<secDecalItem>();
    const bool ok = stream->Serialize(&version, 4, 1) == 1 && stream->Serialize(&d->m_timeLeft, 4, 1) == 1 &&
                    krSerializeCountedList(stream, d->m_positions, 12) &&
                    krSerializeCountedList(stream, d->m_texCoords, 8) &&
                    krSerializeCountedList(stream, d->m_colours, 4);
    const std::size_t n = d->m_positions.size();
    // Process indexes the three lists by the position count and Render draws whole triangles, so
    // the lengths must be equal and a multiple of 3. A NaN time would never compare as expired,
    // and the decal would stay forever.
    if (!ok || n % 3 || d->m_texCoords.size() != n || d->m_colours.size() != n || !std::isfinite(d->m_timeLeft)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "secCarpetDecal::SerializeSituation : decal %u illisible", i);
      return false;
    }
    read.push_back(std::move(d));
  }
  // Replaces the current decals only after the whole block has been read and checked.
  m_decals = std::move(read);
  return true;
}
