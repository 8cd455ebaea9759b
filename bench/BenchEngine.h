// The engine the graphics benchmarks draw with: the software device on a
// pop-up window, 640 x 480 unless a benchmark asks for another size.
#pragma once

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "User32/plUser32.h"

namespace BenchEngine {

inline LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A started engine on a new window, kept for the whole run; null when the
// device does not start.
inline kgEngineDx* Start(int width = 640, int height = 480) {
  if (!krMem::Instance()) new krMem;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "BenchMainWindow";
  RegisterClassExA(&wc);
  HWND hwnd =
      CreateWindowExA(0, "BenchMainWindow", "Main", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
  kgEngineDx* engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  engine->Initialize();
  if (!engine->Start3D() || !engine->Begin3D(&hwnd)) return nullptr;
  return engine;
}

}  // namespace BenchEngine
