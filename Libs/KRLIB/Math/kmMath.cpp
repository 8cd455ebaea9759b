/*
 * Answers geometric queries: where two segments cross, where a ray enters a triangle, how far
 * apart two angles are and where a point lands on screen. The functions are independent and keep
 * no state. Both intersection tests write their output only on success, so the returned bool must
 * be checked before the point is read.
 */
#include "Math/kmMath.h"

#include <cmath>
#include <cstring>

#include "Math/kmDxConvert.h"

namespace {

// A directed line from a to b in Plücker coordinates (direction, moment).
struct PluckerLine {
  kmPnt3<float> u;
  kmPnt3<float> v;
};

// The moment is taken as b x a for both lines given to Side; swapping the operands here would turn
// the winding the ray test accepts.
PluckerLine LineThrough(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {b - a, kmCross(b, a)}; }

// The permuted inner product: its sign tells on which side one line passes the other.
f32 Side(const PluckerLine& l1, const PluckerLine& l2) { return kmDot(l1.u, l2.v) + kmDot(l2.u, l1.v); }

}  // namespace

bool kmIntersectSegments2D(kmPnt2<float>* out, const kmPnt2<float>& a0, const kmPnt2<float>& a1,
                           const kmPnt2<float>& b0, const kmPnt2<float>& b1) {
  // Zero for parallel or collinear segments and for one of no length. For (0,0)-(2,2) and
  // (0,2)-(2,0) it is -8, ua and ub are both 0.5 and the crossing is (1,1).
  const f32 den = (b1.y - b0.y) * (a1.x - a0.x) - (b1.x - b0.x) * (a1.y - a0.y);
  if (den == 0.f) return false;
  const f32 ua = ((b1.x - b0.x) * (a0.y - b0.y) - (b1.y - b0.y) * (a0.x - b0.x)) / den;
  const f32 ub = ((a1.x - a0.x) * (a0.y - b0.y) - (a1.y - a0.y) * (a0.x - b0.x)) / den;
  if (ua < 0.f || ua > 1.f || ub < 0.f || ub > 1.f) return false;
  *out = kmPnt2<float>(a0.x + ua * (a1.x - a0.x), a0.y + ua * (a1.y - a0.y));
  return true;
}

bool kmIntersectRayTriangle(kmPnt3<float>* out, const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& r,
                            const f32 ray[6], kmPnt3<float>* normal) {
  const kmPnt3<float> origin(ray[0], ray[1], ray[2]);
  const kmPnt3<float> dir(ray[3], ray[4], ray[5]);
  // The side tests see an endless line, so a triangle behind the origin can pass them; the check
  // on t rejects it.
  const PluckerLine rayLine = LineThrough(origin, origin + dir * 100000.f);
  if (Side(rayLine, LineThrough(p, q)) < 0.f) return false;
  if (Side(rayLine, LineThrough(q, r)) < 0.f) return false;
  if (Side(rayLine, LineThrough(r, p)) < 0.f) return false;

  const kmPnt3<float> n = kmCross(q - p, r - p);
  const f32 facing = kmDot(dir, n);
  // A ray in the triangle's plane (or a degenerate triangle) has no single hit point.
  if (facing == 0.f) return false;
  const f32 t = -kmDot(origin - p, n) / facing;
  if (t < 0.f) return false;
  *out = origin + dir * t;
  if (normal) *normal = n;
  return true;
}

f32 kmAngleDifference(f32 a, f32 b) {
  f32 d = b - a;
  const f32 k = std::trunc(d / kmTWO_PI);
  if (d > 0.f) {
    d = d - kmTWO_PI * k;
  } else if (d != 0.f) {
    // k is 0 or negative here, which puts d in 0 to 2 pi for the fold below: -7 has k = -1,
    // becomes 5.566 and ends as -0.717.
    d = d + kmTWO_PI * (1.f - k);
  }
  if (d >= kmPI) d -= kmTWO_PI;
  return d;
}

void kmProjectToScreen(const kmMatrix4& world, const kmMatrix4& viewProjection, const kmPnt3<float>& point,
                       kmPnt3<float>* out) {
  const D3DXMATRIX w = kmToDx(world), vp = kmToDx(viewProjection);
  const D3DXVECTOR3 p(point.x, point.y, point.z);
  D3DXVECTOR3 inWorld;
  D3DXVec3TransformCoord(&inWorld, &p, &w);
  D3DXVECTOR4 h;
  D3DXVec3Transform(&h, &inWorld, &vp);
  // With w at 0 the coordinates stay undivided.
  if (h.w != 0.f) {
    h.x /= h.w;
    h.y /= h.w;
    h.z /= h.w;
  }
  *out = kmPnt3<float>((h.x + 1.f) * 0.5f, 1.f - (h.y + 1.f) * 0.5f, h.z);
}
