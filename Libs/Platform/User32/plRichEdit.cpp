#include "User32/plRichEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32TextEditing.h"

namespace plUser32 {

namespace {

constexpr int kRichEditMargin = 2;
// A tab reaches the next stop; stops stand every half inch at 96 dots an
// inch, as the control has them by default.
constexpr int kRichTabStop = 48;

struct RichEditData : ControlData {
  std::vector<COLORREF> colours;  // one per character of the window's text
  COLORREF typing = 0;            // the colour of the next typed character
  TextSelection sel;
  bool caretMoved = false;  // the caret goes into view after this message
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

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\r')) + 1;
}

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

// [from, to) of the text becomes `with`, in the typing colour.
void Replace(Window* w, RichEditData* d, size_t from, size_t to, const std::string& with) {
  std::string& text = w->text;
  to = std::min(to, text.size());
  from = std::min(from, to);
  d->colours.resize(text.size(), d->typing);
  text.replace(from, to - from, with);
  d->colours.erase(d->colours.begin() + static_cast<std::ptrdiff_t>(from),
                   d->colours.begin() + static_cast<std::ptrdiff_t>(to));
  d->colours.insert(d->colours.begin() + static_cast<std::ptrdiff_t>(from), with.size(), d->typing);
}

// The width of a line's text, each tab reaching the next tab stop.
int TabbedWidth(const std::string& line) {
  int x = 0;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    x += LabelWidth(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return x;
    x = (x / kRichTabStop + 1) * kRichTabStop;
    from = tab + 1;
  }
}

// The column of a line whose left edge is nearest to a point of the text.
size_t TabbedColumnAt(const std::string& line, int x) {
  size_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t column = 0; column <= line.size(); ++column) {
    const int distance = std::abs(TabbedWidth(line.substr(0, column)) - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = column;
    }
  }
  return best;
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
  const size_t selStart = std::min(d.sel.Start(), text.size()), selEnd = std::min(d.sel.End(), text.size());
  const INT_PTR first = LineStart(text, static_cast<size_t>(std::max(0, d.firstVisible)));
  if (first < 0) return;
  size_t lineStart = static_cast<size_t>(first);
  for (int y = kRichEditMargin; y < client.bottom; y += lineHeight) {
    size_t lineEnd = text.find('\r', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    auto xAt = [&](size_t column) { return kRichEditMargin - d.xOffset + TabbedWidth(line.substr(0, column)); };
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
      // A tab draws nothing: the text after it starts at its stop.
      for (size_t piece = from; piece < to;) {
        const size_t end = std::min(line.find('\t', piece), to);
        if (end > piece)
          DrawLabel(dc, line.substr(piece, end - piece), RECT{xAt(piece), y, client.right, y + lineHeight},
                    DT_LEFT | DT_SINGLELINE | DT_NOCLIP, colour);
        piece = end + 1;
      }
      from = to;
    }
    if (focused && selStart == selEnd && selEnd >= lineStart && selEnd <= lineEnd) {
      const int x = xAt(selEnd - lineStart);  // an empty selection is the caret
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
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return true;
    default:
      return false;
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
    widest = std::max(widest, TabbedWidth(text.substr(start, end - start)));
    if (last) break;
    start = end + 1;
  }
  return widest + 2 * kRichEditMargin;
}

RECT RichClient(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return client;
}

int RichLineHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(hwnd, dc);
  return std::max<int>(1, tm.tmHeight);
}

// The whole lines that fit (at least one).
int RichVisibleLines(HWND hwnd) {
  return std::max(1, static_cast<int>((RichClient(hwnd).bottom - kRichEditMargin) / RichLineHeight(hwnd)));
}

// The vertical bar follows the first visible line: one step a line, a page
// the lines that fit. The horizontal bar follows the sideways scroll in
// pixels and shows while the widest line does not fit.
void SyncRichScroll(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  RichEditData* d = RichData(hwnd);
  if (!w || !d) return;
  const int width = RichTextWidth(w->text);
  d->xOffset = std::clamp(d->xOffset, 0, std::max(0, width - static_cast<int>(RichClient(hwnd).right)));
  if (d->scrolls) {
    const int lines = static_cast<int>(LineCount(w->text));
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    lines - 1,
                    static_cast<UINT>(RichVisibleLines(hwnd)),
                    d->firstVisible,
                    0};
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
  }
  if (d->hscrolls && PeekWindow(hwnd)) {
    SCROLLINFO side{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    width - 1,
                    static_cast<UINT>(std::max<LONG>(1, RichClient(hwnd).right)),
                    d->xOffset,
                    0};
    SetScrollInfo(hwnd, SB_HORZ, &side, TRUE);
  }
}

// The caret goes into view: the lines scroll to bring its line in, and,
// where the control scrolls sideways, the text scrolls to its column.
void ShowRichCaret(HWND hwnd, RichEditData* d) {
  const Window* w = PeekWindow(hwnd);
  const std::string& text = w->text;
  const size_t caret = std::min(d->sel.caret, text.size());
  const int line = static_cast<int>(LineOf(text, caret)), rows = RichVisibleLines(hwnd);
  if (line < d->firstVisible)
    d->firstVisible = line;
  else if (line >= d->firstVisible + rows)
    d->firstVisible = line - rows + 1;
  if (!d->hscrolls && !(w->style & ES_AUTOHSCROLL)) return;
  const size_t from = static_cast<size_t>(LineStart(text, static_cast<size_t>(line)));
  const int x = kRichEditMargin + TabbedWidth(text.substr(from, caret - from));
  const int width = static_cast<int>(RichClient(hwnd).right);
  if (x - kRichEditMargin < d->xOffset)
    d->xOffset = x - kRichEditMargin;
  else if (x + kRichEditMargin > d->xOffset + width)
    d->xOffset = x + kRichEditMargin - width;
}

// The character nearest to a point of the client area; above or below the
// lines shown, the line before or after them.
size_t RichPositionAtPoint(HWND hwnd, const RichEditData& d, int x, int y) {
  const std::string& text = PeekWindow(hwnd)->text;
  const int row = y < kRichEditMargin ? -1 : (y - kRichEditMargin) / RichLineHeight(hwnd);
  const int last = static_cast<int>(LineCount(text)) - 1;
  const size_t line = static_cast<size_t>(std::clamp(d.firstVisible + row, 0, last));
  const size_t start = static_cast<size_t>(LineStart(text, line));
  size_t end = text.find('\r', start);
  if (end == std::string::npos) end = text.size();
  return start + TabbedColumnAt(text.substr(start, end - start), x + d.xOffset - kRichEditMargin);
}

// The control as the shared typing sees it.
TextTarget RichTarget(HWND hwnd, Window* w, RichEditData* d) {
  return TextTarget{w->text,
                    d->sel,
                    LineBreak::Cr,
                    (w->style & ES_MULTILINE) != 0,
                    (w->style & ES_READONLY) != 0,
                    true,
                    RichVisibleLines(hwnd),
                    [w, d](size_t from, size_t to, const std::string& with) { Replace(w, d, from, to, with); }};
}

// The picture follows a change of the text or the selection, and the caret
// goes into view.
void RichChanged(HWND hwnd, RichEditData* d, TextChange change) {
  if (change == TextChange::None) return;
  d->caretMoved = true;
  InvalidateRect(hwnd, nullptr, TRUE);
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
    if (code == SB_LINELEFT)
      left = d->xOffset - EditAverageCharWidth();
    else if (code == SB_LINERIGHT)
      left = d->xOffset + EditAverageCharWidth();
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
    const int first =
        msg == WM_VSCROLL ? ScrollRequestPosition(hwnd, SB_VERT, LOWORD(wParam)) : d->firstVisible + WheelRows(wParam);
    d->firstVisible = std::clamp(first, 0, std::max(0, last));
    InvalidateRect(hwnd, nullptr, TRUE);
    SyncRichScroll(hwnd);
    return 0;
  }
  const LRESULT answer = RichEditMessage(hwnd, msg, wParam, lParam);
  RichEditData* d = PeekWindow(hwnd) ? RichData(hwnd) : nullptr;
  if (!d) return answer;
  const bool moved = d->caretMoved;
  if (moved) ShowRichCaret(hwnd, d);
  d->caretMoved = false;
  if (msg == WM_SETTEXT) d->xOffset = 0;
  if (ChangesRichPicture(msg)) InvalidateRect(hwnd, nullptr, TRUE);
  if (moved || ChangesRichPicture(msg) || msg == WM_CREATE || msg == WM_SIZE) SyncRichScroll(hwnd);
  return answer;
}

LRESULT RichEditMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = PeekWindow(hwnd);
  RichEditData* d = RichData(hwnd);
  if (!w || !d) return 0;
  std::string& text = w->text;
  d->sel.Clamp(text.size());
  switch (msg) {
    case WM_SETTEXT:
      text = ToRichText(reinterpret_cast<const char*>(lParam));
      d->colours.assign(text.size(), d->typing);
      d->sel.Place(0);
      d->firstVisible = 0;
      return TRUE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text.size());
    case EM_GETTEXTLENGTHEX:
      return static_cast<LRESULT>(text.size());
    case EM_GETTEXTEX: {
      const GETTEXTEX* g = reinterpret_cast<const GETTEXTEX*>(wParam);
      char* out = reinterpret_cast<char*>(lParam);
      if (!g || !out || g->cb == 0) return 0;
      size_t n = std::min<size_t>(text.size(), g->cb - 1);
      std::memcpy(out, text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(LineCount(text));
    case EM_LINEFROMCHAR: {
      const INT_PTR at = static_cast<INT_PTR>(wParam);
      return static_cast<LRESULT>(LineOf(text, at < 0 ? d->sel.Start() : static_cast<size_t>(at)));
    }
    case EM_LINEINDEX: {
      const INT_PTR line = static_cast<INT_PTR>(wParam);
      return LineStart(text, line < 0 ? LineOf(text, d->sel.Start()) : static_cast<size_t>(line));
    }
    case EM_SETSEL: {
      const INT_PTR start = static_cast<INT_PTR>(wParam), end = static_cast<INT_PTR>(lParam);
      if (start == -1) {
        d->sel.Place(d->sel.Start());  // no selection: the caret stays
      } else {
        // The start is the anchor, the end the caret.
        d->sel.anchor = static_cast<size_t>(std::max<INT_PTR>(0, start));
        d->sel.caret = end < 0 ? text.size() : static_cast<size_t>(end);
        d->sel.Clamp(text.size());
      }
      // A hidden selection moves without scrolling (the colouring's way).
      d->caretMoved = !d->hideSelection;
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->sel.Start());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->sel.End());
      return MAKELPARAM(static_cast<WORD>(d->sel.Start()), static_cast<WORD>(d->sel.End()));
    case EM_REPLACESEL: {
      const std::string with = ToRichText(reinterpret_cast<const char*>(lParam));
      Replace(w, d, d->sel.Start(), d->sel.End(), with);
      d->sel.Place(d->sel.Start() + with.size());
      d->caretMoved = true;
      return 0;
    }
    case EM_SETCHARFORMAT: {
      const CHARFORMAT2A* f = reinterpret_cast<const CHARFORMAT2A*>(lParam);
      if (!f || f->cbSize < offsetof(CHARFORMAT2A, bCharSet) || !(f->dwMask & CFM_COLOR)) return FALSE;
      if (wParam & SCF_ALL) {
        std::fill(d->colours.begin(), d->colours.end(), f->crTextColor);
        d->typing = f->crTextColor;
      } else if (wParam & SCF_SELECTION) {
        const size_t from = std::min(d->sel.Start(), d->colours.size()), to = std::min(d->sel.End(), d->colours.size());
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
      f->crTextColor = d->sel.Start() < d->colours.size() ? d->colours[d->sel.Start()] : d->typing;
      return CFM_COLOR;
    }
    case EM_GETFIRSTVISIBLELINE:
      return d->firstVisible;
    case EM_HIDESELECTION:
      d->hideSelection = wParam != 0;
      return 0;
    case EM_LINESCROLL: {
      const int last = static_cast<int>(LineCount(text)) - 1;
      d->firstVisible = std::clamp(d->firstVisible + static_cast<int>(lParam), 0, std::max(0, last));
      d->xOffset += static_cast<int>(static_cast<INT_PTR>(wParam)) * EditAverageCharWidth();  // clamped with the bars
      return TRUE;
    }
    case WM_CHAR: {
      TextTarget target = RichTarget(hwnd, w, d);
      RichChanged(hwnd, d, TextChar(target, wParam));
      return 0;
    }
    case WM_KEYDOWN: {
      TextTarget target = RichTarget(hwnd, w, d);
      RichChanged(hwnd, d, TextKeyDown(target, wParam));
      return 0;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: {
      TextTarget target = RichTarget(hwnd, w, d);
      RichChanged(hwnd, d, TextClipboardMessage(target, msg));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      const size_t at = RichPositionAtPoint(hwnd, *d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (TextMouseMessage(hwnd, text, d->sel, msg, wParam, at)) RichChanged(hwnd, d, TextChange::Selection);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintRichEdit(hwnd, dc, text, *d);
      if (PeekWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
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
