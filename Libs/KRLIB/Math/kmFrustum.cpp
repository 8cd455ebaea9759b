/*
 * Tests spheres against a view volume, first by depth, then by four outward side normals. A
 * positive m_halfExtents[0] selects the orthographic test, whose planes pass through the points
 * from UpdateOrthoPoints; run that again after the eye, sides or extents change.
 */
#include "Math/kmFrustum.h"

bool kmFrustum::IsSphereVisible(const kmPnt3<float>& center, f32 radius) const {
  const kmPnt3<float> v = center - m_eye;
  const f32 depth = kmDot(v, m_direction);
  // With near 1 and radius 2, a centre at depth -0.5 still passes, the limit being -1.
  if (depth < m_near - radius || depth > m_far + radius) return false;
  if (m_halfExtents[0] <= 0.f) {
    for (const kmPnt3<float>& s : m_sides) {
      if (kmDot(v, s) > radius) return false;
    }
    return true;
  }
  const kmPnt3<float> fromA = center - m_sidePoints[0];
  const kmPnt3<float> fromB = center - m_sidePoints[1];
  for (u32 i = 0; i < 4; ++i) {
    const kmPnt3<float>& rel = (i % 2 == 0) ? fromA : fromB;  // s1 and s3 from A, s2 and s4 from B
    if (kmDot(rel, m_sides[i]) > radius) return false;
  }
  return true;
}

void kmFrustum::UpdateOrthoPoints() {
  const f32 e1 = m_halfExtents[0], e2 = m_halfExtents[1];
  m_sidePoints[0] = m_eye + m_sides[0] * e2 + m_sides[2] * e1;
  m_sidePoints[1] = m_eye + m_sides[1] * e2 + m_sides[3] * e1;
}
