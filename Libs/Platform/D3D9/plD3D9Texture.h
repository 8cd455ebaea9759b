// Textures and cube textures of the software device: a chain of level
// surfaces (six chains for a cube) that share the texture's count.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "D3D9/plD3D9Surface.h"

// Levels of a full chain down to 1 x 1.
UINT plD3D9FullChainLevels(UINT width, UINT height);
// Storage bytes of a chain of levels, in 64 bits.
ULONGLONG plD3D9ChainBytes(D3DFORMAT format, UINT width, UINT height, UINT levels);

class plD3D9Texture final : public plD3D9ResourceOf<IDirect3DTexture9> {
 public:
  // levels: the level count already checked and resolved (never 0).
  plD3D9Texture(plD3D9Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD lod) override;
  DWORD GetLOD() override;
  DWORD GetLevelCount() override;
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_autoGenFilter; }
  void GenerateMipSubLevels() override {}
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
  UINT DeviceBytes() const override;
  // Every level has its storage.
  bool HasStorage() const;

  plD3D9Surface* Level(UINT level) { return level < m_levels.size() ? m_levels[level].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<plD3D9Surface>> m_levels;
  DWORD m_lod = 0;
  D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
};

class plD3D9CubeTexture final : public plD3D9ResourceOf<IDirect3DCubeTexture9> {
 public:
  plD3D9CubeTexture(plD3D9Device* device, UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD SetLOD(DWORD lod) override;
  DWORD GetLOD() override;
  DWORD GetLevelCount() override;
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_autoGenFilter; }
  void GenerateMipSubLevels() override {}
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
  UINT DeviceBytes() const override;
  // Every level of every face has its storage.
  bool HasStorage() const;

  plD3D9Surface* Face(D3DCUBEMAP_FACES face, UINT level);

 private:
  std::array<std::vector<std::unique_ptr<plD3D9Surface>>, 6> m_faces;
  DWORD m_lod = 0;
  D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
};
