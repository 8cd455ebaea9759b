/*
 * Feeds console-style instruction lines to a decoder and checks what each one changes in the
 * engine's settings, background colour, window name and display switches. A line goes through Run
 * to the decoder, which acts on the engine registered with it, and the result is read back from
 * the engine or its statistics. Except for the last test, no device is brought up, so the lines
 * are judged by the stored values. The last test runs a whole file of them and then starts the
 * device to see the choices take effect.
 */
#include <cstdio>
#include <string>

#include "Core/krInstruction.h"
#include "Graph3D/Disp/kgStats.h"
#include "kgEngineFixture.h"

namespace {

// The engine with an instruction decoder of its own, made before the engine
// so that Initialize registers the engine's instructions with it.
class kgEngineInstructionTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    // A decoder left over from an earlier test would stop the set-up here, before a second one is
    // made.
    ASSERT_EQ(krInstruction::Instance(), nullptr);
    m_decoder = KR_NEW(krMEMCAT_DEFAULT, krInstruction);
    kgEngineFixture::SetUp();
  }
  // Reverse of the set-up: the engine goes first, while the decoder it registered with still
  // exists.
  void TearDown() override {
    kgEngineFixture::TearDown();
    KR_DELETE(m_decoder);
  }

  // True means the decoder accepted the line, not that its arguments could be read: "kgBkColor
  // 255,x,0" also returns true.
  bool Run(const char* line) { return m_decoder->Execute(line); }
  const kgDeviceSettings& Settings() const { return m_engine->GetDeviceSettings(); }

  krInstruction* m_decoder = nullptr;
};

TEST_F(kgEngineInstructionTest, BackgroundColour) {
  struct Case {
    const char* line;
    u32 argb;
  } cases[] = {
      {"kgBkColor 255,0,0", 0xFFFF0000u},
      {"kgbkcolor 0,0,255,128", 0x800000FFu},  // names match without regard to case
      {"kgBkColor 1,2,3;99", 0xFF010203u},     // alpha only after a comma
      {"kgBkColor 300,-5,7", 0xFFFF0007u},     // each channel kept within a byte
      {"kgBkColor 255,x,0", 0xFFFF8000u},      // green not a number: the grey's green kept
  };
  for (const Case& c : cases) {
    // Starting from grey makes a channel that was left alone show up as 80 hex, so "255,x,0" ends
    // as FF, 80, 00 under alpha FF.
    m_engine->SetBackgroundColor(0xFF808080u);
    EXPECT_TRUE(Run(c.line)) << c.line;
    EXPECT_EQ(m_engine->GetBackgroundColor(), c.argb) << c.line;
  }
}

TEST_F(kgEngineInstructionTest, FullScreenAndVerticalSync) {
  struct Case {
    const char* line;
    bool windowed;
    bool verticalSync;
  } cases[] = {
      {"kgFullScreen 1", false, true},
      {"kgFullScreen 1,\"novsync\"", false, false},
      {"kgFullScreen 1,\"NoVSync\"", false, false},
      {"kgFullScreen 1,\"vsync\"", false, true},
      {"kgFullScreen 1,\"novsync", false, true},  // one quote only
      {"kgFullScreen 0", true, true},
      {"kgFullScreen yes", true, true},  // not a number: nothing changes
  };
  // Both flags start true for each line, so a false can only come from the line itself and no row
  // depends on the one before.
  for (const Case& c : cases) {
    kgDeviceSettings s = Settings();
    s.m_bWindowed = true;
    s.m_bVerticalSync = true;
    m_engine->SetDeviceSettings(s);
    EXPECT_TRUE(Run(c.line)) << c.line;
    EXPECT_EQ(Settings().m_bWindowed, c.windowed) << c.line;
    EXPECT_EQ(Settings().m_bVerticalSync, c.verticalSync) << c.line;
  }
}

TEST_F(kgEngineInstructionTest, DeviceChoice) {
  struct Case {
    const char* line;
    i32 adapter, deviceType;
    u32 vertexProcessing;
    i32 screenFormat, minStencilBits, minDepthBits;
  } cases[] = {
      {"kgSet3D 0,\"REF\",\"SW\",16", 0, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_R5G6B5, 0, 16},
      {"kgSet3D 0,\"HAL\",\"HW\",24", 0, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, 0, 0, 16},
      {"kgSet3D 1,\"HAL\",\"MIX\",32,8,24", 1, D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING, D3DFMT_X8R8G8B8, 8,
       24},
      // Without its depth the screen format of the settings stays.
      {"kgSet3D 0,\"HAL\",\"HW\"", 0, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, 0, 16},
      // Without the quoted words the device type and processing stay.
      {"kgSet3D 0,HAL,HW,16", 0, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, 0, 16},
  };
  for (const Case& c : cases) {
    kgDeviceSettings s;
    // Preset so that a kept format differs from a written one: depth 24 turns it into 0 and 16
    // into R5G6B5, while a line whose depth is not taken leaves X8R8G8B8. The other fields start
    // at their defaults, which is where the last row's REF and software processing come from.
    s.m_screenFormat = D3DFMT_X8R8G8B8;
    m_engine->SetDeviceSettings(s);
    EXPECT_TRUE(Run(c.line)) << c.line;
    EXPECT_EQ(Settings().m_adapter, c.adapter) << c.line;
    EXPECT_EQ(Settings().m_deviceType, c.deviceType) << c.line;
    EXPECT_EQ(Settings().m_vertexProcessing, c.vertexProcessing) << c.line;
    EXPECT_EQ(Settings().m_screenFormat, c.screenFormat) << c.line;
    EXPECT_EQ(Settings().m_minStencilBits, c.minStencilBits) << c.line;
    EXPECT_EQ(Settings().m_minDepthBits, c.minDepthBits) << c.line;
  }
}

TEST_F(kgEngineInstructionTest, WindowRectangleFullScreenSizeAndName) {
  // The settings are not reset between these lines, so each expectation builds on the lines before
  // it.
  EXPECT_TRUE(Run("kgWindow 10,20,640,480"));
  EXPECT_EQ(Settings().m_windowX, 10);
  EXPECT_EQ(Settings().m_windowY, 20);
  EXPECT_EQ(Settings().m_windowWidth, 640);
  EXPECT_EQ(Settings().m_windowHeight, 480);
  EXPECT_TRUE(Run("kgWindow -5,x,800"));  // y not a number, height missing: both kept
  EXPECT_EQ(Settings().m_windowX, -5);
  EXPECT_EQ(Settings().m_windowY, 20);
  EXPECT_EQ(Settings().m_windowWidth, 800);
  EXPECT_EQ(Settings().m_windowHeight, 480);
  // Only the unreadable x is skipped; the parameters after it are still taken, so y becomes 1.
  EXPECT_TRUE(Run("kgWindow 99999999999,1,2,3"));  // beyond 32 bits: not read
  EXPECT_EQ(Settings().m_windowX, -5);
  EXPECT_EQ(Settings().m_windowY, 1);

  EXPECT_TRUE(Run("kgFullScreenSize 1280,1024"));
  EXPECT_EQ(Settings().m_fullScreenWidth, 1280);
  EXPECT_EQ(Settings().m_fullScreenHeight, 1024);

  EXPECT_TRUE(Run("kgWindowName Tarnholt"));
  ASSERT_NE(g_pEngineWindowName, nullptr);
  EXPECT_STREQ(g_pEngineWindowName->GetText(), "Tarnholt");
  EXPECT_FALSE(Run("kgWindowName two words"));  // the decoder refuses a second parameter
  EXPECT_STREQ(g_pEngineWindowName->GetText(), "Tarnholt");
  // With no parameter at all the line is refused, unlike one whose parameter is merely unreadable.
  EXPECT_FALSE(Run("kgBkColor"));
}

TEST_F(kgEngineInstructionTest, DisplaySwitches) {
  kgStats* stats = m_engine->GetStats();
  ASSERT_NE(stats, nullptr);
  // Three names for one switch. The bit is cleared first so that "1" has to set it, and masked so
  // that other shown items do not matter.
  for (const char* name : {"kgFPS", "kgFR", "kgFrameRate"}) {
    stats->SetShowBits(kgStats::kShowFrameRate, false);
    EXPECT_TRUE(Run((std::string(name) + " 1").c_str())) << name;
    EXPECT_EQ(stats->GetShowMask() & kgStats::kShowFrameRate, kgStats::kShowFrameRate) << name;
    EXPECT_TRUE(Run((std::string(name) + " 0").c_str())) << name;
    EXPECT_EQ(stats->GetShowMask() & kgStats::kShowFrameRate, 0u) << name;
  }

  // The statistics are drawn at the end of each frame while they are shown.
  EXPECT_TRUE(Run("kgStats 1"));
  // Counted relative to this point: one frame with the display on adds one, and the frame after
  // "kgStats 0" adds none.
  const u32 drawn = stats->GetDrawCount();
  m_engine->EndFrame();
  EXPECT_EQ(stats->GetDrawCount(), drawn + 1);
  EXPECT_TRUE(Run("kgStats 0"));
  m_engine->EndFrame();
  EXPECT_EQ(stats->GetDrawCount(), drawn + 1);

  EXPECT_TRUE(Run("kgDebugDraw 1"));
  EXPECT_TRUE(m_engine->GetDebugDraw());
  EXPECT_TRUE(Run("kgDebugDraw 0"));
  EXPECT_FALSE(m_engine->GetDebugDraw());
}

// A start file chooses the device before it is brought up.
TEST_F(kgEngineInstructionTest, StartFileChoosesTheDevice) {
  // The relative name lands in the test's own folder, which TearDown removes.
  FILE* file = std::fopen("start.ini", "w");
  ASSERT_NE(file, nullptr);
  std::fputs(
      "kgBkColor 255,0,0\nkgSet3D 0,\"HAL\",\"HW\",32\nkgFullScreen 1,\"NOVSYNC\"\n"
      "kgFullScreenSize 1024,768\n",
      file);
  // Closing writes out the buffered text, so it must come before the decoder reads the file.
  std::fclose(file);
  EXPECT_TRUE(m_decoder->ExecuteFile("start.ini"));
  // Must follow the file, since the device is chosen from the settings as they stand at this call.
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetBackgroundColor(), 0xFFFF0000u);
  EXPECT_EQ(m_engine->GetChosenDevice()->m_type, D3DDEVTYPE_HAL);
  EXPECT_FALSE(m_engine->IsWindowed());
  EXPECT_EQ(m_engine->GetPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);
  // The size comes from kgFullScreenSize, not from the 800 x 600 main window.
  EXPECT_EQ(m_engine->GetPresentParameters().BackBufferWidth, 1024u);
  EXPECT_EQ(m_engine->GetPresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

}  // namespace
