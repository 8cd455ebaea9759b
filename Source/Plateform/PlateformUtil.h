// Free functions shared by placement, the simulation, the generals, the
// construction sites, the troops, the editor tools and the save screens:
// ground geometry on the horizontal plane (x, y; z ignored unless stated),
// projection of world points to the screen with small overlays tied to them,
// and three system helpers (pointer check, file date, dated file list).
#pragma once

#include <vector>

#include "Core/krDateTime.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class kgFontDx;

// Gauge colours, ARGB.
constexpr u32 GaugeColorGreen = 0xFF00F67Au;
constexpr u32 GaugeColorGreenDark = 0xFF008E45u;
constexpr u32 GaugeColorRed = 0xFFFF0000u;
constexpr u32 GaugeColorRedDark = 0xFF8F0000u;
constexpr u32 GaugeColorOrange = 0xFFFF8C00u;
constexpr u32 GaugeColorOrangeDark = 0xFF995400u;

// min x, min y, max x, max y.
struct plfBounds2D {
  f32 minX = 0.f, minY = 0.f, maxX = 0.f, maxY = 0.f;
};
// min x, min y, min z, max x, max y, max z; the z values stay 0 here.
struct plfBounds3D {
  f32 v[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
};
// Screen x and y in pixels, the projected depth and w.
struct plfProjectedPoint {
  f32 x = 0.f, y = 0.f, z = 0.f, w = 0.f;
};
struct plfDatedFile {
  krStringBasic<char> path;
  u32 timeLow = 0;   // last write, 100 ns since 1601, low word
  u32 timeHigh = 0;  // high word
};

// Ground geometry.
bool SpheresOverlap(const kmPnt3<float>& centreA, f32 radiusA, const kmPnt3<float>& centreB, f32 radiusB);
bool SegmentIntersectsPolygon2D(const kmPolygonContour& contour, const kmPnt2<float>& a, const kmPnt2<float>& b);
bool QuadIntersectsPolygon2D(const kmPolygonContour& contour, const kmPnt2<float>& c0, const kmPnt2<float>& c1,
                             const kmPnt2<float>& c2, const kmPnt2<float>& c3);
// Strict crossing of the open segments; out is left alone without one.
bool SegmentsIntersect2D(kmPnt2<float>& out, const kmPnt2<float>& a1, const kmPnt2<float>& a2, const kmPnt2<float>& b1,
                         const kmPnt2<float>& b2);
void GetPolygonBounds2D(const kmPolygonContour& contour, plfBounds2D& out, f32 margin);
void GetPointListBounds2D(const std::vector<kmPnt2<float>>& points, plfBounds3D& out, f32 margin);
void GetPoint3ListBounds2D(const std::vector<kmPnt3<float>>& points, plfBounds3D& out, f32 margin);
void GetPolygonCentroid2D(const kmPolygonContour& contour, kmPnt2<float>& out);
// Moves the edges of a closed contour (last vertex repeats the first) out by
// distance (in for a negative one), whatever the winding.
void OffsetPolygon2D(const kmPolygonContour& in, f32 distance, kmPolygonContour& out);
// Drops points where the line turns by less than angle (degrees), three
// passes, then points closer than minDistance to their predecessor.
void SimplifyPolyline(std::vector<kmPnt3<float>>& points, f32 angle, f32 minDistance);
// The terrain cells of the points: min inclusive, max one past the last
// column or row met (clamped to the terrain).
void GetTerrainCellRange(i32 minCell[2], i32 maxCell[2], const kmPnt2<float>* points, u32 count);
// The same with the terrain's measures given.
void GetTerrainCellRangeOf(i32 minCell[2], i32 maxCell[2], const kmPnt2<float>* points, u32 count, f32 cellSize,
                           i32 columns, i32 rows);

// Screen. point: x, y, z, w (row vector).
void ProjectWorldToScreen(plfProjectedPoint& out, const kmMatrix4& projection, const kmMatrix4& view,
                          const f32 point[4]);
// The same with a given viewport (x, y, width, height).
void ProjectWorldToViewport(plfProjectedPoint& out, const kmMatrix4& projection, const kmMatrix4& view,
                            const f32 point[4], const u32 viewport[4]);
void DrawWorldGauge(const kmPnt3<float>& point, const kmPnt2<float>& offset, u32 fillColour, u32 secondColour,
                    f32 percent, f32 width, f32 height, f32 depth);
// The text at the point's screen position plus the offset, in the engine's
// font at the scale of its nominal size (1, or one not above 0: native).
void DrawWorldText(const kmPnt3<float>& point, const kmPnt2<float>& offset, const krStringBasic<char>& text, u32 colour,
                   f32 scale = 1.f);
// The font size that draws at the scale of the font's nominal size; -1 for
// the native size (scale 1, or one not above 0).
i32 ScaledFontSize(const kgFontDx& font, f32 scale);
// Whether the sphere is not wholly outside the engine camera's view.
bool IsSphereInView(const kmPnt3<float>& centre, f32 radius);
// The placement preview's two fonts, which the preview gives once it has
// loaded them; the engine's font stands in for one not given.
enum plfPlacementFont : u32 { plfFONT_TEXT, plfFONT_LARGE, plfFONT_COUNT };
void SetPlacementFont(plfPlacementFont which, kgFontDx* font);
kgFontDx* GetPlacementFont(plfPlacementFont which);
void DrawWorldPlacementText(const kmPnt3<float>& point, const kmPnt2<float>& offset, f32 depth,
                            const krStringBasic<char>& text, u32 colour, plfPlacementFont font = plfFONT_TEXT);
void DrawGroundCircle(const kmPnt3<float>& centre, f32 radius, u32 colour, bool withCentre, f32 heightOffset,
                      bool followTerrain);
// The points DrawGroundCircle draws: the centre first when asked, then 50
// points, the last one closing on the first. heightAt gives the ground
// height (water included) when following the terrain; null keeps centre z.
typedef f32 (*plfHeightQuery)(f32 x, f32 y);
void BuildGroundCirclePoints(std::vector<kmPnt3<float>>& out, const kmPnt3<float>& centre, f32 radius, bool withCentre,
                             f32 heightOffset, plfHeightQuery heightAt);
void DrawMatrixAxes(const kmMatrix4& matrix);

// System.
bool CheckPointer(const void* pointer, u32 size, bool forWriting);
krDateTime GetDiskFileDateTime(const krStringBasic<char>& path);
void ListFilesByDate(std::vector<plfDatedFile>& out, const krStringBasic<char>& folder,
                     const krStringBasic<char>& pattern);

// Where the drawing overlays find the trailer mode (set by the simulation,
// which sits above this file).
typedef bool (*plfTrailerModeQuery)();
void SetTrailerModeQuery(plfTrailerModeQuery query);
// Whether the trailer mode is on; false without a query.
bool IsTrailerMode();
