// The DDS reader on arbitrary bytes: a file it accepts has data of exactly
// the size its header describes, writes back, and reads back the same.
#include "D3DX9/plD3DX9Dds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plD3DX9Dds::Image image;
  std::string error;
  if (!plD3DX9Dds::Read(data, size, &image, &error)) return 0;
  ULONGLONG expected = 0;
  for (UINT level = 0; level < image.levels; ++level)
    expected += plD3DX9Dds::LevelBytes(image.format, plD3DX9Dds::LevelSide(image.width, level),
                                       plD3DX9Dds::LevelSide(image.height, level));
  if (expected * image.Faces() != image.data.size()) std::abort();
  std::vector<BYTE> file;
  if (!plD3DX9Dds::Write(image, &file)) std::abort();
  plD3DX9Dds::Image back;
  if (!plD3DX9Dds::Read(file.data(), file.size(), &back, nullptr) || back.data != image.data ||
      back.format != image.format || back.width != image.width || back.levels != image.levels ||
      back.cube != image.cube)
    std::abort();
  return 0;
}
