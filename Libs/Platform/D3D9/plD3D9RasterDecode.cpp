#include "D3D9/plD3D9RasterDecode.h"

#include <squish.h>

#include <utility>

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
  squish::DecompressImage(m_texels.data(), static_cast<int>(d.Width), static_cast<int>(d.Height), surface.Bits(),
                          flags);
  // squish writes R, G, B, A bytes; A8R8G8B8 is B, G, R, A in memory.
  for (size_t i = 0; i < m_texels.size(); i += 4) std::swap(m_texels[i], m_texels[i + 2]);
  m_revision = surface.Revision();
  m_current = true;
  return m_texels.data();
}
