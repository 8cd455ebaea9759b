/*
 * Computes smooth gradient noise from tables that Build fills with random values. A lookup splits
 * each coordinate into a lattice cell and a fraction, hashes the cell's eight corners through the
 * permutation, and blends the corner gradients' contributions along x, then y, then z. Build must
 * run before the first lookup, which the constructor sees to.
 */
#include "Graph3D/Particle/sysNoise3.h"

#include <cmath>
#include <utility>

#include "Win32/plCrt.h"

namespace {

// Beyond this the integer part of a lattice coordinate no longer fits.
constexpr f32 kLatticeLimit = 1.0e9f;

// Runs from 0 to 1 with zero slope at both ends, so neighbouring cells join without a crease.
f32 Curve(f32 t) { return t * t * (3.f - 2.f * t); }
f32 Lerp(f32 t, f32 a, f32 b) { return a + t * (b - a); }

struct Axis {
  i32 b0, b1;
  f32 r0, r1;
};

// The offset makes truncation act as floor for c down to -10000. For c = 2.25, t is 10002.25, so
// b0 = 10002 & 511 = 274, b1 = 275, r0 = 0.25 and r1 = -0.75.
Axis Setup(f32 c) {
  f32 t = c + sysNoise3::kOffset;
  if (!(std::fabs(t) < kLatticeLimit)) t = sysNoise3::kOffset;
  const i32 whole = static_cast<i32>(t);
  Axis a;
  a.b0 = whole & static_cast<i32>(sysNoise3::kMask);
  a.b1 = (a.b0 + 1) & static_cast<i32>(sysNoise3::kMask);
  a.r0 = t - static_cast<f32>(whole);
  a.r1 = a.r0 - 1.f;
  return a;
}

}  // namespace

void sysNoise3::Build() {
  for (u32 i = 0; i < kSize; ++i) {
    m_p[i] = static_cast<i32>(i);
    f32 v[3];
    f32 lengthSquared;
    do {
      for (f32& c : v) c = static_cast<f32>((plCrt::Rand() % 1024) - 512) / 512.f;
      lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    } while (lengthSquared > 1.f || lengthSquared == 0.f);
    const f32 length = std::sqrt(lengthSquared);
    for (int k = 0; k < 3; ++k) m_g[i][k] = v[k] / length;
  }
  for (u32 i = kSize - 1; i > 0; --i) std::swap(m_p[i], m_p[plCrt::Rand() % kSize]);
  // A hash and a lattice index are each at most 511, so their sum reaches 1022 and needs no
  // further masking. The last two entries copy ones this loop has already written, so it must run
  // upwards.
  for (u32 i = 0; i < kSize + 2; ++i) {
    m_p[kSize + i] = m_p[i];
    for (int k = 0; k < 3; ++k) m_g[kSize + i][k] = m_g[i][k];
  }
}

f32 sysNoise3::operator()(f32 x, f32 y, f32 z) const {
  const Axis ax = Setup(x), ay = Setup(y), az = Setup(z);
  const i32 i = m_p[ax.b0];
  const i32 j = m_p[ax.b1];
  const i32 b00 = m_p[i + ay.b0];
  const i32 b10 = m_p[j + ay.b0];
  const i32 b01 = m_p[i + ay.b1];
  const i32 b11 = m_p[j + ay.b1];
  const f32 sx = Curve(ax.r0), sy = Curve(ay.r0), sz = Curve(az.r0);
  auto at = [this](i32 index, f32 rx, f32 ry, f32 rz) {
    const f32* g = m_g[index];
    return rx * g[0] + ry * g[1] + rz * g[2];
  };

  // The face at the lower z comes first, its four corners blended into c; the upper face gives d.
  // At a lattice point all fractions are 0, so the noise there is 0.
  f32 u = at(b00 + az.b0, ax.r0, ay.r0, az.r0);
  f32 v = at(b10 + az.b0, ax.r1, ay.r0, az.r0);
  const f32 a0 = Lerp(sx, u, v);
  u = at(b01 + az.b0, ax.r0, ay.r1, az.r0);
  v = at(b11 + az.b0, ax.r1, ay.r1, az.r0);
  const f32 b0 = Lerp(sx, u, v);
  const f32 c = Lerp(sy, a0, b0);

  u = at(b00 + az.b1, ax.r0, ay.r0, az.r1);
  v = at(b10 + az.b1, ax.r1, ay.r0, az.r1);
  const f32 a1 = Lerp(sx, u, v);
  u = at(b01 + az.b1, ax.r0, ay.r1, az.r1);
  v = at(b11 + az.b1, ax.r1, ay.r1, az.r1);
  const f32 b1 = Lerp(sx, u, v);
  const f32 d = Lerp(sy, a1, b1);

  return Lerp(sz, c, d);
}
