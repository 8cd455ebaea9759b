// Three-dimensional gradient noise (the classic lattice noise: a permutation
// and a unit gradient per lattice hash, blended with a cubic curve). A wind
// keeps its own tables, drawn with the run-time rand() when it is made, so
// that making another wind leaves its pattern alone.
#pragma once

#include "Core/krTypes.h"

class sysNoise3 {
 public:
  static constexpr u32 kSize = 512;
  static constexpr u32 kMask = kSize - 1;
  static constexpr u32 kTableLength = kSize + kSize + 2;
  // Lattice coordinates are taken from c + kOffset.
  static constexpr f32 kOffset = 10000.f;

  // Tables drawn at once (see Build).
  sysNoise3() { Build(); }

  // Gradients: three values ((rand() mod 1024) - 512) / 512, drawn again
  // while the squared length exceeds 1 or is 0, then normalised; P[i] = i,
  // shuffled from the top by rand() mod 512; both extended by repetition.
  void Build();

  // Noise at the point, roughly in [-1, 1]. A coordinate that is no number
  // or too large for the lattice counts as 0.
  f32 operator()(f32 x, f32 y, f32 z) const;

  const i32* GetPermutation() const { return m_p; }
  const f32 (*GetGradients() const)[3] { return m_g; }

 private:
  i32 m_p[kTableLength];
  f32 m_g[kTableLength][3];
};
