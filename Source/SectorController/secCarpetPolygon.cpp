/*
 * Turns 2D outlines into carpet triangles that follow the ground. Each builder works out an
 * outline and its bounds, then has secDrapeContour cut it along the terrain's triangles and
 * appends one entry per emitted point to parallel vertex lists. Entry i of each list describes the
 * same vertex, and three entries in a row make a triangle. The strength lives in the colour lists
 * alone, so it can change without a rebuild. A polygon read from a stream knows its owner only as
 * a key until LinkSituation runs.
 */
#include "SectorController/secCarpetPolygon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Math/kmPolygonFunc.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

using Pnt = kmPnt2<f32>;

// Lengths and squared lengths up to this count as zero and are not divided by.
constexpr f32 kCarpetTiny = 1e-6f;
// A miter never reaches further than this many offsets from its vertex.
constexpr f32 kCarpetMiterLimit = 4.f;

f32 CarpetDot(const Pnt& a, const Pnt& b) { return a.x * b.x + a.y * b.y; }
Pnt CarpetSub(const Pnt& a, const Pnt& b) { return Pnt(a.x - b.x, a.y - b.y); }

// S: the strength's byte, the strength kept within 0 ... 1.
u32 CarpetStrengthByte(f32 s) {
  // Written as a negated test so that a NaN gives 0 as well. Fractions are cut off: 0.5 becomes
  // 127, not 128.
  if (!(s > 0.f)) return 0;
  if (s >= 1.f) return 255;
  return static_cast<u32>(s * 255.f);
}

secCarpetRect CarpetBounds(const kmPolygonContour& c) {
  secCarpetRect r;
  if (c.empty()) return r;
  r.x0 = r.x1 = c[0].x;
  r.y0 = r.y1 = c[0].y;
  for (const Pnt& p : c) {
    r.x0 = std::min(r.x0, p.x), r.x1 = std::max(r.x1, p.x);
    r.y0 = std::min(r.y0, p.y), r.y1 = std::max(r.y1, p.y);
  }
  return r;
}

// True when the contour is stored closed, its last point repeating the first.
bool ClosedRepeats(const kmPolygonContour& c) { return c.size() > 1 && c[0] == c[c.size() - 1]; }

}  // namespace

bool RectsOverlap(const secCarpetRect& a, const secCarpetRect& b) {
  return a.x1 >= b.x0 && a.x0 <= b.x1 && a.y1 >= b.y0 && a.y0 <= b.y1;
}

// Each vertex moves along the bisector of its two edge normals, by distance over the cosine of the
// half angle, so that both edges shift by the full distance. For a counter-clockwise square of
// side 10 from (0,0) and distance 1, the normals at (10,0) are (0,-1) and (1,0), and the corner
// goes to (11,-1).
kmPolygonContour OffsetPolygon2D(const kmPolygonContour& contour, f32 distance) {
  kmPolygonContour out = contour;
  const bool repeats = ClosedRepeats(contour);
  // The repeated closing point is left out of the walk and copied back from the first at the end.
  // With fewer than three distinct corners the contour comes back unchanged.
  const std::size_t n = contour.size() - (repeats ? 1 : 0);
  if (contour.empty() || n < 3) return out;
  // Winding: the outward normal of a counter-clockwise edge (dx, dy) is
  // (dy, -dx); a clockwise contour flips it.
  f32 area2 = 0.f;
  for (std::size_t i = 0; i < n; ++i) {
    const Pnt& a = contour[i];
    const Pnt& b = contour[(i + 1) % n];
    area2 += a.x * b.y - b.x * a.y;
  }
  // The sum is twice the signed area, positive for counter-clockwise. A zero area is handled as
  // counter-clockwise.
  const f32 side = area2 >= 0.f ? 1.f : -1.f;
  // The outward unit normal of the edge leaving vertex i, the next
  // non-degenerate edge standing in for a zero-length one.
  auto edgeNormal = [&](std::size_t i, bool forward, Pnt& normal) {
    for (std::size_t step = 0; step < n; ++step) {
      // Adding n before subtracting keeps the unsigned index from wrapping below zero.
      const std::size_t k = forward ? (i + step) % n : (i + n - step) % n;
      const Pnt d = CarpetSub(contour[(k + 1) % n], contour[k]);
      const f32 len = std::sqrt(CarpetDot(d, d));
      if (len > kCarpetTiny) {
        normal = Pnt(side * d.y / len, -side * d.x / len);
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    Pnt before, after;
    // This fails only if every edge has zero length, so it happens at the first vertex, while out
    // is still the plain copy.
    if (!edgeNormal((i + n - 1) % n, false, before) || !edgeNormal(i, true, after)) return out;
    Pnt m(before.x + after.x, before.y + after.y);
    const f32 len = std::sqrt(CarpetDot(m, m));
    // The normals cancel where the contour turns straight back on itself, leaving no bisector; the
    // normal of the leaving edge is used instead.
    if (len <= kCarpetTiny) {
      m = after;
    } else {
      m = Pnt(m.x / len, m.y / len);
    }
    const f32 c = std::max(CarpetDot(m, after), 1.f / kCarpetMiterLimit);
    out[i] = Pnt(contour[i].x + m.x * distance / c, contour[i].y + m.y * distance / c);
  }
  if (repeats) out[n] = out[0];
  return out;
}

// Bounds, outline and owner stay: the builders overwrite the first two, and the owner survives a
// rebuild.
void secCarpetPolygon::ClearGeometry() {
  m_positions.clear();
  m_texCoords.clear();
  m_normals.clear();
  m_shaderColours.clear();
  m_fallbackColours.clear();
}

void secDrapeContour(const kmPolygonContour& region,
                     const std::function<void(const kmPnt3<f32>& point, const kmPnt3<f32>& normal)>& emit) {
  tcTerrainController* terrain = GetTerrainController();
  if (!terrain || region.size() < 3) return;
  const secCarpetRect r = CarpetBounds(region);
  std::vector<kmPnt3<f32>> cells;
  terrain->BuildCellTriangles(cells, r.x0, r.y0, r.x1, r.y1);
  kmPolygonContour triangle;
  triangle.resize(3);
  kmPolygon pieces;
  kmPolygonContour points;
  // The list is flat, three corners per terrain triangle. Only x and y are used for the cut; the
  // height is asked for again at each final point, because cutting creates points that are no
  // terrain corners.
  for (std::size_t t = 0; t + 2 < cells.size(); t += 3) {
    for (std::size_t k = 0; k < 3; ++k) triangle[k] = Pnt(cells[t + k].x, cells[t + k].y);
    pieces.clear();
    kmPolygonIntersection(pieces, region, triangle);
    for (const kmPolygonContour& piece : pieces) {
      points.clear();
      kmPolygonTriangulate(points, piece);
      for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) {
          kmPnt3<f32> p(points[i + k].x, points[i + k].y, 0.f), n(0.f, 0.f, 1.f);
          terrain->GetHeightAndNormal(p, n);
          emit(p, n);
        }
    }
  }
}

// Builds a full-strength core 100 units inside the outline and a band 200 units wide around it,
// which fades out about 100 units beyond the outline.
void secCarpetPolygon::BuildFromOutline(const kmPolygonContour& outline, f32 strength) {
  ClearGeometry();
  const kmPolygonContour inner = OffsetPolygon2D(outline, -kAreaInset);
  const kmPolygonContour outer = OffsetPolygon2D(inner, kAreaBand);
  kmPolygonContour ring = outer;
  // The ring is one contour: forwards along the outer edge, backwards along the inner one, then
  // back to the start. A closed outline a b c a gives outer a b c a, inner a c b a, outer a, so
  // the cut joining the two edges is walked both ways and has no width.
  for (std::size_t i = inner.size(); i-- > 0;) ring.push_back(inner[i]);
  if (!outer.empty()) ring.push_back(outer[0]);
  // The bounds come from the ring, so they include the soft edge beyond the outline. They and the
  // outline are set even without a terrain.
  m_rect = CarpetBounds(ring);
  m_outline = outline;
  tcTerrainController* terrain = GetTerrainController();
  if (!terrain) return;
  const f32 wx = static_cast<f32>(terrain->GetSize().Width) * terrain->GetSize().CellSize;
  const f32 wy = static_cast<f32>(terrain->GetSize().Height) * terrain->GetSize().CellSize;
  const u32 s = CarpetStrengthByte(strength);
  const u32 fallback = (s << 24) | 0x00FFFFFF;
  const bool repeats = ClosedRepeats(outline);
  auto vertex = [&](const kmPnt3<f32>& p, const kmPnt3<f32>& n, bool inside) {
    m_positions.emplace_back(p.x, p.y, p.z + kAreaLift);
    m_normals.push_back(n);
    // Texture coordinates are fractions of the whole terrain, so adjacent areas share one
    // continuous mapping.
    m_texCoords.emplace_back(wx > 0.f ? p.x / wx : 0.f, wy > 0.f ? p.y / wy : 0.f);
    // The top byte marks points inside the outline and the red byte holds the strength. At 0.5 an
    // inside point gets 0xFF7F0000, an outside one 0x007F0000, and both get 0x7FFFFFFF as
    // fallback.
    m_shaderColours.push_back((inside ? 0xFF000000u : 0u) | (s << 16));
    m_fallbackColours.push_back(fallback);
  };
  secDrapeContour(inner, [&](const kmPnt3<f32>& p, const kmPnt3<f32>& n) { vertex(p, n, true); });
  secDrapeContour(ring, [&](const kmPnt3<f32>& p, const kmPnt3<f32>& n) {
    vertex(p, n, kmIsPointInPolygon(outline, Pnt(p.x, p.y), repeats));
  });
}

void secCarpetPolygon::BuildRoadSegment(const Pnt& p0, const Pnt& p1, f32 w, f32 e0, f32 e1) {
  ClearGeometry();
  const Pnt delta = CarpetSub(p1, p0);
  const f32 length = std::sqrt(CarpetDot(delta, delta));
  // A zero-length segment has no direction of its own: it is laid along x.
  const Pnt d = length > kCarpetTiny ? Pnt(delta.x / length, delta.y / length) : Pnt(1.f, 0.f);
  const Pnt n(-d.y, d.x);
  // The corner on the left of the start, pulled back by e0, is the texture origin. From (0,0) to
  // (100,0) with w 10 and both extensions 5 it is (-5,10), the span is 110 and the width 20, so
  // (50,0) maps to (0.5, 0.5).
  const Pnt c0(p0.x + w * n.x - e0 * d.x, p0.y + w * n.y - e0 * d.y);
  m_outline.clear();
  m_outline.push_back(c0);
  m_outline.push_back(Pnt(p1.x + w * n.x + e1 * d.x, p1.y + w * n.y + e1 * d.y));
  m_outline.push_back(Pnt(p1.x - w * n.x + e1 * d.x, p1.y - w * n.y + e1 * d.y));
  m_outline.push_back(Pnt(p0.x - w * n.x - e0 * d.x, p0.y - w * n.y - e0 * d.y));
  m_rect = CarpetBounds(m_outline);
  const f32 span = length + e0 + e1;
  const f32 across = 2.f * w;
  secDrapeContour(m_outline, [&](const kmPnt3<f32>& p, const kmPnt3<f32>& normal) {
    const Pnt q = CarpetSub(Pnt(p.x, p.y), c0);
    m_positions.push_back(p);
    m_normals.push_back(normal);
    m_texCoords.emplace_back(std::fabs(span) > kCarpetTiny ? CarpetDot(d, q) / span : 0.f,
                             std::fabs(across) > kCarpetTiny ? -CarpetDot(n, q) / across : 0.f);
  });
}

void secCarpetPolygon::BuildQuad(const kmPolygonContour& quad) {
  ClearGeometry();
  m_rect = CarpetBounds(quad);
  m_outline = quad;
  if (quad.size() < 4) return;
  // Corner 1 is the texture origin, with u running towards corner 2 and v towards corner 0. Each
  // is a projection divided by the squared side: on a side of 40, a point 10 along it gives 400 /
  // 1600 = 0.25. The corners land on exact 0 and 1 only if the two sides meet at a right angle.
  const Pnt q1 = quad[1];
  const Pnt e = CarpetSub(quad[2], q1), f = CarpetSub(quad[0], q1);
  const f32 a2 = CarpetDot(e, e), b2 = CarpetDot(f, f);
  secDrapeContour(m_outline, [&](const kmPnt3<f32>& p, const kmPnt3<f32>& normal) {
    const Pnt q = CarpetSub(Pnt(p.x, p.y), q1);
    m_positions.push_back(p);
    m_normals.push_back(normal);
    m_texCoords.emplace_back(a2 > kCarpetTiny ? CarpetDot(q, e) / a2 : 0.f,
                             b2 > kCarpetTiny ? CarpetDot(q, f) / b2 : 0.f);
  });
}

// Needs shader colours to be present, as the fallback list takes its size from them. Only the
// strength byte changes: at 0.25, 0xFF7F0000 becomes 0xFF3F0000 and the fallback 0x3FFFFFFF.
void secCarpetPolygon::SetStrength(f32 strength) {
  const u32 s = CarpetStrengthByte(strength);
  m_fallbackColours.resize(m_shaderColours.size(), 0x00FFFFFF);
  for (u32& c : m_shaderColours) c = (c & 0xFF00FFFF) | (s << 16);
  for (u32& c : m_fallbackColours) c = (c & 0x00FFFFFF) | (s << 24);
}

// The triangles stay cut as they were built; only the existing points are sampled again.
void secCarpetPolygon::RefreshHeights() {
  tcTerrainController* terrain = GetTerrainController();
  if (!terrain) return;
  for (std::size_t i = 0; i < m_positions.size(); ++i) {
    kmPnt3<f32> n(0.f, 0.f, 1.f);
    terrain->GetHeightAndNormal(m_positions[i], n);
    if (i < m_normals.size()) m_normals[i] = n;
  }
}

void secCarpetPolygon::SetOwner(u32 kind, void* owner) {
  m_ownerKind = kind;
  m_owner = owner;
}

void secCarpetPolygon::FillDefaultColours() { m_shaderColours.assign(m_positions.size(), kDefaultShaderColour); }

namespace {

// The link-table class of each owner kind, filled by the layers that make
// the owners.
std::array<const void*, secCarpetPolygon::kOwnerNone>& OwnerClasses() {
  // A local static is ready on the first call, even one made during static initialisation, and
  // starts with null tags.
  static std::array<const void*, secCarpetPolygon::kOwnerNone> classes{};
  return classes;
}

}  // namespace

void secCarpetPolygon::RegisterOwnerClass(OwnerKind kind, const void* linkClassTag) {
  if (kind < kOwnerNone) OwnerClasses()[kind] = linkClassTag;
}

// Without a saved key, a registered class or a link table the owner ends up null, and that is not
// reported as a failure.
bool secCarpetPolygon::LinkSituation() {
  const void* ownerClass = m_ownerKind < kOwnerNone ? OwnerClasses()[m_ownerKind] : nullptr;
  m_owner = g_pLinkTable && m_savedOwner && ownerClass ? g_pLinkTable->FindNewAddressOfClass(m_savedOwner, ownerClass)
                                                       : nullptr;
  return true;
}

bool secCarpetPolygon::SerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion;
    u32 owner = cLinkTable::SaveKeyOf(m_owner);
    f32 rect[4] = {m_rect.x0, m_rect.y0, m_rect.x1, m_rect.y1};
    std::vector<Pnt> outline(m_outline.begin(), m_outline.end());
    return stream->Serialize(&version, 4, 1) == 1 && krSerializeCountedList(stream, m_fallbackColours, 4) &&
           krSerializeCountedList(stream, m_shaderColours, 4) && stream->Serialize(&m_ownerKind, 4, 1) == 1 &&
           stream->Serialize(&owner, 4, 1) == 1 && stream->Serialize(rect, 4, 4) == 4 &&
           krSerializeCountedList(stream, outline, 8) && stream->Serialize(&m_reserved, 4, 1) == 1 &&
           krSerializeCountedList(stream, m_positions, 12) && krSerializeCountedList(stream, m_texCoords, 8) &&
           krSerializeCountedList(stream, m_normals, 12);
  }
  // Read into a copy: only a whole, consistent record replaces the polygon.
  secCarpetPolygon read;
  u32 version = 0;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version > kVersion) {
    KR_LOG(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetPolygon::SerializeSituation");
    return false;
  }
  f32 rect[4] = {};
  std::vector<Pnt> outline;
  std::vector<kmPnt3<f32>> dropped;
  bool ok = true;
  // The lists stand in the order they are saved, and each version lacks the ones added later.
  // After a failed read the remaining reads are skipped.
  if (version >= 3) ok = ok && krSerializeCountedList(stream, read.m_fallbackColours, 4);
  if (version >= 2) ok = ok && krSerializeCountedList(stream, read.m_shaderColours, 4);
  if (version >= 1)
    ok = ok && stream->Serialize(&read.m_ownerKind, 4, 1) == 1 && stream->Serialize(&read.m_savedOwner, 4, 1) == 1;
  ok = ok && stream->Serialize(rect, 4, 4) == 4 && krSerializeCountedList(stream, outline, 8) &&
       stream->Serialize(&read.m_reserved, 4, 1) == 1 && krSerializeCountedList(stream, read.m_positions, 12) &&
       krSerializeCountedList(stream, read.m_texCoords, 8) && krSerializeCountedList(stream, read.m_normals, 12);
  // Versions 0 and 1 end with one more list, which has to be consumed so that the next record
  // starts at the right place.
  if (version <= 1) ok = ok && krSerializeCountedList(stream, dropped, 12);
  const std::size_t n = read.m_positions.size();
  auto fits = [n](std::size_t count) { return count == 0 || count == n; };
  // The vertex lists are walked by a common index, so their sizes must agree and make whole
  // triangles. The colour lists may also be empty.
  if (!ok || n % 3 != 0 || read.m_texCoords.size() != n || read.m_normals.size() != n ||
      !fits(read.m_shaderColours.size()) || !fits(read.m_fallbackColours.size())) {
    KR_LOG(wdLOG_EDITOR_WARNING, "secCarpetPolygon::SerializeSituation : enregistrement tronque ou incoherent");
    return false;
  }
  if (version == 2) {
    // Version 2 has the strength only in the red byte, so the fallback is derived from it:
    // 0xFF7F0000 gives 0x7FFFFFFF.
    read.m_fallbackColours.clear();
    for (u32 c : read.m_shaderColours) read.m_fallbackColours.push_back((((c >> 16) & 0xFF) << 24) | 0x00FFFFFF);
  }
  if (version <= 1) read.m_shaderColours.clear(), read.m_fallbackColours.clear();
  read.m_rect = {rect[0], rect[1], rect[2], rect[3]};
  for (const Pnt& p : outline) read.m_outline.push_back(p);
  read.m_owner = nullptr;
  *this = std::move(read);
  return true;
}
