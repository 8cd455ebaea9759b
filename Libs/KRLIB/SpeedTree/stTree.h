// One tree of the run time. A model is loaded from a tree description and
// owns the computed run-time tree; an instance is a light copy of a model
// with its own position and level of detail. Models live in the tree
// controller's cache, instances belong to tree nodes; both share the
// model's device data.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmSphere.h"
#include "SpeedTree/stTreeInstanceData.h"

// The range the levels of detail of every tree are held to.
class stLodRange {
 public:
  static f32 m_fMinimum;
  static f32 m_fMaximum;
};

class stTree {
 public:
  // An empty instance, filled by MakeInstance.
  stTree() = default;
  stTree(const krString& fileName, i32 modelIndex, f32 size, f32 nearFactor, f32 farFactor, i32 seed, bool selfShadow,
         i32 selfShadowWidth, i32 selfShadowHeight);
  virtual ~stTree();
  stTree(const stTree&) = delete;
  stTree& operator=(const stTree&) = delete;

  std::shared_ptr<stTree> MakeInstance();
  void SetPosition(const kmPnt3<float>& position);
  const kmPnt3<float>& GetPosition() const { return m_position; }
  i32 GetIndex() const { return m_data->m_modelIndex; }
  void ComputeLod();
  // The vertex programs take the position as a constant; the fixed
  // pipeline as the world matrix.
  void ApplyPosition();
  void GetBoundingSphere(kmSphere* out) const;
  const kgTexturePtr& GetSelfShadowTexture() const { return m_data->m_selfShadowTexture; }
  const f32* GetFoliageBox() const { return m_data->m_foliageBox; }
  const f32* GetBoundingBox() const { return m_data->m_boundingBox; }

  void BindBranches() { m_data->BindBranches(m_pTree); }
  void DrawBranches() { m_data->DrawBranches(m_pTree); }
  void BindFronds() { m_data->BindFronds(m_pTree); }
  void DrawFronds() { m_data->DrawFronds(m_pTree); }
  void BindLeaves() { m_data->BindLeaves(m_pTree); }
  void DrawLeaves() { m_data->DrawLeaves(m_pTree); }
  bool HasBillboard() { return m_data->HasBillboard(m_pTree); }
  void DrawBillboard() { m_data->DrawBillboard(m_pTree); }

  CSpeedTreeRT* GetRunTimeTree() const { return m_pTree; }
  const std::shared_ptr<stTreeInstanceData>& GetInstanceData() const { return m_data; }
  // The model computed: it has geometry and buffers.
  bool IsComputed() const { return m_pTree && m_pTree->IsComputed(); }

 private:
  kmPnt3<float> m_position;
  CSpeedTreeRT* m_pTree = nullptr;
  std::shared_ptr<stTreeInstanceData> m_data;
};
