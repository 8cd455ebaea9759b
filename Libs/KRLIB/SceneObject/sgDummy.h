// A node that stands for a point: nothing of its own is drawn but, when the
// owner asks for it through its axes source, a box and the node's three
// axes for debugging.
#pragma once

#include <cstdint>

#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgNode.h"

class sgAction;
class sgActionCtrl;

// The draw-context source (index 4) that switches the dummies' axes on and
// gives their size.
class sgDummyAxesSource : public dispPlugin {
 public:
  static constexpr i32 kType = 4;
  sgDummyAxesSource() : dispPlugin(kType) {}
  bool m_on = false;
  f32 m_size = 1.f;
};

class sgDummy : public sgNode {
 public:
  static constexpr u32 kBoxColour = 0xFFC8C840u;

  i32 GetTypeId() const override { return sgTYPE_DUMMY; }
  void GetClassName(krString* out) const override { out->Assign("sgDummy"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_DUMMY || sgNode::IsKindOf(typeId); }

  // In phase 1 with the axes source on: a box of half-size s carried by the
  // world matrix, and lines of length 2s along the world x, y and z axes in
  // red, green and blue.
  void DrawAxes(const sgDrawContext& context);

  static bool PriorityCallback(f32* out, sgNode* node, const kmPnt3<float>& eye, sgAction* action);
  static bool RenderCallback(sgNode* node, std::uintptr_t context, sgAction* action);
  static bool DescribeStats(sgNode* node, sgStatsDisplay* display, sgAction* action);
  static void RegisterCallbacks(sgActionCtrl& actions);
};
