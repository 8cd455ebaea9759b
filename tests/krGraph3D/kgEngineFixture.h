// An engine on a fresh default machine, run in a folder of its own (the log
// file is the test's), with a plain main window to bring the device up on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/krClock.h"
#include "Core/krMem.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "User32/plUser32.h"
#include "Win32/plWin32MessageBox.h"
#include "krCore/FakeTimeSource.h"

// The clocks run on a fake time source from 0 ms while this lives, and on
// the machine's own clocks again afterwards.
class kgFakeClock {
 public:
  kgFakeClock() { Restart(); }
  // Milliseconds since the fake start.
  void SetTime(LONGLONG ms) { m_time.counter = kStart + m_time.frequency * ms / 1000; }

 private:
  static constexpr LONGLONG kStart = 5000;
  static void Restart() {
    ResetClocksForTest();
    krClockQpc start;
  }
  struct Restorer {
    ~Restorer() { Restart(); }
  };
  Restorer m_restorer;  // destroyed after the fake source
  FakeTimeSource m_time;
};

class kgEngineFixture : public ::testing::Test {
 protected:
  static constexpr int kClientWidth = 800;
  static constexpr int kClientHeight = 600;

  void SetUp() override {
    char dirTemplate[] = "/tmp/kgEngineTestXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
    m_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    plD3D9::ResetMachine();
    plUser32::Reset();
    plWin32::ClearMessageBoxHistory();
    plWin32::ClearMessageBoxAnswers();
    m_engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
    m_engine->Initialize();
  }

  void TearDown() override {
    KR_DELETE(m_engine);
    m_engine = nullptr;
    plUser32::Reset();
    plD3D9::ResetMachine();
    plWin32::ClearMessageBoxAnswers();
    std::filesystem::current_path(m_oldDir);
    std::filesystem::remove_all(m_dir);
  }

  static LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  // A borderless main window whose client area is 800 x 600 at (10, 20).
  HWND MakeMainWindow() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "TestMainWindow";
    RegisterClassExA(&wc);
    m_hwnd = CreateWindowExA(0, "TestMainWindow", "Main", WS_POPUP, 10, 20, kClientWidth, kClientHeight, nullptr,
                             nullptr, nullptr, nullptr);
    return m_hwnd;
  }

  // Start3D and Begin3D on the main window.
  bool Start() {
    if (!m_hwnd) MakeMainWindow();
    return m_engine->Start3D() && m_engine->Begin3D(&m_hwnd);
  }

  // Full screen on the hardware device at the given size.
  bool StartFullScreen(int width, int height) {
    kgDeviceSettings s = m_engine->GetDeviceSettings();
    s.m_bWindowed = false;
    s.m_deviceType = D3DDEVTYPE_HAL;
    s.m_fullScreenWidth = width;
    s.m_fullScreenHeight = height;
    m_engine->SetDeviceSettings(s);
    return Start();
  }

  plD3D9Device* Device() const { return plD3D9Device::From(m_engine->GetDevice()); }
  // A lockable 32-bit render target (X8R8G8B8) of that size; null, with a
  // failure, when the device makes none.
  IDirect3DSurface9* NewRenderTarget(UINT width, UINT height) {
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(
        Device()->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr),
        D3D_OK);
    return target;
  }
  // States the engine's device holds.
  DWORD Render(D3DRENDERSTATETYPE state) {
    DWORD v = 0;
    Device()->GetRenderState(state, &v);
    return v;
  }
  DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD v = 0;
    Device()->GetTextureStageState(stage, type, &v);
    return v;
  }

  // Every state the state cache keeps holds on the device the value the
  // cache believes it holds.
  void ExpectDeviceMatchesStateCache() {
    const dispDev* cache = m_engine->GetStateCache();
    ASSERT_NE(cache, nullptr);
    const dispStateBlock& believed = cache->GetCurrentBlock();
    plD3D9Device* device = Device();
    for (u32 state = 0; state < dispStateBlock::kRenderStateCount; ++state) {
      DWORD v = 0;
      if (device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &v) == D3D_OK) {
        EXPECT_EQ(v, believed.render[state]) << "render state " << state;
      }
    }
    for (u32 stage = 0; stage < cache->GetStageCount(); ++stage) {
      for (u32 type = 0; type < dispStateBlock::kTextureStageStateCount; ++type) {
        DWORD v = 0;
        if (device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &v) == D3D_OK) {
          EXPECT_EQ(v, believed.stage[stage][type]) << "stage " << stage << " state " << type;
        }
      }
      for (u32 type = 0; type < dispStateBlock::kSamplerStateCount; ++type) {
        DWORD v = 0;
        if (device->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &v) == D3D_OK) {
          EXPECT_EQ(v, believed.sampler[stage][type]) << "sampler " << stage << " state " << type;
        }
      }
    }
  }

  static std::string ReadLog() {
    std::ifstream in("ErrorLog.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static bool LogHas(const std::string& text) { return ReadLog().find(text) != std::string::npos; }

  kgEngineDx* m_engine = nullptr;
  HWND m_hwnd = nullptr;
  std::filesystem::path m_dir;
  std::filesystem::path m_oldDir;
};
