// The profiler's control: initialised and released by the platform start-up
// and shut-down, one step per frame of the main loop. Scopes and the report
// come with the profiler's tree.
#pragma once

#include "Core/krTypes.h"

class proProfiler {
 public:
  static void Init();
  static void Shutdown();
  static void Start();
  static void Stop();
  // Counts one frame while running; answers whether it runs.
  static bool Step();

  static bool IsInitialised();
  static bool IsRunning();
  static u32 GetFrameCount();
};
