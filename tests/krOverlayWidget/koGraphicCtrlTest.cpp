// The graphics registry: images and scene descriptions of a graphics file,
// frame rectangles, and the quad batch with its texture changes and texts.
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "koOverlayFixture.h"

namespace {

// Writes two small images and a graphics file, loads them through the manager, and checks the
// indices, frame rectangles and draw calls that come out. Every test starts from the same three
// images, at indices 0 to 2, and one scene description. The drawing tests create the vertex buffer
// first, then put their quads between BeginBatch and EndBatch. Results are read from the device's
// draw calls after a flush, or from the vertices while the batch is still open.
class GraphicCtrl : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only; without this check the
    // code below would run on a manager that may be null.
    if (HasFatalFailure()) return;
    WriteTga("strip.tga", 64, 64, [](int, int) { return 0xFFFF0000u; });
    WriteTga("other.tga", 8, 8, [](int, int) { return 0xFF00FF00u; });
    // NB_OBJECTS in #DEFAULT gives Other its single frame. Images take indices in file order (Four
    // 0, Skipped 1, Other 2); the SCENEGRAPH section takes none.
    WriteText("test_graphics.ini",
              "[#DEFAULT]\nNB_OBJECTS = 1\n"
              "[Four]\nFILENAME = strip.tga\nSIZE = 0 0 32 32\nNB_OBJECTS = 4\n"
              "[Skipped]\nFILENAME = strip.tga\nSIZE = 0 0 32 32\nNB_OBJECTS = 4\nSKIP_LIST = 1\n"
              "[Other]\nFILENAME = other.tga\nX = 0\nY = 0\nWIDTH = 8\nHEIGHT = 8\n"
              "[MixedScene]\nSCENEGRAPH = 1\nFILENAME = head.sg\nSPEED = 2.5\n");
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("test_graphics.ini"));
    m_graphics = m_manager->GetGraphicCtrl();
  }

  const kgTexturePtr& Texture(const char* file) { return m_engine->GetTextureCtrl()->Load(krString(file), 1, false); }

  koGraphicCtrl* m_graphics = nullptr;
};

TEST_F(GraphicCtrl, ImagesAndSceneDescriptionsAreFoundByTheirNames) {
  EXPECT_EQ(m_graphics->GetImageCount(), 3u);
  EXPECT_EQ(m_graphics->GetImageIndex("four"), 0);
  EXPECT_EQ(m_graphics->GetImageIndex("OTHER"), 2);
  EXPECT_EQ(m_graphics->GetImageIndex("MixedScene"), -1);
  EXPECT_EQ(m_graphics->GetImageIndex(""), -1);
  const koOverlayImage* other = m_graphics->GetImage(2);
  EXPECT_EQ(other->m_width, 8);
  EXPECT_EQ(other->m_frameCount, 1);
  // Scene descriptions are kept under the upper-cased name only.
  const koSceneGraphEntry* scene = m_graphics->FindSceneGraph("MIXEDSCENE");
  ASSERT_NE(scene, nullptr);
  EXPECT_STREQ(scene->m_fileName.GetText(), "head.sg");
  EXPECT_EQ(scene->m_speed, 2.5f);
  // The section sets no density, so this is the entry's default.
  EXPECT_EQ(scene->m_shadowDensity, 0.75f);
  EXPECT_EQ(m_graphics->FindSceneGraph("mixedscene"), nullptr);
  EXPECT_NE(m_graphics->GetDefaultShader(), nullptr);
  // A file that cannot be read changes nothing; one that includes itself
  // keeps its own images.
  EXPECT_FALSE(m_graphics->Load("missing_graphics.ini"));
  EXPECT_EQ(m_graphics->GetImageCount(), 3u);
  WriteText("self_graphics.ini", "[#INCLUDE]\nFILE0 = self_graphics.ini\n[Four]\nFILENAME = other.tga\n");
  EXPECT_TRUE(m_graphics->Load("self_graphics.ini"));
  EXPECT_EQ(m_graphics->GetImageCount(), 4u);
  EXPECT_EQ(m_graphics->GetImageIndex("FOUR"), 3) << "a later image takes the name";
  // The older image stays at index 0, so an index taken before the second load still leads to the
  // same image.
  EXPECT_EQ(m_graphics->GetImage(0)->m_frameCount, 4);
}

// Frames run left to right through the 64-texel-wide texture; skipped
// frames take no place.
TEST_F(GraphicCtrl, FrameRectanglesAndSlotsFollowTheSkipList) {
  struct Case {
    const char* image;
    i32 frame, x, y, slot;
  };
  // In FOUR, frame 2 would start at x = 64, the texture's edge, so it wraps to (0, 32). In
  // SKIPPED, frame 1 is left out, so frame 2 moves up to slot 1 at (32, 0). The skipped frame
  // itself and frame 7, past the end, both give slot 0.
  for (const Case& c :
       {Case{"FOUR", 1, 32, 0, 1}, Case{"FOUR", 2, 0, 32, 2}, Case{"FOUR", 3, 32, 32, 3}, Case{"SKIPPED", 2, 32, 0, 1},
        Case{"SKIPPED", 3, 0, 32, 2}, Case{"SKIPPED", 1, 32, 0, 0}, Case{"SKIPPED", 7, 32, 32, 0}}) {
    SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.frame));
    const i32 image = m_graphics->GetImageIndex(c.image);
    const koTexelRect r = m_graphics->GetFrameRect(image, c.frame);
    if (c.frame < 4) {
      EXPECT_EQ(r.x, c.x);
      EXPECT_EQ(r.y, c.y);
    }
    EXPECT_EQ(m_graphics->GetFrameSlot(image, c.frame), c.slot);
  }
}

TEST_F(GraphicCtrl, ATextureChangeFlushesTheQuadsAndTheTextsQueuedBeforeIt) {
  // Both strip quads must fit at once; otherwise a full batch, not the texture change, would cause
  // the first draw.
  m_graphics->CreateVertexBuffer(8);
  m_engine->BeginFrame();
  const size_t before = DrawCalls();
  m_graphics->BeginBatch();
  const kgTexturePtr strip = Texture("strip.tga"), other = Texture("other.tga");
  m_graphics->AddQuad({0, 0, 1, 1}, {0, 0, 10, 10}, 0.5f, strip, 0xFFFFFFFF);
  m_graphics->AddQuad({0, 0, 1, 1}, {10, 0, 10, 10}, 0.5f, strip, 0xFFFFFFFF);
  const krWString text = Wide("x");
  m_graphics->QueueText(0, 0, 0.f, 0xFFFFFFFF, &text, 0, nullptr);
  EXPECT_EQ(DrawCalls(), before);
  m_graphics->AddQuad({0, 0, 1, 1}, {20, 0, 10, 10}, 0.5f, other, 0xFFFFFFFF);
  // The two strip quads go out as one call of 4 triangles. The text leaves the queue in the same
  // flush without adding to the count. ASSERT is needed because back() on an empty list is
  // undefined.
  ASSERT_EQ(DrawCalls(), before + 1);
  EXPECT_EQ(Device()->FrameDrawCalls().back().primitiveCount, 4u);
  EXPECT_EQ(m_graphics->GetQueuedTextCount(), 0u);
  m_graphics->EndBatch();
  m_graphics->Flush();
  ASSERT_EQ(DrawCalls(), before + 2);
  EXPECT_EQ(Device()->FrameDrawCalls().back().primitiveCount, 2u);
  m_engine->EndFrame();
}

// More quads of one texture than the batch holds: drawn in full batches,
// none written past the buffer.
TEST_F(GraphicCtrl, AFullBatchIsDrawnBeforeItTakesMore) {
  // A request for 0 must still give a usable batch.
  m_graphics->CreateVertexBuffer(0);
  const u32 capacity = m_graphics->GetQuadCapacity();
  ASSERT_GT(capacity, 0u);
  m_engine->BeginFrame();
  const size_t before = DrawCalls();
  m_graphics->BeginBatch();
  const kgTexturePtr strip = Texture("strip.tga");
  // With a capacity of 100 this would be 205 quads: two calls of 200 triangles, then 5 quads as 10
  // triangles.
  for (u32 i = 0; i < 2 * capacity + 5; ++i) m_graphics->AddQuad({0, 0, 1, 1}, {0, 0, 4, 4}, 0.5f, strip, ~0u);
  m_graphics->EndBatch();
  m_graphics->Flush();
  const std::vector<plD3D9DrawCall>& calls = Device()->FrameDrawCalls();
  ASSERT_EQ(calls.size(), before + 3);
  EXPECT_EQ(calls[before].primitiveCount, 2 * capacity);
  EXPECT_EQ(calls[before + 1].primitiveCount, 2 * capacity);
  EXPECT_EQ(calls[before + 2].primitiveCount, 10u);
  m_engine->EndFrame();
}

// Parts of a frame over a 100 x 20 rectangle: the source and the
// destination are cut alike, from the right or the bottom when negative.
TEST_F(GraphicCtrl, ImagePartsCutTheSourceAndTheDestinationAlike) {
  const i32 image = m_graphics->GetImageIndex("FOUR");
  koOverlayImage* entry = m_graphics->GetImage(image);
  struct Case {
    f32 px, py;
    bool packed;
    koRect screen, uv;
  };
  const f32 h = 0.5f / 64.f;
  // Frame 0 covers u and v from 0 to 0.5. A width of -50 keeps the right half: x starts at 50 and
  // u at 0.25, plus the half texel h. The packed case keeps the bottom quarter of its page
  // rectangle, so v starts at 0.25 + 0.75 * 0.25 = 0.4375, with no half texel added.
  const Case cases[] = {
      {50, 100, false, {0, 0, 50, 20}, {h, h, 0.25f, 0.5f}},
      {-50, 100, false, {50, 0, 50, 20}, {0.25f + h, h, 0.25f, 0.5f}},
      {100, -25, true, {0, 15, 100, 5}, {0.5f, 0.25f + 0.75f * 0.25f, 0.25f, 0.25f * 0.25f}},
  };
  m_graphics->CreateVertexBuffer(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    // The page data stays on the image after this pass, so the packed case has to come last.
    if (c.packed) {
      entry->m_pageRects.assign(4, {0.5f, 0.25f, 0.25f, 0.25f});
      entry->m_pageTextures.assign(4, Texture("other.tga"));
    }
    m_graphics->BeginBatch();
    m_graphics->DrawImagePart({0, 0, 100, 20}, c.px, c.py, 0.5f, image, 0, 0xFFFFFFFF);
    const koQuadVertex* v = m_graphics->GetBatchVertices();
    ASSERT_EQ(m_graphics->GetQuadCount(), 1u);
    // The second vertex is the top-left corner, the sixth the bottom-right.
    EXPECT_FLOAT_EQ(v[1].x, c.screen.x);
    EXPECT_FLOAT_EQ(v[1].y, c.screen.y);
    EXPECT_FLOAT_EQ(v[5].x, c.screen.x + c.screen.w);
    EXPECT_FLOAT_EQ(v[5].y, c.screen.y + c.screen.h);
    EXPECT_FLOAT_EQ(v[1].u, c.uv.x);
    EXPECT_FLOAT_EQ(v[1].v, c.uv.y);
    EXPECT_FLOAT_EQ(v[5].u, c.uv.x + c.uv.w);
    EXPECT_FLOAT_EQ(v[5].v, c.uv.y + c.uv.h);
    m_graphics->EndBatch();
  }
  m_graphics->BeginBatch();
  // A part of zero width adds no quad, which also leaves the batch empty for the count below.
  m_graphics->DrawImagePart({0, 0, 100, 20}, 0, 100, 0.5f, image, 0, 0xFFFFFFFF);
  EXPECT_EQ(m_graphics->GetQuadCount(), 0u);
  // A frame whose page is missing is drawn from the image's own texture.
  entry->m_pageTextures.assign(4, kgTexturePtr());
  // Frame 3 starts at texel (32, 32), so u and v are 32 / 64 + h. The page rectangles are still
  // set; had they been used, v would be 0.25.
  m_graphics->DrawImage({0, 0, 32, 32}, 0.5f, image, false, 0xFFFFFFFF, 3);
  ASSERT_EQ(m_graphics->GetQuadCount(), 1u);
  EXPECT_FLOAT_EQ(m_graphics->GetBatchVertices()[1].u, 0.5f + h);
  EXPECT_FLOAT_EQ(m_graphics->GetBatchVertices()[1].v, 0.5f + h);
  m_graphics->EndBatch();
}

}  // namespace
