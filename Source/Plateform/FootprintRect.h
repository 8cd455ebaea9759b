// The oriented rectangle of ground an object covers: a building's base, a
// wall or road segment widened to its width, a placement preview. It answers
// geometric questions (corners, bounds, containment, overlap, separation)
// and terrain questions over the cells it covers, and it levels the ground.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class krStreamIO;

// The terrain grid the footprint queries read: cell (i, j) lies at world
// (i x cell size, j x cell size); heights are 16-bit samples.
class FootprintTerrain {
 public:
  virtual ~FootprintTerrain() = default;
  virtual f32 CellSize() const = 0;
  virtual i32 Columns() const = 0;
  virtual i32 Rows() const = 0;
  virtual f32 HeightScale() const = 0;
  virtual i32 WaterLevel() const = 0;
  virtual i32 Height(i32 i, i32 j) const = 0;
  virtual void SetHeight(i32 i, i32 j, i32 value) = 0;
  virtual u8 Lock(i32 i, i32 j) const = 0;
  virtual void SetLock(i32 i, i32 j, u8 value) = 0;
  // The first soil layer (rock 4, river 5, else 0) and the painted soil.
  virtual u8 SoilLayer1(i32 i, i32 j) const = 0;
  virtual u8 SoilLayer2(i32 i, i32 j) const = 0;
  virtual f32 NormalZ(i32 i, i32 j) const = 0;
  virtual f32 Slope(i32 i, i32 j) const = 0;
  virtual f32 WalkableSlopeMax() const = 0;
  // The heights of cells lower..upper (inclusive) changed.
  virtual void OnHeightsChanged(const i32 lower[2], const i32 upper[2]) = 0;
};

// The world's terrain, null while there is none.
FootprintTerrain* GetWorldFootprintTerrain();
// The soil kind of a cell: rock and river of the first layer, else the
// painted soil.
u8 GetSoilKind(const FootprintTerrain& terrain, i32 i, i32 j);

// Soil types of the cells.
enum : u8 {
  entSOIL_DRY = 1,
  entSOIL_POOR = 2,
  entSOIL_RICH = 3,
  entSOIL_ROCK = 4,
  entSOIL_RIVER = 5,
  entSOIL_SWAMP = 6,
};

class FootprintRect {
 public:
  static constexpr u32 kVersion = 0;

  FootprintRect() = default;

  void SetFromBox(const f32 lower[2], const f32 upper[2], const kmMatrix4& world, f32 margin);
  void SetFromSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1, f32 endExtension, f32 halfWidth);
  void SetFromDiagonal(const kmPnt2<float>& p0, const kmPnt2<float>& p1);
  void SetFromCenter(const kmPnt2<float>& centre, f32 width, f32 depth);
  void SetGrown(const FootprintRect& other, f32 growAxis1, f32 growAxis2);

  void GetCorners(kmPnt2<float> out[4]) const;
  void GetCornersPolygon(kmPolygonContour& out) const;
  // Side c0-c1, then side c3-c2.
  void GetSides(kmPnt2<float> first[2], kmPnt2<float> second[2]) const;
  void GetGrownCorners(kmPnt2<float> out[4], f32 margin) const;
  kmPnt2<float> GetCenter() const;
  // min x, min y, max x, max y.
  void GetBounds(f32 out[4], f32 margin) const;
  // x and y of a six-float box (lower x, y, z, upper x, y, z); z untouched.
  void GetBounds3D(f32 box[6], f32 margin) const;

  bool Contains(const kmPnt2<float>& point) const;
  // Touching does not count: the rectangles must penetrate by more than
  // 0.01 on every separating axis.
  bool Overlaps(const FootprintRect& other) const;
  bool IntersectsSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1) const;
  bool IntersectsSegment3D(const kmPnt3<float>& p0, const kmPnt3<float>& p1) const;
  // The smallest distance along the centre line between a corner of one and
  // an edge of the other: negative when they overlap, 100000000 when no
  // ray met an edge.
  f32 GetSeparation(const FootprintRect& other) const;

  // Version 0 record; another version stops the reading and keeps this.
  bool Serialize(krStreamIO* stream);

  // Terrain queries (the world's terrain when none is given).
  void GetCellRange(i32 lower[2], i32 upper[2], f32 margin, const FootprintTerrain& terrain) const;
  kmPnt2<float> CellToLocal(i32 i, i32 j, f32 cellSize) const;
  bool CheckSoil(const std::vector<i32>& invalid, f32 margin, i32 minOrdinary, i32 minRiver, f32* richShare, bool* dry,
                 const FootprintTerrain& terrain) const;
  bool CheckSlope(f32 maxAngle, f32 margin, const FootprintTerrain& terrain) const;
  bool CheckWalkableSlope(f32 margin, const FootprintTerrain& terrain) const;
  void FillCellMap(u8 value, f32 margin, FootprintTerrain& terrain) const;
  f32 GetLevelingCost(f32 factor, f32 targetHeight, const FootprintTerrain& terrain) const;
  void DrawOutline(u32 colour, f32 heightOffset) const;

  kmPnt2<float> m_origin;
  kmPnt2<float> m_axis1;
  kmPnt2<float> m_axis2;
  f32 m_extent1 = 0.f;
  f32 m_extent2 = 0.f;

 private:
  template <class Visit>
  void ForCells(f32 margin, bool insideOnly, const FootprintTerrain& terrain, Visit visit) const;
  f32 HalfExtentMax() const;
};

// Flattens the ground under the rectangle to targetHeight (world units; a
// negative target takes the average under the grown rectangle, at least
// water level + 400), then smooths the margin with the strength.
void LevelTerrainUnderFootprint(const FootprintRect& rect, f32 margin, f32 strength, f32 targetHeight,
                                FootprintTerrain& terrain);

// The heights of a block of terrain cells, kept to undo a levelling.
struct FootprintHeights {
  i32 lower[2] = {0, 0};
  i32 upper[2] = {-1, -1};
  i32 columns = 0;
  i32 rows = 0;
  std::vector<i32> heights;
  bool IsEmpty() const { return heights.empty(); }
};

// The heights of the cells LevelTerrainUnderFootprint may change with the
// same margin.
void SaveHeightsUnderFootprint(const FootprintRect& rect, f32 margin, const FootprintTerrain& terrain,
                               FootprintHeights& out);
// Writes saved heights back; nothing when the terrain changed its size
// since. The followers of the heights are told as after a levelling.
bool RestoreSavedHeights(const FootprintHeights& saved, FootprintTerrain& terrain);

// Whether a ray from start along the unit direction meets the edge from
// edgeStart along edgeVector; the distance along the ray in distance.
bool RayHitsEdge(const kmPnt2<float>& start, const kmPnt2<float>& direction, const kmPnt2<float>& edgeStart,
                 const kmPnt2<float>& edgeVector, f32* distance);

// Who follows the heights after a levelling: the territory module, the
// ground carpets, the road graph and the builder, which sit above the entity
// core and register here. The cell rectangle, then the world rectangle.
typedef void (*entLevelledHook)(const i32 lower[2], const i32 upper[2], const f32 worldRect[4]);
void AddLevelledHook(entLevelledHook hook);
void RemoveLevelledHook(entLevelledHook hook);
