// Log channels: the process-wide map from a 32-bit channel id to a name and
// a handler, the log record handed to handlers, and the standard handlers.
#pragma once

#include <cstdarg>

#include "Core/krTypes.h"

struct krLogRecord;
typedef bool (*krLogHandler)(krLogRecord* record);

struct krLogChannel {
  i32 m_id = 0;
  const char* m_pName = nullptr;  // not copied
  krLogHandler m_pHandler = nullptr;
};

struct krLogRecord {
  i32 m_id;
  const char* m_pName;
  const char* m_pSourceFile;
  i32 m_line;
  const char* m_pExpression;  // assertions only
  char m_message[256];

  krLogRecord(i32 id, const char* name, const char* sourceFile, i32 line, const char* expression);
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
};

class krLogChannelManager {
 public:
  krLogChannelManager();
  ~krLogChannelManager();
  krLogChannelManager(const krLogChannelManager&) = delete;
  krLogChannelManager& operator=(const krLogChannelManager&) = delete;

  // Adds or replaces; answers the handler replaced (null for a new id).
  krLogHandler RegisterChannel(const krLogChannel& channel);
  // Always true; an unregistered id gives "Unregistered error" and the default handler.
  bool GetChannel(i32 id, krLogChannel* out);
  krLogHandler SetDefaultHandler(krLogHandler handler);

  void Lock();
  void Unlock();

  // The process-wide instance (set by the constructor, cleared by the destructor).
  static krLogChannelManager* Instance();

 private:
  struct Impl;
  Impl* m_pImpl;
};

// Standard channel ids.
enum : i32 {
  krLOG_ASSERT = -4,
  krLOG_WARNING_FILE = -3,
  krLOG_TRACE = -2,
  krLOG_FAILED = -1,
  krLOG_WARNING = 0,
};
constexpr i32 krLOG_MEM_ADDRESS = static_cast<i32>(0x80000000u);
constexpr i32 krLOG_MEM_OUT_OF_MEMORY = static_cast<i32>(0x80000001u);
constexpr i32 krLOG_MEMORY_LEAK = static_cast<i32>(0x80000006u);
constexpr i32 krLOG_CLOCK = static_cast<i32>(0x80000010u);
constexpr i32 krLOG_FILE = static_cast<i32>(0x80000020u);
constexpr i32 krLOG_STRING_PRINTF = static_cast<i32>(0x80000030u);

// Free functions.
const char* FindFileNameInPath(const char* path);
void WriteLogFileLine(const char* fileName, const char* sourceFile, i32 line, const char* title, const char* message);
void WriteDebugOutputLine(const char* sourceFile, i32 line, const char* title, const char* message);

// Standard handlers.
bool LogFileHandler(krLogRecord* record);
bool LogFileDebugHandler(krLogRecord* record);
bool LogLeakHandler(krLogRecord* record);
bool LogAssertBoxHandler(krLogRecord* record);

// Registers the standard channels in their order and sets the default handler.
void RegisterStandardLogChannels(krLogChannelManager* manager);

// The report site: looks the channel up and, when it has a handler, fills a
// record with the site's file and line and the formatted message and calls it.
void krLogReport(i32 id, const char* sourceFile, i32 line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void krLogReportV(i32 id, const char* sourceFile, i32 line, const char* format, va_list args);
// An assertion report on channel -4 with the failed expression; answers the handler's result.
bool krLogAssert(const char* expression, const char* sourceFile, i32 line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define KR_LOG(id, ...) krLogReport((id), __FILE__, __LINE__, __VA_ARGS__)
#define KR_ASSERT(expr, ...) ((expr) ? (void)0 : (void)krLogAssert(#expr, __FILE__, __LINE__, __VA_ARGS__))
