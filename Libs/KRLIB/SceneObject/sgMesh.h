// The scene node of a mesh file: a drawable node that owns one drawable
// mesh, places it by its world matrix, feeds its skin the world matrices of
// the bone nodes, keeps the lights that reach it and draws it in each phase.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "SceneGraph/sgGraphic.h"
#include "SceneObject/mshMesh.h"
#include "SceneObject/sgLightSet.h"

class sgActionCtrl;

class sgMesh : public sgGraphic {
 public:
  static constexpr u32 kPickHit = sgPICK_HIT;
  static constexpr u32 kPickBounds = sgPICK_BOUNDS;

  sgMesh();
  ~sgMesh() override;

  i32 GetTypeId() const override { return sgTYPE_MESH; }
  void GetClassName(krString* out) const override { out->Assign("sgMesh"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_MESH || sgGraphic::IsKindOf(typeId); }
  void SetTrack(const motControllerPtr& track) override;
  void ApplyTrack() override;
  void ReleaseTrack() override;
  bool IsDrawable() const override { return true; }
  void SetShaderEffect(void* record) override;
  void InvalidateModifiers() override;
  void UpdateModifiers() override;
  void Draw(sgDrawContext& context) override;
  void DrawDebug(sgDebugDrawContext& context) override;

  // Names the node after the file, loads a new drawable mesh (the shader
  // bank is the engine's) and takes its bounds.
  void Load(const krString& fileName, shdLoaderSettings& settings);
  // With the process-wide settings (every flag off).
  void Load(const krString& fileName);
  static shdLoaderSettings& GetDefaultSettings();

  bool HasSkin() const { return m_mesh && m_mesh->HasSkin(); }
  u32 GetBoneCount() const { return m_mesh ? m_mesh->GetBoneCount() : 0; }
  const mshBone& GetBone(u32 index) const { return m_mesh->GetBone(index); }
  // The node that drives the bone; the index stays below the bone count.
  void SetBone(u32 index, sgNode* node);
  const std::vector<kmMatrix4>& GetBoneMatrices() const { return m_boneMatrices; }
  bool HasMorph() const { return m_mesh && m_mesh->HasMorph(); }
  u32 GetMorphTargetCount() const { return m_mesh ? m_mesh->GetMorphTargetCount() : 0; }
  const mshTriMeshData& GetMorphTarget(u32 index) const { return m_mesh->GetMorphTarget(index); }

  void AddLight(f32 weight, sgLight* light) { m_lightSet->AddLight(weight, light); }
  void ClearLights() { m_lightSet->Clear(); }
  // Every mesh below the node (the node itself excluded) lit by the given
  // lights only, each of weight 1, casting and receiving no shadow; null
  // lights are left out.
  static void LightAllBelow(sgNode* node, std::initializer_list<sgLight*> lights);
  u32 GetLightCount() const { return m_lightSet->GetCount(); }
  const std::shared_ptr<sgLightSet>& GetLightSet() const { return m_lightSet; }
  const std::shared_ptr<mshMesh>& GetMesh() const { return m_mesh; }

  static bool LightAssignCallback(sgNode* node, std::uintptr_t lights, sgAction* action);
  static bool LightClearCallback(sgNode* node, sgAction* action);
  static bool PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action);
  // The sphere and triangle tests of a pick, whether the mesh is hidden or
  // not; a triangle hit is recorded and adds the hit flag.
  static bool PickGeometry(sgMesh* mesh, const sgPickRay& ray, u8* hitFlags, sgAction* action);
  static bool StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction* action);
  static void RegisterCallbacks(sgActionCtrl& actions);

 private:
  // The bone nodes' world matrices into the bone matrices, which the skin reads.
  void GatherBones();
  // The light set and the world matrix to the device.
  void SetUpDevice(const sgDrawContext& context);

  std::shared_ptr<mshMesh> m_mesh;
  std::vector<sgNode*> m_boneNodes;
  std::vector<kmMatrix4> m_boneMatrices;
  std::shared_ptr<sgLightSet> m_lightSet;
};
