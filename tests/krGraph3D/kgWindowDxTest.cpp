/*
 * Checks how the engine's window procedure turns Win32 messages into engine state. A fixture
 * installs two counting callbacks, and each test then starts the engine on a window of its own or
 * on an adopted one. SendMessageA returns after the window procedure has run, so flags, mouse
 * values and counters can be read straight after a message. Activation and device checks are
 * tracked separately: sizing can switch the checks back on while the engine stays inactive.
 */
#include <cstring>
#include <string>

#include "Overlay/koWin32Manager.h"
#include "kgEngineFixture.h"

namespace {

// Globals, because the engine takes plain function pointers that carry no object. SetUp sets them
// back to 0, or counts would run on from test to test.
int g_activations = 0;
int g_deactivations = 0;

void OnActivate() { ++g_activations; }
void OnDeactivate() { ++g_deactivations; }

class EngineWindow : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    g_activations = 0;
    g_deactivations = 0;
    m_engine->SetActivateCallbacks(OnActivate, OnDeactivate);
  }

  // Begin3D on a window of the engine's own.
  bool StartOwnWindow() {
    // The rectangle and sizes are set before the engine starts, since Begin3D makes the window
    // when it is given no handle.
    m_engine->SetWindowRect(30, 40, 640, 480);
    m_engine->SetFullScreenSize(640, 480);
    return m_engine->Start3D() && m_engine->Begin3D(nullptr);
  }

  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
    return SendMessageA(m_engine->GetWindow(), msg, wParam, lParam);
  }
};

TEST_F(EngineWindow, OwnWindowIsCreatedWithTheWindowedStyleAndRectangle) {
  ASSERT_TRUE(StartOwnWindow());
  HWND hwnd = m_engine->GetWindow();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(g_hMainWnd, hwnd);
  char title[64];
  GetWindowTextA(hwnd, title, sizeof(title));
  EXPECT_STREQ(title, "Engine");
  // The mask keeps the general window styles. The low 16 bits are left to the window class.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & 0xFFFF0000u, 0x90CE0000u);
  RECT client;
  GetClientRect(hwnd, &client);
  // The requested 640 by 480 is the client area, not the outer size with its frame.
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
  EXPECT_EQ(m_engine->GetPresentParameters().BackBufferWidth, 640u);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // End3D unregisters the class once its window is gone.
  DestroyWindow(hwnd);
  m_engine->End3D();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = kgWindowDxProc;
  wc.lpszClassName = "KRLib Example";
  EXPECT_NE(RegisterClassExA(&wc), 0);
}

TEST_F(EngineWindow, MinimisingDeactivatesOnceAndStopsTheDeviceChecks) {
  ASSERT_TRUE(StartOwnWindow());
  ASSERT_TRUE(m_engine->AreDeviceChecksOn());
  Send(WM_SIZE, SIZE_MINIMIZED);
  Send(WM_SIZE, SIZE_MINIMIZED);
  EXPECT_EQ(g_deactivations, 1);
  EXPECT_FALSE(m_engine->IsActive());
  EXPECT_FALSE(m_engine->AreDeviceChecksOn());

  // No device test while minimised, even on a lost device.
  plD3D9::LoseDevices();
  m_engine->CheckDevice();
  EXPECT_TRUE(m_engine->IsDeviceUsable());
  // Given back before the window is restored, so that the checks don't find a lost device later
  // on.
  plD3D9::RegainDevices();

  // Restoring switches the device checks on but doesn't activate. That waits for the focus
  // message.
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_TRUE(m_engine->AreDeviceChecksOn());
  EXPECT_EQ(g_activations, 0);
  EXPECT_FALSE(m_engine->IsActive());
  Send(WM_SETFOCUS, 0);
  EXPECT_EQ(g_activations, 1);
  EXPECT_TRUE(m_engine->IsActive());

  Send(WM_SIZE, 4);  // hidden behind a maximised window
  EXPECT_FALSE(m_engine->AreDeviceChecksOn());
  Send(WM_SIZE, SIZE_MAXIMIZED);
  EXPECT_TRUE(m_engine->AreDeviceChecksOn());
  EXPECT_EQ(g_activations, 1);  // already active
}

TEST_F(EngineWindow, UnknownSizeTypeIsReported) {
  ASSERT_TRUE(StartOwnWindow());
  Send(WM_SIZE, 9);
  EXPECT_TRUE(LogHas("Failed -> Mais c koi donc ce message WM_SIZE a la con\n"));
}

TEST_F(EngineWindow, ActivationMessages) {
  ASSERT_TRUE(StartOwnWindow());
  Send(WM_CANCELMODE, 0);
  EXPECT_EQ(g_deactivations, 1);
  Send(WM_CANCELMODE, 0);
  EXPECT_EQ(g_deactivations, 1);
  Send(0x0086, TRUE);  // WM_NCACTIVATE
  EXPECT_EQ(g_activations, 1);
  Send(0x0086, FALSE);
  EXPECT_EQ(g_deactivations, 2);

  // Without callbacks only the flag moves.
  m_engine->SetActivateCallbacks(nullptr, nullptr);
  Send(WM_SETFOCUS, 0);
  EXPECT_TRUE(m_engine->IsActive());
}

TEST_F(EngineWindow, MouseMessages) {
  ASSERT_TRUE(StartOwnWindow());
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(123, 45));
  EXPECT_EQ(m_engine->GetMouseX(), 123);
  EXPECT_EQ(m_engine->GetMouseY(), 45);
  Send(WM_KILLFOCUS, 0);
  EXPECT_EQ(m_engine->GetMouseX(), -1);

  // A turn towards the user.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
  EXPECT_EQ(m_engine->GetWheelDelta(), -120);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240));
  EXPECT_EQ(m_engine->GetWheelDelta(), 240);
}

TEST_F(EngineWindow, SystemCommandsAreSwallowedOnlyInFullScreen) {
  ASSERT_TRUE(StartOwnWindow());
  ASSERT_TRUE(m_engine->IsWindowed());
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 0);
  // The settings are changed between End3D and the next start, which builds the full-screen device
  // from them.
  m_engine->End3D();

  kgDeviceSettings s = m_engine->GetDeviceSettings();
  s.m_bWindowed = false;
  s.m_deviceType = D3DDEVTYPE_HAL;
  m_engine->SetDeviceSettings(s);
  ASSERT_TRUE(StartOwnWindow());
  ASSERT_FALSE(m_engine->IsWindowed());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_engine->GetWindow(), GWL_STYLE)) & 0xFFFF0000u, 0x90080000u);
  for (WPARAM command : {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER}) {
    EXPECT_EQ(Send(WM_SYSCOMMAND, command), 1) << command;
  }
  // SC_MOVE is 0xF010 and arrives here as 0xF012, so the handler has to mask the command before
  // comparing it.
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MOVE | 0x0002), 1);  // the low four bits are the system's
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
}

TEST_F(EngineWindow, DestroyingTheWindowEndsTheLoop) {
  ASSERT_TRUE(StartOwnWindow());
  ASSERT_FALSE(plUser32::IsQuitPending());
  Send(WM_DESTROY, 0);
  EXPECT_TRUE(plUser32::IsQuitPending());
}

TEST_F(EngineWindow, AdoptedWindowKeepsItsStyleInAWindow) {
  MakeMainWindow();
  SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CAPTION));
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetWindow(), m_hwnd);
  // WS_VISIBLE is left out of the comparison, as it says whether the window is shown and not how
  // it is styled.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE)) & ~static_cast<DWORD>(WS_VISIBLE),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION));
}

}  // namespace
