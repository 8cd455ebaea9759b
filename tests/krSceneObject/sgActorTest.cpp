// Actors built from scene files: the root node, motions bound by node name,
// root motion with its horizontal part removed, sequence events across a
// loop, and link constraints moving attachments (and refusing loops).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "Motion/motSequence.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraph.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgActorLCHandler.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

constexpr f32 kTicks = motFloatTrack::kTicksPerFrame;

// Stands in for a sound player: sequence entries whose handler name is "Sound" end up here, and
// the text of each applied key is kept in the order it was fired.
struct Recorder : motSeqHandler {
  Recorder() : motSeqHandler("Sound") {}
  struct Key : motSeqKey {
    explicit Key(std::string t) : motSeqKey(2), text(std::move(t)) {}
    std::string text;
  };
  // The cast is unchecked, so key data for this handler must be a krString, as in Walk. The key
  // copies the text and does not depend on the source string afterwards.
  motSeqKey* CreateKey(const void* data) override {
    return KR_NEW(krMEMCAT_DEFAULT, Key, static_cast<const krString*>(data)->GetText());
  }
  void ApplyKeys(void*, const motSeqKeyList& keys) override {
    for (motSeqKey* k : keys) heard.push_back(static_cast<Key*>(k)->text);
  }
  std::vector<std::string> heard;
};

class Actor : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // The manager is reached through a static pointer while m_manager belongs to the fixture, so
    // TearDown has to clear the pointer before the fixture goes away.
    motActorMotion::SetSequenceManager(&m_manager);
    m_manager.AddHandler(m_sound = KR_NEW(krMEMCAT_DEFAULT, Recorder));
    // The helper is not handed a manager, so it has to be constructed after SetSequenceManager for
    // the link handler to end up in m_manager.
    sgGraphHelper helper(nullptr);  // registers the link constraints
  }
  void TearDown() override {
    // Actors hang under the graph's root and no test deletes them. The graph goes first, while the
    // sequence manager and the engine are still in place.
    KR_DELETE(m_graph);
    motActorMotion::SetSequenceManager(nullptr);
    kgEngineFixture::TearDown();
  }

  // A scene of plain nodes: Body alone, Skeleton with Hip, Spine and Hand
  // (Hand holding Finger), and Sword.
  void WriteScene(const char* path, const std::vector<std::pair<std::string, std::vector<std::string>>>& top) {
    siGraph graph;
    graph.ResetToEmptyRoot();
    for (const auto& [name, children] : top) {
      siNode* n = graph.GetRoot()->AddChild();
      n->m_kind = sgTYPE_DUMMY;
      n->m_name = name.c_str();
      for (const std::string& c : children) {
        siNode* k = n->AddChild();
        k->m_kind = sgTYPE_NODE;
        k->m_name = c.c_str();
      }
    }
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    ASSERT_TRUE(graph.Serialize(&out, true));
    TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  }
  // Writes the scene anew and builds the actor from it under the graph's root. Skeleton has three
  // children and its siblings none, which makes it the root node.
  sgActor* Make() {
    WriteScene("Actors/Knight.sg", {{"Body", {}}, {"Skeleton", {"Hip", "Spine", "Hand"}}, {"Sword", {}}});
    return KR_NEW(krMEMCAT_GRAPH, sgActor, krString("Actors/Knight.sg"), m_graph, nullptr, nullptr);
  }
  // Sends the data through a real file so that Load is exercised too. The name is also the path,
  // so a second motion of the same name overwrites the first file.
  motActorMotionPtr Motion(const char* name, motMotionData data) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(data.Serialize(out));
    TestSupport::WriteFile(name, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
    auto motion = std::make_shared<motActorMotion>();
    EXPECT_TRUE(motion->Load(krString(name)));
    return motion;
  }
  // The skeleton moving to (5, 3, 2) over 30 frames; sounds at frames 3 and 28.
  motMotionData Walk() {
    motMotionData data;
    motTransformRecord root;
    root.head.name = "Skeleton";
    // The counts have to agree with the key lists below: two position keys, one rotation key and
    // one scale key.
    root.positionCount = 2;
    root.rotationCount = 1;
    root.scaleCount = 1;
    data.transforms = {root};
    data.positionKeys = {{0.f, 0.f, 0.f, 0.f}, {30 * kTicks, 5.f, 3.f, 2.f}};
    data.rotationKeys = {{0.f, kmQuaternion()}};
    data.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
    motSequenceRecord seq;
    seq.head.name = "Skeleton";
    seq.entries.resize(1);
    seq.entries[0].handlerName = "Sound";
    // These key times are in frames, unlike the position keys above, which are in ticks. The
    // handler name must equal the one Recorder passes to its base.
    seq.entries[0].keys = {{3.f, krString("early")}, {28.f, krString("late")}};
    data.sequences = {seq};
    return data;
  }

  motSeqManager m_manager;
  Recorder* m_sound = nullptr;
  // Declared before m_graph because members are initialised in declaration order and the graph is
  // given this object's address.
  sgActionCtrl m_actions{45};
  sgGraphEngine* m_graph = KR_NEW(krMEMCAT_GRAPH, sgGraphEngine, &m_actions);
};

TEST_F(Actor, RootNodeIsTheChildWithTheMostChildrenFirstOnATie) {
  sgActor* actor = Make();
  EXPECT_STREQ(actor->GetName().GetText(), "Knight");
  EXPECT_EQ(actor->GetParent(), m_graph->GetRoot());
  ASSERT_NE(actor->GetRootNode(), nullptr);
  EXPECT_STREQ(actor->GetRootNode()->GetName().GetText(), "Skeleton");
  EXPECT_NE(actor->FindIndexedNode(krString("HAND")), nullptr);
  // Leaf comes first so that simply taking the first child would fail; A and B tie with three
  // children each, and A wins.
  WriteScene("Actors/Twins.sg", {{"Leaf", {}}, {"A", {"a1", "a2", "a3"}}, {"B", {"b1", "b2", "b3"}}});
  auto* twins = KR_NEW(krMEMCAT_GRAPH, sgActor, krString("Actors/Twins.sg"), m_graph, nullptr, nullptr);
  EXPECT_STREQ(twins->GetRootNode()->GetName().GetText(), "A");
  auto* none = KR_NEW(krMEMCAT_GRAPH, sgActor, krString("Actors/Missing.sg"), m_graph, nullptr, nullptr);
  EXPECT_EQ(none->GetRootNode(), nullptr);
  EXPECT_EQ(none->GetChildCount(), 0u);
}

TEST_F(Actor, RootMotionKeepsOnlyTheHeightOfTheRootTranslation) {
  sgActor* actor = Make();
  auto walk = Motion("walk.mot", Walk());
  walk->SetRootMotion(true);
  actor->QueueMotion(0, walk, 0.f, motWRAP_LOOP, 0.f);
  actor->SetTime(900.f);  // frame 27: nine tenths of the way, (4.5, 2.7, 1.8)
  ASSERT_EQ(actor->GetBoundMotion(), walk);
  actor->ApplyMotion();
  const kmMatrix4& local = actor->GetRootNode()->GetLocalMatrix();
  // Height is z here: x and y of the translation are removed and 1.8 stays.
  EXPECT_FLOAT_EQ(local.m[12], 0.f);
  EXPECT_FLOAT_EQ(local.m[13], 0.f);
  EXPECT_NEAR(local.m[14], 1.8f, 1e-4);
  // Without root motion the track's translation stays whole.
  walk->SetRootMotion(false);
  // The flag was changed while walk was bound, so the motion is released and bound again before
  // the pose is checked. The time is still 900 ms, hence 4.5 for x.
  actor->SetMotion(nullptr);
  actor->SetMotion(walk);
  actor->ApplyMotion();
  EXPECT_NEAR(actor->GetRootNode()->GetLocalMatrix().m[12], 4.5f, 1e-4);
  EXPECT_FLOAT_EQ(actor->GetRootMatrix().m[12], 0.f);
  // An empty motion releases every track.
  actor->SetMotion(nullptr);
  EXPECT_FALSE(actor->GetRootNode()->GetTrack());
}

TEST_F(Actor, SequenceEventsOfALoopingMotionFireAcrossTheWrap) {
  sgActor* actor = Make();
  auto walk = Motion("walk.mot", Walk());
  actor->QueueMotion(0, walk, 0.f, motWRAP_LOOP, 0.f);
  actor->SetTime(0.f);
  ASSERT_EQ(actor->GetBoundMotion(), walk);
  // A start later than the end means the motion wrapped: the range runs from 900 ms to the end of
  // the loop, then from 0 to 100 ms. So "late" is heard before "early", and the key lying exactly
  // on 100 ms is included.
  actor->FireSequenceEvents(900.f, 100.f);  // 28 is 933 ms, 3 is 100 ms
  EXPECT_EQ(m_sound->heard, (std::vector<std::string>{"late", "early"}));
  m_sound->heard.clear();
  actor->SetSequenceEvents(false);
  // This range covers both keys, so the silence can only come from the switch.
  actor->FireSequenceEvents(0.f, 1000.f);
  EXPECT_TRUE(m_sound->heard.empty());
}

TEST_F(Actor, LinkConstraintsMoveAttachmentsAndRefuseLoops) {
  sgActor* actor = Make();
  sgNode* hand = actor->FindIndexedNode(krString("Hand"));
  sgNode* sword = actor->FindIndexedNode(krString("Sword"));
  sgNode* skeleton = actor->GetRootNode();
  // Constraint keys refer to nodes by these attachment names. World is the graph's root, which
  // lies outside the actor.
  actor->AddAttachment(hand, krString("Hand"));
  actor->AddAttachment(sword, krString("Sword"));
  actor->AddAttachment(skeleton, krString("Skeleton"));
  actor->AddAttachment(m_graph->GetRoot(), krString("World"));
  auto keyFor = [](const char* child, const char* parent, f32 x) {
    motLinkConstraintKey k;
    k.owner = child;
    k.target = parent;
    k.position[0] = x;
    return k;
  };
  sgActorLCHandler* handler = static_cast<sgActorLCHandler*>(m_manager.GetLinkConstraintHandler());
  ASSERT_NE(handler, nullptr);
  // Takes one record through the handler as a playing sequence would. The key made by CreateKey is
  // not kept by the handler, so it is deleted here.
  auto apply = [&](const motLinkConstraintKey& record) {
    motSeqKey* key = handler->CreateKey(&record);
    actor->FireSequenceEvents(0.f, 0.f);  // makes the actor current
    handler->ApplyKeys(actor, {key});
    KR_DELETE(key);
  };
  apply(keyFor("Sword", "Hand", 0.5f));
  EXPECT_EQ(sword->GetParent(), hand);
  EXPECT_FLOAT_EQ(sword->GetLocalMatrix().m[12], 0.5f);
  // Under a root-type node the child keeps its place in the world.
  skeleton->SetLocalMatrix([] {
    kmMatrix4 m;
    m.m[13] = 4.f;
    return m;
  }());
  // The hand was lifted to y = 4 along with the skeleton, so the sword stands at (0.5, 4) in the
  // world. Moving it under World keeps that place, and the key's own x of 0 is not used.
  apply(keyFor("Sword", "World", 0.f));
  EXPECT_EQ(sword->GetParent(), m_graph->GetRoot());
  EXPECT_FLOAT_EQ(sword->GetLocalMatrix().m[13], 4.f);
  EXPECT_FLOAT_EQ(sword->GetLocalMatrix().m[12], 0.5f);
  // The skeleton under its own hand would cut it off the tree.
  TestSupport::LogCapture log({krLOG_FAILED});
  // Hand is a descendant of Skeleton, so this link is refused with a message and the skeleton
  // stays under the actor.
  apply(keyFor("Skeleton", "Hand", 0.f));
  EXPECT_EQ(skeleton->GetParent(), actor);
  EXPECT_TRUE(log.HasOn(krLOG_FAILED));
  // Switched off, keys change nothing.
  actor->SetLinkConstraints(false);
  apply(keyFor("Sword", "Hand", 0.f));
  EXPECT_EQ(sword->GetParent(), m_graph->GetRoot());
}

}  // namespace
