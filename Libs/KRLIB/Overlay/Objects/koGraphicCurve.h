// The data of a scrolling line chart: curves of integer samples of equal
// length that shift one place towards the oldest at a fixed period.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class koCurveSamples {
 public:
  koCurveSamples() = default;
  ~koCurveSamples();
  koCurveSamples(const koCurveSamples& other);
  koCurveSamples& operator=(const koCurveSamples& other);

  bool IsVisible() const { return m_bVisible != 0; }
  u32 GetColour() const { return m_colour; }
  i32 GetSample(i32 i) const { return m_pSamples[i]; }
  i32 GetCount() const { return m_count; }
  i32 GetMinimum() const { return m_minimum; }
  i32 GetMaximum() const { return m_maximum; }

  // A fresh zeroed array of n samples; minimum and maximum 0.
  void Resize(i32 n);
  void Free();

 private:
  friend class koGraphicCurve;

  i32* m_pSamples = nullptr;  // oldest first
  i32 m_count = 0;
  i32 m_minimum = 2147483647;
  i32 m_maximum = -2147483647 - 1;
  u8 m_bVisible = 0;
  u32 m_colour = 0;  // bytes blue, green, red, alpha
};

class koGraphicCurve {
 public:
  koGraphicCurve() = default;
  ~koGraphicCurve();
  koGraphicCurve(const koGraphicCurve&) = delete;
  koGraphicCurve& operator=(const koGraphicCurve&) = delete;

  void AddCurves(i32 n);
  void SetSamplesPerCurve(i32 n);
  void SetMinScale(i32 value) { m_minScale = value; }
  void SetMaxScale(i32 value) { m_maxScale = value; }
  // With auto scale the display range follows the overall minimum and
  // maximum at each shift.
  void SetAutoScale(bool on) { m_bAutoScale = on ? 1 : 0; }
  void SetUpdateTime(f32 time) { m_updateTime = time; }
  i32 GetMinScale() const { return m_minScale; }
  i32 GetMaxScale() const { return m_maxScale; }
  bool IsAutoScale() const { return m_bAutoScale != 0; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetUpdateTime() const { return m_updateTime; }
  void SetCurveColour(i32 index, u32 r, u32 g, u32 b, u32 a);
  // Settings and curves of another chart; each curve gets its own zeroed
  // samples of the source's count, with its visible flag and colour.
  void CopySettingsFrom(const koGraphicCurve& other);
  i32 GetSamplesPerCurve() const { return m_samplesPerCurve; }
  i32 GetCurveCount() const { return static_cast<i32>(m_curves.size()); }
  const koCurveSamples& GetCurve(i32 index) const { return m_curves[index]; }

  // Indices below the curve count: the caller makes sure of it.
  void SetCurveVisible(i32 index, bool visible);
  // Stores the newest sample and recomputes the curve's minimum and maximum.
  void SetLastSample(i32 index, i32 value);
  // Gathers time; at each period, shifts every curve one sample.
  void Advance(f32 elapsed);

  i32 GetOverallMinimum() const { return m_overallMinimum; }
  i32 GetOverallMaximum() const { return m_overallMaximum; }

 private:
  u8 m_bRunning = 1;
  u8 m_bAutoScale = 0;
  i32 m_minScale = 0;
  i32 m_maxScale = 0;
  i32 m_overallMinimum = -1;
  i32 m_overallMaximum = -1;
  i32 m_samplesPerCurve = 0;
  f32 m_elapsed = 1000.f;
  f32 m_updateTime = 1000.f;
  krVector<koCurveSamples, krMEMCAT_OVERLAY> m_curves;
};
