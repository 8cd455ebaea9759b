#include "Math/kmFrustum.h"

namespace {

kmPnt3<float> Sub(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

kmPnt3<float> Add(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

f32 Dot(const kmPnt3<float>& a, const kmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool kmFrustum::IsSphereVisible(const kmPnt3<float>& center, f32 radius) const {
  const kmPnt3<float> v = Sub(center, m_eye);
  const f32 depth = Dot(v, m_direction);
  if (depth < m_near - radius || depth > m_far + radius) return false;
  if (m_halfExtents[0] <= 0.f) {
    for (const kmPnt3<float>& s : m_sides) {
      if (Dot(v, s) > radius) return false;
    }
    return true;
  }
  const kmPnt3<float> fromA = Sub(center, m_sidePoints[0]);
  const kmPnt3<float> fromB = Sub(center, m_sidePoints[1]);
  for (u32 i = 0; i < 4; ++i) {
    const kmPnt3<float>& rel = (i % 2 == 0) ? fromA : fromB;  // s1 and s3 from A, s2 and s4 from B
    if (Dot(rel, m_sides[i]) > radius) return false;
  }
  return true;
}

void kmFrustum::UpdateOrthoPoints() {
  const f32 e1 = m_halfExtents[0], e2 = m_halfExtents[1];
  m_sidePoints[0] = Add(Add(m_eye, m_sides[0] * e2), m_sides[2] * e1);
  m_sidePoints[1] = Add(Add(m_eye, m_sides[1] * e2), m_sides[3] * e1);
}
