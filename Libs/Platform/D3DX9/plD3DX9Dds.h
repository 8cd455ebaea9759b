// DDS files: the header, the pixel formats the engine stores, and every
// level of every face, each level tightly packed (rows of pixels, or of
// 4 x 4 blocks for the compressed formats). The reader checks every size
// against the data before it allocates anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "D3D9/plD3D9Types.h"

namespace plD3DX9Dds {

// Sides above this are refused by the reader.
constexpr UINT kMaxSide = 16384;

struct Image {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  UINT levels = 0;
  bool cube = false;
  // Faces (1 or 6) of levels, face-major, each level tightly packed.
  std::vector<BYTE> data;

  UINT Faces() const { return cube ? 6u : 1u; }
  // Byte offset of a level of a face in data.
  size_t Offset(UINT face, UINT level) const;
};

// Size of one tightly packed level, and its row length (in bytes) and row
// count (rows of blocks for the compressed formats); 0 for a format the
// files do not carry.
ULONGLONG LevelBytes(D3DFORMAT format, UINT width, UINT height, UINT* rowBytes = nullptr, UINT* rows = nullptr);
UINT LevelSide(UINT side, UINT level);
// The formats the reader and writer know.
bool IsKnownFormat(D3DFORMAT format);

bool HasMagic(const void* data, size_t size);
// Reads only the header: format, size, level count and cube flag.
bool ReadHeader(const void* data, size_t size, Image* out, std::string* error);
bool Read(const void* data, size_t size, Image* out, std::string* error);
// The whole file; an image whose data does not match its description
// writes nothing and answers false.
bool Write(const Image& image, std::vector<BYTE>* out);

}  // namespace plD3DX9Dds
