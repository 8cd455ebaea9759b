#include "User32/plDisplay.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "User32/plUser32.h"

namespace plUser32 {

namespace {

// SDL is loaded when the first frame goes to a real window, so a headless
// run never maps it or the desktop libraries it brings.
#define PL_SDL_FUNCTIONS(X)                                             \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) \
  X(DestroyTexture) X(DestroyWindow) X(GetError) X(GetWindowFlags)      \
  X(GetWindowSize) X(InitSubSystem) X(PollEvent) X(QuitSubSystem)       \
  X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderSetLogicalSize) \
  X(RenderWindowToLogical) X(SetHint) X(SetWindowFullscreen)            \
  X(SetWindowResizable) X(UpdateTexture)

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
#define PL_SDL_RESOLVE(name)                                                         \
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
  int deviceFullScreen = -1;  // the device's mode as last given; -1 none yet
  bool fullScreen = false;    // what the window shows
};

Display& State() {
  static Display display;
  return display;
}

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
}

bool Open(HWND hwnd, int width, int height) {
  Display& d = State();
  if (!LoadSdl()) {
    d.failed = true;
    return false;
  }
  if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Fail("no video");
    return false;
  }
  std::atexit(CloseDisplay);
  char title[256] = {};
  GetWindowTextA(hwnd, title, sizeof(title));
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right > client.left ? client.right - client.left : width;
  const int h = client.bottom > client.top ? client.bottom - client.top : height;
  d.resizable = Resizable(hwnd);
  Uint32 flags = d.resizable ? SDL_WINDOW_RESIZABLE : 0;
  if (d.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  d.window = Sdl().CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!d.window) {
    Fail("no window");
    return false;
  }
  d.renderer = Sdl().CreateRenderer(d.window, -1, 0);
  if (!d.renderer) d.renderer = Sdl().CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    Fail("no renderer");
    return false;
  }
  Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  d.hwnd = hwnd;
  d.textureWidth = width;
  d.textureHeight = height;
  ApplyFullScreen();
  d.sizeType = SIZE_RESTORED;
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
  return true;
}

// Window coordinates to the presented picture's (the client area's).
POINT ToClient(int x, int y) {
  Display& d = State();
  if (d.fullScreen && d.renderer) {
    float lx = 0.f, ly = 0.f;
    Sdl().RenderWindowToLogical(d.renderer, x, y, &lx, &ly);
    return POINT{static_cast<LONG>(lx), static_cast<LONG>(ly)};
  }
  int w = 1, h = 1;
  Sdl().GetWindowSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || d.textureWidth <= 0) return POINT{x, y};
  return POINT{static_cast<LONG>(static_cast<long long>(x) * d.textureWidth / w),
               static_cast<LONG>(static_cast<long long>(y) * d.textureHeight / h)};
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
      {SDLK_RETURN, VK_RETURN},       {SDLK_ESCAPE, VK_ESCAPE},        {SDLK_BACKSPACE, VK_BACK},
      {SDLK_TAB, VK_TAB},             {SDLK_SPACE, VK_SPACE},          {SDLK_LEFT, VK_LEFT},
      {SDLK_RIGHT, VK_RIGHT},         {SDLK_UP, VK_UP},                {SDLK_DOWN, VK_DOWN},
      {SDLK_HOME, VK_HOME},           {SDLK_END, VK_END},              {SDLK_PAGEUP, VK_PRIOR},
      {SDLK_PAGEDOWN, VK_NEXT},       {SDLK_INSERT, VK_INSERT},        {SDLK_DELETE, VK_DELETE},
      {SDLK_LSHIFT, VK_LSHIFT},       {SDLK_RSHIFT, VK_RSHIFT},        {SDLK_LCTRL, VK_LCONTROL},
      {SDLK_RCTRL, VK_RCONTROL},      {SDLK_LALT, VK_LMENU},           {SDLK_RALT, VK_RMENU},
      {SDLK_LGUI, VK_LWIN},           {SDLK_RGUI, VK_RWIN},            {SDLK_APPLICATION, VK_APPS},
      {SDLK_CAPSLOCK, VK_CAPITAL},    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL},
      {SDLK_PAUSE, VK_PAUSE},         {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_KP_0, VK_NUMPAD0},
      {SDLK_KP_PERIOD, VK_DECIMAL},   {SDLK_KP_DECIMAL, VK_DECIMAL},   {SDLK_KP_COMMA, VK_DECIMAL},
      {SDLK_KP_ENTER, VK_RETURN},     {SDLK_KP_PLUS, VK_ADD},          {SDLK_KP_MINUS, VK_SUBTRACT},
      {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_DIVIDE, VK_DIVIDE},    {SDLK_KP_EQUALS, VK_OEM_PLUS},
      {SDLK_MINUS, VK_OEM_MINUS},     {SDLK_EQUALS, VK_OEM_PLUS},      {SDLK_PLUS, VK_OEM_PLUS},
      {SDLK_LEFTBRACKET, VK_OEM_4},   {SDLK_RIGHTBRACKET, VK_OEM_6},   {SDLK_SEMICOLON, VK_OEM_1},
      {SDLK_COLON, VK_OEM_1},         {SDLK_QUOTE, VK_OEM_7},          {SDLK_QUOTEDBL, VK_OEM_7},
      {SDLK_BACKQUOTE, VK_OEM_3},     {SDLK_BACKSLASH, VK_OEM_5},      {SDLK_COMMA, VK_OEM_COMMA},
      {SDLK_PERIOD, VK_OEM_PERIOD},   {SDLK_SLASH, VK_OEM_2},          {SDLK_LESS, VK_OEM_102},
      {SDLK_GREATER, VK_OEM_102},
  };
  for (const Pair& p : kPairs)
    if (p.key == key) return p.vk;
  return 0;
}

int Button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_MIDDLE: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    default: return -1;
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
      InjectAppActivation(d.hwnd, false);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (d.sizeType != SIZE_MINIMIZED && !d.fullScreen) FollowWindowState(d.sizeType, e.data1, e.data2);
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
    default:
      break;
  }
}

void Handle(const SDL_Event& e) {
  Display& d = State();
  HWND hwnd = d.hwnd;
  if (!IsWindow(hwnd)) return;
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
  }
  Sdl().UpdateTexture(d.texture, nullptr, bits, static_cast<int>(pitch));
  Sdl().RenderClear(d.renderer);
  Sdl().RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  Sdl().RenderPresent(d.renderer);
  PumpDisplayEvents();
  return true;
}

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

void PumpDisplayEvents() {
  Display& d = State();
  if (!d.window) return;
  SDL_Event e;
  while (Sdl().PollEvent(&e)) Handle(e);
}

void CloseDisplay() {
  Display& d = State();
  if (d.texture) Sdl().DestroyTexture(d.texture);
  if (d.renderer) Sdl().DestroyRenderer(d.renderer);
  if (d.window) Sdl().DestroyWindow(d.window);
  if ((d.window || d.failed) && Sdl().QuitSubSystem) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  d.texture = nullptr;
  d.renderer = nullptr;
  d.window = nullptr;
  d.hwnd = nullptr;
  d.deviceFullScreen = -1;
  d.fullScreen = false;
}

}  // namespace plUser32
