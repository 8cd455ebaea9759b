/*
 * Wraps Direct3D 9 textures and fills them from images, surfaces, streams or lists of pieces, with
 * derived classes for cube maps and render targets. Creating a plain texture drops the old lock
 * and device texture, makes the new one and then records size and format in members, usually by
 * reading level 0 back, since the device may grant something other than was asked. A cube texture
 * keeps its device object in its own pointer, so shared code such as SaveToStream asks
 * GetDeviceTexture. Render targets bracket drawing with BeginRender and EndRender, which keep the
 * replaced device state on a stack, and they hold on to size and formats so that OnResetDevice can
 * rebuild them.
 */
#include "Graph3D/LowLevel/kgTextureDx.h"

#include <algorithm>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Core/krStringArray.h"
#include "D3D9/plD3D9Device.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureUtils.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"

namespace {

void RenderTextureError() { KR_LOG(krLOG_FAILED, "Invalid call for a texture, choose a render texture !"); }

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
// The destructors rely on this after ReleaseDeviceObjects has already run.
template <class T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// GetSurfaceLevel hands out a new reference, so the surface is released whether or not the save
// worked. A null rect saves the whole level.
bool SaveLevel(IDirect3DTexture9* texture, const char* fileName, const RECT* rect, u32 level,
               D3DXIMAGE_FILEFORMAT format) {
  if (!texture) return false;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(texture->GetSurfaceLevel(level, &surface))) return false;
  const HRESULT hr = D3DXSaveSurfaceToFileA(fileName, format, surface, nullptr, rect);
  surface->Release();
  return SUCCEEDED(hr);
}

}  // namespace

// Takes ownership of the raw pointer. The custom deleter sends the object back through KR_DELETE
// instead of plain delete, and null gives an empty shared pointer.
kgTexturePtr kgMakeTexture(kgTextureDx* texture) {
  if (!texture) return nullptr;
  return kgTexturePtr(texture, [](kgTextureDx* p) { KR_DELETE(p); });
}

// The order matters: Unlock needs the locked surface, ReleaseTexture drops the reference, and
// Reset just nulls the pointers. With Reset first, the references would be lost without a Release.
kgTextureDx::~kgTextureDx() {
  Unlock();
  ReleaseTexture();
  kgTextureDx::Reset();
}

// Defaults for textures that are not render targets: creating one silently does nothing, while the
// drawing calls log an error. kgRenderTextureDx supplies the working versions of creation,
// BeginRender and EndRender.
void kgTextureDx::CreateRenderTarget(u32, u32, i32, i32) {}
void kgTextureDx::RenderOnly() { RenderTextureError(); }
void kgTextureDx::BeginRender(const kgViewPort*, bool, bool) { RenderTextureError(); }
void kgTextureDx::EndRender() { RenderTextureError(); }
void kgTextureDx::SetClearColour(u32) { RenderTextureError(); }
void kgTextureDx::SetClearDepth(f32) { RenderTextureError(); }
void kgTextureDx::SetClearStencil(u32) { RenderTextureError(); }

bool kgTextureDx::SaveToBmp(const char* fileName, const RECT* rect, u32 level) {
  return SaveLevel(m_pTexture, fileName, rect, level, D3DXIFF_BMP);
}

bool kgTextureDx::SaveToDds(const char* fileName, const RECT* rect, u32 level) {
  return SaveLevel(m_pTexture, fileName, rect, level, D3DXIFF_DDS);
}

// With no texture held this passes null, which empties the stage, so the previously bound texture
// does not linger there.
void kgTextureDx::Bind(u32 stage) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetTexture(stage, GetDeviceTexture());
}

// Drops the device texture but leaves size, format and name alone. The render texture depends on
// that when it is rebuilt after a device reset.
void kgTextureDx::ReleaseTexture() { ReleaseAndClear(m_pTexture); }

void kgTextureDx::ReleaseDeviceObjects() {
  Unlock();
  ReleaseTexture();
  Reset();
}

// Forgets pointers without releasing them, so Unlock and ReleaseTexture must have run before. The
// name is kept.
void kgTextureDx::Reset() {
  m_pTexture = nullptr;
  m_colorType = kgCT_A8R8G8B8;
  m_width = m_height = 0;
  m_requestedWidth = m_requestedHeight = 0;
  m_pLockedTexture = nullptr;
  m_lockedLevel = 0;
  m_pLockedSurface = nullptr;
}

IDirect3DBaseTexture9* kgTextureDx::GetDeviceTexture() { return m_pTexture; }

// Copies the size and format the device really granted into the members. If there is no texture or
// the query fails, the earlier values stay.
void kgTextureDx::ReadLevel0() {
  D3DSURFACE_DESC desc{};
  if (!m_pTexture || FAILED(m_pTexture->GetLevelDesc(0, &desc))) return;
  m_colorType = kgColorTypeFromD3DFormat(desc.Format);
  m_width = desc.Width;
  m_height = desc.Height;
}

// Returns the colour type in force afterwards. When creation fails that is the previous value, so
// callers test m_pTexture to learn whether a texture exists.
i32 kgTextureDx::CreateEmpty(u32 width, u32 height, i32 colorType, u32 levels, bool systemMemory) {
  Unlock();
  ReleaseTexture();
  m_name = "***Dynamic***";
  m_requestedWidth = width;
  m_requestedHeight = height;
  // The requested size is stored before this clamping. A request for 4096 x 0 under a limit of
  // 2048 makes a 2048 x 1 texture, while the requested members still read 4096 and 0. A limit of
  // zero counts as no limit.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (g_pEngine) {
    if (g_pEngine->GetMaxTextureWidth()) width = std::min(width, g_pEngine->GetMaxTextureWidth());
    if (g_pEngine->GetMaxTextureHeight()) height = std::min(height, g_pEngine->GetMaxTextureHeight());
    if (!g_pEngine->IsColorTypeSupported(colorType)) colorType = g_pEngine->GetFallbackColorType(colorType);
  }
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return m_colorType;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(width, height, levels, 0, kgD3DFormatFromColorType(colorType),
                                   systemMemory ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED, &texture, nullptr)))
    return m_colorType;
  m_pTexture = texture;
  ReadLevel0();
  return m_colorType;
}

void kgTextureDx::CreateFromSurface(const kgSurfacePtr& surface, u32 levels) {
  Unlock();
  ReleaseTexture();
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !surface || !surface->IsValid()) return;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTexture(device, surface->GetWidth(), surface->GetHeight(), levels, 0, surface->GetFormat(),
                               D3DPOOL_MANAGED, &texture)))
    return;
  m_pTexture = texture;
  // Each level is filtered straight from the full surface rather than from the level above, so
  // filtering losses do not add up. A level whose surface cannot be fetched is skipped.
  for (u32 level = 0; level < texture->GetLevelCount(); ++level) {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(texture->GetSurfaceLevel(level, &target))) continue;
    D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, surface->GetSurface(), nullptr, nullptr, D3DX_FILTER_TRIANGLE,
                               0);
    target->Release();
  }
  m_colorType = kgColorTypeFromD3DFormat(surface->GetFormat());
  m_width = m_requestedWidth = surface->GetWidth();
  m_height = m_requestedHeight = surface->GetHeight();
}

// CreateEmpty may clamp the size or substitute the format, so the image is compared with what was
// granted. A 4096 x 1024 image under a width limit of 2048 is resized to 2048 x 1024, so
// proportions are not preserved. Resizing comes before converting, and both work on temporaries
// that leave the caller's image untouched.
void kgTextureDx::CreateFromImage(const kgImageClass& image, u32 levels) {
  const u32 width = static_cast<u32>(image.GetWidth()), height = static_cast<u32>(image.GetHeight());
  CreateEmpty(width, height, image.GetColorType(), levels, false);
  if (!m_pTexture) return;
  if (m_width == width && m_height == height) {
    if (m_colorType == image.GetColorType()) {
      CopyImageToLevel(image, 0);
    } else {
      kgImageClass converted;
      if (converted.Convert(image, m_colorType)) CopyImageToLevel(converted, 0);
    }
  } else {
    kgImageClass resized;
    if (resized.Resize(image, {static_cast<i32>(m_width), static_cast<i32>(m_height)})) {
      if (m_colorType == resized.GetColorType()) {
        CopyImageToLevel(resized, 0);
      } else {
        kgImageClass converted;
        if (converted.Convert(resized, m_colorType)) CopyImageToLevel(converted, 0);
      }
    }
  }
  // The smaller levels are filtered from level 0, so this has to follow the copy above. The count
  // is taken from the texture because levels may be 0, which asks Direct3D for the full chain.
  IDirect3DSurface9* top = nullptr;
  if (SUCCEEDED(m_pTexture->GetSurfaceLevel(0, &top))) {
    for (u32 level = 1; level < m_pTexture->GetLevelCount(); ++level) {
      IDirect3DSurface9* target = nullptr;
      if (FAILED(m_pTexture->GetSurfaceLevel(level, &target))) continue;
      D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, top, nullptr, nullptr, D3DX_DEFAULT, 0);
      target->Release();
    }
    top->Release();
  }
  ReadLevel0();
}

// Copies raw rows without converting, so the image must already have the texture's format.
// CreateFromImage sees to that before calling.
bool kgTextureDx::CopyImageToLevel(const kgImageClass& image, u32 level) {
  if (!m_pTexture) return false;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  if (FAILED(m_pTexture->GetLevelDesc(level, &desc)) || FAILED(m_pTexture->LockRect(level, &locked, nullptr, 0)))
    return false;
  const u32 pixelBytes = kgBitsPerPixel(image.GetColorType()) / 8;
  // Rows are stepped by the pitch because the driver may pad them. An image 100 pixels wide at 32
  // bits copies 400 bytes per row; with a pitch of 512 the other 112 stay untouched. The two
  // minimums keep the copy inside the locked level when the image is larger.
  const u32 rowBytes = std::min<u32>(static_cast<u32>(locked.Pitch), static_cast<u32>(image.GetWidth()) * pixelBytes);
  const u32 rows = std::min<u32>(desc.Height, static_cast<u32>(image.GetHeight()));
  for (u32 y = 0; y < rows; ++y)
    std::memcpy(static_cast<u8*>(locked.pBits) + static_cast<size_t>(y) * static_cast<u32>(locked.Pitch),
                image.GetRow(y), rowBytes);
  m_pTexture->UnlockRect(level);
  return true;
}

// Draws the entries in list order into every mip level, so a later entry covers an earlier one
// where they overlap. Entry rectangles are in units of the width and height passed in, not of the
// texture that was granted.
void kgTextureDx::Compose(u32 width, u32 height, i32 colorType, const std::vector<kgComposeEntry>& entries,
                          u32 levels) {
  CreateEmpty(width, height, colorType, levels, false);
  // CreateEmpty turns a zero size into 1, but the scaling below divides by the original arguments,
  // so zero has to stop here.
  if (!m_pTexture || width == 0 || height == 0) return;
  for (u32 level = 0; level < m_pTexture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_pTexture->GetLevelDesc(level, &desc)) || FAILED(m_pTexture->GetSurfaceLevel(level, &target))) continue;
    for (const kgComposeEntry& entry : entries) {
      kgTextureRect placed = entry.m_rect;
      kgSurfacePtr source;
      DWORD filter = D3DX_FILTER_TRIANGLE;
      // A ready surface takes precedence over file names. After that the alpha name decides:
      // present means colour with alpha, empty means colour alone.
      if (entry.m_surface) {
        source = entry.m_surface;
      } else if (!entry.m_alphaFile.IsEmpty()) {
        filter = D3DX_DEFAULT;
        // When both names are equal the file's own alpha channel serves, and it is loaded as it
        // is. Otherwise the two files are combined at the entry's size, raised to at least 1 x 1.
        if (krString::StrICmp(entry.m_colourFile.GetText(), entry.m_alphaFile.GetText()) == 0)
          source = kgTextureUtils::LoadSurfaceFromFile(entry.m_colourFile.GetText());
        else
          source = kgUtils::CombineColorAndAlpha(entry.m_colourFile, entry.m_alphaFile,
                                                 static_cast<u32>(std::max(entry.m_rect.width, 1)),
                                                 static_cast<u32>(std::max(entry.m_rect.height, 1)));
      } else {
        // Without an alpha file a white surface stands in as alpha, which makes the piece opaque.
        // The piece is placed at the image's own size, so just the position of the entry's
        // rectangle counts here.
        kgSurfacePtr colour = kgTextureUtils::LoadSurfaceFromFile(entry.m_colourFile.GetText());
        kgSurfacePtr white = kgSurface::Constant(0xFFFFFFFFu);
        if (colour) {
          placed.width = static_cast<i32>(colour->GetWidth());
          placed.height = static_cast<i32>(colour->GetHeight());
          source = kgSurface::MixRgbAlpha(colour, white);
        }
      }
      if (!source) continue;
      // Scales the rectangle to this level, in 64 bits so the products cannot wrap. In a composite
      // 512 wide, an entry with x 128 and width 64 covers 32 to 48 on the level 128 wide, and 2 to
      // 3 on the level 8 wide. On the level 4 wide its width becomes 64 * 4 / 512 = 0, and the
      // check below skips it.
      const u64 lw = desc.Width, lh = desc.Height;
      RECT r;
      r.left = static_cast<LONG>(lw * static_cast<u64>(placed.x) / width);
      r.right = r.left + static_cast<LONG>(lw * static_cast<u64>(placed.width) / width);
      r.top = static_cast<LONG>(lh * static_cast<u64>(placed.y) / height);
      r.bottom = r.top + static_cast<LONG>(lh * static_cast<u64>(placed.height) / height);
      if (r.right <= r.left || r.bottom <= r.top) continue;
      D3DXLoadSurfaceFromSurface(target, nullptr, &r, source->GetSurface(), nullptr, nullptr, filter, 0);
    }
    target->Release();
  }
}

// The old texture is gone before the stream is examined, so an unreadable image leaves the object
// without one. The file's size and format are what gets requested, and ReadLevel0 then records
// what D3DX settled on.
void kgTextureDx::LoadFromStream(krStreamBin& stream, u32 levels) {
  Unlock();
  ReleaseTexture();
  D3DXIMAGE_INFO info{};
  if (!kgUtils::GetImageInfoFromStream(stream, &info)) return;
  m_requestedWidth = info.Width;
  m_requestedHeight = info.Height;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, stream.GetData(), stream.GetSize(), info.Width, info.Height,
                                                 levels, 0, info.Format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 nullptr, nullptr, &texture)))
    return;
  m_pTexture = texture;
  ReadLevel0();
}

// Overwrites part of level 0 of an existing texture; smaller levels keep their old contents. The
// picture is stretched if the two rectangles differ in size.
bool kgTextureDx::LoadFileRect(const char* fileName, const kgTextureRect& source, const kgTextureRect& destination) {
  if (!m_pTexture) return false;
  krStreamBin stream;
  if (!stream.LoadFile(fileName)) return false;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(m_pTexture->GetSurfaceLevel(0, &target))) return false;
  // RECT holds edges, not sizes: x 10 with width 20 becomes left 10 and right 30.
  const RECT s{source.x, source.y, source.x + source.width, source.y + source.height};
  const RECT d{destination.x, destination.y, destination.x + destination.width, destination.y + destination.height};
  const HRESULT hr = D3DXLoadSurfaceFromFileInMemory(target, nullptr, &d, stream.GetData(), stream.GetSize(), &s,
                                                     D3DX_FILTER_TRIANGLE, 0, nullptr);
  target->Release();
  return SUCCEEDED(hr);
}

// Allows one lock at a time and returns false while another is held. The surface reference is kept
// until Unlock, and the address handed out is valid just that long. Each output pointer may be
// null, and on failure none is written.
bool kgTextureDx::LockLevel(u32 level, void** bits, i32* pitch, D3DSURFACE_DESC* desc) {
  if (!m_pTexture || m_pLockedSurface || m_pLockedTexture) return false;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(m_pTexture->GetSurfaceLevel(level, &surface))) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(surface->LockRect(&locked, nullptr, 0))) {
    surface->Release();
    return false;
  }
  m_pLockedSurface = surface;
  if (bits) *bits = locked.pBits;
  if (pitch) *pitch = locked.Pitch;
  if (desc) {
    std::memset(desc, 0, sizeof(*desc));
    surface->GetDesc(desc);
  }
  return true;
}

// Does nothing when no lock is held, so the creating and releasing methods can call it
// unconditionally. The locked surface carries a reference taken by LockLevel and is released here,
// whereas the locked texture pointer is merely cleared.
void kgTextureDx::Unlock() {
  if (m_pLockedTexture) {
    m_pLockedTexture->UnlockRect(m_lockedLevel);
    m_pLockedTexture = nullptr;
    m_lockedLevel = 0;
  }
  if (m_pLockedSurface) {
    m_pLockedSurface->UnlockRect();
    ReleaseAndClear(m_pLockedSurface);
  }
}

// Returns true on every path. A missing texture or a failed save shows up as a stream set to no
// data, so callers have to look at its size.
bool kgTextureDx::SaveToStream(krStreamBin& stream) {
  IDirect3DBaseTexture9* texture = GetDeviceTexture();
  LPD3DXBUFFER buffer = nullptr;
  if (!texture || FAILED(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, texture, nullptr))) {
    stream.SetData(nullptr, 0);
    return true;
  }
  stream.SetData(buffer->GetBufferPointer(), buffer->GetBufferSize());
  // Puts the stream back at its start so that the next reader begins with the DDS header.
  stream.Seek(0, 0);
  buffer->Release();
  return true;
}

// Appends to the text rather than replacing it, and prints height before width.
void kgTextureDx::Describe(krString& text) {
  IDirect3DBaseTexture9* texture = GetDeviceTexture();
  if (!texture) {
    text.AppendText("Texture not allocated");
    return;
  }
  D3DSURFACE_DESC desc{};
  // A device texture that exists while m_pTexture is null is taken to be a cube. A further texture
  // kind with its own pointer would need its own branch here.
  if (m_pTexture)
    m_pTexture->GetLevelDesc(0, &desc);
  else
    static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc);
  krString part;
  part.Sprintf("Size : %ux%u Format : %s    %u Levels", desc.Height, desc.Width, kgFormatName(desc.Format),
               static_cast<u32>(texture->GetLevelCount()));
  text.Append(part);
}

// Cube textures.

kgCubeTextureDx::~kgCubeTextureDx() { ReleaseAndClear(m_pCubeTexture); }

void kgCubeTextureDx::Bind(u32 stage) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetTexture(stage, m_pCubeTexture);
}

// The base call also wipes size and format, so afterwards the cube can be restored just by calling
// Build again with the face files.
void kgCubeTextureDx::ReleaseDeviceObjects() {
  ReleaseAndClear(m_pCubeTexture);
  kgTextureDx::ReleaseDeviceObjects();
}

IDirect3DBaseTexture9* kgCubeTextureDx::GetDeviceTexture() { return m_pCubeTexture; }

// Builds a DXT5 cube from six image files, in Direct3D face order. A face that fails to load is
// skipped and the others are still filled, so a true result does not mean all six were read.
bool kgCubeTextureDx::Build(const krStringArray& faces, f32 scale, u32 levels) {
  ReleaseAndClear(m_pCubeTexture);
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || faces.size() < 6) return false;
  D3DXIMAGE_INFO info{};
  if (!kgUtils::GetImageInfo(faces[0].GetText(), &info)) return false;
  // The first file sets the size for all faces, and the longer side makes it square. A first face
  // of 512 x 256 with scale 0.5 gives a working size of 512 and a cube edge of 256.
  const u32 n = std::max(info.Width, info.Height);
  const u32 edge = static_cast<u32>(static_cast<f32>(n) * scale);
  if (n == 0 || n > 16384 || edge == 0) return false;
  IDirect3DCubeTexture9* cube = nullptr;
  if (FAILED(D3DXCreateCubeTexture(device, edge, levels == 0 ? D3DX_DEFAULT : levels, 0, D3DFMT_DXT5, D3DPOOL_MANAGED,
                                   &cube)))
    return false;
  m_pCubeTexture = cube;
  // Pixels are rearranged in an uncompressed buffer, as DXT5 blocks cannot be set pixel by pixel.
  // The one buffer serves every face, because each mapping below is one to one and overwrites all
  // of it.
  kgSurfacePtr buffer = kgSurface::Create(n, n, D3DFMT_A8R8G8B8);
  if (!buffer) return false;
  const i32 last = static_cast<i32>(n) - 1;
  for (u32 face = 0; face < 6; ++face) {
    krStreamBin stream;
    if (!stream.LoadFile(faces[face].GetText())) continue;
    kgSurfacePtr loaded = kgUtils::CreateSurfaceFromStream(stream, n, n, D3DFMT_A8R8G8B8);
    if (!loaded || !loaded->Lock()) continue;
    // From here on two surfaces are locked, so a failure on the second has to undo the first
    // before moving on.
    if (!buffer->Lock()) {
      loaded->Unlock();
      continue;
    }
    for (i32 y = 0; y <= last; ++y)
      for (i32 x = 0; x <= last; ++x) {
        const u32 p = loaded->GetPixel(x, y);
        // Turns each picture into the orientation of its cube face. With n = 4 the pixel at (1, 0)
        // goes to (0, 1) on face 0, (3, 2) on face 1, (1, 3) on faces 2 and 4, and (2, 0) on faces
        // 3 and 5.
        switch (face) {
          case 0:
            buffer->SetPixel(y, x, p);
            break;
          case 1:
            buffer->SetPixel(last - y, last - x, p);
            break;
          case 2:
          case 4:
            buffer->SetPixel(x, last - y, p);
            break;
          default:
            buffer->SetPixel(last - x, y, p);
            break;
        }
      }
    // Both locks must end before D3DX reads the buffer below. That copy also scales to the level's
    // size and compresses.
    buffer->Unlock();
    loaded->Unlock();
    for (u32 level = 0; level < cube->GetLevelCount(); ++level) {
      IDirect3DSurface9* target = nullptr;
      if (FAILED(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &target))) continue;
      D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, buffer->GetSurface(), nullptr, nullptr, D3DX_DEFAULT, 0);
      target->Release();
    }
  }
  D3DSURFACE_DESC desc{};
  if (SUCCEEDED(cube->GetLevelDesc(0, &desc))) {
    m_colorType = kgColorTypeFromD3DFormat(desc.Format);
    m_width = desc.Width;
    m_height = desc.Height;
  }
  return true;
}

// Render textures.

kgRenderTextureDx::~kgRenderTextureDx() {
  ReleaseAndClear(m_pDepthSurface);
  ReleaseAndClear(m_pColourSurface);
  // Entries left here come from a BeginRender without its EndRender. Each holds references to the
  // device's earlier surfaces, which would otherwise stay alive.
  for (Saved& s : m_saved) {
    ReleaseAndClear(s.renderTarget);
    ReleaseAndClear(s.depthStencil);
  }
}

// Objects in the default pool must be gone before the device can be reset. Unlike the base version
// this does not call Reset, because OnResetDevice needs the width, height and colour type.
void kgRenderTextureDx::ReleaseDeviceObjects() {
  ReleaseAndClear(m_pDepthSurface);
  ReleaseAndClear(m_pColourSurface);
  ReleaseTexture();
}

void kgRenderTextureDx::CreateRenderTarget(u32 width, u32 height, i32 colorType, i32 depthCode) {
  ReleaseDeviceObjects();
  m_name = "***Render***";
  m_requestedWidth = width;
  m_requestedHeight = height;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  // No colour type given means the format of the current display mode.
  if (colorType == kgEngineDx::kColorTypeNone) {
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    colorType = kgColorTypeFromD3DFormat(mode.Format);
  }
  const D3DFORMAT format = kgD3DFormatFromColorType(colorType);
  IDirect3DTexture9* texture = nullptr;
  // Tries in turn until one call succeeds: the exact request, then D3DX, which may adjust size or
  // format to suit the device, and last a texture without render target usage.
  if (FAILED(
          device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr)) &&
      FAILED(D3DXCreateTexture(device, width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture)) &&
      FAILED(D3DXCreateTexture(device, width, height, 1, 0, format, D3DPOOL_DEFAULT, &texture)))
    return;
  m_pTexture = texture;
  // This is a separate reference to the texture's only level, so it has to be released as well as
  // the texture.
  texture->GetSurfaceLevel(0, &m_pColourSurface);
  ReadLevel0();
  // Stored before the depth surface is attempted, so a later device reset asks for it again even
  // if it fails now. A code of 0 means no depth surface.
  m_depthCode = depthCode;
  if (depthCode != 0 &&
      FAILED(device->CreateDepthStencilSurface(width, height, kgD3DFormatFromDepthType(depthCode), D3DMULTISAMPLE_NONE,
                                               0, TRUE, &m_pDepthSurface, nullptr)))
    m_pDepthSurface = nullptr;
}

// The arguments are passed by value, so CreateRenderTarget may change the members while it works.
// The rebuilt target does not hold the earlier picture and must be drawn again.
void kgRenderTextureDx::OnResetDevice() { CreateRenderTarget(m_width, m_height, m_colorType, m_depthCode); }

// The level is ignored, since a render texture has a single one.
bool kgRenderTextureDx::SaveToBmp(const char* fileName, const RECT* rect, u32) {
  return m_pColourSurface && SUCCEEDED(D3DXSaveSurfaceToFileA(fileName, D3DXIFF_BMP, m_pColourSurface, nullptr, rect));
}

bool kgRenderTextureDx::SaveToDds(const char* fileName, const RECT* rect, u32) {
  return m_pColourSurface && SUCCEEDED(D3DXSaveSurfaceToFileA(fileName, D3DXIFF_DDS, m_pColourSurface, nullptr, rect));
}

// Saves the device's target and viewport, then switches to this texture. Each call that gets past
// the first check needs one EndRender. Without a depth surface of its own the texture leaves the
// device's current one in place.
void kgRenderTextureDx::BeginRender(const kgViewPort* viewport, bool clearColour, bool clearDepth) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !m_pColourSurface) return;
  g_pEngine->SetFrameInProgress(true);
  if (kgVertexCtrl* vertices = g_pEngine->GetVertexCtrl()) vertices->DiscardAll();
  Saved saved;
  // The viewport is read before the switch because SetRenderTarget resets it to the full size of
  // the new target.
  device->GetViewport(&saved.viewport);
  device->GetRenderTarget(0, &saved.renderTarget);
  device->SetRenderTarget(0, m_pColourSurface);
  if (m_pDepthSurface) {
    device->GetDepthStencilSurface(&saved.depthStencil);
    device->SetDepthStencilSurface(m_pDepthSurface);
  }
  m_saved.push_back(saved);
  // A null viewport means the whole texture with depth 0 to 1. It is set before Clear, since a
  // clear without rectangles is confined to the viewport.
  D3DVIEWPORT9 vp{0, 0, m_width, m_height, 0.f, 1.f};
  if (viewport) vp = {viewport->X, viewport->Y, viewport->Width, viewport->Height, viewport->MinZ, viewport->MaxZ};
  device->SetViewport(&vp);
  if (clearColour || clearDepth) {
    const DWORD flags = (clearColour ? D3DCLEAR_TARGET : 0u) | (clearDepth ? D3DCLEAR_ZBUFFER : 0u);
    device->Clear(0, nullptr, flags, m_clearColour, m_clearDepth, m_clearStencil);
  }
  if (!plD3D9Device::From(device)->InScene()) device->BeginScene();
}

void kgRenderTextureDx::EndRender() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || m_saved.empty()) return;
  if (plD3D9Device::From(device)->InScene()) device->EndScene();
  Saved saved = m_saved.back();
  m_saved.pop_back();
  // Mirrors the test in BeginRender, so the depth surface must not be created or dropped between
  // the two calls.
  if (m_pDepthSurface) {
    device->SetDepthStencilSurface(saved.depthStencil);
    ReleaseAndClear(saved.depthStencil);
  }
  // The device holds its own reference to a target once it is set, so the saved one can go right
  // after. The viewport comes last because SetRenderTarget would overwrite it.
  device->SetRenderTarget(0, saved.renderTarget);
  ReleaseAndClear(saved.renderTarget);
  device->SetViewport(&saved.viewport);
  g_pEngine->SetFrameInProgress(false);
}

// Null rectangles stand for the whole surface, and differing sizes are scaled. A colour key of 0
// switches keying off; otherwise matching pixels become transparent black. Just the given level is
// written, so other mip levels keep their contents.
bool kgRenderTextureDx::CopyToTexture(kgTextureDx* texture, const RECT* sourceRect, const RECT* destinationRect,
                                      u32 level, u32 colourKey) {
  if (!m_pColourSurface || !texture || !texture->GetTexture()) return false;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(texture->GetTexture()->GetSurfaceLevel(level, &target))) return false;
  const HRESULT hr = D3DXLoadSurfaceFromSurface(target, nullptr, destinationRect, m_pColourSurface, nullptr, sourceRect,
                                                D3DX_DEFAULT, colourKey);
  target->Release();
  return SUCCEEDED(hr);
}

bool kgRenderTextureDx::SaveToFile(const char* fileName, const RECT* rect) {
  if (!m_pColourSurface) return false;
  // The file format follows from the file name, unlike SaveToBmp and SaveToDds, which fix it.
  const u32 format = kgUtils::GetImageFileFormat(krString(fileName));
  return SUCCEEDED(
      D3DXSaveSurfaceToFileA(fileName, static_cast<D3DXIMAGE_FILEFORMAT>(format), m_pColourSurface, nullptr, rect));
}
