// The movie player on libavformat, libavcodec and libswscale.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Movie/plVideo.h"
#include "Win32/plWin32File.h"
#include "Win32/plWin32Kernel.h"

namespace plVideo {

namespace {

// The movie libraries are loaded when the first movie opens, not with the
// program: most runs play none. Each function the player calls, with the
// library that holds it.
#define PL_VIDEO_FUNCTIONS(X)               \
  X(avutil, av_dict_free)                   \
  X(avutil, av_dict_set)                    \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_free)                        \
  X(avutil, av_freep)                       \
  X(avutil, av_get_packed_sample_fmt)       \
  X(avutil, av_malloc)                      \
  X(avutil, av_pix_fmt_desc_get)            \
  X(avutil, av_rescale)                     \
  X(avutil, av_sample_fmt_is_planar)        \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_find_decoder)          \
  X(avcodec, avcodec_flush_buffers)         \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, av_find_best_stream)          \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(avformat, avformat_alloc_context)       \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)          \
  X(avformat, avio_alloc_context)           \
  X(avformat, avio_context_free)            \
  X(swscale, sws_scale)                     \
  X(swscale, sws_getCachedContext)          \
  X(swscale, sws_freeContext)

enum MovieLibrary { kAvUtil, kAvCodec, kAvFormat, kSwScale, kLibraryCount };
constexpr MovieLibrary avutil = kAvUtil;
constexpr MovieLibrary avcodec = kAvCodec;
constexpr MovieLibrary avformat = kAvFormat;
constexpr MovieLibrary swscale = kSwScale;

// The shared objects of the version the player is built against.
const char* const kLibraryNames[kLibraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

struct MovieApi {
  bool loaded = false;
#define PL_VIDEO_MEMBER(library, name) decltype(&::name) name = nullptr;
  PL_VIDEO_FUNCTIONS(PL_VIDEO_MEMBER)
#undef PL_VIDEO_MEMBER
};

// Loads the libraries once; on failure says once, on the debugger output
// and standard error, that movies do not play, and every open fails.
MovieApi LoadMovieApi() {
  MovieApi api;
  void* handles[kLibraryCount] = {};
  std::string missing;
  for (int i = 0; i < kLibraryCount; ++i) {
    handles[i] = dlopen(kLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) missing += std::string(missing.empty() ? "" : ", ") + kLibraryNames[i];
  }
  bool complete = missing.empty();
#define PL_VIDEO_LOAD(library, name)                                                \
  if (complete) {                                                                   \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name)); \
    if (!api.name) {                                                                \
      complete = false;                                                             \
      missing = std::string(kLibraryNames[library]) + " without " #name;            \
    }                                                                               \
  }
  PL_VIDEO_FUNCTIONS(PL_VIDEO_LOAD)
#undef PL_VIDEO_LOAD
  if (!complete) {
    const std::string line = "movies: the movie libraries cannot be loaded (" + missing + "): no movie plays\n";
    OutputDebugStringA(line.c_str());
    std::fputs(line.c_str(), stderr);
    return MovieApi();
  }
  // Loaded for good: the functions stay valid for the process's life.
  api.loaded = true;
  return api;
}

const MovieApi& Av() {
  static const MovieApi api = LoadMovieApi();
  return api;
}

// The containers movies come in. Others are refused before they are read:
// some demuxers open what a file names (a playlist or a manifest fetches
// addresses, a session description binds ports).
constexpr const char* kContainers = "avi,matroska,webm,mov,mp4,ogg";
// What a container may open besides the movie itself: local files only.
constexpr const char* kProtocols = "file";
// Packets read in one call without a picture before the call gives up; the
// next call goes on where it stopped.
constexpr int kPacketsPerCall = 256;
// A movie that gives no picture for this long of playing is over; one call
// counts for a second at most.
constexpr uint64_t kStallMicroseconds = 5000000;
constexpr uint64_t kMaxStep = 1000000;

TimeSource g_timeSource = nullptr;
plSound::Driver* g_soundOutput = nullptr;
AllocFunction g_allocate = nullptr;
FreeFunction g_release = nullptr;

uint64_t Now() {
  if (g_timeSource) return g_timeSource();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void* Alloc(uint64_t bytes) {
  if (bytes == 0 || bytes > 0xFFFFFFFFull) return nullptr;
  if (g_allocate && g_release) return g_allocate(static_cast<uint32_t>(bytes));
  return std::malloc(static_cast<size_t>(bytes));
}

void Free(void* block) {
  if (!block) return;
  if (g_allocate && g_release) {
    g_release(block);
  } else {
    std::free(block);
  }
}

// A file read through the platform's file layer, or from memory when
// preloaded.
struct Source {
  FILE* file = nullptr;
  uint8_t* image = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  Source* s = static_cast<Source*>(opaque);
  if (s->image) {
    const int64_t left = s->size - s->position;
    const int n = static_cast<int>(std::min<int64_t>(left, size));
    if (n <= 0) return AVERROR_EOF;
    std::memcpy(buffer, s->image + s->position, static_cast<size_t>(n));
    s->position += n;
    return n;
  }
  const size_t n = fread(buffer, 1, static_cast<size_t>(size), s->file);
  return n ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  Source* s = static_cast<Source*>(opaque);
  if (whence == AVSEEK_SIZE) return s->size;
  int64_t base = (whence & 3) == SEEK_CUR ? s->position : (whence & 3) == SEEK_END ? s->size : 0;
  const int64_t target = base + offset;
  if (target < 0 || target > s->size) return -1;
  if (!s->image && fseeko(s->file, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
  s->position = target;
  return target;
}

}  // namespace

struct Movie {
  Source source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  AVCodecContext* audio = nullptr;  // null: a silent movie
  AVFrame* sound = nullptr;
  int audioStream = -1;
  plSound::Queue* queue = nullptr;
  std::vector<int16_t> pcm;
  bool alpha = false;
  bool endOfStream = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameCount = 0;
  uint32_t rate = 0;
  uint32_t rateDivisor = 1;
  uint32_t current = 1;       // the frame DoFrame decodes
  uint32_t decoded = 0;       // pictures decoded since the start
  uint32_t last = 0;          // the frame held in `pixels`
  uint8_t* pixels = nullptr;  // height rows of width pixels, bytes blue, green, red, alpha
  uint32_t pitch = 0;         // bytes from one row to the next
  uint64_t due = 0;           // when the current frame may be decoded
  bool started = false;
  uint64_t lastCall = 0;        // when DoFrame last ran (0: never)
  uint64_t withoutPicture = 0;  // playing time since the last picture
  bool stalled = false;         // no picture came for too long: the movie is over
};

namespace {

void FreeMovie(Movie* m) {
  plSound::CloseQueue(m->queue);
  Av().av_frame_free(&m->sound);
  Av().avcodec_free_context(&m->audio);
  if (m->scaler) Av().sws_freeContext(m->scaler);
  Av().av_frame_free(&m->picture);
  Av().av_packet_free(&m->packet);
  Av().avcodec_free_context(&m->codec);
  if (m->format) Av().avformat_close_input(&m->format);
  if (m->io) {
    Av().av_freep(&m->io->buffer);
    Av().avio_context_free(&m->io);
  }
  if (m->source.file) fclose(m->source.file);
  Free(m->source.image);
  Free(m->pixels);
  delete m;
}

bool OpenDecoder(Movie* m) {
  m->stream = Av().av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->stream < 0) return false;
  AVStream* st = m->format->streams[m->stream];
  const AVCodec* decoder = Av().avcodec_find_decoder(st->codecpar->codec_id);
  if (!decoder) return false;
  m->codec = Av().avcodec_alloc_context3(decoder);
  if (!m->codec || Av().avcodec_parameters_to_context(m->codec, st->codecpar) < 0) return false;
  m->codec->thread_count = 1;
  if (Av().avcodec_open2(m->codec, decoder, nullptr) < 0) return false;
  if (m->codec->width <= 0 || m->codec->height <= 0 || uint32_t(m->codec->width) > kMaxSide ||
      uint32_t(m->codec->height) > kMaxSide)
    return false;
  m->width = static_cast<uint32_t>(m->codec->width);
  m->height = static_cast<uint32_t>(m->codec->height);

  AVRational fps = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (fps.num <= 0 || fps.den <= 0) fps = AVRational{25, 1};
  m->rate = static_cast<uint32_t>(fps.num);
  m->rateDivisor = static_cast<uint32_t>(fps.den);
  int64_t frames = st->nb_frames;
  if (frames <= 0 && m->format->duration > 0)
    frames = Av().av_rescale(m->format->duration, fps.num, int64_t(fps.den) * AV_TIME_BASE);
  m->frameCount = static_cast<uint32_t>(std::clamp<int64_t>(frames, 1, 0x7FFFFFFF));

  m->packet = Av().av_packet_alloc();
  m->picture = Av().av_frame_alloc();
  // The converter writes whole vector blocks: rows are padded to 64 bytes
  // and a spare row follows the last.
  m->pitch = (m->width * 4u + 63u) & ~63u;
  const uint64_t bytes = uint64_t(m->pitch) * (m->height + 1u);
  m->pixels = static_cast<uint8_t*>(Alloc(bytes));
  if (!m->packet || !m->picture || !m->pixels) return false;
  std::memset(m->pixels, 0, static_cast<size_t>(bytes));
  return true;
}

// The movie's sound, when it has some that decodes and a driver is set;
// without it the movie is silent.
void OpenAudio(Movie* m) {
  if (!g_soundOutput) return;
  const int index = Av().av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->stream, nullptr, 0);
  if (index < 0) return;
  const AVCodecParameters* par = m->format->streams[index]->codecpar;
  const AVCodec* decoder = Av().avcodec_find_decoder(par->codec_id);
  if (!decoder) return;
  AVCodecContext* audio = Av().avcodec_alloc_context3(decoder);
  if (!audio || Av().avcodec_parameters_to_context(audio, par) < 0 || Av().avcodec_open2(audio, decoder, nullptr) < 0 ||
      audio->ch_layout.nb_channels < 1) {
    Av().avcodec_free_context(&audio);
    return;
  }
  const int channels = std::min(audio->ch_layout.nb_channels, 2);
  m->queue = plSound::OpenQueue(g_soundOutput, audio->sample_rate, channels);
  m->sound = Av().av_frame_alloc();
  if (!m->queue || !m->sound) {
    plSound::CloseQueue(m->queue);
    m->queue = nullptr;
    Av().av_frame_free(&m->sound);
    Av().avcodec_free_context(&audio);
    return;
  }
  m->audio = audio;
  m->audioStream = index;
}

// One sample of a decoded sound frame as a 16-bit value.
int16_t SampleAt(const AVFrame* f, int channel, int index, int channels) {
  const AVSampleFormat format = static_cast<AVSampleFormat>(f->format);
  const bool planar = Av().av_sample_fmt_is_planar(format) != 0;
  const uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
  const size_t at = planar ? size_t(index) : size_t(index) * size_t(channels) + size_t(channel);
  switch (Av().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return static_cast<int16_t>((int(base[at]) - 128) << 8);
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(base)[at];
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(reinterpret_cast<const int32_t*>(base)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
      return static_cast<int16_t>(
          std::lrint(std::clamp(reinterpret_cast<const float*>(base)[at], -1.f, 1.f) * 32767.f));
    case AV_SAMPLE_FMT_DBL:
      return static_cast<int16_t>(
          std::lrint(std::clamp(reinterpret_cast<const double*>(base)[at], -1.0, 1.0) * 32767.0));
    default:
      return 0;
  }
}

// Decodes a packet of the movie's sound and hands its frames to the driver.
void DecodeAudio(Movie* m, const AVPacket* packet) {
  if (Av().avcodec_send_packet(m->audio, packet) < 0) return;
  while (Av().avcodec_receive_frame(m->audio, m->sound) == 0) {
    const AVFrame* f = m->sound;
    const int inChannels = f->ch_layout.nb_channels;
    const int outChannels = std::min(inChannels, 2);
    if (inChannels < 1 || f->nb_samples <= 0 || outChannels != std::min(m->audio->ch_layout.nb_channels, 2)) continue;
    m->pcm.resize(size_t(f->nb_samples) * size_t(outChannels));
    for (int i = 0; i < f->nb_samples; ++i)
      for (int c = 0; c < outChannels; ++c) m->pcm[size_t(i) * outChannels + c] = SampleAt(f, c, i, inChannels);
    plSound::QueueFrames(m->queue, m->pcm.data(), static_cast<uint32_t>(f->nb_samples));
  }
}

enum class Decoded { kPicture, kEnd, kNotYet };

// The next picture of the stream into m->picture; kEnd at the stream's end,
// kNotYet when many packets gave none (the next call reads on).
Decoded DecodeNext(Movie* m) {
  for (int packets = 0;; ++packets) {
    const int got = Av().avcodec_receive_frame(m->codec, m->picture);
    if (got == 0) return Decoded::kPicture;
    if (got != AVERROR(EAGAIN) || m->endOfStream) return Decoded::kEnd;
    if (packets >= kPacketsPerCall) return Decoded::kNotYet;
    const int read = Av().av_read_frame(m->format, m->packet);
    if (read < 0) {
      m->endOfStream = true;
      Av().avcodec_send_packet(m->codec, nullptr);
      continue;
    }
    if (m->packet->stream_index == m->stream) {
      Av().avcodec_send_packet(m->codec, m->packet);
    } else if (m->audio && m->packet->stream_index == m->audioStream) {
      DecodeAudio(m, m->packet);
    }
    Av().av_packet_unref(m->packet);
  }
}

void Rewind(Movie* m) {
  Av().av_seek_frame(m->format, m->stream, 0, AVSEEK_FLAG_BACKWARD);
  Av().avcodec_flush_buffers(m->codec);
  if (m->audio) Av().avcodec_flush_buffers(m->audio);
  m->endOfStream = false;
  m->decoded = 0;
}

bool ConvertPicture(Movie* m) {
  const AVFrame* f = m->picture;
  m->scaler = Av().sws_getCachedContext(m->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                        static_cast<int>(m->width), static_cast<int>(m->height), AV_PIX_FMT_BGRA,
                                        SWS_POINT, nullptr, nullptr, nullptr);
  if (!m->scaler) return false;
  uint8_t* planes[4] = {m->pixels, nullptr, nullptr, nullptr};
  int pitches[4] = {static_cast<int>(m->pitch), 0, 0, 0};
  Av().sws_scale(m->scaler, f->data, f->linesize, 0, f->height, planes, pitches);
  const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  const bool sourceAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  if (!m->alpha || !sourceAlpha) {
    for (uint32_t row = 0; row < m->height; ++row) {
      uint8_t* p = m->pixels + size_t(row) * m->pitch;
      for (uint32_t i = 0; i < m->width; ++i) p[i * 4 + 3] = 0xFF;
    }
  }
  return true;
}

// A pixel as 0xAARRGGBB (bytes blue, green, red, alpha in memory).
inline uint16_t To565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}
inline uint16_t To555(uint32_t p) {
  return static_cast<uint16_t>(0x8000 | ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
}
inline uint16_t To4444(uint32_t p) {
  return static_cast<uint16_t>(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
}

template <uint16_t (*Convert)(uint32_t)>
void CopyRow16(const uint8_t* from, uint8_t* to, uint32_t count) {
  // Converted a block at a time into aligned storage, then copied out.
  constexpr uint32_t kBlock = 256;
  uint32_t in[kBlock];
  uint16_t out[kBlock];
  for (uint32_t done = 0; done < count; done += kBlock) {
    const uint32_t n = std::min(kBlock, count - done);
    std::memcpy(in, from + size_t(done) * 4, size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) out[i] = Convert(in[i]);
    std::memcpy(to + size_t(done) * 2, out, size_t(n) * 2);
  }
}

}  // namespace

void SetTimeSource(TimeSource source) { g_timeSource = source; }

void SetSoundOutput(plSound::Driver* driver) { g_soundOutput = driver; }

void Pause(Movie* m, bool pause) {
  if (m) plSound::PauseQueue(m->queue, pause);
}

void SetMemoryFunctions(AllocFunction allocate, FreeFunction release) {
  g_allocate = allocate;
  g_release = release;
}

Movie* Open(const char* path, uint32_t flags) {
  if (!path || !Av().loaded) return nullptr;
  FILE* f = plCrt::Fopen(path, "rb");
  if (!f) return nullptr;
  Movie* m = new Movie;
  m->source.file = f;
  m->alpha = (flags & kOpenAlpha) != 0;
  if (fseeko(f, 0, SEEK_END) == 0) m->source.size = static_cast<int64_t>(ftello(f));
  fseeko(f, 0, SEEK_SET);
  if (m->source.size <= 0) {
    FreeMovie(m);
    return nullptr;
  }
  if (flags & kOpenPreloadAll) {
    m->source.image = static_cast<uint8_t*>(Alloc(static_cast<uint64_t>(m->source.size)));
    if (!m->source.image ||
        fread(m->source.image, 1, static_cast<size_t>(m->source.size), f) != static_cast<size_t>(m->source.size)) {
      FreeMovie(m);
      return nullptr;
    }
    fclose(f);
    m->source.file = nullptr;
  }
  constexpr int kBuffer = 1 << 16;
  uint8_t* buffer = static_cast<uint8_t*>(Av().av_malloc(kBuffer));
  m->io = buffer ? Av().avio_alloc_context(buffer, kBuffer, 0, &m->source, ReadPacket, nullptr, SeekSource) : nullptr;
  if (!m->io) {
    Av().av_free(buffer);
    FreeMovie(m);
    return nullptr;
  }
  m->format = Av().avformat_alloc_context();
  if (!m->format) {
    FreeMovie(m);
    return nullptr;
  }
  m->format->pb = m->io;
  m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  Av().av_dict_set(&options, "format_whitelist", kContainers, 0);
  Av().av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
  const int opened = Av().avformat_open_input(&m->format, nullptr, nullptr, &options);
  Av().av_dict_free(&options);
  if (opened < 0) {
    m->format = nullptr;  // freed by the failed open
    FreeMovie(m);
    return nullptr;
  }
  if (Av().avformat_find_stream_info(m->format, nullptr) < 0 || !OpenDecoder(m)) {
    FreeMovie(m);
    return nullptr;
  }
  OpenAudio(m);
  return m;
}

void Close(Movie* m) {
  if (m) FreeMovie(m);
}

uint32_t GetWidth(const Movie* m) { return m ? m->width : 0; }
uint32_t GetHeight(const Movie* m) { return m ? m->height : 0; }
uint32_t GetFrameCount(const Movie* m) { return m ? m->frameCount : 0; }
uint32_t GetFrameRate(const Movie* m) { return m ? m->rate : 0; }
uint32_t GetFrameRateDivisor(const Movie* m) { return m ? m->rateDivisor : 1; }
uint32_t GetCurrentFrame(const Movie* m) { return m ? m->current : 0; }
uint32_t GetLastFrameNumber(const Movie* m) { return m ? m->last : 0; }
bool HasAlpha(const Movie* m) { return m && m->alpha; }

bool Wait(Movie* m) {
  if (!m) return true;
  const uint64_t now = Now();
  if (!m->started) {
    m->started = true;
    m->due = now;
  }
  return now < m->due;
}

bool DoFrame(Movie* m) {
  if (!m) return false;
  // The next frame is due one period later; a movie that fell behind starts
  // counting again from now rather than racing to catch up.
  const uint64_t period = uint64_t(1000000) * m->rateDivisor / std::max<uint32_t>(m->rate, 1);
  const uint64_t now = Now();
  m->due = m->due + period < now ? now + period : m->due + period;
  m->started = true;
  if (m->stalled) return false;
  // The time spent playing since the last call: a pause (or a long wait of
  // the program) counts as one second at most.
  const uint64_t played = m->lastCall && now > m->lastCall ? std::min<uint64_t>(now - m->lastCall, kMaxStep) : 0;
  m->lastCall = now;
  // The frame held already (a finished movie stays on its last frame).
  if (m->last == m->current && m->decoded == m->current) return true;
  if (m->decoded >= m->current) Rewind(m);
  Decoded result = Decoded::kNotYet;
  while (m->decoded < m->current) {
    result = DecodeNext(m);
    if (result != Decoded::kPicture) break;
    ++m->decoded;
    m->withoutPicture = 0;
  }
  if (m->decoded < m->current) {
    if (result == Decoded::kEnd && m->decoded > 0) {
      // The stream ended before its announced length: that is its length.
      if (m->decoded < m->frameCount) m->frameCount = m->decoded;
    } else if (result == Decoded::kEnd || (m->withoutPicture += played) >= kStallMicroseconds) {
      // A stream without a picture, or none for a long while: it is over,
      // whatever its header announces.
      m->stalled = true;
    }
    return false;
  }
  if (!ConvertPicture(m)) return false;
  m->last = m->current;
  return true;
}

bool Stalled(const Movie* m) { return m && m->stalled; }

void NextFrame(Movie* m) {
  if (m && m->current < m->frameCount) ++m->current;
}

void GoTo(Movie* m, uint32_t frame) {
  if (!m) return;
  m->current = std::clamp<uint32_t>(frame, 1, m->frameCount);
  if (m->decoded >= m->current) Rewind(m);
}

bool CopyToBuffer(Movie* m, void* dest, int32_t pitch, uint32_t width, uint32_t height, int32_t x, int32_t y,
                  uint32_t flags) {
  if (!m || !dest || !m->last) return false;
  const uint32_t type = flags & kSurfaceMask;
  uint32_t bytes = 0;
  switch (type) {
    case kSurface32:
      bytes = 4;
      break;
    case kSurface565:
    case kSurface555:
    case kSurface4444:
      bytes = 2;
      break;
    default:
      return false;
  }
  if (pitch <= 0 || uint64_t(pitch) < uint64_t(width) * bytes) return false;
  // The part of the frame that lands on the surface, in 64 bits.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + m->width, width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + m->height, height);
  if (left >= right || top >= bottom) return true;
  const uint32_t count = static_cast<uint32_t>(right - left);
  uint8_t* base = static_cast<uint8_t*>(dest);
  for (int64_t row = top; row < bottom; ++row) {
    const uint8_t* from = m->pixels + uint64_t(row - y) * m->pitch + uint64_t(left - x) * 4u;
    uint8_t* to = base + uint64_t(row) * uint64_t(pitch) + uint64_t(left) * bytes;
    switch (type) {
      case kSurface32:
        std::memcpy(to, from, size_t(count) * 4);
        break;
      case kSurface565:
        CopyRow16<To565>(from, to, count);
        break;
      case kSurface555:
        CopyRow16<To555>(from, to, count);
        break;
      default:
        CopyRow16<To4444>(from, to, count);
        break;
    }
  }
  return true;
}

}  // namespace plVideo
