/*
 * Draws coloured debug shapes at once through the Direct3D 9 device, along two routes. Lines,
 * strips, cubes and axis-aligned boxes become vertex batches that Draw copies into one of two
 * shared buffers at a running cursor, while spheres and transformed boxes go through DrawMesh,
 * which stretches a ready-made unit mesh with a world matrix. Cube and box corners pass through
 * the members m_strip and m_faces, so BuildStrip must run before BuildFaces or DrawOutline reads
 * them. Init has to come first: without its buffers, meshes and shaders the drawing calls return
 * with nothing drawn.
 */
#include "Graph3D/LowLevel/kgImmediateDraw.h"

#include <algorithm>

#include "Core/krMem.h"
#include "D3DX9/plD3DX9Shapes.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmBox.h"
#include "Math/kmMatrix4.h"
#include "Math/kmSphere.h"

namespace {

// Position (three floats) and diffuse colour.
constexpr u32 kFormat = 0x21;

// Strip indices of the 12 face triangles of a cube or box.
constexpr int kFaceIndices[36] = {3, 2, 1, 1, 0, 3, 5, 6, 7, 7, 8, 5, 0, 1, 6, 6, 5, 0,
                                  1, 2, 7, 7, 6, 1, 2, 3, 8, 8, 7, 2, 3, 0, 5, 5, 8, 3};

// The largest piece of one batch: a multiple of 3 that fits a buffer.
constexpr u32 kPieceVertices = 510;

// Tests the top byte, the alpha of an ARGB colour: 0x00FF0000 counts as invisible although its red
// is full.
bool Visible(u32 colour) { return (colour >> 24) != 0; }

// Stage 0 colour and alpha take the diffuse colour; stage 1 is off.
void SelectDiffuse(shdPass& pass) {
  // SELECTARG1 passes the first argument through, so a texture left bound on the stage has no
  // effect and the two D3DTA_CURRENT arguments are ignored.
  pass.SetColorOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass.SetAlphaOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  pass.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The flat-colour mesh pass: every material source the material, no vertex
// colour, black opaque diffuse, specular and ambient, no blending.
void FlatMaterial(shdPass& pass) {
  // With each source set to the material and vertex colour off, lighting reads its colours from
  // the pass's material alone, which the meshes need since their vertices carry no colour.
  pass.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_COLORVERTEX, FALSE);
  shdMaterial& m = pass.GetMaterial();
  // Black here removes what lights would add, so the emissive colour that DrawMesh writes later is
  // what shows, without shading.
  m.Diffuse = m.Specular = m.Ambient = D3DCOLORVALUE{0.f, 0.f, 0.f, 1.f};
  SelectDiffuse(pass);
  pass.SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
}

// A new pass writing red, green and blue only, added to the shader.
shdPass* AddPass(shdShader* shader) {
  if (!shader) return nullptr;
  // The returned raw pointer outlives this local shared pointer through the reference handed to
  // the shader, so it must not be kept longer than the shader.
  auto pass = std::make_shared<shdPass>(shader->GetStateCache());
  pass->SetColorWriteMask("rgb");
  shader->AddPass(pass);
  return pass.get();
}

// Takes the pointer by reference and nulls it, so a second Release, such as the destructor's after
// an explicit one, does not release the mesh twice.
void ReleaseMesh(ID3DXMesh*& mesh) {
  if (mesh) mesh->Release();
  mesh = nullptr;
}

}  // namespace

kgImmediateDraw::~kgImmediateDraw() { Release(); }

void kgImmediateDraw::Init(shdBank* bank) {
  // The bank is kept as a plain pointer and is not released here. With a null bank no shaders are
  // made, AddPass then returns null and the three set-up blocks below are skipped.
  m_pBank = bank;
  if (bank) {
    m_lineShader = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
    m_solidShader = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
    m_wireShader = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
  }
  if (shdPass* line = AddPass(m_lineShader.get())) {
    // Lines are the one shader with alpha blending; their vertex colours are final, so lighting is
    // switched off.
    line->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    line->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    line->SetRenderState(D3DRS_LIGHTING, FALSE);
    SelectDiffuse(*line);
  }
  if (shdPass* solid = AddPass(m_solidShader.get())) {
    solid->SetRenderState(D3DRS_LIGHTING, TRUE);
    FlatMaterial(*solid);
  }
  if (shdPass* wire = AddPass(m_wireShader.get())) {
    // Without culling, the edges on the far side of a wire mesh are drawn too.
    wire->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    wire->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    FlatMaterial(*wire);
  }
  if (IDirect3DDevice9* device = kgEngineDevice()) {
    // Radius 1 and edges of 1 let the scale in the world matrix be the wanted radius or edge
    // length directly.
    D3DXCreateSphere(device, 1.f, 8, 8, &m_pSphere, nullptr);
    D3DXCreateBox(device, 1.f, 1.f, 1.f, &m_pBox, nullptr);
  }
  m_lineBuffer = kgMakeDrawBuffer(kgImmediateDraw::kBufferVertices, kFormat, D3DPT_LINESTRIP);
  m_triangleBuffer = kgMakeDrawBuffer(kgImmediateDraw::kBufferVertices, kFormat, D3DPT_TRIANGLELIST);
  // Both cursors count vertices, not bytes, and start at the front of the new buffers.
  m_lineUsed = m_triangleUsed = 0;
  // Sizes of the largest contents: BuildStrip makes 10 points and BuildFaces 36, so later shapes
  // need no new allocation.
  m_strip.reserve(10);
  m_faces.reserve(36);
}

void kgImmediateDraw::Release() {
  ReleaseMesh(m_pSphere);
  ReleaseMesh(m_pBox);
  kgReleaseDrawBuffer(m_lineBuffer);
  kgReleaseDrawBuffer(m_triangleBuffer);
  m_lineShader.reset();
  m_solidShader.reset();
  m_wireShader.reset();
  m_strip.clear();
  m_faces.clear();
}

// A shader without passes, or with a null first pass, is refused before Apply is reached.
bool kgImmediateDraw::ActivatePass(const std::shared_ptr<shdShader>& shader) {
  if (!shader || shader->GetPassCount() == 0 || !shader->GetPass(0)) return false;
  shader->GetPass(0)->Apply();
  return true;
}

// Appends one batch behind the earlier ones in the buffer and draws just that range. The caller
// keeps the cursor and must pass the one that belongs to the buffer; n counts vertices and
// primitives the lines or triangles they form.
void kgImmediateDraw::Draw(kgVertexDx* buffer, i32& used, const Point* points, const u32* colours, u32 n,
                           u32 primitives, bool identityWorld) {
  if (!buffer || n == 0 || n > kBufferVertices || primitives == 0) return;
  ActivatePass(m_lineShader);
  // The batch must end before the last slot, or the buffer restarts: with 500 used, 11 more
  // vertices reach 511 and are appended, while 12 reach 512 and start again at 0. The discard lets
  // the driver hand out fresh memory instead of waiting for draws that still read the old
  // contents.
  if (static_cast<u32>(used) + n >= kBufferVertices) {
    buffer->SetDiscard();
    used = 0;
  }
  // A failed lock drops the batch and leaves the cursor unadvanced.
  if (!buffer->LockRange(static_cast<u32>(used), n)) return;
  for (u32 i = 0; i < n; ++i) {
    buffer->SetPosition(i, points[i].x, points[i].y, points[i].z);
    buffer->SetDiffuse(i, colours[i]);
  }
  buffer->Unlock();
  buffer->SetStreamSource(0);
  // Points in world coordinates need an identity world matrix, as an earlier mesh draw leaves its
  // own behind. The in-place route skips this to keep the caller's.
  if (identityWorld && g_pEngine) {
    kmMatrix4 identity;
    identity.SetIdentity();
    g_pEngine->SetWorldMatrix(identity, true);
  }
  if (IDirect3DDevice9* d = kgEngineDevice()) d->SetFVF(buffer->GetFVF());
  buffer->Draw(static_cast<u32>(used), primitives);
  // Advanced after the draw, which still needs the old value as its first vertex.
  used += static_cast<i32>(n);
}

void kgImmediateDraw::DrawLine2(const Point& a, const Point& b, u32 colourA, u32 colourB) {
  const Point points[2] = {a, b};
  const u32 colours[2] = {colourA, colourB};
  Draw(m_lineBuffer.get(), m_lineUsed, points, colours, 2, 1, true);
}

void kgImmediateDraw::DrawLineStrip(const std::vector<Point>& points, u32 colour) {
  const size_t n = points.size();
  if (n < 2) return;
  // One colour array the size of the largest piece serves all pieces, as every vertex has the same
  // colour.
  const std::vector<u32> colours(std::min<size_t>(n, kPieceVertices), colour);
  // Pieces share their end points, so the strip stays unbroken.
  for (size_t first = 0; first + 1 < n; first += kPieceVertices - 1) {
    // For 1000 points the pieces are 0 to 509 and 509 to 999, that is 510 and 491 vertices giving
    // 509 + 490 = 999 segments.
    const u32 count = static_cast<u32>(std::min<size_t>(n - first, kPieceVertices));
    Draw(m_lineBuffer.get(), m_lineUsed, points.data() + first, colours.data(), count, count - 1, true);
  }
}

void kgImmediateDraw::DrawTriangleList(const std::vector<Point>& points, u32 colour, bool identityWorld) {
  // Leftover points that make no whole triangle are dropped: 1000 points become 999, drawn as 510
  // and 489 vertices. Since the piece size is a multiple of 3, no triangle is split.
  const size_t n = points.size() / 3 * 3;
  const std::vector<u32> colours(std::min<size_t>(n, kPieceVertices), colour);
  for (size_t first = 0; first < n; first += kPieceVertices) {
    const u32 count = static_cast<u32>(std::min<size_t>(n - first, kPieceVertices));
    Draw(m_triangleBuffer.get(), m_triangleUsed, points.data() + first, colours.data(), count, count / 3,
         identityWorld);
  }
}

void kgImmediateDraw::DrawTriangles(const std::vector<Point>& points, u32 colour) {
  DrawTriangleList(points, colour, true);
}

void kgImmediateDraw::DrawTrianglesInPlace(const std::vector<Point>& points, u32 colour) {
  DrawTriangleList(points, colour, false);
}

// Orders the corners as one continuous line: points 0 to 4 close the loop at lo.z, the step from 4
// to 5 climbs to hi.z, and 5 to 9 close the loop there. The fixed indices in kFaceIndices and
// DrawOutline depend on this order.
void kgImmediateDraw::BuildStrip(const Point& lo, const Point& hi) {
  m_strip = {Point(lo.x, lo.y, lo.z), Point(hi.x, lo.y, lo.z), Point(hi.x, hi.y, lo.z), Point(lo.x, hi.y, lo.z),
             Point(lo.x, lo.y, lo.z), Point(lo.x, lo.y, hi.z), Point(hi.x, lo.y, hi.z), Point(hi.x, hi.y, hi.z),
             Point(lo.x, hi.y, hi.z), Point(lo.x, lo.y, hi.z)};
}

void kgImmediateDraw::BuildFaces() {
  m_faces.clear();
  // The table uses indices 0 to 3 and 5 to 8, the eight distinct corners; 4 and 9 merely repeat 0
  // and 5.
  for (int index : kFaceIndices) m_faces.push_back(m_strip[static_cast<size_t>(index)]);
}

void kgImmediateDraw::DrawOutline(u32 colour) {
  DrawLineStrip(m_strip, colour);
  // The strip covers 9 of the 12 edges; these three lines add the remaining ones between the two z
  // planes.
  DrawLine2(m_strip[1], m_strip[6], colour, colour);
  DrawLine2(m_strip[2], m_strip[7], colour, colour);
  DrawLine2(m_strip[3], m_strip[8], colour, colour);
}

void kgImmediateDraw::DrawCube(const Point& c, f32 edge, u32 outline, u32 fill) {
  // The edge is halved about the centre: centre 5 and edge 4 span 3 to 7 on each axis.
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

void kgImmediateDraw::DrawMesh(ID3DXMesh* mesh, const std::shared_ptr<shdShader>& shader, const kmMatrix4& world,
                               u32 colour, bool clearTextures) {
  if (!mesh || !shader || shader->GetPassCount() == 0 || !shader->GetPass(0)) return;
  if (g_pEngine) g_pEngine->SetWorldMatrix(world, true);
  // The colour goes into the pass before it is applied, so that this draw uses it. It stays in the
  // shared shader until the next mesh draw overwrites it.
  shader->GetPass(0)->GetMaterial().Emissive = kgColorToFloat4(colour);
  ActivatePass(shader);
  if (clearTextures)
    if (IDirect3DDevice9* d = kgEngineDevice())
      for (DWORD stage = 0; stage < 4; ++stage) d->SetTexture(stage, nullptr);
  mesh->DrawSubset(0);
}

void kgImmediateDraw::DrawSphere(const Point& centre, f32 radius, u32 colour, bool wireframe) {
  kmMatrix4 world;
  world.SetScaling(Point(radius, radius, radius));
  world.SetTranslation(centre);
  DrawMesh(m_pSphere, wireframe ? m_wireShader : m_solidShader, world, colour, false);
}

void kgImmediateDraw::DrawBoundingSphere(const kmSphere& sphere, u32 colour) {
  DrawSphere(sphere.m_center, sphere.m_radius, colour, true);
}

void kgImmediateDraw::DrawMeshBox(const kmMatrix4& transform, const Point& minimum, const Point& maximum, u32 colour) {
  // The unit box is centred on the origin, so it is scaled by the extent and moved to the middle:
  // from 2 to 6 the scale is 4 and the centre 4, which gives 4 - 2 to 4 + 2.
  const Point d(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z);
  kmMatrix4 stretch;
  stretch.SetScaling(d);
  stretch.SetTranslation(Point(minimum.x + d.x / 2.f, minimum.y + d.y / 2.f, minimum.z + d.z / 2.f));
  kmMatrix4 world;
  // The stretch is applied first and the caller's transform second; the other order would stretch
  // along the wrong axes once the transform rotates.
  world.SetProduct(transform, stretch);
  DrawMesh(m_pBox, m_wireShader, world, colour, true);
}

void kgImmediateDraw::DrawBoundingBox(const kmMatrix4& transform, const kmBox& box, u32 colour) {
  DrawMeshBox(transform, box.m_min, box.m_max, colour);
}
