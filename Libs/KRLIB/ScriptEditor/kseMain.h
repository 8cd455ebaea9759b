// The script editor: one top-level window per process in which level
// designers edit script files, compile them, start script functions, set
// breakpoints and step through stopped scripts, with panels that show the
// script engine's variables, functions, files and processes.
//
// The host creates it hidden, shows and hides it, loads files and projects
// through it and destroys it at shut-down. Everything runs on the one UI
// thread; a stop in a running script runs a nested message loop.
#pragma once

#include <string>
#include <vector>

#include "Core/krStringBasic.h"
#include "User32/plUser32Types.h"

class kscEngine;

// The seven panels, in the order of their windows.
enum ksePanel : i32 {
  ksePANEL_LOCALS = 0,
  ksePANEL_GLOBALS = 1,
  ksePANEL_FUNCTIONS = 2,
  ksePANEL_FILES = 3,
  ksePANEL_BREAKPOINTS = 4,
  ksePANEL_PROCESSES = 5,
  ksePANEL_HISTORIC = 6,
  ksePANEL_COUNT = 7,
};

// Menu commands.
enum kseCommand : UINT {
  kseCMD_NEW = 1,
  kseCMD_OPEN = 2,
  kseCMD_SAVE = 3,
  kseCMD_SAVE_AS = 4,
  kseCMD_VIEW_LOCALS = 5,
  kseCMD_VIEW_GLOBALS = 6,
  kseCMD_VIEW_FILES = 7,
  kseCMD_VIEW_BREAKPOINTS = 8,
  kseCMD_VIEW_PROCESSES = 9,
  kseCMD_VIEW_HISTORIC = 10,
  kseCMD_VIEW_FUNCTIONS = 11,
  kseCMD_COMPILE_ALL = 12,
  kseCMD_COMPILE_FILE = 13,
  kseCMD_RUN = 14,
  kseCMD_CLEAR_BREAKPOINTS = 15,
  kseCMD_WRITE_COMPILE_INFO = 16,
  kseCMD_WAIT_PROCESS = 17,
  kseCMD_UPDATE_FUNCTIONS = 18,
  kseCMD_UPDATE_FILES = 19,
  kseCMD_WRITE_HISTORIC = 20,
  kseCMD_CONTINUE = 21,
  kseCMD_STEP_OVER = 22,
  kseCMD_STEP_INTO = 23,
  kseCMD_OPEN_PROJECT = 24,
  kseCMD_SAVE_PROJECT = 25,
  kseCMD_RESET = 26,
};

// Timers of the main window.
enum : UINT_PTR {
  kseTIMER_SLOW = 0,  // every 500 ms: clicks, prompts, change detection, processes
  kseTIMER_FAST = 1,  // every 100 ms: scrolling
};

// What the gutter beside the source view shows, in main-window coordinates.
struct kseGutterShape {
  enum Kind { Strip, BreakPoint, StopBar } m_kind = Strip;
  RECT m_rect{};
};

class kseScriptEditor {
 public:
  // Life of the one instance.
  static bool Create(HINSTANCE instance, HWND parent);
  static void Destroy();
  static void Recreate();
  static void Show(bool show);
  // Global variables, Local variables, Compiled functions, Compiled files,
  // Break point line, Functions in process, Historic.
  static void ConfigurePanels(bool globals, bool locals, bool functions, bool files, bool breakPoints, bool processes,
                              bool historic);
  static bool IsShown();
  static bool NeedsRecreate();
  static kseScriptEditor* GetInstance();

  // Files and projects.
  void NewFile();
  void LoadFile(const krString& path);
  void SaveFile();
  void SaveFileAs();
  void OpenFile();
  void OpenProject(const krString& projectPath);
  void SaveProject();

  // Compiling, running, debugging.
  void CompileAll();
  void CompileOpenedFile();
  void RunSelectedFunction();
  void ToggleBreakPoint();
  static void OnCompileError(const char* file, i32 line, const char* message);
  static void OnCompileMessage(const char* file, i32 line, const char* message);
  static bool OnBreak(const char* file, u16 line);
  static void OnRefusedCall(i32 function);
  static void OnScriptCall(i32 function, i32 latent);

  // Panels and diagnostic files.
  void RefreshViews(bool insideStop);
  void UpdateFunctionsView();
  void UpdateFilesView();
  void UpdateProcessView();
  void WriteCompileInfo();
  void WriteCallHistory();
  static krString GetFunctionSignature(i32 function);
  static krString MakeTimeStamp();

  // Source view.
  void ColourLines(i32 firstLine, i32 count);
  void ColourLine(const std::string& line, i32 start);
  // The next token of a line from position p: its start and end; false for none.
  static bool NextToken(const std::string& line, size_t& p, size_t& start, size_t& end);
  // The colour class of a token (an index of the colour table).
  static i32 ClassifyToken(const std::string& token);
  void DetectChanges();
  void WatchScroll();
  void PaintGutter();
  void DrawGutterShapes() const;

  // Window layout and commands.
  void Layout();
  void OnSize();
  void OnCommand(UINT id);
  void HandleShortcut(UINT msg, WPARAM wParam);
  void PromptUnsaved();
  void OnSlowTimer();

  // Read by the host and by tests.
  HWND GetMainWindow() const { return m_hMain; }
  HWND GetSourceView() const { return m_hSource; }
  HWND GetOutputList() const { return m_hOutput; }
  HWND GetStatusBar() const { return m_hStatus; }
  HWND GetPanel(ksePanel panel) const { return m_hPanels[panel]; }
  HMENU GetMenuPopup(i32 position) const;
  bool IsPanelShown(ksePanel panel) const { return m_panelShown[panel] != 0; }
  const krString& GetCurrentFile() const { return m_currentFile; }
  bool IsModified() const { return m_modified != 0; }
  bool IsWaitProcessMode() const { return m_waitProcess != 0; }
  u16 GetBreakLine() const { return m_breakLine; }
  bool IsCompileRequested() const { return m_compileRequest != 0; }
  // A compile request waits for the scheduler to stop every script process.
  bool IsCompileWaiting() const;
  const std::vector<krString>& GetChangedFiles() const { return m_changedFiles; }
  const std::vector<krString>& GetCallHistory() const { return m_callHistory; }
  const std::vector<kseGutterShape>& GetGutterShapes() const { return m_gutterShapes; }

  // Window procedures.
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SourceViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // The colour table, 0xAARRGGBB per token class.
  enum TokenClass : i32 {
    kCOMMENT = 0,
    kQUOTED,
    kINTEGER,
    kMINUS_INTEGER,
    kREAL,
    kMINUS_REAL,
    kDEFAULT,
    kOPERATOR,
    kDIRECTIVE,
    kTYPE_WORD,
    kSTATEMENT_WORD,
    kTOKEN_CLASS_COUNT,
  };
  static COLORREF ToColorRef(u32 argb);
  u32 m_tokenColours[kTOKEN_CLASS_COUNT];

 private:
  kseScriptEditor();
  ~kseScriptEditor() = default;
  void BuildWindows(HWND parent);
  void BuildMenus();
  HWND MakeListView(bool gridLines, const char* const* titles, i32 columns);
  void ApplyPanelMenuCheck(ksePanel panel);
  void RequestCompile(bool all);
  void ServeCompileRequest();
  void ClearOutput();
  void AppendOutput(const std::string& row, i32 line, const char* file);
  void PlaceCaret(i32 line, bool focus);
  void ClearBreakPointRows();
  void ShowBreakMode(bool on);
  void OnOutputClicked();
  void OnBreakPointClicked();
  void OnFunctionClicked();
  void OnFileClicked();
  void RunFileDialog(bool project, bool wholePathAsFolder);
  void SetStatusPart(i32 part, const char* text);
  void UpdateStatusBar();
  std::string GetText() const;
  void SetListText(HWND list, i32 row, i32 column, const char* text);
  i32 AppendListRow(HWND list, const char* text);
  void EmptyList(HWND list);
  std::string GetListText(HWND list, i32 row, i32 column, size_t size) const;
  void RebuildFilesPanel();
  void WriteVariableRows(HWND panel, i32& rows, const std::vector<void*>& addresses, const std::vector<i32>& types,
                         const std::vector<krString>& names);
  static kscEngine* Engine();
  // Process-wide flags of the window procedure.
  static bool IsAlive();
  static void MarkClosedByUser();

  HWND m_hPanels[ksePANEL_COUNT] = {};
  u8 m_panelShown[ksePANEL_COUNT] = {};
  WNDPROC m_panelProcs[ksePANEL_COUNT] = {};
  HMENU m_hViewMenu = nullptr;
  HMENU m_hDebugMenu = nullptr;
  HMENU m_hSettingsMenu = nullptr;
  HMENU m_hProjectMenu = nullptr;
  HMENU m_hMenuBar = nullptr;
  HWND m_hOutput = nullptr;
  HWND m_hStatus = nullptr;
  HWND m_hMain = nullptr;
  HMODULE m_hRichEdit = nullptr;
  HWND m_hSource = nullptr;
  WNDPROC m_sourceProc = nullptr;
  WNDPROC m_outputProc = nullptr;
  krString m_currentFile;
  u8 m_gutterRedraw = 0;
  u8 m_compileRequest = 0;
  u8 m_compileAllRequest = 0;
  u8 m_outputClicked = 0;
  u8 m_breakPointsClicked = 0;
  u8 m_functionsClicked = 0;
  u8 m_filesClicked = 0;
  u8 m_windowOpen = 1;
  u8 m_modified = 0;
  u8 m_justLoaded = 0;
  u8 m_closePrompt = 0;
  u8 m_openPrompt = 0;
  u8 m_controlDown = 0;
  u8 m_stopped = 0;  // inside the break loop
  u16 m_breakLine = 0;
  u32 m_controlCounter = 0;
  i32 m_localRows = 0;
  i32 m_globalRows = 0;
  std::vector<i32> m_functionRows;
  std::vector<i32> m_outputLines;
  std::vector<i32> m_processRows;
  std::vector<krString> m_outputFiles;
  std::vector<krString> m_declaredMessages;
  std::vector<krString> m_callHistory;
  std::vector<krString> m_changedFiles;
  std::vector<krString> m_fileRows;  // the full name of each row of Compiled files
  u8 m_waitProcess = 1;
  u8 m_waitShown = 0;  // the status bar says that a compile request waits
  std::vector<kseGutterShape> m_gutterShapes;
};
