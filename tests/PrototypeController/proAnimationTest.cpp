/*
 * Builds animation tables from INI text and checks the sound events, the saved record and the name
 * lookup. The fixture writes two motion files, scans them into a virtual table and installs that
 * table globally, so it must be in place before a test reads any INI text. The record test then
 * saves such a table, loads it back and damages copies of its bytes to see them refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "proTestSupport.h"

namespace {}  // namespace

class proAnimationTest : public proScratchTest {
 protected:
  void SetUp() override {
    WriteData("Anim/mill_open.mot", "m");
    WriteData("Anim/mill_walk.mot", "m");
    // The scan comes after both writes, since it can only find files that already exist.
    m_table.Scan("../Data");
    g_pVirtualTable = &m_table;
  }
  // The global points at a member of the fixture, so it is cleared before that member is
  // destroyed.
  void TearDown() override { g_pVirtualTable = nullptr; }
  void ReadText(proAnimation& table, const std::string& text) {
    krINI ini;
    Parse(ini, "[Animation]\n" + text);
    table.ReadIni(ini);
  }

  cVirtualTable m_table;
};

TEST_F(proAnimationTest, EventsEndAtTheFirstIncompleteOneAndAtThirty) {
  // Indices 0 to 30 give 31 complete events, one more than the limit, so the count of 30 comes
  // from the cap and not from a missing key.
  std::string thirtyOne = "walk=mill_walk.mot\n";
  for (int i = 0; i < 31; ++i)
    thirtyOne += "walk_FrameSound" + std::to_string(i) + "=" + std::to_string(i) + "\nwalk_CategorySound" +
                 std::to_string(i) + "=2\n";
  struct Case {
    const char* text;
    i32 index;
    u32 events;
  } cases[] = {
      // A frame with neither category nor name ends the list at once.
      {"open=mill_open.mot\nopen_FrameSound0=10\nopen_FrameSound1=12\nopen_CategorySound1=3\n", proANIM_OPEN, 0},
      // A name alone or a category alone makes an event.
      {"open=mill_open.mot\nopen_FrameSound0=10\nopen_NameSound0=creak\nopen_FrameSound1=20\n"
       "open_CategorySound1=4\n",
       proANIM_OPEN, 2},
      {thirtyOne.c_str(), proANIM_WALK, 30},
  };
  for (const Case& c : cases) {
    proAnimation table;
    ReadText(table, c.text);
    const proAnimationEntry* entry = table.GetEntry(c.index);
    ASSERT_NE(entry, nullptr) << c.text;
    EXPECT_EQ(entry->GetEventCount(), c.events) << c.text;
    // Categories and names run parallel to the events: one that lacks either still takes a place
    // in both lists.
    EXPECT_EQ(entry->m_categories.size(), c.events);
    EXPECT_EQ(entry->m_soundNames.size(), c.events);
    EXPECT_EQ(entry->m_bDefined, 1);
  }
}

TEST_F(proAnimationTest, UnknownFilesAndMissingSectionLeaveSevenEmptyPositions) {
  proAnimation table;
  ReadText(table, "open=nowhere.mot\nopen_FrameSound0=1\nopen_NameSound0=x\n");
  EXPECT_EQ(table.GetSlotCount(), proANIMATION_SLOTS);
  // The range runs past both ends of the seven positions: -1, 7 and 8 must give null just as the
  // empty positions 0 to 6 do.
  for (i32 i = -1; i <= 8; ++i) EXPECT_EQ(table.GetEntry(i), nullptr) << i;
  // A prototype without the section has no table at all.
  krINI ini;
  Parse(ini, "[SIM]\nCloseAble=1\n");
  proBuildingPrototype bare;
  bare.ReadIni(ini);
  EXPECT_EQ(bare.m_pAnimation, nullptr);
}

TEST_F(proAnimationTest, TheRecordRoundTripsAndRefusesForgedEntries) {
  proAnimation table;
  ReadText(table,
           "open=mill_open.mot\nopen_FrameSound0=10\nopen_NameSound0=creak\nopen_FrameSound1=20\n"
           "open_CategorySound1=4\n");
  const std::string bytes = TestSupport::SaveRecord(table);
  proAnimation again;
  ASSERT_TRUE(TestSupport::LoadRecord(again, bytes));
  EXPECT_EQ(again.GetSlotCount(), proANIMATION_SLOTS);
  const proAnimationEntry* entry = again.GetEntry(proANIM_OPEN);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_frames, (krVector<u32>{10, 20}));
  // The first event has only a name, so its category is -1; the second has only a category, so its
  // name stays empty.
  EXPECT_EQ(entry->m_categories, (krVector<i32>{-1, 4}));
  EXPECT_STREQ(entry->m_soundNames[0].GetText(), "creak");
  EXPECT_TRUE(entry->m_soundNames[1].IsEmpty());
  EXPECT_EQ(TestSupport::SaveRecord(again), bytes);

  // Header: version, 7 positions, 7 presence bytes; the entry follows.
  const size_t entryAt = 4 + 4 + proANIMATION_SLOTS;
  // The file name has a variable length, so the offset of the frames is worked out from the length
  // stored in the record.
  const size_t fileLength = TestSupport::Get32(bytes, entryAt + 4);
  const size_t framesAt = entryAt + 4 + 4 + fileLength + 1;
  struct Forgery {
    const char* what;
    size_t at;
    u32 value;
  } forgeries[] = {
      {"positions past the end", 4, 0xFFFFFFFFu},
      {"file name length", entryAt + 4, 0xFFFFFFFFu},
      {"frames without categories", framesAt, 3},
  };
  for (const Forgery& f : forgeries) {
    std::string forged = bytes;
    TestSupport::Set32(forged, f.at, f.value);
    proAnimation hostile;
    EXPECT_FALSE(TestSupport::LoadRecord(hostile, forged)) << f.what;
    // A refused load must not leave a partly read entry behind.
    EXPECT_EQ(hostile.GetEntry(proANIM_OPEN), nullptr) << f.what;
  }
  // The cuts fall inside the four-byte version, right after the header where the entry should
  // begin, and one byte before the end.
  for (size_t cut : {size_t{3}, entryAt, bytes.size() - 1}) {
    proAnimation part;
    EXPECT_FALSE(TestSupport::LoadRecord(part, bytes.substr(0, cut))) << cut;
  }
}

TEST(proAnimationNames, IndicesIgnoreCase) {
  EXPECT_EQ(proAnimationIndexOfName("WALK"), proANIM_WALK);
  EXPECT_EQ(proAnimationIndexOfName("idle"), proANIM_IDLE);
  EXPECT_EQ(proAnimationIndexOfName("run"), proANIM_NONE);
  EXPECT_EQ(proAnimationIndexOfName(nullptr), proANIM_NONE);
}
