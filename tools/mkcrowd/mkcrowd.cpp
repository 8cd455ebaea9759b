// mkcrowd: writes the sample crowd sprite database "crowd.bboard" and its
// texture page into a folder. The page holds a small townsman seen from
// four directions (columns) in four steps of his walk (rows); the database
// gives every motion of the sample puppets these frames at two camera
// elevations. Below the townsman the page holds an arrow in flight, the one
// frame of the projectiles' arrow motion. Beside them the puppets' blob
// shadow "shadow_puppets.tga".
// Little-endian, the same bytes on every run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../SampleTga.h"

namespace {

constexpr int kCell = 32;  // texels of one frame
constexpr int kColumns = 4;
constexpr int kRows = 4;
// The page: the townsman's rows, then the arrow's row, the rest left clear
// so that the page keeps power-of-two sides.
constexpr int kArrowRow = kRows;
constexpr int kPageRows = 8;
constexpr const char* kPage = "crowd_page0.tga";
// The sample puppet kinds' models and animations, by the paths the virtual
// file table resolves them to from the program's folder ("..\DATA" walked
// with backslashes): a motion's name is the two paths joined.
constexpr const char* kMotions[][2] = {
    {"..\\data\\mesh\\farmer.sg", "..\\data\\mesh\\farmer_walk.anim"},
    {"..\\data\\mesh\\farmer.sg", "..\\data\\mesh\\farmer_wait.anim"},
};
constexpr const char* kArrowMotion[2] = {"..\\data\\mesh\\arrow_v1.sg", "..\\data\\mesh\\arrow_v1.anim"};

// Where a frame stands on its anchor, in world units: left, right, top,
// bottom.
struct FrameExtent {
  float left, right, top, bottom;
};
// The townsman stands on his anchor, 80 units wide and 160 high; the arrow,
// 120 long, is centred on its own.
constexpr FrameExtent kFigure{-40.f, 40.f, 160.f, 0.f};
constexpr FrameExtent kArrow{-60.f, 60.f, 12.f, -12.f};

class Writer {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v = 0;
    static_assert(sizeof(v) == sizeof(f));
    __builtin_memcpy(&v, &f, 4);
    U32(v);
  }
  // A u32 count (length + 1), the characters and a 0.
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size() + 1));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
  }
  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(m_bytes.data(), 1, m_bytes.size(), f) == m_bytes.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

void WriteFrame(Writer& w, int column, int row, float phase, const FrameExtent& extent) {
  const float width = static_cast<float>(kCell * kColumns), height = static_cast<float>(kCell * kPageRows);
  w.U32(101);
  w.F32(phase);                         // phase key
  w.F32(column * kCell / width);        // left u
  w.F32(row * kCell / height);          // top v
  w.F32((column + 1) * kCell / width);  // right u
  w.F32((row + 1) * kCell / height);    // bottom v
  w.U32(0);                             // page
  w.F32(1.f);
  w.F32(1.f);
  w.F32(extent.left);
  w.F32(extent.right);
  w.F32(extent.top);
  w.F32(extent.bottom);
}

// Every direction of a motion at two camera elevations: the rows given, one
// frame each, from the first row.
void WriteMotion(Writer& w, const std::string& name, int firstRow, int rows, const FrameExtent& extent) {
  w.Text(name);
  w.U32(102);
  w.Text("");
  w.Text("");
  const float elevations[] = {0.f, 0.5f};
  w.U32(2);
  for (float elevation : elevations) {
    w.F32(elevation);
    w.U32(kColumns);
    for (int column = 0; column < kColumns; ++column) {
      w.F32(static_cast<float>(column) / kColumns);
      w.U32(static_cast<uint32_t>(rows));
      for (int row = 0; row < rows; ++row)
        WriteFrame(w, column, firstRow + row, static_cast<float>(row) / rows, extent);
    }
  }
  w.F32(0.f);
  w.F32(0.f);
  w.F32(0.f);
}

// The townsman of one cell: a head, a tunic whose colour tells the
// direction, and legs apart by the step (0 to 3); transparent around him.
uint32_t FigureTexel(int column, int row, int x, int y) {
  static const uint32_t tunics[kColumns] = {Argb(255, 170, 40, 30), Argb(255, 40, 120, 170), Argb(255, 60, 150, 50),
                                            Argb(255, 180, 150, 40)};
  const int cx = kCell / 2;
  const int dx = x - cx;
  if (y >= 3 && y < 9 && dx * dx + (y - 6) * (y - 6) <= 9) return Argb(255, 230, 190, 150);
  if (y >= 9 && y < 21 && dx >= -5 && dx <= 5) return tunics[column];
  // Each step of the walk spreads the legs its own way.
  const int spread = 1 + row;
  if (y >= 21 && y < 31 && (dx == -spread || dx == -spread - 1 || dx == spread || dx == spread + 1))
    return Argb(255, 70, 50, 30);
  return Argb(0, 0, 0, 0);
}

// The arrow of every direction: a dark shaft across the cell, an iron head
// to the right and pale feathers to the left.
uint32_t ArrowTexel(int x, int y) {
  const int dy = y - kCell / 2;
  if (x >= kCell - 6 && x < kCell - 1 && dy * 2 >= -(kCell - 1 - x) && dy * 2 <= kCell - 1 - x)
    return Argb(255, 150, 150, 160);
  if (x >= 1 && x < 7 && (dy == -2 || dy == 2 || dy == -1 || dy == 1)) return Argb(255, 235, 235, 220);
  if (x >= 1 && x < kCell - 6 && (dy == 0 || dy == 1)) return Argb(255, 80, 50, 25);
  return Argb(0, 0, 0, 0);
}

uint32_t PageTexel(int x, int y) {
  const int column = x / kCell, row = y / kCell;
  if (row < kRows) return FigureTexel(column, row, x % kCell, y % kCell);
  if (row == kArrowRow) return ArrowTexel(x % kCell, y % kCell);
  return Argb(0, 0, 0, 0);
}

// The blob shadow: black, opaque at the centre and fading to the rim.
std::vector<uint32_t> ShadowTexels(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  const float c = (size - 1) * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d2 = ((x - c) * (x - c) + (y - c) * (y - c)) / (c * c);
      const int a = d2 >= 1.f ? 0 : static_cast<int>(160.f * (1.f - d2));
      pixels[static_cast<size_t>(y) * size + x] = Argb(a, 0, 0, 0);
    }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkcrowd <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int width = kCell * kColumns, height = kCell * kPageRows;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = PageTexel(x, y);
  if (!WriteTga32(folder + "/" + kPage, width, height, pixels)) {
    std::fprintf(stderr, "mkcrowd: cannot write %s/%s\n", folder.c_str(), kPage);
    return 1;
  }
  if (!WriteTga32(folder + "/shadow_puppets.tga", 32, 32, ShadowTexels(32))) {
    std::fprintf(stderr, "mkcrowd: cannot write %s/shadow_puppets.tga\n", folder.c_str());
    return 1;
  }
  Writer w;
  w.U32(sizeof(kMotions) / sizeof(kMotions[0]) + 1);
  for (const auto& motion : kMotions) WriteMotion(w, std::string(motion[0]) + motion[1], 0, kRows, kFigure);
  WriteMotion(w, std::string(kArrowMotion[0]) + kArrowMotion[1], kArrowRow, 1, kArrow);
  w.U32(1);
  w.Text(kPage);
  if (!w.Save(folder + "/crowd.bboard")) {
    std::fprintf(stderr, "mkcrowd: cannot write %s/crowd.bboard\n", folder.c_str());
    return 1;
  }
  return 0;
}
