// Loading the vertex data of a 100,000-vertex mesh (positions, normals,
// binormals, tangents, two texture-coordinate sets, colours) from memory:
// the packed form every save writes (version 103) against the same mesh in
// the unpacked float form of version 102. Bytes are the file's size, so the
// MB/s figures compare file throughput; items are vertices.
// The vertex-data formats are the engine's own, read by no outside library: the
// packed form is compared with the unpacked one.
#include "Graph3D/Mesh/mshTriMeshData.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <string>

#include "Core/krStreamBin.h"

namespace {

constexpr u32 kVertices = 100000;

mshTriMeshData Mesh() {
  mshTriMeshData data;
  for (u32 i = 0; i < kVertices; ++i) {
    const f32 t = static_cast<f32>(i) * 0.013f;
    data.m_positions.push_back({std::sin(t) * 80.f, std::cos(t * 0.3f) * 20.f, t * 0.01f});
    data.m_normals.push_back({std::sin(t), std::cos(t), 0.f});
    data.m_binormals.push_back({std::cos(t), -std::sin(t), 0.f});
    data.m_tangents.push_back({0.f, 0.f, 1.f});
    data.m_uvSets[0].push_back({std::fmod(t, 8.f), std::fmod(t * 0.5f, 1.f)});
    data.m_uvSets[1].push_back({std::fmod(t * 0.1f, 1.f), 0.5f});
    data.m_colors.push_back(0xFF000000u | i);
  }
  return data;
}

std::string Packed(mshTriMeshData& data) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  data.Serialize(&stream);
  return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// The version-102 file of the same data, written field by field.
std::string Unpacked(const mshTriMeshData& data) {
  std::string s = "TRDT";
  auto u32le = [&](u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto array = [&](const auto& v) {
    u32le(static_cast<u32>(v.size()));
    s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
  };
  u32le(102);
  array(data.m_positions);
  array(data.m_normals);
  array(data.m_uvSets[0]);
  array(data.m_uvSets[1]);
  array(data.m_colors);
  array(data.m_binormals);
  array(data.m_tangents);
  for (u32 set = 2; set < 8; ++set) array(data.m_uvSets[set]);
  u32le(1);
  s.push_back('\0');
  return s;
}

void Load(benchmark::State& state, const std::string& file) {
  krStreamBin stream;
  stream.SetData(file.data(), static_cast<u32>(file.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  for (auto _ : state) {
    stream.Seek(0, 0);
    mshTriMeshData data;
    if (!data.Serialize(&stream)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(data.m_positions.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_LoadPackedTRDT(benchmark::State& state) {
  mshTriMeshData data = Mesh();
  Load(state, Packed(data));
}
BENCHMARK(BM_LoadPackedTRDT)->Unit(benchmark::kMillisecond);

void BM_LoadUnpackedTRDT(benchmark::State& state) { Load(state, Unpacked(Mesh())); }
BENCHMARK(BM_LoadUnpackedTRDT)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
