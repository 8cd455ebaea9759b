// The engine's camera: turns its description into the view and projection
// matrices the engine takes, builds the culling frustum, gives the view and
// right directions, casts picking rays and projects points to the screen.
// The camera registry owns cameras by id.
#pragma once

#include "Core/krMemSTL.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Math/kmFrustum.h"

// A ray from a point along a unit direction.
struct kgRay {
  kmPnt3<float> m_origin;
  kmPnt3<float> m_direction;
};

class kgCamera : public kgCameraMdl {
 public:
  kgCamera() = default;
  ~kgCamera() override = default;

  // View: the right-handed look-at, then the roll about Z. Projection:
  // right-handed, orthographic (aspect x size by size) or perspective.
  void UpdateMatrices();
  // UpdateMatrices, then the engine takes the matrices.
  void Apply();
  kmPnt3<float> GetViewDirection() const;
  // normalise(up x view direction): left of the view for this right-handed
  // camera.
  kmPnt3<float> GetRightVector() const;
  // The culling volume: vertical angle fov, horizontal angle fov x aspect
  // (wider than the projection's); an orthographic volume twice the visible
  // half-extents.
  void BuildFrustum(kmFrustum& frustum) const;
  // The ray through a screen point of the viewport (x, y, width, height);
  // screen y grows downwards.
  void GetPickRay(const f32 screen[2], const f32 viewport[4], kgRay& ray) const;
  // Screen position of a point: x and y from 0 to 1 across the view (y
  // downwards), z the projected depth.
  void ProjectToScreen(const kmPnt3<float>& point, kmPnt3<float>& out);
};

class kgCameraRegistry {
 public:
  kgCameraRegistry() = default;
  virtual ~kgCameraRegistry();
  kgCameraRegistry(const kgCameraRegistry&) = delete;
  kgCameraRegistry& operator=(const kgCameraRegistry&) = delete;

 private:
  krHashMap<u32, kgCamera*> m_cameras;
};
