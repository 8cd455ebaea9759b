// The light file record of every version against bytes laid out here, the
// record written back byte for byte, refused records that change nothing,
// the Direct3D light a description gives, the shadow camera, and loading a
// light file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "TestSupport.h"

namespace {

// Little-endian bytes, as the light file lays them out.
struct Bytes {
  // The methods return the object itself, so a record can be written as one chain in file order.
  std::vector<u8> b;
  Bytes& U32(u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  // Copies the bit pattern, so the float reaches the file exactly and the tests can compare with
  // EXPECT_EQ.
  Bytes& F32(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Bytes& U8(u8 v) {
    b.push_back(v);
    return *this;
  }
  Bytes& Colour(f32 r, f32 g, f32 bl, f32 a) { return F32(r).F32(g).F32(bl).F32(a); }
  Bytes& Str(const std::string& s) {
    // The count includes the closing zero: "Target01" is written as 9 followed by nine bytes.
    U32(static_cast<u32>(s.size() + 1));
    for (char c : s) b.push_back(static_cast<u8>(c));
    return U8(0);
  }
};

// A light file of the version, with values that tell the fields apart.
std::vector<u8> LightFile(u32 version) {
  Bytes f;
  f.U32(version);
  // Up to version 101 the file holds a whole Direct3D light record of 104 bytes, with the cones in
  // radians. Later versions hold 68 bytes, with the cones in degrees. The kind differs as well: a
  // spot is 1 in the new form and 2 in the old.
  if (version > 101) {
    f.U32(1).Colour(0.5f, 0.25f, 0.125f, 1.f).Colour(0.1f, 0.2f, 0.3f, 0.4f).Colour(0.05f, 0.06f, 0.07f, 0.08f);
    f.F32(250.f).F32(2.f).F32(20.f).F32(40.f);
  } else {
    // The Direct3D light record: a spot, theta 0.5 and phi 1 radian.
    f.U32(2).Colour(0.5f, 0.25f, 0.125f, 1.f).Colour(0.1f, 0.2f, 0.3f, 0.4f).Colour(0.05f, 0.06f, 0.07f, 0.08f);
    f.F32(9.f).F32(9.f).F32(9.f);  // position, ignored
    f.F32(0.f).F32(0.f).F32(1.f);  // direction, ignored
    f.F32(250.f).F32(2.f).F32(1.f).F32(0.f).F32(0.f).F32(0.5f).F32(1.f);
  }
  // Two flag bytes, reserved and attenuation, and the target name are common to all versions. From
  // here on each version appends its fields to those of the version before, so the order of these
  // lines is the file order.
  f.U8(1).U8(1).Str("Target01");
  if (version >= 101) f.F32(3.f);
  if (version >= 102) f.Str("spot.dds");
  if (version >= 103) f.F32(0.75f);
  if (version >= 104) f.U8(1).F32(0.6f);
  if (version >= 105) f.U8(0);
  if (version >= 106) f.U8(1);
  if (version >= 107) f.F32(7.f);
  if (version >= 108) f.U32(1024);
  return f.b;
}

// Returns what Serialize returns, so tests can expect a refusal.
bool Read(lgtLightMdl& light, const std::vector<u8>& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return light.Serialize(&stream);
}

// Serialize isn't given a version here, and the tests expect it to write version 108 whatever was
// read before.
std::vector<u8> Write(lgtLightMdl& light) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(light.Serialize(&stream));
  return std::vector<u8>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Everything a record sets, to compare lights field by field.
std::vector<f32> Fields(const lgtLightMdl& l) {
  const lgtColour& d = l.GetDiffuse();
  const lgtColour& s = l.GetSpecular();
  const lgtColour& a = l.GetAmbient();
  // The two names enter by length alone, so a test that cares about their text has to compare it
  // separately. A NaN in any field makes two lists unequal, since NaN doesn't equal itself.
  return {static_cast<f32>(l.GetType()),
          d.r,
          d.g,
          d.b,
          d.a,
          s.r,
          s.g,
          s.b,
          s.a,
          a.r,
          a.g,
          a.b,
          a.a,
          l.GetRange(),
          l.GetFalloff(),
          l.GetInnerCone(),
          l.GetOuterCone(),
          l.GetIntensity(),
          l.GetRoll(),
          l.GetShadowDensity(),
          l.GetSecondRange(),
          static_cast<f32>(l.GetShadowMapSize()),
          static_cast<f32>(l.GetReservedFlag()),
          static_cast<f32>(l.GetAttenuation()),
          static_cast<f32>(l.GetCastsShadows()),
          static_cast<f32>(l.IsHardwareLight()),
          static_cast<f32>(l.IsOrthographicShadow()),
          static_cast<f32>(l.GetTargetName().GetLength()),
          static_cast<f32>(l.GetTextureName().GetLength())};
}

// 180 divided by pi, for the cones of the old record.
constexpr f32 kRadiansToDegrees = 57.29578f;

}  // namespace

// Reads the same light in the versions 100 to 108. Fields that a version lacks must come out at
// their defaults: intensity 1, roll 0, shadow density 1, second range 0.1, a shadow map of 512 and
// the hardware flag set.
TEST(lgtLight, EveryVersionReadsItsFields) {
  for (u32 version = 100; version <= 108; ++version) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    lgtLightMdl light;
    ASSERT_TRUE(Read(light, LightFile(version)));
    EXPECT_EQ(light.GetType(), lgtKIND_SPOT);
    EXPECT_EQ(light.GetDiffuse().g, 0.25f);
    EXPECT_EQ(light.GetAmbient().a, 0.08f);
    EXPECT_EQ(light.GetRange(), 250.f);
    EXPECT_EQ(light.GetFalloff(), 2.f);
    if (version > 101) {
      EXPECT_EQ(light.GetInnerCone(), 20.f);
      EXPECT_EQ(light.GetOuterCone(), 40.f);
    } else {
      // The device record's radians become degrees.
      EXPECT_NEAR(light.GetInnerCone(), 0.5f * kRadiansToDegrees, 1e-3f);
      EXPECT_NEAR(light.GetOuterCone(), 1.f * kRadiansToDegrees, 1e-3f);
    }
    EXPECT_TRUE(light.GetReservedFlag());
    EXPECT_TRUE(light.GetAttenuation());
    EXPECT_STREQ(light.GetTargetName().GetText(), "Target01");
    EXPECT_EQ(light.GetIntensity(), version >= 101 ? 3.f : 1.f);
    EXPECT_STREQ(light.GetTextureName().GetText(), version >= 102 ? "spot.dds" : "");
    EXPECT_EQ(light.HasTexture(), version >= 102);
    EXPECT_EQ(light.GetRoll(), version >= 103 ? 0.75f : 0.f);
    EXPECT_EQ(light.GetCastsShadows(), version >= 104);
    EXPECT_EQ(light.GetShadowDensity(), version >= 104 ? 0.6f : 1.f);
    EXPECT_EQ(light.IsHardwareLight(), version < 105);
    EXPECT_EQ(light.IsOrthographicShadow(), version >= 106);
    EXPECT_EQ(light.GetSecondRange(), version >= 107 ? 7.f : 0.1f);
    EXPECT_EQ(light.GetShadowMapSize(), version >= 108 ? 1024 : 512);
  }
}

TEST(lgtLight, NewestVersionWritesBackByteForByte) {
  lgtLightMdl light;
  ASSERT_TRUE(Read(light, LightFile(108)));
  EXPECT_EQ(Write(light), LightFile(108));
  // An older file is written as version 108 and reads back the same.
  lgtLightMdl old, again;
  // The cones become degrees on the first read and are saved as degrees, so the second read
  // converts nothing and the fields match exactly.
  ASSERT_TRUE(Read(old, LightFile(101)));
  const std::vector<u8> bytes = Write(old);
  u32 version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 108u);
  ASSERT_TRUE(Read(again, bytes));
  EXPECT_EQ(Fields(again), Fields(old));
}

// An unknown kind in the old record isn't a reason to refuse the file: the load succeeds, the
// light becomes a point light and the assert channel gets a line.
TEST(lgtLight, OldRecordOfAnUnknownKindGivesAPointLight) {
  std::vector<u8> bytes = LightFile(100);
  bytes[4] = 7;  // the device record's type
  TestSupport::LogCapture log({krLOG_ASSERT});
  lgtLightMdl light;
  ASSERT_TRUE(Read(light, bytes));
  EXPECT_EQ(light.GetType(), lgtKIND_POINT);
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "unknown light type"));
}

// Truncated and forged records are refused with a line on the file channel,
// and the light keeps every field it had.
TEST(lgtLight, BadRecordsChangeNothing) {
  std::vector<std::pair<std::string, std::vector<u8>>> bad;
  // Version 100 stands for the old record, 104 for a shorter tail after the new one and 108 for
  // the full file. Each is cut at every length short of the whole, so the end falls inside every
  // field.
  for (u32 version : {100u, 104u, 108u}) {
    const std::vector<u8> whole = LightFile(version);
    for (size_t n = 0; n < whole.size(); ++n)
      bad.emplace_back("version " + std::to_string(version) + " cut at " + std::to_string(n),
                       std::vector<u8>(whole.begin(), whole.begin() + static_cast<long>(n)));
  }
  // Overwrites bytes in place and leaves the length alone, so a refusal comes from the value and
  // not from missing data.
  auto forged = [](u32 version, size_t at, std::vector<u8> patch) {
    std::vector<u8> b = LightFile(version);
    std::copy(patch.begin(), patch.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  const u32 nan = 0x7FC00000u, inf = 0x7F800000u, minusOne = 0xBF800000u;
  auto le = [](u32 v) { return std::vector<u8>{u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; };
  const size_t range = 4 + 4 + 48;  // after the version, kind and colours
  // Byte 74: the range starts at 56, four floats take 16 bytes and the two flags take 2. These
  // positions follow LightFile and must move with it.
  const size_t targetCount = range + 16 + 2;
  bad.emplace_back("version 99", forged(108, 0, le(99)));
  bad.emplace_back("version 109", forged(108, 0, le(109)));
  bad.emplace_back("NaN range", forged(108, range, le(nan)));
  bad.emplace_back("infinite range", forged(108, range, le(inf)));
  bad.emplace_back("negative range", forged(108, range, le(minusOne)));
  bad.emplace_back("NaN colour", forged(108, 8, le(nan)));
  // Byte 100, the inner cone of the old record: past the version, kind and colours come 24 bytes
  // of position and direction, then five floats.
  bad.emplace_back("NaN cone in an old record", forged(100, 4 + 4 + 48 + 24 + 4 * 5, le(nan)));
  // 45 bytes follow the count in this file, so both this count and the next one reach past the
  // end.
  bad.emplace_back("target count past the end", forged(108, targetCount, le(0x7FFFFFF0u)));
  bad.emplace_back("target count one too many", forged(108, targetCount, le(0x0000FFFFu)));

  for (const auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    // Starts from values that differ from the defaults and from the file, so neither a reset nor a
    // partial read could pass unnoticed.
    lgtLightMdl light;
    light.SetType(lgtKIND_DIRECTIONAL);
    light.SetRange(12.f);
    light.SetTargetName(krString("Kept"));
    const std::vector<f32> before = Fields(light);
    // Opened after the setters, so a captured line comes from the read.
    TestSupport::LogCapture log({krLOG_FILE});
    EXPECT_FALSE(Read(light, bytes));
    EXPECT_EQ(Fields(light), before);
    EXPECT_STREQ(light.GetTargetName().GetText(), "Kept");
    EXPECT_FALSE(log.On(krLOG_FILE).empty());
  }
}

TEST(lgtLight, DeviceLight) {
  lgtLightMdl light;
  light.SetType(lgtKIND_SPOT);
  light.SetDiffuse({0.5f, 0.25f, 1.f, 1.f});
  light.SetIntensity(2.f);
  light.SetPosition(kmPnt3<float>(1.f, 2.f, 3.f));
  light.SetTargetPosition(kmPnt3<float>(1.f, 2.f, -1.f));
  light.SetCones(30.f, 60.f);
  light.SetAttenuation(true);
  light.SetRange(100.f);
  D3DLIGHT9 d{};
  light.ToDeviceLight(&d);
  EXPECT_EQ(d.Type, D3DLIGHT_SPOT);
  EXPECT_EQ(d.Diffuse.r, 1.f);
  EXPECT_EQ(d.Diffuse.g, 0.5f);
  EXPECT_EQ(d.Diffuse.a, 2.f);
  EXPECT_EQ(d.Position.z, 3.f);
  EXPECT_EQ(d.Direction.z, -1.f);
  EXPECT_EQ(d.Range, 100.f);
  EXPECT_EQ(d.Attenuation0, 1.f);
  EXPECT_EQ(d.Attenuation1, 0.f);
  EXPECT_FLOAT_EQ(d.Attenuation2, 0.001f);
  EXPECT_FLOAT_EQ(d.Theta, 30.f * 0.017453292f);
  EXPECT_FLOAT_EQ(d.Phi, 60.f * 0.017453292f);

  // Range 0, or attenuation off: no attenuation and no range limit.
  for (bool attenuation : {true, false}) {
    light.SetAttenuation(attenuation);
    light.SetRange(attenuation ? 0.f : 100.f);
    light.ToDeviceLight(&d);
    EXPECT_EQ(d.Attenuation2, 0.f);
    EXPECT_EQ(d.Range, lgtLightMdl::kUnlimitedRange);
  }

  // Kinds: 3 is a spot too; a directional light points at its target.
  const struct {
    i32 kind;
    D3DLIGHTTYPE type;
  } kinds[] = {{0, D3DLIGHT_POINT}, {1, D3DLIGHT_SPOT}, {2, D3DLIGHT_DIRECTIONAL}, {3, D3DLIGHT_SPOT}};
  // The engine's kinds aren't the Direct3D values, where point, spot and directional are 1, 2 and
  // 3, so the type has to be mapped and can't be cast.
  for (const auto& k : kinds) {
    light.SetType(k.kind);
    light.ToDeviceLight(&d);
    EXPECT_EQ(d.Type, k.type) << k.kind;
  }
  // The vector (3, 0, 4) has length 5, which gives 0.6 and 0.8. The kind is still 3, left by the
  // loop.
  light.SetPosition(kmPnt3<float>(0.f, 0.f, 0.f));
  light.SetTargetPosition(kmPnt3<float>(3.f, 0.f, 4.f));
  light.ToDeviceLight(&d);
  EXPECT_FLOAT_EQ(d.Direction.x, 0.6f);
  EXPECT_FLOAT_EQ(d.Direction.z, 0.8f);
  TestSupport::LogCapture log({krLOG_ASSERT});
  // An unknown kind gives type 0, which is no Direct3D light type, along with a line on the assert
  // channel.
  light.SetType(9);
  light.ToDeviceLight(&d);
  EXPECT_EQ(static_cast<i32>(d.Type), 0);
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "unknown light type"));
}

TEST(lgtLight, NewLightsHaveConeAnglesAndTheShadowCamera) {
  lgtLight light;
  EXPECT_EQ(light.GetInnerCone(), lgtLightMdl::kDefaultInnerCone);
  EXPECT_EQ(light.GetOuterCone(), lgtLightMdl::kDefaultOuterCone);
  EXPECT_TRUE(light.IsChanged());
  EXPECT_EQ(light.GetHardwareIndex(), -1);
  EXPECT_EQ(light.GetRange(), lgtLightMdl::kUnlimitedRange);

  // The light looks straight down, where an up vector along y would be parallel to the view, so
  // the camera is expected to use z instead.
  light.SetPosition(kmPnt3<float>(0.f, 10.f, 0.f));
  light.SetTargetPosition(kmPnt3<float>(0.f, 0.f, 0.f));
  light.SetRange(200.f);
  light.SetCones(10.f, 90.f);
  light.SetRoll(0.25f);
  kgCameraMdl camera;
  light.GetCamera(&camera);
  EXPECT_EQ(camera.m_position, kmPnt3<float>(0.f, 10.f, 0.f));
  EXPECT_EQ(camera.m_target, kmPnt3<float>(0.f, 0.f, 0.f));
  EXPECT_EQ(camera.m_up, kmPnt3<float>(0.f, 0.f, 1.f));
  EXPECT_EQ(camera.m_roll, 0.25f);
  // The field of view is the full outer cone, 90 degrees, in radians.
  EXPECT_FLOAT_EQ(camera.m_fov, 3.1415927f / 2.f);
  EXPECT_EQ(camera.m_aspect, 1.f);
  EXPECT_FLOAT_EQ(camera.m_near, 10.f);
  EXPECT_EQ(camera.m_far, 200.f);
  EXPECT_FALSE(camera.m_bOrthographic);
  light.SetOrthographicShadow(true);
  light.GetCamera(&camera);
  EXPECT_TRUE(camera.m_bOrthographic);
  // For an orthographic shadow the outer cone's number, 90, serves as the view size without
  // conversion to radians.
  EXPECT_EQ(camera.m_orthoSize, 90.f);
}

TEST(lgtLight, LoadingAFile) {
  TestSupport::TempFolder dir;
  // Makes the temporary folder current, so the bare file names below are looked up there.
  TestSupport::CurrentFolder current(dir.Path());
  const std::vector<u8> bytes = LightFile(101);
  TestSupport::WriteFile(dir / "old.lgt", std::string(bytes.begin(), bytes.end()));
  lgtLight light;
  EXPECT_TRUE(light.Load(krString("old.lgt")));
  // The file says 3 and a new light has 1, which tells a loaded light from an untouched one, as
  // the failed load shows further down.
  EXPECT_EQ(light.GetIntensity(), 3.f);

  TestSupport::LogCapture log({krLOG_ASSERT});
  lgtLight missing;
  EXPECT_FALSE(missing.Load(krString("gone.lgt")));
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "krBool sgLight::Load(const krString & _Filename<gone.lgt>)"));
  EXPECT_EQ(missing.GetIntensity(), 1.f);

  // The bank keeps what it loaded under the key, even a light whose file failed.
  lgtBank bank;
  // LoadLight returns a reference to the bank's own slot. The test finishes with it before the
  // calls that add more entries.
  std::shared_ptr<lgtLight>& slot = bank.LoadLight(krString("old.lgt"), krString("OLD.LGT"));
  ASSERT_TRUE(slot);
  EXPECT_EQ(bank.Find(krString("OLD.LGT")), slot);
  EXPECT_EQ(slot->GetIntensity(), 3.f);
  EXPECT_TRUE(bank.LoadLight(krString("gone.lgt"), krString("GONE.LGT")));
  // Asking for an unknown key gives an empty slot and also adds it, so the bank ends with three
  // entries: OLD.LGT, GONE.LGT and NEW.
  EXPECT_FALSE(bank.GetSlot(krString("NEW")));
  EXPECT_EQ(bank.GetCount(), 3u);
}
