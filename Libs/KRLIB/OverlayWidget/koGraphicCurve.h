// The data of a scrolling line chart: curves of integer samples of one
// length, a vertical display range that may follow the data, and a clock
// that shifts every curve one sample towards the oldest end at a fixed
// period.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class koCurveSamples {
 public:
  koCurveSamples() = default;
  ~koCurveSamples() { Free(); }
  koCurveSamples(const koCurveSamples&) = delete;
  koCurveSamples& operator=(const koCurveSamples&) = delete;
  koCurveSamples(koCurveSamples&& other) noexcept { *this = std::move(other); }
  koCurveSamples& operator=(koCurveSamples&& other) noexcept;

  bool IsVisible() const { return m_bVisible != 0; }
  u32 GetColour() const { return m_colour; }
  i32 GetSample(i32 i) const { return i >= 0 && i < m_count ? m_pSamples[i] : 0; }
  i32 GetCount() const { return m_count; }
  i32 GetMinimum() const { return m_minimum; }
  i32 GetMaximum() const { return m_maximum; }
  // Frees the old samples and makes n zeroed ones; minimum and maximum 0.
  void Resize(i32 n);
  void Free();

 private:
  friend class koGraphicCurve;
  i32* m_pSamples = nullptr;
  i32 m_count = 0;
  i32 m_minimum = 2147483647;
  i32 m_maximum = -2147483647 - 1;
  u8 m_bVisible = 0;
  u32 m_colour = 0;
};

class koGraphicCurve {
 public:
  // Sample arrays above this many samples are refused.
  static constexpr i32 kMaxSamples = 1 << 20;

  koGraphicCurve() = default;

  void AddCurves(i32 n);
  void SetSamplesPerCurve(i32 n);
  void SetMinScale(i32 v) { m_minScale = v; }
  void SetMaxScale(i32 v) { m_maxScale = v; }
  void SetAutoScale(bool on) { m_bAutoScale = on ? 1 : 0; }
  void SetUpdateTime(f32 t) { m_updateTime = t; }
  void SetRunning(bool on) { m_bRunning = on ? 1 : 0; }
  i32 GetMinScale() const { return m_minScale; }
  i32 GetMaxScale() const { return m_maxScale; }
  bool IsAutoScale() const { return m_bAutoScale != 0; }
  i32 GetSamplesPerCurve() const { return m_samplesPerCurve; }
  i32 GetCurveCount() const { return static_cast<i32>(m_curves.size()); }
  const koCurveSamples* GetCurve(i32 index) const;
  i32 GetOverallMinimum() const { return m_overallMin; }
  i32 GetOverallMaximum() const { return m_overallMax; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetUpdateTime() const { return m_updateTime; }

  void SetCurveVisible(i32 index, bool on);
  void SetCurveColour(i32 index, u32 r, u32 g, u32 b, u32 a);
  void SetLastSample(i32 index, i32 value);
  void Advance(f32 t);
  // Settings and curve layout of another chart; each curve gets its own
  // zeroed samples.
  void CopyFrom(const koGraphicCurve& other);

 private:
  bool ValidIndex(i32 index) const { return index >= 0 && index < GetCurveCount(); }

  u8 m_bRunning = 1;
  u8 m_bAutoScale = 0;
  i32 m_minScale = 0;
  i32 m_maxScale = 0;
  i32 m_overallMin = -1;
  i32 m_overallMax = -1;
  i32 m_samplesPerCurve = 0;
  f32 m_elapsed = 1000.f;
  f32 m_updateTime = 1000.f;
  std::vector<koCurveSamples> m_curves;
};
