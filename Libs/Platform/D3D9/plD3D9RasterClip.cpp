/*
 * Tests and cuts clip-space primitives against seven planes, each expressed as a signed distance
 * that is negative outside. OutsidePlanes gathers the signs into a bit mask, ClipPolygon cuts
 * plane after plane between two buffers, and ClipSegment narrows one parameter interval before it
 * interpolates. No state is kept between calls.
 */
#include "D3D9/plD3D9RasterClip.h"

#include <algorithm>

namespace plD3D9RasterDetail {
namespace {

// Guard band around the viewport, in viewport half-sizes.
constexpr float kGuard = 8.f;

// count: the attributes in use.
void Lerp(const ClipVertex& a, const ClipVertex& b, float t, int count, ClipVertex& out) {
  for (int i = 0; i < 4; ++i) out.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  for (int i = 0; i < count; ++i) out.a[i] = a.a[i] + (b.a[i] - a.a[i]) * t;
}

// Plane distances: near (z >= 0), far (z <= w), the guard band and w > 0.
constexpr int kPlanes = 7;
// The plane number is also its bit in OutsidePlanes: with w = 1 and x = -9, plane 2 gives -9 + 8 =
// -1, which sets bit 2.
float PlaneDistance(int plane, const float p[4]) {
  switch (plane) {
    case 0:
      return p[2];
    case 1:
      return p[3] - p[2];
    case 2:
      return p[0] + kGuard * p[3];
    case 3:
      return kGuard * p[3] - p[0];
    case 4:
      return p[1] + kGuard * p[3];
    case 5:
      return kGuard * p[3] - p[1];
    default:
      return p[3] - 1e-6f;
  }
}

}  // namespace

bool InsideClipPlanes(const ClipVertex& v) { return OutsidePlanes(v.p) == 0; }

unsigned OutsidePlanes(const float p[4]) {
  unsigned planes = 0;
  for (int plane = 0; plane < kPlanes; ++plane)
    if (PlaneDistance(plane, p) < 0.f) planes |= 1u << plane;
  return planes;
}

int ClipPolygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, int count) {
  for (int plane = 0; plane < kPlanes; ++plane) {
    bool allIn = true;
    for (const ClipVertex& v : poly)
      if (PlaneDistance(plane, v.p) < 0.f) allIn = false;
    if (allIn) continue;
    scratch.clear();
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const ClipVertex& a = poly[i];
      const ClipVertex& b = poly[(i + 1) % n];
      const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
      if (da >= 0.f) scratch.push_back(a);
      if ((da >= 0.f) != (db >= 0.f)) {
        ClipVertex v;
        // The signs differ here, so the divisor is never zero: distances 3 and -1 cut at t = 0.75.
        Lerp(a, b, da / (da - db), count, v);
        scratch.push_back(v);
      }
    }
    // The swap leaves the result in poly for the next plane and the caller; scratch holds
    // leftovers.
    poly.swap(scratch);
    if (poly.size() < 2) return 0;
  }
  return static_cast<int>(poly.size());
}

bool ClipSegment(const ClipVertex& a, const ClipVertex& b, int count, ClipVertex ends[2]) {
  // What is left is [t0, t1] of a to b: an outside a raises t0, an outside b lowers t1. Both ends
  // are interpolated from the original vertices.
  float t0 = 0.f, t1 = 1.f;
  for (int plane = 0; plane < kPlanes; ++plane) {
    const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
    if (da < 0.f && db < 0.f) return false;
    if (da < 0.f) t0 = std::max(t0, da / (da - db));
    if (db < 0.f) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  Lerp(a, b, t0, count, ends[0]);
  Lerp(a, b, t1, count, ends[1]);
  return true;
}

}  // namespace plD3D9RasterDetail
