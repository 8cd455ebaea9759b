// The node cameras and lights aim at.
#pragma once

#include "SceneGraph/sgNode.h"

class sgTarget : public sgNode {
 public:
  i32 GetTypeId() const override { return sgTYPE_TARGET; }
  void GetClassName(krString* out) const override { out->Assign("sgTarget"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_TARGET || sgNode::IsKindOf(typeId); }
};
