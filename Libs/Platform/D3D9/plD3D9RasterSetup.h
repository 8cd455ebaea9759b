// Set-up of the rasteriser: the states of a draw decoded once for the span
// loops, and primitives on the screen made ready for them (edges in fixed
// point with the top-left rule, attribute planes).
#pragma once

#include <array>
#include <cstdint>

#include "D3D9/plD3D9RasterSample.h"
#include "D3D9/plD3D9RasterVertex.h"

namespace plD3D9RasterDetail {

// Decodes the states of a draw into pipe, and the coordinate set of each
// stage into stageSets. False when nothing can be drawn (no target storage
// or an empty clip).
bool MakePipe(const plD3D9RasterState& s, Pipe& p, std::array<int, kMaxTexStages>& stageSets,
              MipStepsCache* steps = nullptr);

inline int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// A vertex on the screen: position, then attributes with depth in kZ, 1/w in
// kQ and the texture coordinates multiplied by 1/w.
struct ScreenVertex {
  float x, y;
  float a[kAttrs];
};

class Setup {
 public:
  Setup(const plD3D9RasterState& s, const Pipe& pipe) : m_pipe(pipe) {
    const D3DVIEWPORT9& v = s.viewport;
    m_halfW = v.Width * 0.5f;
    m_halfH = v.Height * 0.5f;
    m_cx = v.X + m_halfW;
    m_cy = v.Y + m_halfH;
    m_minZ = v.MinZ;
    m_rangeZ = v.MaxZ - v.MinZ;
    const DWORD cull = s.states->render[D3DRS_CULLMODE];
    m_cull = cull == D3DCULL_CW ? 1 : cull == D3DCULL_CCW ? -1 : 0;
    m_lastPixel = s.states->render[D3DRS_LASTPIXEL] != 0;
  }

  // What ScreenXY maps clip space to the screen with.
  std::array<float, 4> ScreenMapping() const { return {m_cx, m_cy, m_halfW, m_halfH}; }

  // Where a clip-space position falls on the screen, as Project puts it.
  void ScreenXY(const float p[4], float& x, float& y) const {
    const float q = 1.f / p[3];
    x = m_cx + p[0] * q * m_halfW;
    y = m_cy - p[1] * q * m_halfH;
  }

  ScreenVertex Project(const ClipVertex& c) const {
    ScreenVertex s;
    ScreenXY(c.p, s.x, s.y);
    const float q = 1.f / c.p[3];
    std::copy(c.a, c.a + m_pipe.attrCount, s.a);
    s.a[kZ] = m_minZ + c.p[2] * q * m_rangeZ;
    s.a[kQ] = q;
    Perspective(s);
    return s;
  }

  ScreenVertex Pretransformed(const ClipVertex& c) const {
    ScreenVertex s;
    s.x = c.p[0];
    s.y = c.p[1];
    std::copy(c.a, c.a + m_pipe.attrCount, s.a);
    s.a[kZ] = c.p[2];
    s.a[kQ] = c.p[3];
    Perspective(s);
    return s;
  }

  // Sets up a triangle; false when it is culled, empty or outside the clip.
  // Flat shading takes the colours of flat (attributes of the vertex that
  // leads the triangle), else those of v0.
  bool Triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, Prim& prim,
                const float* flat = nullptr) const;

  // A corner at (x, y) snapped to 28.4 fixed point, as Triangle snaps it;
  // false where it lies too far out to snap (Triangle drops its
  // triangles).
  static bool SnapCorner(float x, float y, int32_t corner[2]);
  // Whether Triangle sets up a triangle of these snapped corners, before it
  // reads their attributes: false where it is culled, empty or outside the
  // clip.
  bool Covers(const int32_t c0[2], const int32_t c1[2], const int32_t c2[2]) const {
    Snapped t;
    return Snap(c0, c1, c2, t);
  }

  // Sets up a line (a point when both ends are the same vertex).
  bool Line(const ScreenVertex& a, const ScreenVertex& b, bool point, Prim& prim) const;

 private:
  // A triangle's corners in 28.4 fixed point, the second and third swapped
  // (swapped) so that they turn counter-clockwise, and its rows.
  struct Snapped {
    int64_t X[3], Y[3];
    bool swapped;
    int yMin, yMax;
  };
  // The triangle of snapped corners; false where it is culled, empty or
  // outside the clip.
  bool Snap(const int32_t c0[2], const int32_t c1[2], const int32_t c2[2], Snapped& t) const;

  void Perspective(ScreenVertex& s) const {
    for (int k = kTex0; k < m_pipe.attrCount; ++k) s.a[k] *= s.a[kQ];
  }

  const Pipe& m_pipe;
  float m_halfW, m_halfH, m_cx, m_cy, m_minZ, m_rangeZ;
  int m_cull;
  bool m_lastPixel;
};

}  // namespace plD3D9RasterDetail
