/*
 * Checks how a log report finds its handler and what the handlers put out. The manager maps an id
 * to a channel with a name and a handler, and an unknown id gets the default handler. The handlers
 * write to ErrorLog.txt, to the debugger output or to a message box, depending on the channel. The
 * manager tests mostly use an object of their own, while the krLogHandlers tests work with a fixed
 * clock, captured debugger output and queued box answers so that whole texts can be compared.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

namespace {

// Local time fixed at 09:05:03; nothing else is asked of it here.
class FixedTime : public plWin32::TimeSource {
 public:
  bool PerformanceFrequency(LONGLONG* f) override {
    *f = 1000;
    return true;
  }
  LONGLONG PerformanceCounter() override { return 0; }
  ULONGLONG TimeStampCounter() override { return 0; }
  void Sleep(DWORD) override {}
  // Clears the structure first, so the fields not set below are zero. The log shows this time as
  // 09:05:03.
  void LocalTime(SYSTEMTIME* out) override {
    *out = SYSTEMTIME{};
    out->wYear = 2006;
    out->wMonth = 7;
    out->wDay = 1;
    out->wHour = 9;
    out->wMinute = 5;
    out->wSecond = 3;
  }
};

// Runs in a folder of its own, so "ErrorLog.txt" is the test's alone.
class krLogHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    char dirTemplate[] = "/tmp/krLogTestXXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array
    // and not a literal.
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
    // Must be read before the change of folder, as TearDown goes back to it.
    m_old = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    plWin32::SetTimeSource(&m_time);
    plWin32::ClearMessageBoxHistory();
    plWin32::ClearMessageBoxAnswers();
    plWin32::BeginDebugOutputCapture();
    ASSERT_NE(krLogChannelManager::Instance(), nullptr);
  }
  void TearDown() override {
    plWin32::EndDebugOutputCapture();
    plWin32::ClearMessageBoxAnswers();
    // m_time goes away with the fixture, so its pointer must not stay installed.
    plWin32::SetTimeSource(nullptr);
    // Leaves the folder before deleting it; a process whose working folder is gone gets an error
    // when the next SetUp asks for it.
    std::filesystem::current_path(m_old);
    std::filesystem::remove_all(m_dir);
  }
  // Reads from the current folder. A missing file gives an empty string just like an empty one, so
  // a test that cares has to ask for the file's existence.
  static std::string LogFile() {
    std::ifstream in("ErrorLog.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Calls the handler directly, without the manager choosing it. The message goes through "%s", so
  // a percent sign in it is not taken as a format. The record lives only for the duration of the
  // call.
  static bool Report(krLogHandler handler, i32 id, const char* name, const char* file, i32 line, const char* expression,
                     const char* message) {
    krLogRecord record(id, name, file, line, expression);
    record.Format("%s", message);
    return handler(&record);
  }

  FixedTime m_time;
  std::filesystem::path m_dir;
  std::filesystem::path m_old;
};

// These two are not called here; the tests compare only their addresses.
bool CountingHandler(krLogRecord*) { return true; }
bool OtherHandler(krLogRecord*) { return false; }

}  // namespace

TEST(krLogChannelManager, UnregisteredIdsGoToTheDefaultHandler) {
  krLogChannelManager manager;
  krLogChannel c;
  // GetChannel gives true even for an unknown id and fills in the id asked for, a stock name and
  // the current default handler, which is null in a new manager.
  EXPECT_TRUE(manager.GetChannel(0x1234, &c));
  EXPECT_EQ(c.m_id, 0x1234);
  EXPECT_STREQ(c.m_pName, "Unregistered error");
  EXPECT_EQ(c.m_pHandler, nullptr);
  EXPECT_EQ(manager.SetDefaultHandler(CountingHandler), nullptr);
  manager.GetChannel(0x1234, &c);
  EXPECT_EQ(c.m_pHandler, &CountingHandler);
  // SetDefaultHandler returns the handler it replaces, so a caller can put it back later.
  EXPECT_EQ(manager.SetDefaultHandler(nullptr), &CountingHandler);
}

TEST(krLogChannelManager, RegisteringTwiceReplacesAndGivesTheOldHandler) {
  krLogChannelManager manager;
  // A null result means the id had no channel before.
  EXPECT_EQ(manager.RegisterChannel({7, "First", CountingHandler}), nullptr);
  EXPECT_EQ(manager.RegisterChannel({7, "Second", OtherHandler}), &CountingHandler);
  krLogChannel c;
  manager.GetChannel(7, &c);
  EXPECT_STREQ(c.m_pName, "Second");
  EXPECT_EQ(c.m_pHandler, &OtherHandler);
}

TEST(krLogChannelManager, MapGrowsAndKeepsEveryChannel) {
  krLogChannelManager manager;
  // The ids run from -50000 to 142807 in steps of 193, so negative and positive ones are mixed and
  // none occurs twice.
  for (i32 i = 0; i < 1000; ++i) manager.RegisterChannel({i * 193 - 50000, "n", CountingHandler});
  // The cast makes this a large negative id, far from the others.
  manager.RegisterChannel({static_cast<i32>(0x80000100u), "g", OtherHandler});
  for (i32 i = 0; i < 1000; ++i) {
    krLogChannel c;
    manager.GetChannel(i * 193 - 50000, &c);
    ASSERT_EQ(c.m_pHandler, &CountingHandler) << i;
  }
  krLogChannel c;
  manager.GetChannel(static_cast<i32>(0x80000100u), &c);
  EXPECT_EQ(c.m_pHandler, &OtherHandler);
}

TEST(krLogChannelManager, StandardChannels) {
  krLogChannelManager manager;
  RegisterStandardLogChannels(&manager);
  // The ids are written unsigned for legibility and cast for the lookup: 0xFFFFFFFF is -1. Two
  // channels are called Warning, but 0xFFFFFFFD goes to the file only and 0 to the debugger as
  // well. 0x80000020 and 0x80000023 have no channel and show that the assert box is the default
  // handler.
  const struct {
    u32 id;
    const char* name;
    krLogHandler handler;
  } cases[] = {{0x80000006u, "Memory leak", LogLeakHandler},
               {0xFFFFFFFCu, "Assert", LogAssertBoxHandler},
               {0xFFFFFFFDu, "Warning", LogFileHandler},
               {0xFFFFFFFEu, "Trace", LogFileDebugHandler},
               {0xFFFFFFFFu, "Failed", LogAssertBoxHandler},
               {0u, "Warning", LogFileDebugHandler},
               {0x80000021u, "File Error", LogFileDebugHandler},
               {0x80000022u, "File Error", LogFileDebugHandler},
               {0x80000024u, "File Error", LogFileDebugHandler},
               {0x80000025u, "File Error", LogFileDebugHandler},
               {0x80000026u, "File Error", LogFileDebugHandler},
               {0x80000020u, "Unregistered error", LogAssertBoxHandler},
               {0x80000023u, "Unregistered error", LogAssertBoxHandler}};
  for (const auto& c : cases) {
    krLogChannel ch;
    manager.GetChannel(static_cast<i32>(c.id), &ch);
    EXPECT_STREQ(ch.m_pName, c.name) << std::hex << c.id;
    EXPECT_EQ(ch.m_pHandler, c.handler) << std::hex << c.id;
  }
}

TEST(krLogRecord, MessageIsCutTo255Characters) {
  krLogRecord r(1, "n", "f", 2, nullptr);
  r.Format("%s", std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(r.m_message), std::string(255, 'x'));
  krLogRecord empty(1, "n", "f", 2, nullptr);
  // A null format must give an empty message and not be read.
  empty.FormatV(nullptr, nullptr);
  EXPECT_STREQ(empty.m_message, "");
}

TEST(krLogChannelManager, FindFileNameInPath) {
  // Null comes back as null, while a path ending in a separator gives an empty name.
  EXPECT_EQ(FindFileNameInPath(nullptr), nullptr);
  EXPECT_STREQ(FindFileNameInPath("plain.cpp"), "plain.cpp");
  EXPECT_STREQ(FindFileNameInPath("a/b/c.cpp"), "c.cpp");
  EXPECT_STREQ(FindFileNameInPath("a\\b\\c.cpp"), "c.cpp");
  EXPECT_STREQ(FindFileNameInPath("a\\b/c.cpp"), "b/c.cpp");  // the last '\' wins over any '/'
  EXPECT_STREQ(FindFileNameInPath("dir/"), "");
}

TEST_F(krLogHandlers, FileLineFormat) {
  // The file name is cut to 15 characters and right-aligned, so averyveryverylongname.cpp ends at
  // averyveryverylo. The line number takes at least three columns: 7 is padded with two blanks,
  // 1234 simply runs wider.
  const struct {
    const char* source;
    i32 line;
    const char* expected;
  } cases[] = {
      {"Libs/KRLIB/Core/krSource.cpp", 7, "09:05:03    krSource.cpp(  7) : Warning -> hello\n"},
      {"C:\\dev\\averyveryverylongname.cpp", 1234, "09:05:03 averyveryverylo(1234) : Warning -> hello\n"},
      {"x.c", -1, "09:05:03             x.c( -1) : Warning -> hello\n"},
  };
  // Reports are appended to the same file, so the expected text grows with each case.
  std::string all;
  for (const auto& c : cases) {
    EXPECT_TRUE(Report(LogFileHandler, krLOG_WARNING_FILE, "Warning", c.source, c.line, nullptr, "hello"));
    all += c.expected;
  }
  EXPECT_EQ(LogFile(), all);
  EXPECT_EQ(plWin32::PeekDebugOutputCapture(), "");  // file only
}

TEST_F(krLogHandlers, ReportSiteWritesFileAndDebugger) {
  // The line number expected below is that of this call, taken as one less than the line after it,
  // so nothing may be put between the two.
  KR_LOG(krLOG_TRACE, "value %d of %s", 42, "x");
  const int line = __LINE__ - 1;
  const std::string name = FindFileNameInPath(__FILE__);
  char expectedLine[256];
  // The file gets the short name cut to 15 columns, whereas the debugger gets the full path, an
  // unpadded line number and the message on a line of its own.
  std::snprintf(expectedLine, sizeof(expectedLine), "09:05:03 %15.15s(%3d) : Trace -> value 42 of x\n", name.c_str(),
                line);
  EXPECT_EQ(LogFile(), expectedLine);
  EXPECT_EQ(plWin32::PeekDebugOutputCapture(),
            std::string(__FILE__) + "(" + std::to_string(line) + ") : Trace ->\n value 42 of x\n");
}

TEST_F(krLogHandlers, WithoutDefaultHandlerUnregisteredReportsAreDropped) {
  krLogChannelManager* manager = krLogChannelManager::Instance();
  // This is the manager of the whole process, so the old default is put back before the checks.
  krLogHandler old = manager->SetDefaultHandler(nullptr);
  KR_LOG(0x7654321, "dropped");
  manager->SetDefaultHandler(old);
  // An empty LogFile() would not prove that the file was never created.
  EXPECT_FALSE(std::filesystem::exists("ErrorLog.txt"));
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
  EXPECT_EQ(plWin32::PeekDebugOutputCapture(), "");
}

TEST_F(krLogHandlers, LeakReportsReachTheDebuggerTenTimes) {
  for (int i = 0; i < 12; ++i) {
    Report(LogLeakHandler, krLOG_MEMORY_LEAK, "Memory leak", "leak.cpp", i, nullptr, "lost");
  }
  std::string file = LogFile();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 12);
  EXPECT_NE(file.find("        leak.cpp( 11) : Memory leak -> lost\n"), std::string::npos);
  std::string debug = plWin32::PeekDebugOutputCapture();
  EXPECT_NE(debug.find("leak.cpp(9) : "), std::string::npos);
  EXPECT_EQ(debug.find("leak.cpp(10) : "), std::string::npos);
  EXPECT_EQ(debug.find("leak.cpp(11) : "), std::string::npos);
}

TEST_F(krLogHandlers, AssertionBox) {
  // Cancel makes the handler return false, which the box text describes as "no more". No and Yes
  // both return true, and only Yes breaks into the debugger.
  const struct {
    int answer;
    bool result;
    bool breaks;
  } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const auto& c : cases) {
    plWin32::ClearMessageBoxHistory();
    plWin32::BeginDebugOutputCapture();
    plWin32::PushMessageBoxAnswer(c.answer);
    EXPECT_EQ(Report(LogAssertBoxHandler, krLOG_ASSERT, "Assert", "src/a.cpp", 12, "n == 2", "n is 3"), c.result);
    auto boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "a.cpp(12):\nn is 3\nWould you like to debug ? (Cancel for no more)");
    EXPECT_EQ(boxes[0].caption, "Assertion failed : n == 2");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TASKMODAL));
    std::string debug = plWin32::PeekDebugOutputCapture();
    // rfind from position 0 can match only at the start, so the report has to come first and any
    // DebugBreak text after it.
    EXPECT_EQ(debug.rfind("src/a.cpp(12) : Assert ->\n n is 3\n", 0), 0u) << debug;
    EXPECT_EQ(debug.find("DebugBreak") != std::string::npos, c.breaks);
  }
  EXPECT_NE(LogFile().find("       a.cpp( 12) : Assert -> n is 3\n"), std::string::npos);

  // Through the report site.
  plWin32::ClearMessageBoxHistory();
  plWin32::PushMessageBoxAnswer(IDCANCEL);
  // The false from Cancel passes through krLogAssert to its caller.
  EXPECT_FALSE(krLogAssert("p != 0", "b.cpp", 3, "no %s", "pointer"));
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(plWin32::MessageBoxHistory()[0].caption, "Assertion failed : p != 0");
}

TEST_F(krLogHandlers, ErrorBox) {
  // The same handler shows a different box for this failed report without an expression. Ignore
  // and Retry both return true, and Retry also breaks into the debugger.
  const struct {
    int answer;
    bool breaks;
  } cases[] = {{IDIGNORE, false}, {IDRETRY, true}};
  for (const auto& c : cases) {
    plWin32::ClearMessageBoxHistory();
    plWin32::BeginDebugOutputCapture();
    plWin32::PushMessageBoxAnswer(c.answer);
    EXPECT_TRUE(Report(LogAssertBoxHandler, krLOG_FAILED, "Failed", "dir\\e.cpp", 5, nullptr, "broken"));
    auto boxes = plWin32::MessageBoxHistory();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "e.cpp(5):\nbroken\nPress Retry for Debug");
    EXPECT_EQ(boxes[0].caption, "Error Failed");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL));
    EXPECT_EQ(plWin32::PeekDebugOutputCapture().find("DebugBreak") != std::string::npos, c.breaks);
  }
}

TEST_F(krLogHandlers, NamelessRecordIsTitledWithItsIdInHex) {
  // File and debugger show the id in hex where the name would stand, but the box caption leaves
  // the name empty.
  Report(LogAssertBoxHandler, static_cast<i32>(0x8000ABCDu), nullptr, "n.cpp", 1, nullptr, "m");
  EXPECT_NE(LogFile().find("n.cpp(  1) : 8000abcd -> m\n"), std::string::npos) << LogFile();
  EXPECT_EQ(plWin32::PeekDebugOutputCapture().rfind("n.cpp(1) : 8000abcd ->\n m\n", 0), 0u);
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(plWin32::MessageBoxHistory()[0].caption, "Error ");
}

TEST_F(krLogHandlers, LongTextsAreCutInTheBox) {
  const std::string expression(400, 'e');
  krLogRecord record(krLOG_ASSERT, "Assert", "f.cpp", 1, expression.c_str());
  record.Format("%s", std::string(300, 'm').c_str());
  LogAssertBoxHandler(&record);
  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  // The caption is limited to 255 characters and "Assertion failed : " takes 19 of them, which
  // leaves 236 for the expression.
  EXPECT_EQ(boxes[0].caption, "Assertion failed : " + std::string(255 - 19, 'e'));
  EXPECT_EQ(boxes[0].text, "f.cpp(1):\n" + std::string(255, 'm') + "\nWould you like to debug ? (Cancel for no more)");
  const std::string longFile(600, 'f');
  krLogRecord longer(krLOG_FAILED, "Failed", longFile.c_str(), 1, nullptr);
  LogAssertBoxHandler(&longer);
  // The box text ends at 511 characters. A file name of 600 uses them all, so neither line number
  // nor message appears. Index 1 is the second box, as the history was not cleared.
  EXPECT_EQ(plWin32::MessageBoxHistory()[1].text, std::string(511, 'f'));
}

TEST_F(krLogHandlers, MissingLogFileIsSkipped) {
  // Opening the log fails because a folder has its name, yet the handler must still write to the
  // debugger and return true.
  std::filesystem::create_directory("ErrorLog.txt");  // cannot be opened as a file
  EXPECT_TRUE(Report(LogFileDebugHandler, krLOG_WARNING, "Warning", "w.cpp", 1, nullptr, "still here"));
  EXPECT_EQ(plWin32::PeekDebugOutputCapture(), "w.cpp(1) : Warning ->\n still here\n");
}

TEST(krLogHandlersDeathTest, AbortEndsTheProcessWithMinusOne) {
  // The block runs in a child process, so the queued answer and the exit do not touch this one. An
  // exit status keeps only its low eight bits, so -1 is seen as 255.
  EXPECT_EXIT(
      {
        plWin32::PushMessageBoxAnswer(IDABORT);
        krLogRecord record(krLOG_FAILED, "Failed", "f.cpp", 1, nullptr);
        LogAssertBoxHandler(&record);
      },
      ::testing::ExitedWithCode(255), "");
}
