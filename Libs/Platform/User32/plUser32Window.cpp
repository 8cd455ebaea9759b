// Window classes, windows, geometry, show state, activation and focus,
// window longs, the default window procedure and painting.
#include <algorithm>
#include <cstring>

#include "User32/plDInput8.h"
#include "User32/plDisplay.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32Timer.h"
#include "Win32/plShlwapi.h"

namespace plUser32 {

namespace {

// Class names match without regard to case. Stored keys and looked-up names must both pass through
// here, or a registered class would not be found.
std::string Lower(const std::string& s) { return plWin32::LowerAscii(s); }

// Decided by style alone. Window::parent holds the owner of a top-level window as well as the
// parent of a child, so a non-null parent does not make a window a child.
bool IsTopLevel(const Window* w) { return !(w->style & WS_CHILD); }

// Screen position of a window's client origin.
POINT ClientOrigin(const Window* w);

// An owned top-level window (a tool window, a dialog) is placed on the
// screen like any top-level window; only a child is placed in its parent.
RECT ScreenRect(const Window* w) {
  RECT r = w->rect;
  if (w->parent && !IsTopLevel(w)) {
    if (const Window* p = PeekWindow(w->parent)) {
      // A child's rectangle is relative to its parent's client area, so the sum climbs through
      // ClientOrigin, which calls back here, until it meets a top-level window. With a parent at
      // (100, 50), a sizing frame of 4 and a caption of 19, a child at (10, 10) lands on the
      // screen at (114, 83).
      POINT o = ClientOrigin(p);
      r.left += o.x;
      r.right += o.x;
      r.top += o.y;
      r.bottom += o.y;
    }
  }
  return r;
}

POINT ClientOrigin(const Window* w) {
  RECT r = ScreenRect(w);
  RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
  return POINT{r.left + in.left, r.top + in.top};
}

// Takes the frame and scroll bars off the window rectangle. An 800 by 600 window with a sizing
// frame, a caption and no bars has 792 by 573 left: 4 goes on each side and 4 + 19 + 4 vertically.
// Results are clamped at zero, because a window can be smaller than its own frame.
void ClientSize(const Window* w, int* cx, int* cy) {
  if (w->showState == ShowState::Minimised) {
    *cx = *cy = 0;
    return;
  }
  RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
  const RECT bars = ScrollBarInsets(w);
  *cx = std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right - bars.right);
  *cy = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom - bars.bottom);
}

WPARAM SizeType(const Window* w) {
  return w->showState == ShowState::Minimised ? SIZE_MINIMIZED
                                              : (w->showState == ShowState::Maximised ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

// The handler may destroy the window, so a Window pointer held by the caller is no longer valid
// after this call. Look the handle up again before using it; the same goes for the other functions
// here that send messages.
void SendSize(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return;
  int cx, cy;
  ClientSize(w, &cx, &cy);
  SendMessageA(hwnd, WM_SIZE, SizeType(w), MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

// Reports the client origin in the coordinates of w->rect, so a child's position is relative to
// its parent and not to the screen.
void SendMove(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return;
  RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
  LONG x = w->rect.left + in.left;
  LONG y = w->rect.top + in.top;
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// Climbs through real parents and stops at an owned window, which is top-level itself. A handle
// that names no window comes back unchanged, so callers still have to look up the result.
HWND TopLevelOf(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  while (w && w->parent && !IsTopLevel(w)) {
    hwnd = w->parent;
    w = PeekWindow(hwnd);
  }
  return hwnd;
}

// Marks the window itself whatever its state, then descends through visible children. A hidden
// child is skipped with all below it; ShowWindow marks that branch when the child is shown.
void MarkUpdate(Window* w) {
  w->updatePending = true;
  for (HWND c : w->children) {
    if (Window* cw = PeekWindow(c)) {
      if (cw->style & WS_VISIBLE) MarkUpdate(cw);
    }
  }
}

// A child that moves, shrinks or hides uncovers part of its parent, which
// paints again (and its children over it).
void ExposeParent(const Window* w) {
  // Depends on the visible bit still being set, so code that hides a window must call this before
  // clearing it.
  if (IsTopLevel(w) || !(w->style & WS_VISIBLE)) return;
  if (Window* parent = PeekWindow(w->parent)) parent->updatePending = true;
}

// Does no checking; duplicates are the caller's concern. The list owns classes through unique_ptr,
// so the returned address, which windows keep in cls, stays the same when the list grows.
WindowClass* AddClass(const std::string& name, UINT style, WNDPROC proc, int clsExtra, int wndExtra, HINSTANCE instance,
                      HICON icon, HICON iconSmall, HCURSOR cursor, HBRUSH background, bool unicode) {
  State& s = GetState();
  auto cls = std::make_unique<WindowClass>();
  cls->name = name;
  cls->key = Lower(name);
  cls->style = style;
  cls->proc = proc;
  cls->clsExtra = clsExtra;
  cls->wndExtra = wndExtra;
  cls->instance = instance;
  cls->icon = icon;
  cls->iconSmall = iconSmall;
  cls->cursor = cursor;
  cls->background = background;
  cls->unicode = unicode;
  cls->atom = s.nextAtom++;
  s.classes.push_back(std::move(cls));
  return s.classes.back().get();
}

// The caller passes the expected size because the wide form has already been copied into a
// WNDCLASSEXA. Name and instance together must be unique among program classes. System classes are
// left out of that test, so a program may register its own "Button", which FindClass then prefers
// for that instance.
ATOM RegisterClassCommon(UINT cbSize, size_t expected, const std::string& name, const WNDCLASSEXA& wc, bool unicode) {
  if (cbSize != expected || name.empty() || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = GetState();
  std::string key = Lower(name);
  for (auto& c : s.classes) {
    if (!c->system && c->key == key && c->instance == wc.hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  WindowClass* cls = AddClass(name, wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon,
                              wc.hIconSm, wc.hCursor, wc.hbrBackground, unicode);
  return cls->atom;
}

// Accepts a string or an atom in pointer form. Null and an unknown atom give an empty name, which
// RegisterClassCommon does not let a program register.
std::string ClassNameOf(LPCSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) {  // an atom
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& c : GetState().classes) {
      if (c->atom == atom) return c->name;
    }
    return std::string();
  }
  return name;
}

// Checks the arguments, enters the window into the shared state, and then sends WM_NCCREATE,
// WM_CREATE, WM_SIZE and WM_MOVE before showing it. The window must be findable first, since
// SendMessageA looks the handle up. A handler can destroy the window at each of these steps, hence
// the repeated PeekWindow tests.
HWND CreateWindowCommon(DWORD exStyle, const std::string& className, const std::string& title, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param,
                        bool unicode) {
  State& s = GetState();
  WindowClass* cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (parent && !PeekWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  bool child = (style & WS_CHILD) != 0;
  if (!child && menu && s.menus.find(menu) == s.menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  // A window that is neither child nor popup gets a caption even when the caller passed a style of
  // zero, which changes its client size.
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows
  // The default in x overrides y too, and the default in width overrides height. On a 1024 by 768
  // screen a top-level window then becomes 768 by 576, while a child becomes empty.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : s.screenWidth * 3 / 4;
    height = child ? 0 : s.screenHeight * 3 / 4;
  }
  width = std::max(0, width);
  height = std::max(0, height);

  auto w = std::make_unique<Window>();
  HWND hwnd = reinterpret_cast<HWND>(NewHandleValue());
  w->hwnd = hwnd;
  w->cls = cls;
  w->text = title;
  // The visible bit is held back so that the ShowWindow call at the end sees a hidden window and
  // sends WM_SHOWWINDOW. The CREATESTRUCTA still carries the style with the bit set.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  // The menu argument has two meanings. A child takes it as its id; a top-level window takes a
  // real menu, which NcDestroy later destroys along with the window.
  if (child) {
    w->id = reinterpret_cast<UINT_PTR>(menu);
  } else {
    w->menu = menu;
    if (menu) s.menus[menu]->window = hwnd;
  }
  w->instance = instance;
  w->proc = cls->proc;
  w->unicode = unicode;
  w->rect = RECT{x, y, x + width, y + height};
  w->restoreRect = w->rect;
  w->order = s.nextOrder++;
  cls->windows++;
  s.windows[hwnd] = std::move(w);
  // Owned top-level windows go on this list too, which is why they are destroyed together with
  // their owner.
  if (parent) PeekWindow(parent)->children.push_back(hwnd);

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title.c_str();
  cs.lpszClass = className.c_str();
  cs.dwExStyle = exStyle;
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // Zero from WM_NCCREATE abandons the window, whereas WM_CREATE does so with -1. A procedure that
  // does not pass WM_NCCREATE on to DefWindowProcA must itself return nonzero.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, lp)) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!PeekWindow(hwnd) || SendMessageA(hwnd, WM_CREATE, 0, lp) == -1) {
    if (PeekWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  if (!PeekWindow(hwnd)) return nullptr;
  SendSize(hwnd);
  SendMove(hwnd);
  if ((style & WS_VISIBLE) && PeekWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return PeekWindow(hwnd) ? hwnd : nullptr;
}

// Lists a window before its children, which gives DestroyWindow its order for WM_DESTROY.
void CollectSubtree(HWND hwnd, std::vector<HWND>* out) {
  out->push_back(hwnd);
  if (Window* w = PeekWindow(hwnd)) {
    std::vector<HWND> children = w->children;
    for (HWND c : children) CollectSubtree(c, out);
  }
}

// Works from the leaves up, so a window receives WM_NCDESTROY after its children are gone, the
// reverse of WM_DESTROY. It then removes what the shared state still holds about the window and
// finally frees it.
void NcDestroy(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return;
  // A copy, because each child removes itself from w->children while this loop runs.
  std::vector<HWND> children = w->children;
  for (HWND c : children) NcDestroy(c);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  State& s = GetState();
  // The handler just called may have changed or removed the window, so the earlier pointer is not
  // reused.
  w = PeekWindow(hwnd);
  if (!w) return;
  // The handle is saved and the menu detached from the window before its tree is destroyed.
  if (w->menu) {
    HMENU m = w->menu;
    DetachMenu(hwnd);
    DestroyMenuTree(m);
  }
  for (auto it = s.dcs.begin(); it != s.dcs.end();) {
    it = (it->second == hwnd) ? s.dcs.erase(it) : std::next(it);
  }
  ForgetWindowPicture(hwnd);
  if (w->parent) {
    if (Window* p = PeekWindow(w->parent)) {
      p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
    }
  }
  // UnregisterClassA refuses a class while this count is above zero, so it must drop once for each
  // window removed.
  w->cls->windows--;
  // A handle left in one of these fields would go on naming a window that no longer exists.
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.mouseWindow == hwnd) s.mouseWindow = nullptr;
  if (s.trackLeave == hwnd) s.trackLeave = nullptr;
  // Frees the Window, so w must not be used past this point.
  s.windows.erase(hwnd);
}

}  // namespace

void SendClientSize(HWND hwnd) { SendSize(hwnd); }

State& GetState() {
  // Allocated once and not deleted, so no static destructor can remove it while other exit code
  // still uses windows.
  static State* state = [] {
    State* st = new State;  // reachable from exit handlers
    return st;
  }();
  static bool classesReady = false;
  if (!classesReady) {
    // Set before the call, because registering a class comes back through AddClass into GetState.
    // With the flag still false that would recurse without end.
    classesReady = true;
    RegisterSystemClasses();
  }
  return *state;
}

// Handles come from one growing counter in steps of 4. Reset leaves the counter alone, so a handle
// kept from before a reset does not turn up as a new window.
ULONG_PTR NewHandleValue() {
  State& s = GetState();
  s.nextHandle += 4;
  return s.nextHandle;
}

// Gives null for a null or unknown handle and leaves the last error alone; FindWindow is the form
// that sets it. The pointer is good until the window is freed, which a message handler can bring
// about.
Window* PeekWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  State& s = GetState();
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second.get();
}

// Follows the parent link whatever the style, so owners count as ancestors, and a window counts as
// its own descendant. For a dialog owned by a frame, IsDescendant(frame, dialog) is true and
// IsWithin(frame, dialog) is false.
bool IsDescendant(HWND ancestor, HWND hwnd) {
  while (hwnd) {
    if (hwnd == ancestor) return true;
    Window* w = PeekWindow(hwnd);
    if (!w) return false;
    hwnd = w->parent;
  }
  return false;
}

// Stops at the first top-level window, so it answers whether hwnd is the ancestor itself or one of
// the children inside it.
bool IsWithin(HWND ancestor, HWND hwnd) {
  for (Window* w = PeekWindow(hwnd); w; w = !IsTopLevel(w) && w->parent ? PeekWindow(w->parent) : nullptr) {
    if (w->hwnd == ancestor) return true;
  }
  return false;
}

Window* FindWindow(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// A class of the same instance wins at once. Failing that the order is a CS_GLOBALCLASS class, a
// system class, and then a program class of that name under another instance. Sets no error;
// CreateWindowCommon does that.
WindowClass* FindClass(const std::string& name, HINSTANCE instance) {
  State& s = GetState();
  std::string key = Lower(name);
  WindowClass* global = nullptr;
  WindowClass* system = nullptr;
  for (auto& c : s.classes) {
    if (c->key != key) continue;
    if (c->system) {
      system = c.get();
    } else if (c->instance == instance) {
      return c.get();
    } else if (c->style & CS_GLOBALCLASS) {
      global = c.get();
    }
  }
  if (global) return global;
  if (system) return system;
  // A class of the one executable registered under another instance handle.
  for (auto& c : s.classes) {
    if (!c->system && c->key == key) return c.get();
  }
  return nullptr;
}

void RegisterSystemClass(const char* name, WNDPROC proc, UINT style) {
  WindowClass* c =
      AddClass(name, style, proc, 0, 0, nullptr, nullptr, nullptr, LoadCursorA(nullptr, IDC_ARROW), nullptr, false);
  // The mark keeps the class through Reset, shields it from UnregisterClassA and puts it after the
  // program's own classes in FindClass.
  c->system = true;
}

// Picks one border, the widest style first, then adds the edge styles to it. A caption and a menu
// bar add to the top alone. WS_OVERLAPPEDWINDOW with a menu gives 4 on three sides and 4 + 19 + 19
// = 42 at the top. Scroll bars are not included; ClientSize subtracts those itself.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  LONG frame = 0;
  if (style & WS_THICKFRAME) {
    frame = GetSystemMetrics(SM_CXFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  } else if (style & WS_BORDER) {
    frame = GetSystemMetrics(SM_CXBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) frame += GetSystemMetrics(SM_CXBORDER);
  RECT r{frame, frame, frame, frame};
  if ((style & WS_CAPTION) == WS_CAPTION) {
    r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  }
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  return r;
}

std::string Narrow(LPCWSTR text) {
  std::string r;
  if (!text) return r;
  // Units below 256 keep their value as one byte, and others become a question mark. A character
  // outside the 16-bit range is two units, so it turns into two question marks.
  for (; *text; ++text) r.push_back(*text < 256 ? static_cast<char>(*text) : '?');
  return r;
}

// Acts on the top-level window around hwnd. The old window is told first, then the new one, and
// focus follows last. When the window is already active the messages are skipped, but the focus is
// still put right.
void Activate(HWND hwnd) {
  State& s = GetState();
  hwnd = TopLevelOf(hwnd);
  Window* w = PeekWindow(hwnd);
  if (!w) return;
  if (s.active != hwnd) {
    HWND old = s.active;
    if (old && PeekWindow(old))
      SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // Set before WM_ACTIVATE goes out: the default handler answers it with SetFocus, which would
    // call Activate again if it found another window active.
    s.active = hwnd;
    plDInput8::ForegroundChanged();
    if (PeekWindow(hwnd)) SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
  // The handlers may have destroyed or minimised this window or activated another, so all of that
  // is tested again.
  w = PeekWindow(hwnd);
  // The focus stays where it is only inside the window itself: a window it
  // owns (a tool window, a modeless dialog) gives it up.
  if (w && s.active == hwnd && w->showState != ShowState::Minimised && !(s.focus && TopLevelOf(s.focus) == hwnd))
    SetFocus(hwnd);
}

// Takes activation and focus away when they lie in hwnd, below it, or in a window it owns. No
// other window is activated in its place, so the program may be left without an active one.
void Deactivate(HWND hwnd) {
  State& s = GetState();
  if (s.active && IsDescendant(hwnd, s.active)) {
    HWND old = s.active;
    s.active = nullptr;
    plDInput8::ForegroundChanged();
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
  if (s.focus && IsDescendant(hwnd, s.focus)) SetFocus(nullptr);
}

namespace {

// WM_ACTIVATEAPP to every top-level window of the program, hidden ones too.
void SendActivateApp(bool active) {
  // ListWindows returns a copy, so handlers may create or destroy windows during the loop; handles
  // that have gone are caught by the lookup.
  for (HWND hwnd : ListWindows()) {
    Window* w = PeekWindow(hwnd);
    if (w && IsTopLevel(w) && !w->destroying) SendMessageA(hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  }
}

}  // namespace

// Drops windows without sending WM_DESTROY or any other message. System classes are kept because
// GetState registers them a single time per process.
void Reset() {
  State& s = GetState();
  plDInput8::Reset();
  ForgetDisplay();
  ResetTimers();
  s.windows.clear();
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(), [](auto& c) { return !c->system; }),
                  s.classes.end());
  // The windows were dropped without NcDestroy, so its decrement did not happen and the counts
  // have to be cleared by hand.
  for (auto& c : s.classes) c->windows = 0;
  s.posted.clear();
  s.input.clear();
  s.quitPending = false;
  s.quitCode = 0;
  s.active = s.focus = s.capture = s.mouseWindow = s.trackLeave = nullptr;
  s.background = false;
  s.cursorPos = POINT{0, 0};
  s.cursorCount = 0;
  s.cursor = nullptr;
  std::memset(s.keyState, 0, sizeof(s.keyState));
  std::memset(s.asyncKeyState, 0, sizeof(s.asyncKeyState));
  s.screenWidth = 1024;
  s.screenHeight = 768;
  s.screenBits = 32;
  ResetPainting();
  s.menus.clear();
  s.accelerators.clear();
  for (auto& [dc, hwnd] : s.dcs) FreeWindowDC(dc);
  s.dcs.clear();
  s.icons.clear();
  ClearResources();
}

// Stores the numbers and nothing more: no message is sent, and a window already maximised keeps
// its old rectangle.
void SetScreen(int width, int height, int bitsPerPixel) {
  State& s = GetState();
  s.screenWidth = width;
  s.screenHeight = height;
  s.screenBits = bitsPerPixel;
}

int GetScreenBitsPerPixel() { return GetState().screenBits; }

// Sorted by Window::order, which starts as creation order; BringWindowToTop moves a window to the
// end.
std::vector<HWND> ListWindows() {
  std::vector<std::pair<std::uint64_t, HWND>> v;
  for (auto& [h, w] : GetState().windows) v.emplace_back(w->order, h);
  std::sort(v.begin(), v.end());
  std::vector<HWND> r;
  for (auto& p : v) r.push_back(p.second);
  return r;
}

int OpenDCCount() { return static_cast<int>(GetState().dcs.size()); }

// Plays the part of the desktop switching to or from the program. Going away is handled once, and
// a second report returns early. Coming back sends WM_ACTIVATEAPP before the window is activated,
// while a report for another window of a program already in front just activates that window.
void InjectAppActivation(HWND hwnd, bool active) {
  State& s = GetState();
  if (!active) {
    if (s.background) return;
    s.background = true;
    const HWND old = s.active;
    // Cleared before the messages, so a handler that asks for the active window already sees none.
    s.active = nullptr;
    plDInput8::ForegroundChanged();
    if (old && PeekWindow(old)) SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SendActivateApp(false);
    SetFocus(nullptr);
    return;
  }
  if (s.background) {
    s.background = false;
    SendActivateApp(true);
  }
  if (PeekWindow(hwnd)) Activate(hwnd);
}

// Takes over a size or state that was changed from outside. The sizes are client sizes, so the
// frame is added back: 1024 by 768 with a sizing frame and caption becomes 1032 by 795. The top
// left corner stays put, so no WM_MOVE is sent. Child windows and unknown size types are ignored.
void InjectWindowState(HWND hwnd, WPARAM sizeType, int clientWidth, int clientHeight) {
  Window* w = PeekWindow(hwnd);
  if (!w || !IsTopLevel(w) || sizeType > SIZE_MAXIMIZED) return;
  const ShowState wanted = sizeType == SIZE_MINIMIZED   ? ShowState::Minimised
                           : sizeType == SIZE_MAXIMIZED ? ShowState::Maximised
                                                        : ShowState::Normal;
  RECT r = w->rect;
  if (wanted != ShowState::Minimised) {
    const RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
    r.right = r.left + in.left + std::max(0, clientWidth) + in.right;
    r.bottom = r.top + in.top + std::max(0, clientHeight) + in.bottom;
  }
  const bool sized = r.right != w->rect.right || r.bottom != w->rect.bottom;
  // A report that changes nothing sends nothing, so repeated reports of the same size do no harm.
  if (wanted == w->showState && !sized) return;
  // Saved just when leaving the normal state; going from maximised to minimised must not overwrite
  // the rectangle to return to.
  if (w->showState == ShowState::Normal && wanted != ShowState::Normal) w->restoreRect = w->rect;
  w->showState = wanted;
  w->rect = r;
  if (wanted == ShowState::Normal) w->restoreRect = r;
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (wanted == ShowState::Minimised) w->style |= WS_MINIMIZE;
  if (wanted == ShowState::Maximised) w->style |= WS_MAXIMIZE;
  if (wanted == ShowState::Minimised) Deactivate(hwnd);
  SendSize(hwnd);
  if ((w = PeekWindow(hwnd))) MarkUpdate(w);
}

}  // namespace plUser32

using namespace plUser32;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An integer in the name field becomes an empty name, which RegisterClassCommon turns down.
  std::string name = (wc->lpszClassName && !IS_INTRESOURCE(wc->lpszClassName)) ? wc->lpszClassName : "";
  return RegisterClassCommon(wc->cbSize, sizeof(WNDCLASSEXA), name, *wc, false);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Strings are narrowed on entry, so one registration path serves both widths. The size field is
  // not copied, as the caller's value is checked against WNDCLASSEXW.
  WNDCLASSEXA a{};
  a.style = wc->style;
  a.lpfnWndProc = wc->lpfnWndProc;
  a.cbClsExtra = wc->cbClsExtra;
  a.cbWndExtra = wc->cbWndExtra;
  a.hInstance = wc->hInstance;
  a.hIcon = wc->hIcon;
  a.hCursor = wc->hCursor;
  a.hbrBackground = wc->hbrBackground;
  a.hIconSm = wc->hIconSm;
  std::string name = (wc->lpszClassName && !IS_INTRESOURCE(wc->lpszClassName)) ? Narrow(wc->lpszClassName) : "";
  return RegisterClassCommon(wc->cbSize, sizeof(WNDCLASSEXW), name, a, true);
}

// Needs the instance the class was registered with, unlike FindClass, which can fall back to
// others. A class with windows is refused because those windows point straight at it.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  State& s = GetState();
  std::string key = Lower(ClassNameOf(className));
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    WindowClass* c = it->get();
    if (c->system || c->key != key || c->instance != instance) continue;
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    s.classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowCommon(exStyle, ClassNameOf(className), windowName ? windowName : "", style, x, y, width, height,
                            parent, menu, instance, param, false);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The atom test comes before Narrow, which would otherwise read the small number as the address
  // of a string.
  std::string cls =
      (className && IS_INTRESOURCE(className)) ? ClassNameOf(reinterpret_cast<LPCSTR>(className)) : Narrow(className);
  return CreateWindowCommon(exStyle, cls, Narrow(windowName), style, x, y, width, height, parent, menu, instance, param,
                            true);
}

// Runs in three passes: mark the whole subtree, send WM_DESTROY from the top down, then let
// NcDestroy free it from the bottom up. Owned windows belong to the subtree.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  // A handler that destroys its own window again, or a child during the parent's destruction, ends
  // here and leaves the work to the outer call.
  if (w->destroying) return TRUE;
  State& s = GetState();
  std::vector<HWND> subtree;
  CollectSubtree(hwnd, &subtree);
  // Done before the first message goes out, so that SetFocus refuses these windows for as long as
  // handlers are running.
  for (HWND h : subtree) PeekWindow(h)->destroying = true;
  w->style &= ~WS_VISIBLE;
  Deactivate(hwnd);
  if (s.capture && IsDescendant(hwnd, s.capture)) s.capture = nullptr;
  for (HWND h : subtree) {
    if (PeekWindow(h)) SendMessageA(h, WM_DESTROY, 0, 0);
  }
  NcDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return PeekWindow(hwnd) ? TRUE : FALSE; }

// A child is visible when its own bit and those of its parents are set, up to the top-level
// window. A hidden owner does not count.
BOOL IsWindowVisible(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent || IsTopLevel(w)) return TRUE;
    w = PeekWindow(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w && w->showState == ShowState::Minimised;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w && w->showState == ShowState::Maximised;
}

// Returns whether the window was visible before, so FALSE does not mean failure. The state change,
// its messages and activation come after the window has been made visible.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  State& s = GetState();
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if ((w = PeekWindow(hwnd))) {
      // Must come before the bit is cleared, as ExposeParent ignores hidden windows.
      ExposeParent(w);
      w->style &= ~WS_VISIBLE;
      Deactivate(hwnd);
    }
    return TRUE;
  }
  if (!wasVisible) {
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = PeekWindow(hwnd))) return FALSE;
    w->style |= WS_VISIBLE;
    MarkUpdate(w);
  }
  ShowState wanted = w->showState;
  bool activate = IsTopLevel(w);
  switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      wanted = ShowState::Minimised;
      activate = false;
      break;
    case SW_SHOWMAXIMIZED:
      // A child is not maximised here; the command puts it back in its normal state.
      wanted = IsTopLevel(w) ? ShowState::Maximised : ShowState::Normal;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      wanted = ShowState::Normal;
      break;
    case SW_SHOWNOACTIVATE:
      wanted = ShowState::Normal;
      activate = false;
      break;
    case SW_SHOWNA:
      activate = false;
      break;
    // The show state is kept, so SW_SHOW on a minimised window leaves it minimised.
    default:  // SW_SHOW
      break;
  }
  if (wanted != w->showState) {
    // Saved when leaving the normal state alone, so going from minimised to maximised and then
    // restoring returns to the original rectangle.
    if (w->showState == ShowState::Normal) w->restoreRect = w->rect;
    if (wanted == ShowState::Maximised) {
      // The frame lies off screen; the caption stays on it.
      LONG f = FrameInsets(w->style, w->exStyle, false).left;
      // With a frame of 4 on a 1024 by 768 screen this is (-4, -4) to (1028, 772).
      w->rect = RECT{-f, -f, s.screenWidth + f, s.screenHeight + f};
    } else if (wanted == ShowState::Normal) {
      w->rect = w->restoreRect;
    }
    w->showState = wanted;
    if (wanted == ShowState::Minimised) {
      w->style |= WS_MINIMIZE;
      w->style &= ~WS_MAXIMIZE;
    } else if (wanted == ShowState::Maximised) {
      w->style |= WS_MAXIMIZE;
      w->style &= ~WS_MINIMIZE;
    } else {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    SendSize(hwnd);
    SendMove(hwnd);
    if (wanted == ShowState::Minimised) Deactivate(hwnd);
  }
  if (activate && PeekWindow(hwnd)) Activate(hwnd);
  return wasVisible ? TRUE : FALSE;
}

// Paints at once, without waiting for the message loop. The pending mark is not cleared here:
// BeginPaint or ValidateRect does that, so a handler that calls neither is sent WM_PAINT again
// next time.
BOOL UpdateWindow(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (w->updatePending && IsWindowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// Updates are tracked per window, not per area: the rectangle and the erase flag are ignored and
// the whole window is marked.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (!hwnd) {  // every window
    for (auto& [h, w] : GetState().windows) w->updatePending = true;
    return TRUE;
  }
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  w->updatePending = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  w->updatePending = false;
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// The second argument is ignored, so this does not change the stacking order; BringWindowToTop
// does. Coordinates are those of w->rect, relative to the parent for a child.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  RECT old = w->rect;
  RECT r = old;
  // A move carries the old size along; a resize then measures from the new corner. With SWP_NOMOVE
  // and cx = 200, left stays and right becomes left + 200.
  if (!(flags & SWP_NOMOVE)) {
    r.right = x + (old.right - old.left);
    r.bottom = y + (old.bottom - old.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  bool moved = r.left != old.left || r.top != old.top;
  bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
  w->rect = r;
  if (w->showState == ShowState::Normal) w->restoreRect = r;
  // After a style change the client area may differ though the rectangle does not, so
  // SWP_FRAMECHANGED sends WM_SIZE regardless.
  if (sized || (flags & SWP_FRAMECHANGED)) SendSize(hwnd);
  if (moved) SendMove(hwnd);
  if ((w = PeekWindow(hwnd)) && (moved || sized) && !(flags & SWP_NOREDRAW)) {
    ExposeParent(w);
    MarkUpdate(w);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  w->order = GetState().nextOrder++;
  if (IsTopLevel(w) && (w->style & WS_VISIBLE)) Activate(hwnd);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = FindWindow(hwnd);
  if (!w || !rect) return FALSE;
  int cx, cy;
  ClientSize(w, &cx, &cy);
  *rect = RECT{0, 0, cx, cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = FindWindow(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ScreenRect(w);
  return TRUE;
}

// Goes through the window procedure and does not set the text directly, so a control or subclass
// that handles WM_SETTEXT sees the change.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!FindWindow(hwnd)) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Gives callers an empty string even when the handle turns out to be invalid.
  buffer[0] = 0;
  if (!FindWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  Window* w = FindWindow(hwnd);
  if (!w || !w->cls) return 0;
  // The size includes the terminator: with room for 4, "Button" is cut to "But" and 3 is returned.
  const size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
  w->cls->name.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!FindWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Returns the owner when hwnd is an owned top-level window.
HWND GetParent(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  return w ? w->parent : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = FindWindow(child);
  if (!w) return nullptr;
  // A window may not go under itself or one of its descendants. That would make the parent links a
  // circle, and walks such as IsDescendant would not end.
  if (newParent && (!PeekWindow(newParent) || IsDescendant(child, newParent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = w->parent;
  if (old) {
    if (Window* p = PeekWindow(old)) {
      p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
    }
  }
  // Style and rectangle stay as they are, so for a child the same numbers now count from the new
  // parent's client area.
  w->parent = newParent;
  if (newParent) PeekWindow(newParent)->children.push_back(child);
  return old;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = FindWindow(dialog);
  if (!w) return nullptr;
  // Searches direct children only; when ids repeat, the first in the list wins.
  for (HWND c : w->children) {
    Window* cw = PeekWindow(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

// Returns whether the window was disabled before, not whether the call worked. Asking for the
// state it already has sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    State& s = GetState();
    // Uses IsWithin and not IsDescendant, so disabling the owner of a modal dialog does not take
    // the focus from the dialog.
    if (s.focus && IsWithin(hwnd, s.focus)) SetFocus(nullptr);
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Looks at the window's own bit; a disabled parent does not show here, although SetFocus does
// respect it.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Returns the window that had the focus, or null on refusal. Focusing a window first activates the
// top-level window around it, and a null handle takes the focus away from the program without
// changing the active window.
HWND SetFocus(HWND hwnd) {
  State& s = GetState();
  HWND old = s.focus;
  if (!hwnd) {
    if (old) {
      s.focus = nullptr;
      if (PeekWindow(old)) SendMessageA(old, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  Window* w = FindWindow(hwnd);
  if (!w || w->destroying) return nullptr;
  // A disabled window or parent refuses the focus; an owner (a modal
  // dialog's, disabled while it runs) does not count.
  for (Window* a = w; a; a = !IsTopLevel(a) && a->parent ? PeekWindow(a->parent) : nullptr) {
    if (a->style & WS_DISABLED) return nullptr;
  }
  HWND top = TopLevelOf(hwnd);
  if (s.active != top) {
    Activate(top);
    // Activate may have moved the focus to the top-level window itself, so the previous holder is
    // read again.
    old = s.focus;
  }
  if (s.focus == hwnd) return old;
  old = s.focus;
  if (old && PeekWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed the window that was about to get the focus.
  if (!PeekWindow(hwnd)) return nullptr;
  s.focus = hwnd;
  SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return GetState().focus; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetState().active;
  if (!FindWindow(hwnd)) return nullptr;
  Activate(hwnd);
  return old;
}

// Null while another program is in front, whatever active holds.
HWND GetForegroundWindow() {
  const State& s = GetState();
  return s.background ? nullptr : s.active;
}

BOOL IsWindowUnicode(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w && w->unicode;
}

// Stores the value and returns the old one; it sends no message and repaints nothing. After a
// change of frame styles, call SetWindowPos with SWP_FRAMECHANGED to have the new client size
// announced.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWL_STYLE:
      // Passing through LONG extends the sign, so a WS_POPUP style comes back negative, as a
      // 32-bit caller expects.
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    default:
      if (index >= 0) {
        // Slots are kept by exact index and do not overlap like bytes in a buffer: a value stored
        // at 0 cannot be read in part at 4. A first write creates the slot and returns 0.
        LONG_PTR& slot = w->extra[index];
        old = slot;
        slot = value;
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA:
      return w->userData;
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    // Can be read here but not set through SetWindowLongPtrA; SetParent changes it.
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent);
    default:
      if (index >= 0) {
        // Uses find so that reading an unset slot gives 0 without creating it.
        auto it = w->extra.find(index);
        return it == w->extra.end() ? 0 : it->second;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// The 32-bit forms cannot hold procedures or user data on this platform.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index == GWLP_WNDPROC || index == GWLP_USERDATA || index == GWLP_HINSTANCE) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

LONG GetWindowLongA(HWND hwnd, int index) {
  if (index == GWLP_WNDPROC || index == GWLP_USERDATA || index == GWLP_HINSTANCE) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

namespace {

// Text travels as 8-bit characters in messages, whichever procedure width
// receives them: the wide entry points narrow their text on the way in.
LRESULT DefWindowProcCommon(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = PeekWindow(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      // CreateWindowCommon gives up on the window if this is zero.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      // The size in wParam counts the terminator, so one less is copied. Zero was turned away
      // above, otherwise the subtraction would wrap to a huge count.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      LPSTR out = reinterpret_cast<LPSTR>(lParam);
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    // An empty paint still matters: BeginPaint clears the pending mark, without which the window
    // would be asked to paint again and again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Zero tells BeginPaint that nothing was erased, and it then sets fErase.
      if (!w->cls->background) return 0;
      RECT rc{};
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, w->cls->background);
      return 1;
    }
    case WM_SETCURSOR:
      // The parent is asked first and can settle the cursor by returning TRUE. As it asks its own
      // parent in turn, the outermost window has the first say.
      if (w->parent && !IsTopLevel(w) && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(static_cast<ULONG_PTR>(lParam)) == HTCLIENT && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && w->showState != ShowState::Minimised) SetFocus(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
      // Passed from child to parent until a window handles it or the top-level window is reached.
      if (w->parent && !IsTopLevel(w)) return SendMessageA(w->parent, msg, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // A negative key state means the key is down. Alt+F4 travels as WM_SYSCOMMAND and then
      // WM_CLOSE, so a window can step in at either before it is destroyed.
      if (wParam == VK_F4 && (GetKeyState(VK_MENU) < 0)) {  // Alt+F4
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (GetKeyState(VK_MENU) < 0) {
        // Alt with a menu title's underlined letter opens that menu, from
        // any window of the frame that has the keyboard.
        OpenBarMenuByKey(TopLevelOf(hwnd), static_cast<UINT>(wParam));
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are dropped before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageA(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(hwnd, msg, wParam, lParam);
}

// Lets a replacement procedure pass messages on to the one it replaced, using the pointer
// SetWindowLongPtrA returned.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Calls the procedure directly and returns when it is done; no queue is involved. The procedure
// may free the window, which is why w is not touched after the call.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindow(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, msg, wParam, lParam);
}

// Hands out a DC that EndPaint must give back. The rectangle to paint is the whole client area,
// since no smaller area is tracked.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* w = FindWindow(hwnd);
  if (!w || !paint) return nullptr;
  std::memset(paint, 0, sizeof(*paint));
  HDC dc = GetDC(hwnd);
  paint->hdc = dc;
  GetClientRect(hwnd, &paint->rcPaint);
  // Cleared before the erase message, so an InvalidateRect from its handler still counts as a new
  // request.
  w->updatePending = false;
  paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// A null window is accepted and recorded as such. The entry in dcs is what ReleaseDC needs to
// recognise the DC.
HDC GetDC(HWND hwnd) {
  if (hwnd && !FindWindow(hwnd)) return nullptr;
  HDC dc = MakeWindowDC(hwnd);
  GetState().dcs[dc] = hwnd;
  return dc;
}

// Goes by the DC alone and ignores the window. An unknown DC, or one already released, gives 0 and
// is not freed twice.
int ReleaseDC(HWND, HDC dc) {
  State& s = GetState();
  auto it = s.dcs.find(dc);
  if (it == s.dcs.end()) return 0;
  s.dcs.erase(it);
  FreeWindowDC(dc);
  return 1;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Turns a wanted client rectangle into the window rectangle around it. For (0, 0, 640, 480) and
// WS_OVERLAPPEDWINDOW without a menu the result is (-4, -23, 644, 484). It shares FrameInsets with
// ClientSize, so a window made that size has exactly that client area as long as it has no scroll
// bars.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  RECT in = FrameInsets(style, exStyle, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// Fixed measures, apart from those that follow SetScreen; an unknown index gives 0. FrameInsets
// reads its widths here, so changing a frame or caption value shifts client areas throughout.
int GetSystemMetrics(int index) {
  State& s = GetState();
  switch (index) {
    case SM_CXSCREEN:
      return s.screenWidth;
    case SM_CYSCREEN:
      return s.screenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return 16;
    case SM_CYCAPTION:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 19;
    case SM_CXFULLSCREEN:
      return s.screenWidth;
    case SM_CYFULLSCREEN:
      // The 19 is the caption height returned above, so on a 768-line screen 749 remain.
      return s.screenHeight - 19;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CXMAXIMIZED:
      // Twice the sizing frame of 4, matching the rectangle ShowWindow gives a maximised window
      // with that frame: 1032 wide on a 1024 screen.
      return s.screenWidth + 8;
    case SM_CYMAXIMIZED:
      return s.screenHeight + 8;
    case SM_MOUSEWHEELPRESENT:
      return 1;
    default:
      return 0;
  }
}
