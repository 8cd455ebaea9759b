// The drop-down console: an edit line "CONSOLE", a list "LISTBOX1" of the
// last 100 lines and a frame "CONSOLEBORDER". It shows every message of the
// engine's log channels, runs typed lines as engine instructions and
// records them into the macro recorder; it also drives the one-line player
// message box "PLAYER_OUTPUT0". Ctrl+Alt+C opens and closes it.
#pragma once

#include <string>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdModuleBase.h"
#include "OverlayWidget/koWidgetMessage.h"

class koWidget;
class koWidgetListBox;
struct krLogRecord;
struct krInstructionDesc;

class ovwModuleConsole : public wdModuleBase, public krProcessInstance<ovwModuleConsole> {
 public:
  static constexpr i32 kLineCount = 100;
  // Lines and the typed text stop this wide (pixels).
  static constexpr i32 kMaxTextWidth = 580;
  static constexpr u32 kPrintfSize = 512;
  static constexpr u32 kPlayerMessageSize = 1024;
  // The key release that closes the console (virtual key 0xDE) and the
  // character it types (superscript two).
  static constexpr koMsgValue kCloseKey = 0xFFFF00DE;
  static constexpr u32 kCloseCharacter = 178;
  // Keyboard scan codes of the toggle.
  static constexpr u32 kScanC = 0x2E;

  explicit ovwModuleConsole(wdControllerBase* controller);
  ~ovwModuleConsole() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "ovwModuleConsole"; }

  // A console line, formatted with printf rules; a text longer than 511
  // characters is cut there.
  static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void AddLine(const char* text);
  void SetOpen(bool open);
  void Toggle() { SetOpen(!m_bOpen); }
  void CloseAndReset();
  bool IsOpen() const { return m_bOpen != 0; }
  // The player-message box; a text longer than 1023 characters is cut.
  static void ShowPlayerMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void ShowPlayerText(const krWString& text);
  // The player's output box hidden and disabled.
  static void HidePlayerOutput();

  // Runs the edit line as an instruction (the Enter key).
  void ExecuteEditLine();

  i32 GetUsedLines() const { return m_usedLines; }
  const krWString& GetPendingLine() const { return m_pendingLine; }
  koWidget* GetEditWidget() const { return m_pEdit; }
  koWidgetListBox* GetListWidget() const { return m_pList; }
  // The text of a list line, empty past the end.
  krWString GetLineText(i32 line) const;

  // The widgets' events: keys, line selection.
  static void OnWidgetEvent(koWidget* widget, i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4);
  // A log record as a console line, then to the previous handler.
  static bool OnLogRecord(krLogRecord* record);

  // Whether the keyboard tables hold the toggle: a Ctrl and an Alt key
  // held, and C down now but not before.
  static bool IsToggleKey(const u8* keys, const u8* previous);
  // The longest start of the text no wider than the width, with "..."
  // after it when anything was dropped; measured with the measure given
  // (characters, count) → pixels.
  template <class Measure>
  static std::string CutToWidth(const std::string& text, i32 width, Measure measure);

 private:
  void InstallLogHandlers();
  void RemoveLogHandlers();
  void RefreshAfterExecution();
  void LimitEditLength(koWidget* widget);

  koWidget* m_pEdit = nullptr;
  koWidgetListBox* m_pList = nullptr;
  u8 m_bOpen = 0;
  i32 m_usedLines = 0;
  krWString m_pendingLine;
  bool m_bHandlersInstalled = false;

  static inline bool s_refreshRequested = false;
};

// Registers an engine instruction typeable in the console, with an empty
// description; a name longer than 31 characters is refused (logged).
bool RegisterInstruction(const char* name, void (*callback)(class krStringArray& words));

template <class Measure>
std::string ovwModuleConsole::CutToWidth(const std::string& text, i32 width, Measure measure) {
  if (text.empty() || measure(text.c_str(), static_cast<u32>(text.size())) <= width) return text;
  // Widths grow with the length: the longest fitting start by halving.
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (measure(text.c_str(), static_cast<u32>(mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return text.substr(0, low) + "...";
}
