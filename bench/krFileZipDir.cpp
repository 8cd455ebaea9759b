// Extraction of every entry of a generated 64 MB pak through krFile and the
// archive registry, against plain zlib inflate (with the CRC check) of the
// same data in the same binary; the same for 20,000 small entries; and the
// mount time of a pak of 20,000 entries.
#include "Core/krFileZipDir.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/krFile.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"

namespace {

struct Entry {
  std::string key;  // registry path
  u32 method = 0;
  u64 dataOffset = 0;
  u32 compressed = 0;
  u32 uncompressed = 0;
  u32 crc = 0;
};

struct Pak {
  std::string folder;
  std::string path;
  std::vector<Entry> entries;
  u64 totalBytes = 0;
};

// Text-like content that deflates about 3:1, or noise that does not deflate.
std::string Content(std::mt19937& rng, size_t size, bool noise) {
  static const char* words[] = {"castle ",  "keep ",    "granary ", "wall ",   "tower ",  "market ", "field ",
                                "soldier ", "peasant ", "road ",    "bridge ", "forest ", "\r\n"};
  std::string s;
  s.reserve(size);
  if (noise) {
    while (s.size() < size) s.push_back(static_cast<char>(rng()));
  } else {
    while (s.size() < size) {
      s += words[rng() % 13];
      if (rng() % 7 == 0) s += std::to_string(rng() % 100000);
    }
    s.resize(size);
  }
  return s;
}

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

std::string MakeFolder() {
  char tmpl[] = "/tmp/krbenchpakXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  Folders().push_back(tmpl);
  return tmpl;
}

// Small and large entries, every third one stored, 64 MB in all; or 20,000
// small ones (256 bytes to 4 KiB).
template <bool kSmall>
Pak& MakePak() {
  static Pak* pak = [] {
    Pak* p = new Pak;
    p->folder = MakeFolder();
    p->path = p->folder + "/bench.pak";
    std::mt19937 rng(1234);
    {
      krFileZipDir zip(p->path.c_str(), "wbpk");
      u64 total = 0;
      for (int i = 0; kSmall ? i < 20000 : total < (64u << 20); ++i) {
        size_t size = kSmall          ? 256 + rng() % 3840
                      : (i % 10 == 0) ? (1u << 20) + rng() % (3u << 20)
                                      : 512 + rng() % (32u << 10);
        bool stored = i % 3 == 0;
        std::string data = Content(rng, size, stored && i % 2 == 0);
        krStreamBin s;
        s.SetData(data.data(), static_cast<u32>(data.size()));
        std::string name = "data/e" + std::to_string(i) + (stored ? ".dds" : ".ini");
        zip.AddFileUndated(name.c_str(), &s, static_cast<u32>(data.size()), stored);
        total += size;
      }
      p->totalBytes = total;
    }
    // Where each entry's data lies, for the plain inflate.
    unzFile u = unzOpen(p->path.c_str());
    FILE* f = std::fopen(p->path.c_str(), "rb");
    char name[256];
    for (int err = unzGoToFirstFile(u); err == UNZ_OK; err = unzGoToNextFile(u)) {
      unz_entry_state st{};
      unzGetCurrentFileInfo(u, &st, name, sizeof(name), nullptr, 0, nullptr, 0);
      unsigned char h[30];
      fseeko(f, st.offset_curfile, SEEK_SET);
      if (std::fread(h, 1, 30, f) != 30) std::abort();
      Entry e;
      e.key = p->folder + "/bench/" + name;
      e.method = st.info.compression_method;
      e.dataOffset = st.offset_curfile + 30u + (h[26] | h[27] << 8) + (h[28] | h[29] << 8);
      e.compressed = st.info.compressed_size;
      e.uncompressed = st.info.uncompressed_size;
      e.crc = static_cast<u32>(st.info.crc);
      p->entries.push_back(e);
    }
    std::fclose(f);
    unzClose(u);
    return p;
  }();
  return *pak;
}

Pak& BigPak() { return MakePak<false>(); }
Pak& SmallPak() { return MakePak<true>(); }

template <Pak& (*Which)()>
void BM_ExtractThroughRegistry(benchmark::State& state) {
  Pak& pak = Which();
  krFileZipDirManager registry;
  registry.Mount(pak.path.c_str());
  for (auto _ : state) {
    for (const Entry& e : pak.entries) {
      krFile file(e.key.c_str(), "rb");
      if (!file.IsOpen() || file.GetLength() != e.uncompressed) state.SkipWithError("extraction failed");
      benchmark::DoNotOptimize(file.GetLength());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pak.totalBytes));
}
template <Pak& (*Which)()>
void BM_PlainInflate(benchmark::State& state) {
  Pak& pak = Which();
  std::vector<unsigned char> in;
  FILE* f = std::fopen(pak.path.c_str(), "rb");
  for (auto _ : state) {
    for (const Entry& e : pak.entries) {
      in.resize(e.compressed);
      // Each entry lands in a buffer of its own, as it does through krFile.
      std::unique_ptr<unsigned char[]> out(new unsigned char[e.uncompressed ? e.uncompressed : 1]);
      fseeko(f, static_cast<off_t>(e.dataOffset), SEEK_SET);
      if (std::fread(in.data(), 1, in.size(), f) != in.size()) state.SkipWithError("read failed");
      if (e.method == 0) {
        std::copy(in.begin(), in.end(), out.get());
      } else {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.get();
        z.avail_out = e.uncompressed;
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
      }
      // The registry checks each entry's CRC as it extracts: so does this.
      if (crc32(crc32(0L, Z_NULL, 0), out.get(), e.uncompressed) != e.crc) state.SkipWithError("bad CRC");
      benchmark::DoNotOptimize(out.get());
    }
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pak.totalBytes));
}
BENCHMARK(BM_ExtractThroughRegistry<BigPak>)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PlainInflate<BigPak>)->Unit(benchmark::kMillisecond)->MinTime(3);
// Opens of 20,000 small entries: here the cost of each open shows.
BENCHMARK(BM_ExtractThroughRegistry<SmallPak>)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainInflate<SmallPak>)->Unit(benchmark::kMillisecond)->MinTime(2);

// range(0) = 1: a loose folder named after the pak exists, so every entry is
// looked for on disk.
void BM_Mount20000Entries(benchmark::State& state) {
  static std::string folder = MakeFolder();
  static std::string path = [] {
    std::string p = folder + "/many.pak";
    krFileZipDir zip(p.c_str(), "wb");
    krStreamBin s;
    s.SetData("x", 1);
    for (int i = 0; i < 20000; ++i) {
      s.Seek(0, 0);
      std::string name = "folder" + std::to_string(i % 50) + "/File" + std::to_string(i) + ".ini";
      zip.AddFileUndated(name.c_str(), &s, 1, true);
    }
    return p;
  }();
  std::error_code ec;
  if (state.range(0)) {
    std::filesystem::create_directories(folder + "/many/folder7", ec);
  } else {
    std::filesystem::remove_all(folder + "/many", ec);
  }
  for (auto _ : state) {
    krFileZipDirManager registry;
    registry.Mount(path.c_str());
    if (registry.GetEntries().size() != 20000) state.SkipWithError("entries missing");
  }
}
BENCHMARK(BM_Mount20000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  if (!krLogChannelManager::Instance()) RegisterStandardLogChannels(new krLogChannelManager);
  if (!krMem::Instance()) new krMem;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  for (const std::string& folder : Folders()) std::filesystem::remove_all(folder, ec);
  return 0;
}
