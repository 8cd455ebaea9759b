// Key tracks: keys sorted by time, evaluated at an animation frame with a
// wrap mode for frames outside the keys. One template serves every key type;
// its members differ in the key and in how two keys are blended.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmQuaternion.h"
#include "Motion/motKeys.h"

// What a track does with a time outside its keys.
enum motWrapMode : i32 {
  motWRAP_CLAMP = 0,
  motWRAP_LOOP = 1,
  motWRAP_PING_PONG = 2,
  motWRAP_REVERSE_CLAMP = 3,
  motWRAP_REVERSE_LOOP = 4,
};

template <class Key, class Value>
class motKeyTrack {
 public:
  typedef Key KeyType;
  typedef Value ValueType;

  static constexpr f32 kTicksPerFrame = 160.f;

  virtual ~motKeyTrack() = default;

  // The value at a frame; a track without keys leaves out as it was.
  void Evaluate(Value& out, f32 frame) const;

  // Appends a key and widens the key time range. Keys are never sorted: a
  // file may hold them out of time order, and then every evaluation runs the
  // full search.
  void AddKey(const Key& key) {
    if (!m_keys.empty() && key.time < m_keys.back().time) m_ascending = false;
    m_keys.push_back(key);
    if (key.time > m_lastKeyTime) m_lastKeyTime = key.time;
    if (key.time < m_firstKeyTime) m_firstKeyTime = key.time;
  }
  void ReserveKeys(size_t n) { m_keys.reserve(n); }

  const std::vector<Key>& GetKeys() const { return m_keys; }
  f32 GetFirstKeyTime() const { return m_firstKeyTime; }
  f32 GetLastKeyTime() const { return m_lastKeyTime; }
  f32 GetTimeScale() const { return m_timeScale; }
  // The frames the keys cover (the largest float and its negative when there are none).
  f32 GetStartFrame() const { return m_firstKeyTime / m_timeScale; }
  f32 GetEndFrame() const { return m_lastKeyTime / m_timeScale; }
  i32 GetWrapMode() const { return m_wrapMode; }
  void SetWrapMode(i32 mode) { m_wrapMode = mode; }

  // The tick time a frame comes to under the wrap mode (before the key search).
  f32 WrapTime(f32 frame) const;

 protected:
  virtual void Interpolate(Value& out, const Key& a, const Key& b, f32 fraction) const = 0;

 private:
  std::vector<Key> m_keys;
  f32 m_firstKeyTime = FLT_MAX;
  f32 m_lastKeyTime = -FLT_MAX;
  f32 m_timeScale = kTicksPerFrame;
  i32 m_wrapMode = motWRAP_LOOP;
  // Where the last evaluation found its keys. Only trusted while the keys
  // ascend: then one pair alone holds any time, and the remembered pair or
  // its successor is what the search would find.
  mutable size_t m_lastPair = 0;
  bool m_ascending = true;
};

template <class Key, class Value>
f32 motKeyTrack<Key, Value>::WrapTime(f32 frame) const {
  const f32 first = m_firstKeyTime;
  const f32 last = m_lastKeyTime;
  f32 t = frame * m_timeScale;
  if (!(t > first)) t = first;  // a NaN frame also starts at the first key
  switch (m_wrapMode) {
    case motWRAP_CLAMP:
      return last < t ? last : t;
    case motWRAP_LOOP:
      // Looping takes the remainder by the last key time itself, not by the
      // span; a last key at 0 leaves nothing to loop over. Inside [0, last)
      // the remainder is the time itself.
      if (t >= 0.f && t < last) return t;
      return last != 0.f ? std::fmod(t, last) : 0.f;
    case motWRAP_PING_PONG: {
      const f32 span = last - first;
      if (!(span > 0.f)) return first;
      f32 u = std::fmod(t - first, 2.f * span);
      if (u > span) u = span - (u - span);
      return u + first;
    }
    case motWRAP_REVERSE_CLAMP:
      return last - (last < t ? last : t);
    case motWRAP_REVERSE_LOOP:
      if (t >= 0.f && t < last) return last - t;
      return last != 0.f ? last - std::fmod(t, last) : 0.f;
    default:
      return t;
  }
}

template <class Key, class Value>
void motKeyTrack<Key, Value>::Evaluate(Value& out, f32 frame) const {
  const size_t n = m_keys.size();
  if (n == 0) return;
  const Key* keys = m_keys.data();
  if (n == 1) {
    Interpolate(out, keys[0], keys[0], 0.f);
    return;
  }
  const f32 t = WrapTime(frame);
  // The pair searched is the one with key lo before t and t on or before key
  // hi (the first and last pairs also take the times beyond them). Playing
  // forward mostly stays in the last pair found or moves to the next one:
  // with ascending keys those two are tried before the search by halving.
  auto holds = [keys, n, t](size_t lo) { return lo + 1 < n && t > keys[lo].time && !(t > keys[lo + 1].time); };
  size_t lo = m_lastPair;
  if (!m_ascending || !holds(lo)) {
    if (m_ascending && holds(lo + 1)) {
      ++lo;
    } else {
      lo = 0;
      size_t hi = n - 1;
      while (hi - lo != 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (t > keys[mid].time) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
    }
  }
  const size_t hi = lo + 1;
  m_lastPair = lo;
  const f32 span = keys[hi].time - keys[lo].time;
  // Two keys at one time: the later one holds from that time on.
  const f32 fraction = span != 0.f ? 1.f - (keys[hi].time - t) / span : 1.f;
  Interpolate(out, keys[lo], keys[hi], fraction);
}

// Positions, scales and colours: linear per component.
class motVec3Track final : public motKeyTrack<motVec3Key, kmPnt3<f32>> {
 protected:
  void Interpolate(kmPnt3<f32>& out, const motVec3Key& a, const motVec3Key& b, f32 fraction) const override {
    out.x = a.x + (b.x - a.x) * fraction;
    out.y = a.y + (b.y - a.y) * fraction;
    out.z = a.z + (b.z - a.z) * fraction;
  }
};

// Rotations: spherical along the shorter arc.
class motQuatTrack final : public motKeyTrack<motQuatKey, kmQuaternion> {
 protected:
  void Interpolate(kmQuaternion& out, const motQuatKey& a, const motQuatKey& b, f32 fraction) const override {
    out.Slerp(a.rotation, b.rotation, fraction);
  }
};

// Scalar values: linear.
class motFloatTrack final : public motKeyTrack<motFloatKey, f32> {
 protected:
  void Interpolate(f32& out, const motFloatKey& a, const motFloatKey& b, f32 fraction) const override {
    out = a.value + (b.value - a.value) * fraction;
  }
};

// Scalar values that hold until the next key.
class motFloatStepTrack final : public motKeyTrack<motFloatKey, f32> {
 protected:
  void Interpolate(f32& out, const motFloatKey& a, const motFloatKey&, f32) const override { out = a.value; }
};
