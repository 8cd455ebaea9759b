/*
 * Decides before a script word runs whether to stop there, and keeps the tables this needs. The
 * Append methods build the line map, breakpoints set flags in it, and CheckLocation weighs a
 * word's entry against the mode and the last stop, then calls the break hook, from inside which a
 * command is given. Breakpoints are also kept by file name, so they outlast the map's flags;
 * RefreshBreakPoints has to run after new locations are appended, as those start unflagged.
 */
#include "script/kscBreakPointsCtrl.h"

#include "Core/krCharClass.h"
#include "Core/krPath.h"

namespace {

bool EqualNoCase(const krString& a, const char* b) { return krString::StrICmp(a.GetText(), b ? b : "") == 0; }

}  // namespace

std::string kscBreakPointsCtrl::Normalise(const char* name) {
  std::string out(name ? name : "");
  for (char& c : out) {
    c = c == '/' ? '\\' : krToLowerAscii(c);
  }
  return out;
}

// Clearing m_stopped is what tells CheckLocation, once the hook returns, that a command was given
// and the mode is to be kept.
void kscBreakPointsCtrl::Command(i32 mode) {
  if (!m_stopped || !m_breakHook) return;
  m_mode = mode;
  m_stopped = 0;
}

bool kscBreakPointsCtrl::SameLineBlocks(const kscCodeLocation& location) const {
  return location.m_line == m_lastStopLine && &location != m_pLastStop;
}

bool kscBreakPointsCtrl::CheckLocation(const kscCodeLocation& location) {
  if (location.m_line == 0) return true;
  if (!m_sourceFiles || location.m_file >= m_sourceFiles->size() || (*m_sourceFiles)[location.m_file].IsEmpty())
    return true;
  if (!m_breakHook) return true;
  bool stop = false;
  switch (m_mode) {
    case kscDEBUG_RUN:
      stop = location.m_break && !SameLineBlocks(location);
      break;
    case kscDEBUG_STEP_INTO:
      stop = !SameLineBlocks(location);
      break;
    case kscDEBUG_STEP_OVER:
      // Words of called functions are passed over because the current function differs. When the
      // stop function itself returns, OnFrameReturn names its caller instead, so stepping goes on
      // there.
      stop = location.m_line != m_lastStopLine && m_currentFunction == m_stopFunction;
      break;
    default:
      break;
  }
  if (!stop) {
    // A stop that never got a command, such as one whose run was abandoned, is cleared here and
    // the mode falls back to running.
    if (m_stopped) {
      m_mode = kscDEBUG_RUN;
      m_stopped = 0;
    }
    return true;
  }
  m_pLastStop = &location;
  m_lastStopLine = location.m_line;
  m_stopFunction = m_currentFunction;
  m_stopped = 1;
  // The hook may re-enter the debugger; it gets its own copy of the name.
  const krString file = (*m_sourceFiles)[location.m_file];
  if (!m_breakHook(file.GetText(), location.m_line)) return false;
  // The hook returned without a command, which counts as Run.
  if (m_stopped) {
    m_mode = kscDEBUG_RUN;
    m_stopped = 0;
  }
  return true;
}

void kscBreakPointsCtrl::SetBreakFlags(const std::string& normalised, u16 line, u8 flag) {
  if (!m_sourceFiles || line == 0) return;
  for (kscCodeLocation& location : m_lineMap) {
    if (location.m_line != line || location.m_file >= m_sourceFiles->size()) continue;
    if (EqualNoCase((*m_sourceFiles)[location.m_file], normalised.c_str())) location.m_break = flag;
  }
}

// The breakpoint is recorded even if the file has no locations yet; RefreshBreakPoints can then
// flag them once they exist.
void kscBreakPointsCtrl::AddBreakPoint(const krString& file, u16 line) {
  const std::string name = Normalise(file.GetText());
  m_breakPoints[name][line] = 1;
  SetBreakFlags(name, line, 1);
}

void kscBreakPointsCtrl::RemoveBreakPoint(const krString& file, u16 line) {
  const std::string name = Normalise(file.GetText());
  auto it = m_breakPoints.find(name);
  if (it != m_breakPoints.end()) it->second.erase(line);
  SetBreakFlags(name, line, 0);
}

bool kscBreakPointsCtrl::IsBreakPoint(const krString& file, u16 line) const {
  auto it = m_breakPoints.find(Normalise(file.GetText()));
  return it != m_breakPoints.end() && it->second.count(line) != 0;
}

void kscBreakPointsCtrl::ClearBreakPoints() {
  m_breakPoints.clear();
  for (kscCodeLocation& location : m_lineMap) location.m_break = 0;
}

void kscBreakPointsCtrl::RefreshBreakPoints() {
  m_lastStopLine = 0;
  for (const auto& [file, lines] : m_breakPoints)
    for (const auto& entry : lines) SetBreakFlags(file, entry.first, 1);
}

void kscBreakPointsCtrl::SetFunctionSource(i32 function, const krString& file, i32 line) {
  kscFunctionSource& source = m_sources[function];
  source.m_line = line;
  // An empty name keeps the file recorded earlier; only the line changes.
  if (!file.IsEmpty()) source.m_file = file;
}

void kscBreakPointsCtrl::GetFunctionSource(i32 function, krString& file, i32& line) const {
  auto it = m_sources.find(function);
  if (it == m_sources.end()) {
    line = 0;
    file.Release();
    return;
  }
  line = it->second.m_line;
  if (!it->second.m_file.IsEmpty()) file = it->second.m_file;
}

// The emptied list stays in the table, so FindLocalVariables then gives an empty list and not
// null.
void kscBreakPointsCtrl::ClearLocalVariables(i32 function) {
  auto it = m_locals.find(function);
  if (it != m_locals.end()) it->second.clear();
}

void kscBreakPointsCtrl::AddLocalVariable(i32 function, const kscLocalVariableInfo& info) {
  std::vector<kscLocalVariableInfo>& list = m_locals[function];
  for (const kscLocalVariableInfo& v : list) {
    if (v.m_slot == info.m_slot && v.m_type == info.m_type && v.m_function == info.m_function &&
        EqualNoCase(v.m_name, info.m_name.GetText()))
      return;
  }
  list.push_back(info);
}

void kscBreakPointsCtrl::AddLocalVariable(i32 function, i32 slot, i32 type, const char* name) {
  std::vector<kscLocalVariableInfo>& list = m_locals[function];
  for (const kscLocalVariableInfo& v : list) {
    if (v.m_slot == slot && v.m_type == type && v.m_function == function && EqualNoCase(v.m_name, name)) return;
  }
  list.push_back(kscLocalVariableInfo{function, slot, type, krString(name)});
}

const std::vector<kscLocalVariableInfo>* kscBreakPointsCtrl::FindLocalVariables(i32 function) const {
  auto it = m_locals.find(function);
  return it == m_locals.end() ? nullptr : &it->second;
}

void kscBreakPointsCtrl::AddFileNotToRun(const krString& file) {
  if (file.IsEmpty()) return;
  for (const krString& f : m_filesNotToRun)
    if (EqualNoCase(f, file.GetText())) return;
  m_filesNotToRun.push_back(file);
}

void kscBreakPointsCtrl::RemoveFileNotToRun(const krString& file) {
  if (file.IsEmpty()) return;
  for (auto it = m_filesNotToRun.begin(); it != m_filesNotToRun.end(); ++it) {
    if (EqualNoCase(*it, file.GetText())) {
      m_filesNotToRun.erase(it);
      return;
    }
  }
}

// A function without a recorded source file is refused as well. Names are compared without regard
// to case, but slashes have to match.
bool kscBreakPointsCtrl::IsFunctionNotToRun(i32 function) const {
  auto it = m_sources.find(function);
  if (it == m_sources.end() || it->second.m_file.IsEmpty()) return true;
  for (const krString& f : m_filesNotToRun)
    if (EqualNoCase(f, it->second.m_file.GetText())) return true;
  return false;
}

void kscBreakPointsCtrl::Reset() {
  m_lastStopLine = 0;
  // This points into the line map, which is cleared below.
  m_pLastStop = nullptr;
  m_breakPoints.clear();
  m_sourceFiles.reset();
  m_lineMap.clear();
  m_locals.clear();
  m_sources.clear();
  m_filesNotToRun.clear();
}

u16 kscBreakPointsCtrl::FileIndex(const std::string& normalised) {
  if (!m_sourceFiles) m_sourceFiles.emplace();
  for (size_t i = 0; i < m_sourceFiles->size(); ++i)
    if (EqualNoCase((*m_sourceFiles)[i], normalised.c_str())) return static_cast<u16>(i);
  m_sourceFiles->emplace_back(normalised.c_str());
  return static_cast<u16>(m_sourceFiles->size() - 1);
}

void kscBreakPointsCtrl::AppendLocation(u16 line, const krString& file) {
  kscCodeLocation location;
  location.m_line = line;
  location.m_file = FileIndex(Normalise(file.GetText()));
  m_lineMap.push_back(location);
}

void kscBreakPointsCtrl::AppendLocation(u16 line, u16 file) {
  kscCodeLocation location;
  location.m_line = line;
  location.m_file = file;
  m_lineMap.push_back(location);
}

void kscBreakPointsCtrl::AppendLocationWithoutSource() {
  if (!m_sourceFiles) m_sourceFiles.emplace();
  m_lineMap.emplace_back();
}

void kscBreakPointsCtrl::MakeFullPath(const krString& path, krString& out) {
  krString folder;
  GetCurrentFolder(folder);
  MakeFullPath(path, folder, out);
}

// Each dot followed by a backslash takes one folder off the end, and what follows the last such
// pair is kept. From "c:\game\scripts", "..\data\a.ksc" has one pair, so the folder becomes
// "c:\game" and the tail "\data\a.ksc", giving "c:\game\data\a.ksc".
void kscBreakPointsCtrl::MakeFullPath(const krString& path, const krString& currentFolder, krString& out) {
  if (path.GetLength() >= 2 && path[1] == ':') {
    // Copied first, so that path and out may be the same string. A path with a drive is not
    // normalised.
    krString same(path.GetText());
    out = std::move(same);
    return;
  }
  // A rooted path (this system's absolute form) stands on its own.
  const bool rooted = path.GetLength() >= 1 && (path[0] == '/' || path[0] == '\\');
  std::string folder = rooted ? std::string() : Normalise(currentFolder.GetText());
  const std::string relative = Normalise(path.GetText());
  size_t pairs = 0;
  size_t lastPair = std::string::npos;
  for (size_t i = 0; i + 1 < relative.size(); ++i) {
    if (relative[i] == '.' && relative[i + 1] == '\\') {
      ++pairs;
      lastPair = i + 1;
    }
  }
  for (size_t k = 0; k < pairs; ++k) {
    const size_t cut = folder.rfind('\\');
    // No folder is left to take off, so the remaining pairs are ignored.
    if (cut == std::string::npos) {
      folder.clear();
      break;
    }
    folder.resize(cut);
  }
  const std::string tail = lastPair == std::string::npos ? relative : relative.substr(lastPair);
  std::string result = folder;
  if (!folder.empty() && folder.back() != '\\' && !tail.empty() && tail.front() != '\\') result += '\\';
  result += tail;
  krString full(result.c_str());
  out = std::move(full);
}
