/*
 * Checks how a weather is read from ini text, exported as an ini file, saved as a binary record
 * and blended with another, and how the sky box derives its face names and cube. One ini text,
 * kFullIni, feeds the full-read, export and round-trip tests, so the same numbers can be followed
 * from text to fields to bytes. WriteRecord and ReadRecord go through the same Serialize call, and
 * the stream's mode decides the direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "EnvironmentController/envSkyBox.h"
#include "EnvironmentController/envWeather.h"

namespace {

void LoadIni(krINI& ini, const char* text) { ini.LoadFromText(krString(text), false); }

// The record as bytes, written by the weather itself.
std::vector<u8> WriteRecord(envWeather& w) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(w.Serialize(&out));
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

bool ReadRecord(envWeather& w, const std::vector<u8>& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return w.Serialize(&in);
}

// The numbers make the derived values easy to check: 0 -3 4 and 3 4 both have length 5, so
// normalising gives 0.6 and 0.8, and a colour component c becomes c / 255.
const char* kFullIni =
    "[WEATHER_SKYBOX]\nTexture = Sky_rt.tga\n"
    "[WEATHER_LIGHTDIR]\nSunPosition = 0 -3 4\n"
    "[WEATHER_LIGHT]\nAmbientColor = 10 20 30\nDiffuseColor = 200 100 50\nSpecularColor = 255 0 128\n"
    "Multiplier = 1.5\n"
    "[WEATHER_FOG]\nNearPlane = 1000\nFarPlane = 9000\nFogColor = 51 102 153\nBorderColor = 1 2 3\n"
    "[WEATHER_WIND]\nDirection = 3 4\nStrength = 2\n"
    "[WEATHER_TERRAIN_CLOUDS]\nUVScaleFactor = 2\nWindMultiplier = 0.5\nAlpha = 0.25\n"
    "[WEATHER_SHADOW]\nAlpha = 0.75\n[WEATHER_LENSFLARE]\nAlpha = 0.125\n"
    "[WEATHER_WATER]\nWaterColor = 10 20 30 40\n[WEATHER_PARTICLE]\nName = rain.spray\n";

TEST(envWeatherIni, ReadsEverySectionAndItsFallbacks) {
  krINI ini;
  LoadIni(ini, kFullIni);
  envWeather w;
  w.SetName("Kept");
  w.SetParticleEnable(1);
  w.ReadIni(ini);
  EXPECT_STREQ(w.GetName(), "Kept");
  // The direction is the sun position negated and divided by its length: 3 / 5 = 0.6 and -4 / 5 =
  // -0.8.
  EXPECT_FLOAT_EQ(w.m_lightDir.direction[1], 0.6f);
  EXPECT_FLOAT_EQ(w.m_lightDir.direction[2], -0.8f);
  EXPECT_FLOAT_EQ(w.m_light[0].diffuse.r, 200 / 255.f);
  EXPECT_FLOAT_EQ(w.m_light[0].multiplier, 1.5f);
  EXPECT_FLOAT_EQ(w.m_fog.border.b, 3 / 255.f);
  EXPECT_FLOAT_EQ(w.m_wind.direction[0], 0.6f);
  EXPECT_FLOAT_EQ(w.m_water.color.a, 40 / 255.f);
  EXPECT_FLOAT_EQ(w.GetCloudUVScale(), 2.f / 102400.f);
  EXPECT_EQ(w.m_particles.enable, 0);  // the reader switches particles off
  EXPECT_EQ(w.m_fog.use, 1);
  EXPECT_EQ(w.m_particles.use, 1);

  // Keys missing, short or empty: the fallbacks.
  krINI sparse;
  // A short light colour is dropped whole: 10 20 lacks blue, so red becomes the fallback 1 and not
  // 10 / 255. A short water colour keeps what it has, red 1 / 255. A lone sun coordinate gives the
  // direction that 5 0 0 would, -1 on x.
  LoadIni(sparse,
          "[WEATHER_LIGHT]\nDiffuseColor = 10 20\n[WEATHER_FOG]\nFogColor = 30 60 90\n"
          "[WEATHER_LIGHTDIR]\nSunPosition = 5\n[WEATHER_WATER]\nWaterColor = 1\n");
  envWeather d;
  d.ReadIni(sparse);
  EXPECT_FLOAT_EQ(d.m_light[0].ambient.g, 100 / 255.f);
  EXPECT_FLOAT_EQ(d.m_light[0].diffuse.r, 1.f);
  EXPECT_FLOAT_EQ(d.m_light[0].specular.b, 1.f);
  EXPECT_FLOAT_EQ(d.m_light[0].multiplier, 1.f);
  EXPECT_FLOAT_EQ(d.m_fog.nearPlane, 50000.f);
  EXPECT_FLOAT_EQ(d.m_fog.farPlane, 120000.f);
  EXPECT_FLOAT_EQ(d.m_fog.border.g, 60 / 255.f);  // no border: the fog colour
  EXPECT_FLOAT_EQ(d.m_lightDir.direction[0], -1.f);
  EXPECT_FLOAT_EQ(d.m_water.color.r, 1 / 255.f);
  EXPECT_FLOAT_EQ(d.m_wind.strength, 1.f);
  EXPECT_FLOAT_EQ(d.m_shadow.alpha, 0.5f);
  EXPECT_STREQ(d.m_sky.textureName.GetData(), "Default.tga");
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(envWeatherIni, ExportWritesTheExactTextAndReadsBack) {
  krINI ini;
  LoadIni(ini, kFullIni);
  envWeather w;
  w.ReadIni(ini);
  const std::string path = "export_weather.ini";
  ASSERT_TRUE(w.Export(path.c_str()));
  // The sun position is written as it was read, but the wind direction is written normalised: 3 4
  // comes out as 0.600 0.800. The lens flare's 0.125 is an exact tie at two decimals and goes to
  // the even digit, 0.12.
  const std::string expected =
      "[WEATHER_SKYBOX]\nTexture\t\t\t= Sky_rt.tga\n\n"
      "[WEATHER_LIGHTDIR]\nSunPosition\t\t= 0.0 -3.0 4.0\n\n"
      "[WEATHER_LIGHT]\nAmbientColor\t\t= 10 20 30\nDiffuseColor\t\t= 200 100 50\nSpecularColor\t\t= 255 0 128\n"
      "Multiplier\t\t= 1.50\n\n"
      "[WEATHER_FOG]\nNearPlane\t\t= 1000.0\nFarPlane\t\t= 9000.0\nFogColor\t\t= 51 102 153\n\nBorderColor\t\t= 1 2 "
      "3\n\n"
      "[WEATHER_WIND]\nDirection\t\t= 0.600 0.800\nStrength\t\t= 2.00\n\n"
      "[WEATHER_TERRAIN_CLOUDS]\nUVScaleFactor\t\t= 2.00\nWindMultiplier\t\t= 0.50\nAlpha\t\t\t= 0.25\n\n"
      "[WEATHER_SHADOW]\nAlpha\t\t\t= 0.75\n\n[WEATHER_LENSFLARE]\nAlpha\t\t\t= 0.12\n\n"
      "[WEATHER_WATER]\nWaterColor\t\t= 10 20 30 40\n\n[WEATHER_PARTICLE]\nName\t\t\t= rain.spray\n\n";
  EXPECT_EQ(ReadFile(path), expected);

  envWeather back;
  // Nothing here creates the first name, so the values checked below must come from the path given
  // second.
  ASSERT_TRUE(back.Import("no-such-name-in-table.ini", path.c_str()));
  EXPECT_FLOAT_EQ(back.m_light[0].specular.b, 128 / 255.f);
  EXPECT_FLOAT_EQ(back.m_fog.farPlane, 9000.f);
  EXPECT_FLOAT_EQ(back.m_water.color.a, 40 / 255.f);
  EXPECT_STREQ(back.m_particles.fileName.GetData(), "rain.spray");

  // A folder that does not exist: reported, nothing written.
  EXPECT_FALSE(w.Export("no/such/folder/weather.ini"));
  // A failed import must leave the object alone: farPlane stays at its starting 0, where a read
  // without that key would have set the fallback 120000.
  envWeather untouched;
  EXPECT_FALSE(untouched.Import(nullptr, "no/such/file.ini"));
  EXPECT_FLOAT_EQ(untouched.m_fog.farPlane, 0.f);
}

TEST(envWeatherIni, ComponentsAFileMadeHugeAreWrittenAtTheEndsOfAnInt) {
  // Each component is read as an int and kept over 255; written back as
  // trunc(value x 255), which must stay an int.
  const struct {
    const char* key;
    // The line the exported file must contain. The other sections hold fallbacks, so the file is
    // searched and not compared whole.
    const char* written;
  } cases[] = {
      {"[WEATHER_FOG]\nFogColor = 2147483647 0 0\n", "FogColor\t\t= 2147483647 0 0\n"},
      {"[WEATHER_FOG]\nFogColor = 1 1 1\nBorderColor = 0 2147483647 -2147483648\n",
       "BorderColor\t\t= 0 2147483647 -2147483648\n"},
      {"[WEATHER_LIGHT]\nAmbientColor = 2147483647 1000000000 -2147483648\n",
       "AmbientColor\t\t= 2147483647 1000000000 -2147483648\n"},
      {"[WEATHER_WATER]\nWaterColor = 0 0 0 2147483647\n", "WaterColor\t\t= 0 0 0 2147483647\n"},
  };
  for (const auto& c : cases) {
    krINI ini;
    LoadIni(ini, c.key);
    envWeather w;
    // As a float, 2147483647 / 255 is 8421505, and 8421505 x 255 is 2147483775, past the largest
    // int. Converting that without a limit would be undefined in C++, so the writer has to stop at
    // the ends of the range.
    w.ReadIni(ini);
    ASSERT_TRUE(w.Export("huge.ini"));
    EXPECT_NE(ReadFile("huge.ini").find(c.written), std::string::npos) << c.key << ReadFile("huge.ini");
  }
}

TEST(envWeatherRecord, RoundTripsAndReadsVersionZero) {
  krINI ini;
  LoadIni(ini, kFullIni);
  envWeather w;
  w.ReadIni(ini);
  w.SetName("Hiver");
  w.SetId(104);
  w.SetFadeTime(3.f);
  // This has to follow ReadIni, which sets enable to 0; the record would otherwise carry 0 and the
  // check on the loaded copy would fail.
  w.SetParticleEnable(1);
  const std::vector<u8> bytes = WriteRecord(w);
  envWeather r;
  ASSERT_TRUE(ReadRecord(r, bytes));
  EXPECT_STREQ(r.GetName(), "Hiver");
  EXPECT_EQ(r.GetId(), 104);
  EXPECT_FLOAT_EQ(r.GetFadeTime(), 3.f);
  EXPECT_STREQ(r.m_sky.textureName.GetData(), "Sky_rt.tga");
  EXPECT_FLOAT_EQ(r.m_light[0].multiplier, 1.5f);
  EXPECT_FLOAT_EQ(r.m_fog.border.r, 1 / 255.f);
  EXPECT_EQ(r.m_particles.enable, 1);
  // Saving the loaded copy again must give the same bytes, which also covers saved fields that
  // have no check of their own above.
  EXPECT_EQ(WriteRecord(r), bytes);

  // A version-0 record: two light blocks without multiplier, a fog section
  // of version 0 without border colour.
  std::vector<u8> v0;
  // These append the value's four bytes as they lie in memory. A string is written as a count that
  // includes its final zero, then the characters and that zero: Old becomes 4, O, l, d, 0.
  auto u32v = [&](u32 v) { v0.insert(v0.end(), reinterpret_cast<u8*>(&v), reinterpret_cast<u8*>(&v) + 4); };
  auto f32v = [&](f32 v) { v0.insert(v0.end(), reinterpret_cast<u8*>(&v), reinterpret_cast<u8*>(&v) + 4); };
  auto str = [&](const char* s) {
    u32v(static_cast<u32>(std::strlen(s) + 1));
    v0.insert(v0.end(), s, s + std::strlen(s) + 1);
  };
  u32v(0);
  str("Old");
  f32v(10.f);
  u32v(0);
  // Each section opens with its own four-byte version and one byte, here 1. The comma expressions
  // run left to right, so the bytes land in the order written.
  u32v(0), v0.push_back(1), str("");  // sky
  u32v(0), v0.push_back(1);           // light direction
  for (int i = 0; i < 6; ++i) f32v(i == 5 ? -1.f : 0.f);
  for (int b = 0; b < 2; ++b) {  // two light blocks
    u32v(0), v0.push_back(1);
    for (int i = 0; i < 12; ++i) f32v(b == 0 ? 0.25f : 0.75f);
  }
  u32v(0), v0.push_back(1), f32v(10.f), f32v(20.f);  // fog, version 0
  // With no border in the record, the loaded border takes the fog colour, so its green is expected
  // to be 0.2.
  f32v(0.1f), f32v(0.2f), f32v(0.3f), f32v(1.f);
  u32v(0), v0.push_back(1), f32v(1.f), f32v(0.f), f32v(1.f);             // wind
  u32v(0), v0.push_back(1), f32v(1.f), f32v(1.f), f32v(1.f);             // clouds
  u32v(0), v0.push_back(1), f32v(0.5f);                                  // shadow
  u32v(0), v0.push_back(1), f32v(0.5f);                                  // lens flare
  u32v(0), v0.push_back(1), f32v(0.f), f32v(0.f), f32v(1.f), f32v(1.f);  // water
  u32v(0), v0.push_back(1), v0.push_back(0), str("");                    // particles
  envWeather old;
  ASSERT_TRUE(ReadRecord(old, v0));
  EXPECT_FLOAT_EQ(old.m_light[0].diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(old.m_light[1].diffuse.g, 0.75f);
  EXPECT_FLOAT_EQ(old.m_fog.border.g, 0.2f);
  EXPECT_FLOAT_EQ(old.m_fog.farPlane, 20.f);
}

TEST(envWeatherRecord, RefusesEveryTruncationAndForgedCounts) {
  envWeather w;
  w.SetName("Ete");
  const std::vector<u8> bytes = WriteRecord(w);
  for (size_t n = 0; n < bytes.size(); ++n) {
    envWeather r;
    EXPECT_FALSE(ReadRecord(r, std::vector<u8>(bytes.begin(), bytes.begin() + n))) << n;
  }
  std::vector<u8> forged = bytes;
  // Low byte first, these four bytes make 0x7FFFFFFF, a name of 2147483647 bytes in a record far
  // shorter, so the read must be refused.
  forged[4] = 0xFF, forged[5] = 0xFF, forged[6] = 0xFF, forged[7] = 0x7F;  // the name's count
  envWeather r;
  EXPECT_FALSE(ReadRecord(r, forged));
  std::vector<u8> future = bytes;
  future[0] = 9;
  EXPECT_FALSE(ReadRecord(r, future));
}

TEST(envWeatherBlend, RampsInAndOutAndKeepsUnusedSections) {
  envWeather a, b, out;
  a.m_fog.use = b.m_fog.use = 1;
  a.m_fog.nearPlane = 0.f;
  b.m_fog.nearPlane = 100.f;
  // The target's fade time sets the ramp. With total 0 there is no end: e = t / 10, held at 1.
  // With total 20 the factor also falls over the last 10: at t = 15, e = (20 - 15) / 10 = 0.5.
  // nearPlane runs from 0 to 100, so it reads as e x 100.
  b.SetFadeTime(10.f);
  // t, total, expected factor e
  const struct {
    f32 t, total, e;
  } cases[] = {{0.f, 0.f, 0.f},   {5.f, 0.f, 0.5f},  {10.f, 0.f, 1.f},   {50.f, 0.f, 1.f},
               {5.f, 20.f, 0.5f}, {10.f, 20.f, 1.f}, {15.f, 20.f, 0.5f}, {20.f, 20.f, 0.f}};
  for (const auto& c : cases) {
    a.Blend(b, out, c.t, c.total);
    EXPECT_FLOAT_EQ(out.m_fog.nearPlane, c.e * 100.f) << c.t << " " << c.total;
  }
  // A target section with its use flag off: a copy of this weather's.
  b.m_water.use = 0;
  b.m_water.color = {1.f, 1.f, 1.f, 1.f};
  a.m_water.color = {0.5f, 0.f, 0.f, 1.f};
  // At t = 10 the factor is 1, so a mix would give the target's red, 1; the expected 0.5 has to
  // come from the copy.
  a.Blend(b, out, 10.f, 0.f);
  EXPECT_FLOAT_EQ(out.m_water.color.r, 0.5f);
  EXPECT_EQ(out.m_water.use, 1);
  // Light direction normalised after mixing.
  a.m_lightDir.use = b.m_lightDir.use = 1;
  a.SetSunPosition(1.f, 0.f, 0.f);
  b.SetSunPosition(0.f, 1.f, 0.f);
  // Halfway, the mix of -1 0 0 and 0 -1 0 is -0.5 -0.5 0, whose length is about 0.707; without the
  // normalising step the length check would fail.
  a.Blend(b, out, 5.f, 0.f);
  const f32* d = out.m_lightDir.direction;
  EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.f, 1e-6f);
  // Particles: the target's when it uses and enables them.
  b.m_particles.use = 1;
  b.SetParticleEnable(1);
  b.SetParticleName("snow.spray");
  a.Blend(b, out, 5.f, 0.f);
  EXPECT_EQ(out.m_particles.enable, 1);
  EXPECT_FLOAT_EQ(out.m_particles.factor, 0.5f);
  b.SetParticleEnable(0);
  // With the target's particles off, the factor falls instead of rising: 1 - 2 / 10 = 0.8.
  a.Blend(b, out, 2.f, 0.f);
  EXPECT_FLOAT_EQ(out.m_particles.factor, 0.8f);
}

TEST(envWeatherSky, FaceNamesAndShortNames) {
  std::array<krString, 6> faces;
  ASSERT_TRUE(envWeather::MakeSkyFaceNames("Clear_rt.tga", faces));
  const char* expected[6] = {"Clear_rt.tga", "Clear_lf.tga", "Clear_bk.tga",
                             "Clear_fr.tga", "Clear_up.tga", "Clear_dn.tga"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(faces[i].GetData(), expected[i]);
  // Too short to hold two letters before the extension: no faces, no write
  // before the name.
  EXPECT_FALSE(envWeather::MakeSkyFaceNames("a.tga", faces));
  EXPECT_FALSE(envWeather::MakeSkyFaceNames("", faces));
  // Six characters are the shortest name that works with a four-character extension: the two
  // letters to replace then sit at the very start.
  EXPECT_TRUE(envWeather::MakeSkyFaceNames("up.tga", faces));
  EXPECT_STREQ(faces[5].GetData(), "dn.tga");
}

TEST(envSkyBox, CubeScaleAndLayers) {
  // The scale is 128 times the argument, so half of it is 64 times: 800 gives 51200 and 1000 gives
  // 64000.
  EXPECT_FLOAT_EQ(envSkyBox::GetScale(800.f) * 0.5f, 51200.f);
  EXPECT_FLOAT_EQ(envSkyBox::GetScale(1000.f) * 0.5f, 64000.f);
  const auto& v = envSkyBox::GetCubeVertices();
  const auto& idx = envSkyBox::GetCubeIndices();
  // Every triangle lies in one face of the cube: its three corners share
  // one coordinate.
  for (u32 t = 0; t < 12; ++t) {
    bool sharesAxis = false;
    for (int axis = 0; axis < 3; ++axis)
      sharesAxis |= v[idx[t * 3]][axis] == v[idx[t * 3 + 1]][axis] && v[idx[t * 3]][axis] == v[idx[t * 3 + 2]][axis];
    EXPECT_TRUE(sharesAxis) << t;
  }
  // The loop above accepts a triangle in any corner order, so the order of the first one is pinned
  // here: reversed, it would face the other way.
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 4);
  EXPECT_EQ(idx[2], 1);
}

}  // namespace
