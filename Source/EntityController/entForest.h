// Not built yet: the behaviour of this kind beyond its cell box; it is an
// entity of its class with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entGroup.h"
#include "SceneGraph/sgGraphic.h"

class entForest : public entGroup {
 public:
  u32 GetClassID() const override { return entCLASS_FOREST; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FOREST)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entForest); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FOREST || entGroup::IsKindOf(classId); }

  // The square of the grid the cell covers (lower x, y, z, upper x, y, z):
  // the node's local box and the entity's box.
  void SetCellBox(const f32 box[6]) {
    if (sgGraphic* node = GetSceneNode())
      node->SetLocalBox(kmPnt3<float>(box[0], box[1], box[2]), kmPnt3<float>(box[3], box[4], box[5]));
    SetStoredBox(box);
  }
};
