/*
 * Builds an oriented ground rectangle from a box, segment, diagonal or centre, tests it against
 * points, segments and other rectangles, and applies it to a terrain grid. The rectangle is one
 * corner, two axes and two extents; projecting a point on the axes gives the local coordinates
 * that the containment and cell tests compare with the extents. Terrain work takes a clamped cell
 * range from the grown corners, then filters its cells through CellToLocal. Levelling and
 * restoring write heights, then tell the terrain and the registered hooks; a levelling can be
 * undone only from heights saved before it.
 */
#include "Plateform/FootprintRect.h"

#include <algorithm>
#include <cmath>

#include "Core/krStreamIO.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

// Just above the square root of 2, so half the larger extent times this covers the half diagonal:
// for a 10 by 10 square 7.1 against 7.07.
constexpr f32 kEarlyExitFactor = 1.42f;
constexpr f32 kPenetration = -0.01f;
constexpr f32 kFacingSlack = 0.001f;
constexpr f32 kNoSeparation = 100000000.f;
constexpr f32 kRayEpsilon = 1.f / 8388608.f;  // 2^-23
// About one float step past 1, so a ray through the corner shared by two edges is not lost between
// them to rounding.
constexpr f32 kEdgeEnd = 1.0000001f;
// Start value of an inverted range: the first corner replaces both ends, provided its cell index
// stays below this number.
constexpr i32 kCellStart = 1000000;
constexpr i32 kLevelAboveWater = 400;
constexpr i32 kNeighbours = 8;
constexpr i32 kRefreshBorder = 3;

f32 Dot(const kmPnt2<float>& a, const kmPnt2<float>& b) { return a.x * b.x + a.y * b.y; }
kmPnt2<float> Sub(const kmPnt2<float>& a, const kmPnt2<float>& b) { return {a.x - b.x, a.y - b.y}; }
kmPnt2<float> Add(const kmPnt2<float>& a, const kmPnt2<float>& b) { return {a.x + b.x, a.y + b.y}; }
kmPnt2<float> Scale(const kmPnt2<float>& a, f32 k) { return {a.x * k, a.y * k}; }

// A static local is built at its first use, so a hook can register during the static
// initialisation of another file.
std::vector<entLevelledHook>& LevelledHooks() {
  static std::vector<entLevelledHook> hooks;
  return hooks;
}

// The world terrain seen as footprint cells.
class WorldTerrain final : public FootprintTerrain {
 public:
  // Borrows the controller. The accessors dereference it without a test, so a view holding null
  // must not be queried.
  explicit WorldTerrain(tcTerrainController* terrain) : m_terrain(terrain) {}
  f32 CellSize() const override { return m_terrain->GetSize().CellSize; }
  i32 Columns() const override { return static_cast<i32>(m_terrain->GetSize().Width); }
  i32 Rows() const override { return static_cast<i32>(m_terrain->GetSize().Height); }
  f32 HeightScale() const override { return m_terrain->GetSize().HeightScale; }
  i32 WaterLevel() const override { return m_terrain->GetWaterLevelRaw(); }
  i32 Height(i32 i, i32 j) const override { return Heights() ? Heights()->GetRaw(u32(i), u32(j)) : 0; }
  void SetHeight(i32 i, i32 j, i32 value) override {
    // The clamp comes before the narrowing to 16 bits: 65540 would otherwise wrap round to 4.
    if (Heights()) Heights()->SetRaw(u32(i), u32(j), static_cast<u16>(std::clamp(value, 0, 65535)));
  }
  u8 Lock(i32 i, i32 j) const override { return Heights() ? Heights()->Protect().At(u32(i), u32(j)) : 0; }
  void SetLock(i32 i, i32 j, u8 value) override {
    if (Heights()) Heights()->Protect().At(u32(i), u32(j)) = value;
  }
  u8 SoilLayer1(i32 i, i32 j) const override { return Soils() ? Soils()->Classes().At(u32(i), u32(j)) : 0; }
  u8 SoilLayer2(i32 i, i32 j) const override { return Soils() ? Soils()->Soils().At(u32(i), u32(j)) : 0; }
  f32 NormalZ(i32 i, i32 j) const override {
    // Without a height map the ground counts as flat, which passes any slope limit in CheckSlope.
    if (!Heights()) return 1.f;
    return Heights()->GetVertexNormal(CellSize(), HeightScale(), u32(i), u32(j)).z;
  }
  f32 Slope(i32 i, i32 j) const override { return Heights() ? Heights()->Slope().At(u32(i), u32(j)) : 0.f; }
  f32 WalkableSlopeMax() const override { return tcHeightMap::GetSlopeMax(); }
  void OnHeightsChanged(const i32 lower[2], const i32 upper[2]) override {
    if (Heights()) Heights()->Stamp();
    m_terrain->OnHeightsChanged(lower[0], lower[1], upper[0], upper[1]);
  }

  // Cell ranges are clamped to the controller's size but index the height map, so both sizes must
  // agree before the view is handed out.
  bool IsUsable() const {
    return Heights() && Soils() && Heights()->GetWidth() == m_terrain->GetSize().Width &&
           Heights()->GetHeight() == m_terrain->GetSize().Height;
  }

 private:
  // Looked up at every call, so the view holds no pointer to a map that the module could replace.
  tcHeightMap* Heights() const {
    return m_terrain->GetTerrainModule() ? m_terrain->GetTerrainModule()->GetHeightMap() : nullptr;
  }
  tcSoilMap* Soils() const {
    return m_terrain->GetTerrainModule() ? m_terrain->GetTerrainModule()->GetSoilMap() : nullptr;
  }
  tcTerrainController* m_terrain;
};

}  // namespace

// One static view is bound to the current controller at each call. The result is shared and not
// owned by the caller, and a pointer from an earlier call sees the new binding.
FootprintTerrain* GetWorldFootprintTerrain() {
  static WorldTerrain s_view(nullptr);
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return nullptr;
  s_view = WorldTerrain(terrain);
  return s_view.IsUsable() ? &s_view : nullptr;
}

// Only the size of the box counts: the rectangle is centred on the matrix translation. A box from
// (-2, -1) to (2, 1) with margin 1 gives extents 6 and 4. The axes are taken without normalising,
// while the projections elsewhere compare with the extents directly, so the matrix should carry
// unit axes lying in the ground plane.
void FootprintRect::SetFromBox(const f32 lower[2], const f32 upper[2], const kmMatrix4& world, f32 margin) {
  m_axis1 = kmPnt2<float>(world[0], world[1]);
  m_axis2 = kmPnt2<float>(world[4], world[5]);
  m_extent1 = (upper[0] - lower[0]) + 2.f * margin;
  m_extent2 = (upper[1] - lower[1]) + 2.f * margin;
  const kmPnt2<float> t(world[12], world[13]);
  m_origin = Sub(Sub(t, Scale(m_axis1, m_extent1 * 0.5f)), Scale(m_axis2, m_extent2 * 0.5f));
}

// The first axis runs along the segment and the second is its left normal. From (0, 0) to (10, 0)
// with extension 1 and half width 2, the origin is (-1, -2) and the extents are 12 and 4.
void FootprintRect::SetFromSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1, f32 endExtension, f32 halfWidth) {
  const kmPnt2<float> d = Sub(p1, p0);
  const f32 len = std::sqrt(Dot(d, d));
  // Two equal points give no direction; the x axis stands in, which avoids a division by zero.
  m_axis1 = len > 0.f ? Scale(d, 1.f / len) : kmPnt2<float>(1.f, 0.f);
  m_axis2 = kmPnt2<float>(-m_axis1.y, m_axis1.x);
  m_origin = Sub(Sub(p0, Scale(m_axis1, endExtension)), Scale(m_axis2, halfWidth));
  m_extent1 = len + 2.f * endExtension;
  m_extent2 = 2.f * halfWidth;
}

// Builds the square that has p0 and p1 as opposite corners.
void FootprintRect::SetFromDiagonal(const kmPnt2<float>& p0, const kmPnt2<float>& p1) {
  const f32 dx = p1.x - p0.x, dy = p1.y - p0.y;
  // The diagonal turned by -45 degrees and shortened to the side length. A diagonal of (2, 0)
  // gives (1, -1), so the side is 1.414 and the two sides together lead back to (2, 0).
  const kmPnt2<float> w((dx + dy) * 0.5f, (dy - dx) * 0.5f);
  const f32 len = std::sqrt(Dot(w, w));
  m_origin = p0;
  m_extent1 = m_extent2 = len;
  m_axis1 = len > 0.f ? Scale(w, 1.f / len) : kmPnt2<float>(1.f, 0.f);
  m_axis2 = kmPnt2<float>(-m_axis1.y, m_axis1.x);
}

void FootprintRect::SetFromCenter(const kmPnt2<float>& centre, f32 width, f32 depth) {
  m_origin = kmPnt2<float>(centre.x - width * 0.5f, centre.y - depth * 0.5f);
  m_axis1 = kmPnt2<float>(1.f, 0.f);
  m_axis2 = kmPnt2<float>(0.f, 1.f);
  m_extent1 = width;
  m_extent2 = depth;
}

void FootprintRect::SetGrown(const FootprintRect& other, f32 growAxis1, f32 growAxis2) {
  // The copy keeps the unchanged values at hand, so other may be this same rectangle.
  const FootprintRect source = other;
  *this = source;
  // Each extent grows on both sides while the origin moves back by one growth, which keeps the
  // centre in place. Negative values shrink the rectangle.
  m_extent1 += 2.f * growAxis1;
  m_extent2 += 2.f * growAxis2;
  m_origin = Sub(Sub(source.m_origin, Scale(m_axis1, growAxis1)), Scale(m_axis2, growAxis2));
}

// The corners go round the outline, so neighbours in the array, and the last with the first, form
// the edges. GetSides and GetSeparation depend on this order.
void FootprintRect::GetCorners(kmPnt2<float> out[4]) const {
  out[0] = m_origin;
  out[1] = Add(m_origin, Scale(m_axis1, m_extent1));
  out[2] = Add(out[1], Scale(m_axis2, m_extent2));
  out[3] = Add(m_origin, Scale(m_axis2, m_extent2));
}

// Gives an open contour: four points, the first not repeated at the end.
void FootprintRect::GetCornersPolygon(kmPolygonContour& out) const {
  out.resize(4);
  GetCorners(out.data());
}

void FootprintRect::GetSides(kmPnt2<float> first[2], kmPnt2<float> second[2]) const {
  kmPnt2<float> c[4];
  GetCorners(c);
  first[0] = c[0];
  first[1] = c[1];
  // Starting at corner 3 makes the second side run in the same direction as the first.
  second[0] = c[3];
  second[1] = c[2];
}

void FootprintRect::GetGrownCorners(kmPnt2<float> out[4], f32 margin) const {
  FootprintRect grown;
  grown.SetGrown(*this, margin, margin);
  grown.GetCorners(out);
}

kmPnt2<float> FootprintRect::GetCenter() const {
  return Add(Add(m_origin, Scale(m_axis1, m_extent1 * 0.5f)), Scale(m_axis2, m_extent2 * 0.5f));
}

void FootprintRect::GetBounds(f32 out[4], f32 margin) const {
  kmPnt2<float> c[4];
  GetCorners(c);
  out[0] = out[2] = c[0].x;
  out[1] = out[3] = c[0].y;
  for (const kmPnt2<float>& p : c) {
    out[0] = std::min(out[0], p.x);
    out[1] = std::min(out[1], p.y);
    out[2] = std::max(out[2], p.x);
    out[3] = std::max(out[3], p.y);
  }
  // The margin is added along the world axes after the corners are measured, so for a turned
  // rectangle the result differs from the bounds of the grown corners.
  out[0] -= margin;
  out[1] -= margin;
  out[2] += margin;
  out[3] += margin;
}

void FootprintRect::GetBounds3D(f32 box[6], f32 margin) const {
  f32 b[4];
  GetBounds(b, margin);
  box[0] = b[0];
  box[1] = b[1];
  box[3] = b[2];
  box[4] = b[3];
}

// The offset from the origin is projected on both axes; this measures world units only while the
// axes have unit length. Points on the border count as inside.
bool FootprintRect::Contains(const kmPnt2<float>& point) const {
  const kmPnt2<float> d = Sub(point, m_origin);
  const f32 u = Dot(d, m_axis1), v = Dot(d, m_axis2);
  return u >= 0.f && u <= m_extent1 && v >= 0.f && v <= m_extent2;
}

f32 FootprintRect::HalfExtentMax() const { return std::max(m_extent1, m_extent2) * 0.5f; }

// Separating axis test: two rectangles are apart when their projections on one side direction of
// either of them are apart. Opposite sides are parallel, so four directions are enough.
bool FootprintRect::Overlaps(const FootprintRect& other) const {
  const kmPnt2<float> d = Sub(other.GetCenter(), GetCenter());
  const f32 reach = kEarlyExitFactor * (HalfExtentMax() + other.HalfExtentMax());
  // Cheap rejection on squared distances, before any projection is worked out.
  if (Dot(d, d) > reach * reach) return false;
  // Half the length of the shadow that a rectangle throws on the direction n.
  const auto radius = [](const FootprintRect& r, const kmPnt2<float>& n) {
    return r.m_extent1 * 0.5f * std::fabs(Dot(r.m_axis1, n)) + r.m_extent2 * 0.5f * std::fabs(Dot(r.m_axis2, n));
  };
  const kmPnt2<float> axes[4] = {m_axis1, m_axis2, other.m_axis1, other.m_axis2};
  for (const kmPnt2<float>& n : axes) {
    // The left side is the gap between the shadows, negative when they overlap. With half widths
    // of 5 each and centres 9.995 apart it is -0.005, which still counts as touching; at 9.98 it
    // is -0.02 and the next axis is tried.
    if (std::fabs(Dot(d, n)) - (radius(*this, n) + radius(other, n)) > kPenetration) return false;
  }
  return true;
}

// The same separation idea for a segment, described by its midpoint and half vector: first the two
// rectangle axes, then the normal of the segment. Unlike Overlaps, touching counts. With two equal
// points the last test compares 0 with 0 and passes, which leaves a point in rectangle test.
bool FootprintRect::IntersectsSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1) const {
  const kmPnt2<float> h = Scale(Sub(p1, p0), 0.5f);
  const kmPnt2<float> d = Sub(Add(p0, h), GetCenter());
  if (std::fabs(Dot(d, m_axis1)) > m_extent1 * 0.5f + std::fabs(Dot(h, m_axis1))) return false;
  if (std::fabs(Dot(d, m_axis2)) > m_extent2 * 0.5f + std::fabs(Dot(h, m_axis2))) return false;
  // Not normalised: both sides of the comparison grow with its length, so no square root is
  // needed.
  const kmPnt2<float> n(p1.y - p0.y, p0.x - p1.x);
  return std::fabs(Dot(d, n)) <=
         (std::fabs(Dot(n, m_axis1)) * m_extent1 + std::fabs(Dot(n, m_axis2)) * m_extent2) * 0.5f;
}

bool FootprintRect::IntersectsSegment3D(const kmPnt3<float>& p0, const kmPnt3<float>& p1) const {
  return IntersectsSegment(kmPnt2<float>(p0.x, p0.y), kmPnt2<float>(p1.x, p1.y));
}

// Solves start + t * direction = edgeStart + s * edgeVector with cross products. Only s is
// limited, so t may be negative for an edge behind the start; the caller decides which signs it
// accepts. The distance is left unwritten when the result is false.
bool RayHitsEdge(const kmPnt2<float>& start, const kmPnt2<float>& direction, const kmPnt2<float>& edgeStart,
                 const kmPnt2<float>& edgeVector, f32* distance) {
  const f32 k = edgeVector.x * direction.y - edgeVector.y * direction.x;
  // Rejects edges almost parallel to the ray, within about 0.02 degrees when the direction has
  // unit length, and edges of zero length. It also keeps k from being zero in the divisions below.
  if (Dot(edgeVector, edgeVector) * kRayEpsilon >= k * k) return false;
  const f32 dx = edgeStart.x - start.x, dy = edgeStart.y - start.y;
  const f32 t = (dy * edgeVector.x - dx * edgeVector.y) / k;
  const f32 s = (dy * direction.x - dx * direction.y) / k;
  if (s < -kRayEpsilon || s > kEdgeEnd) return false;
  if (distance) *distance = t;
  return true;
}

// Casts rays along the line of centres from the corners of each rectangle that face the other, and
// keeps the smallest distance to an edge. Two aligned squares of side 10 with centres 12 apart
// along x give 2; with centres 8 apart they give -2.
f32 FootprintRect::GetSeparation(const FootprintRect& other) const {
  const kmPnt2<float> ca = GetCenter(), cb = other.GetCenter();
  kmPnt2<float> n = Sub(cb, ca);
  const f32 len = std::sqrt(Dot(n, n));
  // Same centre: no line joins them; they overlap as far as they can.
  if (len == 0.f) return -std::min(HalfExtentMax(), other.HalfExtentMax());
  n = Scale(n, 1.f / len);
  f32 result = kNoSeparation;
  const auto rays = [&result](const FootprintRect& from, const kmPnt2<float>& centre, const FootprintRect& to,
                              const kmPnt2<float>& dir) {
    kmPnt2<float> mine[4], theirs[4];
    from.GetCorners(mine);
    to.GetCorners(theirs);
    for (const kmPnt2<float>& k : mine) {
      const f32 side = Dot(Sub(k, centre), dir);
      // Skips corners on the far side of the centre. The slack keeps those level with the centre,
      // which rounding could push to either side.
      if (!(side > -kFacingSlack)) continue;
      const bool inside = to.Contains(k);
      for (u32 l = 0; l < 4; ++l) {
        f32 t = 0.f;
        if (!RayHitsEdge(k, dir, theirs[l], Sub(theirs[(l + 1) % 4], theirs[l]), &t)) continue;
        // A corner already inside the other rectangle looks back to the edge it came through, so
        // its distance is negative; a corner outside looks forward only. In the example with
        // centres 8 apart, the near edge gives -2 and the far edge at 8 is ignored.
        if (inside ? t <= kFacingSlack : t >= -kFacingSlack) result = std::min(result, t);
      }
    }
  };
  rays(*this, ca, other, n);
  // B's facing corners: (corner - cB) . n < 0.001, i.e. (corner - cB) . (-n) > -0.001.
  rays(other, cb, *this, Scale(n, -1.f));
  return result;
}

bool FootprintRect::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  // The version goes through the stream before the values, so a record with another number is
  // refused before any of them is touched.
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version != kVersion) return false;
  // The stream works on a copy, so a record that breaks off halfway leaves this rectangle
  // unchanged.
  FootprintRect copy = *this;
  // The order of these calls is the record layout: origin, two axes, two extents, eight 4-byte
  // values after the version. Changing the order breaks existing records.
  const bool ok = stream->Serialize(&copy.m_origin, 4, 2) == 2 && stream->Serialize(&copy.m_axis1, 4, 2) == 2 &&
                  stream->Serialize(&copy.m_axis2, 4, 2) == 2 && stream->Serialize(&copy.m_extent1, 4, 1) == 1 &&
                  stream->Serialize(&copy.m_extent2, 4, 1) == 1;
  if (ok) *this = copy;
  return ok;
}

// Cell range, both ends included, around the corners of the rectangle grown by the margin. With
// cell size 2 and corners from x = 3 to x = 9 it gives cells 1 to 5. It covers the upright box
// round the corners, so callers still test each cell.
void FootprintRect::GetCellRange(i32 lower[2], i32 upper[2], f32 margin, const FootprintTerrain& terrain) const {
  const f32 s = terrain.CellSize();
  lower[0] = lower[1] = kCellStart;
  upper[0] = upper[1] = -kCellStart;
  kmPnt2<float> c[4];
  GetGrownCorners(c, margin);
  for (const kmPnt2<float>& p : c) {
    const f32 xy[2] = {p.x, p.y};
    for (u32 a = 0; a < 2; ++a) {
      if (static_cast<f32>(lower[a]) * s > xy[a]) lower[a] = static_cast<i32>(xy[a] / s);
      if (static_cast<f32>(upper[a]) * s < xy[a]) upper[a] = static_cast<i32>(xy[a] / s) + 1;
    }
  }
  // For a rectangle wholly off the grid the clamping leaves lower above upper, and loops over the
  // range then do nothing.
  lower[0] = std::max(lower[0], 0);
  lower[1] = std::max(lower[1], 0);
  upper[0] = std::min(upper[0], terrain.Columns() - 1);
  upper[1] = std::min(upper[1], terrain.Rows() - 1);
}

// Distances of the cell's world point from the origin along both axes; under the rectangle they
// lie between 0 and the extents.
kmPnt2<float> FootprintRect::CellToLocal(i32 i, i32 j, f32 cellSize) const {
  const f32 x = static_cast<f32>(i) * cellSize - m_origin.x;
  const f32 y = static_cast<f32>(j) * cellSize - m_origin.y;
  return kmPnt2<float>(y * m_axis1.y + x * m_axis1.x, y * m_axis2.y + x * m_axis2.x);
}

// Calls visit(i, j) for the cells of the range of the rectangle grown by the
// margin that lie under it (insideOnly: under the rectangle itself).
template <class Visit>
void FootprintRect::ForCells(f32 margin, bool insideOnly, const FootprintTerrain& terrain, Visit visit) const {
  i32 lower[2], upper[2];
  GetCellRange(lower, upper, margin, terrain);
  const f32 m = insideOnly ? 0.f : margin;
  for (i32 j = lower[1]; j <= upper[1]; ++j) {
    for (i32 i = lower[0]; i <= upper[0]; ++i) {
      const kmPnt2<float> uv = CellToLocal(i, j, terrain.CellSize());
      if (uv.x < -m || uv.x > m_extent1 + m || uv.y < -m || uv.y > m_extent2 + m) continue;
      // A visitor that returns false ends the whole walk, not just the row.
      if (!visit(i, j)) return;
    }
  }
}

u8 GetSoilKind(const FootprintTerrain& terrain, i32 i, i32 j) {
  const u8 first = terrain.SoilLayer1(i, j);
  return (first == entSOIL_ROCK || first == entSOIL_RIVER) ? first : terrain.SoilLayer2(i, j);
}

// Counts the cells under the grown rectangle by soil and looks for the invalid kinds. Passing dry
// changes how a refusal is found: the walk then goes on, to learn whether dry soil alone is to
// blame.
bool FootprintRect::CheckSoil(const std::vector<i32>& invalid, f32 margin, i32 minOrdinary, i32 minRiver,
                              f32* richShare, bool* dry, const FootprintTerrain& terrain) const {
  // Both results are set first, so they are defined on every refusal.
  if (richShare) *richShare = 0.f;
  if (dry) *dry = false;
  i32 total = 0, river = 0, ordinary = 0, rich = 0;
  bool otherInvalid = false, refused = false;
  ForCells(margin, false, terrain, [&](i32 i, i32 j) {
    const u8 first = terrain.SoilLayer1(i, j);
    const u8 type = GetSoilKind(terrain, i, j);
    ++total;
    if (first == entSOIL_RIVER) {
      ++river;
    } else {
      ++ordinary;
    }
    if (type == entSOIL_RICH) ++rich;
    // Here any first layer value other than 0 hides the painted soil, while GetSoilKind lets only
    // rock and river do so.
    const i32 code = first != 0 ? first : terrain.SoilLayer2(i, j);
    if (std::find(invalid.begin(), invalid.end(), code) != invalid.end()) {
      // Without dry the reason does not matter, so the first invalid cell settles the answer.
      if (!dry) {
        refused = true;
        return false;
      }
      if (type == entSOIL_DRY) {
        *dry = true;
      } else {
        otherInvalid = true;
      }
    }
    return true;
  });
  if (refused) return false;
  if (dry) {
    // Another invalid soil outweighs the dry one: dry stays true only when dry soil is the sole
    // reason for the refusal.
    if (otherInvalid) {
      *dry = false;
      return false;
    }
    if (*dry) return false;
  }
  // A minOrdinary of -1 switches off both minimums, that of the river cells included.
  if (minOrdinary != -1 && (ordinary < minOrdinary || river < minRiver)) return false;
  // Written only on success: 5 rich cells out of 20 give 0.25, and no cells at all leave 0.
  if (richShare && total > 0) *richShare = static_cast<f32>(rich) / static_cast<f32>(total);
  return true;
}

bool FootprintRect::CheckSlope(f32 maxAngle, f32 margin, const FootprintTerrain& terrain) const {
  // The angle is in radians. The z of a unit normal is the cosine of the slope, so steeper ground
  // has a smaller z; a limit of 60 degrees asks for at least 0.5.
  const f32 limit = std::cos(maxAngle);
  bool ok = true;
  ForCells(margin, false, terrain, [&](i32 i, i32 j) {
    ok = terrain.NormalZ(i, j) >= limit;
    // Stopping at the first failure keeps ok false; going on would let the next cell overwrite it.
    // An empty range passes.
    return ok;
  });
  return ok;
}

bool FootprintRect::CheckWalkableSlope(f32 margin, const FootprintTerrain& terrain) const {
  const f32 limit = terrain.WalkableSlopeMax();
  bool ok = true;
  ForCells(margin, false, terrain, [&](i32 i, i32 j) {
    ok = terrain.Slope(i, j) <= limit;
    return ok;
  });
  return ok;
}

void FootprintRect::FillCellMap(u8 value, f32 margin, FootprintTerrain& terrain) const {
  i32 lower[2], upper[2];
  GetCellRange(lower, upper, margin, terrain);
  for (i32 j = lower[1]; j <= upper[1]; ++j) {
    for (i32 i = lower[0]; i <= upper[0]; ++i) {
      const kmPnt2<float> uv = CellToLocal(i, j, terrain.CellSize());
      // The margin widens only the range that is scanned; the value goes to the cells under the
      // rectangle itself.
      if (uv.x >= 0.f && uv.x <= m_extent1 && uv.y >= 0.f && uv.y <= m_extent2) terrain.SetLock(i, j, value);
    }
  }
}

// The first pass averages the raw heights, the second adds up the distance of each cell from the
// target. With factor 2, height scale 0.1 and cell size 2, a cell 10 raw units off the target
// costs 1. A targetHeight of 0 or more replaces the average.
f32 FootprintRect::GetLevelingCost(f32 factor, f32 targetHeight, const FootprintTerrain& terrain) const {
  // 64 bits wide, because 16-bit heights over more than about 32768 cells can pass the 32-bit
  // limit.
  i64 sum = 0;
  i32 count = 0;
  ForCells(0.f, true, terrain, [&](i32 i, i32 j) {
    sum += terrain.Height(i, j);
    ++count;
    return true;
  });
  if (count == 0) return 0.f;
  const i32 target =
      targetHeight >= 0.f ? static_cast<i32>(targetHeight / terrain.HeightScale()) : static_cast<i32>(sum / count);
  f32 cost = 0.f;
  ForCells(0.f, true, terrain, [&](i32 i, i32 j) {
    cost +=
        factor * static_cast<f32>(std::abs(terrain.Height(i, j) - target)) * terrain.HeightScale() / terrain.CellSize();
    return true;
  });
  return cost;
}

namespace {

// The terrain and the followers of the heights learn of a change.
void TellHeightsChanged(const i32 lower[2], const i32 upper[2], FootprintTerrain& terrain) {
  const f32 s = terrain.CellSize();
  terrain.OnHeightsChanged(lower, upper);
  // The world rectangle reaches 3 cells further on each side and is not clamped to the terrain:
  // cells 10 to 20 of size 2 become 14 to 46.
  const f32 world[4] = {
      static_cast<f32>(lower[0] - kRefreshBorder) * s, static_cast<f32>(lower[1] - kRefreshBorder) * s,
      static_cast<f32>(upper[0] + kRefreshBorder) * s, static_cast<f32>(upper[1] + kRefreshBorder) * s};
  // The list is walked in place, so a hook must not add or remove hooks while it is being called.
  for (entLevelledHook hook : LevelledHooks()) hook(lower, upper, world);
}

}  // namespace

// Works in three steps: find the target in raw units, flatten the cells under the rectangle, then
// smooth the cells under the grown one. An empty range returns at once and tells nobody.
void LevelTerrainUnderFootprint(const FootprintRect& rect, f32 margin, f32 strength, f32 targetHeight,
                                FootprintTerrain& terrain) {
  i32 lower[2], upper[2];
  rect.GetCellRange(lower, upper, margin, terrain);
  if (lower[0] > upper[0] || lower[1] > upper[1]) return;
  const f32 s = terrain.CellSize();
  const i32 water = terrain.WaterLevel();
  const auto under = [&](i32 i, i32 j, f32 m) {
    const kmPnt2<float> uv = rect.CellToLocal(i, j, s);
    return uv.x >= -m && uv.x <= rect.m_extent1 + m && uv.y >= -m && uv.y <= rect.m_extent2 + m;
  };
  i32 target = 0;
  if (targetHeight >= 0.f) {
    target = static_cast<i32>(targetHeight / terrain.HeightScale());
  } else {
    i64 sum = 0;
    i32 count = 0;
    for (i32 j = lower[1]; j <= upper[1]; ++j) {
      for (i32 i = lower[0]; i <= upper[0]; ++i) {
        if (!under(i, j, margin)) continue;
        sum += terrain.Height(i, j);
        ++count;
      }
    }
    target = count > 0 ? static_cast<i32>(sum / count) : 0;
    // Only an averaged target is lifted above the water; a given one is used as it stands.
    target = std::max(target, water + kLevelAboveWater);
  }
  const bool anyHeight = targetHeight >= 0.f;
  for (i32 j = lower[1]; j <= upper[1]; ++j) {
    for (i32 i = lower[0]; i <= upper[0]; ++i) {
      if (!under(i, j, 0.f)) continue;
      const i32 h = terrain.Height(i, j);
      // A locked cell may be lowered to the target but not raised. With an averaged target, cells
      // at or below the water level keep their height.
      if ((terrain.Lock(i, j) == 0 || h >= target) && (anyHeight || h > water)) terrain.SetHeight(i, j, target);
    }
  }
  // Smoothing writes in place, row by row, so a cell sees neighbours that are already smoothed.
  // Another walking order would give other heights.
  for (i32 j = lower[1]; j <= upper[1]; ++j) {
    for (i32 i = lower[0]; i <= upper[0]; ++i) {
      if (!under(i, j, margin)) continue;
      const i32 h = terrain.Height(i, j);
      if (!anyHeight && h < water) continue;
      i32 sum = 0;
      for (i32 dj = -1; dj <= 1; ++dj) {
        for (i32 di = -1; di <= 1; ++di) {
          if (di == 0 && dj == 0) continue;
          const i32 ni = i + di, nj = j + dj;
          const bool outside = ni < 0 || nj < 0 || ni >= terrain.Columns() || nj >= terrain.Rows();
          // A neighbour off the grid counts as the cell's own height, so the terrain border does
          // not pull the cell down.
          sum += outside ? h : terrain.Height(ni, nj);
        }
      }
      // With a neighbour average of 120, a height of 100 and strength 0.5 the cell rises by 10.
      // The conversion drops fractions, so a difference of 1 at that strength changes nothing.
      const i32 change = static_cast<i32>(static_cast<f32>(sum / kNeighbours - h) * strength);
      // Locked cells again accept no rise, only a fall.
      if (terrain.Lock(i, j) == 0 || change < 1) terrain.SetHeight(i, j, h + change);
    }
  }
  TellHeightsChanged(lower, upper, terrain);
}

void SaveHeightsUnderFootprint(const FootprintRect& rect, f32 margin, const FootprintTerrain& terrain,
                               FootprintHeights& out) {
  // Clears a reused record first, so an empty range leaves it empty and RestoreSavedHeights
  // refuses it.
  out = FootprintHeights();
  rect.GetCellRange(out.lower, out.upper, margin, terrain);
  if (out.lower[0] > out.upper[0] || out.lower[1] > out.upper[1]) return;
  out.columns = terrain.Columns();
  out.rows = terrain.Rows();
  // Row by row, i running fastest: RestoreSavedHeights reads the list back in this same order.
  for (i32 j = out.lower[1]; j <= out.upper[1]; ++j)
    for (i32 i = out.lower[0]; i <= out.upper[0]; ++i) out.heights.push_back(terrain.Height(i, j));
}

bool RestoreSavedHeights(const FootprintHeights& saved, FootprintTerrain& terrain) {
  // The saved cell indices hold only for a grid of the same size.
  if (saved.IsEmpty() || saved.columns != terrain.Columns() || saved.rows != terrain.Rows()) return false;
  std::size_t k = 0;
  for (i32 j = saved.lower[1]; j <= saved.upper[1]; ++j)
    for (i32 i = saved.lower[0]; i <= saved.upper[0] && k < saved.heights.size(); ++i)
      terrain.SetHeight(i, j, saved.heights[k++]);
  TellHeightsChanged(saved.lower, saved.upper, terrain);
  return true;
}

void FootprintRect::DrawOutline(u32 colour, f32 heightOffset) const {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  kgImmediateDraw* draw = engine ? engine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  kmPnt2<float> c[4];
  GetCorners(c);
  std::vector<kmPnt3<float>> strip;
  // The fifth point repeats the first to close the strip. The ground height is taken at the
  // corners only, so the sides run straight over whatever lies between them.
  for (u32 k = 0; k < 5; ++k) {
    kmPnt3<f32> p(c[k % 4].x, c[k % 4].y, 0.f);
    if (terrain) terrain->GetPositionHeight(p);
    p.z += heightOffset;
    strip.push_back(p);
  }
  draw->DrawLineStrip(strip, colour);
}

void AddLevelledHook(entLevelledHook hook) {
  // Null and hooks already in the list are ignored, so each hook is called once per change however
  // often it was added.
  if (hook && std::find(LevelledHooks().begin(), LevelledHooks().end(), hook) == LevelledHooks().end()) {
    LevelledHooks().push_back(hook);
  }
}

void RemoveLevelledHook(entLevelledHook hook) {
  LevelledHooks().erase(std::remove(LevelledHooks().begin(), LevelledHooks().end(), hook), LevelledHooks().end());
}
