// The tree run time: reads a small text description of a tree (trunk and
// branch levels, fronds, leaf clusters, a seed) and generates its geometry
// deterministically: branches as tapered rings joined in one triangle
// strip, fronds as crossed quads, leaves as camera-facing cards expanded
// from a per-cluster corner table, several levels of detail and a
// camera-facing billboard. A model is computed once; instances share its
// geometry and keep their own position and level of detail.
//
// Coordinates are z-up. Levels of detail run from 1 (full) to 0 (lowest);
// a discrete level of -1 means the part is not drawn at that distance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plTree {
struct Model;
}

class CSpeedTreeRT {
 public:
  enum ELightingMethod { LIGHT_DYNAMIC = 0, LIGHT_STATIC = 1 };
  enum EWindMethod { WIND_GPU = 0, WIND_CPU = 1, WIND_NONE = 2 };

  // Geometry parts asked of GetGeometry (or'ed).
  enum : uint32_t {
    kBranchGeometry = 1,
    kFrondGeometry = 2,
    kLeafGeometry = 4,
    kBillboardGeometry = 8,
    kAllGeometry = 15,
  };

  // Vertices of branches or fronds and the strips of one level of detail.
  struct SIndexed {
    uint32_t m_usVertexCount = 0;
    const float* m_pCoords = nullptr;        // 3 per vertex
    const float* m_pNormals = nullptr;       // 3 per vertex
    const float* m_pTexCoords0 = nullptr;    // 2 per vertex
    const float* m_pShadowCoords = nullptr;  // 2 per vertex (self-shadow map)
    const uint8_t* m_pWindMatrixIndices = nullptr;
    const float* m_pWindWeights = nullptr;
    int32_t m_nDiscreteLodLevel = -1;
    float m_fAlphaTestValue = 84.f;
    uint32_t m_usNumStrips = 0;
    const uint32_t* m_pStripLengths = nullptr;
    const uint16_t* const* m_pStrips = nullptr;
  };

  // One leaf level of detail as drawn.
  struct SLeaf {
    bool m_bIsActive = false;
    int32_t m_nDiscreteLodLevel = -1;
    float m_fAlphaTestValue = 84.f;
    uint32_t m_usLeafCount = 0;
    const float* m_pCenterCoords = nullptr;  // 3 per leaf
    const float* m_pNormals = nullptr;       // 3 per leaf
    const uint8_t* m_pLeafClusterIndices = nullptr;
    const float* m_pTexCoords = nullptr;  // 8 per leaf: 4 corners
    const uint8_t* m_pWindMatrixIndices = nullptr;
    const float* m_pWindWeights = nullptr;
    // Per leaf: its cluster's four corner offsets (4 floats each) in the
    // current corner table, scaled for this level.
    const float* const* m_pLeafMapCoords = nullptr;
  };

  struct SBillboard {
    bool m_bIsActive = false;
    float m_fAlphaTestValue = 84.f;
    const float* m_pCoords = nullptr;     // 4 corners x 3
    const float* m_pTexCoords = nullptr;  // 4 corners x 2
  };

  struct SGeometry {
    SIndexed m_sBranches;
    SIndexed m_sFronds;
    SLeaf m_sLeaves0;
    SLeaf m_sLeaves1;
    SBillboard m_sBillboard0;
    SBillboard m_sBillboard1;
    SBillboard m_sHorizontalBillboard;
  };

  struct STextures {
    const char* m_pBranchTextureFilename = nullptr;
    const char* m_pCompositeFilename = nullptr;
    const char* m_pSelfShadowFilename = nullptr;
  };

  CSpeedTreeRT();
  ~CSpeedTreeRT();
  CSpeedTreeRT(const CSpeedTreeRT&) = delete;
  CSpeedTreeRT& operator=(const CSpeedTreeRT&) = delete;

  // A light copy sharing this tree's computed geometry; null before Compute.
  CSpeedTreeRT* MakeInstance();

  // Reads the description; false (see GetCurrentError) when it is refused.
  // Values out of range are clamped with a warning (GetWarnings).
  bool LoadTree(const uint8_t* data, uint32_t size);
  // Generates the geometry; false without a loaded description or when it
  // does not fit (more vertices than 16-bit indices reach).
  bool Compute(const float* transform, uint32_t seed, bool compositeStrips);

  void SetTextureFlip(bool flag) { m_bTextureFlip = flag; }
  void SetBranchLightingMethod(ELightingMethod m) { m_branchLighting = m; }
  void SetLeafLightingMethod(ELightingMethod m) { m_leafLighting = m; }
  void SetFrondLightingMethod(ELightingMethod m) { m_frondLighting = m; }
  void SetBranchWindMethod(EWindMethod m) { m_branchWind = m; }
  void SetLeafWindMethod(EWindMethod m) { m_leafWind = m; }
  void SetFrondWindMethod(EWindMethod m) { m_frondWind = m; }
  // Wind matrix indices of the vertices fall in [start, start + count).
  void SetLocalMatrices(uint32_t start, uint32_t count);
  void SetNumLeafRockingGroups(uint32_t count);
  // Height of the tree in world units (the description's own height when 0
  // or less); variance is the fraction by which the seed may change it.
  void SetTreeSize(float size, float variance);
  void SetLeafRockingState(bool flag) { m_bLeafRocking = flag; }

  void GetBoundingBox(float box[6]) const;
  void SetLodLimits(float nearDistance, float farDistance);
  void SetDropToBillboard(bool flag) { m_bDropToBillboard = flag; }
  void SetTreePosition(float x, float y, float z);
  const float* GetTreePosition() const { return m_position; }

  // Level from the distance to the camera: 1 up to the near limit, 0 from
  // the far limit on, linear between.
  void ComputeLodLevel();
  float GetLodLevel() const { return m_lodLevel; }
  void SetLodLevel(float level);
  // The discrete level of a part at a level of detail (negative: the
  // current one); -1 when the part is not drawn there.
  int32_t GetDiscreteBranchLodLevel(float level) const;
  int32_t GetDiscreteFrondLodLevel(float level) const;
  int32_t GetDiscreteLeafLodLevel(float level) const;
  int32_t GetNumBranchLodLevels() const;
  int32_t GetNumFrondLodLevels() const;
  int32_t GetNumLeafLodLevels() const;
  // Triangles drawn at a level of detail (negative: the current one).
  uint32_t GetBranchTriangleCount(float level) const;
  uint32_t GetFrondTriangleCount(float level) const;
  uint32_t GetLeafTriangleCount(float level) const;
  const float* GetLeafLodSizeAdjustments() const;
  float GetLeafLightingAdjustment() const;

  // Parts asked by the mask; a level of -1 takes the current level.
  void GetGeometry(SGeometry& geometry, uint32_t mask, int32_t branchLevel = -1, int32_t frondLevel = -1,
                   int32_t leafLevel = -1);
  // Corner offsets of every leaf cluster facing the camera (4 corners of 4
  // floats each), rocked by the clock; count receives the number of floats.
  const float* GetLeafBillboardTable(uint32_t& count);
  void GetTextures(STextures& textures) const;
  // 13 floats: diffuse, ambient, specular, emissive (3 each), power.
  const float* GetBranchMaterial() const;
  const float* GetFrondMaterial() const;
  const float* GetLeafMaterial() const;

  // Process-wide state.
  static void SetCamera(const float position[3], const float direction[3]);
  static void GetCamera(float position[3], float direction[3]);
  static void SetTime(float seconds);
  static void SetLightState(uint32_t light, bool on);
  static void SetLightAttributes(uint32_t light, const float attributes[16]);
  static const char* GetCurrentError();

  // The warnings of the last LoadTree (values clamped), one per line.
  const std::string& GetWarnings() const { return m_warnings; }
  bool IsComputed() const { return m_model != nullptr; }

 private:
  void FillBillboard();
  int32_t DiscreteLevel(float level, int32_t levelCount) const;

  std::shared_ptr<const plTree::Model> m_model;
  std::shared_ptr<struct plTreeDescription> m_description;
  std::string m_warnings;
  bool m_bTextureFlip = false;
  ELightingMethod m_branchLighting = LIGHT_DYNAMIC, m_leafLighting = LIGHT_DYNAMIC, m_frondLighting = LIGHT_DYNAMIC;
  EWindMethod m_branchWind = WIND_GPU, m_leafWind = WIND_GPU, m_frondWind = WIND_GPU;
  uint32_t m_windStart = 0;
  uint32_t m_windCount = 1;
  uint32_t m_rockingGroups = 1;
  float m_size = 0.f;
  float m_sizeVariance = 0.f;
  bool m_bLeafRocking = false;
  bool m_bDropToBillboard = false;
  float m_lodNear = 0.f;
  float m_lodFar = 0.f;
  float m_lodLevel = 1.f;
  float m_position[3] = {0.f, 0.f, 0.f};
  // Scratch of GetGeometry and the corner table.
  uint32_t m_branchStripLength = 0;
  uint32_t m_frondStripLength = 0;
  const uint16_t* m_pBranchStrip = nullptr;
  const uint16_t* m_pFrondStrip = nullptr;
  std::vector<float> m_leafTable;
  std::vector<float> m_layerTable;
  std::vector<const float*> m_leafMap0;
  std::vector<const float*> m_leafMap1;
  float m_billboardCoords[12] = {};
  float m_billboardTexCoords[8] = {};
};
