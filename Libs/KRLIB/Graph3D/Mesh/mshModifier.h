// Mesh modifiers: each reads a mesh's vertex data (its source) and rewrites
// its own copy of it (its output) when applied. A tri-mesh chains them, each
// one's output the next one's source, and draws from the last output. The
// skin modifier deforms positions, normals, binormals and tangents by
// weighted bone matrices; its bone matrices also serve hardware skinning.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class mshTriMeshData;

enum mshModifierKind : i32 {
  mshMODIFIER_SKIN = 0,
  mshMODIFIER_MORPH = 2,
};

class mshModifier {
 public:
  explicit mshModifier(i32 kind) : m_kind(kind) {}
  virtual ~mshModifier();
  mshModifier(const mshModifier&) = delete;
  mshModifier& operator=(const mshModifier&) = delete;

  // Takes the source and makes the output a copy of it (every channel and
  // the name); a second call replaces the earlier output.
  virtual void SetSource(const mshTriMeshData* source);
  virtual mshTriMeshData* GetOutput() const { return m_output.get(); }
  virtual const mshTriMeshData* GetSource() const { return m_pSource; }
  virtual void SetMatrix(const kmMatrix4&) {}
  virtual void Apply() {}

  void Invalidate() { m_dirty = true; }
  void ClearDirty() { m_dirty = false; }
  bool NeedsApply() const { return m_dirty; }
  bool IsEnabled() const { return m_enabled; }
  i32 GetKind() const { return m_kind; }

  // While set, Apply runs whether or not the modifier was invalidated.
  static void SetForceUpdate(bool flag);
  static bool IsForceUpdate();

 protected:
  i32 m_kind;
  const mshTriMeshData* m_pSource = nullptr;
  std::unique_ptr<mshTriMeshData> m_output;
  bool m_dirty = true;
  bool m_enabled = true;
};

struct mshBone {
  krString m_name;   // names the node that drives the bone
  kmMatrix4 m_bind;  // the bone's transform at bind time
};

struct mshInfluence {
  f32 m_weight = 0.f;
  u32 m_bone = 0;
  const kmMatrix4* m_pMatrix = nullptr;  // the bone matrix, set after loading
  kmPnt3<f32> m_offset;                  // the vertex in the bone's space
};

class mshSkinModifier : public mshModifier {
 public:
  static constexpr u32 kVersion = 100;
  // Bytes of one stored influence: bone index, weight, offset.
  static constexpr u32 kInfluenceSize = 20;

  mshSkinModifier() : mshModifier(mshMODIFIER_SKIN) {}

  // Keeps the inverse of the mesh's matrix.
  void SetMatrix(const kmMatrix4& matrix) override;
  // Skins into the output when enabled and dirty, then clears dirty.
  void Apply() override;

  // The current world matrices of the bone nodes, one per bone; null
  // leaves the bone matrices at identity.
  void SetBoneWorld(const kmMatrix4* boneWorld) { m_pBoneWorld = boneWorld; }
  const kmMatrix4* GetBoneWorld() const { return m_pBoneWorld; }
  void BuildBoneMatrices();

  // The skin record in the stream's direction. A record whose counts do not
  // fit the stream, or whose bone index reaches past the bone count, is
  // refused with a log line naming `file` and leaves the skin as it was.
  bool Serialize(krStreamIO* stream, const char* file = "");

  u32 GetBoneCount() const { return static_cast<u32>(m_bones.size()); }
  const mshBone& GetBone(u32 index) const { return m_bones[index]; }
  const std::vector<kmMatrix4>& GetBoneMatrices() const { return m_boneMatrices; }
  u32 GetInfluenceListCount() const { return static_cast<u32>(m_influences.size()); }

  // Set up by the skin's reader; public for the tools that build skins.
  kmMatrix4 m_bindMatrix;
  std::vector<mshBone> m_bones;
  std::vector<std::vector<mshInfluence>> m_influences;
  bool m_boneSpaceOffsets = false;
  // Sizes the bone matrices to the bones and points every influence at its
  // bone's matrix (after the lists change).
  void LinkInfluences();

 private:
  bool Read(krStreamIO* stream, const char* file);
  bool Write(krStreamIO* stream);

  std::vector<kmMatrix4> m_boneMatrices;
  const kmMatrix4* m_pBoneWorld = nullptr;
  kmMatrix4 m_inverseMeshMatrix;
};

// Row-vector products: the point through the whole matrix, the vector
// through its upper 3 x 3.
kmPnt3<f32> mshTransformPoint(const kmPnt3<f32>& p, const kmMatrix4& m);
kmPnt3<f32> mshTransformVector(const kmPnt3<f32>& v, const kmMatrix4& m);
