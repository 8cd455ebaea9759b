// mksplash: writes the loading screen's picture, a 160 x 120 24-bit BMP of
// a dusk sky over dark hills and a keep with two towers. The bytes are the
// same on every run.
//
//   mksplash OUT.bmp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Core/krSafeFile.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kBmpHeaderBytes = 14 + 40;
constexpr int kPixelsPerMetre = 2835;  // 72 dots an inch

struct Bgr {
  int b, g, r;
};

// y counted from the top.
Bgr SplashColour(int x, int y) {
  const int hill = 90 + std::abs((x % 80) - 40) / 4;
  const bool keep = 60 <= x && x < 100 && y >= 62;
  const bool towerColumn = (54 <= x && x < 66) || (94 <= x && x < 106);
  const bool towers = towerColumn && y >= 48;
  const bool merlons = towerColumn && 44 <= y && y < 48 && (x / 3) % 2 == 0;
  if (keep || towers || merlons) return {40, 36, 34};
  if (y >= hill) return {30, 60, 34};
  const int shade = y * 2;
  auto cap = [](int v) { return v < 255 ? v : 255; };
  return {cap(120 + shade / 2), cap(60 + shade / 3), cap(40 + shade)};
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> Splash() {
  const int stride = (kWidth * 3 + 3) & ~3;
  const uint32_t imageBytes = static_cast<uint32_t>(stride * kHeight);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, kBmpHeaderBytes + imageBytes);
  Put32(out, 0);  // reserved
  Put32(out, kBmpHeaderBytes);
  Put32(out, 40);  // info header size
  Put32(out, kWidth);
  Put32(out, kHeight);  // positive: bottom row first
  Put16(out, 1);        // planes
  Put16(out, 24);       // bits a pixel
  Put32(out, 0);        // no compression
  Put32(out, imageBytes);
  Put32(out, kPixelsPerMetre);
  Put32(out, kPixelsPerMetre);
  Put32(out, 0);
  Put32(out, 0);
  for (int row = 0; row < kHeight; ++row) {
    const int y = kHeight - 1 - row;
    for (int x = 0; x < kWidth; ++x) {
      const Bgr c = SplashColour(x, y);
      out.push_back(static_cast<uint8_t>(c.b));
      out.push_back(static_cast<uint8_t>(c.g));
      out.push_back(static_cast<uint8_t>(c.r));
    }
    out.resize(out.size() + static_cast<size_t>(stride - kWidth * 3), 0);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksplash OUT.bmp\n");
    return 2;
  }
  const std::vector<uint8_t> bmp = Splash();
  if (!krWriteFileSafely(argv[1], bmp.data(), bmp.size())) {
    std::fprintf(stderr, "mksplash: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
