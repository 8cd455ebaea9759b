// What one tree model and all its instances share on the device: the run
// time's geometry and texture records, the vertex and index buffers of the
// branches, fronds and leaves with their counts per level of detail, the
// materials, the branch and self-shadow textures, the bounding boxes and
// the model index that chooses the controller's render list.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Tree/plTreeRT.h"

// The 48-byte vertex of branches, fronds and leaves.
struct stTreeVertex {
  f32 position[3];
  f32 normal[3];
  f32 texCoord0[2];
  f32 texCoord1[2];  // wind matrix index x 4, wind weight
  f32 texCoord2[2];  // branches, fronds: self-shadow map; leaves: table register, size adjustment
};
static_assert(sizeof(stTreeVertex) == 48, "tree vertices are 48 bytes");

class stTreeInstanceData {
 public:
  // First and last register of the leaf corner table: the table stops
  // before the tree position register.
  static constexpr u32 kLeafTableRegister = 4;
  static constexpr u32 kPositionRegister = 52;

  stTreeInstanceData();
  virtual ~stTreeInstanceData();
  stTreeInstanceData(const stTreeInstanceData&) = delete;
  stTreeInstanceData& operator=(const stTreeInstanceData&) = delete;

  void Build(CSpeedTreeRT* tree, const krString& folder, const krString& selfShadowName, i32 selfShadowWidth,
             i32 selfShadowHeight);

  void BindBranches(CSpeedTreeRT* tree);
  void DrawBranches(CSpeedTreeRT* tree);
  void BindFronds(CSpeedTreeRT* tree);
  void DrawFronds(CSpeedTreeRT* tree);
  void BindLeaves(CSpeedTreeRT* tree);
  void DrawLeaves(CSpeedTreeRT* tree);
  bool HasBillboard(CSpeedTreeRT* tree);
  void DrawBillboard(CSpeedTreeRT* tree);

  i32 m_modelIndex = 0;
  CSpeedTreeRT::STextures m_textures;
  std::unique_ptr<CSpeedTreeRT::SGeometry> m_geometry;
  f32 m_boundingBox[6] = {0, 0, 0, 0, 0, 0};
  f32 m_foliageBox[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  std::shared_ptr<kgVertexDx> m_branchVertices;
  std::shared_ptr<kgIndexDx> m_branchIndices;
  u32 m_branchVertexCount = 0;
  std::vector<u32> m_branchIndexCounts;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_frondVertices;
  std::shared_ptr<kgIndexDx> m_frondIndices;
  u32 m_frondVertexCount = 0;
  std::vector<u32> m_frondIndexCounts;
  std::vector<u32> m_leafCounts;
  std::vector<std::shared_ptr<kgVertexDx>> m_leafVertices;
  kgVBDeclaration m_leafDeclaration;
  kgTexturePtr m_branchTexture;
  kgTexturePtr m_selfShadowTexture;
  D3DMATERIAL9 m_branchMaterial;
  D3DMATERIAL9 m_leafMaterial;
  // The texture names of the record point into the run time's model; the
  // copies keep the branch texture's name for the texture manager.
  krString m_branchTextureName;

 private:
  void BuildBranches(CSpeedTreeRT* tree);
  void BuildFronds(CSpeedTreeRT* tree);
  void BuildLeaves(CSpeedTreeRT* tree);
  // Vertices and the level-0 strip of a part; the strip lengths per level.
  void BuildIndexed(CSpeedTreeRT* tree, u32 part, std::shared_ptr<kgVertexDx>* vertices,
                    std::shared_ptr<kgIndexDx>* indices, u32* vertexCount, std::vector<u32>* counts, bool growFoliage);
  void AddDeclaration(kgVBDeclaration& declaration);
  void GrowFoliage(const f32* p);
  void SetMaterialConstants(const D3DMATERIAL9& material);
  void FillLeavesOnCpu(stTreeVertex* vertices, const CSpeedTreeRT::SLeaf& layer);
};
