/*
 * Checks the values that waveform controllers compute and the way a UV form passes them to its
 * channels. The tests fill wave records, build a controller from them and compare its result at
 * chosen frames with values worked out by hand. A frame divided by the period gives the cycle
 * position p, the shape gives a value between minus and plus the amplitude, the offset is added,
 * and the waves of a list are then combined in order, starting from 0. A form has to be filled and
 * given a frame before Update computes its channels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Motion/motMotionData.h"
#include "Motion/motUVXForm.h"
#include "TestSupport.h"

namespace {

// With the default period of 1 the fraction of the frame is the cycle position p. Fields not set
// here keep the record's defaults, which combine by adding.
motWaveformRecord Wave(i32 kind, f32 amplitude, f32 period = 1.f) {
  motWaveformRecord r;
  r.waveKind = kind;
  r.amplitude = amplitude;
  r.period = period;
  return r;
}

f32 Evaluate(std::initializer_list<motWaveformRecord> waves, f32 frame) {
  motWaveformList list;
  list.entries = waves;
  motWaveformController controller(list, "test");
  // No expected value is -99, so a controller that left the output unwritten would be noticed.
  f32 out = -99.f;
  controller.Evaluate(out, frame);
  return out;
}

}  // namespace

TEST(motWaveformController, SquareWaveWithDuty) {
  motWaveformRecord square = Wave(motWAVE_SQUARE, 2.f, 4.f);
  // A duty of 25 percent of 4 frames keeps the wave high for one frame: 0.9 / 4 = 0.225 is still
  // high, while 1 / 4 = 0.25 is already low.
  square.duty = 25.f;
  const f32 frames[] = {0.f, 0.9f, 1.f, 3.9f};
  const f32 plain[] = {2.f, 2.f, -2.f, -2.f};
  // The amplitude of 2 is added to both levels: 2 becomes 4 and -2 becomes 0.
  const f32 offset[] = {4.f, 4.f, 0.f, 0.f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(frames[i]);
    square.offsetMode = motOFFSET_NONE;
    EXPECT_EQ(Evaluate({square}, frames[i]), plain[i]);
    square.offsetMode = motOFFSET_ADD_AMPLITUDE;
    EXPECT_EQ(Evaluate({square}, frames[i]), offset[i]);
  }
}

TEST(motWaveformController, WaveShapes) {
  struct Case {
    const char* what;
    motWaveformRecord wave;
    f32 frame;
    f32 value;
  };
  motWaveformRecord sine = Wave(motWAVE_SINE, 3.f);
  sine.phase = 0.25f;
  motWaveformRecord inverted = Wave(motWAVE_SAWTOOTH, 2.f);
  // The plain sawtooth is -A + 2Ap, at p = 0.25 and A = 2 that is -1. Inverting gives 1, and
  // negating that gives -1 again.
  inverted.invert = 1;
  motWaveformRecord both = inverted;
  both.negate = 1;
  motWaveformRecord base = Wave(motWAVE_TRIANGLE, 1.f);
  // The triangle is at its top of 1 at p = 0.5, so the base of 10 makes 11.
  base.offsetMode = motOFFSET_ADD_BASE;
  base.baseValue = 10.f;
  motWaveformRecord minus = Wave(motWAVE_SAWTOOTH, 1.f);
  // The sawtooth passes 0 at p = 0.5, which leaves -1 once the amplitude is taken off.
  minus.offsetMode = motOFFSET_SUBTRACT_AMPLITUDE;
  const Case cases[] = {
      {"sine with a quarter phase starts at its top", sine, 0.f, 3.f},
      {"sine", Wave(motWAVE_SINE, 3.f), 0.25f, 3.f},
      {"triangle at 0", Wave(motWAVE_TRIANGLE, 2.f), 0.f, -2.f},
      {"triangle at half", Wave(motWAVE_TRIANGLE, 2.f), 0.5f, 2.f},
      {"triangle near the end", Wave(motWAVE_TRIANGLE, 2.f), 0.9999f, -2.f},
      {"sawtooth", Wave(motWAVE_SAWTOOTH, 2.f), 0.25f, -1.f},
      {"inverted sawtooth is A - 2Ap", inverted, 0.25f, 1.f},
      {"inverted and negated gives the plain sawtooth", both, 0.25f, -1.f},
      {"arch at its middle", Wave(motWAVE_ARCH, 2.f), 0.5f, 2.f},
      {"arch at its start", Wave(motWAVE_ARCH, 2.f), 0.f, -2.f},
      {"base value added", base, 0.5f, 11.f},
      {"amplitude taken off", minus, 0.5f, -1.f},
      {"period of 2 frames", Wave(motWAVE_SAWTOOTH, 1.f, 2.f), 1.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tolerance also covers the triangle at 0.9999, which is still about 0.0008 above -2.
    EXPECT_NEAR(Evaluate({c.wave}, c.frame), c.value, 1e-3f);
  }
}

TEST(motWaveformController, CombineModes) {
  const motWaveformRecord low = Wave(motWAVE_SAWTOOTH, 1.f);  // -0.5 at p = 0.25
  motWaveformRecord high = Wave(motWAVE_SAWTOOTH, 4.f);       // -2 at p = 0.25, 2 at 0.75
  // The mode belongs to the wave that joins: it says how this wave meets the result of those
  // before it.
  high.combineMode = motCOMBINE_MAXIMUM;
  EXPECT_FLOAT_EQ(Evaluate({low, high}, 0.25f), -0.5f);
  EXPECT_FLOAT_EQ(Evaluate({low, high}, 0.75f), 2.f);
  high.combineMode = motCOMBINE_MINIMUM;
  EXPECT_FLOAT_EQ(Evaluate({low, high}, 0.25f), -2.f);
  high.combineMode = motCOMBINE_MULTIPLY;
  // -0.5 * -2 = 1.
  EXPECT_FLOAT_EQ(Evaluate({low, high}, 0.25f), 1.f);
  EXPECT_FLOAT_EQ(Evaluate({low, low}, 0.25f), -1.f);  // two sums
  // A first multiplying wave meets the starting 0; an unknown mode changes nothing.
  EXPECT_EQ(Evaluate({high}, 0.75f), 0.f);
  high.combineMode = 9;
  EXPECT_FLOAT_EQ(Evaluate({low, high}, 0.25f), -0.5f);
}

// Out-of-range kinds and offsets are reported once, when the waves are made;
// the kind then gives 0 and the offset adds nothing.
TEST(motWaveformController, OutOfRangeWavesAreReportedOnceAndGoOn) {
  motWaveformRecord badKind = Wave(9, 2.f);
  badKind.offsetMode = motOFFSET_ADD_AMPLITUDE;
  motWaveformRecord badOffset = Wave(motWAVE_SAWTOOTH, 1.f);
  badOffset.offsetMode = -1;
  motWaveformList list;
  list.entries = {badKind, badOffset};
  TestSupport::LogCapture log({krLOG_ASSERT});
  motWaveformController controller(list, "Water");
  ASSERT_EQ(log.On(krLOG_ASSERT).size(), 2u);
  EXPECT_TRUE(log.HasPart(krLOG_ASSERT, "wave kind 9"));
  EXPECT_TRUE(log.HasPart(krLOG_ASSERT, "<Water>"));
  f32 out = 0.f;
  for (int i = 0; i < 10; ++i) controller.Evaluate(out, 0.25f);
  // The bad kind gives 0 plus its amplitude of 2, and the sawtooth at p = 0.25 gives -0.5 without
  // an offset.
  EXPECT_FLOAT_EQ(out, 2.f + -0.5f);
  EXPECT_EQ(log.On(krLOG_ASSERT).size(), 2u);
}

TEST(motWaveformController, PeriodOfZeroStaysAtTheCycleStart) {
  // There is no dividing by a period of 0, so p stays 0 at any frame and the sawtooth gives its
  // start value, -1.
  EXPECT_EQ(Evaluate({Wave(motWAVE_SAWTOOTH, 1.f, 0.f)}, 3.3f), -1.f);
}

TEST(motUVXForm, ChannelsWithoutWavesKeepTheirValues) {
  motUVXFormRecord record;
  record.head.name = "Water";
  motUVXForm empty;
  empty.Fill(record);
  empty.SetFrame(2.f);
  empty.Update(true);
  // Offsets and rotation of 0 and scales of 1 leave the texture coordinates as they are.
  EXPECT_EQ(empty.GetUOffset(), 0.f);
  EXPECT_EQ(empty.GetVOffset(), 0.f);
  EXPECT_EQ(empty.GetUScale(), 1.f);
  EXPECT_EQ(empty.GetVScale(), 1.f);
  EXPECT_EQ(empty.GetRotation(), 0.f);
  for (u32 i = 0; i < motUVXForm::CHANNEL_COUNT; ++i) EXPECT_EQ(empty.GetWaveform(i), nullptr);

  // A wave on V scale only.
  record.lists[motUVXForm::V_SCALE].entries = {Wave(motWAVE_SAWTOOTH, 1.f)};
  motUVXForm one;
  one.Fill(record);
  one.SetFrame(0.75f);
  one.Update(false);
  // 2 * 0.75 - 1 = 0.5, which a float holds exactly, so no tolerance is needed.
  EXPECT_EQ(one.GetVScale(), 0.5f);
  EXPECT_EQ(one.GetUScale(), 1.f);
  EXPECT_NE(one.GetWaveform(motUVXForm::V_SCALE), nullptr);
  EXPECT_STREQ(one.GetName().GetText(), "Water");
}
