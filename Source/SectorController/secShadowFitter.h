// Places the sector's shadow light so that its orthographic view covers
// what a camera sees: the camera's view volume, its far corners followed
// down to the ground (high view) or cut at a fixed depth (low view).
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class kgCameraMdl;
class lgtLight;
class kmMatrix4;

// The terrain height at (x, y) and the terrain's extents, for the rays
// followed to the ground.
class secShadowGround {
 public:
  virtual ~secShadowGround() = default;
  virtual bool QueryHeight(f32 x, f32 y, f32* height) const = 0;
  virtual f32 GetExtentX() const = 0;
  virtual f32 GetExtentY() const = 0;
};

class secShadowFitter {
 public:
  static constexpr f32 kStep = 500.f;
  static constexpr f32 kMargin = 20000.f;
  static constexpr f32 kLowViewDepth = 10000.f;
  static constexpr f32 kSecondRange = 100.f;
  // A ray that climbs away from the ground stops after this many steps.
  static constexpr u32 kMaxSteps = 100000;
  static constexpr f32 kMaxElevation = 1.3962634f;   // 80 degrees
  static constexpr f32 kLightAboveSun = 0.3490658f;  // 20 degrees

  explicit secShadowFitter(const secShadowGround* ground) : m_pGround(ground) {}
  virtual ~secShadowFitter() = default;

  // The eight corners of the view volume, in world space: four near
  // (depth 0) then four far (depth 1), from the view and projection.
  void ComputeCorners(const kmMatrix4& view, const kmMatrix4& projection);
  // The first point of the ray from `from` towards `to`, in steps of 500,
  // that lies under the ground or outside the terrain's extent plus 20000.
  bool RayToGround(const kmPnt3<f32>& from, const kmPnt3<f32>& to, kmPnt3<f32>* out) const;
  // Target, position, orthographic size (the outer cone) and range of the
  // light; groundMode 1 follows the rays down, 0 cuts them at 10000.
  void FitLight(lgtLight& light, const kmMatrix4& view, const kmMatrix4& projection, const kmPnt3<f32>& direction,
                i32 groundMode);

  // The shadow light's direction for a sun direction: 20 degrees above the
  // sun, whose elevation is first limited to 80 degrees.
  static kmPnt3<f32> ShadowDirection(const kmPnt3<f32>& sunDirection);

  const kmPnt3<f32>& GetCorner(u32 i) const { return m_corners[i & 7]; }

 private:
  const secShadowGround* m_pGround;
  kmPnt3<f32> m_corners[8];
};
