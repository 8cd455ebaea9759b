/*
 * Fits a shadow light around a camera's view volume. FitLight drives the rest: ComputeCorners
 * unprojects the eight corners, the far four are then shortened or walked to the ground by
 * RayToGround, and the light's position, size and range follow from the centres and spread of the
 * result. ShadowDirection is a separate static step that turns a sun direction into one suited to
 * the direction argument of FitLight. The corners stay in m_corners between calls, with the far
 * ones as FitLight changed them.
 */
#include "SectorController/secShadowFitter.h"

#include <algorithm>
#include <cmath>

#include "Graph3D/Light/lgtLight.h"
#include "Math/kmMatrix4.h"

namespace {

// Multiplies a row vector by the matrix, so the translation sits in elements 12 to 14. With divide
// set, the result is divided by w unless w is 0.
kmPnt3<f32> secShadowTransform(const kmMatrix4& m, f32 x, f32 y, f32 z, bool divide) {
  const f32 v[4] = {x, y, z, 1.f};
  f32 r[4];
  for (int c = 0; c < 4; ++c) r[c] = v[0] * m.m[c] + v[1] * m.m[4 + c] + v[2] * m.m[8 + c] + v[3] * m.m[12 + c];
  if (divide && r[3] != 0.f) {
    r[0] /= r[3];
    r[1] /= r[3];
    r[2] /= r[3];
  }
  return kmPnt3<f32>(r[0], r[1], r[2]);
}

f32 secShadowLength(const kmPnt3<f32>& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

kmPnt3<f32> secShadowNormalize(const kmPnt3<f32>& p) {
  const f32 len = secShadowLength(p);
  return len != 0.f ? kmPnt3<f32>(p.x / len, p.y / len, p.z / len) : p;
}

}  // namespace

void secShadowFitter::ComputeCorners(const kmMatrix4& view, const kmMatrix4& projection) {
  kmMatrix4 inverseProjection, inverseView;
  inverseProjection.SetInverse(projection);
  inverseView.SetInverse(view);
  static const f32 kXY[4][2] = {{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}};
  // Corners i and i + 4 share the same x and y, so they are the two ends of one view ray; FitLight
  // relies on that pairing.
  for (u32 i = 0; i < 8; ++i) {
    const f32 depth = i < 4 ? 0.f : 1.f;
    const kmPnt3<f32> p = secShadowTransform(inverseProjection, kXY[i & 3][0], kXY[i & 3][1], depth, true);
    m_corners[i] = secShadowTransform(inverseView, p.x, p.y, p.z, false);
  }
}

bool secShadowFitter::RayToGround(const kmPnt3<f32>& from, const kmPnt3<f32>& to, kmPnt3<f32>* out) const {
  const kmPnt3<f32> d = secShadowNormalize(kmPnt3<f32>(to.x - from.x, to.y - from.y, to.z - from.z));
  const kmPnt3<f32> step(d.x * kStep, d.y * kStep, d.z * kStep);
  const f32 maxX = (m_pGround ? m_pGround->GetExtentX() : 0.f) + kMargin;
  const f32 maxY = (m_pGround ? m_pGround->GetExtentY() : 0.f) + kMargin;
  kmPnt3<f32> p = from;
  // A ray without a horizontal part that climbs never meets the ground nor
  // leaves the area: the walk ends after a bounded number of steps.
  for (u32 n = 0; n < kMaxSteps; ++n) {
    // The point is tested before it moves, so a start already outside or under ground comes back
    // unchanged. Straight down from z 1200 over ground at 0, the walk visits 1200, 700, 200 and
    // stops at -300, so it can overshoot by up to one step.
    if (!(p.x < maxX && p.y < maxY && p.x > -kMargin && p.y > -kMargin)) break;
    f32 height = 0.f;
    if (m_pGround && m_pGround->QueryHeight(p.x, p.y, &height) && p.z < height) break;
    p = kmPnt3<f32>(p.x + step.x, p.y + step.y, p.z + step.z);
  }
  if (out) *out = p;
  return true;
}

kmPnt3<f32> secShadowFitter::ShadowDirection(const kmPnt3<f32>& sun) {
  kmPnt3<f32> h(sun.x, sun.y, 0.f);
  const f32 len = std::sqrt(h.x * h.x + h.y * h.y);
  if (len != 0.f) h = kmPnt3<f32>(h.x / len, h.y / len, 0.f);
  // The sun vector points downwards and is taken as unit length; the clamp keeps rounding from
  // pushing asin out of its domain. A sun at 30 degrees gives a light at 50.
  const f32 elevation = std::min(std::asin(std::clamp(-sun.z, -1.f, 1.f)), kMaxElevation);
  const f32 angle = elevation + kLightAboveSun;
  return kmPnt3<f32>(std::cos(angle) * h.x, std::cos(angle) * h.y, -std::sin(angle));
}

void secShadowFitter::FitLight(lgtLight& light, const kmMatrix4& view, const kmMatrix4& projection,
                               const kmPnt3<f32>& d, i32 groundMode) {
  ComputeCorners(view, projection);
  kmPnt3<f32> nearCentre(0.f, 0.f, 0.f), farCentre(0.f, 0.f, 0.f);
  for (u32 i = 0; i < 4; ++i) {
    const kmPnt3<f32>& n = m_corners[i];
    kmPnt3<f32>& f = m_corners[i + 4];
    if (groundMode == 0) {
      const kmPnt3<f32> dir = secShadowNormalize(kmPnt3<f32>(f.x - n.x, f.y - n.y, f.z - n.z));
      f = kmPnt3<f32>(n.x + dir.x * kLowViewDepth, n.y + dir.y * kLowViewDepth, n.z + dir.z * kLowViewDepth);
    } else {
      // Passing f as both target and output works because RayToGround reads the target before its
      // single write at the end.
      RayToGround(n, f, &f);
    }
    nearCentre = kmPnt3<f32>(nearCentre.x + n.x * 0.25f, nearCentre.y + n.y * 0.25f, nearCentre.z + n.z * 0.25f);
    farCentre = kmPnt3<f32>(farCentre.x + f.x * 0.25f, farCentre.y + f.y * 0.25f, farCentre.z + f.z * 0.25f);
  }
  f32 r = 0.f;
  for (u32 i = 4; i < 8; ++i) {
    const kmPnt3<f32>& f = m_corners[i];
    r = std::max(r, secShadowLength(kmPnt3<f32>(f.x - farCentre.x, f.y - farCentre.y, f.z - farCentre.z)));
  }
  const f32 dist =
      secShadowLength(kmPnt3<f32>(farCentre.x - nearCentre.x, farCentre.y - nearCentre.y, farCentre.z - nearCentre.z));
  const kmPnt3<f32> target = groundMode == 0
                                 ? kmPnt3<f32>((farCentre.x + nearCentre.x) * 0.5f, (farCentre.y + nearCentre.y) * 0.5f,
                                               (farCentre.z + nearCentre.z) * 0.5f)
                                 : farCentre;
  light.SetTargetPosition(target);
  // Steps back from the target against d, which must have unit length for the distance to be dist.
  light.SetPosition(kmPnt3<f32>(target.x - d.x * dist, target.y - d.y * dist, target.z - d.z * dist));
  light.SetCones(light.GetInnerCone(), r * 1.5f);
  // In the high view a dist of 500 gives 2000 and is raised to 2500, while 1000 gives 4000.
  light.SetRange(groundMode == 0 ? 150000.f : std::max(2500.f, dist * 4.f));
  light.SetSecondRange(kSecondRange);
  light.SetRoll(0.f);
  light.SetChanged(true);
}
