// The groups of a doodad cell: each takes the objects of one kind standing
// in the cell. The mesh groups merge the objects' meshes into batch nodes
// and switch between the batch and the objects as their levels of detail
// change; the actor group only lists animated objects; the billboard group
// (proGroupBillboard.h) swaps far objects for crowd sprites.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class proDoodadQuad;
class sgGroup;
class sgGroupMember;
class sgNode;

// The kinds of group, as a cell picks them for an object.
enum proGroupKind : u32 {
  proGROUP_HIGH_LOD = 0,
  proGROUP_LOW_LOD = 1,
  proGROUP_BILLBOARD = 2,
  proGROUP_ACTOR = 3,
};

// The weight of the lights a group gives its batches and meshes.
constexpr f32 proGROUP_LIGHT_WEIGHT = 1.f;

// Appends the mesh nodes of one level of the object's level-of-detail node
// (-1: the last level); the node's active level is kept. Logs and appends
// nothing when the object has no such node or level.
void GetLowerLod(sgNode* node, std::vector<sgNode*>& meshes, i32 level);

class proGroup {
 public:
  proGroup() = default;
  virtual ~proGroup() = default;
  proGroup(const proGroup&) = delete;
  proGroup& operator=(const proGroup&) = delete;

  virtual bool TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor);
  virtual bool Remove(sgNode* node);
  virtual bool Refresh(sgNode* node);
  virtual void Update() {}

  void SetQuad(proDoodadQuad* quad) { m_pQuad = quad; }
  proDoodadQuad* GetQuad() const { return m_pQuad; }
  const std::vector<sgNode*>& GetObjects() const { return m_objects; }
  // Every listed object shows its last level (or none).
  bool AllAtLowestLod() const;
  void ShowObjects();
  void HideObjects();
  // The objects are shown again if the group hid them and the list empties.
  virtual void ReleaseObjects();

 protected:
  // One mesh to merge: its resolved file and the node it was taken from.
  struct Item {
    krString m_path;
    sgNode* m_pMesh;
  };
  bool Contains(sgNode* node) const;
  // Takes the node off the list; shown again when the group had hidden it.
  void Unlist(sgNode* node);
  // Resolves "<mesh name>.mesh" of each mesh into the items; true when one was found.
  static bool LoadItems(const std::vector<sgNode*>& meshes, std::vector<Item>& items, bool* dirty, const char* message);
  // Drops the items of these meshes from the list and from the batch.
  static void RemoveItems(const std::vector<sgNode*>& meshes, std::vector<Item>& items, sgGroup* batch, bool* dirty);
  // A new batch (lit like the scene) when none, built from the items, under the cell.
  void RebuildBatch(sgGroup*& batch, const std::vector<Item>& items, bool* dirty);
  static void SetBatchHidden(sgGroup* batch, bool hidden);
  static bool HoldsMeshes(const sgGroup* batch);
  static bool SameItems(const std::vector<Item>& a, const std::vector<Item>& b);
  static void FreeBatch(sgGroup*& batch);

  std::vector<sgNode*> m_objects;
  proDoodadQuad* m_pQuad = nullptr;
  bool m_bObjectsHidden = false;
};

class proGroupLowLod : public proGroup {
 public:
  ~proGroupLowLod() override;
  bool TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) override;
  bool Remove(sgNode* node) override;
  bool Refresh(sgNode* node) override;
  void Update() override;

  bool LoadMeshes(sgNode* node);
  void RemoveMeshes(sgNode* node);
  sgGroup* GetBatch() const { return m_pBatch; }
  size_t GetItemCount() const { return m_items.size(); }

 private:
  sgGroup* m_pBatch = nullptr;
  std::vector<Item> m_items;
  bool m_bDirty = false;
};

class proGroupHighLod : public proGroup {
 public:
  ~proGroupHighLod() override;
  bool TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) override;
  bool Remove(sgNode* node) override;
  bool Refresh(sgNode* node) override;
  void Update() override;

  bool LoadMeshes(sgNode* node);
  void RemoveMeshes(sgNode* node);
  sgGroup* GetLowBatch() const { return m_pLowBatch; }
  sgGroup* GetHighBatch() const { return m_pHighBatch; }
  size_t GetLowItemCount() const { return m_lowItems.size(); }
  size_t GetHighItemCount() const { return m_highItems.size(); }

 private:
  sgGroup* m_pLowBatch = nullptr;
  std::vector<Item> m_lowItems;
  bool m_bLowDirty = false;
  sgGroup* m_pHighBatch = nullptr;
  std::vector<Item> m_highItems;
  bool m_bHighDirty = false;
};

class proGroupActor : public proGroup {
 public:
  bool TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) override;
  bool Remove(sgNode* node) override;
  bool Refresh(sgNode* node) override { return Contains(node); }
};
