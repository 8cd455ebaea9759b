/*
 * Holds one weather as a group of sections (sky, light, fog, wind, clouds, water, particles and
 * others), reads and writes them, and mixes two weathers into a third. Values come from an ini
 * file through ReadSections or from a binary record through Serialize; Export writes the ini form
 * back. Sky names go through SetSkyTexture, which loads the six faces, and particle names lead to
 * scene nodes made by BuildParticles. Blend interpolates the numbers, stacks the sky layers and
 * lends the result a particle node it does not own. The owned flag therefore decides who deletes a
 * node, and code that replaces one must go through DestroyParticles.
 */
#include "EnvironmentController/envWeather.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdModuleBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmMath.h"
#include "Math/kmMatrix4.h"
#include "SceneGraph/sgNode.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgParticle.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "Win32/plCrt.h"

namespace {

// An unset string has null data. Turning it into "" lets callers use strlen, %s and file lookups
// without a test of their own.
const char* envWeatherText(const krString& s) { return s.GetData() ? s.GetData() : ""; }

// A vector of length zero is left as it is, which avoids dividing by zero.
void envWeatherNormalize3(f32 v[3]) {
  const f32 len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len != 0.f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Three integers of 0..255 as a colour with alpha 1; the fallback when the
// key does not hold exactly three.
envColor envWeatherReadRgb(krINI& ini, const char* section, const char* key, i32 fr, i32 fg, i32 fb) {
  krIntList list;
  const u32 n = ini.GetIntList(section, key, list);
  envColor c;
  // It is all or nothing: a key with "10 20" gives the whole fallback colour, not 10 and 20 with a
  // fallback blue.
  if (n == 3 && list.size() >= 3) {
    fr = list[0];
    fg = list[1];
    fb = list[2];
  }
  c.r = static_cast<f32>(fr) * envWeather::kColorScale;
  c.g = static_cast<f32>(fg) * envWeather::kColorScale;
  c.b = static_cast<f32>(fb) * envWeather::kColorScale;
  c.a = 1.f;
  return c;
}

// A colour component as written to a weather file: trunc(v × 255), held to
// the range of an int for components a file made huge.
i32 envWeatherByte(f32 v) { return plCrt::ClampToInteger<i32>(v * 255.f); }

// A string of the record: u32 count n, then n bytes (the text and its zero).
bool envWeatherSerializeString(krStreamIO* stream, krString& text, const char* what) {
  // A count of 0 is accepted when loading and gives an empty text. Saving never writes 0, since
  // the closing zero is counted: "Rain" becomes 5 and five bytes, and an empty text becomes 1 and
  // a single zero.
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    u32 n = 0;
    if (!wdModuleBase::SerializeCount(stream, &n, 1, what)) return false;
    std::string bytes(n, '\0');
    if (n && stream->Serialize(bytes.data(), 1, n) != n) return false;
    text.Assign(bytes.c_str());  // up to the first zero
    return true;
  }
  const char* s = envWeatherText(text);
  u32 n = static_cast<u32>(std::strlen(s)) + 1;
  if (stream->Serialize(&n, 4, 1) != 1) return false;
  return stream->Serialize(const_cast<char*>(s), 1, n) == n;
}

bool envWeatherMoveColor(krStreamIO* stream, envColor& c) {
  // Going through a plain array lets the same code load and save. When the move fails the colour
  // keeps its old value.
  f32 v[4] = {c.r, c.g, c.b, c.a};
  if (!krStreamMove(stream, v, sizeof v)) return false;
  c = {v[0], v[1], v[2], v[3]};
  return true;
}

// A section's version word and its one-byte use flag.
bool envWeatherSectionHead(krStreamIO* stream, u32 written, u32& version, i32& use) {
  // When saving, the word written is the caller's version; when loading, it is replaced by the one
  // in the stream, which the caller can test to see which fields follow.
  version = written;
  if (!krStreamMove(stream, &version, 4)) return false;
  // The flag is held as an int but takes one byte in the stream, so it passes through a byte in
  // both directions.
  u8 flag = static_cast<u8>(use);
  if (!krStreamMove(stream, &flag, 1)) return false;
  use = flag;
  return true;
}

// At e = 0 the result is a and at e = 1 it is b. With a = 100, b = 200 and e = 0.25 it is 75 + 50
// = 125.
f32 envWeatherLerp(f32 a, f32 b, f32 e) { return a * (1.f - e) + b * e; }

envColor envWeatherLerp(const envColor& a, const envColor& b, f32 e) {
  return {envWeatherLerp(a.r, b.r, e), envWeatherLerp(a.g, b.g, e), envWeatherLerp(a.b, b.b, e),
          envWeatherLerp(a.a, b.a, e)};
}

}  // namespace

envWeather::envWeather() = default;

envWeather::~envWeather() {
  // The cloud is deleted before the gravity node that was added to it as a force. DestroyParticles
  // leaves gravity alone, so it needs its own delete here.
  DestroyParticles();
  KR_DELETE(m_particles.gravity);
}

const char* envWeather::GetName() const { return envWeatherText(m_name); }

// The position is kept unscaled, while the direction points from the sun to the origin with length
// 1. A sun at (0, 3, 4) gives the direction (0, -0.6, -0.8).
void envWeather::SetSunPosition(f32 x, f32 y, f32 z) {
  m_lightDir.sun[0] = x;
  m_lightDir.sun[1] = y;
  m_lightDir.sun[2] = z;
  m_lightDir.direction[0] = -x;
  m_lightDir.direction[1] = -y;
  m_lightDir.direction[2] = -z;
  envWeatherNormalize3(m_lightDir.direction);
}

void envWeather::ReadIni(krINI& ini) { ReadSections(ini); }

// Fills the sections from the ini and marks them as used, even where the file has no such section
// and the defaults apply. The weather's name, id and fade time are not part of the ini and stay as
// they were.
void envWeather::ReadSections(krINI& ini) {
  m_sky.use = 1;
  ini.GetString("WEATHER_SKYBOX", "Texture", "Default.tga");
  krString sky;
  sky.AssignString(ini.GetCurrentValue());
  SetSkyTexture(envWeatherText(sky));

  // List keys that hold fewer numbers than needed keep zeros where the
  // numbers are missing.
  m_lightDir.use = 1;
  krFloatList sun;
  ini.GetFloatList("WEATHER_LIGHTDIR", "SunPosition", sun);
  sun.resize(3, 0.f);
  SetSunPosition(sun[0], sun[1], sun[2]);

  // Only the first light block is read from the ini, and Blend and Export also use that one alone.
  LightSection& light = m_light[0];
  light.use = 1;
  light.ambient = envWeatherReadRgb(ini, "WEATHER_LIGHT", "AmbientColor", 100, 100, 100);
  light.diffuse = envWeatherReadRgb(ini, "WEATHER_LIGHT", "DiffuseColor", 255, 255, 255);
  light.specular = envWeatherReadRgb(ini, "WEATHER_LIGHT", "SpecularColor", 255, 255, 255);
  light.multiplier = ini.GetFloat("WEATHER_LIGHT", "Multiplier", 1.f);

  m_fog.use = 1;
  m_fog.nearPlane = ini.GetFloat("WEATHER_FOG", "NearPlane", 50000.f);
  m_fog.farPlane = ini.GetFloat("WEATHER_FOG", "FarPlane", 120000.f);
  krIntList fog;
  ini.GetIntList("WEATHER_FOG", "FogColor", fog);
  fog.resize(3, 0);
  m_fog.color = {fog[0] * kColorScale, fog[1] * kColorScale, fog[2] * kColorScale, 1.f};
  krIntList border;
  // The border colour is optional: with no numbers under the key it follows the fog colour, which
  // must therefore be set first.
  if (ini.GetIntList("WEATHER_FOG", "BorderColor", border) == 0) {
    m_fog.border = m_fog.color;
  } else {
    border.resize(3, 0);
    m_fog.border = {border[0] * kColorScale, border[1] * kColorScale, border[2] * kColorScale, 1.f};
  }

  m_wind.use = 1;
  krFloatList wind;
  ini.GetFloatList("WEATHER_WIND", "Direction", wind);
  wind.resize(2, 0.f);
  const f32 windLength = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1]);
  // Stored with length 1, so that only Strength carries the force: "3 4" becomes (0.6, 0.8). A
  // direction of zero stays zero.
  m_wind.direction[0] = windLength != 0.f ? wind[0] / windLength : wind[0];
  m_wind.direction[1] = windLength != 0.f ? wind[1] / windLength : wind[1];
  m_wind.strength = ini.GetFloat("WEATHER_WIND", "Strength", 1.f);

  m_clouds.use = 1;
  m_clouds.uvScale = ini.GetFloat("WEATHER_TERRAIN_CLOUDS", "UVScaleFactor", 1.f);
  m_clouds.windMultiplier = ini.GetFloat("WEATHER_TERRAIN_CLOUDS", "WindMultiplier", 1.f);
  m_clouds.alpha = ini.GetFloat("WEATHER_TERRAIN_CLOUDS", "Alpha", 1.f);

  m_shadow.use = 1;
  m_shadow.alpha = ini.GetFloat("WEATHER_SHADOW", "Alpha", 0.5f);
  m_lensFlare.use = 1;
  m_lensFlare.alpha = ini.GetFloat("WEATHER_LENSFLARE", "Alpha", 0.5f);

  m_water.use = 1;
  krIntList water;
  ini.GetIntList("WEATHER_WATER", "WaterColor", water);
  water.resize(4, 0);
  m_water.color = {water[0] * kColorScale, water[1] * kColorScale, water[2] * kColorScale, water[3] * kColorScale};

  m_particles.use = 1;
  ini.GetString("WEATHER_PARTICLE", "Name", "");
  krString particles;
  particles.AssignString(ini.GetCurrentValue());
  m_particles.fileName.Assign(envWeatherText(particles));
  // Particles start switched off after reading. A node from an earlier file is only hidden here;
  // the new file name takes effect when particles are enabled and the node is rebuilt.
  SetParticleEnable(0);
}

bool envWeather::Import(const char* fileName, const char* fullPath) {
  // The virtual file table is asked first and the full path is used only when it has no entry. A
  // weather whose file cannot be opened is left untouched, as the sections are read after the load
  // succeeds.
  const krString* found = (g_pVirtualTable && fileName) ? g_pVirtualTable->Lookup(fileName) : nullptr;
  const char* path = found ? envWeatherText(*found) : fullPath;
  if (!path) return false;
  krINI ini;
  if (!ini.Load(path)) return false;
  ReadSections(ini);
  return true;
}

// Writes the same sections and keys that ReadSections reads, so an exported file can be imported
// again. Numbers are rounded to the printed decimals, and the use flags, name, id and fade time
// are not written.
bool envWeather::Export(const char* path) const {
  std::string text;
  char line[512];
  auto put = [&](const char* format, auto... args) {
    // A line longer than 511 characters is cut by snprintf, not written past the buffer.
    std::snprintf(line, sizeof line, format, args...);
    text += line;
  };
  const LightSection& l = m_light[0];
  put("[WEATHER_SKYBOX]\n");
  put("Texture\t\t\t= %s\n\n", envWeatherText(m_sky.textureName));
  put("[WEATHER_LIGHTDIR]\n");
  put("SunPosition\t\t= %.1f %.1f %.1f\n\n", static_cast<double>(m_lightDir.sun[0]),
      static_cast<double>(m_lightDir.sun[1]), static_cast<double>(m_lightDir.sun[2]));
  put("[WEATHER_LIGHT]\n");
  put("AmbientColor\t\t= %d %d %d\n", envWeatherByte(l.ambient.r), envWeatherByte(l.ambient.g),
      envWeatherByte(l.ambient.b));
  put("DiffuseColor\t\t= %d %d %d\n", envWeatherByte(l.diffuse.r), envWeatherByte(l.diffuse.g),
      envWeatherByte(l.diffuse.b));
  put("SpecularColor\t\t= %d %d %d\n", envWeatherByte(l.specular.r), envWeatherByte(l.specular.g),
      envWeatherByte(l.specular.b));
  put("Multiplier\t\t= %.2f\n\n", static_cast<double>(l.multiplier));
  put("[WEATHER_FOG]\n");
  put("NearPlane\t\t= %.1f\n", static_cast<double>(m_fog.nearPlane));
  put("FarPlane\t\t= %.1f\n", static_cast<double>(m_fog.farPlane));
  put("FogColor\t\t= %d %d %d\n\n", envWeatherByte(m_fog.color.r), envWeatherByte(m_fog.color.g),
      envWeatherByte(m_fog.color.b));
  put("BorderColor\t\t= %d %d %d\n\n", envWeatherByte(m_fog.border.r), envWeatherByte(m_fog.border.g),
      envWeatherByte(m_fog.border.b));
  put("[WEATHER_WIND]\n");
  put("Direction\t\t= %.3f %.3f\n", static_cast<double>(m_wind.direction[0]), static_cast<double>(m_wind.direction[1]));
  put("Strength\t\t= %.2f\n\n", static_cast<double>(m_wind.strength));
  put("[WEATHER_TERRAIN_CLOUDS]\n");
  put("UVScaleFactor\t\t= %.2f\n", static_cast<double>(m_clouds.uvScale));
  put("WindMultiplier\t\t= %.2f\n", static_cast<double>(m_clouds.windMultiplier));
  put("Alpha\t\t\t= %.2f\n\n", static_cast<double>(m_clouds.alpha));
  put("[WEATHER_SHADOW]\n");
  put("Alpha\t\t\t= %.2f\n\n", static_cast<double>(m_shadow.alpha));
  put("[WEATHER_LENSFLARE]\n");
  put("Alpha\t\t\t= %.2f\n\n", static_cast<double>(m_lensFlare.alpha));
  put("[WEATHER_WATER]\n");
  put("WaterColor\t\t= %d %d %d %d\n\n", envWeatherByte(m_water.color.r), envWeatherByte(m_water.color.g),
      envWeatherByte(m_water.color.b), envWeatherByte(m_water.color.a));
  put("[WEATHER_PARTICLE]\n");
  put("Name\t\t\t= %s\n\n", envWeatherText(m_particles.fileName));
  // Written whole through a temporary file, so a failed export keeps the
  // previous file.
  if (!path || !krWriteFileSafely(path, text.data(), text.size())) {
    KR_LOG(krLOG_FAILED, "Unable to export <%s>", path ? path : "");
    return false;
  }
  return true;
}

// One routine loads and saves: krStreamMove works in the stream's direction, so the order of the
// calls is the record's layout. A failure while loading returns at once and leaves the fields
// already read in place.
bool envWeather::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // A record newer than this code is refused before any field is touched, since its layout is not
  // known. Older versions are handled by the tests further down.
  if (reading && version > kRecordVersion) {
    KR_LOG(krLOG_FILE, "envWeather : record version %u unknown", version);
    return false;
  }
  if (!envWeatherSerializeString(stream, m_name, "envWeather name")) return false;
  if (!krStreamMove(stream, &m_fadeTime, 4) || !krStreamMove(stream, &m_id, 4)) return false;

  // Receives the version words of the sections that have only one layout; the value is not looked
  // at.
  u32 section = 0;
  if (!envWeatherSectionHead(stream, 0, section, m_sky.use)) return false;
  // The name is moved through a copy, so that on loading SetSkyTexture gets it and loads the cube
  // map together with the name.
  krString sky;
  sky.AssignString(m_sky.textureName);
  if (!envWeatherSerializeString(stream, sky, "envWeather sky")) return false;
  if (reading) SetSkyTexture(envWeatherText(sky));

  if (!envWeatherSectionHead(stream, 0, section, m_lightDir.use)) return false;
  // Sun and direction are both stored, so the direction is taken as saved and not worked out again
  // from the sun.
  if (!krStreamMove(stream, m_lightDir.sun, 12) || !krStreamMove(stream, m_lightDir.direction, 12)) return false;

  // Records of version 0 carry two light blocks and later ones carry one. Both must be read for an
  // old record, or the fog section would start at the wrong byte.
  const u32 lightBlocks = version == 0 ? 2 : 1;
  for (u32 b = 0; b < lightBlocks; ++b) {
    LightSection& l = m_light[b];
    u32 lightVersion = 0;
    if (!envWeatherSectionHead(stream, 1, lightVersion, l.use)) return false;
    if (!envWeatherMoveColor(stream, l.ambient) || !envWeatherMoveColor(stream, l.diffuse) ||
        !envWeatherMoveColor(stream, l.specular))
      return false;
    // Light blocks of version 0 have no multiplier. The member then keeps the value it had before
    // loading.
    if (lightVersion != 0 && !krStreamMove(stream, &l.multiplier, 4)) return false;
  }

  u32 fogVersion = 0;
  if (!envWeatherSectionHead(stream, 1, fogVersion, m_fog.use)) return false;
  if (!krStreamMove(stream, &m_fog.nearPlane, 4) || !krStreamMove(stream, &m_fog.farPlane, 4) ||
      !envWeatherMoveColor(stream, m_fog.color))
    return false;
  if (fogVersion != 0) {
    if (!envWeatherMoveColor(stream, m_fog.border)) return false;
  } else if (reading) {
    // Old fog sections have no border colour, so it follows the fog colour, the same fallback that
    // ReadSections uses.
    m_fog.border = m_fog.color;
  }

  if (!envWeatherSectionHead(stream, 0, section, m_wind.use)) return false;
  if (!krStreamMove(stream, m_wind.direction, 8) || !krStreamMove(stream, &m_wind.strength, 4)) return false;

  if (!envWeatherSectionHead(stream, 0, section, m_clouds.use)) return false;
  if (!krStreamMove(stream, &m_clouds.uvScale, 4) || !krStreamMove(stream, &m_clouds.windMultiplier, 4) ||
      !krStreamMove(stream, &m_clouds.alpha, 4))
    return false;

  if (!envWeatherSectionHead(stream, 0, section, m_shadow.use) || !krStreamMove(stream, &m_shadow.alpha, 4))
    return false;
  if (!envWeatherSectionHead(stream, 0, section, m_lensFlare.use) || !krStreamMove(stream, &m_lensFlare.alpha, 4))
    return false;
  if (!envWeatherSectionHead(stream, 0, section, m_water.use) || !envWeatherMoveColor(stream, m_water.color))
    return false;

  // The particle flag is a byte while the helper takes an int by reference, hence the detour
  // through a local.
  i32 particleUse = m_particles.use;
  if (!envWeatherSectionHead(stream, 0, section, particleUse)) return false;
  m_particles.use = static_cast<u8>(particleUse);
  u8 enable = m_particles.enable;
  if (!krStreamMove(stream, &enable, 1)) return false;
  krString particles;
  particles.AssignString(m_particles.fileName);
  if (!envWeatherSerializeString(stream, particles, "envWeather particles")) return false;
  if (reading) {
    m_particles.fileName.Assign(envWeatherText(particles));
    m_particles.enable = enable;
    // The old node is removed here first because BuildParticles returns early, without touching
    // it, when the file is not in the table.
    DestroyParticles();
    if (enable) BuildParticles();
  }
  return true;
}

// Mixes this weather with the target into out, where t is the time since the target began and
// total its whole length, 0 meaning no end. A section the target does not use is taken from this
// weather unchanged. As out keeps its sky layers, it can be blended again with a further target,
// up to three layers.
void envWeather::Blend(const envWeather& target, envWeather& out, f32 t, f32 total) const {
  f32 e = 1.f;
  const f32 fade = target.m_fadeTime;
  // The share of the target rises over its fade time and falls again before the end. With fade 4
  // and total 20, e is 0.25 at t = 1, 1 at t = 10 and 0.5 at t = 18. Where the two ramps overlap,
  // the second one wins.
  if (t < fade) e = t / fade;
  if (total != 0.f && t > total - fade) e = (total - t) / fade;

  // Sky box.
  out.m_sky.use = 1;
  out.m_sky.layers = m_sky.layers;
  out.m_sky.weights = m_sky.weights;
  out.m_sky.layerCount = m_sky.layerCount;
  if (target.m_sky.use && target.m_sky.texture) {
    SkySection& s = out.m_sky;
    switch (s.layerCount) {
      case 0:
        s.layers[0] = target.m_sky.texture;
        s.weights[0] = 1.f;
        s.layerCount = 1;
        break;
      case 1:
        // Two layers share a total weight of 1: e = 0.25 gives 0.75 for the old sky and 0.25 for
        // the new.
        s.layers[1] = target.m_sky.texture;
        s.weights[1] = e;
        s.weights[0] = 1.f - e;
        s.layerCount = 2;
        break;
      case 2:
        s.layers[2] = target.m_sky.texture;
        s.weights[2] = e;
        // The older layers are scaled down to make room, so the sum stays 1. From 0.75 and 0.25
        // with e = 0.5 come 0.375, 0.125 and 0.5.
        s.weights[0] *= 1.f - e;
        s.weights[1] *= 1.f - e;
        s.layerCount = 3;
        break;
      // With three layers taken there is no room, so the target's sky is left out.
      default:
        break;
    }
  }

  // Light direction.
  out.m_lightDir.use = 1;
  if (!target.m_lightDir.use) {
    out.m_lightDir = m_lightDir;
  } else {
    for (int i = 0; i < 3; ++i) {
      out.m_lightDir.sun[i] = envWeatherLerp(m_lightDir.sun[i], target.m_lightDir.sun[i], e);
      out.m_lightDir.direction[i] = envWeatherLerp(m_lightDir.direction[i], target.m_lightDir.direction[i], e);
    }
    // A mix of two unit vectors is shorter than 1 unless they are equal, so the length is
    // restored.
    envWeatherNormalize3(out.m_lightDir.direction);
  }
  // Copying the whole section above also brings over this weather's use flag, so it has to be set
  // again afterwards. The same holds for the light, fog, wind and cloud sections.
  out.m_lightDir.use = 1;

  // Light.
  if (!target.m_light[0].use) {
    out.m_light[0] = m_light[0];
  } else {
    const LightSection& a = m_light[0];
    const LightSection& b = target.m_light[0];
    out.m_light[0].ambient = envWeatherLerp(a.ambient, b.ambient, e);
    out.m_light[0].diffuse = envWeatherLerp(a.diffuse, b.diffuse, e);
    out.m_light[0].specular = envWeatherLerp(a.specular, b.specular, e);
    out.m_light[0].multiplier = envWeatherLerp(a.multiplier, b.multiplier, e);
  }
  out.m_light[0].use = 1;

  // Fog.
  if (!target.m_fog.use) {
    out.m_fog = m_fog;
  } else {
    out.m_fog.nearPlane = envWeatherLerp(m_fog.nearPlane, target.m_fog.nearPlane, e);
    out.m_fog.farPlane = envWeatherLerp(m_fog.farPlane, target.m_fog.farPlane, e);
    out.m_fog.color = envWeatherLerp(m_fog.color, target.m_fog.color, e);
    out.m_fog.border = envWeatherLerp(m_fog.border, target.m_fog.border, e);
  }
  out.m_fog.use = 1;

  // Wind.
  if (!target.m_wind.use) {
    out.m_wind = m_wind;
  } else {
    out.m_wind.direction[0] = envWeatherLerp(m_wind.direction[0], target.m_wind.direction[0], e);
    out.m_wind.direction[1] = envWeatherLerp(m_wind.direction[1], target.m_wind.direction[1], e);
    out.m_wind.strength = envWeatherLerp(m_wind.strength, target.m_wind.strength, e);
    // Halfway between (1, 0) and (0, 1) lies (0.5, 0.5) with length 0.707, which is stretched back
    // to (0.707, 0.707). Two opposite winds cancel out halfway, and that zero is kept.
    const f32 len = std::sqrt(out.m_wind.direction[0] * out.m_wind.direction[0] +
                              out.m_wind.direction[1] * out.m_wind.direction[1]);
    if (len != 0.f) {
      out.m_wind.direction[0] /= len;
      out.m_wind.direction[1] /= len;
    }
  }
  out.m_wind.use = 1;

  // Terrain clouds, shadow, lens flare, water.
  if (!target.m_clouds.use) {
    out.m_clouds = m_clouds;
  } else {
    out.m_clouds.uvScale = envWeatherLerp(m_clouds.uvScale, target.m_clouds.uvScale, e);
    out.m_clouds.windMultiplier = envWeatherLerp(m_clouds.windMultiplier, target.m_clouds.windMultiplier, e);
    out.m_clouds.alpha = envWeatherLerp(m_clouds.alpha, target.m_clouds.alpha, e);
  }
  out.m_clouds.use = 1;
  out.m_shadow.alpha = target.m_shadow.use ? envWeatherLerp(m_shadow.alpha, target.m_shadow.alpha, e) : m_shadow.alpha;
  out.m_shadow.use = 1;
  out.m_lensFlare.alpha =
      target.m_lensFlare.use ? envWeatherLerp(m_lensFlare.alpha, target.m_lensFlare.alpha, e) : m_lensFlare.alpha;
  out.m_lensFlare.use = 1;
  out.m_water.color = target.m_water.use ? envWeatherLerp(m_water.color, target.m_water.color, e) : m_water.color;
  out.m_water.use = 1;

  // Particles: out shows the nodes of one of the two, owning none.
  out.m_particles.use = 1;
  // The target's particles win only when they are both used and enabled; otherwise this weather's
  // stay on show.
  const ParticleSection& shown = target.m_particles.use && target.m_particles.enable ? target.m_particles : m_particles;
  if (&out != this && &out != &target) {
    // Any node that out owns is deleted first, which also clears its owned flag, so the pointer
    // set next is only borrowed. It is good only as long as the weather it came from keeps that
    // node. When out is one of the two inputs, its node must stay.
    out.DestroyParticles();
    out.m_particles.node = shown.node;
  }
  if (&shown == &target.m_particles) {
    out.m_particles.enable = 1;
    out.m_particles.fileName.AssignString(target.m_particles.fileName);
    // The factor follows the fade: the target's particles come in with e, while this weather's own
    // go out with 1 - e in the other branch.
    out.m_particles.factor = e;
  } else {
    out.m_particles.enable = m_particles.enable;
    out.m_particles.fileName.AssignString(m_particles.fileName);
    out.m_particles.factor = 1.f - e;
  }
}

bool envWeather::MakeSkyFaceNames(const char* name, std::array<krString, 6>& faces) {
  static const char* const kFaces[6] = {"rt", "lf", "bk", "fr", "up", "dn"};
  const size_t len = name ? std::strlen(name) : 0;
  // The two letters stand before a four-character extension: a shorter name
  // has no place for them.
  if (len < 6) return false;
  for (int i = 0; i < 6; ++i) {
    // The name must keep two letters before the extension for the face: "sky_rt.tga" gives
    // "sky_lf.tga", "sky_up.tga" and so on. Whatever letters stand there are replaced, so
    // "Default.tga" turns into "Defaurt.tga" for the first face.
    std::string face(name, len);
    face[len - 6] = kFaces[i][0];
    face[len - 5] = kFaces[i][1];
    faces[i].Assign(face.c_str());
  }
  return true;
}

// The name is kept even when no texture can be loaded, so that Export and Serialize still write
// it. The load goes ahead only if the table knows the name itself, though the files used are the
// six faces derived from it.
void envWeather::SetSkyTexture(const char* name) {
  m_sky.texture.reset();
  m_sky.textureName.Assign(name ? name : "");
  if (!name || !g_pVirtualTable || !g_pVirtualTable->Lookup(name)) return;
  std::array<krString, 6> faces;
  if (!MakeSkyFaceNames(name, faces)) return;
  krStringArray paths;
  for (const krString& face : faces) {
    const krString* path = g_pVirtualTable->Lookup(envWeatherText(face));
    // A face the table does not know goes in under its plain name, so the list always has six
    // entries in the order of the faces.
    paths.emplace_back(path ? envWeatherText(*path) : envWeatherText(face));
  }
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return;
  // The faces load at the texture quality of the graphic options.
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // The push must be matched by the pop after loading, or later textures would load at this
  // quality as well. Both are skipped when there are no graphic options.
  if (options) options->PushTextureQuality(options->QualitySettings.Texture);
  m_sky.texture = textures->LoadCubeTexture(paths, 0, false);
  if (options) options->PopTextureQuality();
  // The layers start over with this texture alone at full weight, which is the state Blend expects
  // when it adds a second sky.
  m_sky.layers = {};
  m_sky.weights = {};
  m_sky.layerCount = 0;
  if (m_sky.texture) {
    m_sky.layers[0] = m_sky.texture;
    m_sky.weights[0] = 1.f;
    m_sky.layerCount = 1;
  }
}

void envWeather::SetParticleName(const char* name) {
  m_particles.fileName.Assign(name ? name : "");
  // With particles off only the name changes, and the node is built later by SetParticleEnable.
  if (m_particles.enable) {
    DestroyParticles();
    BuildParticles();
  }
}

// A nonzero flag rebuilds the node even if particles were already on, which restarts the cloud.
// Zero keeps the node and only hides it.
void envWeather::SetParticleEnable(u8 flag) {
  if (flag) {
    DestroyParticles();
    BuildParticles();
  }
  m_particles.enable = flag;
  // The node can be null here when the particle file was not found. The flag is stored all the
  // same.
  if (m_particles.node) m_particles.node->SetHidden(!flag);
}

void envWeather::DestroyParticles() {
  ParticleSection& p = m_particles;
  // The node leaves the scene as it is deleted; the gravity node stays for
  // the next cloud.
  if (p.owned) KR_DELETE(p.node);
  p.node = nullptr;
  p.owned = false;
}

// Makes the cloud for the current file name, hangs it under the scene root and starts it at time
// 0. Without a table entry for the name it returns before changing anything, so callers that want
// the old node gone must destroy it themselves.
void envWeather::BuildParticles() {
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(envWeatherText(m_particles.fileName)) : nullptr;
  if (!path) return;
  secGraphModule* graph = GetSecGraphModule();
  sgRoot* root = graph ? graph->GetSceneRoot() : nullptr;
  DestroyParticles();
  ParticleSection& p = m_particles;
  p.owned = true;
  p.node = KR_NEW(krMEMCAT_GRAPH, sgPCloud, envWeatherText(*path));
  // Without a graph module there is no scene root; the cloud is still built and started, but has
  // no parent.
  if (root) p.node->SetParent(root);
  // The gravity node is made once and reused by later clouds. Its file, its half turn about the Y
  // axis and its parent are set only at that moment.
  if (!p.gravity) {
    p.gravity = KR_NEW(krMEMCAT_GRAPH, sgGravity);
    if (const krString* gravity = g_pVirtualTable->Lookup(kDefaultGravity)) p.gravity->Load(envWeatherText(*gravity));
    kmMatrix4 turn;
    turn.SetRotationY(kmPI);
    p.gravity->SetLocalMatrix(turn);
    if (root) p.gravity->SetParent(root);
  }
  p.node->AddForce(p.gravity);
  kmMatrix4 identity;
  // An identity matrix puts the cloud at its parent's origin without rotation or scaling.
  identity.SetIdentity();
  p.node->SetLocalMatrix(identity);
  p.node->RecomputeBounds();
  p.node->Start(0.f);
}

void envWeather::Clear() {
  // The texture is also referenced from the layers, so both must be emptied to let go of it. Only
  // the sky is cleared: its name and the other sections stay.
  m_sky.texture.reset();
  m_sky.layers = {};
  m_sky.weights = {};
  m_sky.layerCount = 0;
}
