// Runs a function in a forked child (for code that must die of a signal) and
// answers its wait status and what it wrote to the given descriptor.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct ForkChildResult {
  int status = -1;
  std::string output;

  bool KilledBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// fn(int fd) runs in the child; the child leaves with _exit(0) if fn returns.
template <class Fn>
ForkChildResult RunInForkedChild(Fn fn) {
  ForkChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    fn(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) result.output.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (pid > 0) waitpid(pid, &result.status, 0);
  return result;
}

// Writes text to the parent from a forked child; a child that cannot ends
// with status 3.
inline void Say(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

// Recurses until the stack runs out: a stack overflow for a forked child.
inline volatile int g_overflowDepthLimit = 1 << 30;

inline int OverflowTheStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_overflowDepthLimit) return 0;
  return OverflowTheStack(depth + 1) + frame[0];
}

// Makes the system refuse every new thread of this (forked) process: each
// asks for a stack larger than the address space can give.
inline bool RefuseNewThreads() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool set = pthread_attr_setstacksize(&attr, size_t{1} << 46) == 0 && pthread_setattr_default_np(&attr) == 0;
  pthread_attr_destroy(&attr);
  return set;
}

// Restricts this (forked) process to the first `count` processors it may
// use; false when it may use fewer.
inline bool UseFirstCores(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < count) return false;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    ++taken;
  }
  return sched_setaffinity(0, sizeof(chosen), &chosen) == 0;
}
