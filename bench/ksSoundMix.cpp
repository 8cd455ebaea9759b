// The cost of mixing 32 playing voices, in nanoseconds per output frame
// (items = frames): the sound system's loopback driver (OpenAL Soft: 2D
// samples placed by pan, gain, stereo float mix) against a plain scalar
// mixer of the same voices (gain and pan, no resampling or filtering).
// Another mixing library would resample and filter differently; the plain
// scalar mixer is the floor of the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../tools/SampleWav.h"
#include "Sound/plSound.h"

namespace {

constexpr int kRate = 22050;
constexpr int kVoices = 32;
constexpr uint32_t kFrames = 1024;

std::vector<uint8_t> ToneWav(double hertz) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < kRate * 2; ++i)
    samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hertz * i / kRate)));
  return Wav16(kRate, 1, samples);
}

void BM_LoopbackDriver32Voices(benchmark::State& state) {
  plSound::ResetMachine();
  plSound::Machine().output = plSound::Output::Loopback;
  plSound::Machine().manualRendering = true;
  plSound::Startup();
  plSound::Driver* driver = plSound::OpenDigitalDriver(kRate, 16, 2);
  if (!driver) {
    state.SkipWithError("no loopback driver");
    return;
  }
  std::vector<std::vector<uint8_t>> files;
  for (int v = 0; v < kVoices; ++v) {
    files.push_back(ToneWav(200 + 20 * v));
    plSound::Sample* s = plSound::AllocateSample(driver);
    plSound::SetSampleFile(s, files.back().data(), static_cast<uint32_t>(files.back().size()));
    plSound::SetSampleLoopCount(s, 0);
    plSound::SetSamplePan(s, static_cast<float>(v) / (kVoices - 1));
    plSound::SetSampleVolume(s, 0.5f);
    plSound::StartSample(s);
  }
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    plSound::RenderLoopback(driver, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  plSound::Shutdown();
  plSound::ResetMachine();
}
BENCHMARK(BM_LoopbackDriver32Voices);

// The peer: 32 mono 16-bit voices, each with a left and a right gain, summed
// in floats and rounded to 16-bit stereo.
void BM_PlainMixer32Voices(benchmark::State& state) {
  // Voices a whole number of blocks long, so that each block is contiguous.
  std::vector<std::vector<int16_t>> voices(kVoices, std::vector<int16_t>(kFrames * 43));
  std::vector<float> left(kVoices), right(kVoices);
  for (int v = 0; v < kVoices; ++v) {
    for (size_t i = 0; i < voices[v].size(); ++i)
      voices[v][i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (200 + 20 * v) * i / kRate));
    const float angle = (static_cast<float>(v) / (kVoices - 1)) * 1.5707963f;
    left[v] = 0.5f * std::cos(angle);
    right[v] = 0.5f * std::sin(angle);
  }
  std::vector<float> mix(kFrames * 2);
  std::vector<int16_t> out(kFrames * 2);
  size_t position = 0;
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0.f);
    for (int v = 0; v < kVoices; ++v) {
      const int16_t* from = voices[v].data() + position;
      for (uint32_t i = 0; i < kFrames; ++i) {
        const float s = from[i] * (1.f / 32768.f);
        mix[i * 2] += s * left[v];
        mix[i * 2 + 1] += s * right[v];
      }
    }
    for (size_t i = 0; i < mix.size(); ++i)
      out[i] = static_cast<int16_t>(std::lrint(std::fmax(-1.f, std::fmin(1.f, mix[i])) * 32767.f));
    position = (position + kFrames) % voices[0].size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainMixer32Voices);

}  // namespace

BENCHMARK_MAIN();
