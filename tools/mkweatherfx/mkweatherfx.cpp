// mkweatherfx: writes the sample weather particles into the folder named on
// the command line (the staged "Data/Game_Data/FX", where the weather page
// browses for them): rain and snow clouds wide enough to fill the view once
// the weather places them in front of the camera, the gravity that pulls
// them down, and their sprites and materials. Every file is made the same
// way on every run.
//
//   mkweatherfx FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../SampleTga.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysPCloudMdl.h"
#include "Graph3D/Shader/shdStdmat.h"

namespace {

constexpr int kSprite = 16;

bool Save(const std::string& path, const std::function<bool(krStreamIO*)>& transfer) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  if (!transfer(&stream)) return false;
  krSafeFile file;
  return file.Begin(path.c_str()) && file.Write(stream.GetData(), stream.GetSize()) && file.Commit();
}

// A cloud: a box width x width x depth (scaled 2, 2, 1 by the weather)
// that lets `rate` particles fall a frame, `speed` units a frame downwards.
bool WriteCloud(const std::string& path, const char* name, u32 rate, u32 life, f32 speed, f32 size, f32 width,
                f32 depth) {
  sysPCloudMdl cloud;
  sysSystemSettings& s = cloud.Settings();
  s.name = name;
  s.forceNames = {krString("gravity")};
  s.rateMode = 1;
  s.rate = rate;
  s.life = life;
  s.lifeVar = life / 4;
  s.speed = speed;
  s.speedVar = 0.2f;
  s.fixedDir = 1;
  s.dir = kmPnt3<float>(0.f, 0.f, -1.f);
  s.shape = sysSHAPE_BOX;
  s.stop = s.period = 600;
  s.size = size;
  s.sizeVar = 0.3f;
  s.fadeTime = 0.2f;
  s.growTime = 0.05f;
  cloud.m_width = cloud.m_height = width;
  cloud.m_depth = depth;
  return Save(path, [&](krStreamIO* io) { return cloud.Serialize(io); });
}

// A sprite: a thin streak for rain, a soft flake for snow (white, the
// shape in the alpha).
bool WriteSprite(const std::string& path, bool streak) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      const f32 dx = (static_cast<f32>(x) + 0.5f) / kSprite - 0.5f;
      const f32 dy = (static_cast<f32>(y) + 0.5f) / kSprite - 0.5f;
      const f32 d = streak ? std::fabs(dx) * 8.f : std::sqrt(dx * dx + dy * dy) * 2.f;
      const int alpha = static_cast<int>(std::max(0.f, 1.f - d) * 255.f);
      pixels.push_back(Argb(alpha, 230, 235, 255));
    }
  return WriteTga32(path, kSprite, kSprite, pixels);
}

bool WriteMaterial(const std::string& path, const char* sprite) {
  shdStdmat material;
  shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
  static_cast<shdTexmapBitmap*>(map.get())->m_fileName = sprite;
  material.m_slots[shdSLOT_DIFFUSE].SetMap(std::move(map));
  return Save(path, [&](krStreamIO* io) { return material.Serialize(io); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkweatherfx FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder + "/Shaders", error);
  std::filesystem::create_directories(folder + "/Textures", error);
  sysGravityMdl gravity;
  gravity.SetStrength(0.5f);
  const bool ok = WriteCloud(folder + "/rain.pcloud", "rain", 40, 45, 60.f, 12.f, 3000.f, 400.f) &&
                  WriteCloud(folder + "/snow.pcloud", "snow", 20, 240, 8.f, 16.f, 3000.f, 400.f) &&
                  Save(folder + "/default.gravity", [&](krStreamIO* io) { return gravity.Serialize(io); }) &&
                  WriteSprite(folder + "/Textures/rain.tga", true) &&
                  WriteSprite(folder + "/Textures/snow.tga", false) &&
                  WriteMaterial(folder + "/Shaders/rain.stdmat", "rain.tga") &&
                  WriteMaterial(folder + "/Shaders/snow.stdmat", "snow.tga");
  if (!ok) {
    std::fprintf(stderr, "mkweatherfx: cannot write the weather particles into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
