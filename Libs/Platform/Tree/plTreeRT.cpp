/*
 * Turns a parsed tree description into a model and hands out pointers to its arrays for drawing.
 * LoadTree must succeed before Compute, and the wind range, size and texture flip reach the
 * geometry only through the settings Compute passes on. Camera, clock, light and last error are
 * one process-wide state: distances are measured from that camera and the leaf and billboard cards
 * turn towards it. GetGeometry fills the caller's struct with pointers into the shared model and
 * into this object's scratch members, so they hold only until the next call that rebuilds these.
 */
#include "Tree/plTreeRT.h"

#include <algorithm>
#include <cmath>

#include "Tree/plTreeDescription.h"
#include "Tree/plTreeModel.h"

namespace {

// Below this level of detail a tree that may drop to its billboard shows
// only the billboard.
constexpr float kBillboardBand = 0.1f;
constexpr float kLeafLightingAdjustment = 0.3f;
constexpr float kRockingAmplitude = 0.12f;  // radians

// SetCamera keeps cameraDirection at unit length; CameraAxes relies on that.
struct SharedState {
  float cameraPosition[3] = {0.f, 0.f, 0.f};
  float cameraDirection[3] = {0.f, 1.f, 0.f};
  float time = 0.f;
  bool lightOn = false;
  float light[16] = {};
  std::string error;
};

// Built at the first call, so it is ready even for code that runs during static initialisation.
SharedState& Shared() {
  static SharedState state;
  return state;
}

struct V3 {
  float x, y, z;
};

// Right and up of the camera plane; right stays horizontal.
void CameraAxes(V3* right, V3* up) {
  // The horizontal part of the direction turned by a quarter: looking along (0, 1, 0) gives right
  // = (1, 0, 0) and up = (0, 0, 1).
  const float* d = Shared().cameraDirection;
  V3 r{d[1], -d[0], 0.f};
  float l = std::sqrt(r.x * r.x + r.y * r.y);
  // Looking straight up or down leaves no horizontal part to divide by, so the x axis serves as
  // right.
  if (l < 1e-6f) {
    r = {1.f, 0.f, 0.f};
  } else {
    r = {r.x / l, r.y / l, 0.f};
  }
  // up = right x direction
  V3 u{r.y * d[2] - r.z * d[1], r.z * d[0] - r.x * d[2], r.x * d[1] - r.y * d[0]};
  float lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  if (lu < 1e-6f)
    u = {0.f, 0.f, 1.f};
  else
    u = {u.x / lu, u.y / lu, u.z / lu};
  // With the ordinary right, u.z is the horizontal length of the direction and cannot be negative;
  // only the x axis fallback can give a slightly negative one.
  if (u.z < 0.f) u = {-u.x, -u.y, -u.z};
  *right = r;
  *up = u;
}

}  // namespace

CSpeedTreeRT::CSpeedTreeRT() = default;
CSpeedTreeRT::~CSpeedTreeRT() = default;

// The caller owns the returned object. The model is held by shared pointer, so it outlives the
// original tree; the instance starts at the origin and has scratch buffers of its own.
CSpeedTreeRT* CSpeedTreeRT::MakeInstance() {
  if (!m_model) return nullptr;
  CSpeedTreeRT* copy = new CSpeedTreeRT;
  copy->m_model = m_model;
  copy->m_description = m_description;
  copy->m_bTextureFlip = m_bTextureFlip;
  copy->m_windStart = m_windStart;
  copy->m_windCount = m_windCount;
  copy->m_rockingGroups = m_rockingGroups;
  copy->m_size = m_size;
  copy->m_bLeafRocking = m_bLeafRocking;
  copy->m_bDropToBillboard = m_bDropToBillboard;
  copy->m_lodNear = m_lodNear;
  copy->m_lodFar = m_lodFar;
  copy->m_lodLevel = m_lodLevel;
  return copy;
}

// A refused description also drops the one loaded before, so Compute fails until a load succeeds.
// The computed model is left alone and can still be drawn.
bool CSpeedTreeRT::LoadTree(const uint8_t* data, uint32_t size) {
  auto d = std::make_shared<plTreeDescription>();
  std::string error;
  if (!plTree::ReadDescription(reinterpret_cast<const char*>(data), size, d.get(), &m_warnings, &error)) {
    Shared().error = "tree description refused: " + error;
    m_description.reset();
    return false;
  }
  m_description = std::move(d);
  return true;
}

// The model is built aside and replaces the old one only on success. Instances made earlier keep
// the model they were given. The unnamed parameters have no effect.
bool CSpeedTreeRT::Compute(const float*, uint32_t seed, bool) {
  if (!m_description) {
    Shared().error = "no tree description to compute";
    return false;
  }
  plTree::BuildSettings s;
  s.seed = seed;
  s.size = m_size;
  s.sizeVariance = m_sizeVariance;
  s.windStart = m_windStart;
  s.windCount = m_windCount;
  s.textureFlip = m_bTextureFlip;
  auto model = std::make_shared<plTree::Model>();
  std::string error;
  if (!plTree::BuildModel(*m_description, s, model.get(), &error)) {
    Shared().error = "tree not computed: " + error;
    return false;
  }
  m_model = std::move(model);
  return true;
}

void CSpeedTreeRT::SetLocalMatrices(uint32_t start, uint32_t count) {
  // Keeps start + count within 256, so that the indices fit the bytes they are stored in: start
  // 250 with count 10 gives count 6, and start 300 becomes 255 with count 1.
  m_windStart = std::min(start, 255u);
  m_windCount = std::clamp(count, 1u, 256u - m_windStart);
}

// At least one group, because GetLeafBillboardTable takes the cluster number modulo this.
void CSpeedTreeRT::SetNumLeafRockingGroups(uint32_t count) { m_rockingGroups = std::max(1u, count); }

// A size that is not finite becomes 0, which asks for the description's own height. The variance
// is tested apart because clamping would let a NaN through.
void CSpeedTreeRT::SetTreeSize(float size, float variance) {
  m_size = std::isfinite(size) ? size : 0.f;
  m_sizeVariance = std::isfinite(variance) ? std::clamp(variance, 0.f, 1.f) : 0.f;
}

// The order is minimum x, y, z and then maximum x, y, z, as FillBillboard reads it; all zero
// before Compute.
void CSpeedTreeRT::GetBoundingBox(float box[6]) const {
  for (int i = 0; i < 6; ++i) box[i] = m_model ? m_model->box[i] : 0.f;
}

void CSpeedTreeRT::SetLodLimits(float nearDistance, float farDistance) {
  m_lodNear = nearDistance;
  m_lodFar = farDistance;
}

void CSpeedTreeRT::SetTreePosition(float x, float y, float z) {
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
}

// Near 100 and far 300 give 0.75 at distance 150. Equal limits make a plain step, since one of the
// first two tests then catches every finite distance before the division. Moving the tree or the
// camera does not update the level; this has to be called again.
void CSpeedTreeRT::ComputeLodLevel() {
  const float* c = Shared().cameraPosition;
  float dx = m_position[0] - c[0], dy = m_position[1] - c[1], dz = m_position[2] - c[2];
  float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dist <= m_lodNear)
    m_lodLevel = 1.f;
  else if (dist >= m_lodFar)
    m_lodLevel = 0.f;
  else
    m_lodLevel = 1.f - (dist - m_lodNear) / (m_lodFar - m_lodNear);
}

void CSpeedTreeRT::SetLodLevel(float level) { m_lodLevel = std::isfinite(level) ? std::clamp(level, 0.f, 1.f) : 1.f; }

// Spreads the levels evenly over the range from 1 down to the billboard band. With three levels
// and no billboard, 1 gives 0, 0.5 gives 1 and 0 gives 2; with the billboard, 0.55 lies halfway
// and gives 1, and anything below 0.1 gives -1.
int32_t CSpeedTreeRT::DiscreteLevel(float level, int32_t levelCount) const {
  // The level counts are 0 without a model, so a result of 0 or more also tells the callers that
  // m_model may be read.
  if (levelCount <= 0) return -1;
  if (level < 0.f) level = m_lodLevel;
  float band = m_bDropToBillboard ? kBillboardBand : 0.f;
  if (m_bDropToBillboard && level < band) return -1;
  float t = std::clamp((1.f - level) / (1.f - band), 0.f, 1.f);
  // At the lowest level t is 1 and the product equals levelCount, one past the end; the minimum
  // brings it back to the last level.
  return std::min(levelCount - 1, static_cast<int32_t>(t * static_cast<float>(levelCount)));
}

int32_t CSpeedTreeRT::GetNumBranchLodLevels() const {
  return m_model ? static_cast<int32_t>(m_model->branches.levelLengths.size()) : 0;
}
int32_t CSpeedTreeRT::GetNumFrondLodLevels() const {
  return m_model ? static_cast<int32_t>(m_model->fronds.levelLengths.size()) : 0;
}
int32_t CSpeedTreeRT::GetNumLeafLodLevels() const {
  return m_model ? static_cast<int32_t>(m_model->leaves.levelCounts.size()) : 0;
}
int32_t CSpeedTreeRT::GetDiscreteBranchLodLevel(float level) const {
  return DiscreteLevel(level, GetNumBranchLodLevels());
}
int32_t CSpeedTreeRT::GetDiscreteFrondLodLevel(float level) const {
  return DiscreteLevel(level, GetNumFrondLodLevels());
}
int32_t CSpeedTreeRT::GetDiscreteLeafLodLevel(float level) const { return DiscreteLevel(level, GetNumLeafLodLevels()); }

uint32_t CSpeedTreeRT::GetBranchTriangleCount(float level) const {
  int32_t d = GetDiscreteBranchLodLevel(level);
  if (d < 0) return 0;
  uint32_t n = m_model->branches.levelLengths[static_cast<size_t>(d)];
  // Each level is a single strip, in which n indices make n - 2 triangles: 10 indices give 8.
  return n >= 3 ? n - 2 : 0;
}
uint32_t CSpeedTreeRT::GetFrondTriangleCount(float level) const {
  int32_t d = GetDiscreteFrondLodLevel(level);
  if (d < 0) return 0;
  uint32_t n = m_model->fronds.levelLengths[static_cast<size_t>(d)];
  return n >= 3 ? n - 2 : 0;
}
uint32_t CSpeedTreeRT::GetLeafTriangleCount(float level) const {
  int32_t d = GetDiscreteLeafLodLevel(level);
  // Each leaf is a card of two triangles.
  return d < 0 ? 0 : m_model->leaves.levelCounts[static_cast<size_t>(d)] * 2;
}

// Without a model the answer is a one-entry list of factor 1, so the first entry can be read in
// any case.
const float* CSpeedTreeRT::GetLeafLodSizeAdjustments() const {
  static const float kNone[1] = {1.f};
  return m_model && !m_model->leaves.sizeAdjustments.empty() ? m_model->leaves.sizeAdjustments.data() : kNone;
}

float CSpeedTreeRT::GetLeafLightingAdjustment() const { return kLeafLightingAdjustment; }

// Parts not in the mask keep what the caller's struct held, except without a model, when the whole
// struct is reset.
void CSpeedTreeRT::GetGeometry(SGeometry& g, uint32_t mask, int32_t branchLevel, int32_t frondLevel,
                               int32_t leafLevel) {
  if (!m_model) {
    g = SGeometry();
    return;
  }
  // The length and strip pointer go to members and not to locals because the struct stores their
  // addresses. All levels start at the head of the same index array, so they differ only in how
  // much of it they use.
  auto indexed = [](SIndexed& out, const plTree::IndexedPart& part, int32_t level, uint32_t* length,
                    const uint16_t** strip) {
    out.m_usVertexCount = part.VertexCount();
    out.m_pCoords = part.coords.data();
    out.m_pNormals = part.normals.data();
    out.m_pTexCoords0 = part.texCoords.data();
    out.m_pShadowCoords = part.shadowCoords.data();
    out.m_pWindMatrixIndices = part.windIndices.data();
    out.m_pWindWeights = part.windWeights.data();
    out.m_nDiscreteLodLevel = level;
    *length = level >= 0 ? part.levelLengths[static_cast<size_t>(level)] : 0;
    *strip = part.strip.data();
    // A level of -1 gives length 0 and so no strip, though the vertex pointers are still set.
    out.m_usNumStrips = *length > 0 ? 1 : 0;
    out.m_pStripLengths = length;
    out.m_pStrips = strip;
  };
  if (mask & kBranchGeometry) {
    int32_t n = GetNumBranchLodLevels();
    // A level past the end takes the last one; with no levels at all n - 1 is -1, which means not
    // drawn.
    int32_t level = branchLevel >= 0 ? std::min(branchLevel, n - 1) : GetDiscreteBranchLodLevel(-1.f);
    indexed(g.m_sBranches, m_model->branches, level, &m_branchStripLength, &m_pBranchStrip);
  }
  if (mask & kFrondGeometry) {
    int32_t n = GetNumFrondLodLevels();
    int32_t level = frondLevel >= 0 ? std::min(frondLevel, n - 1) : GetDiscreteFrondLodLevel(-1.f);
    indexed(g.m_sFronds, m_model->fronds, level, &m_frondStripLength, &m_pFrondStrip);
  }
  if (mask & kLeafGeometry) {
    const plTree::LeafPart& lf = m_model->leaves;
    int32_t n = GetNumLeafLodLevels();
    int32_t level = leafLevel >= 0 ? std::min(leafLevel, n - 1) : GetDiscreteLeafLodLevel(-1.f);
    SLeaf& layer = g.m_sLeaves0;
    layer = SLeaf();
    layer.m_nDiscreteLodLevel = level;
    layer.m_bIsActive = level >= 0;
    layer.m_usLeafCount = level >= 0 ? lf.levelCounts[static_cast<size_t>(level)] : 0;
    layer.m_pCenterCoords = lf.centres.data();
    layer.m_pNormals = lf.normals.data();
    layer.m_pLeafClusterIndices = lf.clusters.data();
    layer.m_pTexCoords = lf.texCoords.data();
    layer.m_pWindMatrixIndices = lf.windIndices.data();
    layer.m_pWindWeights = lf.windWeights.data();
    // The corner offsets of each leaf, scaled for the level.
    uint32_t count = 0;
    // Refreshes m_leafTable for the present camera and clock; the count is not needed here.
    GetLeafBillboardTable(count);
    float adjust = level >= 0 ? lf.sizeAdjustments[static_cast<size_t>(level)] : 1.f;
    // The level's scale goes into a second table, so the one GetLeafBillboardTable returned stays
    // unscaled.
    m_layerTable.assign(m_leafTable.begin(), m_leafTable.end());
    for (float& v : m_layerTable) v *= adjust;
    m_leafMap0.resize(lf.LeafCount());
    // A cluster takes 16 floats, so cluster 2 starts at float 32. The pointers are taken only
    // after m_layerTable has its final size, since growing it could move it.
    for (uint32_t i = 0; i < lf.LeafCount(); ++i) m_leafMap0[i] = m_layerTable.data() + 16u * lf.clusters[i];
    layer.m_pLeafMapCoords = m_leafMap0.data();
    g.m_sLeaves1 = SLeaf();
  }
  if (mask & kBillboardGeometry) {
    // Goes by the current level and not by the level arguments. The test matches DiscreteLevel, so
    // the billboard appears just where parts asked for at the current level vanish.
    bool active = m_bDropToBillboard && m_lodLevel < kBillboardBand;
    g.m_sBillboard0 = SBillboard();
    g.m_sBillboard1 = SBillboard();
    g.m_sHorizontalBillboard = SBillboard();
    if (active) {
      FillBillboard();
      g.m_sBillboard0.m_bIsActive = true;
      g.m_sBillboard0.m_pCoords = m_billboardCoords;
      g.m_sBillboard0.m_pTexCoords = m_billboardTexCoords;
    }
  }
}

// Rebuilds the table on each call, which ends the use of pointers returned before. Three clusters
// give a count of 48.
const float* CSpeedTreeRT::GetLeafBillboardTable(uint32_t& count) {
  m_leafTable.clear();
  if (!m_model) {
    count = 0;
    return nullptr;
  }
  const plTree::LeafPart& lf = m_model->leaves;
  V3 r, u;
  CameraAxes(&r, &u);
  const float time = Shared().time;
  for (size_t c = 0; c < lf.clusterSizes.size(); ++c) {
    float half = lf.clusterSizes[c] * 0.5f;
    float angle = lf.clusterAngles[c];
    if (m_bLeafRocking) {
      float group = static_cast<float>(c % m_rockingGroups);
      // The phase adds the cluster number to the group's share, so clusters of one group still
      // swing apart: cluster 5 with 3 groups is in group 2 and gets 2 * 1.7 + 5 = 8.4.
      angle += kRockingAmplitude * std::sin(time * 2.f + group * 1.7f + static_cast<float>(c));
    }
    float ca = std::cos(angle), sa = std::sin(angle);
    const float corners[4][2] = {{-half, half}, {half, half}, {half, -half}, {-half, -half}};
    for (const auto& k : corners) {
      // The corner is turned within the card first and then laid on the camera's right and up; the
      // fourth float is padding.
      float x = k[0] * ca - k[1] * sa, y = k[0] * sa + k[1] * ca;
      m_leafTable.insert(m_leafTable.end(), {r.x * x + u.x * y, r.y * x + u.y * y, r.z * x + u.z * y, 0.f});
    }
  }
  count = static_cast<uint32_t>(m_leafTable.size());
  return m_leafTable.data();
}

// Needs a model, which GetGeometry has checked. Only the horizontal right axis is used, so the
// card stays upright however the camera tilts. Its width is the larger side of the box: x from -2
// to 2 and y from -3 to 3 give a half width of 3.
void CSpeedTreeRT::FillBillboard() {
  const float* b = m_model->box;
  V3 r, u;
  CameraAxes(&r, &u);
  float half = std::max(b[3] - b[0], b[4] - b[1]) * 0.5f;
  float cx = (b[0] + b[3]) * 0.5f, cy = (b[1] + b[4]) * 0.5f;
  // Corners run lower left, lower right, upper right, upper left; the texture coordinates are
  // copied unchanged and have to follow the same order.
  const float sides[4] = {-1.f, 1.f, 1.f, -1.f};
  const float heights[4] = {b[2], b[2], b[5], b[5]};
  for (int i = 0; i < 4; ++i) {
    m_billboardCoords[i * 3 + 0] = cx + r.x * half * sides[i];
    m_billboardCoords[i * 3 + 1] = cy + r.y * half * sides[i];
    m_billboardCoords[i * 3 + 2] = heights[i];
  }
  std::copy(m_model->billboardTexCoords, m_model->billboardTexCoords + 8, m_billboardTexCoords);
}

// The names point into the model's strings and last as long as the model does; without one they
// are null.
void CSpeedTreeRT::GetTextures(STextures& textures) const {
  textures = STextures();
  if (!m_model) return;
  textures.m_pBranchTextureFilename = m_model->barkTexture.c_str();
  textures.m_pCompositeFilename = m_model->compositeTexture.c_str();
  textures.m_pSelfShadowFilename = m_model->selfShadowTexture.c_str();
}

const float* CSpeedTreeRT::GetBranchMaterial() const {
  static const float kDefault[13] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 5};
  return m_model ? m_model->branchMaterial : kDefault;
}
const float* CSpeedTreeRT::GetFrondMaterial() const { return m_model ? m_model->frondMaterial : GetBranchMaterial(); }
const float* CSpeedTreeRT::GetLeafMaterial() const { return m_model ? m_model->leafMaterial : GetBranchMaterial(); }

void CSpeedTreeRT::SetCamera(const float position[3], const float direction[3]) {
  SharedState& s = Shared();
  float l = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  for (int i = 0; i < 3; ++i) {
    s.cameraPosition[i] = position[i];
    // A direction too short to normalise becomes +y, the starting value.
    s.cameraDirection[i] = l > 1e-12f ? direction[i] / l : (i == 1 ? 1.f : 0.f);
  }
}

void CSpeedTreeRT::GetCamera(float position[3], float direction[3]) {
  for (int i = 0; i < 3; ++i) {
    position[i] = Shared().cameraPosition[i];
    direction[i] = Shared().cameraDirection[i];
  }
}

// A NaN here would spread through the sine into every rocked leaf corner.
void CSpeedTreeRT::SetTime(float seconds) { Shared().time = std::isfinite(seconds) ? seconds : 0.f; }

void CSpeedTreeRT::SetLightState(uint32_t light, bool on) {
  if (light == 0) Shared().lightOn = on;
}

void CSpeedTreeRT::SetLightAttributes(uint32_t light, const float attributes[16]) {
  if (light == 0) std::copy(attributes, attributes + 16, Shared().light);
}

// A later success does not clear the text, so it means something only after a call has failed.
const char* CSpeedTreeRT::GetCurrentError() { return Shared().error.c_str(); }
