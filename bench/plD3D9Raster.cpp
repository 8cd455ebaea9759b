// The software device's rasteriser against Mesa's llvmpipe (through OSMesa)
// on the same scenes with the same states, 1024 x 768, 32-bit colour with a
// 24-bit depth buffer tested (less or equal) and written:
//   0 flat: four full-screen Gouraud-shaded quads per frame;
//   1 textured: the same with a 256 x 256 ARGB texture, bilinear, modulated
//     by the vertex colour;
//   2 blended: the textured quads blended by source alpha;
//   3 small: 20000 triangles of 8 pixels each, Gouraud-shaded, one call.
// Each frame clears colour and depth and waits for the picture to be done.
// Rates: Mpixels/s for scenes 0-2, Mtriangles/s for scene 3; the ratio of
// the two libraries' rates on a scene is the comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"

#if defined(WENDREL_HAVE_OSMESA)
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kQuads = 4;
// Texel puts x and y unmasked into 8-bit colour channels, so a side of 256 uses each channel's
// whole range 0 to 255; a larger side would spill into the next channel.
constexpr int kTexSize = 256;

// The values are the benchmark arguments: both functions cast state.range(0) to this type, so they
// must stay in step with DenseRange(0, 3).
enum Scene { kFlat = 0, kTextured = 1, kBlended = 2, kSmall = 3 };

// Both libraries read this layout in place. The device takes it as position with rhw, diffuse
// colour and one coordinate pair, 28 bytes in that order, so a moved or added field needs a new
// FVF as well.
struct Vertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

// Texel (3, 5) gives 0xA0030506. The alpha of 0xA0, about 0.63, leaves the blended scene something
// to mix.
DWORD Texel(int x, int y) {
  const DWORD r = static_cast<DWORD>(x), g = static_cast<DWORD>(y), b = static_cast<DWORD>((x ^ y) & 0xFF);
  return 0xA0000000u | r << 16 | g << 8 | b;
}

std::vector<Vertex> QuadVertices() {
  const float w = kWidth, h = kHeight;
  // Coordinates run to 4 across 1024 pixels and to 3 down 768, so one texel spans one pixel and
  // the texture repeats, which needs wrapping in both libraries.
  return {{0, 0, 0.5f, 1, 0xFFFF8040, 0, 0}, {w, 0, 0.5f, 1, 0xFF40FF80, 4, 0}, {0, h, 0.5f, 1, 0xFF8040FF, 0, 3},
          {w, 0, 0.5f, 1, 0xFF40FF80, 4, 0}, {w, h, 0.5f, 1, 0xC0FFFFFF, 4, 3}, {0, h, 0.5f, 1, 0xFF8040FF, 0, 3}};
}

// Right triangles with legs of 4 pixels on a grid over the screen.
std::vector<Vertex> SmallTriangles(int count) {
  std::vector<Vertex> v;
  v.reserve(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    // Steps of 5 pixels leave a gap between triangles with legs of 4. Triangle 204 gives 1020 %
    // 1016 = 4, so it starts the next row at (4.25, 5.25). The margin of 8 keeps the far corners
    // on screen, and the 0.25 keeps edges off pixel centres, whether those lie at whole or half
    // coordinates.
    const float x = static_cast<float>((i * 5) % (kWidth - 8)) + 0.25f;
    const float y = static_cast<float>(((i * 5) / (kWidth - 8)) * 5 % (kHeight - 8)) + 0.25f;
    // The product is unsigned and wraps; its top 24 bits become the colour, so neighbours differ.
    // Triangle 1 gets 0xFF9E3779.
    const DWORD c = 0xFF000000u | static_cast<DWORD>(i * 2654435761u >> 8);
    v.push_back({x, y, 0.5f, 1, c, 0, 0});
    v.push_back({x + 4, y, 0.5f, 1, c, 0, 0});
    v.push_back({x, y + 4, 0.5f, 1, c, 0, 0});
  }
  return v;
}

constexpr int kSmallTriangles = 20000;

// Call it after the timed loop, when the iteration count is final. A quad frame counts 4 * 1024 *
// 768 = 3.145728 Mpixels, a frame of small triangles 0.02 Mtriangles; kIsRate divides the total by
// the measured time. The products start from a double, so long runs don't overflow an int.
void Rates(benchmark::State& state) {
  const double frames = static_cast<double>(state.iterations());
  if (state.range(0) == kSmall)
    state.counters["Mtriangles/s"] = benchmark::Counter(frames * kSmallTriangles / 1e6, benchmark::Counter::kIsRate);
  else
    state.counters["Mpixels/s"] =
        benchmark::Counter(frames * kQuads * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void Wendrel(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  plD3D9::ResetMachine();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = kWidth;
  pp.BackBufferHeight = kHeight;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
  IDirect3DDevice9* device = nullptr;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) !=
      D3D_OK) {
    state.SkipWithError("no device");
    d3d->Release();
    return;
  }
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(kTexSize, kTexSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) {
      const DWORD t = Texel(x, y);
      // Rows are addressed through Pitch, which may be larger than 4 * kTexSize.
      std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + 4 * x, &t, 4);
    }
  texture->UnlockRect(0);

  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // All quads lie at depth 0.5. With a strict less test the first would reject the other three,
  // and the pixel rate would count pixels never written.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  const bool textured = scene == kTextured || scene == kBlended;
  device->SetTexture(0, textured ? texture : nullptr);
  // Without a texture, both colour and alpha take argument 2, the vertex colour; argument 1 is
  // then ignored.
  device->SetTextureStageState(0, D3DTSS_COLOROP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, scene == kBlended);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // The vertices are built before the loop, so their cost stays out of the times.
  const std::vector<Vertex> quad = QuadVertices();
  const std::vector<Vertex> small = SmallTriangles(kSmallTriangles);
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.f, 0);
    device->BeginScene();
    if (scene == kSmall) {
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kSmallTriangles, small.data(), sizeof(Vertex));
    } else {
      for (int i = 0; i < kQuads; ++i) device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(Vertex));
    }
    device->EndScene();
    benchmark::ClobberMemory();
  }
  Rates(state);
  texture->Release();
  device->Release();
  d3d->Release();
  plD3D9::ResetMachine();
}
// Wall-clock time, because the CPU time of the calling thread would leave out work done on other
// threads.
BENCHMARK(Wendrel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(WENDREL_HAVE_OSMESA)
void Llvmpipe(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 8, 0, nullptr);
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  // OSMesa draws straight into this vector, so it must keep its size and outlive the context's
  // use.
  if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    if (context) OSMesaDestroyContext(context);
    return;
  }
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped so that y grows downwards and vertices can stay in pixels. Depth
  // 0.5 lands at 0.25 in the depth buffer, in front of the cleared 1.0.
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glShadeModel(GL_SMOOTH);

  std::vector<DWORD> texels(static_cast<size_t>(kTexSize) * kTexSize);
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) texels[static_cast<size_t>(y) * kTexSize + x] = Texel(x, y);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexSize, kTexSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // OpenGL's default minifying filter needs mip levels; with level 0 alone the texture would be
  // incomplete and texturing would have no effect.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (scene == kTextured || scene == kBlended) glEnable(GL_TEXTURE_2D);
  if (scene == kBlended) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  // The same vertices; the colour bytes B, G, R, A read as GL_BGRA.
  const std::vector<Vertex> quad = QuadVertices();
  const std::vector<Vertex> small = SmallTriangles(kSmallTriangles);
  // A reference, not a copy: the array pointers set below point into the chosen vector, which has
  // to stay unchanged while the loop draws.
  const std::vector<Vertex>& vertices = scene == kSmall ? small : quad;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Three floats are read per vertex and the stride steps over rhw, so w is 1.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
  glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices[0].color);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
  // 0.125 * 255 rounds to 32, the 0x20 of the device's clear colour.
  glClearColor(0.125f, 0.125f, 0.125f, 1.f);
  glClearDepth(1.0);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene == kSmall) {
      glDrawArrays(GL_TRIANGLES, 0, kSmallTriangles * 3);
    } else {
      for (int i = 0; i < kQuads; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    // Blocks until the drawing is complete; without it the loop could time little more than the
    // queuing of commands.
    glFinish();
  }
  Rates(state);
  // Texture names belong to the context, so they are deleted while it is still current.
  glDeleteTextures(1, &texture);
  OSMesaDestroyContext(context);
}
BENCHMARK(Llvmpipe)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
BENCHMARK_MAIN();
