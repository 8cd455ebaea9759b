// The script debugger: the line map that ties every code word to its source
// line, the table of source files, breakpoints, stepping, what is known of
// each script function (its source and its local variables) and the files
// whose last compilation failed, whose functions must not run.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringBasic.h"

// The source position of one code word.
struct kscCodeLocation {
  u16 m_line = 0;  // 0: the word has no source position
  u16 m_file = 0;  // index in the source file table
  u8 m_break = 0;  // 1 while a breakpoint covers this line of this file
};

struct kscLocalVariableInfo {
  i32 m_function = 0;
  i32 m_slot = 0;  // the variable's slot in its function's frame
  i32 m_type = 0;
  krString m_name;
};

struct kscFunctionSource {
  i32 m_line = 0;  // the line of the function's closing brace
  krString m_file;
};

enum : i32 {
  kscDEBUG_RUN = 0,
  kscDEBUG_STEP_OVER = 1,
  kscDEBUG_STEP_INTO = 2,
};

class kscBreakPointsCtrl {
 public:
  // The break hook shows a stop and waits for a command (Run, StepOver or
  // StepInto); it answers false to abandon the run.
  typedef std::function<bool(const char* file, u16 line)> BreakHook;
  typedef std::function<void(i32 function, i32 latent)> CallHook;
  typedef std::function<void(i32 function)> RefusedCallHook;

  kscBreakPointsCtrl() = default;
  kscBreakPointsCtrl(const kscBreakPointsCtrl&) = delete;
  kscBreakPointsCtrl& operator=(const kscBreakPointsCtrl&) = delete;

  // Installed and cleared directly by their users; each is optional.
  BreakHook m_breakHook;
  CallHook m_callHook;
  RefusedCallHook m_refusedCallHook;

  // Before every word: the innermost function, then whether the word at
  // this location may run (false: abandon the run).
  void SetCurrentFrame(i32 function) { m_currentFunction = function; }
  bool CheckLocation(const kscCodeLocation& location);
  void OnFrameReturn(i32 returning, i32 caller) {
    if (m_stopFunction == returning) m_stopFunction = caller;
  }

  // Commands, only while stopped with a break hook installed.
  void Run() { Command(kscDEBUG_RUN); }
  void StepOver() { Command(kscDEBUG_STEP_OVER); }
  void StepInto() { Command(kscDEBUG_STEP_INTO); }

  void AddBreakPoint(const krString& file, u16 line);
  void RemoveBreakPoint(const krString& file, u16 line);
  bool IsBreakPoint(const krString& file, u16 line) const;
  void ClearBreakPoints();
  void RefreshBreakPoints();

  void SetFunctionSource(i32 function, const krString& file, i32 line);
  // Line 0 and "" when the function has no record; an empty recorded name
  // leaves the out name unchanged.
  void GetFunctionSource(i32 function, krString& file, i32& line) const;
  void ClearLocalVariables(i32 function);
  void AddLocalVariable(i32 function, const kscLocalVariableInfo& info);
  // The same from the fields, copied only when the variable is new.
  void AddLocalVariable(i32 function, i32 slot, i32 type, const char* name);
  const std::vector<kscLocalVariableInfo>* FindLocalVariables(i32 function) const;

  void AddFileNotToRun(const krString& file);
  void RemoveFileNotToRun(const krString& file);
  bool IsFunctionNotToRun(i32 function) const;
  const std::vector<krString>& GetFilesNotToRun() const { return m_filesNotToRun; }
  void NotifyCall(i32 function, i32 latent) const {
    if (m_callHook) m_callHook(function, latent);
  }

  // Forgets breakpoints, the line map, the source files, the function
  // records and the files not to run; mode, hooks and frames stay.
  void Reset();

  // The line map, parallel to the code: one location per word. Entries do
  // not move while the map grows.
  void AppendLocation(u16 line, const krString& file);
  // The same with the file's index, as AddSourceFile gave it.
  void AppendLocation(u16 line, u16 file);
  // The file's index in the source file table, added when absent.
  u16 AddSourceFile(const krString& file) { return FileIndex(Normalise(file.GetText())); }
  void AppendLocationWithoutSource();
  u32 GetLocationCount() const { return static_cast<u32>(m_lineMap.size()); }
  const kscCodeLocation& GetLocation(u32 index) const { return m_lineMap[index]; }
  // The source file table; null before the first location since start or reset.
  const std::vector<krString>* GetSourceFiles() const { return m_sourceFiles ? &*m_sourceFiles : nullptr; }

  i32 GetMode() const { return m_mode; }
  bool IsStopped() const { return m_stopped != 0; }
  u16 GetLastStopLine() const { return m_lastStopLine; }
  i32 GetStopFunction() const { return m_stopFunction; }

  // The full path under which a script file is known, from the current
  // folder; the second form names the folder.
  static void MakeFullPath(const krString& path, krString& out);
  static void MakeFullPath(const krString& path, const krString& currentFolder, krString& out);
  // Lower case, slashes turned into backslashes.
  static std::string Normalise(const char* name);

 private:
  void Command(i32 mode);
  bool SameLineBlocks(const kscCodeLocation& location) const;
  u16 FileIndex(const std::string& normalised);
  void SetBreakFlags(const std::string& normalised, u16 line, u8 flag);

  u8 m_stopped = 0;
  i32 m_mode = kscDEBUG_RUN;
  u16 m_lastStopLine = 0;
  i32 m_currentFunction = 0;
  i32 m_stopFunction = 0;
  const kscCodeLocation* m_pLastStop = nullptr;
  std::map<std::string, std::map<u16, u8>> m_breakPoints;  // normalised file name
  std::deque<kscCodeLocation> m_lineMap;
  std::optional<std::vector<krString>> m_sourceFiles;
  std::unordered_map<i32, std::vector<kscLocalVariableInfo>> m_locals;
  std::unordered_map<i32, kscFunctionSource> m_sources;
  std::vector<krString> m_filesNotToRun;
};
