/*
 * Builds textures and cube textures as chains of level surfaces and answers the Direct3D 9 texture
 * calls from those chains. The constructors make one chain for a texture and six equal ones for a
 * cube; calls for a single level check its number first and then hand the work to that level's
 * surface. The constructors do not report storage that could not be had, so whoever creates a
 * texture has to ask HasStorage before using it. The two free functions work out chain lengths and
 * sizes without making a surface.
 */
#include "D3D9/plD3D9Texture.h"

#include <algorithm>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Format.h"

namespace {

// Level surfaces of a texture: lockable outside the default pool, and in it
// only when the texture is dynamic.
std::vector<std::unique_ptr<plD3D9Surface>> MakeChain(plD3D9Device* device, plD3D9Child* container, UINT width,
                                                      UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                      D3DPOOL pool) {
  const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
  std::vector<std::unique_ptr<plD3D9Surface>> chain;
  for (UINT i = 0; i < levels; ++i) {
    D3DSURFACE_DESC d{};
    d.Format = format;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = usage;
    d.Pool = pool;
    d.MultiSampleType = D3DMULTISAMPLE_NONE;
    // Each level halves the one before, rounded down, and a side that would reach 0 stays at 1: 8
    // x 2 with four levels gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    d.Width = std::max(1u, width >> i);
    d.Height = std::max(1u, height >> i);
    chain.push_back(std::make_unique<plD3D9Surface>(device, d, lockable, container));
  }
  return chain;
}

// A single level without storage is enough to fail the whole chain.
bool ChainHasStorage(const std::vector<std::unique_ptr<plD3D9Surface>>& chain) {
  return std::all_of(chain.begin(), chain.end(), [](const auto& level) { return level->HasStorage(); });
}

// The sum is 32 bits wide, as DeviceBytes returns it; plD3D9ChainBytes sums in 64 bits.
UINT ChainBytes(const std::vector<std::unique_ptr<plD3D9Surface>>& chain) {
  UINT bytes = 0;
  for (const auto& level : chain) bytes += level->DeviceBytes();
  return bytes;
}

// Adds the reference that the caller must release, as COM expects of a returned interface. The
// chain's unique_ptr still owns the surface, so the caller must not delete it.
HRESULT GiveSurface(plD3D9Surface* surface, IDirect3DSurface9** out) {
  surface->AddRef();
  *out = surface;
  return D3D_OK;
}

}  // namespace

// Counts halvings of the longer side until it is 1, since the shorter side just stays at 1
// meanwhile. 256 x 64 gives 9 levels; 5 x 3 gives 3 (5, 2, 1).
UINT plD3D9FullChainLevels(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

ULONGLONG plD3D9ChainBytes(D3DFORMAT format, UINT width, UINT height, UINT levels) {
  ULONGLONG bytes = 0;
  // Shifting a 32-bit size by 32 or more is undefined, so the loop stops there whatever level
  // count is passed in.
  for (UINT i = 0; i < levels && i < 32; ++i)
    bytes += plD3D9Format::StorageBytes(format, std::max(1u, width >> i), std::max(1u, height >> i));
  return bytes;
}

plD3D9Texture::plD3D9Texture(plD3D9Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool)
    : plD3D9ResourceOf<IDirect3DTexture9>(device, pool) {
  // The surfaces receive this as their container, so they are made here, after the base part of
  // the texture has been constructed.
  m_levels = MakeChain(device, this, width, height, levels, usage, format, pool);
}

DWORD plD3D9Texture::SetLOD(DWORD lod) {
  // A level of detail applies to managed textures alone; in the other pools the call changes
  // nothing and returns 0.
  if (Pool() != D3DPOOL_MANAGED) return 0;
  const DWORD old = m_lod;
  // Clamped to the smallest level: with 4 levels, 10 becomes 3. The subtraction relies on the
  // chain having at least one level, or it would wrap round.
  m_lod = std::min<DWORD>(lod, static_cast<DWORD>(m_levels.size()) - 1);
  return old;
}

DWORD plD3D9Texture::GetLOD() { return Pool() == D3DPOOL_MANAGED ? m_lod : 0; }

DWORD plD3D9Texture::GetLevelCount() { return static_cast<DWORD>(m_levels.size()); }

HRESULT plD3D9Texture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
  if (filter == D3DTEXF_NONE) return Device()->Fail("SetAutoGenFilterType without a filter");
  m_autoGenFilter = filter;
  return D3D_OK;
}

HRESULT plD3D9Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= m_levels.size()) return Device()->Fail("GetLevelDesc of a level the texture does not have");
  return m_levels[level]->GetDesc(desc);
}

HRESULT plD3D9Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (!surface) return Device()->Fail("GetSurfaceLevel without a result pointer");
  // On either failure the caller's pointer is left as it was, not set to null.
  if (level >= m_levels.size()) return Device()->Fail("GetSurfaceLevel of a level the texture does not have");
  return GiveSurface(m_levels[level].get(), surface);
}

HRESULT plD3D9Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= m_levels.size()) return Device()->Fail("LockRect of a level the texture does not have");
  // The lock state is kept in the level's surface, so levels are locked independently and
  // UnlockRect must name the same level.
  return m_levels[level]->LockRect(locked, rect, flags);
}

HRESULT plD3D9Texture::UnlockRect(UINT level) {
  if (level >= m_levels.size()) return Device()->Fail("UnlockRect of a level the texture does not have");
  return m_levels[level]->UnlockRect();
}

UINT plD3D9Texture::DeviceBytes() const { return ChainBytes(m_levels); }

bool plD3D9Texture::HasStorage() const { return ChainHasStorage(m_levels); }

plD3D9CubeTexture::plD3D9CubeTexture(plD3D9Device* device, UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool)
    : plD3D9ResourceOf<IDirect3DCubeTexture9>(device, pool) {
  // All six faces are built from the same arguments, which is why other methods may ask face 0 for
  // the level count and description of the whole cube.
  for (auto& face : m_faces) face = MakeChain(device, this, edgeLength, edgeLength, levels, usage, format, pool);
}

DWORD plD3D9CubeTexture::SetLOD(DWORD lod) {
  if (Pool() != D3DPOOL_MANAGED) return 0;
  const DWORD old = m_lod;
  // Face 0 stands for all faces here, as their chains are equally long.
  m_lod = std::min<DWORD>(lod, static_cast<DWORD>(m_faces[0].size()) - 1);
  return old;
}

DWORD plD3D9CubeTexture::GetLOD() { return Pool() == D3DPOOL_MANAGED ? m_lod : 0; }

DWORD plD3D9CubeTexture::GetLevelCount() { return static_cast<DWORD>(m_faces[0].size()); }

HRESULT plD3D9CubeTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
  if (filter == D3DTEXF_NONE) return Device()->Fail("SetAutoGenFilterType without a filter");
  m_autoGenFilter = filter;
  return D3D_OK;
}

plD3D9Surface* plD3D9CubeTexture::Face(D3DCUBEMAP_FACES face, UINT level) {
  // The face is checked first because it indexes the array in the second test. Callers get null
  // for a bad face or a bad level alike and turn it into their own failure.
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= m_faces[face].size()) return nullptr;
  return m_faces[face][level].get();
}

HRESULT plD3D9CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= m_faces[0].size()) return Device()->Fail("GetLevelDesc of a level the cube texture does not have");
  return m_faces[0][level]->GetDesc(desc);
}

HRESULT plD3D9CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  if (!surface) return Device()->Fail("GetCubeMapSurface without a result pointer");
  plD3D9Surface* s = Face(face, level);
  if (!s) return Device()->Fail("GetCubeMapSurface of a face or level the cube texture does not have");
  return GiveSurface(s, surface);
}

HRESULT plD3D9CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                    DWORD flags) {
  plD3D9Surface* s = Face(face, level);
  if (!s) return Device()->Fail("LockRect of a face or level the cube texture does not have");
  return s->LockRect(locked, rect, flags);
}

HRESULT plD3D9CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  plD3D9Surface* s = Face(face, level);
  if (!s) return Device()->Fail("UnlockRect of a face or level the cube texture does not have");
  return s->UnlockRect();
}

UINT plD3D9CubeTexture::DeviceBytes() const {
  UINT bytes = 0;
  for (const auto& face : m_faces) bytes += ChainBytes(face);
  return bytes;
}

bool plD3D9CubeTexture::HasStorage() const {
  return std::all_of(m_faces.begin(), m_faces.end(), [](const auto& face) { return ChainHasStorage(face); });
}
