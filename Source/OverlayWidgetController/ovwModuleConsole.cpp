/*
 * Shows log messages and printed lines in a list box and runs the instructions typed into an edit
 * line. The module puts OnLogRecord in front of the log's handlers, and each record goes on to the
 * handler that was there before. Typed lines travel from OnWidgetEvent through ExecuteEditLine to
 * krInstruction; the edit line itself is renewed later, in m_vProcess, by way of
 * s_refreshRequested and m_pendingLine. The saved handlers and the printing flag are shared by the
 * whole program, so the code counts on a single console at a time.
 */
#include "OverlayWidgetController/ovwModuleConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleMacro.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Input/kiInputDx8.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr i32 kConsolePlayState = 18;
constexpr u32 kEnter = 13;
// ExecuteEditLine drops characters below this one, except the tab.
constexpr unsigned char kFirstPrintable = 32;

// The channels whose messages the console shows, with the names it gives
// them, after the default handler.
struct ConsoleChannel {
  i32 id;
  const char* name;
};
constexpr ConsoleChannel kChannels[] = {{0, "Warning"},
                                        {static_cast<i32>(0x80000006), "Memory leak"},
                                        {-4, "Assert"},
                                        {-3, "Warning"},
                                        {-2, "Trace"},
                                        {-1, "Failed"},
                                        {static_cast<i32>(0x80000021), "File Error"},
                                        {static_cast<i32>(0x80000022), "File Error"},
                                        {static_cast<i32>(0x80000024), "File Error"},
                                        {static_cast<i32>(0x80000025), "File Error"},
                                        {static_cast<i32>(0x80000026), "File Error"},
                                        {0x10000002, "wt"},
                                        {0x10000003, "w$E"},
                                        {0x10000004, "w$W"},
                                        {0x10000005, "w$t"}};
constexpr size_t kChannelCount = sizeof(kChannels) / sizeof(kChannels[0]);

// The handlers found at installation, g_previous[i] belonging to kChannels[i]. OnLogRecord passes
// records on to them and RemoveLogHandlers puts them back.
krLogHandler g_previousDefault = nullptr;
krLogHandler g_previous[kChannelCount] = {};
// A line printed while a line is printed (a widget's own report) goes only
// to the previous handler.
bool g_printing = false;

// Scan codes of the Ctrl and Alt keys.
constexpr u32 kLeftCtrl = 0x1D, kRightCtrl = 0x9D, kLeftAlt = 0x38, kRightAlt = 0xB8;

koWidget* FindConsoleWidget(const char* name, const koWidget* parent = nullptr) {
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  return widgets ? widgets->FindWidget(name, parent) : nullptr;
}

koWidgetListBox* AsList(koWidget* widget) { return koWidgetListBox::From(widget); }

// The type is tested before the cast, so a widget of another kind gives null.
koWidgetEditText* AsEdit(koWidget* widget) {
  return widget && widget->GetType() == koTYPE_EDIT ? static_cast<koWidgetEditText*>(widget) : nullptr;
}

void ShowConsoleWidget(koWidget* widget, bool on) {
  if (widget) widget->Show(on);
}

// Answers 0 when there is no font or the measuring fails, just as for an empty text.
i32 MeasureNarrow(const char* text, u32 count) {
  const kgFontDx* font = g_pEngine ? g_pEngine->GetDefaultFont() : nullptr;
  i32 width = 0, height = 0;
  if (!font || FAILED(font->GetTextExtentA(text, &width, &height, 0, count))) return 0;
  return width;
}

i32 MeasureWide(const krWString& text) {
  const kgFontDx* font = g_pEngine ? g_pEngine->GetDefaultFont() : nullptr;
  i32 width = 0, height = 0;
  if (!font || text.IsEmpty() || FAILED(font->GetTextExtent(text.GetText(), &width, &height, 0))) return 0;
  return width;
}

krWString Widen(const std::string& text) {
  krWString out;
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9 and is not
  // sign-extended.
  for (unsigned char c : text) out.AppendChar(static_cast<krWChar>(c));
  return out;
}

// A channel that had no handler of its own falls back to the former default, as does an id the
// table does not list.
krLogHandler PreviousHandler(i32 id) {
  for (size_t i = 0; i < kChannelCount; ++i)
    if (kChannels[i].id == id) return g_previous[i] ? g_previous[i] : g_previousDefault;
  return g_previousDefault;
}

// The table's name wins over the record's own; a record without a name gives an empty text, never
// null.
const char* ChannelName(const krLogRecord& record) {
  for (const ConsoleChannel& channel : kChannels)
    if (channel.id == record.m_id) return channel.name;
  return record.m_pName ? record.m_pName : "";
}

bool HideOnValid(koWidget*, i32, const koMouseState*) {
  ShowConsoleWidget(FindConsoleWidget("PLAYER_OUTPUT0"), false);
  return true;
}

}  // namespace

ovwModuleConsole::ovwModuleConsole(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

// Does nothing more if m_vKill has already taken the handlers back.
ovwModuleConsole::~ovwModuleConsole() { RemoveLogHandlers(); }

void ovwModuleConsole::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  ShowConsoleWidget(FindConsoleWidget("CONSOLEBORDER"), false);
  m_pEdit = FindConsoleWidget("CONSOLE");
  if (m_pEdit) {
    m_pEdit->CreateCallbackTable()->OnEvent = OnWidgetEvent;
    m_pEdit->Show(false);
  }
  m_pList = AsList(FindConsoleWidget("LISTBOX1"));
  if (m_pList) {
    m_pList->Show(false);
    m_pList->CreateCallbackTable()->OnEvent = OnWidgetEvent;
    // The list gets its full number of empty rows now. AddLine only rewrites their text and never
    // adds a row, so GetLine finds nothing without this step.
    for (i32 i = 0; i < kLineCount; ++i) m_pList->AddLine(0);
  }
  if (koWidget* valid = FindConsoleWidget("PLAYER_OUTPUT0_VALID"))
    valid->CreateCallbackTable()->OnMouseUp = HideOnValid;
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  // Silent when no interface is loaded at all, since there is then nothing that could define a
  // console.
  if (widgets && widgets->GetRootWidget() && (!m_pEdit || !m_pList))
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwModuleConsole] the interface defines no console (CONSOLE, LISTBOX1)");
  m_usedLines = 0;
  // Comes last, so log records start to arrive only when the rows exist and the line count is
  // zero.
  InstallLogHandlers();
}

void ovwModuleConsole::m_vKill() {
  RemoveLogHandlers();
  wdModuleBase::m_vKill();
}

void ovwModuleConsole::InstallLogHandlers() {
  krLogChannelManager* log = krLogChannelManager::Instance();
  // A second installation would save OnLogRecord as its own predecessor, and the next record would
  // then call it without end.
  if (!log || m_bHandlersInstalled) return;
  g_previousDefault = log->SetDefaultHandler(OnLogRecord);
  for (size_t i = 0; i < kChannelCount; ++i)
    g_previous[i] = log->RegisterChannel({kChannels[i].id, kChannels[i].name, OnLogRecord});
  m_bHandlersInstalled = true;
}

void ovwModuleConsole::RemoveLogHandlers() {
  krLogChannelManager* log = krLogChannelManager::Instance();
  if (!log || !m_bHandlersInstalled) return;
  log->SetDefaultHandler(g_previousDefault);
  // Channels that had no handler before get a null one back, the value RegisterChannel returned
  // for them.
  for (size_t i = 0; i < kChannelCount; ++i) log->RegisterChannel({kChannels[i].id, kChannels[i].name, g_previous[i]});
  g_previousDefault = nullptr;
  std::fill(std::begin(g_previous), std::end(g_previous), nullptr);
  m_bHandlersInstalled = false;
}

bool ovwModuleConsole::OnLogRecord(krLogRecord* record) {
  if (!record) return false;
  ovwModuleConsole* console = GetInstance();
  // A record that arrives while a line is being printed skips the console but still reaches its
  // previous handler below. Otherwise a message "no file" on channel 0 becomes the line "Warning:
  // no file".
  if (console && !g_printing) {
    std::string line = ChannelName(*record);
    line += ": ";
    line += record->m_message;
    console->AddLine(line.c_str());
  }
  const krLogHandler previous = PreviousHandler(record->m_id);
  // The previous handler decides the answer; without one the record counts as handled.
  return previous ? previous(record) : true;
}

// ---- lines ------------------------------------------------------------------------------

void ovwModuleConsole::Printf(const char* format, ...) {
  char text[kPrintfSize];
  va_list args;
  va_start(args, format);
  // Text longer than the buffer is cut at its end. An empty result or a formatting error prints
  // nothing.
  const int written = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (written <= 0) return;
  if (ovwModuleConsole* console = GetInstance()) console->AddLine(text);
}

void ovwModuleConsole::AddLine(const char* text) {
  if (!text || !*text || g_printing) return;
  // Set until the end of the method, so there must be no return in between: a flag left set would
  // silence the console for good.
  g_printing = true;
  // Once the rows are full, each one takes the text of the row below it, the last is emptied for
  // the new line, and the count stays at its limit. The oldest line is lost.
  if (++m_usedLines > kLineCount) {
    m_usedLines = kLineCount;
    for (i32 i = 1; i < kLineCount && m_pList; ++i)
      if (koWidgetListBoxLine* line = m_pList->GetLine(i - 1)) line->SetCellText(0, GetLineText(i));
    if (koWidgetListBoxLine* last = m_pList ? m_pList->GetLine(kLineCount - 1) : nullptr)
      last->SetCellText(0, krWString());
  }
  // The space in front belongs to the row's format: OnWidgetEvent skips the first character when a
  // row is picked.
  std::string line = std::string(" ") + text;
  // A row holds a single line, so line breaks turn into spaces.
  for (char& c : line)
    if (c == '\n') c = ' ';
  line = CutToWidth(line, kMaxTextWidth, MeasureNarrow);
  if (koWidgetListBoxLine* target = m_pList ? m_pList->GetLine(m_usedLines - 1) : nullptr)
    target->SetCellText(0, Widen(line));
  // The bar moves by a hundredth of its range for each used line: 50 lines on a range of 200 give
  // the position 100.
  if (koWidgetScrollBar* bar = m_pList ? m_pList->GetVScrollBar() : nullptr)
    bar->SetPosition(static_cast<i32>(static_cast<f32>(m_usedLines) * static_cast<f32>(bar->GetRange()) * 0.01f),
                     bar->GetRange());
  g_printing = false;
}

// An index outside the list, or a row without a cell or text, gives an empty string.
krWString ovwModuleConsole::GetLineText(i32 index) const {
  const koWidgetListBoxLine* line = m_pList && index >= 0 ? m_pList->GetLine(index) : nullptr;
  const koWidget* cell = line ? line->GetCell(0) : nullptr;
  const krWString* text = cell ? cell->GetText() : nullptr;
  return text ? *text : krWString();
}

// ---- opening and closing ----------------------------------------------------------------

void ovwModuleConsole::SetOpen(bool open) {
  // Asking for the state the console is already in does nothing, so the typed text and the
  // keyboard focus stay as they are.
  if (open == (m_bOpen != 0)) return;
  koWidget* border = FindConsoleWidget("CONSOLEBORDER");
  if (open) {
    ShowConsoleWidget(border, true);
    ShowConsoleWidget(m_pEdit, true);
    ShowConsoleWidget(m_pList, true);
    m_bOpen = 1;
    // The edit line takes the keyboard as if clicked.
    if (m_pEdit) {
      koMouseState mouse{};
      m_pEdit->MouseDown(0, &mouse);
    }
    return;
  }
  ShowConsoleWidget(border, false);
  // Closing discards the typed text; m_vProcess has to put a line back after it reopens the
  // console.
  if (m_pEdit && m_pEdit->GetText() && !m_pEdit->GetText()->IsEmpty()) m_pEdit->ClearText();
  ShowConsoleWidget(m_pEdit, false);
  ShowConsoleWidget(m_pList, false);
  m_bOpen = 0;
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  // Ends the edit line's hold on the keyboard, but only while the manager reports text input.
  if (koWidgetEditText* edit = AsEdit(m_pEdit); edit && widgets && widgets->IsTextInput()) edit->SetEditing(false);
}

// Closes without looking at m_bOpen and makes the edit line give up its active state and focus.
// The text is cleared before the synthetic Enter is sent, and OnWidgetEvent does not run a line
// for such a key.
void ovwModuleConsole::CloseAndReset() {
  ShowConsoleWidget(FindConsoleWidget("CONSOLEBORDER"), false);
  if (m_pEdit) {
    m_pEdit->ClearText();
    koMouseState mouse{};
    m_pEdit->SendSyntheticKey(kEnter, &mouse);
    m_pEdit->ClearActive();
    m_pEdit->ClearFocus();
  }
  ShowConsoleWidget(m_pEdit, false);
  ShowConsoleWidget(m_pList, false);
  m_bOpen = 0;
}

// ---- each frame -------------------------------------------------------------------------

bool ovwModuleConsole::IsToggleKey(const u8* keys, const u8* previous) {
  if (!keys || !previous) return false;
  // The input manager keeps 1 for a key down (the device's top bit).
  const auto down = [](const u8* table, u32 code) { return table[code] != 0; };
  const bool ctrl = down(keys, kLeftCtrl) || down(keys, kRightCtrl);
  const bool alt = down(keys, kLeftAlt) || down(keys, kRightAlt);
  // Only the moment C goes down counts: a key held over several frames toggles once, and Ctrl and
  // Alt must already be down by then.
  return ctrl && alt && down(keys, kScanC) && !down(previous, kScanC);
}

void ovwModuleConsole::m_vProcess() {
  if (IsToggleKey(kiInputDx8::GetKeys(), kiInputDx8::GetPreviousKeys())) Toggle();
  // The toggle above works on every screen, but a requested refresh waits, with its flag still
  // set, until the play state is reached.
  if (genModuleChrono::GetScreenState() != kConsolePlayState || !s_refreshRequested) return;
  s_refreshRequested = false;
  koWidgetEditText* edit = AsEdit(m_pEdit);
  if (edit) edit->SetCursorPos(0);
  if (m_bOpen) {
    // Closing and opening again clears the line and clicks it anew, so it keeps the keyboard. The
    // pending text must be set afterwards, as closing would erase it.
    SetOpen(false);
    SetOpen(true);
    if (m_pEdit) m_pEdit->SetText(m_pendingLine);
  } else {
    // When the console was closed in the meantime, the line kept from a failed instruction is
    // dropped.
    m_pendingLine = krWString();
  }
}

// ---- typed lines ------------------------------------------------------------------------

void ovwModuleConsole::ExecuteEditLine() {
  // Each character cut to its low byte; a control character a held key
  // typed (Ctrl+C among them) is no part of an instruction.
  std::string line;
  if (const krWString* text = m_pEdit ? m_pEdit->GetText() : nullptr)
    for (u32 i = 0; i < text->GetLength(); ++i) {
      // A character such as 0x0141 is cut to 0x41, the letter A.
      const char c = static_cast<char>(text->GetText()[i] & 0xFF);
      if (static_cast<unsigned char>(c) >= kFirstPrintable || c == '\t') line += c;
    }
  krInstruction* decoder = krInstruction::Instance();
  if (decoder && decoder->Execute(line.c_str())) {
    if (m_pEdit) m_pEdit->ClearText();
    // The line is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    Printf("%s", line.c_str());
    // The macro gets the line without its leading blanks; a line of blanks alone is not recorded.
    const size_t start = line.find_first_not_of(" \t");
    if (genModuleMacro* macro = genGeneralController::GetModuleMacro(); macro && start != std::string::npos)
      macro->RecordConsoleLine(line.c_str() + start);
    m_pendingLine = krWString();
  } else {
    // A refused line is kept, so the next refresh offers it again for correction.
    m_pendingLine = Widen(line);
  }
  s_refreshRequested = true;
}

void ovwModuleConsole::LimitEditLength(koWidget* widget) {
  koWidgetEditText* edit = AsEdit(widget);
  if (!edit) return;
  const krWString* text = edit->GetText();
  const i32 length = text ? static_cast<i32>(text->GetLength()) : 0;
  // Stops typing by the text's width and not by its number of characters. A text of 12 characters
  // that still fits gets a limit of 13, room for one more; once it is too wide the limit is 12. It
  // has to be set again after each key.
  edit->SetMaxLength(text && MeasureWide(*text) > kMaxTextWidth ? length : length + 1);
}

void ovwModuleConsole::OnWidgetEvent(koWidget* widget, i32 id, koMsgValue v1, koMsgValue, koMsgValue, koMsgValue) {
  ovwModuleConsole* console = GetInstance();
  if (!console) return;
  if (id == koMsgKeyUp && v1 == kCloseKey) {
    if (!console->m_bOpen) return;
    // The key closes the console where it types the close character; on
    // other keyboards it is another key (the quote of a US keyboard), whose
    // character the line keeps.
    const krWString* text = console->m_pEdit ? console->m_pEdit->GetText() : nullptr;
    // An empty line passes this test, so the key then closes the console without having typed
    // anything.
    if (text && text->GetLength() > 0 && text->GetText()[text->GetLength() - 1] != kCloseCharacter) return;
    if (text && text->GetLength() > 0) console->m_pEdit->ClearText();
    console->CloseAndReset();
    return;
  }
  if (id == koMsgListSelect && widget == console->m_pList) {
    // The selected row comes as a message value, so it is checked against the row count before
    // use.
    if (v1 < 0 || v1 >= kLineCount) return;
    const krWString line = console->GetLineText(static_cast<i32>(v1));
    if (line.IsEmpty() || !console->m_pEdit) return;
    krWString rest;
    // Starts at 1 to leave out the space AddLine put in front, so the line can be run again as it
    // was printed.
    for (u32 i = 1; i < line.GetLength(); ++i) rest.AppendChar(line.GetText()[i]);
    console->m_pEdit->SetText(rest);
    if (koWidgetEditText* edit = AsEdit(console->m_pEdit)) edit->SetCursorPos(static_cast<i32>(rest.GetLength()));
    return;
  }
  if (id != koMsgKeyDown && id != koMsgKeyUp) return;
  // Reached for key events of the list as well; LimitEditLength ignores a widget that is not an
  // edit line.
  console->LimitEditLength(widget);
  // Only a typed Enter runs the line; the one sent on closing does not.
  if (id == koMsgKeyDown && v1 == kEnter && widget == console->m_pEdit && !koWidget::IsSyntheticKey())
    console->ExecuteEditLine();
}

void ovwModuleConsole::ShowPlayerMessage(const char* format, ...) {
  char text[kPlayerMessageSize];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Unlike Printf, an empty text is let through: it opens the box with no message in it.
  if (written < 0) return;
  if (ovwModuleConsole* console = GetInstance()) console->ShowPlayerText(Widen(text));
}

void ovwModuleConsole::ShowPlayerText(const krWString& text) {
  koWidget* box = FindConsoleWidget("PLAYER_OUTPUT0");
  if (!box) return;
  box->Show(true);
  box->SetEnable(true);
  // Searched inside the box. It is already shown and enabled by now, so without this list it stays
  // open and empty.
  koWidgetListBox* list = AsList(FindConsoleWidget("LISTBOX2", box));
  if (!list) return;
  // Only the newest message is kept; the one before is removed first.
  list->ClearLines();
  list->AddTextEx(text, 0, 0, 0, 240, 240, 120, 255);
}

void ovwModuleConsole::HidePlayerOutput() {
  koWidget* box = FindConsoleWidget("PLAYER_OUTPUT0");
  if (!box) return;
  box->Show(false);
  // Also disables the box, which HideOnValid does not; ShowPlayerText undoes both.
  box->SetEnable(false);
}

bool RegisterInstruction(const char* name, void (*callback)(krStringArray& words)) {
  krInstruction* decoder = krInstruction::Instance();
  // The name must leave room for its terminating zero: with a size of N, at most N - 1 characters
  // are accepted. Longer names are refused and not cut, since a cut name could match another
  // instruction.
  if (!decoder || !name || std::strlen(name) >= krINSTRUCTION_NAME_SIZE) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwModuleConsole] instruction name refused : %s", name ? name : "");
    return false;
  }
  krInstructionDesc desc{};
  std::snprintf(desc.m_name, sizeof(desc.m_name), "%s", name);
  desc.m_pHandler = callback;
  // The decoder is told to accept any number of words, so the callback must check for itself how
  // many it was given.
  desc.m_minimum = 0;
  desc.m_maximum = krINSTRUCTION_NO_MAXIMUM;
  return decoder->Register(desc);
}
