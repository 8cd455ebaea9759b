// A motion file in memory: transform records with their three key pools,
// float, light, channel, UV-transform and movie records, link constraints,
// sequences and the node names. One Serialize reads or writes the whole file
// by the stream's direction; writing always gives the newest layout (file
// version 110), reading takes every version from 100 on.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Motion/motKeys.h"

class krStreamIO;

// Both directions of one record routine: fixed fields move through the
// stream's Serialize, texts through its Read and Write. While loading, every
// count is checked against what the stream still holds before anything is
// sized by it; the first fault stops all later transfers and is kept for the
// caller's report.
class motSerializer {
 public:
  explicit motSerializer(krStreamIO& stream);

  bool IsLoading() const { return m_loading; }
  bool Failed() const { return m_pFault != nullptr; }
  // What was being moved when the fault came, and why it failed.
  const char* GetFault() const { return m_pFault; }
  const char* GetReason() const { return m_pReason; }
  u64 GetFaultOffset() const { return m_faultOffset; }

  void U32(u32& value);
  void I32(i32& value);
  void F32(f32& value);
  void U8(u8& value);
  void Text(krString& text);
  // A list count: written from the caller's value; read and checked so that
  // count elements of at least minBytes each fit in what remains. False when
  // the caller must not go on (nothing to size, or a fault).
  bool Count(u32& count, u32 minBytes, const char* what);
  // A list of plain keys as one block: count, then count x sizeof(Key) bytes.
  template <class Key>
  void Keys(std::vector<Key>& keys, const char* what);
  // Records the fault (the first one counts) and stops later transfers.
  void Fail(const char* what, const char* reason);

 private:
  bool Transfer(void* data, u32 bytes, const char* what);
  u64 BytesLeft();

  krStreamIO& m_stream;
  bool m_loading;
  const char* m_pFault = nullptr;
  const char* m_pReason = "";
  u64 m_position = 0;  // where the stream stands
  u64 m_size = 0;      // loading: the stream's size
  u64 m_faultOffset = 0;
};

// The head of every record: the name of what it animates and a kept value.
struct motNamedRecord {
  krString name;
  u32 value = 0;  // written back unchanged; nothing uses it
  void Serialize(motSerializer& s);
};

// Kind 0: key ranges into the three pools of the motion data.
struct motTransformRecord {
  motNamedRecord head;
  u32 reserved[3] = {1, 1, 1};  // kept; nothing uses them
  u32 positionFirst = 0;
  u32 positionCount = 0;
  u32 rotationFirst = 0;
  u32 rotationCount = 0;
  u32 scaleFirst = 0;
  u32 scaleCount = 0;
  void Serialize(motSerializer& s);
};

// Kinds 1, 2 and 6.
struct motFloatTrackRecord {
  motNamedRecord head;
  std::vector<motFloatKey> keys;
  void Serialize(motSerializer& s);
};

// Kind 3: three float tracks and a colour track.
struct motLightRecord {
  motNamedRecord head;
  std::vector<motFloatKey> tracks[3];
  std::vector<motVec3Key> colour;
  void Serialize(motSerializer& s);
};

// Kind 4: unnamed channels, known by their position.
struct motChannelRecord {
  motNamedRecord head;
  std::vector<std::vector<motFloatKey>> channels;
  void Serialize(motSerializer& s);
};

struct motLinkConstraintKey {
  krString target;  // empty: the scene's root
  f32 time = 0.f;   // frames
  f32 position[3] = {0.f, 0.f, 0.f};
  kmQuaternion rotation;
  f32 scale[3] = {1.f, 1.f, 1.f};
  krString owner;  // not stored: the record's name, set by whoever binds the key
  void Serialize(motSerializer& s);
};

struct motLinkConstraintRecord {
  motNamedRecord head;  // the constrained node
  std::vector<motLinkConstraintKey> keys;
  void Serialize(motSerializer& s);
};

// One periodic wave (38 bytes on disk after its version).
struct motWaveformRecord {
  f32 period = 0.f;
  f32 duty = 0.f;
  f32 amplitude = 0.f;
  f32 phase = 0.f;
  i32 waveKind = 0;
  i32 offsetMode = 0;
  f32 baseValue = 0.f;
  i32 combineMode = 0;
  u8 invert = 0;
  u8 negate = 0;
  void Serialize(motSerializer& s);
};

struct motWaveformList {
  std::vector<motWaveformRecord> entries;
  void Serialize(motSerializer& s);
};

// Kind 5: one wave list per texture-coordinate value (U offset, V offset,
// U scale, V scale, rotation) and the texture's name.
struct motUVXFormRecord {
  static constexpr u32 kListCount = 5;
  motNamedRecord head;
  motWaveformList lists[kListCount];
  krString textureName;
  void Serialize(motSerializer& s);
};

// Kind 7.
struct motMovieRecord {
  motNamedRecord head;
  krString movieName;
  u32 frameCount = 0;
  f32 rate = 0.f;  // movie frames per animation frame
  u8 flag = 0;     // kept; nothing uses it
  void Serialize(motSerializer& s);
};

struct motSequenceKey {
  f32 time = 0.f;  // frames
  krString text;
  void Serialize(motSerializer& s);
};

struct motSequenceEntry {
  krString handlerName;
  std::vector<motSequenceKey> keys;
  void Serialize(motSerializer& s);
};

struct motSequenceRecord {
  motNamedRecord head;
  std::vector<motSequenceEntry> entries;
  void Serialize(motSerializer& s);
};

class motMotionData {
 public:
  static constexpr u32 kOldestVersion = 100;
  static constexpr u32 kVersion = 110;

  // Loading: the whole file is read into a fresh object and taken over only
  // when it is sound; a bad file is reported on the file log channel, answers
  // false and leaves this object as it was. Saving: the newest layout; false
  // when the stream took fewer bytes than given.
  bool Serialize(krStreamIO& stream);

  std::vector<motTransformRecord> transforms;
  std::vector<motVec3Key> positionKeys;
  std::vector<motQuatKey> rotationKeys;
  std::vector<motVec3Key> scaleKeys;
  std::vector<motFloatTrackRecord> floatTracksA;  // kind 1
  std::vector<motFloatTrackRecord> floatTracksB;  // kind 2
  std::vector<motLightRecord> lights;
  std::vector<motChannelRecord> channels;
  std::vector<motLinkConstraintRecord> linkConstraints;
  std::vector<motUVXFormRecord> uvTransforms;
  std::vector<motFloatTrackRecord> floatTracksC;  // kind 6
  std::vector<motMovieRecord> movies;
  std::vector<motSequenceRecord> sequences;
  std::vector<krString> nodeNames;

 private:
  // Every section of a file of the given version, in file order.
  void SerializeSections(motSerializer& s, u32 version);
  // A version-110 file's key ranges lie inside its pools.
  bool CheckKeyRanges(motSerializer& s) const;
};
