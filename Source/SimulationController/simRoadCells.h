// The road network's links and points filed by the square cells of the
// ground their extent touches, so that a search for the links a new road
// crosses, or for the point at a position, reads only what lies near
// instead of the whole network. A link or point may be filed more than once
// (a cut link is filed again for its new end); the searches give each once.
// Something that spans too many cells, or lies at no finite position, is
// filed everywhere: every search sees it.
#pragma once

#include <unordered_map>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class simRoadLink;
class simRoadPoint;

class simRoadCells {
 public:
  static constexpr f32 kCellSize = 1024.f;
  // A margin around every extent, beyond the rounding of the searches'
  // own tests (a crossing found at a link's very end, a point within the
  // same-point distance).
  static constexpr f32 kMargin = 8.f;
  // A link or a search box over more cells than this is not filed by cell.
  static constexpr i64 kMostCells = 256;

  void Clear();
  void AddLink(simRoadLink* link);
  void AddPoint(simRoadPoint* point);
  // The links filed in the cells of the box around the segment, each once
  // and in no given order; false when the box spans too many cells (the
  // caller then reads the whole list).
  bool LinksNear(const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, std::vector<simRoadLink*>& out) const;
  // The points filed in the cells around the position, as above.
  bool PointsNear(const kmPnt3<f32>& p, std::vector<simRoadPoint*>& out) const;

 private:
  struct Box {
    i64 x0, y0, x1, y1;
    bool Finite() const { return x0 <= x1 && y0 <= y1; }
    i64 Cells() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  };
  static Box BoxOf(f32 xMin, f32 yMin, f32 xMax, f32 yMax);
  static u64 Key(i64 x, i64 y);
  template <typename T>
  static void Gather(const std::unordered_map<u64, std::vector<T*>>& cells, const std::vector<T*>& everywhere,
                     const Box& box, std::vector<T*>& out);

  std::unordered_map<u64, std::vector<simRoadLink*>> m_links;
  std::unordered_map<u64, std::vector<simRoadPoint*>> m_points;
  std::vector<simRoadLink*> m_linksEverywhere;
  std::vector<simRoadPoint*> m_pointsEverywhere;
};
