#include "Win32/plWin32Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace plWin32 {

namespace {

// The size of the system's large pages on x86-64.
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
// A block big enough to make the heap grow by its reserve.
constexpr size_t kGrowBlock = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

}  // namespace

bool PrepareProcessHeap(const HeapSettings& settings) {
  if (kSanitizedHeap) return false;
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(settings.mapThreshold)) == 0 ||
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(settings.trimThreshold)) == 0 ||
      mallopt(M_TOP_PAD, static_cast<int>(settings.topPad)) == 0)
    return false;
  // The heap grows by the block and the reserve; from the block's start to
  // the new top, the pages are the program's for the rest of its life.
  void* block = std::malloc(kGrowBlock);
  if (!block) return false;
  const uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  bool large = false;
  if (top != static_cast<uintptr_t>(-1) && top > first)
    large = madvise(reinterpret_cast<void*>(first), top - first, MADV_HUGEPAGE) == 0;
  std::free(block);
  return large;
}

}  // namespace plWin32
