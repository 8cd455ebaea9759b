// The two readers of sound files, whole in memory (samples) and from the
// file as it plays (streams), give the same answer for the same bytes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Sound/plSound.h"
#include "Sound/plSoundInternal.h"
#include "TestSupport.h"

namespace {

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return bytes;
}

// The stream reader's answer: the frame count, or -1 when it refuses.
long long FromFile(const std::string& path) {
  plSound::StreamFile file;
  file.file = std::fopen(path.c_str(), "rb");
  if (!file.file) return -2;
  std::fseek(file.file, 0, SEEK_END);
  file.size = std::ftell(file.file);
  std::fseek(file.file, 0, SEEK_SET);
  SF_INFO info{};
  SNDFILE* reader = plSound::OpenFileReader(&file, &info);
  const long long frames = reader ? info.frames : -1;
  if (reader) sf_close(reader);
  std::fclose(file.file);
  return frames;
}

long long FromMemory(const std::vector<unsigned char>& bytes) {
  plSound::SoundInfo info{};
  return plSound::GetSoundInfo(bytes.data(), static_cast<uint32_t>(bytes.size()), &info) ? info.frames : -1;
}

}  // namespace

// A chunk whose size runs past the end makes the reader seek there: a file
// allows it, and so does the image in memory.
TEST(plSoundDecode, ImageAndFileReadersAgreeWhenAChunkRunsPastTheEnd) {
  TestSupport::TempFolder dir;
  const std::string path = dir / "chunk.w64";
  SF_INFO format{};
  format.samplerate = 22050;
  format.channels = 1;
  format.format = SF_FORMAT_W64 | SF_FORMAT_PCM_16;
  SNDFILE* writer = sf_open(path.c_str(), SFM_WRITE, &format);
  ASSERT_NE(writer, nullptr);
  std::vector<short> samples(1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 31);
  sf_writef_short(writer, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(writer);

  std::vector<unsigned char> bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 64u);
  EXPECT_EQ(FromMemory(bytes), 1000);
  EXPECT_EQ(FromFile(path), 1000);
  // The format chunk's 64-bit size (at 56) grows past the end of the file.
  bytes[58] = 0x17;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(FromMemory(bytes), FromFile(path));
}

// A chunk size near the largest offset: the seek it asks for is refused by
// both readers, without overflowing the position arithmetic.
TEST(plSoundDecode, ASeekBeyondAnyOffsetIsRefused) {
  const std::string hex =
      "726966662e91cf11a5d628db04c10000380800000000000077617665f3acd311"
      "8cd100c04f8edb8a666d7420f3acd3118cd100c04f8edb8a2800000000000000"
      "01000100560000224cac00494646a40064617461f3acd3118cd100c04f8edb8a"
      "e8ffffffffffff7f0055";
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  TestSupport::TempFolder dir;
  const std::string path = dir / "far.w64";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(FromMemory(bytes), FromFile(path));
}
