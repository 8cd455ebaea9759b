// The scene-graph node of one tree. It asks the tree controller for an
// instance when it is built, gives the tree's bounding sphere to the scene
// graph and, in the opaque and shadow-map phases, lists its instance with
// the controller instead of drawing.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgTypes.h"

class stCtrl;
class stTree;

class sgSpeedTree : public sgGraphic {
 public:
  sgSpeedTree(stCtrl* controller, const krString& fileName, f32 size, i32 seed);
  ~sgSpeedTree() override;

  i32 GetTypeId() const override { return sgTYPE_SPEED_TREE; }
  void GetClassName(krString* out) const override { out->Assign("sgSpeedTree"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_SPEED_TREE || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override;

  const std::shared_ptr<stTree>& GetTree() const { return m_tree; }

 private:
  stCtrl* m_pController;
  std::shared_ptr<stTree> m_tree;
};
