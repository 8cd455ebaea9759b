/*
 * Walks node subtrees recursively and keeps the priority-sorted list that rendering draws from.
 * Build empties the list, lets Collect gather entries in walk order and then sorts them; ForEach
 * replays the result in either direction without touching the graph. The entries hold plain node
 * pointers, so a listed node must outlive the list's use or the list must be rebuilt.
 */
#include "SceneGraph/sgGraph.h"

#include "Core/krMem.h"
#include "Game/Profiler/proProfiler.h"

sgGraph::sgGraph() : m_pRoot(KR_NEW(krMEMCAT_GRAPH, sgRoot)) {}

sgGraph::~sgGraph() { KR_DELETE(m_pRoot); }

void sgPreOrderTraversal::Run(sgAction* action, sgNode* node) {
  if (!action->Visit(node)) return;
  const u32 n = node->GetChildCount();
  for (u32 i = 0; i < n; ++i)
    if (sgNode* child = node->GetChild(i)) Run(action, child);
}

void sgPostOrderTraversal::Run(sgAction* action, sgNode* node) {
  const u32 n = node->GetChildCount();
  for (u32 i = 0; i < n; ++i)
    if (sgNode* child = node->GetChild(i)) Run(action, child);
  action->Visit(node);
}

void sgRenderList::Build(sgPriorityAction* action, sgNode* start) {
  proScope scope("Priority");
  m_entries.clear();
  if (start) Collect(action, start);
  Sort();
}

void sgRenderList::Collect(sgPriorityAction* action, sgNode* node) {
  // Starting below 0 means that a node whose action answers true without writing a priority is not
  // listed, yet its children are still walked.
  f32 priority = -1.f;
  if (!action->GetPriority(&priority, node)) return;
  if (priority >= 0.f) m_entries.push_back({priority, node});
  const u32 n = node->GetChildCount();
  for (u32 i = 0; i < n; ++i)
    if (sgNode* child = node->GetChild(i)) Collect(action, child);
}

// Bottom-up merge sort between the list and a scratch buffer kept by the
// list, so that a steady-state build allocates nothing. Equal priorities
// take the left run first: the sort is stable.
void sgRenderList::Sort() {
  const size_t n = m_entries.size();
  if (n < 2) return;
  m_scratch.resize(n);
  sgRenderEntry* from = m_entries.data();
  sgRenderEntry* to = m_scratch.data();
  // Each pass doubles the sorted run length and swaps the buffers. Five entries take widths 1, 2
  // and 4; after three passes the result lies in the scratch buffer and is copied back below.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Clamping handles the short tail: with n = 5, width 2 and lo = 4, the right run is empty.
      const size_t mid = lo + width < n ? lo + width : n;
      const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = from[j].m_priority < from[i].m_priority ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    sgRenderEntry* t = from;
    from = to;
    to = t;
  }
  if (from != m_entries.data())
    for (size_t i = 0; i < n; ++i) m_entries[i] = from[i];
}

void sgRenderList::ForEach(sgAction* action, i32 order) const {
  const size_t n = m_entries.size();
  if (order == sgORDER_ASCENDING) {
    for (size_t i = 0; i < n; ++i) action->Visit(m_entries[i].m_pNode);
  } else if (order == sgORDER_DESCENDING) {
    for (size_t i = n; i > 0; --i) action->Visit(m_entries[i - 1].m_pNode);
  }
}
