/*
 * Takes engine path strings apart, normalises and joins them, looks them up on disk and in mounted
 * archives, lists folders and codes save-game titles. Text is usually copied into a std::string,
 * edited there and assigned at the end, so an output may often be the input itself. Code that
 * calls the shell's canonical form takes leading ".." segments off first and puts them back
 * afterwards. A resolving lookup tries the path as given, then the search folders in order, and
 * the first hit on disk or in an archive wins.
 */
#include "Core/krPath.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Core/krCharClass.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krGlobals.h"
#include "Win32/plShlwapi.h"
#include "Win32/plWin32File.h"

namespace {

// Counts the terminator, so the fixed buffers below hold at most 259 characters of text.
constexpr size_t kMaxPath = MAX_PATH;

std::string S(const krString& s) { return std::string(s.GetText(), s.GetLength()); }

void Set(krString& out, const std::string& s) { out.Assign(s.c_str()); }

// Position of the last separator, npos when there is none.
size_t LastSeparator(const std::string& s) { return s.find_last_of("\\/"); }

// Position of the extension's '.', npos when there is none.
size_t ExtensionDot(const std::string& s) {
  size_t sep = LastSeparator(s);
  size_t dot = s.find_last_of('.');
  if (dot == std::string::npos) return dot;
  // A dot before the last separator belongs to a folder: in "a.b\c" the dot is at 1 and the
  // separator at 3, so there is no extension.
  if (sep != std::string::npos && dot < sep) return std::string::npos;
  return dot;
}

// Requires at <= s.size(), since compare throws beyond that. The test after the two dots keeps
// names such as "..a" from counting as a parent segment.
bool IsDotDotSegment(const std::string& s, size_t at) {
  return s.compare(at, 2, "..") == 0 && (at + 2 == s.size() || plWin32::IsPathSeparator(s[at + 2]));
}

// Splits the leading ".." segments off a path: "..\..\a" gives 2 and "\a".
size_t TakeLeadingDotDots(std::string& s) {
  size_t count = 0;
  size_t at = 0;
  while (IsDotDotSegment(s, at)) {
    ++count;
    // Index of the separator after the segment, or the end of the text. For "..\..\a" it is 2,
    // then 5; no segment starts at 6, so five characters are erased.
    size_t next = at + 2;
    if (next < s.size() && IsDotDotSegment(s, next + 1)) {
      at = next + 1;
    } else {
      at = next;
      break;
    }
  }
  s.erase(0, at);  // the rest keeps its leading separator
  return count;
}

// Ends without a separator because the rest that is appended to it keeps its own leading one.
std::string DotDots(size_t count) {
  std::string r;
  for (size_t i = 0; i < count; ++i) r += i ? "\\.." : "..";
  return r;
}

bool Canonical(std::string& s) {
  // The shell function works with MAX_PATH buffers, so longer text is refused. On either failure s
  // stays as it was.
  if (s.size() >= kMaxPath) return false;
  char buffer[kMaxPath];
  if (!PathCanonicalizeA(buffer, s.c_str())) return false;
  s = buffer;
  return true;
}

// Canonical form that keeps the leading ".." segments, which the shell
// function would drop.
bool CanonicalKeepingParents(std::string& s) {
  if (s.size() <= 2 || s.compare(0, 2, "..") != 0) return Canonical(s);
  // Works on a copy so that s is unchanged when the shell refuses the rest.
  std::string rest = s;
  size_t parents = TakeLeadingDotDots(rest);
  // Reached by a name that merely begins with two dots, such as "..a".
  if (parents == 0) return Canonical(s);
  if (!Canonical(rest)) return false;
  s = DotDots(parents) + rest;
  return true;
}

void Prettify(std::string& s) {
  // The shell function edits its argument in place, so it gets a writable, terminated copy.
  std::vector<char> buffer(s.begin(), s.end());
  buffer.push_back('\0');
  PathMakePrettyA(buffer.data());
  s = buffer.data();
  std::replace(s.begin(), s.end(), '/', '\\');
}

void Lower(std::string& s) {
  for (char& c : s) c = plWin32::ToLowerAnsi(c);
}

bool StatPath(const std::string& p, struct _stat* st) { return !p.empty() && _stat(p.c_str(), st) == 0; }

std::string Resolved(const krString& path) {
  krString out;
  ResolvePath(out, path);
  return S(out);
}

bool CaseLess(const krString& a, const krString& b) { return krString::StrICmp(a.GetData(), b.GetData()) < 0; }

// Appends to list the entries under folder whose names match the pattern. The pattern decides only
// what is listed, not what is entered: with "*.txt" a recursive walk still goes into a sub-folder
// "data".
void FindOnDisk(krStringArray& list, const std::string& folder, const krString& pattern, bool recursive,
                bool folders = true) {
  // The prettified folder of each depth being walked, with its trailing '\'.
  std::vector<std::string> bases(1, folder);
  // An empty folder stays empty, so its entries are listed as bare names and not as paths from the
  // root.
  auto asBase = [](std::string& s) {
    Prettify(s);
    if (!s.empty() && s.back() != '\\') s += '\\';
  };
  asBase(bases[0]);
  plWin32::WalkFolderTree(folder.c_str(), [&](unsigned depth, const WIN32_FIND_DATAA& data) {
    // Drops the folders of deeper levels already finished: back at depth 0 after a walk through
    // depth 2, only bases[0] remains.
    bases.resize(depth + 1);
    std::string full = bases[depth] + data.cFileName;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((folders || !isFolder) && PathMatchSpecA(data.cFileName, pattern.GetText())) {
      list.emplace_back();
      list.back().Assign(full.c_str());
    }
    // The walk never enters a symbolic link (it may lead out of the tree or
    // back up into it).
    const bool subFolder = isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!recursive || !subFolder) return false;
    // Has to follow the listing step above, because it prettifies full and adds a trailing
    // separator that the listed path must not have.
    asBase(full);
    // Becomes bases[depth + 1], which the callback uses for the entries of this sub-folder once
    // true is returned.
    bases.push_back(std::move(full));
    return true;
  });
}

}  // namespace

const krDateTime& GetZeroDateTime() {
  static const krDateTime zero;
  return zero;
}

// ---- taking paths apart ---------------------------------------------------------

void GetFolderOfPath(krString& out, const krString& path) {
  std::string s = S(path);
  size_t sep = LastSeparator(s);
  // The result has no trailing separator: "a\b" gives "a", "\a" gives an empty string, and a bare
  // name gives ".".
  Set(out, sep == std::string::npos ? std::string(".") : s.substr(0, sep));
}

void GetFileNameOfPath(krString& out, const krString& path) {
  std::string s = S(path);
  size_t sep = LastSeparator(s);
  // A path ending in a separator gives an empty name.
  Set(out, sep == std::string::npos ? s : s.substr(sep + 1));
}

void GetFileTitleOfPath(krString& out, const krString& path) {
  std::string s = S(path);
  size_t dot = ExtensionDot(s);
  // ExtensionDot only returns a dot behind the last separator, so the cut cannot remove that
  // separator. Only the last extension goes: "a\b.c.txt" gives "b.c".
  if (dot != std::string::npos) s.erase(dot);
  size_t sep = LastSeparator(s);
  Set(out, sep == std::string::npos ? s : s.substr(sep + 1));
}

void RemoveExtensionOfPath(krString& out, const krString& path) {
  std::string s = S(path);
  size_t dot = ExtensionDot(s);
  Set(out, dot == std::string::npos ? s : s.substr(0, dot));
}

void GetExtensionOfPath(krString& out, const krString& path) {
  std::string s = S(path);
  size_t dot = ExtensionDot(s);
  Set(out, dot == std::string::npos ? std::string() : s.substr(dot + 1));
}

void ChangeExtensionOfPath(krString& path, const krString& extension) {
  std::string s = S(path);
  size_t dot = ExtensionDot(s);
  if (dot != std::string::npos) s.erase(dot);
  // The dot is added here, so the extension is passed without one; an empty extension turns
  // "a.txt" into "a.".
  s += '.';
  s += S(extension);
  Set(path, s);
}

void SplitPath(const krString& path, krString& drive, krString& folder, krString& title, krString& extension) {
  // The four outputs keep their old text for an empty path.
  if (path.IsEmpty()) return;
  std::string s = S(path);
  char dr[_MAX_DRIVE], di[_MAX_DIR], ti[_MAX_FNAME], ex[_MAX_EXT];
  // The parts keep their punctuation: "c:\a\b.txt" gives "c:", "\a\", "b" and ".txt", whereas
  // GetExtensionOfPath leaves the dot out.
  _splitpath(s.c_str(), dr, di, ti, ex);
  drive.Assign(dr);
  folder.Assign(di);
  title.Assign(ti);
  extension.Assign(ex);
}

// ---- normalising and combining ----------------------------------------------------

void PrettifyPath(krString& path) {
  std::string s = S(path);
  Prettify(s);
  Set(path, s);
}

bool NormalizePathTo(char* out, size_t size, const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  static_assert(kNormalizedPathRoom >= kMaxPath + 2, "a kept '..' path may grow by one separator");
  // Checked before anything is written, so NormalizePath can fall back to its string version on
  // false.
  if (!out || n >= kMaxPath || size < kNormalizedPathRoom) return false;
  char s[kMaxPath];
  std::memcpy(s, path, n + 1);
  PathMakePrettyA(s);
  std::replace(s, s + n, '/', '\\');
  // The leading ".." segments are kept aside: the shell's canonical form
  // would drop them.
  const std::string_view text(s, n);
  size_t parents = 0;
  size_t rest = 0;
  // A path that is just ".." is not split and goes to the shell function whole.
  if (n > 2 && text.substr(0, 2) == "..") {
    auto dotDotAt = [&](size_t at) {
      return text.compare(at, 2, "..") == 0 && (at + 2 == n || plWin32::IsPathSeparator(text[at + 2]));
    };
    // The same scan as TakeLeadingDotDots, by index instead of erasing: "..\..\a" ends with
    // parents 2 and rest 5, leaving "\a" to canonicalise.
    while (dotDotAt(rest)) {
      ++parents;
      const size_t next = rest + 2;
      if (next < n && dotDotAt(next + 1)) {
        rest = next + 1;
      } else {
        rest = next;
        break;
      }
    }
  }
  char canonical[kMaxPath];
  if (PathCanonicalizeA(canonical, s + rest)) {
    size_t at = 0;
    // Writes 3 * parents - 1 characters, or none without parents; the canonical rest brings the
    // next separator.
    for (size_t i = 0; i < parents; ++i) {
      if (i) out[at++] = '\\';
      out[at++] = '.';
      out[at++] = '.';
    }
    const size_t length = std::strlen(canonical);
    std::memcpy(out + at, canonical, length + 1);
  } else {
    std::memcpy(out, s, n + 1);  // left as it was, as the long way does
  }
  // Runs over the finished text, so both branches above end in lower case.
  for (char* c = out; *c; ++c) *c = plWin32::ToLowerAnsi(*c);
  return true;
}

void NormalizePath(krString& out, const krString& path) {
  char buffer[kNormalizedPathRoom];
  if (NormalizePathTo(buffer, sizeof(buffer), path.GetText())) {
    out.Assign(buffer);
    return;
  }
  // Only paths of 260 characters or more get here. If the canonical step refuses the text, it is
  // still prettified and lower-cased.
  std::string s = S(path);
  Prettify(s);
  CanonicalKeepingParents(s);
  Lower(s);
  Set(out, s);
}

// Passing one string as input and output works because NormalizePath finishes its result in
// separate storage before assigning it.
void NormalizePathInPlace(krString& path) { NormalizePath(path, path); }

void MakeFolderPath(krString& path) {
  std::string s = S(path);
  Prettify(s);
  // Empty text gets no separator, as "\" would name the root.
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  Set(path, s);
}

void CanonicalizePath(krString& path) {
  std::string s = S(path);
  if (CanonicalKeepingParents(s)) Set(path, s);
}

void AppendToPath(krString& path, const krString& part) {
  if (part.IsEmpty()) return;
  std::string s = S(path);
  // PathAppendA also canonicalises, so the parents are set aside: "..\a" with "b" becomes "\a",
  // then "\a\b", and finally "..\a\b".
  size_t parents = s.size() > 2 ? TakeLeadingDotDots(s) : 0;
  std::string more = S(part);
  // Both texts must fit the shell's limit; on this and the next early return path is unchanged.
  if (s.size() >= kMaxPath || more.size() >= kMaxPath) return;
  char buffer[kMaxPath];
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = '\0';
  if (!PathAppendA(buffer, more.c_str())) return;
  Set(path, DotDots(parents) + buffer);
}

void GetCommonPathPrefix(krString& out, const krString& a, const krString& b) {
  if (a.IsEmpty() || b.IsEmpty()) return;
  std::string sa = S(a);
  std::vector<char> buffer(sa.size() + 1);
  PathCommonPrefixA(sa.c_str(), b.GetText(), buffer.data());
  out.Assign(buffer.data());
}

void GetRelativePath(krString& out, const krString& from, const krString& to) {
  if (from.IsEmpty() || to.IsEmpty()) return;
  // The shell needs to know whether the last component is a folder, since a relative path from a
  // file starts at the file's folder. A path not found on disk counts as a file.
  DWORD fromAttributes = IsFolder(from) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  DWORD toAttributes = IsFolder(to) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  char buffer[kMaxPath];
  if (PathRelativePathToA(buffer, from.GetText(), fromAttributes, to.GetText(), toAttributes)) out.Assign(buffer);
}

bool MatchFileSpec(const krString& name, const krString& pattern) {
  if (name.IsEmpty() || pattern.IsEmpty()) return false;
  return PathMatchSpecA(name.GetText(), pattern.GetText()) != FALSE;
}

void ResolvePath(krString& out, const krString& path) {
  struct _stat st;
  if (!path.IsEmpty() && (StatPath(S(path), &st) || krFileZipDirManager::HasFile(path.GetText()))) {
    out.Assign(path.GetText());
    return;
  }
  // Without globals or search folders the path comes back as given, just as when nothing matches;
  // callers must test the result themselves.
  krGlobals* globals = krGlobals::Instance();
  if (krStringArray* folders = globals ? globals->GetSearchFolders() : nullptr) {
    for (const krString& folder : *folders) {
      std::string candidate = S(folder) + "/" + S(path);
      if (StatPath(candidate, &st) || krFileZipDirManager::HasFile(candidate.c_str())) {
        Set(out, candidate);
        return;
      }
    }
  }
  out.Assign(path.GetText());
}

// ---- testing and changing files ---------------------------------------------------

bool FileExists(const krString& path, bool resolve) {
  if (path.IsEmpty()) return false;
  struct _stat st;
  // A folder on disk passes this test too.
  if (StatPath(resolve ? Resolved(path) : S(path), &st)) return true;
  return krFileZipDirManager::HasFile(path.GetText());
}

bool ExistsOnDisk(const krString& path, bool resolve) {
  struct _stat st;
  if (StatPath(S(path), &st)) return true;
  // An archive entry under the path as given is what ResolvePath would settle on, and the disk has
  // just been ruled out for that name.
  if (!resolve || path.IsEmpty() || krFileZipDirManager::HasFile(path.GetText())) return false;
  // The search folders as ResolvePath walks them: the first candidate on disk
  // or in the registry is the resolved path.
  krGlobals* globals = krGlobals::Instance();
  if (krStringArray* folders = globals ? globals->GetSearchFolders() : nullptr) {
    for (const krString& folder : *folders) {
      std::string candidate = S(folder) + "/" + S(path);
      if (StatPath(candidate, &st)) return true;
      // An archive entry in an earlier search folder hides a disk file in a later one.
      if (krFileZipDirManager::HasFile(candidate.c_str())) return false;
    }
  }
  return false;
}

bool IsFolder(const krString& path) {
  struct _stat st;
  return StatPath(Resolved(path), &st) && (st.st_mode & _S_IFMT) == _S_IFDIR;
}

bool IsFileWritable(const krString& path) {
  std::string p = Resolved(path);
  // Mode 2 asks for write permission; a missing file fails as well.
  return !p.empty() && _access(p.c_str(), 2) == 0;
}

u32 GetSizeOfFile(const krString& path) {
  // An archive entry takes precedence over a disk file of the same name. A result of 0 may mean an
  // empty file or a missing one.
  if (krFileZipDirManager* registry = krFileZipDirManager::Instance()) {
    if (const krFileZipDirEntry* entry = registry->Find(path.GetText()))
      return entry->m_position.info.uncompressed_size;
  }
  struct _stat st;
  if (!StatPath(Resolved(path), &st)) return 0;
  return static_cast<u32>(st.st_size);
}

bool GetFileDateTime(krDateTime& out, const krString& path, bool utc) {
  // Set first so that a path with no date leaves the zero value behind.
  out = GetZeroDateTime();
  if (path.IsEmpty()) return false;
  if (krFileZipDirManager::GetFileDateTime(path.GetText(), out)) return true;
  std::string p = Resolved(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (_access(p.c_str(), 4) != 0 || !GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &data)) return false;
  // Disk times are UTC, so only a local request needs converting.
  FILETIME time = data.ftLastWriteTime;
  if (!utc) FileTimeToLocalFileTime(&data.ftLastWriteTime, &time);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&time, &st)) return false;
  out.Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return true;
}

bool GetFileLocalDateTime(krDateTime& out, const krString& path) { return GetFileDateTime(out, path, false); }

bool CreateFolder(const krString& path) {
  if (path.IsEmpty()) return false;
  // Only the path as written counts: a folder of that name that the search
  // folders lead to is another folder.
  struct _stat st;
  // An existing folder counts as success, while a file of that name means failure.
  if (StatPath(S(path), &st)) return (st.st_mode & _S_IFMT) == _S_IFDIR;
  std::string s = S(path);
  Prettify(s);
  CanonicalKeepingParents(s);
  // Creates the last level only; the parent folder must already exist.
  return _mkdir(s.c_str()) == 0;
}

bool DeleteFileAt(const krString& path) {
  krString copy(path.GetText());
  return DeleteFileA(copy.GetText()) != FALSE;
}

bool DeleteFileNamed(const krString& path) { return DeleteFileA(path.GetText()) != FALSE; }

bool CopyFileOver(const krString& destination, const krString& source) {
  if (CopyFileA(source.GetText(), destination.GetText(), FALSE)) return true;
  // Windows refuses to overwrite a read-only file, so the copy is tried a second time only when
  // that attribute is set, after clearing it.
  DWORD attributes = GetFileAttributesA(destination.GetText());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  SetFileAttributesA(destination.GetText(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  return CopyFileA(source.GetText(), destination.GetText(), FALSE) != FALSE;
}

bool GetCurrentFolder(krString& out) {
  char buffer[512];
  if (!_getcwd(buffer, sizeof(buffer))) return false;
  out.Assign(buffer);
  return true;
}

bool SetCurrentFolder(const krString& path) { return _chdir(path.GetText()) == 0; }

// ---- listing ------------------------------------------------------------------------

void FindFiles(krStringArray& list, const krString& folder, const krString& pattern, bool recursive, bool sort) {
  // Must be read before the disk walk fills the list. A list that already holds entries gets only
  // disk results appended, without archive entries or sorting.
  const bool outermost = list.empty();
  // Sub-folders are walked here, so archive entries and sorting happen once,
  // for the whole listing.
  FindOnDisk(list, S(folder), pattern, recursive);
  if (!outermost) return;
  if (krFileZipDirManager* registry = krFileZipDirManager::Instance()) {
    registry->FindFiles(list, folder, pattern, recursive);
  }
  if (!sort) return;
  // std::unique removes only neighbours, so sorting must come first and use the same comparison.
  // Being stable, it lets the first listed of "A.txt" and "a.txt" survive.
  std::stable_sort(list.begin(), list.end(), CaseLess);
  auto last = std::unique(list.begin(), list.end(), [](const krString& a, const krString& b) {
    return krString::StrICmp(a.GetData(), b.GetData()) == 0;
  });
  list.erase(last, list.end());
}

void FindFilesOnly(krStringArray& list, const krString& folder, const krString& pattern, bool recursive) {
  const bool outermost = list.empty();
  FindOnDisk(list, S(folder), pattern, recursive, false);
  if (!outermost) return;
  if (krFileZipDirManager* registry = krFileZipDirManager::Instance()) {
    registry->FindFiles(list, folder, pattern, recursive);
  }
}

void ListFiles(krStringArray& list, const krString& folder, const krString& pattern) {
  // A fresh array makes FindFiles see an empty list, so archives and sorting are included whatever
  // the caller's list held; the old contents are replaced.
  krStringArray found;
  FindFiles(found, folder, pattern, false, true);
  list = std::move(found);
}

void ListFilesRecursive(krStringArray& list, const krString& folder, const krString& pattern) {
  krStringArray found;
  FindFiles(found, folder, pattern, true, true);
  list = std::move(found);
}

// ---- save-game names -----------------------------------------------------------------

namespace {

// The parts joined in this order give the original path again: the drive keeps its colon, the
// folder its trailing separator and the extension its dot.
struct WideParts {
  std::u16string drive, folder, title, extension;
};

WideParts SplitWide(const krWString& path) {
  std::u16string s;
  for (u32 i = 0; i < path.GetLength(); ++i) s.push_back(static_cast<char16_t>(path[i]));
  WideParts p;
  size_t at = 0;
  if (s.size() >= 2 && s[1] == u':') {
    p.drive = s.substr(0, 2);
    at = 2;
  }
  size_t sep = s.find_last_of(u"\\/");
  size_t name = at;
  if (sep != std::u16string::npos && sep >= at) {
    p.folder = s.substr(at, sep + 1 - at);
    name = sep + 1;
  }
  size_t dot = s.find_last_of(u'.');
  // Ignores dots in folder names: in "c:\a.b\x.sav" the name starts at 7 and the dot is at 8,
  // giving "x" and ".sav".
  if (dot != std::u16string::npos && dot >= name) {
    p.title = s.substr(name, dot - name);
    p.extension = s.substr(dot);
  } else {
    p.title = s.substr(name);
  }
  return p;
}

void AppendNarrow(std::string& out, const std::u16string& s) {
  // Keeps only the low byte, so units above 0xFF lose information: 0x0416 becomes 0x16.
  // EncodeWidePath therefore writes the title as digits.
  for (char16_t c : s) out.push_back(static_cast<char>(c & 0xFF));
}

bool IsInvalidTitleUnit(char16_t c) {
  return c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'?' || c == u'\\' ||
         c == u'|';
}

}  // namespace

krString EncodeWidePath(const krWString& path) {
  if (path.IsEmpty()) return krString("new file");
  WideParts p = SplitWide(path);
  std::string out;
  AppendNarrow(out, p.drive);
  AppendNarrow(out, p.folder);
  static const char kHex[] = "0123456789ABCDEF";
  for (char16_t c : p.title) {
    // Replaced before encoding, so "?" is stored as 005F and decodes to "_"; the original
    // character cannot be recovered.
    if (IsInvalidTitleUnit(c)) c = u'_';
    // Highest digit first: the title "A1" becomes "00410031", four characters for each unit.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  }
  AppendNarrow(out, p.extension);
  return krString(out.c_str());
}

krWString DecodeWidePath(const krString& path) {
  std::u16string out;
  if (path.IsEmpty()) {
    out = u"new file";
  } else {
    krWString wide = StringToUnicode(path);
    WideParts p = SplitWide(wide);
    std::string title;
    AppendNarrow(title, p.title);
    out = p.drive + p.folder;
    // Takes whole groups of four; one to three characters left at the end are dropped, so
    // "0041003" decodes to "A".
    for (size_t i = 0; i + 4 <= title.size(); i += 4) {
      char16_t unit = 0;
      // A character that is no hexadecimal digit counts as 0.
      for (size_t k = 0; k < 4; ++k)
        unit = static_cast<char16_t>((unit << 4) | std::max(krHexDigitValue(title[i + k]), 0));
      out.push_back(unit);
    }
    out += p.extension;
  }
  std::vector<krWChar> units(out.begin(), out.end());
  // The string is built from a bare pointer without a length, so the text needs its terminator.
  units.push_back(0);
  return krWString(reinterpret_cast<const unsigned short*>(units.data()));
}
