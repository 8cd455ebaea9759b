// Light nodes: lights shared through the bank by file name, the influence of
// a light on a sphere, the motion controllers that animate a light, the
// world matrix of a light node, and its debug drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgTarget.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A node tree that frees itself.
struct Tree {
  sgNode* root = KR_NEW(krMEMCAT_GRAPH, sgNode);
  ~Tree() { KR_DELETE(root); }
  template <class T>
  T* Add(sgNode* parent = nullptr) {
    T* node = KR_NEW(krMEMCAT_GRAPH, T);
    node->SetParent(parent ? parent : root);
    return node;
  }
};

kmMatrix4 Translation(f32 x, f32 y, f32 z) {
  kmMatrix4 m;
  m.SetTranslationMatrix(kmPnt3<float>(x, y, z));
  return m;
}

void WriteLightFile(const std::string& path, f32 intensity) {
  lgtLightMdl light;
  light.SetIntensity(intensity);
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  light.Serialize(&stream);
  TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
}

using LightNode = kgEngineFixture;

}  // namespace

TEST_F(LightNode, LightsAreSharedByFileNameUnlessUnique) {
  ASSERT_TRUE(Start());
  lgtBank* bank = m_engine->GetLightBank();
  ASSERT_NE(bank, nullptr);
  const u32 before = bank->GetCount();
  WriteLightFile("spot.lgt", 2.5f);
  Tree tree;
  auto* a = tree.Add<sgLight>();
  auto* b = tree.Add<sgLight>();
  auto* c = tree.Add<sgLight>();
  // Each node starts with an anonymous light of its own in the bank.
  EXPECT_EQ(bank->GetCount(), before + 3);
  EXPECT_NE(a->GetLight(), b->GetLight());

  EXPECT_TRUE(a->SetLightFile(krString("spot.lgt"), false));
  EXPECT_TRUE(b->SetLightFile(krString("SPOT.LGT"), false));
  EXPECT_EQ(a->GetLight(), b->GetLight());
  EXPECT_EQ(a->GetLight(), bank->Find(krString("SPOT.LGT")));
  EXPECT_EQ(a->GetLight()->GetIntensity(), 2.5f);
  EXPECT_TRUE(c->SetLightFile(krString("spot.lgt"), true));
  EXPECT_NE(c->GetLight(), a->GetLight());
  EXPECT_EQ(c->GetLight()->GetIntensity(), 2.5f);

  // A file that does not load still gives the node a light.
  TestSupport::LogCapture log({krLOG_ASSERT});
  EXPECT_TRUE(c->SetLightFile(krString("gone.lgt"), false));
  ASSERT_TRUE(c->GetLight());
  EXPECT_EQ(c->GetLight(), bank->Find(krString("GONE.LGT")));
  EXPECT_TRUE(log.HasPart(krLOG_ASSERT, "GONE.LGT"));
}

// Distance, cone and luminance factors, each against its worked value.
TEST(sgLightInfluence, FactorsOfTheWorkedCases) {
  Tree tree;
  auto* node = tree.Add<sgLight>();
  lgtLight& light = *node->GetLight();

  // A white point light with attenuation, range 100, at the origin.
  light.SetAttenuation(true);
  light.SetRange(100.f);
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(60.f, 0.f, 0.f), 10.f)), 0.5f);
  node->SetInfluenceBias(0.25f);
  EXPECT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(200.f, 0.f, 0.f), 10.f)), 0.25f);
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(0.f, 0.f, 0.f), 10.f)), 1.25f);
  node->SetInfluenceBias(0.f);

  // Luminance: the largest of the three colours' weighted sums, times the intensity.
  light.SetAttenuation(false);
  light.SetIntensity(2.f);
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(500.f, 0.f, 0.f), 1.f)), 2.f);
  light.SetIntensity(1.f);
  light.SetDiffuse({1.f, 0.f, 0.f, 1.f});
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(500.f, 0.f, 0.f), 1.f)), 0.5f);
  light.SetDiffuse({1.f, 1.f, 1.f, 1.f});

  // A spot aimed along +x, cones of 20 and 40 degrees (in degrees, as stored).
  light.SetType(lgtKIND_SPOT);
  light.SetCones(20.f, 40.f);
  auto* target = tree.Add<sgTarget>();
  target->SetLocalPosition(kmPnt3<float>(10.f, 0.f, 0.f));
  node->SetTargetNode(target);
  const struct {
    kmPnt3<float> centre;
    f32 factor;
  } spots[] = {
      {{500.f, 0.f, 0.f}, 1.f},                                    // on the axis
      {{500.f, 500.f * std::tan(5.f * 0.017453292f), 0.f}, 1.f},   // inside the inner cone
      {{500.f, 500.f * std::tan(30.f * 0.017453292f), 0.f}, 0.f},  // outside the outer cone
      {{-500.f, 0.f, 0.f}, 0.f},                                   // behind
  };
  for (const auto& s : spots) {
    EXPECT_NEAR(node->ComputeInfluence(kmSphere(s.centre, 1.f)), s.factor, 1e-5f) << s.centre.y;
  }
  // Between the cones the factor falls with the cosine.
  const f32 angle = 15.f * 0.017453292f;
  const f32 cosInner = std::cos(10.f * 0.017453292f), cosOuter = std::cos(20.f * 0.017453292f);
  const f32 expected = 1.f - (cosInner - std::cos(angle)) / (cosInner - cosOuter);
  EXPECT_NEAR(node->ComputeInfluence(kmSphere(kmPnt3<float>(500.f, 500.f * std::tan(angle), 0.f), 1.f)), expected,
              1e-4f);
  // The light inside the sphere: no cone.
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(-1.f, 0.f, 0.f), 5.f)), 1.f);

  // The node wrote its place into the light.
  node->SetLocalPosition(kmPnt3<float>(0.f, 3.f, 0.f));
  node->ComputeInfluence(kmSphere(kmPnt3<float>(), 1.f));
  EXPECT_EQ(light.GetPosition(), kmPnt3<float>(0.f, 3.f, 0.f));
  EXPECT_EQ(light.GetTargetPosition(), kmPnt3<float>(10.f, 0.f, 0.f));

  // A directional light takes the local direction through the world rotation.
  node->SetTargetNode(nullptr);
  light.SetType(lgtKIND_DIRECTIONAL);
  kmMatrix4 turn;
  turn.SetRotationY(3.1415927f / 2.f);
  node->SetLocalMatrix(turn);
  node->ComputeInfluence(kmSphere(kmPnt3<float>(), 1.f));
  kmPnt3<float> direction;
  light.GetDirection(&direction);
  const kmPnt3<float> z(turn[8], turn[9], turn[10]);  // the local z axis in the world
  EXPECT_NEAR(direction.x, z.x, 1e-5f);
  EXPECT_NEAR(direction.z, z.z, 1e-5f);

  TestSupport::LogCapture log({krLOG_ASSERT});
  light.SetType(5);
  EXPECT_FLOAT_EQ(node->ComputeInfluence(kmSphere(kmPnt3<float>(), 1.f)), 1.f);
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "unknwon light type"));
}

// A light node recomputes its world matrix only when it is dirty itself.
TEST(sgLightInfluence, ALightNotDirtyItselfKeepsItsPlace) {
  Tree tree;
  auto* parent = tree.Add<sgNode>();
  auto* node = tree.Add<sgLight>(parent);
  parent->SetLocalMatrix(Translation(5.f, 0.f, 0.f));  // both dirty
  node->SetWorldMatrix(Translation(1.f, 2.f, 3.f), false);
  EXPECT_TRUE(parent->IsDirty());
  node->ComputeInfluence(kmSphere(kmPnt3<float>(), 1.f));
  EXPECT_EQ(node->GetLight()->GetPosition(), kmPnt3<float>(1.f, 2.f, 3.f));
  node->Invalidate();
  node->ComputeInfluence(kmSphere(kmPnt3<float>(), 1.f));
  EXPECT_EQ(node->GetLight()->GetPosition(), kmPnt3<float>(5.f, 0.f, 0.f));
}

TEST(sgLightTracks, LightRollAndTransformControllers) {
  Tree tree;
  auto* node = tree.Add<sgLight>();
  auto light = std::make_shared<motLightController>();
  light->GetTrack(0).AddKey({0.f, 80.f});
  light->GetTrack(1).AddKey({0.f, 12.f});
  light->GetTrack(2).AddKey({0.f, 24.f});
  light->GetColourTrack().AddKey({0.f, 0.25f, 0.5f, 0.75f});
  auto roll = std::make_shared<motFloatController>(motKIND_FLOAT_A);
  roll->GetTrack().AddKey({0.f, 1.5f});
  auto fov = std::make_shared<motFloatController>(motKIND_FLOAT_B);
  auto transform = std::make_shared<motTransformController>();
  transform->GetPositionTrack().AddKey({0.f, 4.f, 5.f, 6.f});
  for (motControllerPtr c :
       {motControllerPtr(light), motControllerPtr(roll), motControllerPtr(fov), motControllerPtr(transform)}) {
    c->Update(false);
    node->SetTrack(c);
  }
  EXPECT_EQ(node->GetLightTrack(), light);
  EXPECT_EQ(node->GetRollTrack(), roll);
  EXPECT_EQ(node->GetTrack(), transform);
  EXPECT_EQ(fov.use_count(), 1);  // kind 2 means nothing to a light

  node->GetLight()->SetChanged(false);
  node->ApplyTrack();
  const lgtLight& l = *node->GetLight();
  EXPECT_TRUE(l.IsChanged());
  EXPECT_EQ(l.GetRange(), 80.f);
  EXPECT_EQ(l.GetInnerCone(), 12.f);
  EXPECT_EQ(l.GetOuterCone(), 24.f);
  EXPECT_EQ(l.GetDiffuse().g, 0.5f);
  EXPECT_EQ(l.GetSpecular().b, 0.75f);
  EXPECT_EQ(l.GetSpecular().a, 1.f);
  EXPECT_EQ(l.GetRoll(), 1.5f);
  kmPnt3<float> p;
  node->GetLocalPosition(&p);
  EXPECT_EQ(p, kmPnt3<float>(4.f, 5.f, 6.f));

  node->ReleaseTrack();
  EXPECT_FALSE(node->GetLightTrack());
  EXPECT_FALSE(node->GetRollTrack());
  EXPECT_FALSE(node->GetTrack());
  EXPECT_EQ(light.use_count(), 1);
}

TEST_F(LightNode, DebugDrawingInPhaseOneWithTheLightFlag) {
  ASSERT_TRUE(Start());
  m_engine->BeginFrame();
  kgImmediateDraw* draw = m_engine->GetImmediateDraw();
  ASSERT_NE(draw, nullptr);
  Tree tree;
  auto* node = tree.Add<sgLight>();
  auto* target = tree.Add<sgTarget>();
  target->SetLocalPosition(kmPnt3<float>(0.f, 0.f, 50.f));
  sgDebugDrawContext context;
  const u32 draws = Device()->DrawCallCount();
  node->DrawDebug(context);  // the flag is off
  context.m_drawLights = true;
  context.m_phase = sgPHASE_ALPHA;
  node->DrawDebug(context);
  EXPECT_EQ(Device()->DrawCallCount(), draws);
  context.m_phase = sgPHASE_OPAQUE;
  node->SetTargetNode(target);
  const i32 lines = draw->GetLineUsed();
  node->DrawDebug(context);
  EXPECT_EQ(Device()->DrawCallCount(), draws + 3);  // two spheres and the line
  EXPECT_EQ(draw->GetLineUsed(), lines + 2);
  node->SetTargetNode(nullptr);
  node->GetLight()->SetRange(30.f);
  node->DrawDebug(context);
  EXPECT_EQ(Device()->DrawCallCount(), draws + 5);  // the light and its range
  node->GetLight()->SetRange(lgtLightMdl::kUnlimitedRange);
  node->DrawDebug(context);
  EXPECT_EQ(Device()->DrawCallCount(), draws + 6);
}
