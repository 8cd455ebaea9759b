/*
 * Reports errors by the display mode: each report goes to the log file and debugger, then to a
 * ring of timed messages in full screen or, through kgOnScreenErrorHandler, to a message box in a
 * window. The list installs that handler when constructed and puts the earlier one back when
 * destroyed. Both handlers work under the channel manager's lock.
 */
#include "Graph3D/LowLevel/kgOnScreenErrorList.h"

#include <cstdio>

#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

// The constructor and destructor leave this pointer alone, and both handlers test it for null
// before adding an entry.
kgOnScreenErrorList* g_pOnScreenErrorList = nullptr;

namespace {

const char* kLogFileName = "ErrorLog.txt";
constexpr u32 kFullScreenDurationMs = 5000;

// Without an engine this is false, so errors during start-up get a box.
bool IsFullScreen() { return g_pEngine && !g_pEngine->IsWindowed(); }

// Log file and debugger lines headed by the channel id in decimal.
void WriteIdLines(const krLogRecord* record) {
  char head[32];
  // The id is printed signed: 0x80000100 appears as -2147483392.
  std::snprintf(head, sizeof(head), "%d", record->m_id);
  WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, head, record->m_message);
  WriteDebugOutputLine(record->m_pSourceFile, record->m_line, head, record->m_message);
}

void Lock() {
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) manager->Lock();
}

void Unlock() {
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) manager->Unlock();
}

}  // namespace

kgOnScreenErrorList::kgOnScreenErrorList() {
  for (krString& text : m_texts) text = " ";
  krLogChannelManager* manager = krLogChannelManager::Instance();
  if (!manager) return;
  // SetDefaultHandler returns the handler it replaces, so the swap is made first and undone if
  // that was not the standard box.
  m_pPreviousHandler = manager->SetDefaultHandler(kgOnScreenErrorHandler);
  // Only the standard box handler is replaced; a custom one stays.
  if (m_pPreviousHandler != LogAssertBoxHandler) manager->SetDefaultHandler(m_pPreviousHandler);
}

kgOnScreenErrorList::~kgOnScreenErrorList() {
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) {
    manager->SetDefaultHandler(m_pPreviousHandler);
  }
}

void kgOnScreenErrorList::Add(const char* text, u32 durationMs) {
  if (!text || !text[0]) return;
  m_texts[m_writeIndex] = text;
  m_expiry[m_writeIndex] = m_clock.GetTime() + durationMs;
  // The index runs from 0 to 19 and wraps: (19 + 1) % 20 is 0, the oldest entry.
  m_writeIndex = (m_writeIndex + 1) % kEntryCount;
}

bool kgOnScreenErrorHandler(krLogRecord* record) {
  Lock();
  WriteIdLines(record);
  if (IsFullScreen() && g_pOnScreenErrorList) g_pOnScreenErrorList->Add(record->m_message, kFullScreenDurationMs);
  Unlock();

  Lock();
  if (!IsFullScreen()) {
    char caption[256];
    char text[512];
    if (record->m_pExpression) {
      std::snprintf(caption, sizeof(caption), "Assertion failed : %s", record->m_pExpression);
    } else {
      std::snprintf(caption, sizeof(caption), "Error %d", record->m_id);
    }
    const char* fileName = FindFileNameInPath(record->m_pSourceFile);
    // Longer messages are cut to the buffer, terminator included.
    std::snprintf(text, sizeof(text), "%s(%d):\n%s", fileName ? fileName : "", record->m_line, record->m_message);
    int answer = MessageBoxA(GetActiveWindow(), text, caption,
                             MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    if (answer == IDABORT) {
      // ExitProcess does not return, so the lock is given back beforehand.
      Unlock();
      ExitProcess(static_cast<UINT>(-1));
    }
    if (answer == IDRETRY) DebugBreak();
  }
  Unlock();
  return true;
}

bool LogToErrorList(krLogRecord* record) {
  Lock();
  WriteIdLines(record);
  if (IsFullScreen() && g_pOnScreenErrorList) g_pOnScreenErrorList->Add(record->m_message, kFullScreenDurationMs);
  Unlock();
  return true;
}
