// Device start-up: enumeration of adapters, device types and display modes,
// selection of a device and mode from the settings, device creation, the
// texture-format probe and the fallback table.
#include <algorithm>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/Fx/fxEngine.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineBank.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgOnScreenErrorList.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "User32/plUser32.h"

namespace {

// Sizes the format list in EnumerateAdapter and the arrays that run parallel to it; an index into
// one is an index into all of them.
constexpr i32 kMaxDisplayFormats = 20;
// Equal to kgDeviceTypeInfo::kMaxModes, so a full mode list still fits into a device's mode table.
// Change the two together.
constexpr i32 kMaxEnumeratedModes = 250;

// These four values must match the case labels in GetStartErrorText, or the user gets the generic
// text instead.
constexpr u32 kErrorNoDevice = 0x82000003u;
constexpr u32 kErrorNoWindowedDevice = 0x82000004u;
constexpr u32 kErrorNoHardwareDevice = 0x82000005u;
constexpr u32 kErrorDirect3D = 0x82000001u;

constexpr D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2B10G10R10,
                                      D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

// Format descending, width and height ascending, refresh rate descending.
bool ModeOrder(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  // Direct3D numbers R5G6B5 as 23 and X8R8G8B8 as 22, so descending order puts these 16-bit modes
  // before the 32-bit ones. When no screen format is set, SelectDevice meets them in that order.
  if (a.Format != b.Format) return a.Format > b.Format;
  if (a.Width != b.Width) return a.Width < b.Width;
  if (a.Height != b.Height) return a.Height < b.Height;
  // SelectDevice takes the first mode at or below the wanted rate, so descending order yields the
  // highest allowed one: of 85, 75 and 60 Hz with 75 wanted, it takes 75.
  return a.RefreshRate > b.RefreshRate;
}

bool Is16BitDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// A depth-stencil format with the bits it offers.
struct DepthCandidate {
  D3DFORMAT format;
  i32 depthBits;
  i32 stencilBits;
};

// The first entry that meets both minimums and passes the device checks wins, so the order is a
// preference. Minimums of 16 and 0 try D16 first; 16 and 1 skip D16, D15S1 and D24X8 and arrive at
// D24S8.
constexpr DepthCandidate kDepthCandidates[] = {
    {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

constexpr D3DFORMAT kProbedTextureFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,        D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4,
    D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,        D3DFMT_A8L8,     D3DFMT_A4L4,
    D3DFMT_A8,       D3DFMT_L8,       D3DFMT_DXT1,          D3DFMT_DXT2,     D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_R16F,          D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F,
    D3DFMT_R32F,     D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F,
};

// Kept apart from the list above because these are probed with depth-stencil usage.
constexpr D3DFORMAT kProbedDepthFormats[] = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16};

// Unused places after the terminator are zero-filled and could be read as a colour type, so each
// row needs its terminator, leaving at most 15 fallbacks.
struct FallbackRow {
  i32 type;
  i32 fallbacks[16];  // ended by kgCT_COUNT
};

constexpr i32 E = kgCT_COUNT;

// Each row lists replacements from most to least preferred. Types with alpha fall back only to
// types that also have alpha, while opaque types may move to one with alpha when nothing nearer is
// available. Keep that rule when adding rows, or transparency is lost.
constexpr FallbackRow kFallbackRows[] = {
    {kgCT_A8, {kgCT_A4L4, kgCT_A8L8, kgCT_A4R4G4B4, kgCT_A8R8G8B8, E}},
    {kgCT_L8,
     {kgCT_A8L8, kgCT_R5G6B5, kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_A4L4, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_R8G8B8,
      kgCT_X8R8G8B8, kgCT_A8R8G8B8, kgCT_P8, kgCT_A8P8, E}},
    {kgCT_A8L8, {kgCT_A4R4G4B4, kgCT_A4L4, kgCT_A8R8G8B8, E}},
    {kgCT_A4L4, {kgCT_A4R4G4B4, kgCT_A8L8, kgCT_A8R8G8B8, E}},
    {kgCT_R5G6B5,
     {kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_R8G8B8, kgCT_X8R8G8B8, kgCT_A8R8G8B8, kgCT_P8,
      kgCT_A8P8, E}},
    {kgCT_A1R5G5B5, {kgCT_A4R4G4B4, kgCT_A8R8G8B8, kgCT_A8P8, E}},
    {kgCT_X1R5G5B5,
     {kgCT_A1R5G5B5, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_R8G8B8, kgCT_X8R8G8B8, kgCT_A8R8G8B8, kgCT_P8, kgCT_A8P8, E}},
    {kgCT_A4R4G4B4, {kgCT_A8R8G8B8, E}},
    {kgCT_X4R4G4B4,
     {kgCT_A4R4G4B4, kgCT_R5G6B5, kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_R8G8B8, kgCT_X8R8G8B8, kgCT_A8R8G8B8, kgCT_P8,
      kgCT_A8P8, E}},
    {kgCT_R8G8B8,
     {kgCT_X8R8G8B8, kgCT_A8R8G8B8, kgCT_R5G6B5, kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_P8,
      kgCT_A8P8, E}},
    {kgCT_A8R8G8B8, {kgCT_A4R4G4B4, E}},
    {kgCT_X8R8G8B8,
     {kgCT_R8G8B8, kgCT_A8R8G8B8, kgCT_R5G6B5, kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_P8,
      kgCT_A8P8, E}},
    {kgCT_A8P8, {kgCT_A4R4G4B4, kgCT_A8R8G8B8, E}},
    {kgCT_P8,
     {kgCT_R5G6B5, kgCT_X1R5G5B5, kgCT_A1R5G5B5, kgCT_X4R4G4B4, kgCT_A4R4G4B4, kgCT_R8G8B8, kgCT_X8R8G8B8,
      kgCT_A8R8G8B8, E}},
};

// Reports the start-up text of a code, with the exit notice, on a channel.
#define REPORT_START_ERROR(channel, code) \
  KR_LOG((channel), "%s", GetStartErrorText(static_cast<i32>(code), true).GetText())

}  // namespace

// --- settings -----------------------------------------------------------------------------

void kgEngineDx::SetWindowRect(i32 x, i32 y, i32 width, i32 height) {
  m_settings.m_windowX = x;
  m_settings.m_windowY = y;
  m_settings.m_windowWidth = width;
  m_settings.m_windowHeight = height;
}

void kgEngineDx::SetFullScreenSize(i32 width, i32 height) {
  // For full screen, SelectDevice compares both numbers exactly with the enumerated modes, so a
  // size the adapter doesn't list finds no mode.
  m_settings.m_fullScreenWidth = width;
  m_settings.m_fullScreenHeight = height;
}

void kgEngineDx::Set3D(i32 adapter, const char* deviceType, const char* vertexProcessing, i32 depth, i32 minStencilBits,
                       i32 minDepthBits) {
  m_settings.m_adapter = adapter;
  // A null or unrecognised text leaves the earlier setting in place. The device type is compared
  // without regard to case, but the vertex processing below is case-sensitive.
  if (deviceType) {
    if (krString::StrICmp(deviceType, "REF") == 0) {
      m_settings.m_deviceType = D3DDEVTYPE_REF;
    } else if (krString::StrICmp(deviceType, "HAL") == 0) {
      m_settings.m_deviceType = D3DDEVTYPE_HAL;
    }
  }
  if (vertexProcessing) {
    if (std::strcmp(vertexProcessing, "SW") == 0) {
      m_settings.m_vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    } else if (std::strcmp(vertexProcessing, "HW") == 0) {
      m_settings.m_vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    } else if (std::strcmp(vertexProcessing, "MIX") == 0) {
      m_settings.m_vertexProcessing = D3DCREATE_MIXED_VERTEXPROCESSING;
    }
  }
  m_settings.m_minStencilBits = minStencilBits;
  m_settings.m_minDepthBits = minDepthBits;
  m_settings.m_bAutoDepthStencil = true;
  // The depth is in bits per pixel. A value other than 32 or 16, such as 24, becomes 0 and lets
  // selection accept any format.
  if (depth == 32) {
    m_settings.m_screenFormat = D3DFMT_X8R8G8B8;
  } else if (depth == 16) {
    m_settings.m_screenFormat = D3DFMT_R5G6B5;
  } else {
    m_settings.m_screenFormat = 0;
  }
}

// Accepts every combination, so the capability bits alone decide the behaviour in
// EnumerateAdapter: pure hardware where offered, then plain hardware, otherwise software.
bool kgEngineDx::ConfirmDevice(const D3DCAPS9*, u32, D3DFORMAT) { return true; }

// --- enumeration --------------------------------------------------------------------------

bool kgEngineDx::Start3D() {
  KR_LOG(krLOG_TRACE, "Begin3D Start");
  // Start3D can be called again: the earlier Direct3D object is released before its pointer is
  // overwritten.
  ReleaseDirect3D();
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!m_pD3D) {
    m_lastError = kgERR_BAD_VERSION;
    REPORT_START_ERROR(kgERR_BAD_VERSION, kErrorDirect3D);
    return false;
  }
  KR_LOG(krLOG_TRACE, "Begin3D Direct3DCreate8 Success");
  // Enumerate has set m_lastError by the time it returns a nonzero code, so only the release and
  // the report remain. On success the Direct3D object stays for Begin3D.
  const u32 code = static_cast<u32>(Enumerate());
  if (code != 0) {
    ReleaseDirect3D();
    REPORT_START_ERROR(kgERR_ENUM_DEVICE, code);
    return false;
  }
  return true;
}

i32 kgEngineDx::Enumerate() {
  m_adapterCount = 0;
  bool halFound = false;
  bool windowedFound = false;
  // Limits the loop to the places in m_adapters.
  const u32 count = std::min<u32>(m_pD3D->GetAdapterCount(), kMaxAdapters);
  const bool all = m_settings.m_adapter == -1;
  for (u32 a = 0; a < count; ++a) {
    // The adapter's ordinal stays its index in m_adapters. With adapter 1 requested, only
    // m_adapters[1] is filled and m_adapterCount becomes 1, so the count must not be used as a
    // loop bound over the array.
    if (!all && static_cast<i32>(a) != m_settings.m_adapter) continue;
    EnumerateAdapter(a, &halFound);
    const kgAdapterInfo& info = m_adapters[a];
    for (i32 d = 0; d < info.m_deviceCount; ++d) windowedFound = windowedFound || info.m_devices[d].m_bWindowed;
  }

  if (m_adapterCount == 0) {
    m_lastError = kgERR_ENUM_DEVICE;
    return static_cast<i32>(kErrorNoDevice);
  }
  // The most general failure is tested first, so a machine with no device at all isn't reported as
  // lacking only hardware support.
  if (m_settings.m_deviceType == D3DDEVTYPE_HAL && !halFound) {
    m_lastError = kgERR_SWITCH_TO_REF;
    return static_cast<i32>(kErrorNoHardwareDevice);
  }
  if (!windowedFound) {
    m_lastError = kgERR_ENUM_DEVICE;
    return static_cast<i32>(kErrorNoWindowedDevice);
  }
  return 0;
}

void kgEngineDx::EnumerateAdapter(u32 a, bool* halFound) {
  kgAdapterInfo& info = m_adapters[a];
  // Clears the results of an earlier enumeration, including its device count and chosen modes.
  info = kgAdapterInfo{};
  m_pD3D->GetAdapterIdentifier(a, D3DENUM_WHQL_LEVEL, &info.m_identifier);
  m_pD3D->GetAdapterDisplayMode(a, &info.m_desktopMode);
  info.m_deviceCount = 0;
  info.m_chosenDevice = 0;

  // Display formats (the desktop's first) and the display modes.
  D3DFORMAT formats[kMaxDisplayFormats];
  i32 formatCount = 0;
  // The desktop format must stay in slot 0, because usable[0] later decides whether the device can
  // run in a window.
  formats[formatCount++] = info.m_desktopMode.Format;
  krVector<D3DDISPLAYMODE> modes;
  for (D3DFORMAT format : kModeFormats) {
    const UINT n = m_pD3D->GetAdapterModeCount(a, format);
    for (UINT i = 0; i < n; ++i) {
      D3DDISPLAYMODE mode{};
      if (FAILED(m_pD3D->EnumAdapterModes(a, format, i, &mode))) continue;
      if (mode.Width < 640 || mode.Height < 400) continue;
      // Once the list is full, further modes overwrite its last place, so it can't outgrow the
      // device's mode table.
      if (static_cast<i32>(modes.size()) < kMaxEnumeratedModes) {
        modes.push_back(mode);
      } else {
        modes.back() = mode;
      }
      // Adding a format only once lets each display mode match a single slot below; a duplicate
      // would enter its modes twice.
      if (std::find(formats, formats + formatCount, mode.Format) == formats + formatCount) {
        if (formatCount < kMaxDisplayFormats) {
          formats[formatCount++] = mode.Format;
        } else {
          formats[kMaxDisplayFormats - 1] = mode.Format;
        }
      }
    }
  }
  // Both the 640x480 search below and SelectDevice rely on this order.
  std::sort(modes.begin(), modes.end(), ModeOrder);

  const D3DDEVTYPE types[kgAdapterInfo::kMaxDevices] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
  for (D3DDEVTYPE type : types) {
    // The slot counts only when m_deviceCount rises at the end of the loop. A HAL device without
    // modes is therefore overwritten by REF, which then becomes device 0, so the index doesn't
    // tell the type.
    kgDeviceTypeInfo& device = info.m_devices[info.m_deviceCount];
    device.m_type = type;
    device.m_pName = type == D3DDEVTYPE_HAL ? "HAL" : "REF";
    // Cleared first, so that a failed query reads as a device without capabilities and leads to
    // software processing.
    device.m_caps = D3DCAPS9{};
    m_pD3D->GetDeviceCaps(a, type, &device.m_caps);
    device.m_modeCount = 0;
    device.m_chosenMode = 0;
    device.m_bWindowed = false;
    device.m_bCanDoWindowed = false;
    device.m_multiSampleType = D3DMULTISAMPLE_NONE;

    bool usable[kMaxDisplayFormats] = {};
    u32 behaviors[kMaxDisplayFormats] = {};
    D3DFORMAT depthFormats[kMaxDisplayFormats] = {};
    for (i32 f = 0; f < formatCount; ++f) {
      // Asks for full-screen support with the back buffer in the display's own format.
      if (FAILED(m_pD3D->CheckDeviceType(a, type, formats[f], formats[f], FALSE))) continue;
      // Set before the behaviour and depth checks, so Enumerate can find HAL present even when
      // none of its formats proves usable.
      if (type == D3DDEVTYPE_HAL) *halFound = true;

      u32 behavior = 0;
      // Goes from the fastest behaviour to the slowest and keeps the first one confirmed. Without
      // hardware transform and lighting the behaviour stays 0 and the software test below decides.
      if (device.m_caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if ((device.m_caps.DevCaps & D3DDEVCAPS_PUREDEVICE) &&
            ConfirmDevice(&device.m_caps, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, formats[f])) {
          behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        } else if (ConfirmDevice(&device.m_caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, formats[f])) {
          behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        } else if (ConfirmDevice(&device.m_caps, D3DCREATE_MIXED_VERTEXPROCESSING, formats[f])) {
          behavior = D3DCREATE_MIXED_VERTEXPROCESSING;
        }
      }
      if (!behavior && ConfirmDevice(&device.m_caps, D3DCREATE_SOFTWARE_VERTEXPROCESSING, formats[f])) {
        behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
      }
      if (!behavior) continue;

      D3DFORMAT depth = D3DFMT_UNKNOWN;
      // A display format with no matching depth buffer is dropped when one is wanted. Otherwise
      // the unknown format is stored, and creation turns the automatic depth buffer off.
      if (m_settings.m_bAutoDepthStencil) {
        depth = FindDepthStencilFormat(a, type, formats[f]);
        if (depth == D3DFMT_UNKNOWN) continue;
      }
      usable[f] = true;
      behaviors[f] = behavior;
      depthFormats[f] = depth;
    }

    // Joins each display mode with the behaviour and depth format found for its format. Copying in
    // sorted order carries that order into the device's table.
    for (const D3DDISPLAYMODE& mode : modes) {
      for (i32 f = 0; f < formatCount; ++f) {
        if (!usable[f] || formats[f] != mode.Format) continue;
        if (device.m_modeCount >= kgDeviceTypeInfo::kMaxModes) break;
        device.m_modes[device.m_modeCount++] =
            kgModeInfo{mode.Width, mode.Height, mode.Format, behaviors[f], depthFormats[f], mode.RefreshRate};
      }
    }

    // Prefers 640x480 in a 16-bit format. Given R5G6B5 and X8R8G8B8 at that size, R5G6B5 sorts
    // first and ends the search; with X8R8G8B8 alone, its last and lowest-rate entry stays. Mode 0
    // remains when the size is missing. TakeDevice later replaces this choice.
    for (i32 m = 0; m < device.m_modeCount; ++m) {
      if (device.m_modes[m].m_width != 640 || device.m_modes[m].m_height != 480) continue;
      device.m_chosenMode = m;
      if (Is16BitDisplayFormat(device.m_modes[m].m_format)) break;
    }

    // A window shares the desktop's format, so only slot 0 matters here.
    if (usable[0]) {
      device.m_bWindowed = true;
      device.m_bCanDoWindowed = true;
    }
    if (device.m_modeCount > 0) ++info.m_deviceCount;
  }
  if (info.m_deviceCount > 0) ++m_adapterCount;
}

D3DFORMAT kgEngineDx::FindDepthStencilFormat(u32 adapter, D3DDEVTYPE type, D3DFORMAT displayFormat) const {
  for (const DepthCandidate& candidate : kDepthCandidates) {
    if (m_settings.m_minDepthBits > candidate.depthBits || m_settings.m_minStencilBits > candidate.stencilBits) {
      continue;
    }
    // Two separate questions: whether the device offers the format as a depth-stencil surface at
    // all, and whether it can be paired with a render target of the display format. Either one
    // alone could let device creation fail.
    if (SUCCEEDED(m_pD3D->CheckDeviceFormat(adapter, type, displayFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                            candidate.format)) &&
        SUCCEEDED(m_pD3D->CheckDepthStencilMatch(adapter, type, displayFormat, displayFormat, candidate.format))) {
      return candidate.format;
    }
  }
  return D3DFMT_UNKNOWN;
}

// --- selection and creation ---------------------------------------------------------------

void kgEngineDx::TakeDevice(i32 adapter, i32 device, i32 mode) {
  // Records the choice as three nested indices. CreateDevice3D and ProbeTextureFormats follow them
  // back to the adapter, device and mode, so this has to run before both.
  m_chosenAdapter = adapter;
  m_adapters[adapter].m_chosenDevice = device;
  m_adapters[adapter].m_devices[device].m_chosenMode = mode;
  m_bWindowed = m_settings.m_bWindowed;
}

bool kgEngineDx::SelectDevice() {
  // Walks the tables left by Enumerate with the same adapter filter, so the settings must still
  // name an adapter that was enumerated.
  const u32 count = std::min<u32>(m_pD3D->GetAdapterCount(), kMaxAdapters);
  const bool all = m_settings.m_adapter == -1;
  i32 candidateAdapter = -1;
  i32 candidateDevice = -1;
  i32 candidateMode = -1;
  for (u32 a = 0; a < count; ++a) {
    if (!all && static_cast<i32>(a) != m_settings.m_adapter) continue;
    kgAdapterInfo& info = m_adapters[a];
    for (i32 d = 0; d < info.m_deviceCount; ++d) {
      kgDeviceTypeInfo& device = info.m_devices[d];
      if (m_settings.m_bWindowed && device.m_bWindowed) {
        // Hardware processing is the default request of many callers' settings only if they ask
        // for it; a card without transform and lighting is switched to software here, because
        // creating the device with the hardware flag would fail.
        if (m_settings.m_vertexProcessing == D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            !(device.m_caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
          m_settings.m_vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        }
        // Mode 0 is enough for a window: its size comes from the client area and its colour format
        // from the desktop, leaving the depth format to be taken from the mode.
        TakeDevice(static_cast<i32>(a), d, 0);
        return true;
      }
      if (static_cast<i32>(device.m_type) != m_settings.m_deviceType) continue;
      const u32 wanted = m_settings.m_vertexProcessing;
      for (i32 m = 0; m < device.m_modeCount; ++m) {
        const kgModeInfo& mode = device.m_modes[m];
        if (mode.m_width != static_cast<u32>(m_settings.m_fullScreenWidth) ||
            mode.m_height != static_cast<u32>(m_settings.m_fullScreenHeight)) {
          continue;
        }
        // The bit test lets a pure device (64 with the pure bit) satisfy a request for hardware
        // (64), while a software mode (32) fails it. Requests for software or mixed processing
        // accept every mode.
        if ((mode.m_behavior & wanted) != wanted && wanted != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            wanted != D3DCREATE_MIXED_VERTEXPROCESSING) {
          continue;
        }
        if (m_settings.m_screenFormat != 0 && static_cast<D3DFORMAT>(m_settings.m_screenFormat) != mode.m_format) {
          continue;
        }
        // Remembers a mode that fits in all but the refresh rate. Later matches replace it, so
        // with 50 Hz wanted and 85, 75 and 60 on offer for one format, 60 is left at the end.
        candidateAdapter = static_cast<i32>(a);
        candidateDevice = d;
        candidateMode = m;
        if (m_settings.m_refreshRate == 0 || static_cast<u32>(m_settings.m_refreshRate) >= mode.m_refreshRate) {
          TakeDevice(candidateAdapter, candidateDevice, candidateMode);
          return true;
        }
      }
    }
  }
  // Reached when no mode met the refresh limit; the remembered one is better than failing. With
  // none remembered, the size, format or device type had no match.
  if (candidateAdapter < 0) return false;
  TakeDevice(candidateAdapter, candidateDevice, candidateMode);
  return true;
}

HRESULT kgEngineDx::CreateDevice3D() {
  kgAdapterInfo& adapter = m_adapters[m_chosenAdapter];
  kgDeviceTypeInfo& device = adapter.m_devices[adapter.m_chosenDevice];
  const kgModeInfo& mode = device.m_modes[device.m_chosenMode];

  AdjustWindowForMode();

  m_presentParameters = D3DPRESENT_PARAMETERS{};
  m_presentParameters.Windowed = m_settings.m_bWindowed ? TRUE : FALSE;
  m_presentParameters.BackBufferCount = 1;
  // Enumeration sets this to no multisampling, which the lockable back buffer below depends on:
  // Direct3D doesn't allow the two together.
  m_presentParameters.MultiSampleType = device.m_multiSampleType;
  m_presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_presentParameters.EnableAutoDepthStencil = m_settings.m_bAutoDepthStencil ? TRUE : FALSE;
  m_presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  m_presentParameters.AutoDepthStencilFormat = mode.m_depthStencilFormat;
  m_presentParameters.hDeviceWindow = m_hWnd;
  m_presentParameters.FullScreen_RefreshRateInHz = 0;
  m_settings.m_refreshRate = 0;
  if (m_settings.m_bWindowed) {
    // A window's back buffer matches its client area, so the client rectangle must be valid by
    // now.
    m_presentParameters.BackBufferWidth = static_cast<UINT>(m_clientRect.right - m_clientRect.left);
    m_presentParameters.BackBufferHeight = static_cast<UINT>(m_clientRect.bottom - m_clientRect.top);
    m_presentParameters.BackBufferFormat = adapter.m_desktopMode.Format;
    m_presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  } else {
    m_presentParameters.BackBufferWidth = mode.m_width;
    m_presentParameters.BackBufferHeight = mode.m_height;
    m_presentParameters.BackBufferFormat = mode.m_format;
    // Otherwise the interval keeps its cleared value, D3DPRESENT_INTERVAL_DEFAULT, which waits for
    // the vertical retrace. The capability test avoids asking for an interval the device would
    // refuse.
    if (!m_settings.m_bVerticalSync && (device.m_caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE)) {
      m_presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
  }

  // The multithreaded flag makes Direct3D guard its calls with a lock. It is added only here, so
  // m_behaviorFlags below doesn't contain it.
  const HRESULT hr =
      m_pD3D->CreateDevice(static_cast<UINT>(m_chosenAdapter), device.m_type, m_hFocusWnd,
                           m_settings.m_vertexProcessing | D3DCREATE_MULTITHREADED, &m_presentParameters, &m_pDevice);
  if (FAILED(hr)) {
    m_pDevice = nullptr;
    return hr;
  }

  KR_LOG(krLOG_TRACE, "Begin3D CreateDevice Success");
  // Taken before the engine creates its resources on the device, as a baseline for later
  // comparison.
  m_textureMemAtStart = m_pDevice->GetAvailableTextureMem();
  if (m_settings.m_bWindowed) {
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, m_windowRect.left, m_windowRect.top, m_windowRect.right - m_windowRect.left,
                 m_windowRect.bottom - m_windowRect.top, SWP_SHOWWINDOW);
  }
  // From here on m_caps describes the created device, and Begin3D takes its texture stage count
  // from it.
  m_pDevice->GetDeviceCaps(&m_caps);
  m_behaviorFlags = m_settings.m_vertexProcessing;

  m_deviceDescription = kgDeviceDescription(adapter, device, m_behaviorFlags);
  KR_LOG(krLOG_TRACE, "Device = %s", m_deviceDescription.GetText());
  KR_LOG(krLOG_TRACE, "Adapter = %d, Screen = %dx%d %d Hz, ScreenFormat = %s, DepthBufferFormat = %s", m_chosenAdapter,
         static_cast<i32>(m_presentParameters.BackBufferWidth), static_cast<i32>(m_presentParameters.BackBufferHeight),
         static_cast<i32>(m_presentParameters.FullScreen_RefreshRateInHz),
         kgFormatName(m_presentParameters.BackBufferFormat), kgFormatName(m_presentParameters.AutoDepthStencilFormat));

  ReadBackBufferDesc();
  ProbeTextureFormats();
  m_bDeviceChecks = true;
  return D3D_OK;
}

void kgEngineDx::ProbeTextureFormats() {
  const kgAdapterInfo& adapter = m_adapters[m_chosenAdapter];
  const kgDeviceTypeInfo& device = adapter.m_devices[adapter.m_chosenDevice];
  const D3DFORMAT display = device.m_modes[device.m_chosenMode].m_format;
  const UINT a = static_cast<UINT>(m_chosenAdapter);
  // Rebuilt from empty, so creating a device again doesn't list a type twice.
  m_supportedColorTypes.clear();
  for (D3DFORMAT format : kProbedTextureFormats) {
    if (SUCCEEDED(m_pD3D->CheckDeviceFormat(a, device.m_type, display, 0, D3DRTYPE_TEXTURE, format))) {
      m_supportedColorTypes.push_back(kgColorTypeFromD3DFormat(format));
    }
  }
  for (D3DFORMAT format : kProbedDepthFormats) {
    // Asking for a texture with depth-stencil usage finds depth formats that can be rendered to
    // and then sampled, which is more than an ordinary depth buffer needs.
    if (SUCCEEDED(
            m_pD3D->CheckDeviceFormat(a, device.m_type, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, format))) {
      m_supportedColorTypes.push_back(kgColorTypeFromD3DFormat(format));
    }
  }
  BuildFallbackTable();
}

void kgEngineDx::BuildFallbackTable() {
  // Filling everything first means that a type without a row, such as the compressed ones, has no
  // fallback, and that shorter lists end properly.
  for (auto& row : m_fallback) std::fill(std::begin(row), std::end(row), kColorTypeNone);
  for (const FallbackRow& row : kFallbackRows) {
    for (i32 i = 0; i < 16 && row.fallbacks[i] != kColorTypeNone; ++i) m_fallback[row.type][i] = row.fallbacks[i];
  }
}

bool kgEngineDx::Begin3D(HWND* window) {
  KR_LOG(krLOG_TRACE, "Begin3D Start");
  // Normally reuses the object left by Start3D. Creating one here doesn't enumerate, so
  // SelectDevice still depends on tables filled earlier and fails when they hold no device.
  if (!m_pD3D) {
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D) {
      m_lastError = kgERR_BAD_VERSION;
      return false;
    }
  }

  if (!SelectDevice()) {
    ReleaseDirect3D();
    m_lastError = kgERR_MODE;
    return false;
  }

  // A null pointer asks the engine to make its own window; a pointer to a null handle is an error.
  // A valid handle is adopted with its present style and size.
  if (!window) {
    if (!CreateEngineWindow()) {
      ReleaseDirect3D();
      REPORT_START_ERROR(kgERR_WINDOW, kgERR_WINDOW);
      return false;
    }
  } else {
    if (!*window) {
      ReleaseDirect3D();
      return false;
    }
    m_hWnd = *window;
    // A focus window set beforehand is kept; otherwise the adopted window serves as both focus and
    // device window.
    if (!m_hFocusWnd) m_hFocusWnd = m_hWnd;
    m_savedStyle = GetWindowLongA(m_hWnd, GWL_STYLE);
    GetWindowRect(m_hWnd, &m_windowRect);
    GetClientRect(m_hWnd, &m_clientRect);
    m_clientWidth = m_clientRect.right - m_clientRect.left;
    m_clientHeight = m_clientRect.bottom - m_clientRect.top;
  }

  // Must follow the window step, since creation needs the window handles and, in windowed mode,
  // the client size.
  if (FAILED(CreateDevice3D())) {
    ReleaseDirect3D();
    m_lastError = kgERR_INIT3D;
    REPORT_START_ERROR(kgERR_INIT3D, kgERR_INIT3D);
    return false;
  }
  KR_LOG(krLOG_TRACE, "Begin3D CreateEngineWindow Success");

  if (m_pFontManager) m_pFontManager->SetCacheTextureSize(1024, 32);

  // Drops the list of an earlier start before a new one takes its place.
  KR_DELETE(g_pOnScreenErrorList);
  g_pOnScreenErrorList = KR_NEW(krMEMCAT_GRAPH, kgOnScreenErrorList);

  D3DVIEWPORT9 viewport{};
  m_pDevice->GetViewport(&viewport);
  // A new device's viewport covers the whole back buffer, and both engine viewports start from it.
  for (kgViewPort* target : {&m_secondViewport, &m_mainViewport}) {
    target->X = viewport.X;
    target->Y = viewport.Y;
    target->Width = viewport.Width;
    target->Height = viewport.Height;
    target->MinZ = viewport.MinZ;
    target->MaxZ = viewport.MaxZ;
  }

  // One more than the device's simultaneous textures, limited to 8: a device with 4 gives 5, one
  // with 8 stays at 8.
  m_textureStageCount = std::min<i32>(static_cast<i32>(m_caps.MaxSimultaneousTextures) + 1, 8);

  // The engine bank is handed the state cache, so the cache must exist first.
  m_pStateCache = KR_NEW(krMEMCAT_GRAPH, dispDev, m_pDevice);
  m_pEngineBank = KR_NEW(krMEMCAT_GRAPH, kgEngineBank, m_pStateCache, m_pDevice);
  m_pFxEngine = KR_NEW(krMEMCAT_GRAPH, fxEngine);

  if (shdBank* bank = GetShaderBank()) {
    krString name("DefaultShaderObject");
    MakeUniqueName(name);
    if (shdShader* shader = KR_NEW(krMEMCAT_GRAPH, shdShader, bank->GetStateCache())) {
      shader->SetName(name.GetText());
      // The deleter returns the shader through KR_DELETE to match KR_NEW; the plain delete of
      // shared_ptr would not. The engine shares ownership with the bank slot filled next.
      m_defaultShader = std::shared_ptr<shdShader>(shader, [](shdShader* p) { KR_DELETE(p); });
      bank->GetSlot(name) = m_defaultShader;
      bank->SetDefaultShader(m_defaultShader);
    }
    if (m_pFontManager) m_pFontManager->CreateShader(bank);
  }

  if (m_pTextureCtrl)
    m_pTextureCtrl->SetFormatMode(SupportsCompressedTextures() ? kgFORMAT_MODE_COMPRESSED : kgFORMAT_MODE_32BIT);

  // The drawing helpers are initialised with the shader bank, so they come after the bank is set
  // up with its default shader.
  m_pDraw2D = KR_NEW(krMEMCAT_GRAPH, kgDraw2D);
  if (m_pDraw2D) m_pDraw2D->Init(GetShaderBank());
  m_pImmediateDraw = KR_NEW(krMEMCAT_GRAPH, kgImmediateDraw);
  if (m_pImmediateDraw) m_pImmediateDraw->Init(GetShaderBank());

  if (m_stats) m_stats->CreateQueries();

  if (kgShadowMapCtrl* shadow = KR_NEW(krMEMCAT_GRAPH, kgShadowMapCtrl)) {
    // Needs its own deleter for the same reason as the default shader.
    m_shadowMapCtrl = std::shared_ptr<kgShadowMapCtrl>(shadow, [](kgShadowMapCtrl* p) { KR_DELETE(p); });
  }

  KR_LOG(krLOG_TRACE, "Begin3D  Success");
  return true;
}
