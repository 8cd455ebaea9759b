/*
 * Checks how error records reach the log file, the message boxes and the on-screen list. Records
 * are raised with KR_LOG or built by hand and passed to a handler, then read back through ReadLog
 * and the recorded box history. Registered ids use their channel's handler, while kUnregistered
 * falls to the default handler, which a starting engine replaces only if it is the standard one.
 * The box history grows during a test, so expected sizes depend on the order of the steps.
 */
#include <string>

#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgOnScreenErrorList.h"
#include "kgEngineFixture.h"

namespace {

using GraphErrors = kgEngineFixture;

// Absent from the channel table below, so its records take the default handler. In decimal it is
// 305419896, the form the log lines and box captions show.
constexpr i32 kUnregistered = 0x12345678;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A handler is a plain function with no context argument, so it can only report its call through a
// variable at file level.
bool g_customCalled = false;
bool CustomHandler(krLogRecord*) {
  g_customCalled = true;
  return true;
}

TEST_F(GraphErrors, ChannelsAreRegisteredWithTheirNamesAndHandlers) {
  struct Case {
    i32 id;
    const char* name;
  };
  const Case cases[] = {
      {kgERR_GRAPH, "Graph Error"},
      {kgERR_BAD_VERSION, "Bad version"},
      {kgERR_ENUM_DEVICE, "Enum device error"},
      {kgERR_MODE, "Mode error"},
      {kgERR_WINDOW, "Window error"},
      {kgERR_INIT3D, "Init3D error"},
      {kgERR_SWITCH_TO_REF, "Switch to REF"},
      {kgERR_FONT_DRAW, "Font draw error"},
      {kgERR_FONT_INIT, "Font init error"},
      {kgERR_FONT_BUILD, "Font build error"},
      {kgERR_FONT_OPEN_FILE, "Font open file"},
      {kgERR_STATE_OPEN_FILE, "State open file"},
      {kgERR_DEVICE_LOST, "Device lost error"},
      {kgERR_MAX_OPEN_FILE, "Max open file"},
      {kgERR_MAX_PARSING, "Max parsing error"},
      {kgERR_IMAGE, "Image error"},
      {kgERR_IMAGE_READ, "Image read error"},
      {kgERR_IMAGE_WRITE, "Image write error"},
      {kgERR_IMAGE_OPEN, "Image open error"},
      {kgERR_TRACE, "Trace"},
      {kgERR_SHADER_PARSING, "Shader parsing error"},
  };
  for (const Case& c : cases) {
    krLogChannel channel;
    krLogChannelManager::Instance()->GetChannel(c.id, &channel);
    EXPECT_STREQ(channel.m_pName, c.name) << std::hex << c.id;
    // Trace is the one channel in the table that goes to the debug handler instead of the graph
    // error handler.
    EXPECT_EQ(channel.m_pHandler, c.id == kgERR_TRACE ? &LogFileDebugHandler : &kgGraphErrorHandler)
        << std::hex << c.id;
  }
}

TEST_F(GraphErrors, ReportWritesTheLogAndShowsABoxCaptionedWithTheWindowName) {
  KR_LOG(kgERR_INIT3D, "device %d failed", 3);
  const std::string log = ReadLog();
  // An exact count, not just a find, so a record logged twice would fail.
  EXPECT_EQ(CountOf(log, "Init3D error -> device 3 failed\n"), 1);
  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Engine");
  EXPECT_EQ(boxes[0].text, "device 3 failed");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND));

  *g_pEngineWindowName = "Tarnholt";
  // The last argument is the failed expression. When it is set, the caption shows it instead of
  // the window name, and the box offers Retry and Cancel instead of OK.
  krLogRecord record(kgERR_IMAGE, nullptr, "a/b/file.cpp", 12, "x > 0");
  record.Format("bad image");
  kgGraphErrorHandler(&record);
  // The directories are cut from the path, leaving only file.cpp in the log line.
  EXPECT_NE(ReadLog().find("file.cpp( 12) : 80000140 -> bad image\n"), std::string::npos);
  boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "Assertion failed : x > 0");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND));
}

TEST_F(GraphErrors, OnScreenListInWindowedModeShowsAnAbortRetryIgnoreBox) {
  ASSERT_TRUE(Start());
  KR_LOG(kUnregistered, "something odd");
  const std::string log = ReadLog();
  EXPECT_NE(log.find(") : 305419896 -> something odd\n"), std::string::npos);
  const auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error 305419896");
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(boxes[0].text.rfind("kgGraphErrorTest.cpp(", 0), 0u);
  EXPECT_NE(boxes[0].text.find("):\nsomething odd"), std::string::npos);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND));
  // In windowed mode the box replaces the list: every entry still holds the single space that
  // marks it as blank.
  for (int i = 0; i < kgOnScreenErrorList::kEntryCount; ++i) {
    EXPECT_STREQ(g_pOnScreenErrorList->GetText(i).GetText(), " ");
  }
}

TEST_F(GraphErrors, OnScreenListInFullScreenCollectsWithoutBoxes) {
  kgFakeClock clock;
  // Set before the engine starts, so the list's time reads 700 and the first entry expires at
  // 5700.
  clock.SetTime(700);
  ASSERT_TRUE(StartFullScreen(800, 600));
  ASSERT_NE(g_pOnScreenErrorList, nullptr);
  const u64 now = g_pOnScreenErrorList->GetTime();
  EXPECT_EQ(now, 700u);
  KR_LOG(kUnregistered, "first");
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
  EXPECT_STREQ(g_pOnScreenErrorList->GetText(0).GetText(), "first");
  EXPECT_EQ(g_pOnScreenErrorList->GetExpiry(0), now + 5000);
  EXPECT_EQ(g_pOnScreenErrorList->GetWriteIndex(), 1);
  EXPECT_TRUE(LogHas(": 305419896 -> first\n"));

  // The list is a ring of 20 entries. Messages 2 to 20 fill entries 1 to 19, message 21 wraps
  // round and overwrites "first" in entry 0, and the write index is 1 again.
  for (int i = 2; i <= 21; ++i) KR_LOG(kUnregistered, "message %d", i);
  EXPECT_STREQ(g_pOnScreenErrorList->GetText(0).GetText(), "message 21");
  EXPECT_STREQ(g_pOnScreenErrorList->GetText(1).GetText(), "message 2");
  EXPECT_EQ(g_pOnScreenErrorList->GetWriteIndex(), 1);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());

  // The console's sink logs and lists without a box.
  krLogRecord record(kUnregistered, "x", "f.cpp", 1, nullptr);
  record.Format("from the console");
  LogToErrorList(&record);
  EXPECT_STREQ(g_pOnScreenErrorList->GetText(1).GetText(), "from the console");
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());

  // An empty text adds nothing.
  g_pOnScreenErrorList->Add("", 100);
  g_pOnScreenErrorList->Add(nullptr, 100);
  EXPECT_EQ(g_pOnScreenErrorList->GetWriteIndex(), 2);
  m_engine->End3D();
}

TEST_F(GraphErrors, ListTakesOnlyTheStandardHandlersPlaceAndGivesItBack) {
  krLogChannelManager* manager = krLogChannelManager::Instance();
  ASSERT_TRUE(Start());
  // SetDefaultHandler returns the handler it replaces, so swapping one in is how the test reads
  // the current one. It is put back before End3D, which must find its own handler to remove.
  krLogHandler during = manager->SetDefaultHandler(LogAssertBoxHandler);
  EXPECT_EQ(during, &kgOnScreenErrorHandler);
  manager->SetDefaultHandler(during);
  m_engine->End3D();
  EXPECT_EQ(g_pOnScreenErrorList, nullptr);
  EXPECT_EQ(manager->SetDefaultHandler(LogAssertBoxHandler), &LogAssertBoxHandler);

  // A custom handler installed before the device stays in place.
  krLogHandler standard = manager->SetDefaultHandler(CustomHandler);
  ASSERT_TRUE(Start());
  g_customCalled = false;
  KR_LOG(kUnregistered, "to the custom handler");
  EXPECT_TRUE(g_customCalled);
  m_engine->End3D();
  // Reads the handler that survived End3D and also reinstates the standard one, so the custom
  // handler does not outlive this test in the shared manager.
  EXPECT_EQ(manager->SetDefaultHandler(standard), &CustomHandler);
}

}  // namespace
