/*
 * Checks the memory behind surfaces, textures, cube maps and buffers: which creations are allowed,
 * how storage is laid out, when it may be locked, and what Clear writes into it. Results are read
 * through locks or, for depth that cannot be locked, straight from the surface's storage. Several
 * tests alter the adapter description held by Machine() and then create the device that has to
 * follow it. Clears of large targets are run with and without a draw before them, since a draw
 * starts the threads that then share the rows.
 */
#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Surface.h"
#include "plD3D9Fixture.h"

namespace {

using Surfaces = plD3D9Fixture;

// Works for 4-byte formats only. Rows are reached through Pitch, which can exceed width times 4,
// like the 128 for 30 pixels in the first test.
DWORD PixelAt(const D3DLOCKED_RECT& lr, int x, int y) {
  DWORD v;
  std::memcpy(&v, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
  return v;
}

TEST_F(Surfaces, BackBufferLocksWithRealMemoryAndPitch) {
  Device(Windowed(30, 20));
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

  D3DLOCKED_RECT whole;
  ASSERT_EQ(back->LockRect(&whole, nullptr, 0), D3D_OK);
  // Rows start on 16 bytes: 30 pixels of 4 bytes take 128.
  EXPECT_EQ(whole.Pitch, 128);
  // A surface takes one lock at a time. The refused call must also leave the first lock and the
  // contents of whole as they were, since the next write goes through them.
  EXPECT_EQ(back->LockRect(&whole, nullptr, 0), D3DERR_INVALIDCALL);
  static_cast<BYTE*>(whole.pBits)[5 * 128 + 7 * 4] = 0xAB;
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  EXPECT_EQ(back->UnlockRect(), D3DERR_INVALIDCALL);

  const RECT part = {7, 5, 10, 8};
  D3DLOCKED_RECT sub;
  ASSERT_EQ(back->LockRect(&sub, &part, D3DLOCK_READONLY), D3D_OK);
  // A partial lock points at its own top left inside the same storage: 5 * 128 + 7 * 4 is 668
  // bytes in. The old pointer is only compared here, not read.
  EXPECT_EQ(sub.pBits, static_cast<BYTE*>(whole.pBits) + 5 * 128 + 7 * 4);
  EXPECT_EQ(static_cast<BYTE*>(sub.pBits)[0], 0xAB);
  ASSERT_EQ(back->UnlockRect(), D3D_OK);

  // The right edge 31 passes the 30 columns; the rectangle after it has equal left and right edges
  // and so no area.
  const RECT outside = {25, 0, 31, 4};
  EXPECT_EQ(back->LockRect(&sub, &outside, 0), D3DERR_INVALIDCALL);
  const RECT empty = {4, 4, 4, 8};
  EXPECT_EQ(back->LockRect(&sub, &empty, 0), D3DERR_INVALIDCALL);
  back->Release();
}

TEST_F(Surfaces, BackBufferWithoutTheLockableFlagCannotBeLocked) {
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.Flags = 0;
  Device(pp);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  back->Release();
}

TEST_F(Surfaces, ClearFillsTheViewportInTheTargetFormat) {
  Device(Windowed(16, 8));
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0, 0x11, 0x22, 0x33), 1.f, 0), D3D_OK);
  const D3DVIEWPORT9 vp = {4, 2, 8, 4, 0.f, 1.f};
  ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
  // Rectangles are cut to the viewport.
  const D3DRECT rects[] = {{0, 0, 6, 16}, {10, 5, 12, 6}};
  // The viewport spans columns 4 to 11 and rows 2 to 5. The first rectangle shrinks to columns 4
  // and 5 in those rows; the second, columns 10 and 11 of row 5, fits as it is.
  ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.f, 0), D3D_OK);

  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(PixelAt(lr, 0, 0), 0xFF112233u);  // X8R8G8B8 reads back opaque
  EXPECT_EQ(PixelAt(lr, 3, 3), 0xFF112233u);
  EXPECT_EQ(PixelAt(lr, 4, 2), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(lr, 5, 5), 0xFFFF0000u);
  // Column 6 is past the rectangle's exclusive right edge; row 6, checked next, is past the
  // viewport, though the rectangle ran on to 16.
  EXPECT_EQ(PixelAt(lr, 6, 2), 0xFF112233u);
  EXPECT_EQ(PixelAt(lr, 5, 6), 0xFF112233u);
  EXPECT_EQ(PixelAt(lr, 11, 5), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(lr, 12, 5), 0xFF112233u);
  back->UnlockRect();
  back->Release();

  EXPECT_EQ(m_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
}

TEST_F(Surfaces, ClearOfDepthAndStencil) {
  // The lockable format joins those the adapter offers before the device asks for it; common depth
  // formats such as D24S8 cannot be locked and read back.
  plD3D9::Machine().adapters[0].devices[0].depthFormats.push_back(D3DFMT_D16_LOCKABLE);
  D3DPRESENT_PARAMETERS pp = Windowed(8, 8);
  pp.AutoDepthStencilFormat = D3DFMT_D16_LOCKABLE;
  Device(pp);
  // D16 has no stencil bits, so clearing stencil is an error rather than a clear of nothing.
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(depth->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  WORD z;
  // The last pixel, row 7 and column 7 at 2 bytes each. Depth 0.5 times 65535 is 32767.5, stored
  // rounded up as 32768.
  std::memcpy(&z, static_cast<BYTE*>(lr.pBits) + 7 * lr.Pitch + 14, 2);
  EXPECT_EQ(z, 32768);
  depth->UnlockRect();
  depth->Release();

  // No depth buffer at all.
  ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL);
}

namespace {

struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
};

// A draw far from where the tests look, which starts the device's
// rasteriser: the clears after it share their rows out among its threads.
void StartRasterizer(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // One small triangle at the top left corner. Callers clear the whole surface afterwards, so
  // nothing of it is left in what they compare, and with ZENABLE off it does not touch depth.
  const TLVertex dot[3] = {{0, 0, 0.5f, 1, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 1, 0}};
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, dot, sizeof(TLVertex));
  device->EndScene();
}

}  // namespace

// Clears one colour, then another over rectangles (cut to the surface), and
// reads every pixel back: the second colour is exactly inside the rectangles,
// whether the clear is written by the calling thread alone or in bands of
// rows by the rasteriser's threads.
TEST_F(Surfaces, ClearWritesExactlyItsRectangles) {
  const struct {
    D3DPRESENT_PARAMETERS pp;
    D3DFORMAT format;
    bool shared;
  } cases[] = {{Windowed(64, 16), D3DFMT_X8R8G8B8, false},
               {FullScreen(640, 480, D3DFMT_R5G6B5), D3DFMT_R5G6B5, false},
               {Windowed(640, 480), D3DFMT_X8R8G8B8, true},
               {FullScreen(640, 480, D3DFMT_R5G6B5), D3DFMT_R5G6B5, true}};
  // The fourth rectangle is cut to 2 x 2 pixels on the 64 x 16 target, and the fifth lies wholly
  // below it; on 640 x 480 both cover much more. The count 5 passed to Clear must follow this
  // table.
  const D3DRECT rects[] = {{0, 0, 1, 1}, {3, 2, 6, 5}, {10, 7, 47, 9}, {62, 14, 700, 500}, {5, 100, 300, 103}};
  const D3DCOLOR first = D3DCOLOR_XRGB(0x10, 0x80, 0xF0), second = D3DCOLOR_XRGB(0xFF, 0x40, 0x00);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << (c.shared ? " in bands" : " alone"));
    plD3D9Device* device = Device(c.pp);
    if (c.shared) StartRasterizer(m_device);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, first, 1.f, 0), D3D_OK);
    ASSERT_EQ(m_device->Clear(5, rects, D3DCLEAR_TARGET, second, 1.f, 0), D3D_OK);
    // Each colour as the format gives it back.
    BYTE element[4];
    D3DCOLOR firstBack = 0, secondBack = 0;
    // R5G6B5 cannot hold each colour exactly: green 0x80 comes back as 0x82. Taking the expected
    // colours through the same round trip allows an exact comparison in both formats.
    ASSERT_TRUE(plD3D9Format::EncodeColor(c.format, first, element));
    ASSERT_TRUE(plD3D9Format::DecodeColor(c.format, element, &firstBack));
    ASSERT_TRUE(plD3D9Format::EncodeColor(c.format, second, element));
    ASSERT_TRUE(plD3D9Format::DecodeColor(c.format, element, &secondBack));

    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    const D3DSURFACE_DESC& desc = plD3D9Surface::From(back)->Desc();
    D3DLOCKED_RECT lr;
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const UINT bytes = plD3D9Format::BytesPerElement(c.format);
    int wrong = 0;
    for (LONG y = 0; y < static_cast<LONG>(desc.Height); ++y) {
      for (LONG x = 0; x < static_cast<LONG>(desc.Width); ++x) {
        // Right and bottom edges are exclusive. The loops stay on the surface, so the uncut
        // rectangles can serve as the reference.
        const bool inside = std::any_of(std::begin(rects), std::end(rects), [x, y](const D3DRECT& r) {
          return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
        });
        D3DCOLOR got = 0;
        ASSERT_TRUE(
            plD3D9Format::DecodeColor(c.format, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * bytes, &got));
        if (got != (inside ? secondBack : firstBack) && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    }
    EXPECT_EQ(wrong, 0);
    back->UnlockRect();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
    m_device = nullptr;
  }
}

// Also in bands of rows on the rasteriser's threads, where the bits kept
// are read and written row by row.
TEST_F(Surfaces, DepthOnlyAndStencilOnlyClearsKeepTheOtherPart) {
  for (const UINT size : {8u, 512u}) {
    SCOPED_TRACE(size);
    // The same pattern of 8 x 8 cells is scaled up: at 512 each cell is 64 pixels wide and high.
    const UINT unit = size / 8;
    plD3D9Device* device = Device(Windowed(size, size));  // D24S8
    if (size > 8) StartRasterizer(m_device);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.f, 0x5A), D3D_OK);
    const D3DRECT depthRect = {LONG(2 * unit), LONG(2 * unit), LONG(5 * unit), LONG(4 * unit)};
    // The stencil argument 0xFF must be ignored here, as must the depth 1 in the stencil clear
    // below: each would overwrite the other part if the flags were not honoured.
    ASSERT_EQ(m_device->Clear(1, &depthRect, D3DCLEAR_ZBUFFER, 0, 0.f, 0xFF), D3D_OK);
    // Overlaps the depth rectangle in cell column 4, rows 2 and 3, where both clears leave their
    // mark: 0x00000011. Cells outside both rectangles read 0xFFFFFF5A.
    const D3DRECT stencilRect = {LONG(4 * unit), 0, LONG(8 * unit), LONG(8 * unit)};
    ASSERT_EQ(m_device->Clear(1, &stencilRect, D3DCLEAR_STENCIL, 0, 1.f, 0x11), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    const plD3D9Surface* surface = plD3D9Surface::From(depth);
    int wrong = 0;
    for (UINT y = 0; y < size; ++y) {
      for (UINT x = 0; x < size; ++x) {
        const DWORD z = (x >= 2 * unit && x < 5 * unit && y >= 2 * unit && y < 4 * unit) ? 0 : 0xFFFFFF00u;
        const DWORD stencil = x >= 4 * unit ? 0x11 : 0x5A;
        DWORD v;
        // Depth sits in the upper 24 bits and stencil in the low byte. The storage is read
        // directly because D24S8 cannot be locked.
        std::memcpy(&v, surface->Span(x, y, 1), 4);
        if (v != (z | stencil) && ++wrong <= 3) ADD_FAILURE() << x << ", " << y;
      }
    }
    EXPECT_EQ(wrong, 0);
    depth->Release();
    EXPECT_EQ(device->Release(), 0u);
    m_device = nullptr;
  }
}

TEST_F(Surfaces, DepthAndStencilCoding) {
  BYTE e[4] = {};
  // Stencil 0x1AB is cut to its low 8 bits, 0xAB. The two flags choose which part is written.
  ASSERT_TRUE(plD3D9Format::EncodeDepthStencil(D3DFMT_D24S8, 1.f, true, 0x1AB, true, e));
  DWORD v;
  std::memcpy(&v, e, 4);
  EXPECT_EQ(v, 0xFFFFFFABu);
  // Depth alone keeps the stencil.
  ASSERT_TRUE(plD3D9Format::EncodeDepthStencil(D3DFMT_D24S8, 0.f, true, 0, false, e));
  std::memcpy(&v, e, 4);
  EXPECT_EQ(v, 0x000000ABu);
  float z = -1.f;
  ASSERT_TRUE(plD3D9Format::DecodeDepth(D3DFMT_D24S8, e, &z));
  EXPECT_EQ(z, 0.f);
}

struct ColorCase {
  D3DFORMAT format;
  D3DCOLOR in;
  D3DCOLOR out;
};

TEST_F(Surfaces, ColorCodingRoundTrips) {
  // Examples of what a format loses: 5:6:5 turns green 0x80 into 32 of 63, which widens to 0x82;
  // one alpha bit turns 0x7F into 0; A8 keeps alpha alone and reads back black; X8R8G8B8, having
  // no alpha, reads back opaque.
  const ColorCase cases[] = {
      {D3DFMT_A8R8G8B8, 0x80102030, 0x80102030}, {D3DFMT_X8R8G8B8, 0x00102030, 0xFF102030},
      {D3DFMT_R5G6B5, 0xFFFF8000, 0xFFFF8200},   {D3DFMT_A1R5G5B5, 0x7FFFFFFF, 0x00FFFFFF},
      {D3DFMT_A4R4G4B4, 0x88112233, 0x88112233}, {D3DFMT_R8G8B8, 0x00ABCDEF, 0xFFABCDEF},
      {D3DFMT_L8, 0xFF404040, 0xFF404040},       {D3DFMT_A8, 0x7F123456, 0x7F000000},
      {D3DFMT_R32F, 0xFF800000, 0xFF800000},     {D3DFMT_A16B16G16R16F, 0x40FF0080, 0x40FF0080},
  };
  for (const ColorCase& c : cases) {
    BYTE pixel[16] = {};
    ASSERT_TRUE(plD3D9Format::EncodeColor(c.format, c.in, pixel)) << c.format;
    D3DCOLOR out = 0;
    ASSERT_TRUE(plD3D9Format::DecodeColor(c.format, pixel, &out)) << c.format;
    EXPECT_EQ(out, c.out) << "format " << c.format;
  }
  BYTE pixel[16];
  EXPECT_FALSE(plD3D9Format::EncodeColor(D3DFMT_DXT1, 0, pixel));
}

TEST_F(Surfaces, TextureLevelsAndPitches) {
  Device();
  IDirect3DTexture9* t = nullptr;
  // Level count 0 asks for the full chain: 256 halves eight times to 1, which makes 9 levels.
  ASSERT_EQ(m_device->CreateTexture(256, 64, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  ASSERT_EQ(t->GetLevelCount(), 9u);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(t->GetLevelDesc(8, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  EXPECT_EQ(desc.Height, 1u);
  ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 16u);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  EXPECT_EQ(t->GetLevelDesc(9, &desc), D3DERR_INVALIDCALL);

  // DXT1: 8 bytes per 4 x 4 block; sub-rectangles on whole blocks.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // The pitch is a row of blocks, not of pixels: 256 / 4 = 64 blocks of 8 bytes.
  EXPECT_EQ(lr.Pitch, 64 * 8);
  BYTE* base = static_cast<BYTE*>(lr.pBits);
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  const RECT blocks = {8, 4, 16, 12};
  ASSERT_EQ(t->LockRect(0, &lr, &blocks, 0), D3D_OK);
  // Left 8 and top 4 are block column 2 and block row 1, so the lock starts 512 + 16 = 528 bytes
  // in.
  EXPECT_EQ(static_cast<BYTE*>(lr.pBits), base + 1 * 512 + 2 * 8);
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  const RECT offBlock = {2, 0, 8, 4};
  EXPECT_EQ(t->LockRect(0, &lr, &offBlock, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(t->LockRect(8, &lr, nullptr, 0), D3D_OK);
  // A 1 x 1 level still takes one whole block.
  EXPECT_EQ(lr.Pitch, 8);
  t->UnlockRect(8);

  // A level locked through its surface is the same lock.
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
  ASSERT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(t->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->UnlockRect(1), D3D_OK);
  level->Release();
  t->Release();
}

struct TextureCase {
  const char* what;
  UINT width, height, levels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  HRESULT expected;
};

TEST_F(Surfaces, TextureCreationRules) {
  Device();
  // 16 x 16 has at most 5 levels (16, 8, 4, 2, 1), so 6 is one too many. Levels 0 on 100 x 80
  // means a full chain, which conditional support excludes. Scratch textures are not held to the
  // formats the device offers.
  const TextureCase cases[] = {
      {"non-power-of-two, one level", 100, 80, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
      {"non-power-of-two with mipmaps", 100, 80, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"non-power-of-two compressed", 100, 80, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"larger than the device allows", 8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"format not offered", 64, 64, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"any format in scratch", 100, 3, 1, 0, D3DFMT_R8G8B8, D3DPOOL_SCRATCH, D3D_OK},
      {"size 0", 0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"too many levels", 16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"managed render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"managed dynamic", 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"depth texture", 256, 256, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8, D3DPOOL_DEFAULT, D3D_OK},
  };
  for (const TextureCase& c : cases) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &t, nullptr), c.expected)
        << c.what;
    if (t) t->Release();
  }
  // Without conditional non-power-of-two support no such size works.
  plD3D9::Machine().adapters[0].devices[0].caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  m_device->Release();
  m_device = nullptr;
  Device();
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(m_device->CreateTexture(100, 80, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(Surfaces, LockingDependsOnPoolAndUsage) {
  Device();
  IDirect3DTexture9* fixed = nullptr;
  IDirect3DTexture9* dynamic = nullptr;
  IDirect3DTexture9* system = nullptr;
  ASSERT_EQ(m_device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed, nullptr), D3D_OK);
  ASSERT_EQ(m_device->CreateTexture(32, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(m_device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  // A default pool texture can be locked only when it is dynamic, and the discard flag used next
  // also needs that usage. System memory needs no such usage.
  EXPECT_EQ(fixed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dynamic->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  dynamic->UnlockRect(0);
  EXPECT_EQ(system->LockRect(0, &lr, nullptr, 0), D3D_OK);
  system->UnlockRect(0);
  // A system-memory texture cannot be bound for drawing.
  EXPECT_EQ(m_device->SetTexture(0, system), D3DERR_INVALIDCALL);
  fixed->Release();
  dynamic->Release();
  system->Release();

  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(m_device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  EXPECT_EQ(target->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  target->Release();
  ASSERT_EQ(m_device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr),
            D3D_OK);
  EXPECT_EQ(target->LockRect(&lr, nullptr, 0), D3D_OK);
  target->UnlockRect();
  target->Release();
}

TEST_F(Surfaces, CubeFacesHaveTheirOwnStorage) {
  Device();
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(m_device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  EXPECT_EQ(cube->GetLevelCount(), 5u);
  D3DLOCKED_RECT a, b;
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &a, nullptr, 0), D3D_OK);
  // Both faces are locked at once, so a lock belongs to one face and level, not to the whole cube.
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &b, nullptr, 0), D3D_OK);
  EXPECT_NE(a.pBits, b.pBits);
  static_cast<DWORD*>(a.pBits)[0] = 1;
  static_cast<DWORD*>(b.pBits)[0] = 2;
  cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
  IDirect3DSurface9* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
  ASSERT_EQ(face->LockRect(&a, nullptr, 0), D3D_OK);
  EXPECT_EQ(static_cast<DWORD*>(a.pBits)[0], 2u);
  face->UnlockRect();
  face->Release();
  EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &face), D3DERR_INVALIDCALL);
  cube->Release();
}

TEST_F(Surfaces, BufferLocksByRange) {
  Device();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.FVF, D3DFVF_XYZ);
  EXPECT_EQ(desc.Format, D3DFMT_VERTEXDATA);
  void* whole = nullptr;
  void* tail = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &whole, 0), D3D_OK);
  // Locks nest; size 0 runs to the end.
  ASSERT_EQ(vb->Lock(60, 0, &tail, 0), D3D_OK);
  EXPECT_EQ(static_cast<BYTE*>(tail), static_cast<BYTE*>(whole) + 60);
  void* out = nullptr;
  // 60 + 8 is 68, past the 64 bytes; an offset of 65 lies beyond the end even with size 0. Refused
  // locks do not count, so two Unlock calls match and the third fails.
  EXPECT_EQ(vb->Lock(60, 8, &out, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(65, 0, &out, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  vb->Release();

  // An XYZ vertex takes 12 bytes, so 8 cannot hold even one. The next call fails because a managed
  // buffer cannot be dynamic.
  EXPECT_EQ(m_device->CreateVertexBuffer(8, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);

  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  D3DINDEXBUFFER_DESC idesc;
  ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
  ib->Release();
  EXPECT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
}

// Sizes whose storage would pass 32 bits or the device's limit for one
// surface: refused with the pool's out-of-memory answer, nothing allocated.
TEST_F(Surfaces, ResourcesBeyondTheLimitsAreRefused) {
  // The highest 32-bit value, set before the device is made, so that the refusals come from the
  // size limits and not from a small adapter.
  plD3D9::Machine().adapters[0].textureMemory = 0xFFFFFFFFu;
  Device();
  IDirect3DTexture9* texture = nullptr;
  // 65536 x 65536 x 16 bytes is 2 to the power 36, which would be 0 if kept in 32 bits. The next
  // size, 2 to the power 31, fits 32 bits but is too large for one surface.
  EXPECT_EQ(m_device->CreateTexture(65536, 65536, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_SCRATCH, &texture, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(m_device->CreateTexture(32768, 16384, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture, nullptr),
            E_OUTOFMEMORY);
  // One pixel more than the largest surface (16384 x 16384 x 4 bytes).
  EXPECT_EQ(m_device->CreateTexture(16385, 16384, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(texture, nullptr);
  IDirect3DCubeTexture9* cube = nullptr;
  EXPECT_EQ(m_device->CreateCubeTexture(40000, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &cube, nullptr), E_OUTOFMEMORY);
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(
      m_device->CreateOffscreenPlainSurface(0x7FFFFFFF, 0x7FFFFFFF, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &s, nullptr),
      E_OUTOFMEMORY);
  EXPECT_EQ(m_device->CreateOffscreenPlainSurface(70000, 70000, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
            E_OUTOFMEMORY);
  // Default pool resources answer with the video memory code, the scratch and system memory ones
  // above with E_OUTOFMEMORY. One row alone needs over 8 billion bytes here.
  EXPECT_EQ(m_device->CreateRenderTarget(0x7FFFFFFF, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  // 20000 x 16384 x 4 is about 1.3 billion bytes: it fits 32 bits but exceeds the surface limit of
  // 1073741824.
  EXPECT_EQ(m_device->CreateDepthStencilSurface(20000, 16384, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  // The back buffer and the depth buffer take 1228800 bytes each; a refused creation must not have
  // been charged.
  EXPECT_EQ(plD3D9Device::From(m_device)->GetAvailableTextureMem(),
            0xFFFFFFFFu - (640u * 4 * 480 + 640u * 4 * 480));  // the swap chain alone
}

TEST_F(Surfaces, OffscreenPlainSurfaces) {
  Device();
  IDirect3DSurface9* s = nullptr;
  // The same format is refused here and accepted in scratch below; the managed pool is refused for
  // plain surfaces whatever the format offers.
  EXPECT_EQ(m_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s, nullptr),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(m_device->CreateOffscreenPlainSurface(5, 3, D3DFMT_R8G8B8, D3DPOOL_SCRATCH, &s, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
  // 5 pixels of 3 bytes are 15, rounded up to 16.
  EXPECT_EQ(lr.Pitch, 16);
  std::memset(lr.pBits, 0x5A, 16 * 3);  // the whole storage is there
  s->UnlockRect();
  s->Release();
}

}  // namespace
