/*
 * Builds per-target differences from morph files and blends them into a mesh's vertex data. The
 * data's constructor reads the names, loads base and targets, marks the channels that differ, and
 * stores target minus base for those. Modifiers share that data and hold their own weights, so
 * blending leaves it unchanged. A blend needs SetSource first, then weights, then an Apply that is
 * dirty or forced. Float channels pass through one flat-array view; packed colours take a separate
 * path as four floats.
 */
#include "Graph3D/Mesh/mshMorphModifier.h"

#include <cmath>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Motion/motController.h"

namespace {

// The result is ordered red, green, blue, alpha, although alpha is the top byte of the word:
// 0x80FF0000 gives {1, 0, 0, 0.502}. Pack relies on this order.
mshMorphData::Colour Unpack(u32 argb) {
  return {((argb >> 16) & 0xFF) / 255.f, ((argb >> 8) & 0xFF) / 255.f, (argb & 0xFF) / 255.f,
          ((argb >> 24) & 0xFF) / 255.f};
}

u32 PackChannel(f32 value) {
  // Weighted sums can leave 0 to 1, and an unclamped value would spill into a neighbouring byte in
  // Pack. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  const f32 clamped = value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
  return static_cast<u32>(clamped * 255.f + 0.5f);
}

u32 Pack(const mshMorphData::Colour& c) {
  return PackChannel(c[3]) << 24 | PackChannel(c[0]) << 16 | PackChannel(c[1]) << 8 | PackChannel(c[2]);
}

kmPnt3<f32> Normalised(const kmPnt3<f32>& v) {
  const f32 length = v.Length();
  return length > 0.f ? v * (1.f / length) : v;
}

// The channel of a record as a flat float array: its element count and the
// floats per element.
struct FloatChannel {
  f32* data;
  size_t count;
  u32 width;
};

// The view borrows the vector's storage, so take it after the channel has its final size; a later
// resize can leave the pointer stale.
template <class T>
FloatChannel Floats(std::vector<T>& v, u32 width) {
  static_assert(sizeof(T) % sizeof(f32) == 0, "channels hold floats");
  return {reinterpret_cast<f32*>(v.data()), v.size(), width};
}

FloatChannel ChannelOf(mshTriMeshData& d, u32 channel) {
  switch (channel) {
    case mshMorphData::POSITIONS:
      return Floats(d.m_positions, 3);
    case mshMorphData::NORMALS:
      return Floats(d.m_normals, 3);
    case mshMorphData::BINORMALS:
      return Floats(d.m_binormals, 3);
    case mshMorphData::TANGENTS:
      return Floats(d.m_tangents, 3);
    case mshMorphData::UV0:
      return Floats(d.m_uvSets[0], 2);
    case mshMorphData::UV1:
      return Floats(d.m_uvSets[1], 2);
    default:
      // Colours are packed integers without a float view; the count alone is meaningful, and the
      // constructor's length check uses it.
      return {nullptr, d.m_colors.size(), 1};
  }
}

// Copies the channel of `from` into `to` (colours included).
void CopyChannel(mshTriMeshData& to, const mshTriMeshData& from, u32 channel) {
  switch (channel) {
    case mshMorphData::POSITIONS:
      to.m_positions = from.m_positions;
      break;
    case mshMorphData::NORMALS:
      to.m_normals = from.m_normals;
      break;
    case mshMorphData::BINORMALS:
      to.m_binormals = from.m_binormals;
      break;
    case mshMorphData::TANGENTS:
      to.m_tangents = from.m_tangents;
      break;
    case mshMorphData::UV0:
      to.m_uvSets[0] = from.m_uvSets[0];
      break;
    case mshMorphData::UV1:
      to.m_uvSets[1] = from.m_uvSets[1];
      break;
    default:
      to.m_colors = from.m_colors;
      break;
  }
}

// Compares exactly, without a tolerance: one differing float or a different element count makes
// the channel a morphing one.
bool SameChannel(mshTriMeshData& a, mshTriMeshData& b, u32 channel) {
  if (channel == mshMorphData::COLOURS) return a.m_colors == b.m_colors;
  const FloatChannel x = ChannelOf(a, channel);
  const FloatChannel y = ChannelOf(b, channel);
  if (x.count != y.count) return false;
  for (size_t i = 0; i < x.count * x.width; ++i)
    if (x.data[i] != y.data[i]) return false;
  return true;
}

}  // namespace

bool mshMorphData::Serialize(krStreamIO* stream) {
  u32 version = kVersion;
  if (stream->SerializeInt32(&version) != 1) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD)
    return m_targetNames.Serialize(*stream) && m_baseName.Serialize(*stream);
  u32 count = 0;
  // A name takes at least its count and its terminating zero.
  if (stream->SerializeInt32(&count) != 1 || !krStreamHolds(stream, static_cast<u64>(count) * 5)) return false;
  krStringList names;
  for (u32 i = 0; i < count; ++i)
    if (!names.emplace_back().Serialize(*stream)) return false;
  krString base;
  if (!base.Serialize(*stream)) return false;
  m_targetNames = std::move(names);
  m_baseName = std::move(base);
  return true;
}

mshMorphData::mshMorphData(const char* path) {
  {
    krFile file;
    // Each early return leaves m_deltas empty. GetTargetCount counts m_deltas, not names, so a
    // modifier on this data gets no weights.
    if (!file.Open(path, "rb")) return;
    file.SetSerializeMode(krSERIALIZE_LOAD);
    if (!Serialize(&file)) {
      KR_LOG(krLOG_FILE, "mshMorphData : <%s> is cut short or its target count is larger than the file", path);
      m_targetNames.clear();
      m_baseName.Release();
      return;
    }
  }
  krString folder;
  GetFolderOfPath(folder, krString(path));
  folder.AppendText("/");
  krString basePath(folder);
  basePath.Append(m_baseName);
  mshTriMeshData base(basePath.GetText());

  const u32 targetCount = static_cast<u32>(m_targetNames.size());
  std::vector<mshTriMeshData> targets(targetCount);
  for (u32 t = 0; t < targetCount; ++t) {
    krString targetPath(folder);
    targetPath.Append(m_targetNames[t]);
    targets[t].Load(targetPath.GetText());
    // One differing target marks the channel for all of them; a target that matches the base there
    // stores zero differences.
    for (u32 c = 0; c < CHANNEL_COUNT; ++c)
      if (!m_morphs[c] && !SameChannel(targets[t], base, c)) m_morphs[c] = true;
  }
  // A changed channel shorter than the base's has no difference for every
  // vertex: the file is outside the format.
  for (u32 t = 0; t < targetCount; ++t)
    for (u32 c = 0; c < CHANNEL_COUNT; ++c)
      if (m_morphs[c] && ChannelOf(targets[t], c).count < ChannelOf(base, c).count) {
        KR_LOG(krLOG_FILE, "mshMorphData : <%s> target <%s> is shorter than its base", path,
               m_targetNames[t].GetText());
        m_morphs = {};
        return;
      }

  if (m_morphs[COLOURS]) {
    m_baseColours.resize(base.m_colors.size());
    for (size_t j = 0; j < base.m_colors.size(); ++j) m_baseColours[j] = Unpack(base.m_colors[j]);
  }
  m_deltas.resize(targetCount);
  m_colourDeltas.resize(targetCount);
  for (u32 t = 0; t < targetCount; ++t) {
    for (u32 c = 0; c < CHANNEL_COUNT; ++c) {
      if (!m_morphs[c]) continue;
      if (c == COLOURS) {
        std::vector<Colour>& deltas = m_colourDeltas[t];
        deltas.resize(base.m_colors.size());
        for (size_t j = 0; j < deltas.size(); ++j) {
          // Differences can be negative, which a packed byte cannot hold: 0x40 against 0x80 gives
          // (64 - 128) / 255 = -0.251.
          const Colour target = Unpack(targets[t].m_colors[j]);
          for (int k = 0; k < 4; ++k) deltas[j][k] = target[k] - m_baseColours[j][k];
        }
        continue;
      }
      // Copied for its size: the channel gets the base's element count, then the loop below
      // overwrites every value. Extra elements of a longer target are ignored.
      CopyChannel(m_deltas[t], base, c);
      const FloatChannel d = ChannelOf(m_deltas[t], c);
      const FloatChannel b = ChannelOf(base, c);
      const FloatChannel x = ChannelOf(targets[t], c);
      for (size_t i = 0; i < b.count * b.width; ++i) d.data[i] = x.data[i] - b.data[i];
    }
  }
}

mshMorphModifier::mshMorphModifier(const char* path) : mshModifier(mshMODIFIER_MORPH) {
  kgMorphBank* bank = g_pEngine ? g_pEngine->GetMorphBank() : nullptr;
  if (bank) {
    krString key(path);
    key.ToUpper();
    // The reference is the bank's own slot, so filling an empty one shares the data with later
    // modifiers of the same key. The file itself is opened by the path as given.
    std::shared_ptr<mshMorphData>& entry = bank->FindOrAdd(key);
    if (!entry) entry = std::make_shared<mshMorphData>(path);
    m_data = entry;
  } else {
    m_data = std::make_shared<mshMorphData>(path);
  }
  m_weights.assign(m_data->GetTargetCount(), 0.f);
}

mshMorphModifier::mshMorphModifier(std::shared_ptr<mshMorphData> data)
    : mshModifier(mshMODIFIER_MORPH), m_data(data ? std::move(data) : std::make_shared<mshMorphData>()) {
  m_weights.assign(m_data->GetTargetCount(), 0.f);
}

mshMorphModifier::~mshMorphModifier() = default;

// A track value of 50 becomes weight 0.5. The dirty flag is not touched, so the caller must
// Invalidate before Apply picks up new weights, unless updates are forced.
void mshMorphModifier::UpdateWeights() {
  if (!m_track) return;
  for (u32 i = 0; i < m_weights.size(); ++i) m_weights[i] = m_track->GetChannelValue(i) * 0.01f;
}

void mshMorphModifier::Apply() {
  if (!m_enabled || !(m_dirty || IsForceUpdate()) || !m_pSource || !m_output) return;
  constexpr f32 kLeastWeight = 0.01f;
  const mshMorphData& data = *m_data;
  mshTriMeshData& out = *m_output;
  // Starting again from the source keeps repeated calls from piling up: at weight 0.5, a second
  // Apply would otherwise reach the full difference.
  for (u32 c = 0; c < mshMorphData::CHANNEL_COUNT; ++c)
    if (data.m_morphs[c]) CopyChannel(out, *m_pSource, c);
  const bool colours = data.m_morphs[mshMorphData::COLOURS];
  // Colours start from the base file's values, not the source's, and stay in floats until every
  // target is added, so clamping and rounding happen once.
  if (colours) m_colourSums = data.m_baseColours;

  for (u32 t = 0; t < m_weights.size() && t < data.m_deltas.size(); ++t) {
    const f32 w = m_weights[t];
    // The negated comparison also skips a NaN weight, besides small and negative ones. There is no
    // upper limit: 1.5 overshoots the target.
    if (!(w >= kLeastWeight)) continue;
    for (u32 c = 0; c < mshMorphData::COLOURS; ++c) {
      if (!data.m_morphs[c]) continue;
      const FloatChannel o = ChannelOf(out, c);
      const FloatChannel d = ChannelOf(const_cast<mshTriMeshData&>(data.m_deltas[t]), c);
      // The source may have a different vertex count from the morph files; vertices past the
      // shorter one keep their source values.
      const size_t n = std::min(o.count, d.count) * o.width;
      for (size_t i = 0; i < n; ++i) o.data[i] += w * d.data[i];
    }
    if (colours) {
      const std::vector<mshMorphData::Colour>& d = data.m_colourDeltas[t];
      const size_t n = std::min(m_colourSums.size(), d.size());
      for (size_t j = 0; j < n; ++j)
        for (int k = 0; k < 4; ++k) m_colourSums[j][k] += w * d[j][k];
    }
  }
  for (std::vector<kmPnt3<f32>>* frame : {&out.m_normals, &out.m_binormals, &out.m_tangents}) {
    const u32 channel = frame == &out.m_normals     ? mshMorphData::NORMALS
                        : frame == &out.m_binormals ? mshMorphData::BINORMALS
                                                    : mshMorphData::TANGENTS;
    if (!data.m_morphs[channel]) continue;
    // Adding differences changes the length: (0, 0, 1) plus half of (1, 0, -1) is (0.5, 0, 0.5),
    // scaled back to (0.707, 0, 0.707).
    for (kmPnt3<f32>& v : *frame) v = Normalised(v);
  }
  if (colours) {
    const size_t n = std::min(out.m_colors.size(), m_colourSums.size());
    for (size_t j = 0; j < n; ++j) out.m_colors[j] = Pack(m_colourSums[j]);
  }
  m_dirty = false;
}
