// mkwav: writes the sample sounds that Data/Sound/SoundDB.ini names, 16-bit
// mono PCM at 22050 Hz, into the given data folder's Sound tree. The sounds
// are made from sines and a fixed noise generator, so every build writes
// the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../SampleWav.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

bool WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const std::vector<uint8_t> out = Wav16(kRate, 1, samples);
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<int16_t> Make(double seconds, const std::function<double(double t)>& wave) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = std::clamp(wave(static_cast<double>(i) / kRate), -1.0, 1.0);
    samples[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return samples;
}

// A chord of three sines, faded in and out over its length.
std::vector<int16_t> Chord(double a, double b, double c, double seconds) {
  return Make(seconds, [=](double t) {
    const double fade = std::min({1.0, t / 0.2, (seconds - t) / 0.2});
    return 0.15 * fade * (std::sin(2 * kPi * a * t) + std::sin(2 * kPi * b * t) + std::sin(2 * kPi * c * t));
  });
}

// A falling chirp repeated twice.
std::vector<int16_t> Bird(double top) {
  return Make(0.4, [=](double t) {
    const double local = std::fmod(t, 0.2);
    const double envelope = local < 0.15 ? std::sin(kPi * local / 0.15) : 0.0;
    return 0.4 * envelope * std::sin(2 * kPi * (top - 1500.0 * local) * local);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkwav <data folder>\n");
    return 2;
  }
  const std::filesystem::path sound = std::filesystem::path(argv[1]) / "Sound";
  uint32_t noise = 12345;
  auto nextNoise = [&noise]() {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  };
  double low = 0.0;
  const struct {
    const char* file;
    std::vector<int16_t> samples;
  } sounds[] = {
      {"Music/frontend.wav", Chord(220.0, 277.18, 329.63, 4.0)},
      {"Music/ingame.wav", Chord(196.0, 246.94, 293.66, 4.0)},
      {"Music/defence.wav", Chord(174.61, 207.65, 261.63, 4.0)},
      {"Interface/click.wav",
       Make(0.04, [](double t) { return 0.5 * std::exp(-t * 120.0) * std::sin(2 * kPi * 1800 * t); })},
      {"Ambient/bird1.wav", Bird(3200.0)},
      {"Ambient/bird2.wav", Bird(2600.0)},
      // Low-passed noise: a crackle that loops without a click.
      {"Ambient/fire.wav", Make(1.0, [&](double) { return 0.6 * (low += 0.05 * (nextNoise() - low)); })},
      // The projectiles' impacts: a low thud on the ground, a short crack of
      // wood on a building, a hiss of spray on the water.
      {"Impact/ground.wav",
       Make(0.3, [](double t) { return 0.8 * std::exp(-t * 18.0) * std::sin(2 * kPi * 70 * t * (1.0 - t)); })},
      {"Impact/wood.wav", Make(0.2, [&](double t) { return 0.7 * std::exp(-t * 40.0) * nextNoise(); })},
      {"Impact/water.wav",
       Make(0.5, [&](double t) { return 0.5 * std::exp(-t * 8.0) * (low += 0.3 * (nextNoise() - low)); })},
  };
  for (const auto& s : sounds) {
    if (!WriteWav(sound / s.file, s.samples)) {
      std::fprintf(stderr, "mkwav: cannot write %s\n", (sound / s.file).string().c_str());
      return 1;
    }
  }
  return 0;
}
