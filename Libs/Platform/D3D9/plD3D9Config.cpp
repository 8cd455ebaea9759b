/*
 * Describes the machine the software device runs on: adapters, display modes, formats, caps and
 * memory sizes. Machine() builds it on first use from DefaultMachine, which nests DefaultAdapter,
 * HalDevice and HardwareCaps, and from then on hands out the same object to read or change.
 * RefDevice is not in the default and has to be added to an adapter's devices. LoseDevices,
 * RegainDevices and SetDesktopMode go through static functions of plD3D9Device, so callers need no
 * device pointer.
 */
#include "D3D9/plD3D9Config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9RasterDecode.h"

namespace plD3D9 {

namespace {

constexpr UINT kMegabyte = 1024 * 1024;

// A static inside the function is ready even when another file's static initialiser calls Machine
// first; the reference lets Machine store the object it creates.
MachineConfig*& MachinePointer() {
  static MachineConfig* machine = nullptr;
  return machine;
}

D3DCAPS9 HardwareCaps() {
  // Starts from zeros, so a capability not set below reads as absent.
  D3DCAPS9 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  c.Caps = D3DCAPS_READ_SCANLINE;
  c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  c.CursorCaps = D3DCURSORCAPS_COLOR;
  c.DevCaps = D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
              D3DDEVCAPS_PUREDEVICE;
  // D3DPTEXTURECAPS_POW2 together with D3DPTEXTURECAPS_NONPOW2CONDITIONAL allows other sizes only
  // under limits such as clamped addressing and a single level; cube textures stay at powers of
  // two.
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                  D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP |
                  D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP_POW2;
  c.MaxTextureWidth = 4096;
  c.MaxTextureHeight = 4096;
  c.MaxVolumeExtent = 512;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 4096;
  c.MaxAnisotropy = 16;
  c.MaxVertexW = 1e10f;
  c.GuardBandLeft = -8192.f;
  c.GuardBandTop = -8192.f;
  c.GuardBandRight = 8192.f;
  c.GuardBandBottom = 8192.f;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.MaxActiveLights = 8;
  c.MaxUserClipPlanes = 6;
  c.MaxVertexBlendMatrices = 4;
  c.MaxPointSize = 64.f;
  c.MaxPrimitiveCount = 0xFFFFF;
  // Above 0xFFFF, which is how the caps announce 32-bit indices.
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 16;
  c.MaxStreamStride = 255;
  c.VertexShaderVersion = D3DVS_VERSION(2, 0);
  c.MaxVertexShaderConst = 256;
  // No pixel shader programs: the device stores them but does not run them,
  // so the engine takes its fixed-function paths. A machine for tests of
  // stored programs sets a version.
  c.PixelShaderVersion = 0;
  c.PixelShader1xMaxValue = 8.f;
  c.NumberOfAdaptersInGroup = 1;
  c.NumSimultaneousRTs = 4;
  c.VS20Caps.NumTemps = 12;
  c.PS20Caps.NumTemps = 12;
  c.PS20Caps.NumInstructionSlots = 96;
  c.MaxVShaderInstructionsExecuted = 65535;
  c.MaxPShaderInstructionsExecuted = 96;
  return c;
}

}  // namespace

DeviceTypeConfig HalDevice() {
  DeviceTypeConfig d;
  d.type = D3DDEVTYPE_HAL;
  d.caps = HardwareCaps();
  d.windowed = true;
  d.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4,     D3DFMT_X4R4G4B4, D3DFMT_A1R5G5B5,
                      D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,   D3DFMT_A8L8,         D3DFMT_A8,       D3DFMT_L8,
                      D3DFMT_L16,      D3DFMT_V8U8,     D3DFMT_DXT1,         D3DFMT_DXT2,     D3DFMT_DXT3,
                      D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_R16F,         D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F,
                      D3DFMT_R32F,     D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F};
  // The device offers only what its rasteriser can sample.
  std::erase_if(d.textureFormats, [](D3DFORMAT f) { return !plD3D9RasterSamples(f); });
  // Copied after the filter above, so cubes and surfaces leave out the same formats.
  d.cubeTextureFormats = d.textureFormats;
  d.surfaceFormats = d.textureFormats;
  d.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,       D3DFMT_X1R5G5B5,
                           D3DFMT_A1R5G5B5, D3DFMT_R16F,     D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F,
                           D3DFMT_R32F,     D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F};
  d.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
  d.depthTextureFormats = d.depthFormats;
  return d;
}

DeviceTypeConfig RefDevice() {
  // What is not overwritten below, such as the render target formats, stays as on the HAL device.
  DeviceTypeConfig d = HalDevice();
  d.type = D3DDEVTYPE_REF;
  d.caps.DeviceType = D3DDEVTYPE_REF;
  d.caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION;
  d.textureFormats.insert(d.textureFormats.end(), {D3DFMT_R8G8B8, D3DFMT_A4L4, D3DFMT_P8, D3DFMT_A8P8});
  // Needed again for the four formats just added; the two lists below are then copied anew because
  // HalDevice filled them before the addition.
  std::erase_if(d.textureFormats, [](D3DFORMAT f) { return !plD3D9RasterSamples(f); });
  d.cubeTextureFormats = d.textureFormats;
  d.surfaceFormats = d.textureFormats;
  d.depthFormats = {D3DFMT_D16,   D3DFMT_D16_LOCKABLE, D3DFMT_D15S1, D3DFMT_D24X8,
                    D3DFMT_D24S8, D3DFMT_D24X4S4,      D3DFMT_D32,   D3DFMT_D32F_LOCKABLE};
  return d;
}

AdapterConfig DefaultAdapter() {
  AdapterConfig a;
  std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "%s", "swdisplay.dll");
  std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s", "Software Display Adapter");
  std::snprintf(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "%s", "\\\\.\\DISPLAY1");
  a.identifier.DriverVersion.QuadPart = 0x0006000E000A0000LL;
  a.identifier.WHQLLevel = 1;
  a.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
  const UINT sizes[][2] = {{320, 240},  {512, 384},  {640, 400},   {640, 480},  {800, 600},
                           {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  // Each format gets 9 sizes times 3 rates, 27 modes in one run and 54 from both: the first is
  // 320x240 at 60 in D3DFMT_X8R8G8B8, and 27 entries later comes the same in D3DFMT_R5G6B5.
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    for (const auto& size : sizes)
      for (UINT rate : {60u, 75u, 85u}) a.modes.push_back({size[0], size[1], rate, format});
  a.devices = {HalDevice()};
  a.textureMemory = 256 * kMegabyte;
  return a;
}

MachineConfig DefaultMachine() {
  MachineConfig m;
  m.adapters = {DefaultAdapter()};
  m.localVideoMemory = {true, 256 * kMegabyte, 224 * kMegabyte};
  m.nonLocalVideoMemory = {true, 64 * kMegabyte, 60 * kMegabyte};
  // Sums of the two lines above, 256 + 64 and 224 + 60; change them together.
  m.textureVideoMemory = {true, 320 * kMegabyte, 284 * kMegabyte};
  // Read whenever a default machine is built, so ResetMachine picks up a changed value too; a
  // value other than cube or all leaves both flags alone.
  if (const char* general = std::getenv("WENDREL_RASTER_GENERAL")) {
    if (std::strcmp(general, "cube") == 0) m.rasterFastCube = false;
    if (std::strcmp(general, "all") == 0) m.rasterFastLoops = false;
  }
  return m;
}

MachineConfig& Machine() {
  MachineConfig*& machine = MachinePointer();
  if (!machine) machine = new MachineConfig(DefaultMachine());  // lives past every static destructor
  return *machine;
}

// Assigns into the existing object: references from Machine() stay valid, those to its adapters do
// not.
void ResetMachine() { Machine() = DefaultMachine(); }

void LoseDevices() { plD3D9Device::LoseAll(); }

void RegainDevices() { plD3D9Device::RegainAll(); }

void SetDesktopMode(UINT adapter, const D3DDISPLAYMODE& mode) {
  MachineConfig& m = Machine();
  if (adapter >= m.adapters.size()) return;
  // Stored before the devices are told, so the new mode is already in Machine() when they handle
  // the change.
  m.adapters[adapter].desktopMode = mode;
  plD3D9Device::DesktopModeChanged(adapter);
}

}  // namespace plD3D9
