#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Math/kmMatrix4.h"
#include "Motion/motController.h"
#include "Motion/motMotionData.h"
#include "Motion/motUVXForm.h"
#include "TestSupport.h"
#include "motFileImage.h"

namespace {

motMotionData LoadSample() {
  const std::string bytes = motTest::FileImage().Bytes();
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  motMotionData data;
  EXPECT_TRUE(data.Serialize(stream));
  return data;
}

template <class C>
void Evaluate(C& controller, f32 frame) {
  controller.SetFrame(frame);
  controller.Update(true);
}

// A transform controller with two position and scale keys (frames 0 and 1)
// and one rotation, clamped at its last key.
std::shared_ptr<motTransformController> Transform(kmPnt3<f32> from, kmPnt3<f32> to, kmQuaternion rotation = {}) {
  auto c = std::make_shared<motTransformController>();
  c->GetPositionTrack().AddKey({0.f, from.x, from.y, from.z});
  c->GetPositionTrack().AddKey({160.f, to.x, to.y, to.z});
  c->GetScaleTrack().AddKey({0.f, from.x, from.y, from.z});
  c->GetScaleTrack().AddKey({160.f, to.x, to.y, to.z});
  c->GetRotationTrack().AddKey({0.f, rotation});
  c->SetWrapMode(motWRAP_CLAMP);
  return c;
}

}  // namespace

// The sample motion's records fill every kind, and each evaluates its keys.
TEST(motController, EveryKindFillsFromItsRecordAndEvaluates) {
  const motMotionData data = LoadSample();

  motTransformController transform;
  transform.Fill(data.transforms[0], data);
  EXPECT_STREQ(transform.GetName().GetText(), "Bone01");
  EXPECT_EQ(transform.GetKind(), motKIND_TRANSFORM);
  EXPECT_EQ(transform.GetStartFrame(), 0.f);
  EXPECT_EQ(transform.GetEndFrame(), 1.f);
  Evaluate(transform, 0.5f);
  EXPECT_FLOAT_EQ(transform.GetPosition().x, 5.f);  // keys 1 and 2 of the pool
  EXPECT_FLOAT_EQ(transform.GetPosition().z, 15.f);
  EXPECT_FLOAT_EQ(transform.GetScale().y, 2.f);
  EXPECT_NEAR(transform.GetRotation().z, std::sin(3.1415927f / 8.f), 1e-5f);
  EXPECT_NEAR(transform.GetRotation().w, std::cos(3.1415927f / 8.f), 1e-5f);

  motFloatController floatA(motKIND_FLOAT_A), floatB(motKIND_FLOAT_B);
  floatA.Fill(data.floatTracksA[0]);
  floatB.Fill(data.floatTracksB[0]);
  Evaluate(floatA, 1.f);
  Evaluate(floatB, 1.f);
  EXPECT_FLOAT_EQ(floatA.GetValue(), 2.5f);
  EXPECT_EQ(floatB.GetValue(), 45.f);
  EXPECT_EQ(floatB.GetKind(), motKIND_FLOAT_B);
  EXPECT_EQ(floatA.GetEndFrame(), 2.f);

  motLightController light;
  light.Fill(data.lights[0]);
  Evaluate(light, 0.5f);
  EXPECT_EQ(light.GetValue(0), 100.f);
  EXPECT_EQ(light.GetValue(1), 0.f);  // no keys: the output stays
  EXPECT_FLOAT_EQ(light.GetValue(2), 0.75f);
  EXPECT_EQ(light.GetColour().y, 0.5f);
  EXPECT_EQ(light.GetEndFrame(), 1.f);

  motChannelController channels;
  channels.Fill(data.channels[0]);
  ASSERT_EQ(channels.GetChannelCount(), 2u);
  Evaluate(channels, 0.5f);
  EXPECT_FLOAT_EQ(channels.GetChannelValue(0), 50.f);
  EXPECT_EQ(channels.GetChannelValue(1), 0.f);

  motUVXForm uv;
  uv.Fill(data.uvTransforms[0]);
  EXPECT_STREQ(uv.GetTextureName().GetText(), "WaterTex");
  EXPECT_TRUE(uv.IsUVTransform());
  EXPECT_FALSE(transform.IsUVTransform());
  Evaluate(uv, 0.f);
  EXPECT_EQ(uv.GetUOffset(), 4.f);  // square, amplitude 2, offset by A
  Evaluate(uv, 1.f);
  EXPECT_EQ(uv.GetUOffset(), 0.f);
  EXPECT_EQ(uv.GetVOffset(), 0.f);
  EXPECT_EQ(uv.GetUScale(), 1.f);

  motVisibilityController visibility;
  visibility.Fill(data.floatTracksC[0]);
  EXPECT_EQ(visibility.GetKind(), motKIND_VISIBILITY);
  Evaluate(visibility, 0.99f);
  EXPECT_EQ(visibility.GetValue(), 1.f);

  motMovieController movie;
  movie.Fill(data.movies[0]);
  EXPECT_STREQ(movie.GetTextureName().GetText(), "intro.bik");
  EXPECT_STREQ(movie.GetName().GetText(), "Screen");
  EXPECT_EQ(movie.GetEndFrame(), 2.f);
}

// Frame count 4 at 2 movie frames per motion frame: the index follows the
// motion's frame and starts again after two frames.
TEST(motController, MovieFrameIndexLoops) {
  motMovieRecord record;
  record.frameCount = 4;
  record.rate = 2.f;
  motMovieController movie;
  movie.Fill(record);
  const i32 expected[] = {0, 0, 1, 1, 2, 2, 3, 3, 0};
  for (int i = 0; i < 9; ++i) {
    Evaluate(movie, 0.25f * static_cast<f32>(i));
    EXPECT_EQ(movie.GetFrameIndex(), expected[i]) << i;
  }
  // No rate, or no frames: no finite frame, the first one is shown.
  for (auto [frames, rate] : {std::pair{4u, 0.f}, std::pair{0u, 0.f}, std::pair{0u, 2.f}}) {
    motMovieRecord bad;
    bad.frameCount = frames;
    bad.rate = rate;
    motMovieController m;
    m.Fill(bad);
    Evaluate(m, 0.7f);
    EXPECT_EQ(m.GetFrameIndex(), 0);
  }
}

TEST(motController, BlendWeights) {
  auto own = Transform({0, 0, 0}, {0, 0, 0});
  auto first = Transform({4, 4, 4}, {8, 8, 8});
  auto second = Transform({8, 8, 8}, {16, 16, 16});

  // Weight 0 keeps the own values, 1 takes the source's at the source's frame.
  own->AddBlendSource(first, 1.f, 0.f);
  Evaluate(*own, 0.f);
  EXPECT_EQ(own->GetPosition().x, 0.f);
  own->ClearBlends();
  own->AddBlendSource(first, 1.f, 1.f);
  Evaluate(*own, 0.f);
  EXPECT_EQ(own->GetPosition().x, 8.f);
  EXPECT_EQ(own->GetScale().z, 8.f);

  // Two sources of weight 0.5: 0.25 own, 0.25 the first, 0.5 the second.
  own->ClearBlends();
  own->AddBlendSource(first, 0.f, 0.5f);
  own->AddBlendSource(second, 0.f, 0.5f);
  Evaluate(*own, 0.f);
  EXPECT_FLOAT_EQ(own->GetPosition().x, 0.25f * 0.f + 0.25f * 4.f + 0.5f * 8.f);
  EXPECT_FLOAT_EQ(own->GetScale().y, 5.f);

  // Without the blend pass the sources keep their last outputs.
  first->SetFrame(1.f);
  first->Update(false);  // first now at 8
  own->SetFrame(0.f);
  own->Update(false);
  EXPECT_FLOAT_EQ(own->GetPosition().x, 0.25f * 8.f + 0.5f * 8.f);
  EXPECT_EQ(own->GetBlends().size(), 2u);
  own->ClearBlends();
  EXPECT_TRUE(own->GetBlends().empty());
}

TEST(motController, RotationsBlendAlongTheShorterArc) {
  const f32 h = std::sqrt(0.5f);
  auto own = Transform({0, 0, 0}, {0, 0, 0});
  auto source = Transform({0, 0, 0}, {0, 0, 0}, kmQuaternion(0.f, 0.f, -h, -h));
  own->AddBlendSource(source, 0.f, 0.5f);
  Evaluate(*own, 0.f);
  EXPECT_NEAR(own->GetRotation().z, std::sin(3.1415927f / 8.f), 1e-5f);
  EXPECT_NEAR(own->GetRotation().w, std::cos(3.1415927f / 8.f), 1e-5f);
  own->ClearBlends();
  own->AddBlendSource(source, 0.f, 1.f);
  Evaluate(*own, 0.f);
  EXPECT_NEAR(std::fabs(own->GetRotation().z), h, 1e-5f);
  EXPECT_NEAR(std::fabs(own->GetRotation().w), h, 1e-5f);
}

TEST(motController, BlendSourcesOfAnotherKindAreRefused) {
  auto own = Transform({0, 0, 0}, {1, 1, 1});
  TestSupport::LogCapture log({krLOG_WARNING});
  EXPECT_FALSE(own->AddBlendSource(std::make_shared<motFloatController>(motKIND_FLOAT_A), 0.f, 1.f));
  EXPECT_FALSE(own->AddBlendSource(nullptr, 0.f, 1.f));
  EXPECT_TRUE(own->GetBlends().empty());
  EXPECT_EQ(log.On(krLOG_WARNING).size(), 2u);
  // A float controller of kind 1 does not take one of kind 2.
  motFloatController a(motKIND_FLOAT_A);
  EXPECT_FALSE(a.AddBlendSource(std::make_shared<motFloatController>(motKIND_FLOAT_B), 0.f, 1.f));
  EXPECT_TRUE(a.AddBlendSource(std::make_shared<motFloatController>(motKIND_FLOAT_A), 0.f, 1.f));
  // A float controller never claims another class's kind.
  EXPECT_EQ(motFloatController(motKIND_TRANSFORM).GetKind(), motKIND_FLOAT_A);
}

// Only the transform controller takes a wrap mode; the others keep looping.
TEST(motController, OnlyTransformsTakeTheWrapMode) {
  auto transform = Transform({0, 0, 0}, {10, 10, 10});
  transform->SetWrapMode(motWRAP_LOOP);
  motFloatTrackRecord record;
  record.keys = {{0.f, 0.f}, {160.f, 10.f}};
  motFloatController value(motKIND_FLOAT_A);
  value.Fill(record);
  motController* all[] = {transform.get(), &value};
  for (motController* c : all) c->SetWrapMode(motWRAP_CLAMP);
  Evaluate(*transform, 1.5f);
  Evaluate(value, 1.5f);
  EXPECT_EQ(transform->GetPosition().x, 10.f);  // clamped at the last key
  EXPECT_FLOAT_EQ(value.GetValue(), 5.f);       // t = 240 loops to 80
}

TEST(motController, ControllersWithoutKeysCoverNothing) {
  motTransformController transform;
  motChannelController channels;
  motLightController light;
  for (motController* c : std::initializer_list<motController*>{&transform, &channels, &light}) {
    EXPECT_EQ(c->GetStartFrame(), FLT_MAX / 160.f);
    EXPECT_EQ(c->GetEndFrame(), -FLT_MAX / 160.f);
  }
  motUVXForm uv;
  EXPECT_EQ(uv.GetStartFrame(), 0.f);
  EXPECT_EQ(uv.GetEndFrame(), 0.f);
  // Outputs of empty tracks stay where they were.
  Evaluate(transform, 3.f);
  EXPECT_EQ(transform.GetScale().x, 1.f);
  EXPECT_EQ(transform.GetRotation().w, 1.f);
}

// Key ranges are cut to their pool, so data built in memory cannot read past one.
TEST(motController, TransformKeyRangesStayInsideThePools) {
  motMotionData data = LoadSample();
  data.transforms[0].positionFirst = 2;
  data.transforms[0].positionCount = 50;
  data.transforms[0].rotationFirst = 0xFFFFFFF0u;
  data.transforms[0].rotationCount = 0x20;
  motTransformController transform;
  transform.Fill(data.transforms[0], data);
  EXPECT_EQ(transform.GetPositionTrack().GetKeys().size(), 1u);
  EXPECT_TRUE(transform.GetRotationTrack().GetKeys().empty());
}

// Scale first, then the rotation, then the position.
TEST(motController, LocalMatrix) {
  const f32 h = std::sqrt(0.5f);
  motTransformController c;
  c.GetPositionTrack().AddKey({0.f, 1.f, 2.f, 3.f});
  c.GetScaleTrack().AddKey({0.f, 2.f, 2.f, 2.f});
  c.GetRotationTrack().AddKey({0.f, kmQuaternion(0.f, 0.f, h, h)});  // a quarter turn about Z
  Evaluate(c, 0.f);
  kmMatrix4 m;
  c.BuildLocalMatrix(m);
  // The X axis becomes Y, twice as long; the translation row holds the position.
  EXPECT_NEAR(m[0], 0.f, 1e-6f);
  EXPECT_NEAR(m[1], 2.f, 1e-6f);
  EXPECT_NEAR(m[10], 2.f, 1e-6f);
  EXPECT_EQ(m[12], 1.f);
  EXPECT_EQ(m[13], 2.f);
  EXPECT_EQ(m[14], 3.f);
  EXPECT_EQ(m[15], 1.f);
}
