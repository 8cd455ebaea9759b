// Drawable nodes that own a particle system: they load it from a particle
// file, feed it the frame time and their world matrix, keep its bounding
// sphere and draw it. The cloud and spray nodes differ only in the kind of
// system they make. Force nodes are attached, not owned.
#pragma once

#include <memory>
#include <vector>

#include "SceneGraph/sgGraphic.h"

class sgForceField;
class sysSystemMdl;

class sgParticle : public sgGraphic {
 public:
  sgParticle();
  ~sgParticle() override;

  i32 GetTypeId() const override { return sgTYPE_PARTICLE; }
  void GetClassName(krString* out) const override { out->Assign("sgParticle"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_PARTICLE || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  // When in view: the drawable's own draw, the engine's world transform set
  // to the draw matrix, then the system renders in the context's phase.
  void Draw(sgDrawContext& context) override;
  // Aims the attached forces and advances the system by the frame time
  // (milliseconds), unless the node is not visible and the system is not
  // always updated.
  void Advance(u32 frameMs) override;
  // A new system of the node's kind.
  virtual std::shared_ptr<sysSystemMdl> CreateSystem() const = 0;

  // A new system read from the file, created in the file's folder, with its
  // bounds as the node's local sphere. A file that does not open is reported
  // on the file channel, as is one the system refuses; the node is then
  // left without a system.
  void Load(const char* path);
  // Appends the node's force to the system's forces and the node to the
  // attached list (twice attached, twice applied).
  void AddForce(sgForceField* forceNode);
  void UpdateForceNodes();
  // The system's bounds again (after forces were attached).
  void RecomputeBounds();
  void Start(f32 cycleTime);
  void SetDrawMatrix(const kmMatrix4& matrix) { m_drawMatrix = matrix; }
  const kmMatrix4& GetDrawMatrix() const { return m_drawMatrix; }
  u32 GetForceNameCount() const;
  // Empty past the end.
  krString GetForceName(u32 index) const;

  const std::shared_ptr<sysSystemMdl>& GetSystem() const { return m_system; }
  const std::vector<sgForceField*>& GetForceNodes() const { return m_forceNodes; }

 private:
  kmMatrix4 m_drawMatrix;
  std::shared_ptr<sysSystemMdl> m_system;
  std::vector<sgForceField*> m_forceNodes;
};

class sgPCloud : public sgParticle {
 public:
  sgPCloud() = default;
  explicit sgPCloud(const char* path) { Load(path); }

  i32 GetTypeId() const override { return sgTYPE_PCLOUD; }
  void GetClassName(krString* out) const override { out->Assign("sgPCloud"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_PCLOUD || sgParticle::IsKindOf(typeId); }
  std::shared_ptr<sysSystemMdl> CreateSystem() const override;
};

class sgSuperSpray : public sgParticle {
 public:
  sgSuperSpray() = default;
  explicit sgSuperSpray(const char* path) { Load(path); }

  i32 GetTypeId() const override { return sgTYPE_SUPER_SPRAY; }
  void GetClassName(krString* out) const override { out->Assign("sgSuperSpray"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_SUPER_SPRAY || sgParticle::IsKindOf(typeId); }
  std::shared_ptr<sysSystemMdl> CreateSystem() const override;
};
