// The base of every object of a scene graph: the tree (parent, ordered
// children it owns), the name, the local and world transforms with lazy
// recomputation of the world transform, the owner pointer, the transform
// track and the node record. sgRoot is the graph's root.
//
// Animation. A node is driven by the motion controllers of the motion
// library (Motion/motController.h), held by shared pointer:
// - SetTrack is the one entry. Each node class takes the controller kinds it
//   knows and hands every other kind to its base: sgNode keeps kind 0 (the
//   transform), sgGraphic kind 6 (visibility); cameras take 1 and 2, lights
//   1 and 3, meshes their morph and material kinds 4, 5 and 7, each in its
//   own override. A kind nobody takes is ignored.
// - The owner of a motion sets each controller's frame and calls its Update
//   before the nodes read it; ApplyTrack only reads the current values
//   (sgNode: local matrix = scale, then rotation, then translation).
// - ReleaseTrack drops every controller the class holds, after its own
//   last reading. Overrides call their base's version.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "Motion/motController.h"
#include "SceneGraph/sgTypes.h"

class krStreamIO;
class sgAction;
class sgStatsDisplay;
struct sgFindNameRecord;

// The operations every node class answers, in their order.
class sgNodeBase {
 public:
  virtual ~sgNodeBase() = default;

  virtual i32 GetTypeId() const = 0;
  virtual void GetClassName(krString* out) const = 0;
  virtual bool IsKindOf(i32 typeId) const = 0;
  virtual void SetName(const krString& name) = 0;
  virtual const krString& GetName() const = 0;
  virtual u32 GetUserValue() const = 0;
  virtual void SetLocalMatrix(const kmMatrix4& local) = 0;
  virtual const kmMatrix4& GetLocalMatrix() const = 0;
  virtual void SetWorldMatrix(const kmMatrix4& world, bool deriveLocal) = 0;
  virtual const kmMatrix4& GetWorldMatrix() = 0;
  virtual kmPnt3<float>* GetWorldPosition(kmPnt3<float>* out) = 0;
  virtual void SetLocalPosition(const kmPnt3<float>& position) = 0;
  virtual kmPnt3<float>* GetLocalPosition(kmPnt3<float>* out) const = 0;
  virtual bool NeedsUpdate() const = 0;
  virtual void UpdateWorldMatrix() = 0;
  virtual void Invalidate() = 0;
  virtual void InvalidateChildren() = 0;
  virtual sgNode* GetParent() const = 0;
  virtual void SetParent(sgNode* parent) = 0;
  virtual void AddChild(sgNode* child) = 0;
  virtual void RemoveChild(sgNode* child) = 0;
  virtual u32 GetChildCount() const = 0;
  virtual sgNode* GetChild(u32 index) const = 0;
  virtual void SetOwner(void* owner) = 0;
  virtual void* GetOwner() const = 0;
  virtual void SetTrack(const motControllerPtr& track) = 0;
  virtual void ApplyTrack() = 0;
  virtual void ReleaseTrack() = 0;
  virtual bool Serialize(krStreamIO* stream) = 0;
};

class sgNode : public sgNodeBase {
 public:
  sgNode() = default;
  // Leaves the parent's child list, then destroys every child still listed.
  ~sgNode() override;
  sgNode(const sgNode&) = delete;
  sgNode& operator=(const sgNode&) = delete;

  i32 GetTypeId() const override { return sgTYPE_NODE; }
  void GetClassName(krString* out) const override { out->Assign("sgNode"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_NODE; }
  // Nothing happens for an empty name or the node's own name string.
  void SetName(const krString& name) override { m_name.AssignString(name); }
  const krString& GetName() const override { return m_name; }
  u32 GetUserValue() const override { return m_userValue; }
  void SetLocalMatrix(const kmMatrix4& local) override;
  const kmMatrix4& GetLocalMatrix() const override { return m_local; }
  // Sets the world matrix and clears the dirty flag; with deriveLocal the
  // local matrix follows (local = world x inverse(parent world)), else the
  // value lasts until the node is next recomputed. Children are not invalidated.
  void SetWorldMatrix(const kmMatrix4& world, bool deriveLocal) override;
  const kmMatrix4& GetWorldMatrix() override;
  kmPnt3<float>* GetWorldPosition(kmPnt3<float>* out) override;
  void SetLocalPosition(const kmPnt3<float>& position) override;
  kmPnt3<float>* GetLocalPosition(kmPnt3<float>* out) const override;
  bool NeedsUpdate() const override;
  void UpdateWorldMatrix() override;
  void Invalidate() override;
  void InvalidateChildren() override;
  sgNode* GetParent() const override { return m_pParent; }
  // The only way the structure changes: leaves the old parent, is appended
  // to the new one, and is invalidated.
  void SetParent(sgNode* parent) override;
  // The halves SetParent calls on the parents; the child's parent field is not touched.
  void AddChild(sgNode* child) override;
  void RemoveChild(sgNode* child) override;
  u32 GetChildCount() const override { return static_cast<u32>(m_children.size()); }
  // Null for an index beyond the list.
  sgNode* GetChild(u32 index) const override { return index < m_children.size() ? m_children[index] : nullptr; }
  void SetOwner(void* owner) override { m_pOwner = owner; }
  void* GetOwner() const override { return m_pOwner; }
  // Keeps transform controllers (kind 0) only.
  void SetTrack(const motControllerPtr& track) override;
  void ApplyTrack() override;
  void ReleaseTrack() override;
  // The node record: name length (with the zero), name bytes and zero, user
  // value, local and world matrices. A record that does not read in full is
  // reported and leaves the node unchanged (false).
  bool Serialize(krStreamIO* stream) override;

  bool IsDirty() const { return m_dirty; }
  const std::shared_ptr<motTransformController>& GetTrack() const { return m_track; }

  // Graph-action callbacks of type 1; each answers whether the walk descends.
  static bool FindByNameCallback(sgNode* node, sgFindNameRecord* record, sgAction* action);
  static bool CollectByTypeCallback(sgNode* node, i32 typeId, sgNodeVector* out, sgAction* action);
  static bool NameIndexCallback(sgNode* node, sgAction* action);
  static bool StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction* action);

 private:
  bool Load(krStreamIO* stream);
  void Save(krStreamIO* stream);

  void* m_pOwner = nullptr;
  sgNode* m_pParent = nullptr;
  sgNodeVector m_children;
  krString m_name;
  u32 m_userValue = 0;
  kmMatrix4 m_local;
  kmMatrix4 m_world;
  bool m_dirty = true;
  std::shared_ptr<motTransformController> m_track;
  bool m_applyTrack = true;
};

// The root of a graph.
class sgRoot : public sgNode {
 public:
  i32 GetTypeId() const override { return sgTYPE_ROOT; }
  void GetClassName(krString* out) const override { out->Assign("sgRoot"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_ROOT || sgNode::IsKindOf(typeId); }
};
