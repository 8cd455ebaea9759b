/*
 * Checks the life of the core globals from both ends: they exist before ordinary static objects
 * are built, and process exit destroys the registered singletons and prints a memory report in a
 * fixed order. Cases that need a real exit or a fresh start run in another process, either a
 * forked child whose stderr is captured or a re-executed copy of this binary, and are judged by
 * the text or files it leaves. The other tests share the one krGlobals instance of this process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "Core/krClock.h"
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krSingleton.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "ForkChild.h"
#include "Win32/plWin32Kernel.h"

namespace {

// Built by ordinary static construction: the core globals must already exist,
// whatever the link order.
struct SeenAtStaticConstruction {
  // The outcome is only recorded during static construction; a test reads it back later, when
  // expectations can be reported.
  bool globals = krGlobals::Instance() != nullptr;
  bool mem = krMem::Instance() != nullptr;
  bool log = krLogChannelManager::Instance() != nullptr;
} g_seen;

class NamedSingleton : public krSingleton {
 public:
  explicit NamedSingleton(const char* name) : m_name(name) {}
  ~NamedSingleton() override {
    std::string line = std::string("destroy ") + m_name + "\n";
    // The forked tests echo debug output to stderr, so the position of each name in the captured
    // text gives the order of destruction.
    OutputDebugStringA(line.c_str());
  }

 private:
  // Not copied, so the text must outlive the object. The tests pass literals, which are still
  // valid during exit.
  const char* m_name;
};

class PlainSingleton : public krSingleton {};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(krGlobals, ExistBeforeStaticConstructionOfOtherUnits) {
  EXPECT_TRUE(g_seen.globals);
  EXPECT_TRUE(g_seen.mem);
  EXPECT_TRUE(g_seen.log);
  krGlobals* g = krGlobals::Instance();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->GetSearchFolders(), nullptr);
  ASSERT_NE(g->GetSecondFolders(), nullptr);
  ASSERT_NE(g->GetStartFolder(), nullptr);
  EXPECT_EQ(std::filesystem::path(g->GetStartFolder()->GetText()), std::filesystem::current_path());
}

TEST(krGlobals, CreateTimersOnce) {
  krGlobals* g = krGlobals::Instance();
  g->CreateTimers();
  krClockQpc* clock = g->GetMainClock();
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(g->GetChronoManager(), nullptr);
  // Code may already hold the clock pointer, so a second call has to leave the same object in
  // place.
  g->CreateTimers();
  EXPECT_EQ(g->GetMainClock(), clock);
}

TEST(krGlobals, SingletonListRoomDoublesWhenOneSlotIsLeft) {
  krGlobals* g = krGlobals::Instance();
  // A count already past 30 would skip the filling loop, and the room of 32 could no longer be
  // checked.
  ASSERT_LT(g->GetSingletonCount(), 30u);
  while (g->GetSingletonCount() < 30) g->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, PlainSingleton));
  EXPECT_EQ(g->GetSingletonRoom(), 32u);
  EXPECT_TRUE(g->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, PlainSingleton)));
  // The 31st entry leaves one of 32 slots free, which doubles the room to 64. Growing the same way
  // through 128, 200 entries end with 256.
  EXPECT_EQ(g->GetSingletonRoom(), 64u);
  while (g->GetSingletonCount() < 200) ASSERT_TRUE(g->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, PlainSingleton)));
  EXPECT_EQ(g->GetSingletonRoom(), 256u);
}

// At exit: the singletons last registered first, then the memory report.
TEST(krGlobals, ShutdownOrder) {
  ForkChildResult r = RunInForkedChild([](int fd) {
    dup2(fd, STDERR_FILENO);
    plWin32::SetDebugOutputEcho(true);
    krGlobals::Instance()->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, NamedSingleton, "first"));
    krGlobals::Instance()->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, NamedSingleton, "second"));
    // exit() runs the exit-time teardown that prints the lines looked for below; _exit() would
    // skip it.
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  size_t second = r.output.find("destroy second");
  size_t first = r.output.find("destroy first");
  size_t report = r.output.find("* MEMORY REPORT       *");
  size_t frame = r.output.find("* MEMORY : OK         *");
  // Either closing frame will do, because this test is about order and not about whether memory
  // leaked.
  if (frame == std::string::npos) frame = r.output.find("! MEMORY : ERROR      !");
  // npos is the largest size_t, so a missing text could pass a less-than check; presence is
  // asserted first.
  ASSERT_NE(second, std::string::npos) << r.output;
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(report, std::string::npos);
  ASSERT_NE(frame, std::string::npos);
  EXPECT_LT(second, first);
  EXPECT_LT(first, report);
  EXPECT_LT(report, frame);
}

// A log larger than 204800 bytes is deleted at start; the new one begins
// with the start banner.
TEST(krGlobals, OversizedLogIsReplacedAtStart) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("krGlobalsLog" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path big = dir / "ErrorLog.txt";
  fs::path small = dir / "small" / "ErrorLog.txt";
  fs::create_directories(small.parent_path());
  std::string oldText = "old line\n";
  {
    // One byte over the limit, with a short log beside it as the counter-case. The temporary
    // streams close at the end of their statements, so both files are complete before the fork.
    std::ofstream(big, std::ios::binary) << std::string(204801, 'x');
    std::ofstream(small, std::ios::binary) << oldText;
  }
  std::string self = fs::read_symlink("/proc/self/exe");
  for (const fs::path& folder : {dir, small.parent_path()}) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(2);
      // A bare fork would inherit globals that are already built; exec starts static construction
      // again in the new working directory. Listing tests makes the child start and end without
      // running any.
      execl(self.c_str(), self.c_str(), "--gtest_list_tests", "--gtest_filter=none", static_cast<char*>(nullptr));
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string fresh = ReadFile(big);
  std::regex banner(
      "\\d\\d:\\d\\d:\\d\\d   krGlobals\\.cpp\\( *\\d+\\) : Warning -> \n\n\\*{50}\n"
      "Start : RELEASE version 21Fev2002 , \\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n\\*{50}\n");
  std::smatch m;
  // match_continuous ties the banner to the first byte, so old text left in front of it fails the
  // test.
  EXPECT_TRUE(std::regex_search(fresh, m, banner, std::regex_constants::match_continuous)) << fresh;
  EXPECT_LT(fresh.size(), 2000u);
  std::string kept = ReadFile(small);
  EXPECT_EQ(kept.rfind(oldText, 0), 0u);
  EXPECT_GT(kept.size(), oldText.size());
  fs::remove_all(dir);
}

TEST(krGlobals, SingletonDestroyedEarlyIsSkippedAtExit) {
  ForkChildResult r = RunInForkedChild([](int fd) {
    dup2(fd, STDERR_FILENO);
    plWin32::SetDebugOutputEcho(true);
    NamedSingleton* early = KR_NEW(krMEMCAT_DEFAULT, NamedSingleton, "early");
    krGlobals::Instance()->AddSingleton(early);
    krGlobals::Instance()->AddSingleton(KR_NEW(krMEMCAT_DEFAULT, NamedSingleton, "late"));
    // Prints the one expected line. If exit visited this entry again, a second line or a bad exit
    // status would show it.
    KR_DELETE(early);
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  size_t early = r.output.find("destroy early");
  ASSERT_NE(early, std::string::npos);
  EXPECT_EQ(r.output.find("destroy early", early + 1), std::string::npos);
  EXPECT_NE(r.output.find("destroy late"), std::string::npos);
}
