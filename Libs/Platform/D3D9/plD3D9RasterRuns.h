// How the rasteriser's threads share the items of a step: in runs, each
// taken first by the same thread batch after batch, and how a thread waits
// for the others' part of a step.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

namespace plD3D9RasterDetail {

// The run of each step's items a thread takes first (Runs): its worker
// number; the calling thread takes the last run.
inline thread_local unsigned t_runHome = std::numeric_limits<unsigned>::max();

// How long a thread that waits for another's next step watches for it
// before it sleeps (Watch), and the checks between two looks at the clock:
// a worker done with a batch watches for the next, a fraction of a
// millisecond later in a frame; the calling thread watches the workers
// fill their last bands. Beyond this the other thread is busy with other
// work, and the waiting one gives its core back.
constexpr std::chrono::microseconds kWatch{300};
constexpr int kWatchChecks = 64;

// Returns once done() holds, which other threads bring about soon (the
// last items of a step, a chunk of one draw at most): a thread the system
// holds back is given the processor.
template <class Done>
void SpinUntil(const Done& done) {
  constexpr int kSpins = 64;
  for (int spins = 0; !done(); ++spins)
    if (spins >= kSpins) std::this_thread::yield();
}

// Waits until done reaches total: the other threads finish the last items
// of a step the next one needs.
void WaitForStep(const std::atomic<size_t>& done, size_t total);

// Returns once done() holds, or after kWatch: a thread that waits
// for another's next step a short while watches for it rather than sleep
// and be woken.
template <class Done>
void Watch(const Done& done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < kWatchChecks; ++i) {
      if (done()) return;
      _mm_pause();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

// Runs an item of a step and counts it done, also when it throws, so that
// no thread waits for it.
template <class F>
void Step(std::atomic<size_t>& done, const F& f) {
  try {
    f();
  } catch (...) {
    done.fetch_add(1, std::memory_order_release);
    throw;
  }
  done.fetch_add(1, std::memory_order_release);
}

// Items [0, count) of a step in as many runs as threads take them, each
// run taken first by the same thread (its home) batch after batch, so that
// what a thread makes of a draw's vertices, of its primitives and of the
// rows of the target stays in its caches for the next step and the next
// batch; a thread done with its run takes items of the others'.
class Runs {
 public:
  void Reset(size_t count, unsigned runs);
  // Hands f each item the thread takes.
  template <class F>
  void Take(unsigned home, const F& f) {
    const unsigned runs = static_cast<unsigned>(m_next.size());
    for (unsigned k = 0; k < runs; ++k) {
      const unsigned r = (std::min(home, runs - 1) + k) % runs;
      for (size_t i = m_next[r].fetch_add(1); i < m_end[r]; i = m_next[r].fetch_add(1)) {
        m_taken.fetch_add(1, std::memory_order_relaxed);
        f(i);
      }
    }
  }
  // Whether items are left to take.
  bool Left() const { return m_taken.load(std::memory_order_relaxed) < m_count; }

 private:
  std::vector<std::atomic<size_t>> m_next;
  std::vector<size_t> m_end;
  std::atomic<size_t> m_taken{0};
  size_t m_count = 0;
};

}  // namespace plD3D9RasterDetail
