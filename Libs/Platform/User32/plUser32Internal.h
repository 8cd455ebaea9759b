// State shared by the files of the user slice.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "User32/plUser32.h"

namespace plUser32 {

struct WindowClass {
  std::string name;
  std::string key;  // lower case
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  bool unicode = false;
  bool system = false;
  int windows = 0;
};

// Per-window data of the built-in controls.
struct ControlData {
  virtual ~ControlData() = default;
};

// One of a window's own scroll bars (SB_HORZ, SB_VERT). A bar shows while
// the window has its style bit (WS_HSCROLL, WS_VSCROLL).
struct ScrollBarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool disabled = false;  // shown without a thumb: nothing to scroll
};

// How a window is shown: its size answers and WM_SIZE codes follow it.
enum class ShowState { Normal, Minimised, Maximised };

struct Window {
  HWND hwnd = nullptr;
  WindowClass* cls = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;  // top-level windows only
  UINT_PTR id = 0;       // child windows only
  HINSTANCE instance = nullptr;
  WNDPROC proc = nullptr;
  bool unicode = false;
  LONG_PTR userData = 0;
  RECT rect{};         // screen coordinates, or the parent's client coordinates for a child
  RECT restoreRect{};  // before minimise or maximise
  ShowState showState = ShowState::Normal;
  bool updatePending = false;
  bool destroying = false;
  std::vector<HWND> children;
  std::unique_ptr<ControlData> control;
  std::map<std::string, HANDLE> props;  // SetPropA, by lower-case name
  std::map<int, LONG_PTR> extra;        // the class's extra bytes, by offset
  std::uint64_t order = 0;
  ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
};

struct MenuItem {
  std::string text;
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR
  HMENU popup = nullptr;
};

struct Menu {
  std::vector<MenuItem> items;
  HWND window = nullptr;  // the window it is attached to
};

struct State {
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  ULONG_PTR nextHandle = 0x10000;
  std::uint64_t nextOrder = 1;

  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quitPending = false;
  int quitCode = 0;
  DWORD messageTime = 0;

  HWND active = nullptr;
  bool background = false;  // another program holds the foreground
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND mouseWindow = nullptr;
  HWND trackLeave = nullptr;
  POINT cursorPos{};

  int cursorCount = 0;
  HCURSOR cursor = nullptr;

  BYTE keyState[256] = {};
  BYTE asyncKeyState[256] = {};

  int screenWidth = 1024;
  int screenHeight = 768;
  int screenBits = 32;

  std::map<HMENU, std::unique_ptr<Menu>> menus;
  std::map<UINT, std::vector<MenuItemTemplate>> menuResources;
  std::map<HACCEL, std::vector<ACCEL>> accelerators;
  std::map<UINT, std::vector<ACCEL>> acceleratorResources;
  std::map<UINT, bool> iconResources;
  std::map<UINT, bool> cursorResources;
  std::map<HDC, HWND> dcs;
  std::map<HICON, bool> icons;  // loaded icons and cursors (not the stock ones)
};

State& GetState();
ULONG_PTR NewHandleValue();

// Looks up a live window; sets ERROR_INVALID_WINDOW_HANDLE when there is none.
Window* FindWindow(HWND hwnd);
// Without touching the last error.
Window* PeekWindow(HWND hwnd);
// The window itself or one below it.
bool IsDescendant(HWND ancestor, HWND hwnd);
// The window itself or one of its children's, not counting owned windows.
bool IsWithin(HWND ancestor, HWND hwnd);

// The class registry (system classes included).
WindowClass* FindClass(const std::string& name, HINSTANCE instance);
void RegisterSystemClasses();
void RegisterSystemClass(const char* name, WNDPROC proc, UINT style);
// The dialog class, the list view and the tree view, registered with the
// other controls.
void RegisterDialogClass();
void RegisterListViewClass();
void RegisterTreeViewClass();

// Non-client insets of a window of this style (left, top, right, bottom).
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);

// The room a window's scroll bars take beside and below its client area
// (right, bottom; left and top are 0), inside its frame. A top-level
// window's bars belong to its picture, right of and below the client area.
RECT ScrollBarInsets(const Window* w);
// A bar of this state drawn in a rectangle of a control's own (the list of
// a combo box), and what a press at a point of it asks: SB_LINEUP,
// SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK (the thumb, grabbed
// `grab` pixels into it) or -1. The position for a dragged thumb's point
// follows from the grab.
void PaintScrollBarIn(HDC dc, RECT at, int bar, const ScrollBarState& s, bool enabled);
int ScrollBarCodeIn(RECT at, int bar, const ScrollBarState& s, POINT p, int* grab);
int ScrollBarPositionIn(RECT at, int bar, const ScrollBarState& s, POINT p, int grab);
// WM_SIZE with the window's client size.
void SendClientSize(HWND hwnd);

// Menu bookkeeping when a window goes.
void DetachMenu(HWND hwnd);
void DestroyMenuTree(HMENU menu);

// The text helpers of the narrow and wide entry points.
std::string Narrow(LPCWSTR text);

// Activation and focus.
void Activate(HWND hwnd);
void Deactivate(HWND hwnd);

// Messages removed from the queue update the key state.
void OnInputRetrieved(const MSG& msg);

}  // namespace plUser32
