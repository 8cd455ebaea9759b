// The crowd sprite database: its file, the nearest-key look-up, forged
// files, and the page cache's budget.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "PrototypeController/crwPageContent.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/crwTexturePool.h"
#include "TestSupport.h"

namespace {

using TestSupport::LogCapture;

// One motion whose elevations, azimuths and phases take the given keys; the
// frames' page is the phase index.
crwMotionContainer& AddMotion(crwPageContent& db, const char* name, const std::vector<f32>& keys) {
  // The same keys serve at all three levels, so n keys make n x n x n frames: three keys give 27.
  crwMotionContainer& motion = db.AddMotion(name);
  for (f32 e : keys) {
    crwElevationEntry elevation{e, {}};
    for (f32 a : keys) {
      crwAzimuthEntry azimuth{a, {}};
      for (std::size_t p = 0; p < keys.size(); ++p) {
        crwFrame frame;
        frame.m_phaseKey = keys[p];
        frame.m_page = static_cast<i32>(p);
        azimuth.m_frames.push_back(frame);
      }
      elevation.m_azimuths.push_back(azimuth);
    }
    motion.m_views.push_back(elevation);
  }
  // A value other than zero, so that a test can see the motion's offset reach the entry that
  // FindFrame fills in.
  motion.m_offset[2] = 7.f;
  return motion;
}

bool Read(crwPageContent& db, const std::string& bytes) {
  // The stream needs its bytes and the load mode before Serialize. The name passed along is the
  // one the log messages are searched for.
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return db.Serialize(stream, "crowd.bboard");
}

f32 NearestOf(const std::vector<f32>& keys, f32 query) {
  const f32* best = crwNearestKey(keys, query, [](f32 k) { return k; });
  // The look-up gives null for an empty list; -99 stands for that and is no key in these tests.
  return best ? *best : -99.f;
}

TEST(crwPageContent, NearestKeyKeepsTheEarlierTieAndStopsOnUnsortedKeys) {
  struct Case {
    std::vector<f32> keys;
    f32 query;
    f32 expected;
  };
  // 0.3 is 0.3 from key 0 and 0.2 from 0.5, so 0.5 wins; 0.25 is a tie and the earlier key stays.
  // In {0, 1, 0.2} the distance grows from 0.2 to 0.8 at the second key and the search ends,
  // before the exact match. The keys do not wrap round: 0.9 gives 0.75, not 0.
  const Case cases[] = {
      {{0.f, 0.5f, 1.f}, 0.3f, 0.5f},           {{0.f, 0.5f, 1.f}, 0.25f, 0.f}, {{0.f, 1.f, 0.2f}, 0.2f, 0.f},
      {{0.f, 0.25f, 0.5f, 0.75f}, 0.9f, 0.75f}, {{0.5f}, -3.f, 0.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestOf(c.keys, c.query), c.expected) << c.query;
  EXPECT_EQ(NearestOf({}, 0.f), -99.f);
}

TEST(crwPageContent, FileRoundTripsAndFindsMotionsByTheirJoinedPaths) {
  crwPageContent db;
  // The motion's name is its two file paths joined with nothing between them, the form MakeKey
  // builds.
  AddMotion(db, "Data\\Men\\Farmer.sgData\\Men\\Walk.anim", {0.f, 0.5f, 1.f});
  AddMotion(db, "other", {0.f});
  db.AddPage("page0.tga");
  db.AddPage("");
  const std::string bytes = TestSupport::SaveRecord(db);
  // The empty page name is its count 1 and one 0 byte, last in the file.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\x01\x00\x00\x00\x00", 5));

  crwPageContent back;
  ASSERT_TRUE(Read(back, bytes));
  // Saving what was loaded must give the same bytes, which covers the stored fields without
  // comparing them one by one.
  EXPECT_EQ(TestSupport::SaveRecord(back), bytes);
  ASSERT_EQ(back.GetMotionCount(), 2u);
  EXPECT_STREQ(back.MakeKey("Data\\Men\\Farmer.sg", "Data\\Men\\Walk.anim").GetText(),
               "data\\men\\farmer.sgdata\\men\\walk.anim");
  // The look-up ignores case, because MakeKey turns the joined paths into lower case.
  EXPECT_EQ(back.FindMotion("DATA\\MEN\\FARMER.SG", "data\\men\\walk.ANIM"), 0);
  EXPECT_EQ(back.FindMotion("other", ""), 1);
  // The first path alone is only the beginning of a name, and a beginning does not match. A null
  // second path is accepted.
  EXPECT_EQ(back.FindMotion("data\\men\\farmer.sg", nullptr), -1);
  EXPECT_EQ(back.FindMotion("nothing", "here"), -1);

  crwRenderEntry entry;
  entry.m_motion = 0;
  // With the keys 0, 0.5 and 1 the elevation 0.9 goes to 1 and the azimuth 0.3 to 0.5. Each level
  // is searched on its own.
  entry.m_elevation = 0.9f;
  entry.m_azimuth = 0.3f;
  entry.m_phase = 0.25f;  // the tie keeps phase 0
  back.FindFrame(entry);
  ASSERT_NE(entry.m_pFrame, nullptr);
  EXPECT_EQ(entry.m_pFrame->m_phaseKey, 0.f);
  EXPECT_EQ(entry.m_offset[2], 7.f);
  // A motion index outside the database (a crowd file that did not open
  // gives users 0) finds no frame.
  crwPageContent empty;
  entry.m_motion = 0;
  // The entry still points to a frame of the other database, so FindFrame must overwrite it with
  // null and not merely return.
  empty.FindFrame(entry);
  EXPECT_EQ(entry.m_pFrame, nullptr);
  // -1 is what FindMotion answers for an unknown name, so an entry may carry it into FindFrame.
  entry.m_motion = -1;
  back.FindFrame(entry);
  EXPECT_EQ(entry.m_pFrame, nullptr);
}

TEST(crwPageContent, ASecondMotionOfTheSameNameTakesTheName) {
  crwPageContent db;
  AddMotion(db, "twin", {0.f});
  AddMotion(db, "TWIN", {0.f, 1.f});
  AddMotion(db, "other", {0.f});
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // Written by hand: both twins stay in the file.
  u32 count = 3;
  // The file is a count of motions, then each name followed by its motion, then the count of
  // pages.
  stream.Serialize(&count, 4, 1);
  for (const char* name : {"twin", "TWIN", "other"}) {
    krString n(name);
    n.Serialize(stream);
    // The names are compared as text with their case, so "twin" takes motion 0 and "TWIN" motion
    // 1.
    const_cast<crwMotionContainer*>(db.GetMotion(name == std::string("twin")   ? 0
                                                 : name == std::string("TWIN") ? 1
                                                                               : 2))
        ->Serialize(stream);
  }
  u32 pages = 0;
  stream.Serialize(&pages, 4, 1);
  crwPageContent back;
  ASSERT_TRUE(Read(back, std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize())));
  EXPECT_EQ(back.GetMotionCount(), 3u);
  // Names that differ only in case share one key. The later motion holds it, while the earlier
  // keeps its index, so "other" is still at 2.
  EXPECT_EQ(back.FindMotion("tw", "in"), 1);
  EXPECT_EQ(back.FindMotion("oth", "er"), 2);
}

TEST(crwPageContent, ForgedOrTruncatedFilesAreRefusedWhole) {
  crwPageContent db;
  AddMotion(db, "walk", {0.f, 0.5f});
  db.AddPage("page0.tga");
  const std::string good = TestSupport::SaveRecord(db);
  LogCapture log({krLOG_FILE, krLOG_WARNING_FILE});
  // Every cut of the file is refused and leaves the database empty.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    crwPageContent back;
    EXPECT_FALSE(Read(back, good.substr(0, cut))) << cut;
    EXPECT_EQ(back.GetMotionCount(), 0u);
    EXPECT_TRUE(back.GetPages().empty());
  }
  // Counts past the end: motions, elevations (after the name, version and
  // two names), frames, pages.
  const std::size_t elevationCount = 4 + (4 + 5) + 4 + 5 + 5;
  // The last offset is the page count: "page0.tga" takes 4 + 10 = 14 bytes at the end, and its
  // count the 4 before them.
  for (std::size_t at : {std::size_t{0}, elevationCount, good.size() - 4 - 14}) {
    std::string forged = good;
    // Times an element size of 4 this count is 2^32, which wraps to 0 in 32 bits, so a check that
    // multiplies in 32 bits would let it through.
    TestSupport::Set32(forged, at, 0x40000000u);
    crwPageContent back;
    EXPECT_FALSE(Read(back, forged)) << at;
    EXPECT_EQ(back.GetMotionCount(), 0u);
  }
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "crowd.bboard"));
}

TEST(crwPageContent, UnsortedKeysAreReported) {
  crwPageContent db;
  AddMotion(db, "walk", {0.f, 1.f, 0.2f});
  LogCapture log({krLOG_WARNING_FILE});
  crwPageContent back;
  // Keys out of order only raise a warning and the file still loads, though the nearest-key search
  // may then stop before the best key.
  EXPECT_TRUE(Read(back, TestSupport::SaveRecord(db)));
  EXPECT_TRUE(log.HasPart(krLOG_WARNING_FILE, "do not ascend"));
}

TEST(crwRender, ViewAnglesAroundAnObject) {
  kmMatrix4 world;  // axes X, Y, Z at the origin
  struct Case {
    f32 camera[3];
    f32 elevation;
    f32 azimuth;
  };
  // The azimuth is a fraction of a turn: +x is 0, +y 0.25, -x 0.5 and -y 0.75. A camera below the
  // object gets elevation 0, not a negative one.
  const Case cases[] = {
      {{0.f, -10.f, 0.f}, 0.f, 0.75f}, {{0.f, 10.f, 0.f}, 0.f, 0.25f},   {{10.f, 0.f, 0.f}, 0.f, 0.f},
      {{-10.f, 0.f, 0.f}, 0.f, 0.5f},  {{0.f, -10.f, -5.f}, 0.f, 0.75f},
  };
  for (const Case& c : cases) {
    f32 e = -1.f, a = -1.f;
    crwRender::ViewAngles(world, c.camera, &e, &a);
    EXPECT_NEAR(e, c.elevation, 1e-6f) << c.camera[0] << " " << c.camera[1];
    EXPECT_NEAR(a, c.azimuth, 1e-6f) << c.camera[0] << " " << c.camera[1];
  }
  // Straight above, the horizontal direction has no length, so no azimuth is right. It only has to
  // be a finite number.
  const f32 above[3] = {0.f, 0.f, 100.f};
  f32 e = 0.f, a = 0.f;
  crwRender::ViewAngles(world, above, &e, &a);
  EXPECT_EQ(e, 1.f);
  EXPECT_TRUE(std::isfinite(a));
}

// ---- the page cache ----------------------------------------------------------------

class crwPool : public ::testing::Test {
 protected:
  crwPool()
      : m_pool(
            [this](const krString& path) {
              m_loads.push_back(path.GetText());
              return crwPageTexture{nullptr, 1024u * 1024u};
            },
            [this](const kgTexturePtr&) { ++m_unloads; }) {
    // Adding a page loads nothing: twelve are added here, and the load count below is 11 once
    // eleven have been used.
    for (int i = 0; i < 12; ++i) m_pool.Add(krString(("page" + std::to_string(i)).c_str()));
  }
  void Frame(std::initializer_list<u32> pages) {
    // Pages are marked before StartFrame. After EndFrame the marks are gone, so each frame has to
    // name its pages again.
    for (u32 p : pages) m_pool.SetUsed(p);
    m_pool.StartFrame();
    m_pool.EndFrame();
  }
  // The pool's callbacks write to these two members. They stand before the pool so that they are
  // built before it and destroyed after it.
  std::vector<std::string> m_loads;
  int m_unloads = 0;
  crwTexturePool m_pool;
};

TEST_F(crwPool, TheBudgetHoldsTenPagesAndEvictsTheLowestUnusedOne) {
  Frame({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Ten pages of 1024 x 1024 texels fill the budget exactly, and a full budget evicts nothing.
  EXPECT_EQ(m_pool.GetResidentTexels(), crwTexturePool::kBudget);
  EXPECT_EQ(m_unloads, 0);
  EXPECT_EQ(m_pool.GetUsedCount(), 0u);
  EXPECT_TRUE(m_pool.GetPage(0)->IsLoaded());
  // An eleventh page: page 0, unused by this frame, goes.
  Frame({1, 10, 10});
  // Ten loads from the first frame and one for page 10, although it was marked twice; page 1 was
  // still loaded.
  EXPECT_EQ(m_loads.size(), 11u);
  EXPECT_EQ(m_unloads, 1);
  EXPECT_FALSE(m_pool.GetPage(0)->IsLoaded());
  EXPECT_TRUE(m_pool.GetPage(1)->IsLoaded());
  EXPECT_EQ(m_pool.GetResidentTexels(), crwTexturePool::kBudget);
}

TEST_F(crwPool, PagesUsedByTheFrameStayEvenOverBudget) {
  // Two pages more than the budget holds. All are in use by the frame, so the pool goes over its
  // limit.
  Frame({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(m_unloads, 0);
  EXPECT_EQ(m_pool.GetResidentTexels(), 12u * 1024u * 1024u);
  m_pool.SetUsed(3);
  m_pool.SetUsed(3);
  EXPECT_EQ(m_pool.GetUsedCount(), 1u);
  m_pool.StartFrame();
  m_pool.EndFrame();
  // Pages 0, 1 went; 3 stayed though it has the lowest index left.
  EXPECT_EQ(m_unloads, 2);
  // Two evictions bring twelve pages down to the ten of the budget, and there eviction ends,
  // although other unused pages remain.
  EXPECT_TRUE(m_pool.GetPage(3)->IsLoaded());
  EXPECT_FALSE(m_pool.GetPage(2)->IsInUse());
}

}  // namespace
