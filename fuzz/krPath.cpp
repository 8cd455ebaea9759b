// The path functions on arbitrary text: the engine's string forms and the
// shell's MAX_PATH forms. The input is cut at each NUL into two paths and a
// pattern. Every result must stay within its buffer, and a common prefix
// within both paths.
#include "Core/krPath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Win32/plShlwapi.h"

namespace {

// The shell functions here take no buffer size, so every output buffer must have this length,
// terminator included.
constexpr size_t kMaxPath = 260;

// The text cut to fit a MAX_PATH buffer with its terminator.
std::string Fit(std::string_view text) {
  // A 400-character piece keeps 259 characters, leaving the 260th byte for the terminator.
  std::string s(text.substr(0, kMaxPath - 1));
  // Dropping what follows an embedded NUL makes size() agree with strlen, which the copies and the
  // prefix check in Shell depend on.
  return s.substr(0, std::strlen(s.c_str()));
}

// Expects text already passed through Fit: the memcpy calls copy size() + 1 bytes with no check of
// their own.
void Shell(const std::string& a, const std::string& b, const std::string& pattern) {
  char out[kMaxPath];
  if (PathCanonicalizeA(out, a.c_str())) FuzzSupport::Check(std::strlen(out) < kMaxPath);

  char joined[kMaxPath];
  std::memcpy(joined, a.c_str(), a.size() + 1);
  // The result is ignored on purpose, since the buffer must hold a terminated string whether or
  // not the append succeeded.
  PathAppendA(joined, b.c_str());
  FuzzSupport::Check(std::strlen(joined) < kMaxPath);

  char slash[kMaxPath];
  std::memcpy(slash, a.c_str(), a.size() + 1);
  // The tight case is a 259-character path, where one more backslash would need 261 bytes.
  PathAddBackslashA(slash);
  FuzzSupport::Check(std::strlen(slash) < kMaxPath);

  char pretty[kMaxPath];
  std::memcpy(pretty, a.c_str(), a.size() + 1);
  PathMakePrettyA(pretty);

  char prefix[kMaxPath];
  const int n = PathCommonPrefixA(a.c_str(), b.c_str(), prefix);
  FuzzSupport::Check(n >= 0 && static_cast<size_t>(n) <= a.size() && static_cast<size_t>(n) <= b.size());
  FuzzSupport::Check(std::strlen(prefix) < kMaxPath);

  char relative[kMaxPath];
  // The buffer is read only on success, as it starts uninitialised. The second call swaps the
  // attributes, so each side is tried with both values.
  if (PathRelativePathToA(relative, a.c_str(), 0x10, b.c_str(), 0))
    FuzzSupport::Check(std::strlen(relative) < kMaxPath);
  if (PathRelativePathToA(relative, a.c_str(), 0, b.c_str(), 0x10))
    FuzzSupport::Check(std::strlen(relative) < kMaxPath);

  PathMatchSpecA(a.c_str(), pattern.c_str());
  PathMatchSpecA(b.c_str(), a.c_str());
}

// Nothing is compared here; a failure shows only as a fault inside a call. Unlike Shell, it
// receives the uncut pieces, so paths may exceed 259 characters.
void Engine(const std::string& a, const std::string& b, const std::string& pattern) {
  const krString pa(a.c_str());
  const krString pb(b.c_str());
  krString out, drive, folder, title, extension;
  GetFolderOfPath(out, pa);
  GetFileNameOfPath(out, pa);
  GetFileTitleOfPath(out, pa);
  RemoveExtensionOfPath(out, pa);
  GetExtensionOfPath(out, pa);
  SplitPath(pa, drive, folder, title, extension);
  // Functions that edit in place each get their own copy of the path, so none works on the result
  // of another.
  krString changed(pa);
  ChangeExtensionOfPath(changed, pb);
  krString pretty(pa);
  PrettifyPath(pretty);
  NormalizePath(out, pa);
  krString normal(pa);
  NormalizePathInPlace(normal);
  krString folderPath(pa);
  MakeFolderPath(folderPath);
  krString canonical(pa);
  CanonicalizePath(canonical);
  krString appended(pa);
  AppendToPath(appended, pb);
  GetCommonPathPrefix(out, pa, pb);
  GetRelativePath(out, pa, pb);
  MatchFileSpec(pa, krString(pattern.c_str()));
  const krWString wide = DecodeWidePath(pa);
  EncodeWidePath(wide);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The explicit length of 1 matters: a bare "\0" literal would convert to an empty separator.
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, std::string_view("\0", 1), 3);
  const std::string a = Fit(pieces[0]);
  const std::string b = Fit(pieces[1]);
  const std::string pattern = Fit(pieces[2]);
  Shell(a, b, pattern);
  Engine(std::string(pieces[0]), std::string(pieces[1]), std::string(pieces[2]));
  return 0;
}
