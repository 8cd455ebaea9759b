// Image files through the engine's 2-D image: the first byte of the input
// chooses the file's extension among the formats the engine reads (".bmp",
// ".tga", ".png", ".jpg", ".dds"), the rest is the file. An image that loads
// holds the rows its size gives and converts to 32 bits.
#include "Graph2D/kgImageClass.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"

namespace {

constexpr const char* kExtensions[] = {".bmp", ".tga", ".png", ".jpg", ".dds"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string name = std::string("image") + kExtensions[data[0] % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
  if (!FuzzSupport::WriteFile(name, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))) return 0;
  kgImageClass image;
  if (!image.Load(name.c_str())) return 0;
  const uint64_t bits = kgBitsPerPixel(image.GetColorType());
  if (image.GetHeight() <= 0 || image.GetWidth() <= 0 ||
      static_cast<uint64_t>(image.GetRowBytes()) * 8 != static_cast<uint64_t>(image.GetWidth()) * bits)
    std::abort();
  kgImageClass wide;
  if (!wide.ToA8R8G8B8(image) || wide.GetWidth() != image.GetWidth() || wide.GetHeight() != image.GetHeight())
    std::abort();
  return 0;
}
