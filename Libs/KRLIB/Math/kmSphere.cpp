/*
 * Serializes, merges, transforms and tests spheres, working on the centre and radius alone. Merge
 * first settles the cases where one sphere already holds the other, then spans the two; Transform
 * measures the new radius from moved points.
 */
#include "Math/kmSphere.h"

#include "Core/krStreamIO.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"

namespace {

f32 Distance(const kmPnt3<float>& a, const kmPnt3<float>& b) { return (a - b).Length(); }

// p x M, translation included.
kmPnt3<float> TransformPoint(const kmPnt3<float>& p, const kmMatrix4& mat) {
  const D3DXMATRIX d = kmToDx(mat);
  const D3DXVECTOR3 v = kmToDx(p);
  D3DXVECTOR3 r;
  D3DXVec3TransformCoord(&r, &v, &d);
  return {r.x, r.y, r.z};
}

bool IsEmpty(const kmSphere& s) {
  return s.m_center.x == 0.f && s.m_center.y == 0.f && s.m_center.z == 0.f && s.m_radius == 0.f;
}

}  // namespace

bool kmSphere::Serialize(krStreamIO* stream) {
  // The fields go one at a time, since the virtual destructor gives the object hidden data that
  // must stay out of the stream.
  u32 version = 100;
  stream->Serialize(&version, 4, 1);
  stream->Serialize(&m_center, 12, 1);
  return stream->Serialize(&m_radius, 4, 1) == 1;
}

void kmSphere::Merge(const kmSphere& other) {
  const f32 d = Distance(m_center, other.m_center);
  if (d + other.m_radius <= m_radius) return;
  // An empty sphere takes the other whole, or the origin would be drawn into the result.
  if (IsEmpty(*this) || d + m_radius <= other.m_radius) {
    m_center = other.m_center;
    m_radius = other.m_radius;
    return;
  }
  const kmPnt3<float> toOther = other.m_center - m_center;
  const D3DXVECTOR3 v(toOther.x, toOther.y, toOther.z);
  D3DXVECTOR3 n;
  // Past both early returns the centres differ, so there is a direction to normalize.
  D3DXVec3Normalize(&n, &v);
  const kmPnt3<float> u(n.x, n.y, n.z);
  // Far ends on the line of centres: centres 0 and 10 with radii 2 and 3 give -2 and 13, so centre
  // 5.5 and radius 7.5.
  const kmPnt3<float> p1 = m_center - u * m_radius;
  const kmPnt3<float> p2 = other.m_center + u * other.m_radius;
  m_center = (p1 + p2) * 0.5f;
  m_radius = Distance(m_center, p1);
}

kmSphere kmSphere::Transform(const kmMatrix4& mat) const {
  const kmPnt3<float> c = TransformPoint(m_center, mat);
  const kmPnt3<float> offsets[3] = {{m_radius, 0.f, 0.f}, {0.f, m_radius, 0.f}, {0.f, 0.f, m_radius}};
  f32 radius = 0.f;
  // The longest moved offset wins: radius 2 under an axis scale of 1, 2, 3 becomes 6.
  for (const kmPnt3<float>& o : offsets) {
    const f32 d = Distance(TransformPoint(m_center + o, mat), c);
    if (d > radius) radius = d;
  }
  return kmSphere(c, radius);
}

bool kmSphere::Contains(const kmPnt3<float>& p) const { return Distance(m_center, p) <= m_radius; }
