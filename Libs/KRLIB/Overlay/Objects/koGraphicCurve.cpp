/*
 * Holds the samples of a scrolling chart and works out the value range to draw them in. The newest
 * value goes into the last slot of a curve through SetLastSample, while Advance gathers time and
 * moves the samples one slot down once a period has passed. Advance does not rescan the samples:
 * it combines the minimum and maximum that SetLastSample or Resize left in the curves.
 */
#include "Overlay/Objects/koGraphicCurve.h"

#include <algorithm>
#include <cstring>

#include "Core/krMem.h"

koCurveSamples::~koCurveSamples() { Free(); }

// The member initialisers run first, so the Free inside the assignment finds a null pointer and
// not an undefined one.
koCurveSamples::koCurveSamples(const koCurveSamples& other) { *this = other; }

koCurveSamples& koCurveSamples::operator=(const koCurveSamples& other) {
  if (this == &other) return *this;
  Free();
  if (other.m_pSamples && other.m_count > 0) {
    m_pSamples = KR_NEW_ARRAY(krMEMCAT_OVERLAY, i32, static_cast<u32>(other.m_count));
    if (m_pSamples) std::memcpy(m_pSamples, other.m_pSamples, sizeof(i32) * other.m_count);
  }
  // The count follows the array, so a curve without an array has a count of 0 and the loops over
  // its samples do nothing.
  m_count = m_pSamples ? other.m_count : 0;
  m_minimum = other.m_minimum;
  m_maximum = other.m_maximum;
  m_bVisible = other.m_bVisible;
  m_colour = other.m_colour;
  return *this;
}

void koCurveSamples::Resize(i32 n) {
  Free();
  if (n > 0) m_pSamples = KR_NEW_ARRAY(krMEMCAT_OVERLAY, i32, static_cast<u32>(n));
  if (m_pSamples) std::memset(m_pSamples, 0, sizeof(i32) * n);
  m_count = m_pSamples ? n : 0;
  m_minimum = 0;
  m_maximum = 0;
}

void koCurveSamples::Free() {
  KR_DELETE_ARRAY(m_pSamples);
  m_pSamples = nullptr;
  m_count = 0;
}

koGraphicCurve::~koGraphicCurve() {
  for (koCurveSamples& c : m_curves) c.Free();
}

void koGraphicCurve::AddCurves(i32 n) {
  for (i32 i = 0; i < n; ++i) m_curves.emplace_back();
  // Resizes the older curves as well as the new ones, so samples stored before this call return to
  // zero.
  if (!m_curves.empty() && m_samplesPerCurve > 0) {
    for (koCurveSamples& c : m_curves) c.Resize(m_samplesPerCurve);
  }
}

void koGraphicCurve::SetSamplesPerCurve(i32 n) {
  m_samplesPerCurve = n;
  if (!m_curves.empty() && n > 0) {
    for (koCurveSamples& c : m_curves) c.Resize(n);
  }
}

void koGraphicCurve::SetCurveVisible(i32 index, bool visible) { m_curves[index].m_bVisible = visible ? 1 : 0; }

void koGraphicCurve::SetCurveColour(i32 index, u32 r, u32 g, u32 b, u32 a) {
  // The masks keep the low 8 bits of a channel: 255, 128, 0 with alpha 255 gives 0xFFFF8000, and a
  // channel of 256 becomes 0.
  m_curves[index].m_colour = ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

void koGraphicCurve::CopySettingsFrom(const koGraphicCurve& other) {
  if (this == &other) return;
  m_bRunning = other.m_bRunning;
  m_bAutoScale = other.m_bAutoScale;
  m_minScale = other.m_minScale;
  m_maxScale = other.m_maxScale;
  m_overallMinimum = other.m_overallMinimum;
  m_overallMaximum = other.m_overallMaximum;
  m_samplesPerCurve = other.m_samplesPerCurve;
  m_elapsed = other.m_elapsed;
  m_updateTime = other.m_updateTime;
  m_curves.clear();
  for (const koCurveSamples& source : other.m_curves) {
    koCurveSamples& c = m_curves.emplace_back();
    c.Resize(source.m_count);
    c.m_bVisible = source.m_bVisible;
    c.m_colour = source.m_colour;
  }
}

void koGraphicCurve::SetLastSample(i32 index, i32 value) {
  koCurveSamples& c = m_curves[index];
  // An empty curve gets an inverted range, which cannot narrow or widen the result when Advance
  // merges it with the range of a curve that has samples.
  if (c.m_count <= 0) {
    c.m_minimum = 2147483647;
    c.m_maximum = -2147483647 - 1;
    return;
  }
  c.m_pSamples[c.m_count - 1] = value;
  c.m_minimum = *std::min_element(c.m_pSamples, c.m_pSamples + c.m_count);
  c.m_maximum = *std::max_element(c.m_pSamples, c.m_pSamples + c.m_count);
}

void koGraphicCurve::Advance(f32 elapsed) {
  if (!m_bRunning) return;
  m_elapsed += elapsed;
  if (m_elapsed < m_updateTime) return;
  // The period is subtracted and not reset to zero, so the excess counts towards the next shift:
  // with a period of 1000, 990 plus 30 shifts once and keeps 20. One call shifts at most once,
  // however long the elapsed time.
  m_elapsed -= m_updateTime;
  if (m_curves.empty()) return;
  for (koCurveSamples& c : m_curves) {
    // Source and target overlap, hence memmove. The last slot keeps its value until SetLastSample
    // overwrites it: 1, 2, 3 becomes 2, 3, 3.
    if (c.m_count > 1) std::memmove(c.m_pSamples, c.m_pSamples + 1, sizeof(i32) * (c.m_count - 1));
  }
  m_overallMinimum = m_curves.front().m_minimum;
  m_overallMaximum = m_curves.front().m_maximum;
  for (const koCurveSamples& c : m_curves) {
    m_overallMinimum = std::min(m_overallMinimum, c.m_minimum);
    m_overallMaximum = std::max(m_overallMaximum, c.m_maximum);
  }
  // The largest integer has no successor: the range then ends below it.
  if (m_overallMinimum == m_overallMaximum) {
    // Keeps the range from having zero height: 5 to 5 becomes 5 to 6, and 2147483647 twice becomes
    // 2147483646 to 2147483647.
    if (m_overallMaximum == 2147483647)
      --m_overallMinimum;
    else
      ++m_overallMaximum;
  }
  if (m_bAutoScale) {
    m_minScale = m_overallMinimum;
    m_maxScale = m_overallMaximum;
  }
}
