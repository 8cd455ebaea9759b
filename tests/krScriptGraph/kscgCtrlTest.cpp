// The scene-graph natives driven by a script: nodes created, found by name
// without regard to case, moved, linked and destroyed; lights and cameras
// set; actors built from a scene with their motion; cycles, the root and
// paths out of the data folder refused.
#include <gtest/gtest.h>

#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraph.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgLight.h"
#include "ScriptGraph/kscgCtrl.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "script/kscEngine.h"

namespace {

// Owns one script engine and one scene graph per test. The script's natives reach the graph
// through the kscgCtrl instance, so a test calls a script function and then inspects the graph
// directly from C++.
class ScriptGraph : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so
    // TearDown must cope with a half-built fixture.
    ASSERT_TRUE(Start());
    m_graph = std::make_unique<sgGraphEngine>(&m_actions);
    // Create gets the compiler before CompileFile runs on it, so whatever it sets up there is in
    // place when scene.scp is compiled.
    kscgCtrl::Create(&m_script.m_compiler, m_graph.get());
    ASSERT_NE(kscgCtrl::GetInstance(), nullptr);
    ASSERT_TRUE(m_script.m_compiler.CompileFile(WENDREL_TEST_SCRIPTS "/scene.scp"));
  }
  void TearDown() override {
    // The controller was handed the graph's raw pointer, so it goes before the graph is reset. It
    // may be null if SetUp stopped early.
    if (kscgCtrl* ctrl = kscgCtrl::GetInstance()) KR_DELETE(ctrl);
    m_graph.reset();
    kgEngineFixture::TearDown();
  }
  i32 Call(const char* name) {
    // The preset -1 is a value no test expects, so a call that leaves the result unwritten shows
    // up as a failure.
    i32 result = -1;
    m_script.m_scheduler.CallFunction(m_script.m_scheduler.FindFunction(name, {}), &result, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    return result;
  }
  f32 Global(const char* name) {
    const i32 g = m_script.m_globals.FindGlobal(name);
    f32 v = -1.f;
    // Copies the raw bytes, with no check of the variable's type: the name must belong to a 32-bit
    // float. An unknown name yields -1.
    if (g != -1) std::memcpy(&v, m_script.m_globals.GetGlobalAddress(g), sizeof v);
    return v;
  }
  // Searches from the root, which can itself be the match. The default type -1 accepts a node of
  // any type; another value skips nodes of the same name but a different type.
  sgNode* Node(const char* name, i32 type = -1) { return kscgFindNode(m_graph->GetRoot(), krString(name), type); }

  // Declared before m_graph, which keeps a pointer to it, so that it is destroyed after the graph.
  sgActionCtrl m_actions{32};
  std::unique_ptr<sgGraphEngine> m_graph;
  kscEngine m_script;
};

TEST_F(ScriptGraph, AScriptBuildsAndSetsTheScene) {
  ASSERT_EQ(Call("Build"), 1);
  sgNode* root = m_graph->GetRoot();
  ASSERT_EQ(root->GetChildCount(), 4u);
  sgNode* a = Node("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTypeId(), sgTYPE_TARGET) << "the first of the two names in search order";
  kmPnt3<float> p;
  a->GetLocalPosition(&p);
  EXPECT_EQ(p.x, 1.f);
  EXPECT_EQ(p.z, 3.f);
  // The plain search above returned the target, which shares this name; the type filter gets past
  // it and is also what makes the cast valid.
  auto* light = static_cast<sgLight*>(Node("A", sgTYPE_LIGHT));
  ASSERT_NE(light, nullptr);
  EXPECT_FLOAT_EQ(light->GetLight()->GetDiffuse().g, 0.25f);
  EXPECT_FALSE(light->IsEnabled());
  EXPECT_EQ(light->GetLight()->GetTargetPosition().z, light->GetLight()->GetPosition().z - 1.f);
  EXPECT_STREQ(light->GetLight()->GetTargetName().GetText(), "Aim");
  auto* camera = static_cast<sgCamera*>(Node("CAMERA01", sgTYPE_CAMERA));
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->GetCamera().m_fov, 0.75f);
  EXPECT_EQ(camera->GetTarget(), Node("Aim")) << "a missing target leaves the camera's";
  // The light's position, read back into script variables; a missing node
  // leaves them as they were.
  EXPECT_EQ(Global("gX"), 1.f) << "\"a\" finds the target A first";
  EXPECT_EQ(Global("gZ"), 3.f);
  // 9 and 7 differ from the -1 that Global() gives for an unknown name, so a missing variable
  // cannot pass for an untouched one.
  EXPECT_EQ(Global("gMissX"), 9.f);
  EXPECT_EQ(Global("gMissZ"), 7.f);
  // 300 is 0x12C; its low byte 0x2C lands in bits 16 to 23, under a top byte of 0xFF.
  EXPECT_EQ(m_engine->GetBackgroundColor(), 0xFF2C0000u) << "300 keeps its low byte, 44";
}

TEST_F(ScriptGraph, LinksDestroysAndHostileCallsLeaveASoundGraph) {
  ASSERT_EQ(Call("Build"), 1);
  // Fetched before Rearrange because the search starts at the root and cannot reach the node once
  // it is detached.
  sgNode* targetA = Node("A", sgTYPE_TARGET);
  ASSERT_NE(targetA, nullptr);
  ASSERT_EQ(Call("Loop"), 3);
  // Links that would make a loop (under itself, under a descendant, the
  // root under anything) are refused.
  EXPECT_EQ(Node("Parent")->GetParent(), m_graph->GetRoot());
  EXPECT_EQ(Node("Kid")->GetParent(), Node("Parent"));
  EXPECT_EQ(Node("Grandkid")->GetParent(), Node("Kid"));
  EXPECT_EQ(m_graph->GetRoot()->GetParent(), nullptr);
  ASSERT_EQ(Call("Rearrange"), 2);
  sgNode* root = m_graph->GetRoot();
  EXPECT_EQ(Node("Parent"), nullptr) << "destroyed with its subtree";
  EXPECT_EQ(Node("Kid"), nullptr);
  EXPECT_EQ(Node("Grandkid"), nullptr);
  EXPECT_EQ(Node("ROOT"), root) << "the root stays";
  EXPECT_EQ(targetA->GetParent(), nullptr) << "a parent that names no node detaches the child";
  EXPECT_EQ(Node("Bad"), nullptr) << "paths out of the data folder load nothing";
  EXPECT_EQ(Node("Actor"), nullptr) << "a path out of the data folder: nothing made";
  EXPECT_EQ(root->GetChildCount(), 3u);
  // A second Create keeps the first instance.
  kscgCtrl* first = kscgCtrl::GetInstance();
  kscgCtrl::Create(&m_script.m_compiler, m_graph.get());
  EXPECT_EQ(kscgCtrl::GetInstance(), first);
  KR_DELETE(targetA);  // detached, it belongs to nobody
}

TEST_F(ScriptGraph, ActorsAreBuiltFromTheirSceneWithTheMotionKept) {
  // A scene of a skeleton holding a hand, and a motion raising the hand.
  siGraph scene;
  scene.ResetToEmptyRoot();
  siNode* skeleton = scene.GetRoot()->AddChild();
  skeleton->m_kind = sgTYPE_DUMMY;
  skeleton->m_name = "Skeleton";
  siNode* hand = skeleton->AddChild();
  hand->m_kind = sgTYPE_NODE;
  hand->m_name = "Hand";
  krStreamBin sceneOut;
  // The direction belongs to the stream, so it is set before Serialize is called.
  sceneOut.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(scene.Serialize(&sceneOut, true));
  // The size is passed explicitly because the binary data may hold zero bytes, at which a plain C
  // string would end.
  TestSupport::WriteFile("Actors/Knight.sg",
                         std::string(reinterpret_cast<const char*>(sceneOut.GetData()), sceneOut.GetSize()));
  motMotionData wave;
  motTransformRecord track;
  // The track finds its node by this name, so it must match the hand's m_name above. The counts
  // below must match the lengths of the key lists.
  track.head.name = "Hand";
  track.positionCount = 2;
  track.rotationCount = 1;
  track.scaleCount = 1;
  wave.transforms = {track};
  // Each key is a time in ticks followed by x, y and z: y rises from 0 at the start to 4 at frame
  // 30.
  wave.positionKeys = {{0.f, 0.f, 0.f, 0.f}, {30 * motFloatTrack::kTicksPerFrame, 0.f, 4.f, 0.f}};
  wave.rotationKeys = {{0.f, kmQuaternion()}};
  wave.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  krStreamBin motionOut;
  motionOut.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(wave.Serialize(motionOut));
  TestSupport::WriteFile("Actors/wave.anim",
                         std::string(reinterpret_cast<const char*>(motionOut.GetData()), motionOut.GetSize()));

  ASSERT_EQ(Call("Actors"), 4);
  // The cast comes before the type is known; the type check below must pass before SetTime and
  // ApplyMotion rely on it.
  auto* knight = static_cast<sgActor*>(Node("knight"));
  ASSERT_NE(knight, nullptr);
  ASSERT_EQ(knight->GetTypeId(), sgTYPE_ACTOR);
  EXPECT_EQ(knight->GetParent(), m_graph->GetRoot());
  EXPECT_NE(Node("Hand"), nullptr) << "the scene's nodes are found by name through the actor";
  ASSERT_EQ(kscgCtrl::GetInstance()->GetKeptMotions().size(), 1u) << "only the motion that loaded is kept";
  // Time 1000 is expected to reach the key at frame 30, and ApplyMotion then writes the pose into
  // the nodes, giving the hand y = 4.
  knight->SetTime(1000.f);
  knight->ApplyMotion();
  kmPnt3<float> p;
  Node("Hand")->GetLocalPosition(&p);
  EXPECT_NEAR(p.y, 4.f, 1e-3f);
  // A scene that is not there gives an empty actor; nothing breaks.
  ASSERT_NE(Node("Ghost"), nullptr);
  EXPECT_EQ(Node("Ghost")->GetChildCount(), 0u);
}

TEST(kscgPaths, OnlyPathsInsideTheDataFolderPass) {
  struct Case {
    const char* path;
    bool ok;
  };
  // Both slashes separate folders, and a leading step out is accepted if it goes straight back
  // into the data folder, in either case. Depth decides the rest: "a/../../b" goes 1, 0, -1 and is
  // refused, while "../data/a/../b.msh" drops back to 0 and passes.
  for (const Case& c :
       {Case{"Meshes\\box.msh", true}, Case{"..\\DATA\\Meshes\\box.msh", true}, Case{"../data/a/../b.msh", true},
        Case{"a/../../b", false}, Case{"..\\Other\\x", false}, Case{"/etc/passwd", false}, Case{"C:\\x", false},
        Case{"..\\DATA\\..\\x", false}, Case{"", false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kscgCtrl::IsDataPath(krString(c.path)), c.ok);
  }
}

}  // namespace
