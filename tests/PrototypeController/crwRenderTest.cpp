// The crowd sprites on the software device: batches of 500 quads, and
// pictures of sprites compared with the rectangles and colours computed
// from their frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../tools/SampleTga.h"
#include "BackBuffer.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proPuppetShadow.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A database of one motion with one frame on page 0, written to
// "crowd.bboard" beside a solid page.
void WriteCrowd(const crwFrame& frame, u32 pageArgb, const char* pageName = "page0.tga") {
  crwPageContent db;
  crwMotionContainer& motion = db.AddMotion("m");
  motion.m_views.push_back({0.f, {{0.f, {frame}}}});
  db.AddPage(pageName);
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(db.Serialize(stream));
  TestSupport::WriteFile("crowd.bboard",
                         std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
  ASSERT_TRUE(WriteTga32("page0.tga", 8, 8, std::vector<uint32_t>(64, pageArgb)));
}

class crwDraw : public kgEngineFixture {
 protected:
  void Begin() {
    ASSERT_TRUE(Start());
    m_engine->SetBackgroundColor(0xFF000000);
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
  }
  // The camera at the origin looking along +y with z up; the projection
  // keeps x and the height z in [-1, 1] across the 800 x 600 back buffer.
  void UprightCamera() {
    kgCamera camera;
    camera.m_view.SetIdentity();
    camera.m_view.m[5] = 0.f;
    camera.m_view.m[6] = 1.f;
    camera.m_view.m[9] = 1.f;
    camera.m_view.m[10] = 0.f;
    camera.m_projection.SetIdentity();
    m_engine->SetCamera(camera);
  }
  // An entry placed at p, its second axis scaled by s.
  static void Place(crwRenderEntry& entry, f32 x, f32 y, f32 z, f32 s) {
    entry.m_world.SetIdentity();
    entry.m_world.m[5] = s;
    entry.m_world.m[12] = x;
    entry.m_world.m[13] = y;
    entry.m_world.m[14] = z;
    entry.m_motion = 0;
  }
  u32 Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }
  // The screen row of a height and the column of an x.
  static int Row(f32 z) { return static_cast<int>((1.f - z) * 0.5f * kClientHeight); }
  static int Column(f32 x) { return static_cast<int>((x + 1.f) * 0.5f * kClientWidth); }
};

TEST_F(crwDraw, SpritesOfAPageGoOutInDrawsOf500) {
  Begin();
  crwFrame frame;
  frame.m_page = 0;
  frame.m_left = -0.01f;
  frame.m_right = 0.01f;
  frame.m_top = 0.01f;
  frame.m_bottom = -0.01f;
  WriteCrowd(frame, 0xFFFFFFFF);
  crwRender crowd;
  ASSERT_TRUE(crowd.Load("crowd.bboard"));
  std::vector<crwRenderEntry> entries(1201);
  for (crwRenderEntry& entry : entries) {
    Place(entry, 0.f, 0.f, 0.5f, 1.f);
    crowd.Queue(&entry);
  }
  const std::size_t before = Device()->FrameDrawCalls().size();
  crowd.Render();
  EXPECT_EQ(crowd.GetQueueSize(), 0u);
  std::vector<UINT> counts;
  for (std::size_t i = before; i < Device()->FrameDrawCalls().size(); ++i)
    counts.push_back(Device()->FrameDrawCalls()[i].primitiveCount);
  EXPECT_EQ(counts, (std::vector<UINT>{1000, 1000, 402}));
  // A frame without sprites draws nothing.
  crowd.Render();
  EXPECT_EQ(Device()->FrameDrawCalls().size(), before + 3);
}

TEST_F(crwDraw, ScaledSpritesKeepTheirBottomEdgeAndTheirOwnScale) {
  Begin();
  UprightCamera();
  crwFrame frame;
  frame.m_page = 0;
  frame.m_leftU = 0.f;
  frame.m_topV = 0.f;
  frame.m_rightU = 1.f;
  frame.m_bottomV = 1.f;
  frame.m_left = -0.1f;
  frame.m_right = 0.1f;
  frame.m_top = 0.3f;
  frame.m_bottom = -0.3f;
  const u32 page = 0xFF2878C8;  // r 40, g 120, b 200
  WriteCrowd(frame, page);
  crwRender crowd;
  ASSERT_TRUE(crowd.Load("crowd.bboard"));
  // Two entries share the frame: one at scale 1 on the left, one at 1.5 on
  // the right, both standing at height 0, 0.5 in front of the camera.
  crwRenderEntry small, large;
  Place(small, -0.5f, 0.5f, 0.f, 1.f);
  Place(large, 0.5f, 0.5f, 0.f, 1.5f);
  crowd.Queue(&small);
  crowd.Queue(&large);
  crowd.Render();

  // The texel times four times the default factor 0x40 of each channel.
  auto expect = [](u32 c) { return std::min(255.f, std::round(c * 4.f * 64.f / 255.f)); };
  const u32 lit = Pixel(Column(-0.5f), Row(0.f));
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<f32>((lit >> shift) & 0xFF), expect((page >> shift) & 0xFF), 2.f) << shift;
  // Both bottom edges at height -0.3; tops at 0.3 and at -0.3 + 0.6 x 1.5.
  struct Probe {
    f32 x, z;
    bool lit;
  };
  const Probe probes[] = {
      {-0.5f, -0.28f, true}, {-0.5f, -0.32f, false}, {-0.5f, 0.28f, true}, {-0.5f, 0.32f, false}, {-0.5f, 0.5f, false},
      {-0.58f, 0.f, true},   {-0.62f, 0.f, false},   {0.5f, -0.28f, true}, {0.5f, -0.32f, false}, {0.5f, 0.58f, true},
      {0.5f, 0.62f, false},  {0.63f, 0.f, true},     {0.67f, 0.f, false},
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(Column(p.x), Row(p.z)) != 0, p.lit) << p.x << ", " << p.z;
}

TEST_F(crwDraw, PagesOutsideTheDataFolderAndMissingFilesDrawNothing) {
  Begin();
  crwFrame frame;
  frame.m_page = 0;
  frame.m_left = frame.m_bottom = -0.5f;
  frame.m_right = frame.m_top = 0.5f;
  TestSupport::LogCapture log({krLOG_FILE});
  WriteCrowd(frame, 0xFFFFFFFF, "../../etc/page0.tga");
  crwRender crowd;
  crowd.Load("crowd.bboard");
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "leaves the data folder"));
  EXPECT_FALSE(crowd.GetPages()->GetPage(0)->HasPath());
  crwRenderEntry entry;
  Place(entry, 0.f, 0.f, 0.5f, 1.f);
  crowd.Queue(&entry);
  const std::size_t before = Device()->FrameDrawCalls().size();
  crowd.Render();
  EXPECT_EQ(Device()->FrameDrawCalls().size(), before);

  crwRender none;
  EXPECT_FALSE(none.Load("missing.bboard"));
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <missing.bboard>"));
  EXPECT_EQ(none.FindMotion("a", "b"), -1);
  none.Queue(&entry);
  none.Render();
  EXPECT_EQ(Device()->FrameDrawCalls().size(), before);
}

TEST_F(crwDraw, AtMost1666ShadowsAFrameInOneDraw) {
  Begin();
  {
    proPuppetShadow shadows;
    EXPECT_TRUE(shadows.HasBuffer());
    EXPECT_EQ(shadows.GetCapacity(), 10000u);
    shadows.BeginFrame();
    const f32 at[3] = {0.f, 0.f, 0.f};
    for (int i = 0; i < 1700; ++i) shadows.AddShadow(at);
    shadows.EndFrame();
    EXPECT_EQ(shadows.GetCount(), 1666u);
    const std::size_t before = Device()->FrameDrawCalls().size();
    shadows.Draw();
    ASSERT_EQ(Device()->FrameDrawCalls().size(), before + 1);
    EXPECT_EQ(Device()->FrameDrawCalls().back().primitiveCount, 3332u);
    EXPECT_EQ(shadows.GetCount(), 0u);
  }
  // Shadows off: the shader is made, no buffer, nothing drawn.
  proGetPuppetSettings().m_bShadowsOn = 0;
  proPuppetShadow off;
  EXPECT_TRUE(off.HasShader());
  EXPECT_FALSE(off.HasBuffer());
  const f32 at[3] = {0.f, 0.f, 0.f};
  off.BeginFrame();
  off.AddShadow(at);
  off.EndFrame();
  EXPECT_EQ(off.GetCount(), 0u);
  proGetPuppetSettings() = proPuppetSettings();
}

}  // namespace
