// DXT compression and texture loading.
//
// Compression of one 512 x 512 image (smooth gradients, noise and hard
// edges) to DXT1 and DXT5, in MB/s of source pixels, with the quality as
// the RMSE of the decompressed pixels against the source (counters "rmse"):
// our path (the D3DX layer: libsquish's range fit block by block through
// its masked call, block rows shared among threads), libsquish alone (its
// whole-image call, with the same range fit and with its slower cluster
// fit) and stb_dxt (high quality mode, one thread).
// The DXT1 source is opaque; the DXT5 one has an alpha ramp.
//
// Loading 100 textures of 512 x 512 through the texture manager: cold (the
// image files decoded, resized to the settings' size, compressed to DXT5
// and stored in the cache archive, which starts empty) against warm (a new
// manager reading the same textures back from the cache).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "D3DX9/plD3DX9Dds.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCache.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

namespace {

constexpr UINT kSide = 512;
constexpr int kTextures = 100;

// Bytes blue, green, red, alpha as 32-bit ARGB.
std::vector<D3DCOLOR> TestImage(UINT seed, bool opaque = false) {
  std::vector<D3DCOLOR> argb(kSide * kSide);
  std::srand(seed);
  for (UINT y = 0; y < kSide; ++y)
    for (UINT x = 0; x < kSide; ++x) {
      const UINT r = (x * 255 / kSide + (std::rand() & 15)) & 0xFF;
      const UINT g = static_cast<UINT>(128 + 120 * std::sin((x + y + seed) * 0.05));
      const UINT b = ((x / 32 + y / 32) & 1) ? 220 : 30;
      const UINT a = opaque ? 255 : (y * 255 / kSide) & 0xFF;
      argb[y * kSide + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return argb;
}

std::vector<BYTE> ToRgba(const std::vector<D3DCOLOR>& argb) {
  std::vector<BYTE> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[i * 4] = static_cast<BYTE>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<BYTE>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<BYTE>(argb[i]);
    rgba[i * 4 + 3] = static_cast<BYTE>(argb[i] >> 24);
  }
  return rgba;
}

double Rmse(D3DFORMAT format, const std::vector<D3DCOLOR>& source, const std::vector<BYTE>& blocks) {
  std::vector<D3DCOLOR> back(source.size());
  plD3DX9Image::DecompressDxt(format, blocks.data(), kSide, kSide, back.data());
  const bool alpha = format != D3DFMT_DXT1;
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i)
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
      const double d =
          static_cast<double>((source[i] >> (8 * c)) & 0xFF) - static_cast<double>((back[i] >> (8 * c)) & 0xFF);
      sum += d * d;
    }
  return std::sqrt(sum / (static_cast<double>(source.size()) * (alpha ? 4 : 3)));
}

D3DFORMAT FormatOf(const benchmark::State& state) { return state.range(0) == 1 ? D3DFMT_DXT1 : D3DFMT_DXT5; }

std::vector<BYTE> Blocks(D3DFORMAT format) {
  return std::vector<BYTE>(static_cast<size_t>(plD3DX9Dds::LevelBytes(format, kSide, kSide)));
}

void Finish(benchmark::State& state, D3DFORMAT format, const std::vector<D3DCOLOR>& source,
            const std::vector<BYTE>& blocks) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
  state.counters["rmse"] = Rmse(format, source, blocks);
}

void BM_DxtOurPath(benchmark::State& state) {
  const D3DFORMAT format = FormatOf(state);
  const std::vector<D3DCOLOR> source = TestImage(1, format == D3DFMT_DXT1);
  std::vector<BYTE> blocks = Blocks(format);
  for (auto _ : state) plD3DX9Image::CompressDxt(format, source.data(), kSide, kSide, kSide, blocks.data());
  Finish(state, format, source, blocks);
}

void BM_DxtLibsquishAlone(benchmark::State& state) {
  const D3DFORMAT format = FormatOf(state);
  const std::vector<D3DCOLOR> source = TestImage(1, format == D3DFMT_DXT1);
  const std::vector<BYTE> rgba = ToRgba(source);
  std::vector<BYTE> blocks = Blocks(format);
  const int fit = state.range(1) ? squish::kColourClusterFit : squish::kColourRangeFit;
  const int flags = (format == D3DFMT_DXT1 ? squish::kDxt1 : squish::kDxt5) | fit;
  for (auto _ : state) squish::CompressImage(rgba.data(), kSide, kSide, blocks.data(), flags);
  Finish(state, format, source, blocks);
}

void BM_DxtStb(benchmark::State& state) {
  const D3DFORMAT format = FormatOf(state);
  const std::vector<D3DCOLOR> source = TestImage(1, format == D3DFMT_DXT1);
  const std::vector<BYTE> rgba = ToRgba(source);
  std::vector<BYTE> blocks = Blocks(format);
  const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
  for (auto _ : state) {
    BYTE block[64];
    for (UINT by = 0; by < kSide / 4; ++by)
      for (UINT bx = 0; bx < kSide / 4; ++bx) {
        for (UINT j = 0; j < 4; ++j) std::memcpy(block + j * 16, rgba.data() + ((by * 4 + j) * kSide + bx * 4) * 4, 16);
        stb_compress_dxt_block(blocks.data() + (by * (kSide / 4) + bx) * blockBytes, block,
                               format == D3DFMT_DXT5 ? 1 : 0, STB_DXT_HIGHQUAL);
      }
  }
  Finish(state, format, source, blocks);
}

// Wall-clock time: our path and libsquish's whole-image call both spread the
// blocks over the cores.
BENCHMARK(BM_DxtOurPath)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: 0 range fit (our path's flags), 1 cluster fit.
BENCHMARK(BM_DxtLibsquishAlone)
    ->Args({1, 0})
    ->Args({5, 0})
    ->Args({1, 1})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DxtStb)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One engine on a window, in a scratch folder, for the whole run.
kgEngineDx* Engine() {
  static kgEngineDx* engine = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "wendrel_bench_textures";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    kgEngineDx* e = BenchEngine::Start();
    if (!e) return e;
    // The source files: 24-bit TGA images.
    for (int i = 0; i < kTextures; ++i) {
      const std::vector<D3DCOLOR> argb = TestImage(static_cast<UINT>(i));
      kgImageClass image, typed;
      image.Create({static_cast<i32>(kSide), static_cast<i32>(kSide)}, kgCT_A8R8G8B8);
      std::memcpy(image.GetData(), argb.data(), argb.size() * 4);
      typed.Convert(image, kgCT_R8G8B8);
      typed.Save(("tex" + std::to_string(i) + ".tga").c_str());
    }
    return e;
  }();
  return engine;
}

void LoadAll(kgTextureCtrl& textures) {
  for (int i = 0; i < kTextures; ++i) {
    const kgTexturePtr& t = textures.Load(krString(("tex" + std::to_string(i) + ".tga").c_str()), 0, false);
    benchmark::DoNotOptimize(t.get());
  }
}

void BM_LoadCold(benchmark::State& state) {
  if (!Engine()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all("Data/TextureCache");
    state.ResumeTiming();
    kgTextureCtrl textures;
    textures.SetFormatMode(2);
    LoadAll(textures);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextures);
}

void BM_LoadWarm(benchmark::State& state) {
  if (!Engine()) {
    state.SkipWithError("no device");
    return;
  }
  {
    kgTextureCtrl filler;
    filler.SetFormatMode(2);
    LoadAll(filler);
  }
  for (auto _ : state) {
    kgTextureCtrl textures;
    textures.SetFormatMode(2);
    LoadAll(textures);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextures);
}

// The cache's store path alone: n textures of 64 x 64 DXT5 stored into an
// archive that starts empty; the time per store stays flat as n grows.
void BM_CacheStores(benchmark::State& state) {
  if (!Engine()) {
    state.SkipWithError("no device");
    return;
  }
  kgTexturePtr texture = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  texture->CreateEmpty(64, 64, kgCT_DXT5, 0, false);
  const int n = static_cast<int>(state.range(0));
  krDateTime date;
  date.Set(2024, 1, 2, 3, 4, 6);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all("Stores");
    kgTextureCache cache;
    cache.SetPath(krString("Stores/Cache.pak"));
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) cache.Store(krString(("t" + std::to_string(i) + ".dds").c_str()), *texture, date);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

BENCHMARK(BM_CacheStores)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
