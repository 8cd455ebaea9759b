/*
 * Checks the way from settings and a configurable machine to a running Direct3D device, and what
 * each failure leaves behind. A test first changes plD3D9::Machine() and the device settings,
 * since Start3D enumerates adapters, devices and modes from them. Begin3D then takes the window,
 * settles the full-screen mode and creates the device; End3D closes a started engine before the
 * next start. Failures are read from GetLastError, the log and the message box history. The text
 * helpers at the end are called without an engine.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "kgEngineFixture.h"

namespace {

using DeviceStart = kgEngineFixture;

// An adapter offering the given display modes to its hardware device.
plD3D9::AdapterConfig AdapterWithModes(const std::vector<D3DDISPLAYMODE>& modes) {
  // The rest of the default adapter stays as it is, its devices and desktop mode included, so a
  // test varies just the mode list.
  plD3D9::AdapterConfig a = plD3D9::DefaultAdapter();
  a.modes = modes;
  return a;
}

TEST_F(DeviceStart, WindowedStartTakesTheFirstWindowedDeviceWhateverTheTypeSetting) {
  // The settings ask for the reference device; the machine has only hardware.
  ASSERT_EQ(m_engine->GetDeviceSettings().m_deviceType, D3DDEVTYPE_REF);
  ASSERT_TRUE(Start());

  EXPECT_TRUE(m_engine->IsWindowed());
  EXPECT_TRUE(m_engine->AreDeviceChecksOn());
  ASSERT_NE(m_engine->GetChosenDevice(), nullptr);
  // In a window the type setting does not filter the devices: reference was asked for and hardware
  // is taken.
  EXPECT_EQ(m_engine->GetChosenDevice()->m_type, D3DDEVTYPE_HAL);
  EXPECT_EQ(m_engine->GetChosenDevice()->m_chosenMode, 0);
  EXPECT_EQ(m_engine->GetBehaviorFlags(), static_cast<u32>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));

  // The back buffer takes the client size and the desktop format.
  const D3DPRESENT_PARAMETERS& pp = m_engine->GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, 800u);
  EXPECT_EQ(pp.BackBufferHeight, 600u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  EXPECT_EQ(pp.hDeviceWindow, m_hwnd);
  EXPECT_EQ(m_engine->GetBackBufferDesc().Width, 800u);
  EXPECT_EQ(m_engine->GetBackBufferColorType(), kgCT_X8R8G8B8);

  // This asks the device itself instead of the engine's record. The multithreaded flag is added at
  // creation and does not show in GetBehaviorFlags.
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(m_engine->GetDevice()->GetCreationParameters(&creation), D3D_OK);
  EXPECT_EQ(creation.BehaviorFlags, static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED));
  EXPECT_EQ(creation.hFocusWindow, m_hwnd);

  // The hidden main window is shown where it was.
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  RECT rect;
  GetWindowRect(m_hwnd, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);

  const std::string log = ReadLog();
  // The log is matched letter for letter, down to the two spaces in the last text, so rewording a
  // trace line means changing this test too.
  EXPECT_NE(log.find("Trace -> Begin3D Start"), std::string::npos);
  EXPECT_NE(log.find("Trace -> Begin3D Direct3DCreate8 Success"), std::string::npos);
  EXPECT_NE(log.find("Trace -> Begin3D CreateDevice Success"), std::string::npos);
  EXPECT_NE(log.find("Trace -> Device = HAL (sw vp): Software Display Adapter\n"), std::string::npos);
  EXPECT_NE(log.find("Trace -> Adapter = 0, Screen = 800x600 0 Hz, ScreenFormat = D3DFMT_X8R8G8B8, "
                     "DepthBufferFormat = D3DFMT_D16\n"),
            std::string::npos);
  EXPECT_NE(log.find("Trace -> Begin3D CreateEngineWindow Success"), std::string::npos);
  EXPECT_NE(log.find("Trace -> Begin3D  Success"), std::string::npos);
}

TEST_F(DeviceStart, ModeListKeepsLargeEnoughModesSortedAndPicks640x480InSixteenBits) {
  // Kept are modes at least 640 wide and 400 high. Of these nine, 320x240, 639x480 and 1024x399
  // drop out, which leaves six, and 640x400 sits exactly on the limit.
  plD3D9::Machine().adapters = {AdapterWithModes({
      {320, 240, 60, D3DFMT_X8R8G8B8},  // too small
      {640, 400, 60, D3DFMT_X8R8G8B8},
      {800, 600, 60, D3DFMT_X8R8G8B8},
      {800, 600, 85, D3DFMT_X8R8G8B8},
      {640, 480, 75, D3DFMT_X8R8G8B8},
      {639, 480, 60, D3DFMT_R5G6B5},  // too narrow
      {640, 480, 60, D3DFMT_R5G6B5},
      {640, 480, 85, D3DFMT_R5G6B5},
      {1024, 399, 60, D3DFMT_R5G6B5},  // too low
  })};
  // Enumeration needs no window, so the tests of mode lists stop after Start3D.
  ASSERT_TRUE(m_engine->Start3D());
  const kgDeviceTypeInfo& hal = m_engine->GetAdapterInfo(0).m_devices[0];
  ASSERT_EQ(hal.m_modeCount, 6);
  // D3DFMT_R5G6B5 has a higher enum value than D3DFMT_X8R8G8B8, so sorting formats in descending
  // order puts the 16-bit modes first.
  struct Expected {
    u32 width, height, rate;
    D3DFORMAT format;
  };
  // Format descending, then width and height ascending, refresh rate descending.
  const Expected expected[] = {
      {640, 480, 85, D3DFMT_R5G6B5},   {640, 480, 60, D3DFMT_R5G6B5},   {640, 400, 60, D3DFMT_X8R8G8B8},
      {640, 480, 75, D3DFMT_X8R8G8B8}, {800, 600, 85, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(hal.m_modes[i].m_width, expected[i].width) << i;
    EXPECT_EQ(hal.m_modes[i].m_height, expected[i].height) << i;
    EXPECT_EQ(hal.m_modes[i].m_refreshRate, expected[i].rate) << i;
    EXPECT_EQ(hal.m_modes[i].m_format, expected[i].format) << i;
    EXPECT_EQ(hal.m_modes[i].m_depthStencilFormat, D3DFMT_D16) << i;
    // A mode records what the device is able to do, not what the settings ask for: the default
    // settings start this kind of device with software vertex processing.
    EXPECT_EQ(hal.m_modes[i].m_behavior, static_cast<u32>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE))
        << i;
  }
  // The first 640 x 480 mode in a 16-bit format ends the search.
  EXPECT_EQ(hal.m_chosenMode, 0);
  EXPECT_TRUE(hal.m_bWindowed);
  EXPECT_EQ(m_engine->GetAdapterInfo(0).m_deviceCount, 1);
  EXPECT_EQ(m_engine->GetAdapterCount(), 1);
}

TEST_F(DeviceStart, WithoutSixteenBitModesTheLast640x480ModeIsChosen) {
  plD3D9::Machine().adapters = {AdapterWithModes({
      {640, 480, 60, D3DFMT_X8R8G8B8},
      {640, 480, 85, D3DFMT_X8R8G8B8},
      {800, 600, 60, D3DFMT_X8R8G8B8},
  })};
  ASSERT_TRUE(m_engine->Start3D());
  // Without a 16-bit format the search runs on and each further 640x480 mode replaces the one
  // before. The sorted list has 85 Hz at 0 and 60 Hz at 1, so 1 remains.
  EXPECT_EQ(m_engine->GetAdapterInfo(0).m_devices[0].m_chosenMode, 1);
}

TEST_F(DeviceStart, MoreThan250ModesKeepTheFirst249AndTheLastSeen) {
  std::vector<D3DDISPLAYMODE> modes;
  // The widths run from 640 to 939, so each mode can be told by its width, and the list is already
  // in sorted order.
  for (UINT i = 0; i < 300; ++i) modes.push_back({640 + i, 480, 60, D3DFMT_X8R8G8B8});
  plD3D9::Machine().adapters = {AdapterWithModes(modes)};
  ASSERT_TRUE(m_engine->Start3D());
  const kgDeviceTypeInfo& hal = m_engine->GetAdapterInfo(0).m_devices[0];
  // The list holds 250 modes. Once it is full, each further mode overwrites the last slot, so
  // index 249 ends with width 640 + 299 = 939 while index 248 keeps its own.
  ASSERT_EQ(hal.m_modeCount, 250);
  EXPECT_EQ(hal.m_modes[248].m_width, 640u + 248);
  EXPECT_EQ(hal.m_modes[249].m_width, 640u + 299);
}

TEST_F(DeviceStart, DepthStencilSearchFollowsTheMinimumBits) {
  struct Case {
    i32 depthBits;
    i32 stencilBits;
    // Puts a reference device in place of the hardware one, for the formats that the hardware
    // device lacks.
    bool reference;
    D3DFORMAT expected;
  };
  // Both minimums have to be met. One stencil bit rules out D16 and D24X8, so the hardware device
  // gives D24S8 for 0/1, while the reference device has D15S1 for 15/1. With no minimum at all the
  // answer is D16.
  const Case cases[] = {
      {16, 0, false, D3DFMT_D16},   {24, 0, false, D3DFMT_D24X8}, {0, 1, false, D3DFMT_D24S8},
      {24, 8, false, D3DFMT_D24S8}, {15, 1, true, D3DFMT_D15S1},  {24, 4, true, D3DFMT_D24S8},
      {32, 0, true, D3DFMT_D32},    {0, 0, true, D3DFMT_D16},
  };
  for (const Case& c : cases) {
    // The reset brings back the default hardware device, so a reference case does not carry over
    // into the next round.
    plD3D9::ResetMachine();
    if (c.reference) plD3D9::Machine().adapters[0].devices = {plD3D9::RefDevice()};
    kgDeviceSettings s;
    s.m_minDepthBits = c.depthBits;
    s.m_minStencilBits = c.stencilBits;
    m_engine->SetDeviceSettings(s);
    ASSERT_TRUE(m_engine->Start3D()) << c.depthBits << "/" << c.stencilBits;
    EXPECT_EQ(m_engine->GetAdapterInfo(0).m_devices[0].m_modes[0].m_depthStencilFormat, c.expected)
        << c.depthBits << "/" << c.stencilBits;
  }
}

TEST_F(DeviceStart, NoDepthFormatForTheMinimumBitsLeavesNoDevice) {
  kgDeviceSettings s;
  s.m_minDepthBits = 32;  // the hardware device stops at 24 bits
  m_engine->SetDeviceSettings(s);
  // The failure already comes from Start3D: a mode without a fitting depth format is not kept, and
  // a device without modes does not count.
  EXPECT_FALSE(m_engine->Start3D());
  EXPECT_EQ(m_engine->GetLastError(), kgERR_ENUM_DEVICE);
  EXPECT_EQ(m_engine->GetDirect3D(), nullptr);
  EXPECT_TRUE(
      LogHas("Enum device error -> Could not find any compatible Direct3D\ndevices.\n\nThis program will "
             "now exit.\n"));
  const auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Engine");

  // Without a depth buffer any format will do.
  s.m_bAutoDepthStencil = false;
  // The minimum of 32 bits is still set; with m_bAutoDepthStencil off it no longer matters.
  m_engine->SetDeviceSettings(s);
  EXPECT_TRUE(m_engine->Start3D());
}

TEST_F(DeviceStart, StartUpFailuresOfTheMachine) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*configure)(plD3D9::MachineConfig&);
    i32 deviceType;
    i32 lastError;
    const char* logLine;
  };
  // The device type matters in the second case: a machine with just a reference device is refused
  // when hardware is asked for, with an error of its own, but starts when the setting is
  // reference. The log line may be just the beginning of the message, as in the case without an
  // adapter.
  const Case cases[] = {
      {"no Direct3D 9", [](plD3D9::MachineConfig& m) { m.direct3DAvailable = false; }, D3DDEVTYPE_REF,
       kgERR_BAD_VERSION,
       "Bad version -> Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
       "correctly installed on your system.\n\nThis program will now exit.\n"},
      {"reference device only, hardware wanted",
       [](plD3D9::MachineConfig& m) { m.adapters[0].devices = {plD3D9::RefDevice()}; }, D3DDEVTYPE_HAL,
       kgERR_SWITCH_TO_REF,
       "Enum device error -> No hardware-accelerated Direct3D devices were found.\nCheck if your videocard driver is "
       "up to date and supports DirectX 9.0 \n.\n\nThis program will now exit.\n"},
      {"no adapter", [](plD3D9::MachineConfig& m) { m.adapters.clear(); }, D3DDEVTYPE_REF, kgERR_ENUM_DEVICE,
       "Enum device error -> Could not find any compatible Direct3D\ndevices."},
      {"desktop in a format no device renders",
       [](plD3D9::MachineConfig& m) { m.adapters[0].desktopMode.Format = D3DFMT_P8; }, D3DDEVTYPE_REF,
       kgERR_ENUM_DEVICE,
       "Enum device error -> This program cannot run in a desktop\nwindow with the current display settings.\nPlease "
       "change your desktop settings to a\n16- or 32-bit display mode and re-run this\nprogram.\n\nThis program will "
       "now exit.\n"},
  };
  for (const Case& c : cases) {
    // The log is removed for each case, so that LogHas cannot find a message of an earlier one.
    std::filesystem::remove("ErrorLog.txt");
    // The reset has to come before configure, or the fault of the previous case would still be
    // there.
    plD3D9::ResetMachine();
    c.configure(plD3D9::Machine());
    kgDeviceSettings s;
    s.m_deviceType = c.deviceType;
    m_engine->SetDeviceSettings(s);
    EXPECT_FALSE(m_engine->Start3D()) << c.what;
    EXPECT_EQ(m_engine->GetLastError(), c.lastError) << c.what;
    EXPECT_TRUE(LogHas(c.logLine)) << c.what << "\n" << ReadLog();
    EXPECT_EQ(m_engine->GetDirect3D(), nullptr) << c.what;
  }
}

TEST_F(DeviceStart, ReferenceOnlyMachineStartsOnTheReferenceDevice) {
  plD3D9::Machine().adapters[0].devices = {plD3D9::RefDevice()};
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetChosenDevice()->m_type, D3DDEVTYPE_REF);
  // The text for a reference device has no card name, unlike the one for a hardware device.
  EXPECT_EQ(std::string(m_engine->GetDeviceDescription().GetText()), "REF (sw vp)");
}

TEST_F(DeviceStart, HardwareProcessingWithoutHardwareTransformFallsBackInAWindow) {
  plD3D9::DeviceTypeConfig hal = plD3D9::HalDevice();
  // A pure device depends on hardware vertex processing, so both capabilities are taken away
  // together.
  hal.caps.DevCaps &= ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
  plD3D9::Machine().adapters[0].devices = {hal};
  m_engine->Set3D(0, "HAL", "HW", 32, 0, 16);
  ASSERT_TRUE(Start());
  // The fallback rewrites the setting itself, not just the flags of this start, so the settings
  // read afterwards say software.
  EXPECT_EQ(m_engine->GetDeviceSettings().m_vertexProcessing, static_cast<u32>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
  EXPECT_EQ(std::string(m_engine->GetDeviceDescription().GetText()), "HAL (sw vp): Software Display Adapter");
  EXPECT_EQ(m_engine->GetChosenDevice()->m_modes[0].m_behavior, static_cast<u32>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
}

TEST_F(DeviceStart, DeviceDescriptionNamesTheBehaviour) {
  // The description is built from these two structures and the behaviour flags alone, so the test
  // starts no device.
  kgAdapterInfo adapter{};
  std::strcpy(adapter.m_identifier.Description, "Card");
  kgDeviceTypeInfo device{};
  device.m_type = D3DDEVTYPE_HAL;
  device.m_pName = "HAL";
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 64).GetText(), "HAL (hw vp): Card");
  // 80 contains the hardware bit 64 together with another bit, and the extra bit does not change
  // the text.
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 80).GetText(), "HAL (hw vp): Card");
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 128).GetText(), "HAL (mixed vp): Card");
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 32).GetText(), "HAL (sw vp): Card");
  device.m_type = D3DDEVTYPE_REF;
  device.m_pName = "REF";
  // The reference device calls hardware and mixed processing simulated; software processing reads
  // the same for both types.
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 64).GetText(), "REF (simulated hw vp)");
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 128).GetText(), "REF (simulated mixed vp)");
  EXPECT_STREQ(kgDeviceDescription(adapter, device, 32).GetText(), "REF (sw vp)");
}

TEST_F(DeviceStart, FullScreenSelectionByRefreshRate) {
  // The first mode in list order with the asked size and format and a rate not above the asked one
  // is taken, and 0 leaves the rate or format open. Asking for 70 in X8R8G8B8 passes over 85 and
  // 75 and takes 60. Asking for 50 in any format finds no such rate, and the last mode of that
  // size is at the end of the X8R8G8B8 part.
  struct Case {
    i32 refreshRate;
    i32 screenFormat;
    u32 expectedRate;
    D3DFORMAT expectedFormat;
  };
  // The sorted list holds R5G6B5 before X8R8G8B8, rates 85, 75, 60.
  const Case cases[] = {
      {0, 0, 85, D3DFMT_R5G6B5},
      {75, 0, 75, D3DFMT_R5G6B5},
      {70, D3DFMT_X8R8G8B8, 60, D3DFMT_X8R8G8B8},
      {50, 0, 60, D3DFMT_X8R8G8B8},  // below every rate: the last matching mode
  };
  for (const Case& c : cases) {
    kgDeviceSettings s;
    s.m_bWindowed = false;
    s.m_deviceType = D3DDEVTYPE_HAL;
    s.m_fullScreenWidth = 800;
    s.m_fullScreenHeight = 600;
    s.m_refreshRate = c.refreshRate;
    s.m_screenFormat = c.screenFormat;
    m_engine->SetDeviceSettings(s);
    ASSERT_TRUE(Start()) << c.refreshRate;
    const kgDeviceTypeInfo* device = m_engine->GetChosenDevice();
    const kgModeInfo& mode = device->m_modes[device->m_chosenMode];
    EXPECT_EQ(mode.m_width, 800u);
    EXPECT_EQ(mode.m_refreshRate, c.expectedRate) << c.refreshRate;
    EXPECT_EQ(mode.m_format, c.expectedFormat) << c.refreshRate;
    EXPECT_FALSE(m_engine->IsWindowed());
    const D3DPRESENT_PARAMETERS& pp = m_engine->GetPresentParameters();
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferFormat, c.expectedFormat);
    // The rate picks the mode but is not passed on: 0 lets Direct3D use its default rate.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // The start sets the rate setting back to 0, so a caller who wants a certain rate again has to
    // set it before the next start.
    EXPECT_EQ(m_engine->GetDeviceSettings().m_refreshRate, 0);
    // Each case creates a device, which has to be closed before the next round starts the engine
    // again.
    m_engine->End3D();
  }
}

TEST_F(DeviceStart, AllAdaptersAreSearchedOrOnlyTheOneAsked) {
  plD3D9::AdapterConfig small = AdapterWithModes({{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}});
  // 1600x1200 exists on the second adapter alone, so the search has to go past the first one to
  // succeed.
  plD3D9::AdapterConfig large = AdapterWithModes({{1600, 1200, 60, D3DFMT_X8R8G8B8}});
  std::strcpy(large.identifier.Description, "Second Card");
  plD3D9::Machine().adapters = {small, large};

  kgDeviceSettings s;
  // -1 asks for all adapters; a value from 0 up names a single one.
  s.m_adapter = -1;
  s.m_bWindowed = false;
  s.m_deviceType = D3DDEVTYPE_HAL;
  s.m_fullScreenWidth = 1600;
  s.m_fullScreenHeight = 1200;
  m_engine->SetDeviceSettings(s);
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetAdapterCount(), 2);
  EXPECT_EQ(m_engine->GetChosenAdapter(), 1);
  EXPECT_EQ(std::string(m_engine->GetDeviceDescription().GetText()), "HAL (sw vp): Second Card");
  EXPECT_TRUE(LogHas("Adapter = 1, Screen = 1600x1200 0 Hz"));
  m_engine->End3D();

  // In a window the first adapter's device is taken.
  s.m_bWindowed = true;
  m_engine->SetDeviceSettings(s);
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetChosenAdapter(), 0);
  m_engine->End3D();

  // Only the adapter asked is enumerated.
  s.m_adapter = 1;
  s.m_bWindowed = false;
  m_engine->SetDeviceSettings(s);
  ASSERT_TRUE(m_engine->Start3D());
  // The count is of enumerated adapters, not of those in the machine, which still has two.
  EXPECT_EQ(m_engine->GetAdapterCount(), 1);
  s.m_adapter = 2;  // no such adapter
  m_engine->SetDeviceSettings(s);
  // An adapter number past the end gives the same error as a machine without adapters.
  EXPECT_FALSE(m_engine->Start3D());
  EXPECT_EQ(m_engine->GetLastError(), kgERR_ENUM_DEVICE);
}

TEST_F(DeviceStart, FullScreenWithoutVerticalSyncPresentsImmediately) {
  kgDeviceSettings s;
  s.m_bWindowed = false;
  // With this setting left at its default, the full-screen starts above get
  // D3DPRESENT_INTERVAL_DEFAULT instead.
  s.m_bVerticalSync = false;
  s.m_deviceType = D3DDEVTYPE_HAL;
  s.m_fullScreenWidth = 1024;
  s.m_fullScreenHeight = 768;
  m_engine->SetDeviceSettings(s);
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_engine->GetPresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  // Full screen takes the popup style and drops the menu.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE)), static_cast<DWORD>(0x90080000u));
}

TEST_F(DeviceStart, FullScreenSelectionFailures) {
  struct Case {
    const char* what;
    i32 width;
    u32 vertexProcessing;
    bool noHardwareTransform;
  };
  // Height 600 is on offer, but not with a width of 1000. The second case has a fitting mode but
  // no hardware transform: in a window the engine falls back to software processing, in full
  // screen it gives up with kgERR_MODE.
  const Case cases[] = {
      {"no mode of that size", 1000, D3DCREATE_SOFTWARE_VERTEXPROCESSING, false},
      {"hardware processing the device cannot confirm", 800, D3DCREATE_HARDWARE_VERTEXPROCESSING, true},
  };
  for (const Case& c : cases) {
    plD3D9::ResetMachine();
    if (c.noHardwareTransform) {
      plD3D9::Machine().adapters[0].devices[0].caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    }
    kgDeviceSettings s;
    s.m_bWindowed = false;
    s.m_deviceType = D3DDEVTYPE_HAL;
    s.m_vertexProcessing = c.vertexProcessing;
    s.m_fullScreenWidth = c.width;
    s.m_fullScreenHeight = 600;
    m_engine->SetDeviceSettings(s);
    // Enumeration succeeds in both cases. The full-screen mode is chosen in Begin3D, so that is
    // where the failure has to appear.
    ASSERT_TRUE(m_engine->Start3D()) << c.what;
    // The window is made once and serves the later cases too.
    if (!m_hwnd) MakeMainWindow();
    EXPECT_FALSE(m_engine->Begin3D(&m_hwnd)) << c.what;
    EXPECT_EQ(m_engine->GetLastError(), kgERR_MODE) << c.what;
    // A failed Begin3D leaves neither a Direct3D object nor a device behind.
    EXPECT_EQ(m_engine->GetDirect3D(), nullptr) << c.what;
    EXPECT_EQ(m_engine->GetDevice(), nullptr) << c.what;
  }
}

TEST_F(DeviceStart, CreateDeviceFailureIsReported) {
  // Enumeration is not affected by this setting; the start gets as far as creating the device and
  // fails there.
  plD3D9::Machine().createDeviceFailure = D3DERR_NOTAVAILABLE;
  EXPECT_FALSE(Start());
  EXPECT_EQ(m_engine->GetLastError(), kgERR_INIT3D);
  EXPECT_EQ(m_engine->GetDirect3D(), nullptr);
  EXPECT_TRUE(LogHas("Init3D error -> Unable to create the Direct3D device.\n\nThis program will now exit.\n"));
  const auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Engine");
  // The box shows the bare message. The log line has the kind of error in front and a line break
  // at the end.
  EXPECT_EQ(boxes[0].text, "Unable to create the Direct3D device.\n\nThis program will now exit.");
}

TEST_F(DeviceStart, NullWindowHandleFails) {
  ASSERT_TRUE(m_engine->Start3D());
  // The pointer handed to Begin3D is valid and the handle behind it is null, so the check has to
  // look at the handle.
  HWND none = nullptr;
  EXPECT_FALSE(m_engine->Begin3D(&none));
  EXPECT_EQ(m_engine->GetDirect3D(), nullptr);
}

TEST_F(DeviceStart, TextureFormatProbeAndFallbacks) {
  ASSERT_TRUE(Start());
  // The hardware device: DXT formats, no A4L4, no P8, no R8G8B8.
  EXPECT_TRUE(m_engine->SupportsCompressedTextures());
  EXPECT_EQ(m_engine->GetTextureCtrl()->GetFormatMode(), kgFORMAT_MODE_COMPRESSED);
  EXPECT_TRUE(m_engine->IsColorTypeSupported(kgCT_R32F));
  EXPECT_TRUE(m_engine->IsColorTypeSupported(kgCT_D24X8));
  EXPECT_FALSE(m_engine->IsColorTypeSupported(kgCT_A4L4));
  // The copy allows comparing the whole list at once, so the order of the types counts as well as
  // their presence.
  const std::vector<i32> supported(m_engine->GetSupportedColorTypes().begin(),
                                   m_engine->GetSupportedColorTypes().end());
  const std::vector<i32> expected = {
      kgCT_A8R8G8B8, kgCT_X8R8G8B8, kgCT_A4R4G4B4, kgCT_X4R4G4B4,      kgCT_A1R5G5B5, kgCT_X1R5G5B5, kgCT_R5G6B5,
      kgCT_A8L8,     kgCT_A8,       kgCT_L8,       kgCT_DXT1,          kgCT_DXT2,     kgCT_DXT3,     kgCT_DXT4,
      kgCT_DXT5,     kgCT_R16F,     kgCT_G16R16F,  kgCT_A16B16G16R16F, kgCT_R32F,     kgCT_G32R32F,  kgCT_A32B32G32R32F,
      kgCT_D24X8,    kgCT_D24S8,    kgCT_D16};
  EXPECT_EQ(supported, expected);

  struct Case {
    i32 type;
    i32 fallback;
  };
  // A row of the fallback table is searched for its first supported type: A8 would go to A4L4,
  // which this device lacks, and so gets A8L8. Having no fallback says nothing about support, as
  // DXT1 is supported and still gives kColorTypeNone. Types outside the table, such as -1 and 99,
  // give kColorTypeNone as well.
  const Case cases[] = {
      {kgCT_A8, kgCT_A8L8},  // A4L4 is not supported
      {kgCT_A4L4, kgCT_A4R4G4B4},
      {kgCT_R8G8B8, kgCT_X8R8G8B8},
      {kgCT_P8, kgCT_R5G6B5},
      {kgCT_A8P8, kgCT_A4R4G4B4},
      {kgCT_V8U8, kgEngineDx::kColorTypeNone},  // an empty row
      {kgCT_DXT1, kgEngineDx::kColorTypeNone},
      {-1, kgEngineDx::kColorTypeNone},
      {99, kgEngineDx::kColorTypeNone},
  };
  for (const Case& c : cases) EXPECT_EQ(m_engine->GetFallbackColorType(c.type), c.fallback) << c.type;
}

TEST_F(DeviceStart, DeviceWithoutCompressedTexturesGets32BitTextures) {
  plD3D9::DeviceTypeConfig hal = plD3D9::HalDevice();
  // Just DXT3 is removed. DXT1 remains usable, but that is not enough for the engine to count as
  // supporting compressed textures.
  std::erase_if(hal.textureFormats, [](D3DFORMAT f) { return f == D3DFMT_DXT3; });
  plD3D9::Machine().adapters[0].devices = {hal};
  ASSERT_TRUE(Start());
  EXPECT_TRUE(m_engine->IsColorTypeSupported(kgCT_DXT1));
  EXPECT_FALSE(m_engine->SupportsCompressedTextures());
  // The choice made at the start is handed on to the texture controller, which goes to 32-bit
  // textures instead of compressed ones.
  EXPECT_EQ(m_engine->GetTextureCtrl()->GetFormatMode(), kgFORMAT_MODE_32BIT);
}

TEST_F(DeviceStart, Set3DMapsItsTexts) {
  struct Case {
    const char* type;
    const char* processing;
    i32 depth;
    i32 stencil;
    i32 minDepth;
    i32 expectedType;
    u32 expectedProcessing;
    i32 expectedFormat;
  };
  // A depth of 16 or 32 names a screen format; 24 and 0 leave it open with 0. The device type is
  // accepted in lower case, as "hal" shows, but the processing text is not: "hw" counts as
  // unknown.
  const Case cases[] = {
      {"REF", "SW", 16, 0, 16, D3DDEVTYPE_REF, 32, D3DFMT_R5G6B5},
      {"hal", "HW", 24, 8, 24, D3DDEVTYPE_HAL, 64, 0},
      {"HAL", "MIX", 32, 0, 16, D3DDEVTYPE_HAL, 128, D3DFMT_X8R8G8B8},
      {"XYZ", "hw", 0, 0, 16, D3DDEVTYPE_HAL, 32, 0},  // unknown texts leave the fields
  };
  kgDeviceSettings s;
  // The depth buffer starts switched off, so the check in the loop shows that Set3D turns it on.
  s.m_deviceType = D3DDEVTYPE_HAL;
  s.m_bAutoDepthStencil = false;
  m_engine->SetDeviceSettings(s);
  for (const Case& c : cases) {
    m_engine->Set3D(0, c.type, c.processing, c.depth, c.stencil, c.minDepth);
    const kgDeviceSettings& r = m_engine->GetDeviceSettings();
    // The expected type and processing of the last row are not compared here, because unknown
    // texts leave whatever the row before had set. That is checked after the loop.
    if (std::string(c.type) != "XYZ") {
      EXPECT_EQ(r.m_deviceType, c.expectedType) << c.type;
    }
    if (std::string(c.processing) != "hw") {
      EXPECT_EQ(r.m_vertexProcessing, c.expectedProcessing) << c.processing;
    }
    EXPECT_EQ(r.m_screenFormat, c.expectedFormat) << c.depth;
    EXPECT_EQ(r.m_minStencilBits, c.stencil);
    EXPECT_EQ(r.m_minDepthBits, c.minDepth);
    EXPECT_TRUE(r.m_bAutoDepthStencil);
  }
  // The unknown texts kept the last mapped values.
  EXPECT_EQ(m_engine->GetDeviceSettings().m_deviceType, D3DDEVTYPE_HAL);
  // 128 comes from the "MIX" row, the last one with a known processing text.
  EXPECT_EQ(m_engine->GetDeviceSettings().m_vertexProcessing, 128u);
}

TEST(kgStartErrorText, TextsAndExitNotice) {
  // These codes have the top bit set and do not fit a positive i32, hence the cast from an
  // unsigned literal.
  EXPECT_STREQ(GetStartErrorText(static_cast<i32>(0x80000104u), false).GetText(), "Unable to create the main window.");
  EXPECT_STREQ(GetStartErrorText(static_cast<i32>(0x80000104u), true).GetText(),
               "Unable to create the main window.\n\nThis program will now exit.");
  EXPECT_STREQ(GetStartErrorText(static_cast<i32>(0x82000003u), false).GetText(),
               "Could not find any compatible Direct3D\ndevices.");
  // An unknown code still gets a text, and this one carries its own line break at the end.
  EXPECT_STREQ(GetStartErrorText(12345, false).GetText(), "Generic application error.\n");
}

TEST(kgFormatName, NamesAndUnknown) {
  EXPECT_STREQ(kgFormatName(D3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8");
  EXPECT_STREQ(kgFormatName(D3DFMT_D24X4S4), "D3DFMT_D24X4S4");
  EXPECT_STREQ(kgFormatName(D3DFMT_DXT5), "D3DFMT_DXT5");
  EXPECT_STREQ(kgFormatName(D3DFMT_FORCE_DWORD), "D3DFMT_FORCE_DWORD");
  // A valid Direct3D format can be missing from the names too; it gets the same text as
  // D3DFMT_UNKNOWN, not a null pointer.
  EXPECT_STREQ(kgFormatName(D3DFMT_R16F), "Unknown format");
  EXPECT_STREQ(kgFormatName(D3DFMT_UNKNOWN), "Unknown format");
}

}  // namespace
