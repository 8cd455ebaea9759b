// Actors made for the scene view and the script functions from the staged
// sample scene: the whole scene under one actor with its motion queued
// (looping for the view), the time applied to the named node, the motion
// kept for the scripts, and a missing motion or scene leaving a still actor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/motActorMotionBank.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgActorLoader.h"
#include "SceneObject/sgLight.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

constexpr f32 kTicks = motFloatTrack::kTicksPerFrame;
constexpr const char* kVillage = WENDREL_SAMPLE_DATA "/Mesh/village.sg";

class ActorLoader : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    // The sample's marker slides from (0, 0, 0) to (6, 0, 0) over 30 frames.
    motMotionData data;
    motTransformRecord marker;
    marker.head.name = "Marker";
    marker.positionCount = 2;
    marker.rotationCount = 1;
    marker.scaleCount = 1;
    data.transforms = {marker};
    data.positionKeys = {{0.f, 0.f, 0.f, 0.f}, {30 * kTicks, 6.f, 0.f, 0.f}};
    data.rotationKeys = {{0.f, kmQuaternion()}};
    data.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    ASSERT_TRUE(data.Serialize(out));
    TestSupport::WriteFile("Anims/slide.anim",
                           std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  }
  void TearDown() override {
    KR_DELETE(m_graph);
    kgEngineFixture::TearDown();
  }
  f32 MarkerX(sgActor* actor) {
    sgNode* marker = actor->FindIndexedNode(krString("Marker"));
    if (!marker) return -1.f;
    kmPnt3<float> p;
    marker->GetLocalPosition(&p);
    return p.x;
  }

  sgActionCtrl m_actions{45};
  sgGraphEngine* m_graph = KR_NEW(krMEMCAT_GRAPH, sgGraphEngine, &m_actions);
  std::vector<std::shared_ptr<void>> m_kept;
};

TEST_F(ActorLoader, TheViewPlaysTheSampleSceneAndLoops) {
  sgNode* node = sgActorLoader::BuildViewActor(m_graph, krString(kVillage), krString("anims/SLIDE.anim"), true);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetTypeId(), sgTYPE_ACTOR);
  auto* actor = static_cast<sgActor*>(node);
  EXPECT_EQ(actor->GetParent(), m_graph->GetRoot());
  ASSERT_NE(actor->FindIndexedNode(krString("Sun")), nullptr);
  ASSERT_NE(actor->FindIndexedNode(krString("Eye")), nullptr);
  // The view gives every light a light object of its own.
  auto* sun = static_cast<sgLight*>(actor->FindIndexedNode(krString("Sun")));
  sgGraphEngine other(&m_actions);
  sgNode* shared = sgActorLoader::BuildScriptActor(&other, krString(kVillage), krString(""), m_kept);
  ASSERT_NE(shared, nullptr);
  auto* otherSun = static_cast<sgLight*>(static_cast<sgActor*>(shared)->FindIndexedNode(krString("Sun")));
  ASSERT_NE(otherSun, nullptr);
  EXPECT_NE(sun->GetLight(), otherSun->GetLight());
  EXPECT_TRUE(m_kept.empty()) << "a missing motion is not kept";

  // Half way (frame 15 = 500 ms) the marker is at 3; a loop later again.
  sgActorLoader::SetActorTime(actor, 500.f);
  EXPECT_NEAR(MarkerX(actor), 3.f, 1e-3f);
  sgActorLoader::SetActorTime(actor, 1500.f);
  EXPECT_NEAR(MarkerX(actor), 3.f, 1e-3f) << "the view's motion loops";
  sgActorLoader::SetActorTime(m_graph->GetRoot(), 500.f);  // not an actor: ignored
}

TEST_F(ActorLoader, TheScriptsActorHoldsItsLastPoseAndKeepsTheMotion) {
  sgNode* node = sgActorLoader::BuildScriptActor(m_graph, krString(kVillage), krString("Anims/slide.anim"), m_kept);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(m_kept.size(), 1u);
  auto* actor = static_cast<sgActor*>(node);
  sgActorLoader::SetActorTime(actor, 1500.f);
  EXPECT_EQ(actor->GetBoundMotion().get(), m_kept[0].get());
  EXPECT_NEAR(MarkerX(actor), 6.f, 1e-3f) << "played once, it holds the last pose";

  // A scene that is not there still gives an (empty) actor, never a crash.
  sgNode* none = sgActorLoader::BuildScriptActor(m_graph, krString("Nowhere/none.sg"), krString("none.anim"), m_kept);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetChildCount(), 0u);
  EXPECT_EQ(m_kept.size(), 1u) << "a motion file that is not there is not kept";
  EXPECT_EQ(sgActorLoader::BuildScriptActor(nullptr, krString(kVillage), krString(""), m_kept), nullptr);
}

TEST_F(ActorLoader, TheEngineBankSharesEachMotionFileOnce) {
  motActorMotionBank* bank = m_engine->GetActorBank();
  ASSERT_NE(bank, nullptr);
  const motActorMotionPtr first = sgActorLoader::LoadMotion(krString("Anims/slide.anim"));
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->GetControllerCount(), 0u);
  // Another folder spelling and case of the same file name: the same motion.
  EXPECT_EQ(sgActorLoader::LoadMotion(krString("anims/SLIDE.ANIM")), first);
  EXPECT_EQ(bank->Find(krString("SLIDE.ANIM")), first);

  // A missing file is read once: its trackless motion answers later calls.
  const motActorMotionPtr missing = sgActorLoader::LoadMotion(krString("nowhere/gone.anim"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetControllerCount(), 0u);
  TestSupport::WriteFile("nowhere/gone.anim", "");
  EXPECT_EQ(sgActorLoader::LoadMotion(krString("NOWHERE/GONE.anim")), missing);
  EXPECT_EQ(bank->GetCount(), 2u);
  EXPECT_EQ(sgActorLoader::LoadMotion(krString("")), nullptr);
}

}  // namespace
