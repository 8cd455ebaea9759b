// One piece of ground carpet: a 2D outline draped over the terrain as a
// triangle list in which every triangle lies inside one terrain triangle.
// Polygons are built as soft-edged areas (fields), extended rectangles
// between two points (road segments) or four-point quads (squares, yards).
#pragma once

#include <functional>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class krStreamIO;

// World bounds x0, y0, x1, y1.
struct secCarpetRect {
  f32 x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
};

// Touching edges overlap.
bool RectsOverlap(const secCarpetRect& a, const secCarpetRect& b);

// The contour moved by `distance` along its edge normals: positive outwards,
// negative inwards, whatever its winding. Same point count as the input;
// repeated and zero-length edges are skipped when the normals are taken.
kmPolygonContour OffsetPolygon2D(const kmPolygonContour& contour, f32 distance);

// Drapes a region over the terrain: the region is cut by every terrain
// triangle under its bounds and each piece triangulated; `emit` receives
// each point, three per triangle, with the terrain's height in z and the
// terrain's unit normal.
void secDrapeContour(const kmPolygonContour& region,
                     const std::function<void(const kmPnt3<f32>& point, const kmPnt3<f32>& normal)>& emit);

class secCarpetPolygon {
 public:
  enum OwnerKind : u32 { kOwnerRoadLink = 0, kOwnerBuilding = 1, kOwnerSquare = 2, kOwnerNone = 3 };
  static constexpr u32 kVersion = 3;
  static constexpr u32 kDefaultShaderColour = 0xFF7F0000;
  static constexpr f32 kAreaLift = 10.f;
  static constexpr f32 kAreaInset = 100.f;
  static constexpr f32 kAreaBand = 200.f;

  secCarpetPolygon() = default;
  secCarpetPolygon(const secCarpetPolygon&) = default;
  secCarpetPolygon& operator=(const secCarpetPolygon&) = default;
  virtual ~secCarpetPolygon() = default;

  void BuildFromOutline(const kmPolygonContour& outline, f32 strength);
  void BuildRoadSegment(const kmPnt2<f32>& start, const kmPnt2<f32>& end, f32 halfWidth, f32 startExtension,
                        f32 endExtension);
  void BuildQuad(const kmPolygonContour& quad);

  void SetStrength(f32 strength);
  // Each vertex takes the terrain's height (without any lift) and normal.
  void RefreshHeights();
  void SetOwner(u32 kind, void* owner);
  // The class a saved owner of this kind was recorded as in the link table;
  // the layer that makes owners of the kind registers it (a polygon cannot
  // name the classes of the layers above). An unregistered kind relinks to
  // no owner.
  static void RegisterOwnerClass(OwnerKind kind, const void* linkClassTag);
  void FillDefaultColours();
  // The owner read as a saved key becomes the live object recorded for it.
  bool LinkSituation();
  // One record, both directions. A forged or truncated record is logged and
  // refused, and the polygon keeps what it held.
  bool SerializeSituation(krStreamIO* stream);

  const secCarpetRect& GetRect() const { return m_rect; }
  const kmPolygonContour& GetOutline() const { return m_outline; }
  const std::vector<kmPnt3<f32>>& GetPositions() const { return m_positions; }
  const std::vector<kmPnt2<f32>>& GetTexCoords() const { return m_texCoords; }
  const std::vector<kmPnt3<f32>>& GetNormals() const { return m_normals; }
  const std::vector<u32>& GetShaderColours() const { return m_shaderColours; }
  const std::vector<u32>& GetFallbackColours() const { return m_fallbackColours; }
  u32 GetOwnerKind() const { return m_ownerKind; }
  void* GetOwner() const { return m_owner; }
  u32 GetTriangleCount() const { return static_cast<u32>(m_positions.size() / 3); }

 private:
  void ClearGeometry();

  secCarpetRect m_rect;
  kmPolygonContour m_outline;
  u32 m_reserved = 0;
  std::vector<kmPnt3<f32>> m_positions;
  std::vector<kmPnt2<f32>> m_texCoords;
  std::vector<kmPnt3<f32>> m_normals;
  std::vector<u32> m_shaderColours;
  std::vector<u32> m_fallbackColours;
  u32 m_ownerKind = kOwnerRoadLink;
  void* m_owner = nullptr;
  u32 m_savedOwner = 0;
};
