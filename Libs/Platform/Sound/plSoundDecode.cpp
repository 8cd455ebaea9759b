// Sound files: sizes, reads and decoding through libsndfile.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Sound/plSoundInternal.h"
#include "Win32/plWin32File.h"

namespace plSound {

namespace {

// A libsndfile reader over a block of memory.
struct MemoryImage {
  // Borrowed, not copied: the image must stay in place until the reader is closed.
  const unsigned char* data;
  sf_count_t size;
  sf_count_t position;
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryImage*>(user)->size; }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryImage* m = static_cast<MemoryImage*>(user);
  // SEEK_SET counts from 0. With 100 bytes, SEEK_END and an offset of -10 lead to 90.
  sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
  sf_count_t target = 0;
  // Past the end is a place, as in a file: reads there give nothing. Before
  // the start, or beyond what an offset holds, is none.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  m->position = target;
  return target;
}

sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user) {
  MemoryImage* m = static_cast<MemoryImage*>(user);
  // Negative after a seek past the end: size 100 and position 120 give -20, which the test below
  // turns into an empty read.
  sf_count_t left = m->size - m->position;
  if (count > left) count = left;
  if (count <= 0) return 0;
  std::memcpy(ptr, m->data + m->position, static_cast<size_t>(count));
  m->position += count;
  return count;
}

// Fills the write slot of both callback tables; the readers here are opened with SFM_READ.
sf_count_t NoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryImage*>(user)->position; }

// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO g_memoryIO = {MemoryLength, MemorySeek, MemoryRead, NoWrite, MemoryTell};

sf_count_t StreamLength(void* user) { return static_cast<StreamFile*>(user)->size; }

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  FILE* f = static_cast<StreamFile*>(user)->file;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return -1;
  // libsndfile expects the new position, while fseeko only reports success, so the position is
  // asked for separately.
  return static_cast<sf_count_t>(ftello(f));
}

sf_count_t StreamRead(void* ptr, sf_count_t count, void* user) {
  // A negative count would turn into a huge size_t in the fread below.
  if (count <= 0) return 0;
  return static_cast<sf_count_t>(fread(ptr, 1, static_cast<size_t>(count), static_cast<StreamFile*>(user)->file));
}

sf_count_t StreamTell(void* user) { return static_cast<sf_count_t>(ftello(static_cast<StreamFile*>(user)->file)); }

SF_VIRTUAL_IO g_fileIO = {StreamLength, StreamSeek, StreamRead, NoWrite, StreamTell};

// The mask drops the container type and leaves the encoding. Whatever has no case, such as Vorbis,
// counts as 16. This describes the file only, since decoding delivers 16-bit samples in every
// case.
int32_t BitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    default:
      return 16;
  }
}

}  // namespace

// Also keeps DecodeImage's size within 32 bits: at most 2^26 frames * 2 channels * 2 bytes = 2^28
// bytes.
bool InfoWithinLimits(const SF_INFO& info) {
  return info.channels >= 1 && info.channels <= kMaxChannels && info.samplerate >= kMinFrequency &&
         info.samplerate <= kMaxFrequency && info.frames >= 0 && info.frames <= kMaxFrames;
}

int64_t FileSize(const char* path) {
  if (!path) return -1;
  FILE* f = plCrt::Fopen(path, "rb");
  if (!f) return -1;
  int64_t size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = static_cast<int64_t>(ftello(f));
  fclose(f);
  // The largest size returned is 2 GiB less one byte.
  if (size > 0x7FFFFFFF) return -1;
  return size;
}

bool FileRead(const char* path, void* block, uint32_t size) {
  if (!path || (!block && size)) return false;
  FILE* f = plCrt::Fopen(path, "rb");
  if (!f) return false;
  // A longer file is fine, a shorter one fails, though the block may then be partly overwritten.
  const bool ok = fread(block, 1, size, f) == size;
  fclose(f);
  return ok;
}

// Reports what the header says without applying the limits, so success here does not mean that
// DecodeImage accepts the image.
bool GetSoundInfo(const void* image, uint32_t size, SoundInfo* info) {
  if (!image || !info) return false;
  MemoryImage m{static_cast<const unsigned char*>(image), static_cast<sf_count_t>(size), 0};
  SF_INFO sf{};
  SNDFILE* s = sf_open_virtual(&g_memoryIO, SFM_READ, &sf, &m);
  if (!s) return false;
  info->channels = sf.channels;
  info->frequency = sf.samplerate;
  info->bits = BitsOf(sf.format);
  info->frames = sf.frames;
  sf_close(s);
  return true;
}

// On success the caller owns out->frames, which came from AllocMemory. On failure, out is left
// untouched.
bool DecodeImage(const void* image, uint32_t size, DecodedSound* out) {
  if (!image || !out) return false;
  MemoryImage m{static_cast<const unsigned char*>(image), static_cast<sf_count_t>(size), 0};
  SF_INFO sf{};
  SNDFILE* s = sf_open_virtual(&g_memoryIO, SFM_READ, &sf, &m);
  if (!s) return false;
  if (!InfoWithinLimits(sf)) {
    sf_close(s);
    return false;
  }
  // The header's frame count bounds the block; what is read is kept.
  const uint64_t bytes = static_cast<uint64_t>(sf.frames) * static_cast<uint64_t>(sf.channels) * 2u;
  int16_t* frames = nullptr;
  sf_count_t read = 0;
  // A sound without frames is still a success, with a null block and a count of 0.
  if (bytes) {
    frames = static_cast<int16_t*>(AllocMemory(static_cast<uint32_t>(bytes)));
    if (!frames) {
      sf_close(s);
      return false;
    }
    read = sf_readf_short(s, frames, sf.frames);
    if (read < 0) read = 0;
  }
  sf_close(s);
  out->info.channels = sf.channels;
  out->info.frequency = sf.samplerate;
  out->info.bits = BitsOf(sf.format);
  out->info.frames = read;
  out->frames = frames;
  // The count is what was really decoded, which may be less than the header promised; the block
  // keeps its full size.
  out->frameCount = static_cast<uint32_t>(read);
  return true;
}

// The reader keeps the pointer and passes it to each callback, so the StreamFile must outlive it.
// Closing the reader leaves the FILE open for its owner to close.
SNDFILE* OpenFileReader(StreamFile* file, SF_INFO* info) { return sf_open_virtual(&g_fileIO, SFM_READ, info, file); }

}  // namespace plSound
