#include "User32/plDisplay.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "User32/plUser32.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

// SDL is loaded when the first frame goes to a real window, so a headless
// run never maps it or the desktop libraries it brings.
// clang-format off
#define PL_SDL_FUNCTIONS(X)                                             \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) \
  X(DestroyTexture) X(DestroyWindow) X(GetError) X(GetWindowFlags)      \
  X(GetWindowSize) X(InitSubSystem) X(PollEvent) X(QuitSubSystem)       \
  X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderSetLogicalSize) \
  X(RenderLogicalToWindow) X(SetHint) X(SetWindowFullscreen)            \
  X(SetWindowResizable) X(UpdateTexture) X(GetWindowID)                \
  X(SetWindowPosition) X(GetWindowPosition) X(SetWindowSize)            \
  X(SetWindowTitle) X(GetKeyboardFocus) X(GetWindowFromID)            \
  X(GetWindowDisplayMode) X(WarpMouseInWindow) X(SetWindowInputFocus)
// clang-format on

// X's handler of a broken display connection (it takes X's Display).
using XConnectionLost = int (*)(void* display);

struct SdlApi {
#define PL_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
  PL_SDL_FUNCTIONS(PL_SDL_POINTER)
#undef PL_SDL_POINTER
};

SdlApi& Api() {
  static SdlApi api;
  return api;
}

// Whether SDL could be loaded (tried once).
bool LoadSdl() {
  static const bool loaded = [] {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "real window: %s; running without it\n", dlerror());
      return false;
    }
    SdlApi& api = Api();
    bool complete = true;
#define PL_SDL_RESOLVE(name)                                                     \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "SDL_" #name)); \
  complete = complete && api.name;
    PL_SDL_FUNCTIONS(PL_SDL_RESOLVE)
#undef PL_SDL_RESOLVE
    if (!complete) std::fprintf(stderr, "real window: the SDL library lacks a function; running without it\n");
    return complete;
  }();
  return loaded;
}

const SdlApi& Sdl() { return Api(); }

// A top-level window other than the presenting one, showing its painting.
struct PaintedWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  POINT placed{};           // where we last put it
  std::uint64_t shown = 0;  // the surface's change count on screen
  std::string title;
};

struct Display {
  int wanted = -1;  // -1: not read yet
  bool failed = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  HWND hwnd = nullptr;
  WPARAM sizeType = SIZE_RESTORED;  // as last told to the window layer
  bool resizable = false;
  int deviceFullScreen = -1;            // the device's mode as last given; -1 none yet
  bool fullScreen = false;              // what the window shows
  int menuBar = 0;                      // rows of the menu bar above the frame
  std::vector<std::uint32_t> composed;  // menu bar and frame together
  bool video = false;                   // SDL's video started
  // One refresh of the display, and when the last frame went to it.
  std::chrono::nanoseconds refresh{0};
  std::chrono::steady_clock::time_point presented{};
  // The picture on screen (menu bar and frame), to know a frame that shows
  // nothing new; stale once the window was uncovered, sized or switched.
  std::vector<std::uint32_t> shown;
  bool stale = true;
  std::uint64_t frames = 0;  // frames sent to the display
  // Held here so that they outlive the exit handler that closes them.
  std::map<HWND, PaintedWindow> painted;
  // X's own handler of a broken connection, and whether it broke.
  XConnectionLost xConnectionLost = nullptr;
  std::atomic<bool> lost{false};
};

Display& State() {
  static Display display;
  return display;
}

std::map<HWND, PaintedWindow>& Painted() { return State().painted; }

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

void Fail(const char* what) {
  std::fprintf(stderr, "real window: %s: %s; running without it\n", what, Sdl().GetError());
  State().failed = true;
  CloseDisplay();
}

// The user may size the window when its style has a sizing frame.
bool Resizable(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0; }

// Full screen keeps the picture's proportions (bars around it); a window is
// filled by the picture.
void ApplyFullScreen() {
  Display& d = State();
  if (!d.window) return;
  const bool now = (Sdl().GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (now != d.fullScreen) Sdl().SetWindowFullscreen(d.window, d.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (d.renderer) {
    if (d.fullScreen && d.textureWidth > 0) {
      Sdl().RenderSetLogicalSize(d.renderer, d.textureWidth, d.textureHeight);
    } else {
      Sdl().RenderSetLogicalSize(d.renderer, 0, 0);
    }
  }
  d.stale = true;
}

// X ends the process when the display's connection breaks (the server went
// away), through the exit handlers; closing SDL's windows there would wait
// forever on the dead connection, burning a core and deaf to signals. The
// watch marks the display lost before X's own handler runs, so that the
// exit handler leaves SDL alone.
int OnDisplayLost(void* display) {
  Display& d = State();
  d.lost = true;
  std::fputs("real window: the display went away; the program ends\n", stderr);
  if (d.xConnectionLost) return d.xConnectionLost(display);
  std::_Exit(1);
}

void WatchDisplayConnection() {
  static bool watched = false;
  if (watched) return;
  watched = true;
  // SDL has loaded X's library when it runs on X; elsewhere there is nothing
  // to watch.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using SetHandler = XConnectionLost (*)(XConnectionLost);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler")))
    State().xConnectionLost = set(OnDisplayLost);
}

// SDL's video, started once for every window; closed at exit.
constexpr int kVideoAttempts = 6;  // about 3 s in all

bool StartVideo() {
  Display& d = State();
  if (d.video) return true;
  // A click that gives a window the keyboard is a click all the same. SDL
  // drops, on X, a press that comes within a few milliseconds of the
  // window taking the focus, and keeps its release; its events are read
  // once a frame, so a press that came in the same frame as the focus went
  // lost: a menu title that did not open, an item whose command never ran.
  Sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The window goes to the display the environment names. Left to choose,
  // SDL passes to a driver that shows nothing (offscreen) when that display
  // does not answer, and the program would draw for no one; a server busy
  // accepting other clients is asked again a few times first.
  Sdl().SetHint(SDL_HINT_VIDEODRIVER, Set("DISPLAY") ? "x11" : "wayland");
  auto pause = std::chrono::milliseconds(100);
  for (int attempt = 1; Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt) {
    if (attempt == kVideoAttempts) {
      Fail("no video");
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
  d.video = true;
  WatchDisplayConnection();
  std::atexit(CloseDisplay);
  return true;
}

// Every window presents pictures drawn in memory, so it takes SDL's
// software renderer on the window system's own frame buffer: an accelerated
// one would only copy them, and without a graphics card SDL's first choice
// is a software OpenGL whose compiler and worker threads cost tens of
// megabytes.
SDL_Renderer* CreatePresenter(SDL_Window* window) {
  Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return Sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool Open(HWND hwnd, int width, int height) {
  Display& d = State();
  if (!LoadSdl()) {
    d.failed = true;
    return false;
  }
  if (!StartVideo()) return false;
  char title[256] = {};
  GetWindowTextA(hwnd, title, sizeof(title));
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right > client.left ? client.right - client.left : width;
  const int h = (client.bottom > client.top ? client.bottom - client.top : height) + MenuBarHeight(hwnd);
  d.resizable = Resizable(hwnd);
  Uint32 flags = d.resizable ? SDL_WINDOW_RESIZABLE : 0;
  if (d.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const POINT at = PictureOrigin(hwnd);  // where the program placed it
  d.window = Sdl().CreateWindow(title, at.x, at.y, w, h, flags);
  if (!d.window) {
    Fail("no window");
    return false;
  }
  d.renderer = CreatePresenter(d.window);
  if (!d.renderer) {
    Fail("no renderer");
    return false;
  }
  Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  d.hwnd = hwnd;
  d.textureWidth = width;
  d.textureHeight = height + MenuBarHeight(hwnd);
  ApplyFullScreen();
  d.sizeType = SIZE_RESTORED;
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
  return true;
}

POINT ToPicture(int x, int y);

// Window coordinates to the presented frame's (the client area's; negative
// rows are the menu bar's).
POINT ToClient(int x, int y) {
  POINT p = ToPicture(x, y);
  p.y -= State().menuBar;
  return p;
}

// Window coordinates to the picture's (menu bar and frame). In full screen
// the renderer's logical size is the picture's, and SDL gives the mouse
// events of its window in logical coordinates already: they are the
// picture's as they come.
POINT ToPicture(int x, int y) {
  Display& d = State();
  if (d.fullScreen && d.renderer) return POINT{x, y};
  int w = 1, h = 1;
  Sdl().GetWindowSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || d.textureWidth <= 0) return POINT{x, y};
  return POINT{static_cast<LONG>(static_cast<long long>(x) * d.textureWidth / w),
               static_cast<LONG>(static_cast<long long>(y) * d.textureHeight / h)};
}

// The picture's coordinates to the window's, where the pointer is put.
POINT FromPicture(int x, int y) {
  Display& d = State();
  if (d.fullScreen && d.renderer) {
    int wx = x, wy = y;
    Sdl().RenderLogicalToWindow(d.renderer, static_cast<float>(x), static_cast<float>(y), &wx, &wy);
    return POINT{wx, wy};
  }
  int w = 1, h = 1;
  Sdl().GetWindowSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || d.textureWidth <= 0 || d.textureHeight <= 0) return POINT{x, y};
  return POINT{static_cast<LONG>(static_cast<long long>(x) * w / d.textureWidth),
               static_cast<LONG>(static_cast<long long>(y) * h / d.textureHeight)};
}

UINT VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
  if (key >= SDLK_F13 && key <= SDLK_F24) return static_cast<UINT>(VK_F13 + (key - SDLK_F13));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
  struct Pair {
    SDL_Keycode key;
    UINT vk;
  };
  static constexpr Pair kPairs[] = {
      {SDLK_RETURN, VK_RETURN},
      {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_BACKSPACE, VK_BACK},
      {SDLK_TAB, VK_TAB},
      {SDLK_SPACE, VK_SPACE},
      {SDLK_LEFT, VK_LEFT},
      {SDLK_RIGHT, VK_RIGHT},
      {SDLK_UP, VK_UP},
      {SDLK_DOWN, VK_DOWN},
      {SDLK_HOME, VK_HOME},
      {SDLK_END, VK_END},
      {SDLK_PAGEUP, VK_PRIOR},
      {SDLK_PAGEDOWN, VK_NEXT},
      {SDLK_INSERT, VK_INSERT},
      {SDLK_DELETE, VK_DELETE},
      {SDLK_LSHIFT, VK_LSHIFT},
      {SDLK_RSHIFT, VK_RSHIFT},
      {SDLK_LCTRL, VK_LCONTROL},
      {SDLK_RCTRL, VK_RCONTROL},
      {SDLK_LALT, VK_LMENU},
      {SDLK_RALT, VK_RMENU},
      {SDLK_LGUI, VK_LWIN},
      {SDLK_RGUI, VK_RWIN},
      {SDLK_APPLICATION, VK_APPS},
      {SDLK_CAPSLOCK, VK_CAPITAL},
      {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
      {SDLK_SCROLLLOCK, VK_SCROLL},
      {SDLK_PAUSE, VK_PAUSE},
      {SDLK_PRINTSCREEN, VK_SNAPSHOT},
      {SDLK_KP_0, VK_NUMPAD0},
      {SDLK_KP_PERIOD, VK_DECIMAL},
      {SDLK_KP_DECIMAL, VK_DECIMAL},
      {SDLK_KP_COMMA, VK_DECIMAL},
      {SDLK_KP_ENTER, VK_RETURN},
      {SDLK_KP_PLUS, VK_ADD},
      {SDLK_KP_MINUS, VK_SUBTRACT},
      {SDLK_KP_MULTIPLY, VK_MULTIPLY},
      {SDLK_KP_DIVIDE, VK_DIVIDE},
      {SDLK_KP_EQUALS, VK_OEM_PLUS},
      {SDLK_MINUS, VK_OEM_MINUS},
      {SDLK_EQUALS, VK_OEM_PLUS},
      {SDLK_PLUS, VK_OEM_PLUS},
      {SDLK_LEFTBRACKET, VK_OEM_4},
      {SDLK_RIGHTBRACKET, VK_OEM_6},
      {SDLK_SEMICOLON, VK_OEM_1},
      {SDLK_COLON, VK_OEM_1},
      {SDLK_QUOTE, VK_OEM_7},
      {SDLK_QUOTEDBL, VK_OEM_7},
      {SDLK_BACKQUOTE, VK_OEM_3},
      {SDLK_BACKSLASH, VK_OEM_5},
      {SDLK_COMMA, VK_OEM_COMMA},
      {SDLK_PERIOD, VK_OEM_PERIOD},
      {SDLK_SLASH, VK_OEM_2},
      {SDLK_LESS, VK_OEM_102},
      {SDLK_GREATER, VK_OEM_102},
  };
  for (const Pair& p : kPairs)
    if (p.key == key) return p.vk;
  return 0;
}

int Button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_MIDDLE:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    default:
      return -1;
  }
}

// The window's client area follows the real window: WM_SIZE with its size
// and show state. A minimised window first leaves the foreground, as the
// window manager hands it to another program.
void FollowWindowState(WPARAM sizeType, int width, int height) {
  Display& d = State();
  if (sizeType == SIZE_MINIMIZED) InjectAppActivation(d.hwnd, false);
  d.sizeType = sizeType;
  InjectWindowState(d.hwnd, sizeType, width, height);
}

// The keyboard went to another window of ours, not to another program.
bool FocusInPaintedWindow() {
  SDL_Window* focus = Sdl().GetKeyboardFocus();
  for (const auto& [hwnd, p] : Painted()) {
    if (p.window == focus) return true;
  }
  return false;
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  Display& d = State();
  int w = 0, h = 0;
  Sdl().GetWindowSize(d.window, &w, &h);
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PostMessageA(d.hwnd, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      InjectAppActivation(d.hwnd, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!FocusInPaintedWindow()) InjectAppActivation(d.hwnd, false);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (d.sizeType != SIZE_MINIMIZED && !d.fullScreen) {
        FollowWindowState(d.sizeType, e.data1, std::max(0, e.data2 - d.menuBar));
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      FollowWindowState(SIZE_MINIMIZED, 0, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      FollowWindowState(SIZE_MAXIMIZED, w, h);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      FollowWindowState(SIZE_RESTORED, w, h);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      InjectMouseLeave();
      break;
    case SDL_WINDOWEVENT_MOVED:
      if (!d.fullScreen) MovePictureTo(d.hwnd, e.data1, e.data2);
      break;
    default:
      break;
  }
  // Whatever happened to the window, the next frame goes to it again.
  d.stale = d.stale || e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.event == SDL_WINDOWEVENT_MAXIMIZED || e.event == SDL_WINDOWEVENT_RESTORED;
}

// The window an event of the window or the mouse belongs to; 0 for others.
Uint32 EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    default:
      return 0;
  }
}

void Handle(const SDL_Event& e) {
  Display& d = State();
  HWND hwnd = d.hwnd;
  if (!IsWindow(hwnd)) return;
  // Events of a painted window that has gone since (a menu, a dialog: SDL
  // still tells that it lost the keyboard) are not the main window's.
  if (const Uint32 of = EventWindow(e); of && d.window && of != Sdl().GetWindowID(d.window)) return;
  switch (e.type) {
    case SDL_QUIT:
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Alt+Enter belongs to the window: it switches full screen.
      if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat) ToggleDisplayFullScreen();
        break;
      }
      if (const UINT vk = VirtualKey(e.key.keysym.sym)) InjectKey(vk, e.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION: {
      const POINT p = ToClient(e.motion.x, e.motion.y);
      InjectMouseMove(hwnd, p.x, p.y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = Button(e.button.button);
      if (button < 0) break;
      const POINT p = ToClient(e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN && (p.y < 0 || OpenPopupMenu())) {  // the menu bar's
        if (p.y < 0)
          ClickMenuBar(hwnd, p.x);
        else
          CloseMenus();
        break;
      }
      if (e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks == 2) {
        InjectMouseDoubleClick(hwnd, button, p.x, p.y);
      } else {
        InjectMouseButton(hwnd, button, e.type == SDL_MOUSEBUTTONDOWN, p.x, p.y);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      InjectMouseWheel(e.wheel.y * 120);
      break;
    default:
      break;
  }
}

// Painted windows: every visible top-level window but the presenting one.
void DestroyPainted(PaintedWindow& p) {
  if (p.texture) Sdl().DestroyTexture(p.texture);
  if (p.renderer) Sdl().DestroyRenderer(p.renderer);
  if (p.window) Sdl().DestroyWindow(p.window);
  p = PaintedWindow{};
}

bool WantsPainted(HWND hwnd) {
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  return !(style & WS_CHILD) && IsWindowVisible(hwnd) && !IsIconic(hwnd) && hwnd != State().hwnd;
}

bool OpenPainted(HWND hwnd, PaintedWindow& p, int width, int height) {
  Display& d = State();
  if (!LoadSdl()) {
    d.failed = true;
    return false;
  }
  if (!StartVideo()) return false;
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  const LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
  Uint32 flags = 0;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  if (exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (IsMenuWindow(hwnd) || IsComboListWindow(hwnd)) flags |= SDL_WINDOW_POPUP_MENU;
  char title[256] = {};
  GetWindowTextA(hwnd, title, sizeof(title));
  const POINT at = PictureOrigin(hwnd);
  p.window = Sdl().CreateWindow(title, at.x, at.y, width, height, flags);
  if (!p.window) return false;
  p.renderer = CreatePresenter(p.window);
  if (!p.renderer) {
    DestroyPainted(p);
    return false;
  }
  p.title = title;
  p.placed = at;
  return true;
}

// Without a window manager nobody hands the keyboard around: SDL gives
// each window it shows the X input focus, and when the window holding it
// goes (a menu, a drop-down list, a dialog) the server leaves it with no
// window at all, so typed keys go nowhere. The keyboard goes back to the
// program's active window (the presenting one when none of ours is
// active); only a window that held it gives it back, so a program in front
// keeps it.
void ReturnKeyboard() {
  Display& d = State();
  HWND active = GetForegroundWindow();
  SDL_Window* window = d.window;
  if (auto it = Painted().find(active); active && it != Painted().end() && it->second.window)
    window = it->second.window;
  if (window) Sdl().SetWindowInputFocus(window);
}

// A press in one of our windows gives it the keyboard, as a window manager
// would; a menu's window keeps it where it is.
void TakeKeyboardOnPress(const SDL_Event& e) {
  if (e.type != SDL_MOUSEBUTTONDOWN) return;
  SDL_Window* window = Sdl().GetWindowFromID(e.button.windowID);
  if (!window || window == Sdl().GetKeyboardFocus()) return;
  if (Sdl().GetWindowFlags(window) & SDL_WINDOW_POPUP_MENU) return;
  Sdl().SetWindowInputFocus(window);
}

// Each visible top-level window shows its picture; what changed is painted
// and shown again, windows that went or hid close.
void SyncPaintedWindows() {
  auto& painted = Painted();
  bool keyboardGone = false;
  for (auto it = painted.begin(); it != painted.end();) {
    if (IsWindow(it->first) && WantsPainted(it->first)) {
      ++it;
      continue;
    }
    if (it->second.window && it->second.window == Sdl().GetKeyboardFocus()) keyboardGone = true;
    DestroyPainted(it->second);
    it = painted.erase(it);
  }
  if (keyboardGone) ReturnKeyboard();
  for (HWND hwnd : ListWindows()) {
    if (!WantsPainted(hwnd)) continue;
    const plGdi::Surface* s = PaintedSurface(hwnd);
    if (!s || s->width <= 0 || s->height <= 0) continue;
    PaintedWindow& p = painted[hwnd];
    if (!p.window && !OpenPainted(hwnd, p, s->width, s->height)) {
      painted.erase(hwnd);
      continue;
    }
    const POINT at = PictureOrigin(hwnd);
    if (at.x != p.placed.x || at.y != p.placed.y) {  // the program moved it
      Sdl().SetWindowPosition(p.window, at.x, at.y);
      p.placed = at;
    }
    char title[256] = {};
    GetWindowTextA(hwnd, title, sizeof(title));
    if (p.title != title) {
      Sdl().SetWindowTitle(p.window, title);
      p.title = title;
    }
    if (p.texture && p.shown == s->changes && p.width == s->width && p.height == s->height) continue;
    if (!p.texture || p.width != s->width || p.height != s->height) {
      if (p.texture) Sdl().DestroyTexture(p.texture);
      if (p.width != s->width || p.height != s->height) Sdl().SetWindowSize(p.window, s->width, s->height);
      p.texture =
          Sdl().CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, s->width, s->height);
      if (!p.texture) continue;
      p.width = s->width;
      p.height = s->height;
    }
    Sdl().UpdateTexture(p.texture, nullptr, s->pixels.data(), s->width * 4);
    Sdl().RenderClear(p.renderer);
    Sdl().RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    Sdl().RenderPresent(p.renderer);
    p.shown = s->changes;
  }
}

HWND PaintedWindowOf(Uint32 id) {
  SDL_Window* window = Sdl().GetWindowFromID(id);
  for (const auto& [hwnd, p] : Painted()) {
    if (p.window && p.window == window) return hwnd;
  }
  return nullptr;
}

// Events of painted windows become the window layer's input; keys go on to
// the focus window as everywhere.
bool HandlePaintedEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND hwnd = PaintedWindowOf(e.window.windowID);
      if (!hwnd) return false;
      PaintedWindow& p = Painted()[hwnd];
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          PostMessageA(hwnd, WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Coming back from another program; within the program a click
          // activates the window it lands in, as the window layer decides.
          if (GetForegroundWindow() == nullptr) InjectAppActivation(hwnd, true);
          break;
        case SDL_WINDOWEVENT_MOVED:
          p.placed = POINT{e.window.data1, e.window.data2};
          MovePictureTo(hwnd, e.window.data1, e.window.data2);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (e.window.data1 != p.width || e.window.data2 != p.height) {
            // The picture holds the menu bar and the window's scroll bars
            // around its client area.
            RECT client{};
            GetClientRect(hwnd, &client);
            const int aside = std::max(0, p.width - static_cast<int>(client.right));
            const int below = std::max(0, p.height - static_cast<int>(client.bottom));
            InjectWindowState(hwnd, SIZE_RESTORED, std::max(0, e.window.data1 - aside),
                              std::max(0, e.window.data2 - below));
          }
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          p.shown = ~std::uint64_t{0};
          break;
        case SDL_WINDOWEVENT_LEAVE:
          InjectMouseLeave();
          break;
        default:
          break;
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      HWND hwnd = PaintedWindowOf(e.motion.windowID);
      if (!hwnd) return false;
      MouseInPicture(hwnd, -1, false, e.motion.x, e.motion.y);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      HWND hwnd = PaintedWindowOf(e.wheel.windowID);
      if (!hwnd) return false;
      // The window the mouse last moved over in this picture, else the
      // picture's own window.
      HWND under = GetMouseWindow(), top = under;
      while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
      InjectMouseWheelAt(under && top == hwnd ? under : hwnd, e.wheel.y * WHEEL_DELTA);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND hwnd = PaintedWindowOf(e.button.windowID);
      if (!hwnd) return false;
      const int button = Button(e.button.button);
      if (button >= 0) {
        MouseInPicture(hwnd, button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y, e.button.clicks == 2);
      }
      return true;
    }
    default:
      return false;
  }
}

// One refresh of the window's display (60 Hz where it does not say).
std::chrono::nanoseconds RefreshInterval(SDL_Window* window) {
  constexpr int kDefaultHz = 60;
  SDL_DisplayMode mode{};
  const int hz =
      Sdl().GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : kDefaultHz;
  return std::chrono::nanoseconds(1'000'000'000 / hz);
}

// A frame goes to the display at most once per refresh, as a present
// synchronised with it would: an editor drawing the same view again and
// again sleeps between frames instead of keeping a core busy.
void WaitForRefresh(Display& d) {
  if (d.refresh.count() == 0) d.refresh = RefreshInterval(d.window);
  const auto now = std::chrono::steady_clock::now();
  const auto due = d.presented + d.refresh;
  if (now < due) std::this_thread::sleep_until(due);
  d.presented = std::max(now, due);
}

// Whether the picture is the one on screen; if not, it is kept as the one
// about to be.
bool ShowsNothingNew(Display& d, UINT width, UINT height, const BYTE* bits, UINT pitch) {
  const size_t row = static_cast<size_t>(width) * 4;
  bool same = !d.stale && d.shown.size() == static_cast<size_t>(width) * height;
  for (UINT y = 0; same && y < height; ++y)
    same =
        std::memcmp(d.shown.data() + static_cast<size_t>(y) * width, bits + static_cast<size_t>(y) * pitch, row) == 0;
  if (same) return true;
  d.shown.resize(static_cast<size_t>(width) * height);
  for (UINT y = 0; y < height; ++y)
    std::memcpy(d.shown.data() + static_cast<size_t>(y) * width, bits + static_cast<size_t>(y) * pitch, row);
  d.stale = false;
  return false;
}

}  // namespace

bool DisplayWanted() {
  Display& d = State();
  if (d.wanted < 0) {
    const char* headless = std::getenv("WENDREL_HEADLESS");
    const bool forced = headless && *headless && std::strcmp(headless, "0") != 0;
    d.wanted = !forced && (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) ? 1 : 0;
  }
  return d.wanted == 1 && !d.failed;
}

bool PresentToDisplay(HWND hwnd, UINT width, UINT height, const BYTE* bits, UINT pitch) {
  if (!DisplayWanted() || !bits || !width || !height) return false;
  Display& d = State();
  if (!d.window && !Open(hwnd, static_cast<int>(width), static_cast<int>(height))) return false;
  // A window with a menu shows its bar above the frame.
  d.menuBar = d.fullScreen ? 0 : MenuBarHeight(hwnd);
  if (d.menuBar > 0) {
    const plGdi::Surface* bar = PaintedSurface(hwnd);
    d.composed.assign(static_cast<size_t>(width) * (height + static_cast<UINT>(d.menuBar)),
                      plGdi::ToPixel(GetSysColor(COLOR_MENU)));
    for (int y = 0; bar && y < d.menuBar && y < bar->height; ++y) {
      const int n = std::min<int>(bar->width, static_cast<int>(width));
      std::memcpy(d.composed.data() + static_cast<size_t>(y) * width,
                  bar->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bar->width),
                  static_cast<size_t>(n) * 4);
    }
    for (UINT y = 0; y < height; ++y) {
      std::memcpy(d.composed.data() + (y + static_cast<UINT>(d.menuBar)) * width, bits + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * 4);
    }
    bits = reinterpret_cast<const BYTE*>(d.composed.data());
    pitch = width * 4;
    height += static_cast<UINT>(d.menuBar);
  }
  if (Resizable(d.hwnd) != d.resizable) {  // the program changed the style
    d.resizable = !d.resizable;
    Sdl().SetWindowResizable(d.window, d.resizable ? SDL_TRUE : SDL_FALSE);
  }
  if (!d.texture || d.textureWidth != static_cast<int>(width) || d.textureHeight != static_cast<int>(height)) {
    if (d.texture) Sdl().DestroyTexture(d.texture);
    d.texture = Sdl().CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    static_cast<int>(width), static_cast<int>(height));
    if (!d.texture) {
      Fail("no texture");
      return false;
    }
    d.textureWidth = static_cast<int>(width);
    d.textureHeight = static_cast<int>(height);
    ApplyFullScreen();
    d.stale = true;
  }
  if (ShowsNothingNew(d, width, height, bits, pitch)) {
    // The window already shows it: no upload, scaling or present.
    WaitForRefresh(d);
    PumpDisplayEvents();
    return true;
  }
  Sdl().UpdateTexture(d.texture, nullptr, bits, static_cast<int>(pitch));
  Sdl().RenderClear(d.renderer);
  Sdl().RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  WaitForRefresh(d);
  Sdl().RenderPresent(d.renderer);
  ++d.frames;
  PumpDisplayEvents();
  return true;
}

std::uint64_t DisplayedFrames() { return State().frames; }

void SetDeviceFullScreen(bool fullScreen) {
  Display& d = State();
  if (d.deviceFullScreen == static_cast<int>(fullScreen)) return;
  d.deviceFullScreen = fullScreen;
  d.fullScreen = fullScreen;
  ApplyFullScreen();
}

void ToggleDisplayFullScreen() {
  Display& d = State();
  d.fullScreen = !d.fullScreen;
  ApplyFullScreen();
}

bool IsDisplayFullScreen() { return State().fullScreen; }

bool WarpDisplayPointer(POINT screen) {
  Display& d = State();
  if (!d.window || !ScreenToClient(d.hwnd, &screen)) return false;
  const POINT p = FromPicture(screen.x, screen.y + d.menuBar);
  Sdl().WarpMouseInWindow(d.window, p.x, p.y);
  return true;
}

// While a mouse button is held, its motion and its release belong to the
// window that took the press, as the X server's implicit grab has it: SDL
// may hand them to another of our windows that the pointer never reached.
// Their positions are then made relative to the pressing window.
void KeepPressedWindow(SDL_Event& e) {
  static Uint32 pressed[8] = {};
  static Uint32 held = 0;
  auto moveTo = [](Uint32 from, Uint32 to, Sint32& x, Sint32& y) {
    SDL_Window* a = Sdl().GetWindowFromID(from);
    SDL_Window* b = Sdl().GetWindowFromID(to);
    if (!a || !b) return;
    int ax = 0, ay = 0, bx = 0, by = 0;
    Sdl().GetWindowPosition(a, &ax, &ay);
    Sdl().GetWindowPosition(b, &bx, &by);
    x += ax - bx;
    y += ay - by;
  };
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button < 8) {
    pressed[e.button.button] = e.button.windowID;
    held = e.button.windowID;
  } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button < 8) {
    const Uint32 to = pressed[e.button.button];
    pressed[e.button.button] = 0;
    if (to && to != e.button.windowID) {
      moveTo(e.button.windowID, to, e.button.x, e.button.y);
      e.button.windowID = to;
    }
    held = 0;
    for (Uint32 w : pressed) held = held ? held : w;
  } else if (e.type == SDL_MOUSEMOTION && held && held != e.motion.windowID) {
    moveTo(e.motion.windowID, held, e.motion.x, e.motion.y);
    e.motion.windowID = held;
  } else if (e.type == SDL_WINDOWEVENT && held && e.window.windowID != held &&
             (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE)) {
    e.window.event = SDL_WINDOWEVENT_NONE;
  } else if (e.type == SDL_WINDOWEVENT && held && e.window.windowID == held &&
             e.window.event == SDL_WINDOWEVENT_LEAVE) {
    e.window.event = SDL_WINDOWEVENT_NONE;
  }
}

void PumpDisplayEvents() {
  Display& d = State();
  if (!DisplayWanted()) return;
  SyncPaintedWindows();
  if (!d.window && Painted().empty()) return;
  SDL_Event e;
  while (Sdl().PollEvent(&e)) {
    TakeKeyboardOnPress(e);
    KeepPressedWindow(e);
    if (!HandlePaintedEvent(e)) Handle(e);
  }
}

void ForgetDisplay() {
  CloseDisplay();
  State().wanted = -1;
  State().failed = false;
}

void CloseDisplay() {
  Display& d = State();
  // A lost display took its windows with it: only our records go.
  const bool live = !d.lost;
  if (live) {
    for (auto& [hwnd, p] : Painted()) DestroyPainted(p);
    if (d.texture) Sdl().DestroyTexture(d.texture);
    if (d.renderer) Sdl().DestroyRenderer(d.renderer);
    if (d.window) Sdl().DestroyWindow(d.window);
    if ((d.video || d.failed) && Sdl().QuitSubSystem) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  }
  Painted().clear();
  d.video = false;
  d.texture = nullptr;
  d.renderer = nullptr;
  d.window = nullptr;
  d.hwnd = nullptr;
  d.deviceFullScreen = -1;
  d.fullScreen = false;
  d.shown.clear();
  d.stale = true;
}

}  // namespace plUser32
