// The real window on SDL's dummy video driver (no display needed), in a
// forked child because the presenter reads the environment once.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ForkChild.h"
#include "User32/plDInput8.h"
#include "User32/plDisplay.h"
#include "User32/plUser32.h"

namespace {

std::string g_log;

const char* Name(UINT msg) {
  switch (msg) {
    case WM_SIZE:
      return "SIZE";
    case WM_ACTIVATE:
      return "ACTIVATE";
    case WM_ACTIVATEAPP:
      return "ACTIVATEAPP";
    case WM_SETFOCUS:
      return "SETFOCUS";
    case WM_KILLFOCUS:
      return "KILLFOCUS";
    case WM_MOUSEMOVE:
      return "MOUSEMOVE";
    default:
      return nullptr;
  }
}

LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (const char* name = Name(msg)) {
    g_log += std::string(name) + " " +
             std::to_string(
                 msg == WM_SIZE || msg == WM_ACTIVATE || msg == WM_ACTIVATEAPP ? static_cast<long long>(wParam) : 0);
    if (msg == WM_SIZE || msg == WM_MOUSEMOVE) {
      g_log += " " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam));
    }
    g_log += "\n";
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Push(Uint32 type, Uint8 windowEvent = 0, int x = 0, int y = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_WINDOWEVENT) {
    e.window.event = windowEvent;
    e.window.data1 = x;
    e.window.data2 = y;
  } else if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  }
  SDL_PushEvent(&e);
}

// The presenter's events handled, then the queued input dispatched.
void Pump() {
  plUser32::PumpDisplayEvents();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

std::string Step(const char* what) {
  const std::string r = std::string("[") + what + "]\n" + g_log;
  g_log.clear();
  return r;
}

// A window of that style shown on the dummy display (by a full-screen device
// if asked); null when it could not be.
HWND Open(DWORD style, const std::vector<DWORD>& picture, SDL_Window** window, bool fullScreen = false) {
  setenv("DISPLAY", ":wendrel-test", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("WENDREL_HEADLESS");
  plUser32::Reset();
  if (fullScreen) plUser32::SetDeviceFullScreen(true);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = "Logged";
  if (!RegisterClassExA(&wc)) return nullptr;
  HWND main = CreateWindowExA(0, "Logged", "Main", style, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  if (!plUser32::PresentToDisplay(main, 32, 24, reinterpret_cast<const BYTE*>(picture.data()), 32 * 4)) {
    return nullptr;
  }
  *window = SDL_GetWindowFromID(1);
  return *window ? main : nullptr;
}

// Runs the scenario and answers what the program saw at each step.
std::string Scenario() {
  std::vector<DWORD> picture(32 * 24, 0x808080);
  SDL_Window* window = nullptr;
  HWND main = Open(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, picture, &window);
  if (!main) return "no real window";
  IDirectInput8A* input = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<LPVOID*>(&input), nullptr);
  input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
  keyboard->SetDataFormat(&c_dfDIKeyboard);
  keyboard->SetCooperativeLevel(main, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  keyboard->Acquire();
  BYTE keys[256];
  Pump();
  g_log.clear();

  // A sizing frame lets the user size the window.
  std::string out = (SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) ? "resizable\n" : "fixed\n";
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  g_log += "read " + std::string(keyboard->GetDeviceState(256, keys) == DIERR_INPUTLOST ? "lost" : "?") + "\n";
  g_log += "acquire " + std::string(keyboard->Acquire() == DIERR_OTHERAPPHASPRIO ? "refused" : "?") + "\n";
  out += Step("focus lost");
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  g_log += "acquire " + std::string(keyboard->Acquire() == DI_OK ? "ok" : "?") + "\n";
  out += Step("focus gained");
  SDL_SetWindowSize(window, 128, 96);  // the user drags the frame
  Pump();
  Push(SDL_MOUSEMOTION, 0, 64, 48);  // the picture's centre
  Pump();
  RECT r{};
  GetClientRect(main, &r);
  g_log += "client " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + "\n";
  out += Step("resized");
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  out += Step("minimised");
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  out += Step("restored");
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED);
  Pump();
  out += Step("maximised");
  // A picture presented after all that still goes to the window.
  g_log += plUser32::PresentToDisplay(main, 32, 24, reinterpret_cast<const BYTE*>(picture.data()), 32 * 4)
               ? "presented\n"
               : "not presented\n";
  out += Step("present");
  keyboard->Release();
  input->Release();
  plUser32::CloseDisplay();
  return out;
}

TEST(plDisplayTest, OnlyAWindowWithASizingFrameCanBeSizedByTheUser) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    std::vector<DWORD> picture(32 * 24, 0);
    SDL_Window* window = nullptr;
    const std::string out = !Open(WS_POPUP | WS_CAPTION | WS_VISIBLE, picture, &window) ? "no real window"
                            : (SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE)       ? "resizable"
                                                                                        : "fixed";
    plUser32::CloseDisplay();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "fixed");
}

TEST(plDisplayTest, TheRealWindowsFocusAndSizeBecomeTheProgramsMessages) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    const std::string out = Scenario();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output,
            "resizable\n"
            "[focus lost]\n"
            "ACTIVATE 0\n"
            "ACTIVATEAPP 0\n"
            "KILLFOCUS 0\n"
            "read lost\n"
            "acquire refused\n"
            "[focus gained]\n"
            "ACTIVATEAPP 1\n"
            "ACTIVATE 1\n"
            "SETFOCUS 0\n"
            "acquire ok\n"
            "[resized]\n"
            "SIZE 0 128x96\n"
            "MOUSEMOVE 0 16x12\n"
            "client 128x96\n"
            "[minimised]\n"
            "ACTIVATE 0\n"
            "ACTIVATEAPP 0\n"
            "KILLFOCUS 0\n"
            "SIZE 1 0x0\n"
            "[restored]\n"
            "SIZE 0 128x96\n"
            "ACTIVATEAPP 1\n"
            "ACTIVATE 1\n"
            "SETFOCUS 0\n"
            "[maximised]\n"
            "SIZE 2 128x96\n"
            "[present]\n"
            "presented\n");
}

}  // namespace

namespace {

void PushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

std::string g_typed;

LRESULT TypingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) g_typed += static_cast<char>(wParam);
  if (msg == WM_KEYDOWN && wParam == VK_SHIFT) g_typed += "<shift>";
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Keys typed into the real window, as the program reads them: the characters
// of its WM_CHAR messages, and the DirectInput keyboard for the right Shift.
std::string Typing() {
  std::vector<DWORD> picture(32 * 24, 0);
  SDL_Window* window = nullptr;
  HWND main = Open(WS_POPUP | WS_VISIBLE, picture, &window);
  if (!main) return "no real window";
  SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TypingProc));
  IDirectInput8A* input = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<LPVOID*>(&input), nullptr);
  input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
  keyboard->SetDataFormat(&c_dfDIKeyboard);
  keyboard->SetCooperativeLevel(main, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  keyboard->Acquire();
  auto pump = [] {
    plUser32::PumpDisplayEvents();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  pump();
  g_typed.clear();
  auto type = [&](std::initializer_list<SDL_Keycode> keys) {
    for (SDL_Keycode k : keys) {
      PushKey(k, true);
      PushKey(k, false);
    }
    pump();
    g_typed += "|";
  };
  type({SDLK_MINUS, SDLK_3, SDLK_PERIOD, SDLK_5});
  type({SDLK_KP_MINUS, SDLK_KP_3, SDLK_KP_PERIOD, SDLK_KP_5, SDLK_KP_PLUS, SDLK_KP_MULTIPLY, SDLK_KP_DIVIDE});
  type({SDLK_COMMA, SDLK_SEMICOLON, SDLK_QUOTE, SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET, SDLK_BACKSLASH, SDLK_SLASH,
        SDLK_EQUALS, SDLK_BACKQUOTE});
  // The right Shift: the program's messages see Shift, DirectInput the right key.
  PushKey(SDLK_RSHIFT, true);
  PushKey(SDLK_MINUS, true);
  PushKey(SDLK_MINUS, false);
  pump();
  BYTE keys[256] = {};
  keyboard->GetDeviceState(256, keys);
  g_typed += std::string(keys[0x36] & 0x80 ? " right" : " -") + (keys[0x2A] & 0x80 ? " left" : " -");
  g_typed += GetKeyState(VK_SHIFT) < 0 ? " shift" : " -";
  PushKey(SDLK_RSHIFT, false);
  pump();
  keyboard->GetDeviceState(256, keys);
  g_typed += std::string(keys[0x36] & 0x80 ? " right" : " -") + (GetKeyState(VK_SHIFT) < 0 ? " shift" : " -");
  keyboard->Release();
  input->Release();
  plUser32::CloseDisplay();
  return g_typed;
}

TEST(plDisplayTest, EveryKeyTypedIntoTheRealWindowGivesItsCharacter) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    const std::string out = Typing();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "-3.5|-3.5+*/|,;'[]\\/=`|<shift>_ right - shift - -");
}

}  // namespace

namespace {

// A full-screen device's window at each step: "full" or "window", and
// whether the program saw a key.
std::string FullScreen() {
  std::vector<DWORD> picture(32 * 24, 0);
  SDL_Window* window = nullptr;
  HWND main = Open(WS_POPUP | WS_VISIBLE, picture, &window, true);
  if (!main) return "no real window";
  SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TypingProc));
  auto state = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::string r = std::string(full ? "full" : "window") + (g_typed.empty() ? "" : " typed") + "\n";
    g_typed.clear();
    return r;
  };
  auto altEnter = [] {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    plUser32::PumpDisplayEvents();
  };
  g_typed.clear();
  std::string out = state();
  altEnter();
  out += state();
  altEnter();
  out += state();
  // Frames of the same device keep the user's choice; a windowed device
  // brings the window back.
  altEnter();
  plUser32::SetDeviceFullScreen(true);
  out += state();
  plUser32::SetDeviceFullScreen(false);
  out += state();
  plUser32::CloseDisplay();
  return out;
}

TEST(plDisplayTest, AFullScreenDeviceFillsTheScreenAndAltEnterSwitchesIt) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    const std::string out = FullScreen();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "full\nwindow\nfull\nwindow\nwindow\n");
}

}  // namespace

// A frame showing what the window shows is not sent again, until the
// picture changes or the window is uncovered.
TEST(plDisplayTest, AFrameShowingNothingNewIsNotSentAgain) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    std::vector<DWORD> picture(32 * 24, 0x808080);
    SDL_Window* window = nullptr;
    HWND main = Open(WS_POPUP | WS_VISIBLE, picture, &window);
    std::string out = main ? "" : "no real window";
    const auto present = [&] {
      plUser32::PresentToDisplay(main, 32, 24, reinterpret_cast<const BYTE*>(picture.data()), 32 * 4);
      out += std::to_string(plUser32::DisplayedFrames()) + " ";
    };
    if (main) {
      present();  // the same grey view again and again
      present();
      picture[32 * 23 + 31] = 0xFFFFFF;  // its last pixel changes
      present();
      present();
      Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
      Pump();
      present();
      present();
    }
    plUser32::CloseDisplay();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "1 1 2 2 3 3 ");
}

namespace {

// A full-screen device's picture scaled onto the whole screen: a pointer
// over a spot of the screen reaches the program at that spot of the
// picture, and the pointer the program puts on a spot of the picture shows
// over it on the screen.
std::string FullScreenPointer() {
  std::vector<DWORD> picture(32 * 24, 0);
  SDL_Window* window = nullptr;
  HWND main = Open(WS_POPUP | WS_VISIBLE, picture, &window, true);
  if (!main) return "no real window";
  Pump();
  g_log.clear();
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w < 64 || h < 48) return "screen " + std::to_string(w) + "x" + std::to_string(h);
  // The picture keeps its proportions: bars on the longer side.
  const double scale = std::min(w / 32.0, h / 24.0);
  const double left = (w - 32 * scale) / 2, top = (h - 24 * scale) / 2;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = static_cast<int>(left + 20.5 * scale);  // over the picture's pixel (20, 6)
  e.motion.y = static_cast<int>(top + 6.5 * scale);
  SDL_PushEvent(&e);
  Pump();
  std::string out = Step("moved");
  // The program puts the pointer on the picture's pixel (8, 18).
  POINT p{8, 18};
  ClientToScreen(main, &p);
  SetCursorPos(p.x, p.y);
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  const bool over = std::abs(x - (left + 8 * scale)) <= scale && std::abs(y - (top + 18 * scale)) <= scale;
  out += over ? "pointer over (8, 18)\n" : "pointer at " + std::to_string(x) + "," + std::to_string(y) + "\n";
  plUser32::CloseDisplay();
  return out;
}

TEST(plDisplayTest, TheFullScreenPointerMeetsThePictureWhereItIsShown) {
  ForkChildResult child = RunInForkedChild([](int fd) {
    const std::string out = FullScreenPointer();
    (void)!write(fd, out.data(), out.size());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "[moved]\nMOUSEMOVE 0 20x6\npointer over (8, 18)\n");
}

}  // namespace
