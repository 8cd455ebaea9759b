// The debug drawer on a started engine: its buffers' restarts, what cubes
// send and a line in the back buffer.
#include <cstring>

#include "D3D9/plD3D9Surface.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "kgEngineFixture.h"

namespace {

using Point = kgImmediateDraw::Point;

class ImmediateDraw : public kgEngineFixture {
 protected:
  kgImmediateDraw* Begin() {
    EXPECT_TRUE(Start());
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
    return m_engine->GetImmediateDraw();
  }
  const std::vector<plD3D9DrawCall>& Calls() const { return Device()->FrameDrawCalls(); }
};

// 300 lines from an empty buffer: the 255th uses vertices 508-509, the
// 256th starts again at 0.
TEST_F(ImmediateDraw, LineBufferRestartsOnce) {
  kgImmediateDraw* draw = Begin();
  ASSERT_NE(draw, nullptr);
  for (int i = 0; i < 300; ++i) draw->DrawLine(Point(0, 0, 0), Point(1, 1, 1), 0xFFFFFFFF);
  ASSERT_EQ(Calls().size(), 300u);
  EXPECT_EQ(Calls()[254].start, 508u);
  EXPECT_EQ(Calls()[255].start, 0u);
  EXPECT_EQ(Calls()[299].start, 88u);
  EXPECT_EQ(draw->GetLineUsed(), 90);
  EXPECT_EQ(Calls()[0].type, D3DPT_LINESTRIP);
}

TEST_F(ImmediateDraw, CubesAndBoxes) {
  kgImmediateDraw* draw = Begin();
  draw->DrawCube(Point(0, 0, 0), 2.f, 0x00FFFFFF, 0x00FFFFFF);
  EXPECT_TRUE(Calls().empty());
  // Fill: 12 triangles; outline: the 10-point strip and three edges.
  draw->DrawCube(Point(0, 0, 0), 2.f, 0xFF00FF00, 0xFF0000FF);
  ASSERT_EQ(Calls().size(), 5u);
  EXPECT_EQ(Calls()[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(Calls()[0].primitiveCount, 12u);
  EXPECT_EQ(Calls()[1].primitiveCount, 9u);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(Calls()[i].primitiveCount, 1u);
  // A box draws its outline first.
  draw->DrawBox(Point(0, 0, 0), Point(1, 2, 3), 0xFF00FF00, 0xFF0000FF);
  ASSERT_EQ(Calls().size(), 10u);
  EXPECT_EQ(Calls()[5].type, D3DPT_LINESTRIP);
  EXPECT_EQ(Calls()[9].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draw->GetTriangleUsed(), 72);
}

// With identity view and projection a line across the middle of the
// screen lands on its middle row.
TEST_F(ImmediateDraw, LineReachesTheBackBuffer) {
  kgImmediateDraw* draw = Begin();
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  m_engine->GetDevice()->SetTransform(D3DTS_VIEW, &identity);
  m_engine->GetDevice()->SetTransform(D3DTS_PROJECTION, &identity);
  draw->DrawLine(Point(-0.5f, 0.f, 0.5f), Point(0.5f, 0.f, 0.5f), 0xFFFF00FF);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(m_engine->GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
  s->Release();
  const auto pixel = [s](int x, int y) {
    DWORD c;
    std::memcpy(&c, plD3D9Surface::From(s)->Span(x, y, 1), 4);
    return c & 0x00FFFFFF;
  };
  EXPECT_EQ(pixel(400, 300), 0xFF00FFu);
  EXPECT_EQ(pixel(250, 300), 0xFF00FFu);
  EXPECT_NE(pixel(400, 310), 0xFF00FFu);
  EXPECT_NE(pixel(100, 300), 0xFF00FFu);
}

}  // namespace
