// Sound files made by the tests, and the mixed output of the loopback driver.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tools/SampleWav.h"
#include "Sound/plSound.h"

namespace ksTest {

// A 16-bit PCM WAV file in memory: `frames` frames of a sine tone.
inline std::vector<uint8_t> ToneWav(int rate, int channels, int bits, double hertz, double seconds,
                                    double amplitude = 0.5) {
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
  const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * bytesPerSample;
  std::vector<uint8_t> out =
      WavHeader(static_cast<uint32_t>(rate), static_cast<uint32_t>(channels), static_cast<uint32_t>(bits), dataBytes);
  auto put16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * hertz * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 16) {
        put16(static_cast<uint32_t>(static_cast<int16_t>(std::lround(v * 32767.0))) & 0xFFFF);
      } else {
        out.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
      }
    }
  }
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Interleaved stereo frames of the loopback driver.
struct Mix {
  std::vector<int16_t> samples;

  size_t Frames() const { return samples.size() / 2; }
  // Root mean square of one channel (0 left, 1 right), 0 to 1.
  double Rms(int channel, size_t first = 0, size_t count = SIZE_MAX) const {
    const size_t end = std::min(Frames(), count == SIZE_MAX ? Frames() : first + count);
    if (end <= first) return 0.0;
    double sum = 0.0;
    for (size_t i = first; i < end; ++i) {
      const double v = samples[i * 2 + channel] / 32768.0;
      sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - first));
  }
  // Strength of a frequency in one channel (Goertzel), as an amplitude 0 to 1.
  double ToneLevel(int channel, double hertz, int rate) const {
    const size_t n = Frames();
    if (!n) return 0.0;
    const double w = 2.0 * M_PI * hertz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double s = samples[i * 2 + channel] / 32768.0 + k * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
  }
};

inline Mix Render(plSound::Driver* driver, uint32_t frames) {
  Mix mix;
  mix.samples.resize(size_t(frames) * 2);
  plSound::RenderLoopback(driver, mix.samples.data(), frames);
  return mix;
}

}  // namespace ksTest
