// The 2D drawer on a started engine: its buffers' cycles and what lands in
// the back buffer.
#include <cstring>

#include "BackBuffer.h"
#include "D3D9/plD3D9Buffer.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdStateSet.h"
#include "kgEngineFixture.h"

namespace {

using Point = kgDraw2D::Point;

// Opens a frame on a started engine and reads back what was drawn. Each test calls Begin first,
// because Pixel and Starts need the device, and m_background has its real value only after that.
class Draw2D : public kgEngineFixture {
 protected:
  kgDraw2D* Begin() {
    // EXPECT instead of ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(Start());
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
    // The last pixel of the 800x600 back buffer. No shape in these tests reaches it, so it keeps
    // the cleared colour that the pixel checks compare with.
    m_background = Pixel(799, 599);
    return m_engine->GetDraw2D();
  }

  // Alpha is left out, so a shape drawn in 0xFF00FF00 is compared with 0x00FF00.
  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  // The first vertex of each draw call of the frame.
  std::vector<UINT> Starts() const {
    std::vector<UINT> starts;
    for (const plD3D9DrawCall& call : Device()->FrameDrawCalls()) starts.push_back(call.start);
    return starts;
  }

  DWORD m_background = 0;
};

TEST_F(Draw2D, ShadersRegisteredAndBuffersMade) {
  kgDraw2D* draw = Begin();
  ASSERT_NE(draw, nullptr);
  ASSERT_NE(draw->GetUntexturedShader(), nullptr);
  ASSERT_NE(draw->GetTexturedShader(), nullptr);
  const std::string untextured = draw->GetUntexturedShader()->GetName().GetText();
  // rfind with position 0 can match only at the beginning, which makes this a test for the prefix.
  EXPECT_EQ(untextured.rfind("DefaultShaderObject<", 0), 0u);
  // The textured shader's name is made from the untextured one's.
  EXPECT_EQ(std::string(draw->GetTexturedShader()->GetName().GetText()).rfind(untextured + "<", 0), 0u);
  EXPECT_EQ(m_engine->GetShaderBank()->Find(draw->GetTexturedShader()->GetName()), draw->GetTexturedShader());
}

// 255 lines fill vertices 0-509; the 256th discards and starts again at 0.
TEST_F(Draw2D, LineBufferWrapsAt512Vertices) {
  kgDraw2D* draw = Begin();
  // Each line takes two vertices. The pair 510 and 511 would still fit but is not used: a line
  // that would end exactly at the end of the buffer already wraps.
  for (int i = 0; i < 256; ++i) draw->DrawLine(Point(0.f, 1.f), Point(5.f, 1.f), 0.5f, 0xFFFFFFFF);
  const std::vector<UINT> starts = Starts();
  ASSERT_EQ(starts.size(), 256u);
  for (UINT i = 0; i < 255; ++i) ASSERT_EQ(starts[i], 2 * i);
  EXPECT_EQ(starts[255], 0u);
  EXPECT_EQ(draw->GetLineNext(), 2u);
  // The wrap locked with a discard; the shapes before it did not overwrite.
  IDirect3DVertexBuffer9* vb = nullptr;
  UINT offset = 0, stride = 0;
  // GetStreamSource adds a reference to the buffer, so each call here is paired with a Release.
  ASSERT_EQ(m_engine->GetDevice()->GetStreamSource(0, &vb, &offset, &stride), D3D_OK);
  // Discarding hands out fresh storage, so draws still waiting keep reading the old vertices. The
  // next line then appends with NOOVERWRITE, which promises not to touch vertices already in use.
  EXPECT_EQ(plD3D9VertexBuffer::From(vb)->Storage().LastLockFlags(), static_cast<DWORD>(D3DLOCK_DISCARD));
  vb->Release();
  draw->DrawLine(Point(0.f, 1.f), Point(5.f, 1.f), 0.5f, 0xFFFFFFFF);
  ASSERT_EQ(m_engine->GetDevice()->GetStreamSource(0, &vb, &offset, &stride), D3D_OK);
  EXPECT_EQ(plD3D9VertexBuffer::From(vb)->Storage().LastLockFlags(), static_cast<DWORD>(D3DLOCK_NOOVERWRITE));
  vb->Release();
}

// The 129th textured quad after a discard restarts at vertex 0.
TEST_F(Draw2D, TexturedBufferWrapsAt128Quads) {
  kgDraw2D* draw = Begin();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_engine->GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  // The return value counts the quads since the last discard, so it runs from 1 to 128 and is 1
  // again after the wrap. Unlike the line buffer this one is filled completely: quad 128 takes
  // vertices 508 to 511.
  for (u32 i = 1; i <= 128; ++i)
    ASSERT_EQ(draw->DrawTexturedRect({0.f, 0.f, 4.f, 4.f}, 0.5f, texture, true, nullptr), i);
  EXPECT_EQ(draw->DrawTexturedRect({0.f, 0.f, 4.f, 4.f}, 0.5f, texture, true, nullptr), 1u);
  const std::vector<UINT> starts = Starts();
  ASSERT_EQ(starts.size(), 129u);
  EXPECT_EQ(starts[127], 127u * 4);
  EXPECT_EQ(starts[128], 0u);
  // The device holds a reference to a bound texture, so it is unbound before the test gives up its
  // own.
  m_engine->GetDevice()->SetTexture(0, nullptr);
  texture->Release();
}

// An outlined (10, 10, 4, 3) is the strip (10, 10), (13, 10), (13, 12),
// (10, 12), (10, 10): the border of pixels 10-13 by 10-12.
TEST_F(Draw2D, RectangleOutlineAndFill) {
  kgDraw2D* draw = Begin();
  // The return value is the number of outline vertices: five for the closed strip, 0 when the
  // rectangle is filled.
  EXPECT_EQ(draw->DrawRect({10.f, 10.f, 4.f, 3.f}, 0.5f, 0xFF00FF00, false), 5u);
  // The loops reach two pixels beyond the shape on each side, to catch a border that is shifted or
  // too long.
  for (int y = 8; y < 15; ++y)
    for (int x = 8; x < 16; ++x) {
      const bool border = x >= 10 && x <= 13 && y >= 10 && y <= 12 && (x == 10 || x == 13 || y == 10 || y == 12);
      EXPECT_EQ(Pixel(x, y), border ? 0x00FF00u : m_background) << x << "," << y;
    }
  // Filled: the pixels of the rectangle, the corners' pair inclusive.
  EXPECT_EQ(draw->DrawRectCorners(Point(30.f, 30.f), Point(33.f, 31.f), 0.5f, 0xFF0000FF, true), 0u);
  int filled = 0;
  for (int y = 28; y < 35; ++y)
    for (int x = 28; x < 36; ++x) {
      const bool in = x >= 30 && x <= 33 && y >= 30 && y <= 31;
      EXPECT_EQ(Pixel(x, y), in ? 0x0000FFu : m_background) << x << "," << y;
      filled += in;
    }
  EXPECT_EQ(filled, 8);
  // Neither colour: nothing drawn.
  const size_t calls = Device()->FrameDrawCalls().size();
  EXPECT_EQ(draw->DrawRectEx({0.f, 0.f, 5.f, 5.f}, 0.5f, nullptr, nullptr), 0u);
  EXPECT_EQ(Device()->FrameDrawCalls().size(), calls);
}

TEST_F(Draw2D, PolygonColoursAndTexturedRectangle) {
  kgDraw2D* draw = Begin();
  // All corners have the same colour, so interpolation cannot change the pixel read in the middle.
  draw->DrawPolygonColours({Point(0.f, 0.f), Point(8.f, 0.f), Point(8.f, 8.f), Point(0.f, 8.f)}, 0.5f,
                           {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
  EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_engine->GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  D3DLOCKED_RECT r;
  ASSERT_EQ(texture->LockRect(0, &r, nullptr, 0), D3D_OK);
  // Pitch is in bytes and may be larger than a row of texels, so the row step is Pitch / 4 and not
  // the width.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) static_cast<DWORD*>(r.pBits)[y * r.Pitch / 4 + x] = 0xFF808080;
  texture->UnlockRect(0);
  // Grey modulated by the corner colours.
  const u32 colours[4] = {0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF};
  // Modulation works per channel: 0x80 times full green or blue stays 0x80, and times no red gives
  // 0, hence 0x008080. The size of 6 covers pixels 20 to 25; the far edge at 26 is outside.
  draw->DrawTexturedRect({20.f, 20.f, 6.f, 6.f}, 0.5f, texture, false, colours);
  for (int y = 18; y < 28; ++y)
    for (int x = 18; x < 28; ++x) {
      const bool in = x >= 20 && x < 26 && y >= 20 && y < 26;
      EXPECT_EQ(Pixel(x, y), in ? 0x008080u : m_background) << x << "," << y;
    }
  m_engine->GetDevice()->SetTexture(0, nullptr);
  texture->Release();
}

// The shapes set their states through the state cache: the device holds
// what the cache believes, and a pass of defaults puts the device back.
TEST_F(Draw2D, StatesGoThroughTheStateCache) {
  kgDraw2D* draw = Begin();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_engine->GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  draw->DrawLine(Point(0.f, 1.f), Point(5.f, 1.f), 0.5f, 0xFFFFFFFF);
  ExpectDeviceMatchesStateCache();
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  // 7 is the red, green and blue write bits without alpha, so shapes leave the alpha of the back
  // buffer alone.
  EXPECT_EQ(Render(D3DRS_COLORWRITEENABLE), 7u);
  // This follows a line on purpose: the textured shape has to change states the line left behind
  // without the cache and the device drifting apart.
  draw->DrawTexturedRect({20.f, 20.f, 4.f, 4.f}, 0.5f, texture, true, nullptr);
  ExpectDeviceMatchesStateCache();
  EXPECT_EQ(Stage(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));

  dispDev* cache = m_engine->GetStateCache();
  // The state set has no states of its own added, so applying it brings back the cache's defaults.
  cache->ApplyStateSet(shdStateSet(cache));
  ExpectDeviceMatchesStateCache();
  for (D3DRENDERSTATETYPE state : {D3DRS_CULLMODE, D3DRS_LIGHTING, D3DRS_ALPHATESTENABLE, D3DRS_COLORWRITEENABLE})
    EXPECT_EQ(Render(state), cache->GetDefaultRenderState(state)) << state;
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), cache->GetDefaultTextureStageState(0, D3DTSS_COLOROP));
  m_engine->GetDevice()->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
