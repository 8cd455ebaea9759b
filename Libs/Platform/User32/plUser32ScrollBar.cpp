// A window's own scroll bars: their state, the room they take beside the
// client area, their painting and the user's clicks and drags on them.
#include <algorithm>
#include <cstdint>

#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32Timer.h"

namespace plUser32 {

namespace {

// The thumb is not drawn shorter than this, and a track shorter than this gets no thumb at all.
constexpr int kMinThumb = 8;
constexpr int kWheelRowsPerNotch = 3;
// A held arrow or track repeats its scroll after a first pause, then on
// every short tick, until the button is released.
constexpr UINT kRepeatFirstDelay = 400;
constexpr UINT kRepeatInterval = 50;
constexpr UINT_PTR kRepeatTimer = 0xFFF0;  // the window layer's own timer id

enum class BarPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// One record serves the whole program, since there is one mouse. A thumb drag is held in hwnd and
// a line or page press in pressedWindow; bar belongs to whichever of the two is active.
struct ScrollDrag {
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  int grab = 0;                 // the press's distance from the thumb's start
  WORD pressed = SB_ENDSCROLL;  // a line or page press waiting for its release
  HWND pressedWindow = nullptr;
  // It is -1 once the mouse has left the bar, which matches no part and so pauses the repeat.
  int pressedAt = 0;  // where the mouse is along the pressed bar
};

ScrollDrag& ScrollDragState() {
  static ScrollDrag d;
  return d;
}

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Guards the index into Window::scroll: other values, such as SB_BOTH, must not reach it.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// The last position the thumb can reach.
int MaxPosition(const ScrollBarState& s) {
  // The last page must still fit, so the range 0..99 with a page of 10 ends at 90. A page of 0
  // counts as 1 and ends at 99. The 64-bit sum keeps extreme ranges from overflowing.
  const std::int64_t last = static_cast<std::int64_t>(s.max) - std::max<std::int64_t>(s.page, 1) + 1;
  return static_cast<int>(std::clamp<std::int64_t>(last, s.min, std::max(s.min, s.max)));
}

// The page has to be smaller than the number of positions: 0..99 holds 100, so a page of 99
// scrolls and a page of 100 does not.
bool Scrollable(const ScrollBarState& s) {
  return s.max > s.min && static_cast<std::int64_t>(s.page) <= static_cast<std::int64_t>(s.max) - s.min;
}

// One bar's layout along its axis: its length, the arrows' length, the
// thumb (no thumb when thumbEnd == thumbStart).
struct BarLayout {
  int length = 0;
  int arrow = 0;
  int thumbStart = 0;
  int thumbEnd = 0;
};

// Maps the scroll state to pixels. With 0..99, a page of 10, position 45, length 132 and arrows of
// 16, the track is 100 and the thumb 100 * 10 / 100 = 10. Its 90 pixels of travel cover 90 steps,
// so it lies from 61 to 71. PositionAt does the reverse.
BarLayout LayoutOf(const ScrollBarState& s, int length, int arrowLength) {
  BarLayout l;
  l.length = length;
  // On a short bar the arrows share the length instead of overlapping: a length of 20 gives two
  // arrows of 10 and no track.
  l.arrow = std::min(arrowLength, length / 2);
  const int track = length - 2 * l.arrow;
  // Leaves thumbStart and thumbEnd equal, which PartAt and PaintBarAt read as no thumb. The track
  // test also keeps the bounds of the thumb's clamp below in order.
  if (s.disabled || !Scrollable(s) || track < kMinThumb) return l;
  const std::int64_t range = static_cast<std::int64_t>(s.max) - s.min + 1;
  // Without a page there is no proportion to show, so the thumb is as long as an arrow.
  int thumb = s.page ? static_cast<int>(track * static_cast<std::int64_t>(s.page) / range) : arrowLength;
  thumb = std::clamp(thumb, kMinThumb, track);
  const std::int64_t span = range - std::max<std::int64_t>(s.page, 1);
  const std::int64_t pos = static_cast<std::int64_t>(std::clamp(s.pos, s.min, MaxPosition(s))) - s.min;
  l.thumbStart = l.arrow + static_cast<int>(span > 0 ? (track - thumb) * pos / span : 0);
  l.thumbEnd = l.thumbStart + thumb;
  return l;
}

// A bar's rectangle in the window's client coordinates (beside or below
// the client area).
RECT BarRect(HWND hwnd, int bar) {
  RECT c{};
  GetClientRect(hwnd, &c);
  if (bar == SB_VERT) return RECT{c.right, 0, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  return RECT{0, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

BarLayout LayoutOf(const Window* w, HWND hwnd, int bar) {
  const RECT r = BarRect(hwnd, bar);
  const bool vertical = bar == SB_VERT;
  return LayoutOf(w->scroll[bar], vertical ? r.bottom - r.top : r.right - r.left,
                  GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL));
}

bool Shows(const Window* w, int bar) { return (w->style & StyleBit(bar)) != 0; }

// The bar shows or hides with its style bit; the client area follows.
void SetShown(HWND hwnd, int bar, bool show) {
  Window* w = PeekWindow(hwnd);
  // When the style already matches, nothing is invalidated or resized, so repeated SetScrollInfo
  // calls stay cheap.
  if (!w || ((w->style & StyleBit(bar)) != 0) == show) return;
  if (show)
    w->style |= StyleBit(bar);
  else
    w->style &= ~StyleBit(bar);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Comes after the style change because ScrollBarInsets derives the bars' room from the style
  // bits.
  SendClientSize(hwnd);
}

void Redraw(HWND hwnd, BOOL redraw) {
  if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

void PaintArrow(HDC dc, RECT r, int bar, bool towardsEnd, bool enabled) {
  FillColor(dc, r, GetSysColor(COLOR_BTNFACE));
  DrawRaised(dc, r);
  const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A triangle of four rows pointing along the bar.
  for (int i = 0; i < 4; ++i) {
    const int row = towardsEnd ? 3 - i : i;
    if (bar == SB_VERT) {
      FillColor(dc, RECT{cx - i, cy - 2 + row, cx + i + 1, cy - 1 + row}, ink);
    } else {
      FillColor(dc, RECT{cx - 2 + row, cy - i, cx - 1 + row, cy + i + 1}, ink);
    }
  }
}

BarLayout LayoutIn(RECT at, int bar, const ScrollBarState& s) {
  const bool vertical = bar == SB_VERT;
  return LayoutOf(s, vertical ? at.bottom - at.top : at.right - at.left,
                  GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL));
}

void PaintBarAt(HDC dc, RECT at, int bar, const BarLayout& l, bool enabled) {
  // Turns a stretch along the bar into a rectangle across its full thickness, so that one painting
  // order serves both directions.
  auto span = [&](int from, int to) {
    return bar == SB_VERT ? RECT{at.left, at.top + from, at.right, at.top + to}
                          : RECT{at.left + from, at.top, at.left + to, at.bottom};
  };
  FillColor(dc, span(l.arrow, l.length - l.arrow), GetSysColor(COLOR_SCROLLBAR));
  PaintArrow(dc, span(0, l.arrow), bar, false, enabled);
  PaintArrow(dc, span(l.length - l.arrow, l.length), bar, true, enabled);
  if (l.thumbEnd > l.thumbStart) {
    const RECT thumb = span(l.thumbStart, l.thumbEnd);
    FillColor(dc, thumb, GetSysColor(COLOR_BTNFACE));
    DrawRaised(dc, thumb);
  }
}

void PaintBar(HDC dc, const Window* w, HWND hwnd, int bar, POINT origin) {
  const RECT r = BarRect(hwnd, bar);
  const RECT at{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  // A disabled window greys its arrows too, but its thumb stays, as the layout looks only at the
  // bar's own state.
  PaintBarAt(dc, at, bar, LayoutOf(w, hwnd, bar), !w->scroll[bar].disabled && (w->style & WS_DISABLED) == 0);
}

// Each part includes its first pixel and excludes its last bound, so neighbouring parts never
// share a pixel. The arrows are tested before the thumb and are still reported when there is none.
BarPart PartAt(const BarLayout& l, int along) {
  if (along < 0 || along >= l.length) return BarPart::None;
  if (along < l.arrow) return BarPart::LineUp;
  if (along >= l.length - l.arrow) return BarPart::LineDown;
  if (l.thumbEnd <= l.thumbStart) return BarPart::None;  // nothing to scroll
  if (along < l.thumbStart) return BarPart::PageUp;
  if (along >= l.thumbEnd) return BarPart::PageDown;
  return BarPart::Thumb;
}

// The message carries only the low 16 bits of pos: 70000 arrives as 4464. ScrollRequestPosition
// gives handlers the full value from trackPos. The send is synchronous and the handler may destroy
// the window, so callers look it up again before going on.
void Notify(HWND hwnd, int bar, WORD code, int pos) {
  SendMessageA(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

// The thumb's position for its start at `start` along the bar.
int PositionAt(const ScrollBarState& s, const BarLayout& l, int start) {
  const int track = l.length - 2 * l.arrow, thumb = l.thumbEnd - l.thumbStart;
  const std::int64_t span = static_cast<std::int64_t>(s.max) - s.min + 1 - std::max<std::int64_t>(s.page, 1);
  // A thumb that fills the track has no travel, and the division below would be by zero.
  if (track <= thumb || span <= 0) return s.min;
  const std::int64_t offset = std::clamp(start - l.arrow, 0, track - thumb);
  return static_cast<int>(s.min + (offset * span + (track - thumb) / 2) / (track - thumb));
}

// Translates the held scroll code back to its part, so that RepeatPress can compare it with what
// is under the mouse now.
BarPart PressedPart(WORD code) {
  switch (code) {
    case SB_LINEUP:
      return BarPart::LineUp;
    case SB_LINEDOWN:
      return BarPart::LineDown;
    case SB_PAGEUP:
      return BarPart::PageUp;
    case SB_PAGEDOWN:
      return BarPart::PageDown;
    default:
      return BarPart::None;
  }
}

// A tick of a held press: the scroll repeats while the mouse stays on the
// part it pressed (a page press stops once the thumb reaches the mouse).
void RepeatPress(HWND hwnd, UINT, UINT_PTR, DWORD) {
  ScrollDrag& d = ScrollDragState();
  Window* w = PeekWindow(hwnd);
  // A tick for a window that is gone or no longer holds the press stops its own timer.
  if (!w || d.pressedWindow != hwnd) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  // Replaces the long first pause with the short interval. It must precede Notify: if the handler
  // ends the press, the timer killed there would otherwise be started again.
  SetTimer(hwnd, kRepeatTimer, kRepeatInterval, RepeatPress);
  // The layout is worked out afresh because earlier ticks may have moved the thumb. Leaving the
  // part skips only this scroll; the timer runs on, so the repeat resumes when the mouse comes
  // back.
  if (!Shows(w, d.bar) || PartAt(LayoutOf(w, hwnd, d.bar), d.pressedAt) != PressedPart(d.pressed)) return;
  Notify(hwnd, d.bar, d.pressed, 0);
}

void EndPress() {
  ScrollDrag& d = ScrollDragState();
  HWND pressed = d.pressedWindow;
  // Cleared before the message goes out, so that a handler of SB_ENDSCROLL already finds the press
  // over.
  d.pressedWindow = nullptr;
  if (!PeekWindow(pressed)) return;
  KillTimer(pressed, kRepeatTimer);
  Notify(pressed, d.bar, SB_ENDSCROLL, 0);
}

}  // namespace

// Only right and bottom are ever set, as the bars stand on those two sides. A null window has no
// insets.
RECT ScrollBarInsets(const Window* w) {
  RECT r{};
  if (!w) return r;
  if (w->style & WS_VSCROLL) r.right = GetSystemMetrics(SM_CXVSCROLL);
  if (w->style & WS_HSCROLL) r.bottom = GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

void PaintScrollBars(HDC dc, HWND hwnd, POINT clientOrigin) {
  const Window* w = PeekWindow(hwnd);
  if (!w) return;
  if (Shows(w, SB_VERT)) PaintBar(dc, w, hwnd, SB_VERT, clientOrigin);
  if (Shows(w, SB_HORZ)) PaintBar(dc, w, hwnd, SB_HORZ, clientOrigin);
  // Each bar ends where the client area does, so with both shown a square is left that neither
  // paints.
  if (Shows(w, SB_VERT) && Shows(w, SB_HORZ)) {
    // The corner between the two bars.
    const RECT v = BarRect(hwnd, SB_VERT), h = BarRect(hwnd, SB_HORZ);
    FillColor(
        dc, RECT{v.left + clientOrigin.x, h.top + clientOrigin.y, v.right + clientOrigin.x, h.bottom + clientOrigin.y},
        GetSysColor(COLOR_BTNFACE));
  }
}

HWND ScrollBarDragWindow() {
  ScrollDrag& d = ScrollDragState();
  // A window may be destroyed in the middle of a drag; the stale handle is dropped when next asked
  // for.
  if (d.hwnd && !PeekWindow(d.hwnd)) d.hwnd = nullptr;
  return d.hwnd;
}

// This and the next two functions serve a bar at any rectangle with a state passed in, without
// reading a window or the shared drag record. The caller keeps the grab distance and the position
// itself.
void PaintScrollBarIn(HDC dc, RECT at, int bar, const ScrollBarState& s, bool enabled) {
  PaintBarAt(dc, at, bar, LayoutIn(at, bar, s), enabled && !s.disabled);
}

// Answers -1 outside the rectangle, on a disabled bar and on a track without a thumb. grab may be
// null and is written only for a press on the thumb.
int ScrollBarCodeIn(RECT at, int bar, const ScrollBarState& s, POINT p, int* grab) {
  if (p.x < at.left || p.x >= at.right || p.y < at.top || p.y >= at.bottom || s.disabled) return -1;
  const BarLayout l = LayoutIn(at, bar, s);
  const int along = bar == SB_VERT ? p.y - at.top : p.x - at.left;
  switch (PartAt(l, along)) {
    case BarPart::LineUp:
      return SB_LINEUP;
    case BarPart::LineDown:
      return SB_LINEDOWN;
    case BarPart::PageUp:
      return SB_PAGEUP;
    case BarPart::PageDown:
      return SB_PAGEDOWN;
    case BarPart::Thumb:
      if (grab) *grab = along - l.thumbStart;
      return SB_THUMBTRACK;
    case BarPart::None:
      break;
  }
  return -1;
}

// Taking off the grab distance keeps the thumb from jumping to the mouse. A thumb at 61 pressed at
// 65 has a grab of 4; with the mouse at 75 its start is 71.
int ScrollBarPositionIn(RECT at, int bar, const ScrollBarState& s, POINT p, int grab) {
  const int along = bar == SB_VERT ? p.y - at.top : p.x - at.left;
  return PositionAt(s, LayoutIn(at, bar, s), along - grab);
}

HWND ScrollBarMouseOwner() {
  ScrollDrag& d = ScrollDragState();
  if (d.pressedWindow && !PeekWindow(d.pressedWindow)) d.pressedWindow = nullptr;
  return ScrollBarDragWindow() ? d.hwnd : d.pressedWindow;
}

// Handles an active drag first, then a held press, and only then looks for a new press on a bar.
// Each send may run code that destroys the window or changes the shared record, so both are
// checked again afterwards.
bool ScrollBarMouse(HWND hwnd, int button, bool down, POINT client) {
  ScrollDrag& d = ScrollDragState();
  Window* w = PeekWindow(hwnd);
  if (!w) return false;
  if (ScrollBarDragWindow() == hwnd) {
    ScrollBarState& s = w->scroll[d.bar];
    const RECT r = BarRect(hwnd, d.bar);
    const int along = d.bar == SB_VERT ? client.y - r.top : client.x - r.left;
    const int pos = PositionAt(s, LayoutOf(w, hwnd, d.bar), along - d.grab);
    // Mouse moves that stay within one position send nothing.
    if (pos != s.trackPos) {
      s.trackPos = pos;
      Notify(hwnd, d.bar, SB_THUMBTRACK, pos);
    }
    if (button == 0 && !down) {
      // The drag ends before the last messages, so a SetScrollInfo call in their handler can bring
      // trackPos back in line with pos.
      d.hwnd = nullptr;
      if ((w = PeekWindow(hwnd))) Notify(hwnd, d.bar, SB_THUMBPOSITION, w->scroll[d.bar].trackPos);
      if (PeekWindow(hwnd)) Notify(hwnd, d.bar, SB_ENDSCROLL, 0);
    }
    return true;
  }
  if (d.pressedWindow && !PeekWindow(d.pressedWindow)) d.pressedWindow = nullptr;
  if (d.pressedWindow == hwnd && button < 0) {
    // The held press follows the mouse: it repeats only over its part.
    const RECT r = BarRect(hwnd, d.bar);
    d.pressedAt = d.bar == SB_VERT ? client.y - r.top : client.x - r.left;
    if (client.x < r.left || client.x >= r.right || client.y < r.top || client.y >= r.bottom) d.pressedAt = -1;
    return true;
  }
  // hwnd is not compared here: the release ends the press even when it arrives over another
  // window.
  if (button == 0 && !down && d.pressedWindow) {
    // A line or page press ends with the button's release.
    EndPress();
    return true;
  }
  if (button != 0 || !down) return false;
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!Shows(w, bar)) continue;
    const RECT r = BarRect(hwnd, bar);
    if (client.x < r.left || client.x >= r.right || client.y < r.top || client.y >= r.bottom) continue;
    // The click is taken without scrolling, so it does not pass on to whatever else would handle
    // it.
    if (!IsWindowEnabled(hwnd) || w->scroll[bar].disabled) return true;
    const BarLayout l = LayoutOf(w, hwnd, bar);
    const int along = bar == SB_VERT ? client.y - r.top : client.x - r.left;
    d.bar = bar;
    switch (PartAt(l, along)) {
      case BarPart::LineUp:
        d.pressed = SB_LINEUP;
        break;
      case BarPart::LineDown:
        d.pressed = SB_LINEDOWN;
        break;
      case BarPart::PageUp:
        d.pressed = SB_PAGEUP;
        break;
      case BarPart::PageDown:
        d.pressed = SB_PAGEDOWN;
        break;
      case BarPart::Thumb:
        d.hwnd = hwnd;
        d.grab = along - l.thumbStart;
        // The drag starts from the current position, and the handler hears of it at once, before
        // any movement.
        w->scroll[bar].trackPos = w->scroll[bar].pos;
        Notify(hwnd, bar, SB_THUMBTRACK, w->scroll[bar].pos);
        return true;
      case BarPart::None:
        return true;
    }
    if (d.pressedWindow) EndPress();
    // The press is recorded before the first scroll is sent, so that a handler can end it.
    d.pressedWindow = hwnd;
    d.pressedAt = along;
    Notify(hwnd, bar, d.pressed, 0);
    // The repeat starts only if the window and this press both outlived the handler.
    if (PeekWindow(hwnd) && d.pressedWindow == hwnd) SetTimer(hwnd, kRepeatTimer, kRepeatFirstDelay, RepeatPress);
    return true;
  }
  return false;
}

// Only computes the position; storing it is left to the caller. Codes without a case, such as
// SB_ENDSCROLL, give the current position.
int ScrollRequestPosition(HWND hwnd, int bar, WORD code) {
  Window* w = PeekWindow(hwnd);
  if (!w || !ValidBar(bar)) return 0;
  const ScrollBarState& s = w->scroll[bar];
  // A page of 0 moves by one, and the cap keeps a huge unsigned page from turning negative as an
  // int.
  const int page = static_cast<int>(std::min<UINT>(std::max<UINT>(s.page, 1), 0x7FFFFFFF));
  std::int64_t pos = s.pos;
  switch (code) {
    case SB_LINEUP:
      pos -= 1;
      break;
    case SB_LINEDOWN:
      pos += 1;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = s.trackPos;
      break;
    case SB_TOP:
      pos = s.min;
      break;
    // The clamp below turns this into the last reachable position: 90 for 0..99 with a page of 10.
    case SB_BOTTOM:
      pos = s.max;
      break;
    default:
      break;
  }
  return static_cast<int>(std::clamp<std::int64_t>(pos, s.min, MaxPosition(s)));
}

// A turn away from the user is positive and scrolls up, hence the minus: 120 gives -3 and -240
// gives 6. Dividing first means less than a full notch gives 0.
int WheelRows(WPARAM wParam) { return -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelRowsPerNotch; }

}  // namespace plUser32

// Applies the range, then the page, then the position, as each is limited by the one before. The
// result is the position actually kept, or 0 for a bad window, bar or null info.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  plUser32::Window* w = plUser32::FindWindow(hwnd);
  if (!w || !info || !plUser32::ValidBar(bar)) return 0;
  plUser32::ScrollBarState& s = w->scroll[bar];
  if (info->fMask & SIF_RANGE) {
    s.min = info->nMin;
    // A maximum below the minimum collapses the range to a single position, which cannot scroll.
    s.max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) {
    const std::int64_t range = static_cast<std::int64_t>(s.max) - s.min + 1;
    s.page = static_cast<UINT>(std::min<std::int64_t>(info->nPage, range));
  }
  if (info->fMask & SIF_POS) s.pos = info->nPos;
  // Runs even without SIF_POS, since a smaller range can strand the old position: 90 becomes 40
  // when the range shrinks to 0..49 with a page of 10.
  s.pos = std::clamp(s.pos, s.min, plUser32::MaxPosition(s));
  // The thumb being dragged keeps its track position until it is let go.
  if (plUser32::ScrollBarDragWindow() != hwnd || plUser32::ScrollDragState().bar != bar) s.trackPos = s.pos;
  // Only a new range or page can show, hide or disable the bar; a mere position change leaves that
  // alone. SIF_DISABLENOSCROLL keeps a bar with nothing to scroll visible but disabled.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    const bool scrollable = plUser32::Scrollable(s);
    s.disabled = !scrollable;
    plUser32::SetShown(hwnd, bar, scrollable || (info->fMask & SIF_DISABLENOSCROLL));
  }
  plUser32::Redraw(hwnd, redraw);
  return s.pos;
}

// Fields not asked for in fMask keep whatever the caller had in them.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  plUser32::Window* w = plUser32::FindWindow(hwnd);
  if (!w || !info || !plUser32::ValidBar(bar)) return FALSE;
  const plUser32::ScrollBarState& s = w->scroll[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.trackPos;
  return TRUE;
}

// Goes through SetScrollInfo for the clamping and returns the position from before, so 0 can mean
// either failure or an old position of 0.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  plUser32::Window* w = plUser32::FindWindow(hwnd);
  if (!w || !plUser32::ValidBar(bar)) return 0;
  const int previous = w->scroll[bar].pos;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  plUser32::Window* w = plUser32::FindWindow(hwnd);
  return w && plUser32::ValidBar(bar) ? w->scroll[bar].pos : 0;
}

// The page stays as it was, but the position may be pulled into the new range and the bar may
// appear or vanish.
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!plUser32::FindWindow(hwnd) || !plUser32::ValidBar(bar)) return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  plUser32::Window* w = plUser32::FindWindow(hwnd);
  if (!w || !plUser32::ValidBar(bar) || !minPos || !maxPos) return FALSE;
  *minPos = w->scroll[bar].min;
  *maxPos = w->scroll[bar].max;
  return TRUE;
}

// Changes visibility only; range, page, position and the disabled state stay. A bar value other
// than the three known ones changes nothing and gives FALSE.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!plUser32::FindWindow(hwnd)) return FALSE;
  if (bar == SB_BOTH || bar == SB_VERT) plUser32::SetShown(hwnd, SB_VERT, show != FALSE);
  if (bar == SB_BOTH || bar == SB_HORZ) plUser32::SetShown(hwnd, SB_HORZ, show != FALSE);
  return bar == SB_BOTH || plUser32::ValidBar(bar);
}
