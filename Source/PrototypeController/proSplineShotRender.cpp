/*
 * Turns lists of points into flat textured ribbons and draws a whole frame of them in one call.
 * BeginFrame empties the vertex list, AddRibbon appends six vertices per segment, EndFrame copies
 * the list into the dynamic buffer and Render draws what was copied. The device objects are made
 * by the first EndFrame that has something to copy. m_drawnSegments ties the last two steps
 * together: it is above zero only after a successful copy.
 */
#include "PrototypeController/proSplineShotRender.h"

#include <cmath>
#include <cstring>

#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmMatrix4.h"

namespace {

constexpr u32 kDynamicUsage = 0x208;  // dynamic, write-only
constexpr u32 kWhite = 0xFFFFFFFF;

}  // namespace

// Clearing a vector keeps its storage, so with this reserve the frames add their vertices without
// reallocating.
proSplineShotRender::proSplineShotRender() { m_vertices.reserve(kVertexCount); }

proSplineShotRender::~proSplineShotRender() = default;

// m_drawnSegments is left alone, so Render still draws the last copied ribbons until the next
// EndFrame; ClearSegments drops those too.
void proSplineShotRender::BeginFrame() { m_vertices.clear(); }

void proSplineShotRender::ClearSegments() {
  m_vertices.clear();
  m_drawnSegments = 0;
}

void proSplineShotRender::AddRibbon(const std::vector<kmPnt3<float>>& points) {
  if (GetSegmentCount() * kSegmentVertices > kVertexLimit - 1 || points.size() < 2) return;
  // The step divides by the points, not the segments: five points give 0.2, and the texture runs
  // from 0 to 0.8 over four segments.
  const f32 step = 1.f / static_cast<f32>(points.size());
  // At 9990 vertices one more segment may start and brings the list to 9996, within the buffer's
  // 10000; the next is refused.
  for (std::size_t i = 0; i + 1 < points.size() && m_vertices.size() < kVertexLimit; ++i) {
    const kmPnt3<float>& a = points[i];
    const kmPnt3<float>& b = points[i + 1];
    f32 dx = b.x - a.x, dy = b.y - a.y;
    const f32 dz = b.z - a.z;
    const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Two equal points would divide by zero; their offsets stay 0 and the segment has no width.
    if (length > 0.f) {
      dx /= length;
      dy /= length;
    }
    // The offset is the direction turned a quarter in the XY plane. The division above used the 3D
    // length, so a climb narrows the strip: a step of (30, 0, 40) has length 50, and oy becomes
    // -12 instead of -20.
    const f32 ox = dy * kHalfWidth, oy = -dx * kHalfWidth;
    const f32 u0 = step * static_cast<f32>(i), u1 = u0 + step;
    const Vertex a0{{a.x + ox, a.y + oy, a.z}, {u0, 0.f}}, a1{{a.x - ox, a.y - oy, a.z}, {u0, 1.f}};
    const Vertex b0{{b.x + ox, b.y + oy, b.z}, {u1, 0.f}}, b1{{b.x - ox, b.y - oy, b.z}, {u1, 1.f}};
    for (const Vertex& v : {a0, b0, a1, a1, b0, b1}) m_vertices.push_back(v);
  }
}

void proSplineShotRender::CreateDeviceObjects() {
  // Set before anything can fail, so the objects are tried once and not again in each frame.
  m_bDeviceTried = true;
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vertices) return;
  m_declaration.Clear();
  // The two elements make 20 bytes and must match the layout of Vertex, which EndFrame copies as
  // raw memory.
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  m_buffer = vertices->CreateStream(kVertexCount, kDynamicUsage, m_declaration, 0, D3DPT_TRIANGLELIST);
  if (m_buffer) m_buffer->Unlock();
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kTexture) : nullptr;
  kgTextureCtrl* textures = g_pEngine->GetTextureCtrl();
  m_texture = textures && path ? textures->Load(*path, 0, false) : nullptr;
  dispDev* cache = g_pEngine->GetStateCache();
  m_shader = std::make_shared<shdShader>(cache);
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  pass->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  // A white factor leaves the texture's colour and alpha unchanged in the modulate steps below.
  pass->SetRenderState(D3DRS_TEXTUREFACTOR, kWhite);
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  pass->SetColorOp(0, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  pass->SetDefaultTexCoordIndices();
  m_shader->AddPass(pass);
}

void proSplineShotRender::EndFrame() {
  // Cleared first, so that each early return below leaves Render with nothing to draw.
  m_drawnSegments = 0;
  if (m_vertices.empty()) return;
  if (!m_bDeviceTried) CreateDeviceObjects();
  if (!m_buffer) return;
  m_buffer->SetDiscard();
  const u32 count = static_cast<u32>(m_vertices.size());
  u8* out = static_cast<u8*>(m_buffer->LockRange(0, count));
  if (!out) return;
  std::memcpy(out, m_vertices.data(), count * sizeof(Vertex));
  m_buffer->Unlock();
  m_drawnSegments = GetSegmentCount();
}

void proSplineShotRender::Render() {
  if (m_drawnSegments == 0 || !m_shader || !m_buffer) return;
  kgDrawWorldTriangles(*m_shader, *m_buffer, m_declaration.GetD3DDeclaration(), m_texture.get(), m_drawnSegments * 2);
}
