/*
 * Merges static meshes into shared vertex and index buffers and draws them bucket by bucket.
 * AddMesh finds the texture page and hands the mesh to AddPlaced, which picks a bucket; Build then
 * writes the vertices in world space, and CreateShader supplies the shader that Draw runs over the
 * buckets. Buckets keep plain pointers to the meshes, so these must live until Build has read
 * them. Matrices and page rectangles are copied when a mesh is added, and later changes to them
 * have no effect.
 */
#include "Graph3D/Mesh/mshGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdFXComposite.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdmat.h"

namespace {

constexpr u32 kGroupWriteOnly = 8;
constexpr u32 kGroupIndex16 = 101;

// The two names are joined with nothing in between, so the folder must bring its own separator.
krString GroupInFolder(const krString& folder, const krString& file) {
  krString path(folder);
  path.Append(file);
  return path;
}

}  // namespace

// Bucket.

mshGroupBucket::~mshGroupBucket() {
  // The vertex buffer is handed back to the engine's vertex control, which may already be gone at
  // shutdown; the index buffer simply goes with its pointer.
  if (m_vertexBuffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_vertexBuffer);
}

u32 mshGroupBucket::MaxPrimitives() { return g_pEngine ? g_pEngine->GetMaxPrimitiveCount() : 0xFFFFFFFFu; }

bool mshGroupBucket::TryAdd(const mshTriMesh& mesh, const kmMatrix4& matrix, const mshGroupPlacement& placement) {
  // The sums are made in 64 bits so that they cannot wrap before they are compared. A bucket holds
  // at most 65535 vertices: 40000 plus 25535 still fit, 40000 plus 25536 do not. These limits are
  // tested before the page is taken, so a mesh refused here leaves an empty bucket without a page.
  const u64 vertices = u64{m_vertexCount} + mesh.GetVertexCount();
  const u64 indices = u64{m_indexCount} + mesh.GetIndexCount();
  if (vertices >= kMaxVertices || MaxPrimitives() < indices / 3) return false;
  // The first mesh taken decides the bucket's page and extra pages; later meshes must lie on the
  // same page.
  if (!m_page) {
    m_page = placement.m_page;
    m_extraPages = placement.m_extraPages;
  } else if (m_page != placement.m_page) {
    return false;
  }
  // The three lists run in parallel: BuildBuffers reads mesh, matrix and rectangle by one index.
  m_meshes.push_back(&mesh);
  m_matrices.push_back(matrix);
  m_uvRects.push_back(placement.m_uv);
  m_vertexCount = static_cast<u32>(vertices);
  m_indexCount = static_cast<u32>(indices);
  return true;
}

// Sizes the buffers from the totals gathered by TryAdd, then appends mesh after mesh. The write
// positions m_vertexBase and m_indexPosition are not reset here, so a bucket is to be built once,
// after its last mesh was added.
void mshGroupBucket::BuildBuffers() {
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vertices || m_vertexCount == 0) return;
  // Three floats of position, three of normal and two of texture coordinates: the eight floats of
  // the vertex array below, in the same order.
  kgVBDeclaration declaration;
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  declaration.Add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);
  m_vertexBuffer = vertices->Create(m_vertexCount, kGroupWriteOnly, declaration, D3DPT_TRIANGLELIST);
  m_indexBuffer = std::make_shared<kgIndexDx>();
  if (!m_vertexBuffer || !m_indexBuffer->Create(m_indexCount, kGroupWriteOnly, kGroupIndex16)) {
    KR_LOG(krLOG_WARNING, "mshGroup : buffers of %u vertices and %u indices could not be made", m_vertexCount,
           m_indexCount);
    // Both buffers are dropped together, and Draw passes over a bucket that lacks either.
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    return;
  }
  u8* out = static_cast<u8*>(m_vertexBuffer->GetData());
  const u32 stride = m_vertexBuffer->GetStride();
  for (size_t k = 0; k < m_meshes.size(); ++k) {
    const mshTriMesh& mesh = *m_meshes[k];
    const mshTriMeshData* data = mesh.GetCurrentData() ? mesh.GetCurrentData() : mesh.GetData().get();
    const u32 count = mesh.GetVertexCount();
    const f32* m = m_matrices[k].m;
    const std::array<f32, 4>& r = m_uvRects[k];
    for (u32 j = 0; j < count && data && out; ++j) {
      // An attribute array shorter than the vertex count is filled up with defaults, so that the
      // mesh still takes exactly the room counted for it.
      const kmPnt3<f32> p = j < data->m_positions.size() ? data->m_positions[j] : kmPnt3<f32>();
      const kmPnt3<f32> n = j < data->m_normals.size() ? data->m_normals[j] : kmPnt3<f32>();
      const bool hasUV = j < data->m_uvSets[0].size();
      const f32 u = hasUV ? data->m_uvSets[0][j][0] : 0.f;
      const f32 v = hasUV ? data->m_uvSets[0][j][1] : 0.f;
      f32 vertex[8];
      // The point is a row vector and m[12] to m[14] hold the translation: (1, 2, 3) under a pure
      // shift by (10, 0, 0) becomes (11, 2, 3).
      vertex[0] = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
      vertex[1] = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
      vertex[2] = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
      // Normals leave the translation out. Scaling in the matrix would change their length, so
      // they are normalised afterwards; one of zero length stays as it is to avoid dividing by
      // zero.
      f32 nx = n.x * m[0] + n.y * m[4] + n.z * m[8];
      f32 ny = n.x * m[1] + n.y * m[5] + n.z * m[9];
      f32 nz = n.x * m[2] + n.y * m[6] + n.z * m[10];
      const f32 length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (length > 0.f) {
        nx /= length;
        ny /= length;
        nz /= length;
      }
      vertex[3] = nx;
      vertex[4] = ny;
      vertex[5] = nz;
      // Squeezes the mesh's own coordinates into its page rectangle: with offset 0.25 and scale
      // 0.5, u = 0.5 becomes 0.5 and u = 1 becomes 0.75. Coordinates beyond 0..1 would land
      // outside the rectangle.
      vertex[6] = u * r[2] + r[0];
      vertex[7] = v * r[3] + r[1];
      std::memcpy(out + size_t{m_vertexBase + j} * stride, vertex, sizeof(vertex));
    }
    for (u16 index : mesh.GetIndices()) {
      // A mesh's indices count from its own first vertex; the base shifts them to its place in the
      // bucket, so index 5 of a mesh starting at 300 becomes 305. The smallest and largest results
      // are kept for the draw call.
      const u32 value = index + m_vertexBase;
      m_indexBuffer->SetIndex(m_indexPosition++, value);
      m_minVertex = std::min(m_minVertex, value);
      m_maxVertex = std::max(m_maxVertex, value);
    }
    m_vertexBase += count;
  }
  m_vertexBuffer->Unlock();
  m_indexBuffer->Unlock();
}

// Group.

mshGroup::~mshGroup() = default;

krString mshGroup::TextureName(const shdStdmat& material, const krString& folder) {
  const krString plain = material.GetPlainMapName(0);
  if (!plain.IsEmpty()) return GroupInFolder(folder, plain);
  if (material.GetCompositeMap(0)) {
    const krString first = material.GetCompositeSubMapName(0, 0);
    if (!first.IsEmpty()) return GroupInFolder(folder, first);
  }
  return krString();
}

bool mshGroup::AddMesh(const mshTriMesh& mesh, const kmMatrix4& matrix, const kgTexturePagePool& pool,
                       const shdStdmat* material, const krString& folder) {
  const krString name = material ? TextureName(*material, folder) : krString();
  kgTexturePageUV where;
  if (name.IsEmpty() || !pool.GetUV(name, where)) {
    KR_LOG(krLOG_WARNING, "mshGroup : texture <%s> of mesh <%s> is on no texture page, mesh left out", name.GetText(),
           mesh.GetFileName().GetText());
    return false;
  }
  mshGroupPlacement placement;
  placement.m_page = where.m_texture;
  placement.m_uv = {where.m_uv[0], where.m_uv[1], where.m_uv[2], where.m_uv[3]};
  // The material cannot be null here, since a null one gives an empty name and has returned above.
  const u32 layers = material->GetCompositeMap(0) ? material->GetCompositeCount(0) : 0;
  // Layer 0 is the page placed already. A further layer found on no page is passed over and does
  // not refuse the mesh.
  for (u32 i = 1; i < layers && i < shdFXComposite::kMaxTextures; ++i) {
    kgTexturePageUV layer;
    if (pool.GetUV(GroupInFolder(folder, material->GetCompositeSubMapName(0, i)), layer))
      placement.m_extraPages.push_back(layer.m_texture);
  }
  return AddPlaced(mesh, matrix, placement);
}

bool mshGroup::AddPlaced(const mshTriMesh& mesh, const kmMatrix4& matrix, const mshGroupPlacement& placement) {
  // A mesh that an empty bucket cannot hold would have new buckets made for
  // it without end.
  if (mesh.GetVertexCount() >= mshGroupBucket::kMaxVertices ||
      mshGroupBucket::MaxPrimitives() < mesh.GetIndexCount() / 3) {
    KR_LOG(krLOG_WARNING, "mshGroup : mesh <%s> of %u vertices and %u triangles is larger than a bucket, mesh left out",
           mesh.GetFileName().GetText(), mesh.GetVertexCount(), mesh.GetIndexCount() / 3);
    return false;
  }
  // Buckets are tried in the order they were made, so a small mesh can still fill a gap in an
  // early one.
  for (const std::unique_ptr<mshGroupBucket>& bucket : m_buckets)
    if (bucket->TryAdd(mesh, matrix, placement)) return true;
  m_buckets.push_back(std::make_unique<mshGroupBucket>());
  // The new bucket has no page yet and the size was checked above, so it takes the mesh.
  return m_buckets.back()->TryAdd(mesh, matrix, placement);
}

void mshGroup::Build() {
  for (const std::unique_ptr<mshGroupBucket>& bucket : m_buckets) bucket->BuildBuffers();
}

// Appends one shader to the list. Draw runs all buckets through each shader listed, so a second
// call would have them drawn twice.
void mshGroup::CreateShader() {
  shdBank* bank = g_pEngine ? g_pEngine->GetShaderBank() : nullptr;
  if (!bank) return;
  dispDev* device = bank->GetStateCache();
  std::shared_ptr<shdShader> shader;
  if (!kgHasPixelShaders()) {
    krString name("DefaultShaderObject");
    MakeUniqueName(name);
    shdShader* plain = KR_NEW(krMEMCAT_GRAPH, shdShader, device);
    shdPass* pass = KR_NEW(krMEMCAT_GRAPH, shdPass, device);
    if (!plain || !pass) {
      KR_DELETE(plain);
      KR_DELETE(pass);
      return;
    }
    // The object comes from KR_NEW, so the pointer carries a deleter that uses KR_DELETE in place
    // of plain delete.
    shader = std::shared_ptr<shdShader>(plain, [](shdShader* p) { KR_DELETE(p); });
    shader->SetName(name.GetText());
    bank->GetSlot(name) = shader;
    // With reference 255 and greater-or-equal, only fully opaque texels pass: alpha 255 is drawn,
    // 254 is dropped.
    pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(D3DRS_ALPHAREF, 255);
    pass->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The grey of 64/255 offsets the fourfold modulation below: 4 * 64/255 is about 1, so a fully
    // lit texture keeps its brightness.
    constexpr f32 kGrey = 64.f / 255.f;
    pass->GetMaterial().Diffuse = {kGrey, kGrey, kGrey, kGrey};
    pass->GetMaterial().Ambient = {kGrey, kGrey, kGrey, kGrey};
    pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pass->SetRenderState(D3DRS_LIGHTING, 1);
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE4X, D3DTA_DIFFUSE, 0);
    // Alpha comes from the texture alone; multiplied by the grey material's alpha it could not
    // reach the reference of 255.
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
    shader->AddPass(std::shared_ptr<shdPass>(pass, [](shdPass* p) { KR_DELETE(p); }));
  } else {
    shdFXComposite* composite = KR_NEW(krMEMCAT_GRAPH, shdFXComposite, device);
    if (!composite) return;
    shader = std::shared_ptr<shdShader>(composite, [](shdShader* p) { KR_DELETE(p); });
    // Built from a default material without textures, because Draw supplies those of each bucket.
    composite->Build(shdStdmat(), nullptr, shdFXComposite::kEffectPath, krString(), nullptr);
    if (composite->GetPassCount() > 0) {
      shdPass& pass = *composite->GetPass(0);
      pass.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
      pass.SetRenderState(D3DRS_ALPHAREF, 255);
      pass.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
  }
  m_shaders.push_back(shader);
}

void mshGroup::Draw(const sgDrawContext* context) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const u32 phase = shdReadDrawContext(context).phase;
  const bool programs = kgHasPixelShaders();
  // The buckets are in world space already: they draw under the identity,
  // whatever world the caller left.
  const kmMatrix4 callerWorld = g_pEngine->GetWorldMatrix();
  kmMatrix4 identity;
  identity.SetIdentity();
  g_pEngine->SetWorldMatrix(identity, true);
  for (const std::shared_ptr<shdShader>& shader : m_shaders) {
    if (!shader || !shader->HasPhase(phase)) continue;
    // A null composite selects the fixed-function path below, where the page is bound by hand.
    auto* composite = programs ? dynamic_cast<shdFXComposite*>(shader.get()) : nullptr;
    for (const std::unique_ptr<mshGroupBucket>& bucket : m_buckets) {
      if (!bucket->m_vertexBuffer || !bucket->m_indexBuffer) continue;
      const u32 passes = shader->Begin(context);
      for (u32 j = 0; j < passes; ++j) {
        if (composite) {
          // The previous bucket's textures are cleared first, or this bucket's would be added
          // behind them.
          composite->ClearTextures();
          composite->AddTexture(bucket->m_page);
          for (const kgTexturePtr& extra : bucket->m_extraPages) composite->AddTexture(extra);
          // Without extra pages the main page is added twice, so the composite gets at least two
          // textures.
          if (bucket->m_extraPages.empty()) composite->AddTexture(bucket->m_page);
        }
        shader->ActivatePass(j);
        if (!composite) {
          if (bucket->m_page) {
            bucket->m_page->Bind(0);
          } else {
            // Unbinds whatever texture an earlier draw left on stage 0.
            device->SetTexture(0, nullptr);
          }
        }
        bucket->m_vertexBuffer->SetStreamSource(0);
        device->SetFVF(bucket->m_vertexBuffer->GetFVF());
        bucket->m_indexBuffer->SetIndices();
        // The indices already contain each mesh's base. The vertex range includes both ends, hence
        // the + 1: 4 to 305 is 302 vertices.
        bucket->m_indexBuffer->DrawIndexed(0, bucket->m_minVertex, bucket->m_maxVertex - bucket->m_minVertex + 1, 0,
                                           bucket->m_indexCount / 3, D3DPT_TRIANGLELIST);
      }
      // End is called only to match a Begin that reported passes.
      if (passes > 0) shader->End();
    }
  }
  g_pEngine->SetWorldMatrix(callerWorld, true);
}
