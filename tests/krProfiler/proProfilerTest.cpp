/*
 * Drives the scope profiler and the timing raster directly and checks the call tree, the report
 * lines and the rectangles they produce. The fixture starts the profiler's shared state before
 * each test and shuts it down afterwards; Begin and End pairs build nodes under the root, Step
 * closes a frame, and a report lists one level of the tree. Drawing goes to a sink that stores its
 * calls, so positions and colours are compared without a device. The raster tests need no fixture:
 * they set a start tick back from the time stamp counter to get a known length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Game/Profiler/kgRasterManager.h"
#include "Game/Profiler/proDrawSink.h"
#include "Game/Profiler/proProfiler.h"

namespace {

struct Rect {
  f32 x, y, w, h;
  u32 argb;
};

class RecordingSink : public proDrawSink {
 public:
  // The draw mode is checked here and not stored, so a fill with a mode other than 0 fails
  // whichever test draws it.
  void FillRect(f32 x, f32 y, f32 width, f32 height, u32 argb, i32 drawMode) override {
    EXPECT_EQ(drawMode, 0);
    rects.push_back({x, y, width, height, argb});
  }
  void DrawText(f32 x, f32 y, u32 argb, const char* text) override { texts.push_back({x, y, argb, text}); }
  struct Text {
    f32 x, y;
    u32 argb;
    std::string text;
  };
  std::vector<Rect> rects;
  std::vector<Text> texts;
};

// The checks compare m_pName by address, not by text, so Begin and the expectations have to share
// these pointers.
const char* const kA = "A";
const char* const kB = "B";
const char* const kC = "C";

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proProfiler::Init();
    proProfiler::Start();
  }
  // A test's sink is a local that is already gone when this runs, so the profiler's pointer to it
  // is dropped before the shutdown.
  void TearDown() override {
    proProfiler::SetDrawSink(nullptr);
    proProfiler::Shutdown();
  }
  static std::vector<proReportLine> Report() {
    bool background = false;
    std::vector<proReportLine> lines;
    proProfiler::BuildReport(20.f, 40.f, background, lines);
    return lines;
  }
};

TEST_F(ProfilerTest, NestedScopesAreCountedPerFrame) {
  for (int frame = 0; frame < 10; ++frame) {
    // Two entries in each of 10 frames make 20 calls on A and on B; 20 / 10 gives the 2 calls per
    // frame checked below.
    for (int twice = 0; twice < 2; ++twice) {
      proBase::Begin(kA);
      proBase::Begin(kB);
      EXPECT_EQ(proBase::End(), 0);
      EXPECT_EQ(proBase::End(), 0);
    }
    proProfiler::Step();
  }
  EXPECT_EQ(proProfiler::GetFrameCount(), 10u);
  proNode* root = proBase::GetRoot();
  ASSERT_NE(root->m_pFirstChild, nullptr);
  proNode* a = root->m_pFirstChild;
  EXPECT_EQ(a->m_pName, kA);
  // All twenty entries share one node: entering a known name again reuses the child and adds no
  // sibling.
  EXPECT_EQ(a->m_pNextSibling, nullptr);
  ASSERT_NE(a->m_pFirstChild, nullptr);
  EXPECT_EQ(a->m_pFirstChild->m_pName, kB);
  EXPECT_EQ(proBase::GetCurrentNode(), root);

  proIterator* it = proBase::CreateIterator();
  it->First();
  EXPECT_EQ(it->GetCurrentCallsPerFrame(), 2);
  // The index counts the nodes of the iterator's level: node 0 under the root is A, and stepping
  // into it makes its first child, B, the current one.
  EXPECT_TRUE(it->EnterChild(0));
  EXPECT_EQ(it->GetCurrent()->m_pName, kB);
  EXPECT_EQ(it->GetCurrentCallsPerFrame(), 2);
  EXPECT_FALSE(it->EnterChild(0));  // B has no children
  proBase::ReleaseIterator(it);

  // A new start zeroes the counts and keeps the nodes.
  proProfiler::Start();
  EXPECT_EQ(a->m_calls, 0);
  EXPECT_EQ(a->m_pFirstChild->m_calls, 0);
  EXPECT_EQ(proBase::GetRoot()->m_pFirstChild, a);
}

TEST_F(ProfilerTest, AScopeEnteredWhileCurrentIsARecursion) {
  proBase::Begin(kA);
  proBase::Begin(kA);
  proNode* a = proBase::GetCurrentNode();
  // A Begin with the current node's name raises m_depth from 1 to 2 and adds no A below A. The
  // inner End answers 1 and stays on the node; only the End that brings the depth to 0 moves to
  // the parent. Both entries still count as calls.
  EXPECT_EQ(a->m_pFirstChild, nullptr);
  EXPECT_EQ(a->m_depth, 2);
  EXPECT_EQ(proBase::End(), 1);
  EXPECT_EQ(proBase::GetCurrentNode(), a);
  EXPECT_EQ(proBase::End(), 0);
  EXPECT_EQ(proBase::GetCurrentNode(), proBase::GetRoot());
  EXPECT_EQ(a->m_calls, 2);
  EXPECT_EQ(proBase::End(), 0);  // an End too many leaves the root alone
  EXPECT_EQ(proBase::GetRoot()->m_depth, 0);

  proProfiler::Stop();
  proBase::Begin(kB);  // stopped: nothing is timed
  EXPECT_EQ(proBase::GetCurrentNode(), proBase::GetRoot());
  EXPECT_FALSE(proProfiler::Step());
}

TEST_F(ProfilerTest, TheReportListsTheLevelNewestFirstWithItsUnknownAndTotal) {
  proBase::Begin(kA);
  proBase::End();
  proBase::Begin(kC);
  proBase::Begin(kB);
  proBase::End();
  proBase::End();
  // No frame counted: per-frame values are 0.
  std::vector<proReportLine> lines = Report();
  // State line, column heads, C, A, Unknown and Total. B is a level deeper and shows only through
  // the plus sign in front of C.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_STREQ(lines[0].m_text.GetText(), "  RUNNING  Parent: Root                ");
  EXPECT_EQ(lines[1].m_y, 55.f);
  EXPECT_STREQ(lines[1].m_text.GetText(),
               "  Name                   %rel par  %absolute    ms/fr    calls/fr  prims/fr");
  const std::string first = lines[2].m_text.GetText();
  EXPECT_EQ(first.substr(0, 24), "+ C                     ");
  EXPECT_NE(first.find("  0.00 ms       0         0"), std::string::npos) << first;
  EXPECT_EQ(lines[2].m_argb, proProfiler::kYellow);
  EXPECT_EQ(std::string(lines[3].m_text.GetText()).substr(0, 3), "  A");
  EXPECT_EQ(lines[3].m_argb, proProfiler::kWhite);
  EXPECT_EQ(lines[3].m_y, 80.f);
  EXPECT_EQ(std::string(lines[4].m_text.GetText()).substr(0, 9), "  Unknown");
  EXPECT_EQ(lines[4].m_y, 95.f);
  EXPECT_EQ(std::string(lines[5].m_text.GetText()).substr(0, 7), "  Total");
  EXPECT_EQ(lines[5].m_argb, proProfiler::kGreen);
  EXPECT_EQ(lines[5].m_y, 110.f);
  // Only the node lines count here, not the heads, Unknown or Total.
  EXPECT_EQ(proProfiler::GetLastLineCount(), 2);

  // The selection wraps over the two lines; entering C lists B.
  proProfiler::SelectPrevious();
  EXPECT_EQ(proProfiler::GetSelectedLine(), 1);
  proProfiler::SelectNext();
  EXPECT_EQ(proProfiler::GetSelectedLine(), 0);
  proProfiler::EnterSelected();
  lines = Report();
  EXPECT_STREQ(lines[0].m_text.GetText(), "  RUNNING  Parent: C                   ");
  EXPECT_EQ(std::string(lines[2].m_text.GetText()).substr(0, 3), "  B");
  proProfiler::GoUp();
  proProfiler::GoUp();  // nothing above the root
  proProfiler::Stop();
  lines = Report();
  EXPECT_STREQ(lines[0].m_text.GetText(), "  STOPPED  Parent: Root                ");
}

TEST_F(ProfilerTest, AScopeCoveringItsParentLeavesAboutNothingUnknown) {
  proBase::Begin(kA);
  proBase::Begin(kB);
  // Volatile keeps the compiler from dropping the loop, so B runs long enough for the cost of the
  // scopes themselves to be small beside it.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i;
  proBase::End();
  proBase::End();
  proProfiler::Step();
  Report();
  proProfiler::EnterSelected();
  const std::vector<proReportLine> lines = Report();
  // With B alone on the level, Unknown moves up to lines[3].
  ASSERT_EQ(lines.size(), 5u);
  float unknown = 100.f;
  // The first number after the name is the share of the parent's time, in percent.
  ASSERT_EQ(std::sscanf(lines[3].m_text.GetText(), "  Unknown %f", &unknown), 1) << lines[3].m_text.GetText();
  EXPECT_LT(std::fabs(unknown), 5.f);
}

TEST_F(ProfilerTest, DrawPutsTheBackgroundBehindTheLastReportsLines) {
  RecordingSink sink;
  proProfiler::SetDrawSink(&sink);
  proBase::Begin(kA);
  proBase::End();
  proProfiler::Draw(20.f, 40.f, 0.f);
  EXPECT_TRUE(sink.rects.empty());  // the first report had no lines before it
  EXPECT_EQ(sink.texts.size(), 5u);
  sink.texts.clear();
  proProfiler::Draw(20.f, 40.f, 0.f);
  ASSERT_EQ(sink.rects.size(), 1u);
  // The box starts 10 to the left of the report's corner (20, 40) and 5 above it, and reaches down
  // to 35 + 80 = 115.
  EXPECT_EQ(sink.rects[0].x, 10.f);
  EXPECT_EQ(sink.rects[0].y, 35.f);
  EXPECT_EQ(sink.rects[0].w, 500.f);
  EXPECT_EQ(sink.rects[0].h, 80.f);
  EXPECT_EQ(sink.rects[0].argb, proProfiler::kBackground);
}

// ---- the timing raster ---------------------------------------------------------------

TEST(kgRasterManager, ATwentyMillisecondFrameGivesAFiveBlockScale) {
  kgRasterManager raster(1.f);
  ASSERT_GT(raster.GetScale(), 0.f);
  EXPECT_STREQ(raster.GetChrono(0)->m_pName, "Total Time");
  // The answer is the new raster's index as a float; index 0 is already taken by Total Time.
  EXPECT_EQ(raster.AddRaster("Tous : Render"), 1.f);
  raster.SetRasterColor(1, 0xFF, 0x00, 0x80);
  kgRasterBar* bar = raster.GetBar(1);
  // Rows are 8 pixels apart: the scale at 8, the total at 16, the first added bar at 24.
  EXPECT_EQ(bar->m_y, 24.f);
  // The fill bytes run blue, green, red, alpha, so red FF, green 00, blue 80 begins with 80 and is
  // drawn as 0xFFFF0080.
  EXPECT_EQ(bar->m_fill[0], 0x80);
  EXPECT_EQ(bar->m_fill[2], 0xFF);
  EXPECT_EQ(bar->m_fill[3], 255);

  // Total = 160 pixels' worth of ticks (20 ms at 8 pixels per millisecond).
  krChrono* total = raster.GetChrono(0);
  total->m_startTicks = plWin32::ReadTimeStampCounter() - static_cast<u64>(160.0 / raster.GetScale());
  bar->m_value = static_cast<u64>(80.0 / raster.GetScale());
  RecordingSink sink;
  raster.Draw(&sink);
  // 192 is 1.2 times the 160 pixels set up above. The counter runs on until Draw reads it, hence
  // the tolerance.
  EXPECT_NEAR(raster.GetLastTotalLength(), 192.f, 1.f);
  EXPECT_EQ(raster.GetLastBlocks(), 5.f);
  EXPECT_FLOAT_EQ(raster.GetLastUnit(), raster.GetScale() / 5.f);
  ASSERT_EQ(sink.rects.size(), 7u);  // five blocks, the total bar, the render bar
  for (int i = 0; i < 5; ++i) {
    // Five blocks share 800 pixels, 160 each, starting at x = 1.
    EXPECT_FLOAT_EQ(sink.rects[i].x, 1.f + 160.f * static_cast<f32>(i));
    EXPECT_EQ(sink.rects[i].y, 8.f);
    EXPECT_FLOAT_EQ(sink.rects[i].w, 160.f);
    EXPECT_EQ(sink.rects[i].argb, i % 2 ? kgRasterManager::kScaleColorB : kgRasterManager::kScaleColorA);
  }
  EXPECT_EQ(sink.rects[5].y, 16.f);
  EXPECT_EQ(sink.rects[5].argb, 0xFF7878FFu);  // blue 255, green 120, red 120
  // Width is value times unit: (80 / scale) * (scale / 5) = 16.
  EXPECT_NEAR(sink.rects[6].w, 16.f, 0.1f);    // 10 ms at a fifth of the scale
  EXPECT_EQ(sink.rects[6].argb, 0xFFFF0080u);
}

TEST(kgRasterManager, WithoutAutoScaleTheScaleHasSixBlocks) {
  kgRasterManager raster(0.f);
  raster.SetAutoScale(false);
  raster.GetChrono(0)->m_startTicks = plWin32::ReadTimeStampCounter() - 1000;
  RecordingSink sink;
  raster.Draw(&sink);
  ASSERT_GE(sink.rects.size(), 6u);
  // Six blocks share the 800 pixels: 800 / 6 = 133.33.
  EXPECT_NEAR(sink.rects[1].x, 133.33f, 0.01f);
  EXPECT_EQ(raster.GetLastUnit(), raster.GetScale());

  raster.AddRaster("a");
  raster.AddRaster("b");
  // Entry 0 survives with its chrono and its bar; only the added rasters go.
  raster.RemoveRasters();
  EXPECT_EQ(raster.GetChronoCount(), 1u);
  EXPECT_EQ(raster.GetBarCount(), 1u);
  EXPECT_STREQ(raster.GetChrono(0)->m_pName, "Total Time");
}

}  // namespace
