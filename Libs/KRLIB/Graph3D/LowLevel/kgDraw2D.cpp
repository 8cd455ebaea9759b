/*
 * Turns points and pixel rectangles into vertices in three dynamic buffers and draws each shape as
 * soon as it is written. Line and fill methods end in DrawShape, textured ones in
 * DrawTexturedQuad; both apply pass 0 of their shader, then lock, write, unlock and draw. The
 * rectangle variants differ in how they convert their input before that point. Init has to run
 * first, since without buffers no shape is drawn. The write positions persist between calls, so
 * each buffer must be filled only through its own counter.
 */
#include "Graph3D/LowLevel/kgDraw2D.h"

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

// Engine vertex-format codes of the buffers: x, y, z, rhw with a diffuse
// colour, and the same with one set of two texture coordinates.
constexpr u32 kColourFormat = 0x20;
constexpr u32 kTexturedFormat = 0x10120;
// Under the MODULATE stages of the textured pass, white leaves the texel's colour and alpha
// unchanged.
constexpr u32 kWhite = 0xFFFFFFFF;

}  // namespace

// The buffers go back through the vertex controller instead of merely being dropped. The shaders
// need no such step: they are shared with the bank.
kgDraw2D::~kgDraw2D() {
  kgReleaseDrawBuffer(m_lineBuffer);
  kgReleaseDrawBuffer(m_fillBuffer);
  kgReleaseDrawBuffer(m_texturedBuffer);
}

// With a null bank both shaders stay null but the buffers are still requested, so shapes are drawn
// with whatever states the device already has.
void kgDraw2D::Init(shdBank* bank) {
  m_pBank = bank;
  m_untextured.reset();
  m_textured.reset();
  if (bank) {
    m_untextured = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
    if (m_untextured) {
      auto pass = std::make_shared<shdPass>(m_untextured->GetStateCache());
      SetUntexturedStates(*pass);
      m_untextured->AddPass(pass);
      // The first shader's final name is the starting point here and is made unique again, so the
      // two shaders get separate bank slots.
      m_textured = kgMakeDrawShader(bank, m_untextured->GetName());
    }
    if (m_textured) {
      auto pass = std::make_shared<shdPass>(m_textured->GetStateCache());
      // The copy must come before SetTexturedStates, which sets just the write mask and texture
      // stages; blending, culling and alpha test are inherited from the untextured pass.
      pass->CopyFrom(*m_untextured->GetPass(0));
      SetTexturedStates(*pass);
      m_textured->AddPass(pass);
    }
  }
  m_lineBuffer = kgMakeDrawBuffer(kgDraw2D::kBufferVertices, kColourFormat, D3DPT_LINESTRIP);
  m_fillBuffer = kgMakeDrawBuffer(kgDraw2D::kBufferVertices, kColourFormat, D3DPT_TRIANGLEFAN);
  m_texturedBuffer = kgMakeDrawBuffer(kgDraw2D::kBufferVertices, kTexturedFormat, D3DPT_TRIANGLEFAN);
  m_lineNext = m_fillNext = m_quadCount = 0;
}

void kgDraw2D::SetUntexturedStates(shdPass& pass) {
  pass.SetColorWriteMask("rgb");
  pass.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Gouraud shading blends the per-point colours of DrawPolygonColours across each triangle; flat
  // shading would use one vertex's colour.
  pass.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  pass.SetRenderState(D3DRS_CLIPPING, 0);
  pass.SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  pass.SetRenderState(D3DRS_ALPHAREF, 1);
  pass.SetRenderState(D3DRS_LIGHTING, 0);
  pass.SetRenderState(D3DRS_NORMALIZENORMALS, 0);
  pass.SetRenderState(D3DRS_SPECULARENABLE, 0);
  pass.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  pass.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  pass.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
  pass.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  // No texture is read: stage 0 passes on the vertex colour and alpha, and stage 1 ends the
  // cascade.
  pass.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  pass.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  pass.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  pass.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  pass.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  pass.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void kgDraw2D::SetTexturedStates(shdPass& pass) {
  pass.SetColorWriteMask("rgb");
  pass.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  pass.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  pass.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  pass.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  pass.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  pass.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  pass.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  pass.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void kgDraw2D::ActivatePass(const std::shared_ptr<shdShader>& shader) {
  if (shader && shader->GetPassCount() > 0 && shader->GetPass(0)) shader->GetPass(0)->Apply();
}

void kgDraw2D::DrawShape(kgVertexDx& buffer, u32& next, const Point* points, u32 n, f32 z, const u32* colours,
                         u32 sameColour, u32 primitives) {
  // A shape is never split over two draws: one of more than 512 vertices is silently dropped and
  // the position stays put.
  if (n == 0 || n > kBufferVertices || primitives == 0) return;
  ActivatePass(m_untextured);
  // A shape ending exactly at the buffer's end wraps too: next 510 with n 2 gives 512, so it is
  // written at 0. The discard goes with the rewind because the GPU may still be reading earlier
  // vertices.
  if (next + n >= kBufferVertices) {
    buffer.SetDiscard();
    next = 0;
  }
  if (!buffer.LockRange(next, n)) return;
  for (u32 i = 0; i < n; ++i) {
    // Here i counts from the start of the locked range, while Draw below takes the absolute
    // position.
    buffer.SetPositionRhw(i, points[i].x, points[i].y, z, 1.f);
    buffer.SetDiffuse(i, colours ? colours[i] : sameColour);
  }
  buffer.Unlock();
  buffer.SetStreamSource(0);
  if (IDirect3DDevice9* d = kgEngineDevice()) d->SetFVF(buffer.GetFVF());
  buffer.Draw(next, primitives);
  next += n;
}

void kgDraw2D::DrawLine(const Point& a, const Point& b, f32 z, u32 colour) {
  if (!m_lineBuffer) return;
  const Point points[2] = {a, b};
  DrawShape(*m_lineBuffer, m_lineNext, points, 2, z, nullptr, colour, 1);
}

// The count is returned even if nothing was drawn, as for a single point or more than 512.
u32 kgDraw2D::DrawLineStrip(const std::vector<Point>& points, f32 z, u32 colour) {
  const u32 n = static_cast<u32>(points.size());
  if (m_lineBuffer && n >= 2) DrawShape(*m_lineBuffer, m_lineNext, points.data(), n, z, nullptr, colour, n - 1);
  return n;
}

// The fan shares the first point, so n points give n - 2 triangles (5 give 3). Convex outlines
// fill correctly; a concave one may spill outside its edges.
void kgDraw2D::DrawPolygon(const std::vector<Point>& points, f32 z, u32 colour) {
  const u32 n = static_cast<u32>(points.size());
  if (m_fillBuffer && n >= 3) DrawShape(*m_fillBuffer, m_fillNext, points.data(), n, z, nullptr, colour, n - 2);
}

// Too few colours skip the whole polygon; surplus ones are ignored.
void kgDraw2D::DrawPolygonColours(const std::vector<Point>& points, f32 z, const std::vector<u32>& colours) {
  const u32 n = static_cast<u32>(points.size());
  if (m_fillBuffer && n >= 3 && colours.size() >= n)
    DrawShape(*m_fillBuffer, m_fillNext, points.data(), n, z, colours.data(), 0, n - 2);
}

u32 kgDraw2D::DrawRectEx(const Rect& r, f32 z, const u32* outline, const u32* fill) {
  m_corners = {Point(r.x, r.y), Point(r.x + r.w, r.y), Point(r.x + r.w, r.y + r.h), Point(r.x, r.y + r.h)};
  if (fill && m_fillBuffer) DrawShape(*m_fillBuffer, m_fillNext, m_corners.data(), 4, z, nullptr, *fill, 2);
  if (!outline) return 0;
  // Lines run through pixel centres, so the outline stops one pixel short of the fill's far edges.
  // For x 10 and w 4 the fill spans 10 to 14 and covers pixels 10 to 13, and the outline's right
  // side is at 13. The fifth point repeats the first because a line strip does not close itself.
  const f32 right = r.x + r.w - 1.f, bottom = r.y + r.h - 1.f;
  m_outline = {Point(r.x, r.y), Point(right, r.y), Point(right, bottom), Point(r.x, bottom), Point(r.x, r.y)};
  const u32 n = static_cast<u32>(m_outline.size());
  if (m_lineBuffer) DrawShape(*m_lineBuffer, m_lineNext, m_outline.data(), n, z, nullptr, *outline, n - 1);
  return n;
}

u32 kgDraw2D::DrawRectCornersEx(const Point& a, const Point& b, f32 z, const u32* outline, const u32* fill) {
  // Inclusive corners need the extra 1: from 10 to 13 is a width of 4.
  return DrawRectEx({a.x, a.y, b.x - a.x + 1.f, b.y - a.y + 1.f}, z, outline, fill);
}

u32 kgDraw2D::DrawRect(const Rect& rect, f32 z, u32 colour, bool filled) {
  return filled ? DrawRectEx(rect, z, nullptr, &colour) : DrawRectEx(rect, z, &colour, nullptr);
}

u32 kgDraw2D::DrawRectCorners(const Point& a, const Point& b, f32 z, u32 colour, bool filled) {
  return filled ? DrawRectCornersEx(a, b, z, nullptr, &colour) : DrawRectCornersEx(a, b, z, &colour, nullptr);
}

namespace {

// Width and height of a texture's first level; 1 x 1 when it has none.
void TextureSize(IDirect3DTexture9* texture, f32& width, f32& height) {
  width = height = 1.f;
  D3DSURFACE_DESC desc{};
  if (texture && texture->GetLevelDesc(0, &desc) == D3D_OK && desc.Width && desc.Height) {
    width = static_cast<f32>(desc.Width);
    height = static_cast<f32>(desc.Height);
  }
}

}  // namespace

u32 kgDraw2D::DrawTexturedQuad(const std::array<Point, 4>& corners, const std::array<Point, 4>& uv, f32 z,
                               IDirect3DTexture9* texture, const u32* colours) {
  if (!m_texturedBuffer) return m_quadCount;
  ActivatePass(m_textured);
  // Quads have a fixed size, so the buffer can be used to its last vertex: quad 127 takes vertices
  // 508 to 511, and the next one wraps.
  if (m_quadCount >= kMaxQuads) {
    m_texturedBuffer->SetDiscard();
    m_quadCount = 0;
  }
  const u32 first = m_quadCount * 4;
  // On a failed lock the count comes back without being advanced.
  if (!m_texturedBuffer->LockRange(first, 4)) return m_quadCount;
  f32 width, height;
  TextureSize(texture, width, height);
  const f32 du = 0.5f / width, dv = 0.5f / height;
  for (u32 i = 0; i < 4; ++i) {
    m_texturedBuffer->SetPositionRhw(i, corners[i].x, corners[i].y, z, 1.f);
    m_texturedBuffer->SetDiffuse(i, colours ? colours[i] : kWhite);
    m_texturedBuffer->SetTexCoord(i, 0, uv[i].x + du, uv[i].y + dv);
  }
  m_texturedBuffer->Unlock();
  m_texturedBuffer->SetStreamSource(0);
  if (IDirect3DDevice9* d = kgEngineDevice()) {
    d->SetTexture(0, texture);
    d->SetFVF(m_texturedBuffer->GetFVF());
  }
  m_texturedBuffer->Draw(first, 2);
  return ++m_quadCount;
}

u32 kgDraw2D::DrawTexturedRectCorners(const Point& a, const Point& b, f32 z, IDirect3DTexture9* texture, bool texels,
                                      const u32* colours) {
  f32 width, height;
  TextureSize(texture, width, height);
  // With texels set, corners 10 and 13 on a texture 64 wide give u1 = 4 / 64 = 0.0625. A span
  // wider than the texture gives a value above 1, where the sampler's address mode decides the
  // result.
  const f32 u1 = texels ? (b.x - a.x + 1.f) / width : 1.f;
  const f32 v1 = texels ? (b.y - a.y + 1.f) / height : 1.f;
  // Half a pixel on each side turns inclusive corners into a full area: 10 to 13 becomes 9.5 to
  // 13.5, four pixels wide.
  const std::array<Point, 4> corners = {Point(a.x - 0.5f, a.y - 0.5f), Point(b.x + 0.5f, a.y - 0.5f),
                                        Point(b.x + 0.5f, b.y + 0.5f), Point(a.x - 0.5f, b.y + 0.5f)};
  const std::array<Point, 4> uv = {Point(0.f, 0.f), Point(u1, 0.f), Point(u1, v1), Point(0.f, v1)};
  return DrawTexturedQuad(corners, uv, z, texture, colours);
}

u32 kgDraw2D::DrawTexturedRect(const Rect& r, f32 z, IDirect3DTexture9* texture, bool texels, const u32* colours) {
  // The 1 taken off here is regained from the half pixels added on both sides, so the drawn width
  // is r.w again.
  return DrawTexturedRectCorners(Point(r.x, r.y), Point(r.x + r.w - 1.f, r.y + r.h - 1.f), z, texture, texels, colours);
}

u32 kgDraw2D::DrawTexturedRectUV(const Rect& s, const Rect& r, f32 z, IDirect3DTexture9* texture, const u32* colours) {
  f32 width, height;
  TextureSize(texture, width, height);
  const std::array<Point, 4> corners = {Point(r.x - 0.5f, r.y - 0.5f), Point(r.x + r.w - 0.5f, r.y - 0.5f),
                                        Point(r.x + r.w - 0.5f, r.y + r.h - 0.5f), Point(r.x - 0.5f, r.y + r.h - 0.5f)};
  // Texels become fractions of the texture: s.x 16 and s.w 16 on a width of 64 give u0 0.25 and u1
  // 0.5.
  const f32 u0 = s.x / width, v0 = s.y / height, u1 = (s.x + s.w) / width, v1 = (s.y + s.h) / height;
  const std::array<Point, 4> uv = {Point(u0, v0), Point(u1, v0), Point(u1, v1), Point(u0, v1)};
  return DrawTexturedQuad(corners, uv, z, texture, colours);
}
