// A debugging aid of the window manager: while the pump is idle it feeds two
// bar graphs (blocks and bytes per memory category) and a curve graph (bytes
// per category over time), then repaints a window.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"
#include "Overlay/Objects/koGraphicCurve.h"
#include "Overlay/Objects/koWin32Window.h"

class koWin32Manager;

struct koWin32Bar {
  u32 m_value = 0;
  u8 m_colour[4] = {};  // blue, green, red, alpha
};

struct koWin32BarGraph {
  u32 m_total = 0;
  krVector<koWin32Bar, krMEMCAT_OVERLAY> m_bars;
};

// Window objects that hold the monitor's graphs.
class koWin32BarGraphWindow : public koWin32Window {
 public:
  koWin32BarGraph m_graph;
};

class koWin32CurveWindow : public koWin32Window {
 public:
  koGraphicCurve m_curve;
};

class koWin32MemoryMonitor {
 public:
  enum : i32 {
    REPAINT_WINDOW = 0,
    BLOCK_GRAPH = 1,
    BYTE_GRAPH = 2,
    CURVE_GRAPH = 3,
  };
  static constexpr u32 kRefreshPeriod = 500;  // milliseconds

  koWin32MemoryMonitor() = default;

  bool IsEnabled() const { return m_bEnabled != 0; }
  void SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
  i32 GetWindowId(i32 which) const { return m_windowIds[which]; }
  void SetWindowId(i32 which, i32 id) { m_windowIds[which] = id; }

  // At most once per period: refills the graphs from the memory manager.
  void Refresh(koWin32Manager* manager);

  // The colour of a category's bars (alpha 255).
  static const u8* GetCategoryColour(i32 category);

 private:
  u8 m_bEnabled = 0;
  i32 m_windowIds[4] = {-1, -1, -1, -1};
  bool m_bTimed = false;
  DWORD m_lastRefresh = 0;
};
