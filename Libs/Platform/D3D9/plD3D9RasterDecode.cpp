#include "D3D9/plD3D9RasterDecode.h"

#include <squish.h>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Surface.h"

namespace {

int SquishFlags(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_DXT1:
      return squish::kDxt1;
    // The premultiplied formats hold the same blocks; their colours are
    // read as they are stored.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      return squish::kDxt3;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return squish::kDxt5;
    default:
      return 0;
  }
}

}  // namespace

bool plD3D9RasterDecodes(D3DFORMAT format) { return SquishFlags(format) != 0; }

const BYTE* plD3D9DecodedLevel::Texels(const plD3D9Surface& surface) {
  const D3DSURFACE_DESC& d = surface.Desc();
  const int flags = SquishFlags(d.Format);
  if (!flags || !surface.HasStorage() || d.Width == 0 || d.Height == 0) return nullptr;
  if (m_current && m_revision == surface.Revision()) return m_texels.data();
  // The blocks fill the storage row after row without padding.
  const size_t blocks = static_cast<size_t>((d.Width + 3) / 4) * ((d.Height + 3) / 4);
  if (blocks * plD3D9Format::BytesPerElement(d.Format) > surface.StorageSize()) return nullptr;
  m_texels.resize(static_cast<size_t>(d.Width) * d.Height * 4);
  // Block by block on this thread: the library's whole-image call runs a
  // thread team whose idle members spin and take the cores from the
  // rasteriser's workers.
  const size_t blockBytes = plD3D9Format::BytesPerElement(d.Format);
  const BYTE* block = surface.RasterBits();
  BYTE rgba[16 * 4];
  for (UINT by = 0; by < d.Height; by += 4) {
    for (UINT bx = 0; bx < d.Width; bx += 4, block += blockBytes) {
      squish::Decompress(rgba, block, flags);
      for (UINT y = 0; y < 4 && by + y < d.Height; ++y) {
        BYTE* to = m_texels.data() + (static_cast<size_t>(by + y) * d.Width + bx) * 4;
        const BYTE* from = rgba + y * 16;
        for (UINT x = 0; x < 4 && bx + x < d.Width; ++x, to += 4, from += 4) {
          // squish writes R, G, B, A bytes; A8R8G8B8 is B, G, R, A in memory.
          to[0] = from[2];
          to[1] = from[1];
          to[2] = from[0];
          to[3] = from[3];
        }
      }
    }
  }
  m_revision = surface.Revision();
  m_current = true;
  return m_texels.data();
}
