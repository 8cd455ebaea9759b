// What the rasteriser's texture stages read and compute: texture-coordinate
// transforms and generation, cube maps, bump environment maps, the formats
// the device reports, flat shading and the dot product, each against
// pictures the tests work out from Direct3D 9's documented rules.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9VertexElement.h"
#include "plD3D9Fixture.h"

namespace {

DWORD Bits(float f) {
  DWORD v;
  std::memcpy(&v, &f, 4);
  return v;
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.f;
  return m;
}

// A vertex in clip space (identity transforms) with a normal, a colour and
// two texture coordinates.
struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A pre-transformed vertex with three texture coordinates.
struct TVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v, w;
};
constexpr DWORD kTFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

class RasterStages : public plD3D9Fixture {
 protected:
  static constexpr int kSize = 16;

  void SetUp() override {
    plD3D9Fixture::SetUp();
    D3DPRESENT_PARAMETERS pp = Windowed(kSize, kSize);
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Create(pp), D3D_OK);
    const D3DMATRIX id = Identity();
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) m_device->SetTransform(t, &id);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Clear();
  }
  void TearDown() override {
    if (m_device) {
      for (DWORD i = 0; i < 8; ++i) m_device->SetTexture(i, nullptr);
    }
    for (IDirect3DBaseTexture9* t : m_textures) t->Release();
    plD3D9Fixture::TearDown();
  }

  void Clear() { ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3D_OK); }

  DWORD Pixel(int x, int y) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    s->Release();
    DWORD c;
    std::memcpy(&c, plD3D9Surface::From(s)->Span(x, y, 1), 4);
    return c;
  }

  template <class V>
  void Draw(D3DPRIMITIVETYPE type, DWORD fvf, const std::vector<V>& v, UINT primitives) {
    ASSERT_EQ(m_device->SetFVF(fvf), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(type, primitives, v.data(), sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
  }

  // Pixel centres lie on whole coordinates: half a pixel in clip space
  // moves the target's corners onto the corners of its pixels.
  static constexpr float kHalf = 1.f / kSize;

  // The whole target as a clip-space quad whose coordinates run from (0, 0)
  // at the top left corner to (1, 1) at the bottom right one, so pixel
  // (x, y) reads ((x + 0.5) / 16, (y + 0.5) / 16); every vertex has the
  // normal n.
  void ScreenQuad(float nx = 0.f, float ny = 0.f, float nz = -1.f, float u = -1.f) {
    const float u0 = u < 0.f ? 0.f : u, u1 = u < 0.f ? 1.f : u;
    Draw(D3DPT_TRIANGLESTRIP, kFvf,
         std::vector<Vertex>{{-1.f - kHalf, 1.f + kHalf, 0.5f, nx, ny, nz, 0xFFFFFFFF, u0, u0},
                             {1.f - kHalf, 1.f + kHalf, 0.5f, nx, ny, nz, 0xFFFFFFFF, u1, u0},
                             {-1.f - kHalf, -1.f + kHalf, 0.5f, nx, ny, nz, 0xFFFFFFFF, u0, u1},
                             {1.f - kHalf, -1.f + kHalf, 0.5f, nx, ny, nz, 0xFFFFFFFF, u1, u1}},
         2);
  }

  // A texture of one level whose elements (pixels, or blocks of the
  // compressed formats) all hold the bytes given.
  IDirect3DTexture9* Filled(D3DFORMAT format, UINT size, const std::vector<BYTE>& element) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    if (!t) return nullptr;
    m_textures.push_back(t);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    const bool blocks = format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5;
    const UINT rows = blocks ? (size + 3) / 4 : size;
    for (UINT y = 0; y < rows; ++y)
      for (UINT x = 0; x < rows; ++x)
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * element.size(), element.data(), element.size());
    t->UnlockRect(0);
    return t;
  }

  // An A8R8G8B8 texture of texel(x, y).
  template <class F>
  IDirect3DTexture9* Texture(UINT w, UINT h, F texel) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    m_textures.push_back(t);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        const DWORD c = texel(x, y);
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
      }
    t->UnlockRect(0);
    return t;
  }

  // A cube texture of texel(face, x, y), size texels a side.
  template <class F>
  IDirect3DCubeTexture9* Cube(UINT size, F texel) {
    IDirect3DCubeTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateCubeTexture(size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    m_textures.push_back(t);
    for (int face = 0; face < 6; ++face) {
      D3DLOCKED_RECT r;
      EXPECT_EQ(t->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &r, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < size; ++y)
        for (UINT x = 0; x < size; ++x) {
          const DWORD c = texel(face, x, y);
          std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + 4 * x, &c, 4);
        }
      t->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    return t;
  }

  // The stage shows its texture as it is, point sampled.
  void ShowTexture(DWORD stage, IDirect3DBaseTexture9* t) {
    ASSERT_EQ(m_device->SetTexture(stage, t), D3D_OK);
    m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  }

  std::vector<IDirect3DBaseTexture9*> m_textures;
};

// A 4 x 4 texture whose texels all differ.
DWORD Checker(UINT x, UINT y) { return 0xFF000000u | (x * 60u + 10u) << 16 | (y * 60u + 10u) << 8 | (x ^ y) * 40u; }

// The texel a coordinate pair falls in on a 4 x 4 texture with wrap
// addressing.
DWORD CheckerAt(double u, double v) {
  const auto index = [](double c) { return static_cast<UINT>(((static_cast<int>(std::floor(c * 4.0)) % 4) + 4) % 4); };
  return Checker(index(u), index(v));
}

// Texture-coordinate transforms: a 2D coordinate (u, v) goes through the
// matrix as (u, v, 1, 0), a generated position as (x, y, z, 1); the flags
// keep the first components and may divide by the last one kept.
TEST_F(RasterStages, TextureCoordinateTransformsAndGeneration) {
  ShowTexture(0, Texture(4, 4, Checker));
  struct Case {
    const char* name;
    DWORD flags;
    DWORD index;
    D3DMATRIX matrix;
    // The coordinates at a pixel from the quad's own (u, v) there.
    double (*u)(double, double);
    double (*v)(double, double);
  };
  D3DMATRIX scaled = Identity();
  scaled._11 = 0.5f;
  scaled._31 = 0.25f;  // a 2D coordinate's offset sits in the third row
  scaled._42 = 0.5f;   // the fourth row meets its 0
  D3DMATRIX projected = Identity();
  projected._13 = 1.f;  // q = u + 1
  D3DMATRIX fromPosition = Identity();
  // Clip-space x, y to (u, v) as the quad's own coordinates run.
  fromPosition._11 = 0.5f;
  fromPosition._22 = -0.5f;
  fromPosition._41 = 0.5f + 0.5f * kHalf;
  fromPosition._42 = 0.5f + 0.5f * kHalf;
  const Case cases[] = {
      {"disabled ignores the matrix", D3DTTFF_DISABLE, 0, scaled, [](double u, double) { return u; },
       [](double, double v) { return v; }},
      {"count 2", D3DTTFF_COUNT2, 0, scaled, [](double u, double) { return 0.5 * u + 0.25; },
       [](double, double v) { return v; }},
      {"count 3 projected", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, 0, projected,
       [](double u, double) { return u / (u + 1.0); }, [](double u, double v) { return v / (u + 1.0); }},
      {"camera-space position", D3DTTFF_COUNT2, D3DTSS_TCI_CAMERASPACEPOSITION, fromPosition,
       [](double u, double) { return u; }, [](double, double v) { return v; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    m_device->SetTransform(D3DTS_TEXTURE0, &c.matrix);
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index);
    // Generated coordinates do not read the vertices' own.
    ScreenQuad(0.f, 0.f, -1.f, c.index == D3DTSS_TCI_CAMERASPACEPOSITION ? 0.9f : -1.f);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
        ASSERT_EQ(Pixel(x, y), CheckerAt(c.u(u, v), c.v(u, v))) << x << "," << y;
      }
  }
}

// Cube maps: the major axis of the direction picks the face, the other two
// give the texel, as the cube faces are laid out.
TEST_F(RasterStages, CubeTextureFacesAndTexels) {
  ShowTexture(0, Cube(2, [](int face, UINT x, UINT y) { return 0xFF000000u | face << 16 | (y * 2 + x) << 8; }));
  struct Case {
    float dx, dy, dz;
    int face;
    UINT x, y;
  };
  // Face s and t: +X (-z, -y), -X (z, -y), +Y (x, z), -Y (x, -z), +Z (x, -y),
  // -Z (-x, -y), each over the major axis's magnitude.
  const Case cases[] = {
      {1.f, 0.5f, 0.5f, D3DCUBEMAP_FACE_POSITIVE_X, 0, 0},    {2.f, -0.5f, -0.5f, D3DCUBEMAP_FACE_POSITIVE_X, 1, 1},
      {-1.f, 0.5f, 0.5f, D3DCUBEMAP_FACE_NEGATIVE_X, 1, 0},   {0.5f, 1.f, -0.5f, D3DCUBEMAP_FACE_POSITIVE_Y, 1, 0},
      {-0.5f, -1.f, -0.5f, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, 1}, {0.5f, 0.5f, 1.f, D3DCUBEMAP_FACE_POSITIVE_Z, 1, 0},
      {0.5f, -0.5f, -3.f, D3DCUBEMAP_FACE_NEGATIVE_Z, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.dz);
    Clear();
    Draw(D3DPT_TRIANGLESTRIP, kTFvf,
         std::vector<TVertex>{{0.f, 0.f, 0.5f, 1.f, 0xFFFFFFFF, c.dx, c.dy, c.dz},
                              {8.f, 0.f, 0.5f, 1.f, 0xFFFFFFFF, c.dx, c.dy, c.dz},
                              {0.f, 8.f, 0.5f, 1.f, 0xFFFFFFFF, c.dx, c.dy, c.dz},
                              {8.f, 8.f, 0.5f, 1.f, 0xFFFFFFFF, c.dx, c.dy, c.dz}},
         2);
    EXPECT_EQ(Pixel(3, 3), 0xFF000000u | c.face << 16 | (c.y * 2 + c.x) << 8);
  }
}

// Generated cube coordinates: the camera-space normal, and the reflection
// of the view direction (0, 0, 1) about it.
TEST_F(RasterStages, NormalAndReflectionVectorPickTheCubeFace) {
  ShowTexture(0, Cube(1, [](int face, UINT, UINT) { return 0xFF000000u | (face + 1) * 0x101010u; }));
  const D3DMATRIX id = Identity();
  m_device->SetTransform(D3DTS_TEXTURE0, &id);
  m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
  m_device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  const float h = std::sqrt(0.5f);
  struct Case {
    DWORD index;
    float nx, ny, nz;
    int face;
  };
  const Case cases[] = {
      {D3DTSS_TCI_CAMERASPACENORMAL, 0.f, 1.f, 0.f, D3DCUBEMAP_FACE_POSITIVE_Y},
      {D3DTSS_TCI_CAMERASPACENORMAL, 0.f, 0.f, -1.f, D3DCUBEMAP_FACE_NEGATIVE_Z},
      // Facing the viewer: straight back.
      {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0.f, 0.f, -1.f, D3DCUBEMAP_FACE_NEGATIVE_Z},
      // Seen edge on: the view direction goes on.
      {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 1.f, 0.f, 0.f, D3DCUBEMAP_FACE_POSITIVE_Z},
      // Turned 45 degrees to the left: off to the left.
      {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, -h, 0.f, -h, D3DCUBEMAP_FACE_NEGATIVE_X},
      {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0.f, h, -h, D3DCUBEMAP_FACE_POSITIVE_Y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.nx << " " << c.ny << " " << c.nz);
    Clear();
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index);
    ScreenQuad(c.nx, c.ny, c.nz);
    EXPECT_EQ(Pixel(8, 8), 0xFF000000u | (c.face + 1) * 0x101010u);
  }
}

// Bump environment maps: the V8U8 texel of the bump stage moves the next
// stage's coordinates through the stage's 2 x 2 matrix, and with luminance
// scales the next stage's texel (V8U8 has no luminance: 1).
TEST_F(RasterStages, BumpEnvironmentMap) {
  struct Case {
    const char* name;
    DWORD op;
    signed char du, dv;
    float m00, m01, m10, m11;
    float lscale, loffset;
    // Texel offsets of the environment map and the luminance applied.
    int sx, sy;
    double luminance;
  };
  const Case cases[] = {
      {"u right", D3DTOP_BUMPENVMAP, 127, 0, 0.25f, 0.f, 0.f, 0.f, 0.f, 0.f, 1, 0, 1.0},
      {"v up through m11", D3DTOP_BUMPENVMAP, 0, -127, 0.f, 0.f, 0.f, 0.25f, 0.f, 0.f, 0, -1, 1.0},
      {"du into v", D3DTOP_BUMPENVMAP, 127, 0, 0.f, 0.5f, 0.f, 0.f, 0.f, 0.f, 0, 2, 1.0},
      {"luminance", D3DTOP_BUMPENVMAPLUMINANCE, 127, 0, 0.25f, 0.f, 0.f, 0.f, 0.5f, 0.f, 1, 0, 0.5},
  };
  IDirect3DTexture9* bump = nullptr;
  ShowTexture(1, Texture(4, 4, Checker));
  m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    bump = Filled(D3DFMT_V8U8, 4, {static_cast<BYTE>(c.du), static_cast<BYTE>(c.dv)});
    ASSERT_NE(bump, nullptr);
    m_device->SetTexture(0, bump);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, Bits(c.m00));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, Bits(c.m01));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, Bits(c.m10));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, Bits(c.m11));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, Bits(c.lscale));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, Bits(c.loffset));
    ScreenQuad();
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const DWORD t = Checker(static_cast<UINT>((x / 4 + c.sx + 4) % 4), static_cast<UINT>((y / 4 + c.sy + 4) % 4));
        const auto scaled = [&](int shift) {
          return static_cast<DWORD>(std::lround(((t >> shift) & 0xFF) * c.luminance)) << shift;
        };
        const DWORD expected = 0xFF000000u | scaled(16) | scaled(8) | scaled(0);
        ASSERT_EQ(Pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
      }
  }
}

// Every texture format the default adapter reports is drawn by the device
// as Direct3D 9 samples it: channels a format lacks read as 1, except the
// colour of A8, which reads as 0.
TEST_F(RasterStages, EveryReportedTextureFormatIsSampled) {
  const auto words = [](std::initializer_list<WORD> w) {
    std::vector<BYTE> out(w.size() * 2);
    std::memcpy(out.data(), w.begin(), out.size());
    return out;
  };
  const auto floats = [](std::initializer_list<float> f) {
    std::vector<BYTE> out(f.size() * 4);
    std::memcpy(out.data(), f.begin(), out.size());
    return out;
  };
  struct Case {
    D3DFORMAT format;
    std::vector<BYTE> element;
    DWORD expected;
  };
  // Half floats 0x3400 = 0.25, 0x3C00 = 1. DXT colour 0xF800 is pure red.
  const std::vector<Case> cases = {
      {D3DFMT_A8R8G8B8, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
      {D3DFMT_X8R8G8B8, {0x33, 0x22, 0x11, 0x00}, 0xFF112233},
      {D3DFMT_A4R4G4B4, words({0x8123}), 0x88112233},
      {D3DFMT_X4R4G4B4, words({0x0123}), 0xFF112233},
      {D3DFMT_A1R5G5B5, words({0x8000 | 31 << 10 | 16}), 0xFFFF0084},
      {D3DFMT_X1R5G5B5, words({31 << 10 | 16}), 0xFFFF0084},
      {D3DFMT_R5G6B5, words({31 << 11 | 32 << 5}), 0xFFFF8200},
      {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
      {D3DFMT_A8, {0x80}, 0x80000000},
      {D3DFMT_L8, {0x40}, 0xFF404040},
      {D3DFMT_L16, words({0x8080}), 0xFF808080},
      {D3DFMT_DXT1, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
      {D3DFMT_DXT2, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0x88FF0000},
      {D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0x88FF0000},
      {D3DFMT_DXT4, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0x80FF0000},
      {D3DFMT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0x80FF0000},
      {D3DFMT_R16F, words({0x3400}), 0xFF40FFFF},
      {D3DFMT_G16R16F, words({0x3400, 0x0000}), 0xFF4000FF},
      {D3DFMT_A16B16G16R16F, words({0x3400, 0x0000, 0x3C00, 0x3400}), 0x404000FF},
      {D3DFMT_R32F, floats({0.25f}), 0xFF40FFFF},
      {D3DFMT_G32R32F, floats({0.25f, 2.f}), 0xFF40FFFF},
      {D3DFMT_A32B32G32R32F, floats({0.25f, -1.f, 1.f, 0.25f}), 0x404000FF},
  };
  // Every format code up to the four-character ones.
  std::vector<D3DFORMAT> reported;
  const D3DFORMAT compressed[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
  std::vector<D3DFORMAT> candidates(std::begin(compressed), std::end(compressed));
  for (DWORD f = 1; f < 200; ++f) candidates.push_back(static_cast<D3DFORMAT>(f));
  for (D3DFORMAT f : candidates)
    if (D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f) == D3D_OK)
      reported.push_back(f);
  EXPECT_GE(reported.size(), cases.size());
  for (D3DFORMAT f : reported) {
    SCOPED_TRACE(f);
    // V8U8 holds bump offsets, drawn through the bump operations.
    if (f == D3DFMT_V8U8) continue;
    const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.format == f; });
    ASSERT_NE(c, cases.end()) << "a reported format without a case";
    Clear();
    ShowTexture(0, Filled(f, 4, c->element));
    Draw(D3DPT_TRIANGLESTRIP, kTFvf,
         std::vector<TVertex>{{0.f, 0.f, 0.5f, 1.f, 0xFFFFFFFF, 0.f, 0.f, 0.f},
                              {4.f, 0.f, 0.5f, 1.f, 0xFFFFFFFF, 1.f, 0.f, 0.f},
                              {0.f, 4.f, 0.5f, 1.f, 0xFFFFFFFF, 0.f, 1.f, 0.f},
                              {4.f, 4.f, 0.5f, 1.f, 0xFFFFFFFF, 1.f, 1.f, 0.f}},
         2);
    EXPECT_EQ(Pixel(1, 1), c->expected);
  }
}

// Every render-target format the default adapter reports is drawn into: a
// white quad leaves no element of the target at zero.
TEST_F(RasterStages, EveryReportedRenderTargetIsDrawnInto) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
  int reported = 0;
  for (DWORD f = 1; f < 200; ++f) {
    const D3DFORMAT format = static_cast<D3DFORMAT>(f);
    if (D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format) !=
        D3D_OK)
      continue;
    SCOPED_TRACE(f);
    ++reported;
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    m_textures.push_back(t);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3D_OK);
    Draw(D3DPT_TRIANGLESTRIP, kTFvf,
         std::vector<TVertex>{{-1.f, -1.f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0},
                              {5.f, -1.f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0},
                              {-1.f, 5.f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0},
                              {5.f, 5.f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0}},
         2);
    const plD3D9Surface* surface = plD3D9Surface::From(level);
    const UINT bytes = plD3D9Format::BytesPerElement(format);
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x) {
        const BYTE* e = surface->Bits() + y * surface->Pitch() + x * bytes;
        EXPECT_TRUE(std::any_of(e, e + bytes, [](BYTE b) { return b != 0; })) << x << "," << y;
      }
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
    level->Release();
  }
  back->Release();
  EXPECT_GT(reported, 0);
}

// Flat shading takes each triangle's first vertex in the triangle's own
// order: vertex i of strip triangle i (odd ones too), vertex i + 1 of fan
// triangle i, and the first vertex of a clipped triangle still.
TEST_F(RasterStages, FlatShadingTakesEachTrianglesFirstVertex) {
  m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  const DWORD colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  // A strip of three triangles across the target: (0, 1, 2), (1, 2, 3), (2, 3, 4).
  std::vector<TVertex> strip;
  for (int i = 0; i < 5; ++i) strip.push_back({4.f * i, (i & 1) ? 16.f : 0.f, 0.5f, 1.f, colours[i], 0.f, 0.f, 0.f});
  Draw(D3DPT_TRIANGLESTRIP, kTFvf, strip, 3);
  EXPECT_EQ(Pixel(2, 2), colours[0]);
  EXPECT_EQ(Pixel(5, 13), colours[1]);
  EXPECT_EQ(Pixel(9, 2), colours[2]);

  // A fan around (8, 8): triangles (0, 1, 2) above and (0, 2, 3) to the right.
  Clear();
  Draw(D3DPT_TRIANGLEFAN, kTFvf,
       std::vector<TVertex>{{8.f, 8.f, 0.5f, 1.f, colours[0], 0, 0, 0},
                            {0.f, 0.f, 0.5f, 1.f, colours[1], 0, 0, 0},
                            {16.f, 0.f, 0.5f, 1.f, colours[2], 0, 0, 0},
                            {16.f, 16.f, 0.5f, 1.f, colours[3], 0, 0, 0}},
       2);
  EXPECT_EQ(Pixel(8, 3), colours[1]);
  EXPECT_EQ(Pixel(13, 8), colours[2]);

  // A triangle list whose first vertex lies behind the near plane.
  Clear();
  Draw(D3DPT_TRIANGLELIST, kFvf,
       std::vector<Vertex>{{0.f, 1.f, -0.5f, 0, 0, -1, colours[3], 0, 0},
                           {-1.f, -1.f, 0.5f, 0, 0, -1, colours[1], 0, 0},
                           {1.f, -1.f, 0.5f, 0, 0, -1, colours[2], 0, 0}},
       1);
  EXPECT_EQ(Pixel(8, 14), colours[3]);
}

// D3DTOP_DOTPRODUCT3: 4 x the sum of (a - 0.5)(b - 0.5) over red, green and
// blue with channels in 0..1, clamped, replicated to every channel.
TEST_F(RasterStages, DotProduct3) {
  // Grey 0xC0 with itself gives 0xC4.
  const DWORD pairs[][2] = {
      {0xFFC0C0C0, 0xFFC0C0C0}, {0xFFC8C880, 0xFFC8C880}, {0xFFFF8080, 0xFFFF8080}, {0xFF808080, 0xFF808080},
      {0xFF000000, 0xFFFFFFFF}, {0xFFE0A040, 0xFFD0C0B0}, {0xFF123456, 0xFF654321},
  };
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << p[0] << " " << p[1]);
    Clear();
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, p[0]);
    Draw(D3DPT_TRIANGLESTRIP, kTFvf,
         std::vector<TVertex>{{0.f, 0.f, 0.5f, 1.f, p[1], 0, 0, 0},
                              {4.f, 0.f, 0.5f, 1.f, p[1], 0, 0, 0},
                              {0.f, 4.f, 0.5f, 1.f, p[1], 0, 0, 0},
                              {4.f, 4.f, 0.5f, 1.f, p[1], 0, 0, 0}},
         2);
    double sum = 0.0;
    for (int shift : {16, 8, 0})
      sum += (((p[0] >> shift) & 0xFF) / 255.0 - 0.5) * (((p[1] >> shift) & 0xFF) / 255.0 - 0.5);
    const DWORD d = static_cast<DWORD>(std::lround(std::clamp(4.0 * sum, 0.0, 1.0) * 255.0));
    EXPECT_EQ(Pixel(1, 1), d * 0x01010101u);
  }
}

// Vertex data of every element type reaches the rasteriser as the element
// table decodes it: each type in turn carries the texture coordinates.
TEST_F(RasterStages, EveryElementTypeCarriesTextureCoordinates) {
  ShowTexture(0, Texture(4, 4, Checker));
  struct Element {
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const auto raw = [](const void* p, size_t n) {
    return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  const float f4[4] = {0.3f, 0.6f, 0.f, 0.f};
  const int16_t s4[4] = {9830, 19660, 0, 0};      // 0.3, 0.6 of 32767
  const uint16_t us4[4] = {19660, 39321, 0, 0};   // 0.3, 0.6 of 65535
  const uint16_t h4[4] = {0x34CD, 0x38CD, 0, 0};  // 0.3, 0.6 as halves
  const int16_t whole[4] = {1, 2, 0, 0};          // wraps to 0, 0
  const DWORD dec = 153u | 307u << 10;            // 0.3, 0.6 of 511
  const DWORD udec = 1u | 3u << 10;               // wraps to 0, 0
  const Element elements[] = {
      {D3DDECLTYPE_FLOAT1, raw(f4, 4)},        {D3DDECLTYPE_FLOAT2, raw(f4, 8)},
      {D3DDECLTYPE_FLOAT3, raw(f4, 12)},       {D3DDECLTYPE_FLOAT4, raw(f4, 16)},
      {D3DDECLTYPE_D3DCOLOR, {153, 77, 0, 0}},  // (red, green) = (0, 0.3)
      {D3DDECLTYPE_UBYTE4, {1, 2, 0, 0}},      {D3DDECLTYPE_SHORT2, raw(whole, 4)},
      {D3DDECLTYPE_SHORT4, raw(whole, 8)},     {D3DDECLTYPE_UBYTE4N, {77, 153, 0, 0}},
      {D3DDECLTYPE_SHORT2N, raw(s4, 4)},       {D3DDECLTYPE_SHORT4N, raw(s4, 8)},
      {D3DDECLTYPE_USHORT2N, raw(us4, 4)},     {D3DDECLTYPE_USHORT4N, raw(us4, 8)},
      {D3DDECLTYPE_UDEC3, raw(&udec, 4)},      {D3DDECLTYPE_DEC3N, raw(&dec, 4)},
      {D3DDECLTYPE_FLOAT16_2, raw(h4, 4)},     {D3DDECLTYPE_FLOAT16_4, raw(h4, 8)},
  };
  static_assert(std::size(elements) == D3DDECLTYPE_UNUSED, "one case per type");
  for (const Element& e : elements) {
    SCOPED_TRACE(e.type);
    Clear();
    // Position (x, y, z, rhw), then the coordinates.
    const UINT stride = 16 + plD3D9VertexElement::Bytes(e.type);
    ASSERT_EQ(e.bytes.size(), plD3D9VertexElement::Bytes(e.type));
    const D3DVERTEXELEMENT9 decl[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, static_cast<BYTE>(e.type), D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(decl, &declaration), D3D_OK);
    std::vector<BYTE> data;
    const float corners[4][2] = {{0.f, 0.f}, {4.f, 0.f}, {0.f, 4.f}, {4.f, 4.f}};
    for (const auto& corner : corners) {
      const float position[4] = {corner[0], corner[1], 0.5f, 1.f};
      const std::vector<BYTE> p = raw(position, 16);
      data.insert(data.end(), p.begin(), p.end());
      data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    }
    m_device->SetVertexDeclaration(declaration);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, data.data(), stride), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    m_device->SetVertexDeclaration(nullptr);
    declaration->Release();
    float expected[4];
    ASSERT_TRUE(plD3D9VertexElement::Decode(e.type, e.bytes.data(), expected));
    EXPECT_EQ(Pixel(1, 1), CheckerAt(expected[0], expected[1]));
  }
}

}  // namespace
