// The ground carpets and the entity minimap on a 192 x 192 map of rolling
// hills, in the software device.
// CarpetFrame: a frame's carpet work with 2,000 road, yard and field
// polygons and 500 decals after the ground under all of them changed: every
// polygon re-draped onto the new heights, every layer's streams rebuilt
// under one lock, and the decals aged and written under one lock. Its peer
// does the same work but locks the streams once per triangle and the decal
// buffer once per vertex. EntityMinimap: the whole entity minimap repainted
// from 2,000 building footprints, resources and fields; its peer paints the
// same texels shape by shape over each shape's bounds into a plain array.
// The carpets and the minimap are the engine's own, drawn by no outside
// library; the peers are the least work written by hand.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchEngine.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmPolygonFunc.h"
#include "SectorController/secCarpetDecal.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr u32 kSide = 192;
constexpr f32 kCell = 800.f;
constexpr u32 kPeerVertices = 1 << 16;
using Pnt = kmPnt2<f32>;

tcMinimapShapes g_benchShapes;
void BenchCollect(f32, f32, f32, f32, tcMinimapShapes& out) { out = g_benchShapes; }

kmPolygonContour BenchBox(f32 x, f32 y, f32 w, f32 h) {
  return {Pnt(x, y), Pnt(x + w, y), Pnt(x + w, y + h), Pnt(x, y + h)};
}

struct World {
  kgEngineDx* engine = BenchEngine::Start();
  tcTerrainController terrain;
  secSectorController sectors;
  kgVBDeclaration decalLayout;
  std::shared_ptr<kgVertexDx> decalPeer;
  World() {
    decalLayout.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    decalLayout.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    decalLayout.Add(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (engine)
      decalPeer = engine->GetVertexCtrl()->CreateStream(kPeerVertices, 0x208, decalLayout, 0, D3DPT_TRIANGLELIST);
    if (decalPeer) decalPeer->Unlock();
    terrain.m_vIgnite("");
    terrain.m_bPostIgnite();
    tcHeightMap* map = terrain.GetTerrainModule()->GetHeightMap();
    for (u32 j = 0; j < kSide; ++j)
      for (u32 i = 0; i < kSide; ++i)
        map->SetRaw(i, j, static_cast<u16>(16384.f + 3000.f * std::sin(i * 0.07f) * std::cos(j * 0.05f)));
    sectors.m_vIgnite("");
    secCarpetModule& carpets = *GetSecCarpetModule();
    u32 state = 777;
    auto next = [&](f32 range) {
      state = state * 214013 + 2531011;
      return static_cast<f32>((state >> 8) & 0xFFFF) / 65536.f * range;
    };
    const f32 extent = (kSide - 8) * kCell;
    for (u32 k = 0; k < 2000; ++k) {
      const f32 x = 2000.f + next(extent), y = 2000.f + next(extent);
      if (k % 4 == 0) {
        carpets.GetLayer(12)->AddOutline(
            {Pnt(x, y), Pnt(x + 3000.f, y), Pnt(x + 3000.f, y + 2000.f), Pnt(x, y + 2000.f), Pnt(x, y)}, 0.5f);
      } else if (k % 4 == 1) {
        carpets.GetLayer(9)->AddYardQuad(nullptr, BenchBox(x, y, 1200.f, 900.f));
      } else {
        carpets.GetLayer(3 + k % 3)->AddRoadSegment(nullptr, Pnt(x, y), Pnt(x + next(3000.f), y + next(3000.f)), 150.f);
      }
    }
    for (u32 k = 0; k < 500; ++k)
      carpets.GetDecals()->AddDecal(Pnt(2000.f + next(extent), 2000.f + next(extent)), 250.f);
    // Buildings with their resources and fields for the minimap.
    for (u32 k = 0; k < 2000; ++k) {
      const f32 x = next(extent), y = next(extent);
      if (k % 10 == 0)
        g_benchShapes.resources.push_back(BenchBox(x, y, 1200.f, 1200.f));
      else if (k % 10 == 1)
        g_benchShapes.ownedPolygons.push_back({BenchBox(x, y, 4000.f, 3000.f), 0xFF00FF00});
      else
        g_benchShapes.ownedFootprints.push_back({BenchBox(x, y, 1600.f, 1600.f), 0xFF0000FF});
    }
    tcTerrainShaderModule::SetMinimapCollector(&BenchCollect);
  }
  ~World() {
    sectors.m_vKill();
    terrain.m_vKill();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

const secCarpetRect kEverywhere{-1e9f, -1e9f, 1e9f, 1e9f};

void CarpetFrame(benchmark::State& state) {
  World& w = TheWorld();
  secCarpetModule& carpets = *GetSecCarpetModule();
  for (auto _ : state) {
    carpets.RefreshHeightsInRect(kEverywhere);
    for (u32 t = 0; t < secCarpetModule::kLayerCount; ++t) carpets.GetLayer(t)->Rebuild();
    carpets.GetDecals()->Process();
    benchmark::DoNotOptimize(carpets.GetDecals()->GetVertexCount());
  }
  (void)w;
}
BENCHMARK(CarpetFrame)->Unit(benchmark::kMillisecond);

// The same work with a lock per triangle and per decal vertex.
void CarpetFramePerTriangleLocks(benchmark::State& state) {
  World& w = TheWorld();
  secCarpetModule& carpets = *GetSecCarpetModule();
  for (auto _ : state) {
    carpets.RefreshHeightsInRect(kEverywhere);
    for (u32 t = 0; t < secCarpetModule::kLayerCount; ++t) {
      secCarpetLayer& layer = *carpets.GetLayer(t);
      layer.Rebuild();  // sizes the streams; the writes below replace its one lock
      kgVertexDx* stream = layer.GetStream(0).get();
      if (!stream) continue;
      const u32 stride = stream->GetStride();
      u32 at = 0;
      for (const auto& entry : layer.GetPolygons()) {
        const secCarpetPolygon& p = *entry.second;
        for (u32 tri = 0; tri < p.GetTriangleCount(); ++tri, at += 3) {
          u8* out = static_cast<u8*>(stream->LockRange(at, 3));
          if (!out) continue;
          for (u32 k = 0; k < 3; ++k, out += stride) {
            std::memcpy(out, &p.GetPositions()[tri * 3 + k], 12);
            std::memcpy(out + 12, &p.GetNormals()[tri * 3 + k], 12);
          }
          stream->Unlock();
        }
      }
    }
    secCarpetDecal& decals = *carpets.GetDecals();
    decals.Process();
    // The decals' vertices again into a buffer of their layout, one lock each.
    kgVertexDx* buffer = w.decalPeer.get();
    u32 v = 0;
    for (const auto& d : decals.GetDecals())
      for (std::size_t i = 0; buffer && i < d->m_positions.size() && v < kPeerVertices; ++i, ++v) {
        u8* out = static_cast<u8*>(buffer->LockRange(v, 1));
        if (!out) continue;
        std::memcpy(out, &d->m_positions[i], 12);
        std::memcpy(out + 12, &d->m_texCoords[i], 8);
        std::memcpy(out + 20, &d->m_colours[i], 4);
        buffer->Unlock();
      }
    benchmark::DoNotOptimize(decals.GetVertexCount());
  }
  (void)w;
}
BENCHMARK(CarpetFramePerTriangleLocks)->Unit(benchmark::kMillisecond);

void EntityMinimap(benchmark::State& state) {
  World& w = TheWorld();
  tcTerrainShaderModule& shader = *w.terrain.GetShaderModule();
  for (auto _ : state) {
    shader.InvalidateEntityMinimap();
    benchmark::DoNotOptimize(shader.RefreshEntityMinimap());
  }
}
BENCHMARK(EntityMinimap)->Unit(benchmark::kMillisecond);

// Shape by shape, lowest priority first, over each shape's bounds.
void EntityMinimapShapeByShape(benchmark::State& state) {
  TheWorld();
  std::vector<u32> texels(kSide * kSide);
  auto paint = [&](const kmPolygonContour& c, u32 colour, bool closed) {
    f32 x0 = c[0].x, y0 = c[0].y, x1 = x0, y1 = y0;
    for (const Pnt& p : c)
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    const i32 i0 = std::max(0, static_cast<i32>(std::ceil(x0 / kCell))),
              j0 = std::max(0, static_cast<i32>(std::ceil(y0 / kCell)));
    const i32 i1 = std::min<i32>(kSide - 1, static_cast<i32>(x1 / kCell)),
              j1 = std::min<i32>(kSide - 1, static_cast<i32>(y1 / kCell));
    for (i32 j = j0; j <= j1; ++j)
      for (i32 i = i0; i <= i1; ++i)
        if (kmIsPointInPolygon(c, Pnt(static_cast<f32>(i) * kCell, static_cast<f32>(j) * kCell), closed))
          texels[static_cast<std::size_t>(j) * kSide + static_cast<std::size_t>(i)] = colour;
  };
  for (auto _ : state) {
    std::fill(texels.begin(), texels.end(), 0u);
    for (auto it = g_benchShapes.ownedPolygons.rbegin(); it != g_benchShapes.ownedPolygons.rend(); ++it)
      paint(it->first, it->second, true);
    for (auto it = g_benchShapes.ownedFootprints.rbegin(); it != g_benchShapes.ownedFootprints.rend(); ++it)
      paint(it->first, it->second, false);
    for (const kmPolygonContour& r : g_benchShapes.resources) paint(r, 0xFFFFFFFF, false);
    benchmark::DoNotOptimize(texels.data());
  }
}
BENCHMARK(EntityMinimapShapeByShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
