// The drawable mesh of a mesh node: a tri-mesh shared through the mesh
// bank, one shader per batch from the shader bank (the batch's material file
// in the "Shaders" folder beside the mesh file), and the shader motion that
// animates the shaders' texture stages.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmSphere.h"
#include "Motion/motController.h"
#include "SceneObject/shdShaderMotion.h"

struct mshBone;
class mshTriMesh;
class mshTriMeshData;
class sgDrawContext;
class shdBank;
class shdShader;
struct shdShaderEffect;

// How a drawable mesh shares its tri-mesh and shaders.
struct shdLoaderSettings {
  u8 m_uniqueWhenSkinned = 0;  // a skinned mesh gets its own tri-mesh and shaders
  u8 m_uniqueShaders = 0;
  u8 m_uniqueTriMesh = 0;
  // Material names used in place of the batches' own, taken from the front.
  krStringList* m_pOverrideNames = nullptr;
  i32 m_loaderValue = 0;
  const char* m_pLoaderText = nullptr;
  i32 m_reserved[2] = {0, 0};
};

class mshMesh {
 public:
  // Loads the tri-mesh and its shaders.
  mshMesh(const char* fileName, shdBank* shaderBank, shdLoaderSettings& settings);
  virtual ~mshMesh();
  mshMesh(const mshMesh&) = delete;
  mshMesh& operator=(const mshMesh&) = delete;

  bool Load(const char* fileName, shdLoaderSettings& settings);
  bool LoadShader(const char* folder, shdLoaderSettings& settings);
  // Draws the batches whose shaders take part in the context's phase; the
  // modifiers are brought up to date before the first of them. Answers the
  // number of shaders.
  u32 Draw(const sgDrawContext& context);

  const kmSphere& GetBoundingSphere() const;
  void GetBox(kmPnt3<f32>* boxMin, kmPnt3<f32>* boxMax) const;
  const std::shared_ptr<mshTriMesh>& GetTriMesh() const { return m_triMesh; }
  const std::vector<std::shared_ptr<shdShader>>& GetShaders() const { return m_shaders; }
  bool NeedsWorldTransform() const { return m_needsWorldTransform; }

  void InvalidateModifiers();
  bool HasModifiers() const;
  bool HasSkin() const;
  u32 GetBoneCount() const;
  const mshBone& GetBone(u32 index) const;
  // The bone world matrices the skin reads (one per bone); a different
  // array than the last one makes the skin recompute.
  void SetBoneWorld(const kmMatrix4* boneWorld);
  // The skin forgets the array when it is the one it reads (its owner goes).
  void ForgetBoneWorld(const kmMatrix4* boneWorld);
  // The mesh's matrix, handed to the modifiers; a different matrix makes
  // them recompute.
  void SetMatrix(const kmMatrix4& matrix);
  bool HasMorph() const;
  u32 GetMorphTargetCount() const;
  const mshTriMeshData& GetMorphTarget(u32 index) const;

  // A morph-weight track goes to the morph modifier, UV and frame tracks to
  // the shader motion.
  void BindMotion(const motControllerPtr& track);
  void UpdateMotion();
  void ClearMotion();
  const shdShaderMotion& GetShaderMotion() const { return *m_motion; }

  void SetShaderEffect(const shdShaderEffect* record);
  void Dump(krString& text) const;
  void DumpShaders(krStringList& out) const;

  // Process-wide: every mesh loads unique shaders, or a unique tri-mesh.
  static void SetForceUniqueShaders(bool flag);
  static void SetForceUniqueTriMesh(bool flag);

 private:
  shdBank* m_pShaderBank;
  std::shared_ptr<mshTriMesh> m_triMesh;
  std::vector<std::shared_ptr<shdShader>> m_shaders;
  std::unique_ptr<shdShaderMotion> m_motion;
  bool m_needsWorldTransform = false;
};
