/*
 * Draws the curves of the city's history over a widget, every time that widget is processed.
 * BuildInterface finds the graph and label widgets, enters the object in a table by kind and binds
 * OnProcess; that callback is static, so it finds its object again by comparing widgets and calls
 * Draw. Draw reads the series, takes a scale from the first one, and turns samples into screen
 * points through the helpers in gmoGraph. BuildInterface must come before Show, and the destructor
 * takes the object out of the table.
 */
#include "GameModeController/gmoHistoryGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "D3D9/plD3D9Types.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "OverlayWidget/koWidget.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTimeModule.h"

namespace {

// The layout of the curves inside the graph widget.
constexpr f32 kDepthFactor = 0.9f;
constexpr f32 kLeftMargin = 40.f;
constexpr f32 kTopMargin = 30.f;
constexpr f32 kWidthShare = 0.8f;
constexpr f32 kHeightShare = 0.6f;
// One more year of room right of the five years drawn.
constexpr f32 kExtraYears = 1.f;
constexpr f32 kMonths = 12.f;
constexpr f32 kYearLabelLead = 12.f;
constexpr f32 kYearLabelDrop = 10.f;
// The scale's top stays where a quarter of it still reads as an integer.
constexpr f64 kScaleLimit = 1 << 30;

constexpr u32 kAxisColour = D3DCOLOR_ARGB(255, 238, 238, 238);
// The curves' colours, first to third series of each graph.
constexpr u32 kCurveColours[gmoHistoryGraph::kKinds][3] = {
    {D3DCOLOR_ARGB(255, 81, 160, 219), D3DCOLOR_ARGB(255, 94, 183, 89), D3DCOLOR_ARGB(255, 230, 157, 84)},
    {D3DCOLOR_ARGB(255, 225, 255, 0), 0, 0},
    {D3DCOLOR_ARGB(255, 190, 105, 211), D3DCOLOR_ARGB(255, 94, 183, 89), 0}};
// In the order of Kind: population, treasure, food.
constexpr i32 kSteps[gmoHistoryGraph::kKinds] = {100, 500, 100};

// The graph each drawing callback reaches, by kind.
gmoHistoryGraph* s_graphs[gmoHistoryGraph::kKinds] = {};

void SetLabel(koWidget* widget, i32 value) {
  if (!widget) return;
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  krWString text;
  StringToUnicodeInto(krString(digits), text);
  widget->SetText(text);
}

}  // namespace

namespace gmoGraph {

// With a step of 500, a maximum of 1234 gives 1500 and a maximum of exactly 1000 also gives 1500,
// so the highest sample stays below the top. Truncation goes toward zero, so a maximum of -700
// gives 0.
i32 ScaleTop(const std::vector<f32>& series, i32 step) {
  if (step <= 0) return 0;
  f64 maximum = -std::numeric_limits<f64>::infinity();
  for (const f32 v : series)
    if (std::isfinite(v)) maximum = std::max(maximum, static_cast<f64>(v));
  // Still minus infinity when the series is empty or holds no finite value; zero then yields one
  // step.
  if (!std::isfinite(maximum)) maximum = 0.0;
  // Limits the value before the conversion to i32, which a huge float would otherwise overflow.
  maximum = std::clamp(maximum, -kScaleLimit, kScaleLimit);
  const f64 q = std::trunc(maximum / step);
  return static_cast<i32>((q + 1.0) * step);
}

std::vector<Point> CurvePoints(const Point& origin, f32 width, f32 height, f32 minimum, f32 maximum,
                               const std::vector<f32>& series, u32 start, u32 count) {
  std::vector<Point> points;
  // A zero count would divide by zero below, and a shorter series would be read past its end.
  if (count == 0 || series.size() < count) return points;
  points.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    // The ring wraps at count: with 60 samples and a start of 58, the order is 58, 59, 0, 1 and so
    // on.
    const f32 v = series[(start + i) % count];
    f32 h = maximum > minimum ? (v - minimum) / (maximum - minimum) : 0.f;
    // Written as a negation so that a value that is not a number also drops to the base line; a
    // plain "less than zero" test would let it through.
    if (!(h >= 0.f)) h = 0.f;
    if (h > 1.f) h = 1.f;
    // Screen y grows downward, so a full height lands on origin.y and zero on origin.y + height.
    // The last point stops one step short of the width: 60 samples over 300 end at 295.
    points.emplace_back(origin.x + static_cast<f32>(i) * width / static_cast<f32>(count),
                        origin.y + (1.f - h) * height);
  }
  return points;
}

std::vector<YearLabel> YearLabels(i32 year, i32 month, f32 yearWidth, f32 width) {
  std::vector<YearLabel> labels;
  // A width of zero or less would keep the loop below from ever reaching its end.
  if (!(yearWidth > 0.f)) return labels;
  i32 shown = year - 4;
  // For month 3, a year width of 60 and a total width of 360, the first label sits at 0.75 * 60 -
  // 12 = 33 and carries year - 4. The following ones are at 93, 153, 213, 273 and 333, the last
  // being year + 1.
  for (f32 f = (1.f - static_cast<f32>(month) / kMonths) * yearWidth - kYearLabelLead; f < width; f += yearWidth)
    labels.push_back({shown++, f});
  return labels;
}

}  // namespace gmoGraph

gmoHistoryGraph::~gmoHistoryGraph() {
  // Another graph of the same kind may have taken the slot since, and its entry must stay.
  if (s_graphs[m_kind] == this) s_graphs[m_kind] = nullptr;
}

void gmoHistoryGraph::BuildInterface() {
  const krString name(kWidgets[m_kind]);
  m_pGraph = gmoInterfacePanel::FindWidget(name.GetText());
  s_graphs[m_kind] = this;
  if (m_pGraph)
    if (koWidgetCallbacks* callbacks = m_pGraph->CreateCallbackTable()) callbacks->OnProcess = OnProcess;
  for (u32 i = 0; i < kLabels; ++i) {
    char label[96];
    // Widget names count from 1 and the array from 0: the name ending in "_VAL1" goes to
    // m_pLabels[0].
    std::snprintf(label, sizeof(label), "%s_VAL%u", kWidgets[m_kind], i + 1);
    m_pLabels[i] = gmoInterfacePanel::FindWidget(label);
  }
}

void gmoHistoryGraph::Show(const koWidget* panelRoot) {
  gmoHideMapOverlay();
  if (!m_pGraph) return;
  // Puts the graph's lower edge on the panel's upper edge: a panel at y 600 and a graph 200 high
  // give y 400.
  if (panelRoot) m_pGraph->SetScreenPosition(m_pGraph->GetX(), panelRoot->GetY() - m_pGraph->GetHeight(), true);
  m_pGraph->Show(true);
}

void gmoHistoryGraph::Hide() {
  if (m_pGraph) m_pGraph->Show(false);
}

bool gmoHistoryGraph::IsShown() const { return m_pGraph && m_pGraph->IsVisible(); }

i32 gmoHistoryGraph::GetStep() const { return kSteps[m_kind]; }

void gmoHistoryGraph::ReadSeries(std::vector<f32> (&series)[3]) const {
  for (std::vector<f32>& s : series) s.clear();
  const simHistoric* history = simHistoric::GetInstance();
  // Leaves all three series empty, which Draw takes as the sign to stop.
  if (!history) return;
  const auto read = [&](u32 which) {
    std::vector<f32> out(kSamples, 0.f);
    for (u32 i = 0; i < kSamples; ++i) out[i] = history->GetSample(which, i);
    return out;
  };
  switch (m_kind) {
    case kPopulation: {
      series[0] = read(simHistoric::kDisplayedPopulation);
      const std::vector<f32> soldiers = read(simHistoric::kSoldiers);
      // The first curve is the displayed population plus the soldiers, sample by sample; the
      // soldiers alone are kept as the third curve.
      for (u32 i = 0; i < kSamples; ++i) series[0][i] += soldiers[i];
      series[1] = read(simHistoric::kTotalPopulation);
      series[2] = soldiers;
      break;
    }
    case kTreasure:
      series[0] = read(simHistoric::kGold);
      break;
    default:
      series[0] = read(simHistoric::kFoodTotal);
      series[1] = read(simHistoric::kExpectedFood);
      break;
  }
}

void gmoHistoryGraph::Draw() {
  if (!m_pGraph) return;
  std::vector<f32> series[3];
  ReadSeries(series);
  if (series[0].empty()) return;
  const simHistoric* history = simHistoric::GetInstance();
  // The ring is read from the history's cursor, so the sample there becomes the leftmost point.
  const u32 start = history ? history->GetCursor() : 0;
  const f32 z = m_pGraph->GetZ() * kDepthFactor;
  const gmoGraph::Point origin(m_pGraph->GetX() + kLeftMargin, m_pGraph->GetY() + kTopMargin);
  const f32 w = m_pGraph->GetWidth() * kWidthShare;
  const f32 h = m_pGraph->GetHeight() * kHeightShare;
  // Only the first series sets the scale; a higher value in another series is flattened to the top
  // by CurvePoints.
  const i32 top = gmoGraph::ScaleTop(series[0], GetStep());
  // 60 / 12 + 1 = 6 years. With w at 360, the curves take 300 and each year 60, which leaves the
  // last year's width free.
  const f32 years = static_cast<f32>(kSamples) / kMonths + kExtraYears;
  const f32 curveWidth = static_cast<f32>(kSamples) / kMonths * w / years;
  const f32 yearWidth = w / years;
  // The labels are written even where nothing can be drawn.
  SetLabel(m_pLabels[3], top);
  SetLabel(m_pLabels[2], top * 3 / 4);
  SetLabel(m_pLabels[1], top * 2 / 4);
  SetLabel(m_pLabels[0], top / 4);
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!draw) return;
  for (u32 s = 0; s < 3; ++s) {
    const std::vector<gmoGraph::Point> points =
        gmoGraph::CurvePoints(origin, curveWidth, h, 0.f, static_cast<f32>(top), series[s], start % kSamples, kSamples);
    // A series the graph does not have gives no points, so the zero entries in the colour table
    // are not drawn with.
    if (!points.empty()) draw->DrawLineStrip(points, z, kCurveColours[m_kind][s]);
  }
  const gmoGraph::Point base(origin.x, origin.y + h);
  draw->DrawLine(origin, base, z, kAxisColour);
  draw->DrawLine(base, gmoGraph::Point(origin.x + w, base.y), z, kAxisColour);
  // The engine needs no test here, since a drawing object was obtained from it above.
  kgFontDx* font = g_pEngine->GetDefaultFont();
  const simTimeModule* calendar = simTimeModule::GetInstance();
  if (!font || !calendar) return;
  for (const gmoGraph::YearLabel& label :
       gmoGraph::YearLabels(calendar->GetDate().year, calendar->GetDate().month, yearWidth, w)) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", label.year);
    font->DrawString(origin.x + label.offset, base.y + kYearLabelDrop, z, kAxisColour, digits, 0);
  }
}

void gmoHistoryGraph::OnProcess(koWidget* widget) {
  // The callback receives only the widget, so the table is searched for the graph that owns it.
  for (gmoHistoryGraph* graph : s_graphs)
    if (graph && graph->m_pGraph == widget) return graph->Draw();
}
