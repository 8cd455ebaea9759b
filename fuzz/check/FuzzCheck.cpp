// The fuzz targets as a plain program: runs one target once on each input
// file it is given (files, or every file of a folder), then on the empty
// input. A target that crashes, trips a sanitizer or a check fails the run.
// Built without libFuzzer, so every target keeps compiling with the rest of
// the tree; the long coverage-guided runs are scripts/fuzz.
//
//   wendrel_fuzzcheck <target> [file or folder...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzCheckTargets.h"

#ifndef __SANITIZE_ADDRESS__
// Without the leak checker, the targets' pauses of it have nothing to pause.
extern "C" void __lsan_disable() {}
extern "C" void __lsan_enable() {}
#endif

namespace {

const FuzzCheckTarget* FindTarget(const char* name) {
  for (size_t i = 0; i < g_fuzzCheckTargetCount; ++i)
    if (std::strcmp(g_fuzzCheckTargets[i].name, name) == 0) return &g_fuzzCheckTargets[i];
  return nullptr;
}

// The input files named on the command line, folders expanded in name order.
// A folder that does not exist holds no input (a target without seeds).
bool CollectInputs(int argc, char** argv, std::vector<std::filesystem::path>& out) {
  namespace fs = std::filesystem;
  for (int i = 2; i < argc; ++i) {
    const fs::path path(argv[i]);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "fuzzcheck: cannot list %s: %s\n", argv[i], ec.message().c_str());
        return false;
      }
      std::sort(files.begin(), files.end());
      out.insert(out.end(), files.begin(), files.end());
    } else if (fs::exists(path, ec)) {
      out.push_back(path);
    }
  }
  return true;
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> [file or folder...]\ntargets:", argv[0]);
    for (size_t i = 0; i < g_fuzzCheckTargetCount; ++i) std::fprintf(stderr, " %s", g_fuzzCheckTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const FuzzCheckTarget* target = FindTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "fuzzcheck: no target %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  if (!CollectInputs(argc, argv, inputs)) return 1;

  if (target->initialize) {
    int fakeArgc = 1;
    char** fakeArgv = argv;
    target->initialize(&fakeArgc, &fakeArgv);
  }
  for (const std::filesystem::path& input : inputs) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(input, bytes)) {
      std::fprintf(stderr, "fuzzcheck: cannot read %s\n", input.c_str());
      return 1;
    }
    std::printf("%s: %s (%zu bytes)\n", target->name, input.c_str(), bytes.size());
    std::fflush(stdout);
    // A copy of exactly the input's size, so that a read past its end is
    // seen by the sanitizers as it would be by the fuzzer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    target->testOneInput(exact.get(), bytes.size());
  }
  std::printf("%s: empty input\n", target->name);
  std::fflush(stdout);
  // Like libFuzzer, a valid pointer even for no bytes.
  const std::unique_ptr<uint8_t[]> none(new uint8_t[1]);
  target->testOneInput(none.get(), 0);
  std::printf("%s: %zu inputs passed\n", target->name, inputs.size() + 1);
  return 0;
}
