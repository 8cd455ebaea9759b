// The process heap of the program: how the C library's allocator is set up
// before the engine starts.
#pragma once

#include <cstddef>

namespace plWin32 {

// What PrepareProcessHeap asks of the C library's allocator.
struct HeapSettings {
  // Blocks below this size come from the heap, not from a mapping of their
  // own that is faulted in afresh on every allocation and handed back on
  // every free.
  size_t mapThreshold = size_t{32} << 20;
  // Free memory kept at the top of the heap before it goes back.
  size_t trimThreshold = size_t{64} << 20;
  // Address space reserved at once when the heap grows; the part backed by
  // large pages.
  size_t topPad = size_t{96} << 20;
};

// Lets the heap keep the blocks the program frees for the next ones, and
// backs the heap's first reserve with the system's large pages where the
// system offers them on request. On this kind of machine first touches of
// pages dominate a start: the level's start faulted in about 12,000 pages,
// about half of its processor time. Call once, before the engine allocates
// much; answers false when the heap could not be prepared (the program runs
// on with the allocator as it was, or only its thresholds set). A build with
// the address sanitizer keeps the sanitizer's allocator.
bool PrepareProcessHeap(const HeapSettings& settings = {});

}  // namespace plWin32
