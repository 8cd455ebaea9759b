// mktreetex: writes the sample trees' textures into a folder: the
// composite leaf, frond and billboard map "CompositeMap.tga" (512 x 256,
// its mip levels side by side) and the bark images. The same bytes on
// every run.
//
//   mktreetex FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../SampleTga.h"

namespace {

struct Image {
  int width, height;
  std::vector<uint32_t> pixels;  // ARGB, top row first
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
  uint32_t& At(int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// A small hash for texture noise.
int Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

bool WriteTga(const std::string& path, const Image& img) { return WriteTga32(path, img.width, img.height, img.pixels); }

// Level 0 of the composite map, 256 x 256 (foliage in the dark greens of
// real leaves and needles: the tree shaders light them, brightening them up
// to twice):
//   x   0-127, y   0-127: a broad leaf
//   x 128-255, y   0-127: a needle frond
//   y 128-255: the billboards of the conifer (x 0-84), the broadleaf
//   (x 85-169) and the bush (x 170-255)
Image CompositeLevel0() {
  Image img(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      uint32_t c = 0;
      const int n = Noise(x, y, 1) / 8;
      if (y < 128 && x < 128) {
        // An oval leaf with a darker middle vein.
        const float dx = (static_cast<float>(x) - 63.5f) / 44.f, dy = (static_cast<float>(y) - 63.5f) / 60.f;
        if (dx * dx + dy * dy <= 1.f)
          c = std::abs(x - 64) < 3 ? Argb(255, 30, 62, 24) : Argb(255, 40 + n, 92, 34 + n / 2);
      } else if (y < 128) {
        // Needles off a stem that runs down the middle.
        const int lx = x - 128;
        const int off = std::abs(lx - 64);
        const int along = y % 12;
        if (off < 3 || (off < 56 - y / 4 && std::abs(along - off / 6) < 2)) c = Argb(255, 28 + n / 2, 74, 40);
      } else {
        const int by = y - 128;
        if (x < 85) {
          // Conifer: a tall triangle over a short trunk.
          const int half = (by * 40) / 120;
          if (by < 116 && std::abs(x - 42) <= half)
            c = Argb(255, 20 + n / 2, 52, 26);
          else if (by >= 116 && std::abs(x - 42) < 4)
            c = Argb(255, 66, 46, 30);
        } else if (x < 170) {
          // Broadleaf: a round crown over a trunk.
          const float dx = (static_cast<float>(x) - 127.f) / 40.f, dy = (static_cast<float>(by) - 48.f) / 46.f;
          if (dx * dx + dy * dy <= 1.f)
            c = Argb(255, 26 + n / 2, 60, 22);
          else if (by > 80 && std::abs(x - 127) < 5)
            c = Argb(255, 66, 46, 30);
        } else {
          // Bush: a low dome.
          const float dx = (static_cast<float>(x) - 212.f) / 40.f, dy = (static_cast<float>(by) - 127.f) / 70.f;
          if (dx * dx + dy * dy <= 1.f) c = Argb(255, 30 + n / 2, 58, 20);
        }
      }
      img.At(x, y) = c;
    }
  }
  return img;
}

// Half size by a 2 x 2 box.
Image Halve(const Image& s) {
  Image d(std::max(1, s.width / 2), std::max(1, s.height / 2));
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const uint32_t p = s.At(std::min(s.width - 1, x * 2 + (k & 1)), std::min(s.height - 1, y * 2 + (k >> 1)));
        for (int ch = 0; ch < 4; ++ch) sum[ch] += (p >> (ch * 8)) & 0xFF;
      }
      uint32_t out = 0;
      for (int ch = 0; ch < 4; ++ch) out |= ((sum[ch] + 2) / 4) << (ch * 8);
      d.At(x, y) = out;
    }
  }
  return d;
}

Image Composite() {
  Image out(512, 256);
  Image level = CompositeLevel0();
  int across = 0;
  while (true) {
    for (int y = 0; y < level.height; ++y)
      for (int x = 0; x < level.width && across + x < out.width; ++x) out.At(across + x, y) = level.At(x, y);
    across += level.width;
    if (level.width <= 1) break;
    level = Halve(level);
  }
  return out;
}

Image Bark(int seed, int r, int g, int b) {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int stripe = (Noise(x / 4, 0, seed) + Noise(x, y / 8, seed)) / 16;
      img.At(x, y) = Argb(255, r - stripe, g - stripe, b - stripe / 2);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mktreetex FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = WriteTga(folder + "/CompositeMap.tga", Composite()) &&
                  WriteTga(folder + "/bark_pine.tga", Bark(3, 120, 90, 70)) &&
                  WriteTga(folder + "/bark_oak.tga", Bark(5, 140, 120, 100));
  if (!ok) {
    std::fprintf(stderr, "mktreetex: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
