// What the sample-data generators, the sound tests and benchmarks share:
// PCM WAV files in memory (the RIFF layout, one "fmt " and one "data"
// chunk).
#pragma once

#include <cstdint>
#include <vector>

// The header of a PCM WAV file whose data chunk holds `dataBytes` bytes.
inline std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t dataBytes) {
  std::vector<uint8_t> out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t bytesPerFrame = channels * (bits / 8);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);  // PCM
  put16(channels);
  put32(rate);
  put32(rate * bytesPerFrame);
  put16(bytesPerFrame);
  put16(bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  return out;
}

// A whole 16-bit PCM WAV file of interleaved samples.
inline std::vector<uint8_t> Wav16(uint32_t rate, uint32_t channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out = WavHeader(rate, channels, 16, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t s : samples) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return out;
}
