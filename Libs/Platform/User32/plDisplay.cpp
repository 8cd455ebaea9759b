#include "User32/plDisplay.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "User32/plUser32.h"

namespace plUser32 {

namespace {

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
  std::fprintf(stderr, "real window: %s: %s; running without it\n", what, SDL_GetError());
  State().failed = true;
  CloseDisplay();
}

// The user may size the window when its style has a sizing frame.
bool Resizable(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0; }

bool Open(HWND hwnd, int width, int height) {
  Display& d = State();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
  d.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                              d.resizable ? SDL_WINDOW_RESIZABLE : 0);
  if (!d.window) {
    Fail("no window");
    return false;
  }
  d.renderer = SDL_CreateRenderer(d.window, -1, 0);
  if (!d.renderer) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    Fail("no renderer");
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  d.hwnd = hwnd;
  d.sizeType = SIZE_RESTORED;
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
  return true;
}

// Window coordinates to the presented picture's (the client area's).
POINT ToClient(int x, int y) {
  Display& d = State();
  int w = 1, h = 1;
  SDL_GetWindowSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || d.textureWidth <= 0) return POINT{x, y};
  return POINT{static_cast<LONG>(static_cast<long long>(x) * d.textureWidth / w),
               static_cast<LONG>(static_cast<long long>(y) * d.textureHeight / h)};
}

UINT VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    default: return 0;
  }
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
  SDL_GetWindowSize(d.window, &w, &h);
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
      if (d.sizeType != SIZE_MINIMIZED) FollowWindowState(d.sizeType, e.data1, e.data2);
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
    SDL_SetWindowResizable(d.window, d.resizable ? SDL_TRUE : SDL_FALSE);
  }
  if (!d.texture || d.textureWidth != static_cast<int>(width) || d.textureHeight != static_cast<int>(height)) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(width), static_cast<int>(height));
    if (!d.texture) {
      Fail("no texture");
      return false;
    }
    d.textureWidth = static_cast<int>(width);
    d.textureHeight = static_cast<int>(height);
  }
  SDL_UpdateTexture(d.texture, nullptr, bits, static_cast<int>(pitch));
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(d.renderer);
  PumpDisplayEvents();
  return true;
}

void PumpDisplayEvents() {
  Display& d = State();
  if (!d.window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

void CloseDisplay() {
  Display& d = State();
  if (d.texture) SDL_DestroyTexture(d.texture);
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  if (d.window) SDL_DestroyWindow(d.window);
  if (d.window || d.failed) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  d.texture = nullptr;
  d.renderer = nullptr;
  d.window = nullptr;
  d.hwnd = nullptr;
}

}  // namespace plUser32
