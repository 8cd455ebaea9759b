#include "Graph3D/Shader/shdShader.h"

#include <cstring>
#include <set>

#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"

namespace {

// Byte offset of the declaration's element, -1 when it has none.
i32 ElementOffset(const kgVBDeclaration& declaration, u32 usage, u32 usageIndex) {
  for (const D3DVERTEXELEMENT9& e : declaration.GetElements()) {
    if (e.Stream == 0xFF) break;
    if (e.Usage == usage && e.UsageIndex == usageIndex) return e.Offset;
  }
  return -1;
}

// Element v of the source at the offset, when the record has room for it.
template <class T>
void Put(u8* record, u32 stride, i32 offset, const std::vector<T>& source, u32 v) {
  if (offset >= 0 && static_cast<u32>(offset) + sizeof(T) <= stride && v < source.size())
    std::memcpy(record + offset, &source[v], sizeof(T));
}

kgVertexCtrl* VertexCtrl() { return g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr; }

}  // namespace

shdShader::shdShader(dispDev* stateCache) : m_pStateCache(stateCache) {}

shdShader::~shdShader() {
  if (!m_sharedBuffers)
    if (kgVertexCtrl* ctrl = VertexCtrl())
      for (const std::shared_ptr<kgVertexDx>& buffer : m_vertexBuffers) ctrl->Release(buffer);
}

std::shared_ptr<shdShader> shdShader::Create() const { return std::make_shared<shdShader>(m_pStateCache); }

u32 shdShader::Begin(const sgDrawContext*) {
  if (m_dynamic && !m_vertexBuffers.empty() && m_vertexBuffers[0] && m_pSourceMesh) {
    m_vertexBuffers[0]->SetDiscard();
    RefillVertices(*m_pSourceMesh);
  }
  u32 enabled = 0;
  for (const std::shared_ptr<shdPass>& pass : m_passes)
    if (pass && pass->IsEnabled()) ++enabled;
  return enabled;
}

bool shdShader::ActivatePass(u32 index) {
  u32 enabled = 0;
  for (const std::shared_ptr<shdPass>& pass : m_passes) {
    if (!pass || !pass->IsEnabled()) continue;
    if (enabled++ == index) {
      pass->Apply();
      DrawBatch(0);
      return true;
    }
  }
  krLogReport(krLOG_ASSERT, "Libs\\KRLIB\\Graph3D\\Shader\\shdShader", __LINE__,
              "cannot activate pass, not enough active pass available");
  return false;
}

bool shdShader::CreateBuffers(const shdBatch& batch) {
  const u64 vertexCount = static_cast<u64>(batch.lastVertex) - batch.firstVertex + 1;
  if (!batch.mesh || !batch.indices || batch.firstIndex > batch.endIndex || batch.endIndex > batch.indexArrayLength ||
      batch.firstVertex > batch.lastVertex || batch.lastVertex >= batch.mesh->GetVertexCount() ||
      vertexCount > 65536) {
    KR_LOG(krLOG_ASSERT, "shader <%s>: batch ranges do not fit its arrays", m_name.GetText());
    return false;
  }
  for (u32 i = batch.firstIndex; i < batch.endIndex; ++i) {
    if (batch.indices[i] < batch.firstVertex || batch.indices[i] > batch.lastVertex) {
      KR_LOG(krLOG_ASSERT, "shader <%s>: index %u outside the batch's vertices", m_name.GetText(), i);
      return false;
    }
  }
  kgVertexCtrl* ctrl = VertexCtrl();
  if (!ctrl) return false;
  m_pSourceMesh = batch.mesh;
  m_firstIndex = batch.firstIndex;
  m_endIndex = batch.endIndex;
  m_firstVertex = batch.firstVertex;
  m_lastVertex = batch.lastVertex;

  auto indices = std::make_shared<kgIndexDx>();
  if (!indices->Create(m_endIndex - m_firstIndex, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16)) return false;
  indices->Unlock();
  m_indexBuffers.push_back(indices);

  const u32 usage = m_dynamic ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY;
  std::shared_ptr<kgVertexDx> vertices =
      ctrl->Create(static_cast<u32>(vertexCount), usage, m_declaration, D3DPT_TRIANGLELIST);
  if (!vertices) return false;
  vertices->Unlock();
  m_vertexBuffers.push_back(vertices);

  FillIndices(batch.indices);
  RefillVertices(*batch.mesh);
  return true;
}

void shdShader::FillIndices(const u16* indices) {
  if (m_indexBuffers.empty() || !indices) return;
  kgIndexDx& buffer = *m_indexBuffers[0];
  u16* out = static_cast<u16*>(buffer.Lock());
  if (!out) return;
  for (u32 i = m_firstIndex; i < m_endIndex; ++i) out[i - m_firstIndex] = static_cast<u16>(indices[i] - m_firstVertex);
  buffer.Unlock();
}

void shdShader::RefillVertices(const mshTriMeshData& mesh) {
  if (m_vertexBuffers.empty() || !m_vertexBuffers[0]) return;
  kgVertexDx& buffer = *m_vertexBuffers[0];
  void* data = buffer.LockRange(0, 0);
  if (!data) return;
  FillVertices(mesh, m_firstVertex, m_lastVertex, data);
  buffer.Unlock();
}

void shdShader::FillVertices(const mshTriMeshData& mesh, u32 firstVertex, u32 lastVertex, void* destination) {
  const u32 stride = static_cast<u32>(m_declaration.GetStride(0));
  if (!destination || !stride || lastVertex < firstVertex) return;
  const i32 normal = ElementOffset(m_declaration, D3DDECLUSAGE_NORMAL, 0);
  const i32 color = ElementOffset(m_declaration, D3DDECLUSAGE_COLOR, 0);
  const i32 tangent = ElementOffset(m_declaration, D3DDECLUSAGE_TANGENT, 0);
  const i32 binormal = ElementOffset(m_declaration, D3DDECLUSAGE_BINORMAL, 0);
  i32 texcoord[8];
  for (u32 set = 0; set < 8; ++set) texcoord[set] = ElementOffset(m_declaration, D3DDECLUSAGE_TEXCOORD, set);
  u8* records = static_cast<u8*>(destination);
  for (u32 v = firstVertex; v <= lastVertex; ++v) {
    u8* record = records + static_cast<u64>(v - firstVertex) * stride;
    Put(record, stride, 0, mesh.m_positions, v);
    Put(record, stride, normal, mesh.m_normals, v);
    for (u32 set = 0; set < 8; ++set) Put(record, stride, texcoord[set], mesh.m_uvSets[m_channels[set] & 7], v);
    Put(record, stride, color, mesh.m_colors, v);
    Put(record, stride, tangent, mesh.m_tangents, v);
    Put(record, stride, binormal, mesh.m_binormals, v);
  }
}

void shdShader::DrawBatch(u32 bufferIndex) {
  if (bufferIndex >= m_vertexBuffers.size() || bufferIndex >= m_indexBuffers.size()) return;
  kgVertexDx& vertices = *m_vertexBuffers[bufferIndex];
  kgIndexDx& indices = *m_indexBuffers[bufferIndex];
  IDirect3DDevice9* device = g_pEngine ? g_pEngine->GetDevice() : nullptr;
  if (!device) return;
  vertices.SetStreamSource(0);
  indices.SetIndices();
  device->SetVertexDeclaration(m_declaration.GetD3DDeclaration());
  indices.DrawIndexed(0, 0, vertices.GetVertexCount(), 0, indices.GetIndexCount() / 3, D3DPT_TRIANGLELIST);
}

void shdShader::CopyFrom(const shdShader& other) {
  if (&other == this) return;
  m_phaseMask = other.m_phaseMask;
  m_declaration = other.m_declaration;
  m_name = other.m_name;
  for (const std::shared_ptr<shdPass>& pass : other.m_passes) {
    if (!pass) continue;
    auto copy = std::make_shared<shdPass>(pass->GetCache());
    copy->CopyFrom(*pass);
    m_passes.push_back(copy);
  }
}

void shdShader::Dump(krString& out) const {
  krString text;
  text.Sprintf("%s\n%u Pass\n", m_name.GetText(), GetPassCount());
  out.Append(text);
  for (u32 i = 0; i < m_passes.size(); ++i) {
    text.Sprintf("Pass %u:\n", i);
    out.Append(text);
    if (m_passes[i]) m_passes[i]->DumpStages(out);
    out.AppendChar('\n');
  }
}

u32 shdShader::CountUVChannels() const {
  std::set<i32> channels;
  for (const std::shared_ptr<shdPass>& pass : m_passes) {
    if (!pass) continue;
    for (const std::shared_ptr<shdStage>& stage : pass->GetStages())
      if (stage && stage->GetUVChannel() != -1) channels.insert(stage->GetUVChannel());
  }
  return static_cast<u32>(channels.size());
}
