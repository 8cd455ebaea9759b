/*
 * Runs the status bar control: it keeps a list of right edges and a matching list of texts, and
 * paints each pair as a sunken box. Every message enters through StatusBarProc, which lets
 * StatusBarMessage act on it and then asks for a repaint if the message changed the parts, a text
 * or the size. The state hangs on the window and is created by the first message that needs it.
 * Size is not the caller's choice: WM_SIZE leads to FitToParent, which moves the bar to the
 * parent's bottom edge. The class must be registered before CreateStatusWindowA can make a bar.
 */
#include "User32/plComCtl32StatusBar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

// Part indexes arrive in one byte (0 to 255), so 256 parts are as many as the messages can
// address.
constexpr int kMaxStatusParts = 256;
constexpr int kStatusPartGap = 2;
constexpr int kStatusTextIndent = 4;

// Both lists have the same length, at least one: SB_SETPARTS changes them together and painting
// uses one index for both. A new bar is one part with edge -1, reaching the right end.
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
  // A WM_SIZE that arrives while MoveWindow below is running finds the flag set and stops here, so
  // the fitting cannot recurse.
  if (!w || !w->parent || d->fitting) return;
  RECT client{};
  if (!GetClientRect(w->parent, &client)) return;
  d->fitting = true;
  MoveWindow(hwnd, 0, client.bottom - kStatusBarHeight, client.right, kStatusBarHeight, TRUE);
  d->fitting = false;
}

// The rectangle of a part: from the end of the one before to its right
// edge (-1: the bar's right end), below a thin gap.
RECT PartRect(const StatusBarData* d, size_t part, RECT client) {
  // With edges {100, 200, -1} in a client 300 wide, the parts span 0-100, 102-200 and 202-300.
  const int left = part == 0 ? 0 : std::max(0, d->rightEdges[part - 1]) + kStatusPartGap;
  const int edge = d->rightEdges[part];
  const int right = edge < 0 ? client.right : std::min<int>(edge, client.right);
  // A part that starts beyond the client gets zero width instead of a negative one, and
  // PaintStatusBar then skips it.
  return RECT{left, kStatusPartGap, std::max(left, right), client.bottom};
}

// The bar in the face colour; each part a shallow sunken box with its text.
void PaintStatusBar(HWND hwnd, HDC dc, const StatusBarData* d) {
  RECT client{};
  GetClientRect(hwnd, &client);
  FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  for (size_t part = 0; part < d->rightEdges.size(); ++part) {
    const RECT r = PartRect(d, part, client);
    if (r.right - r.left < 2) continue;
    FillColor(dc, RECT{r.left, r.top, r.right, r.top + 1}, shadow);
    FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, shadow);
    FillColor(dc, RECT{r.left + 1, r.bottom - 1, r.right, r.bottom}, light);
    FillColor(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom}, light);
    DrawLabel(dc, d->texts[part], RECT{r.left + kStatusTextIndent, r.top + 1, r.right - 2, r.bottom - 1},
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, GetSysColor(COLOR_BTNTEXT));
  }
}

LRESULT StatusBarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = StatusBarMessage(hwnd, msg, wParam, lParam);
  const bool changed = msg == SB_SETPARTS || msg == SB_SETTEXTA || msg == WM_SETTEXT || msg == WM_SIZE;
  // The message may have destroyed the window, so it is looked up again first.
  if (changed && PeekWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return answer;
}

LRESULT StatusBarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StatusBarData* d = StatusData(hwnd);
  if (!d) return 0;
  // Only the low byte is the part index; a wParam of 0x0101 still means part 1.
  const int part = static_cast<int>(wParam & 0xFF);
  switch (msg) {
    case SB_SETPARTS: {
      const int n = static_cast<int>(wParam);
      const int* edges = reinterpret_cast<const int*>(lParam);
      if (n <= 0 || n > kMaxStatusParts || !edges) return FALSE;
      d->rightEdges.assign(edges, edges + n);
      // Parts that remain keep their texts, and added ones start empty.
      d->texts.resize(static_cast<size_t>(n));
      return TRUE;
    }
    case SB_GETPARTS: {
      int* edges = reinterpret_cast<int*>(lParam);
      const int n = static_cast<int>(d->rightEdges.size());
      // Copies no more edges than the caller has room for but returns the full count, so a null
      // pointer just asks how many there are.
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
      // The terminator is copied too and no limit is passed, so the buffer must hold
      // SB_GETTEXTLENGTHA's answer plus one.
      if (msg == SB_GETTEXTA && lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case WM_SIZE:
      FitToParent(hwnd, d);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintStatusBar(hwnd, dc, d);
      if (PeekWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT:
      // Part 0 exists at all times, because SB_SETPARTS refuses a count below one.
      d->texts[0] = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterStatusBarClass() { RegisterSystemClass(STATUSCLASSNAMEA, StatusBarProc, CS_GLOBALCLASS | CS_DBLCLKS); }

}  // namespace plUser32

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
  HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  // The bar is created with no size; this message makes it fit itself to the parent.
  if (bar) SendMessageA(bar, WM_SIZE, 0, 0);
  return bar;
}
