// Building a mesh group of 10,000 instances of a 24-vertex box, each with
// its own world matrix, all on one texture page: bucketing, the world-space
// transform with renormalised normals and the page coordinates, written into
// the device's buffers. The peer transforms the same vertices into a plain
// std::vector with the same arithmetic and no buckets or buffers.
// Mesh groups are the engine's own, built by no outside library; the peer is
// the least work written by hand.
#include "Graph3D/Mesh/mshGroup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

constexpr u32 kInstances = 10000;
constexpr u32 kVertices = 24;

kgEngineDx* Engine() {
  static kgEngineDx* engine = BenchEngine::Start();
  return engine;
}

void Put32(std::string& s, u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void PutF(std::string& s, f32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void PutName(std::string& s, const std::string& name) {
  Put32(s, static_cast<u32>(name.size() + 1));
  s += name;
  s.push_back(0);
}

// A box of 24 vertices and 12 triangles, written as a tri-mesh file and its
// vertex data in a folder of its own.
mshTriMesh* Box() {
  static mshTriMesh* mesh = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_mshGroup";
    std::filesystem::create_directories(dir);
    std::string data = "TRDT";
    Put32(data, 100);
    Put32(data, kVertices);
    for (u32 i = 0; i < kVertices; ++i) {
      PutF(data, static_cast<f32>(i % 2));
      PutF(data, static_cast<f32>((i / 2) % 2));
      PutF(data, static_cast<f32>((i / 4) % 2));
    }
    Put32(data, kVertices);
    for (u32 i = 0; i < kVertices; ++i) {
      PutF(data, 0.f);
      PutF(data, 0.f);
      PutF(data, 1.f);
    }
    Put32(data, kVertices);
    for (u32 i = 0; i < kVertices; ++i) {
      PutF(data, static_cast<f32>(i % 2));
      PutF(data, static_cast<f32>((i / 2) % 2));
    }
    for (int empty = 0; empty < 4; ++empty) Put32(data, 0);  // UV set 1, colours, binormals, tangents
    std::ofstream(dir / "box.trdt", std::ios::binary) << data;
    std::string file;
    Put32(file, 106);
    Put32(file, 36);
    for (u32 t = 0; t < 12; ++t)
      for (u32 k = 0; k < 3; ++k) {
        const u16 index = static_cast<u16>((t * 2 + k) % kVertices);
        file.append(reinterpret_cast<const char*>(&index), 2);
      }
    Put32(file, 1);
    PutName(file, "box.stdmat");
    Put32(file, 1);
    Put32(file, 0);
    Put32(file, 36);
    PutName(file, "box.trdt");
    Put32(file, 100);
    for (f32 v : {0.5f, 0.5f, 0.5f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) PutF(file, v);
    Put32(file, 0);
    PutName(file, "");
    std::ofstream(dir / "box.mesh", std::ios::binary) << file;
    auto* box = new mshTriMesh;
    box->Load((dir / "box.mesh").string().c_str(), false);
    return box;
  }();
  return mesh;
}

kmMatrix4 Placement(u32 i) {
  kmMatrix4 m;
  m.SetIdentity();
  m.m[0] = m.m[5] = m.m[10] = 1.f + static_cast<f32>(i % 7) * 0.1f;
  m.m[12] = static_cast<f32>(i % 100) * 3.f;
  m.m[14] = static_cast<f32>(i / 100) * 3.f;
  return m;
}

void BM_BuildMeshGroup(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  mshTriMesh* box = Box();
  if (!engine || !box || box->GetVertexCount() != kVertices) {
    state.SkipWithError("no device or no mesh");
    return;
  }
  mshGroupPlacement placement;
  placement.m_page = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  placement.m_uv = {0.25f, 0.5f, 0.25f, 0.25f};
  for (auto _ : state) {
    mshGroup group;
    for (u32 i = 0; i < kInstances; ++i) group.AddPlaced(*box, Placement(i), placement);
    group.Build();
    benchmark::DoNotOptimize(group.GetBuckets().size());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_BuildMeshGroup)->Unit(benchmark::kMillisecond);

void BM_PeerTransformIntoVector(benchmark::State& state) {
  mshTriMesh* box = Box();
  const mshTriMeshData* data = box ? box->GetData().get() : nullptr;
  if (!data || data->GetVertexCount() != kVertices) {
    state.SkipWithError("no mesh");
    return;
  }
  for (auto _ : state) {
    std::vector<f32> out(size_t{kInstances} * kVertices * 8);
    f32* o = out.data();
    for (u32 i = 0; i < kInstances; ++i) {
      const kmMatrix4 world = Placement(i);
      const f32* m = world.m;
      for (u32 j = 0; j < kVertices; ++j, o += 8) {
        const kmPnt3<f32>& p = data->m_positions[j];
        const kmPnt3<f32>& n = data->m_normals[j];
        o[0] = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        o[1] = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        o[2] = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        f32 nx = n.x * m[0] + n.y * m[4] + n.z * m[8], ny = n.x * m[1] + n.y * m[5] + n.z * m[9],
            nz = n.x * m[2] + n.y * m[6] + n.z * m[10];
        const f32 l = std::sqrt(nx * nx + ny * ny + nz * nz);
        o[3] = nx / l;
        o[4] = ny / l;
        o[5] = nz / l;
        o[6] = data->m_uvSets[0][j][0] * 0.25f + 0.25f;
        o[7] = data->m_uvSets[0][j][1] * 0.25f + 0.5f;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PeerTransformIntoVector)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
