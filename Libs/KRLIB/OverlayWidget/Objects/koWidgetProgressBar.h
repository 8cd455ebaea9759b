// A bar filled to a value between a minimum and a maximum: a part of the
// widget's image, or a rectangle whose colour follows the fill. Horizontal
// or vertical, optionally centred on zero.
#pragma once

#include <vector>

#include "OverlayWidget/koWidget.h"

class koWidgetProgressBar : public koWidget {
 public:
  struct ColourStop {
    f32 threshold;  // percent
    u32 colour;
  };

  koWidgetProgressBar();

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void Update() override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  void SetProgress(f32 value) { SendEvent(koMsgProgressValue, reinterpret_cast<koMsgValue>(&value)); }
  void SetValueAndRange(f32 value, f32 minimum, f32 maximum);
  void SetVertical(bool on) { SendEvent(koMsgProgressVertical, on ? 1 : 0); }
  void SetZeroCentred(bool on) { m_bZeroCentred = on ? 1 : 0; }

  f32 GetValue() const { return m_value; }
  f32 GetMinimum() const { return m_minimum; }
  f32 GetMaximum() const { return m_maximum; }
  bool IsVertical() const { return m_bVertical != 0; }
  bool IsZeroCentred() const { return m_bZeroCentred != 0; }
  // The fill in percent, and its colour; the last stop's colour above the
  // last threshold.
  f32 GetPercent() const;
  u32 GetFillColour() const;
  // The filled rectangle of a bar drawn without an image; false when the
  // range is empty.
  bool GetFillRect(koRect& rect) const;

 private:
  std::vector<ColourStop> m_stops;
  f32 m_value = 0.f;
  f32 m_minimum = 0.f;
  f32 m_maximum = 0.f;
  u8 m_bVertical = 0;
  u8 m_bZeroCentred = 0;
};
