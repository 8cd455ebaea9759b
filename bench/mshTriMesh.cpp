// Meshes on the processor. Skinning 10,000 vertices of four influences each
// (positions and normals, object-space form) through the skin modifier,
// against a plain loop over flat arrays doing the same arithmetic. Loading
// 1,000 tri-meshes of 5,000 vertices (a ".mesh" file and its vertex data,
// from the page cache) against reading the same bytes bare. Items are
// vertices; bytes are the files' sizes.
// The mesh files and the skin modifier are the engine's own, read by no outside
// library; the peers are the least work written by hand.
#include "Graph3D/Mesh/mshTriMesh.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

constexpr u32 kSkinVertices = 10000;
// The scene gives every influence a weight of 0.25, which sums to one only while this count is
// four, so change the two together.
constexpr u32 kInfluences = 4;
constexpr u32 kBones = 8;

// The scene both skinning benchmarks share. The modifier is handed the addresses of source and of
// world's storage, so keep the scene in place and do not resize world once it is built.
struct SkinScene {
  mshTriMeshData source;
  mshSkinModifier skin;
  std::vector<kmMatrix4> world;

  SkinScene() : world(kBones) {
    for (u32 i = 0; i < kSkinVertices; ++i) {
      const f32 t = static_cast<f32>(i) * 0.01f;
      source.m_positions.push_back({std::sin(t), std::cos(t), t * 0.001f});
      source.m_normals.push_back({0.f, 0.f, 1.f});
    }
    for (u32 b = 0; b < kBones; ++b) {
      mshBone bone;
      bone.m_bind.SetTranslationMatrix(kmPnt3<f32>(0.f, static_cast<f32>(b), 0.f));
      skin.m_bones.push_back(bone);
      // Bone 3, for example, is bound at y = 3 and posed with a turn of 0.3 radians and y = 3.5.
      // Element 13 holds the y translation, as the reference loop's sums show.
      world[b].SetRotationZ(0.1f * static_cast<f32>(b));
      world[b][13] = static_cast<f32>(b) + 0.5f;
    }
    for (u32 i = 0; i < kSkinVertices; ++i) {
      std::vector<mshInfluence> list;
      // Neighbouring vertices use overlapping runs of bones that wrap at kBones: vertex 6 takes
      // bones 6, 7, 0 and 1.
      for (u32 k = 0; k < kInfluences; ++k) list.push_back({0.25f, (i + k) % kBones, nullptr, {}});
      skin.m_influences.push_back(list);
    }
    skin.LinkInfluences();
    skin.SetSource(&source);
    skin.SetBoneWorld(world.data());
  }
};

void BM_SkinModifier(benchmark::State& state) {
  SkinScene scene;
  for (auto _ : state) {
    // Source and pose stay the same between iterations, so the skin is invalidated each time to
    // have Apply do the work again.
    scene.skin.Invalidate();
    scene.skin.Apply();
    benchmark::DoNotOptimize(scene.skin.GetOutput()->m_positions.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSkinVertices);
}
BENCHMARK(BM_SkinModifier);

// The same work with the bone matrices built once and flat influence arrays.
void BM_SkinReferenceLoop(benchmark::State& state) {
  SkinScene scene;
  scene.skin.Invalidate();
  scene.skin.Apply();  // builds the bone matrices
  const std::vector<kmMatrix4>& bones = scene.skin.GetBoneMatrices();
  // Influence k of vertex i sits at i * kInfluences + k, so influence 3 of vertex 2 is entry 11.
  // Flattening happens before the timed loop and costs the measurement nothing.
  std::vector<u32> boneOf(kSkinVertices * kInfluences);
  std::vector<f32> weightOf(kSkinVertices * kInfluences);
  for (u32 i = 0; i < kSkinVertices; ++i)
    for (u32 k = 0; k < kInfluences; ++k) {
      boneOf[i * kInfluences + k] = scene.skin.m_influences[i][k].m_bone;
      weightOf[i * kInfluences + k] = scene.skin.m_influences[i][k].m_weight;
    }
  std::vector<kmPnt3<f32>> positions(kSkinVertices), normals(kSkinVertices);
  for (auto _ : state) {
    for (u32 i = 0; i < kSkinVertices; ++i) {
      const kmPnt3<f32>& p = scene.source.m_positions[i];
      f32 x = 0.f, y = 0.f, z = 0.f;
      for (u32 k = 0; k < kInfluences; ++k) {
        const kmMatrix4& m = bones[boneOf[i * kInfluences + k]];
        const f32 w = weightOf[i * kInfluences + k];
        // The point is a row vector: elements 12 to 14 are the translation, and each bone's result
        // is weighted before it is added.
        x += w * (p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]);
        y += w * (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]);
        z += w * (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
      }
      positions[i] = {x, y, z};
      // The normal follows the first influence's bone alone, without blending, and leaves out the
      // translation because it is a direction.
      const kmMatrix4& m = bones[boneOf[i * kInfluences]];
      const kmPnt3<f32>& n = scene.source.m_normals[i];
      kmPnt3<f32> r(n.x * m[0] + n.y * m[4] + n.z * m[8], n.x * m[1] + n.y * m[5] + n.z * m[9],
                    n.x * m[2] + n.y * m[6] + n.z * m[10]);
      const f32 length = r.Length();
      // A zero-length normal is kept as it is, which avoids a division by zero.
      normals[i] = length > 0.f ? r * (1.f / length) : r;
    }
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(normals.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSkinVertices);
}
BENCHMARK(BM_SkinReferenceLoop);

// ---------------------------------------------------------------- loading

constexpr u32 kMeshes = 1000;
constexpr u32 kColumns = 50;
constexpr u32 kRows = 100;  // 5,000 vertices

// A grid mesh of two batches and its vertex data, written once into a
// folder of the run.
struct MeshFiles {
  std::string folder;
  std::string mesh;
  std::string data;
  u64 bytes = 0;

  MeshFiles() {
    char pattern[] = "/tmp/wendrelBenchMeshXXXXXX";
    // mkdtemp fills in the pattern in place, hence the writable array. On failure the paths stay
    // empty and bytes stays 0, so the benchmarks stop with their own error.
    if (!mkdtemp(pattern)) return;
    folder = pattern;
    mesh = folder + "/grid.mesh";
    data = folder + "/grid.trdt";
    mshTriMeshData vertices;
    for (u32 r = 0; r < kRows; ++r)
      for (u32 c = 0; c < kColumns; ++c) {
        vertices.m_positions.push_back({static_cast<f32>(c), static_cast<f32>(r), std::sin(0.1f * c)});
        vertices.m_normals.push_back({0.f, 0.f, -1.f});
        // The divisors are kColumns - 1 and kRows - 1, which makes the last column and row land on
        // exactly 1; they must follow those constants.
        vertices.m_uvSets[0].push_back({c / 49.f, r / 99.f});
      }
    mshTriMesh grid;
    for (u32 r = 0; r + 1 < kRows; ++r)
      for (u32 c = 0; c + 1 < kColumns; ++c) {
        // Indices are 16-bit: the highest here is 4,999, and a grid of more than 65,536 vertices
        // would wrap.
        const u16 a = static_cast<u16>(r * kColumns + c);
        // Two triangles a cell with the same winding; the first cell gives 0, 1, 50 and 1, 51, 50.
        for (u16 i : {a, static_cast<u16>(a + 1), static_cast<u16>(a + kColumns), static_cast<u16>(a + 1),
                      static_cast<u16>(a + kColumns + 1), static_cast<u16>(a + kColumns)})
          grid.m_indices.push_back(i);
      }
    // Dividing by 6 and multiplying by 3 keeps the split on a whole triangle: 29,106 indices give
    // 14,553, or 4,851 triangles in each batch.
    const u32 half = static_cast<u32>(grid.m_indices.size() / 6) * 3;
    grid.m_batchNames.emplace_back("wall.stdmat");
    grid.m_batchNames.emplace_back("roof.stdmat");
    grid.m_indexRanges = {{0u, half}, {half, static_cast<u32>(grid.m_indices.size())}};
    // A bare file name that has to match the one in data, since the loading benchmark passes only
    // the mesh's path.
    grid.m_dataName = "grid.trdt";
    bytes = Write(data, [&](krStreamIO* s) { return vertices.Serialize(s); }) +
            Write(mesh, [&](krStreamIO* s) { return grid.Serialize(s); });
  }
  ~MeshFiles() {
    // The folder belongs to this object, so a copy would delete it from under the original.
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  template <class F>
  static u64 Write(const std::string& path, F transfer) {
    krStreamBin stream;
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    transfer(&stream);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its size is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    return stream.GetSize();
  }
};

void BM_LoadTriMeshes(benchmark::State& state) {
  if (!krMem::Instance()) new krMem;
  // Written before the timed loop, so making the files is not measured.
  MeshFiles files;
  for (auto _ : state) {
    for (u32 i = 0; i < kMeshes; ++i) {
      mshTriMesh mesh;
      // The count of 5,000 vertices also shows that the separate vertex data arrived, not just the
      // mesh file.
      if (!mesh.Load(files.mesh.c_str(), false) || mesh.GetVertexCount() != kRows * kColumns)
        state.SkipWithError("not loaded");
      benchmark::DoNotOptimize(mesh.GetCurrentData());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMeshes * files.bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMeshes * kRows * kColumns));
}
BENCHMARK(BM_LoadTriMeshes)->Unit(benchmark::kMillisecond);

// The same two files read whole into memory, nothing decoded.
void BM_BareReadSameBytes(benchmark::State& state) {
  MeshFiles files;
  // Shared by all reads, so once it has held the larger file no further allocation is timed.
  std::vector<char> buffer;
  for (auto _ : state) {
    for (u32 i = 0; i < kMeshes; ++i) {
      for (const std::string* path : {&files.mesh, &files.data}) {
        std::FILE* f = std::fopen(path->c_str(), "rb");
        if (!f) {
          state.SkipWithError("not read");
          break;
        }
        // Seeking to the end gives the size, and the position must go back to the start before
        // reading.
        std::fseek(f, 0, SEEK_END);
        buffer.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) state.SkipWithError("short read");
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMeshes * files.bytes));
  // The same item and byte totals as the loading benchmark, 5,000,000 vertices an iteration, so
  // the two rates compare directly.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMeshes * kRows * kColumns));
}
BENCHMARK(BM_BareReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
