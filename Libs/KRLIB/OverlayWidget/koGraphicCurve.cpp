/*
 * Keeps the samples of a scrolling chart and the range they span. SetLastSample writes the newest
 * value at the end of a curve and refreshes that curve's minimum and maximum; Advance moves the
 * samples along when a period has passed and merges those ranges into the overall one. Changing
 * the number of curves or samples allocates the arrays again, zeroed.
 */
#include "OverlayWidget/koGraphicCurve.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

koCurveSamples& koCurveSamples::operator=(koCurveSamples&& other) noexcept {
  if (this == &other) return *this;
  Free();
  // The source gives up its array, so its destructor frees nothing.
  m_pSamples = std::exchange(other.m_pSamples, nullptr);
  m_count = std::exchange(other.m_count, 0);
  m_minimum = other.m_minimum;
  m_maximum = other.m_maximum;
  m_bVisible = other.m_bVisible;
  m_colour = other.m_colour;
  return *this;
}

void koCurveSamples::Free() {
  if (m_pSamples) KR_DELETE_ARRAY(m_pSamples);
  m_pSamples = nullptr;
  m_count = 0;
}

void koCurveSamples::Resize(i32 n) {
  Free();
  m_minimum = m_maximum = 0;
  if (n <= 0) return;
  m_pSamples = KR_NEW_ARRAY(krMEMCAT_OVERLAY, i32, static_cast<u32>(n));
  if (!m_pSamples) return;
  std::memset(m_pSamples, 0, static_cast<size_t>(n) * sizeof(i32));
  // Set only after the allocation succeeded, so a positive count implies a valid array.
  m_count = n;
}

const koCurveSamples* koGraphicCurve::GetCurve(i32 index) const {
  return ValidIndex(index) ? &m_curves[static_cast<size_t>(index)] : nullptr;
}

void koGraphicCurve::AddCurves(i32 n) {
  if (n < 0 || n > kMaxSamples) {
    KR_LOG(krLOG_WARNING, "koGraphicCurve: %d curves refused", n);
    return;
  }
  for (i32 i = 0; i < n; ++i) m_curves.emplace_back();
  if (!m_curves.empty() && m_samplesPerCurve > 0)
    for (koCurveSamples& curve : m_curves) curve.Resize(m_samplesPerCurve);
}

void koGraphicCurve::SetSamplesPerCurve(i32 n) {
  if (n > kMaxSamples) {
    KR_LOG(krLOG_WARNING, "koGraphicCurve: %d samples per curve refused", n);
    return;
  }
  m_samplesPerCurve = n;
  if (!m_curves.empty() && n > 0)
    for (koCurveSamples& curve : m_curves) curve.Resize(n);
}

void koGraphicCurve::SetCurveVisible(i32 index, bool on) {
  if (ValidIndex(index)) m_curves[static_cast<size_t>(index)].m_bVisible = on ? 1 : 0;
}

void koGraphicCurve::SetCurveColour(i32 index, u32 r, u32 g, u32 b, u32 a) {
  if (ValidIndex(index))
    m_curves[static_cast<size_t>(index)].m_colour = ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

void koGraphicCurve::SetLastSample(i32 index, i32 value) {
  if (!ValidIndex(index)) return;
  koCurveSamples& c = m_curves[static_cast<size_t>(index)];
  if (c.m_count <= 0 || !c.m_pSamples) {
    // An inverted range is neutral when Advance merges the curves.
    c.m_minimum = std::numeric_limits<i32>::max();
    c.m_maximum = std::numeric_limits<i32>::min();
    return;
  }
  c.m_pSamples[c.m_count - 1] = value;
  const auto [lo, hi] = std::minmax_element(c.m_pSamples, c.m_pSamples + c.m_count);
  c.m_minimum = *lo;
  c.m_maximum = *hi;
}

void koGraphicCurve::Advance(f32 t) {
  if (!m_bRunning) return;
  m_elapsed += t;
  if (m_elapsed < m_updateTime) return;
  // Only one step per call; the remainder carries over. 900 plus 250 with a period of 1000 shifts
  // once and leaves 150.
  m_elapsed -= m_updateTime;
  for (koCurveSamples& c : m_curves)
    if (c.m_count > 1) std::memmove(c.m_pSamples, c.m_pSamples + 1, static_cast<size_t>(c.m_count - 1) * sizeof(i32));
  if (!m_curves.empty()) {
    i32 lo = std::numeric_limits<i32>::max(), hi = std::numeric_limits<i32>::min();
    for (const koCurveSamples& c : m_curves) {
      lo = std::min(lo, c.m_minimum);
      hi = std::max(hi, c.m_maximum);
    }
    m_overallMin = lo;
    m_overallMax = hi;
  }
  // The sum in 64 bits: a maximum of 2^31 - 1 has no successor.
  if (m_overallMin == m_overallMax)
    m_overallMax = static_cast<i32>(std::min<i64>(static_cast<i64>(m_overallMin) + 1, std::numeric_limits<i32>::max()));
  if (m_bAutoScale) {
    m_minScale = m_overallMin;
    m_maxScale = m_overallMax;
  }
}

void koGraphicCurve::CopyFrom(const koGraphicCurve& other) {
  if (this == &other) return;
  m_bRunning = other.m_bRunning;
  m_bAutoScale = other.m_bAutoScale;
  m_minScale = other.m_minScale;
  m_maxScale = other.m_maxScale;
  m_overallMin = other.m_overallMin;
  m_overallMax = other.m_overallMax;
  m_samplesPerCurve = other.m_samplesPerCurve;
  m_elapsed = other.m_elapsed;
  m_updateTime = other.m_updateTime;
  m_curves.clear();
  for (const koCurveSamples& source : other.m_curves) {
    koCurveSamples& c = m_curves.emplace_back();
    // Resize comes from the source's count; samples are not copied.
    c.Resize(source.m_count);
    c.m_bVisible = source.m_bVisible;
    c.m_colour = source.m_colour;
  }
}
