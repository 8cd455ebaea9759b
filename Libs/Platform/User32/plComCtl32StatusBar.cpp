#include "User32/plComCtl32StatusBar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Internal.h"

namespace plUser32 {

namespace {

constexpr int kMaxStatusParts = 256;

struct StatusBarData : ControlData {
  std::vector<int> rightEdges{-1};
  std::vector<std::string> texts{std::string()};
  bool fitting = false;
};

StatusBarData* StatusData(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<StatusBarData>();
  return static_cast<StatusBarData*>(w->control.get());
}

// Whatever size it is given, the bar spans the bottom of its parent.
void FitToParent(HWND hwnd, StatusBarData* d) {
  Window* w = PeekWindow(hwnd);
  if (!w || !w->parent || d->fitting) return;
  RECT client{};
  if (!GetClientRect(w->parent, &client)) return;
  d->fitting = true;
  MoveWindow(hwnd, 0, client.bottom - kStatusBarHeight, client.right, kStatusBarHeight, TRUE);
  d->fitting = false;
}

LRESULT StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StatusBarData* d = StatusData(hwnd);
  if (!d) return 0;
  const int part = static_cast<int>(wParam & 0xFF);
  switch (msg) {
    case SB_SETPARTS: {
      const int n = static_cast<int>(wParam);
      const int* edges = reinterpret_cast<const int*>(lParam);
      if (n <= 0 || n > kMaxStatusParts || !edges) return FALSE;
      d->rightEdges.assign(edges, edges + n);
      d->texts.resize(static_cast<size_t>(n));
      return TRUE;
    }
    case SB_GETPARTS: {
      int* edges = reinterpret_cast<int*>(lParam);
      const int n = static_cast<int>(d->rightEdges.size());
      if (edges) std::copy_n(d->rightEdges.begin(), std::min(n, static_cast<int>(wParam)), edges);
      return n;
    }
    case SB_SETTEXTA:
      if (part >= static_cast<int>(d->texts.size())) return FALSE;
      d->texts[static_cast<size_t>(part)] = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
      if (part >= static_cast<int>(d->texts.size())) return 0;
      const std::string& t = d->texts[static_cast<size_t>(part)];
      if (msg == SB_GETTEXTA && lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case WM_SIZE: FitToParent(hwnd, d); return 0;
    case WM_SETTEXT:
      d->texts[0] = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterStatusBarClass() { RegisterSystemClass(STATUSCLASSNAMEA, StatusBarProc, CS_GLOBALCLASS | CS_DBLCLKS); }

}  // namespace plUser32

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
  HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (bar) SendMessageA(bar, WM_SIZE, 0, 0);
  return bar;
}
