// A frame like the editor's, drawn through the software device and through
// Mesa's llvmpipe (OSMesa) with the same states, 1024 x 768, 32-bit colour
// and a 16-bit depth buffer:
//   - a lit height field of 8192 triangles in perspective, two texture
//     stages (a tiled 256 x 256 ground texture modulated by the lit colour,
//     then a 64 x 64 light map over the whole field), both mip-mapped,
//     linear vertex fog, depth tested and written;
//   - a 2D overlay over it: 1500 panels (a 64 x 64 texture stretched,
//     bilinear) and 2500 glyph-sized quads (7 x 12 pixels of a 256 x 256
//     font page, point-sampled), alpha blended, drawn as the engine draws
//     them: one draw call per panel and one per run of 20 glyphs.
// Argument: 0 trilinear filtering (linear between mip levels), 1 the nearest
// mip level; the device alone also runs 2, trilinear with each draw filled
// before its call returns (rasterQueueDraws off), which shows what holding
// the overlay's small draws back gains. The program runs every case twice, in a child process pinned
// to one core and in one pinned to four (fewer if the process may use
// fewer): both libraries use as many rasteriser threads as cores
// ("threads"), and llvmpipe reads its count once per process. With
// WENDREL_RASTER_CORES set it runs once, on the cores it is given. Each
// frame clears colour and depth and waits for the picture. After
// llvmpipe's run of a case, its picture is compared with the device's:
// "mean_abs_diff" is the mean difference of a colour channel (0-255) and
// "px_over_32_pct" the share of pixels with a channel more than 32 apart.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"

#if defined(WENDREL_HAVE_OSMESA)
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kWidth = 1024, kHeight = 768;
// The grid has 65 * 65 = 4225 vertices, which fits 16-bit indices; 256 quads a side would not.
constexpr int kGrid = 64;  // quads a side: 8192 triangles
constexpr float kExtent = 128.f;
// With 20 glyphs a run, a frame makes 1 + 1500 + 125 = 1626 draw calls, so the cost of a call
// weighs heavily in the result.
constexpr int kPanels = 1500, kGlyphs = 2500;
// Glyphs per draw call, a line of text.
constexpr int kGlyphRun = 20;
// Vertices of a quad drawn as a triangle list.
constexpr int kQuadVertices = 6;
// Linear fog leaves (170 - d) / 110 of the lit colour: all of it up to 60, half at 115, none from
// 170 on.
constexpr float kFogStart = 60.f, kFogEnd = 170.f;
// Fog and clear colour are equal, so the far part of the field fades into the background.
constexpr DWORD kFogColor = 0xFF8090A0, kClearColor = 0xFF8090A0;

// The rasteriser threads of both libraries: the cores the process may use,
// at most 8.
int WorkerCount() {
  // The affinity mask is what RunPinned narrows for its child, so the count follows the pinning
  // and not the machine's number of cores. If the mask can't be read, the answer is 1.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, 8);
}

// Must match D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40 bytes with the fields in this order; the
// OpenGL pointers use the same struct as their stride.
struct TerrainVertex {
  float x, y, z;
  float nx, ny, nz;
  float u0, v0, u1, v1;
};

// Already in screen pixels, with rhw 1, so the device skips transform and lighting. The field
// order is that of the overlay's FVF.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

// A closed formula, defined beyond the field too, so the slopes at its border can be taken like
// those inside. The result stays within -9 to 9.
float Height(float x, float z) {
  return 6.f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 3.f * std::sin((x + z) * 0.13f);
}

struct Scene {
  std::vector<TerrainVertex> terrain;
  std::vector<uint16_t> indices;
  std::vector<ScreenVertex> panels, glyphs;
};

// Gives the same scene on every call. Both benchmarks build their own copy, and comparing their
// pictures makes sense only because the copies are equal.
Scene MakeScene() {
  Scene s;
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      // Centres the field on the origin: i = 0 gives -64, i = 64 gives 64, with vertices 2 units
      // apart.
      const float x = (static_cast<float>(i) / kGrid - 0.5f) * kExtent;
      const float z = (static_cast<float>(j) / kGrid - 0.5f) * kExtent;
      const float e = 0.5f;
      // The slope comes from heights half a unit to either side. The normal is then (-dx, 1, -dz)
      // divided by its length, which is at least 1, so the division can't fail.
      const float dx = (Height(x + e, z) - Height(x - e, z)) / (2 * e);
      const float dz = (Height(x, z + e) - Height(x, z - e)) / (2 * e);
      const float l = std::sqrt(dx * dx + 1.f + dz * dz);
      // The first coordinate pair runs from -8 to 8 and repeats the ground 16 times each way; the
      // second runs from 0 to 1 and lays the light map over the field once.
      s.terrain.push_back(
          {x, Height(x, z), z, -dx / l, 1.f / l, -dz / l, x / 8.f, z / 8.f, x / kExtent + 0.5f, z / kExtent + 0.5f});
    }
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      // The corners of a grid quad, c and d one row further on. The first quad has 0, 1, 65 and 66
      // and gives the triangles (0, 65, 1) and (1, 65, 66).
      const uint16_t a = static_cast<uint16_t>(j * (kGrid + 1) + i), b = static_cast<uint16_t>(a + 1),
                     c = static_cast<uint16_t>(a + kGrid + 1), d = static_cast<uint16_t>(c + 1);
      s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
    }
  // A fixed seed keeps the sequence the same from run to run. An added or dropped call of next()
  // changes every panel and glyph drawn after it.
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of a generator that wraps at 2^32 repeat after short periods, so the lowest 8
    // are dropped.
    return seed >> 8;
  };
  const auto quad = [](std::vector<ScreenVertex>& out, float x, float y, float w, float h, DWORD color, float u0,
                       float v0, float u1, float v1) {
    out.insert(out.end(), {{x, y, 0.f, 1.f, color, u0, v0},
                           {x + w, y, 0.f, 1.f, color, u1, v0},
                           {x, y + h, 0.f, 1.f, color, u0, v1},
                           {x + w, y, 0.f, 1.f, color, u1, v0},
                           {x + w, y + h, 0.f, 1.f, color, u1, v1},
                           {x, y + h, 0.f, 1.f, color, u0, v1}});
  };
  for (int i = 0; i < kPanels; ++i) {
    // Corners half a pixel off, so that texel centres fall on pixel centres.
    const float x = static_cast<float>(next() % (kWidth - 40)) - 0.5f;
    // The top edge is at most 742.5 and the bottom one at most 766.5, so panels stay on screen
    // whole and each fills the same number of pixels.
    const float y = static_cast<float>(next() % (kHeight - 24)) - 0.5f;
    quad(s.panels, x, y, 40.f, 24.f, 0xC0000000u | (next() & 0xFFFFFF), 0.f, 0.f, 1.f, 1.f);
  }
  for (int i = 0; i < kGlyphs; ++i) {
    // Rows of 120 glyphs, 8 pixels apart across and 14 down: glyph 121 is at (27.5, 43.5).
    const float x = static_cast<float>(i % 120 * 8 + 20) - 0.5f, y = static_cast<float>(i / 120 * 14 + 30) - 0.5f;
    const int glyph = static_cast<int>(next() % 512);
    // The font page holds 32 by 16 cells of 8 x 16 texels. Cell 33 is column 1, row 1, so u =
    // 8/256 and v = 16/256.
    const float u = (glyph % 32) * 8.f / 256.f, v = (glyph / 32) * 16.f / 256.f;
    // 7 x 12 texels go onto 7 x 12 pixels, so point sampling takes exactly one texel for each
    // pixel.
    quad(s.glyphs, x, y, 7.f, 12.f, 0xFFFFFFFF, u, v, u + 7.f / 256.f, v + 12.f / 256.f);
  }
  return s;
}

// A texture and its mip levels (A8R8G8B8), each level the box filter of the
// one above.
using Level = std::vector<DWORD>;
// The size must be a power of two, as each level halves the one before. A full chain for 256 has 9
// levels, for 64 it has 7; without mip-mapping only level 0 is made.
template <class F>
std::vector<Level> MipChain(int size, bool mipmapped, F texel) {
  std::vector<Level> levels(1, Level(static_cast<size_t>(size) * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) levels[0][static_cast<size_t>(y) * size + x] = texel(x, y);
  for (int n = size / 2; mipmapped && n >= 1; n /= 2) {
    // The reference is valid only until the push_back below, which may move the levels; it is
    // taken anew in each round.
    const Level& up = levels.back();
    Level down(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        DWORD c = 0;
        // Each 8-bit channel is averaged on its own so that no sum carries into its neighbour. k /
        // 2 picks the row and k % 2 the column of the four texels above.
        for (int shift = 0; shift < 32; shift += 8) {
          unsigned sum = 0;
          for (int k = 0; k < 4; ++k)
            sum += up[static_cast<size_t>(2 * y + k / 2) * (2 * n) + 2 * x + k % 2] >> shift & 0xFF;
          // Adding 2 rounds to nearest: a sum of 3 gives 1, where plain division would give 0 and
          // darken the smaller levels.
          c |= ((sum + 2) / 4) << shift;
        }
        down[static_cast<size_t>(y) * n + x] = c;
      }
    levels.push_back(std::move(down));
  }
  return levels;
}

struct Textures {
  std::vector<Level> ground, light, panel, font;
};

Textures MakeTextures() {
  Textures t;
  t.ground = MipChain(256, true, [](int x, int y) {
    // Noise of 0 to 63. Added to the larger base colour it reaches at most 0xA9, 0xBF and 0x5F, so
    // no channel overflows into the next.
    const DWORD n = ((static_cast<DWORD>(x) * 73856093u) ^ (static_cast<DWORD>(y) * 19349663u)) >> 8 & 0x3F;
    const bool check = ((x >> 5) ^ (y >> 5)) & 1;
    return 0xFF000000u | ((check ? 0x6A8040u : 0x506A30u) + (n << 16 | n << 8 | n / 2));
  });
  t.light = MipChain(64, true, [](int x, int y) {
    // The light stays between 65 and 255 and so fits a byte.
    const DWORD l = static_cast<DWORD>(160 + 95 * std::sin(x * 0.2) * std::cos(y * 0.15));
    return 0xFF000000u | l << 16 | l << 8 | l;
  });
  t.panel = MipChain(64, false, [](int x, int y) {
    const bool border = x < 3 || y < 3 || x > 60 || y > 60;
    // Inside the border x and y are at most 60, so x * 4 and y * 4 reach at most 240 and fit their
    // channels.
    return border ? 0xFFFFFFFFu : 0xA0000000u | static_cast<DWORD>(x * 4) << 8 | static_cast<DWORD>(y * 4);
  });
  t.font = MipChain(256, false, [](int x, int y) {
    // Ink is kept to the first 7 columns and 12 rows of a cell, the part the glyph quads show. The
    // rest has alpha 0, which leaves the picture below unchanged when blended.
    const bool ink = ((x * 7 + y * 3) % 11 < 4) && (x % 8 < 7) && (y % 16 < 12);
    return ink ? 0xFFFFFFFFu : 0x00FFFFFFu;
  });
  return t;
}

// Row-vector matrices as the device takes them.
using Matrix = std::array<float, 16>;

// A left-handed look-at matrix with the translation in its last row. The same 16 floats, read
// column by column, are the matrix OpenGL expects, so both libraries take it without transposing.
Matrix View() {
  const float eye[3] = {0.f, 38.f, -80.f}, at[3] = {0.f, 0.f, 10.f};
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  const float lz = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (float& c : z) c /= lz;
  // x = up x z with up = (0, 1, 0); y = z x x.
  float x[3] = {z[2], 0.f, -z[0]};
  // This length is 0 when the view points straight up or down, so eye and target must differ in x
  // or z.
  const float lx = std::sqrt(x[0] * x[0] + x[2] * x[2]);
  for (float& c : x) c /= lx;
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  const auto dot = [&](const float* a) { return -(a[0] * eye[0] + a[1] * eye[1] + a[2] * eye[2]); };
  return {x[0], y[0], z[0], 0.f, x[1], y[1], z[1], 0.f, x[2], y[2], z[2], 0.f, dot(x), dot(y), dot(z), 1.f};
}

// Left-handed perspective, depth 0..1 (glDepth: -1..1).
Matrix Projection(bool gl) {
  const float zn = 1.f, zf = 400.f, fov = 1.f, aspect = static_cast<float>(kWidth) / kHeight;
  const float ys = 1.f / std::tan(fov / 2), xs = ys / aspect, q = zf / (zf - zn);
  Matrix m{};
  m[0] = xs;
  m[5] = ys;
  m[10] = gl ? 2 * q - 1 : q;
  m[11] = 1.f;
  m[14] = gl ? -2 * q * zn : -q * zn;
  return m;
}

constexpr float kLightDir[3] = {-0.4f, -0.8f, 0.45f};

// The device's last picture for each variant, kept for Llvmpipe to compare with. It stays empty
// for a variant the device didn't run in this process, for instance when a benchmark filter leaves
// it out.
struct Frames {
  std::vector<DWORD> ours[3];
};
Frames& Pictures() {
  static Frames frames;
  return frames;
}

// Render states are DWORDs, and the fog distances are passed as the bits of a float: 60.f goes in
// as 0x42700000. A plain cast would pass the integer 60, which reads back as a distance of almost
// 0.
void SetFloat(IDirect3DDevice9* d, D3DRENDERSTATETYPE s, float f) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  d->SetRenderState(s, bits);
}

// Takes square levels, the largest first, and gets the side from the texel count of level 0. The
// caller owns the returned texture and has to release it.
IDirect3DTexture9* Upload(IDirect3DDevice9* device, const std::vector<Level>& levels) {
  const UINT size = static_cast<UINT>(std::sqrt(static_cast<double>(levels[0].size())));
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(size, size, static_cast<UINT>(levels.size()), 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                        nullptr);
  for (UINT l = 0; l < levels.size(); ++l) {
    const UINT n = std::max(1u, size >> l);
    D3DLOCKED_RECT r;
    texture->LockRect(l, &r, nullptr, 0);
    for (UINT y = 0; y < n; ++y) std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch, &levels[l][y * n], 4 * n);
    texture->UnlockRect(l);
  }
  return texture;
}

void Wendrel(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const Scene scene = MakeScene();
  const Textures textures = MakeTextures();
  plD3D9::ResetMachine();
  plD3D9::Machine().rasterQueueDraws = variant != 2;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = kWidth;
  pp.BackBufferHeight = kHeight;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  // Direct3D 9 lets a back buffer be locked only if it was made with this flag. Both the wait at
  // the end of each frame and the final copy lock it.
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
  IDirect3DDevice9* device = nullptr;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) !=
      D3D_OK) {
    state.SkipWithError("no device");
    d3d->Release();
    return;
  }
  IDirect3DSurface9* back = nullptr;
  // The call adds a reference to the surface, which is given back before the device is released.
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  IDirect3DTexture9* ground = Upload(device, textures.ground);
  IDirect3DTexture9* light = Upload(device, textures.light);
  IDirect3DTexture9* panel = Upload(device, textures.panel);
  IDirect3DTexture9* font = Upload(device, textures.font);
  const Matrix view = View(), projection = Projection(false);
  D3DMATRIX world{}, v, p;
  world._11 = world._22 = world._33 = world._44 = 1.f;
  std::memcpy(&v, view.data(), sizeof(v));
  std::memcpy(&p, projection.data(), sizeof(p));
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &v);
  device->SetTransform(D3DTS_PROJECTION, &p);
  // Ambient and specular stay zero here. OpenGL's light 0 has a white specular colour by default,
  // so Llvmpipe sets both to black itself.
  D3DLIGHT9 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {0.9f, 0.85f, 0.75f, 1.f};
  sun.Direction = {kLightDir[0], kLightDir[1], kLightDir[2]};
  device->SetLight(0, &sun);
  device->LightEnable(0, TRUE);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.f, 1.f, 1.f, 1.f};
  material.Ambient = {1.f, 1.f, 1.f, 1.f};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  SetFloat(device, D3DRS_FOGSTART, kFogStart);
  SetFloat(device, D3DRS_FOGEND, kFogEnd);
  device->SetRenderState(D3DRS_FOGCOLOR, kFogColor);
  device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  // Variants 0 and 2 blend between levels; they differ only in rasterQueueDraws.
  const DWORD mip = variant == 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  for (DWORD s = 0; s < 2; ++s) {
    device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(s, D3DSAMP_MIPFILTER, mip);
  }
  // Colour and alpha modulated, as OpenGL's GL_MODULATE.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  // Stage 1 reads the second coordinate pair, which spreads the light map over the field; stage 0
  // keeps the tiled first pair.
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // Height field and overlay need opposite states, so each part sets its own in every frame. A
  // state changed for one part has to be set back for the other, or the second frame would differ
  // from the first.
  const auto frame = [&] {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.f, 0);
    device->BeginScene();
    // The height field.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, ground);
    device->SetTexture(1, light);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(scene.terrain.size()),
                                   static_cast<UINT>(scene.indices.size() / 3), scene.indices.data(), D3DFMT_INDEX16,
                                   scene.terrain.data(), sizeof(TerrainVertex));
    // The overlay.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Without a depth test the drawing order decides what is on top, so the panels must be drawn
    // before the glyphs.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Disabling stage 1 ends the texture stages there, so the light map stays bound but doesn't
    // touch the overlay.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetTexture(0, panel);
    for (size_t first = 0; first < scene.panels.size(); first += kQuadVertices)
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &scene.panels[first], sizeof(ScreenVertex));
    device->SetTexture(0, font);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    for (size_t first = 0; first < scene.glyphs.size(); first += kGlyphRun * kQuadVertices) {
      const size_t count = std::min<size_t>(kGlyphRun * kQuadVertices, scene.glyphs.size() - first);
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), &scene.glyphs[first],
                              sizeof(ScreenVertex));
    }
    // The height field draws with stage 0 too and sets only its mip filter, so the glyphs' point
    // sampling would carry over into the next frame's ground.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->EndScene();
    // Waits for the picture, as glFinish: a read of one pixel fills the
    // draws held back.
    D3DLOCKED_RECT pixel;
    const RECT first = {0, 0, 1, 1};
    if (back && back->LockRect(&pixel, &first, D3DLOCK_READONLY) == D3D_OK) back->UnlockRect();
  };
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  D3DLOCKED_RECT r;
  // Copied after the loop, so the copy isn't timed; it holds the last frame drawn.
  std::vector<DWORD>& picture = Pictures().ours[variant];
  picture.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  if (back && back->LockRect(&r, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&picture[static_cast<size_t>(y) * kWidth], static_cast<BYTE*>(r.pBits) + y * r.Pitch, 4 * kWidth);
    back->UnlockRect();
  }
  if (back) back->Release();
  state.counters["threads"] = WorkerCount();
  for (IDirect3DTexture9* t : {ground, light, panel, font}) t->Release();
  device->Release();
  d3d->Release();
  plD3D9::ResetMachine();
}
// Registered ahead of Llvmpipe, since benchmarks run in that order and the comparison needs the
// device's pictures first.
BENCHMARK(Wendrel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(WENDREL_HAVE_OSMESA)
// Leaves the new texture bound and its filters at their defaults; Filters sets them afterwards.
GLuint UploadGL(const std::vector<Level>& levels) {
  const int size = static_cast<int>(std::sqrt(static_cast<double>(levels[0].size())));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  for (size_t l = 0; l < levels.size(); ++l) {
    const int n = std::max(1, size >> l);
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), GL_RGBA8, n, n, 0, GL_BGRA, GL_UNSIGNED_BYTE, levels[l].data());
  }
  // The default maximum level expects a chain down to 1 x 1. Limiting it to the levels given keeps
  // the single-level panel and font complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()) - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

void Filters(GLuint texture, GLint min, GLint mag) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
}

// From A, R, G, B in a DWORD to floats in the order R, G, B, A: 0xFF8090A0 becomes about 0.50,
// 0.56, 0.63 and 1.
void Color(DWORD c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.f;
  out[1] = ((c >> 8) & 0xFF) / 255.f;
  out[2] = (c & 0xFF) / 255.f;
  out[3] = (c >> 24) / 255.f;
}

void Llvmpipe(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const Scene scene = MakeScene();
  const Textures textures = MakeTextures();
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
  std::vector<DWORD> frame(static_cast<size_t>(kWidth) * kHeight);
  if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    if (context) OSMesaDestroyContext(context);
    return;
  }
  // Row 0 at the top, as the device's.
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  glViewport(0, 0, kWidth, kHeight);
  const GLuint ground = UploadGL(textures.ground), light = UploadGL(textures.light);
  const GLuint panel = UploadGL(textures.panel), font = UploadGL(textures.font);
  // Linear within a level in both cases; only the step between levels changes, as with the
  // device's MIPFILTER.
  const GLint minMip = variant == 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  Filters(ground, minMip, GL_LINEAR);
  Filters(light, minMip, GL_LINEAR);
  Filters(panel, GL_LINEAR, GL_LINEAR);
  Filters(font, GL_NEAREST, GL_NEAREST);
  const Matrix view = View(), projection = Projection(true);
  // Lighting and fog as the device's.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.data());
  // Direct3D gives the direction in which the light travels, OpenGL the direction towards it,
  // hence the signs. The 0 in w makes the light directional.
  const float toLight[4] = {-kLightDir[0], -kLightDir[1], -kLightDir[2], 0.f};
  const float sun[4] = {0.9f, 0.85f, 0.75f, 1.f}, black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  float ambient[4], fog[4];
  Color(0xFF404040, ambient);
  Color(kFogColor, fog);
  // OpenGL transforms the position by the modelview matrix current at this call, so the view has
  // to be loaded first.
  glLightfv(GL_LIGHT0, GL_POSITION, toLight);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_LIGHT0);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, kFogStart);
  glFogf(GL_FOG_END, kFogEnd);
  glFogfv(GL_FOG_COLOR, fog);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glActiveTexture(GL_TEXTURE1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, light);
  // The light map stays bound to unit 1 for the whole run. Unit 0 is made active again because the
  // binds in draw are meant for it.
  glActiveTexture(GL_TEXTURE0);
  float clear[4];
  Color(kClearColor, clear);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClearDepth(1.0);

  const auto draw = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The height field.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    // Loaded again in each frame, because the overlay leaves the identity in both matrices.
    glLoadMatrixf(view.data());
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ground);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TerrainVertex), &scene.terrain[0].x);
    glNormalPointer(GL_FLOAT, sizeof(TerrainVertex), &scene.terrain[0].nx);
    // The client unit picks which coordinate array the next calls set; it is separate from
    // glActiveTexture, so both have to be switched.
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &scene.terrain[0].u1);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TerrainVertex), &scene.terrain[0].u0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene.indices.size()), GL_UNSIGNED_SHORT, scene.indices.data());
    // The overlay, with the device's pixel centres.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The device has pixel centres at whole coordinates, OpenGL at halves. Moving the range by
    // half a pixel puts a panel edge at 99.5 on window position 100, so both libraries cover the
    // same pixels.
    glOrtho(-0.5, kWidth - 0.5, kHeight - 0.5, -0.5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_COLOR_ARRAY);
    // Panels first, then glyphs, as on the device; the depth test is off here too.
    const std::pair<const std::vector<ScreenVertex>*, GLuint> layers[] = {{&scene.panels, panel},
                                                                          {&scene.glyphs, font}};
    for (const auto& [quads, texture] : layers) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glVertexPointer(3, GL_FLOAT, sizeof(ScreenVertex), &(*quads)[0].x);
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(ScreenVertex), &(*quads)[0].color);
      glTexCoordPointer(2, GL_FLOAT, sizeof(ScreenVertex), &(*quads)[0].u);
      // The engine's calls: one per panel, one per run of glyphs.
      const size_t run = (quads == &scene.panels ? 1 : kGlyphRun) * kQuadVertices;
      // The step is 6 vertices for panels and 120 for glyphs, and min shortens a last run that
      // isn't full.
      for (size_t first = 0; first < quads->size(); first += run)
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first),
                     static_cast<GLsizei>(std::min(run, quads->size() - first)));
    }
    glFinish();
  };
  for (auto _ : state) draw();
  state.counters["threads"] = WorkerCount();
  const std::vector<DWORD>& ours = Pictures().ours[variant];
  // An empty picture means the device didn't run this variant; the counters are then left out.
  if (ours.size() == frame.size()) {
    double sum = 0;
    size_t over = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      int worst = 0;
      // Shifts 0, 8 and 16 take blue, green and red; alpha is not compared.
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>(ours[i] >> shift & 0xFF) - static_cast<int>(frame[i] >> shift & 0xFF));
        sum += d;
        worst = std::max(worst, d);
      }
      if (worst > 32) ++over;
    }
    // The sum covers three channels for each pixel, so it is divided by 3 * 786432.
    state.counters["mean_abs_diff"] = sum / (3.0 * frame.size());
    state.counters["px_over_32_pct"] = 100.0 * over / frame.size();
  }
  glDeleteTextures(1, &ground);
  glDeleteTextures(1, &light);
  glDeleteTextures(1, &panel);
  glDeleteTextures(1, &font);
  OSMesaDestroyContext(context);
}
BENCHMARK(Llvmpipe)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

// Runs this program again in a child pinned to the first cores of those the
// process may use; answers the child's exit status.
int RunPinned(int cores, char** argv) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
  // Puts the heading printed by main ahead of the child's output; when stdout is a file or a pipe
  // it could otherwise still sit in the buffer.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    // Takes the first allowed cores in order, and all of them if there are too few: with 2, 3 and
    // 5 allowed and four wanted, the child gets those three.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &pinned);
        ++taken;
      }
    // _exit skips the exit handlers and stream buffers copied from the parent. 126 and 127 reach
    // the parent as a failed run.
    if (sched_setaffinity(0, sizeof(pinned), &pinned) != 0) _exit(126);
    // Tells the new program to run the benchmarks itself; without it each child would start
    // children of its own.
    setenv("WENDREL_RASTER_CORES", std::to_string(cores).c_str(), 1);
    // Starts the same executable with the same arguments, so benchmark options reach both runs.
    // The core pinning survives the exec, and the call returns only if it fails.
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  // A child ended by a signal has no exit status and counts as 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  if (!std::getenv("WENDREL_RASTER_CORES")) {
    int failed = 0;
    for (int cores : {1, 4}) {
      std::printf("-- pinned to %d core%s\n", cores, cores == 1 ? "" : "s");
      // Combines the statuses bit by bit, so the second run goes ahead even if the first failed,
      // and the result is 0 only when both gave 0.
      failed |= RunPinned(cores, argv);
    }
    return failed;
  }
  // llvmpipe reads its thread count when its first context is made.
  setenv("LP_NUM_THREADS", std::to_string(WorkerCount()).c_str(), 1);
  // Removes the options it knows from argv, so whatever is left is an unknown argument and ends
  // the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
