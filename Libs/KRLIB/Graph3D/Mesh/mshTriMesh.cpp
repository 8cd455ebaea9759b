/*
 * Reads, checks and writes a mesh, runs its modifier chain and tests rays against its triangles.
 * Load parses the file through Serialize, lets Check compare the parts with each other, then
 * derives the vertex ranges; a refusal at either stage clears the mesh. While reading, the vertex
 * data has to be in place before a modifier is added, because each modifier takes the current data
 * as its source. m_pCurrent follows the end of that chain, and ray tests read their positions from
 * it.
 */
#include "Graph3D/Mesh/mshTriMesh.h"

#include <algorithm>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Math/kmMath.h"

namespace {

// Bytes a stored string takes at least: its count and its terminating zero.
constexpr u64 kLeastStringSize = 5;

}  // namespace

mshTriMesh::mshTriMesh() = default;

mshTriMesh::~mshTriMesh() = default;

u32 mshTriMesh::GetVertexCount() const { return m_data ? m_data->GetVertexCount() : 0; }

// The skin, morph and current-data pointers do not own what they point to, so they must be reset
// together with the modifiers and data that do.
void mshTriMesh::Clear() {
  m_batchNames.clear();
  m_indices.clear();
  m_indexRanges.clear();
  m_vertexRanges.clear();
  m_modifiers.clear();
  m_pSkin = nullptr;
  m_pMorph = nullptr;
  m_data.reset();
  m_pCurrent = nullptr;
}

bool mshTriMesh::Load(const char* path, bool uniqueData) {
  krString folder;
  GetFolderOfPath(folder, krString(path));
  folder.AppendText("/");
  krFile file;
  if (!file.Open(path, "rb")) {
    KR_LOG(krLOG_ASSERT, "couldn't open trimesh file<%s>\n", path);
    return false;
  }
  m_folder = folder;
  m_fileName = path;
  m_uniqueData = uniqueData;
  // Borrowed from the caller for log lines during the parse, and set back to an empty string
  // before Load returns.
  m_pPath = path;
  file.SetSerializeMode(krSERIALIZE_LOAD);
  const bool read = Serialize(&file);
  file.Close();
  const char* fault = read ? Check() : "it is cut short or a count is larger than the file";
  m_pPath = "";
  if (fault) {
    KR_LOG(krLOG_FILE, "mshTriMesh : <%s> refused: %s", path, fault);
    Clear();
    return false;
  }
  ComputeVertexRanges();
  return true;
}

const char* mshTriMesh::Check() const {
  if (m_batchNames.size() != m_indexRanges.size()) return "its batch and range counts differ";
  const u32 n = GetIndexCount();
  // Ranges are half-open. With 6 indices (0, 6) passes, while (6, 6) is refused because its start
  // must name an existing index; ComputeVertexRanges reads that index first.
  for (const Range& r : m_indexRanges)
    if (r.first > r.second || r.second > n || r.first >= n) return "a batch range lies outside the indices";
  // Absent vertex data counts as zero vertices, so a mesh with any index is then refused.
  const u32 vertices = GetVertexCount();
  for (u16 index : m_indices)
    if (index >= vertices) return "an index is beyond the vertex count";
  if (m_pSkin && m_pSkin->GetInfluenceListCount() > vertices) return "the skin has more influence lists than vertices";
  return nullptr;
}

// Unlike the half-open index ranges, a vertex range includes both ends: indices 4, 7, 5 give (4,
// 7). A batch whose start lies past the indices keeps (0, 0).
void mshTriMesh::ComputeVertexRanges() {
  m_vertexRanges.assign(m_batchNames.size(), Range(0, 0));
  for (size_t i = 0; i < m_vertexRanges.size() && i < m_indexRanges.size(); ++i) {
    const Range& r = m_indexRanges[i];
    if (r.first >= m_indices.size()) continue;
    u32 lo = m_indices[r.first];
    u32 hi = lo;
    for (u32 k = r.first; k < r.second && k < m_indices.size(); ++k) {
      lo = std::min<u32>(lo, m_indices[k]);
      hi = std::max<u32>(hi, m_indices[k]);
    }
    m_vertexRanges[i] = Range(lo, hi);
  }
}

bool mshTriMesh::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  return stream->GetSerializeMode() == krSERIALIZE_LOAD ? Read(stream) : Write(stream);
}

// Once a step fails, ok stops the later ones from writing. The order of fields must match Read,
// which has no tags to find them by.
bool mshTriMesh::Write(krStreamIO* stream) {
  u32 version = kVersion;
  bool ok = stream->SerializeInt32(&version) == 1;
  u32 n = GetIndexCount();
  ok = ok && stream->SerializeInt32(&n) == 1 && (n == 0 || stream->Serialize(m_indices.data(), 2, n) == n);
  ok = ok && m_batchNames.Serialize(*stream);
  u32 ranges = static_cast<u32>(m_indexRanges.size());
  ok = ok && stream->SerializeInt32(&ranges) == 1;
  for (Range& r : m_indexRanges)
    ok = ok && stream->SerializeInt32(&r.first) == 1 && stream->SerializeInt32(&r.second) == 1;
  ok = ok && m_dataName.Serialize(*stream);
  u32 sphereVersion = kSphereVersion;
  ok = ok && stream->SerializeInt32(&sphereVersion) == 1 && stream->Serialize(&m_sphere.m_center.x, 4, 3) == 3 &&
       stream->Serialize(&m_sphere.m_radius, 4, 1) == 1;
  ok = ok && stream->Serialize(&m_boxMin.x, 4, 3) == 3 && stream->Serialize(&m_boxMax.x, 4, 3) == 3;
  u32 hasSkin = m_pSkin ? 1 : 0;
  ok = ok && stream->SerializeInt32(&hasSkin) == 1;
  if (m_pSkin) ok = ok && m_pSkin->Serialize(stream);
  return ok && m_morphName.Serialize(*stream);
}

bool mshTriMesh::Read(krStreamIO* stream) {
  u32 version = 0;
  u32 n = 0;
  // The size is computed in 64 bits: a count of 0x80000000 times 2 would wrap to 0 in 32 bits and
  // pass the check.
  if (stream->SerializeInt32(&version) != 1 || stream->SerializeInt32(&n) != 1 ||
      !krStreamHolds(stream, static_cast<u64>(n) * 2))
    return false;
  m_indices.assign(n, 0);
  if (n && stream->Serialize(m_indices.data(), 2, n) != n) return false;

  u32 batches = 0;
  if (stream->SerializeInt32(&batches) != 1 || !krStreamHolds(stream, batches * kLeastStringSize)) return false;
  m_batchNames.assign(batches, krString());
  for (krString& name : m_batchNames)
    if (!name.Serialize(*stream)) return false;
  u32 ranges = 0;
  if (stream->SerializeInt32(&ranges) != 1 || !krStreamHolds(stream, static_cast<u64>(ranges) * 8)) return false;
  m_indexRanges.assign(ranges, Range(0, 0));
  for (Range& r : m_indexRanges)
    if (stream->SerializeInt32(&r.first) != 1 || stream->SerializeInt32(&r.second) != 1) return false;

  if (!m_dataName.Serialize(*stream)) return false;
  // Must come before the skin and morph below, since AddModifier hands them the current vertex
  // data as their source.
  TakeData(m_dataName);

  u32 sphereVersion = 0;
  if (stream->SerializeInt32(&sphereVersion) != 1 || stream->Serialize(&m_sphere.m_center.x, 4, 3) != 3 ||
      stream->Serialize(&m_sphere.m_radius, 4, 1) != 1)
    return false;
  if (version >= kBoxVersion) {
    if (stream->Serialize(&m_boxMin.x, 4, 3) != 3 || stream->Serialize(&m_boxMax.x, 4, 3) != 3) return false;
  } else {
    const kmPnt3<f32>& c = m_sphere.m_center;
    const f32 r = m_sphere.m_radius;
    // Files without a stored box get the cube around the sphere: centre (1, 2, 3) with radius 2
    // gives (-1, 0, 1) to (3, 4, 5).
    m_boxMin = kmPnt3<f32>(c.x - r, c.y - r, c.z - r);
    m_boxMax = kmPnt3<f32>(c.x + r, c.y + r, c.z + r);
  }

  u32 hasSkin = 0;
  if (stream->SerializeInt32(&hasSkin) != 1) return false;
  if (hasSkin == 1) {
    // AddModifier sets m_pSkin for a skin modifier, which makes the call on the next line valid.
    if (!m_pSkin) AddModifier(std::make_shared<mshSkinModifier>());
    if (!m_pSkin->Serialize(stream, m_pPath)) return false;
  }

  if (!m_morphName.Serialize(*stream)) return false;
  if (!m_morphName.IsEmpty()) {
    krString path(m_folder);
    path.Append(m_morphName);
    // Added after any skin, so the morph's source is the skin's output.
    AddModifier(std::make_shared<mshMorphModifier>(path.GetText()));
  }
  return true;
}

void mshTriMesh::TakeData(const krString& dataName) {
  krString path(m_folder);
  path.Append(dataName);
  krString key(path);
  key.ToUpper();
  kgTriMeshBank* bank = g_pEngine ? g_pEngine->GetTriMeshBank() : nullptr;
  if (!bank) {
    m_data = std::make_shared<mshTriMeshData>(path.GetText());
  } else {
    // A unique key keeps this mesh from finding data already in the bank, so it loads its own
    // copy. Otherwise an entry under the upper-cased path is reused, and the file is loaded only
    // when there is none.
    if (m_uniqueData) {
      mshBank::MakeUniqueKey(key);
    } else if (std::shared_ptr<mshTriMeshData> found = bank->Find(key)) {
      m_data = found;
    }
    if (!m_data) {
      mshBank::LoadTriMeshData(*bank, path.GetText(), key);
      m_data = bank->Find(key);
    }
  }
  m_pCurrent = m_data.get();
}

void mshTriMesh::SetMatrix(const f32 matrix[16]) {
  for (u32 i = 0; i < 16; ++i) m_matrix[i] = matrix[i];
}

void mshTriMesh::InvalidateModifiers() {
  for (const std::shared_ptr<mshModifier>& m : m_modifiers) m->Invalidate();
}

// Chain order matters, as each modifier reads the output of the one before. The matrix goes in
// before Apply because the skin keeps its inverse. Modifiers that are not due skip their own work.
void mshTriMesh::ApplyModifiers() {
  for (const std::shared_ptr<mshModifier>& m : m_modifiers) {
    m->SetMatrix(m_matrix);
    m->Apply();
  }
}

void mshTriMesh::AddModifier(const std::shared_ptr<mshModifier>& modifier) {
  if (!modifier) return;
  m_modifiers.push_back(modifier);
  modifier->SetSource(m_pCurrent);
  m_pCurrent = modifier->GetOutput();
  // The cast trusts GetKind, so a modifier reporting the skin kind must be a mshSkinModifier; the
  // same holds for morphs below.
  if (modifier->GetKind() == mshMODIFIER_SKIN && !m_pSkin) m_pSkin = static_cast<mshSkinModifier*>(modifier.get());
  if (modifier->GetKind() == mshMODIFIER_MORPH && !m_pMorph) m_pMorph = static_cast<mshMorphModifier*>(modifier.get());
}

// The ray must be in the space of the current positions, as m_matrix is not applied. On a miss,
// out holds kmFLOAT_MAX in each coordinate and normal is left alone.
bool mshTriMesh::IntersectSegment(kmPnt3<f32>* out, const f32 ray[6], bool nearest, kmPnt3<f32>* normal) const {
  *out = kmPnt3<f32>(kmFLOAT_MAX, kmFLOAT_MAX, kmFLOAT_MAX);
  if (!m_pCurrent) return false;
  const std::vector<kmPnt3<f32>>& p = m_pCurrent->m_positions;
  f32 best = kmFLOAT_MAX;
  bool hit = false;
  for (const Range& r : m_indexRanges) {
    // A reversed range counts as empty, where the unsigned subtraction would wrap to a huge
    // number. Leftover indices are dropped: (0, 8) gives 2 triangles.
    const u32 triangles = r.second >= r.first ? (r.second - r.first) / 3 : 0;
    for (u32 t = 0; t < triangles; ++t) {
      const u32 k = r.first + 3 * t;
      if (k + 2 >= m_indices.size()) break;
      const u16 a = m_indices[k], b = m_indices[k + 1], c = m_indices[k + 2];
      if (a >= p.size() || b >= p.size() || c >= p.size()) continue;
      kmPnt3<f32> at, n;
      if (!kmIntersectRayTriangle(&at, p[a], p[b], p[c], ray, &n)) continue;
      hit = true;
      const f32 dx = at.x - ray[0], dy = at.y - ray[1], dz = at.z - ray[2];
      // The squared distance ranks hits the same way as the distance and saves a square root.
      const f32 d = dx * dx + dy * dy + dz * dz;
      if (!nearest) {
        *out = at;
        if (normal) *normal = n;
        return true;
      }
      if (d < best) {
        best = d;
        *out = at;
        if (normal) *normal = n;
      }
    }
  }
  return hit;
}

void mshTriMesh::Dump(krString& text) const {
  krString line;
  line.Sprintf("%u", GetIndexCount() / 3);
  text.Append(line);
  text.AppendText(" Faces\n");
  line.Sprintf("%u", GetVertexCount());
  text.Append(line);
  text.AppendText(" Vertex\n");
}
