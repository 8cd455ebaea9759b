// The tree description reader on arbitrary text, and the run time on every
// description it accepts: the geometry stays within 16-bit indices and its
// bounding box, and every strip index names a vertex.
#include "Tree/plTreeDescription.h"

#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "Tree/plTreeRT.h"

namespace {

void CheckIndexed(const CSpeedTreeRT::SIndexed& part, const float box[6]) {
  FuzzSupport::Check(part.m_usVertexCount <= 65535);
  for (uint32_t i = 0; i < part.m_usVertexCount; ++i)
    for (int a = 0; a < 3; ++a) {
      const float v = part.m_pCoords[3 * i + a];
      FuzzSupport::Check(v >= box[a] - 1e-3f && v <= box[3 + a] + 1e-3f);
    }
  for (uint32_t s = 0; s < part.m_usNumStrips; ++s)
    for (uint32_t k = 0; k < part.m_pStripLengths[s]; ++k)
      FuzzSupport::Check(part.m_pStrips[s][k] < part.m_usVertexCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  CSpeedTreeRT tree;
  if (!tree.LoadTree(data, static_cast<uint32_t>(size))) return 0;
  tree.SetLocalMatrices(0, 4);
  if (!tree.Compute(nullptr, 1, true)) return 0;
  float box[6];
  tree.GetBoundingBox(box);
  for (int32_t level = 0; level < tree.GetNumBranchLodLevels(); ++level) {
    CSpeedTreeRT::SGeometry g;
    tree.GetGeometry(g, CSpeedTreeRT::kAllGeometry, level, level, level);
    CheckIndexed(g.m_sBranches, box);
    CheckIndexed(g.m_sFronds, box);
    uint32_t count = 0;
    tree.GetLeafBillboardTable(count);
    FuzzSupport::Check(count <= 16u * plTree::kMaxLeafClusters);
  }
  return 0;
}
