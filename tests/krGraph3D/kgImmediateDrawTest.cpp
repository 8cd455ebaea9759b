// The debug drawer on a started engine: its buffers' restarts, what cubes
// send and a line in the back buffer.
#include <cstring>

#include "BackBuffer.h"
#include "D3D9/plD3D9Surface.h"
#include "D3DX9/plD3DX9Shapes.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Math/kmBox.h"
#include "Math/kmMatrix4.h"
#include "Math/kmSphere.h"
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
  // Identity view and projection: x and y in [-1, 1] span the 800 x 600
  // back buffer, z in [0, 1] is depth.
  void IdentityCamera() {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
    m_engine->GetDevice()->SetTransform(D3DTS_VIEW, &identity);
    m_engine->GetDevice()->SetTransform(D3DTS_PROJECTION, &identity);
  }
  u32 Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }
  int CountPixels(u32 colour) {
    int n = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) n += Pixel(x, y) == colour;
    return n;
  }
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
  IdentityCamera();
  draw->DrawLine(Point(-0.5f, 0.f, 0.5f), Point(0.5f, 0.f, 0.5f), 0xFFFF00FF);
  EXPECT_EQ(Pixel(400, 300), 0xFF00FFu);
  EXPECT_EQ(Pixel(250, 300), 0xFF00FFu);
  EXPECT_NE(Pixel(400, 310), 0xFF00FFu);
  EXPECT_NE(Pixel(100, 300), 0xFF00FFu);
}

// A solid sphere covers its disc in the flat colour; the wireframe one only
// its edges.
TEST_F(ImmediateDraw, SpheresSolidAndWireframe) {
  kgImmediateDraw* draw = Begin();
  IdentityCamera();
  ASSERT_NE(draw->GetSphereMesh(), nullptr);
  EXPECT_EQ(draw->GetSphereMesh()->GetNumVertices(), 58u);
  EXPECT_EQ(draw->GetSphereMesh()->GetNumFaces(), 112u);
  draw->DrawSphere(Point(0.f, 0.f, 0.5f), 0.25f, 0xFFFF0000u, false);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, plD3D9DrawCall::kIndexedPrimitive);
  EXPECT_EQ(Calls()[0].primitiveCount, 112u);
  // Radius 0.25 is 100 pixels across and 75 down from the centre.
  EXPECT_EQ(Pixel(400, 300), 0xFF0000u);
  EXPECT_EQ(Pixel(480, 300), 0xFF0000u);
  EXPECT_EQ(Pixel(400, 360), 0xFF0000u);
  EXPECT_NE(Pixel(510, 300), 0xFF0000u);
  EXPECT_NE(Pixel(400, 380), 0xFF0000u);
  const int solid = CountPixels(0xFF0000u);
  // The octagonal outline lies between the inscribed and the full ellipse.
  EXPECT_GT(solid, 20000);
  EXPECT_LT(solid, 23600);

  m_engine->ClearBackground();
  kmSphere bounds(Point(0.f, 0.f, 0.5f), 0.25f);
  draw->DrawBoundingSphere(bounds, 0xFF00FF00u);
  const int wire = CountPixels(0x00FF00u);
  EXPECT_GT(wire, 300);
  EXPECT_LT(wire, solid / 4);
  EXPECT_EQ(Render(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_WIREFRAME));
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
}

// The unit box stretched over the corners and moved by the transform, drawn
// as edges without the textures bound before.
TEST_F(ImmediateDraw, MeshBoxFollowsCornersAndTransform) {
  kgImmediateDraw* draw = Begin();
  IdentityCamera();
  kgTexturePtr texture = m_engine->GetTextureCtrl()->CreateDynamic(4, 4, kgCT_A8R8G8B8, 1, false);
  ASSERT_TRUE(texture && texture->GetTexture());
  m_engine->GetDevice()->SetTexture(0, texture->GetTexture());
  kmMatrix4 shift;
  shift.SetTranslationMatrix(Point(0.25f, 0.f, 0.f));
  kmBox box;
  box.m_min = Point(-0.75f, -0.25f, 0.25f);
  box.m_max = Point(0.25f, 0.25f, 0.75f);
  draw->DrawBoundingBox(shift, box, 0xFF0000FFu);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].primitiveCount, 12u);
  IDirect3DBaseTexture9* bound = nullptr;
  m_engine->GetDevice()->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  // After the shift the box spans x 200..600, y 225..375: its edges are
  // drawn, the inside of a face away from its diagonal is not.
  const auto near = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Pixel(x + dx, y + dy) == 0x0000FFu) return true;
    return false;
  };
  EXPECT_TRUE(near(400, 225));
  EXPECT_TRUE(near(400, 375));
  EXPECT_TRUE(near(200, 300));
  EXPECT_TRUE(near(600, 300));
  EXPECT_FALSE(near(300, 280));
  EXPECT_FALSE(near(150, 300));
  EXPECT_FALSE(near(650, 300));
}

// A strip or list longer than a buffer goes in pieces that each fit.
TEST_F(ImmediateDraw, LongBatchesAreSplit) {
  kgImmediateDraw* draw = Begin();
  std::vector<Point> strip;
  for (int i = 0; i < 1200; ++i) strip.emplace_back(static_cast<f32>(i), 0.f, 0.f);
  draw->DrawLineStrip(strip, 0xFFFFFFFFu);
  std::vector<Point> triangles(1203, Point(0.f, 0.f, 0.f));
  draw->DrawTriangles(triangles, 0xFFFFFFFFu);
  u32 segments = 0, faces = 0;
  for (const plD3D9DrawCall& c : Calls()) {
    EXPECT_LE(c.start + (c.type == D3DPT_LINESTRIP ? c.primitiveCount + 1 : c.primitiveCount * 3), 512u);
    (c.type == D3DPT_LINESTRIP ? segments : faces) += c.primitiveCount;
  }
  EXPECT_EQ(segments, 1199u);
  EXPECT_EQ(faces, 401u);
}

}  // namespace
