/*
 * Moves a quaternion through a stream as raw bytes and interpolates two of them with D3DX.
 */
#include "Math/kmQuaternion.h"

#include "Core/krStreamIO.h"
#include "D3DMath/plD3DX9Math.h"

bool kmQuaternion::Serialize(krStreamIO* stream) { return stream->Serialize(this, sizeof(*this), 1) == 1; }

void kmQuaternion::Slerp(const kmQuaternion& q1, const kmQuaternion& q2, f32 t) {
  const D3DXQUATERNION a(q1.x, q1.y, q1.z, q1.w);
  D3DXQUATERNION b(q2.x, q2.y, q2.z, q2.w);
  const f32 sx = a.x + b.x, sy = a.y + b.y, sz = a.z + b.z, sw = a.w + b.w;
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
  // The sum is shorter than the difference when the dot product is negative; b is then negated,
  // which keeps its rotation.
  if (sx * sx + sy * sy + sz * sz + sw * sw < dx * dx + dy * dy + dz * dz + dw * dw) {
    b = D3DXQUATERNION(-b.x, -b.y, -b.z, -b.w);
  }
  D3DXQUATERNION r;
  D3DXQuaternionSlerp(&r, &a, &b, t);
  Set(r.x, r.y, r.z, r.w);
}
