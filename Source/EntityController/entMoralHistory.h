// A house's morale month by month: twelve values, the current index and the
// calendar month of the current entry. A month keeps its last value.
#pragma once

#include "Core/krTypes.h"

class krStreamIO;

class entMoralHistory {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr i32 kMonths = 12;
  static constexpr i32 kNoMonth = -1;
  static constexpr i32 kMaxValue = 100;

  // Moves on to a new entry when the month differs from the stamp.
  void Push(i32 value, i32 month);
  // The integer mean of the n entries before the current one; 0 without any.
  i32 Average(i32 n) const;
  // The twelve values oldest first; answers (index + 12) / 12.
  i32 Fill(f32 out[kMonths]) const;
  i32 GetIndex() const { return m_index; }
  i32 GetValue(i32 i) const { return i >= 0 && i < kMonths ? m_values[i] : 0; }
  // The older form of the house record: a count, then the values, of which
  // the first twelve are kept; values outside 0..100 read as 0.
  bool ReadOldForm(krStreamIO* stream);
  bool Serialize(krStreamIO* stream);

 private:
  i32 m_values[kMonths] = {};
  i32 m_index = 0;
  i32 m_month = kNoMonth;
};
