// Movie frames at 640 x 480: decoding and copying each frame into a locked
// 1024 x 768 surface (32- and 16-bit), against decoding alone. The movie (a
// test pattern, MPEG-4 part 2, 2 s at 25 frames a second) is made by the
// ffmpeg tool when the benchmark starts.
// The decoding is FFmpeg's (the outside part); the copy into the surface is
// ours, so its peer is decoding alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Movie/plVideo.h"

namespace {

const std::string& MoviePath() {
  static const std::string path = [] {
    char name[] = "/tmp/kvMovieBenchXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    const std::string file = std::string(name) + ".avi";
    std::remove(name);
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=duration=2:size=640x480:rate=25 -c:v mpeg4 -q:v 4 " +
        file;
    if (std::system(command.c_str()) != 0) return std::string();
    return file;
  }();
  return path;
}

// One frame each iteration; the movie starts again after its last.
void Run(benchmark::State& state, uint32_t type) {
  plVideo::Movie* movie = MoviePath().empty() ? nullptr : plVideo::Open(MoviePath().c_str(), plVideo::kOpenPreloadAll);
  if (!movie) {
    state.SkipWithError("no movie (is the ffmpeg tool installed?)");
    return;
  }
  const uint32_t width = 1024, height = 768;
  const int32_t pitch = static_cast<int32_t>(width * 4);
  std::vector<uint8_t> surface(size_t(pitch) * height);
  for (auto _ : state) {
    plVideo::DoFrame(movie);
    if (type != plVideo::kSurfaceNone)
      plVideo::CopyToBuffer(movie, surface.data(), pitch, width, height, 192, 144, type | plVideo::kCopyAll);
    if (plVideo::GetCurrentFrame(movie) < plVideo::GetFrameCount(movie)) {
      plVideo::NextFrame(movie);
    } else {
      plVideo::GoTo(movie, 1);
    }
    benchmark::DoNotOptimize(surface.data());
  }
  state.SetItemsProcessed(state.iterations());
  plVideo::Close(movie);
}

void BM_DecodeOnly(benchmark::State& state) { Run(state, plVideo::kSurfaceNone); }
void BM_DecodeAndCopy32(benchmark::State& state) { Run(state, plVideo::kSurface32); }
void BM_DecodeAndCopy565(benchmark::State& state) { Run(state, plVideo::kSurface565); }
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndCopy32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndCopy565)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
