// Scene files and motion mixing. Importing a generated 5,000-node scene file
// against reading its bytes bare, and from the import cache; building its
// nodes into a scene graph against making as many nodes by hand; a frame of
// 100 actors' playlists, each cross-fading between its three queued
// motions, against setting and evaluating the same motions directly. Items
// are nodes or actors.
// The scene files and playlists are the engine's own, read by no outside
// library; the peers are the least work written by hand.
#include "SceneImport/siGraph.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/krFile.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "Motion/motPlaylist.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraphBank.h"
#include "SceneObject/sgGraphBuilder.h"

namespace {

// The root comes on top of this count: 50 groups of 99 leaves plus the group node itself give 50 *
// 100 = 5,000. The import and build benchmarks report kNodes items per iteration, so the generated
// file must keep this shape for the per-node rates to hold.
constexpr u32 kGroups = 50;
constexpr u32 kPerGroup = 99;  // with the groups: 5,000 nodes
constexpr u32 kNodes = kGroups * (kPerGroup + 1);
constexpr u32 kActors = 100;
constexpr u32 kMotionsPerActor = 3;
constexpr u32 kTracks = 20;

// The process id in the name keeps two runs at the same time from overwriting each other's files.
// The static is set up on the first call, so the folder is created once and later calls only
// return its path.
std::string Folder() {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("siGraphBench" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  return folder;
}

bool Save(const std::string& path, krStreamBin& stream) {
  krFile file;
  if (!file.Open(path.c_str(), "wb")) return false;
  file.Write(stream.GetData(), 1, stream.GetSize());
  return file.Close();
}

// The file is generated on the first call, inside the static's initializer, and every scene
// benchmark then reads that same file. Each calls this before its timed loop, so generation is
// never measured.
const std::string& ScenePath() {
  static const std::string path = [] {
    siGraph graph;
    graph.ResetToEmptyRoot();
    for (u32 g = 0; g < kGroups; ++g) {
      siNode* group = graph.GetRoot()->AddChild();
      group->m_kind = 24;
      group->m_name = ("Group" + std::to_string(g)).c_str();
      for (u32 i = 0; i < kPerGroup; ++i) {
        siNode* n = group->AddChild();
        n->m_kind = 1;
        // Group and leaf index together make each name unique in the file: group 3, leaf 7 becomes
        // "Node3_7".
        n->m_name = ("Node" + std::to_string(g) + "_" + std::to_string(i)).c_str();
        // Gives the leaves of a group different matrices, with values from 0 to 98.
        n->m_local.m[12] = static_cast<f32>(i);
      }
    }
    krStreamBin out;
    // The mode must be set before Serialize, which here has to write the graph into the stream,
    // not read from it.
    out.SetSerializeMode(krSERIALIZE_SAVE);
    graph.Serialize(&out, true);
    const std::string p = Folder() + "/town.sg";
    Save(p, out);
    return p;
  }();
  return path;
}

void BM_SceneImport(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    // Graph and file are created afresh in each iteration, so the time covers opening the file,
    // loading it and destroying the graph again.
    siGraph graph;
    krFile file(path.c_str(), "rb");
    benchmark::DoNotOptimize(graph.Load(file));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
}
BENCHMARK(BM_SceneImport)->Unit(benchmark::kMillisecond);

void BM_SceneBareRead(benchmark::State& state) {
  const std::string& path = ScenePath();
  for (auto _ : state) {
    krStreamBin bytes;
    benchmark::DoNotOptimize(bytes.LoadFile(path.c_str()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
}
BENCHMARK(BM_SceneBareRead)->Unit(benchmark::kMillisecond);

void BM_SceneFromCache(benchmark::State& state) {
  const krString path(ScenePath().c_str());
  siGraphBank* bank = siGraphBank::GetInstance();
  // Fetched once ahead of the loop, so that the first import from disk is not timed and the loop
  // measures only repeated requests for the same path.
  bank->GetGraph(path);
  for (auto _ : state) benchmark::DoNotOptimize(bank->GetGraph(path).get());
}
BENCHMARK(BM_SceneFromCache);

void BM_SceneBuild(benchmark::State& state) {
  const krString path(ScenePath().c_str());
  // Brings the import in before timing, so the loop measures building nodes and not reading the
  // file.
  siGraphBank::GetInstance()->GetGraph(path);
  // Declared outside the loop because every engine made below is given its address; it must
  // outlive them all.
  sgActionCtrl actions(45);
  for (auto _ : state) {
    // A new engine per iteration gives each build an empty root. Its construction and destruction
    // are therefore part of the time, here and in the version by hand.
    sgGraphEngine engine(&actions);
    sgGraphBuilder builder;
    builder.Build(path, engine.GetRoot(), &engine, nullptr);
    benchmark::DoNotOptimize(engine.GetRoot()->GetChildCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
}
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kMillisecond);

// The same nodes made, named, placed and attached by hand.
void BM_SceneBuildByHand(benchmark::State& state) {
  // The shared pointer is held for the whole function, since the loops below walk raw node
  // pointers into this graph.
  std::shared_ptr<siGraph> graph = siGraphBank::GetInstance()->GetGraph(krString(ScenePath().c_str()));
  sgActionCtrl actions(45);
  for (auto _ : state) {
    sgGraphEngine engine(&actions);
    const siNode* root = graph->GetRoot();
    // Two nested loops are enough because the generated file has exactly two levels below the
    // root; deeper nodes would be left out.
    for (u32 g = 0; g < root->GetChildCount(); ++g) {
      const siNode* group = root->GetChild(g);
      auto* made = KR_NEW(krMEMCAT_GRAPH, sgNode);
      made->SetLocalMatrix(group->m_local);
      made->SetName(group->m_name);
      made->SetParent(engine.GetRoot());
      for (u32 i = 0; i < group->GetChildCount(); ++i) {
        auto* n = KR_NEW(krMEMCAT_GRAPH, sgNode);
        n->SetLocalMatrix(group->GetChild(i)->m_local);
        n->SetName(group->GetChild(i)->m_name);
        n->SetParent(made);
      }
    }
    benchmark::DoNotOptimize(engine.GetRoot()->GetChildCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
}
BENCHMARK(BM_SceneBuildByHand)->Unit(benchmark::kMillisecond);

// Motions of 20 float tracks over 30 frames, shared by every actor.
std::vector<motActorMotionPtr> Motions() {
  std::vector<motActorMotionPtr> motions;
  for (u32 m = 0; m < kMotionsPerActor; ++m) {
    motMotionData data;
    for (u32 t = 0; t < kTracks; ++t) {
      motFloatTrackRecord r;
      r.head.name = ("Bone" + std::to_string(t)).c_str();
      // Each track rises from 0 to its peak at frame 15 and returns to 0 at frame 30. The peak is
      // 1 + m, so the three motions reach 1, 2 and 3 and differ when blended.
      r.keys = {
          {0.f, 0.f}, {15 * motFloatTrack::kTicksPerFrame, 1.f + f32(m)}, {30 * motFloatTrack::kTicksPerFrame, 0.f}};
      data.floatTracksA.push_back(r);
    }
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    data.Serialize(out);
    const std::string path = Folder() + "/motion" + std::to_string(m) + ".mot";
    // The data goes through a file because the motion is loaded by path; saving has to come before
    // the Load below.
    Save(path, out);
    auto motion = std::make_shared<motActorMotion>();
    motion->Load(krString(path.c_str()));
    motions.push_back(motion);
  }
  return motions;
}

void BM_PlaylistMixer(benchmark::State& state) {
  const std::vector<motActorMotionPtr> motions = Motions();
  std::vector<std::unique_ptr<motPlaylist>> lists;
  for (u32 a = 0; a < kActors; ++a) {
    auto list = std::make_unique<motPlaylist>(0.f);
    list->SetLoopMode(1);
    // The lists share the motion objects through their pointers, so 100 actors queue 300 entries
    // over only three loaded motions.
    for (const auto& m : motions) list->Queue(0, motPlaylistEntry{m, 300.f, motWRAP_CLAMP, 0.f});
    lists.push_back(std::move(list));
  }
  f32 time = 0.f;
  for (auto _ : state) {
    time += 33.f;
    for (auto& list : lists) {
      // The order matters: the playlist moves to the new time first, then its mixer is applied,
      // and the resulting base motion is evaluated last.
      list->Update(time);
      list->GetMixer().Apply();
      list->GetMixer().GetBaseMotion()->Update();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kActors);
}
BENCHMARK(BM_PlaylistMixer);

// Each actor's current motion set and evaluated without playlist or blends.
void BM_PlaylistDirect(benchmark::State& state) {
  const std::vector<motActorMotionPtr> motions = Motions();
  f32 time = 0.f;
  for (auto _ : state) {
    time += 33.f;
    for (u32 a = 0; a < kActors; ++a) {
      // Actors take the motions in turn: 0, 3, 6 and so on use the first, which gives 34, 33 and
      // 33 actors per motion. A shared motion is still set and evaluated once per actor, so a
      // frame does 100 evaluations.
      const motActorMotionPtr& m = motions[a % kMotionsPerActor];
      // Wraps the ever-growing time into the motion's length: with a duration of 1,000, time 1,023
      // becomes 23. The duration must not be zero, as fmod would then give NaN.
      m->SetTime(std::fmod(time, m->GetDuration()));
      m->Update();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kActors);
}
BENCHMARK(BM_PlaylistDirect);

}  // namespace

BENCHMARK_MAIN();
