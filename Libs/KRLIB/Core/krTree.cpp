/*
 * Keeps nodes in a map ordered by id and links each to an optional parent. The map alone owns
 * them: destruction walks the registry, not the child lists.
 */
#include "Core/krTree.h"

#include <utility>

krTreeNode::krTreeNode() = default;

krTreeNode::~krTreeNode() = default;

bool krTreeNode::IsValid() { return true; }

void krTreeNode::Clear() { m_children.clear(); }

void krTreeNode::AddChild(krTreeNode* node) { m_children.push_back(node); }

krTree::krTree() = default;

krTree::~krTree() { DestroyNodes(); }

i32 krTree::Insert(krTreeNode* parent, krTreeNode* node, i32 group) {
  if (!node) return -1;
  ++m_counter;
  // Group 2 with counter 5 gives 2 * 65536 + 5 = 131077; unsigned arithmetic makes a large group
  // wrap instead of overflowing.
  i32 id = static_cast<i32>(static_cast<u32>(group) * 65536u + static_cast<u32>(m_counter));
  m_registry[id] = node;
  if (parent) {
    parent->AddChild(node);
    node->m_pParent = parent;
  }
  return id;
}

krTreeNode* krTree::Find(i32 id) { return m_registry[id]; }

void krTree::DestroyAll() {
  DestroyNodes();
  m_counter = 0;
}

void krTree::DestroyNodes() {
  // Taken out first: a node's destructor may look the tree up.
  Registry nodes;
  nodes.swap(m_registry);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (it->second) KR_DELETE(it->second);
  }
  m_registry.clear();
}
