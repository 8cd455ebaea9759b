// Nodes that put forces into a scene: a force field owns one force; gravity
// and wind nodes load theirs from a file and aim it along their own Z axis
// (wind nodes also carry the noise origin along with them).
#pragma once

#include "SceneGraph/sgNode.h"

class sysGravityMdl;

class sgForceField : public sgNode {
 public:
  // Direction length given to a force aimed by its node.
  static constexpr f32 kAimFactor = 1.6f;

  sgForceField() = default;
  ~sgForceField() override;

  i32 GetTypeId() const override { return sgTYPE_FORCE_FIELD; }
  void GetClassName(krString* out) const override { out->Assign("sgForceField"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_FORCE_FIELD || sgNode::IsKindOf(typeId); }

  sysGravityMdl* GetForce() const { return m_pForce; }

 protected:
  sysGravityMdl* m_pForce = nullptr;
};

class sgGravity : public sgForceField {
 public:
  // With the flag, a gravity force with its defaults (along (0, 0, -1)).
  explicit sgGravity(bool createForce = false);
  // No force, then Load.
  explicit sgGravity(const char* path);

  i32 GetTypeId() const override { return sgTYPE_GRAVITY; }
  void GetClassName(krString* out) const override { out->Assign("sgGravity"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_GRAVITY || sgForceField::IsKindOf(typeId); }
  // The node's matrices when they need it, then the force's direction: the
  // world Z axis normalised, times kAimFactor.
  void UpdateWorldMatrix() override;

  // Reads the force file (making the force first when the node has none).
  // A file that does not open is reported ("file to open file <%s>") and
  // answers false; the node keeps what it had.
  bool Load(const char* path);

 protected:
  struct NoForce {};
  explicit sgGravity(NoForce) {}
  virtual sysGravityMdl* NewForce() const;
  void AimForce();

 private:
  bool m_aiming = false;
};

class sgWind : public sgGravity {
 public:
  sgWind() : sgGravity(NoForce{}) {}
  // No force, then Load.
  explicit sgWind(const char* path);

  i32 GetTypeId() const override { return sgTYPE_WIND; }
  void GetClassName(krString* out) const override { out->Assign("sgWind"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_WIND || sgGravity::IsKindOf(typeId); }
  // When the matrices need it: gravity's update, the direction again and
  // the noise origin at the node's world position.
  void UpdateWorldMatrix() override;

 protected:
  sysGravityMdl* NewForce() const override;
};
