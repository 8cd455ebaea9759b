#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ForkChild.h"
#include "Win32/plWin32Heap.h"

namespace {

// Whether the mapping holding address is marked for large pages.
bool LargePagesAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
      inside = lo <= at && at < hi;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" hg") != std::string::npos;
  }
  return false;
}

}  // namespace

// Blocks of several megabytes come from the heap and are reused once freed,
// instead of a fresh mapping faulted in every time; when the system grants
// large pages, the heap's reserve is marked for them.
TEST(plWin32Heap, LargeBlocksStayInTheHeapForTheNextOnes) {
  const ForkChildResult child = RunInForkedChild([](int fd) {
    const bool large = plWin32::PrepareProcessHeap();
    const size_t mappedBefore = mallinfo2().hblks;
    constexpr size_t kBlock = size_t{8} << 20;
    auto* first = static_cast<char*>(std::malloc(kBlock));
    if (!first) return Say(fd, "no memory");
    std::memset(first, 1, kBlock);
    const size_t mappedWith = mallinfo2().hblks;
    const bool marked = LargePagesAt(first + kBlock / 2);
    std::free(first);
    void* second = std::malloc(kBlock);
    std::ostringstream out;
    out << (mappedWith == mappedBefore) << (second == first) << (!large || marked);
    std::free(second);
    Say(fd, out.str());
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps its own allocator";
#endif
  EXPECT_EQ(child.output, "111");
}
