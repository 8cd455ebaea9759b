/*
 * Copies the records of a loaded motion into per-object key tracks and evaluates those tracks into
 * outputs that callers read back. Fill comes first, then SetFrame and Update; the getters and
 * BuildLocalMatrix show the last Update, not the current frame. Blend sources go into a shared
 * list in the base class, but of the controllers here only the transform one mixes them in. Fill
 * appends to the key tracks, so it expects a controller not yet filled.
 */
#include "Motion/motController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "Core/krLogChannelManager.h"
#include "Math/kmMatrix4.h"
#include "Motion/motMotionData.h"

namespace {

// The keys [first, first + count) of a pool, cut to the pool.
template <class Track, class Key>
void AppendRange(Track& track, const std::vector<Key>& pool, u32 first, u32 count) {
  // Both bounds are cut in 64 bits, so first + count cannot wrap. With a pool of 100 keys, first
  // 90 and count 20 give keys 90 to 99; a first past the pool gives an empty range.
  const u64 begin = std::min<u64>(first, pool.size());
  const u64 end = std::min<u64>(static_cast<u64>(first) + count, pool.size());
  track.ReserveKeys(static_cast<size_t>(end - begin));
  for (u64 i = begin; i < end; ++i) track.AddKey(pool[static_cast<size_t>(i)]);
}

template <class Track>
void AppendKeys(Track& track, const std::vector<typename Track::KeyType>& keys) {
  track.ReserveKeys(keys.size());
  // Keys go in one by one because AddKey also maintains the track's time range and its ascending
  // flag.
  for (const auto& key : keys) track.AddKey(key);
}

// Linear per component: own 10 and other 20 at w 0.25 give 12.5. The weight is not clamped, so a
// value outside 0 to 1 extrapolates.
kmPnt3<f32> Mix(const kmPnt3<f32>& own, const kmPnt3<f32>& other, f32 w) {
  return kmPnt3<f32>((1.f - w) * own.x + w * other.x, (1.f - w) * own.y + w * other.y, (1.f - w) * own.z + w * other.z);
}

}  // namespace

bool motController::AddBlendSource(const motControllerPtr& source, f32 frame, f32 weight) {
  // Same kind and same class: Update reads the source's outputs as its own.
  const motController* other = source.get();
  // The exact class must match because the transform Update casts its sources with static_cast.
  if (!other || other->GetKind() != m_kind || typeid(*other) != typeid(*this)) {
    KR_LOG(krLOG_WARNING, "blend source refused for <%s>: %s", m_name.GetText(),
           other ? "another kind of controller" : "no controller");
    return false;
  }
  m_blends.push_back({source, frame, weight});
  return true;
}

// ---------------------------------------------------------------------------
// Transform.

void motTransformController::Fill(const motTransformRecord& record, const motMotionData& data) {
  SetName(record.head.name);
  AppendRange(m_positionTrack, data.positionKeys, record.positionFirst, record.positionCount);
  AppendRange(m_rotationTrack, data.rotationKeys, record.rotationFirst, record.rotationCount);
  AppendRange(m_scaleTrack, data.scaleKeys, record.scaleFirst, record.scaleCount);
  // Resets any mode set earlier, so SetWrapMode has to follow Fill to last.
  SetWrapMode(motWRAP_LOOP);
}

void motTransformController::Update(bool withBlends) {
  if (withBlends) {
    for (motBlendSource& blend : m_blends) {
      // This moves the shared source's own frame and overwrites its outputs. Passing false stops
      // it from evaluating its own sources in turn, though their existing outputs are still mixed
      // in.
      blend.source->SetFrame(blend.frame);
      blend.source->Update(false);
    }
  }
  m_positionTrack.Evaluate(m_position, m_frame);
  m_scaleTrack.Evaluate(m_scale, m_frame);
  m_rotationTrack.Evaluate(m_rotation, m_frame);
  // Each source blends over the result of the ones before it.
  for (const motBlendSource& blend : m_blends) {
    const auto& other = static_cast<const motTransformController&>(*blend.source);
    const f32 w = blend.weight;
    // Order matters: own 0 with sources 10 then 20, each at 0.5, gives 5 and then 12.5; the
    // reverse order gives 10.
    m_position = Mix(m_position, other.m_position, w);
    m_scale = Mix(m_scale, other.m_scale, w);
    const kmQuaternion own = m_rotation;
    m_rotation.Slerp(own, other.m_rotation, w);
  }
}

void motTransformController::SetWrapMode(i32 mode) {
  m_positionTrack.SetWrapMode(mode);
  m_rotationTrack.SetWrapMode(mode);
  m_scaleTrack.SetWrapMode(mode);
}

f32 motTransformController::GetStartFrame() const {
  // A track without keys reports a huge start and a hugely negative end, so it never narrows or
  // widens the range of the others.
  return std::min({m_positionTrack.GetStartFrame(), m_rotationTrack.GetStartFrame(), m_scaleTrack.GetStartFrame()});
}

f32 motTransformController::GetEndFrame() const {
  return std::max({m_positionTrack.GetEndFrame(), m_rotationTrack.GetEndFrame(), m_scaleTrack.GetEndFrame()});
}

void motTransformController::BuildLocalMatrix(kmMatrix4& matrix) const {
  matrix.SetRotationQuaternion(m_rotation);
  matrix.PreScale(m_scale);
  matrix.SetTranslation(m_position);
}

// ---------------------------------------------------------------------------
// Float, visibility, light, channel.

void motFloatController::Fill(const motFloatTrackRecord& record) {
  SetName(record.head.name);
  AppendKeys(m_track, record.keys);
}

// The flag is ignored: blend sources have no effect on this value.
void motFloatController::Update(bool) { m_track.Evaluate(m_value, m_frame); }

void motVisibilityController::Fill(const motFloatTrackRecord& record) {
  SetName(record.head.name);
  AppendKeys(m_track, record.keys);
}

// A key's value still holds at the exact time of the next key and changes just after it.
void motVisibilityController::Update(bool) { m_track.Evaluate(m_value, m_frame); }

void motLightController::Fill(const motLightRecord& record) {
  SetName(record.head.name);
  for (u32 i = 0; i < 3; ++i) AppendKeys(m_tracks[i], record.tracks[i]);
  AppendKeys(m_colourTrack, record.colour);
}

void motLightController::Update(bool) {
  for (u32 i = 0; i < 3; ++i) m_tracks[i].Evaluate(m_values[i], m_frame);
  m_colourTrack.Evaluate(m_colour, m_frame);
}

f32 motLightController::GetStartFrame() const {
  return std::min({m_tracks[0].GetStartFrame(), m_tracks[1].GetStartFrame(), m_tracks[2].GetStartFrame(),
                   m_colourTrack.GetStartFrame()});
}

f32 motLightController::GetEndFrame() const {
  return std::max(
      {m_tracks[0].GetEndFrame(), m_tracks[1].GetEndFrame(), m_tracks[2].GetEndFrame(), m_colourTrack.GetEndFrame()});
}

void motChannelController::Fill(const motChannelRecord& record) {
  SetName(record.head.name);
  m_channels.clear();
  // Clearing first discards old channels with their keys, so each track starts empty.
  m_channels.resize(record.channels.size());
  for (size_t i = 0; i < m_channels.size(); ++i) AppendKeys(m_channels[i].track, record.channels[i]);
}

void motChannelController::Update(bool) {
  for (Channel& channel : m_channels) channel.track.Evaluate(channel.value, m_frame);
}

f32 motChannelController::GetStartFrame() const {
  // The start value equals what a track without keys reports, so it yields to any real key.
  f32 start = FLT_MAX / motFloatTrack::kTicksPerFrame;
  for (const Channel& channel : m_channels) start = std::min(start, channel.track.GetStartFrame());
  return start;
}

f32 motChannelController::GetEndFrame() const {
  f32 end = -FLT_MAX / motFloatTrack::kTicksPerFrame;
  for (const Channel& channel : m_channels) end = std::max(end, channel.track.GetEndFrame());
  return end;
}

// ---------------------------------------------------------------------------
// Movie.

void motMovieController::Fill(const motMovieRecord& record) {
  SetName(record.head.name);
  m_textureName.Release();
  m_textureName = record.movieName;
  const f32 frames = static_cast<f32>(record.frameCount);
  m_track.AddKey({0.f, 0.f});
  // With 30 frames at rate 0.5 this key lies at 9600 ticks, animation frame 60. Frame 3 then
  // evaluates to 1.5, movie frame 1, and frame 60 loops back to 0.
  m_track.AddKey({frames * motFloatTrack::kTicksPerFrame / record.rate, frames});
}

void motMovieController::Update(bool) {
  f32 value = 0.f;
  m_track.Evaluate(value, m_frame);
  // The range is tested before the cast because converting NaN or an out-of-range float to an
  // integer is undefined. The upper bound is exclusive since INT32_MAX has no exact float.
  const f32 index = std::floor(value);
  // A movie without frames or rate gives no finite frame: keep to the first.
  m_frameIndex = index >= static_cast<f32>(INT32_MIN) && index < 2147483648.f ? static_cast<i32>(index) : 0;
}
