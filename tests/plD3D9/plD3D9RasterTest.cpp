// The rasteriser against pictures the tests compute on their own.
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Raster.h"
#include "D3D9/plD3D9RasterSample.h"
#include "D3D9/plD3D9Surface.h"
#include "plD3D9Fixture.h"

namespace {

struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LVertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD color;
};
constexpr DWORD kLFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

DWORD FloatBits(float f) {
  DWORD v;
  std::memcpy(&v, &f, 4);
  return v;
}

int Channel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The vector span loops a frame runs: four lanes, eight with AVX2, or
// sixteen with AVX-512 (each where the processor has it).
enum class Loops { kNarrow, kAvx2, kAvx512 };
constexpr Loops kEveryLoops[] = {Loops::kAvx512, Loops::kAvx2, Loops::kNarrow};
const char* NameOf(Loops loops) {
  return loops == Loops::kNarrow ? "narrow" : loops == Loops::kAvx2 ? "AVX2" : "AVX-512";
}
void UseLoops(Loops loops) {
  plD3D9::Machine().rasterAvx2 = loops != Loops::kNarrow;
  plD3D9::Machine().rasterAvx512 = loops == Loops::kAvx512;
}

class Raster : public plD3D9Fixture {
 protected:
  void Open(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS pp = Windowed(width, height);
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Create(pp), D3D_OK);
    m_width = width;
    m_height = height;
    ASSERT_EQ(m_device->SetFVF(kTLFvf), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    Clear(0);
  }
  void TearDown() override {
    for (IDirect3DTexture9* t : m_textures) t->Release();
    plD3D9Fixture::TearDown();
  }

  void Clear(D3DCOLOR color, float z = 1.f) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, z, 0), D3D_OK);
  }

  plD3D9Surface* BackBuffer() {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    s->Release();
    return plD3D9Surface::From(s);
  }

  DWORD Pixel(int x, int y) {
    DWORD c;
    std::memcpy(&c, BackBuffer()->Span(x, y, 1), 4);
    return c;
  }

  void Draw(D3DPRIMITIVETYPE type, const std::vector<TLVertex>& v, UINT primitives) {
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(type, primitives, v.data(), sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
  }

  // An axis-aligned quad as a two-triangle strip.
  void Quad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0.f, float v0 = 0.f,
            float u1 = 1.f, float v1 = 1.f) {
    Draw(D3DPT_TRIANGLESTRIP,
         {{x0, y0, z, 1.f, color, u0, v0},
          {x1, y0, z, 1.f, color, u1, v0},
          {x0, y1, z, 1.f, color, u0, v1},
          {x1, y1, z, 1.f, color, u1, v1}},
         2);
  }

  // A texture in A8R8G8B8 filled with texel(x, y).
  template <class F>
  IDirect3DTexture9* Texture(UINT w, UINT h, F texel) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        const DWORD c = texel(x, y);
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
      }
    t->UnlockRect(0);
    m_textures.push_back(t);
    return t;
  }

  // A render-target texture of one level, that level and the back buffer,
  // each held by the caller.
  IDirect3DTexture9* RenderTexture(UINT w, UINT h, IDirect3DSurface9** level, IDirect3DSurface9** back) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    EXPECT_EQ(t->GetSurfaceLevel(0, level), D3D_OK);
    EXPECT_EQ(m_device->GetRenderTarget(0, back), D3D_OK);
    return t;
  }

  void UseTexture(IDirect3DTexture9* t, DWORD filter = D3DTEXF_POINT) {
    ASSERT_EQ(m_device->SetTexture(0, t), D3D_OK);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  }

  UINT m_width = 0, m_height = 0;
  std::vector<IDirect3DTexture9*> m_textures;
};

// Adding one per cover shows pixels drawn twice or missed along shared
// edges: a fan of triangles around an inner point covers its outline once.
TEST_F(Raster, SharedEdgesDrawnExactlyOnce) {
  Open(256, 256);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // A convex outline on the 1/16 pixel grid of the vertex positions whose
  // edges pass through no pixel centre (checked below), and a centre on a
  // pixel centre so that inner edges cross many of them.
  const float outline[][2] = {{20.3125f, 10.6875f},
                              {230.5625f, 30.1875f},
                              {245.3125f, 200.4375f},
                              {120.5625f, 250.3125f},
                              {8.4375f, 180.5625f}};
  const int n = 5;
  std::vector<TLVertex> fan = {{128.f, 128.f, 0.5f, 1.f, 0x00000001, 0.f, 0.f}};
  for (int i = 0; i <= n; ++i) fan.push_back({outline[i % n][0], outline[i % n][1], 0.5f, 1.f, 0x00000001, 0, 0});
  // Extra triangles on a grid: edges through pixel centres, horizontal and
  // vertical ones included.
  Draw(D3DPT_TRIANGLEFAN, fan, n);
  std::vector<TLVertex> grid;
  for (int gy = 0; gy < 2; ++gy)
    for (int gx = 0; gx < 3; ++gx) {
      const float x0 = 4.f + 10.f * gx, y0 = 210.f + 10.f * gy, x1 = x0 + 10.f, y1 = y0 + 10.f;
      grid.push_back({x0, y0, 0.5f, 1.f, 0x00000100, 0, 0});
      grid.push_back({x1, y0, 0.5f, 1.f, 0x00000100, 0, 0});
      grid.push_back({x1, y1, 0.5f, 1.f, 0x00000100, 0, 0});
      grid.push_back({x0, y0, 0.5f, 1.f, 0x00000100, 0, 0});
      grid.push_back({x1, y1, 0.5f, 1.f, 0x00000100, 0, 0});
      grid.push_back({x0, y1, 0.5f, 1.f, 0x00000100, 0, 0});
    }
  Draw(D3DPT_TRIANGLELIST, grid, static_cast<UINT>(grid.size() / 3));

  const auto inside = [&](double px, double py) {
    bool onEdge = false;
    for (int i = 0; i < n; ++i) {
      const float* a = outline[i];
      const float* b = outline[(i + 1) % n];
      const double e = (double{b[0]} - a[0]) * (py - a[1]) - (double{b[1]} - a[1]) * (px - a[0]);
      if (e < 0.0) return false;
      onEdge = onEdge || e == 0.0;
    }
    EXPECT_FALSE(onEdge) << "the outline passes through the centre of " << px << "," << py;
    return true;
  };
  int covered = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const DWORD c = Pixel(x, y);
      ASSERT_EQ(Channel(c, 0), inside(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0) << x << "," << y;
      // The grid covers [4, 34) x [210, 230): sample points on its left and
      // top edges are in, those on its right and bottom edges out.
      const bool inGrid = x >= 4 && x < 34 && y >= 210 && y < 230;
      ASSERT_EQ(Channel(c, 8), inGrid ? 1 : 0) << x << "," << y;
      covered += Channel(c, 0);
    }
  EXPECT_GT(covered, 30000);
}

TEST_F(Raster, TexturedQuadShowsItsTexels) {
  Open(64, 64);
  const auto texel = [](UINT x, UINT y) { return 0xFF000000u | (x * 31u) << 16 | (y * 29u) << 8 | ((x ^ y) * 17u); };
  UseTexture(Texture(8, 8, texel));
  // One pixel per texel, the pixel centres on the texel centres.
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
  // Magnified twice, from (16, 16).
  Quad(15.5f, 15.5f, 31.5f, 31.5f, 0xFFFFFFFF);
  // Repeated twice through wrap addressing.
  Quad(39.5f, -0.5f, 55.5f, 15.5f, 0xFFFFFFFF, 0.5f, 0.f, 0.f, 2.f, 2.f);
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) ASSERT_EQ(Pixel(x, y), texel(x, y)) << x << "," << y;
  for (UINT y = 0; y < 16; ++y)
    for (UINT x = 0; x < 16; ++x) {
      ASSERT_EQ(Pixel(16 + x, 16 + y), texel(x / 2, y / 2)) << x << "," << y;
      ASSERT_EQ(Pixel(40 + x, y), texel(x % 8, y % 8)) << x << "," << y;
    }
  EXPECT_EQ(Pixel(8, 8), 0u);
}

// Compressed textures: what is drawn is what squish decodes from the
// blocks, on every level, with DXT1's transparent texels; a level written
// again through a lock is drawn with its new texels.
struct CompressedCase {
  D3DFORMAT format;
  int flags;
  UINT size;   // of level 0
  UINT level;  // the level drawn (through the sampler's first level)
};

// The blocks of a w x h picture of texel(x, y) (R, G, B, A bytes).
template <class F>
std::vector<BYTE> Compress(UINT w, UINT h, int flags, F texel) {
  std::vector<squish::u8> rgba(static_cast<size_t>(w) * h * 4);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      const DWORD c = texel(x, y);
      squish::u8* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<squish::u8>(c >> 16);
      p[1] = static_cast<squish::u8>(c >> 8);
      p[2] = static_cast<squish::u8>(c);
      p[3] = static_cast<squish::u8>(c >> 24);
    }
  std::vector<BYTE> blocks(
      static_cast<size_t>(squish::GetStorageRequirements(static_cast<int>(w), static_cast<int>(h), flags)));
  squish::CompressImage(rgba.data(), static_cast<int>(w), static_cast<int>(h), blocks.data(), flags);
  return blocks;
}

// The texels squish decodes from blocks, as A8R8G8B8.
std::vector<DWORD> Decompress(const std::vector<BYTE>& blocks, UINT w, UINT h, int flags) {
  std::vector<squish::u8> rgba(static_cast<size_t>(w) * h * 4);
  squish::DecompressImage(rgba.data(), static_cast<int>(w), static_cast<int>(h), blocks.data(), flags);
  std::vector<DWORD> texels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = static_cast<DWORD>(rgba[4 * i + 3]) << 24 | static_cast<DWORD>(rgba[4 * i]) << 16 |
                static_cast<DWORD>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  return texels;
}

TEST_F(Raster, CompressedTexturesShowTheDecodedTexels) {
  const CompressedCase cases[] = {{D3DFMT_DXT1, squish::kDxt1, 8, 0},
                                  {D3DFMT_DXT3, squish::kDxt3, 8, 0},
                                  {D3DFMT_DXT5, squish::kDxt5, 8, 0},
                                  {D3DFMT_DXT5, squish::kDxt5, 4, 1}};
  Open(32, 16);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  for (const CompressedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", level " << c.level);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(m_device->CreateTexture(c.size, c.size, c.level + 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    m_textures.push_back(t);
    UseTexture(t);
    m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.level);
    const UINT n = c.size >> c.level;
    // Writes level `level` of t from texel and answers what squish decodes.
    const auto fill = [&](UINT level, DWORD seed) {
      const UINT w = c.size >> level;
      // Colours and alphas that vary inside each block; a quarter of the
      // texels transparent, which DXT1 keeps as its 1-bit alpha.
      const auto texel = [&](UINT x, UINT y) {
        const DWORD alpha = (x + y) % 4 == 3 ? 0u : 0x40u + 0x20u * ((x * 3 + y + seed) % 7);
        return alpha << 24 | ((x * 37u + seed) & 0xFF) << 16 | ((y * 53u + 2 * seed) & 0xFF) << 8 |
               ((x * y * 11u) & 0xFF);
      };
      const std::vector<BYTE> blocks = Compress(w, w, c.flags, texel);
      D3DLOCKED_RECT r;
      EXPECT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
      std::memcpy(r.pBits, blocks.data(), blocks.size());
      t->UnlockRect(level);
      return Decompress(blocks, w, w, c.flags);
    };
    for (UINT level = 0; level < c.level; ++level) fill(level, 99);
    for (DWORD seed : {0u, 150u}) {
      const std::vector<DWORD> expect = fill(c.level, seed);
      Clear(0);
      Quad(-0.5f, -0.5f, n - 0.5f, n - 0.5f, 0xFFFFFFFF);
      for (UINT y = 0; y < n; ++y)
        for (UINT x = 0; x < n; ++x) ASSERT_EQ(Pixel(x, y), expect[y * n + x]) << x << "," << y << " seed " << seed;
    }
    if (c.format == D3DFMT_DXT1) {
      // Transparent texels really are in the picture.
      const std::vector<DWORD> expect = fill(c.level, 0);
      EXPECT_NE(std::count_if(expect.begin(), expect.end(), [](DWORD v) { return v >> 24 == 0; }), 0);
    }
  }
}

// Modulated by the vertex colour, through the fast and the general loops
// (a texture factor argument takes the general one).
TEST_F(Raster, TextureModulatesDiffuse) {
  Open(32, 32);
  const auto texel = [](UINT x, UINT y) { return 0x80000000u | (x * 60u) << 16 | (y * 50u) << 8 | 0x40u; };
  UseTexture(Texture(4, 4, texel));
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  const DWORD diffuse = 0xFF8040C0;
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, diffuse);
  m_device->SetRenderState(D3DRS_TEXTUREFACTOR, diffuse);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  Quad(7.5f, -0.5f, 11.5f, 3.5f, 0xFF000000);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      const DWORD t = texel(x, y);
      for (UINT left : {0u, 8u}) {
        const DWORD c = Pixel(left + x, y);
        for (int shift : {16, 8, 0})
          EXPECT_NEAR(Channel(c, shift), Channel(t, shift) * Channel(diffuse, shift) / 255.0, 1.0) << x << "," << y;
        EXPECT_EQ(Channel(c, 24), 0x80);
      }
    }
}

struct BlendCase {
  DWORD src, dest, op;
  // Expected channel from source s (alpha sa) over destination d (alpha da).
  double (*expect)(double s, double sa, double d, double da);
};

TEST_F(Raster, BlendFactorsAndOperations) {
  const BlendCase cases[] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
       [](double s, double sa, double d, double) { return (s * sa + d * (255 - sa)) / 255; }},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD,
       [](double s, double, double d, double) { return std::min(255.0, s + d); }},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD,
       [](double s, double, double d, double) { return s * d / 255; }},
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD,
       [](double s, double, double d, double) { return s * d / 255; }},
      {D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA, D3DBLENDOP_ADD,
       [](double s, double, double d, double da) { return (s * (255 - da) + d * da) / 255; }},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT,
       [](double s, double, double d, double) { return std::max(0.0, d - s); }},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, [](double s, double, double d, double) { return std::max(s, d); }},
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD,
       [](double s, double sa, double d, double) { return (s * sa + d * (255 - sa)) / 255; }},
  };
  Open(16, 16);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  const DWORD src = 0x60C08020, dest = 0xA0306090;
  for (const BlendCase& c : cases) {
    Clear(dest);
    m_device->SetRenderState(D3DRS_SRCBLEND, c.src);
    m_device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    m_device->SetRenderState(D3DRS_BLENDOP, c.op);
    Quad(0.f, 0.f, 16.f, 16.f, src);
    const DWORD got = Pixel(5, 7);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(Channel(got, shift),
                  c.expect(Channel(src, shift), Channel(src, 24), Channel(dest, shift), Channel(dest, 24)), 1.0)
          << "blend " << c.src << "/" << c.dest << " op " << c.op << " channel " << shift;
  }
}

// The nearer of two overlapping quads wins whichever is drawn first.
TEST_F(Raster, DepthSortsAPair) {
  Open(32, 32);
  for (bool nearFirst : {false, true}) {
    Clear(0);
    const auto farQuad = [&] { Quad(0.f, 0.f, 20.f, 20.f, 0xFFFF0000, 0.8f); };
    const auto nearQuad = [&] { Quad(10.f, 10.f, 30.f, 30.f, 0xFF00FF00, 0.2f); };
    if (nearFirst) {
      nearQuad();
      farQuad();
    } else {
      farQuad();
      nearQuad();
    }
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u) << nearFirst;
    EXPECT_EQ(Pixel(25, 25), 0xFF00FF00u);
    EXPECT_EQ(Pixel(25, 5), 0u);
  }
}

TEST_F(Raster, DepthCompareFunctions) {
  struct Case {
    DWORD func;
    bool nearer, equal, farther;
  };
  const Case cases[] = {{D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
                        {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
                        {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
                        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
  Open(8, 8);
  for (const Case& c : cases) {
    m_device->SetRenderState(D3DRS_ZFUNC, c.func);
    const std::pair<float, bool> draws[] = {{0.25f, c.nearer}, {0.5f, c.equal}, {0.75f, c.farther}};
    for (const auto& [z, drawn] : draws) {
      Clear(0, 0.5f);
      Quad(0.f, 0.f, 8.f, 8.f, 0xFFFFFFFF, z);
      EXPECT_EQ(Pixel(3, 3), drawn ? 0xFFFFFFFFu : 0u) << "func " << c.func << " z " << z;
    }
  }
  // Without depth writes the buffer keeps its value.
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  m_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  Clear(0, 0.5f);
  Quad(0.f, 0.f, 8.f, 8.f, 0xFF0000FF, 0.25f);
  Quad(0.f, 0.f, 8.f, 8.f, 0xFF00FF00, 0.4f);
  EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);
}

TEST_F(Raster, CullModesAndWinding) {
  Open(16, 16);
  // Clockwise on the screen (y goes down).
  const std::vector<TLVertex> cw = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  const std::vector<TLVertex> ccw = {cw[0], cw[2], cw[1]};
  const std::pair<DWORD, std::pair<bool, bool>> cases[] = {
      {D3DCULL_NONE, {true, true}}, {D3DCULL_CCW, {true, false}}, {D3DCULL_CW, {false, true}}};
  for (const auto& [mode, drawn] : cases) {
    m_device->SetRenderState(D3DRS_CULLMODE, mode);
    for (bool clockwise : {true, false}) {
      Clear(0);
      Draw(D3DPT_TRIANGLELIST, clockwise ? cw : ccw, 1);
      EXPECT_EQ(Pixel(2, 2) != 0, clockwise ? drawn.first : drawn.second) << mode << " " << clockwise;
    }
  }
}

TEST_F(Raster, AlphaTestStencilAndWriteMask) {
  Open(16, 16);
  // Left half of the texture transparent.
  UseTexture(Texture(2, 1, [](UINT x, UINT) { return x ? 0xFFFFFFFFu : 0x00FFFFFFu; }));
  m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  m_device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // Stencil 1 where the opaque texels pass.
  m_device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  m_device->SetRenderState(D3DRS_STENCILREF, 1);
  m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  Quad(0.f, 0.f, 16.f, 16.f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(3, 3), 0u);
  EXPECT_EQ(Pixel(12, 3), 0xFFFFFFFFu);

  m_device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  m_device->SetTexture(0, nullptr);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  m_device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
  Clear(0xFF0000FF, 1.f);  // the stencil is cleared too: draw the mask again
  m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  Quad(8.f, 0.f, 16.f, 16.f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(12, 3), 0xFF0000FFu);  // nothing written through an empty mask
  m_device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
  m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  Quad(0.f, 0.f, 16.f, 16.f, 0x80FF8000);
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);   // stencil 0: kept
  EXPECT_EQ(Pixel(12, 3), 0x80FF00FFu);  // red and alpha written, green and blue kept
}

// The eight-pixel loops (where the processor has AVX2) and the four-pixel
// ones draw the same picture, bit for bit, over the states they take: point
// and bilinear filters, wrap and clamp on power-of-two and other sizes, each
// source of colour and alpha, opaque and blended, depth-tested, on spans of
// every length and in perspective.
TEST_F(Raster, WideAndNarrowLoopsDrawTheSamePicture) {
  struct Vertex3 {
    float x, y, z;
    DWORD color;
    float u, v;
  };
  Open(61, 23);
  const auto noise = [](UINT x, UINT y) {
    DWORD c = (x * 2654435761u) ^ (y * 40503u * 977u);
    c ^= c >> 13;
    c *= 0x9E3779B1u;
    return c ^ (c >> 7);
  };
  IDirect3DTexture9* const textures[] = {Texture(16, 8, noise), Texture(5, 3, noise)};
  const DWORD ops[][2] = {{D3DTOP_MODULATE, D3DTOP_MODULATE},
                          {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2},
                          {D3DTOP_SELECTARG2, D3DTOP_SELECTARG1}};
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = 1.2f;
  projection._22 = 1.6f;
  projection._33 = 1.01f;
  projection._34 = 1.f;
  projection._43 = -0.101f;
  m_device->SetTransform(D3DTS_WORLD, &identity);
  m_device->SetTransform(D3DTS_VIEW, &identity);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const auto frame = [&](Loops loops) {
    UseLoops(loops);
    Clear(0x80402010, 0.6f);
    m_device->SetFVF(kTLFvf);
    Draw(D3DPT_TRIANGLESTRIP,
         {{-3.3f, 2.1f, 0.3f, 1, 0xF0FF8040, -0.7f, 0.2f},
          {58.7f, -5.f, 0.7f, 1, 0x8040FF80, 3.3f, -0.4f},
          {1.f, 21.6f, 0.55f, 1, 0x208040FF, 0.1f, 2.7f},
          {60.2f, 20.3f, 0.61f, 1, 0xC0FFFFFF, 4.1f, 3.9f}},
         2);
    Draw(D3DPT_TRIANGLELIST,
         {{5.2f, 9.f, 0.5f, 1, 0xFF102030, 0.f, 0.f},
          {40.5f, 1.f, 0.5f, 1, 0x7FFFFFFF, 1.f, 0.f},
          {22.f, 22.f, 0.5f, 1, 0x01FFFF00, 0.f, 1.f}},
         1);
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const Vertex3 floor[] = {{-3, -1, 1.2f, 0xFFFF8040, 0, 0},
                             {3, -1, 1.2f, 0x80FF80FF, 6, 0},
                             {-3, -1, 30, 0x40FFFF00, 0, 40},
                             {3, -1, 30, 0xFFFFFFFF, 6, 40}};
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, floor, sizeof(Vertex3)), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
    return pixels;
  };
  for (IDirect3DTexture9* texture : textures)
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
        for (const auto& op : ops)
          for (BOOL blend : {FALSE, TRUE}) {
            UseTexture(texture, filter);
            m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
            m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, op[0]);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, op[1]);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
            const std::vector<DWORD> narrow = frame(Loops::kNarrow);
            for (Loops wide : {Loops::kAvx2, Loops::kAvx512})
              ASSERT_EQ(frame(wide), narrow)
                  << NameOf(wide) << " texture " << (texture == textures[0] ? "16x8" : "5x3") << " filter " << filter
                  << " address " << address << " ops " << op[0] << "/" << op[1] << " blend " << blend;
          }
  // Without a texture, blended and opaque.
  m_device->SetTexture(0, nullptr);
  for (BOOL blend : {TRUE, FALSE}) {
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    const std::vector<DWORD> narrow = frame(Loops::kNarrow);
    for (Loops wide : {Loops::kAvx2, Loops::kAvx512})
      EXPECT_EQ(frame(wide), narrow) << NameOf(wide) << " blend " << blend;
  }
}

// The fast loops give the general loop's picture bit for bit over the
// states they take: no mip levels, the nearest or two mixed, point and
// bilinear filters, wrapped power-of-two and other sizes and clamped
// textures, one or two stages, 16- and 24-bit depth, the specular colour,
// fog, alpha tests that some pixels fail, blending over and adding to the
// target, alpha written or kept, in perspective and on a screen-space panel
// of one colour.
TEST_F(Raster, FastLoopsDrawTheGeneralLoopsPicture) {
  struct Vertex3 {
    float x, y, z;
    DWORD color, specular;
    float u, v;
  };
  Open(48, 40);
  const auto noise = [](UINT x, UINT y, UINT salt) {
    DWORD c = (x * 2654435761u) ^ (y * 40503u * 977u) ^ (salt * 0x9E3779B1u);
    c ^= c >> 13;
    c *= 0x9E3779B1u;
    return c ^ (c >> 7);
  };
  // Every level of its own noise, so that a wrong level shows.
  const auto mipmapped = [&](UINT w, UINT h, UINT levels, UINT salt) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    for (UINT l = 0; l < t->GetLevelCount(); ++l) {
      D3DSURFACE_DESC d;
      t->GetLevelDesc(l, &d);
      D3DLOCKED_RECT r;
      EXPECT_EQ(t->LockRect(l, &r, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) {
          const DWORD c = noise(x, y, salt + l);
          std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
        }
      t->UnlockRect(l);
    }
    m_textures.push_back(t);
    return t;
  };
  IDirect3DTexture9* const power = mipmapped(32, 16, 0, 1);
  // Other sizes take no mip levels on this adapter.
  IDirect3DTexture9* const other = mipmapped(12, 6, 1, 7);
  IDirect3DTexture9* const second = mipmapped(8, 8, 0, 13);
  IDirect3DSurface9 *d16 = nullptr, *d24 = nullptr;
  ASSERT_EQ(
      m_device->CreateDepthStencilSurface(m_width, m_height, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &d16, nullptr),
      D3D_OK);
  ASSERT_EQ(m_device->GetDepthStencilSurface(&d24), D3D_OK);
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = 1.2f;
  projection._22 = 1.6f;
  projection._33 = 1.01f;
  projection._34 = 1.f;
  projection._43 = -0.101f;
  m_device->SetTransform(D3DTS_WORLD, &identity);
  m_device->SetTransform(D3DTS_VIEW, &identity);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF3060C0);
  m_device->SetRenderState(D3DRS_FOGSTART, FloatBits(2.f));
  m_device->SetRenderState(D3DRS_FOGEND, FloatBits(25.f));
  m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
  m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x9060A0C0);
  m_device->SetTexture(1, second);
  // The stages' operations: colour and alpha of the first stage, then of
  // the second and the third (their colour operations when the second
  // runs), each an operation and two arguments. The third has no texture.
  struct StageOps {
    DWORD ops[6][3];
    const char* name;
  };
  constexpr DWORD kOff[] = {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};
  const StageOps stageOps[] = {
      {{{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "texture by diffuse"},
      {{{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "texture and factor"},
      {{{D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG2, D3DTA_CURRENT, D3DTA_TFACTOR},
        {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "factor by diffuse"},
      // The third stage's alpha reads the texture it lacks: it passes the
      // current alpha on.
      {{{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR},
        {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE}},
       "three stages, added"},
      // Products doubled and quadrupled (saturating), and a mix by the
      // texel's alpha, which the third stage, without a texture, passes on.
      {{{D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TFACTOR},
        {D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_DIFFUSE},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_CURRENT}},
       "doubled, quadrupled, mixed by the texel's alpha"},
      {{{D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "mixed by the texel's alpha, quadrupled"},
      // A terrain layer's stages: the diffuse colour by two textures, its
      // alpha passed on.
      {{{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "a terrain layer's"},
      // A tree's: its texture by the diffuse colour, doubled, and the
      // texture's alpha.
      {{{D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "a tree's"},
      // The sky's cloud layers': a texture, then a second by it, their
      // alpha by the factor's or the first's.
      {{{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "a cloud layer's"},
      {{{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {kOff[0], kOff[1], kOff[2]},
        {kOff[0], kOff[1], kOff[2]}},
       "another cloud layer's"},
  };
  // A floor going into the distance, so that the level of detail climbs
  // from row to row, and a wall across it.
  const Vertex3 floor[] = {{-3, -1, 1.2f, 0xFFFF8040, 0x00000000, -0.3f, 0},
                           {3, -1, 1.2f, 0x80FF80FF, 0x80C0FF20, 2.7f, 0},
                           {-3, -1, 30, 0x40FFFF00, 0xFF402080, -0.3f, 20},
                           {3, -1, 30, 0xFFFFFFFF, 0x10FFFFFF, 2.7f, 20}};
  const Vertex3 wall[] = {{-1.5f, -2, 3, 0xC08040FF, 0x00FF0000, 0, 0},
                          {2.f, -2, 9, 0xFF40FF80, 0x00202020, 3, 0},
                          {-1.5f, 1, 3, 0x60FFFFFF, 0x0000FFFF, 0, 2},
                          {2.f, 1, 9, 0xFF204080, 0x00804000, 3, 2}};
  // A screen-space panel of one colour: the same colour and 1/w at every
  // pixel.
  struct ScreenVertex3 {
    float x, y, z, rhw;
    DWORD color, specular;
    float u, v;
  };
  const ScreenVertex3 panel[] = {{5.5f, 3.25f, 0.3f, 1.f, 0xA0C08040, 0x00204060, -0.2f, 0.1f},
                                 {41.f, 3.25f, 0.3f, 1.f, 0xA0C08040, 0x00204060, 1.9f, 0.1f},
                                 {5.5f, 21.f, 0.3f, 1.f, 0xA0C08040, 0x00204060, -0.2f, 1.3f},
                                 {41.f, 21.f, 0.3f, 1.f, 0xA0C08040, 0x00204060, 1.9f, 1.3f}};
  const auto frame = [&](bool general, Loops loops) {
    UseLoops(loops);
    plD3D9::Machine().rasterFastLoops = !general;
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80402010, 1.f, 0), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, floor, sizeof(Vertex3)), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wall, sizeof(Vertex3)), D3D_OK);
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, panel, sizeof(ScreenVertex3)), D3D_OK);
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    // The colours, then the depth buffer's bytes.
    std::vector<DWORD> pixels(static_cast<size_t>(m_width) * m_height);
    for (UINT y = 0; y < m_height; ++y)
      std::memcpy(&pixels[y * m_width], BackBuffer()->Span(0, y, m_width), 4 * m_width);
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    depth->Release();
    plD3D9Surface* cells = plD3D9Surface::From(depth);
    const UINT bytes = cells->Desc().Format == D3DFMT_D16 ? 2 : 4;
    std::vector<DWORD> depths(m_width * bytes / 4);
    for (UINT y = 0; y < m_height; ++y) {
      std::memcpy(depths.data(), cells->Span(0, y, m_width), m_width * bytes);
      pixels.insert(pixels.end(), depths.begin(), depths.end());
    }
    return pixels;
  };
  struct TextureCase {
    IDirect3DTexture9* texture;
    DWORD address;
    const char* name;
  };
  const TextureCase textures[] = {{power, D3DTADDRESS_WRAP, "32x16 wrap"},
                                  {other, D3DTADDRESS_WRAP, "12x6 wrap"},
                                  {power, D3DTADDRESS_CLAMP, "32x16 clamp"}};
  // Blending: off, over the target, added by alpha, added.
  const DWORD blends[][2] = {{D3DBLEND_ONE, D3DBLEND_ZERO},
                             {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                             {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                             {D3DBLEND_ONE, D3DBLEND_ONE}};
  // Alpha tests: none, greater than and greater or equal (both fail some
  // pixels and pass others).
  const DWORD alphaTests[][2] = {{D3DCMP_ALWAYS, 0}, {D3DCMP_GREATER, 0x60}, {D3DCMP_GREATEREQUAL, 0xA0}};
  for (const StageOps& ops : stageOps)
    for (DWORD mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (const TextureCase& t : textures)
          for (int toggles = 0; toggles < 16 * 3 * 4; ++toggles) {
            const bool twoStages = toggles & 1, depth16 = toggles & 2, fog = toggles & 4, specular = toggles & 8;
            const int alphaTest = toggles / 16 % 3, blend = toggles / 48;
            // Alpha kept by the write mask in every other case.
            const bool keepAlpha = (toggles + mip + filter) & 1;
            m_device->SetTexture(0, t.texture);
            for (DWORD stage : {0u, 1u}) {
              m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
              m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
              m_device->SetSamplerState(stage, D3DSAMP_MIPFILTER, mip);
              m_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, t.address);
              m_device->SetSamplerState(stage, D3DSAMP_ADDRESSV, t.address);
            }
            for (DWORD stage : {0u, 1u, 2u}) {
              const DWORD* color = ops.ops[2 * stage];
              const DWORD* alpha = ops.ops[2 * stage + 1];
              m_device->SetTextureStageState(stage, D3DTSS_COLOROP, stage && !twoStages ? D3DTOP_DISABLE : color[0]);
              m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, color[1]);
              m_device->SetTextureStageState(stage, D3DTSS_COLORARG2, color[2]);
              m_device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alpha[0]);
              m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha[1]);
              m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha[2]);
            }
            m_device->SetDepthStencilSurface(depth16 ? d16 : d24);
            m_device->SetRenderState(D3DRS_FOGENABLE, fog);
            m_device->SetRenderState(D3DRS_SPECULARENABLE, specular);
            m_device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest != 0);
            m_device->SetRenderState(D3DRS_ALPHAFUNC, alphaTests[alphaTest][0]);
            m_device->SetRenderState(D3DRS_ALPHAREF, alphaTests[alphaTest][1]);
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend != 0);
            m_device->SetRenderState(D3DRS_SRCBLEND, blends[blend][0]);
            m_device->SetRenderState(D3DRS_DESTBLEND, blends[blend][1]);
            m_device->SetRenderState(D3DRS_COLORWRITEENABLE, keepAlpha ? 7u : 0xFu);
            const std::vector<DWORD> exact = frame(true, Loops::kNarrow);
            for (Loops loops : kEveryLoops)
              ASSERT_EQ(frame(false, loops), exact) << ops.name << ", " << t.name << " mip " << mip << " filter "
                                                    << filter << " toggles " << toggles << " (" << NameOf(loops) << ")";
          }
  m_device->SetDepthStencilSurface(d24);
  d16->Release();
  d24->Release();
}

// A sky box: a cube map looked up in the direction of each pixel, seen from
// inside towards a corner so that three faces and their edges show (lanes
// of one register on different faces), drawn through each loop.
TEST_F(Raster, FastLoopsDrawTheGeneralLoopsCubeMaps) {
  struct Vertex {
    float x, y, z;
    DWORD color, specular;
    float s, t, r;
  };
  Open(64, 48);
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(m_device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  // Every face and level of its own noise, so that a wrong face or level
  // shows.
  for (UINT face = 0; face < 6; ++face)
    for (UINT level = 0; level < cube->GetLevelCount(); ++level) {
      D3DSURFACE_DESC d;
      cube->GetLevelDesc(level, &d);
      D3DLOCKED_RECT r;
      ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &r, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) {
          DWORD c = (x * 2654435761u) ^ (y * 40503u) ^ ((face * 8 + level) * 0x9E3779B1u);
          c ^= c >> 13;
          c *= 0x9E3779B1u;
          c ^= c >> 7;
          std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
        }
      cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
    }
  IDirect3DSurface9 *d16 = nullptr, *d24 = nullptr;
  ASSERT_EQ(
      m_device->CreateDepthStencilSurface(m_width, m_height, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &d16, nullptr),
      D3D_OK);
  ASSERT_EQ(m_device->GetDepthStencilSurface(&d24), D3D_OK);
  // The box's corners, its coordinates the corners themselves (a corner
  // at 0.7 keeps some directions off the unit cube).
  std::vector<Vertex> box;
  const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 0.7f}};
  const int quads[6][4] = {{1, 3, 5, 7}, {0, 4, 2, 6}, {2, 6, 3, 7}, {0, 1, 4, 5}, {4, 5, 6, 7}, {0, 2, 1, 3}};
  for (const auto& q : quads)
    for (int k : {0, 1, 2, 2, 1, 3}) {
      const float* v = c[q[k]];
      box.push_back({v[0], v[1], v[2], 0x80FFFFFFu - static_cast<DWORD>(q[k]) * 0x10203010u,
                     0x00302010u + static_cast<DWORD>(q[k]) * 0x00101808u, v[0], v[1], v[2]});
    }
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = 1.2f;
  projection._22 = 1.6f;
  projection._33 = 1.01f;
  projection._34 = 1.f;
  projection._43 = -0.101f;
  // Views from the centre towards (0.8, 0.6, 0.5) and (-0.3, -0.9, -0.4):
  // the rows of each view matrix are its axes' components.
  const auto view = [&](float x, float y, float z) {
    const float n = std::sqrt(x * x + y * y + z * z);
    const float zx = x / n, zy = y / n, zz = z / n;
    const float m = std::sqrt(zz * zz + zx * zx);
    const float xx = zz / m, xy = 0.f, xz = -zx / m;
    const float yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
    D3DMATRIX v = identity;
    v._11 = xx, v._12 = yx, v._13 = zx;
    v._21 = xy, v._22 = yy, v._23 = zy;
    v._31 = xz, v._32 = yz, v._33 = zz;
    return v;
  };
  const D3DMATRIX views[] = {view(0.8f, 0.6f, 0.5f), view(-0.3f, -0.9f, -0.4f)};
  m_device->SetTransform(D3DTS_WORLD, &identity);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  m_device->SetTexture(0, cube);
  m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF3060C0);
  m_device->SetRenderState(D3DRS_FOGSTART, FloatBits(0.9f));
  m_device->SetRenderState(D3DRS_FOGEND, FloatBits(1.9f));
  const auto frame = [&](bool general, Loops loops) {
    UseLoops(loops);
    plD3D9::Machine().rasterFastLoops = !general;
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80402010, 1.f, 0), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(box.size() / 3), box.data(), sizeof(Vertex)),
        D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    std::vector<DWORD> pixels(static_cast<size_t>(m_width) * m_height);
    for (UINT y = 0; y < m_height; ++y)
      std::memcpy(&pixels[y * m_width], BackBuffer()->Span(0, y, m_width), 4 * m_width);
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    depth->Release();
    plD3D9Surface* cells = plD3D9Surface::From(depth);
    const UINT bytes = cells->Desc().Format == D3DFMT_D16 ? 2 : 4;
    std::vector<DWORD> depths(m_width * bytes / 4);
    for (UINT y = 0; y < m_height; ++y) {
      std::memcpy(depths.data(), cells->Span(0, y, m_width), m_width * bytes);
      pixels.insert(pixels.end(), depths.begin(), depths.end());
    }
    return pixels;
  };
  // The texture as it is (the sky's stage), or times the diffuse colour.
  const DWORD ops[][2] = {{D3DTOP_SELECTARG1, D3DTA_DIFFUSE}, {D3DTOP_MODULATE, D3DTA_DIFFUSE}};
  for (const D3DMATRIX& v : views)
    for (DWORD mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (int toggles = 0; toggles < 64; ++toggles) {
          const bool depth16 = toggles & 1, blend = toggles & 2, clamp = toggles & 8, fog = toggles & 16;
          // The sky's own states: its texture as it is, clamped, blended,
          // with its specular colour and without fog.
          const bool specular = toggles & 32;
          const DWORD* op = ops[(toggles >> 2) & 1];
          m_device->SetTransform(D3DTS_VIEW, &v);
          m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
          m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
          m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
          // The sky's faces are clamped at their edges.
          for (DWORD address : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
            m_device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(address),
                                      clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
          // Fog across the box's depths (1 to 1.7 from the eye).
          m_device->SetRenderState(D3DRS_FOGENABLE, fog);
          m_device->SetRenderState(D3DRS_SPECULARENABLE, specular);
          m_device->SetTextureStageState(0, D3DTSS_COLOROP, op[0]);
          m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
          m_device->SetTextureStageState(0, D3DTSS_COLORARG2, op[1]);
          m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, op[0]);
          m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
          m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, op[1]);
          m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
          m_device->SetDepthStencilSurface(depth16 ? d16 : d24);
          m_device->SetRenderState(D3DRS_ZWRITEENABLE, !blend);
          m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
          m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
          m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
          const std::vector<DWORD> exact = frame(true, Loops::kNarrow);
          for (Loops loops : kEveryLoops)
            ASSERT_EQ(frame(false, loops), exact)
                << "mip " << mip << " filter " << filter << " toggles " << toggles << " (" << NameOf(loops) << ")";
        }
  m_device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  m_device->SetDepthStencilSurface(d24);
  d16->Release();
  d24->Release();
  cube->Release();
}

// A draw of many primitives, whose vertices and set-up all threads share,
// gives the picture of the same triangles drawn a few at a time: overlapping
// triangles on the screen (the later one wins, so the order shows), and the
// same triangles in clip space, one in three cut by the near plane into two.
TEST_F(Raster, LargeDrawMatchesSmallDraws) {
  Open(128, 96);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  struct CVertex {
    float x, y, z;
    DWORD color;
  };
  constexpr int kTriangles = 20000;
  std::vector<TLVertex> screen;
  std::vector<CVertex> space;
  for (int i = 0; i < kTriangles; ++i) {
    const float x = static_cast<float>(i % 125) + 0.25f, y = static_cast<float>(i / 125 * 3 % 93) + 0.5f;
    const DWORD c = 0xFF000000u | (static_cast<DWORD>(i) * 2654435761u >> 8);
    const TLVertex corners[3] = {{x, y, 0.5f, 1.f, c, 0, 0},
                                 {x + 2.5f, y + 0.5f, 0.5f, 1.f, c ^ 0x00FF00u, 0, 0},
                                 {x + 0.5f, y + 2.25f, 0.5f, 1.f, c ^ 0xFF0000u, 0, 0}};
    for (int k = 0; k < 3; ++k) {
      screen.push_back(corners[k]);
      const float z = (i % 3 == 0 && k == 1) ? -0.5f : 0.5f;
      space.push_back({corners[k].x / 64.f - 1.f, 1.f - corners[k].y / 48.f, z, corners[k].color});
    }
  }
  const auto picture = [&](DWORD fvf, const BYTE* vertices, UINT stride, int perDraw) {
    Clear(0);
    m_device->SetFVF(fvf);
    m_device->BeginScene();
    for (int first = 0; first < kTriangles; first += perDraw) {
      const int count = std::min(perDraw, kTriangles - first);
      m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count),
                                vertices + static_cast<size_t>(3 * first) * stride, stride);
    }
    m_device->EndScene();
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
    return pixels;
  };
  const struct {
    const char* name;
    DWORD fvf;
    const BYTE* vertices;
    UINT stride;
  } cases[] = {
      {"on the screen", kTLFvf, reinterpret_cast<const BYTE*>(screen.data()), sizeof(TLVertex)},
      {"clipped", D3DFVF_XYZ | D3DFVF_DIFFUSE, reinterpret_cast<const BYTE*>(space.data()), sizeof(CVertex)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DWORD> whole = picture(c.fvf, c.vertices, c.stride, kTriangles);
    EXPECT_EQ(whole, picture(c.fvf, c.vertices, c.stride, 100));
    EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](DWORD p) { return p != 0; }), 5000);
  }
}

// One call of tens of thousands of primitives, as a list, a strip, indexed
// and as lines: it draws the picture of the same primitives drawn a hundred
// at a time (the later wins where they overlap, so the order shows), while
// the primitives held set up at once stay a fraction of the call's.
TEST_F(Raster, HugeDrawsMatchSmallDrawsAndHoldAPartAtOnce) {
  Open(128, 96);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  constexpr UINT kPrimitives = 30000;
  std::vector<TLVertex> corners;
  for (UINT i = 0; i < kPrimitives + 2; ++i) {
    const float x = static_cast<float>(i * 7 % 125) + 0.25f, y = static_cast<float>(i * 3 % 93) + 0.5f;
    corners.push_back({x, y, 0.5f, 1.f, 0xFF000000u | (i * 2654435761u >> 8), 0, 0});
  }
  // Triangles of three vertices a few pixels apart.
  std::vector<TLVertex> list;
  for (UINT i = 0; i < kPrimitives; ++i)
    for (const auto& [dx, dy] : {std::pair{0.f, 0.f}, std::pair{2.5f, 0.5f}, std::pair{0.5f, 2.25f}}) {
      TLVertex v = corners[i];
      v.x += dx;
      v.y += dy;
      list.push_back(v);
    }
  // The list's triangles by index, from a shuffled copy of its vertices.
  std::vector<TLVertex> shuffled(list.size());
  std::vector<DWORD> indices(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t at = (i * 7919) % list.size();
    shuffled[at] = list[i];
    indices[i] = static_cast<DWORD>(at);
  }
  std::vector<TLVertex> strip;
  for (UINT i = 0; i < kPrimitives + 2; ++i) {
    TLVertex v = corners[i / 2];
    v.x += (i & 1) ? 3.f : 0.f;
    v.y += (i & 1) ? 1.f : 0.f;
    strip.push_back(v);
  }
  const struct {
    const char* name;
    D3DPRIMITIVETYPE type;
    const std::vector<TLVertex>& vertices;
    bool indexed;
  } cases[] = {
      {"list", D3DPT_TRIANGLELIST, list, false},
      {"strip", D3DPT_TRIANGLESTRIP, strip, false},
      {"indexed", D3DPT_TRIANGLELIST, shuffled, true},
      {"lines", D3DPT_LINELIST, list, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT perPrimitive = c.type == D3DPT_TRIANGLELIST ? 3 : c.type == D3DPT_LINELIST ? 2 : 1;
    const auto picture = [&](UINT perDraw) {
      Clear(0);
      EXPECT_EQ(m_device->BeginScene(), D3D_OK);
      for (UINT first = 0; first < kPrimitives; first += perDraw) {
        const UINT count = std::min(perDraw, kPrimitives - first);
        if (c.indexed)
          EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(c.type, 0, static_cast<UINT>(c.vertices.size()), count,
                                                     indices.data() + first * perPrimitive, D3DFMT_INDEX32,
                                                     c.vertices.data(), sizeof(TLVertex)),
                    D3D_OK);
        else
          EXPECT_EQ(
              m_device->DrawPrimitiveUP(c.type, count, c.vertices.data() + first * perPrimitive, sizeof(TLVertex)),
              D3D_OK);
      }
      EXPECT_EQ(m_device->EndScene(), D3D_OK);
      std::vector<DWORD> pixels;
      for (UINT y = 0; y < m_height; ++y)
        for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
      return pixels;
    };
    const std::vector<DWORD> whole = picture(kPrimitives);
    EXPECT_EQ(whole, picture(100));
    EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](DWORD p) { return p != 0; }), 3000);
  }
  const plD3D9Rasterizer* rasterizer = plD3D9Device::From(m_device)->Rasterizer();
  ASSERT_TRUE(rasterizer);
  EXPECT_GT(rasterizer->MostHeldPrimitives(), 0u);
  EXPECT_LE(rasterizer->MostHeldPrimitives(), kPrimitives * 2 / 3);
}

// An overlay as the engine draws it, a call for each panel and glyph run in
// a few alternating states over a full-screen picture, with a glyph page
// rewritten between calls and a render texture drawn into, shown, then
// drawn into again: the calls held back and filled together draw the
// picture and depths of the calls filled one by one.
TEST_F(Raster, QueuedSmallDrawsDrawTheImmediatePicture) {
  Open(256, 192);
  const auto noise = [](UINT x, UINT y, UINT salt) {
    DWORD c = (x * 2654435761u) ^ (y * 40503u * 977u) ^ (salt * 0x9E3779B1u);
    c ^= c >> 13;
    c *= 0x9E3779B1u;
    return c ^ (c >> 7);
  };
  IDirect3DTexture9* const panel = Texture(16, 16, [&](UINT x, UINT y) { return noise(x, y, 1) | 0xFF000000u; });
  IDirect3DTexture9* const glyphs = Texture(32, 32, [&](UINT x, UINT y) { return noise(x, y, 2); });
  // Taller than the screen: its last rows are filled in the last bands of
  // rows, after the screen's first rows, which show them.
  IDirect3DSurface9 *shownLevel = nullptr, *back = nullptr;
  IDirect3DTexture9* const shown = RenderTexture(64, 256, &shownLevel, &back);
  ASSERT_TRUE(shown && shownLevel && back);
  const auto rewriteGlyphs = [&](UINT salt) {
    D3DLOCKED_RECT r;
    ASSERT_EQ(glyphs->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 32; ++y)
      for (UINT x = 0; x < 32; ++x) {
        const DWORD c = noise(x, y, salt);
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
      }
    glyphs->UnlockRect(0);
  };
  // Panels opaque and depth-tested, glyph runs blended over them, markers
  // added without a texture.
  const auto state = [&](int kind) {
    m_device->SetRenderState(D3DRS_ZENABLE, kind == 0 ? D3DZB_TRUE : D3DZB_FALSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, kind != 0);
    m_device->SetRenderState(D3DRS_SRCBLEND, kind == 1 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, kind == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    if (kind == 2) {
      m_device->SetTexture(0, nullptr);
      m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
      m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    } else {
      UseTexture(kind == 0 ? panel : glyphs, D3DTEXF_LINEAR);
      m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
  };
  const auto glyphRun = [&](float x, float y, int glyphCount, DWORD color) {
    std::vector<TLVertex> v;
    for (int g = 0; g < glyphCount; ++g) {
      const float x0 = x + 7.f * g, u0 = static_cast<float>(g % 4) / 4.f;
      const TLVertex a{x0, y, 0.5f, 1.f, color, u0, 0.f}, b{x0 + 6.f, y, 0.5f, 1.f, color, u0 + 0.25f, 0.f},
          c{x0, y + 9.f, 0.5f, 1.f, color, u0, 1.f}, d{x0 + 6.f, y + 9.f, 0.5f, 1.f, color, u0 + 0.25f, 1.f};
      v.insert(v.end(), {a, b, c, b, d, c});
    }
    Draw(D3DPT_TRIANGLELIST, v, static_cast<UINT>(2 * glyphCount));
  };
  const auto frame = [&](bool queued) {
    plD3D9::Machine().rasterQueueDraws = queued;
    rewriteGlyphs(2);
    m_device->SetRenderTarget(0, shownLevel);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40102030, 1.f, 0), D3D_OK);
    m_device->SetRenderTarget(0, back);
    Clear(0x00204060);
    state(0);
    Quad(0.f, 0.f, 256.f, 192.f, 0xFFC0C0C0, 0.9f);
    for (int i = 0; i < 900; ++i) {
      const float x = static_cast<float>(i * 37 % 230), y = static_cast<float>(i * 23 % 180);
      const DWORD color = 0x80000000u | (static_cast<DWORD>(i) * 2654435761u >> 8);
      if (i == 300) rewriteGlyphs(3);
      if (i % 300 == 0) {
        // A picture drawn into a texture, then its last rows shown at the
        // top of the screen.
        m_device->SetRenderTarget(0, shownLevel);
        state(2);
        Quad(0.f, 0.f, 64.f, 256.f, 0xFF000000u | color);
        state(1);
        glyphRun(4.f, 246.f, 8, 0xFFFFFFFF);
        m_device->SetRenderTarget(0, back);
        state(1);
        UseTexture(shown);
        Quad(x, 0.f, x + 48.f, 10.f, 0xFFFFFFFF, 0.5f, 0.f, 246.f / 256.f, 1.f, 1.f);
        continue;
      }
      state(i % 3);
      if (i % 3 == 1)
        glyphRun(x, y, 1 + i % 9, color);
      else
        Quad(x, y, x + 14.f + i % 30, y + 6.f + i % 11, color, 0.2f + 0.0007f * static_cast<float>(i % 1000));
    }
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    depth->Release();
    const plD3D9Surface* cells = plD3D9Surface::From(depth);
    const UINT bytes = plD3D9Format::BytesPerElement(cells->Desc().Format);
    for (UINT y = 0; y < m_height; ++y) {
      std::vector<DWORD> row((m_width * bytes + 3) / 4);
      std::memcpy(row.data(), cells->Span(0, y, m_width), m_width * bytes);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
  };
  const std::vector<DWORD> oneByOne = frame(false);
  EXPECT_EQ(frame(true), oneByOne);
  // Each change shows: the glyph page's two contents and the shown texture.
  EXPECT_GT(std::set<DWORD>(oneByOne.begin(), oneByOne.begin() + m_width * m_height).size(), 5000u);
  shownLevel->Release();
  back->Release();
  shown->Release();
}

// Draws from vertex and index buffers that change while the draws are held
// back: a buffer rewritten after a draw (discarding, not overwriting, plain
// lock), indices rewritten, a buffer freed, draws from a vertex buffer and
// an index buffer still locked, and a picture drawn into a texture, the buffer rewritten, then
// shown. Each draw shows the content its buffers had at its call, as when
// each draw is filled on its call.
TEST_F(Raster, QueuedDrawsReadTheirBuffersAsTheyWereAtTheirCall) {
  Open(128, 96);
  struct Square {
    float x, y;
    DWORD color;
  };
  const Square red{4, 4, 0xFFFF0000}, blue{36, 4, 0xFF0000FF}, green{68, 4, 0xFF00FF00}, yellow{100, 4, 0xFFFFFF00},
      white{4, 36, 0xFFFFFFFF}, cyan{36, 36, 0xFF00FFFF}, grey{68, 36, 0xFF808080}, shown{100, 36, 0xFFFF00FF},
      orange{4, 68, 0xFFFF8000};
  const auto write = [](BYTE* at, const Square& s) {
    const TLVertex v[4] = {{s.x, s.y, 0.5f, 1.f, s.color, 0.f, 0.f},
                           {s.x + 24.f, s.y, 0.5f, 1.f, s.color, 1.f, 0.f},
                           {s.x, s.y + 24.f, 0.5f, 1.f, s.color, 0.f, 1.f},
                           {s.x + 24.f, s.y + 24.f, 0.5f, 1.f, s.color, 1.f, 1.f}};
    std::memcpy(at, v, sizeof(v));
  };
  IDirect3DSurface9 *targetLevel = nullptr, *back = nullptr;
  IDirect3DTexture9* const target = RenderTexture(32, 32, &targetLevel, &back);
  ASSERT_TRUE(target && targetLevel && back);
  const auto frame = [&](bool queued) {
    plD3D9::Machine().rasterQueueDraws = queued;
    IDirect3DVertexBuffer9 *dynamic = nullptr, *kept = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(m_device->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTLFvf,
                                           D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    EXPECT_EQ(m_device->CreateVertexBuffer(4 * sizeof(TLVertex), 0, kTLFvf, D3DPOOL_MANAGED, &kept, nullptr), D3D_OK);
    EXPECT_EQ(m_device->CreateIndexBuffer(6 * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                          &indices, nullptr),
              D3D_OK);
    const auto rewrite = [&](IDirect3DVertexBuffer9* b, DWORD flags, const Square& s, UINT first = 0) {
      void* at = nullptr;
      EXPECT_EQ(b->Lock(first * sizeof(TLVertex), 4 * sizeof(TLVertex), &at, flags), D3D_OK);
      write(static_cast<BYTE*>(at), s);
      b->Unlock();
    };
    const auto rewriteIndices = [&](UINT base) {
      void* at = nullptr;
      EXPECT_EQ(indices->Lock(0, 0, &at, D3DLOCK_DISCARD), D3D_OK);
      const uint16_t list[6] = {static_cast<uint16_t>(base),     static_cast<uint16_t>(base + 1),
                                static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)};
      std::memcpy(at, list, sizeof(list));
      indices->Unlock();
    };
    m_device->SetRenderTarget(0, back);
    Clear(0);
    m_device->SetTexture(0, nullptr);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_device->BeginScene();
    m_device->SetStreamSource(0, dynamic, 0, sizeof(TLVertex));
    // Each rewrite of the dynamic buffer after a draw that reads it.
    rewrite(dynamic, D3DLOCK_DISCARD, red);
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    rewrite(dynamic, D3DLOCK_NOOVERWRITE, blue);
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    rewrite(dynamic, 0, green);
    rewrite(dynamic, 0, yellow, 4);
    m_device->SetIndices(indices);
    rewriteIndices(0);
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
    rewriteIndices(4);
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
    // A buffer freed while a draw reads it.
    rewrite(kept, 0, white);
    m_device->SetStreamSource(0, kept, 0, sizeof(TLVertex));
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_device->SetStreamSource(0, dynamic, 0, sizeof(TLVertex));
    kept->Release();
    // A draw from a buffer still locked, the content changed after the
    // call.
    void* open = nullptr;
    EXPECT_EQ(dynamic->Lock(0, 0, &open, D3DLOCK_DISCARD), D3D_OK);
    write(static_cast<BYTE*>(open), cyan);
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    write(static_cast<BYTE*>(open), red);
    dynamic->Unlock();
    // A draw through an index buffer still locked, the indices changed
    // after the call.
    IDirect3DVertexBuffer9* corner = nullptr;
    EXPECT_EQ(m_device->CreateVertexBuffer(4 * sizeof(TLVertex), 0, kTLFvf, D3DPOOL_MANAGED, &corner, nullptr), D3D_OK);
    rewrite(corner, 0, orange);
    m_device->SetStreamSource(0, corner, 0, sizeof(TLVertex));
    EXPECT_EQ(indices->Lock(0, 0, &open, D3DLOCK_DISCARD), D3D_OK);
    const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(open, quad, sizeof(quad));
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    std::memset(open, 0, sizeof(quad));
    indices->Unlock();
    m_device->SetStreamSource(0, dynamic, 0, sizeof(TLVertex));
    corner->Release();
    // A picture drawn into a texture from the buffer, the buffer rewritten,
    // then the picture shown.
    m_device->SetRenderTarget(0, targetLevel);
    rewrite(dynamic, D3DLOCK_DISCARD, {0, 0, 0xFFFF00FF});
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_device->SetRenderTarget(0, back);
    rewrite(dynamic, D3DLOCK_DISCARD, grey);
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    UseTexture(target);
    rewrite(dynamic, D3DLOCK_DISCARD, shown);
    m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_device->EndScene();
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetTexture(0, nullptr);
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
    dynamic->Release();
    indices->Release();
    return pixels;
  };
  const std::vector<DWORD> oneByOne = frame(false);
  EXPECT_EQ(frame(true), oneByOne);
  // Each square in the colour of its call, at its centre.
  for (const Square& s : {red, blue, green, yellow, white, cyan, grey, shown, orange})
    EXPECT_EQ(oneByOne[static_cast<size_t>(s.y + 12) * m_width + static_cast<size_t>(s.x + 12)], s.color & 0xFFFFFF)
        << s.x << ", " << s.y;
  targetLevel->Release();
  back->Release();
  target->Release();
}

TEST_F(Raster, BilinearFilterBlendsNeighbours) {
  Open(64, 8);
  UseTexture(Texture(2, 1, [](UINT x, UINT) { return x ? 0xFFFFFFFFu : 0xFF000000u; }), D3DTEXF_LINEAR);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  Quad(-0.5f, -0.5f, 63.5f, 7.5f, 0xFFFFFFFF);
  // u = (x + 0.5) / 64; between the texel centres (u 0.25 and 0.75) the
  // value rises linearly.
  for (int x = 0; x < 64; ++x) {
    const double u = (x + 0.5) / 64.0;
    const double expect = std::clamp((u - 0.25) / 0.5, 0.0, 1.0) * 255.0;
    EXPECT_NEAR(Channel(Pixel(x, 3), 8), expect, 2.5) << x;
  }
}

// Perspective: a floor seen from above its plane fills the bottom of the
// screen up to the horizon, also where it passes behind the eye; u along the
// depth follows 1/w, not the screen.
TEST_F(Raster, TransformedFloorIsClippedAndPerspectiveCorrect) {
  Open(64, 64);
  m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  struct V {
    float x, y, z;
    DWORD c;
    float u, v;
  };
  D3DMATRIX proj{};
  const float zn = 1.f, zf = 100.f;
  proj._11 = 1.f;
  proj._22 = 1.f;
  proj._33 = zf / (zf - zn);
  proj._34 = 1.f;
  proj._43 = -zn * zf / (zf - zn);
  m_device->SetTransform(D3DTS_PROJECTION, &proj);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Texels: u in [0, 1) over 64 texels, red = texel index * 4.
  UseTexture(Texture(64, 1, [](UINT x, UINT) { return 0xFF000000u | (x * 4u) << 16; }));
  // The floor at y = -1 from z = -10 (behind the eye) to z = 50, with
  // u = (z + 10) / 64.
  const V floor[] = {{-100, -1, -10, 0xFFFFFFFF, 0.f, 0.f},
                     {100, -1, -10, 0xFFFFFFFF, 0.f, 0.f},
                     {-100, -1, 50, 0xFFFFFFFF, 60.f / 64.f, 0.f},
                     {100, -1, 50, 0xFFFFFFFF, 60.f / 64.f, 0.f}};
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, floor, sizeof(V)), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  // The centre of row y is at y_ndc = 1 - 2 y / 64, where the floor has
  // y_ndc = -1 / z.
  for (int y = 0; y < 64; ++y) {
    const double yNdc = 1.0 - 2.0 * y / 64.0;
    const DWORD c = Pixel(32, y);
    if (yNdc >= -1.0 / 50.0) {
      EXPECT_EQ(c, 0u) << "above the far end of the floor, row " << y;
      continue;
    }
    const double z = -1.0 / yNdc;
    const double u = (z + 10.0) / 64.0;
    const int texel = std::min(63, static_cast<int>(std::floor(u * 64.0)));
    EXPECT_NEAR(Channel(c, 16), texel * 4, 4.0) << "row " << y;
  }
}

// A wall seen at a steep angle (1/w falls sixteen-fold across the screen):
// every pixel shows the texel its exact texture coordinates fall in, worked
// out here from the planes of u/w, v/w and 1/w through the vertices; only
// within 1/8 texel of a texel's edge may it show the neighbour. The fast
// loops of each width and the general loop are held to it.
TEST_F(Raster, SteepWallShowsTheExactTexelAtEveryPixel) {
  constexpr int kW = 256, kH = 96, kTexels = 64;
  Open(kW, kH);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  UseTexture(Texture(kTexels, kTexels, [](UINT x, UINT y) { return 0xFF000000u | x << 16 | y << 8; }));
  // Positions on the 1/16 pixel grid, so that snapping moves nothing.
  struct Corner {
    double x, y, rhw, u, v;
  };
  const Corner corners[4] = {{-8.0, -40.0, 1.0, 0.0, 0.0},
                             {263.0, 40.0, 1.0 / 16, 5.0, 0.5},
                             {-8.0, 136.0, 1.0, 0.0, 2.0},
                             {263.0, 56.0, 1.0 / 16, 5.0, 1.5}};
  std::vector<TLVertex> strip;
  for (const Corner& c : corners)
    strip.push_back({static_cast<float>(c.x), static_cast<float>(c.y), 0.5f, static_cast<float>(c.rhw), 0xFFFFFFFF,
                     static_cast<float>(c.u), static_cast<float>(c.v)});
  // The plane through three corners of a value f: f(x, y) = a x + b y + c.
  struct Plane {
    double a, b, c;
    double At(double x, double y) const { return a * x + b * y + c; }
  };
  const auto plane = [](const Corner& p0, const Corner& p1, const Corner& p2, auto f) {
    const double x1 = p1.x - p0.x, y1 = p1.y - p0.y, x2 = p2.x - p0.x, y2 = p2.y - p0.y;
    const double d1 = f(p1) - f(p0), d2 = f(p2) - f(p0), det = x1 * y2 - x2 * y1;
    const double a = (d1 * y2 - d2 * y1) / det, b = (d2 * x1 - d1 * x2) / det;
    return Plane{a, b, f(p0) - a * p0.x - b * p0.y};
  };
  // The texel an exact coordinate lands in, or -1 where it lies within 1/8
  // texel of an edge.
  const auto texel = [&](double t) {
    const double s = t * kTexels, nearest = std::round(s);
    if (std::fabs(s - nearest) < 0.125) return -1;
    const int i = static_cast<int>(std::floor(s)) % kTexels;
    return i < 0 ? i + kTexels : i;
  };
  const auto near = [&](int shown, double t) {
    const int expect = texel(t);
    if (expect >= 0) return shown == expect;
    const int a = texel(t - 0.25 / kTexels), b = texel(t + 0.25 / kTexels);
    return shown == a || shown == b;
  };
  enum Path { kWide, kNarrow, kGeneral };
  for (Path path : {kWide, kNarrow, kGeneral}) {
    plD3D9::Machine().rasterAvx2 = path == kWide;
    // A black specular colour added changes nothing but takes the general loop.
    m_device->SetRenderState(D3DRS_SPECULARENABLE, path == kGeneral);
    Clear(0);
    Draw(D3DPT_TRIANGLESTRIP, strip, 2);
    int checked = 0, wrong = 0;
    for (int tri = 0; tri < 2; ++tri) {
      const Corner &p0 = corners[tri], &p1 = corners[tri + 1], &p2 = corners[tri + 2];
      const Plane q = plane(p0, p1, p2, [](const Corner& c) { return c.rhw; });
      const Plane uq = plane(p0, p1, p2, [](const Corner& c) { return c.u * c.rhw; });
      const Plane vq = plane(p0, p1, p2, [](const Corner& c) { return c.v * c.rhw; });
      // Pixels well inside this triangle (a pixel's centre is at its integer
      // coordinates); the edge between the two is left out.
      const auto inside = [&](double x, double y) {
        const Corner* v[3] = {&p0, &p1, &p2};
        double sign = 0;
        for (int e = 0; e < 3; ++e) {
          const Corner &a = *v[e], &b = *v[(e + 1) % 3];
          const double len = std::hypot(b.x - a.x, b.y - a.y);
          const double d = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len;
          if (e == 0) sign = d > 0 ? 1 : -1;
          if (d * sign < 1.0) return false;
        }
        return true;
      };
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (!inside(x, y)) continue;
          const double w = 1.0 / q.At(x, y), u = uq.At(x, y) * w, v = vq.At(x, y) * w;
          const DWORD c = Pixel(x, y);
          ++checked;
          if (!near(Channel(c, 16), u) || !near(Channel(c, 8), v)) {
            if (++wrong <= 5)
              ADD_FAILURE() << "path " << path << " pixel (" << x << ", " << y << ") shows texel (" << Channel(c, 16)
                            << ", " << Channel(c, 8) << "), exact (" << u * kTexels << ", " << v * kTexels << ")";
          }
        }
    }
    EXPECT_GT(checked, kW * kH / 3) << "path " << path;
    EXPECT_EQ(wrong, 0) << "path " << path;
  }
}

TEST_F(Raster, IndexedDrawsMatchListsAndLinesKeepTheirEnds) {
  Open(32, 32);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  const TLVertex quad[] = {{2, 2, 0.5f, 1, 0xFF00FF00, 0, 0},
                           {12, 2, 0.5f, 1, 0xFF00FF00, 0, 0},
                           {2, 12, 0.5f, 1, 0xFF00FF00, 0, 0},
                           {12, 12, 0.5f, 1, 0xFF00FF00, 0, 0}};
  const WORD indices[] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(
      m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(TLVertex)),
      D3D_OK);
  // A line from (16, 20) to (28, 20) and one down from (20, 22) to (20, 30).
  const TLVertex lines[] = {{16, 20, 0.5f, 1, 0xFFFF0000, 0, 0},
                            {28, 20, 0.5f, 1, 0xFFFF0000, 0, 0},
                            {20, 22, 0.5f, 1, 0xFF0000FF, 0, 0},
                            {20, 30, 0.5f, 1, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(TLVertex)), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  int quadPixels = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) quadPixels += Pixel(x, y) == 0xFF00FF00u;
  EXPECT_EQ(quadPixels, 100);
  for (int x = 14; x < 31; ++x) EXPECT_EQ(Pixel(x, 20), x >= 16 && x <= 28 ? 0xFFFF0000u : 0u) << x;
  for (int y = 20; y < 32; ++y)
    EXPECT_EQ(Pixel(20, y), y >= 22 && y <= 30 ? 0xFF0000FFu : y == 20 ? 0xFFFF0000u : 0u) << y;
}

TEST_F(Raster, DirectionalLightWithMaterial) {
  Open(16, 16);
  m_device->SetFVF(kLFvf);
  m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
  m_device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.f, 0.5f, 0.25f, 1.f};
  material.Ambient = {1.f, 1.f, 1.f, 1.f};
  m_device->SetMaterial(&material);
  m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.f, 1.f, 1.f, 1.f};
  // Pointing along +z at 60 degrees from the normal -z: cos = 0.5.
  light.Direction = {std::sqrt(0.75f), 0.f, 0.5f};
  m_device->SetLight(0, &light);
  m_device->LightEnable(0, TRUE);
  // Lights set but never enabled, or enabled then disabled, add nothing.
  D3DLIGHT9 red = light;
  red.Diffuse = {1.f, 0.f, 0.f, 1.f};
  red.Direction = {0.f, 0.f, 1.f};
  for (DWORD i = 1; i < 1024; ++i) m_device->SetLight(i, &red);
  m_device->LightEnable(5, TRUE);
  m_device->LightEnable(5, FALSE);
  m_device->LightEnable(2000, TRUE);  // the default white light, never set
  m_device->LightEnable(2000, FALSE);
  const LVertex quad[] = {
      {-1, 1, 0.5f, 0, 0, -1, 0}, {1, 1, 0.5f, 0, 0, -1, 0}, {-1, -1, 0.5f, 0, 0, -1, 0}, {1, -1, 0.5f, 0, 0, -1, 0}};
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LVertex)), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  const DWORD c = Pixel(8, 8);
  EXPECT_NEAR(Channel(c, 16), 0x20 + 0.5 * 255, 2.0);
  EXPECT_NEAR(Channel(c, 8), 0x20 + 0.25 * 255, 2.0);
  EXPECT_NEAR(Channel(c, 0), 0x20 + 0.125 * 255, 2.0);
}

TEST_F(Raster, LinearVertexFogMixesTowardsTheFogColour) {
  Open(16, 16);
  m_device->SetFVF(kLFvf);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
  m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  m_device->SetRenderState(D3DRS_FOGSTART, FloatBits(0.f));
  m_device->SetRenderState(D3DRS_FOGEND, FloatBits(1.f));
  // Eye depth 0.25: three quarters of the vertex colour.
  const LVertex quad[] = {{-1, 1, 0.25f, 0, 0, -1, 0xFFFF0000},
                          {1, 1, 0.25f, 0, 0, -1, 0xFFFF0000},
                          {-1, -1, 0.25f, 0, 0, -1, 0xFFFF0000},
                          {1, -1, 0.25f, 0, 0, -1, 0xFFFF0000}};
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LVertex)), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  const DWORD c = Pixel(8, 8);
  EXPECT_NEAR(Channel(c, 16), 0.75 * 255, 2.0);
  EXPECT_NEAR(Channel(c, 0), 0.25 * 255, 2.0);
}

TEST_F(Raster, WireframeDrawsTheEdges) {
  Open(32, 32);
  m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  Quad(4.f, 4.f, 20.f, 20.f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(10, 4), 0xFFFFFFFFu);   // top edge
  EXPECT_EQ(Pixel(4, 10), 0xFFFFFFFFu);   // left edge
  EXPECT_EQ(Pixel(12, 12), 0xFFFFFFFFu);  // the diagonal
  EXPECT_EQ(Pixel(14, 8), 0u);            // inside, off the edges
}

// A render texture set as target receives the draw; the back buffer not.
TEST_F(Raster, DrawsIntoARenderTexture) {
  Open(16, 16);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
  ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Quad(0.f, 0.f, 8.f, 8.f, 0xFF123456);
  DWORD c;
  std::memcpy(&c, plD3D9Surface::From(level)->Span(7, 7, 1), 4);
  EXPECT_EQ(c, 0xFF123456u);
  ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
  EXPECT_EQ(Pixel(3, 3), 0u);
  back->Release();
  level->Release();
  target->Release();
}

}  // namespace

// Kept vertex geometry gives the picture of vertices transformed at every
// draw, bit for bit: a lit grid of hills in one vertex buffer drawn in two
// blended passes with their own colour streams, camera-space texture
// coordinates and range fog, then again after the heights are written, a
// draw of part of the range, a new world transform and another viewport.
TEST_F(Raster, KeptVertexGeometryDrawsTheTransformedPicture) {
  constexpr UINT kSide = 24;
  Open(80, 60);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  IDirect3DVertexBuffer9 *grid = nullptr, *colours[2] = {};
  ASSERT_EQ(m_device->CreateVertexBuffer(kSide * kSide * 24, 0, 0, D3DPOOL_MANAGED, &grid, nullptr), D3D_OK);
  const auto fillGrid = [&](float bump) {
    float* v = nullptr;
    ASSERT_EQ(grid->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    for (UINT j = 0; j < kSide; ++j)
      for (UINT i = 0; i < kSide; ++i, v += 6) {
        const float x = static_cast<float>(i) - 11.5f, z = static_cast<float>(j) * 1.5f + 3.f;
        v[0] = x, v[2] = z;
        v[1] = std::sin(x * 0.7f) * std::cos(z * 0.4f) * bump - 4.f;
        const float nx = -0.3f * std::cos(x * 0.7f) * bump, nz = 0.2f * std::sin(z * 0.4f) * bump;
        v[3] = nx, v[4] = 1.f, v[5] = nz;
      }
    grid->Unlock();
  };
  fillGrid(1.5f);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(m_device->CreateVertexBuffer(kSide * kSide * 4, 0, 0, D3DPOOL_MANAGED, &colours[c], nullptr), D3D_OK);
    DWORD* v = nullptr;
    ASSERT_EQ(colours[c]->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    for (UINT k = 0; k < kSide * kSide; ++k)
      v[k] = (k * 2654435761u + static_cast<DWORD>(c) * 0x9E3779B1u) | 0x40000000u;
    colours[c]->Unlock();
  }
  std::vector<WORD> indices;
  for (UINT j = 0; j + 1 < kSide; ++j)
    for (UINT i = 0; i + 1 < kSide; ++i) {
      const WORD a = static_cast<WORD>(j * kSide + i), b = static_cast<WORD>(a + 1), c = static_cast<WORD>(a + kSide),
                 d = static_cast<WORD>(c + 1);
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  IDirect3DIndexBuffer9* index = nullptr;
  ASSERT_EQ(m_device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        &index, nullptr),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(index->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, indices.data(), indices.size() * 2);
  index->Unlock();

  UseTexture(Texture(8, 8, [](UINT x, UINT y) { return ((x ^ y) & 1) ? 0xFFE0C080u : 0xFF204060u; }), D3DTEXF_LINEAR);
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  D3DMATRIX scale{};
  scale._11 = 0.3f, scale._22 = 0.3f, scale._33 = 1.f, scale._44 = 1.f;
  scale._32 = 0.25f;
  m_device->SetTransform(D3DTS_TEXTURE0, &scale);
  D3DMATRIX identity{}, projection{}, turned{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = 1.1f, projection._22 = 1.4f, projection._33 = 1.01f, projection._34 = 1.f, projection._43 = -0.101f;
  turned = identity;
  turned._11 = turned._33 = std::cos(0.3f);
  turned._13 = std::sin(0.3f), turned._31 = -std::sin(0.3f);
  turned._42 = -1.f;
  m_device->SetTransform(D3DTS_VIEW, &identity);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
  m_device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  m_device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
  D3DMATERIAL9 material{};
  material.Ambient = {1.f, 1.f, 1.f, 1.f};
  m_device->SetMaterial(&material);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.9f, 0.8f, 0.7f, 1.f};
  light.Direction = {0.3f, -0.8f, 0.5f};
  m_device->SetLight(0, &light);
  m_device->LightEnable(0, TRUE);
  m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
  m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  m_device->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
  m_device->SetRenderState(D3DRS_FOGSTART, FloatBits(10.f));
  m_device->SetRenderState(D3DRS_FOGEND, FloatBits(45.f));
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  m_device->SetVertexDeclaration(declaration);
  m_device->SetStreamSource(0, grid, 0, 24);
  m_device->SetIndices(index);

  const auto pixels = [&] {
    std::vector<DWORD> out;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) out.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
    return out;
  };
  // Both passes over the whole grid, then the second over its last rows.
  const auto passes = [&](const D3DMATRIX& world) {
    m_device->SetTransform(D3DTS_WORLD, &world);
    Clear(0xFF102030);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    const UINT triangles = static_cast<UINT>(indices.size() / 3);
    for (IDirect3DVertexBuffer9* c : colours) {
      m_device->SetStreamSource(1, c, 0, 4);
      EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kSide * kSide, 0, triangles), D3D_OK);
    }
    const UINT tail = 6 * (kSide - 1) * (kSide - 8);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kSide * 8, kSide * (kSide - 8),
                                             static_cast<UINT>(indices.size()) - tail, tail / 3),
              D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    return pixels();
  };
  const auto frames = [&](bool kept) {
    plD3D9::Machine().rasterVertexCache = kept;
    fillGrid(1.5f);
    std::vector<std::vector<DWORD>> shots;
    shots.push_back(passes(identity));
    shots.push_back(passes(identity));
    fillGrid(3.f);
    shots.push_back(passes(identity));
    shots.push_back(passes(turned));
    // The same geometry through another viewport lands elsewhere on the
    // screen.
    D3DVIEWPORT9 full{}, part{};
    EXPECT_EQ(m_device->GetViewport(&full), D3D_OK);
    part = full;
    part.X = full.Width / 4, part.Y = full.Height / 3, part.Width = full.Width / 2, part.Height = full.Height / 2;
    EXPECT_EQ(m_device->SetViewport(&part), D3D_OK);
    shots.push_back(passes(turned));
    EXPECT_EQ(m_device->SetViewport(&full), D3D_OK);
    return shots;
  };
  const auto exact = frames(false), kept = frames(true);
  ASSERT_EQ(kept.size(), exact.size());
  for (size_t i = 0; i < exact.size(); ++i) EXPECT_TRUE(kept[i] == exact[i]) << "picture " << i;
  // The written heights and the new transform show.
  EXPECT_NE(exact[1], exact[2]);
  EXPECT_NE(exact[2], exact[3]);
  EXPECT_NE(exact[3], exact[4]);
  m_device->SetStreamSource(0, nullptr, 0, 0);
  m_device->SetStreamSource(1, nullptr, 0, 0);
  m_device->SetIndices(nullptr);
  m_device->SetVertexDeclaration(nullptr);
  m_device->SetTexture(0, nullptr);
  index->Release();
  for (IDirect3DVertexBuffer9* c : colours) c->Release();
  grid->Release();
  declaration->Release();
}

// The geometry cache bounds the vertices it keeps: a range that replaces a
// larger one takes only its own room, so small meshes drawn after large
// ones leave the cache with the small ones' bytes.
TEST_F(Raster, GeometryCacheRoomFollowsTheRangesItHolds) {
  constexpr UINT kLarge = 1026, kSmall = 66, kRanges = 300;
  Open(16, 16);
  const bool kept = plD3D9::Machine().rasterVertexCache;
  plD3D9::Machine().rasterVertexCache = true;
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(kRanges * kLarge * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
  float* v = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
  // Behind the eye: every triangle is clipped away, the vertices are still
  // transformed and kept.
  for (UINT i = 0; i < kRanges * kLarge; ++i, v += 3) v[0] = 0.f, v[1] = 0.f, v[2] = -1.f;
  buffer->Unlock();
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) m_device->SetTransform(t, &identity);
  m_device->SetFVF(D3DFVF_XYZ);
  m_device->SetStreamSource(0, buffer, 0, 12);
  // Frames enough for the ranges of the scene before to go stale.
  const auto scene = [&](UINT vertices) {
    for (int frame = 0; frame < 6; ++frame) {
      EXPECT_EQ(m_device->BeginScene(), D3D_OK);
      for (UINT r = 0; r < kRanges; ++r)
        EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, r * kLarge, vertices / 3), D3D_OK);
      EXPECT_EQ(m_device->EndScene(), D3D_OK);
      EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    const plD3D9Rasterizer* rasterizer = plD3D9Device::From(m_device)->Rasterizer();
    return rasterizer ? rasterizer->GeometryCacheBytes() : 0;
  };
  const size_t large = scene(kLarge);
  const size_t small = scene(kSmall);
  EXPECT_GT(large, size_t{200} * kLarge * 40);
  EXPECT_GT(small, 0u);
  EXPECT_LE(small, large / 8);
  m_device->SetStreamSource(0, nullptr, 0, 0);
  buffer->Release();
  plD3D9::Machine().rasterVertexCache = kept;
}

// The levels of a texture mip-mapped to the nearest level, found from the
// square of the level of detail's scale by its steps, are those the level
// of detail itself chooses, at every step's edge and between them.
TEST(RasterMipSteps, StepsChooseTheLevelsOfTheLevelOfDetail) {
  using namespace plD3D9RasterDetail;
  struct Case {
    float bias;
    int first, levels;
    DWORD mag, min;
  };
  const Case cases[] = {{-1.f, 0, 7, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
                        {0.f, 0, 16, D3DTEXF_POINT, D3DTEXF_LINEAR},
                        {0.5f, 2, 9, D3DTEXF_LINEAR, D3DTEXF_POINT},
                        {-3.25f, 1, 2, D3DTEXF_LINEAR, D3DTEXF_POINT},
                        {7.f, 0, 5, D3DTEXF_LINEAR, D3DTEXF_LINEAR}};
  MipStepsCache cache;
  for (const Case& c : cases) {
    Sampler s;
    s.valid = true;
    s.levelCount = c.levels;
    s.maxMipLevel = c.first;
    s.mip = D3DTEXF_POINT;
    s.mag = c.mag;
    s.min = c.min;
    s.lodBias = c.bias;
    const MipSteps* steps = cache.Find(s);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(cache.Find(s), steps) << "kept once";
    EXPECT_GT(steps->count, 1);
    const auto check = [&](uint32_t bits) {
      float rho2;
      std::memcpy(&rho2, &bits, 4);
      const LevelChoice exact = ChooseLevels(s, 0.5f * std::log2(rho2) + s.lodBias);
      const LevelChoice found = steps->At(rho2);
      return exact == found;
    };
    // Every 4,099th float pattern, both sides of each exponent's first
    // pattern (where the search starts), and both sides of each step.
    int wrong = 0;
    for (uint32_t bits = 1; bits < 0x7F800000u; bits += 4099) wrong += check(bits) ? 0 : 1;
    for (uint32_t exponent = 1; exponent < 0xFF; ++exponent)
      for (uint32_t b = (exponent << 23) - 2; b <= (exponent << 23) + 2; ++b) wrong += check(b) ? 0 : 1;
    for (int i = 1; i < steps->count; ++i) {
      uint32_t edge;
      std::memcpy(&edge, &steps->from[i], 4);
      for (uint32_t b = edge - 3; b <= edge + 3; ++b) wrong += check(b) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "bias " << c.bias << " first " << c.first;
  }
}

// The squares of two stages' level of detail worked out side by side are,
// bit for bit, those each stage's own works out: over planes of every
// scale, both signs and degenerate steps, and with the same stage twice.
TEST(RasterMipSteps, SquaresSideBySideAreEachStagesOwn) {
  using namespace plD3D9RasterDetail;
  uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // A value of random sign and mantissa over 2^-12 .. 2^11, now and then 0.
  const auto value = [&] {
    if (next() % 16 == 0) return 0.f;
    const float v = std::ldexp(1.f + static_cast<float>(next() % 65536) / 65536.f, static_cast<int>(next() % 24) - 12);
    return next() % 2 ? -v : v;
  };
  Stage a, b;
  a.texSlot = 0;
  b.texSlot = 2;
  // LodSquare gives the bias where it finds a square that is not positive,
  // 0 where it finds none.
  a.sampler.lodBias = b.sampler.lodBias = 0.25f;
  int compared = 0, wrong = 0;
  for (int round = 0; round < 20000; ++round) {
    Prim prim{};
    prim.ox = value();
    prim.oy = value();
    for (int k = 0; k < kAttrs; ++k) {
      prim.a0[k] = value();
      prim.dadx[k] = value();
      prim.dady[k] = value();
    }
    // 1/w mostly positive, as in front of the eye.
    prim.a0[kQ] = std::fabs(prim.a0[kQ]);
    a.sampler.levels[0].width = 1 << (next() % 11);
    a.sampler.levels[0].height = 1 << (next() % 11);
    b.sampler.levels[0].width = 1 << (next() % 11);
    b.sampler.levels[0].height = 1 << (next() % 11);
    const float x = static_cast<float>(next() % 2048) * 0.5f, y = static_cast<float>(next() % 2048);
    const bool same = round % 5 == 0;
    float squares[2];
    float own, lod;
    const bool sideBySide = LodSquaresSideBySide(prim, a, same ? a : b, x, y, squares);
    const bool found = LodSquare(prim, a.sampler, a.texSlot, x, y, own, lod) || lod == 0.25f;
    ASSERT_EQ(sideBySide, found) << "round " << round;
    if (!sideBySide) continue;
    for (int i = 0; i < 2; ++i) {
      const Stage& st = i == 0 || same ? a : b;
      LodSquare(prim, st.sampler, st.texSlot, x, y, own, lod);
      uint32_t want, got;
      std::memcpy(&want, &own, 4);
      std::memcpy(&got, &squares[i], 4);
      ++compared;
      if (want != got) ++wrong;
    }
  }
  EXPECT_GT(compared, 20000);
  EXPECT_EQ(wrong, 0);
}

// An indexed draw over a range of which its indices name a few scattered
// vertices (a terrain layer's strip over some cells of its patch) draws
// what the same primitives draw from their vertices written out, for each
// kind of primitive.
TEST_F(Raster, SparseIndexedDrawsMatchTheirVerticesWrittenOut) {
  constexpr UINT kSide = 12;
  Open(96, 96);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetFVF(kTLFvf);
  std::vector<TLVertex> grid;
  for (UINT j = 0; j < kSide; ++j)
    for (UINT i = 0; i < kSide; ++i)
      grid.push_back({4.f + 8.f * i, 3.f + 8.f * j, 0.5f, 1.f, 0xFF000000u | (i * 2654435761u + j * 40503u), 0, 0});
  const auto at = [&](UINT i, UINT j) { return static_cast<WORD>(j * kSide + i); };
  // Scattered cells joined as one strip by repeated indices, as the
  // terrain's layers join theirs.
  std::vector<WORD> strip;
  for (UINT cell : {3u, 17u, 18u, 40u, 77u, 101u}) {
    const UINT i = cell % (kSide - 1), j = cell / (kSide - 1);
    if (!strip.empty()) strip.insert(strip.end(), {strip.back(), at(i, j + 1)});
    strip.insert(strip.end(), {at(i, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
  }
  const std::vector<WORD> list = {at(1, 1), at(2, 1), at(1, 2), at(7, 8), at(9, 8), at(7, 10)};
  const std::vector<WORD> fan = {at(5, 5), at(6, 5), at(6, 6), at(5, 7)};
  const std::vector<WORD> lines = {at(0, 11), at(3, 9), at(10, 0), at(10, 4)};
  struct Case {
    D3DPRIMITIVETYPE type;
    const std::vector<WORD>* indices;
    UINT primitives;
  };
  const Case cases[] = {{D3DPT_TRIANGLESTRIP, &strip, static_cast<UINT>(strip.size() - 2)},
                        {D3DPT_TRIANGLELIST, &list, 2},
                        {D3DPT_TRIANGLEFAN, &fan, 2},
                        {D3DPT_LINELIST, &lines, 2},
                        {D3DPT_LINESTRIP, &lines, 3},
                        {D3DPT_POINTLIST, &lines, 4}};
  const auto picture = [&](const Case& c, bool indexed) {
    Clear(0);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    if (indexed) {
      EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(c.type, 0, static_cast<UINT>(grid.size()), c.primitives,
                                                 c.indices->data(), D3DFMT_INDEX16, grid.data(), sizeof(TLVertex)),
                D3D_OK);
    } else {
      std::vector<TLVertex> out;
      for (WORD i : *c.indices) out.push_back(grid[i]);
      EXPECT_EQ(m_device->DrawPrimitiveUP(c.type, c.primitives, out.data(), sizeof(TLVertex)), D3D_OK);
    }
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < m_height; ++y)
      for (UINT x = 0; x < m_width; ++x) pixels.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
    return pixels;
  };
  for (const Case& c : cases) {
    const std::vector<DWORD> written = picture(c, false);
    EXPECT_GT(std::count_if(written.begin(), written.end(), [](DWORD p) { return p != 0; }), 0) << c.type;
    EXPECT_TRUE(picture(c, true) == written) << "type " << c.type;
  }
}
