/*
 * Gathers helpers for placing and showing objects: plane geometry on contours and point lists,
 * projection of world points to the screen, gauges, texts and outlines drawn there, and file
 * dates. The contour routines that walk edges or offset vertices expect the first point repeated
 * at the end. Gauges and texts first pass the point through ProjectIfInView and draw at the pixel
 * it returns, whereas circles and axes go to the immediate drawing in world space. The placement
 * fonts and the trailer mode query are shared state, set through their own functions and read at
 * each use.
 */
#include "Plateform/PlateformUtil.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "D3D9/plD3D9.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Math/kmPolygonFunc.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plWin32File.h"

namespace {

constexpr f32 kParallelEpsilon = 0.0001f;
constexpr f32 kOffsetDegenerate = 0.001f;
// The longest move of an offset vertex, in offset distances.
constexpr f32 kMaxMitre = 10.f;
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kCirclePi = 3.1415927f;
constexpr f32 kCircleStep = 0.040816326f;  // 2 / 49: point 49 closes on point 0
constexpr u32 kCirclePoints = 50;
constexpr f32 kViewSphereRadius = 0.5f;
constexpr f32 kTextDepth = 0.01f;
constexpr f32 kAxisLength = 1000.f;
constexpr u32 kGaugeFrameColour = 0x80000000u;
constexpr i32 kCellStart = 1000000;

// Null until a query is registered, and null reads as not being in trailer mode.
plfTrailerModeQuery s_trailerMode = nullptr;

f32 Dot(const kmPnt2<float>& a, const kmPnt2<float>& b) { return a.x * b.x + a.y * b.y; }
kmPnt2<float> Sub(const kmPnt2<float>& a, const kmPnt2<float>& b) { return {a.x - b.x, a.y - b.y}; }
f32 Length(const kmPnt2<float>& a) { return std::sqrt(Dot(a, a)); }

// The distance from a along d at which the line of the edge P->Q crosses it.
f32 CrossingDistance(const kmPnt2<float>& a, const kmPnt2<float>& d, const kmPnt2<float>& p, const kmPnt2<float>& q) {
  const kmPnt2<float> e = Sub(q, p);
  // Cross product solution of a + t * d lying on the line of the edge. A parallel edge makes the
  // divisor 0; the infinite or undefined result then fails the range test in SegmentMeetsEdges.
  return -((p.y - a.y) * e.x - (p.x - a.x) * e.y) / (e.y * d.x - e.x * d.y);
}

// Whether the segment from a (unit direction d, length len) meets an edge of
// the contour; the side values n . P go through the function's scratch list.
bool SegmentMeetsEdges(const kmPolygonContour& contour, const kmPnt2<float>& a, const kmPnt2<float>& d, f32 len,
                       bool skipTinyEdges, std::vector<f32>& sides) {
  // The normal of the segment. Its product with a point tells on which side of the segment's line
  // the point lies, c being the value on the line itself.
  const kmPnt2<float> n(d.y, -d.x);
  const f32 c = Dot(n, a);
  const u32 count = static_cast<u32>(contour.size());
  sides.resize(count);
  for (u32 i = 0; i < count; ++i) sides[i] = Dot(n, contour[i]);
  // There is no step from the last point back to the first, so the closing edge is tested only if
  // the contour repeats its first point.
  for (u32 i = 0; i + 1 < count; ++i) {
    // An edge with both ends strictly on one side cannot cross the line. An end exactly on the
    // line passes on to the distance test.
    if ((sides[i] > c && sides[i + 1] > c) || (sides[i] < c && sides[i + 1] < c)) continue;
    const kmPnt2<float>& p = contour[i];
    const kmPnt2<float>& q = contour[i + 1];
    if (skipTinyEdges && std::fabs(q.x - p.x) < kParallelEpsilon && std::fabs(q.y - p.y) < kParallelEpsilon) continue;
    const f32 t = CrossingDistance(a, d, p, q);
    // The line is already known to be reached; this limits the crossing to the segment, both ends
    // included.
    if (t >= 0.f && t <= len) return true;
  }
  return false;
}

void BoundsOf(const kmPnt2<float>* points, u32 count, f32 margin, f32& minX, f32& minY, f32& maxX, f32& maxY) {
  // An empty list gives zeros, and the margin is not applied to them.
  minX = minY = maxX = maxY = 0.f;
  if (count == 0) return;
  minX = maxX = points[0].x;
  minY = maxY = points[0].y;
  for (u32 i = 1; i < count; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  minX -= margin;
  minY -= margin;
  maxX += margin;
  maxY += margin;
}

kgEngineDx* Engine() { return fwkFrameWnd::GetEngine(); }

// The point as seen by the engine's current camera: projected, and whether
// the sphere of the radius around it is not wholly outside the view volume
// (tested in clip space, the engine keeping its matrices, not a volume).
bool ProjectIfInView(const kmPnt3<float>& point, plfProjectedPoint& out, f32 radius = kViewSphereRadius) {
  kgEngineDx* engine = Engine();
  if (!engine) return false;
  const f32 p[4] = {point.x, point.y, point.z, 1.f};
  ProjectWorldToScreen(out, engine->GetProjectionMatrix(), engine->GetViewMatrix(), p);
  // A w of 0 or less means the point is not in front of the camera. It is turned away before the
  // division below, though out has already been filled.
  if (out.w <= 0.f) return false;
  // The radius shrinks with the distance as the projected values do, so it is divided by the same
  // w.
  const f32 slack = radius / out.w;
  return std::fabs(out.z) <= 1.f + slack || (out.z >= -slack && out.z <= 1.f + slack);
}

// The higher of ground and water, so that a circle drawn over a lake lies on its surface. Without
// a terrain the height is 0.
f32 TerrainHeightWithWater(f32 x, f32 y) {
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return 0.f;
  kmPnt3<f32> p(x, y, 0.f);
  terrain->GetPositionHeight(p);
  return std::max(p.z, terrain->GetWaterLevel());
}

}  // namespace

// Compares squares to avoid a root. Touching is no overlap: radii 1 and 2 at distance 3 compare 9
// with 9 and give false.
bool SpheresOverlap(const kmPnt3<float>& centreA, f32 radiusA, const kmPnt3<float>& centreB, f32 radiusB) {
  const f32 dx = centreB.x - centreA.x, dy = centreB.y - centreA.y, dz = centreB.z - centreA.z;
  const f32 r = radiusA + radiusB;
  return r * r > dx * dx + dy * dy + dz * dz;
}

bool SegmentIntersectsPolygon2D(const kmPolygonContour& contour, const kmPnt2<float>& a, const kmPnt2<float>& b) {
  // Kept between calls to save an allocation; because it is shared, two threads must not run this
  // function at once.
  static std::vector<f32> sides;
  // Catches a segment lying wholly inside, which crosses no edge.
  if (kmIsPointInPolygon(contour, b, true) || kmIsPointInPolygon(contour, a, true)) return true;
  const kmPnt2<float> ab = Sub(b, a);
  const f32 len = Length(ab);
  // With equal ends the test above has already answered for the point, and there is no direction
  // to divide out.
  if (len == 0.f) return false;
  const kmPnt2<float> d(ab.x / len, ab.y / len);
  return SegmentMeetsEdges(contour, a, d, len, false, sides);
}

bool QuadIntersectsPolygon2D(const kmPolygonContour& contour, const kmPnt2<float>& c0, const kmPnt2<float>& c1,
                             const kmPnt2<float>& c2, const kmPnt2<float>& c3) {
  static std::vector<f32> sides;
  // The first corner is repeated so that corner k + 1 also exists for the fourth side.
  const kmPnt2<float> corners[5] = {c0, c1, c2, c3, c0};
  for (u32 k = 0; k < 4; ++k) {
    // All corners come before the sides, since one corner inside the contour already answers the
    // question.
    if (kmIsPointInPolygon(contour, corners[k], true)) return true;
  }
  for (u32 k = 0; k < 4; ++k) {
    const kmPnt2<float> edge = Sub(corners[k + 1], corners[k]);
    const f32 len = Length(edge);
    // Two equal corners make a side without direction; the remaining sides still decide.
    if (len == 0.f) continue;
    const kmPnt2<float> d(edge.x / len, edge.y / len);
    if (SegmentMeetsEdges(contour, corners[k], d, len, true, sides)) return true;
  }
  return false;
}

// Solves for the position along both segments, s on the first and u on the second. For (0, 0) to
// (4, 4) against (0, 4) to (4, 0) the determinant is -32, both positions are 0.5 and the point is
// (2, 2). On false, out keeps its old value.
bool SegmentsIntersect2D(kmPnt2<float>& out, const kmPnt2<float>& a1, const kmPnt2<float>& a2, const kmPnt2<float>& b1,
                         const kmPnt2<float>& b2) {
  const kmPnt2<float> a = Sub(a2, a1);
  const kmPnt2<float> b = Sub(b2, b1);
  const f32 det = a.x * b.y - b.x * a.y;
  // Zero for parallel segments, those lying on one line included, and for a segment of zero
  // length.
  if (det == 0.f) return false;
  const f32 s = ((a1.y - b1.y) * b.x - (a1.x - b1.x) * b.y) / det;
  // The limits are strict, so segments that merely touch at an end do not intersect.
  if (!(s > 0.f && s < 1.f)) return false;
  const f32 u = ((a1.y - b1.y) * a.x - (a1.x - b1.x) * a.y) / det;
  if (!(u > 0.f && u < 1.f)) return false;
  out = kmPnt2<float>(a1.x + s * a.x, a1.y + s * a.y);
  return true;
}

void GetPolygonBounds2D(const kmPolygonContour& contour, plfBounds2D& out, f32 margin) {
  BoundsOf(contour.data(), static_cast<u32>(contour.size()), margin, out.minX, out.minY, out.maxX, out.maxY);
}

void GetPointListBounds2D(const std::vector<kmPnt2<float>>& points, plfBounds3D& out, f32 margin) {
  // Resets the whole box first; only x and y are filled afterwards, at 0 and 1 for the lower
  // corner and 3 and 4 for the upper.
  out = plfBounds3D();
  BoundsOf(points.data(), static_cast<u32>(points.size()), margin, out.v[0], out.v[1], out.v[3], out.v[4]);
}

void GetPoint3ListBounds2D(const std::vector<kmPnt3<float>>& points, plfBounds3D& out, f32 margin) {
  std::vector<kmPnt2<float>> flat;
  flat.reserve(points.size());
  for (const kmPnt3<float>& p : points) flat.emplace_back(p.x, p.y);
  GetPointListBounds2D(flat, out, margin);
}

// The mean of the listed points, not weighted by area; a closing point that repeats the first is
// counted twice. Fewer than three points give (0, 0).
void GetPolygonCentroid2D(const kmPolygonContour& contour, kmPnt2<float>& out) {
  out = kmPnt2<float>(0.f, 0.f);
  if (contour.size() < 3) return;
  for (const kmPnt2<float>& p : contour) {
    out.x += p.x;
    out.y += p.y;
  }
  out.x /= static_cast<f32>(contour.size());
  out.y /= static_cast<f32>(contour.size());
}

// Moves every vertex along the bisector of its two edges far enough that each edge shifts by the
// distance. A positive distance is meant outwards whichever way the contour winds, which the first
// vertex finds out by trial.
void OffsetPolygon2D(const kmPolygonContour& in, f32 distance, kmPolygonContour& out) {
  const u32 count = static_cast<u32>(in.size());
  // Later steps read the neighbours from in while out is being written, so the two must be
  // different contours.
  out = in;
  // A closed contour needs a triangle and its closing point; anything shorter is returned as a
  // plain copy.
  if (count < 4) return;
  f32 sign = 1.f;
  for (u32 i = 0; i < count; ++i) {
    const kmPnt2<float>& v = in[i];
    // The last point repeats the first, so the neighbour before point 0 is the last but one, and
    // the one after the last is point 1. Both copies therefore get the same offset and the contour
    // stays closed.
    const kmPnt2<float>& prev = in[i == 0 ? count - 2 : i - 1];
    const kmPnt2<float>& next = in[i == count - 1 ? 1 : i + 1];
    const kmPnt2<float> e1 = Sub(v, prev);
    const kmPnt2<float> e2 = Sub(next, v);
    const bool tiny1 = std::fabs(e1.x) < kOffsetDegenerate && std::fabs(e1.y) < kOffsetDegenerate;
    const bool tiny2 = std::fabs(e2.x) < kOffsetDegenerate && std::fabs(e2.y) < kOffsetDegenerate;
    // An edge this short has no dependable direction, so the vertex stays where it is.
    if (tiny1 || tiny2) {
      out[i] = v;
      continue;
    }
    const f32 l1 = Length(e1), l2 = Length(e2);
    const kmPnt2<float> u1(e1.x / l1, e1.y / l1), u2(e2.x / l2, e2.y / l2);
    // The sum of the left normals of both edges, which points along the bisector.
    kmPnt2<float> m(-(u1.y + u2.y), u1.x + u2.x);
    const f32 lm = Length(m);
    const kmPnt2<float> normal(-u1.y, u1.x);
    // A vertex where the contour turns back has no mitre: it moves along
    // its edge's normal. A very sharp one moves at most kMaxMitre times the
    // distance, never to infinity.
    m = lm > kOffsetDegenerate ? kmPnt2<float>(m.x / lm, m.y / lm) : normal;
    // The dot product is the cosine between bisector and edge normal. At a right angle it is
    // 0.707, so the vertex moves 1.414 times the distance and both edges shift by exactly the
    // distance.
    const f32 k = distance / std::max(Dot(m, normal), 1.f / kMaxMitre);
    if (i == 0) {
      // Tries the move on the first vertex: if it lands on the wrong side for the sign of the
      // distance, all vertices take the opposite direction.
      const bool inside = kmIsPointInPolygon(in, kmPnt2<float>(v.x + k * m.x, v.y + k * m.y), true);
      if ((inside && distance > 0.f) || (!inside && distance < 0.f)) sign = -1.f;
    }
    out[i] = kmPnt2<float>(v.x + sign * k * m.x, v.y + sign * k * m.y);
  }
}

// Thins a polyline in two stages, first points where the line hardly turns, then points too near
// the one before. Only x and y are measured, and the first and last points are always kept. The
// angle is in degrees.
void SimplifyPolyline(std::vector<kmPnt3<float>>& points, f32 angle, f32 minDistance) {
  const f32 k = std::cos(angle * kDegreesToRadians);
  auto direction = [](const kmPnt3<float>& from, const kmPnt3<float>& to) {
    kmPnt2<float> d(to.x - from.x, to.y - from.y);
    const f32 len = Length(d);
    // Two equal points give a zero direction, whose product is 0; for angles below 90 degrees such
    // a point is left to the distance stage.
    if (len > 0.f) d = kmPnt2<float>(d.x / len, d.y / len);
    return d;
  };
  // After an erase the next point slides into slot i and the loop steps past it, so it is examined
  // only in the following pass.
  for (u32 pass = 0; pass < 3; ++pass) {
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      // The product is the cosine of the turn. With an angle of 10 degrees k is 0.985, and a turn
      // of 5 degrees at 0.996 is dropped.
      if (Dot(direction(points[i - 1], points[i]), direction(points[i], points[i + 1])) > k) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  const f32 minSquared = minDistance * minDistance;
  // Written as i + 1 < size because size - 1 would wrap round for an empty list.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const f32 dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    if (dx * dx + dy * dy < minSquared) points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void GetTerrainCellRangeOf(i32 minCell[2], i32 maxCell[2], const kmPnt2<float>* points, u32 count, f32 cellSize,
                           i32 columns, i32 rows) {
  minCell[0] = minCell[1] = kCellStart;
  maxCell[0] = maxCell[1] = -kCellStart;
  // A null list, no points or a cell size of 0 or less skip the loop, and the inverted start
  // values remain as an empty range.
  for (u32 i = 0; points && cellSize > 0.f && i < count; ++i) {
    const i32 c = static_cast<i32>(points[i].x / cellSize);
    const i32 r = static_cast<i32>(points[i].y / cellSize);
    if (c < minCell[0]) minCell[0] = c;
    if (c > maxCell[0]) maxCell[0] = c + 1;
    if (r < minCell[1]) minCell[1] = r;
    if (r > maxCell[1]) maxCell[1] = r + 1;
  }
  // Points wholly off the grid end with a minimum above the maximum, which callers must take as no
  // cells.
  minCell[0] = std::max(minCell[0], 0);
  minCell[1] = std::max(minCell[1], 0);
  maxCell[0] = std::min(maxCell[0], columns - 1);
  maxCell[1] = std::min(maxCell[1], rows - 1);
}

void GetTerrainCellRange(i32 minCell[2], i32 maxCell[2], const kmPnt2<float>* points, u32 count) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) {
    // Without a terrain the count of 0 gives the empty range, so the caller needs no case of its
    // own.
    GetTerrainCellRangeOf(minCell, maxCell, points, 0, 1.f, 0, 0);
    return;
  }
  const tcTerrainSize& size = terrain->GetSize();
  GetTerrainCellRangeOf(minCell, maxCell, points, count, size.CellSize, static_cast<i32>(size.Width),
                        static_cast<i32>(size.Height));
}

// Carries a world point through view and projection, divides by w and maps the result on the
// viewport. In a viewport of 800 by 600 at (0, 0), projected values of 0.5 and 0.5 land on pixel
// (600, 150).
void ProjectWorldToViewport(plfProjectedPoint& out, const kmMatrix4& projection, const kmMatrix4& view,
                            const f32 point[4], const u32 viewport[4]) {
  kmMatrix4 m;
  m.SetProduct(projection, view);  // view first, then the projection
  f32 r[4];
  for (u32 c = 0; c < 4; ++c) {
    // The point is a row multiplied from the left, so the translation sits in elements 12 to 14.
    r[c] = point[0] * m[c] + point[1] * m[4 + c] + point[2] * m[8 + c] + point[3] * m[12 + c];
  }
  // A w of 0 leaves the values undivided; w is handed out as well, so that callers can reject such
  // a point.
  if (r[3] != 0.f) {
    r[0] /= r[3];
    r[1] /= r[3];
    r[2] /= r[3];
  }
  const f32 hw = static_cast<f32>(viewport[2] / 2);
  const f32 hh = static_cast<f32>(viewport[3] / 2);
  out.x = hw + hw * r[0] + static_cast<f32>(viewport[0]);
  // The sign is turned because screen rows count downwards.
  out.y = hh - hh * r[1] + static_cast<f32>(viewport[1]);
  out.z = r[2];
  out.w = r[3];
}

void ProjectWorldToScreen(plfProjectedPoint& out, const kmMatrix4& projection, const kmMatrix4& view,
                          const f32 point[4]) {
  // If there is no device or it gives no viewport, x and y come out as 0, while z and w still
  // hold.
  u32 viewport[4] = {0, 0, 0, 0};
  D3DVIEWPORT9 vp{};
  IDirect3DDevice9* device = kgEngineDevice();
  if (device && device->GetViewport(&vp) == D3D_OK) {
    viewport[0] = vp.X;
    viewport[1] = vp.Y;
    viewport[2] = vp.Width;
    viewport[3] = vp.Height;
  }
  ProjectWorldToViewport(out, projection, view, point, viewport);
}

void DrawWorldGauge(const kmPnt3<float>& point, const kmPnt2<float>& offset, u32 fillColour, u32 secondColour,
                    f32 percent, f32 width, f32 height, f32 depth) {
  (void)secondColour;  // accepted, not drawn
  if (IsTrailerMode()) return;
  plfProjectedPoint p;
  if (!ProjectIfInView(point, p)) return;
  // Engine() needs no test here: ProjectIfInView returns false when there is none.
  kgDraw2D* draw = Engine()->GetDraw2D();
  if (!draw) return;
  // The gauge is centred on the point across the screen and hangs down from it.
  const f32 left = p.x + offset.x - width * 0.5f;
  const f32 top = p.y + offset.y;
  const u32 frame = kGaugeFrameColour;
  // One pixel larger on each side, and drawn first so that the bar goes on top of it.
  draw->DrawRectEx({left - 1.f, top - 1.f, width + 2.f, height + 2.f}, depth, &frame, &frame);
  // The percentage runs from 0 to 100 and is not clamped: 25 at a width of 40 fills 10 pixels, and
  // 150 would run past the frame.
  draw->DrawRectEx({left, top, percent * width * 0.01f, height}, depth, &fillColour, &fillColour);
}

static void DrawTextWith(kgFontDx* font, const kmPnt3<float>& point, const kmPnt2<float>& offset, f32 depth,
                         const krStringBasic<char>& text, u32 colour, i32 size = -1) {
  plfProjectedPoint p;
  if (!font || !ProjectIfInView(point, p)) return;
  font->DrawString(p.x + offset.x, p.y + offset.y, depth, colour, text.GetText(), size);
}

bool IsSphereInView(const kmPnt3<float>& centre, f32 radius) {
  plfProjectedPoint p;
  // A negative radius counts as 0, which leaves a test of the centre alone.
  return ProjectIfInView(centre, p, std::max(radius, 0.f));
}

// Returns -1 when no scaled size applies: a scale of 1, a scale not above 0 (an undefined one
// included) or a font without nominal size. Otherwise it rounds and keeps at least 1: size 12 at
// scale 1.5 gives 18.
i32 ScaledFontSize(const kgFontDx& font, f32 scale) {
  if (!(scale > 0.f) || scale == 1.f || font.GetNominalSize() <= 0) return -1;
  return std::max(1, static_cast<i32>(std::lround(static_cast<f32>(font.GetNominalSize()) * scale)));
}

void DrawWorldText(const kmPnt3<float>& point, const kmPnt2<float>& offset, const krStringBasic<char>& text, u32 colour,
                   f32 scale) {
  kgEngineDx* engine = Engine();
  kgFontDx* font = engine ? engine->GetDefaultFont() : nullptr;
  if (font) DrawTextWith(font, point, offset, kTextDepth, text, colour, ScaledFontSize(*font, scale));
}

namespace {
// Borrowed fonts: nothing here frees them, so a font must be unset with null before it is
// destroyed.
kgFontDx* g_placementFonts[plfFONT_COUNT] = {};
}  // namespace

void SetPlacementFont(plfPlacementFont which, kgFontDx* font) {
  if (which < plfFONT_COUNT) g_placementFonts[which] = font;
}

kgFontDx* GetPlacementFont(plfPlacementFont which) {
  // An empty slot or an index out of range falls through to the engine's default font.
  if (which < plfFONT_COUNT && g_placementFonts[which]) return g_placementFonts[which];
  kgEngineDx* engine = Engine();
  return engine ? engine->GetDefaultFont() : nullptr;
}

void DrawWorldPlacementText(const kmPnt3<float>& point, const kmPnt2<float>& offset, f32 depth,
                            const krStringBasic<char>& text, u32 colour, plfPlacementFont font) {
  DrawTextWith(GetPlacementFont(font), point, offset, depth, text, colour);
}

// Fills out with 50 points round the centre, the last closing on the first. With withCentre the
// centre goes in front, so a line strip also shows one radius; that point gets neither ground
// height nor offset.
void BuildGroundCirclePoints(std::vector<kmPnt3<float>>& out, const kmPnt3<float>& centre, f32 radius, bool withCentre,
                             f32 heightOffset, plfHeightQuery heightAt) {
  out.clear();
  if (withCentre) out.push_back(centre);
  for (u32 i = 0; i < kCirclePoints; ++i) {
    const f32 angle = static_cast<f32>(i) * kCirclePi * kCircleStep;
    kmPnt3<float> p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
    // The queried height replaces the centre's height, and the offset is then added to whichever
    // of them was used.
    if (heightAt) p.z = heightAt(p.x, p.y);
    p.z += heightOffset;
    out.push_back(p);
  }
}

void DrawGroundCircle(const kmPnt3<float>& centre, f32 radius, u32 colour, bool withCentre, f32 heightOffset,
                      bool followTerrain) {
  std::vector<kmPnt3<float>> points;
  BuildGroundCirclePoints(points, centre, radius, withCentre, heightOffset,
                          followTerrain ? &TerrainHeightWithWater : nullptr);
  kgEngineDx* engine = Engine();
  if (engine && engine->GetImmediateDraw()) engine->GetImmediateDraw()->DrawLineStrip(points, colour);
}

// Draws the three axes of the matrix from its translation in red, green and blue. They are not
// normalised, so a matrix scaled by 2 shows lines of length 2000.
void DrawMatrixAxes(const kmMatrix4& matrix) {
  kgEngineDx* engine = Engine();
  kgImmediateDraw* draw = engine ? engine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  const kmPnt3<float> t(matrix[12], matrix[13], matrix[14]);
  const u32 colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (u32 axis = 0; axis < 3; ++axis) {
    const kmPnt3<float> end(t.x + kAxisLength * matrix[axis * 4], t.y + kAxisLength * matrix[axis * 4 + 1],
                            t.z + kAxisLength * matrix[axis * 4 + 2]);
    draw->DrawLine(t, end, colours[axis]);
  }
}

bool CheckPointer(const void* pointer, u32 size, bool forWriting) {
  // The platform has no memory probes: a pointer that is not null passes.
  (void)size;
  (void)forWriting;
  if (pointer) return true;
  KR_LOG(krLOG_FAILED, "Pointer unvalid :0x%llx",
         static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
  return false;
}

// Gives the last write time in local time. Every failure, a folder included, returns the default
// date, so the caller can recognise a missing file only by that value.
krDateTime GetDiskFileDateTime(const krStringBasic<char>& path) {
  krDateTime result;
  krStringBasic<char> resolved;
  ResolvePath(resolved, path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (resolved.IsEmpty() || !GetFileAttributesExA(resolved.GetText(), GetFileExInfoStandard, &data)) return result;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return result;
  FILETIME local{};
  SYSTEMTIME time{};
  // The conversion to local time comes before the split into year, month and so on, so that day
  // changes carry over correctly.
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time)) return result;
  result.Set(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
  return result;
}

// Appends the entries of the folder that match the pattern, newest first. A folder that cannot be
// searched leaves the list as it was.
void ListFilesByDate(std::vector<plfDatedFile>& out, const krStringBasic<char>& folder,
                     const krStringBasic<char>& pattern) {
  krStringBasic<char> base(folder);
  MakeFolderPath(base);
  PrettifyPath(base);
  krStringBasic<char> search(base);
  // Asks the system for every entry and leaves the choice to MatchFileSpec below.
  search.AppendText("*.*");
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA(search.GetText(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  // Remembers where the new entries start, so that those already in the list are neither moved nor
  // sorted.
  const size_t first = out.size();
  do {
    const krStringBasic<char> name(entry.cFileName);
    if (name.IsEmpty() || std::string_view(entry.cFileName) == "." || std::string_view(entry.cFileName) == "..") {
      // In a do loop this jumps to the condition, so the search still moves on to the next entry.
      continue;
    }
    if (!MatchFileSpec(name, pattern)) continue;
    plfDatedFile file;
    file.path = base;
    file.path.Append(name);
    file.timeLow = entry.ftLastWriteTime.dwLowDateTime;
    file.timeHigh = entry.ftLastWriteTime.dwHighDateTime;
    out.push_back(std::move(file));
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  // Joins both halves into one 64-bit number, since comparing the low halves alone would misorder
  // files.
  const auto time = [](const plfDatedFile& f) { return (static_cast<u64>(f.timeHigh) << 32) | f.timeLow; };
  // Stable, so files with equal times keep the order in which the system listed them.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [&](const plfDatedFile& a, const plfDatedFile& b) { return time(a) > time(b); });
}

// Replaces any earlier query; null switches trailer mode off.
void SetTrailerModeQuery(plfTrailerModeQuery query) { s_trailerMode = query; }

bool IsTrailerMode() { return s_trailerMode && s_trailerMode(); }
