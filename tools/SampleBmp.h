// Uncompressed 24-bit BMP files for the sample-data generators, stored
// bottom row first as the format keeps them.
#pragma once

#include <cstdint>
#include <vector>

// pixels: width x height colours 0x00RRGGBB, row by row from the top.
inline std::vector<uint8_t> EncodeBmp24(int width, int height, const std::vector<uint32_t>& pixels) {
  constexpr uint32_t kHeaderBytes = 14 + 40;
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return {};
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + imageBytes);
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  put32(kHeaderBytes + imageBytes);
  put32(0);  // reserved
  put32(kHeaderBytes);
  put32(40);  // info header size
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));  // positive: bottom row first
  put16(1);                              // planes
  put16(24);                             // bits a pixel
  put32(0);                              // no compression
  put32(imageBytes);
  put32(kPixelsPerMetre);
  put32(kPixelsPerMetre);
  put32(0);
  put32(0);
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
    }
    out.resize(out.size() + (stride - static_cast<uint32_t>(width) * 3), 0);
  }
  return out;
}
