// The grid of doodad cells over the terrain, in which the entities file
// their scene nodes. Each cell is a scene node under the sector registry's
// root; it sorts the objects standing in it into groups that merge their
// meshes into batches or swap far objects for crowd sprites, so that a
// distant cell costs a few draws instead of one per object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmSphere.h"
#include "SceneGraph/sgGraphic.h"

class crwRender;
class kgTexturePagePool;
class proGroup;
class proPrototype;

// The scene-node type of a doodad cell.
constexpr i32 proTYPE_DOODAD_QUAD = 33;

// What the grid reads of a filed node's owner record. The entity layer,
// which sits above this one, answers through proDoodadModule::SetOwnerQuery.
struct proDoodadOwner {
  bool m_bDetached = false;
  // An animated instance, or a prototype with "SgActor".
  bool m_bActor = false;
  // The node's prototype: a group entity's member answers its own.
  const proPrototype* m_pPrototype = nullptr;
  // The record's cell field: the only thing the grid writes.
  void** m_ppQuad = nullptr;
  // The entity's mesh list (may be null).
  const std::vector<sgNode*>* m_pMeshes = nullptr;
};
// False when the node has no owner record.
typedef bool (*proDoodadOwnerQuery)(sgNode* node, proDoodadOwner* out);

class proDoodadQuad : public sgGraphic {
 public:
  proDoodadQuad();
  ~proDoodadQuad() override;

  i32 GetTypeId() const override { return proTYPE_DOODAD_QUAD; }
  void GetClassName(krString* out) const override { out->Assign("proDoodadQuad"); }
  bool IsKindOf(i32 typeId) const override { return typeId == proTYPE_DOODAD_QUAD || sgGraphic::IsKindOf(typeId); }
  // The fixed sphere of the cell, never recomputed from the children.
  const kmSphere& GetHierarchyBoundingSphere() override { return m_sphere; }
  const kmSphere& GetWorldBoundingSphere() override { return m_sphere; }
  void UpdateHierarchyBoundingSphere() override {}
  void Draw(sgDrawContext&) override {}

  void SetSphere(const kmSphere& sphere) { m_sphere = sphere; }
  void AddObject(sgNode* node, bool batchHighLod, bool billboard);
  i32 RemoveObject(sgNode* node);
  void RefreshObject(sgNode* node);
  void UpdateGroups();
  void CollectObjects(std::vector<sgNode*>& out) const;
  // Appends, in filing order, every object filed here whose position lies
  // in the 2D box (lower x, y, upper x, y), whether or not a group lists it
  // (a group lists no object whose meshes it could not load).
  void CollectFiledInBox(std::vector<sgNode*>& out, const f32 box[4]) const;
  // Lets go of every object filed here (their records forget this cell,
  // hidden objects show again) and hands them back with their flags.
  struct Filed {
    sgNode* m_pNode;
    bool m_bBatchHighLod;
    bool m_bBillboard;
    // Where it stood when last filed or refreshed (its local x and y), kept
    // beside the node so that a box query reads no node.
    f32 m_x = 0.f, m_y = 0.f;
  };
  void ReleaseObjects(std::vector<Filed>& out);

  const std::vector<proGroup*>& GetGroups() const { return m_groups; }
  size_t GetFiledCount() const { return m_filed.size(); }

 private:
  kmSphere m_sphere;
  std::vector<proGroup*> m_groups;
  // What was filed, with its flags, so that a new grid can file it again.
  std::vector<Filed> m_filed;
};

class proDoodadModule : public wdModuleBase, public krProcessInstance<proDoodadModule> {
 public:
  // A cell's sphere reaches its corners: half the diagonal of a square.
  static constexpr f32 kQuadRadius = 0.7072f;

  explicit proDoodadModule(wdControllerBase* controller);
  ~proDoodadModule() override;
  const char* GetName() const override { return "proDoodadModule"; }
  void m_vIgnite(const char* name) override;
  void m_vReset() override { BuildGrid(); }
  // On the frames on which the graphic options select the levels of detail
  // (one in four), the groups follow them.
  void m_vPrepareRender() override;
  // The module saves nothing (and the save counts no failure for it); the
  // alternative call rebuilds the grid.
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  bool m_bSerializeSituationAlt(krStreamIO*) override {
    BuildGrid();
    return true;
  }

  // A new grid over the terrain's patches: the cells of the previous grid
  // leave the scene and their objects are filed in the new cells.
  void BuildGrid();
  void OnMessage(u32 id, std::intptr_t, std::intptr_t);
  void UpdateObject(sgNode* node, bool batchHighLod, bool billboard);
  i32 RemoveObject(sgNode* node);
  proDoodadQuad* GetQuadAt(f32 x, f32 y) const;
  // The cells the box's x and y range touches, columns outside, rows inside.
  void CollectQuads(std::vector<proDoodadQuad*>& out, const f32 box[6]) const;
  void UpdateGroups();
  void SetQuadsVisible();

  void SetCrowdRenderer(const std::shared_ptr<crwRender>& crowd) { m_crowd = crowd; }
  const std::shared_ptr<crwRender>& GetCrowdRenderer() const { return m_crowd; }
  const std::shared_ptr<kgTexturePagePool>& GetPagePool() const { return m_pages; }
  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  f32 GetQuadSize() const { return m_quadWidth; }
  // A cell the scene graph destroyed leaves the grid.
  void ForgetQuad(const proDoodadQuad* quad);
  // One of the current grid's cells (a record may still name a freed one).
  bool IsLiveQuad(const void* quad) const;
  proDoodadQuad* GetQuad(u32 column, u32 row) const {
    return column < m_width && row < m_height ? m_grid[column + row * m_width] : nullptr;
  }
  using krProcessInstance<proDoodadModule>::GetInstance;

  static void SetOwnerQuery(proDoodadOwnerQuery query) { s_ownerQuery = query; }
  static bool QueryOwner(sgNode* node, proDoodadOwner* out) { return node && s_ownerQuery && s_ownerQuery(node, out); }
  static inline bool s_bDoodadsVisible = true;

 private:
  void LoadTexturePages();
  // Frees the cells; with filed, what they held first forgets them and is handed back.
  void DropGrid(std::vector<proDoodadQuad::Filed>* filed);
  static u32 Cell(f32 coordinate, f32 inverseSize, u32 count);

  std::vector<proDoodadQuad*> m_grid;
  u32 m_width = 0, m_height = 0;
  f32 m_mapWidth = 0.f, m_mapHeight = 0.f;
  f32 m_quadWidth = 0.f, m_quadHeight = 0.f;
  f32 m_inverseWidth = 0.f, m_inverseHeight = 0.f;
  std::shared_ptr<kgTexturePagePool> m_pages;
  std::shared_ptr<crwRender> m_crowd;
  static inline proDoodadOwnerQuery s_ownerQuery = nullptr;
};
