// The on-screen error list: a ring of the 20 latest messages with their
// expiry times, for full-screen play where boxes cannot be seen. While it
// lives it takes the standard box handler's place as the handler of
// unregistered channels.
#pragma once

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kgOnScreenErrorList {
 public:
  static constexpr i32 kEntryCount = 20;

  kgOnScreenErrorList();
  virtual ~kgOnScreenErrorList();
  kgOnScreenErrorList(const kgOnScreenErrorList&) = delete;
  kgOnScreenErrorList& operator=(const kgOnScreenErrorList&) = delete;

  // Stores the text until the list's clock + duration; the oldest entry is
  // overwritten. An empty text adds nothing.
  void Add(const char* text, u32 durationMs);

  i32 GetWriteIndex() const { return m_writeIndex; }
  const krString& GetText(i32 i) const { return m_texts[i]; }
  u64 GetExpiry(i32 i) const { return m_expiry[i]; }
  u64 GetTime() { return m_clock.GetTime(); }

 private:
  krLogHandler m_pPreviousHandler = nullptr;
  i32 m_writeIndex = 0;
  krString m_texts[kEntryCount];
  u64 m_expiry[kEntryCount] = {};
  krClockQpc m_clock;
};

extern kgOnScreenErrorList* g_pOnScreenErrorList;

// Handler of unregistered channels while the list lives: log line with the
// channel id as head; in full screen a list entry for 5000 ms, in a window
// an Abort/Retry/Ignore box.
bool kgOnScreenErrorHandler(krLogRecord* record);
// The logging steps of that handler without any box.
bool LogToErrorList(krLogRecord* record);
