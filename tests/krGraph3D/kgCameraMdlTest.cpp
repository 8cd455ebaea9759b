// The camera record of versions 100 to 102 against bytes laid out here, the
// newest written back byte for byte, and refused records that change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "TestSupport.h"

namespace {

// Builds the expected record by hand, independently of the serializer, so a layout change in
// kgCameraMdl shows up as a mismatch. Numbers are stored low byte first, whatever the host's byte
// order.
std::vector<u8> CameraFile(u32 version, const std::string& name = "Target") {
  std::vector<u8> b;
  auto u32le = [&b](u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
  };
  auto f32le = [&](f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    u32le(u);
  };
  u32le(version);
  // The count includes the closing zero, so "Target" is stored as 7.
  u32le(static_cast<u32>(name.size() + 1));
  for (char c : name) b.push_back(static_cast<u8>(c));
  b.push_back(0);
  for (f32 v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 1.f}) f32le(v);  // position, target, up
  // Each element encodes its matrix and index, so swapped matrices or misplaced elements are
  // noticed: view element 5 is 5, projection element 15 is 115.
  for (int m = 0; m < 2; ++m)
    for (int i = 0; i < 16; ++i) f32le(static_cast<f32>(m * 100 + i));
  for (f32 v : {0.8f, 1.5f, 0.5f, 900.f}) f32le(v);  // fov, aspect, near, far
  // The tail grows with the version: 101 adds the roll, 102 a flag byte and the height. With the
  // default name, version 102 takes 204 bytes.
  if (version > 100) f32le(0.25f);
  if (version > 101) {
    b.push_back(1);
    f32le(64.f);
  }
  return b;
}

// Loads through the same Serialize call that saves; the stream's mode picks the direction. The
// result tells whether the record was accepted.
bool Read(kgCameraMdl& camera, const std::vector<u8>& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return camera.Serialize(&stream);
}

}  // namespace

TEST(kgCameraMdl, EveryVersionReadsAndTheNewestWritesBack) {
  for (u32 version : {100u, 101u, 102u}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    kgCameraMdl camera;
    ASSERT_TRUE(Read(camera, CameraFile(version)));
    EXPECT_STREQ(camera.m_name.GetText(), "Target");
    EXPECT_EQ(camera.m_position, kmPnt3<float>(1.f, 2.f, 3.f));
    EXPECT_EQ(camera.m_target, kmPnt3<float>(4.f, 5.f, 6.f));
    EXPECT_EQ(camera.m_up, kmPnt3<float>(0.f, 0.f, 1.f));
    EXPECT_EQ(camera.m_view.m[5], 5.f);
    EXPECT_EQ(camera.m_projection.m[15], 115.f);
    EXPECT_EQ(camera.m_fov, 0.8f);
    EXPECT_EQ(camera.m_aspect, 1.5f);
    EXPECT_EQ(camera.m_near, 0.5f);
    EXPECT_EQ(camera.m_far, 900.f);
    // Older records keep a new description's roll, flag and height.
    EXPECT_EQ(camera.m_roll, version > 100 ? 0.25f : 0.f);
    EXPECT_EQ(camera.m_bOrthographic, version > 101);
    EXPECT_EQ(camera.m_orthoSize, version > 101 ? 64.f : 1.f);
  }
  // Saving takes no version argument, and the output must equal the version 102 bytes exactly.
  kgCameraMdl camera;
  ASSERT_TRUE(Read(camera, CameraFile(102)));
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(camera.Serialize(&out));
  EXPECT_EQ(std::vector<u8>(out.GetData(), out.GetData() + out.GetSize()), CameraFile(102));
}

TEST(kgCameraMdl, BadRecordsChangeNothing) {
  std::vector<std::pair<std::string, std::vector<u8>>> bad;
  const std::vector<u8> whole = CameraFile(102);
  // Tries every proper prefix, from no bytes to one short of the whole, so a cut inside any field
  // must be refused.
  for (size_t n = 0; n < whole.size(); ++n)
    bad.emplace_back("cut at " + std::to_string(n),
                     std::vector<u8>(whole.begin(), whole.begin() + static_cast<long>(n)));
  // Overwrites four bytes at a given offset, low byte first, leaving the record's length
  // unchanged.
  auto patched = [](size_t at, u32 v) {
    std::vector<u8> b = CameraFile(102);
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<u8>(v >> (8 * i));
    return b;
  };
  bad.emplace_back("version 99", patched(0, 99));
  bad.emplace_back("version 103", patched(0, 103));
  bad.emplace_back("name count past the end", patched(4, 0x7FFFFFF0u));
  // The position starts at 15, after the version, the count and the 7 name bytes.
  bad.emplace_back("NaN position", patched(4 + 4 + 7, 0x7FC00000u));
  // The last 9 bytes are roll, flag and height, with the far distance in the 4 before them: 204 -
  // 9 - 4 = 191.
  bad.emplace_back("infinite far", patched(whole.size() - 9 - 4, 0x7F800000u));
  for (const auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    kgCameraMdl camera;
    // Values unlike a new camera's reveal a load that resets fields before failing, as well as one
    // that stores part of the record.
    camera.m_name = "Kept";
    camera.m_far = 42.f;
    // The capture must exist before the read, since each refusal is also expected to write to the
    // file log.
    TestSupport::LogCapture log({krLOG_FILE});
    EXPECT_FALSE(Read(camera, bytes));
    EXPECT_STREQ(camera.m_name.GetText(), "Kept");
    EXPECT_EQ(camera.m_far, 42.f);
    EXPECT_EQ(camera.m_position, kmPnt3<float>());
    EXPECT_EQ(camera.m_orthoSize, 1.f);
    EXPECT_FALSE(log.On(krLOG_FILE).empty());
  }
}
