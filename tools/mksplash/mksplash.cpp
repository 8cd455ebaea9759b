// mksplash: writes the loading screen's picture, a 160 x 120 24-bit BMP of
// a dusk sky over dark hills and a keep with two towers. The bytes are the
// same on every run.
//
//   mksplash OUT.bmp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../SampleBmp.h"
#include "Core/krSafeFile.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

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

std::vector<uint8_t> Splash() {
  std::vector<uint32_t> pixels;
  pixels.reserve(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Bgr c = SplashColour(x, y);
      pixels.push_back(static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b));
    }
  return EncodeBmp24(kWidth, kHeight, pixels);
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
