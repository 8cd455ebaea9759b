#include "Motion/motMotionData.h"

#include <bit>
#include <utility>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"

static_assert(std::endian::native == std::endian::little, "motion files are read as little-endian blocks");

namespace {

// The tags that stand in sequence and movie records, as their 32-bit values.
constexpr u32 kTagSequence = 0x4E514553;  // "SEQN"
constexpr u32 kTagMovie = 0x49564F4D;     // "MOVI"

// Record versions written; on reading only the transform and UV-transform
// records look at theirs.
constexpr u32 kHeadVersion = 100;
constexpr u32 kTransformVersion = 102;
constexpr u32 kUVXFormVersion = 101;
constexpr u32 kSequenceVersion = 101;
constexpr u32 kPlainVersion = 100;

// Smallest size on disk of each listed element, for the count checks.
constexpr u32 kTextBytes = 4;
constexpr u32 kHeadBytes = 4 + kTextBytes + 4;
constexpr u32 kTransformBytes = kHeadBytes + 4;
constexpr u32 kFloatTrackBytes = kHeadBytes + 4;
constexpr u32 kLightBytes = kHeadBytes + 4 + 4 * 4;
constexpr u32 kChannelRecordBytes = 4 + kHeadBytes + 4;
constexpr u32 kChannelBytes = 4 + 4;
constexpr u32 kLinkRecordBytes = kHeadBytes + 4 + 4;
constexpr u32 kLinkKeyBytes = kTextBytes + 4 + 10 * 4;
constexpr u32 kUVXFormBytes = kHeadBytes + 4 + motUVXFormRecord::kListCount * 8;
constexpr u32 kWaveBytes = 4 + 4 * 4 + 4 * 4 + 2;  // version, four floats, four words, two bytes
constexpr u32 kMovieBytes = kHeadBytes + 4 + 4 + kTextBytes + 4 + 4 + 1;
constexpr u32 kSequenceRecordBytes = 4 + 4 + kHeadBytes + 4;
constexpr u32 kSequenceEntryBytes = 4 + kTextBytes + 4;
constexpr u32 kSequenceKeyBytes = 4 + kTextBytes;

// A field (or a run of fields) of a versioned record: the first version that
// has it and how it moves. A record is read through its table, taking the
// fields its stored version has; it is always written whole.
template <class Record>
struct VersionedField {
  u32 since;
  void (*serialize)(motSerializer& s, Record& record);
};

template <class Record, size_t N>
void SerializeFields(motSerializer& s, Record& record, u32 version, const VersionedField<Record> (&fields)[N]) {
  for (const VersionedField<Record>& field : fields) {
    if (version < field.since) continue;
    field.serialize(s, record);
    if (s.Failed()) return;
  }
}

// A record version read and ignored, or written as the newest.
void IgnoredVersion(motSerializer& s, u32 written) {
  u32 version = written;
  s.U32(version);
}

// A list of records: the count, then each record in index order. On loading
// the count is checked first and the list sized by it.
template <class Record>
void RecordList(motSerializer& s, std::vector<Record>& records, u32 minBytes, const char* what) {
  u32 count = static_cast<u32>(records.size());
  if (!s.Count(count, minBytes, what)) return;
  if (s.IsLoading()) records.resize(count);
  for (Record& record : records) {
    record.Serialize(s);
    if (s.Failed()) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The serializer.

// The size is asked once: a disk file answers it with seeks, which would
// drop its read buffer at every check.
motSerializer::motSerializer(krStreamIO& stream)
    : m_stream(stream), m_loading(stream.GetSerializeMode() == krSERIALIZE_LOAD) {
  if (m_loading) {
    m_position = stream.Tell();
    m_size = stream.GetSize();
  }
}

u64 motSerializer::BytesLeft() { return m_position < m_size ? m_size - m_position : 0; }

void motSerializer::Fail(const char* what, const char* reason) {
  if (m_pFault) return;
  m_pFault = what;
  m_pReason = reason;
  m_faultOffset = m_position;
}

bool motSerializer::Transfer(void* data, u32 bytes, const char* what) {
  if (m_pFault) return false;
  if (bytes == 0) return true;
  const u32 moved = m_stream.Serialize(data, 1, bytes);
  m_position += moved;
  if (moved != bytes) {
    Fail(what, "cut short");
    return false;
  }
  return true;
}

void motSerializer::U32(u32& value) { Transfer(&value, 4, "a 32-bit value"); }
void motSerializer::I32(i32& value) { Transfer(&value, 4, "a 32-bit value"); }
void motSerializer::F32(f32& value) { Transfer(&value, 4, "a float"); }
void motSerializer::U8(u8& value) { Transfer(&value, 1, "a byte"); }

void motSerializer::Text(krString& text) {
  if (!m_loading) {
    u32 count = text.GetLength() + 1;
    if (!Transfer(&count, 4, "a text length")) return;
    char zero = 0;
    if (text.GetData()) {
      Transfer(text.GetData(), count, "a text");
    } else {
      Transfer(&zero, 1, "a text");
    }
    return;
  }
  u32 count = 0;
  if (!Transfer(&count, 4, "a text length")) return;
  if (count > BytesLeft() || count >= 0x7FFFFFFFu) {
    Fail("a text", "longer than the rest of the file");
    return;
  }
  text.Release();
  if (count == 0) return;
  if (!text.Reserve(count + 1)) {
    Fail("a text", "no storage");
    return;
  }
  if (!Transfer(text.GetData(), count, "a text")) return;
  text.GetData()[count] = 0;
  text.RecomputeLength();
}

bool motSerializer::Count(u32& count, u32 minBytes, const char* what) {
  if (m_pFault) return false;
  if (!Transfer(&count, 4, what)) return false;
  if (m_loading && static_cast<u64>(count) * minBytes > BytesLeft()) {
    Fail(what, "counted past the end of the file");
    return false;
  }
  return true;
}

template <class Key>
void motSerializer::Keys(std::vector<Key>& keys, const char* what) {
  u32 count = static_cast<u32>(keys.size());
  if (!Count(count, sizeof(Key), what)) return;
  if (m_loading) keys.resize(count);
  // The count was checked against what remains, so the bytes fit in 32 bits.
  Transfer(keys.data(), static_cast<u32>(static_cast<u64>(count) * sizeof(Key)), what);
}

template void motSerializer::Keys(std::vector<motFloatKey>&, const char*);
template void motSerializer::Keys(std::vector<motVec3Key>&, const char*);
template void motSerializer::Keys(std::vector<motQuatKey>&, const char*);

// ---------------------------------------------------------------------------
// Records.

void motNamedRecord::Serialize(motSerializer& s) {
  IgnoredVersion(s, kHeadVersion);
  s.Text(name);
  s.U32(value);
}

// After the head and the record version.
constexpr VersionedField<motTransformRecord> kTransformFields[] = {
    // Records before 101 keep the three reserved values at 1.
    {101,
     [](motSerializer& s, motTransformRecord& r) {
       for (u32& v : r.reserved) s.U32(v);
     }},
    // Records before 102 have no key ranges: their tracks stay empty.
    {102,
     [](motSerializer& s, motTransformRecord& r) {
       for (u32* v :
            {&r.positionFirst, &r.positionCount, &r.rotationFirst, &r.rotationCount, &r.scaleFirst, &r.scaleCount})
         s.U32(*v);
     }},
};

void motTransformRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  u32 version = kTransformVersion;
  s.U32(version);
  SerializeFields(s, *this, version, kTransformFields);
}

void motFloatTrackRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  s.Keys(keys, "float keys");
}

void motLightRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  IgnoredVersion(s, kPlainVersion);
  for (std::vector<motFloatKey>& track : tracks) s.Keys(track, "light keys");
  s.Keys(colour, "light colour keys");
}

// The record version stands before the head.
void motChannelRecord::Serialize(motSerializer& s) {
  IgnoredVersion(s, kPlainVersion);
  head.Serialize(s);
  u32 count = static_cast<u32>(channels.size());
  if (!s.Count(count, kChannelBytes, "channels")) return;
  if (s.IsLoading()) channels.resize(count);
  for (std::vector<motFloatKey>& channel : channels) {
    IgnoredVersion(s, kPlainVersion);
    s.Keys(channel, "channel keys");
  }
}

void motLinkConstraintKey::Serialize(motSerializer& s) {
  s.Text(target);
  s.F32(time);
  for (f32& v : position) s.F32(v);
  s.F32(rotation.x);
  s.F32(rotation.y);
  s.F32(rotation.z);
  s.F32(rotation.w);
  for (f32& v : scale) s.F32(v);
}

void motLinkConstraintRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  IgnoredVersion(s, kPlainVersion);
  RecordList(s, keys, kLinkKeyBytes, "link-constraint keys");
}

void motWaveformRecord::Serialize(motSerializer& s) {
  IgnoredVersion(s, kPlainVersion);
  s.F32(period);
  s.F32(duty);
  s.F32(amplitude);
  s.F32(phase);
  s.I32(waveKind);
  s.I32(offsetMode);
  s.F32(baseValue);
  s.I32(combineMode);
  s.U8(invert);
  s.U8(negate);
}

void motWaveformList::Serialize(motSerializer& s) {
  IgnoredVersion(s, kPlainVersion);
  RecordList(s, entries, kWaveBytes, "waves");
}

// After the head and the record version.
constexpr VersionedField<motUVXFormRecord> kUVXFormFields[] = {
    {100,
     [](motSerializer& s, motUVXFormRecord& r) {
       for (motWaveformList& list : r.lists) list.Serialize(s);
     }},
    // Records before 101 name no texture.
    {101, [](motSerializer& s, motUVXFormRecord& r) { s.Text(r.textureName); }},
};

void motUVXFormRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  u32 version = kUVXFormVersion;
  s.U32(version);
  SerializeFields(s, *this, version, kUVXFormFields);
}

// The tag and the record version stand after the head.
void motMovieRecord::Serialize(motSerializer& s) {
  head.Serialize(s);
  IgnoredVersion(s, kTagMovie);
  IgnoredVersion(s, kPlainVersion);
  s.Text(movieName);
  s.U32(frameCount);
  s.F32(rate);
  s.U8(flag);
}

void motSequenceKey::Serialize(motSerializer& s) {
  s.F32(time);
  s.Text(text);
}

void motSequenceEntry::Serialize(motSerializer& s) {
  IgnoredVersion(s, kPlainVersion);
  s.Text(handlerName);
  RecordList(s, keys, kSequenceKeyBytes, "sequence keys");
}

// The tag and the record version stand before the head.
void motSequenceRecord::Serialize(motSerializer& s) {
  IgnoredVersion(s, kTagSequence);
  IgnoredVersion(s, kSequenceVersion);
  head.Serialize(s);
  RecordList(s, entries, kSequenceEntryBytes, "sequence entries");
}

// ---------------------------------------------------------------------------
// The file.

namespace {

void NodeNames(motSerializer& s, std::vector<krString>& names) {
  u32 count = static_cast<u32>(names.size());
  if (!s.Count(count, kTextBytes, "node names")) return;
  if (s.IsLoading()) names.resize(count);
  for (krString& name : names) s.Text(name);
}

// The sections of a motion file in file order, each with the first file
// version that has it; a file holds the sections of its version and no others.
constexpr VersionedField<motMotionData> kFileSections[] = {
    {100,
     [](motSerializer& s, motMotionData& d) { RecordList(s, d.transforms, kTransformBytes, "transform records"); }},
    // Files before 110 have no key pools: their transform tracks stay empty.
    {110, [](motSerializer& s, motMotionData& d) { s.Keys(d.positionKeys, "position keys"); }},
    {110, [](motSerializer& s, motMotionData& d) { s.Keys(d.rotationKeys, "rotation keys"); }},
    {110, [](motSerializer& s, motMotionData& d) { s.Keys(d.scaleKeys, "scale keys"); }},
    // Files before 101 hold transform records only.
    {101, [](motSerializer& s, motMotionData& d) { RecordList(s, d.floatTracksA, kFloatTrackBytes, "float tracks"); }},
    // Files before 102 have no second float tracks.
    {102, [](motSerializer& s, motMotionData& d) { RecordList(s, d.floatTracksB, kFloatTrackBytes, "float tracks"); }},
    // Files before 103 have no lights.
    {103, [](motSerializer& s, motMotionData& d) { RecordList(s, d.lights, kLightBytes, "light records"); }},
    // Files before 104 have no sequences.
    {104,
     [](motSerializer& s, motMotionData& d) { RecordList(s, d.sequences, kSequenceRecordBytes, "sequence records"); }},
    // Files before 105 name no nodes.
    {105, [](motSerializer& s, motMotionData& d) { NodeNames(s, d.nodeNames); }},
    // Files before 105 have no link constraints.
    {105, [](motSerializer& s,
             motMotionData& d) { RecordList(s, d.linkConstraints, kLinkRecordBytes, "link constraints"); }},
    // Files before 106 have no channels.
    {106,
     [](motSerializer& s, motMotionData& d) { RecordList(s, d.channels, kChannelRecordBytes, "channel records"); }},
    // Files before 107 have no UV transforms.
    {107,
     [](motSerializer& s, motMotionData& d) { RecordList(s, d.uvTransforms, kUVXFormBytes, "UV-transform records"); }},
    // Files before 108 have no visibility tracks.
    {108,
     [](motSerializer& s, motMotionData& d) { RecordList(s, d.floatTracksC, kFloatTrackBytes, "visibility tracks"); }},
    // Files before 109 have no movies.
    {109, [](motSerializer& s, motMotionData& d) { RecordList(s, d.movies, kMovieBytes, "movie records"); }},
};

bool RangeInPool(u32 first, u32 count, size_t pool) { return static_cast<u64>(first) + count <= pool; }

}  // namespace

void motMotionData::SerializeSections(motSerializer& s, u32 version) {
  SerializeFields(s, *this, version, kFileSections);
}

bool motMotionData::CheckKeyRanges(motSerializer& s) const {
  for (const motTransformRecord& r : transforms) {
    if (!RangeInPool(r.positionFirst, r.positionCount, positionKeys.size()) ||
        !RangeInPool(r.rotationFirst, r.rotationCount, rotationKeys.size()) ||
        !RangeInPool(r.scaleFirst, r.scaleCount, scaleKeys.size())) {
      s.Fail(r.head.name.GetText(), "key range outside its pool");
      return false;
    }
  }
  return true;
}

bool motMotionData::Serialize(krStreamIO& stream) {
  motSerializer s(stream);
  if (!s.IsLoading()) {
    u32 version = kVersion;
    s.U32(version);
    SerializeSections(s, version);
    if (s.Failed()) KR_LOG(krLOG_FILE, "motion file not written: %s %s", s.GetFault(), s.GetReason());
    return !s.Failed();
  }
  u32 version = 0;
  s.U32(version);
  if (s.Failed()) {
    KR_LOG(krLOG_FILE, "motion file refused: no version");
    return false;
  }
  if (version < kOldestVersion || version > kVersion) {
    KR_LOG(krLOG_FILE, "motion file refused: version %u is not between %u and %u", version, kOldestVersion, kVersion);
    return false;
  }
  motMotionData loaded;
  loaded.SerializeSections(s, version);
  if (!s.Failed()) {
    if (version >= 110) {
      loaded.CheckKeyRanges(s);
    } else {
      // Files before 110 have no pools: a key range of theirs refers to
      // nothing and becomes empty, so the file writes back as a sound one.
      for (motTransformRecord& r : loaded.transforms) {
        r.positionFirst = r.positionCount = 0;
        r.rotationFirst = r.rotationCount = 0;
        r.scaleFirst = r.scaleCount = 0;
      }
    }
  }
  if (s.Failed()) {
    KR_LOG(krLOG_FILE, "motion file refused (version %u): %s %s at byte %llu", version, s.GetFault(), s.GetReason(),
           static_cast<unsigned long long>(s.GetFaultOffset()));
    return false;
  }
  *this = std::move(loaded);
  return true;
}
