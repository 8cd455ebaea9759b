// What the sample-data generators share: 32-bit colours and uncompressed
// true-colour TGA files with 8 alpha bits, top row first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// pixels: width x height colours 0xAARRGGBB, row by row from the top.
inline bool WriteTga32(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = static_cast<uint8_t>(width & 0xFF);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height & 0xFF);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 32;
  header[17] = 0x28;  // top row first, 8 alpha bits
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (uint32_t p : pixels) {
    const uint8_t bgra[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                             static_cast<uint8_t>(p >> 24)};
    ok = ok && std::fwrite(bgra, 1, 4, f) == 4;
  }
  return std::fclose(f) == 0 && ok;
}
