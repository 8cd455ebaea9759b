// INI loading and lookups through krINI against the inih library on the same
// text: a generated file of about 5 MB with 20,000 keys in 200 sections, each
// key line preceded by a comment line. Lookups over files of 2,000 to 200,000
// keys show that their cost does not grow with the file.
//
// The pairs compared (krINI keeps every section, key and value in its maps):
// - from memory, stored: BM_krINI_LoadFromText and BM_inih_ParseStringIntoMap;
// - from a file, stored: BM_krINI_LoadFile and BM_inih_ParseFileIntoMap, inih
//   storing every key into a hash map as krINI does;
// - from a file, parse only: BM_krINI_LoadFile and BM_inih_ParseFile, inih
//   keeping nothing (a lower bound for any loader, not a like-for-like figure);
// - from a file, stored, with the memory manager's reserve of emptied slabs
//   off: BM_krINI_LoadFileNoReserve and BM_inih_ParseFileIntoMap.
// Every benchmark leaves the heap to the ones after it, so a pair is measured
// in a process of its own: bench/krINI-pairs.sh runs each pair that way.
#include "Core/krINI.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Base/krMemSlabPool.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krMemReserve.h"

#ifdef WENDREL_HAVE_INIH
#include <ini.h>
#endif

namespace {

struct IniText {
  std::string text;
  std::vector<std::pair<std::string, std::string>> keys;  // section, key
};

// sections x keysPerSection keys; every line stays under 200 characters.
IniText MakeIni(int sections, int keysPerSection) {
  IniText ini;
  std::mt19937 rng(7);
  ini.text.reserve(static_cast<size_t>(sections) * keysPerSection * 260);
  char line[256];
  for (int s = 0; s < sections; ++s) {
    std::snprintf(line, sizeof(line), "[Section_%04d]\n", s);
    ini.text += line;
    for (int k = 0; k < keysPerSection; ++k) {
      std::snprintf(line, sizeof(line),
                    "; key %d of section %d: a comment line as the data files carry them, "
                    "with words that explain the value below it\n",
                    k, s);
      ini.text += line;
      char key[32];
      std::snprintf(key, sizeof(key), "Key_%05d_%04d", k, s);
      std::snprintf(line, sizeof(line),
                    "%s = %u %u %u %u value words for the key, long enough to read like a list ; note\n", key,
                    static_cast<unsigned>(rng() % 1000), static_cast<unsigned>(rng() % 1000),
                    static_cast<unsigned>(rng() % 1000), static_cast<unsigned>(rng() % 1000));
      ini.text += line;
      char section[32];
      std::snprintf(section, sizeof(section), "Section_%04d", s);
      ini.keys.emplace_back(section, key);
    }
  }
  return ini;
}

const IniText& BigIni() {
  static const IniText ini = MakeIni(200, 100);
  return ini;
}

const std::string& BigIniFile() {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/krINIBenchXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
      const std::string& text = BigIni().text;
      ssize_t written = write(fd, text.data(), text.size());
      (void)written;
      close(fd);
      path = name;
    }
  }
  return path;
}

void BM_krINI_LoadFromText(benchmark::State& state) {
  krString text(BigIni().text.c_str());
  for (auto _ : state) {
    krINI* ini = new krINI;
    ini->LoadFromText(text, false);
    benchmark::DoNotOptimize(ini->GetSectionCount());
    state.PauseTiming();  // the load is measured, not the destruction
    delete ini;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BigIni().text.size()));
}
BENCHMARK(BM_krINI_LoadFromText)->Unit(benchmark::kMillisecond);

void BM_krINI_LoadFile(benchmark::State& state) {
  const std::string& path = BigIniFile();
  for (auto _ : state) {
    krINI* ini = new krINI;
    if (!ini->Load(path.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ini->GetSectionCount());
    state.PauseTiming();
    delete ini;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BigIni().text.size()));
}
BENCHMARK(BM_krINI_LoadFile)->Unit(benchmark::kMillisecond);

// The same with the memory manager's reserve off: the slabs the previous
// file emptied went back to the system when it was freed, and their pages
// fault in again during the load (the manager's behaviour before it kept
// emptied slabs).
void BM_krINI_LoadFileNoReserve(benchmark::State& state) {
  krMemSetReserveLimit(*krMem::Instance(), 0);
  BM_krINI_LoadFile(state);
  krMemSetReserveLimit(*krMem::Instance(), krMemRegions::kReserveUnits);
}
BENCHMARK(BM_krINI_LoadFileNoReserve)->Unit(benchmark::kMillisecond);

void BM_krINI_GetString(benchmark::State& state) {
  IniText source = MakeIni(static_cast<int>(state.range(0)) / 100, 100);
  krINI ini;
  ini.LoadFromText(krString(source.text.c_str()), false);
  std::mt19937 rng(3);
  std::vector<size_t> order(4096);
  for (size_t& i : order) i = rng() % source.keys.size();
  size_t n = 0;
  for (auto _ : state) {
    const auto& k = source.keys[order[n++ & 4095]];
    benchmark::DoNotOptimize(ini.GetString(k.first.c_str(), k.second.c_str()));
  }
}
BENCHMARK(BM_krINI_GetString)->Arg(2000)->Arg(20000)->Arg(200000);

// The same 1,024 keys asked again and again, whatever the size of the file:
// the cost of the lookup itself, with the caches warm.
void BM_krINI_GetStringWarm(benchmark::State& state) {
  IniText source = MakeIni(static_cast<int>(state.range(0)) / 100, 100);
  krINI ini;
  ini.LoadFromText(krString(source.text.c_str()), false);
  std::vector<size_t> order(1024);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i * (source.keys.size() / order.size());
  size_t n = 0;
  for (auto _ : state) {
    const auto& k = source.keys[order[n++ & 1023]];
    benchmark::DoNotOptimize(ini.GetString(k.first.c_str(), k.second.c_str()));
  }
}
BENCHMARK(BM_krINI_GetStringWarm)->Arg(2000)->Arg(20000)->Arg(200000);

#ifdef WENDREL_HAVE_INIH
int CountKey(void* user, const char*, const char*, const char*) {
  ++*static_cast<int*>(user);
  return 1;
}

typedef std::unordered_map<std::string, std::string> InihMap;

int StoreKey(void* user, const char* section, const char* name, const char* value) {
  std::string key(section);
  key += '\n';
  key += name;
  (*static_cast<InihMap*>(user))[key] = value;
  return 1;
}

void BM_inih_ParseString(benchmark::State& state) {
  const std::string& text = BigIni().text;
  for (auto _ : state) {
    int count = 0;
    ini_parse_string(text.c_str(), CountKey, &count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_inih_ParseString)->Unit(benchmark::kMillisecond);

void BM_inih_ParseStringIntoMap(benchmark::State& state) {
  const std::string& text = BigIni().text;
  for (auto _ : state) {
    InihMap* map = new InihMap;
    ini_parse_string(text.c_str(), StoreKey, map);
    benchmark::DoNotOptimize(map->size());
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_inih_ParseStringIntoMap)->Unit(benchmark::kMillisecond);

void BM_inih_ParseFile(benchmark::State& state) {
  const std::string& path = BigIniFile();
  for (auto _ : state) {
    int count = 0;
    if (ini_parse(path.c_str(), CountKey, &count) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BigIni().text.size()));
}
BENCHMARK(BM_inih_ParseFile)->Unit(benchmark::kMillisecond);

void BM_inih_ParseFileIntoMap(benchmark::State& state) {
  const std::string& path = BigIniFile();
  for (auto _ : state) {
    InihMap* map = new InihMap;
    if (ini_parse(path.c_str(), StoreKey, map) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(map->size());
    state.PauseTiming();  // as for krINI: the load is measured, not the destruction
    delete map;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BigIni().text.size()));
}
BENCHMARK(BM_inih_ParseFileIntoMap)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// The engine's memory manager and log channels, as the program has them.
int main(int argc, char** argv) {
  if (!krLogChannelManager::Instance()) RegisterStandardLogChannels(new krLogChannelManager);
  if (!krMem::Instance()) new krMem;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!BigIniFile().empty()) std::remove(BigIniFile().c_str());
  return 0;
}
