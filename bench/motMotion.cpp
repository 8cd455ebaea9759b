// Motion evaluation and motion-file loading.
// - Evaluation: 1,000 transform controllers of 100 position, rotation and
//   scale keys each, one Update per controller per frame (ns per controller),
//   against the same keys evaluated by a plain loop (binary search, lerp and
//   slerp on bare arrays, no wrap modes, no virtual calls); also with every
//   controller at a scattered frame, with one blend source per controller,
//   and 1,000 float controllers of 100 keys.
// - Loading: a motion file of 1,000 transform records (100 keys each in
//   three pools) and 1,000 float records, read from memory and from disk,
//   against a plain copy of its bytes.
// The motion files and controllers are the engine's own, read by no outside
// library; the peers are the least work written by hand.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/krFile.h"
#include "Core/krStreamBin.h"
#include "Motion/motController.h"
#include "Motion/motMotionData.h"

namespace {

constexpr int kControllers = 1000;
constexpr int kKeys = 100;

kmQuaternion RandomRotation(std::mt19937& rng) {
  std::uniform_real_distribution<f32> d(-1.f, 1.f);
  f32 x = d(rng), y = d(rng), z = d(rng), w = d(rng);
  const f32 n = std::sqrt(x * x + y * y + z * z + w * w);
  return kmQuaternion(x / n, y / n, z / n, w / n);
}

// A motion of kControllers transform records and as many float records.
motMotionData MakeMotion() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<f32> d(-10.f, 10.f);
  motMotionData data;
  data.transforms.resize(kControllers);
  data.floatTracksA.resize(kControllers);
  for (int c = 0; c < kControllers; ++c) {
    motTransformRecord& r = data.transforms[c];
    r.head.name.Sprintf("Bone%03d", c);
    r.positionFirst = r.rotationFirst = r.scaleFirst = static_cast<u32>(data.positionKeys.size());
    r.positionCount = r.rotationCount = r.scaleCount = kKeys;
    motFloatTrackRecord& f = data.floatTracksA[c];
    f.head.name.Sprintf("Light%03d", c);
    for (int k = 0; k < kKeys; ++k) {
      const f32 t = 160.f * static_cast<f32>(k);
      data.positionKeys.push_back({t, d(rng), d(rng), d(rng)});
      data.rotationKeys.push_back({t, RandomRotation(rng)});
      data.scaleKeys.push_back({t, 1.f + d(rng) * 0.01f, 1.f, 1.f});
      f.keys.push_back({t, d(rng)});
    }
  }
  return data;
}

const motMotionData& Motion() {
  static const motMotionData data = MakeMotion();
  return data;
}

std::vector<std::shared_ptr<motTransformController>> Transforms() {
  std::vector<std::shared_ptr<motTransformController>> out;
  for (const motTransformRecord& r : Motion().transforms) {
    auto c = std::make_shared<motTransformController>();
    c->Fill(r, Motion());
    out.push_back(c);
  }
  return out;
}

// The frame of step i: moving through the keys with a fractional part.
f32 FrameOf(u64 i) { return static_cast<f32>(i % (kKeys - 1)) + 0.37f; }

// Items are controllers; "per_controller" is the time of one controller's
// evaluation in one frame (shown with its unit prefix: 25n is 25 ns).
void SetRate(benchmark::State& state, int controllers) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * controllers);
  state.counters["per_controller"] = benchmark::Counter(static_cast<double>(state.iterations()) * controllers,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TransformUpdate(benchmark::State& state) {
  auto controllers = Transforms();
  u64 i = 0;
  for (auto _ : state) {
    const f32 frame = FrameOf(i++);
    for (auto& c : controllers) {
      c->SetFrame(frame);
      c->Update(true);
    }
    benchmark::DoNotOptimize(controllers.back()->GetPosition());
  }
  SetRate(state, kControllers);
}
BENCHMARK(BM_TransformUpdate);

// Every controller at a frame of its own, far from its last one: each track
// searches its keys by halving.
void BM_TransformUpdateScattered(benchmark::State& state) {
  auto controllers = Transforms();
  u32 seed = 1;
  for (auto _ : state) {
    for (auto& c : controllers) {
      seed = seed * 214013u + 2531011u;
      c->SetFrame(static_cast<f32>((seed >> 16) % (kKeys - 1)) + 0.37f);
      c->Update(true);
    }
    benchmark::DoNotOptimize(controllers.back()->GetPosition());
  }
  SetRate(state, kControllers);
}
BENCHMARK(BM_TransformUpdateScattered);

void BM_TransformUpdateOneBlend(benchmark::State& state) {
  auto controllers = Transforms();
  auto sources = Transforms();
  for (int c = 0; c < kControllers; ++c) controllers[c]->AddBlendSource(sources[c], 10.5f, 0.3f);
  u64 i = 0;
  for (auto _ : state) {
    const f32 frame = FrameOf(i++);
    for (auto& c : controllers) {
      c->SetFrame(frame);
      c->Update(true);
    }
    benchmark::DoNotOptimize(controllers.back()->GetPosition());
  }
  SetRate(state, kControllers);
}
BENCHMARK(BM_TransformUpdateOneBlend);

void BM_FloatUpdate(benchmark::State& state) {
  std::vector<std::unique_ptr<motFloatController>> controllers;
  for (const motFloatTrackRecord& r : Motion().floatTracksA) {
    controllers.push_back(std::make_unique<motFloatController>(motKIND_FLOAT_A));
    controllers.back()->Fill(r);
  }
  u64 i = 0;
  for (auto _ : state) {
    const f32 frame = FrameOf(i++);
    for (auto& c : controllers) {
      c->SetFrame(frame);
      c->Update(true);
    }
    benchmark::DoNotOptimize(controllers.back()->GetValue());
  }
  SetRate(state, kControllers);
}
BENCHMARK(BM_FloatUpdate);

// The peer: the same keys, searched and blended by a plain loop.
template <class Key>
size_t Lower(const Key* keys, size_t n, f32 t) {
  const Key* at = std::upper_bound(keys, keys + n, t, [](f32 v, const Key& k) { return v < k.time; });
  size_t hi = static_cast<size_t>(at - keys);
  hi = std::clamp<size_t>(hi, 1, n - 1);
  return hi - 1;
}

void BM_PlainLoopPeer(benchmark::State& state) {
  const motMotionData& m = Motion();
  struct Out {
    f32 p[3], s[3];
    kmQuaternion q;
  };
  std::vector<Out> outs(kControllers);
  u64 i = 0;
  for (auto _ : state) {
    const f32 t = FrameOf(i++) * 160.f;
    for (int c = 0; c < kControllers; ++c) {
      const motTransformRecord& r = m.transforms[c];
      const motVec3Key* pk = &m.positionKeys[r.positionFirst];
      const motVec3Key* sk = &m.scaleKeys[r.scaleFirst];
      const motQuatKey* rk = &m.rotationKeys[r.rotationFirst];
      Out& o = outs[c];
      size_t lo = Lower(pk, kKeys, t);
      f32 f = (t - pk[lo].time) / (pk[lo + 1].time - pk[lo].time);
      o.p[0] = pk[lo].x + (pk[lo + 1].x - pk[lo].x) * f;
      o.p[1] = pk[lo].y + (pk[lo + 1].y - pk[lo].y) * f;
      o.p[2] = pk[lo].z + (pk[lo + 1].z - pk[lo].z) * f;
      lo = Lower(sk, kKeys, t);
      f = (t - sk[lo].time) / (sk[lo + 1].time - sk[lo].time);
      o.s[0] = sk[lo].x + (sk[lo + 1].x - sk[lo].x) * f;
      o.s[1] = sk[lo].y + (sk[lo + 1].y - sk[lo].y) * f;
      o.s[2] = sk[lo].z + (sk[lo + 1].z - sk[lo].z) * f;
      lo = Lower(rk, kKeys, t);
      f = (t - rk[lo].time) / (rk[lo + 1].time - rk[lo].time);
      o.q.Slerp(rk[lo].rotation, rk[lo + 1].rotation, f);
    }
    benchmark::DoNotOptimize(outs.back());
  }
  SetRate(state, kControllers);
}
BENCHMARK(BM_PlainLoopPeer);

// ---------------------------------------------------------------------------
// Loading.

const std::string& FileBytes() {
  static const std::string bytes = [] {
    motMotionData data = Motion();
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    data.Serialize(out);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }();
  return bytes;
}

void BM_LoadFromMemory(benchmark::State& state) {
  const std::string& bytes = FileBytes();
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  for (auto _ : state) {
    stream.Seek(0, 0);
    motMotionData data;
    if (!data.Serialize(stream)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(data.transforms.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMicrosecond);

void BM_LoadFromDisk(benchmark::State& state) {
  const std::string& bytes = FileBytes();
  char path[] = "/tmp/wendrel-motion-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("no scratch file");
    return;
  }
  close(fd);
  for (auto _ : state) {
    krFile file(path, "rb");
    motMotionData data;
    if (!data.Serialize(file)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(data.transforms.data());
  }
  std::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFromDisk)->Unit(benchmark::kMicrosecond);

// The peer: a plain copy of the same bytes.
void BM_CopyBytesPeer(benchmark::State& state) {
  const std::string& bytes = FileBytes();
  std::vector<char> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyBytesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
