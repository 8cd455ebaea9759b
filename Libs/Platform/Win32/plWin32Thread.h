// Worker threads: how many cores the process may use, and a thread start
// that survives the system refusing a thread.
#pragma once

#include <functional>
#include <thread>

namespace plWin32 {

// The cores this process may run on (its affinity), at least 1: a process
// pinned to two cores of eight answers 2.
unsigned UsableCores();

// Starts body on a new thread; false, with a line naming `what` on the
// debugger output and standard error, when the system refuses the thread
// (out of memory, a thread limit): the caller then runs with the threads it
// has. The thread gets its signal stack before body runs.
bool StartThread(std::thread& thread, std::function<void()> body, const char* what);

}  // namespace plWin32
