/*
 * Turns script paths into a lower-case form relative to a folder, reads project files into lists
 * of script names, and compiles the scripts so listed. For compiling, kseReadProject supplies the
 * lines; each is made a full path, checked against the optional root folder and the disk, and
 * handed to the engine's compiler in list order. A line that fails a check is logged and skipped,
 * while a project that cannot be opened ends the call with -1. Folder comparisons use names passed
 * through Normalise, so that case and kind of slash do not matter.
 */
#include "ScriptEditor/kseProject.h"

#include <string>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Win32/plWin32File.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscEngine.h"

namespace {

// Lower case with backslashes, the form of every name the debugger knows.
std::string kseProjectKey(const char* text) { return kscBreakPointsCtrl::Normalise(text); }

// A closing backslash yields an empty last part, which is dropped: "c:\game\" and "c:\game" both
// give {"c:", "game"}. Otherwise the relative path would get one "..\" too many. One part is kept
// in any case, so the result is never empty.
std::vector<std::string> kseSplitFolders(const std::string& folder) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= folder.size()) {
    size_t cut = folder.find('\\', at);
    if (cut == std::string::npos) cut = folder.size();
    parts.push_back(folder.substr(at, cut - at));
    at = cut + 1;
  }
  while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool kseHasSeparator(const krString& path) {
  for (u32 i = 0; i < path.GetLength(); ++i)
    if (path[i] == '/' || path[i] == '\\') return true;
  return false;
}

}  // namespace

void kseMakeRelativePath(krString& out, const krString& path) {
  krString current;
  GetCurrentFolder(current);
  kseMakeRelativePath(out, path, current);
}

// From "c:\game\bin", the path "C:\Game\Data\ai.txt" shares two folders, climbs once for "bin" and
// descends into "data", giving "..\data\ai.txt". A bare file name comes back in lower case without
// a folder. Both inputs are copied before out is written, so out may be the same string as path.
void kseMakeRelativePath(krString& out, const krString& path, const krString& currentFolder) {
  const std::string lowerPath = kseProjectKey(path.GetText());
  const std::string current = kseProjectKey(currentFolder.GetText());
  const size_t sep = lowerPath.rfind('\\');
  const std::string folder = sep == std::string::npos ? std::string() : lowerPath.substr(0, sep);
  const std::string name = sep == std::string::npos ? lowerPath : lowerPath.substr(sep + 1);
  // Another drive: the path stays whole.
  if (folder.empty() || current.empty() || folder[0] != current[0]) {
    out.Assign(lowerPath.c_str());
    return;
  }
  // Whole folder names are compared, so that "data" is no prefix of "database".
  const std::vector<std::string> from = kseSplitFolders(current);
  const std::vector<std::string> to = kseSplitFolders(folder);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string result;
  for (size_t up = common; up < from.size(); ++up) result += "..\\";
  for (size_t down = common; down < to.size(); ++down) result += to[down] + "\\";
  result += name;
  out.Assign(result.c_str());
}

void kseMakeFullPath(krString& out, const krString& path) { kscBreakPointsCtrl::MakeFullPath(path, out); }

bool kseReadProject(const krString& projectPath, std::vector<krString>& lines) {
  lines.clear();
  std::string name = projectPath.GetText();
  for (char& c : name)
    if (c == '/') c = '\\';
  krFile file;
  if (!file.Open(name.c_str(), "rt")) {
    KR_LOG(krLOG_WARNING, "Script project %s could not be opened", name.c_str());
    return false;
  }
  const u32 size = file.GetLength();
  std::string text(size, '\0');
  const u32 got = size ? file.Read(text.data(), 1, size) : 0;
  // Reading can yield fewer characters than the file's length; the unused zeros at the end are cut
  // off.
  text.resize(got);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // A line holding a zero byte is dropped, since c_str() would cut it short and name another
    // file. Blanks at the start of a line are kept.
    if (!line.empty() && line.find('\0') == std::string::npos) lines.emplace_back(line.c_str());
    at = end + 1;
  }
  return true;
}

i32 kseCompileProject(kscEngine& engine, const krString& projectPath, const kseProjectOptions& options) {
  std::vector<krString> lines;
  if (!kseReadProject(projectPath, lines)) return -1;
  krString current;
  GetCurrentFolder(current);
  std::string root = kseProjectKey(options.m_rootFolder.GetText());
  // The closing backslash keeps a root of "c:\data" from accepting files below "c:\database".
  if (!root.empty() && root.back() != '\\') root += '\\';
  i32 compiled = 0;
  for (const krString& line : lines) {
    krString name = line;
    if (!kseHasSeparator(name)) {
      name = current;
      name.AppendText("\\");
      name.Append(line);
    }
    krString full;
    kscBreakPointsCtrl::MakeFullPath(name, full);
    if (!root.empty() && kseProjectKey(full.GetText()).compare(0, root.size(), root) != 0) {
      KR_LOG(krLOG_WARNING, "Script project %s: %s lies outside %s; not compiled", projectPath.GetText(),
             line.GetText(), options.m_rootFolder.GetText());
      continue;
    }
    const DWORD attributes = GetFileAttributesA(full.GetText());
    // A folder bearing the listed name is treated like a missing file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      KR_LOG(krLOG_WARNING, "Script project %s: %s not found", projectPath.GetText(), line.GetText());
      continue;
    }
    if (options.m_beforeCompile) options.m_beforeCompile(full);
    engine.m_compiler.CompileFile(full);
    // Counts files handed to the compiler; what CompileFile made of them is not looked at.
    ++compiled;
  }
  return compiled;
}
