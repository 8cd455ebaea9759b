/*
 * Deforms a mesh by its bones, writing into a private copy so that the source stays unchanged.
 * SetSource makes the copy; Apply then builds one matrix per bone and blends the source positions
 * through the matrices of each vertex's influences. Influences point straight into the matrix
 * array, so LinkInfluences must run again whenever that array is resized. Read and Write exchange
 * the bones and influence lists with a stream in one fixed order.
 */
#include "Graph3D/Mesh/mshModifier.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

// One flag for all modifiers: while it is set, Apply works even on a modifier that is not dirty.
bool g_forceUpdate = false;

// The device version from which tangent frames are skinned: pixel shader 1.1.

kmPnt3<f32> Normalised(const kmPnt3<f32>& v) {
  const f32 length = v.Length();
  return length > 0.f ? v * (1.f / length) : v;
}

}  // namespace

// Treats the point as a row vector, with the translation in m[12] to m[14].
kmPnt3<f32> mshTransformPoint(const kmPnt3<f32>& p, const kmMatrix4& m) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// As for points but without the translation, since directions do not move.
kmPnt3<f32> mshTransformVector(const kmPnt3<f32>& v, const kmMatrix4& m) {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

mshModifier::~mshModifier() = default;

void mshModifier::SetSource(const mshTriMeshData* source) {
  // The source is kept as a plain pointer that Apply reads later, so it must outlive its use here.
  // A null source leaves an empty output, and Apply then does nothing.
  m_pSource = source;
  m_output = std::make_unique<mshTriMeshData>();
  if (source) m_output->CopyFrom(*source);
}

void mshModifier::SetForceUpdate(bool flag) { g_forceUpdate = flag; }
bool mshModifier::IsForceUpdate() { return g_forceUpdate; }

// ---------------------------------------------------------------- skin

void mshSkinModifier::SetMatrix(const kmMatrix4& matrix) {
  // A matrix without an inverse falls back to identity.
  if (!m_inverseMeshMatrix.SetInverse(matrix)) m_inverseMeshMatrix.SetIdentity();
}

// Each PreMultiply puts its matrix in front, so a row-vector point meets them in reverse order of
// the calls: the bind matrix, the inverse of the bone's bind pose, the bone's world matrix and the
// inverse mesh matrix, which brings the result back into mesh space. Without bone world matrices
// every bone stays at identity.
void mshSkinModifier::BuildBoneMatrices() {
  if (m_boneMatrices.size() != m_bones.size()) LinkInfluences();
  for (size_t i = 0; i < m_bones.size(); ++i) {
    kmMatrix4& m = m_boneMatrices[i];
    m.SetIdentity();
    if (!m_pBoneWorld) continue;
    m.PreMultiply(m_inverseMeshMatrix);
    m.PreMultiply(m_pBoneWorld[i]);
    // Offsets given in bone space have no need of the step from the bind pose into the bone.
    if (!m_boneSpaceOffsets) {
      kmMatrix4 inverseBind;
      if (!inverseBind.SetInverse(m_bones[i].m_bind)) inverseBind.SetIdentity();
      m.PreMultiply(inverseBind);
    }
    m.PreMultiply(m_bindMatrix);
  }
}

// Turns bone numbers into pointers, with null for a number beyond the bones. BuildBoneMatrices
// calls it only when the counts differ, so influence lists replaced under an unchanged bone count
// need a call of their own, as Read makes.
void mshSkinModifier::LinkInfluences() {
  if (m_boneMatrices.size() != m_bones.size()) m_boneMatrices.resize(m_bones.size());
  for (std::vector<mshInfluence>& list : m_influences)
    for (mshInfluence& influence : list)
      influence.m_pMatrix = influence.m_bone < m_boneMatrices.size() ? &m_boneMatrices[influence.m_bone] : nullptr;
}

void mshSkinModifier::Apply() {
  if (!m_enabled || !(m_dirty || IsForceUpdate()) || !m_pSource || !m_output) return;
  BuildBoneMatrices();
  const mshTriMeshData& in = *m_pSource;
  mshTriMeshData& out = *m_output;
  // Tangent frames are skinned only when the output has both arrays and the device has pixel
  // shaders.
  const bool tangents = !out.m_binormals.empty() && !out.m_tangents.empty() && kgHasPixelShaders();
  // The reader keeps the lists within the vertices; a hand-made skin may not.
  const size_t count = std::min({m_influences.size(), in.m_positions.size(), out.m_positions.size()});
  for (size_t i = 0; i < count; ++i) {
    const std::vector<mshInfluence>& list = m_influences[i];
    kmPnt3<f32> position;
    for (const mshInfluence& influence : list) {
      if (!influence.m_pMatrix) continue;
      const kmPnt3<f32> p =
          mshTransformPoint(m_boneSpaceOffsets ? influence.m_offset : in.m_positions[i], *influence.m_pMatrix);
      // The weighted results are summed and not divided by the total weight, so the weights should
      // add up to 1: x values 4 and 8 with weights 0.75 and 0.25 give 5.
      position.x += influence.m_weight * p.x;
      position.y += influence.m_weight * p.y;
      position.z += influence.m_weight * p.z;
    }
    out.m_positions[i] = position;
    // Normals and tangent frames follow the first influence alone, so the order within a list
    // matters. Without a usable first bone they keep what the output already holds.
    if (list.empty() || !list.front().m_pMatrix) continue;
    const kmMatrix4& m1 = *list.front().m_pMatrix;
    if (i < in.m_normals.size() && i < out.m_normals.size()) {
      const kmPnt3<f32> n = mshTransformVector(in.m_normals[i], m1);
      out.m_normals[i] = m_boneSpaceOffsets ? n : Normalised(n);
    }
    if (tangents && i < in.m_binormals.size() && i < in.m_tangents.size() && i < out.m_tangents.size() &&
        i < out.m_binormals.size()) {
      out.m_binormals[i] = Normalised(mshTransformVector(in.m_binormals[i], m1));
      out.m_tangents[i] = Normalised(mshTransformVector(in.m_tangents[i], m1));
    }
  }
  // Until it is marked dirty again or updates are forced, further calls return at once.
  m_dirty = false;
}

bool mshSkinModifier::Serialize(krStreamIO* stream, const char* file) {
  if (!stream) return false;
  return stream->GetSerializeMode() == krSERIALIZE_LOAD ? Read(stream, file) : Write(stream);
}

// The order of fields here must match Read: version, offset flag, bind matrix, the bones, then one
// counted influence list per vertex. After a failed step the rest is skipped through ok.
bool mshSkinModifier::Write(krStreamIO* stream) {
  u32 version = kVersion;
  u8 offsets = m_boneSpaceOffsets ? 1 : 0;
  bool ok = stream->SerializeInt32(&version) == 1 && stream->Serialize(&offsets, 1, 1) == 1 &&
            stream->Serialize(&m_bindMatrix[0], 4, 16) == 16;
  u32 boneCount = static_cast<u32>(m_bones.size());
  ok = ok && stream->SerializeInt32(&boneCount) == 1;
  for (mshBone& bone : m_bones)
    ok = ok && bone.m_name.Serialize(*stream) && stream->Serialize(&bone.m_bind[0], 4, 16) == 16;
  u32 vertexCount = static_cast<u32>(m_influences.size());
  ok = ok && stream->SerializeInt32(&vertexCount) == 1;
  for (std::vector<mshInfluence>& list : m_influences) {
    u32 n = static_cast<u32>(list.size());
    ok = ok && stream->SerializeInt32(&n) == 1;
    for (mshInfluence& influence : list)
      ok = ok && stream->SerializeInt32(&influence.m_bone) == 1 && stream->Serialize(&influence.m_weight, 4, 1) == 1 &&
           stream->Serialize(&influence.m_offset.x, 4, 3) == 3;
  }
  return ok;
}

bool mshSkinModifier::Read(krStreamIO* stream, const char* file) {
  // Everything is read into locals first: a refused record changes nothing.
  u32 version = 0;
  u8 offsets = 0;
  kmMatrix4 bind;
  u32 boneCount = 0;
  if (stream->SerializeInt32(&version) != 1 || stream->Serialize(&offsets, 1, 1) != 1 ||
      stream->Serialize(&bind[0], 4, 16) != 16 || stream->SerializeInt32(&boneCount) != 1) {
    KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> skin record ends before its bones", file);
    return false;
  }
  // A bone takes at least its name count, one name byte and its matrix.
  if (!krStreamHolds(stream, static_cast<u64>(boneCount) * (4 + 1 + 64))) {
    KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> bone count %u is larger than the file", file, boneCount);
    return false;
  }
  std::vector<mshBone> bones(boneCount);
  for (mshBone& bone : bones) {
    if (!bone.m_name.Serialize(*stream) || stream->Serialize(&bone.m_bind[0], 4, 16) != 16) {
      KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> skin record ends inside its bones", file);
      return false;
    }
  }
  u32 vertexCount = 0;
  // Each list takes at least its own 4-byte count. The product is made in 64 bits, as a count of
  // 0x40000000 times 4 would wrap to 0 in 32 bits and pass the test. The check comes before the
  // vector is sized from the count.
  if (stream->SerializeInt32(&vertexCount) != 1 || !krStreamHolds(stream, static_cast<u64>(vertexCount) * 4)) {
    KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> influence list count is missing or larger than the file", file);
    return false;
  }
  std::vector<std::vector<mshInfluence>> influences(vertexCount);
  for (std::vector<mshInfluence>& list : influences) {
    u32 n = 0;
    if (stream->SerializeInt32(&n) != 1 || !krStreamHolds(stream, static_cast<u64>(n) * kInfluenceSize)) {
      KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> influence count is missing or larger than the file", file);
      return false;
    }
    list.resize(n);
    for (mshInfluence& influence : list) {
      if (stream->SerializeInt32(&influence.m_bone) != 1 || stream->Serialize(&influence.m_weight, 4, 1) != 1 ||
          stream->Serialize(&influence.m_offset.x, 4, 3) != 3) {
        KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> skin record ends inside an influence", file);
        return false;
      }
      // One bad bone number refuses the whole record, so that no influence read from a stream is
      // left unlinked.
      if (influence.m_bone >= boneCount) {
        KR_LOG(krLOG_FILE, "mshSkinModifier : <%s> bone index %u is beyond the %u bones", file, influence.m_bone,
               boneCount);
        return false;
      }
    }
  }
  m_boneSpaceOffsets = offsets != 0;
  m_bindMatrix = bind;
  m_bones = std::move(bones);
  m_influences = std::move(influences);
  // The new influences have to be pointed at the matrix array, which is resized here to the new
  // bone count.
  LinkInfluences();
  return true;
}
