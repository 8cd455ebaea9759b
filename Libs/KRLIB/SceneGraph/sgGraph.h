// The container of a scene (its root), the two depth-first walks that carry
// a graph action over a subtree, and the render list: the drawables of a
// subtree sorted by priority, built once per render and walked once per
// render phase.
#pragma once

#include "Core/krMemSTL.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgNode.h"

class sgGraph {
 public:
  // Creates the root.
  sgGraph();
  // Destroys the root and every node attached under it.
  virtual ~sgGraph();
  sgGraph(const sgGraph&) = delete;
  sgGraph& operator=(const sgGraph&) = delete;

  sgRoot* GetRoot() const { return m_pRoot; }

 private:
  sgRoot* m_pRoot = nullptr;
};

// Visit the node; when it answers true, walk its children (their count read
// once, before the first).
class sgPreOrderTraversal {
 public:
  virtual ~sgPreOrderTraversal() = default;
  void Run(sgAction* action, sgNode* node);
};

// Walk the children (count read once), then visit the node; its answer has no effect.
class sgPostOrderTraversal {
 public:
  virtual ~sgPostOrderTraversal() = default;
  void Run(sgAction* action, sgNode* node);
};

struct sgRenderEntry {
  f32 m_priority;
  sgNode* m_pNode;
};

enum : i32 {
  sgORDER_ASCENDING = 0,
  sgORDER_DESCENDING = 1,
};

class sgRenderList {
 public:
  sgRenderList() = default;
  virtual ~sgRenderList() = default;
  sgRenderList(const sgRenderList&) = delete;
  sgRenderList& operator=(const sgRenderList&) = delete;

  // Empties the list and fills it from the subtree, pre-order: a node whose
  // GetPriority answers false is skipped with its subtree; a node with a
  // priority of at least 0 is listed. Then a stable sort by ascending
  // priority: ties keep walk order. Storage is kept from one build to the next.
  void Build(sgPriorityAction* action, sgNode* start);
  // Visits the node of every entry: order 0 first to last, order 1 last to
  // first, any other order nothing. Visit's answers are ignored.
  void ForEach(sgAction* action, i32 order) const;
  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }
  const sgRenderEntry& GetEntry(u32 i) const { return m_entries[i]; }
  void Clear() { m_entries.clear(); }

 private:
  void Collect(sgPriorityAction* action, sgNode* node);
  void Sort();

  krVector<sgRenderEntry, krMEMCAT_GRAPH> m_entries;
  krVector<sgRenderEntry, krMEMCAT_GRAPH> m_scratch;
};
