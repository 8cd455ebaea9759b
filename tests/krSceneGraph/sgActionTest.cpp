// Callback tables, their inheritance along the class hierarchy, the action
// classes' parameters and the render list's order.
#include <gtest/gtest.h>

#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraph.h"
#include "TestSupport.h"
#include "sgTestNodes.h"

using sgTest::Make;

namespace {

// A node of any type id, for table look-ups.
class TypedNode : public sgNode {
 public:
  explicit TypedNode(i32 typeId) : m_typeId(typeId) {}
  i32 GetTypeId() const override { return m_typeId; }

 private:
  i32 m_typeId;
};

// A callback's answer steers the walk: true goes on to the node's children, false prunes them.
bool Yes(sgNode*, sgAction*) { return true; }
bool No(sgNode*, sgAction*) { return false; }

TEST(sgActionTable, InheritFillsOnlyEmptyEntriesAndMissingCallbacksDescend) {
  sgPlainAction action(45);
  action.SetCallback(4, &No);
  action.SetCallback(9, &Yes);
  // Type 23 takes No from type 4 and keeps it when 9 is offered next. The first base with a
  // callback wins, so the nearest ancestor has to be inherited from first.
  action.Inherit(23, 4);
  EXPECT_EQ(action.GetCallback(23), &No);
  action.Inherit(23, 9);
  EXPECT_EQ(action.GetCallback(23), &No);
  action.Inherit(30, 31);  // base without a callback
  EXPECT_EQ(action.GetCallback(30), nullptr);

  TypedNode plain(30), drawable(4), beyond(46), negative(-1);
  // Type 30 has an empty entry, while 46 and -1 lie outside the table. All three count as having
  // no callback and descend; only type 4 reaches No.
  EXPECT_TRUE(action.Visit(&plain));
  EXPECT_FALSE(action.Visit(&drawable));
  EXPECT_TRUE(action.Visit(&beyond));
  EXPECT_TRUE(action.Visit(&negative));

  TestSupport::LogCapture log({krLOG_ASSERT});
  // An index outside the table is logged as one assert and the callback is dropped. The capture
  // has to exist before this call to see the message.
  action.SetCallback(46, &No);
  EXPECT_EQ(log.On(krLOG_ASSERT).size(), 1u);
  EXPECT_EQ(action.GetCallback(46), nullptr);
  // Setting null empties the entry again, so type 4 descends like a type that never had a
  // callback.
  action.SetCallback(4, nullptr);
  EXPECT_TRUE(action.Visit(&drawable));
}

TEST(sgActionTable, VisitAllIgnoresTheAnswerAndPriorityDefaultsToMinusOne) {
  sgVisitAllAction all(10);
  all.SetCallback(1, &No);
  sgNode node;
  // The table holds a callback that answers false, yet the visit answers true and the walk would
  // go on.
  EXPECT_TRUE(all.Visit(&node));

  sgPriorityTableAction priority(10);
  // Starts at a value other than -1, so the check proves that the default was written.
  f32 out = 5.f;
  EXPECT_TRUE(priority.GetPriority(&out, &node));
  EXPECT_EQ(out, -1.f);
}

TEST(sgActionTable, PickKeepsTheFirstOfEqualDistancesAndListsEveryHit) {
  sgPickAction pick(45);
  // Reports a hit for every node it is given, so the ray's direction plays no part and only
  // distance and visit order decide the nearest.
  pick.SetCallback(5, [](sgNode*, const sgPickRay&, u8* flags, sgAction*) {
    *flags = sgPICK_HIT;
    return true;
  });
  pick.Reset({kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(0.f, 0.f, -1.f)});
  sgTest::Recorder recorder;
  sgTest::RecordingDrawable a(&recorder), b(&recorder);
  sgTest::SetBounds(&a, 1.f);
  sgTest::SetBounds(&b, 1.f);
  // Both drawables lie 2 units from the ray's origin, one along y and one along x, which gives the
  // same squared distance of 4.
  a.SetLocalMatrix(sgTest::Translation(0.f, 2.f, 0.f));
  b.SetLocalMatrix(sgTest::Translation(2.f, 0.f, 0.f));
  pick.Visit(&a);
  pick.Visit(&b);
  // b's 4 is not less than the 4 already held, so a stays the nearest; b is still listed as a hit.
  EXPECT_EQ(pick.GetNearest(), &a);
  EXPECT_EQ(pick.GetNearestSquaredDistance(), 4.f);
  EXPECT_EQ(pick.GetHits().size(), 2u);
  // 3 is below the 4 held, so b takes over.
  pick.AddHit(&b, 3.f);
  EXPECT_EQ(pick.GetNearest(), &b);
  pick.AddHitRecords(kmPnt3<float>(1.f, 0.f, 0.f), kmPnt3<float>(2.f, 0.f, 0.f));
  pick.ClearLists();
  EXPECT_TRUE(pick.GetHits().empty());
  EXPECT_TRUE(pick.GetHitPointsA().empty());
  pick.Reset({});
  EXPECT_EQ(pick.GetNearest(), nullptr);
}

TEST(sgActionTable, NameIndexKeepsOneEntryPerNameWithoutRegardToCase) {
  sgActionCtrl actions(45);
  sgGraph graph;
  sgNode* first = Make<sgNode>(graph.GetRoot(), "Tower");
  sgNode* second = Make<sgNode>(graph.GetRoot(), "TOWER");
  Make<sgNode>(graph.GetRoot(), "");
  sgNameIndex index;
  // The walk writes into this index, so the target is set before Run.
  actions.m_pNameIndex->SetTarget(&index);
  sgPreOrderTraversal().Run(actions.m_pNameIndex, graph.GetRoot());
  EXPECT_EQ(index.GetCount(), 1u);  // unnamed nodes are not entered
  sgNode** found = index.Find(krString("tower"));
  ASSERT_NE(found, nullptr);
  // Both names fold to one key, and the node walked later replaces the earlier one.
  EXPECT_EQ(*found, second);
  EXPECT_NE(*found, first);
}

// ---------------------------------------------------------------------------
// The controller's tables.

TEST(sgActionCtrl, DerivedTypesTakeTheNearestAncestorsCallbacks) {
  sgActionCtrl actions(45);
  // The number is fixed here, so a change to the controller's set of actions shows up in this
  // test.
  EXPECT_EQ(actions.GetActions().size(), 18u);
  // A mesh, a group and particles use the drawable's cull; an actor keeps its own.
  EXPECT_EQ(actions.m_pCull->GetCallback(sgTYPE_MESH), &sgGraphic::CullCallback);
  EXPECT_EQ(actions.m_pCull->GetCallback(sgTYPE_PCLOUD), &sgGraphic::CullCallback);
  EXPECT_EQ(actions.m_pCull->GetCallback(sgTYPE_ACTOR), &sgActionCtrl::ActorCullCallback);
  // Only actors animate.
  EXPECT_EQ(actions.m_pAnimate->GetCallback(sgTYPE_ACTOR), &sgGraphic::AnimateCallback);
  EXPECT_EQ(actions.m_pAnimate->GetCallback(sgTYPE_MESH), nullptr);
  // Node callbacks reach every branch: a LOD through the switch, a wind
  // through gravity and the force field.
  for (i32 type : {sgTYPE_ROOT, sgTYPE_MESH, sgTYPE_LOD, sgTYPE_WIND, sgTYPE_DUMMY, sgTYPE_CAMERA})
    EXPECT_EQ(actions.m_pFindByName->GetCallback(type), &sgNode::FindByNameCallback) << type;
  // The statistics: a mesh gets the drawable's entry, a light the node's.
  EXPECT_EQ(actions.m_pStats->GetCallback(sgTYPE_MESH), &sgGraphic::StatsCallback);
  EXPECT_EQ(actions.m_pStats->GetCallback(sgTYPE_LIGHT), &sgNode::StatsCallback);
  // A drawable callback never reaches a node that is no drawable.
  EXPECT_EQ(actions.m_pCull->GetCallback(sgTYPE_LIGHT), nullptr);
  EXPECT_EQ(actions.m_pCull->GetCallback(sgTYPE_NODE), nullptr);
  // A type registered later (the tree node) is not covered until inherited.
  EXPECT_EQ(actions.m_pRender->GetCallback(sgTYPE_SPEED_TREE), nullptr);
}

TEST(sgActionCtrl, InheritAfterConstructionAndOverride) {
  sgActionCtrl actions(29);
  // The controller applies this to its action tables together: the drawable's own render callback
  // arrives, and so does the collect callback that the drawable had itself inherited from the
  // node.
  actions.Inherit(sgTYPE_SPEED_TREE, sgTYPE_GRAPHIC);
  EXPECT_EQ(actions.m_pRender->GetCallback(sgTYPE_SPEED_TREE), &sgGraphic::RenderCallback);
  EXPECT_EQ(actions.m_pCollectByType->GetCallback(sgTYPE_SPEED_TREE), &sgNode::CollectByTypeCallback);
  auto own = [](sgNode*, std::uintptr_t, sgAction*) { return false; };
  // Unlike Inherit, SetCallback replaces an entry that is already filled.
  actions.m_pRender->SetCallback(sgTYPE_SPEED_TREE, own);
  // The plus turns the captureless lambda into a function pointer, which can be compared with the
  // table's entry.
  EXPECT_EQ(actions.m_pRender->GetCallback(sgTYPE_SPEED_TREE), +own);
}

// A controller for a game's own node type.
class GameActionCtrl : public sgActionCtrl {
 public:
  // Has to fit the table size of 45 given to the base constructor.
  static constexpr i32 kHouse = 40;
  GameActionCtrl() : sgActionCtrl(45) {
    // While the base constructor runs, a virtual call does not reach this class's override, so it
    // is called here by name. Inherit then fills only the entries left empty: the cull callback
    // stays the actor's and the render callback comes from the drawable.
    GameActionCtrl::FillCallbacks();
    Inherit(kHouse, sgTYPE_GRAPHIC);
  }
  void FillCallbacks() override { m_pCull->SetCallback(kHouse, &sgActionCtrl::ActorCullCallback); }
};

TEST(sgActionCtrl, DerivedControllerAddsItsTypes) {
  GameActionCtrl actions;
  EXPECT_EQ(actions.m_pCull->GetCallback(GameActionCtrl::kHouse), &sgActionCtrl::ActorCullCallback);
  EXPECT_EQ(actions.m_pRender->GetCallback(GameActionCtrl::kHouse), &sgGraphic::RenderCallback);
}

// ---------------------------------------------------------------------------
// Walks and the render list.

// Priorities by name: "skip" prunes, a number is the priority.
bool PriorityFromName(f32* out, sgNode* node, const kmPnt3<float>&, sgAction*) {
  // The text before the underscore is the priority: "5_a" gives 5. An empty name or one starting
  // with n gives -1, so "nan" never reaches stof, which would read it as a number. Any other name
  // has to start with a number, or stof throws.
  const std::string name = node->GetName().GetText();
  if (name.rfind("skip", 0) == 0) return false;
  *out = name.empty() || name[0] == 'n' ? -1.f : std::stof(name.substr(0, name.find('_')));
  return true;
}

std::vector<std::string> ListNames(const sgRenderList& list) {
  std::vector<std::string> out;
  for (u32 i = 0; i < list.GetCount(); ++i) out.push_back(list.GetEntry(i).m_pNode->GetName().GetText());
  return out;
}

struct Visited : sgAction {
  // A node is recorded before its name is judged, so one starting with x is listed itself but
  // answers false.
  bool Visit(sgNode* node) override {
    names.push_back(node->GetName().GetText());
    return node->GetName().GetText()[0] != 'x';
  }
  void Inherit(i32, i32) override {}
  std::vector<std::string> names;
};

TEST(sgRenderList, SortsByPriorityKeepingWalkOrderOfTies) {
  sgPriorityTableAction action(10);
  action.SetCallback(sgTYPE_NODE, &PriorityFromName);
  // Made without a parent, so no graph owns it and the test deletes it at the end.
  sgNode* top = Make<sgNode>(nullptr, "none");
  sgNode* a = Make<sgNode>(top, "5_a");
  Make<sgNode>(a, "0_zero");
  Make<sgNode>(top, "5_b");
  sgNode* skip = Make<sgNode>(top, "skip");
  Make<sgNode>(skip, "1_under_skip");
  Make<sgNode>(top, "2_c");
  Make<sgNode>(top, "5_d");
  Make<sgNode>(top, "nan");
  sgRenderList list;
  list.Build(&action, top);
  // Priority -1 keeps "none" and "nan" off the list, but the children of "none" are still walked,
  // while "skip" takes the node below it along. The sort ignores levels: "0_zero" comes before its
  // parent "5_a".
  EXPECT_EQ(ListNames(list), (std::vector<std::string>{"0_zero", "2_c", "5_a", "5_b", "5_d"}));

  Visited ascending, descending, other;
  list.ForEach(&ascending, sgORDER_ASCENDING);
  list.ForEach(&descending, sgORDER_DESCENDING);
  // 2 is neither of the two orders, so no node is visited.
  list.ForEach(&other, 2);
  EXPECT_EQ(ascending.names, ListNames(list));
  // The exact reverse of the list, ties included: 5_d now comes before 5_a.
  EXPECT_EQ(descending.names, (std::vector<std::string>{"5_d", "5_b", "5_a", "2_c", "0_zero"}));
  EXPECT_TRUE(other.names.empty());

  // A start node that prunes gives an empty list, whatever lies below it.
  list.Build(&action, skip);
  EXPECT_EQ(list.GetCount(), 0u);
  KR_DELETE(top);
}

TEST(sgRenderList, LargeListStaysStable) {
  sgPriorityTableAction action(10);
  action.SetCallback(sgTYPE_NODE, &PriorityFromName);
  sgNode* top = Make<sgNode>(nullptr, "none");
  // 7919 leaves 2 when divided by 13, so priorities run 0, 2, 4 and so on, wrapping round. The
  // names start "0_0", "2_1", "4_2", and each of the 13 priorities is shared by 76 or 77 nodes.
  for (int i = 0; i < 1000; ++i) Make<sgNode>(top, (std::to_string((i * 7919) % 13) + "_" + std::to_string(i)).c_str());
  sgRenderList list;
  list.Build(&action, top);
  ASSERT_EQ(list.GetCount(), 1000u);
  for (u32 i = 1; i < list.GetCount(); ++i) {
    const sgRenderEntry& p = list.GetEntry(i - 1);
    const sgRenderEntry& q = list.GetEntry(i);
    ASSERT_LE(p.m_priority, q.m_priority);
    if (p.m_priority == q.m_priority) {
      const std::string pn = p.m_pNode->GetName().GetText(), qn = q.m_pNode->GetName().GetText();
      // The number after the underscore is the creation order, which is also the walk order, so it
      // has to rise within one priority.
      ASSERT_LT(std::stoi(pn.substr(pn.find('_') + 1)), std::stoi(qn.substr(qn.find('_') + 1)));
    }
  }
  KR_DELETE(top);
}

TEST(sgTraversal, PreOrderPrunesAndPostOrderVisitsChildrenFirst) {
  sgNode* top = Make<sgNode>(nullptr, "top");
  sgNode* x = Make<sgNode>(top, "x");
  Make<sgNode>(x, "x1");
  sgNode* y = Make<sgNode>(top, "y");
  Make<sgNode>(y, "y1");
  Visited pre, post;
  sgPreOrderTraversal().Run(&pre, top);
  sgPostOrderTraversal().Run(&post, top);
  // x answers false, so x1 is not visited. In post-order x1 has already been visited when x
  // answers, so the same answer prunes nothing.
  EXPECT_EQ(pre.names, (std::vector<std::string>{"top", "x", "y", "y1"}));
  EXPECT_EQ(post.names, (std::vector<std::string>{"x1", "x", "y1", "y", "top"}));
  KR_DELETE(top);
}

}  // namespace
