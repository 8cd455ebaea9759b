// Compressed textures for the rasteriser: each level of a DXT1, DXT3 or
// DXT5 texture is decoded through libsquish into an A8R8G8B8 copy kept with
// the level's surface, which the sampling loops read like any other
// A8R8G8B8 texture. The copy is decoded again once the surface's storage
// may have been written since (its revision moved).
#pragma once

#include <cstdint>
#include <vector>

#include "D3D9/plD3D9.h"

class plD3D9Surface;

// The rasteriser decodes this compressed format.
bool plD3D9RasterDecodes(D3DFORMAT format);
// The rasteriser samples textures of this format (what the adapters report).
bool plD3D9RasterSamples(D3DFORMAT format);

class plD3D9DecodedLevel {
 public:
  // The texels of surface as A8R8G8B8, Width * 4 bytes a row; null when the
  // surface has no storage or a format that is not decoded.
  const BYTE* Texels(const plD3D9Surface& surface);

 private:
  std::vector<BYTE> m_texels;
  uint64_t m_revision = 0;
  bool m_current = false;
};
