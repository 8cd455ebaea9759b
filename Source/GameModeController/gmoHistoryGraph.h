// The graphs of the population panel: five years of the city's monthly
// history drawn as curves over the graph widget, with the value scale in
// four label widgets and the years under the time axis.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt2.h"

class koWidget;

// The history's ring of samples and its curves' shapes, apart from drawing.
namespace gmoGraph {

using Point = kmPnt2<f32>;

// The next multiple of the step strictly above the series' largest value
// (the step for an empty or all-zero series). Values that are not numbers
// are left out, and the answer stays within a range its quarters can be
// written in.
i32 ScaleTop(const std::vector<f32>& series, i32 step);

// The points of a curve: count samples read from start in the ring, each
// scaled between minimum and maximum (below or undefined: the base line;
// above: the top). None when the series holds fewer than count samples.
std::vector<Point> CurvePoints(const Point& origin, f32 width, f32 height, f32 minimum, f32 maximum,
                               const std::vector<f32>& series, u32 start, u32 count);

struct YearLabel {
  i32 year;
  f32 offset;  // from the origin along the time axis
};
// The year labels under a time axis of the width, each year's width apart,
// the newest sample being the calendar's month of the year.
std::vector<YearLabel> YearLabels(i32 year, i32 month, f32 yearWidth, f32 width);

}  // namespace gmoGraph

class gmoHistoryGraph {
 public:
  enum Kind : u32 { kPopulation, kTreasure, kFood, kKinds };
  static constexpr const char* kWidgets[kKinds] = {"LOW_SUP_DETAIL_POPULATION_GRAPH_POP_WORKERS",
                                                   "LOW_SUP_DETAIL_CITY_GRAPH_TREASURE",
                                                   "LOW_SUP_DETAIL_FOOD_GRAPH_FOODSTOCK"};
  static constexpr u32 kLabels = 4;
  static constexpr u32 kSamples = 60;

  explicit gmoHistoryGraph(Kind kind) : m_kind(kind) {}
  ~gmoHistoryGraph();
  gmoHistoryGraph(const gmoHistoryGraph&) = delete;
  gmoHistoryGraph& operator=(const gmoHistoryGraph&) = delete;

  void BuildInterface();
  // Placed on top of the panel's root and shown.
  void Show(const koWidget* panelRoot);
  void Hide();
  bool IsShown() const;
  koWidget* GetWidget() const { return m_pGraph; }
  koWidget* GetLabel(u32 i) const { return i < kLabels ? m_pLabels[i] : nullptr; }

  // The series of the graph from the city's history, first to third (absent
  // ones empty), and its scale step.
  void ReadSeries(std::vector<f32> (&series)[3]) const;
  i32 GetStep() const;
  // Draws the curves, axes and years and writes the scale's labels.
  void Draw();

 private:
  static void OnProcess(koWidget* widget);

  Kind m_kind;
  koWidget* m_pGraph = nullptr;
  koWidget* m_pLabels[kLabels] = {};
};
