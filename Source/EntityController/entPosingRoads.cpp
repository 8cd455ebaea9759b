// Road access of a placement: the path from the object to the road network,
// bent round the buildings it would cross, and its length against the
// distance the prototype allows.
#include <algorithm>
#include <cmath>

#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entField.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "Plateform/PlateformUtil.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// The thinning of a path: turns below this angle (degrees) and points
// nearer than this distance go.
constexpr f32 kThinAngle = 10.f;
constexpr f32 kThinDistance = 250.f;
// A segment narrower than this along x is measured along y.
constexpr f32 kNarrowExtent = 1.f;

f32 Length2D(const kmPnt2<float>& a, const kmPnt2<float>& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Where segments p0-p1 and q0-q1 cross (both parameters in [0, 1]).
bool CrossPoint(const kmPnt2<float>& p0, const kmPnt2<float>& p1, const kmPnt2<float>& q0, const kmPnt2<float>& q1,
                kmPnt2<float>& out) {
  const f32 rx = p1.x - p0.x, ry = p1.y - p0.y, sx = q1.x - q0.x, sy = q1.y - q0.y;
  // The cross product of the two directions is zero for parallel segments and for a segment of no
  // length. Such pairs count as not crossing, even when they lie on top of each other, so the
  // divisions below have a usable divisor.
  const f32 d = rx * sy - ry * sx;
  if (d == 0.f || !std::isfinite(d)) return false;
  const f32 t = ((q0.x - p0.x) * sy - (q0.y - p0.y) * sx) / d;
  const f32 u = ((q0.x - p0.x) * ry - (q0.y - p0.y) * rx) / d;
  // The ends are included, so a path through a shared corner is reported by both edges that meet
  // there.
  if (t < 0.f || t > 1.f || u < 0.f || u > 1.f) return false;
  out = kmPnt2<float>(p0.x + t * rx, p0.y + t * ry);
  return true;
}

// One crossing of the path with an obstacle's outline. The segment is the index of the path point
// it starts from, along is the fraction from 0 to 1 travelled on it, and the edge is the index of
// the corner that edge starts from.
struct PathHit {
  i32 segment;
  f32 along;
  kmPnt2<float> point;
  entBase* obstacle;
  i32 edge;
};

// The outline of an obstacle: a field's polygon without its closing point,
// the four corners of any other entity's model box under its world matrix.
bool ObstacleCorners(entBase* entity, std::vector<kmPnt2<float>>& out) {
  if (const auto* field = dynamic_cast<const entField*>(entity)) {
    const kmPolygonContour& outline = field->GetSurfaceOutline();
    out.assign(outline.begin(), outline.end());
    // Callers close the outline themselves by wrapping the index, so a repeated first point would
    // add an edge of no length and one corner too many.
    if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
    return out.size() >= 3;
  }
  FootprintRect footprint;
  if (!entPosing::GetEntityFootprint(entity, 0.f, footprint)) return false;
  kmPnt2<float> c[4];
  footprint.GetCorners(c);
  out.assign(c, c + 4);
  return true;
}

}  // namespace

void entThinRoadPath(std::vector<kmPnt3<float>>& path) { SimplifyPolyline(path, kThinAngle, kThinDistance); }

// Fills the path of the given row (0 or 1) and answers whether the spot is acceptable. True with
// an empty path means that no road is needed or that none was asked for; false leaves the path
// empty too, so callers must go by the result.
bool entPosing::TestRoadDistance(u32 row, bool force, const kmPnt3<float>* start) {
  if (row > 1) return false;
  Path& path = m_aRoadTests[row];
  path.clear();
  if (m_nPoints < kPointSlots) {
    const PosingSnap& snap = m_aSnaps[m_nPoints];
    // A point already held by a first-kind snap needs no path of its own unless the caller forces
    // one or the field is closed.
    if (snap.active && !snap.second && !m_work.fieldClosed && !force) return true;
  }
  kmPnt3<float> from;
  if (start) {
    from = *start;
  } else if (m_iType == entPOSE_ENTITY) {
    entBase* entity = m_pPlacingEntity;
    if (!entity || !entity->GetSceneNode()) return false;
    if (const auto* building = dynamic_cast<const entBuilding*>(entity)) {
      from = building->GetDoorPosition();
    } else if (entity->IsKindOf(entCLASS_FIXED_FIELD) || entity->IsKindOf(entCLASS_TOWER)) {
      entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&from);
    } else {
      return true;
    }
  } else if (m_iType == entPOSE_BRIDGE) {
    // A bridge chain is measured from the cursor until its first point is set, then from the last
    // point of the chain.
    from = m_nPoints == 0 || m_work.chainPoints.empty() ? m_vCursor : m_work.chainPoints.back();
  } else if (m_iType == entPOSE_FIELD) {
    if (m_work.polygon.size() < 3) return true;
    from = GetFieldCentre();
  } else {
    return true;
  }
  if (!entPosingServices::Get().findPathToRoad(from, path)) {
    path.clear();
    return false;
  }
  // The detours go in first, so that the thinning also works on the corners they add. A field is
  // cut last, because its path starts at the field's centre and must end up starting on the edge.
  RouteAroundObstacles(path);
  entThinRoadPath(path);
  if (m_iType == entPOSE_FIELD) CutPathAtPolygon(path, m_work.polygon);
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const f32 limit = data ? data->maxDistanceToRoads : -1.f;
  // Without prototype data the limit is -1, and a limit that is not positive means any distance
  // will do. The path is kept in that case.
  if (path.size() < 2 || !(limit > 0.f)) return true;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    // The length is added to what m_fChainLength already holds. With 300 in it and a limit of
    // 1000, a path of 800 is refused.
    m_fChainLength += Length2D(kmPnt2<float>(path[k].x, path[k].y), kmPnt2<float>(path[k + 1].x, path[k + 1].y));
    // Written as a negation so that a length that is not a number is refused as well.
    if (!(m_fChainLength <= limit)) {
      path.clear();
      return false;
    }
  }
  return true;
}

// The plain average of the corners, set on the ground; fewer than three corners give the origin.
kmPnt3<float> entPosing::GetFieldCentre() const {
  const std::vector<kmPnt2<float>>& polygon = m_work.polygon;
  if (polygon.size() < 3) return kmPnt3<float>(0.f, 0.f, 0.f);
  f32 x = 0.f, y = 0.f;
  for (const kmPnt2<float>& p : polygon) x += p.x, y += p.y;
  const f32 n = static_cast<f32>(polygon.size());
  return kmPnt3<float>(x / n, y / n, GroundHeight(x / n, y / n));
}

// Drops the part of the path before its first crossing segment meets the polygon. For a square
// from 0 to 100, a path (50,50), (150,50), (150,200) becomes (100,50), (150,50), (150,200). A path
// that crosses no edge stays whole.
void entPosing::CutPathAtPolygon(Path& path, const std::vector<kmPnt2<float>>& polygon) {
  const size_t n = polygon.size();
  if (n < 2) return;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const kmPnt2<float> a(path[k].x, path[k].y), b(path[k + 1].x, path[k + 1].y);
    for (size_t e = 0; e < n; ++e) {
      kmPnt2<float> at;
      if (!CrossPoint(a, b, polygon[e], polygon[(e + 1) % n], at)) continue;
      Path cut;
      cut.emplace_back(at.x, at.y, 0.f);
      cut.insert(cut.end(), path.begin() + static_cast<std::ptrdiff_t>(k + 1), path.end());
      path.swap(cut);
      return;
    }
  }
}

// Works in three passes: collect every crossing with the nearby outlines, pair them into an entry
// and an exit per obstacle, then rebuild the path with a detour in place of each stretch between
// them.
void entPosing::RouteAroundObstacles(Path& path) {
  if (path.size() < 2) return;
  f32 bounds[4] = {path[0].x, path[0].y, path[0].x, path[0].y};
  for (const kmPnt3<float>& p : path) {
    bounds[0] = std::min(bounds[0], p.x);
    bounds[1] = std::min(bounds[1], p.y);
    bounds[2] = std::max(bounds[2], p.x);
    bounds[3] = std::max(bounds[3], p.y);
  }
  const f32 grow = m_params.bboxCollisionExt;
  const f32 area[4] = {bounds[0] - grow, bounds[1] - grow, bounds[2] + grow, bounds[3] + grow};
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(area, solids, fields, groups, walls, resources);
  // Only solids and fields bend the path; the other lists are filled by the call but not gone
  // round.
  std::vector<entBase*> obstacles(solids.begin(), solids.end());
  obstacles.insert(obstacles.end(), fields.begin(), fields.end());

  std::vector<PathHit> hits;
  std::vector<kmPnt2<float>> corners;
  for (entBase* solid : obstacles) {
    if (solid == m_pPlacingEntity || !ObstacleCorners(solid, corners)) continue;
    f32 lo[2] = {corners[0].x, corners[0].y}, hi[2] = {corners[0].x, corners[0].y};
    for (const kmPnt2<float>& c : corners) {
      lo[0] = std::min(lo[0], c.x), lo[1] = std::min(lo[1], c.y);
      hi[0] = std::max(hi[0], c.x), hi[1] = std::max(hi[1], c.y);
    }
    for (size_t k = 0; k + 1 < path.size(); ++k) {
      const kmPnt2<float> a(path[k].x, path[k].y), b(path[k + 1].x, path[k + 1].y);
      if (std::max(a.x, b.x) < lo[0] || std::min(a.x, b.x) > hi[0] || std::max(a.y, b.y) < lo[1] ||
          std::min(a.y, b.y) > hi[1])
        continue;
      for (size_t e = 0; e < corners.size(); ++e) {
        kmPnt2<float> at;
        if (!CrossPoint(a, b, corners[e], corners[(e + 1) % corners.size()], at)) continue;
        const bool narrow = std::fabs(b.x - a.x) <= kNarrowExtent;
        // On a segment that hardly moves along x, the x ratio would divide by almost nothing. From
        // (100,0) to (100,50), a hit at y 20 gives 0.4.
        const f32 along = narrow ? (at.y - a.y) / (b.y - a.y) : (at.x - a.x) / (b.x - a.x);
        hits.push_back({static_cast<i32>(k), along, at, solid, static_cast<i32>(e)});
      }
    }
  }
  // Puts the hits in the order they are met when walking the path, which the pairing below relies
  // on.
  std::stable_sort(hits.begin(), hits.end(), [](const PathHit& x, const PathHit& y) {
    return x.segment != y.segment ? x.segment < y.segment : x.along < y.along;
  });
  std::vector<PathCrossing> crossings;
  for (size_t i = 0; i < hits.size();) {
    size_t j = hits.size();
    // Searches from the end for the last hit on the same obstacle, so hits on others in between
    // are swallowed. The order A B A B gives one crossing for A, and the last B is left without a
    // partner. An obstacle hit once, as when the path starts inside it, gets no detour.
    for (size_t k = hits.size(); k-- > i + 1;) {
      if (hits[k].obstacle == hits[i].obstacle) {
        j = k;
        break;
      }
    }
    if (j == hits.size()) {
      ++i;
      continue;
    }
    PathCrossing c;
    c.entrySegment = hits[i].segment, c.exitSegment = hits[j].segment;
    c.entry = hits[i].point, c.exit = hits[j].point;
    c.obstacle = hits[i].obstacle;
    c.entryEdge = hits[i].edge, c.exitEdge = hits[j].edge;
    crossings.push_back(c);
    i = j + 1;
  }
  if (crossings.empty()) return;
  Path out;
  const PathCrossing* last = nullptr;
  for (i32 k = 0; k < static_cast<i32>(path.size()); ++k) {
    const PathCrossing* within = nullptr;
    for (const PathCrossing& c : crossings) {
      if (c.entrySegment <= k && k <= c.exitSegment) {
        within = &c;
        break;
      }
    }
    if (!within) {
      out.push_back(path[size_t(k)]);
      continue;
    }
    // The point before the entry stays and those up to the exit segment go. With entry segment 1
    // and exit segment 3 in a path of six points, the result is points 0 and 1, the detour, then 4
    // and 5.
    if (k == within->entrySegment) out.push_back(path[size_t(k)]);
    // Several points can fall within one crossing; its detour is added only at the first.
    if (within != last) {
      last = within;
      // The corner buffer still holds the outline of the last obstacle tested, so it is filled
      // again for this one.
      if (ObstacleCorners(within->obstacle, corners)) DetourAroundPolygon(*within, out, corners);
    }
  }
  path.swap(out);
}

// Compares the way round in corner order with the rest of the perimeter. On a square of side 100
// from (0,0), entering at (80,0) and leaving at (100,30) makes 50 forward against 350 back.
bool entPosing::ForwardIsShorter(const PathCrossing& crossing, const std::vector<kmPnt2<float>>& polygon) const {
  const i32 n = static_cast<i32>(polygon.size());
  if (n == 0) return true;
  f32 perimeter = 0.f;
  for (i32 i = 0; i < n; ++i) perimeter += Length2D(polygon[size_t(i)], polygon[size_t((i + 1) % n)]);
  i32 exitEdge = crossing.exitEdge;
  // An exit edge before the entry edge lies past the wrap, so it is counted one turn further.
  if (exitEdge < crossing.entryEdge) exitEdge += n;
  kmPnt2<float> at = crossing.entry;
  f32 forward = 0.f;
  for (i32 v = crossing.entryEdge + 1; v <= exitEdge; ++v) {
    const kmPnt2<float>& next = polygon[size_t(v % n)];
    forward += Length2D(at, next);
    at = next;
  }
  forward += Length2D(at, crossing.exit);
  return forward < perimeter - forward;
}

// Appends the entry point, the corners on the shorter side and the exit point, each at ground
// height. It must pick its corners by the same edge numbering as ForwardIsShorter.
void entPosing::DetourAroundPolygon(const PathCrossing& crossing, Path& out,
                                    const std::vector<kmPnt2<float>>& polygon) const {
  const i32 n = static_cast<i32>(polygon.size());
  const auto add = [&](const kmPnt2<float>& p) { out.emplace_back(p.x, p.y, GroundHeight(p.x, p.y)); };
  add(crossing.entry);
  if (n > 0) {
    if (ForwardIsShorter(crossing, polygon)) {
      const i32 exitEdge = crossing.exitEdge < crossing.entryEdge ? crossing.exitEdge + n : crossing.exitEdge;
      for (i32 v = crossing.entryEdge + 1; v <= exitEdge; ++v) add(polygon[size_t(v % n)]);
    } else {
      const i32 entryEdge = crossing.entryEdge < crossing.exitEdge ? crossing.entryEdge + n : crossing.entryEdge;
      // Backwards, the first corner is the one the entry edge starts from. With four corners,
      // entry edge 0 and exit edge 1, v runs 4, 3, 2 and adds corners 0, 3 and 2.
      for (i32 v = entryEdge; v >= crossing.exitEdge + 1; --v) add(polygon[size_t(v % n)]);
    }
  }
  add(crossing.exit);
}
