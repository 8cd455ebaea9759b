/*
 * Checks how krTree numbers, links, finds and destroys its nodes. Each test inserts TraceNode
 * objects that write their tag to a log when they die, so the log gives both the order of
 * destruction and proof that no node died twice. The tree destroys the nodes inserted into it, in
 * DestroyAll or in its own destructor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/krMem.h"
#include "Core/krTree.h"

namespace {

// A node that records the order in which nodes die.
class TraceNode : public krTreeNode {
 public:
  // The log is only pointed to and must outlive the tree, as the tree's destructor still makes
  // nodes write to it. The tests therefore declare the log before the tree.
  TraceNode(std::vector<int>* log, int tag) : m_log(log), m_tag(tag) {}
  ~TraceNode() override { m_log->push_back(m_tag); }

 private:
  std::vector<int>* m_log;
  int m_tag;
};

// Allocates in the krMEMCAT_TREE category, whose block count the DestroyAll test compares before
// and after.
TraceNode* MakeNode(std::vector<int>* log, int tag) { return KR_NEW(krMEMCAT_TREE, TraceNode, log, tag); }

}  // namespace

TEST(krTree, IdsAreGroupTimes65536PlusTheCounter) {
  std::vector<int> log;
  krTree tree;
  // 2 * 65536 + 1 = 131073. The counter is shared by the groups, so the third node, in group 5,
  // gets 5 * 65536 + 3 = 327683. Group 0 gives the bare counter.
  EXPECT_EQ(tree.Insert(nullptr, MakeNode(&log, 1), 2), 131073);
  EXPECT_EQ(tree.Insert(nullptr, MakeNode(&log, 2), 2), 131074);
  EXPECT_EQ(tree.Insert(nullptr, MakeNode(&log, 3), 5), 327683);
  // A null node changes nothing.
  EXPECT_EQ(tree.Insert(nullptr, nullptr, 5), -1);
  EXPECT_EQ(tree.GetCounter(), 3);
  EXPECT_EQ(tree.Insert(nullptr, MakeNode(&log, 4), 0), 4);
}

TEST(krTree, InsertLinksParentAndChildren) {
  std::vector<int> log;
  krTree tree;
  TraceNode* root = MakeNode(&log, 1);
  TraceNode* a = MakeNode(&log, 2);
  TraceNode* b = MakeNode(&log, 3);
  tree.Insert(nullptr, root, 1);
  i32 idA = tree.Insert(root, a, 1);
  tree.Insert(root, b, 1);
  EXPECT_EQ(tree.Find(idA), a);
  EXPECT_EQ(a->GetParent(), root);
  EXPECT_EQ(root->GetParent(), nullptr);
  ASSERT_EQ(root->GetChildren().size(), 2u);
  EXPECT_EQ(root->GetChildren().front(), a);
  EXPECT_EQ(root->GetChildren().back(), b);
  // Clear forgets the children without destroying them.
  root->Clear();
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tree.Find(idA), a);
}

TEST(krTree, FindOfAnUnknownIdLeavesAnEmptyEntryThatDestructionSkips) {
  std::vector<int> log;
  {
    krTree tree;
    tree.Insert(nullptr, MakeNode(&log, 1), 1);
    // Looking up an id adds it to the registry with a null node, hence two entries after one
    // insertion.
    EXPECT_EQ(tree.Find(999), nullptr);
    EXPECT_EQ(tree.GetRegistry().size(), 2u);
  }
  EXPECT_EQ(log, std::vector<int>{1});
}

TEST(krTree, DestroyAllGoesFromTheHighestIdDownAndRestartsTheCounter) {
  std::vector<int> log;
  krMem* mem = krMem::Instance();
  ASSERT_NE(mem, nullptr);
  // Taken before the tree and its nodes exist, so the count after DestroyAll must come back to
  // exactly this value.
  u32 treeBlocks = mem->GetCategoryCount(krMEMCAT_TREE);
  krTree tree;
  TraceNode* root = MakeNode(&log, 1);
  // The order of death follows the ids, not the links: the root, id 196609, dies before its child
  // 2, id 65538, and after its child 3, id 458755.
  tree.Insert(nullptr, root, 3);
  tree.Insert(root, MakeNode(&log, 2), 1);
  tree.Insert(root, MakeNode(&log, 3), 7);
  tree.Insert(nullptr, MakeNode(&log, 4), 2);
  EXPECT_GT(mem->GetCategoryCount(krMEMCAT_TREE), treeBlocks);
  tree.DestroyAll();
  // Ids 65538 (2), 131076 (4), 196609 (1), 458755 (3): highest first.
  EXPECT_EQ(log, (std::vector<int>{3, 1, 4, 2}));
  EXPECT_TRUE(tree.GetRegistry().empty());
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_TREE), treeBlocks);
  // 1 * 65536 + 1: the counter is back at its start.
  EXPECT_EQ(tree.Insert(nullptr, MakeNode(&log, 5), 1), 65537);
}
