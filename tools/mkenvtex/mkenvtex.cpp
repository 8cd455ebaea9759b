// mkenvtex: writes the sample environment's textures into a folder: the six
// faces of the sample sky ("Sky_rt.tga" .. "Sky_dn.tga", 64 x 64: a blue
// that pales towards the horizon above, a pale haze below), the two water
// images of the reduced water ("DefaultWater_GF2.tga", "DefaultWater.tga",
// 64 x 64 ripples that repeat across their edges), the grey-scale waves of
// the shader water ("Water_grayscale.tga"), the shore foam's colour and
// alpha ("Foam.tga", "FoamAlpha.tga") and the cloud texture "Clouds.tga"
// (not "Default.tga": the file table finds data by file name, and the
// terrain's grey placeholder already has that name). Every image tiles. The
// same bytes on every run.
//
//   mkenvtex FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../SampleTga.h"

namespace {

constexpr int kSize = 64;
constexpr double kTwoPi = 6.283185307179586;

struct Image {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSize * kSize, 0);  // ARGB, top row first
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)]; }
};

bool WriteTga(const std::string& path, const Image& img) { return WriteTga32(path, kSize, kSize, img.pixels); }

// A side face: rows from the top of the sky (t = 0) down to the ground
// (t = 1); the horizon is the middle row.
Image SideFace() {
  Image img;
  for (int y = 0; y < kSize; ++y) {
    const double t = (y + 0.5) / kSize;
    uint32_t c;
    if (t < 0.5) {
      const double k = t * 2.0;  // 0 high up, 1 at the horizon
      c = Argb(255, static_cast<int>(70 + 130 * k), static_cast<int>(120 + 100 * k), static_cast<int>(210 + 30 * k));
    } else {
      // Below the horizon the haze of the distance, a little deeper towards
      // the ground: a view over the hills still ends in sky, never in the
      // background's grey.
      const double k = (t - 0.5) * 2.0;  // 0 at the horizon, 1 at the bottom
      c = Argb(255, static_cast<int>(200 - 25 * k), static_cast<int>(220 - 30 * k), static_cast<int>(240 - 35 * k));
    }
    for (int x = 0; x < kSize; ++x) img.At(x, y) = c;
  }
  return img;
}

Image Solid(uint32_t c) {
  Image img;
  std::fill(img.pixels.begin(), img.pixels.end(), c);
  return img;
}

// Ripples of whole periods across the image, so the image tiles.
Image Ripples(int r, int g, int b, int px, int py, int amplitude) {
  Image img;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double s = std::sin(kTwoPi * px * x / kSize) * std::cos(kTwoPi * py * y / kSize);
      const int d = static_cast<int>(std::lround(s * amplitude));
      img.At(x, y) = Argb(255, r + d, g + d, b + d);
    }
  return img;
}

// Soft clouds: white with an alpha of overlapping whole-period waves.
Image Clouds() {
  Image img;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double s =
          std::sin(kTwoPi * 2 * x / kSize) + std::sin(kTwoPi * 3 * y / kSize) + std::sin(kTwoPi * (x + y) / kSize);
      img.At(x, y) = Argb(static_cast<int>(std::lround(std::max(0.0, s) * 60)), 255, 255, 255);
    }
  return img;
}

// Grey waves of two directions, whole periods across the image.
Image GreyWaves() {
  Image img;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double s = 0.6 * std::sin(kTwoPi * (2 * x + y) / kSize) + 0.4 * std::sin(kTwoPi * (x - 3 * y) / kSize);
      const int v = static_cast<int>(std::lround(128 + 100 * s));
      img.At(x, y) = Argb(255, v, v, v);
    }
  return img;
}

// Foam: near-white flecks over a pale blue-white.
Image FoamColour() {
  Image img;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double s = std::sin(kTwoPi * 5 * x / kSize) * std::sin(kTwoPi * 3 * y / kSize);
      const int d = static_cast<int>(std::lround(s * 20));
      img.At(x, y) = Argb(255, 225 + d, 235 + d / 2, 240 + d / 2);
    }
  return img;
}

// The foam's cover as grey levels: streaks along u, strongest in the
// middle rows.
Image FoamCover() {
  Image img;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double streak = 0.5 + 0.5 * std::sin(kTwoPi * (4 * x + y) / kSize);
      const double band = 0.5 - 0.5 * std::cos(kTwoPi * y / kSize);
      const int v = static_cast<int>(std::lround(255 * (0.35 + 0.65 * streak * band)));
      img.At(x, y) = Argb(255, v, v, v);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkenvtex FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Image side = SideFace();
  bool ok = true;
  for (const char* face : {"rt", "lf", "bk", "fr"}) ok = ok && WriteTga(folder + "/Sky_" + face + ".tga", side);
  ok = ok && WriteTga(folder + "/Sky_up.tga", Solid(Argb(255, 70, 120, 210)));
  ok = ok && WriteTga(folder + "/Sky_dn.tga", Solid(Argb(255, 175, 190, 205)));
  ok = ok && WriteTga(folder + "/DefaultWater_GF2.tga", Ripples(40, 90, 120, 2, 3, 12));
  ok = ok && WriteTga(folder + "/DefaultWater.tga", Ripples(30, 70, 110, 3, 2, 10));
  ok = ok && WriteTga(folder + "/Water_grayscale.tga", GreyWaves());
  ok = ok && WriteTga(folder + "/Foam.tga", FoamColour());
  ok = ok && WriteTga(folder + "/FoamAlpha.tga", FoamCover());
  ok = ok && WriteTga(folder + "/Clouds.tga", Clouds());
  if (!ok) {
    std::fprintf(stderr, "mkenvtex: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
