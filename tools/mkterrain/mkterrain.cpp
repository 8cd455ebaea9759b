// mkterrain: writes the sample terrain textures into a folder: for every
// ground kind two colour variants and a bump height map, in the tints of
// the three texture sets, plus the fallback "NoImage.tga", the
// territories' "territory_inside.tga" and "territory_border.tga", the construction gauges' "buildings_jauge.tga" and
// the ground carpets' textures. Uncompressed 24-bit
// TGA files, the same bytes on every run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

struct Rgb {
  int r, g, b;
};

// A small deterministic hash noise in [0, 255].
int Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

// Noise smoothed over a 4-texel lattice, wrapping, so the texture tiles.
int Smooth(int x, int y, int seed) {
  const int cell = 8;
  const int x0 = x / cell, y0 = y / cell, n = kSize / cell;
  const int fx = x % cell, fy = y % cell;
  auto at = [&](int i, int j) { return Noise((i + n) % n, (j + n) % n, seed); };
  const int top = at(x0, y0) * (cell - fx) + at(x0 + 1, y0) * fx;
  const int bottom = at(x0, y0 + 1) * (cell - fx) + at(x0 + 1, y0 + 1) * fx;
  return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

bool WriteTga(const std::string& path, const std::vector<Rgb>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const unsigned char header[18] = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSize & 0xFF, kSize >> 8, kSize & 0xFF, kSize >> 8, 24, 0};
  std::fwrite(header, 1, sizeof(header), f);
  for (const Rgb& p : pixels) {
    const unsigned char bgr[3] = {static_cast<unsigned char>(p.b), static_cast<unsigned char>(p.g),
                                  static_cast<unsigned char>(p.r)};
    std::fwrite(bgr, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

std::vector<Rgb> Texture(Rgb base, int spread, int seed) {
  std::vector<Rgb> out;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int v = (Smooth(x, y, seed) - 128) * spread / 128 + (Noise(x, y, seed + 7) - 128) * spread / 512;
      out.push_back({Clamp(base.r + v), Clamp(base.g + v), Clamp(base.b + v)});
    }
  return out;
}

struct Ground {
  const char* name;
  Rgb colour;
  int spread;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkterrain <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Ground grounds[] = {{"dry", {176, 150, 96}, 30},   {"poor", {120, 140, 70}, 28}, {"rich", {70, 120, 40}, 26},
                            {"rock", {128, 124, 118}, 40}, {"river", {60, 90, 110}, 18}, {"swamp", {70, 86, 56}, 24},
                            {"humus", {78, 62, 40}, 22}};
  // Set 0 summer, set 1 autumn, set 2 winter.
  const Rgb tints[] = {{0, 0, 0}, {30, -10, -20}, {60, 70, 90}};
  bool ok = true;
  for (int set = 0; set < 3; ++set)
    for (int g = 0; g < 7; ++g)
      for (int variant = 0; variant < 2; ++variant) {
        const Ground& ground = grounds[g];
        Rgb c = {ground.colour.r + tints[set].r, ground.colour.g + tints[set].g, ground.colour.b + tints[set].b};
        if (variant) c = {c.r - 14, c.g - 8, c.b - 6};
        const std::string name = folder + "/" + ground.name + std::to_string(set) + (variant ? "b" : "a") + ".tga";
        ok = WriteTga(name, Texture(c, ground.spread, g * 10 + variant)) && ok;
      }
  for (int g = 0; g < 7; ++g)
    ok = WriteTga(folder + "/" + grounds[g].name + "_bump.tga", Texture({128, 128, 128}, 60, 100 + g)) && ok;
  std::vector<Rgb> checker;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) checker.push_back(((x / 8) + (y / 8)) % 2 ? Rgb{255, 0, 255} : Rgb{0, 0, 0});
  ok = WriteTga(folder + "/NoImage.tga", checker) && ok;
  ok = WriteTga(folder + "/territory_inside.tga", Texture({230, 230, 230}, 20, 200)) && ok;
  // The border ribbons' texture: light across its width, darker at the
  // ribbon's outer edge of each band.
  std::vector<Rgb> border;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int v = 255 - (y % (kSize / 2)) * 2;
      border.push_back({v, v, v});
    }
  ok = WriteTga(folder + "/territory_border.tga", border) && ok;
  // The construction gauges' picture: dark at its left end, light at its right.
  std::vector<Rgb> gauge;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) gauge.push_back({64 + x * 191 / (kSize - 1), 64 + x * 191 / (kSize - 1), 64});
  ok = WriteTga(folder + "/buildings_jauge.tga", gauge) && ok;
  // The ground carpets: roads, squares and yards, fields, the carpets'
  // fallback and the decal atlas.
  const Ground carpets[] = {{"carpet_dirt", {150, 118, 80}, 24},   {"carpet_paved", {140, 136, 128}, 30},
                            {"carpet_shiny", {196, 190, 178}, 20}, {"carpet_bump", {128, 128, 128}, 50},
                            {"field_vine", {96, 120, 50}, 30},     {"field_orchard", {80, 130, 60}, 26},
                            {"field_cattle", {110, 150, 70}, 22},  {"field_wheat", {214, 180, 90}, 26},
                            {"Default", {128, 128, 128}, 0},       {"Decal", {40, 34, 30}, 30}};
  for (int k = 0; k < 10; ++k)
    ok =
        WriteTga(folder + "/" + carpets[k].name + ".tga", Texture(carpets[k].colour, carpets[k].spread, 300 + k)) && ok;
  if (!ok) std::fprintf(stderr, "mkterrain: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
