// The edit control: one line or several, scrolled, with the shared typing.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "User32/plComCtl32StatusBar.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32ControlProcs.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32TextEditing.h"

namespace plUser32 {

namespace {

constexpr DWORD ES_MULTILINE_STYLE = 0x0004;

// An edit field: its text, a selection, typed characters, and how far the
// text is scrolled (a multi-line field by lines, any field sideways by
// pixels).
struct EditData : ControlData {
  TextSelection sel;
  int firstLine = 0;
  int xOffset = 0;
  bool vbar = false;  // made with WS_VSCROLL
  bool hbar = false;  // made with WS_HSCROLL
};

bool Multiline(HWND hwnd) { return (PeekWindow(hwnd)->style & ES_MULTILINE_STYLE) != 0; }

std::vector<TextLine> EditLines(HWND hwnd) {
  return SplitTextLines(PeekWindow(hwnd)->text, LineBreak::CrLf, Multiline(hwnd));
}

std::string LineText(const std::string& text, const TextLine& line) {
  return text.substr(line.start, line.end - line.start);
}

// Whole lines that fit in the field (at least one).
int EditVisibleLines(HWND hwnd) { return std::max(1, static_cast<int>((Client(hwnd).bottom - 1) / EditLineHeight())); }

// The widest line's extent with the margins and the caret.
int EditTextWidth(const std::string& text, const std::vector<TextLine>& lines) {
  int widest = 0;
  for (const TextLine& line : lines) widest = std::max(widest, EditCaretX(LineText(text, line), line.end - line.start));
  return widest + 3;
}

// Clamps the scroll to the text and sets the bars to match; repaints when
// anything moved.
void ScrollEditTo(HWND hwnd, EditData* d, int firstLine, int xOffset) {
  const std::string& text = PeekWindow(hwnd)->text;
  const bool multiline = Multiline(hwnd);
  const std::vector<TextLine> lines = EditLines(hwnd);
  const int count = static_cast<int>(lines.size()), rows = EditVisibleLines(hwnd);
  const int width = EditTextWidth(text, lines), clientWidth = static_cast<int>(Client(hwnd).right);
  firstLine = multiline ? std::clamp(firstLine, 0, std::max(0, count - rows)) : 0;
  xOffset = std::clamp(xOffset, 0, std::max(0, width - clientWidth));
  if (firstLine != d->firstLine || xOffset != d->xOffset) InvalidateRect(hwnd, nullptr, TRUE);
  d->firstLine = firstLine;
  d->xOffset = xOffset;
  // The bars stay shown, without a thumb while everything fits.
  if (d->vbar) {
    SCROLLINFO v{sizeof(SCROLLINFO),
                 SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                 0,
                 count - 1,
                 static_cast<UINT>(rows),
                 firstLine,
                 0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
  }
  if (d->hbar) {
    SCROLLINFO h{sizeof(SCROLLINFO),
                 SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                 0,
                 width - 1,
                 static_cast<UINT>(std::max(0, clientWidth)),
                 xOffset,
                 0};
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
  }
}

// The caret scrolls into view: by lines above or below, sideways where the
// field scrolls sideways.
void ScrollEditCaret(HWND hwnd, EditData* d) {
  const Window* w = PeekWindow(hwnd);
  const std::string& text = w->text;
  const std::vector<TextLine> lines = EditLines(hwnd);
  const size_t caret = std::min(d->sel.caret, text.size());
  const int line = TextLineOf(lines, caret), rows = EditVisibleLines(hwnd);
  int first = d->firstLine, offset = d->xOffset;
  if (line < first)
    first = line;
  else if (line >= first + rows)
    first = line - rows + 1;
  if ((w->style & ES_AUTOHSCROLL) || d->hbar) {
    const TextLine& l = lines[static_cast<size_t>(line)];
    const int x = EditCaretX(LineText(text, l), std::min(caret, l.end) - l.start);
    const int clientWidth = static_cast<int>(Client(hwnd).right);
    if (x - 2 < offset)
      offset = x - 2;
    else if (x + 2 > offset + clientWidth)
      offset = x + 2 - clientWidth;
  }
  ScrollEditTo(hwnd, d, first, offset);
}

// The character of a line nearest to a pixel of the field (lines above or
// below the field give the first or the last line shown and beyond).
size_t EditPositionAtPoint(HWND hwnd, const EditData& d, int x, int y) {
  const std::string& text = PeekWindow(hwnd)->text;
  const std::vector<TextLine> lines = EditLines(hwnd);
  int line = 0;
  if (Multiline(hwnd)) {
    const int row = y < 1 ? -1 : (y - 1) / EditLineHeight();
    line = std::clamp(d.firstLine + row, 0, static_cast<int>(lines.size()) - 1);
  }
  const TextLine& l = lines[static_cast<size_t>(line)];
  return l.start + EditPositionAt(LineText(text, l), x + d.xOffset);
}

// WM_VSCROLL (lines) and WM_HSCROLL (pixels, a line being an average
// character) on the field's own position.
void EditScrollRequest(HWND hwnd, EditData* d, int bar, WORD code) {
  const bool vertical = bar == SB_VERT;
  const int step = vertical ? 1 : EditAverageCharWidth();
  const int page = vertical ? EditVisibleLines(hwnd) : std::max<int>(step, Client(hwnd).right);
  int pos = vertical ? d->firstLine : d->xOffset;
  switch (code) {
    case SB_LINEUP:
      pos -= step;
      break;
    case SB_LINEDOWN:
      pos += step;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      pos = 1 << 30;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = ScrollRequestPosition(hwnd, bar, code);
      break;
    default:
      return;
  }
  if (vertical)
    ScrollEditTo(hwnd, d, pos, d->xOffset);
  else
    ScrollEditTo(hwnd, d, d->firstLine, pos);
}

// The field as the shared typing sees it.
TextTarget EditTarget(HWND hwnd, EditData* d) {
  Window* w = PeekWindow(hwnd);
  return TextTarget{w->text,
                    d->sel,
                    LineBreak::CrLf,
                    Multiline(hwnd),
                    (w->style & ES_READONLY) != 0,
                    false,
                    EditVisibleLines(hwnd),
                    [w](size_t from, size_t to, const std::string& with) { w->text.replace(from, to - from, with); }};
}

// After a key, a character or a clipboard message: the picture follows,
// the caret stays in view, and a changed text tells the parent.
void AfterEditChange(HWND hwnd, EditData* d, TextChange change) {
  if (change == TextChange::None) return;
  InvalidateRect(hwnd, nullptr, TRUE);
  ScrollEditCaret(hwnd, d);
  if (change == TextChange::Text) NotifyParent(hwnd, EN_CHANGE);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditData* d = ControlDataOf<EditData>(hwnd);
  std::string& text = PeekWindow(hwnd)->text;
  d->sel.Clamp(text.size());
  switch (msg) {
    case WM_CREATE: {
      // A field's bars stay shown: without a thumb while the text fits.
      const DWORD style = PeekWindow(hwnd)->style;
      d->vbar = (style & WS_VSCROLL) != 0;
      d->hbar = (style & WS_HSCROLL) != 0;
      ScrollEditTo(hwnd, d, 0, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      d->sel.Place(0);
      InvalidateRect(hwnd, nullptr, TRUE);
      ScrollEditTo(hwnd, d, 0, 0);
      return r;
    }
    case WM_SIZE:
      ScrollEditTo(hwnd, d, d->firstLine, d->xOffset);
      return 0;
    case EM_SETSEL: {
      InvalidateRect(hwnd, nullptr, TRUE);
      const INT_PTR start = static_cast<INT_PTR>(wParam), end = static_cast<INT_PTR>(lParam);
      if (start == -1) {
        d->sel.Place(text.size());  // no selection
        return 0;
      }
      d->sel.anchor = static_cast<size_t>(std::max<INT_PTR>(0, start));
      d->sel.caret = end < 0 ? text.size() : static_cast<size_t>(end);
      d->sel.Clamp(text.size());
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->sel.Start());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->sel.End());
      return MAKELPARAM(static_cast<WORD>(d->sel.Start()), static_cast<WORD>(d->sel.End()));
    case EM_GETFIRSTVISIBLELINE:
      // A single-line field answers its first visible character.
      if (!Multiline(hwnd)) return static_cast<LRESULT>(EditPositionAt(text, d->xOffset + 2));
      return d->firstLine;
    case EM_LINESCROLL:
      // Sideways by characters, down by lines; multi-line fields only.
      if (!Multiline(hwnd)) return FALSE;
      ScrollEditTo(hwnd, d, d->firstLine + static_cast<int>(static_cast<INT_PTR>(lParam)),
                   d->xOffset + static_cast<int>(static_cast<INT_PTR>(wParam)) * EditAverageCharWidth());
      return TRUE;
    case EM_SCROLLCARET:
      ScrollEditCaret(hwnd, d);
      return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
      EditScrollRequest(hwnd, d, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      if (Multiline(hwnd)) ScrollEditTo(hwnd, d, d->firstLine + WheelRows(wParam), d->xOffset);
      return 0;
    case WM_CHAR: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextChar(target, wParam));
      return 0;
    }
    case WM_KEYDOWN: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextKeyDown(target, wParam));
      return 0;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextClipboardMessage(target, msg));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      const size_t at = EditPositionAtPoint(hwnd, *d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (TextMouseMessage(hwnd, text, d->sel, msg, wParam, at)) AfterEditChange(hwnd, d, TextChange::Selection);
      return 0;
    }
    case WM_PAINT:
      return PaintClient(hwnd, [&](HDC dc, RECT rc) {
        const DWORD style = PeekWindow(hwnd)->style;
        PaintEditField(dc, rc, text, d->sel.Start(), d->sel.End(), Focused(hwnd), (style & ES_MULTILINE_STYLE) != 0,
                       Enabled(hwnd), d->firstLine, d->xOffset);
      });
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plUser32
