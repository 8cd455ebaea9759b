/*
 * Connects the graphics error ids to the log channel manager and supplies the handler that reports
 * them. Registration needs an existing manager and otherwise does nothing. The handler writes a
 * record to the log file and the debug output under the manager's lock, then shows it in a message
 * box; trace records go to a different handler.
 */
#include "Graph3D/LowLevel/kgGraphError.h"

#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStringBasic.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Win32/plWin32MessageBox.h"

namespace {

const char* kLogFileName = "ErrorLog.txt";

}  // namespace

void kgRegisterGraphErrorChannels() {
  krLogChannelManager* manager = krLogChannelManager::Instance();
  if (!manager) return;
  const krLogChannel channels[] = {
      {kgERR_GRAPH, "Graph Error", kgGraphErrorHandler},
      {kgERR_BAD_VERSION, "Bad version", kgGraphErrorHandler},
      {kgERR_ENUM_DEVICE, "Enum device error", kgGraphErrorHandler},
      {kgERR_MODE, "Mode error", kgGraphErrorHandler},
      {kgERR_WINDOW, "Window error", kgGraphErrorHandler},
      {kgERR_INIT3D, "Init3D error", kgGraphErrorHandler},
      {kgERR_SWITCH_TO_REF, "Switch to REF", kgGraphErrorHandler},
      {kgERR_FONT_DRAW, "Font draw error", kgGraphErrorHandler},
      {kgERR_FONT_INIT, "Font init error", kgGraphErrorHandler},
      {kgERR_FONT_BUILD, "Font build error", kgGraphErrorHandler},
      {kgERR_FONT_OPEN_FILE, "Font open file", kgGraphErrorHandler},
      {kgERR_STATE_OPEN_FILE, "State open file", kgGraphErrorHandler},
      {kgERR_DEVICE_LOST, "Device lost error", kgGraphErrorHandler},
      {kgERR_MAX_OPEN_FILE, "Max open file", kgGraphErrorHandler},
      {kgERR_MAX_PARSING, "Max parsing error", kgGraphErrorHandler},
      {kgERR_IMAGE, "Image error", kgGraphErrorHandler},
      {kgERR_IMAGE_READ, "Image read error", kgGraphErrorHandler},
      {kgERR_IMAGE_WRITE, "Image write error", kgGraphErrorHandler},
      {kgERR_IMAGE_OPEN, "Image open error", kgGraphErrorHandler},
      {kgERR_TRACE, "Trace", LogFileDebugHandler},
      {kgERR_SHADER_PARSING, "Shader parsing error", kgGraphErrorHandler},
  };
  for (const krLogChannel& c : channels) manager->RegisterChannel(c);
}

// Falls back to the id in hexadecimal when the record has no name, so id 255 is headed "ff".
bool kgGraphErrorHandler(krLogRecord* record) {
  char head[512];
  if (record->m_pName) {
    std::snprintf(head, sizeof(head), "%s", record->m_pName);
  } else {
    std::snprintf(head, sizeof(head), "%x", static_cast<u32>(record->m_id));
  }

  // The lock keeps the two lines of one record together when other threads log under the same
  // lock.
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) manager->Lock();
  WriteLogFileLine(kLogFileName, record->m_pSourceFile, record->m_line, head, record->m_message);
  WriteDebugOutputLine(record->m_pSourceFile, record->m_line, head, record->m_message);
  // Released before the message box, which blocks until the user closes it and would otherwise
  // hold up every thread waiting for the lock.
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) manager->Unlock();

  char text[512];
  // Messages longer than 511 characters are cut for the box, while the log lines above receive the
  // full text.
  std::snprintf(text, sizeof(text), "%s", record->m_message);
  // Only a record carrying an expression is shown as a failed assertion; the others use the
  // engine's window name as caption, if there is one.
  if (record->m_pExpression) {
    char caption[256];
    std::snprintf(caption, sizeof(caption), "Assertion failed : %s", record->m_pExpression);
    MessageBoxA(GetActiveWindow(), text, caption,
                MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND);
  } else {
    const char* caption = g_pEngineWindowName ? g_pEngineWindowName->GetText() : "";
    MessageBoxA(GetActiveWindow(), text, caption, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  }
  return true;
}
