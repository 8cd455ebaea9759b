// The geometry of vertex ranges drawn lately. A terrain or a model drawn in
// several passes (one per texture layer) reads the same vertex buffer under
// the same transforms each time; its positions and normals are transformed
// once. A range is found again only by its whole key, so a buffer written
// since, other transforms or other elements make a new range. A range that
// draws of the queue or of the batch being filled read is not given up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "D3D9/plD3D9RasterVertex.h"

namespace plD3D9RasterDetail {

// A corner's first coordinate where it is too far out to snap: no snapped
// corner comes near it.
constexpr int32_t kFarCorner = std::numeric_limits<int32_t>::min();

class GeometryCache {
 public:
  // Where a vertex lies on the screen: the clip planes it lies outside,
  // or (none) its snapped corner (kFarCorner: too far out to snap).
  struct Corner {
    int32_t xy[2];
    unsigned char outside;
  };
  struct Range {
    GeometryKey key;
    std::vector<GeometryVertex> vertices;
    std::vector<Corner> corners;
    std::vector<char> valid;
    uint64_t used = 0;
    // The last batch whose draws read it.
    uint64_t batch = 0;
  };

  // The range of key, which the batch of that number reads from now on;
  // null when none is kept.
  Range* Find(const GeometryKey& key, uint64_t batch);
  // A range for key, its vertices to be filled by the caller; null when
  // the range is too large to keep or every range is still read.
  Range* Add(const GeometryKey& key, uint64_t batch);
  // The bytes the ranges keep.
  size_t Bytes() const;

 private:
  // At most this many ranges and vertices (about 10 MB, the patches of a
  // 384 x 384 terrain); the range used longest ago goes first, once it is
  // stale.
  static constexpr size_t kRanges = 256;
  static constexpr size_t kVertices = 256 * 1024;
  // A range is given up for a new one only once this many draws have
  // looked for ranges since its last use: a scene that draws more ranges a
  // frame than the cache holds (a mesh at many places) keeps those it
  // holds, rather than losing each before its next frame. Ranges of fewer
  // vertices than kSmallest are not kept: they cost more to look for and to
  // keep than to transform again.
  static constexpr uint64_t kStaleUses = 4 * kRanges;
  static constexpr UINT kSmallest = 64;

  std::vector<std::unique_ptr<Range>> m_ranges;
  size_t m_room = 0;  // vertices the ranges keep room for
  uint64_t m_clock = 0;
};

}  // namespace plD3D9RasterDetail
