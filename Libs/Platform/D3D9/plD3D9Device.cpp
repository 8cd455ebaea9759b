/*
 * Implements the calls of a Direct3D 9 device in software: it checks arguments against the
 * device's capabilities, keeps pipeline state and bindings, counts default-pool memory and hands
 * draws to a rasteriser. Creation and reset share one path, which validates and completes the
 * presentation parameters, builds the new buffers, then returns the state to its defaults. Binding
 * slots hold plain pointers, so a replaced object is unbound after its slot has been rewritten. A
 * draw is checked, recorded, turned into one snapshot of the current state and passed on. A list
 * of live devices lets machine-wide events mark devices as lost, after which draws do nothing
 * until a reset succeeds.
 */
#include "D3D9/plD3D9Device.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "D3D9/plD3D9Buffer.h"
#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Raster.h"
#include "D3D9/plD3D9Screenshot.h"
#include "D3D9/plD3D9Shader.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"
#include "D3D9/plD3D9VertexDeclaration.h"
#include "D3D9/plD3D9VertexElement.h"
#include "D3D9/plDirect3D9.h"
#include "User32/plDisplay.h"
#include "Win32/plWin32Kernel.h"

namespace {

// The constructor adds a device and the destructor removes it, so the static event methods below
// can walk the devices that exist. A device enters before its swap chain is built. The list has no
// lock of its own, so creating, destroying and walking devices must not overlap between threads.
std::vector<plD3D9Device*>& LiveDevices() {
  static auto* devices = new std::vector<plD3D9Device*>;  // lives past every static destructor
  return *devices;
}

// v & (v - 1) clears the lowest set bit, so a power of two leaves nothing: 64 & 63 is 0, while 96
// & 95 is 64. Zero would pass that test too, which is why it is ruled out first.
bool IsPow2(UINT v) { return v && !(v & (v - 1)); }

// The element list is discarded and just the size reported through the pointer is used.
// CreateVertexBuffer compares it with the buffer's length.
UINT FvfVertexSize(DWORD fvf) {
  UINT size = 0;
  plD3D9VertexElement::FvfElements(fvf, &size);
  return size;
}

// The display format that goes with a back-buffer format.
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
  // The two alpha layouts map to the layout of the same bits without alpha, since display modes
  // are looked up in those formats. A full-screen A8R8G8B8 back buffer is therefore matched
  // against X8R8G8B8 modes, while R5G6B5 passes unchanged.
  if (backBuffer == D3DFMT_A8R8G8B8) return D3DFMT_X8R8G8B8;
  if (backBuffer == D3DFMT_A1R5G5B5) return D3DFMT_X1R5G5B5;
  return backBuffer;
}

// The slots store the public interface, but Bind, Unbind and Owns work on plD3D9Child, so the
// concrete class must be found before the cast. Whatever is not a cube is cast to plD3D9Texture:
// another kind of texture needs its own branch here before SetTexture can accept it.
plD3D9Child* TextureChild(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return static_cast<plD3D9CubeTexture*>(texture);
  return static_cast<plD3D9Texture*>(texture);
}

// The answer for a transform that was never set, which lets a new swap chain reset the transforms
// by emptying the map.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.f;
  return m;
}

// Guards the keys of m_transforms. The last range covers the 256 world matrices, from D3DTS_WORLD
// (256) to D3DTS_WORLDMATRIX(255) (511); the gaps between the ranges are rejected.
bool IsTransformState(DWORD state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= D3DTS_WORLD && state <= D3DTS_WORLDMATRIX(255));
}

// Intersection of two rectangles; false when empty.
bool Intersect(RECT& r, const RECT& with) {
  // r is narrowed in place even when the answer is false, so a caller must drop it then. Right and
  // bottom are exclusive: spans 0..10 and 10..20 give left 10 and right 10, which counts as empty.
  r.left = std::max(r.left, with.left);
  r.top = std::max(r.top, with.top);
  r.right = std::min(r.right, with.right);
  r.bottom = std::min(r.bottom, with.bottom);
  return r.left < r.right && r.top < r.bottom;
}

// One surface's part of a clear: an encoded element written over the
// regions, keeping the bits set in keep (none: the element replaces all).
struct ClearFill {
  // Not owned: it points at a surface bound to the device, or at the new depth buffer while
  // BuildSwapChain still holds it.
  plD3D9Surface* surface = nullptr;
  // The storage, taken once for the whole clear.
  BYTE* bits = nullptr;
  // Room for the widest pixels, 128 bits; bytes tells how many of them count.
  BYTE element[16] = {};
  UINT bytes = 0;
  // A mask over the element read as a DWORD, so it can describe elements of at most four bytes.
  // Colour fills leave it 0 and overwrite whole pixels.
  DWORD keep = 0;
};

// The clear of depth and (or) stencil. The bits it keeps (stencil under a
// depth-only clear, and the reverse) are those that differ between the
// element encoded over zeros and over ones. False when the format has no
// such encoding.
bool DepthStencilFill(plD3D9Surface& s, DWORD flags, float z, DWORD stencil, ClearFill& fill) {
  const D3DFORMAT format = s.Desc().Format;
  const UINT bytes = plD3D9Format::BytesPerElement(format);
  // The mask and the two scratch elements are four bytes wide, so other element sizes are turned
  // away before anything is copied.
  if (bytes != 2 && bytes != 4) return false;
  BYTE overZeros[4] = {0, 0, 0, 0};
  BYTE overOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const bool depth = flags & D3DCLEAR_ZBUFFER;
  const bool stencils = flags & D3DCLEAR_STENCIL;
  // Encoding over both backgrounds reveals which bits the encoder leaves alone, without knowing
  // the format's layout here. With 24 depth bits above 8 stencil bits, a depth-only clear to 1.0
  // gives FFFFFF00 over zeros and FFFFFFFF over ones.
  if (!plD3D9Format::EncodeDepthStencil(format, z, depth, stencil, stencils, overZeros) ||
      !plD3D9Format::EncodeDepthStencil(format, z, depth, stencil, stencils, overOnes))
    return false;
  DWORD zeros = 0, ones = 0;
  std::memcpy(&zeros, overZeros, bytes);
  std::memcpy(&ones, overOnes, bytes);
  fill.surface = &s;
  // The version made over zeros has zeros in the kept bits, so the new value and the preserved
  // bits do not overlap. The storage pointer stays null: the caller must fetch it before filling.
  std::memcpy(fill.element, overZeros, bytes);
  fill.bytes = bytes;
  // Continuing the example, FFFFFF00 xor FFFFFFFF is 000000FF: the stencil byte is kept. When the
  // clear covers all the bits, both versions agree and the result is 0.
  fill.keep = zeros ^ ones;
  return true;
}

// The rows [top, bottom) of a clear's regions on one surface.
void FillRows(const ClearFill& f, const std::vector<RECT>& regions, LONG top, LONG bottom) {
  // Each call handles one band of rows, so the rasteriser can divide a clear between threads by
  // giving them separate bands. A region reaching outside the band is filled there by another
  // call.
  for (const RECT& r : regions) {
    // Without bits to keep, the element is copied as it stands at any size. The masked route needs
    // it as a DWORD, which DepthStencilFill guarantees by allowing two or four bytes.
    if (f.keep == 0) {
      f.surface->FillRows(f.bits, r, top, bottom, f.element, f.bytes);
    } else {
      DWORD value = 0;
      std::memcpy(&value, f.element, f.bytes);
      f.surface->FillMaskedRows(f.bits, r, top, bottom, value, f.keep, f.bytes);
    }
  }
}

// A new resource whose storage could not be had: the platform's answer.
HRESULT OutOfMemory(D3DPOOL pool) { return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY; }

// Largest storage of one resource (a texture with its levels, a cube with
// its faces): the device counts its memory in 32 bits.
constexpr ULONGLONG kMaxResourceBytes = 2 * plD3D9Format::kMaxSurfaceBytes;

}  // namespace

// Creation ------------------------------------------------------------------

HRESULT plD3D9Device::Fail(const char* reason) {
  // Writes one line to the debugger output and answers the fixed code, so a rejected call can log
  // and return in one statement. Failures with another code, such as D3DERR_NOTAVAILABLE or an
  // out-of-memory answer, are returned directly and log nothing here.
  const std::string line = std::string("Direct3D9: (ERROR) :") + reason + "\n";
  OutputDebugStringA(line.c_str());
  return D3DERR_INVALIDCALL;
}

// Checks come first and the object last, so a refused request builds no device. After the first
// test the result is set to null, and it stays null on each failure that follows. The caller's
// parameters are completed in place by CheckPresentParameters, so they may have changed even when
// a later step fails.
HRESULT plD3D9Device::Create(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                             D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  if (!device || !parameters) return Fail("CreateDevice without parameters or result pointer");
  *device = nullptr;
  const plD3D9::AdapterConfig* a = plDirect3D9::Adapter(adapter);
  if (!a) return Fail("CreateDevice on an adapter that does not exist");
  const plD3D9::DeviceTypeConfig* t = plDirect3D9::DeviceType(adapter, type);
  // A device type the adapter lacks gets its own code and no log line, unlike an adapter that does
  // not exist, which is an invalid call.
  if (!t) return D3DERR_NOTAVAILABLE;

  const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                            D3DCREATE_MIXED_VERTEXPROCESSING);
  // The masked flags must equal one of the three values. No flag gives 0 and two flags give a sum,
  // so neither matches.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return Fail("CreateDevice needs exactly one vertex-processing flag");
  // Mixed processing counts as hardware here, because it can switch to hardware later.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(t->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
    return Fail("CreateDevice with hardware vertex processing on a device without hardware transform and lighting");
  // A pure device needs both hardware processing and the capability; mixed processing is refused
  // even where the capability is present.
  if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
      (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING || !(t->caps.DevCaps & D3DDEVCAPS_PUREDEVICE)))
    return Fail("CreateDevice asks for a pure device the device cannot be");
  if (!focusWindow && !parameters->hDeviceWindow) return Fail("CreateDevice without a window");

  D3DFORMAT displayFormat = D3DFMT_UNKNOWN;
  const HRESULT checked = CheckPresentParameters(direct3D, adapter, *t, parameters, &displayFormat);
  if (FAILED(checked)) return checked;
  // The device does not exist yet, so nothing else uses its memory and the whole figure is
  // available. At 1024 x 768 with one four-byte back buffer and a four-byte depth buffer, that is
  // 2 x 3,145,728 = 6,291,456 bytes without padding.
  if (SwapChainBytes(*parameters) > a->textureMemory) return D3DERR_OUTOFVIDEOMEMORY;
  const HRESULT injected = plD3D9::Machine().createDeviceFailure;
  // Only failure codes stop the creation; a success code other than S_OK has no effect. Coming
  // after the checks, it does not hide the error of an invalid request.
  if (FAILED(injected)) return injected;

  plD3D9Device* d = new plD3D9Device(direct3D, adapter, *t, focusWindow, behaviorFlags, a->textureMemory);
  const HRESULT built = d->BuildSwapChain(*parameters, displayFormat);
  if (FAILED(built)) {
    // Dropping the reference runs the destructor, which also takes the half-built device out of
    // the live list and gives back its reference to the Direct3D object. Deleting pieces by hand
    // would miss those steps.
    d->Release();
    return built;
  }
  *device = d;
  return D3D_OK;
}

plD3D9Device::plD3D9Device(IDirect3D9* direct3D, UINT adapter, const plD3D9::DeviceTypeConfig& type, HWND focusWindow,
                           DWORD behaviorFlags, UINT textureMemory)
    : m_direct3D(direct3D),
      m_adapter(adapter),
      m_type(type),
      m_focusWindow(focusWindow),
      m_behaviorFlags(behaviorFlags),
      m_textureMemory(textureMemory) {
  // m_type is the device's own copy, so the ordinals can be filled in without touching the
  // machine's configuration, and later changes to the configured capabilities do not reach this
  // device.
  m_type.caps.AdapterOrdinal = adapter;
  m_type.caps.MasterAdapterOrdinal = adapter;
  // Held until the destructor ends, because later calls still ask this object about formats.
  m_direct3D->AddRef();
  // A mixed device starts with hardware processing; SetSoftwareVertexProcessing can change that.
  m_softwareVertexProcessing = (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
  LiveDevices().push_back(this);
}

plD3D9Device::~plD3D9Device() {
  plD3D9::FlushScreenshot();
  // The bindings go before the swap chain: the target and depth slots hold plain pointers to
  // surfaces that m_backBuffers and m_autoDepth own, and would otherwise be unbound after those
  // surfaces were destroyed.
  UnbindAll();
  ReleaseSwapChain();
  std::vector<plD3D9Device*>& live = LiveDevices();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  m_direct3D->Release();
}

// Validates the request and fills in what was left open, so the later size sums and the buffers
// see final values. Create passes the caller's record, while Reset passes a copy. The display
// format is set along the way, and the depth checks at the end need it.
HRESULT plD3D9Device::CheckPresentParameters(IDirect3D9* direct3D, UINT adapter, const plD3D9::DeviceTypeConfig& type,
                                             D3DPRESENT_PARAMETERS* pp, D3DFORMAT* displayFormat) {
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  if (pp->BackBufferCount > 3) return Fail("more than three back buffers");
  // The range test relies on the effects being numbered from D3DSWAPEFFECT_DISCARD (1) to
  // D3DSWAPEFFECT_COPY (3), so a zeroed record is refused.
  if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY) return Fail("unknown swap effect");
  if (pp->SwapEffect == D3DSWAPEFFECT_COPY && pp->BackBufferCount != 1)
    return Fail("the copy swap effect takes one back buffer");
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return Fail("multisampling is not available");

  const UINT interval = pp->PresentationInterval;
  // The default and one-refresh intervals are accepted whatever the capabilities say; other values
  // must share a bit with the intervals the device reports. A window narrows the choice further
  // below.
  if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
      !(interval & type.caps.PresentationIntervals))
    return Fail("presentation interval the device does not offer");

  if (pp->Windowed) {
    if (pp->FullScreen_RefreshRateInHz != 0) return Fail("refresh rate given for a windowed device");
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE)
      return Fail("presentation interval not available in a window");
    const D3DDISPLAYMODE desktop = plDirect3D9::CurrentMode(adapter);
    // Open fields are filled before the device-type check, which needs a real format. The sizes
    // then count in SwapChainBytes and become the size of the surfaces, so a zero must not
    // survive.
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = desktop.Format;
    if (pp->BackBufferWidth == 0) pp->BackBufferWidth = plD3D9::Machine().windowedDefaultWidth;
    if (pp->BackBufferHeight == 0) pp->BackBufferHeight = plD3D9::Machine().windowedDefaultHeight;
    if (FAILED(direct3D->CheckDeviceType(adapter, type.type, desktop.Format, pp->BackBufferFormat, TRUE)))
      return Fail("back-buffer format or device not usable in a window on this desktop");
    *displayFormat = desktop.Format;
  } else {
    *displayFormat = DisplayFormatOf(pp->BackBufferFormat);
    const plD3D9::AdapterConfig* a = plDirect3D9::Adapter(adapter);
    // Full screen needs a listed mode, and a size of zero is not replaced here as it is for a
    // window. A refresh rate of 0 accepts any rate: 1024 x 768 with 0 matches a 60 Hz mode, while
    // 70 needs a mode of exactly 70 Hz.
    const bool modeFound = std::any_of(a->modes.begin(), a->modes.end(), [pp, displayFormat](const D3DDISPLAYMODE& m) {
      return m.Width == pp->BackBufferWidth && m.Height == pp->BackBufferHeight && m.Format == *displayFormat &&
             (pp->FullScreen_RefreshRateInHz == 0 || m.RefreshRate == pp->FullScreen_RefreshRateInHz);
    });
    if (!modeFound) return Fail("no display mode of that size, format and refresh rate");
    if (FAILED(direct3D->CheckDeviceType(adapter, type.type, *displayFormat, pp->BackBufferFormat, FALSE)))
      return Fail("back-buffer format not usable in full screen");
  }

  if (pp->EnableAutoDepthStencil) {
    // The tests run from the format to the combination: it must be a depth format, then one the
    // device can create under this display format, then one that may be used with this back
    // buffer. A depth format can pass alone and still fail with a particular back buffer.
    if (!plD3D9Format::IsDepth(pp->AutoDepthStencilFormat) ||
        FAILED(direct3D->CheckDeviceFormat(adapter, type.type, *displayFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                           pp->AutoDepthStencilFormat)) ||
        FAILED(direct3D->CheckDepthStencilMatch(adapter, type.type, *displayFormat, pp->BackBufferFormat,
                                                pp->AutoDepthStencilFormat)))
      return Fail("automatic depth-stencil format not usable");
  }
  return D3D_OK;
}

ULONGLONG plD3D9Device::SwapChainBytes(const D3DPRESENT_PARAMETERS& pp) {
  // The sum is kept in 64 bits and compared with the memory size by the callers. Two 1600 x 1200
  // four-byte back buffers and a two-byte depth buffer make 15,360,000 + 3,840,000 = 19,200,000
  // bytes without padding.
  ULONGLONG bytes =
      plD3D9Format::StorageBytes(pp.BackBufferFormat, pp.BackBufferWidth, pp.BackBufferHeight) * pp.BackBufferCount;
  if (pp.EnableAutoDepthStencil)
    bytes += plD3D9Format::StorageBytes(pp.AutoDepthStencilFormat, pp.BackBufferWidth, pp.BackBufferHeight);
  return bytes;
}

// Shared by Create and Reset. The failing returns all come before UnbindAll, so a failure leaves
// the old buffers and bindings as they were. From there on the steps cannot report an error, and
// the device ends with a new swap chain and default state.
HRESULT plD3D9Device::BuildSwapChain(const D3DPRESENT_PARAMETERS& pp, D3DFORMAT displayFormat) {
  // The new surfaces first: when their storage cannot be had, the device
  // keeps what it has.
  D3DSURFACE_DESC desc{};
  desc.Type = D3DRTYPE_SURFACE;
  desc.Pool = D3DPOOL_DEFAULT;
  desc.Width = pp.BackBufferWidth;
  desc.Height = pp.BackBufferHeight;
  desc.Format = pp.BackBufferFormat;
  desc.Usage = D3DUSAGE_RENDERTARGET;
  const bool lockable = pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  std::vector<std::unique_ptr<plD3D9Surface>> backBuffers;
  for (UINT i = 0; i < pp.BackBufferCount; ++i) {
    backBuffers.push_back(std::make_unique<plD3D9Surface>(this, desc, lockable));
    // The buffers already made belong to the local vector, so this return frees them.
    if (!backBuffers.back()->HasStorage()) return D3DERR_OUTOFVIDEOMEMORY;
  }
  std::unique_ptr<plD3D9Surface> autoDepth;
  if (pp.EnableAutoDepthStencil) {
    // The same description serves the depth buffer: the size and pool stay and just the format and
    // usage change, which is why the back buffers must be made first.
    desc.Format = pp.AutoDepthStencilFormat;
    desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    autoDepth = std::make_unique<plD3D9Surface>(this, desc, plD3D9Format::IsLockableDepth(desc.Format));
    if (!autoDepth->HasStorage()) return D3DERR_OUTOFVIDEOMEMORY;
    const RECT all = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    ClearFill fill;
    // A new depth buffer starts at depth 1 and stencil 0. It is filled directly, as Clear works on
    // the bound surface and this one is not bound yet. A format without an encoding is left as it
    // was allocated.
    if (DepthStencilFill(*autoDepth, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.f, 0, fill)) {
      fill.bits = autoDepth->Bits();
      FillRows(fill, {all}, all.top, all.bottom);
    }
  }

  // The slots are emptied before the old surfaces go, as they point into them. Reset has already
  // done this; repeating it on empty slots does nothing.
  UnbindAll();
  ReleaseSwapChain();
  m_parameters = pp;
  m_displayFormat = displayFormat;
  m_backBuffers = std::move(backBuffers);
  m_autoDepth = std::move(autoDepth);
  for (const auto& backBuffer : m_backBuffers) {
    backBuffer->SetOwnedByDevice();
    // Counted here and not when the surface was made, so that a build that fails halfway adds
    // nothing to the memory in use.
    Account(backBuffer.get());
  }
  if (m_autoDepth) {
    m_autoDepth->SetOwnedByDevice();
    Account(m_autoDepth.get());
  }
  ++m_swapChainBuilds;

  // In Direct3D 9 the default of D3DRS_ZENABLE depends on whether there is an automatic depth
  // buffer, so the flag is passed along.
  m_states.SetDefaults(pp.EnableAutoDepthStencil);
  m_transforms.clear();
  m_material = {};
  m_lights.clear();
  // Must be emptied together with m_lights: Rasterize looks up each enabled index with at(), which
  // throws when the light is gone.
  m_enabledLights.clear();
  m_fvf = 0;
  ResetShaderConstants();
  m_inScene = false;
  m_dialogBoxMode = false;
  // The other render targets stay empty after UnbindAll. Target 0 has to be set before
  // ResetViewportToTarget, which reads its size.
  SetSurfaceBinding(m_renderTargets[0], m_backBuffers[0].get());
  SetSurfaceBinding(m_depthStencil, m_autoDepth.get());
  ResetViewportToTarget();
  return D3D_OK;
}

// Destroys surfaces that binding slots may point to, so UnbindAll must come first, as it does in
// both callers.
void plD3D9Device::ReleaseSwapChain() {
  m_backBuffers.clear();
  m_autoDepth.reset();
}

// Empties the slots of targets, depth, textures, streams, indices, declaration and shaders. Each
// slot is cleared before its object is told, so no slot points at an object whose life ends with
// that Unbind. Afterwards target 0 is null, a state other methods do not expect: callers must bind
// a target again or be destroying the device.
void plD3D9Device::UnbindAll() {
  for (plD3D9Surface*& target : m_renderTargets) SetSurfaceBinding(target, nullptr);
  SetSurfaceBinding(m_depthStencil, nullptr);
  for (IDirect3DBaseTexture9*& texture : m_textures) {
    if (plD3D9Child* child = TextureChild(texture)) {
      texture = nullptr;
      child->Unbind();
    }
  }
  for (Stream& stream : m_streams) {
    if (plD3D9VertexBuffer* buffer = stream.buffer) {
      // Resets the offset and stride along with the buffer, so a later binding starts from
      // nothing.
      stream = Stream{};
      buffer->Unbind();
    }
  }
  if (plD3D9IndexBuffer* indices = m_indices) {
    m_indices = nullptr;
    indices->Unbind();
  }
  if (plD3D9VertexDeclaration* declaration = m_declaration) {
    m_declaration = nullptr;
    declaration->Unbind();
  }
  UnbindShaders();
}

// The new surface is bound before the old one is let go, and the slot already holds the new
// pointer when Unbind runs. Setting the same surface again returns early and leaves the counts
// alone. Either side may be null.
void plD3D9Device::SetSurfaceBinding(plD3D9Surface*& slot, plD3D9Surface* surface) {
  if (slot == surface) return;
  if (surface) surface->Bind();
  plD3D9Surface* old = slot;
  slot = surface;
  if (old) old->Unbind();
}

// Target 0 must be bound, as its description is read without a test. The viewport covers the whole
// surface with the full depth range, and the scissor rectangle is set to match, replacing what the
// program had set.
void plD3D9Device::ResetViewportToTarget() {
  const D3DSURFACE_DESC& d = m_renderTargets[0]->Desc();
  m_viewport = {0, 0, d.Width, d.Height, 0.f, 1.f};
  m_scissor = {0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

// Lifetime and machine events ------------------------------------------------

HRESULT plD3D9Device::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // The two interfaces share one pointer, and each successful query adds a reference that the
  // caller must release. An unknown interface sets the result to null.
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
    *object = static_cast<IDirect3DDevice9*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG plD3D9Device::AddRef() { return ++m_refs; }

ULONG plD3D9Device::Release() {
  // A count of zero stays zero instead of wrapping. This also covers a Release made while the
  // destructor is running, which would otherwise delete the device a second time.
  if (m_refs == 0) return 0;
  // The count is kept in a local, since the member cannot be read once the object has been
  // deleted.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

void plD3D9Device::RegisterChild(plD3D9Child* child) { m_children.insert(child); }

void plD3D9Device::UnregisterChild(plD3D9Child* child) {
  // Subtracts the figure stored on the child by Account, not a newly computed size, so exactly
  // what was added comes off the total.
  m_usedTextureMemory -= child->AccountedBytes();
  m_children.erase(child);
}

// Only default-pool resources use the device's memory; for others nothing is added. It must run
// once for each resource, after its storage exists: a second call would add the bytes again, while
// UnregisterChild takes them off once.
void plD3D9Device::Account(plD3D9Child* child) {
  if (child->Pool() != D3DPOOL_DEFAULT) return;
  child->SetAccountedBytes(child->DeviceBytes());
  m_usedTextureMemory += child->AccountedBytes();
}

// A null child is not owned, so callers that accept null must test for it separately.
bool plD3D9Device::Owns(const plD3D9Child* child) const { return child && child->Device() == this; }

// Counts default-pool resources the program still has references to, including back buffers it got
// from GetBackBuffer. One that is merely bound, with no public reference, does not count, because
// Reset drops the bindings itself.
UINT plD3D9Device::HeldDefaultPoolResources() const {
  return static_cast<UINT>(std::count_if(m_children.begin(), m_children.end(), [](const plD3D9Child* c) {
    return c->Pool() == D3DPOOL_DEFAULT && c->PublicCount() > 0;
  }));
}

// Applies whatever the state was, so a device waiting for its reset becomes lost again and must be
// regained first.
void plD3D9Device::LoseAll() {
  for (plD3D9Device* d : LiveDevices()) d->m_state = State::kLost;
}

// Moves lost devices one step on, to waiting for a reset. Operational devices are not touched, so
// a call without an earlier loss changes nothing.
void plD3D9Device::RegainAll() {
  for (plD3D9Device* d : LiveDevices())
    if (d->m_state == State::kLost) d->m_state = State::kNotReset;
}

// A full-screen device sets its own mode and is left alone. A lost windowed device keeps that
// state, as regaining it leads to the same need for a reset.
void plD3D9Device::DesktopModeChanged(UINT adapter) {
  for (plD3D9Device* d : LiveDevices())
    if (d->m_adapter == adapter && d->m_parameters.Windowed && d->m_state == State::kOperational)
      d->m_state = State::kNotReset;
}

// Answers with the first device in order of creation that holds the adapter in full screen. A lost
// device no longer holds it, but one waiting for its reset still does. When false, mode is left as
// it was.
bool plD3D9Device::FullScreenMode(UINT adapter, D3DDISPLAYMODE* mode) {
  for (const plD3D9Device* d : LiveDevices()) {
    if (d->m_adapter != adapter || d->m_parameters.Windowed || d->m_state == State::kLost) continue;
    *mode = d->OwnDisplayMode();
    return true;
  }
  return false;
}

D3DDISPLAYMODE plD3D9Device::OwnDisplayMode() const {
  D3DDISPLAYMODE mode = {m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
                         m_parameters.FullScreen_RefreshRateInHz, m_displayFormat};
  // Without a wanted rate the device runs at the first matching mode's rate.
  const plD3D9::AdapterConfig* a = plDirect3D9::Adapter(m_adapter);
  // If the list has 60 Hz before 75 and 85 for this size and format, the answer is 60. When no
  // mode matches, the rate stays 0.
  if (mode.RefreshRate == 0 && a)
    for (const D3DDISPLAYMODE& m : a->modes)
      if (m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format) {
        mode.RefreshRate = m.RefreshRate;
        break;
      }
  return mode;
}

// The codes follow the path back from a loss: lost until RegainAll, then not reset until Reset
// succeeds.
HRESULT plD3D9Device::TestCooperativeLevel() {
  switch (m_state) {
    case State::kLost:
      return D3DERR_DEVICELOST;
    case State::kNotReset:
      return D3DERR_DEVICENOTRESET;
    default:
      return D3D_OK;
  }
}

HRESULT plD3D9Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return Fail("Reset without parameters");
  // Refused before the parameters or bindings are looked at, so a lost device stays as it is until
  // it is regained.
  if (m_state == State::kLost) return D3DERR_DEVICELOST;
  // Default-pool resources must be released by the program before a reset. Failing here also takes
  // an operational device out of use: its draws do nothing until a later Reset succeeds.
  if (HeldDefaultPoolResources() > 0) {
    m_state = State::kNotReset;
    return Fail("Reset while default-pool resources (or references to the swap chain) are still held");
  }
  // The work is done on a copy, so the caller's record keeps its values on failure and gets the
  // completed ones on success.
  D3DPRESENT_PARAMETERS pp = *parameters;
  D3DFORMAT displayFormat = D3DFMT_UNKNOWN;
  const HRESULT checked = CheckPresentParameters(m_direct3D, m_adapter, m_type, &pp, &displayFormat);
  if (FAILED(checked)) {
    m_state = State::kNotReset;
    return checked;
  }
  // Done before the memory is measured, because unbinding can free resources that just the device
  // was still using and so lower the figure.
  UnbindAll();
  const ULONGLONG used = UsedTextureMemory(), swapChain = SwapChainBytes(m_parameters);
  // The old swap chain will be gone, so its bytes are taken out before the new one is added. With
  // 20 MB in use of which 6 MB are the old chain, 14 MB remain; a new chain of 15 MB then needs 29
  // MB. The comparison keeps the subtraction from wrapping.
  const ULONGLONG others = used > swapChain ? used - swapChain : 0;
  const HRESULT built =
      others + SwapChainBytes(pp) > m_textureMemory ? D3DERR_OUTOFVIDEOMEMORY : BuildSwapChain(pp, displayFormat);
  if (FAILED(built)) {
    m_state = State::kNotReset;
    // The old buffers still exist but UnbindAll emptied their slots. They are bound again because
    // Clear, SetViewport and others use target 0 without testing it. Textures, streams and the
    // remaining bindings stay empty.
    SetSurfaceBinding(m_renderTargets[0], m_backBuffers[0].get());
    SetSurfaceBinding(m_depthStencil, m_autoDepth.get());
    return built;
  }
  *parameters = pp;
  m_state = State::kOperational;
  // Calls recorded for the frame that the reset interrupted are dropped, so the next Present does
  // not report them.
  m_frameCalls.clear();
  return D3D_OK;
}

// Queries ------------------------------------------------------------------

UINT plD3D9Device::GetAvailableTextureMem() {
  const UINT used = UsedTextureMemory();
  // Answers 0 when the use has reached or passed the limit, where the unsigned subtraction would
  // wrap.
  return used < m_textureMemory ? m_textureMemory - used : 0;
}

// Sets nothing aside: it tells whether the bytes would fit, and Account adds them once the
// resource exists. The limit for one resource applies to each pool, the memory figure just to the
// default pool.
HRESULT plD3D9Device::Reserve(ULONGLONG bytes, D3DPOOL pool) const {
  if (bytes > kMaxResourceBytes) return OutOfMemory(pool);
  if (pool != D3DPOOL_DEFAULT) return D3D_OK;
  const UINT used = UsedTextureMemory();
  // The first test makes the subtraction in the second valid. With 100 units of memory and 90
  // used, a request for 20 exceeds the 10 left and fails. Comparing with the remainder also avoids
  // adding to a large request.
  if (used > m_textureMemory || bytes > m_textureMemory - used) return D3DERR_OUTOFVIDEOMEMORY;
  return D3D_OK;
}

HRESULT plD3D9Device::GetDirect3D(IDirect3D9** direct3D) {
  if (!direct3D) return Fail("GetDirect3D without a result pointer");
  *direct3D = m_direct3D;
  m_direct3D->AddRef();
  return D3D_OK;
}

HRESULT plD3D9Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return Fail("GetDeviceCaps without a result record");
  *caps = m_type.caps;
  return D3D_OK;
}

// The device has one swap chain, number 0. A windowed device reports the adapter's current mode, a
// full-screen one the mode from its own parameters.
HRESULT plD3D9Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (swapChain != 0 || !mode) return Fail("GetDisplayMode of a swap chain the device does not have");
  *mode = m_parameters.Windowed ? plDirect3D9::CurrentMode(m_adapter) : OwnDisplayMode();
  return D3D_OK;
}

HRESULT plD3D9Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return Fail("GetCreationParameters without a result record");
  *parameters = {m_adapter, m_type.type, m_focusWindow, m_behaviorFlags};
  return D3D_OK;
}

// Cursor and presentation ----------------------------------------------------

HRESULT plD3D9Device::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image) {
  if (!image || !Owns(plD3D9Surface::From(image))) return Fail("SetCursorProperties without a surface of this device");
  const D3DSURFACE_DESC& d = plD3D9Surface::From(image)->Desc();
  if (d.Format != D3DFMT_A8R8G8B8) return Fail("cursor image not in A8R8G8B8");
  // The hot spot must be a pixel of the image, so in a 32 x 32 image each coordinate ends at 31.
  // Only the hot spot is stored; the image's pixels are not read here.
  if (hotSpotX >= d.Width || hotSpotY >= d.Height) return Fail("cursor hot spot outside the image");
  m_cursorHotSpotX = static_cast<int>(hotSpotX);
  m_cursorHotSpotY = static_cast<int>(hotSpotY);
  return D3D_OK;
}

void plD3D9Device::SetCursorPosition(int x, int y, DWORD) {
  m_cursorX = x;
  m_cursorY = y;
}

// Returns the visibility before the call, as the platform does, so a caller can restore it.
BOOL plD3D9Device::ShowCursor(BOOL show) {
  const BOOL was = m_cursorShown ? TRUE : FALSE;
  m_cursorShown = show != FALSE;
  return was;
}

HRESULT plD3D9Device::SetDialogBoxMode(BOOL enable) {
  if (!(m_parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
    return Fail("SetDialogBoxMode needs a lockable back buffer");
  m_dialogBoxMode = enable != FALSE;
  return D3D_OK;
}

HRESULT plD3D9Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void*) {
  // A device waiting for its reset also answers D3DERR_DEVICELOST here; TestCooperativeLevel tells
  // the two states apart.
  if (m_state != State::kOperational) return D3DERR_DEVICELOST;
  if (m_inScene) return Fail("Present inside BeginScene/EndScene");
  // Starts from an empty record, so a rectangle from an earlier call cannot remain when this one
  // passes null. The rectangles and the window are recorded as given.
  m_lastPresent = plD3D9PresentCall{};
  if (sourceRect) {
    m_lastPresent.hasSource = true;
    m_lastPresent.source = *sourceRect;
  }
  if (destRect) {
    m_lastPresent.hasDest = true;
    m_lastPresent.dest = *destRect;
  }
  m_lastPresent.window = destWindowOverride;
  // Buffer 0 is the one captured and shown. Present does not rotate the buffers, so the program
  // keeps drawing into the same surface and finds its contents there in the next frame.
  if (plD3D9::PresentedFramesWanted()) plD3D9::CaptureFrame(*m_backBuffers[0], m_rasterizer.get());
  ShowOnDisplay(destWindowOverride ? destWindowOverride : m_focusWindow);
  // The finished frame's calls become the presented ones. The swap hands the older list back to be
  // cleared and filled again, without copying the records.
  m_presentedCalls.swap(m_frameCalls);
  m_frameCalls.clear();
  ++m_presents;
  // The next frame's draws come after the program's own work and, with a
  // display, after the wait for its refresh: the workers need not watch.
  if (m_rasterizer) m_rasterizer->Rest();
  return D3D_OK;
}

void plD3D9Device::ShowOnDisplay(HWND window) const {
  const plD3D9Surface& back = *m_backBuffers[0];
  const D3DFORMAT format = back.Desc().Format;
  // Shows a frame only when a display is wanted, the pixels are 32-bit with eight bits a channel,
  // and there is storage to read. Otherwise Present still succeeds and simply shows nothing.
  if (!plUser32::DisplayWanted() || (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) || !back.HasStorage())
    return;
  plUser32::SetDeviceFullScreen(!m_parameters.Windowed);
  plUser32::PresentToDisplay(window, back.Desc().Width, back.Desc().Height, back.Bits(), back.Pitch());
}

HRESULT plD3D9Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (!surface) return Fail("GetBackBuffer without a result pointer");
  if (swapChain != 0 || backBuffer >= m_backBuffers.size())
    return Fail("GetBackBuffer of a buffer the device does not have");
  // The added reference counts as held by the program, so Reset fails until it is released.
  m_backBuffers[backBuffer]->AddRef();
  *surface = m_backBuffers[backBuffer].get();
  return D3D_OK;
}

// Resources ------------------------------------------------------------------

bool plD3D9Device::Supports(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
  // Asks about this device's adapter, type and display format, so the same format can be answered
  // differently after a reset to another mode.
  return SUCCEEDED(m_direct3D->CheckDeviceFormat(m_adapter, m_type.type, m_displayFormat, usage, type, format));
}

// Checks a size against the capabilities and turns the requested level count into the real one
// through levels. Callers must use the changed count for the memory sum and the texture. A scratch
// texture does not come through here.
HRESULT plD3D9Device::CheckTextureSize(UINT width, UINT height, UINT* levels, DWORD usage, D3DFORMAT format,
                                       bool cube) const {
  const D3DCAPS9& caps = m_type.caps;
  if (width == 0 || height == 0) return Fail("texture of size 0");
  if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
    return Fail("texture larger than the device allows");
  const UINT full = plD3D9FullChainLevels(width, height);
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    // With automatic mipmaps the program sees a single level, so 0 and 1 both end as 1.
    if (*levels > 1) return Fail("automatic mipmaps with more than one level");
    *levels = 1;
  } else if (*levels == 0) {
    // A count of 0 asks for the full chain, nine levels for 256 x 64, but becomes a single level
    // where the device has no mipmaps for this kind of texture.
    const bool mipmaps = caps.TextureCaps & (cube ? D3DPTEXTURECAPS_MIPCUBEMAP : D3DPTEXTURECAPS_MIPMAP);
    *levels = mipmaps ? full : 1;
  } else if (*levels > full) {
    return Fail("more levels than the texture size allows");
  }
  const DWORD pow2 = cube ? D3DPTEXTURECAPS_CUBEMAP_POW2 : D3DPTEXTURECAPS_POW2;
  if ((caps.TextureCaps & pow2) && !(IsPow2(width) && IsPow2(height))) {
    // The conditional capability lets a flat, uncompressed texture with one level have other
    // sizes; cubes get no such exception. The level count is already final here: 640 x 480 with 0
    // on a device with mipmaps has become ten levels and is refused, while a count of 1 passes.
    const bool conditional = !cube && (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    if (!conditional || *levels != 1 || plD3D9Format::IsCompressed(format))
      return Fail("texture size not a power of two");
  }
  return D3D_OK;
}

HRESULT plD3D9Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  if (!texture) return Fail("CreateTexture without a result pointer");
  *texture = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  // Index formats have an element size, so the size test alone would let them through.
  if (!plD3D9Format::BytesPerElement(format) || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32)
    return Fail("CreateTexture with a format that has no pixels");
  // Scratch textures are never read by the device, so its formats and size limits are not
  // consulted. They still need a valid level count, and Reserve still limits their storage.
  if (pool == D3DPOOL_SCRATCH) {
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP))
      return Fail("scratch textures take no usage");
    if (width == 0 || height == 0) return Fail("texture of size 0");
    const UINT full = plD3D9FullChainLevels(width, height);
    if (levels == 0) levels = full;
    if (levels > full) return Fail("more levels than the texture size allows");
  } else {
    if (pool > D3DPOOL_SCRATCH) return Fail("unknown pool");
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
      return Fail("render-target and depth textures live in the default pool");
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Fail("dynamic textures cannot be managed");
    if (!Supports(usage, D3DRTYPE_TEXTURE, format)) return Fail("texture format not supported by the device");
    const HRESULT sized = CheckTextureSize(width, height, &levels, usage, format, false);
    if (FAILED(sized)) return sized;
  }
  // Runs after the level count is settled, as a chain takes more than its first level. The memory
  // is checked before allocation, and HasStorage then catches an allocation that failed all the
  // same.
  const HRESULT reserved = Reserve(plD3D9ChainBytes(format, width, height, levels), pool);
  if (FAILED(reserved)) return reserved;
  std::unique_ptr<plD3D9Texture> t(new plD3D9Texture(this, width, height, levels, usage, format, pool));
  if (!t->HasStorage()) return OutOfMemory(pool);
  Account(t.get());
  // This reference is the caller's. Until release() passes the pointer on, the unique_ptr frees
  // the texture on a failed return.
  t->AddRef();
  *texture = t.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) {
  if (!texture) return Fail("CreateCubeTexture without a result pointer");
  *texture = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (!plD3D9Format::BytesPerElement(format) || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32)
    return Fail("CreateCubeTexture with a format that has no pixels");
  if (pool == D3DPOOL_SCRATCH) {
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP))
      return Fail("scratch textures take no usage");
    if (edgeLength == 0) return Fail("cube texture of size 0");
    const UINT full = plD3D9FullChainLevels(edgeLength, edgeLength);
    if (levels == 0) levels = full;
    if (levels > full) return Fail("more levels than the texture size allows");
  } else {
    if (pool > D3DPOOL_SCRATCH) return Fail("unknown pool");
    if (!(m_type.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) return Fail("the device has no cube textures");
    // Depth cubes are refused in each pool, and render-target cubes outside the default pool.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) || ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
      return Fail("cube usage not possible in this pool");
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Fail("dynamic textures cannot be managed");
    if (!Supports(usage, D3DRTYPE_CUBETEXTURE, format)) return Fail("cube texture format not supported by the device");
    const HRESULT sized = CheckTextureSize(edgeLength, edgeLength, &levels, usage, format, true);
    if (FAILED(sized)) return sized;
  }
  // The storage is six faces, each with its own chain. An edge of 256 with four-byte pixels and
  // nine levels takes 349,524 bytes a face, so 2,097,144 in total.
  const HRESULT reserved = Reserve(6 * plD3D9ChainBytes(format, edgeLength, edgeLength, levels), pool);
  if (FAILED(reserved)) return reserved;
  std::unique_ptr<plD3D9CubeTexture> t(new plD3D9CubeTexture(this, edgeLength, levels, usage, format, pool));
  if (!t->HasStorage()) return OutOfMemory(pool);
  Account(t.get());
  t->AddRef();
  *texture = t.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
  if (!buffer) return Fail("CreateVertexBuffer without a result pointer");
  *buffer = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (length == 0) return Fail("vertex buffer of length 0");
  if (pool == D3DPOOL_SCRATCH || pool > D3DPOOL_SCRATCH) return Fail("vertex buffers cannot live in this pool");
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Fail("dynamic buffers cannot be managed");
  // A format of 0 means the layout comes from elsewhere, so there is no vertex size to compare.
  // With position and diffuse colour a vertex takes 16 bytes, and a buffer of 12 is refused.
  if (fvf && length < FvfVertexSize(fvf)) return Fail("vertex buffer shorter than one vertex of its format");
  const HRESULT reserved = Reserve(length, pool);
  if (FAILED(reserved)) return reserved;
  std::unique_ptr<plD3D9VertexBuffer> b(new plD3D9VertexBuffer(this, length, usage, fvf, pool));
  // A storage length that differs from the request is the sign that the allocation failed.
  if (b->Storage().Length() != length) return OutOfMemory(pool);
  Account(b.get());
  b->AddRef();
  *buffer = b.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
  if (!buffer) return Fail("CreateIndexBuffer without a result pointer");
  *buffer = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return Fail("index format must be INDEX16 or INDEX32");
  // 32-bit indices are useful only when the device accepts vertex numbers above 65,535, so that
  // capability decides.
  if (format == D3DFMT_INDEX32 && m_type.caps.MaxVertexIndex <= 0xFFFF) return Fail("the device has no 32-bit indices");
  if (length < (format == D3DFMT_INDEX32 ? 4u : 2u)) return Fail("index buffer shorter than one index");
  if (pool == D3DPOOL_SCRATCH || pool > D3DPOOL_SCRATCH) return Fail("index buffers cannot live in this pool");
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Fail("dynamic buffers cannot be managed");
  const HRESULT reserved = Reserve(length, pool);
  if (FAILED(reserved)) return reserved;
  std::unique_ptr<plD3D9IndexBuffer> b(new plD3D9IndexBuffer(this, length, usage, format, pool));
  if (b->Storage().Length() != length) return OutOfMemory(pool);
  Account(b.get());
  b->AddRef();
  *buffer = b.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                         DWORD, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  if (!surface) return Fail("CreateRenderTarget without a result pointer");
  *surface = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (width == 0 || height == 0) return Fail("render target of size 0");
  if (multiSample != D3DMULTISAMPLE_NONE) return Fail("multisampling is not available");
  // A supported format is required, and the device's own display format is part of the question.
  // The unnamed parameter, the multisample quality, has no effect as multisampling is refused.
  if (!Supports(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format)) return Fail("render-target format not supported");
  const D3DSURFACE_DESC desc = {
      format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height};
  const HRESULT reserved = Reserve(plD3D9ChainBytes(format, width, height, 1), D3DPOOL_DEFAULT);
  if (FAILED(reserved)) return reserved;
  auto s = std::make_unique<plD3D9Surface>(this, desc, lockable != FALSE);
  if (!s->HasStorage()) return D3DERR_OUTOFVIDEOMEMORY;
  Account(s.get());
  s->AddRef();
  *surface = s.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  if (!surface) return Fail("CreateDepthStencilSurface without a result pointer");
  *surface = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (width == 0 || height == 0) return Fail("depth surface of size 0");
  if (multiSample != D3DMULTISAMPLE_NONE) return Fail("multisampling is not available");
  if (!Supports(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) return Fail("depth format not supported");
  const D3DSURFACE_DESC desc = {
      format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height};
  const HRESULT reserved = Reserve(plD3D9ChainBytes(format, width, height, 1), D3DPOOL_DEFAULT);
  if (FAILED(reserved)) return reserved;
  // Whether the surface can be locked follows from its format, not from an argument. The unnamed
  // quality and discard arguments are ignored.
  auto s = std::make_unique<plD3D9Surface>(this, desc, plD3D9Format::IsLockableDepth(format));
  if (!s->HasStorage()) return D3DERR_OUTOFVIDEOMEMORY;
  Account(s.get());
  s->AddRef();
  *surface = s.release();
  return D3D_OK;
}

HRESULT plD3D9Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  if (!surface) return Fail("CreateOffscreenPlainSurface without a result pointer");
  *surface = nullptr;
  if (sharedHandle) return Fail("shared resources are not available");
  if (width == 0 || height == 0) return Fail("surface of size 0");
  if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return Fail("off-screen surfaces cannot live in this pool");
  // A size of zero bytes marks a format that cannot be stored. The same figure is then used for
  // the memory check, so both rest on one calculation.
  const ULONGLONG bytes = plD3D9Format::StorageBytes(format, width, height);
  if (bytes == 0 || plD3D9Format::IsDepth(format)) return Fail("surface format has no pixels");
  // Scratch surfaces may have formats the device does not support, as it does not use them.
  if (pool != D3DPOOL_SCRATCH && !Supports(0, D3DRTYPE_SURFACE, format))
    return Fail("surface format not supported by the device");
  const D3DSURFACE_DESC desc = {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  const HRESULT reserved = Reserve(bytes, pool);
  if (FAILED(reserved)) return reserved;
  auto s = std::make_unique<plD3D9Surface>(this, desc, true);
  if (!s->HasStorage()) return OutOfMemory(pool);
  Account(s.get());
  s->AddRef();
  *surface = s.release();
  return D3D_OK;
}

// Targets and frames -------------------------------------------------------

HRESULT plD3D9Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  // Bounded by the slot array as well as by the capability, which is raised to at least 1 so that
  // target 0 can be set even when the device reports none.
  if (index >= m_renderTargets.size() || index >= std::max<DWORD>(1, m_type.caps.NumSimultaneousRTs))
    return Fail("SetRenderTarget of an index the device does not have");
  plD3D9Surface* s = surface ? plD3D9Surface::From(surface) : nullptr;
  // Other indices may be emptied with null, but target 0 must exist: the viewport checks and
  // ResetViewportToTarget read its description.
  if (index == 0 && !s) return Fail("render target 0 cannot be null");
  if (s && (!Owns(s) || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)))
    return Fail("SetRenderTarget with a surface that is not a render target of this device");
  SetSurfaceBinding(m_renderTargets[index], s);
  // A new target 0 may have another size, so the old viewport could reach outside it. This happens
  // even when the same surface is set again, so a program must set its own viewport and scissor
  // afterwards.
  if (index == 0) ResetViewportToTarget();
  return D3D_OK;
}

HRESULT plD3D9Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface || index >= m_renderTargets.size()) return Fail("GetRenderTarget of an index the device does not have");
  *surface = m_renderTargets[index];
  // An empty slot is answered without a log line, and the result is already null.
  if (!*surface) return D3DERR_NOTFOUND;
  (*surface)->AddRef();
  return D3D_OK;
}

HRESULT plD3D9Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  plD3D9Surface* s = surface ? plD3D9Surface::From(surface) : nullptr;
  // Null is allowed and leaves the device without a depth buffer, after which Clear refuses the
  // depth and stencil flags.
  if (s && (!Owns(s) || !(s->Desc().Usage & D3DUSAGE_DEPTHSTENCIL)))
    return Fail("SetDepthStencilSurface with a surface that is not a depth buffer of this device");
  SetSurfaceBinding(m_depthStencil, s);
  return D3D_OK;
}

HRESULT plD3D9Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return Fail("GetDepthStencilSurface without a result pointer");
  *surface = m_depthStencil;
  if (!*surface) return D3DERR_NOTFOUND;
  (*surface)->AddRef();
  return D3D_OK;
}

HRESULT plD3D9Device::BeginScene() {
  // Scenes do not nest. The flag ties three calls together: draws need it set, Present refuses
  // while it is set, and a successful Reset clears it.
  if (m_inScene) return Fail("BeginScene inside a scene");
  m_inScene = true;
  return D3D_OK;
}

HRESULT plD3D9Device::EndScene() {
  if (!m_inScene) return Fail("EndScene without BeginScene");
  m_inScene = false;
  return D3D_OK;
}

// Works out the regions first, then one fill for each surface, then runs the fills over the rows.
// The argument checks come before any surface is touched, so a refused call changes no pixels.
HRESULT plD3D9Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (count && !rects) return Fail("Clear with a rectangle count but no rectangles");
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depthStencil)
    return Fail("Clear of depth or stencil without a depth buffer");
  if ((flags & D3DCLEAR_STENCIL) && !plD3D9Format::StencilBits(m_depthStencil->Desc().Format))
    return Fail("Clear of stencil on a depth buffer without stencil");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.f && z <= 1.f)) return Fail("Clear depth outside 0..1");

  RECT area = {static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
               static_cast<LONG>(m_viewport.X + m_viewport.Width), static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
  // The viewport limits the clear, and the scissor rectangle too when its test is on. Having
  // nothing left to clear is a success.
  if (m_states.render[D3DRS_SCISSORTESTENABLE] && !Intersect(area, m_scissor)) return D3D_OK;

  std::vector<RECT> regions;
  if (count == 0) {
    regions.push_back(area);
  } else {
    for (DWORD i = 0; i < count; ++i) {
      RECT r = {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
      // Each rectangle is clipped to the area and dropped when nothing remains. Overlapping ones
      // are written more than once, which is harmless as they get the same value.
      if (Intersect(r, area)) regions.push_back(r);
    }
  }
  if (regions.empty()) return D3D_OK;
  std::vector<ClearFill> fills;
  if (flags & D3DCLEAR_TARGET) {
    for (plD3D9Surface* target : m_renderTargets) {
      if (!target) continue;
      ClearFill fill;
      // A target whose format has no colour encoding is skipped without an error, so the other
      // surfaces are still cleared.
      if (!plD3D9Format::EncodeColor(target->Desc().Format, color, fill.element)) continue;
      fill.surface = target;
      fill.bytes = plD3D9Format::BytesPerElement(target->Desc().Format);
      fills.push_back(fill);
    }
  }
  if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
    ClearFill fill;
    if (DepthStencilFill(*m_depthStencil, flags, z, stencil, fill)) fills.push_back(fill);
  }
  // The draws held back reach each surface first; each counts one write.
  for (ClearFill& f : fills) f.bits = f.surface->Bits();
  // The band spans the highest to the lowest region, and rows between regions simply match none of
  // them.
  LONG top = regions.front().top, bottom = regions.front().bottom;
  size_t elements = 0;
  for (const RECT& r : regions) {
    top = std::min(top, r.top);
    bottom = std::max(bottom, r.bottom);
    // Measures the work for the rasteriser: pixels times surfaces. Two regions of 100 x 50 with
    // colour and depth give 2 x 5,000 x 2 = 20,000.
    elements += static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top) * fills.size();
  }
  // It refers to local variables, so the work must be finished before Clear returns. The fills and
  // regions are only read, so calls with separate row ranges do not write the same pixels.
  const auto rows = [&](LONG from, LONG to) {
    for (const ClearFill& f : fills) FillRows(f, regions, from, to);
  };
  // The rasteriser is created by the first draw that needs it. Before that the whole band is
  // filled on the calling thread.
  if (m_rasterizer)
    m_rasterizer->ShareRows(top, bottom, elements, rows);
  else
    rows(top, bottom);
  return D3D_OK;
}

// States ---------------------------------------------------------------------

HRESULT plD3D9Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix || !IsTransformState(state)) return Fail("SetTransform of an unknown transform");
  m_transforms[state] = *matrix;
  return D3D_OK;
}

HRESULT plD3D9Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix || !IsTransformState(state)) return Fail("GetTransform of an unknown transform");
  // Looks the transform up without adding it, so reading an unset one leaves the map as it was.
  const auto it = m_transforms.find(state);
  *matrix = it != m_transforms.end() ? it->second : Identity();
  return D3D_OK;
}

HRESULT plD3D9Device::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport) return Fail("SetViewport without a viewport");
  const D3DSURFACE_DESC& target = m_renderTargets[0]->Desc();
  // The sums are made in 64 bits: in 32 bits an X of 0xFFFFFFFF and a width of 2 would wrap to 1
  // and pass. Clear relies on this check when it turns the edges into signed numbers.
  if (static_cast<ULONGLONG>(viewport->X) + viewport->Width > target.Width ||
      static_cast<ULONGLONG>(viewport->Y) + viewport->Height > target.Height)
    return Fail("viewport larger than the render target");
  if (!(viewport->MinZ >= 0.f && viewport->MaxZ <= 1.f && viewport->MinZ <= viewport->MaxZ))
    return Fail("viewport depth range outside 0..1");
  m_viewport = *viewport;
  return D3D_OK;
}

HRESULT plD3D9Device::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return Fail("GetViewport without a result record");
  *viewport = m_viewport;
  return D3D_OK;
}

HRESULT plD3D9Device::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return Fail("SetMaterial without a material");
  m_material = *material;
  return D3D_OK;
}

HRESULT plD3D9Device::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return Fail("GetMaterial without a result record");
  *material = m_material;
  return D3D_OK;
}

HRESULT plD3D9Device::SetLight(DWORD index, const D3DLIGHT9* light) {
  // Relies on the types being numbered from D3DLIGHT_POINT (1) to D3DLIGHT_DIRECTIONAL (3), so a
  // zeroed light is refused.
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
    return Fail("SetLight without a light of a known type");
  // A new light starts disabled, while replacing one keeps its enabled flag, so m_enabledLights
  // needs no change here.
  auto it = m_lights.find(index);
  if (it == m_lights.end())
    m_lights[index] = {*light, false};
  else
    it->second.light = *light;
  return D3D_OK;
}

HRESULT plD3D9Device::GetLight(DWORD index, D3DLIGHT9* light) {
  const auto it = m_lights.find(index);
  if (!light || it == m_lights.end()) return Fail("GetLight of a light that was never set");
  *light = it->second.light;
  return D3D_OK;
}

HRESULT plD3D9Device::LightEnable(DWORD index, BOOL enable) {
  auto it = m_lights.find(index);
  if (it == m_lights.end()) {
    // A light enabled before it was set is the default white light along +Z.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.f, 1.f, 1.f, 0.f};
    light.Direction = {0.f, 0.f, 1.f};
    // Disabling an index that was never set also stores this light, so GetLight and GetLightEnable
    // succeed for it afterwards.
    it = m_lights.emplace(index, Light{light, false}).first;
  }
  it->second.enabled = enable != FALSE;
  // The index set mirrors the flags, so Rasterize can visit just the enabled lights. The two must
  // change together.
  if (it->second.enabled)
    m_enabledLights.insert(index);
  else
    m_enabledLights.erase(index);
  return D3D_OK;
}

HRESULT plD3D9Device::GetLightEnable(DWORD index, BOOL* enable) {
  const auto it = m_lights.find(index);
  if (!enable || it == m_lights.end()) return Fail("GetLightEnable of a light that was never set");
  *enable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT plD3D9Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Counted before the check, so refused calls are included; the stage and sampler setters count
  // the same way.
  ++m_stateCalls;
  // The state number is used directly as an index into the table, so this check must come first.
  if (!plD3D9States::IsRenderState(state)) return Fail("SetRenderState of an unknown state");
  m_states.render[state] = value;
  return D3D_OK;
}

HRESULT plD3D9Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || !plD3D9States::IsRenderState(state)) return Fail("GetRenderState of an unknown state");
  *value = m_states.render[state];
  return D3D_OK;
}

HRESULT plD3D9Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  // Stage numbers are not indices into m_textures: SamplerSlot translates them and gives a
  // negative number for one it does not know. An empty slot is a success with a null result.
  const int slot = plD3D9States::SamplerSlot(stage);
  if (!texture || slot < 0) return Fail("GetTexture of an unknown stage");
  *texture = m_textures[slot];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT plD3D9Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  const int slot = plD3D9States::SamplerSlot(stage);
  if (slot < 0) return Fail("SetTexture of an unknown stage");
  plD3D9Child* child = TextureChild(texture);
  // The device reads textures from the default and managed pools; system-memory and scratch
  // textures must be copied into one of those first. A null texture passes and empties the slot.
  if (child && (!Owns(child) || child->Pool() == D3DPOOL_SYSTEMMEM || child->Pool() == D3DPOOL_SCRATCH))
    return Fail("SetTexture with a texture of another device or of a pool the device cannot read");
  if (m_textures[slot] == texture) return D3D_OK;
  // The new texture is bound before the old one is released, and the old child is found before its
  // slot is overwritten.
  if (child) child->Bind();
  plD3D9Child* old = TextureChild(m_textures[slot]);
  m_textures[slot] = texture;
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT plD3D9Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= plD3D9TextureStages || !plD3D9States::IsTextureStageState(type))
    return Fail("GetTextureStageState of an unknown stage or state");
  *value = m_states.stage[stage][type];
  return D3D_OK;
}

HRESULT plD3D9Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  ++m_stateCalls;
  if (stage >= plD3D9TextureStages || !plD3D9States::IsTextureStageState(type))
    return Fail("SetTextureStageState of an unknown stage or state");
  m_states.stage[stage][type] = value;
  return D3D_OK;
}

HRESULT plD3D9Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  const int slot = plD3D9States::SamplerSlot(sampler);
  if (!value || slot < 0 || !plD3D9States::IsSamplerState(type))
    return Fail("GetSamplerState of an unknown sampler or state");
  *value = m_states.sampler[slot][type];
  return D3D_OK;
}

HRESULT plD3D9Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  ++m_stateCalls;
  const int slot = plD3D9States::SamplerSlot(sampler);
  if (slot < 0 || !plD3D9States::IsSamplerState(type)) return Fail("SetSamplerState of an unknown sampler or state");
  m_states.sampler[slot][type] = value;
  return D3D_OK;
}

HRESULT plD3D9Device::SetScissorRect(const RECT* rect) {
  if (!rect) return Fail("SetScissorRect without a rectangle");
  // Stored without comparing it with the target; Clear intersects it with the viewport when the
  // scissor test is on.
  m_scissor = *rect;
  return D3D_OK;
}

HRESULT plD3D9Device::GetScissorRect(RECT* rect) {
  if (!rect) return Fail("GetScissorRect without a result record");
  *rect = m_scissor;
  return D3D_OK;
}

HRESULT plD3D9Device::SetSoftwareVertexProcessing(BOOL software) {
  // Only a mixed device can change over. The others accept the mode they already have, so a
  // program can make the call without regard to how the device was created.
  if (m_behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) {
    m_softwareVertexProcessing = software ? TRUE : FALSE;
    return D3D_OK;
  }
  const bool isSoftware = m_behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if ((software != FALSE) != isSoftware)
    return Fail("SetSoftwareVertexProcessing can switch only a mixed-processing device");
  return D3D_OK;
}

// Geometry and draw calls -------------------------------------------------------

HRESULT plD3D9Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                              IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return Fail("CreateVertexDeclaration without a result pointer");
  *declaration = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  // Reads and checks the elements in one pass, up to their end marker, with the device's stream
  // limit as a bound. A null array fails before the read.
  if (!elements || !plD3D9VertexDeclaration::Read(elements, m_type.caps.MaxStreams, &list))
    return Fail("vertex declaration with an invalid element or without its end");
  auto* d = new plD3D9VertexDeclaration(this, std::move(list));
  d->AddRef();
  *declaration = d;
  return D3D_OK;
}

HRESULT plD3D9Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  plD3D9VertexDeclaration* d = declaration ? plD3D9VertexDeclaration::From(declaration) : nullptr;
  if (d && !Owns(d)) return Fail("SetVertexDeclaration with a declaration of another device");
  // Binding first keeps the declaration alive when the one already set is passed again.
  if (d) d->Bind();
  plD3D9VertexDeclaration* old = m_declaration;
  m_declaration = d;
  // A declaration replaces the fixed vertex format, and SetFVF in turn drops the declaration, so a
  // draw has one source for its layout. Passing null leaves the format as it is.
  if (d) m_fvf = 0;
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT plD3D9Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  // Having no declaration is a success with null here, unlike an empty render target.
  if (!declaration) return Fail("GetVertexDeclaration without a result pointer");
  *declaration = m_declaration;
  if (m_declaration) m_declaration->AddRef();
  return D3D_OK;
}

HRESULT plD3D9Device::SetFVF(DWORD fvf) {
  if (plD3D9VertexDeclaration* old = m_declaration) {
    m_declaration = nullptr;
    old->Unbind();
  }
  m_fvf = fvf;
  return D3D_OK;
}

HRESULT plD3D9Device::GetFVF(DWORD* fvf) {
  if (!fvf) return Fail("GetFVF without a result pointer");
  *fvf = m_fvf;
  return D3D_OK;
}

HRESULT plD3D9Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  // Checked against the slot array as well as the capability, so a larger reported figure cannot
  // lead past the array.
  if (stream >= m_streams.size() || stream >= m_type.caps.MaxStreams)
    return Fail("SetStreamSource of a stream the device does not have");
  plD3D9VertexBuffer* b = buffer ? plD3D9VertexBuffer::From(buffer) : nullptr;
  if (b && !Owns(b)) return Fail("SetStreamSource with a buffer of another device");
  if (stride > m_type.caps.MaxStreamStride) return Fail("stream stride larger than the device allows");
  // There is no shortcut for an unchanged buffer, as its offset or stride may differ. Binding
  // before unbinding keeps it alive in that case. The offset is checked against the length at draw
  // time, in CheckStreams.
  if (b) b->Bind();
  plD3D9VertexBuffer* old = m_streams[stream].buffer;
  m_streams[stream] = {b, offset, stride};
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT plD3D9Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  if (stream >= m_streams.size() || !buffer || !offset || !stride)
    return Fail("GetStreamSource of a stream the device does not have");
  *buffer = m_streams[stream].buffer;
  if (*buffer) (*buffer)->AddRef();
  *offset = m_streams[stream].offset;
  *stride = m_streams[stream].stride;
  return D3D_OK;
}

HRESULT plD3D9Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  plD3D9IndexBuffer* b = buffer ? plD3D9IndexBuffer::From(buffer) : nullptr;
  if (b && !Owns(b)) return Fail("SetIndices with a buffer of another device");
  // The same order as for streams, so setting the current index buffer again does not release it
  // in between.
  if (b) b->Bind();
  plD3D9IndexBuffer* old = m_indices;
  m_indices = b;
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT plD3D9Device::GetIndices(IDirect3DIndexBuffer9** buffer) {
  if (!buffer) return Fail("GetIndices without a result pointer");
  *buffer = m_indices;
  if (m_indices) m_indices->AddRef();
  return D3D_OK;
}

// The checks common to the four draw calls, made before they change or record anything. They run
// even for a draw without primitives or on a lost device, so misuse is reported there too.
HRESULT plD3D9Device::CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount) const {
  if (!m_inScene) return Fail("draw call outside BeginScene/EndScene");
  // An unknown type needs no vertices for one primitive, so a result of 0 identifies it.
  if (!plD3D9VerticesOf(type, 1)) return Fail("draw call with an unknown primitive type");
  if (primitiveCount > m_type.caps.MaxPrimitiveCount) return Fail("draw call with more primitives than allowed");
  if (!m_fvf && !m_declaration) return Fail("draw call without a vertex format or declaration");
  return D3D_OK;
}

HRESULT plD3D9Device::CheckStreams(UINT firstVertex, UINT vertexCount) const {
  std::vector<UINT> streams;
  if (m_declaration) {
    // Stream 0xFF belongs to the element that ends a declaration, not to a real stream. Several
    // elements may name one stream, which is then checked more than once with the same result.
    for (const D3DVERTEXELEMENT9& e : m_declaration->Elements())
      if (e.Stream != 0xFF) streams.push_back(e.Stream);
  } else {
    // A fixed vertex format reads from stream 0 alone.
    streams.push_back(0);
  }
  for (UINT s : streams) {
    const Stream& stream = m_streams[s];
    if (!stream.buffer || stream.stride == 0) return Fail("draw call reads a stream without a vertex buffer");
    // The end of the range in bytes, in 64 bits so that large vertex numbers do not wrap. With
    // offset 64, stride 32, first vertex 10 and four vertices it is 64 + 14 x 32 = 512: a buffer
    // of 512 bytes is enough, one of 511 is not.
    const ULONGLONG end = stream.offset + (static_cast<ULONGLONG>(firstVertex) + vertexCount) * stream.stride;
    if (end > stream.buffer->Storage().Length()) return Fail("draw call reads past the end of a vertex buffer");
  }
  return D3D_OK;
}

D3DMATRIX plD3D9Device::TransformOf(DWORD state) const {
  const auto it = m_transforms.find(state);
  return it != m_transforms.end() ? it->second : Identity();
}

// Gathers what a draw depends on into one record and passes it to the rasteriser. The transforms,
// viewport, material and lights go in by value, while the state table, constants, programs and
// vertex data are passed as pointers. With upData set, the vertices come from the program's memory
// and the bound streams are ignored.
void plD3D9Device::Rasterize(D3DPRIMITIVETYPE type, UINT primitiveCount, const plD3D9RasterVertices& vertices,
                             const void* upData, UINT upStride, size_t upBytes) {
  // Programs are drawn when the device can run them: a pixel program alone,
  // or a vertex program with one.
  if (m_vertexShader && (!m_pixelShader || !m_vertexShader->Program().Runnable())) return;
  // Returns without drawing, yet the draw call still succeeds and has already been recorded.
  if (m_pixelShader && !m_pixelShader->Program().Runnable()) return;
  plD3D9RasterState s;
  s.vertexProgram = m_vertexShader ? &m_vertexShader->Program() : nullptr;
  s.pixelProgram = m_pixelShader ? &m_pixelShader->Program() : nullptr;
  s.vertexConstants = m_vertexConstants.data();
  s.pixelConstants = m_pixelConstants.data();
  s.states = &m_states;
  s.world = TransformOf(D3DTS_WORLD);
  s.view = TransformOf(D3DTS_VIEW);
  s.projection = TransformOf(D3DTS_PROJECTION);
  for (DWORD stage = 0; stage < plD3D9TextureStages; ++stage)
    s.textureTransforms[stage] = TransformOf(D3DTS_TEXTURE0 + stage);
  s.viewport = m_viewport;
  s.scissor = m_scissor;
  s.material = m_material;
  // at() needs each enabled index to have a light, which LightEnable ensures by creating it first.
  for (DWORD index : m_enabledLights) s.lights.push_back(m_lights.at(index).light);
  for (DWORD stage = 0; stage < plD3D9TextureStages; ++stage)
    s.textures[stage] = m_textures[plD3D9States::SamplerSlot(stage)];
  // At least one stage is processed, even when the capabilities report none.
  s.stages = std::max<DWORD>(1, m_type.caps.MaxTextureBlendStages);
  s.target = m_renderTargets[0];
  s.depth = m_depthStencil;
  s.fvf = m_declaration ? 0 : m_fvf;
  s.declaration = m_declaration ? &m_declaration->Elements() : nullptr;
  if (upData) {
    // The program's vertices form stream 0. They have no storage id or revision, so both are
    // passed as 0.
    s.streams[0] = {static_cast<const BYTE*>(upData), upBytes, upStride, 0, 0, true};
  } else {
    for (size_t i = 0; i < m_streams.size(); ++i) {
      const Stream& stream = m_streams[i];
      if (!stream.buffer) continue;
      const plD3D9BufferStorage& storage = stream.buffer->Storage();
      // CheckStreams looks only at the streams a draw reads, so another one may have an offset
      // beyond its buffer. Skipping it keeps the length subtraction below from wrapping.
      if (!storage.Data() || stream.offset >= storage.Length()) continue;
      // The data starts at the offset and the length is what remains after it: offset 64 in a
      // buffer of 512 leaves 448. While a buffer is locked its id is replaced by 0, since the
      // program can still change the bytes through its pointer.
      s.streams[i] = {storage.Data() + stream.offset, storage.Length() - stream.offset, stream.stride,
                      storage.LockCount() ? 0 : storage.Id(), storage.Revision()};
    }
  }
  // Created on first use and kept for later draws, so a device that draws nothing has none. This
  // is why other methods test the pointer.
  if (!m_rasterizer) m_rasterizer = std::make_unique<plD3D9Rasterizer>();
  m_rasterizer->Draw(s, type, primitiveCount, vertices);
}

void plD3D9Device::FinishDraws() {
  // Without a rasteriser nothing has been drawn yet, so there is nothing to wait for.
  if (m_rasterizer) m_rasterizer->Finish();
}

void plD3D9Device::WritingBuffer(const plD3D9BufferStorage& storage, UINT offset, UINT size) {
  // Passes the affected bytes as an address range whose end is exclusive, so the rasteriser can
  // compare it with the data its draws read. A storage without data has no addresses to give.
  if (m_rasterizer && storage.Data()) m_rasterizer->Writing(storage.Data() + offset, storage.Data() + offset + size);
}

// Called after a draw has passed its checks and before Rasterize, so draws that are refused, empty
// or made on a lost device leave no trace. The list grows until Present takes it over.
void plD3D9Device::Record(const plD3D9DrawCall& call) {
  ++m_drawCalls;
  m_primitives += call.primitiveCount;
  m_frameCalls.push_back(call);
}

HRESULT plD3D9Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  HRESULT hr = CheckDraw(type, primitiveCount);
  if (FAILED(hr)) return hr;
  // An empty draw or one on a device out of use succeeds without being recorded, and the stream
  // checks are skipped. Programs can go on drawing after a loss and learn of it from Present.
  if (primitiveCount == 0 || m_state != State::kOperational) return D3D_OK;
  // Depends on the type: ten triangles need 30 vertices as a list but 12 as a strip.
  const UINT vertices = plD3D9VerticesOf(type, primitiveCount);
  hr = CheckStreams(startVertex, vertices);
  if (FAILED(hr)) return hr;
  // The two zeros stand where an indexed draw has its base vertex and lowest index. The format is
  // 0 when a declaration is in use.
  Record({plD3D9DrawCall::kPrimitive, type, 0, 0, vertices, startVertex, primitiveCount, m_fvf});
  plD3D9RasterVertices range;
  range.first = startVertex;
  range.count = vertices;
  Rasterize(type, primitiveCount, range);
  return D3D_OK;
}

HRESULT plD3D9Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                           UINT numVertices, UINT startIndex, UINT primitiveCount) {
  HRESULT hr = CheckDraw(type, primitiveCount);
  if (FAILED(hr)) return hr;
  if (primitiveCount == 0 || m_state != State::kOperational) return D3D_OK;
  if (!m_indices) return Fail("indexed draw call without an index buffer");
  const UINT indexSize = m_indices->Format() == D3DFMT_INDEX32 ? 4 : 2;
  // The index after the last one read, in 64 bits. Two listed triangles from index 6 end at 12, so
  // 16-bit indices need a buffer of at least 24 bytes.
  const ULONGLONG lastIndex = static_cast<ULONGLONG>(startIndex) + plD3D9VerticesOf(type, primitiveCount);
  if (lastIndex * indexSize > m_indices->Storage().Length())
    return Fail("indexed draw call reads past the end of the index buffer");
  // The base may be negative as long as the lowest vertex is not: base -10 with lowest index 10
  // starts at vertex 0, while lowest index 4 gives -6 and is refused. Signed 64-bit arithmetic
  // keeps both cases exact.
  const long long first = static_cast<long long>(baseVertexIndex) + minVertexIndex;
  if (first < 0 || first > 0xFFFFFFFFll) return Fail("indexed draw call with a vertex range before the buffer");
  hr = CheckStreams(static_cast<UINT>(first), numVertices);
  if (FAILED(hr)) return hr;
  Record({plD3D9DrawCall::kIndexedPrimitive, type, baseVertexIndex, minVertexIndex, numVertices, startIndex,
          primitiveCount, m_fvf});
  plD3D9RasterVertices range;
  range.first = static_cast<UINT>(first);
  range.count = numVertices;
  // Points at the first index to read, so the start index is used up here. The base vertex is
  // passed separately, because the indices in the buffer do not include it.
  range.indices = m_indices->Storage().Data() + static_cast<size_t>(startIndex) * indexSize;
  range.indexSize = indexSize;
  range.baseVertex = baseVertexIndex;
  // Tells the rasteriser that the program may still be writing the indices.
  range.indicesLocked = m_indices->Storage().LockCount() != 0;
  Rasterize(type, primitiveCount, range);
  return D3D_OK;
}

HRESULT plD3D9Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                      UINT vertexStride) {
  HRESULT hr = CheckDraw(type, primitiveCount);
  if (FAILED(hr)) return hr;
  if (!vertexData || vertexStride == 0) return Fail("DrawPrimitiveUP without vertices");
  // The call leaves stream 0 empty, as on the platform.
  SetStreamSource(0, nullptr, 0, 0);
  // Stream 0 has been emptied by now, so even a draw without primitives or on a lost device has
  // that effect.
  if (primitiveCount == 0 || m_state != State::kOperational) return D3D_OK;
  const UINT vertices = plD3D9VerticesOf(type, primitiveCount);
  Record({plD3D9DrawCall::kPrimitiveUP, type, 0, 0, vertices, 0, primitiveCount, m_fvf});
  plD3D9RasterVertices range;
  range.count = vertices;
  // One factor is widened before the multiplication, so the byte count is computed as size_t. A
  // strip of two triangles with a stride of 28 has four vertices and 112 bytes.
  Rasterize(type, primitiveCount, range, vertexData, vertexStride, static_cast<size_t>(vertices) * vertexStride);
  return D3D_OK;
}

HRESULT plD3D9Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                             UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                             const void* vertexData, UINT vertexStride) {
  HRESULT hr = CheckDraw(type, primitiveCount);
  if (FAILED(hr)) return hr;
  if (!vertexData || vertexStride == 0 || !indexData) return Fail("DrawIndexedPrimitiveUP without data");
  if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return Fail("unknown index format");
  // The call leaves stream 0 and the indices empty, as on the platform.
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  // Both bindings are gone before this return, so they are lost even when nothing is drawn.
  if (primitiveCount == 0 || m_state != State::kOperational) return D3D_OK;
  Record({plD3D9DrawCall::kIndexedPrimitiveUP, type, 0, minVertexIndex, numVertices, 0, primitiveCount, m_fvf});
  plD3D9RasterVertices range;
  range.first = minVertexIndex;
  range.count = numVertices;
  range.indices = static_cast<const BYTE*>(indexData);
  range.indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  // The data pointer stands for vertex 0, not for the lowest index, so the vertices before the
  // range count as well: lowest index 10, four vertices and a stride of 20 make 14 x 20 = 280
  // bytes.
  Rasterize(type, primitiveCount, range, vertexData, vertexStride,
            (static_cast<size_t>(minVertexIndex) + numVertices) * vertexStride);
  return D3D_OK;
}
