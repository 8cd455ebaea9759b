/*
 * Copies the per-category counters of krMem into two bar graphs and a set of curves, then asks for
 * a repaint. The target windows are kept as ids and looked up in the manager's tree at every
 * refresh, so one that is unset or gone is simply skipped. The colour table is indexed by
 * category, so its rows must stay in category order.
 */
#include "Overlay/koWin32MemoryMonitor.h"

#include "Core/krMem.h"
#include "Overlay/koWin32Manager.h"

namespace {

// Blue, green, red, alpha: a wheel of distinct hues, one per category.
const u8 kCategoryColours[krMEM_CATEGORY_COUNT][4] = {
    {0x80, 0x80, 0x80, 255}, {0x00, 0x00, 0xFF, 255}, {0x00, 0x80, 0xFF, 255}, {0x00, 0xFF, 0xFF, 255},
    {0x00, 0xFF, 0x80, 255}, {0x00, 0xFF, 0x00, 255}, {0x80, 0xFF, 0x00, 255}, {0xFF, 0xFF, 0x00, 255},
    {0xFF, 0x80, 0x00, 255}, {0xFF, 0x00, 0x00, 255}, {0xFF, 0x00, 0x80, 255}, {0xFF, 0x00, 0xFF, 255},
    {0x80, 0x00, 0xFF, 255}, {0x40, 0x40, 0xC0, 255}, {0x40, 0xC0, 0xC0, 255}, {0x40, 0xC0, 0x40, 255},
    {0xC0, 0xC0, 0x40, 255}, {0xC0, 0x40, 0x40, 255}, {0xC0, 0x40, 0xC0, 255}, {0x20, 0x60, 0xA0, 255},
    {0x20, 0xA0, 0x60, 255}, {0x60, 0xA0, 0x20, 255}, {0xA0, 0x60, 0x20, 255}, {0xA0, 0x20, 0x60, 255},
    {0x60, 0x20, 0xA0, 255}, {0x00, 0x40, 0x80, 255}, {0x00, 0x80, 0x40, 255}, {0x40, 0x80, 0x00, 255},
    {0x80, 0x40, 0x00, 255}, {0x80, 0x00, 0x40, 255}, {0x40, 0x00, 0x80, 255}, {0xFF, 0xFF, 0xFF, 255},
    {0xC0, 0xC0, 0xC0, 255}, {0x40, 0x40, 0x40, 255}, {0x00, 0x00, 0x80, 255},
};

// The id -1 means not set. An id whose node has another type also gives null, so callers need only
// one test.
template <class T>
T* NodeOf(koWin32Manager* manager, i32 id) {
  return id == -1 ? nullptr : dynamic_cast<T*>(manager->Find(id));
}

void Clear(koWin32BarGraph* graph) {
  if (!graph) return;
  graph->m_total = 0;
  graph->m_bars.clear();
}

// Zero values get no bar, so a bar's position does not tell its category; only its colour does.
// The total is kept equal to the sum of the bars, which is why Clear resets both.
void AddBar(koWin32BarGraph* graph, u32 value, i32 category) {
  if (!graph || value == 0) return;
  koWin32Bar bar;
  bar.m_value = value;
  for (int i = 0; i < 4; ++i) bar.m_colour[i] = kCategoryColours[category][i];
  graph->m_bars.push_back(bar);
  graph->m_total += value;
}

}  // namespace

// The category must lie between 0 and krMEM_CATEGORY_COUNT - 1; the pointer leads to four static
// bytes, blue first.
const u8* koWin32MemoryMonitor::GetCategoryColour(i32 category) { return kCategoryColours[category]; }

void koWin32MemoryMonitor::Refresh(koWin32Manager* manager) {
  DWORD now = GetTickCount();
  // The first call only starts the clock, so the graphs are first filled more than one period
  // later.
  if (!m_bTimed) {
    m_bTimed = true;
    m_lastRefresh = now;
    return;
  }
  // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100 is
  // 512 ms, which is more than 500 and refreshes.
  if (now - m_lastRefresh <= kRefreshPeriod) return;
  m_lastRefresh = now;
  krMem* mem = krMem::Instance();
  if (!manager || !mem) return;

  koWin32* repaint = NodeOf<koWin32>(manager, m_windowIds[REPAINT_WINDOW]);
  koWin32BarGraph* blocks = nullptr;
  koWin32BarGraph* bytes = nullptr;
  if (auto* w = NodeOf<koWin32BarGraphWindow>(manager, m_windowIds[BLOCK_GRAPH])) blocks = &w->m_graph;
  if (auto* w = NodeOf<koWin32BarGraphWindow>(manager, m_windowIds[BYTE_GRAPH])) bytes = &w->m_graph;
  koWin32CurveWindow* curves = NodeOf<koWin32CurveWindow>(manager, m_windowIds[CURVE_GRAPH]);

  Clear(blocks);
  Clear(bytes);
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c) {
    u32 count = mem->GetCategoryCount(c);
    u32 size = mem->GetCategoryBytes(c);
    AddBar(blocks, count, c);
    AddBar(bytes, size, c);
    // Only the curves the graph has.
    if (curves && c < curves->m_curve.GetCurveCount()) {
      // A category without bytes has its curve hidden but still receives its zero sample.
      curves->m_curve.SetCurveVisible(c, size != 0);
      curves->m_curve.SetLastSample(c, static_cast<i32>(size));
    }
  }
  // Moves on once, after all samples are set, and by a fixed step instead of the time that really
  // passed.
  if (curves) curves->m_curve.Advance(500.f);
  if (repaint) InvalidateRect(repaint->GetHWND(), nullptr, FALSE);
}
