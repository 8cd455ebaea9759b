/*
 * Derives view and projection matrices, frustum sides and picking rays from the position, target,
 * up vector and lens values. UpdateMatrices refreshes the stored matrices, and Apply and
 * ProjectToScreen call it first so that they don't work with stale ones. The const methods read
 * the description directly and don't depend on that refresh. The local helpers wrap the D3DX
 * vector functions for the engine's own point type.
 */
#include "Graph3D/LowLevel/kgCamera.h"

#include <cmath>

#include "D3DMath/plD3DX9Math.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmMath.h"

namespace {

D3DXVECTOR3 Dx(const kmPnt3<float>& p) { return D3DXVECTOR3(p.x, p.y, p.z); }
kmPnt3<float> Km(const D3DXVECTOR3& v) { return kmPnt3<float>(v.x, v.y, v.z); }

kmPnt3<float> Neg(const kmPnt3<float>& a) { return {-a.x, -a.y, -a.z}; }

kmPnt3<float> Cross(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  D3DXVECTOR3 out;
  const D3DXVECTOR3 da = Dx(a), db = Dx(b);
  D3DXVec3Cross(&out, &da, &db);
  return Km(out);
}

kmPnt3<float> Normalize(const kmPnt3<float>& a) {
  D3DXVECTOR3 out;
  const D3DXVECTOR3 da = Dx(a);
  D3DXVec3Normalize(&out, &da);
  return Km(out);
}

// The vector rotated about an axis, row-vector convention.
kmPnt3<float> Rotate(const kmPnt3<float>& v, const kmPnt3<float>& axis, f32 angle) {
  kmMatrix4 rotation;
  rotation.SetRotationAxis(axis, angle);
  D3DXVECTOR3 out;
  const D3DXVECTOR3 dv = Dx(v);
  D3DXVec3TransformNormal(&out, &dv, reinterpret_cast<const D3DXMATRIX*>(rotation.m));
  return Km(out);
}

}  // namespace

void kgCamera::UpdateMatrices() {
  kmMatrix4 lookAt;
  lookAt.SetLookAt(m_position, m_target, m_up);
  m_view.SetRotationZ(-m_roll);
  m_view.PreMultiply(lookAt);
  if (m_bOrthographic) {
    D3DXMatrixOrthoRH(reinterpret_cast<D3DXMATRIX*>(m_projection.m), m_aspect * m_orthoSize, m_orthoSize, m_near,
                      m_far);
  } else {
    m_projection.SetPerspective(m_fov, m_aspect, m_near, m_far);
  }
}

void kgCamera::Apply() {
  UpdateMatrices();
  // Without an engine the camera's own matrices are still refreshed.
  if (g_pEngine) g_pEngine->SetCamera(*this);
}

kmPnt3<float> kgCamera::GetViewDirection() const { return Normalize(m_target - m_position); }

kmPnt3<float> kgCamera::GetRightVector() const { return Normalize(Cross(m_up, GetViewDirection())); }

void kgCamera::BuildFrustum(kmFrustum& frustum) const {
  frustum.m_eye = m_position;
  frustum.m_direction = GetViewDirection();
  frustum.m_near = m_near;
  frustum.m_far = m_far;
  const kmPnt3<float> right = Normalize(Cross(m_up, frustum.m_direction));
  // Both inputs are unit length and at right angles, so this up needs no normalising; it also
  // corrects an m_up that leans towards the view direction.
  const kmPnt3<float> up = Cross(frustum.m_direction, right);
  if (m_bOrthographic) {
    frustum.m_sides[0] = up;
    frustum.m_sides[1] = Neg(up);
    frustum.m_sides[2] = right;
    frustum.m_sides[3] = Neg(right);
    frustum.m_halfExtents[0] = m_aspect * m_orthoSize;
    frustum.m_halfExtents[1] = m_orthoSize;
    frustum.UpdateOrthoPoints();
    return;
  }
  // Each side direction turns by half its opening angle to follow the slanted edge of the view.
  // With fov 1.0 and aspect 1.5 the vertical pair turns by 0.5 radians and the horizontal pair by
  // 0.75.
  frustum.m_sides[0] = Rotate(up, right, -m_fov / 2.f);
  frustum.m_sides[1] = Rotate(Neg(up), right, m_fov / 2.f);
  frustum.m_sides[2] = Rotate(right, up, m_fov * m_aspect / 2.f);
  frustum.m_sides[3] = Rotate(Neg(right), up, -m_fov * m_aspect / 2.f);
  frustum.m_halfExtents[0] = 0.f;
  frustum.m_halfExtents[1] = 0.f;
}

void kgCamera::GetPickRay(const f32 screen[2], const f32 viewport[4], kgRay& ray) const {
  const f32 t = std::tan(m_fov / m_aspect / 2.f);
  // Maps the pixel to -1..1 before scaling: x 600 in a viewport 800 wide starting at 0 gives 0.5.
  // The viewport's width and height must not be zero.
  const f32 sx = ((screen[0] - viewport[0]) * 2.f / viewport[2] - 1.f) * m_aspect * t;
  const f32 sy = ((screen[1] - viewport[1]) * 2.f / viewport[3] - 1.f) * t;
  const kmPnt3<float> direction = GetViewDirection();
  const kmPnt3<float> right = Normalize(Cross(m_up, direction));
  const kmPnt3<float> up = Cross(direction, right);
  ray.m_origin = m_position;
  // The vector called right points to the left of the view and screen y grows downwards, so both
  // offsets are subtracted.
  ray.m_direction = Normalize(direction - right * sx - up * sy);
}

void kgCamera::ProjectToScreen(const kmPnt3<float>& point, kmPnt3<float>& out) {
  UpdateMatrices();
  kmProjectToScreen(m_view, m_projection, point, &out);
}

kgCameraRegistry::~kgCameraRegistry() {
  // The registry owns its cameras, so pointers obtained from it end with it.
  for (auto& entry : m_cameras) KR_DELETE(entry.second);
  m_cameras.clear();
}
