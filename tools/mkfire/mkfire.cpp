// mkfire: writes the sample fire into the folder named on the command line
// (the data's "Particle"): "fire.sspray", a small spray rising along its
// emitter's Z axis; its particle material "Shaders/fire.stdmat" (additive;
// diffuse slot: the sprite and the colour ramp, opacity slot: the alpha
// ramp); and the three small textures in "Textures". Beside it, at the
// scale of buildings, the camp fire's flames "campfire.sspray", the chimney
// smoke "smoke.sspray" (grey, covering by its opacity), the demolition dust
// "Troop_Dust_V1.sspray" and what projectiles leave (a ball's trail, and
// splinters, a splash or dust where it lands), the flames' burst of a building
// brought down "explosion_V1.sspray", with their grey and brown
// materials, and the arrows' ribbon "Textures/Spline_Shoot.tga". The bytes are the same on every run.
//
//   mkfire FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../SampleTga.h"
#include "Core/krSafeFile.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Record versions of the particle and material files.
constexpr uint32_t kSprayVersion = 104;
constexpr uint32_t kConeVersion = 101;
constexpr uint32_t kSlotVersion = 100;
constexpr uint32_t kMaterialVersion = 103;
constexpr uint32_t kBitmapVersion = 104;
constexpr uint32_t kTransformVersion = 100;
constexpr uint32_t kRampVersion = 100;
// Texture-map kinds of a material slot.
constexpr int32_t kMapBitmap = 0;
constexpr int32_t kMapPair = 1;
constexpr int32_t kMapRamp = 3;
constexpr int kUnusedSlots = 5;

// Little-endian records, as the engine's binary streams write them.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    m_data.push_back(v);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) m_data.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& F32(std::initializer_list<float> values) {
    for (float v : values) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      U32(bits);
    }
    return *this;
  }
  // A length (with the terminating zero) and the text.
  Bytes& String(const char* text) {
    const size_t n = std::strlen(text) + 1;
    U32(static_cast<uint32_t>(n));
    m_data.insert(m_data.end(), text, text + n);
    return *this;
  }
  Bytes& Append(const Bytes& other) {
    m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return m_data; }

 private:
  std::vector<uint8_t> m_data;
};

// A spray of the material, in world units: speed a frame, life in frames,
// particle size.
struct SprayLook {
  const char* material;
  float speed;
  uint32_t life;
  float size;
  // A burst emits once, for its first frames; the others go on.
  uint8_t oneShot = 0;
  uint32_t stop = 100;
};
constexpr SprayLook kFire{"fire", 0.03f, 40, 0.15f};
// The same flames at the scale of the world, for the camp fire's stones.
constexpr SprayLook kCampFire{"fire", 7.f, 30, 140.f};
constexpr SprayLook kSmoke{"smoke", 12.f, 90, 260.f};
constexpr SprayLook kDust{"dust", 6.f, 60, 700.f};
// What projectiles leave: the smoke behind a ball in flight, and the burst
// where it lands (on a building, in water, on the ground).
constexpr SprayLook kBallTrail{"smoke", 2.f, 20, 90.f};
constexpr SprayLook kSplinters{"dust", 10.f, 25, 120.f, 1, 8};
constexpr SprayLook kSplash{"smoke", 14.f, 20, 200.f, 1, 8};
constexpr SprayLook kImpactDust{"dust", 8.f, 40, 400.f, 1, 8};
// The flash of a building brought down by shots: a short burst of flames.
constexpr SprayLook kExplosion{"fire", 16.f, 30, 500.f, 1, 8};

Bytes Spray(const SprayLook& look) {
  Bytes out;
  out.U32(kSprayVersion).String(look.material);
  out.U8(1).U32(0).U32(2);                           // rate mode: 2 particles a frame
  out.F32({look.speed, 0.5f});                       // speed and its variation
  out.U8(0).F32({0.f, 0.f, 1.f});                    // fixed direction (cloud only)
  out.U32(0).U32(look.stop).U32(100);                // start, stop, period
  out.U32(look.life).U32(look.life / 2);             // life and its variation
  out.F32({look.size, 0.3f});                        // size and its variation
  out.F32({120.f, 60.f});                            // spin period and its variation
  out.F32({0.f, kPi});                               // start angle and its variation
  out.F32({5.f, 20.f});                              // grow and fade times
  out.U32(0);                                        // no force names
  out.U32(0).U8(look.oneShot).U8(0);                 // reserved, one-shot, always update
  out.U8(1).U8(0).U32(0);                            // mirror, shader flag, shape
  out.U32(kConeVersion).F32({0.f, 0.3f, 0.f, kPi});  // cone angle, spread, roll, spread
  return out;
}

Bytes Slot(const Bytes* map = nullptr) {
  Bytes out;
  out.U32(kSlotVersion).F32({1.f});
  if (!map) return out.U8(0);
  return out.U8(1).Append(*map);
}

Bytes Bitmap(const char* name, const char* file) {
  Bytes out;
  out.I32(kMapBitmap).String(name).U32(0).U32(kBitmapVersion).String(file);
  out.U32(1).U32(0).U32(1);                                          // reserved, reserved, channel 1
  out.U32(kTransformVersion).U32(1).F32({0.f, 0.f, 1.f, 1.f, 0.f});  // identity transform
  out.U32(1).U32(0).U8(0).U32(0);                                    // one frame, no frame names
  return out;
}

Bytes Ramp(const char* file) {
  Bytes out;
  return out.I32(kMapRamp).U32(kRampVersion).String(file);
}

Bytes Pair(const char* name, const Bytes& first, const Bytes& second) {
  Bytes out;
  return out.I32(kMapPair).String(name).U32(1).Append(Slot(&first)).Append(Slot(&second));
}

// How a material's sprites meet what lies behind them: flames add light,
// smoke covers by its opacity.
enum Blend : uint32_t { kBlendCover = 0, kBlendAdd = 1 };

// The material "<name>": the sprite "fire.tga" through the ramps
// "<name>_ramp.tga" and "<name>_alpha.tga".
Bytes Material(const std::string& name, Blend blend) {
  Bytes out;
  out.U32(kMaterialVersion).String(name.c_str());
  out.F32({0, 0, 0, 1}).F32({1, 1, 1, 1}).F32({1, 1, 1, 1});  // ambient, diffuse, specular
  out.F32({50.f, 1.f}).F32({0, 0, 0, 0}).F32({0.f});          // level, gloss, self-illumination
  out.U32(blend).F32({1.f}).U8(0).U8(0);                      // transparency
  const std::string ramp = name + "_ramp.tga", alpha = name + "_alpha.tga";
  const Bytes diffuse = Pair("FireDiffuse", Bitmap("Flame", "fire.tga"), Ramp(ramp.c_str()));
  const Bytes opacity = Ramp(alpha.c_str());
  out.Append(Slot(&diffuse)).Append(Slot(&opacity));
  for (int k = 0; k < kUnusedSlots; ++k) out.Append(Slot());
  return out.String("");
}

std::vector<uint32_t> Pixels(int width, int height, const std::function<uint32_t(int, int)>& colourAt) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(colourAt(x, y));
  return pixels;
}

// A soft round blob, brightest in the middle.
uint32_t Flame(int x, int y) {
  const double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
  const int v = std::clamp(static_cast<int>(255 * (1.0 - d * d)), 0, 255);
  return Argb(255, v, v, v);
}

// White-yellow at birth, orange, then dark red.
uint32_t ColourRamp(int x, int) {
  const double t = x / 15.0;
  return Argb(255, static_cast<int>(255 - 120 * t * t), static_cast<int>(230 * (1 - t) + 20),
              static_cast<int>(200 * (1 - t) * (1 - t)));
}

// Light grey smoke darkening as it rises; pale brown dust.
uint32_t SmokeRamp(int x, int) {
  const int v = static_cast<int>(200 - 80 * x / 15.0);
  return Argb(255, v, v, v);
}
uint32_t DustRamp(int x, int) {
  const double t = 1.0 - x / 30.0;
  return Argb(255, static_cast<int>(190 * t), static_cast<int>(160 * t), static_cast<int>(110 * t));
}

// Full at birth, fading out.
uint32_t AlphaRamp(int x, int) {
  const int v = static_cast<int>(255 * (1 - x / 16.0));
  return Argb(255, v, v, v);
}
// The ribbon behind an arrow: white, fading towards its tail.
uint32_t Streak(int x, int) { return Argb(static_cast<int>(200 * x / 15.0), 255, 255, 255); }

// Smoke is thin: a column of puffs stays see-through.
uint32_t SmokeAlphaRamp(int x, int) {
  const int v = static_cast<int>(60 * (1 - x / 16.0));
  return Argb(255, v, v, v);
}

bool Write(const std::filesystem::path& path, const Bytes& bytes) {
  return krWriteFileSafely(path.string().c_str(), bytes.Data().data(), bytes.Data().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkfire FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder / "Shaders", ec);
  std::filesystem::create_directories(folder / "Textures", ec);
  const std::string textures = (folder / "Textures").string();
  bool ok =
      Write(folder / "fire.sspray", Spray(kFire)) && WriteTga32(textures + "/fire.tga", 16, 16, Pixels(16, 16, Flame));
  ok = ok && Write(folder / "campfire.sspray", Spray(kCampFire));
  ok = ok && Write(folder / "smoke.sspray", Spray(kSmoke)) && Write(folder / "Troop_Dust_V1.sspray", Spray(kDust));
  ok = ok && WriteTga32(textures + "/Spline_Shoot.tga", 16, 4, Pixels(16, 4, Streak));
  ok = ok && Write(folder / "Canonball_trail_V1.sspray", Spray(kBallTrail)) &&
       Write(folder / "Splinter_Wood_V1.sspray", Spray(kSplinters)) &&
       Write(folder / "Water_Impact_V1.sspray", Spray(kSplash)) &&
       Write(folder / "Impact_Dust_V1.sspray", Spray(kImpactDust)) &&
       Write(folder / "explosion_V1.sspray", Spray(kExplosion));
  struct Look {
    const char* name;
    uint32_t (*colours)(int, int);
    uint32_t (*opacity)(int, int);
    Blend blend;
  };
  const Look looks[] = {{"fire", ColourRamp, AlphaRamp, kBlendAdd},
                        {"smoke", SmokeRamp, SmokeAlphaRamp, kBlendCover},
                        {"dust", DustRamp, AlphaRamp, kBlendAdd}};
  for (const Look& look : looks) {
    const std::string n = look.name;
    ok = ok && Write(folder / "Shaders" / (n + ".stdmat"), Material(n, look.blend)) &&
         WriteTga32(textures + "/" + n + "_ramp.tga", 16, 1, Pixels(16, 1, look.colours)) &&
         WriteTga32(textures + "/" + n + "_alpha.tga", 16, 1, Pixels(16, 1, look.opacity));
  }
  if (!ok) {
    std::fprintf(stderr, "mkfire: could not write the sample fire into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
