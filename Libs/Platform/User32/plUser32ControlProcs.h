// What the built-in control classes share: their window data, the
// parent's notification, painting through BeginPaint, and their window
// procedures, which RegisterSystemClasses registers.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "User32/plUser32Internal.h"

namespace plUser32 {

// The control's own data, made at its first message.
template <class T>
T* ControlDataOf(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T*>(w->control.get());
}

// A window text into a caller's buffer; its length.
inline LRESULT CopyText(const std::string& text, LPARAM buffer) {
  if (!buffer) return 0;
  std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

// WM_COMMAND with the control's id and the code to its parent.
inline void NotifyParent(HWND hwnd, WORD code) {
  Window* w = PeekWindow(hwnd);
  if (w && w->parent) {
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(hwnd));
  }
}

inline bool Focused(HWND hwnd) { return GetFocus() == hwnd; }

inline bool Enabled(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }

inline RECT Client(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return rc;
}

inline COLORREF Ink(HWND hwnd) { return GetSysColor(Enabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

// Paints through BeginPaint and EndPaint with the given drawing.
template <class F>
LRESULT PaintClient(HWND hwnd, F draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) draw(dc, Client(hwnd));
  EndPaint(hwnd, &ps);
  return 0;
}

// The window procedures of the classes.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The class name of the combo boxes' open lists.
constexpr const char* kComboListClass = "ComboLBox";

}  // namespace plUser32
