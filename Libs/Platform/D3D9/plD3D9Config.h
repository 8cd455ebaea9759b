// The machine behind the software Direct3D 9 and DirectDraw 7: adapters,
// their display modes, device types, capabilities and formats, and the
// video-memory figures. It starts as one mid-range adapter with a hardware
// device; tests change it before they create the Direct3D object, and they
// trigger device loss here.
#pragma once

#include <utility>
#include <vector>

#include "D3D9/plD3D9Types.h"

namespace plD3D9 {

// One device type of an adapter (HAL or REF).
struct DeviceTypeConfig {
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  // Renders in a window on the desktop format.
  bool windowed = true;
  std::vector<D3DFORMAT> textureFormats;
  std::vector<D3DFORMAT> cubeTextureFormats;
  // Off-screen plain surfaces outside the scratch pool.
  std::vector<D3DFORMAT> surfaceFormats;
  std::vector<D3DFORMAT> renderTargetFormats;
  std::vector<D3DFORMAT> depthFormats;
  // Depth formats that textures can take (shadow maps).
  std::vector<D3DFORMAT> depthTextureFormats;
  // (render-target format, depth format) pairs that cannot be used together.
  std::vector<std::pair<D3DFORMAT, D3DFORMAT>> depthMismatches;
};

struct AdapterConfig {
  D3DADAPTER_IDENTIFIER9 identifier{};
  // The current display mode while no full-screen device owns the adapter.
  D3DDISPLAYMODE desktopMode{};
  // Full-screen display modes, enumerated in this order per format.
  std::vector<D3DDISPLAYMODE> modes;
  // At most one entry per device type.
  std::vector<DeviceTypeConfig> devices;
  // Bytes of texture memory of a device on this adapter before it holds
  // anything.
  UINT textureMemory = 0;
};

// One answer of IDirectDraw7::GetAvailableVidMem; the call fails when the
// figure is not available.
struct VideoMemoryFigure {
  bool available = true;
  DWORD total = 0;
  DWORD free = 0;
};

struct MachineConfig {
  std::vector<AdapterConfig> adapters;
  // Direct3DCreate9 answers null without Direct3D 9.
  bool direct3DAvailable = true;
  // DirectDrawCreateEx fails without DirectDraw.
  bool directDrawAvailable = true;
  VideoMemoryFigure localVideoMemory;
  VideoMemoryFigure nonLocalVideoMemory;
  VideoMemoryFigure textureVideoMemory;
  // When not S_OK, CreateDevice answers this code after its checks.
  HRESULT createDeviceFailure = S_OK;
  // Back-buffer size of a windowed device created with 0 x 0 (the window's
  // client size on the platform, which the device cannot see here).
  UINT windowedDefaultWidth = 640;
  UINT windowedDefaultHeight = 480;
  // The rasteriser fills eight pixels at a time where the processor has
  // AVX2; false keeps it to its four-pixel loops.
  bool rasterAvx2 = true;
  // Those loops are compiled for AVX-512 where the processor has it; false
  // keeps them to AVX2.
  bool rasterAvx512 = true;
  // The rasteriser draws the common combinations of states with its fast
  // span loops; false draws every span with the general loop.
  bool rasterFastLoops = true;
  // The fast span loops sample cube textures (the sky); false draws every
  // cube-mapped span with the general loop.
  bool rasterFastCube = true;
  // The rasteriser keeps the transformed positions and normals of vertex
  // buffers for the next draws of the same vertices with the same
  // transforms; false transforms every draw's vertices anew.
  bool rasterVertexCache = true;
  // The rasteriser holds small draws back and fills them together, until
  // something reads or writes what they draw; false fills each draw before
  // the call returns.
  bool rasterQueueDraws = true;
};

// A mid-range hardware device: hardware transform and lighting (pure
// device), 4096 x 4096 textures, 8 texture stages, vertex shader model 2 and
// no pixel shaders, DXT1-5, luminance, bump and floating-point textures
// (every texture format it reports is one the rasteriser samples), depth
// formats D16, D24X8 and D24S8, immediate presentation and colour cursors.
DeviceTypeConfig HalDevice();
// The reference rasteriser: everything the hardware device offers plus
// R8G8B8 and A4L4 textures and the other depth formats, without hardware
// rasterisation.
DeviceTypeConfig RefDevice();
// One adapter with the hardware device, a 1024 x 768 X8R8G8B8 desktop at 60 Hz
// and modes from 320 x 240 to 1600 x 1200 in X8R8G8B8 and R5G6B5 at 60, 75
// and 85 Hz; 256 MB of texture memory.
AdapterConfig DefaultAdapter();
// The default machine, with the rasteriser's paths as the environment
// asks: WENDREL_RASTER_GENERAL=cube draws cube-mapped spans with the
// general loop, =all every span (the benches' exact peers of a whole
// program's frame).
MachineConfig DefaultMachine();

// The machine the next Direct3D and DirectDraw objects see.
MachineConfig& Machine();
// Back to the default machine; live devices keep their state.
void ResetMachine();

// Device loss as after a switch to another application: every live device
// reports D3DERR_DEVICELOST until RegainDevices, then D3DERR_DEVICENOTRESET
// until it is reset.
void LoseDevices();
void RegainDevices();
// Changes an adapter's desktop mode, as a display-settings change does: the
// windowed devices on that adapter must be reset.
void SetDesktopMode(UINT adapter, const D3DDISPLAYMODE& mode);

}  // namespace plD3D9
