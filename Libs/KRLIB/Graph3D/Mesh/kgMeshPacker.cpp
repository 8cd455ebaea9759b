/*
 * Shrinks a mesh's vertex arrays for storage and expands them again after reading. When saving,
 * Transfer measures the bounding box, quantises against it and writes the result; when loading, it
 * reads and checks the block before the mesh is touched. The range and minimum found by Pack
 * travel with the block, because Unpack cannot turn the 16-bit steps back into coordinates without
 * them. Both directions go through Serialize, so the order of its calls is the layout of the
 * block.
 */
#include "Graph3D/Mesh/kgMeshPacker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/krStreamIO.h"
#include "D3DX9/plD3DX9Half.h"
#include "Graph3D/Mesh/mshStreamArray.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

const char kModule[] = "kgMeshPacker";

// Maps p to a step of 0 to 65535 inside the box, rounding down. With min -1 and range 4, p = 1
// gives q = 0.5 and step 32767, which Unpack turns into about 0.99997. A flat axis has range 0 and
// stores 0, so that it unpacks to the minimum itself.
u16 QuantisePosition(f32 p, f32 min, f32 range) {
  if (!(range > 0.f)) return 0;
  const f32 q = (p - min) / range;
  // Outside the box (or not a number): the nearest end.
  if (!(q > 0.f)) return 0;
  return q >= 1.f ? 65535 : static_cast<u16>(q * 65535.f);
}

// Maps -1..1 to 0..255, rounding down: -1 gives 0, 0 gives 127 and 1 gives 255. Values outside are
// clamped before the cast, and a NaN fails the comparison and becomes 0.
u8 QuantiseComponent(f32 c) {
  const f32 q = (c + 1.f) * 0.5f * 255.f;
  return static_cast<u8>(q >= 0.f ? std::min(q, 255.f) : 0.f);
}

void PackVectors(const std::vector<kmPnt3<f32>>& in, std::array<std::vector<u8>, 3>& out) {
  for (auto& a : out) a.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out[0][i] = QuantiseComponent(in[i].x);
    out[1][i] = QuantiseComponent(in[i].y);
    out[2][i] = QuantiseComponent(in[i].z);
  }
}

void UnpackVectors(const std::array<std::vector<u8>, 3>& in, std::vector<kmPnt3<f32>>& out) {
  out.resize(in[0].size());
  for (size_t i = 0; i < out.size(); ++i) {
    kmPnt3<f32> v(in[0][i] / 255.f * 2.f - 1.f, in[1][i] / 255.f * 2.f - 1.f, in[2][i] / 255.f * 2.f - 1.f);
    // Quantising changes the length slightly, so the vector is brought back to unit length.
    const f32 length = v.Length();
    out[i] = length > 0.f ? v * (1.f / length) : v;
  }
}

template <class T>
bool SameCounts(const std::array<std::vector<T>, 3>& channel) {
  return channel[0].size() == channel[1].size() && channel[0].size() == channel[2].size();
}

}  // namespace

bool kgMeshPacker::Transfer(mshTriMeshData& data, krStreamIO* stream) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    Pack(data);
    return Serialize(stream);
  }
  // A refused block returns before Unpack, so the mesh keeps its data.
  if (!Serialize(stream)) return false;
  Unpack(data);
  return true;
}

void kgMeshPacker::Pack(const mshTriMeshData& data) {
  // These start values give way to the first vertex. A mesh without positions keeps them, which
  // does no harm as no position is then scaled by them.
  for (u32 axis = 0; axis < 3; ++axis) {
    m_min[axis] = FLT_MAX;
    m_range[axis] = -FLT_MAX;
  }
  for (const kmPnt3<f32>& p : data.m_positions) {
    m_min[0] = std::min(m_min[0], p.x);
    m_min[1] = std::min(m_min[1], p.y);
    m_min[2] = std::min(m_min[2], p.z);
  }
  // The range needs a pass of its own: it is measured from the final minimum, which is known only
  // after the first pass.
  for (const kmPnt3<f32>& p : data.m_positions) {
    m_range[0] = std::max(m_range[0], p.x - m_min[0]);
    m_range[1] = std::max(m_range[1], p.y - m_min[1]);
    m_range[2] = std::max(m_range[2], p.z - m_min[2]);
  }
  for (auto& a : m_position) a.resize(data.m_positions.size());
  for (size_t i = 0; i < data.m_positions.size(); ++i) {
    const kmPnt3<f32>& p = data.m_positions[i];
    m_position[0][i] = QuantisePosition(p.x, m_min[0], m_range[0]);
    m_position[1][i] = QuantisePosition(p.y, m_min[1], m_range[1]);
    m_position[2][i] = QuantisePosition(p.z, m_min[2], m_range[2]);
  }
  PackVectors(data.m_normals, m_normal);
  PackVectors(data.m_binormals, m_binormal);
  PackVectors(data.m_tangents, m_tangent);
  for (u32 set = 0; set < kUVSetCount; ++set) {
    const auto& in = data.m_uvSets[set];
    auto& out = m_uvSets[set];
    out.resize(in.size());
    // An empty set has no element 0 to take the address of. The converter counts single floats,
    // hence twice the number of pairs.
    if (in.empty()) continue;
    static_assert(sizeof(out[0]) == 2 * sizeof(D3DXFLOAT16) && sizeof(in[0]) == 2 * sizeof(f32));
    D3DXFloat32To16Array(reinterpret_cast<D3DXFLOAT16*>(out.data()), in[0].data(), static_cast<UINT>(in.size() * 2));
  }
  m_colors = data.m_colors;
}

void kgMeshPacker::Unpack(mshTriMeshData& data) const {
  const size_t count = m_position[0].size();
  data.m_positions.resize(count);
  for (size_t i = 0; i < count; ++i) {
    data.m_positions[i] = kmPnt3<f32>(m_position[0][i] * m_range[0] / 65535.f + m_min[0],
                                      m_position[1][i] * m_range[1] / 65535.f + m_min[1],
                                      m_position[2][i] * m_range[2] / 65535.f + m_min[2]);
  }
  UnpackVectors(m_normal, data.m_normals);
  UnpackVectors(m_binormal, data.m_binormals);
  UnpackVectors(m_tangent, data.m_tangents);
  for (u32 set = 0; set < kUVSetCount; ++set) {
    const auto& in = m_uvSets[set];
    // An empty packed set leaves the mesh's set as it was, while the other channels are resized
    // even to zero.
    if (in.empty()) continue;
    auto& out = data.m_uvSets[set];
    out.resize(in.size());
    D3DXFloat16To32Array(out[0].data(), reinterpret_cast<const D3DXFLOAT16*>(in.data()),
                         static_cast<UINT>(in.size() * 2));
  }
  data.m_colors = m_colors;
}

bool kgMeshPacker::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  kgMeshPacker read;
  // Loading fills a local packer that is moved into this one after the last check; saving writes
  // from this one directly.
  kgMeshPacker& target = loading ? read : *this;
  u32 version = kVersion;
  if (!stream->SerializeHeader(&version, kVersion, 'M', 'P', 'A', 'K', kModule)) return false;
  bool ok = true;
  for (auto& a : target.m_position) ok = ok && mshSerializeArray(stream, a, kModule);
  // The box takes 24 bytes: three floats of range, then three of minimum.
  if (ok && loading && !krStreamHolds(stream, 24)) {
    KR_LOG(krLOG_FILE, "Serialize Error : <%s> ends before its bounding box", kModule);
    return false;
  }
  ok = ok && stream->Serialize(target.m_range.data(), 4, 3) == 3;
  ok = ok && stream->Serialize(target.m_min.data(), 4, 3) == 3;
  for (auto* channel : {&target.m_normal, &target.m_binormal, &target.m_tangent})
    for (auto& a : *channel) ok = ok && mshSerializeArray(stream, a, kModule);
  for (auto& set : target.m_uvSets) ok = ok && mshSerializeArray(stream, set, kModule);
  ok = ok && mshSerializeArray(stream, target.m_colors, kModule);
  if (!ok) return false;
  if (!loading) return true;
  // Unpack takes its count from the first component array and indexes the other two with it, so
  // the three must be equally long.
  if (!SameCounts(read.m_position) || !SameCounts(read.m_normal) || !SameCounts(read.m_binormal) ||
      !SameCounts(read.m_tangent)) {
    KR_LOG(krLOG_FILE, "Serialize Error : <%s> component arrays of one channel differ in length", kModule);
    return false;
  }
  *this = std::move(read);
  return true;
}
