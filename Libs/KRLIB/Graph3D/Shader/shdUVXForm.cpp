/*
 * Builds the matrix for a texture-coordinate transform by chaining small 2-D affine steps, and
 * stores the transform's raw fields in a stream. Row vectors are used, so the steps apply from
 * left to right in the order they are chained.
 */
#include "Graph3D/Shader/shdUVXForm.h"

#include <cmath>

#include "Core/krStreamIO.h"

namespace {

// Affine 2-D transforms for row vectors: [x y 1] x [[a b] [c d] [tx ty]].
struct Affine {
  f32 a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;
};

// p x first x second.
Affine Then(const Affine& f, const Affine& s) {
  Affine r;
  r.a = f.a * s.a + f.b * s.c;
  r.b = f.a * s.b + f.b * s.d;
  r.c = f.c * s.a + f.d * s.c;
  r.d = f.c * s.b + f.d * s.d;
  r.tx = f.tx * s.a + f.ty * s.c + s.tx;
  r.ty = f.tx * s.b + f.ty * s.d + s.ty;
  return r;
}

Affine Translation(f32 x, f32 y) {
  Affine t;
  t.tx = x;
  t.ty = y;
  return t;
}

}  // namespace

bool shdUVXForm::IsIdentity() const {
  return m_uOffset == 0.f && m_vOffset == 0.f && m_uScale == 1.f && m_vScale == 1.f && m_rotation == 0.f;
}

// The scales come last and therefore also multiply the offsets. With a u offset of 0.25, a u scale
// of 2 and no rotation, the u translation is (-0.5 + 0.5 + 0.25) * 2 = 0.5, and u = 0.5 maps to
// 1.5.
void shdUVXForm::BuildMatrix(kmMatrix4* out) const {
  Affine rotation;
  const f32 angle = -m_rotation;
  rotation.a = std::cos(angle);
  rotation.b = std::sin(angle);
  rotation.c = -std::sin(angle);
  rotation.d = std::cos(angle);
  Affine scale;
  scale.a = m_uScale;
  scale.d = m_vScale;
  Affine m = Then(Translation(-0.5f, -0.5f), rotation);
  m = Then(m, Translation(0.5f, 0.5f));
  m = Then(m, Translation(m_uOffset, m_vOffset));
  m = Then(m, scale);
  out->SetIdentity();
  (*out)[0] = m.a;
  (*out)[1] = m.b;
  (*out)[4] = m.c;
  (*out)[5] = m.d;
  (*out)[8] = m.tx;
  (*out)[9] = m.ty;
}

bool shdUVXForm::Serialize(krStreamIO* stream) {
  u32 version = 100;
  stream->Serialize(&version, 4, 1);
  stream->Serialize(&m_value, 4, 1);
  stream->Serialize(&m_uOffset, 4, 1);
  stream->Serialize(&m_vOffset, 4, 1);
  stream->Serialize(&m_uScale, 4, 1);
  stream->Serialize(&m_vScale, 4, 1);
  stream->Serialize(&m_rotation, 4, 1);
  return true;
}
