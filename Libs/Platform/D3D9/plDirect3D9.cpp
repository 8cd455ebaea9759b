/*
 * Queries about adapters, device types and formats are answered from the tables behind
 * plD3D9::Machine(); the object itself holds nothing but its reference count. The static lookups
 * Adapter and DeviceType turn an index and a type into table entries or null, and the interface
 * methods build on them, so a missing adapter and a missing device type can be told apart by the
 * error code. The current display mode is first asked of plD3D9Device, so a running full-screen
 * device changes which formats the windowed check accepts. Callers begin with Direct3DCreate9,
 * probe with the Check methods, and end in CreateDevice, which hands all its arguments on.
 */
#include "D3D9/plDirect3D9.h"

#include <algorithm>

#include "D3D9/plD3D9Device.h"

namespace {

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool HasModes(const plD3D9::AdapterConfig& adapter, D3DFORMAT format) {
  return std::any_of(adapter.modes.begin(), adapter.modes.end(),
                     [format](const D3DDISPLAYMODE& m) { return m.Format == format; });
}

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // A wrong SDK version and a machine configured without Direct3D both answer null, so the caller
  // must test the result.
  if (sdkVersion != D3D_SDK_VERSION || !plD3D9::Machine().direct3DAvailable) return nullptr;
  // m_refs starts at 1: the caller already owns a reference and gives it up with Release, since
  // the destructor is private.
  return new plDirect3D9;
}

const plD3D9::AdapterConfig* plDirect3D9::Adapter(UINT adapter) {
  const plD3D9::MachineConfig& m = plD3D9::Machine();
  return adapter < m.adapters.size() ? &m.adapters[adapter] : nullptr;
}

// Null stands for an unknown adapter as well as a missing type, so methods that answer these
// differently test Adapter first. If a type is listed twice, the first entry wins.
const plD3D9::DeviceTypeConfig* plDirect3D9::DeviceType(UINT adapter, D3DDEVTYPE type) {
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  if (!a) return nullptr;
  for (const plD3D9::DeviceTypeConfig& d : a->devices)
    if (d.type == type) return &d;
  return nullptr;
}

D3DDISPLAYMODE plDirect3D9::CurrentMode(UINT adapter) {
  D3DDISPLAYMODE mode{};
  if (plD3D9Device::FullScreenMode(adapter, &mode)) return mode;
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  return a ? a->desktopMode : mode;
}

bool plDirect3D9::IsDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5 ||
         format == D3DFMT_A2R10G10B10;
}

// Only the unused X bits may turn into alpha, and only in the back buffer: an X8R8G8B8 display
// takes an A8R8G8B8 back buffer, while R5G6B5 and A2R10G10B10 go only with themselves.
bool plDirect3D9::MatchesDisplayFormat(D3DFORMAT backBuffer, D3DFORMAT display) {
  return backBuffer == display || (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
         (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}

HRESULT plDirect3D9::QueryInterface(REFIID riid, void** object) {
  // Checked first because success and failure both store through object.
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
    *object = static_cast<IDirect3D9*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG plDirect3D9::AddRef() { return ++m_refs; }

ULONG plDirect3D9::Release() {
  // The count is kept in a local because m_refs is gone once the object has deleted itself.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

UINT plDirect3D9::GetAdapterCount() { return static_cast<UINT>(plD3D9::Machine().adapters.size()); }

HRESULT plDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  if (!a || !identifier) return D3DERR_INVALIDCALL;
  *identifier = a->identifier;
  // The level is reported only on request; otherwise the value copied from the configuration is
  // cleared.
  if (!(flags & D3DENUM_WHQL_LEVEL)) identifier->WHQLLevel = 0;
  return D3D_OK;
}

UINT plDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  if (!a) return 0;
  return static_cast<UINT>(std::count_if(a->modes.begin(), a->modes.end(),
                                         [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT plDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  if (!a || !out) return D3DERR_INVALIDCALL;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : a->modes) {
    if (m.Format != format) continue;
    // The index counts matching modes, not list entries: with formats listed as A, B, A, mode 1 of
    // A is the third entry. Valid indexes therefore run from 0 to GetAdapterModeCount - 1 for the
    // same format.
    if (n++ == mode) {
      *out = m;
      return D3D_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT plDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (!Adapter(adapter) || !mode) return D3DERR_INVALIDCALL;
  *mode = CurrentMode(adapter);
  return D3D_OK;
}

HRESULT plDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                     BOOL windowed) {
  const plD3D9::AdapterConfig* a = Adapter(adapter);
  if (!a) return D3DERR_INVALIDCALL;
  const plD3D9::DeviceTypeConfig* d = DeviceType(adapter, type);
  if (!d || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
  if (windowed) {
    // A window leaves the display mode alone, so the format must be the one in use now; full
    // screen needs just a listed mode of that format.
    if (!d->windowed || adapterFormat != CurrentMode(adapter).Format) return D3DERR_NOTAVAILABLE;
    // An unknown back-buffer format passes only when windowed. In full screen it falls through to
    // MatchesDisplayFormat and fails there, as no display format is unknown.
    if (backBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
  } else if (!HasModes(*a, adapterFormat)) {
    return D3DERR_NOTAVAILABLE;
  }
  if (!MatchesDisplayFormat(backBufferFormat, adapterFormat)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT plDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                       D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (!Adapter(adapter) || !IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
  const plD3D9::DeviceTypeConfig* d = DeviceType(adapter, type);
  if (!d) return D3DERR_NOTAVAILABLE;

  // Stays false for resource types without a case below, which therefore end as not available.
  bool supported = false;
  switch (resourceType) {
    case D3DRTYPE_SURFACE:
      // Depth-stencil is tested first, so it decides alone when the render-target bit is set too.
      if (usage & D3DUSAGE_DEPTHSTENCIL)
        supported = Contains(d->depthFormats, checkFormat);
      else if (usage & D3DUSAGE_RENDERTARGET)
        supported = Contains(d->renderTargetFormats, checkFormat);
      else
        supported = Contains(d->surfaceFormats, checkFormat);
      break;
    case D3DRTYPE_TEXTURE:
      // A render-target texture must be in both lists, since it is sampled as well as drawn to.
      if (usage & D3DUSAGE_DEPTHSTENCIL)
        supported = Contains(d->depthTextureFormats, checkFormat);
      else
        supported = Contains(d->textureFormats, checkFormat) &&
                    (!(usage & D3DUSAGE_RENDERTARGET) || Contains(d->renderTargetFormats, checkFormat));
      break;
    case D3DRTYPE_CUBETEXTURE:
      supported = !(usage & D3DUSAGE_DEPTHSTENCIL) && Contains(d->cubeTextureFormats, checkFormat) &&
                  (!(usage & D3DUSAGE_RENDERTARGET) || Contains(d->renderTargetFormats, checkFormat));
      break;
    case D3DRTYPE_VERTEXBUFFER:
      supported = checkFormat == D3DFMT_VERTEXDATA;
      break;
    case D3DRTYPE_INDEXBUFFER:
      // 32-bit indices need a device that can address a vertex past 65535: a MaxVertexIndex of
      // 0xFFFF refuses them, 0x10000 accepts them.
      supported = checkFormat == D3DFMT_INDEX16 || (checkFormat == D3DFMT_INDEX32 && d->caps.MaxVertexIndex > 0xFFFF);
      break;
    default:
      break;
  }
  if (!supported) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_DYNAMIC) && (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE) &&
      !(d->caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES))
    return D3DERR_NOTAVAILABLE;
  // D3DOK_NOAUTOGEN is a success code, so a caller that needs generated mipmaps must compare with
  // D3D_OK. It comes last so that real failures win.
  if ((usage & D3DUSAGE_AUTOGENMIPMAP) && !(d->caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP)) return D3DOK_NOAUTOGEN;
  return D3D_OK;
}

HRESULT plDirect3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                                D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) {
  if (!Adapter(adapter)) return D3DERR_INVALIDCALL;
  // Without multisampling the surface format and windowed flag play no part, hence their missing
  // names.
  if (!DeviceType(adapter, type) || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  if (qualityLevels) *qualityLevels = 1;
  return D3D_OK;
}

HRESULT plDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  if (!Adapter(adapter) || !IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
  const plD3D9::DeviceTypeConfig* d = DeviceType(adapter, type);
  if (!d) return D3DERR_NOTAVAILABLE;
  // A display format counts as a render target even when the configured list leaves it out.
  const bool target = Contains(d->renderTargetFormats, renderTargetFormat) || IsDisplayFormat(renderTargetFormat);
  if (!target || !Contains(d->depthFormats, depthStencilFormat)) return D3DERR_NOTAVAILABLE;
  // The listed pairs are exceptions: formats that passed one by one are still refused together.
  for (const auto& [rt, ds] : d->depthMismatches)
    if (rt == renderTargetFormat && ds == depthStencilFormat) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT plDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (!Adapter(adapter) || !caps) return D3DERR_INVALIDCALL;
  const plD3D9::DeviceTypeConfig* d = DeviceType(adapter, type);
  if (!d) return D3DERR_NOTAVAILABLE;
  *caps = d->caps;
  // These fields are set on the caller's copy, so they always fit the question asked, whatever the
  // configured caps hold.
  caps->DeviceType = type;
  caps->AdapterOrdinal = adapter;
  caps->MasterAdapterOrdinal = adapter;
  return D3D_OK;
}

HRESULT plDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                  D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  return plD3D9Device::Create(this, adapter, type, focusWindow, behaviorFlags, parameters, device);
}
