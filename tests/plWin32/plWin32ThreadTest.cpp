/*
 * Checks that the core count follows the processor affinity and that a refused thread start is
 * reported to the caller. The limits are set in a forked child, so the test process keeps its own,
 * and the child sends its findings back as text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ForkChild.h"
#include "Win32/plWin32Thread.h"

TEST(plWin32Thread, UsableCoresFollowTheAffinityOfTheProcess) {
  for (int cores : {1, 2}) {
    const ForkChildResult child = RunInForkedChild([cores](int fd) {
      if (!UseFirstCores(cores)) return Say(fd, "skip");
      Say(fd, std::to_string(plWin32::UsableCores()));
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
    if (child.output == "skip") continue;  // fewer processors than that
    EXPECT_EQ(child.output, std::to_string(cores));
  }
  EXPECT_GE(plWin32::UsableCores(), 1u);
  EXPECT_LE(plWin32::UsableCores(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(plWin32Thread, ARefusedThreadIsReportedAndNothingRuns) {
  std::atomic<int> ran{0};
  std::thread started;
  ASSERT_TRUE(plWin32::StartThread(
      started, [&ran] { ++ran; }, "test"));
  ASSERT_TRUE(started.joinable());
  started.join();
  EXPECT_EQ(ran.load(), 1);

  const ForkChildResult child = RunInForkedChild([](int fd) {
    if (!RefuseNewThreads()) return Say(fd, "no default");
    std::atomic<int> count{0};
    std::thread refused;
    const bool ok = plWin32::StartThread(
        refused, [&count] { ++count; }, "test");
    // A wrong outcome adds or changes a word, so the exact text "refused" also proves that the
    // thread object is empty and the body never ran.
    Say(fd, std::string(ok ? "started" : "refused") + (refused.joinable() ? " joinable" : "") +
                (count.load() ? " ran" : ""));
    // Destroying a joinable std::thread ends the process, which would hide the report.
    if (refused.joinable()) refused.join();
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
  EXPECT_EQ(child.output, "refused");
}
