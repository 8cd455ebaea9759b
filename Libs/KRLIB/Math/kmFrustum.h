// The view volume used for culling: filled by the camera, tested here. The
// side-plane normals point out of the volume. A first half-extent of 0 or
// less marks a perspective volume; an orthographic one also keeps two
// side-plane points.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class kmFrustum {
 public:
  kmPnt3<float> m_eye;
  kmPnt3<float> m_direction;  // unit length
  f32 m_near = 0.f;
  f32 m_far = 0.f;
  kmPnt3<float> m_sides[4];  // s1 to s4
  f32 m_halfExtents[2] = {0.f, 0.f};
  kmPnt3<float> m_sidePoints[2];  // A on s1 and s3, B on s2 and s4

  // True unless the sphere lies wholly outside; touching counts as visible.
  bool IsSphereVisible(const kmPnt3<float>& center, f32 radius) const;
  void UpdateOrthoPoints();
};
