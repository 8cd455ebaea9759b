// Start-up to the first frame and the cost of an idle frame.
//  - The whole process: the staged editor (build/stage/bin/WENDREL.EXE, or
//    the program named by WENDREL_BENCH_PROGRAM) run headless with
//    WENDREL_FRAMES=1 and with WENDREL_FRAMES=1+N in each iteration; the
//    time of the first run is start-up to the first frame, the difference
//    divided by N the cost of one idle frame.
//  - The device's idle frame at 1024 x 768 (clear the colour, clear the
//    depth, present) against the plain memset of the same buffers, and with
//    the frame kept for a screenshot against memset plus memcpy.
// No other editor of this kind is at hand to start; the device's frame is
// compared with memset and memcpy, its floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kWidth = 1024;
constexpr UINT kHeight = 768;
constexpr D3DCOLOR kGrey = 0xFF808080;

// The program the process benchmark runs.
fs::path Program() {
  if (const char* named = std::getenv("WENDREL_BENCH_PROGRAM")) return named;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return self.parent_path() / "stage" / "bin" / "WENDREL.EXE";
}

struct RunResult {
  bool ok = false;
  double seconds = 0;
  // Processor time of the process, user and system: steadier than the
  // wall clock on a loaded machine.
  double cpuSeconds = 0;
  long peakKiB = 0;
};

// Runs the program headless for the given frames, its output thrown away.
RunResult RunProgram(const fs::path& program, int frames) {
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    const std::string count = std::to_string(frames);
    setenv("WENDREL_FRAMES", count.c_str(), 1);
    setenv("WENDREL_HEADLESS", "1", 1);
    unsetenv("WENDREL_SCREENSHOT");
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    if (chdir(program.parent_path().c_str()) != 0) _exit(126);
    const std::string path = program.string();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakKiB = usage.ru_maxrss;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return result;
}

// Iteration time: start-up to the first frame. Counters: the same in
// milliseconds, the processor time of that run (to the end of its
// shut-down), one idle frame in milliseconds, and the peak resident size of
// the long run.
void BM_ProcessStartupAndIdleFrame(benchmark::State& state) {
  const fs::path program = Program();
  if (!fs::exists(program)) {
    state.SkipWithError(("no staged program at " + program.string()).c_str());
    return;
  }
  const int idleFrames = static_cast<int>(state.range(0));
  double startup = 0, startupCpu = 0, idle = 0;
  long peak = 0;
  for (auto _ : state) {
    const RunResult first = RunProgram(program, 1);
    const RunResult many = RunProgram(program, 1 + idleFrames);
    if (!first.ok || !many.ok) {
      state.SkipWithError("the program did not end normally");
      return;
    }
    state.SetIterationTime(first.seconds);
    startup += first.seconds;
    startupCpu += first.cpuSeconds;
    idle += (many.seconds - first.seconds) / idleFrames;
    peak = std::max(peak, many.peakKiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["startup_ms"] = startup * 1000 / n;
  state.counters["startup_cpu_ms"] = startupCpu * 1000 / n;
  state.counters["idle_frame_ms"] = idle * 1000 / n;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ProcessStartupAndIdleFrame)->Arg(1000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start-up to the first frame with more data: a copy of the staged tree
// whose data folder holds that many more small files, 100 to a folder (the
// sample data has about a dozen). Counters: start-up in milliseconds and the
// peak resident size.
void BM_ProcessStartupWithDataFiles(benchmark::State& state) {
  const fs::path program = Program();
  if (!fs::exists(program)) {
    state.SkipWithError(("no staged program at " + program.string()).c_str());
    return;
  }
  const int files = static_cast<int>(state.range(0));
  char pattern[] = "/tmp/wdStartupXXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root = pattern;
  std::error_code error;
  fs::create_directories(root / "bin", error);
  fs::copy(program.parent_path().parent_path() / "Data", root / "Data", fs::copy_options::recursive, error);
  fs::create_symlink(fs::absolute(program), root / "bin" / program.filename(), error);
  for (int i = 0; i < files && !error; ++i) {
    const fs::path folder = root / "Data" / "Many" / ("f" + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(folder, error);
    if (FILE* f = std::fopen((folder / ("file" + std::to_string(i) + ".ini")).c_str(), "w")) {
      std::fputs("[Section]\nkey=1\n", f);
      std::fclose(f);
    }
  }
  if (error) {
    state.SkipWithError(("the runtime tree could not be made: " + error.message()).c_str());
    fs::remove_all(root, error);
    return;
  }
  const fs::path copy = root / "bin" / program.filename();
  double startup = 0;
  long peak = 0;
  for (auto _ : state) {
    const RunResult run = RunProgram(copy, 1);
    if (!run.ok) {
      state.SkipWithError("the program did not end normally");
      break;
    }
    state.SetIterationTime(run.seconds);
    startup += run.seconds;
    peak = std::max(peak, run.peakKiB);
  }
  fs::remove_all(root, error);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["startup_ms"] = startup * 1000 / n;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ProcessStartupWithDataFiles)
    ->ArgName("extra_files")
    ->Arg(0)
    ->Arg(120)
    ->Arg(11000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A device on a fresh default machine, as the program makes it.
class Device {
 public:
  explicit Device(D3DFORMAT depth) {
    plD3D9::ResetMachine();
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = depth;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (m_d3d)
      m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device);
  }
  ~Device() {
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
    plD3D9::ResetMachine();
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  IDirect3DDevice9* Get() const { return m_device; }

  // The editor's idle frame: the background, the depth buffer, the present.
  bool IdleFrame() const {
    return SUCCEEDED(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.f, 0)) &&
           SUCCEEDED(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0)) &&
           SUCCEEDED(m_device->Present(nullptr, nullptr, nullptr, nullptr));
  }

 private:
  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
};

// range(0): the depth format; range(1): 1 when a screenshot is asked for.
void BM_DeviceIdleFrame(benchmark::State& state) {
  Device device(static_cast<D3DFORMAT>(state.range(0)));
  if (!device.Get()) {
    state.SkipWithError("no device");
    return;
  }
  std::optional<plD3D9::FrameKeeper> keeper;
  if (state.range(1)) keeper.emplace();
  for (auto _ : state) {
    if (!device.IdleFrame()) {
      state.SkipWithError("a call of the frame failed");
      return;
    }
  }
}
BENCHMARK(BM_DeviceIdleFrame)
    ->ArgNames({"depth", "kept"})
    ->Args({D3DFMT_D16, 0})
    ->Args({D3DFMT_D24S8, 0})
    ->Args({D3DFMT_D16, 1})
    ->Unit(benchmark::kMicrosecond);

// The peers: the same buffers written with memset, and with the frame
// copied as well (range(0) = 1).
void BM_MemsetFrame(benchmark::State& state) {
  std::vector<DWORD> color(static_cast<size_t>(kWidth) * kHeight);
  std::vector<WORD> depth(static_cast<size_t>(kWidth) * kHeight);
  std::vector<DWORD> copy(state.range(0) ? color.size() : 0);
  for (auto _ : state) {
    std::memset(color.data(), 0x80, color.size() * sizeof(DWORD));
    std::memset(depth.data(), 0xFF, depth.size() * sizeof(WORD));
    if (!copy.empty()) std::memcpy(copy.data(), color.data(), color.size() * sizeof(DWORD));
    benchmark::DoNotOptimize(color.data());
    benchmark::DoNotOptimize(depth.data());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetFrame)->ArgName("copied")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
