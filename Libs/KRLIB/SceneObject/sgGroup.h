// A drawable node that stands for many static mesh nodes at once: their
// geometry, placed in world space, merged into one mesh group on the pages
// of a texture-page pool, drawn in one go while the members are hidden.
// Picking still finds the members through the group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgLightSet.h"

class kgTexturePagePool;
class mshGroup;
class mshTriMesh;
class sgActionCtrl;
class sgLight;
class sgMesh;
struct sgPickRay;

class sgGroupMember {
 public:
  sgGroupMember(const char* fileName, sgMesh* node) : m_fileName(fileName), m_pNode(node) {}
  virtual ~sgGroupMember() = default;

  krString m_fileName;
  sgMesh* m_pNode;
};

class sgGroup : public sgGraphic {
 public:
  sgGroup();
  ~sgGroup() override;

  i32 GetTypeId() const override { return sgTYPE_GROUP; }
  void GetClassName(krString* out) const override { out->Assign("sgGroup"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_GROUP || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override;
  virtual void HideMembers();
  virtual void ShowMembers();

  // Merges the members' meshes (each loaded once through the mesh bank)
  // into a new mesh group; a member whose material does not open is left
  // out.
  void Build(const kgTexturePagePool& pool, const std::vector<sgGroupMember>& members);
  bool RemoveMember(sgMesh* node);
  void AddLight(f32 weight, sgLight* light) { m_lightSet->AddLight(weight, light); }

  const std::vector<sgMesh*>& GetMembers() const { return m_members; }
  const std::shared_ptr<mshGroup>& GetGroupMesh() const { return m_groupMesh; }
  const std::shared_ptr<sgLightSet>& GetLightSet() const { return m_lightSet; }

  static bool LightAssignCallback(sgNode* node, std::uintptr_t lights, sgAction* action);
  static bool LightClearCallback(sgNode* node, sgAction* action);
  static bool PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action);
  static void RegisterCallbacks(sgActionCtrl& actions);

 private:
  std::vector<std::shared_ptr<mshTriMesh>> m_triMeshes;
  std::shared_ptr<mshGroup> m_groupMesh;
  std::vector<sgMesh*> m_members;
  std::shared_ptr<sgLightSet> m_lightSet;
};
