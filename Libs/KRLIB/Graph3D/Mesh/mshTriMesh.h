// The geometry of a drawable mesh: 16-bit indices into shared vertex data,
// cut into batches that each name a material, with the mesh's bounds and
// the chain of modifiers (skin, then morph) that turns the shared vertex data
// into this mesh's deformed copy. Read from and written to its ".mesh" file;
// the vertex data lives in its own file that the mesh names.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "Math/kmSphere.h"

class krStreamIO;
class mshModifier;
class mshMorphModifier;
class mshSkinModifier;
class mshTriMeshData;

class mshTriMesh {
 public:
  static constexpr u32 kVersion = 106;
  // The first version that stores the bounding box.
  static constexpr u32 kBoxVersion = 106;
  static constexpr u32 kSphereVersion = 100;

  typedef std::pair<u32, u32> Range;
  typedef std::vector<std::shared_ptr<mshModifier>> ModifierChain;

  mshTriMesh();
  virtual ~mshTriMesh();
  mshTriMesh(const mshTriMesh&) = delete;
  mshTriMesh& operator=(const mshTriMesh&) = delete;

  // Reads the file. A file that does not open is reported and answers
  // false, the mesh unchanged. A file that is cut short, whose counts are
  // larger than the file, or whose batches or skin reach outside its
  // indices, vertices or bones, is refused with a log line naming it: the
  // mesh is left without batches and answers false.
  bool Load(const char* path, bool uniqueData);
  // The file in the stream's direction (always written as version 106).
  // Reading also takes the vertex data from the tri-mesh data bank and makes
  // the modifiers the file asks for. False when a read fell short.
  bool Serialize(krStreamIO* stream);

  u32 GetBatchCount() const { return static_cast<u32>(m_batchNames.size()); }
  const krString& GetBatchName(u32 i) const { return m_batchNames[i]; }
  const Range& GetBatchIndexRange(u32 i) const { return m_indexRanges[i]; }
  const Range& GetBatchVertexRange(u32 i) const { return m_vertexRanges[i]; }
  const std::vector<u16>& GetIndices() const { return m_indices; }
  u32 GetIndexCount() const { return static_cast<u32>(m_indices.size()); }
  u32 GetVertexCount() const;
  const krString& GetDataName() const { return m_dataName; }
  const krString& GetMorphName() const { return m_morphName; }
  const std::shared_ptr<mshTriMeshData>& GetData() const { return m_data; }
  const mshTriMeshData* GetCurrentData() const { return m_pCurrent; }
  const kmSphere& GetBoundingSphere() const { return m_sphere; }
  const kmPnt3<f32>& GetBoxMin() const { return m_boxMin; }
  const kmPnt3<f32>& GetBoxMax() const { return m_boxMax; }
  const ModifierChain& GetModifiers() const { return m_modifiers; }
  const krString& GetFolder() const { return m_folder; }
  // The path the mesh was read from.
  const krString& GetFileName() const { return m_fileName; }
  // The name the mesh bank keeps the mesh under (empty outside the bank).
  const krString& GetBankKey() const { return m_bankKey; }
  void SetBankKey(const krString& key) { m_bankKey = key; }

  void SetMatrix(const f32 matrix[16]);
  const kmMatrix4& GetMatrix() const { return m_matrix; }
  bool HasModifiers() const { return !m_modifiers.empty(); }
  bool HasSkin() const { return m_pSkin != nullptr; }
  mshSkinModifier* GetSkin() const { return m_pSkin; }
  mshMorphModifier* GetMorph() const { return m_pMorph; }
  void InvalidateModifiers();
  void ApplyModifiers();
  // Appends the modifier: it reads the current vertex data, and its output
  // becomes the current vertex data. The first skin and the first morph
  // appended are the mesh's skin and morph.
  void AddModifier(const std::shared_ptr<mshModifier>& modifier);

  // The hit of a ray (origin, direction) with the front of the batches'
  // triangles: the nearest one, or the first in batch order; the triangle's
  // unnormalised normal when asked for.
  bool IntersectSegment(kmPnt3<f32>* out, const f32 ray[6], bool nearest, kmPnt3<f32>* normal) const;
  // "<faces> Faces\n<vertices> Vertex\n".
  void Dump(krString& text) const;

  // Set up by the reader; public for the tools that build meshes.
  krStringList m_batchNames;
  std::vector<u16> m_indices;
  std::vector<Range> m_indexRanges;
  krString m_dataName;
  krString m_morphName;
  kmSphere m_sphere;
  kmPnt3<f32> m_boxMin;
  kmPnt3<f32> m_boxMax;

 private:
  bool Read(krStreamIO* stream);
  bool Write(krStreamIO* stream);
  void TakeData(const krString& dataName);
  // Why the mesh as read cannot be drawn, or null.
  const char* Check() const;
  void ComputeVertexRanges();
  void Clear();

  std::vector<Range> m_vertexRanges;
  std::shared_ptr<mshTriMeshData> m_data;
  mshSkinModifier* m_pSkin = nullptr;
  mshMorphModifier* m_pMorph = nullptr;
  ModifierChain m_modifiers;
  kmMatrix4 m_matrix;
  const mshTriMeshData* m_pCurrent = nullptr;
  krString m_folder;
  krString m_bankKey;
  krString m_fileName;
  bool m_uniqueData = false;
  const char* m_pPath = "";
};
