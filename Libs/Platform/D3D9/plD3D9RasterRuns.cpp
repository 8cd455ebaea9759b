/*
 * Splits a step's items into contiguous runs and waits until a step's count of finished items is
 * complete.
 */
#include "D3D9/plD3D9RasterRuns.h"

namespace plD3D9RasterDetail {

void WaitForStep(const std::atomic<size_t>& done, size_t total) {
  SpinUntil([&] { return done.load(std::memory_order_acquire) >= total; });
}

void Runs::Reset(size_t count, unsigned runs) {
  if (m_next.size() != runs) m_next = std::vector<std::atomic<size_t>>(runs);
  m_end.resize(runs);
  for (unsigned r = 0; r < runs; ++r) {
    // Ten items in four runs start at 0, 2, 5 and 7.
    m_next[r].store(count * r / runs, std::memory_order_relaxed);
    m_end[r] = count * (r + 1) / runs;
  }
  m_taken.store(0, std::memory_order_relaxed);
  m_count = count;
}

}  // namespace plD3D9RasterDetail
