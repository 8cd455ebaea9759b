#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Motion/motKeyTrack.h"

namespace {

// Keys at frames 0, 1, 2 (times 0, 160, 320) with values 10, 20, 40.
motFloatTrack ThreeKeys(i32 mode) {
  motFloatTrack track;
  track.AddKey({0.f, 10.f});
  track.AddKey({160.f, 20.f});
  track.AddKey({320.f, 40.f});
  track.SetWrapMode(mode);
  return track;
}

f32 At(const motFloatTrack& track, f32 frame) {
  f32 out = -1.f;
  track.Evaluate(out, frame);
  return out;
}

}  // namespace

TEST(motKeyTrack, WrapModes) {
  struct Case {
    i32 mode;
    f32 frame;
    f32 value;
  };
  const Case cases[] = {
      // Clamp: between keys, past the last, before the first.
      {motWRAP_CLAMP, 0.5f, 15.f},
      {motWRAP_CLAMP, 5.f, 40.f},
      {motWRAP_CLAMP, -3.f, 10.f},
      // Loop: t = 400 wraps to 80, halfway between the first two keys.
      {motWRAP_LOOP, 2.5f, 15.f},
      {motWRAP_LOOP, 2.f, 10.f},
      // Ping-pong: t = 480 comes back to 160; t = 560 to 80.
      {motWRAP_PING_PONG, 3.f, 20.f},
      {motWRAP_PING_PONG, 3.5f, 15.f},
      {motWRAP_PING_PONG, 4.5f, 15.f},
      // Reverse clamp: frame 0 gives the last key, frame 2 the first.
      {motWRAP_REVERSE_CLAMP, 0.f, 40.f},
      {motWRAP_REVERSE_CLAMP, 2.f, 10.f},
      {motWRAP_REVERSE_CLAMP, 9.f, 10.f},
      // Reverse loop: t = 400 gives 320 - 80 = 240.
      {motWRAP_REVERSE_LOOP, 2.5f, 30.f},
      // No mode: the time as it is, extrapolated past the last key.
      {7, 3.f, 60.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " frame " << c.frame);
    EXPECT_FLOAT_EQ(At(ThreeKeys(c.mode), c.frame), c.value);
  }
}

TEST(motKeyTrack, KeysAndTheRangeTheyCover) {
  const motFloatTrack track = ThreeKeys(motWRAP_CLAMP);
  // On a key's time: that key's value.
  EXPECT_EQ(At(track, 0.f), 10.f);
  EXPECT_EQ(At(track, 1.f), 20.f);
  EXPECT_EQ(At(track, 2.f), 40.f);
  EXPECT_EQ(track.GetStartFrame(), 0.f);
  EXPECT_EQ(track.GetEndFrame(), 2.f);

  // An empty track leaves the output alone and covers nothing.
  motFloatTrack empty;
  f32 out = 123.f;
  empty.Evaluate(out, 1.f);
  EXPECT_EQ(out, 123.f);
  EXPECT_EQ(empty.GetFirstKeyTime(), FLT_MAX);
  EXPECT_EQ(empty.GetLastKeyTime(), -FLT_MAX);
  EXPECT_EQ(empty.GetWrapMode(), motWRAP_LOOP);
  EXPECT_EQ(empty.GetTimeScale(), 160.f);

  // One key: its value at every frame and in every mode.
  for (i32 mode = 0; mode < 6; ++mode) {
    motFloatTrack one;
    one.AddKey({320.f, 5.f});
    one.SetWrapMode(mode);
    EXPECT_EQ(At(one, -1.f), 5.f);
    EXPECT_EQ(At(one, 7.f), 5.f);
  }
}

// A track whose keys give nothing to divide by still answers a key's value.
TEST(motKeyTrack, DegenerateRangesGiveKeyValues) {
  motFloatTrack sameTime;  // two keys at one time: the later one holds
  sameTime.AddKey({160.f, 1.f});
  sameTime.AddKey({160.f, 2.f});
  sameTime.SetWrapMode(motWRAP_CLAMP);
  EXPECT_EQ(At(sameTime, 1.f), 2.f);
  EXPECT_EQ(At(sameTime, 0.f), 2.f);

  for (i32 mode : {motWRAP_LOOP, motWRAP_REVERSE_LOOP, motWRAP_PING_PONG}) {
    motFloatTrack atZero;  // the last key at 0: loops have no length
    atZero.AddKey({-160.f, 1.f});
    atZero.AddKey({0.f, 3.f});
    atZero.SetWrapMode(mode);
    const f32 v = At(atZero, 4.f);
    EXPECT_FALSE(std::isnan(v)) << mode;
  }
  motFloatTrack flat;  // ping-pong over keys of one time
  flat.AddKey({160.f, 1.f});
  flat.AddKey({160.f, 2.f});
  flat.SetWrapMode(motWRAP_PING_PONG);
  EXPECT_FALSE(std::isnan(At(flat, 3.f)));
}

TEST(motKeyTrack, StepTrackHoldsTheEarlierKey) {
  motFloatStepTrack track;
  track.AddKey({0.f, 1.f});
  track.AddKey({160.f, 0.f});
  track.AddKey({320.f, 1.f});
  track.SetWrapMode(motWRAP_CLAMP);
  f32 out = -1.f;
  track.Evaluate(out, 0.5f);
  EXPECT_EQ(out, 1.f);
  track.Evaluate(out, 1.f);  // exactly on the second key: still the first
  EXPECT_EQ(out, 1.f);
  track.Evaluate(out, 1.01f);
  EXPECT_EQ(out, 0.f);
}

TEST(motKeyTrack, VectorsAreLinearPerComponent) {
  motVec3Track track;
  track.AddKey({0.f, 0.f, 10.f, -2.f});
  track.AddKey({160.f, 4.f, 20.f, 2.f});
  kmPnt3<f32> out;
  track.Evaluate(out, 0.25f);
  EXPECT_FLOAT_EQ(out.x, 1.f);
  EXPECT_FLOAT_EQ(out.y, 12.5f);
  EXPECT_FLOAT_EQ(out.z, -1.f);
}

// Keys q and -q are the same rotation: the track stays on q; and between two
// rotations it takes the shorter arc whatever the sign of the second key.
TEST(motKeyTrack, RotationsTakeTheShorterArc) {
  const f32 h = std::sqrt(0.5f);
  motQuatTrack same;
  same.AddKey({0.f, kmQuaternion(0.f, h, 0.f, h)});
  same.AddKey({160.f, kmQuaternion(0.f, -h, 0.f, -h)});
  for (f32 frame : {0.f, 0.25f, 0.5f, 0.9f}) {
    kmQuaternion q;
    same.Evaluate(q, frame);
    EXPECT_NEAR(q.y, h, 1e-5f);
    EXPECT_NEAR(q.w, h, 1e-5f);
  }

  // From identity to a quarter turn about Z written negated: the halfway
  // point is an eighth turn, not the long way round.
  motQuatTrack flip;
  flip.AddKey({0.f, kmQuaternion(0.f, 0.f, 0.f, 1.f)});
  flip.AddKey({160.f, kmQuaternion(0.f, 0.f, -h, -h)});
  kmQuaternion mid;
  flip.Evaluate(mid, 0.5f);
  const f32 s = std::sin(3.1415927f / 8.f), c = std::cos(3.1415927f / 8.f);
  EXPECT_NEAR(mid.z, s, 1e-5f);
  EXPECT_NEAR(mid.w, c, 1e-5f);
}

// A track remembers where its last evaluation found its keys; whatever order
// the frames come in, it answers what a fresh track answers.
TEST(motKeyTrack, RememberedKeysGiveWhatAFreshSearchGives) {
  motFloatTrack track;
  f32 time = 0.f;
  for (int k = 0; k < 40; ++k) {
    track.AddKey({time, static_cast<f32>(k * k % 17)});
    time += static_cast<f32>(1 + (k * 7) % 5) * 40.f;  // irregular steps
  }
  track.AddKey({time, 3.f});  // two keys at one time
  track.AddKey({time, 5.f});
  track.SetWrapMode(motWRAP_CLAMP);
  u32 seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 214013u + 2531011u;
    // Mostly small steps forward, sometimes a jump anywhere.
    const f32 frame =
        (i % 7 == 0) ? static_cast<f32>(seed >> 16 & 0x3FF) * 0.05f - 2.f : static_cast<f32>(i % 400) * 0.11f;
    motFloatTrack fresh;
    for (const motFloatKey& k : track.GetKeys()) fresh.AddKey(k);
    fresh.SetWrapMode(motWRAP_CLAMP);
    f32 a = 0.f, b = 0.f;
    track.Evaluate(a, frame);
    fresh.Evaluate(b, frame);
    ASSERT_EQ(a, b) << "frame " << frame;
  }
}

// Keys out of time order: several pairs may hold a time, and only the
// search by halving says which. A remembered pair must not change the answer.
TEST(motKeyTrack, KeysOutOfOrderDoNotDependOnTheFrameBefore) {
  motFloatTrack track;
  const f32 times[] = {0.f, 320.f, 160.f, 480.f, 240.f, 640.f};
  for (int k = 0; k < 6; ++k) track.AddKey({times[k], static_cast<f32>(10 * k)});
  track.SetWrapMode(motWRAP_CLAMP);
  const f32 frames[] = {0.5f, 1.25f, 1.75f, 2.5f, 3.25f, 3.9f};
  for (f32 before : frames) {
    for (f32 frame : frames) {
      motFloatTrack fresh;
      for (const motFloatKey& k : track.GetKeys()) fresh.AddKey(k);
      fresh.SetWrapMode(motWRAP_CLAMP);
      f32 warm = 0.f, cold = 0.f, ignored = 0.f;
      track.Evaluate(ignored, before);
      track.Evaluate(warm, frame);
      fresh.Evaluate(cold, frame);
      ASSERT_EQ(warm, cold) << "frame " << frame << " after frame " << before;
    }
  }
}
