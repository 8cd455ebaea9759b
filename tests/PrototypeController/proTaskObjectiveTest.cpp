/*
 * Checks how a task objective is saved and loaded as a versioned binary record, and how its path
 * is edited. A load leaves the target empty; Link then finds it in the process-wide link table by
 * the saved key. A refused load must not change the record, so those tests load over a filled
 * sample and compare it with a fresh one.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proTaskObjective.h"
#include "TestSupport.h"

namespace {

using TestSupport::Set32;

bool Load(const std::string& bytes, proTaskObjective& record, u32* consumed = nullptr) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = record.Serialize(&in);
  // Taken even after a failed Serialize, so a test can see how far a refused load has read.
  if (consumed) *consumed = in.Tell();
  return ok;
}

proTaskObjective Sample() {
  proTaskObjective record;
  record.m_taskType = 8;
  record.m_points.push_back({1.f, 2.f, 3.f});
  record.m_points.push_back({4.f, 5.f, 6.f});
  record.m_points.push_back({7.f, 8.f, 9.f});
  record.m_destination = {10.f, 11.f, 12.f};
  record.m_legIndex = 2;
  record.m_waitDuration = 1234;
  return record;
}

void ExpectSame(const proTaskObjective& a, const proTaskObjective& b) {
  EXPECT_EQ(a.m_taskType, b.m_taskType);
  EXPECT_EQ(a.m_legIndex, b.m_legIndex);
  EXPECT_EQ(a.m_waitDuration, b.m_waitDuration);
  EXPECT_EQ(a.m_destination.x, b.m_destination.x);
  EXPECT_EQ(a.m_destination.z, b.m_destination.z);
  // A fatal check leaves this helper at once, so the loop cannot index past a shorter path; the
  // calling test still goes on.
  ASSERT_EQ(a.m_points.size(), b.m_points.size());
  for (std::size_t i = 0; i < a.m_points.size(); ++i) {
    EXPECT_EQ(a.m_points[i].x, b.m_points[i].x) << i;
    EXPECT_EQ(a.m_points[i].y, b.m_points[i].y) << i;
    EXPECT_EQ(a.m_points[i].z, b.m_points[i].z) << i;
  }
}

// A link table that lives for one test and is the process's meanwhile.
class Links {
 public:
  // The old pointer is saved before the global is replaced, for the destructor to put back.
  Links() : m_old(g_pLinkTable) { g_pLinkTable = &m_table, m_table.Reset(); }
  ~Links() { g_pLinkTable = m_old; }
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;
  // Records an object under a key as a load would.
  void Record(entBase* object, u32 key) {
    // The table reads the key from a stream, so the key is written to one, which is then rewound
    // and switched to loading.
    krStreamBin stream;
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    stream.Serialize(&key, 4, 1);
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    m_table.SerializeObjectAddress(&stream, object);
  }
  cLinkTable m_table;

 private:
  cLinkTable* m_old;
};

TEST(proTaskObjective, RoundTripKeepsEveryFieldAndTheTargetComesBackLinked) {
  Links links;
  int targetStorage = 0, otherStorage = 0;
  entBase* target = reinterpret_cast<entBase*>(&targetStorage);
  entBase* loaded = reinterpret_cast<entBase*>(&otherStorage);
  proTaskObjective record = Sample();
  record.m_pTarget = target;
  links.m_table.BeginSave();
  const std::string bytes = TestSupport::SaveRecord(record);
  const u32 key = links.m_table.GetSaveKey(target);
  links.m_table.EndSave();
  ASSERT_NE(key, 0u);
  // Five 4-byte values, 36 bytes of points and 20 bytes more: 76 in all.
  ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 4 + 3 * 12 + 12 + 8);

  proTaskObjective back;
  ASSERT_TRUE(Load(bytes, back));
  ExpectSame(record, back);
  // Until linked the target holds nothing: never an address of another run.
  EXPECT_EQ(back.m_pTarget, nullptr);
  // The key now stands for another object than the one saved, which shows that Link goes by the
  // key and not by the old address.
  links.Record(loaded, key);
  back.Link();
  EXPECT_EQ(back.m_pTarget, loaded);

  // A key nobody recorded clears the target.
  proTaskObjective stale;
  ASSERT_TRUE(Load(bytes, stale));
  links.m_table.Reset();
  stale.Link();
  EXPECT_EQ(stale.m_pTarget, nullptr);
}

TEST(proTaskObjective, VersionZeroHasNoLegIndexAndLaterVersionsAreRefused) {
  proTaskObjective record = Sample();
  std::string bytes = TestSupport::SaveRecord(record);
  // Bytes 4 to 7, right after the version, hold the leg index that version 0 lacks.
  std::string v0 = bytes.substr(0, 4) + bytes.substr(8);
  Set32(v0, 0, 0);
  proTaskObjective back;
  // Starting from 77 shows that the load sets the field to 0 instead of leaving it alone.
  back.m_legIndex = 77;
  ASSERT_TRUE(Load(v0, back));
  EXPECT_EQ(back.m_legIndex, 0);
  record.m_legIndex = 0;
  ExpectSame(record, back);

  std::string v2 = bytes;
  Set32(v2, 0, 2);
  proTaskObjective untouched = Sample();
  TestSupport::LogCapture log({krLOG_FAILED});
  u32 consumed = 0;
  EXPECT_FALSE(Load(v2, untouched, &consumed));
  EXPECT_EQ(consumed, 4u);
  ExpectSame(Sample(), untouched);
  EXPECT_TRUE(log.HasOn(krLOG_FAILED));
}

TEST(proTaskObjective, ForgedOrCutRecordsAreRefusedWholeAndLeaveTheRecord) {
  proTaskObjective record = Sample();
  const std::string bytes = TestSupport::SaveRecord(record);
  std::string forged = bytes;
  // Times 12 bytes a point, this count no longer fits in 32 bits.
  Set32(forged, 16, 0xFFFFFFFFu);  // the point count
  // With 73 of 76 bytes, values read before the data runs out must still not reach the record.
  std::string cut = bytes.substr(0, bytes.size() - 3);
  for (const std::string& bad : {forged, cut, bytes.substr(0, 10), std::string()}) {
    TestSupport::LogCapture log({krLOG_FAILED});
    proTaskObjective kept = Sample();
    EXPECT_FALSE(Load(bad, kept)) << bad.size();
    ExpectSame(Sample(), kept);
    EXPECT_TRUE(log.HasOn(krLOG_FAILED)) << bad.size();
  }
}

TEST(proTaskObjective, EmptyPathAndPathEditsResetTheLegIndex) {
  proTaskObjective record;
  record.m_taskType = 20;
  record.m_waitDuration = 900;
  const std::string bytes = TestSupport::SaveRecord(record);
  proTaskObjective back = Sample();
  ASSERT_TRUE(Load(bytes, back));
  EXPECT_TRUE(back.m_points.empty());

  proTaskObjective path = Sample();
  VectorObject<kmPnt3<float>> source = path.m_points;
  path.m_legIndex = 10000;
  // The end index is exclusive: 1 to 1 is empty, 0 to 3 gives three points, and 1 to 99 is cut to
  // 1 to 3, which gives two.
  path.SetPath(source, 1, 1);
  EXPECT_TRUE(path.m_points.empty());
  EXPECT_EQ(path.m_legIndex, 0);
  path.m_legIndex = 10000;
  path.SetPath(source, 0, static_cast<u32>(source.size()));
  ASSERT_EQ(path.m_points.size(), 3u);
  EXPECT_EQ(path.m_points[2].x, 7.f);
  EXPECT_EQ(path.m_legIndex, 0);
  path.SetPath(source, 1, 99);  // past the end: cut to the source
  ASSERT_EQ(path.m_points.size(), 2u);
  EXPECT_EQ(path.m_points[0].x, 4.f);

  path.m_legIndex = 5;
  path.ClearPath();
  EXPECT_TRUE(path.m_points.empty());
  EXPECT_EQ(path.m_legIndex, 0);
  EXPECT_EQ(path.m_taskType, 8);
  EXPECT_EQ(path.m_waitDuration, 1234);
  EXPECT_EQ(path.m_destination.y, 11.f);
}

TEST(proTaskObjective, ProjectileSpeedGivesTwoSecondsForAHundredMetres) {
  EXPECT_EQ(GetProjectileSpeed(), 5000.f);
  // A hundred metres are 10000 units here, so 5000 units a second take 2 s.
  EXPECT_FLOAT_EQ(10000.f / GetProjectileSpeed(), 2.f);
}

}  // namespace
