// One world object drawn as several scene objects, each built from a
// prototype of its own: a row of pieces, the plants of a field, the pieces
// of a bridge, the trees of a forest. The group is one entity; its members
// are plain scene nodes it owns, paired with the prototypes they came from.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class sgGraphic;

class entGroup : public entBase {
 public:
  static constexpr u32 kGroupVersion = 0;
  // Member graphics have two levels of detail.
  static constexpr u32 kMemberLevels = 2;

  entGroup() = default;
  ~entGroup() override;

  u32 GetClassID() const override { return entCLASS_GROUP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_GROUP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entGroup); }
  bool ChangePrototype(const proPrototype* prototype) override { return (void)prototype, false; }
  void Repair(bool free) override { (void)free; }
  bool SetLOD(u32 stateIndex, bool force) override;
  void RefreshWorldLinks() override;
  void CollectMeshes() override;
  void ApplyLighting() override;
  void Destroy() override;
  void RefreshWorldLinksOnly() override { RefreshWorldLinks(); }
  bool Serialize(krStreamIO* stream) override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_GROUP || entBase::IsKindOf(classId); }
  bool RebuildAt(const kmMatrix4& matrix) override;
  void Refresh() override;

  // Appends a member, registers it in the sector quad-tree; the caller sets
  // its matrix and recollects the meshes afterwards.
  void AddMember(sgGraphic* node, const proPrototype* prototype);
  // A new member node built from the prototype, carrying this group as its
  // owner; null when the prototype builds nothing.
  sgGraphic* CreateMemberGraphic(const proPrototype* prototype, u32 levels = kMemberLevels);
  // The prototype paired with a member node; null for another node.
  const proPrototype* FindMemberPrototype(const sgNode* node) const;
  u32 GetMemberCount() const { return static_cast<u32>(m_members.size()); }
  sgGraphic* GetMember(u32 index) const { return index < m_members.size() ? m_members[index] : nullptr; }
  const proPrototype* GetMemberPrototype(u32 index) const {
    return index < m_memberPrototypes.size() ? m_memberPrototypes[index] : nullptr;
  }

 protected:
  // Frees member `index` and closes the gap in both lists.
  void RemoveMemberAt(u32 index);
  void ReleaseMembers();
  bool SerializeGroup(krStreamIO* stream);

 private:
  static void FreeMemberNode(sgGraphic* node);

  std::vector<sgGraphic*> m_members;                    // owned
  std::vector<const proPrototype*> m_memberPrototypes;  // not owned
};
