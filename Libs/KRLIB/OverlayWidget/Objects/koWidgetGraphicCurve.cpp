/*
 * Turns the samples held in m_curve into line segments on the overlay. LoadProperties fills in the
 * scale, curves and colours from an INI section, UpdateFocus hands the frame time to the chart
 * data, and Update maps the samples to screen units and draws them. No layout is cached here, so a
 * change to m_curve shows at the next Update.
 */
#include "OverlayWidget/Objects/koWidgetGraphicCurve.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr u32 kCurveAxisColour = 0xFFFF0000u;
// Definitions asking for more are refused: a chart is a few curves of a
// few hundred samples.
constexpr i32 kCurveMaxCurves = 256;
constexpr i32 kCurveMaxSamples = 1 << 16;
// Subtracted from the widget's own z, so that the axis and curves do not share a depth with the
// widget's body.
constexpr f32 kCurveDepth = 0.0002f;

}  // namespace

koWidgetGraphicCurve::koWidgetGraphicCurve() { SetType(koTYPE_CURVE); }

// The source is looked up again by id and its type checked before the cast, since the argument may
// be a widget of another type. In that case just the base properties are copied.
void koWidgetGraphicCurve::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != koTYPE_CURVE || held == this) return;
  m_curve.CopySettingsFrom(static_cast<const koWidgetGraphicCurve*>(held)->m_curve);
}

void koWidgetGraphicCurve::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  if (ini.HasKey(section, "GC_MIN_SCALE")) m_curve.SetMinScale(ini.GetInt(section, "GC_MIN_SCALE", 0));
  if (ini.HasKey(section, "GC_MAX_SCALE")) m_curve.SetMaxScale(ini.GetInt(section, "GC_MAX_SCALE", 0));
  if (ini.HasKey(section, "GC_AUTO_SCALE")) m_curve.SetAutoScale((ini.GetInt(section, "GC_AUTO_SCALE", 0) & 1) != 0);
  // The count is added to the curves already present. With 250 curves, a request for 10 gives 260
  // and is refused whole. The sum is taken in 64 bits so that a huge value cannot wrap past the
  // test.
  if (ini.HasKey(section, "GC_NB_CURVES")) {
    const i32 n = ini.GetInt(section, "GC_NB_CURVES", 0);
    if (n >= 0 && m_curve.GetCurveCount() + static_cast<i64>(n) <= kCurveMaxCurves) {
      m_curve.AddCurves(n);
    } else {
      KR_LOG(krLOG_WARNING, "koWidgetGraphicCurve [%s]: GC_NB_CURVES %d refused", section, n);
    }
  }
  if (ini.HasKey(section, "GC_SAMPLES_PER_CURVE")) {
    const i32 n = ini.GetInt(section, "GC_SAMPLES_PER_CURVE", 0);
    if (n <= kCurveMaxSamples) {
      m_curve.SetSamplesPerCurve(n);
    } else {
      KR_LOG(krLOG_WARNING, "koWidgetGraphicCurve [%s]: GC_SAMPLES_PER_CURVE %d refused", section, n);
    }
  }
  if (ini.HasKey(section, "GC_UPDATE_TIME")) m_curve.SetUpdateTime(ini.GetFloat(section, "GC_UPDATE_TIME", 1000.f));
  // Runs after GC_NB_CURVES so that curves added by this section are covered. A curve's colour is
  // read only if its VISIBLE key exists too.
  for (i32 i = 0; i < m_curve.GetCurveCount(); ++i) {
    char key[48];
    std::snprintf(key, sizeof(key), "GC_CURVE%d_VISIBLE", i);
    if (!ini.HasKey(section, key)) continue;
    m_curve.SetCurveVisible(i, (ini.GetInt(section, key, 0) & 1) != 0);
    std::snprintf(key, sizeof(key), "GC_CURVE%d_COLOR", i);
    u32 c[4];
    if (ReadColor(ini, section, key, c)) m_curve.SetCurveColour(i, c[0], c[1], c[2], c[3]);
  }
}

void koWidgetGraphicCurve::UpdateFocus(bool chooseFocus, bool chooseActive) {
  koWidget::UpdateFocus(chooseFocus, chooseActive);
  if (koWidgetManager* manager = koWidgetManager::GetInstance()) m_curve.Advance(manager->GetFrameTime());
}

// Z is the offset from the top at which the value zero falls. With a scale of -50 to 150 and a
// height of 101, R is 200, H is 100 and Z is 75, so a sample of 150 lands at the top and one of
// -50 at offset 100.
void koWidgetGraphicCurve::Update() {
  koWidget::Update();
  const i64 R = static_cast<i64>(m_curve.GetMaxScale()) - m_curve.GetMinScale();
  // An empty scale has no height to map samples into.
  if (R == 0) return;
  const f32 x = m_x, y = m_y, H = m_height - 1.f;
  const i64 s = m_curve.GetSamplesPerCurve();
  const i64 a = static_cast<i64>(m_width - 1.f);
  const f32 Z = static_cast<f32>(m_curve.GetMaxScale()) * H / static_cast<f32>(R);
  const f32 z = m_z - kCurveDepth;
  if (m_curve.GetMinScale() <= 0 && m_curve.GetMaxScale() >= 0)
    m_attr.DrawLine(x, y + Z, x + static_cast<f32>(a), y + Z, z, kCurveAxisColour);
  // The horizontal spacing divides by s - 2, so two samples would divide by zero.
  if (s <= 2) return;
  // Samples not yet recorded count as 0. With s = 102 and a = 200, sample 50 lies 100 units from
  // the left.
  auto point = [&](const koCurveSamples& c, i64 k, f32& px, f32& py) {
    px = x + static_cast<f32>(k * a / (s - 2));
    const i32 sample = k < c.GetCount() ? c.GetSample(static_cast<i32>(k)) : 0;
    py = y + Z - static_cast<f32>(sample) * H / static_cast<f32>(R);
  };
  for (i32 i = 0; i < m_curve.GetCurveCount(); ++i) {
    const koCurveSamples* c = &m_curve.GetCurve(i);
    if (!c->IsVisible()) continue;
    // Alpha is forced to opaque, whatever the curve's colour holds.
    const u32 colour = c->GetColour() | 0xFF000000u;
    for (i64 j = 1; j <= s - 2; ++j) {
      f32 x0, y0, x1, y1;
      point(*c, j - 1, x0, y0);
      point(*c, j, x1, y1);
      m_attr.DrawLine(x0, y0, x1, y1, z, colour);
    }
  }
}
