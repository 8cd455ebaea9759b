#include "Graph3D/LowLevel/kgImmediateDraw.h"

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmMatrix4.h"

namespace {

// Position (three floats) and diffuse colour.
constexpr u32 kFormat = 0x21;
// Dynamic and write-only.
constexpr u32 kBufferUsage = 0x208;

IDirect3DDevice9* Device() { return g_pEngine ? g_pEngine->GetDevice() : nullptr; }

std::shared_ptr<shdShader> MakeShader(shdBank* bank) {
  krString name("DefaultShaderObject");
  MakeUniqueName(name);
  shdShader* shader = KR_NEW(krMEMCAT_GRAPH, shdShader, bank->GetStateCache());
  if (!shader) return nullptr;
  shader->SetName(name.GetText());
  std::shared_ptr<shdShader> shared(shader, [](shdShader* p) { KR_DELETE(p); });
  bank->GetSlot(name) = shared;
  return shared;
}

std::shared_ptr<kgVertexDx> MakeBuffer(i32 primitiveType) {
  kgVertexCtrl* ctrl = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!ctrl) return nullptr;
  std::shared_ptr<kgVertexDx> buffer =
      ctrl->CreateFVF(kgImmediateDraw::kBufferVertices, kBufferUsage, kFormat, primitiveType);
  if (buffer) buffer->Unlock();
  return buffer;
}

void ReleaseBuffer(std::shared_ptr<kgVertexDx>& buffer) {
  if (buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(buffer);
  buffer.reset();
}

// Strip indices of the 12 face triangles of a cube or box.
constexpr int kFaceIndices[36] = {3, 2, 1, 1, 0, 3, 5, 6, 7, 7, 8, 5, 0, 1, 6, 6, 5, 0,
                                  1, 2, 7, 7, 6, 1, 2, 3, 8, 8, 7, 2, 3, 0, 5, 5, 8, 3};

bool Visible(u32 colour) { return (colour >> 24) != 0; }

}  // namespace

kgImmediateDraw::~kgImmediateDraw() { Release(); }

void kgImmediateDraw::Init(shdBank* bank) {
  m_pBank = bank;
  if (bank) {
    m_lineShader = MakeShader(bank);
    m_solidShader = MakeShader(bank);
    m_wireShader = MakeShader(bank);
  }
  m_lineBuffer = MakeBuffer(D3DPT_LINESTRIP);
  m_triangleBuffer = MakeBuffer(D3DPT_TRIANGLELIST);
  m_lineUsed = m_triangleUsed = 0;
  m_strip.reserve(10);
  m_faces.reserve(36);
}

void kgImmediateDraw::Release() {
  ReleaseBuffer(m_lineBuffer);
  ReleaseBuffer(m_triangleBuffer);
  m_lineShader.reset();
  m_solidShader.reset();
  m_wireShader.reset();
  m_strip.clear();
  m_faces.clear();
}

void kgImmediateDraw::ActivateLineShader() const {
  IDirect3DDevice9* d = Device();
  if (!d) return;
  d->SetRenderState(D3DRS_COLORWRITEENABLE,
                    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void kgImmediateDraw::Draw(kgVertexDx* buffer, i32& used, const Point* points, const u32* colours, u32 n,
                           u32 primitives, bool identityWorld) {
  // A batch larger than a buffer is refused: callers stay far below it.
  if (!buffer || n == 0 || n > kBufferVertices || primitives == 0) return;
  ActivateLineShader();
  if (static_cast<u32>(used) + n >= kBufferVertices) {
    buffer->SetDiscard();
    used = 0;
  }
  if (!buffer->LockRange(static_cast<u32>(used), n)) return;
  for (u32 i = 0; i < n; ++i) {
    buffer->SetPosition(i, points[i].x, points[i].y, points[i].z);
    buffer->SetDiffuse(i, colours[i]);
  }
  buffer->Unlock();
  buffer->SetStreamSource(0);
  if (identityWorld && g_pEngine) {
    kmMatrix4 identity;
    identity.SetIdentity();
    g_pEngine->SetWorldMatrix(identity, true);
  }
  if (IDirect3DDevice9* d = Device()) d->SetFVF(buffer->GetFVF());
  buffer->Draw(static_cast<u32>(used), primitives);
  used += static_cast<i32>(n);
}

void kgImmediateDraw::DrawLine2(const Point& a, const Point& b, u32 colourA, u32 colourB) {
  const Point points[2] = {a, b};
  const u32 colours[2] = {colourA, colourB};
  Draw(m_lineBuffer.get(), m_lineUsed, points, colours, 2, 1, true);
}

void kgImmediateDraw::DrawLineStrip(const std::vector<Point>& points, u32 colour) {
  const u32 n = static_cast<u32>(points.size());
  if (n < 2) return;
  const std::vector<u32> colours(n, colour);
  Draw(m_lineBuffer.get(), m_lineUsed, points.data(), colours.data(), n, n - 1, true);
}

void kgImmediateDraw::DrawTriangles(const std::vector<Point>& points, u32 colour) {
  const u32 n = static_cast<u32>(points.size());
  const std::vector<u32> colours(n, colour);
  Draw(m_triangleBuffer.get(), m_triangleUsed, points.data(), colours.data(), n, n / 3, true);
}

void kgImmediateDraw::DrawTrianglesInPlace(const std::vector<Point>& points, u32 colour) {
  const u32 n = static_cast<u32>(points.size());
  const std::vector<u32> colours(n, colour);
  Draw(m_triangleBuffer.get(), m_triangleUsed, points.data(), colours.data(), n, n / 3, false);
}

void kgImmediateDraw::BuildStrip(const Point& lo, const Point& hi) {
  m_strip = {Point(lo.x, lo.y, lo.z), Point(hi.x, lo.y, lo.z), Point(hi.x, hi.y, lo.z), Point(lo.x, hi.y, lo.z),
             Point(lo.x, lo.y, lo.z), Point(lo.x, lo.y, hi.z), Point(hi.x, lo.y, hi.z), Point(hi.x, hi.y, hi.z),
             Point(lo.x, hi.y, hi.z), Point(lo.x, lo.y, hi.z)};
}

void kgImmediateDraw::BuildFaces() {
  m_faces.clear();
  for (int index : kFaceIndices) m_faces.push_back(m_strip[static_cast<size_t>(index)]);
}

void kgImmediateDraw::DrawOutline(u32 colour) {
  DrawLineStrip(m_strip, colour);
  DrawLine2(m_strip[1], m_strip[6], colour, colour);
  DrawLine2(m_strip[2], m_strip[7], colour, colour);
  DrawLine2(m_strip[3], m_strip[8], colour, colour);
}

void kgImmediateDraw::DrawCube(const Point& c, f32 edge, u32 outline, u32 fill) {
  const f32 h = edge / 2.f;
  BuildStrip(Point(c.x - h, c.y - h, c.z - h), Point(c.x + h, c.y + h, c.z + h));
  if (Visible(fill)) {
    BuildFaces();
    DrawTriangles(m_faces, fill);
  }
  if (Visible(outline)) DrawOutline(outline);
}

void kgImmediateDraw::DrawBox(const Point& minimum, const Point& maximum, u32 outline, u32 fill) {
  BuildStrip(minimum, maximum);
  if (Visible(outline)) DrawOutline(outline);
  if (Visible(fill)) {
    BuildFaces();
    DrawTriangles(m_faces, fill);
  }
}
