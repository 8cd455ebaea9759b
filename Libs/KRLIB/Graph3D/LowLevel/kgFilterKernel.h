// A filter kernel: taps (column offset, row offset, weight) in insertion
// order.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class kgFilterKernel {
 public:
  struct Tap {
    i32 m_column;
    i32 m_row;
    f32 m_weight;
  };

  void AddTap(i32 column, i32 row, f32 weight) { m_taps.push_back({column, row, weight}); }
  // Divides every weight by the sum of the absolute weights.
  void Normalise();
  void Transpose();
  const std::vector<Tap>& GetTaps() const { return m_taps; }

 private:
  std::vector<Tap> m_taps;
};
