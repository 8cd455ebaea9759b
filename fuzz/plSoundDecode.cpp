// Sound files from arbitrary bytes, read both ways the player reads them:
// whole from memory (samples) and from the file as it plays (streams). The
// two readers must agree on whether the bytes are a sound and on its frame
// count.
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "Sound/plSound.h"
#include "Sound/plSoundInternal.h"

namespace {

FuzzSupport::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file.Create("sound");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF || !g_file.Fill(data, size)) return 0;
  plSound::SoundInfo info{};
  const bool fromMemory = plSound::GetSoundInfo(data, static_cast<uint32_t>(size), &info);
  plSound::StreamFile file;
  file.file = std::fopen(g_file.Path().c_str(), "rb");
  if (!file.file) return 0;
  file.size = static_cast<int64_t>(size);
  SF_INFO streamInfo{};
  SNDFILE* reader = plSound::OpenFileReader(&file, &streamInfo);
  const bool fromFile = reader != nullptr;
  if (reader) sf_close(reader);
  std::fclose(file.file);
  if (fromMemory != fromFile || (fromMemory && info.frames != streamInfo.frames)) std::abort();
  return 0;
}
