#include "Game/Profiler/proProfiler.h"

namespace {

struct State {
  bool initialised = false;
  bool running = false;
  u32 frames = 0;
};

State g_profiler;

}  // namespace

void proProfiler::Init() { g_profiler.initialised = true; }

void proProfiler::Shutdown() { g_profiler.initialised = false; }

void proProfiler::Start() {
  g_profiler.running = true;
  g_profiler.frames = 0;
}

void proProfiler::Stop() { g_profiler.running = false; }

bool proProfiler::Step() {
  if (g_profiler.running) ++g_profiler.frames;
  return g_profiler.running;
}

bool proProfiler::IsInitialised() { return g_profiler.initialised; }

bool proProfiler::IsRunning() { return g_profiler.running; }

u32 proProfiler::GetFrameCount() { return g_profiler.frames; }
