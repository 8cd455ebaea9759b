/*
 * Saves small math values to a memory stream, checks the exact bytes, and loads them into a second
 * object. The tests pin down the size and any leading version, then require Serialize to return
 * false when the stream ends early. SaveThenRewind leaves a stream ready for loading, and
 * Truncated builds on it to give a stream cut after n bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/krStreamBin.h"
#include "Math/kmBox.h"
#include "Math/kmMatrix4.h"
#include "Math/kmQuaternion.h"
#include "Math/kmSphere.h"

namespace {

// Writes with save, then rewinds for a load from the same bytes.
template <class T>
void SaveThenRewind(T& value, krStreamBin& stream) {
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // A failed ASSERT returns from this helper alone; the calling test carries on with the stream as
  // it stands.
  ASSERT_TRUE(value.Serialize(&stream));
  ASSERT_EQ(stream.Seek(0, 0), 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
}

// A load stream holding the first n bytes of what value writes.
template <class T>
void Truncated(T value, u32 n, krStreamBin& out) {
  krStreamBin full;
  SaveThenRewind(value, full);
  out.SetData(full.GetData(), n);
  out.SetSerializeMode(krSERIALIZE_LOAD);
}

}  // namespace

TEST(kmSerialize, MatrixAndQuaternionAreRawBytes) {
  kmMatrix4 m;
  // Sixteen different values, so a swapped or skipped element shows in the comparison.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i) * 1.5f;
  krStreamBin stream;
  SaveThenRewind(m, stream);
  ASSERT_EQ(stream.GetSize(), 64u);
  EXPECT_EQ(std::memcmp(stream.GetData(), m.m, 64), 0);
  kmMatrix4 loaded;
  EXPECT_TRUE(loaded.Serialize(&stream));
  EXPECT_EQ(std::memcmp(loaded.m, m.m, 64), 0);

  kmQuaternion q(1, 2, 3, 4), back;
  krStreamBin qs;
  SaveThenRewind(q, qs);
  ASSERT_EQ(qs.GetSize(), 16u);
  EXPECT_TRUE(back.Serialize(&qs));
  EXPECT_EQ(back.z, 3.f);
  EXPECT_EQ(back.w, 4.f);

  krStreamBin shortMatrix, shortQuaternion;
  // One byte short in each case: 63 of 64 and 15 of 16.
  Truncated(m, 63, shortMatrix);
  Truncated(q, 15, shortQuaternion);
  EXPECT_FALSE(loaded.Serialize(&shortMatrix));
  EXPECT_FALSE(back.Serialize(&shortQuaternion));
}

TEST(kmSerialize, SphereHasAVersionFirst) {
  kmSphere s({1, 2, 3}, 4);
  krStreamBin stream;
  SaveThenRewind(s, stream);
  ASSERT_EQ(stream.GetSize(), 20u);
  // The number 100 as a little-endian u32.
  const u8 version[4] = {100, 0, 0, 0};
  EXPECT_EQ(std::memcmp(stream.GetData(), version, 4), 0);
  kmSphere loaded;
  EXPECT_TRUE(loaded.Serialize(&stream));
  EXPECT_EQ(loaded.m_center, kmPnt3<float>(1, 2, 3));
  EXPECT_EQ(loaded.m_radius, 4.f);

  krStreamBin truncated;
  // Version and three floats take 16 bytes, so the cut falls inside the fourth float.
  Truncated(s, 17, truncated);
  EXPECT_FALSE(loaded.Serialize(&truncated));
}

TEST(kmSerialize, BoxIsTwoCornersAndReportsAShortRead) {
  kmBox b;
  b.m_min = {-1, -2, -3};
  b.m_max = {4, 5, 6};
  krStreamBin stream;
  SaveThenRewind(b, stream);
  ASSERT_EQ(stream.GetSize(), 24u);
  kmBox loaded;
  EXPECT_TRUE(loaded.Serialize(&stream));
  EXPECT_EQ(loaded.m_min, b.m_min);
  EXPECT_EQ(loaded.m_max, b.m_max);

  krStreamBin truncated;
  // Five of the six floats are whole; the last is missing entirely.
  Truncated(b, 20, truncated);
  EXPECT_FALSE(loaded.Serialize(&truncated));
}
