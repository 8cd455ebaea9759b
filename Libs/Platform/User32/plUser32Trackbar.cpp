// The trackbar: a horizontal channel and its thumb.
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

struct TrackbarData : ControlData {
  // The position is kept between min and max by the messages that set it. The selection range is
  // only stored and returned; painting ignores it.
  LONG min = 0, max = 100, pos = 0, selStart = 0, selEnd = 0;
};

// Painting and hit testing share this margin, so the thumb is drawn where a click puts it.
constexpr int kTrackbarMargin = 8;

// The position under a client x: the nearest step of the channel.
LONG TrackbarPositionAt(HWND hwnd, const TrackbarData& d, int x) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // At least 1, because the span is the divisor below and a narrow control could bring it to zero
  // or less.
  const int span = std::max<int>(1, rc.right - 2 * kTrackbarMargin);
  const LONG range = std::max<LONG>(0, d.max - d.min);
  // Clamping lets a drag that leaves the channel rest at either end.
  const long long offset = std::clamp<long long>(x - kTrackbarMargin, 0, span);
  // Adding half the span rounds to the nearest step. With a span of 200 and a range of 0 to 100, x
  // = 59 gives offset 51 and (5100 + 100) / 200 = 26.
  return d.min + static_cast<LONG>((offset * range + span / 2) / span);
}

// The owner hears of a drag as a horizontal scroll: the thumb's track while
// it moves, its position and the end of the track when it is released.
void NotifyTrackbarOwner(HWND hwnd, WORD code, LONG pos) {
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// A horizontal channel with the thumb at the position.
void PaintTrackbar(HWND hwnd, HDC dc, RECT rc, const TrackbarData& d) {
  FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  constexpr int kMargin = kTrackbarMargin, kThumbWidth = 10;
  const int mid = rc.bottom / 2;
  DrawSunken(dc, RECT{kMargin, mid - 2, rc.right - kMargin, mid + 2});
  // A range of at least 1 avoids a division by zero when min equals max.
  const LONG range = std::max<LONG>(1, d.max - d.min);
  const int span = std::max<int>(0, rc.right - 2 * kMargin);
  // The inverse of TrackbarPositionAt: position 26 over a span of 200 and a range of 100 lands at
  // 8 + 52 = 60. The product is taken in 64 bits, as a wide range could overflow 32.
  const int x = kMargin + static_cast<int>(static_cast<long long>(d.pos - d.min) * span / range);
  const RECT thumb{x - kThumbWidth / 2, mid - 9, x + kThumbWidth / 2, mid + 9};
  FillColor(dc, thumb, GetSysColor(COLOR_BTNFACE));
  DrawRaised(dc, thumb);
  if (Focused(hwnd)) DrawFocusFrame(dc, RECT{0, 0, rc.right, rc.bottom});
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TrackbarData* d = ControlDataOf<TrackbarData>(hwnd);
  if (msg == WM_PAINT) return PaintClient(hwnd, [&](HDC dc, RECT rc) { PaintTrackbar(hwnd, dc, rc, *d); });
  if (msg == TBM_SETPOS || msg == TBM_SETRANGE || msg == TBM_SETSEL) InvalidateRect(hwnd, nullptr, TRUE);
  // Both halves are read as signed 16-bit values, so a low word of 0xFFCE is a minimum of -50.
  auto lo = static_cast<short>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  auto hi = static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  switch (msg) {
    case TBM_GETPOS:
      return d->pos;
    case TBM_GETRANGEMIN:
      return d->min;
    case TBM_GETRANGEMAX:
      return d->max;
    case TBM_SETRANGE:
      d->min = lo;
      d->max = hi;
      // A new range pulls the position inside it. The inner max keeps the upper bound from falling
      // below the lower, which std::clamp does not allow; a range of 10 to 5 gives position 10.
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      return 0;
    case TBM_SETPOS:
      // Uses the whole lParam, not its low word, and sends the owner no notice.
      d->pos = std::clamp(static_cast<LONG>(lParam), d->min, std::max(d->min, d->max));
      return 0;
    case TBM_SETSEL:
      d->selStart = lo;
      d->selEnd = hi;
      return 0;
    case TBM_GETSELSTART:
      return d->selStart;
    case TBM_GETSELEND:
      return d->selEnd;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      if (msg == WM_LBUTTONDOWN) {
        // A disabled control takes no capture, so the moves that follow are ignored too.
        if (!Enabled(hwnd)) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
      } else if (GetCapture() != hwnd) {
        return 0;
      }
      const LONG pos = TrackbarPositionAt(hwnd, *d, GET_X_LPARAM(lParam));
      // Repaints only when the step changes, while the owner hears TB_THUMBTRACK for the press and
      // for each move of the drag.
      if (pos != d->pos) {
        d->pos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      NotifyTrackbarOwner(hwnd, TB_THUMBTRACK, d->pos);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() != hwnd) return 0;
      // Capture is given up before the owner is told, so its handlers run with the mouse already
      // free.
      ReleaseCapture();
      NotifyTrackbarOwner(hwnd, TB_THUMBPOSITION, d->pos);
      NotifyTrackbarOwner(hwnd, TB_ENDTRACK, d->pos);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plUser32
