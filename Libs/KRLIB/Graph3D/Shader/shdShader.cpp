/*
 * Copies one index and vertex range of a mesh into its own buffers and draws them once for each
 * enabled pass. CreateBuffers checks and stores the ranges, makes the buffers, then has
 * FillIndices and RefillVertices write pair 0 from those stored ranges. The vertex declaration has
 * to be set before that, because it supplies the stride and the offsets of every record. At draw
 * time Begin rewrites the vertices of a dynamic shader and counts the enabled passes, and
 * ActivatePass applies one of them and draws. The source mesh is held by plain pointer, so it must
 * outlive each Begin of a dynamic shader.
 */
#include "Graph3D/Shader/shdShader.h"

#include <cstring>
#include <set>

#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9VertexElement.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"

namespace {

// Where a mesh array goes in a vertex record: the byte offset (-1 when the
// declaration has no such element) and the element's type.
struct Slot {
  i32 offset = -1;
  u32 type = D3DDECLTYPE_UNUSED;
};

// The search ends at stream 0xFF, which is Direct3D's end marker for a declaration. With no match
// the default Slot goes back, and its offset of -1 makes Put skip the element.
Slot ElementSlot(const kgVBDeclaration& declaration, u32 usage, u32 usageIndex) {
  for (const D3DVERTEXELEMENT9& e : declaration.GetElements()) {
    if (e.Stream == 0xFF) break;
    if (e.Usage == usage && e.UsageIndex == usageIndex) return {static_cast<i32>(e.Offset), e.Type};
  }
  return {};
}

// The overloads widen a source value to four floats for Encode; a missing z becomes 0 and a
// missing w becomes 1.
void Components(const kmPnt3<f32>& p, float out[4]) { out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 1.f; }
void Components(const mshTriMeshData::UV& uv, float out[4]) {
  out[0] = uv[0], out[1] = uv[1], out[2] = 0.f, out[3] = 1.f;
}
void Components(u32 colour, float out[4]) {
  // A colour is stored as bytes blue, green, red, alpha.
  plD3D9VertexElement::Decode(D3DDECLTYPE_D3DCOLOR, reinterpret_cast<const BYTE*>(&colour), out);
}

// Element v of the source at the slot, when the record has room for it. The
// mesh's own layout (floats, a 32-bit colour) is copied as it is into an
// element of that size; an element of another type is written through the
// element table.
template <class T>
void Put(u8* record, u32 stride, const Slot& slot, u32 nativeType, const std::vector<T>& source, u32 v) {
  // A mesh array may be empty or shorter than the vertex range; the element's bytes then stay as
  // they were.
  if (slot.offset < 0 || v >= source.size()) return;
  const u32 bytes = plD3D9VertexElement::Bytes(slot.type);
  // Keeps a write inside its record: a 12-byte element at offset 24 needs a stride of at least 36.
  if (bytes == 0 || static_cast<u32>(slot.offset) + bytes > stride) return;
  // Both tests are needed: the type says the bits mean the same, the size says sizeof(T) bytes fit
  // the element. Three floats into FLOAT3 are copied, while into a packed type they go through
  // Components and Encode.
  if (slot.type == nativeType && bytes == sizeof(T)) {
    std::memcpy(record + slot.offset, &source[v], sizeof(T));
    return;
  }
  float values[4];
  Components(source[v], values);
  plD3D9VertexElement::Encode(slot.type, values, record + slot.offset);
}

kgVertexCtrl* VertexCtrl() { return g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr; }

}  // namespace

shdShader::shdShader(dispDev* stateCache) : m_pStateCache(stateCache) {}

shdShader::~shdShader() {
  // Only vertex buffers came from the manager, so only they are handed back; index buffers end
  // with their shared pointers.
  if (!m_sharedBuffers)
    if (kgVertexCtrl* ctrl = VertexCtrl())
      for (const std::shared_ptr<kgVertexDx>& buffer : m_vertexBuffers) ctrl->Release(buffer);
}

std::shared_ptr<shdShader> shdShader::Create() const { return std::make_shared<shdShader>(m_pStateCache); }

u32 shdShader::Begin(const sgDrawContext*) {
  if (m_dynamic && !m_vertexBuffers.empty() && m_vertexBuffers[0] && m_pSourceMesh) {
    // The discard mark has to precede the refill, since RefillVertices is what locks the buffer.
    m_vertexBuffers[0]->SetDiscard();
    RefillVertices(*m_pSourceMesh);
  }
  u32 enabled = 0;
  // The same test as in ActivatePass, so the count and the indices agree as long as no pass is
  // switched on or off between the calls.
  for (const std::shared_ptr<shdPass>& pass : m_passes)
    if (pass && pass->IsEnabled()) ++enabled;
  return enabled;
}

bool shdShader::ActivatePass(u32 index) {
  u32 enabled = 0;
  for (const std::shared_ptr<shdPass>& pass : m_passes) {
    if (!pass || !pass->IsEnabled()) continue;
    // The index counts enabled passes, not list positions: with passes on, off, on, index 1
    // selects the third. Apply comes before DrawBatch because the draw uses whatever state the
    // device then holds. True means a pass was found, even if DrawBatch had no buffers to draw.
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
  // Widened to 64 bits so that the + 1 cannot wrap to 0 for the full 32-bit range. Vertices 10 to
  // 25 give 16.
  const u64 vertexCount = static_cast<u64>(batch.lastVertex) - batch.firstVertex + 1;
  // The mesh pointer is tested before GetVertexCount is called on it. An empty index range passes.
  // The limit of 65536 vertices keeps the highest rebased index at 65535, the largest a 16-bit
  // index holds.
  if (!batch.mesh || !batch.indices || batch.firstIndex > batch.endIndex || batch.endIndex > batch.indexArrayLength ||
      batch.firstVertex > batch.lastVertex || batch.lastVertex >= batch.mesh->GetVertexCount() || vertexCount > 65536) {
    KR_LOG(krLOG_ASSERT, "shader <%s>: batch ranges do not fit its arrays", m_name.GetText());
    return false;
  }
  // Checking each index here lets FillIndices subtract the first vertex without going below 0 or
  // past the vertex buffer.
  for (u32 i = batch.firstIndex; i < batch.endIndex; ++i) {
    if (batch.indices[i] < batch.firstVertex || batch.indices[i] > batch.lastVertex) {
      KR_LOG(krLOG_ASSERT, "shader <%s>: index %u outside the batch's vertices", m_name.GetText(), i);
      return false;
    }
  }
  kgVertexCtrl* ctrl = VertexCtrl();
  if (!ctrl) return false;
  // Stored before the fills, which read these members and not the batch.
  m_pSourceMesh = batch.mesh;
  m_firstIndex = batch.firstIndex;
  m_endIndex = batch.endIndex;
  m_firstVertex = batch.firstVertex;
  m_lastVertex = batch.lastVertex;

  auto indices = std::make_shared<kgIndexDx>();
  if (!indices->Create(m_endIndex - m_firstIndex, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16)) return false;
  // Unlocked at once because FillIndices takes its own lock later; the vertex buffer below is
  // treated the same way.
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
  // Rebasing makes the indices count from the start of this shader's vertex buffer: with first
  // vertex 100, mesh index 103 becomes 3.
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
  // A stride of 0 means the declaration has no usable stream 0 layout, so nothing is written.
  const u32 stride = static_cast<u32>(m_declaration.GetStride(0));
  if (!destination || !stride || lastVertex < firstVertex) return;
  // The position is always at offset 0, three floats unless the
  // declaration's position element there says otherwise.
  Slot position = ElementSlot(m_declaration, D3DDECLUSAGE_POSITION, 0);
  if (position.offset != 0) position = {0, D3DDECLTYPE_FLOAT3};
  const Slot normal = ElementSlot(m_declaration, D3DDECLUSAGE_NORMAL, 0);
  const Slot color = ElementSlot(m_declaration, D3DDECLUSAGE_COLOR, 0);
  const Slot tangent = ElementSlot(m_declaration, D3DDECLUSAGE_TANGENT, 0);
  const Slot binormal = ElementSlot(m_declaration, D3DDECLUSAGE_BINORMAL, 0);
  Slot texcoord[8];
  for (u32 set = 0; set < 8; ++set) texcoord[set] = ElementSlot(m_declaration, D3DDECLUSAGE_TEXCOORD, set);
  u8* records = static_cast<u8*>(destination);
  // The last vertex is included. With first vertex 100 and a stride of 32, vertex 103 is written
  // at byte 96.
  for (u32 v = firstVertex; v <= lastVertex; ++v) {
    u8* record = records + static_cast<u64>(v - firstVertex) * stride;
    Put(record, stride, position, D3DDECLTYPE_FLOAT3, mesh.m_positions, v);
    Put(record, stride, normal, D3DDECLTYPE_FLOAT3, mesh.m_normals, v);
    // The channel table picks which mesh UV set feeds each texture-coordinate set, and the mask
    // keeps that index within 0 to 7.
    for (u32 set = 0; set < 8; ++set)
      Put(record, stride, texcoord[set], D3DDECLTYPE_FLOAT2, mesh.m_uvSets[m_channels[set] & 7], v);
    Put(record, stride, color, D3DDECLTYPE_D3DCOLOR, mesh.m_colors, v);
    Put(record, stride, tangent, D3DDECLTYPE_FLOAT3, mesh.m_tangents, v);
    Put(record, stride, binormal, D3DDECLTYPE_FLOAT3, mesh.m_binormals, v);
  }
}

void shdShader::DrawBatch(u32 bufferIndex) {
  // Buffers are used in pairs, so both lists must reach the index.
  if (bufferIndex >= m_vertexBuffers.size() || bufferIndex >= m_indexBuffers.size()) return;
  kgVertexDx& vertices = *m_vertexBuffers[bufferIndex];
  kgIndexDx& indices = *m_indexBuffers[bufferIndex];
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  vertices.SetStreamSource(0);
  indices.SetIndices();
  device->SetVertexDeclaration(m_declaration.GetD3DDeclaration());
  // The base vertex can stay 0 because the indices were rebased. Three indices make a triangle, so
  // 36 indices draw 12.
  indices.DrawIndexed(0, 0, vertices.GetVertexCount(), 0, indices.GetIndexCount() / 3, D3DPT_TRIANGLELIST);
}

void shdShader::CopyFrom(const shdShader& other) {
  // Copying from itself would append to the pass list while the loop walks it.
  if (&other == this) return;
  m_phaseMask = other.m_phaseMask;
  m_declaration = other.m_declaration;
  m_name = other.m_name;
  for (const std::shared_ptr<shdPass>& pass : other.m_passes) {
    if (!pass) continue;
    // Each copy is a new pass on its source pass's state cache, so changing its states later
    // leaves the source alone.
    auto copy = std::make_shared<shdPass>(pass->GetCache());
    copy->CopyFrom(*pass);
    m_passes.push_back(copy);
  }
}

void shdShader::Dump(krString& out) const {
  krString text;
  text.Sprintf("%s\n%u Pass\n", m_name.GetText(), GetPassCount());
  out.Append(text);
  // These numbers are list positions as GetPass takes them, with disabled and null passes counted.
  for (u32 i = 0; i < m_passes.size(); ++i) {
    text.Sprintf("Pass %u:\n", i);
    out.Append(text);
    if (m_passes[i]) m_passes[i]->DumpStages(out);
    out.AppendChar('\n');
  }
}

u32 shdShader::CountUVChannels() const {
  // The set drops repeats: channels 0, 1, 1 and -1 count as 2. Disabled passes are included.
  std::set<i32> channels;
  for (const std::shared_ptr<shdPass>& pass : m_passes) {
    if (!pass) continue;
    for (const std::shared_ptr<shdStage>& stage : pass->GetStages())
      if (stage && stage->GetUVChannel() != -1) channels.insert(stage->GetUVChannel());
  }
  return static_cast<u32>(channels.size());
}
