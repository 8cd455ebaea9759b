#include "User32/plRichEdit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

constexpr int kRichEditMargin = 2;

struct RichEditData : ControlData {
  std::vector<COLORREF> colours;  // one per character of the window's text
  COLORREF typing = 0;            // the colour of the next typed character
  size_t selStart = 0;
  size_t selEnd = 0;
  int firstVisible = 0;
  int xOffset = 0;  // the pixels the lines are scrolled to the left
  bool hideSelection = false;
  bool scrolls = false;   // made with WS_VSCROLL
  bool hscrolls = false;  // made with WS_HSCROLL
};

RichEditData* RichData(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<RichEditData>();
  return static_cast<RichEditData*>(w->control.get());
}

// Line breaks of any kind become single carriage returns.
std::string ToRichText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') {
      out += '\r';
      if (p[1] == '\n') ++p;
    } else if (*p == '\n') {
      out += '\r';
    } else {
      out += *p;
    }
  }
  return out;
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\r')) + 1; }

size_t LineOf(const std::string& text, size_t position) {
  position = std::min(position, text.size());
  return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\r'));
}

// -1 when the text has fewer lines.
INT_PTR LineStart(const std::string& text, size_t line) {
  size_t at = 0;
  for (size_t n = 0; n < line; ++n) {
    size_t cr = text.find('\r', at);
    if (cr == std::string::npos) return -1;
    at = cr + 1;
  }
  return static_cast<INT_PTR>(at);
}

void Replace(Window* w, RichEditData* d, const std::string& with) {
  std::string& text = w->text;
  d->selStart = std::min(d->selStart, text.size());
  d->selEnd = std::min(d->selEnd, text.size());
  if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
  const auto from = static_cast<std::ptrdiff_t>(d->selStart);
  const auto to = static_cast<std::ptrdiff_t>(d->selEnd);
  text.replace(d->selStart, d->selEnd - d->selStart, with);
  d->colours.erase(d->colours.begin() + from, d->colours.begin() + to);
  d->colours.insert(d->colours.begin() + from, with.size(), d->typing);
  d->selStart = d->selEnd = d->selStart + with.size();
}

// The text from the first visible line down, each run of one colour in its
// colour; with the focus, the selection in the highlight (unless hidden)
// and the caret at an empty selection.
void PaintRichEdit(HWND hwnd, HDC dc, const std::string& text, const RichEditData& d) {
  RECT client{};
  GetClientRect(hwnd, &client);
  FillColor(dc, client, GetSysColor(COLOR_WINDOW));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int lineHeight = std::max<int>(1, tm.tmHeight);
  const bool focused = GetFocus() == hwnd;
  const size_t selStart = std::min(d.selStart, text.size()), selEnd = std::min(d.selEnd, text.size());
  const INT_PTR first = LineStart(text, static_cast<size_t>(std::max(0, d.firstVisible)));
  if (first < 0) return;
  size_t lineStart = static_cast<size_t>(first);
  for (int y = kRichEditMargin; y < client.bottom; y += lineHeight) {
    size_t lineEnd = text.find('\r', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    auto xAt = [&](size_t column) { return kRichEditMargin - d.xOffset + LabelWidth(line.substr(0, column)); };
    const size_t a = std::clamp(selStart, lineStart, lineEnd) - lineStart;
    const size_t b = std::clamp(selEnd, lineStart, lineEnd) - lineStart;
    const bool selection = focused && !d.hideSelection && b > a;
    if (selection) FillColor(dc, RECT{xAt(a), y, xAt(b), y + lineHeight}, GetSysColor(COLOR_HIGHLIGHT));
    // Runs of characters that share a colour and a side of the selection.
    for (size_t from = 0; from < line.size();) {
      auto colourOf = [&](size_t column) {
        if (selection && column >= a && column < b) return GetSysColor(COLOR_HIGHLIGHTTEXT);
        const size_t at = lineStart + column;
        return at < d.colours.size() ? d.colours[at] : d.typing;
      };
      const COLORREF colour = colourOf(from);
      size_t to = from + 1;
      while (to < line.size() && colourOf(to) == colour && !(selection && (to == a || to == b))) ++to;
      DrawLabel(dc, line.substr(from, to - from), RECT{xAt(from), y, client.right, y + lineHeight},
                DT_LEFT | DT_SINGLELINE | DT_NOCLIP, colour);
      from = to;
    }
    if (focused && selStart == selEnd && selEnd >= lineStart && selEnd <= lineEnd) {
      const int x = xAt(selEnd - lineStart);
      FillColor(dc, RECT{x, y, x + 1, y + lineHeight}, GetSysColor(COLOR_WINDOWTEXT));
    }
    if (lineEnd >= text.size()) break;
    lineStart = lineEnd + 1;
  }
}

// Every message that changes the text, its colours, the selection, the
// scroll position or the focus paints the control again.
bool ChangesRichPicture(UINT msg) {
  switch (msg) {
    case WM_SETTEXT:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SETCHARFORMAT:
    case EM_HIDESELECTION:
    case EM_LINESCROLL:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return true;
    default: return false;
  }
}

LRESULT RichEditMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The widest line with its margins, in pixels (the caret stands in the
// right one).
int RichTextWidth(const std::string& text) {
  int widest = 0;
  for (size_t start = 0;;) {
    size_t end = text.find('\r', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    widest = std::max(widest, LabelWidth(text.substr(start, end - start)));
    if (last) break;
    start = end + 1;
  }
  return widest + 2 * kRichEditMargin;
}

int RichClientWidth(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return static_cast<int>(client.right);
}

// The vertical bar follows the first visible line: one step a line, a page
// the lines that fit. The horizontal bar follows the sideways scroll in
// pixels and shows while the widest line does not fit.
void SyncRichScroll(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  RichEditData* d = RichData(hwnd);
  if (!w || !d) return;
  const int width = RichTextWidth(w->text);
  d->xOffset = std::clamp(d->xOffset, 0, std::max(0, width - RichClientWidth(hwnd)));
  if (d->scrolls) {
    HDC dc = GetDC(hwnd);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(hwnd, dc);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int lines = static_cast<int>(LineCount(w->text));
    const int page = std::max(1, static_cast<int>((client.bottom - kRichEditMargin) / std::max<LONG>(1, tm.tmHeight)));
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, lines - 1, static_cast<UINT>(page),
                    d->firstVisible, 0};
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
  }
  if (d->hscrolls && PeekWindow(hwnd)) {
    SCROLLINFO side{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, width - 1,
                    static_cast<UINT>(std::max(1, RichClientWidth(hwnd))), d->xOffset, 0};
    SetScrollInfo(hwnd, SB_HORZ, &side, TRUE);
  }
}

// A typed caret stays in view sideways.
void ShowRichCaretSideways(HWND hwnd, RichEditData* d) {
  if (!d->hscrolls && !(PeekWindow(hwnd)->style & ES_AUTOHSCROLL)) return;
  const std::string& text = PeekWindow(hwnd)->text;
  const size_t caret = std::min(d->selEnd, text.size());
  const size_t lineStart = text.rfind('\r', caret == 0 ? std::string::npos : caret - 1);
  const size_t from = lineStart == std::string::npos || caret == 0 ? 0 : lineStart + 1;
  const int x = kRichEditMargin + LabelWidth(text.substr(from, caret - from));
  const int width = RichClientWidth(hwnd);
  if (x - kRichEditMargin < d->xOffset) d->xOffset = x - kRichEditMargin;
  else if (x + kRichEditMargin > d->xOffset + width) d->xOffset = x + kRichEditMargin - width;
}

LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    if (RichEditData* d = RichData(hwnd)) {
      d->scrolls = (PeekWindow(hwnd)->style & WS_VSCROLL) != 0;
      d->hscrolls = (PeekWindow(hwnd)->style & WS_HSCROLL) != 0;
    }
    ShowScrollBar(hwnd, SB_HORZ, FALSE);  // until a line is wider than the window
  }
  if (msg == WM_HSCROLL) {
    RichEditData* d = RichData(hwnd);
    const WORD code = LOWORD(wParam);
    if (!d || code == SB_ENDSCROLL) return 0;
    int left = ScrollRequestPosition(hwnd, SB_HORZ, code);
    if (code == SB_LINELEFT) left = d->xOffset - EditAverageCharWidth();
    else if (code == SB_LINERIGHT) left = d->xOffset + EditAverageCharWidth();
    d->xOffset = left;
    InvalidateRect(hwnd, nullptr, TRUE);
    SyncRichScroll(hwnd);
    return 0;
  }
  if (msg == WM_VSCROLL || msg == WM_MOUSEWHEEL) {
    Window* w = PeekWindow(hwnd);
    RichEditData* d = RichData(hwnd);
    if (!w || !d) return 0;
    if (msg == WM_VSCROLL && LOWORD(wParam) == SB_ENDSCROLL) return 0;
    const int last = static_cast<int>(LineCount(w->text)) - 1;
    const int first = msg == WM_VSCROLL ? ScrollRequestPosition(hwnd, SB_VERT, LOWORD(wParam)) : d->firstVisible + WheelRows(wParam);
    d->firstVisible = std::clamp(first, 0, std::max(0, last));
    InvalidateRect(hwnd, nullptr, TRUE);
    SyncRichScroll(hwnd);
    return 0;
  }
  const LRESULT answer = RichEditMessage(hwnd, msg, wParam, lParam);
  if ((msg == WM_CHAR || msg == WM_KEYDOWN) && PeekWindow(hwnd)) ShowRichCaretSideways(hwnd, RichData(hwnd));
  if (msg == WM_SETTEXT && PeekWindow(hwnd)) RichData(hwnd)->xOffset = 0;
  if (ChangesRichPicture(msg) && PeekWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  if (ChangesRichPicture(msg) || msg == WM_CREATE || msg == WM_SIZE) SyncRichScroll(hwnd);
  return answer;
}

LRESULT RichEditMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = PeekWindow(hwnd);
  RichEditData* d = RichData(hwnd);
  if (!w || !d) return 0;
  std::string& text = w->text;
  switch (msg) {
    case WM_SETTEXT:
      text = ToRichText(reinterpret_cast<const char*>(lParam));
      d->colours.assign(text.size(), d->typing);
      d->selStart = d->selEnd = 0;
      d->firstVisible = 0;
      return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text.size());
    case EM_GETTEXTLENGTHEX: return static_cast<LRESULT>(text.size());
    case EM_GETTEXTEX: {
      const GETTEXTEX* g = reinterpret_cast<const GETTEXTEX*>(wParam);
      char* out = reinterpret_cast<char*>(lParam);
      if (!g || !out || g->cb == 0) return 0;
      size_t n = std::min<size_t>(text.size(), g->cb - 1);
      std::memcpy(out, text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(LineCount(text));
    case EM_LINEFROMCHAR: {
      const INT_PTR at = static_cast<INT_PTR>(wParam);
      return static_cast<LRESULT>(LineOf(text, at < 0 ? d->selStart : static_cast<size_t>(at)));
    }
    case EM_LINEINDEX: {
      const INT_PTR line = static_cast<INT_PTR>(wParam);
      return LineStart(text, line < 0 ? LineOf(text, d->selStart) : static_cast<size_t>(line));
    }
    case EM_SETSEL: {
      const INT_PTR start = static_cast<INT_PTR>(wParam), end = static_cast<INT_PTR>(lParam);
      if (start == -1) {
        d->selEnd = d->selStart;  // no selection: the caret stays
        return 0;
      }
      d->selStart = std::min(static_cast<size_t>(std::max<INT_PTR>(0, start)), text.size());
      d->selEnd = end < 0 ? text.size() : std::min(static_cast<size_t>(end), text.size());
      if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->selStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->selEnd);
      return MAKELPARAM(static_cast<WORD>(d->selStart), static_cast<WORD>(d->selEnd));
    case EM_REPLACESEL: Replace(w, d, ToRichText(reinterpret_cast<const char*>(lParam))); return 0;
    case EM_SETCHARFORMAT: {
      const CHARFORMAT2A* f = reinterpret_cast<const CHARFORMAT2A*>(lParam);
      if (!f || f->cbSize < offsetof(CHARFORMAT2A, bCharSet) || !(f->dwMask & CFM_COLOR)) return FALSE;
      if (wParam & SCF_ALL) {
        std::fill(d->colours.begin(), d->colours.end(), f->crTextColor);
        d->typing = f->crTextColor;
      } else if (wParam & SCF_SELECTION) {
        const size_t from = std::min(d->selStart, d->colours.size()), to = std::min(d->selEnd, d->colours.size());
        std::fill(d->colours.begin() + static_cast<std::ptrdiff_t>(from),
                  d->colours.begin() + static_cast<std::ptrdiff_t>(to), f->crTextColor);
        if (from == to) d->typing = f->crTextColor;
      } else {
        d->typing = f->crTextColor;
      }
      return TRUE;
    }
    case EM_GETCHARFORMAT: {
      CHARFORMAT2A* f = reinterpret_cast<CHARFORMAT2A*>(lParam);
      if (!f) return 0;
      f->dwMask = CFM_COLOR;
      f->crTextColor = d->selStart < d->colours.size() ? d->colours[d->selStart] : d->typing;
      return CFM_COLOR;
    }
    case EM_GETFIRSTVISIBLELINE: return d->firstVisible;
    case EM_HIDESELECTION: d->hideSelection = wParam != 0; return 0;
    case EM_LINESCROLL: {
      const int last = static_cast<int>(LineCount(text)) - 1;
      d->firstVisible = std::clamp(d->firstVisible + static_cast<int>(lParam), 0, std::max(0, last));
      d->xOffset += static_cast<int>(static_cast<INT_PTR>(wParam)) * EditAverageCharWidth();  // clamped with the bars
      return TRUE;
    }
    case WM_CHAR: {
      const auto c = static_cast<unsigned char>(wParam);
      if (c == VK_BACK) {
        if (d->selStart == d->selEnd && d->selStart > 0) d->selStart--;
        Replace(w, d, std::string());
      } else if (c == '\r' || c == '\t' || c >= 32) {
        Replace(w, d, std::string(1, static_cast<char>(c)));
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) {
        if (d->selStart == d->selEnd && d->selEnd < text.size()) d->selEnd++;
        Replace(w, d, std::string());
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintRichEdit(hwnd, dc, text, *d);
      if (PeekWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterRichEditClass() { RegisterSystemClass(RICHEDIT_CLASSA, RichEditProc, CS_GLOBALCLASS | CS_DBLCLKS); }

COLORREF RichEditColourAt(HWND edit, int position) {
  Window* w = PeekWindow(edit);
  if (!w || !w->control || position < 0) return 0;
  auto* d = static_cast<RichEditData*>(w->control.get());
  return static_cast<size_t>(position) < d->colours.size() ? d->colours[static_cast<size_t>(position)] : 0;
}

bool RichEditSelectionHidden(HWND edit) {
  Window* w = PeekWindow(edit);
  return w && w->control && static_cast<RichEditData*>(w->control.get())->hideSelection;
}

}  // namespace plUser32
