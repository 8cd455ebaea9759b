// One complete weather: sky box, sun and light, fog, wind, cloud shadows,
// shadow and lens-flare strength, water colour and a particle system. It is
// read from and written to a weather INI file, saved in the weather module's
// situation entry and blended section by section towards another weather.
#pragma once

#include <array>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krStreamIO;
class kgTextureDx;
class sgGravity;
class sgPCloud;

struct envColor {
  f32 r = 0.f, g = 0.f, b = 0.f, a = 1.f;
};

class envWeather {
 public:
  static constexpr u32 kRecordVersion = 1;
  static constexpr u32 kMaxLayers = 3;
  static constexpr f32 kDefaultFadeTime = 10.f;
  static constexpr f32 kColorScale = 0.003921569f;   // 1 / 255
  static constexpr f32 kCloudUVUnit = 9.765625e-6f;  // 1 / 102400
  static constexpr i32 kFirstEventId = 100;
  static constexpr const char* kDefaultGravity = "default.gravity";

  struct SkySection {
    i32 use = 0;
    krString textureName;
    std::shared_ptr<kgTextureDx> texture;
    std::array<std::shared_ptr<kgTextureDx>, kMaxLayers> layers;
    std::array<f32, kMaxLayers> weights{};
    i32 layerCount = 0;
  };
  struct LightDirSection {
    i32 use = 0;
    f32 sun[3] = {0.f, 0.f, 0.f};
    f32 direction[3] = {0.f, 0.f, 0.f};
  };
  struct LightSection {
    i32 use = 0;
    envColor ambient, diffuse, specular;
    f32 multiplier = 0.f;
  };
  struct FogSection {
    i32 use = 0;
    f32 nearPlane = 0.f;
    f32 farPlane = 0.f;
    envColor color, border;
  };
  struct WindSection {
    i32 use = 0;
    f32 direction[2] = {0.f, 0.f};
    f32 strength = 0.f;
  };
  struct CloudSection {
    i32 use = 0;
    f32 uvScale = 0.f;
    f32 windMultiplier = 0.f;
    f32 alpha = 0.f;
  };
  struct AlphaSection {
    i32 use = 0;
    f32 alpha = 0.f;
  };
  struct WaterSection {
    i32 use = 0;
    envColor color;
  };
  // The particle system: its file, whether it runs, how much of it the
  // blend shows, and its nodes in the sector scene (a cloud, pulled by a
  // gravity node). A weather that built its cloud owns it and its gravity
  // node; a blend weather only points at the cloud of a weather it blends.
  struct ParticleSection {
    u8 use = 0;
    u8 enable = 0;
    krString fileName;
    f32 factor = 0.f;
    sgPCloud* node = nullptr;
    sgGravity* gravity = nullptr;
    bool owned = false;
  };

  envWeather();
  virtual ~envWeather();
  envWeather(const envWeather&) = delete;
  envWeather& operator=(const envWeather&) = delete;

  void ReadIni(krINI& ini);
  // The file by its data name, else by the full path; unchanged when the
  // file does not load. Name, fade time and id are kept.
  bool Import(const char* fileName, const char* fullPath);
  bool Export(const char* path) const;
  // The binary record, both directions. Reading answers false (with a log
  // line) on a forged or truncated record; what was read so far is kept in
  // this weather, which the caller then drops.
  bool Serialize(krStreamIO* stream);
  void Blend(const envWeather& target, envWeather& out, f32 t, f32 total) const;

  void SetName(const char* name) { m_name.Assign(name ? name : ""); }
  const char* GetName() const;
  void SetId(i32 id) { m_id = id; }
  i32 GetId() const { return m_id; }
  void SetFadeTime(f32 seconds) { m_fadeTime = seconds; }
  f32 GetFadeTime() const { return m_fadeTime; }
  bool IsPrimary() const { return m_id == 0; }

  void SetSunPosition(f32 x, f32 y, f32 z);
  void SetSkyTexture(const char* name);
  // The name; with particles on, the nodes are built again from it.
  void SetParticleName(const char* name);
  // On: the nodes are built again. The flag is stored and the cloud node,
  // when there is one, hidden or shown by it.
  void SetParticleEnable(u8 flag);
  // The cloud node from the particle file the virtual file table finds
  // (none when it does not know the name) under the sector scene root,
  // pulled by the gravity node ("default.gravity" when known), started.
  void BuildParticles();
  // Deletes the cloud node this weather owns (its gravity node stays for
  // the next one); forgets one it points at.
  void DestroyParticles();
  sgPCloud* GetParticleNode() const { return m_particles.node; }
  // Releases the sky texture and layers; particle nodes are forgotten.
  void Clear();
  f32 GetCloudUVScale() const { return m_clouds.uvScale * kCloudUVUnit; }

  // The six face names of a sky texture name: the two letters before a
  // four-character extension replaced by "rt", "lf", "bk", "fr", "up", "dn".
  // False for a name too short to hold them.
  static bool MakeSkyFaceNames(const char* name, std::array<krString, 6>& faces);

  SkySection m_sky;
  LightDirSection m_lightDir;
  LightSection m_light[2];
  FogSection m_fog;
  WindSection m_wind;
  CloudSection m_clouds;
  AlphaSection m_shadow;
  AlphaSection m_lensFlare;
  WaterSection m_water;
  ParticleSection m_particles;

 private:
  void ReadSections(krINI& ini);

  krString m_name;
  f32 m_fadeTime = kDefaultFadeTime;
  i32 m_id = 0;
};
