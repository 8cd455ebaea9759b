// Switch nodes keep one of their alternative subtrees (options), or none,
// attached as their child, so that every walk sees only the active option.
// LOD nodes are switches whose options are the detail levels of one object,
// each with a distance limit; the LOD-select action picks the level that
// suits the viewer's distance.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "SceneGraph/sgNode.h"

class sgAction;
class sgActionCtrl;

class sgSwitch : public sgNode {
 public:
  sgSwitch() = default;
  // Destroys every option, the active one included, then the ordinary children.
  ~sgSwitch() override;

  i32 GetTypeId() const override { return sgTYPE_SWITCH; }
  void GetClassName(krString* out) const override { out->Assign("sgSwitch"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_SWITCH || sgNode::IsKindOf(typeId); }

  // Detaches the active option and attaches option[index] (none for -1).
  // The same index again, or one outside the options, changes nothing.
  void SetActive(i32 index);
  i32 GetActiveIndex() const { return m_activeIndex; }
  sgNode* GetActiveNode() const { return m_pActive; }
  // Null for an index outside the options.
  sgNode* GetOption(i32 index) const {
    return index >= 0 && static_cast<size_t>(index) < m_options.size() ? m_options[size_t(index)] : nullptr;
  }
  i32 GetOptionCount() const { return static_cast<i32>(m_options.size()); }
  // Detaches the node from its parent and appends it to the options, not
  // active. Refused (false, logged) for a node that is already an option,
  // the switch itself or one of its ancestors, which would put the switch
  // under itself.
  bool AddOption(sgNode* node);

 private:
  i32 m_activeIndex = -1;
  std::vector<sgNode*> m_options;
  sgNode* m_pActive = nullptr;
};

class sgLod : public sgSwitch {
 public:
  sgLod() = default;
  // The table of the LOD file, through the LOD bank.
  explicit sgLod(const krString& lodFile);

  i32 GetTypeId() const override { return sgTYPE_LOD; }
  void GetClassName(krString* out) const override { out->Assign("sgLod"); }
  // Not a switch by class test, though the action tables treat it as one.
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_LOD || sgNode::IsKindOf(typeId); }

  // Adds the node as an option, then its distance and name as a level.
  bool AddLevel(sgNode* node, f32 distance, const krString& name);
  i32 GetLevelCount() const { return static_cast<i32>(m_names.size()); }
  const krString& GetLevelName(i32 index) const { return m_names[size_t(index)]; }
  f32 GetDistance(i32 index) const { return m_distances[size_t(index)]; }
  void SetDistance(i32 index, f32 value) { m_distances[size_t(index)] = value; }

  // The LOD-select callback: activates the first level whose distance limit
  // the viewer's squared distance (scaled by squaredScale) does not exceed,
  // else the last option. Never descends.
  static bool SelectLevelCallback(sgNode* node, const kmPnt3<float>& point, f32 squaredScale, sgAction* action);
  static void RegisterCallbacks(sgActionCtrl& actions);

 private:
  std::vector<f32> m_distances;
  std::vector<krString> m_names;
};
