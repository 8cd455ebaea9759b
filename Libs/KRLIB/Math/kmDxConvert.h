// The math library's types as the D3DX math takes them: a kmMatrix4 has the
// layout of a D3DXMATRIX (row vectors, translation in row 3), a kmPnt3 that
// of a D3DXVECTOR3. For the library's own sources.
#pragma once

#include <cstring>

#include "D3DMath/plD3DX9Math.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

inline D3DXMATRIX kmToDx(const kmMatrix4& mat) {
  D3DXMATRIX r;
  std::memcpy(&r.m[0][0], mat.m, sizeof(mat.m));
  return r;
}

inline void kmFromDx(kmMatrix4* mat, const D3DXMATRIX& d) { std::memcpy(mat->m, &d.m[0][0], sizeof(mat->m)); }

inline D3DXVECTOR3 kmToDx(const kmPnt3<float>& p) { return D3DXVECTOR3(p.x, p.y, p.z); }
