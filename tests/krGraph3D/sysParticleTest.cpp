/*
 * Checks the gravity and wind forces and the spray and cloud particle systems, first as files and
 * then as a running simulation. The file tests build byte images by hand, load them through
 * Serialize, compare the settings and write them out again to compare the bytes. The simulation
 * tests fill in Settings, call Create, which sizes the particle pool from them, and then pass
 * frame times in milliseconds to Update. Births and noise tables draw from the one generator
 * behind plCrt::Srand, so a test that predicts values seeds it just before the call that draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysPCloudMdl.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysWindMdl.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using TestSupport::LogCapture;

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();
// One simulation step in milliseconds, a sixtieth of a second. An Update of this length runs one
// step, while 67 ms holds four steps with a little left over.
constexpr f32 kStep = 16.666666f;

// Little-endian file images written field by field.
struct Image {
  // The bytes so far. The appenders return the image itself, so a chain of calls reads in file
  // order and ends by taking this string.
  std::string s;
  Image& U8(u8 v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Image& U32(u32 v) {
    TestSupport::Put32(s, v);
    return *this;
  }
  Image& F32(f32 v) {
    u32 bits;
    // Copying the bits instead of converting the value lets NaN and infinity reach the file
    // unchanged, which the refusal tests depend on.
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Image& Str(const std::string& text) {
    // The stored length counts the closing zero byte, so "fire" becomes the number 5 followed by
    // five bytes.
    U32(static_cast<u32>(text.size() + 1));
    s += text;
    s.push_back('\0');
    return *this;
  }
};

// The Windows generator, written out again: the values a seed gives.
struct WinRand {
  explicit WinRand(u32 seed) : state(seed) {}
  int Next() {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The result is bits 16
    // to 30 of the state, a value from 0 to 32767.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  u32 state;
};

// Loads a force from memory and returns what Serialize says about it. The size is passed
// explicitly because the images are full of zero bytes.
bool Read(sysGravityMdl& force, const std::string& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return force.Serialize(&in);
}

bool Read(sysSystemMdl& system, const std::string& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return system.Serialize(&in);
}

template <class T>
std::string Written(T& object) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  // Saving goes through the same Serialize as loading, with the stream's mode choosing the
  // direction, so the object cannot be const. An ASSERT cannot be used here because it returns
  // nothing and this function returns a string.
  EXPECT_TRUE(object.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// ---------------------------------------------------------------- forces

std::string GravityImage(u32 version, u32 reserved, f32 strength) {
  return Image().U32(version).U32(reserved).F32(strength).s;
}

std::string WindImage(f32 firstStrength, f32 strength, f32 turbulence, f32 frequency, f32 scale,
                      u32 windVersion = 101) {
  // A wind file is a whole gravity record of 12 bytes followed by the wind's own 24. Strength and
  // the reserved value occur in both parts; the reserved values differ here, 3 and then 9, so a
  // test can tell which one was kept.
  Image i;
  i.s = GravityImage(100, 3, firstStrength);
  i.U32(windVersion).F32(strength).U32(9).F32(turbulence).F32(frequency).F32(scale);
  return i.s;
}

TEST(sysForces, GravityAndWindFilesRoundTripByteForByte) {
  const std::string gravityBytes = GravityImage(100, 7, 2.5f);
  sysGravityMdl gravity;
  ASSERT_TRUE(Read(gravity, gravityBytes));
  EXPECT_EQ(gravity.GetStrength(), 2.5f);
  EXPECT_EQ(gravity.GetReserved(), 7u);
  EXPECT_EQ(Written(gravity), gravityBytes);

  // The wind's own strength and reserved value come last and win.
  const std::string windBytes = WindImage(3.f, 3.f, 0.5f, 0.25f, 0.125f);
  sysWindMdl wind;
  ASSERT_TRUE(Read(wind, windBytes));
  EXPECT_EQ(wind.GetStrength(), 3.f);
  EXPECT_EQ(wind.GetReserved(), 9u);
  EXPECT_EQ(wind.GetTurbulence(), 0.5f);
  EXPECT_EQ(wind.GetFrequency(), 0.25f);
  EXPECT_EQ(wind.GetScale(), 0.125f);
  std::string expected = windBytes;
  TestSupport::Set32(expected, 4, 9);  // the gravity record carries the later reserved value
  EXPECT_EQ(Written(wind), expected);
  // The first wind had strength 3 in both records, which cannot show which one counts. With 1 and
  // then 4, a result of 4 proves that the second is used.
  sysWindMdl later;
  ASSERT_TRUE(Read(later, WindImage(1.f, 4.f, 0.f, 0.f, 0.f)));
  EXPECT_EQ(later.GetStrength(), 4.f);
}

TEST(sysForces, BadForceFilesAreRefusedAndChangeNothing) {
  const std::string full = WindImage(2.f, 2.f, 0.5f, 0.25f, 0.125f);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The faults lie in both records, and some come after valid fields. A wind that stored values as
  // it read them would keep the early ones, so the checks below compare against the defaults 1,
  // 0.02 and 0.1.
  std::vector<Case> cases = {
      {"gravity version from the future", WindImage(2.f, 2.f, 0.5f, 0.25f, 0.125f).replace(0, 4, Image().U32(101).s)},
      {"wind version from the future", WindImage(2.f, 2.f, 0.5f, 0.25f, 0.125f, 102)},
      {"strength NaN", WindImage(kNaN, 2.f, 0.5f, 0.25f, 0.125f)},
      {"turbulence infinite", WindImage(2.f, 2.f, kInf, 0.25f, 0.125f)},
      {"scale NaN", WindImage(2.f, 2.f, 0.5f, 0.25f, kNaN)},
  };
  // Cuts the 36-byte image at 0, 3, 6 and so on up to 33 bytes, so the data ends both between
  // fields and inside them.
  for (size_t n = 0; n < full.size(); n += 3) cases.push_back({"cut short", full.substr(0, n)});
  for (const Case& c : cases) {
    // A new capture for each case, so a log line from an earlier case cannot satisfy the check for
    // this one.
    LogCapture log({krLOG_FILE});
    sysWindMdl wind;
    EXPECT_FALSE(Read(wind, c.bytes)) << c.what << " " << c.bytes.size();
    EXPECT_EQ(wind.GetStrength(), 1.f) << c.what;
    EXPECT_EQ(wind.GetTurbulence(), 0.02f) << c.what;
    EXPECT_EQ(wind.GetScale(), 0.1f) << c.what;
    EXPECT_TRUE(log.HasPart(krLOG_FILE, "sysWindMdl::Serialize")) << c.what;
  }
  LogCapture log({krLOG_FILE});
  sysGravityMdl gravity;
  EXPECT_FALSE(Read(gravity, GravityImage(100, 0, kInf)));
  EXPECT_EQ(gravity.GetStrength(), 1.f);
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "sysGravityMdl::Serialize"));
}

TEST(sysForces, NoiseTablesComeFromTheWindowsRandAndStayWithTheirWind) {
  // The seed has to be set directly before the wind is made, because its constructor draws the
  // noise tables. Any draw in between would shift the sequence predicted below.
  plCrt::Srand(4242);
  sysWindMdl wind;
  // The first gradient, drawn again here from the same seed.
  WinRand rand(4242);
  f32 g[3];
  f32 lengthSquared;
  do {
    // Maps a draw to a range from -1 to just under 1: 0 gives -1, 768 gives 0.5 and 1023 gives
    // 511/512. A vector outside the unit sphere or of length zero is thrown away and costs three
    // more draws, so the loop must reject exactly as the noise code does to stay in step.
    for (f32& c : g) c = static_cast<f32>((rand.Next() % 1024) - 512) / 512.f;
    lengthSquared = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  } while (lengthSquared > 1.f || lengthSquared == 0.f);
  const sysNoise3& noise = wind.GetNoise();
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(noise.GetGradients()[0][k], g[k] / std::sqrt(lengthSquared));
  // A permutation of 0..511, repeated beyond 512; unit gradients.
  std::vector<int> seen(512, 0);
  for (u32 i = 0; i < 512; ++i) {
    ASSERT_GE(noise.GetPermutation()[i], 0);
    ASSERT_LT(noise.GetPermutation()[i], 512);
    ++seen[noise.GetPermutation()[i]];
    const f32* v = noise.GetGradients()[i];
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.f, 1e-5f);
  }
  // With 512 entries all within 0 to 511, a count of one for each value is what makes the table a
  // permutation.
  for (int count : seen) EXPECT_EQ(count, 1);
  // The table holds 1026 entries: the permutation, its full repeat and two more that start it
  // again.
  for (u32 i = 0; i < 514; ++i) EXPECT_EQ(noise.GetPermutation()[512 + i], noise.GetPermutation()[i]);

  // Making another wind leaves this wind's pattern as it was.
  wind.SetDirection({0.f, 0.f, 0.f});
  wind.SetTurbulence(1.f);
  wind.AddElapsed(123.f);
  const kmPnt3<float> at(1.3f, -2.7f, 0.45f);
  const kmPnt3<float> before = wind.Displacement(at);
  sysWindMdl other;
  const kmPnt3<float> after = wind.Displacement(at);
  EXPECT_EQ(before, after);
  EXPECT_GT(std::fabs(before.x) + std::fabs(before.y) + std::fabs(before.z), 0.f);
}

TEST(sysForces, WindIsGravityPlusNoiseThatVanishesOnTheLattice) {
  sysGravityMdl gravity;
  gravity.SetStrength(2.f);
  gravity.SetDirection({0.f, 1.6f, 0.f});
  sysWindMdl wind;
  wind.SetStrength(2.f);
  wind.SetDirection({0.f, 1.6f, 0.f});
  wind.SetTurbulence(0.f);
  const kmPnt3<float> prev(9.f, 9.f, 9.f);
  for (const kmPnt3<float>& start : {kmPnt3<float>(0.3f, 1.7f, -4.f), kmPnt3<float>(100.f, -3.f, 2.5f)}) {
    // Both forces start from the same point and add direction times strength, 1.6 x 2 = 3.2 in y.
    // The previous position is far away, at 9, and must not influence the result.
    kmPnt3<float> a = start, b = start;
    gravity.Apply(a, prev);
    wind.Apply(b, prev);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, kmPnt3<float>(start.x, start.y + 3.2f, start.z));
  }
  // Gradient noise is 0 at lattice points: positions and time that scale to
  // whole numbers leave only the gravity part; between them it is not 0.
  wind.SetTurbulence(0.5f);
  wind.SetScale(0.5f);
  wind.SetNoiseOrigin({1.f, 1.f, 1.f});
  wind.AddElapsed(2.f / (160.f * 0.12f * 0.001f));  // time x scale = 1
  // The coordinates are odd and the origin is 1, so adding or subtracting it leaves even numbers,
  // and the scale of 0.5 turns those into whole ones. For example, 5 becomes 3 or 2, both on the
  // lattice.
  const kmPnt3<float> onLattice = wind.Displacement({5.f, -3.f, 7.f});
  EXPECT_NEAR(onLattice.x, 0.f, 1e-5f);
  EXPECT_NEAR(onLattice.y, 3.2f, 1e-5f);
  EXPECT_NEAR(onLattice.z, 0.f, 1e-5f);
  const kmPnt3<float> between = wind.Displacement({5.6f, -3.3f, 7.9f});
  EXPECT_GT(std::fabs(between.x) + std::fabs(between.z), 1e-4f);
  EXPECT_LE(std::fabs(between.x), 0.5f * 1.5f);
  // Coordinates beyond the lattice or no numbers at all are sampled safely.
  const kmPnt3<float> far = wind.Displacement({1e30f, kNaN, -kInf});
  EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z));
}

// ---------------------------------------------------------------- files

struct Fields {
  // The defaults describe a valid version 104 spray. Most values are nonzero and differ from their
  // neighbours, so a field that is skipped or swapped on reading shows up in the comparison.
  u32 version = 104;
  std::string name = "fire";
  u8 rateMode = 1;
  u32 total = 5, rate = 2;
  f32 speed = 0.5f, speedVar = 0.25f;
  u8 fixedDir = 1;
  f32 dir[3] = {0.f, 0.5f, 1.f};
  u32 start = 0, stop = 30, period = 60, life = 20, lifeVar = 10;
  f32 size = 1.f, sizeVar = 0.5f, spin = 30.f, spinVar = 5.f, angle = 0.5f, angleVar = 0.25f, grow = 2.f, fade = 4.f;
  std::vector<std::string> forces = {"wind01", "Gravity"};
  // Kept apart from the list of names so that a test can claim more names than the file holds.
  u32 forceCount = 2;
  u32 reserved = 7;
  u8 oneShot = 0, always = 1, mirror = 1, flag = 1;
  u32 shape = 2;
  u32 kindVersion = 101;
  std::vector<f32> kind = {0.1f, 0.2f, 0.3f, 0.4f};
};

std::string FileImage(const Fields& f) {
  Image i;
  // The fields follow each other without padding. Version 102 brought the reserved value and two
  // flags, 103 the fixed direction and 104 the mirror group; each sits in the middle of the
  // record, so reading one that is absent would shift everything after it.
  i.U32(f.version).Str(f.name).U8(f.rateMode).U32(f.total).U32(f.rate).F32(f.speed).F32(f.speedVar);
  if (f.version >= 103) i.U8(f.fixedDir).F32(f.dir[0]).F32(f.dir[1]).F32(f.dir[2]);
  i.U32(f.start).U32(f.stop).U32(f.period).U32(f.life).U32(f.lifeVar);
  for (f32 v : {f.size, f.sizeVar, f.spin, f.spinVar, f.angle, f.angleVar, f.grow, f.fade}) i.F32(v);
  i.U32(f.forceCount);
  for (const std::string& n : f.forces) i.Str(n);
  if (f.version >= 102) i.U32(f.reserved).U8(f.oneShot).U8(f.always);
  if (f.version >= 104) i.U8(f.mirror).U8(f.flag).U32(f.shape);
  i.U32(f.kindVersion);
  for (f32 v : f.kind) i.F32(v);
  return i.s;
}

TEST(sysParticleFile, SprayAndCloudFilesRoundTripByteForByte) {
  const Fields f;
  const std::string sprayBytes = FileImage(f);
  sysSuperSprayMdl spray;
  ASSERT_TRUE(Read(spray, sprayBytes));
  const sysSystemSettings& s = spray.Settings();
  EXPECT_STREQ(s.name.GetText(), "fire");
  ASSERT_EQ(s.forceNames.size(), 2u);
  EXPECT_STREQ(s.forceNames[1].GetText(), "Gravity");
  EXPECT_EQ(s.rate, 2u);
  EXPECT_EQ(s.dir, kmPnt3<float>(0.f, 0.5f, 1.f));
  EXPECT_EQ(s.life, 20u);
  EXPECT_EQ(s.fadeTime, 4.f);
  EXPECT_EQ(s.shape, 2u);
  EXPECT_EQ(s.shaderFlag, 1);
  EXPECT_EQ(spray.m_coneAngle, 0.1f);
  EXPECT_EQ(spray.m_rollSpread, 0.4f);
  EXPECT_EQ(Written(spray), sprayBytes);

  Fields c;
  // A cloud's own part has three numbers where the spray's has four.
  c.kindVersion = 100;
  c.kind = {2.f, 3.f, 4.f};
  c.forces.clear();
  c.forceCount = 0;
  c.name = "";
  const std::string cloudBytes = FileImage(c);
  sysPCloudMdl cloud;
  ASSERT_TRUE(Read(cloud, cloudBytes));
  EXPECT_EQ(cloud.m_width, 2.f);
  EXPECT_EQ(cloud.m_depth, 4.f);
  EXPECT_EQ(Written(cloud), cloudBytes);

  // The kind version read back is not checked: a spray record under the
  // cloud's number still reads.
  Fields other = f;
  other.kindVersion = 100;
  sysSuperSprayMdl again;
  EXPECT_TRUE(Read(again, FileImage(other)));
}

TEST(sysParticleFile, OlderVersionsKeepDefaultsForAbsentFields) {
  Fields old;
  old.version = 102;
  sysSuperSprayMdl spray;
  ASSERT_TRUE(Read(spray, FileImage(old)));
  const sysSystemSettings& s = spray.Settings();
  EXPECT_EQ(s.fixedDir, 0);
  EXPECT_EQ(s.dir, kmPnt3<float>());
  EXPECT_EQ(s.mirror, 0);
  EXPECT_EQ(s.shaderFlag, 0);
  EXPECT_EQ(s.shape, 0u);
  EXPECT_EQ(s.reserved, 7u);
  EXPECT_EQ(s.alwaysUpdate, 1);
  EXPECT_EQ(spray.m_rollAngle, 0.3f);
  // Written again as version 104 with those defaults.
  Fields now = old;
  now.version = 104;
  now.fixedDir = 0;
  now.dir[0] = now.dir[1] = now.dir[2] = 0.f;
  now.mirror = now.flag = 0;
  now.shape = 0;
  EXPECT_EQ(Written(spray), FileImage(now));
}

TEST(sysParticleFile, BadParticleFilesAreRefusedWithALogLine) {
  const Fields good;
  // Copies the good record, applies one change and builds the image, so each case differs from a
  // readable file in a single respect.
  auto with = [&](auto change) {
    Fields f = good;
    change(f);
    return FileImage(f);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The bad cone angle lies in the spray's own part, after all the common fields. It shows that
  // those fields must be held back until the last part has been accepted, and not stored as they
  // are read.
  std::vector<Case> cases = {
      {"version 99", with([](Fields& f) { f.version = 99; })},
      {"version 105", with([](Fields& f) { f.version = 105; })},
      {"forged version", with([](Fields& f) { f.version = 0xFFFFFFFFu; })},
      {"speed NaN", with([](Fields& f) { f.speed = kNaN; })},
      {"direction infinite", with([](Fields& f) { f.dir[1] = -kInf; })},
      {"fade NaN", with([](Fields& f) { f.fade = kNaN; })},
      {"cone infinite", with([](Fields& f) { f.kind[0] = kInf; })},
      {"forged force-name count", with([](Fields& f) { f.forceCount = 0x40000000u; })},
      {"forged name length",
       with([](Fields& f) { f.name = std::string(3, 'x'); }).replace(4, 4, Image().U32(0x7FFFFFF0u).s)},
      {"count mode with period 0", with([](Fields& f) {
         f.rateMode = 0;
         f.period = 0;
       })},
      {"count mode with stop equal to start", with([](Fields& f) {
         f.rateMode = 0;
         f.start = f.stop = 9;
       })},
      {"a pool too large", with([](Fields& f) {
         // Capacity is lifetime times rate, here (100000 + 10) x 100000 or about ten billion,
         // which is more than 32 bits can hold. The sum has to be done wider for the limit to
         // catch it.
         f.rate = 100000;
         f.life = 100000;
       })},
  };
  const std::string full = FileImage(good);
  for (size_t n = 0; n < full.size(); n += 5) cases.push_back({"cut short", full.substr(0, n)});
  for (const Case& c : cases) {
    LogCapture log({krLOG_FILE});
    sysSuperSprayMdl spray;
    // Values set beforehand reveal a partial load: after the refusal the name, lifetime and cone
    // angle must still be these, and no force names may have been added.
    spray.Settings().name = "kept";
    spray.Settings().life = 3;
    spray.m_coneAngle = 9.f;
    EXPECT_FALSE(Read(spray, c.bytes)) << c.what;
    EXPECT_STREQ(spray.Settings().name.GetText(), "kept") << c.what;
    EXPECT_EQ(spray.Settings().life, 3u) << c.what;
    EXPECT_TRUE(spray.Settings().forceNames.empty()) << c.what;
    EXPECT_EQ(spray.m_coneAngle, 9.f) << c.what;
    EXPECT_TRUE(log.HasPart(krLOG_FILE, "sysSystemMdl::Serialize")) << c.what;
    // A fresh system (empty name) stays fresh.
    sysSuperSprayMdl fresh;
    const std::string before = Written(fresh);
    EXPECT_FALSE(Read(fresh, c.bytes)) << c.what;
    EXPECT_EQ(Written(fresh), before) << c.what;
  }
}

// ---------------------------------------------------------------- capacity

TEST(sysParticleModel, CapacityRules) {
  // Capacity stops at one above the limit, so a pool that is too large can be told from one
  // exactly at the limit without the number growing further.
  const u32 tooMany = sysSystemMdl::kMaxCapacity + 1;
  struct Case {
    const char* what;
    u8 rateMode;
    u32 life, lifeVar, rate, total, start, stop, period;
    u32 capacity;
  };
  // In rate mode the result is (life + lifeVar) x rate, as in (10 + 5) x 3 = 45. In count mode it
  // adds up the cycles whose particles can be alive together, so a life of 30 with a period of 15
  // gives 3 x 20 = 60. In the wrapping case, 32-bit addition would turn 0xFFFFFFFF + 2 into 1 and
  // yield a pool of one particle.
  const Case cases[] = {
      {"rate: lifetime x rate", 1, 10, 5, 3, 0, 0, 0, 0, 45},
      {"count: one cycle", 0, 30, 0, 0, 20, 0, 10, 100, 20},
      {"count: three cycles overlap", 0, 30, 0, 0, 20, 0, 10, 15, 60},
      {"count: partial windows", 0, 2, 0, 0, 12, 4, 10, 3, 12 + 18 + 12},
      {"count: lifetime ends in the window", 0, 0, 0, 0, 5, 10, 20, 100, 10},
      {"count: stop before start", 0, 5, 0, 0, 5, 10, 5, 100, 0},
      {"count: stop equal to start", 0, 30, 0, 0, 20, 10, 10, 100, 0},
      {"count: period 0 counts one cycle", 0, 30, 0, 0, 20, 0, 10, 0, 20},
      {"count: period 1 with a long life stops at the limit", 0, 0xFFFFFFFFu, 0, 0, 1, 0, 1, 1, tooMany},
      {"rate: life and its variation do not wrap", 1, 0xFFFFFFFFu, 2, 1, 0, 0, 0, 0, tooMany},
      {"rate: a huge rate", 1, 3, 0, 0xFFFFFFFFu, 0, 0, 0, 0, tooMany},
  };
  for (const Case& c : cases) {
    sysSuperSprayMdl system;
    // Writing to Settings directly bypasses the checks made on loading, so GetCapacity must also
    // cope with values a file may not have, such as a count mode period of 0.
    sysSystemSettings& s = system.Settings();
    s.rateMode = c.rateMode;
    s.life = c.life;
    s.lifeVar = c.lifeVar;
    s.rate = c.rate;
    s.total = c.total;
    s.start = c.start;
    s.stop = c.stop;
    s.period = c.period;
    EXPECT_EQ(system.GetCapacity(), c.capacity) << c.what;
  }
}

// ---------------------------------------------------------------- simulation

// A looping spray straight along the emitter's Z axis: one particle a frame,
// lifetime 10 frames, speed 1, size 1.
void Straight(sysSuperSprayMdl& spray, u32 life = 10) {
  // Must be called before Create, since the pool size follows from these values: 10 frames at one
  // a frame make 10 particles. Stop equals period, so there is no idle stretch at the end of a
  // cycle.
  sysSystemSettings& s = spray.Settings();
  s.rateMode = 1;
  s.rate = 1;
  s.life = life;
  s.speed = 1.f;
  s.size = 1.f;
  s.period = 100;
  s.stop = 100;
}

kmMatrix4 Translation(f32 x, f32 y, f32 z) {
  kmMatrix4 m;
  m.SetTranslationMatrix({x, y, z});
  return m;
}

u32 Alive(const sysSystemMdl& system) {
  u32 n = 0;
  for (const sysParticle& p : system.GetParticles()) n += p.IsAlive() ? 1 : 0;
  return n;
}

TEST(sysParticleModel, BirthFollowsTheWindowsRandInOrder) {
  sysSuperSprayMdl spray;
  Straight(spray);
  spray.Create(krString("."));
  ASSERT_EQ(spray.GetParticles().size(), 10u);
  plCrt::Srand(2024);
  // 20 ms holds one step of 16.67 ms and carries 3.33 ms over. At one particle a frame 1.2 are
  // owed, so exactly one is born.
  spray.Update(20.f, Translation(5.f, 0.f, 0.f));
  ASSERT_EQ(Alive(spray), 1u);
  // Nine draws make a spray particle; the ninth spreads it along its first step.
  WinRand rand(2024);
  int ninth = 0;
  for (int i = 0; i < 9; ++i) ninth = rand.Next();
  const f32 offset = static_cast<f32>(ninth) * (1.f / 32767.f);
  const sysParticle& p = spray.GetParticles()[0];
  EXPECT_EQ(p.age, 0.f);
  EXPECT_FLOAT_EQ(p.ageStep, 0.1f);
  EXPECT_EQ(p.pos, kmPnt3<float>(5.f, 0.f, offset));
  // Velocity is not stored but is the difference between pos and prev, so a newborn with speed 1
  // has its previous position one unit behind it.
  EXPECT_FLOAT_EQ(p.prev.z, offset - 1.f);
  // The next step moves it by its velocity.
  spray.Update(20.f, Translation(5.f, 0.f, 0.f));
  EXPECT_FLOAT_EQ(spray.GetParticles()[0].pos.z, offset + 1.f);
  EXPECT_FLOAT_EQ(spray.GetParticles()[0].age, 0.1f);
}

// Two runs from one seed give the same particles, bit for bit.
std::vector<sysParticle> Simulate(u32 seed) {
  plCrt::Srand(seed);
  // Made after seeding, so the noise tables depend on the seed as well as the births. It is also
  // declared before the cloud, which holds only a pointer to it and is destroyed first.
  sysWindMdl wind;
  wind.SetTurbulence(0.3f);
  sysPCloudMdl cloud;
  sysSystemSettings& s = cloud.Settings();
  s.rateMode = 1;
  s.rate = 3;
  s.life = 30;
  s.lifeVar = 20;
  s.speed = 0.2f;
  s.speedVar = 0.5f;
  s.size = 1.f;
  s.sizeVar = 0.5f;
  s.spinPeriod = 20.f;
  s.spinPeriodVar = 5.f;
  s.angleVar = 3.f;
  s.growTime = 3.f;
  s.fadeTime = 5.f;
  s.period = s.stop = 100;
  s.shape = sysSHAPE_SPHERE;
  cloud.m_height = 4.f;
  cloud.Create(krString("."));
  cloud.GetForces().push_back(&wind);
  // The uneven frame times make the number of steps per update vary. They add up to 1752 ms, about
  // 105 steps, so even particles with the longest life of 50 frames have died and their places
  // have been reused.
  for (int frame = 0; frame < 90; ++frame) cloud.Update(frame % 7 == 0 ? 40.f : 16.f, Translation(1.f, 2.f, 3.f));
  return cloud.GetParticles();
}

TEST(sysParticleModel, AFixedSeedGivesTheSameParticlesOnEveryRun) {
  const std::vector<sysParticle> a = Simulate(77), b = Simulate(77), c = Simulate(78);
  ASSERT_EQ(a.size(), b.size());
  // The pool is (30 + 20) x 3 = 150 particles, dead ones included.
  ASSERT_EQ(a.size(), 150u);
  u32 alive = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Comparing bytes is stricter than ==, which would accept 0 and -0 as equal.
    EXPECT_EQ(std::memcmp(&a[i].pos, &b[i].pos, sizeof(a[i].pos)), 0) << i;
    EXPECT_EQ(std::memcmp(&a[i].prev, &b[i].prev, sizeof(a[i].prev)), 0) << i;
    EXPECT_EQ(a[i].age, b[i].age);
    EXPECT_EQ(a[i].curSize, b[i].curSize);
    EXPECT_EQ(a[i].angle, b[i].angle);
    alive += a[i].IsAlive() ? 1 : 0;
  }
  EXPECT_GT(alive, 50u);
  bool differs = false;
  for (size_t i = 0; i < a.size(); ++i) differs = differs || !(a[i].pos == c[i].pos);
  EXPECT_TRUE(differs);
}

TEST(sysParticleModel, AtMostFourStepsAFrameAndNothingForNoTime) {
  sysSuperSprayMdl spray;
  Straight(spray, 100);
  spray.Create(krString("."));
  auto oldest = [&spray] {
    f32 age = 0.f;
    for (const sysParticle& p : spray.GetParticles())
      if (p.IsAlive()) age = std::max(age, p.age);
    return age;
  };
  spray.Update(1000.f, kmMatrix4());
  // The particles owed for four frames are born in the first step and age
  // in the three others; the rest of the second is dropped.
  EXPECT_GE(Alive(spray), 3u);
  EXPECT_LE(Alive(spray), 4u);
  EXPECT_FLOAT_EQ(oldest(), 0.03f);
  EXPECT_LE(spray.GetTimeAcc(), kStep);
  // Long frames in a row never run more than four steps each.
  for (int i = 0; i < 5; ++i) spray.Update(67.f, kmMatrix4());
  EXPECT_NEAR(oldest(), 0.23f, 1e-5f);

  const std::vector<sysParticle> before = spray.GetParticles();
  const f32 acc = spray.GetTimeAcc();
  // A NaN frame time must be turned away before it is added, because an accumulator that has
  // become NaN would never recover.
  for (f32 ms : {0.f, -50.f, kNaN}) spray.Update(ms, kmMatrix4());
  EXPECT_EQ(spray.GetTimeAcc(), acc);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(spray.GetParticles()[i].age, before[i].age);
}

TEST(sysParticleModel, OneShotWaitsForStartEmitsItsWindowAndFinishes) {
  sysSuperSprayMdl spray;
  sysSystemSettings& s = spray.Settings();
  s.rateMode = 0;
  s.total = 6;
  s.start = 0;
  s.stop = 3;
  s.period = 1000;
  s.life = 5;
  s.speed = 1.f;
  s.oneShot = 1;
  spray.Create(krString("."));
  EXPECT_FALSE(spray.IsEmitting());
  // An armed start is required for a one-shot system; until then updates give birth to nothing,
  // even though the window opens at 0.
  for (int i = 0; i < 10; ++i) spray.Update(17.f, kmMatrix4());
  EXPECT_EQ(Alive(spray), 0u);

  spray.Start(0.f);
  EXPECT_TRUE(spray.IsEmitting());
  u32 most = 0;
  int frames = 0;
  // Emission takes 3 frames at 2 a frame and the last particles live 5 more, so this ends well
  // before 20. The limit of 100 keeps a system that never finishes from hanging the test.
  while (!spray.IsFinished() && frames < 100) {
    spray.Update(17.f, kmMatrix4());
    most = std::max(most, Alive(spray));
    if (spray.GetCycleTime() > 3.f) {
      EXPECT_FALSE(spray.IsEmitting());
    }
    ++frames;
  }
  EXPECT_TRUE(spray.IsFinished());
  EXPECT_FALSE(spray.IsEmitting());
  EXPECT_GE(most, 4u);
  EXPECT_LE(most, 6u);
  EXPECT_LT(frames, 20);
  // Finished: an update changes nothing; Start arms it again.
  spray.Update(17.f, kmMatrix4());
  EXPECT_EQ(spray.GetTimeAcc(), 0.f);
  spray.Start(0.f);
  EXPECT_FALSE(spray.IsFinished());
  spray.Update(17.f, kmMatrix4());
  EXPECT_EQ(Alive(spray), 2u);  // two owed after 1.02 frames at 2 a frame
}

TEST(sysParticleModel, AnEmptyPoolFinishesOnTheFirstStepAfterEmission) {
  sysSuperSprayMdl spray;
  spray.Settings().rateMode = 1;
  spray.Settings().oneShot = 1;
  spray.Create(krString("."));
  EXPECT_TRUE(spray.GetParticles().empty());
  spray.Start(0.f);
  // With the default rate and lifetime the pool holds nothing, so there is no particle whose death
  // could mark the end. The system has to finish simply because none is alive.
  spray.Update(20.f, kmMatrix4());
  EXPECT_TRUE(spray.IsFinished());
  spray.ComputeBounds();
  EXPECT_EQ(spray.GetBounds().m_radius, 0.f);
  EXPECT_EQ(spray.GetBounds().m_center, kmPnt3<float>());
}

TEST(sysParticleModel, SizeGrowsAndFadesAndSpinNeedsAPeriodOfOne) {
  sysSuperSprayMdl spray;
  sysSystemSettings& s = spray.Settings();
  s.rateMode = 0;
  s.total = 2;
  s.start = 0;
  s.stop = 1;
  s.period = 1000;
  s.life = 10;
  s.size = 2.f;
  s.growTime = 2.f;
  s.fadeTime = 4.f;
  // A spin period below one frame means no spin at all, and the large variation must not bring it
  // back. The angle therefore stays at 0.25 throughout.
  s.spinPeriod = 0.5f;
  s.spinPeriodVar = 100.f;
  s.angle = 0.25f;
  spray.Create(krString("."));
  ASSERT_EQ(spray.GetParticles().size(), 2u);
  spray.Update(kStep, kmMatrix4());
  // This reference is used across all the updates below, which works only while Update leaves the
  // particle vector in place and does not give this slot to another particle.
  const sysParticle& p = spray.GetParticles()[0];
  ASSERT_TRUE(p.IsAlive());
  EXPECT_EQ(p.curSize, 0.f);
  for (int k = 1; k <= 9; ++k) {
    spray.Update(kStep, kmMatrix4());
    const f32 age = 0.1f * k;
    // With a life of 10 frames, growing takes ages up to 0.2 and fading begins at 0.6. At age 0.1
    // the size is 2 x 0.1 / 0.2 = 1, and at 0.8 it is 2 x 0.2 / 0.4 = 1. The pieces meet at both
    // limits, so rounding of the age does no harm there.
    const f32 expected = age < 0.2f ? 2.f * age / 0.2f : (age > 0.6f ? 2.f * (1.f - age) / 0.4f : 2.f);
    EXPECT_NEAR(p.curSize, expected, 1e-4f) << k;
    EXPECT_EQ(p.angle, 0.25f) << k;
  }
}

TEST(sysParticleModel, OnlyTheFirstForceSeesTimeAndEveryForceActs) {
  sysWindMdl first, second;
  first.SetTurbulence(0.f);
  second.SetTurbulence(0.f);
  first.SetDirection({1.f, 0.f, 0.f});
  second.SetDirection({0.f, 1.f, 0.f});
  sysSuperSprayMdl spray;
  Straight(spray, 100);
  spray.Create(krString("."));
  spray.GetForces() = {&first, &second};
  spray.Update(20.f, kmMatrix4());
  spray.Update(30.f, kmMatrix4());
  // The wind's clock receives the full frame times, 20 + 30, and not the time of the steps run.
  // Advancing it for more than the first force would show in the second check.
  EXPECT_EQ(first.GetElapsed(), 50.f);
  EXPECT_EQ(second.GetElapsed(), 0.f);
  // Particle 0, born in the first step, has taken two steps since: each
  // step adds one unit of each force to its velocity, less a random part of
  // one unit given at birth.
  const sysParticle& p = spray.GetParticles()[0];
  const kmPnt3<float> v(p.pos.x - p.prev.x, p.pos.y - p.prev.y, p.pos.z - p.prev.z);
  EXPECT_NEAR(v.z, 1.f, 1e-5f);
  EXPECT_GT(v.x, 1.f);
  EXPECT_LE(v.x, 2.f);
  // Both forces are scaled by the same random part at birth, so equal strengths along x and y must
  // give exactly equal velocities.
  EXPECT_EQ(v.x, v.y);
}

TEST(sysParticleModel, BoundsCoverALifetimeAndLongLivesEnd) {
  sysSuperSprayMdl spray;
  Straight(spray);
  spray.Create(krString("."));
  plCrt::Srand(5);
  spray.ComputeBounds();
  const kmSphere& b = spray.GetBounds();
  EXPECT_FLOAT_EQ(b.m_center.x, 0.f);
  EXPECT_FLOAT_EQ(b.m_center.y, 0.f);
  // Born within one unit of the emitter, ten steps of one unit each.
  EXPECT_GE(b.m_center.z - b.m_radius, -1e-4f);
  EXPECT_LE(b.m_center.z - b.m_radius, 1.f);
  EXPECT_GE(b.m_center.z + b.m_radius, 10.f);
  EXPECT_LE(b.m_center.z + b.m_radius, 11.f + 1e-4f);
  // The bounds come from a trial run through the system's own pool, which must be left with no
  // particle alive so that the real simulation starts empty.
  EXPECT_EQ(Alive(spray), 0u);

  // A lifetime so long its age no longer moves in single precision.
  sysSuperSprayMdl lasting;
  sysSystemSettings& s = lasting.Settings();
  s.rateMode = 0;
  s.total = 1;
  s.start = 0;
  s.stop = 1;
  s.period = 0xFFFFFFFFu;
  // The age step is 1 / 0xF0000000, about 2.5e-10. Added to a float it stops having an effect near
  // 1/128, so the age never reaches 1 and only the pass limit can end the bounds run.
  s.life = 0xF0000000u;
  s.speed = 0.001f;
  lasting.Create(krString("."));
  ASSERT_EQ(lasting.GetParticles().size(), 1u);
  lasting.ComputeBounds();
  EXPECT_TRUE(std::isfinite(lasting.GetBounds().m_radius));
  // The particle travels 0.001 a pass in a straight line, and the sphere around that path has half
  // its length as radius.
  EXPECT_NEAR(lasting.GetBounds().m_radius, 0.001f * sysSystemMdl::kMaxBoundsPasses / 2.f, 0.01f);
}

// A force that only counts how often it is applied.
struct CountingForce : sysGravityMdl {
  u64 applied = 0;
  // Leaves the position alone, so the count is the one effect of this force and the particles keep
  // their straight paths.
  void Apply(kmPnt3<float>&, const kmPnt3<float>&) override { ++applied; }
};

TEST(sysParticleModel, TheBoundsRunOfALargePoolWithForcesStaysWithinItsWork) {
  // A pool near the largest a file may ask for, of particles that outlive
  // the run, with two forces: the run's work counts each force.
  sysSuperSprayMdl spray;
  Straight(spray, 1000);
  spray.Settings().rate = 262;
  spray.Create(krString("."));
  const u64 pool = spray.GetParticles().size();
  ASSERT_EQ(pool, 262000u);
  CountingForce a, b;
  spray.GetForces() = {&a, &b};
  spray.ComputeBounds();
  EXPECT_EQ(a.applied, b.applied);
  EXPECT_GE(a.applied, pool) << "at least one pass";
  // One pass over the pool costs a unit for each particle and another for each force acting on it,
  // here 262000 x 3 = 786000. A limit that counted particles alone would let forces multiply the
  // work.
  EXPECT_LE(pool + a.applied + b.applied, sysSystemMdl::kMaxBoundsWork);
  EXPECT_TRUE(std::isfinite(spray.GetBounds().m_radius));
  EXPECT_GT(spray.GetBounds().m_radius, 0.f);
  // The forces are declared after the spray and so are destroyed before it. Clearing the list
  // keeps the spray from being left with pointers to them.
  spray.GetForces().clear();
}

}  // namespace
