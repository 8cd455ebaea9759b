// A registry of nodes under numeric ids (group * 65536 + counter) and the
// node base class with its parent and child list. The window manager and the
// overlay widget manager are trees; their windows and widgets are nodes.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class krTreeNode {
 public:
  typedef krList<krTreeNode*, krMEMCAT_TREE> ChildList;

  krTreeNode();
  virtual ~krTreeNode();
  krTreeNode(const krTreeNode&) = delete;
  krTreeNode& operator=(const krTreeNode&) = delete;

  virtual bool IsValid();
  // Empties the child list; the children stay alive.
  virtual void Clear();

  void AddChild(krTreeNode* node);

  krTreeNode* GetParent() const { return m_pParent; }
  const ChildList& GetChildren() const { return m_children; }

 protected:
  friend class krTree;

  ChildList m_children;  // not owned
  krTreeNode* m_pParent = nullptr;
};

class krTree {
 public:
  typedef krMap<i32, krTreeNode*, std::less<i32>, krMEMCAT_TREE> Registry;

  krTree();
  virtual ~krTree();
  krTree(const krTree&) = delete;
  krTree& operator=(const krTree&) = delete;

  // Registers a node made with KR_NEW (the tree owns it) and answers its id,
  // -1 for a null node. A parent gets the node appended to its children.
  i32 Insert(krTreeNode* parent, krTreeNode* node, i32 group);
  // An id never registered gets an empty entry and answers null.
  krTreeNode* Find(i32 id);
  // Destroys every node, highest id first, and restarts the counter.
  void DestroyAll();

  const Registry& GetRegistry() const { return m_registry; }
  i32 GetCounter() const { return m_counter; }

 protected:
  Registry m_registry;
  i32 m_counter = 0;

 private:
  void DestroyNodes();
};
