#include "Win32/plWin32Thread.h"

#include <sched.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Kernel.h"

namespace plWin32 {

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // The mask does not fit the set (more than 1024 processors) or cannot be
  // read: what the library reports.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1u;
}

bool StartThread(std::thread& thread, std::function<void()> body, const char* what) {
  try {
    thread = std::thread([body = std::move(body)] {
      PrepareThreadSignalStack();
      body();
    });
    return true;
  } catch (const std::exception& error) {
    // Without allocating: the thread may have failed for want of memory.
    char line[256];
    std::snprintf(line, sizeof(line), "%s: no thread could be started (%s); running with fewer\n",
                  what ? what : "worker", error.what());
    OutputDebugStringA(line);
    std::fputs(line, stderr);
    return false;
  }
}

}  // namespace plWin32
