/*
 * Edits, joins, compares and matches Windows path strings purely as text, without looking at the
 * disk. PathAppendA joins two pieces and leaves the dot segments to PathCanonicalizeA;
 * PathRelativePathToA measures the shared part with PathCommonPrefixA and builds the rest from it.
 * Prefix comparison and wildcard matching fold case through the same ToLowerAnsi. Text copied to
 * an output buffer is at most 259 characters plus the terminator, so callers provide 260 bytes. No
 * state is kept between calls.
 */
#include "Win32/plShlwapi.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxPath = 260;

using plWin32::IsPathSeparator;
using plWin32::ToLowerAnsi;

// A string of 260 characters or more is refused whole, not cut short: the caller gets false and an
// empty string.
bool CopyOut(LPSTR out, const std::string& s) {
  if (s.size() >= kMaxPath) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

bool EqualNoCase(char a, char b) { return ToLowerAnsi(a) == ToLowerAnsi(b); }

// Wildcard match of one pattern without regard to case (iterative, with
// back-tracking to the last '*').
bool MatchOne(const char* name, const char* pat, size_t patLen) {
  // The pattern is a slice of a longer list, so its end is pEnd, not a terminator.
  const char* p = pat;
  const char* pEnd = pat + patLen;
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (p < pEnd && *p == '*') {
      starP = ++p;
      starN = name;
    } else if (p < pEnd && (*p == '?' || EqualNoCase(*p, *name))) {
      ++p;
      ++name;
    } else if (starP) {
      // Lets the last '*' swallow one more character and retries. With "*ab" on "abab" the first
      // "ab" uses up the pattern too early; the retries move the start to index 2, where the match
      // ends with the name.
      p = starP;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (p < pEnd && *p == '*') ++p;
  return p == pEnd;
}

}  // namespace

namespace plWin32 {

char ToLowerAnsi(char c) {
  // Unsigned, because a signed char would make the accented letters from 0xC0 up negative and miss
  // the range tests.
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower-case form;
  // 0xF7, the division sign, is its counterpart in ToUpperAnsi.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  return c;
}

char ToUpperAnsi(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  return c;
}

}  // namespace plWin32

BOOL PathMakePrettyA(LPSTR path) {
  if (!path || !*path) return FALSE;
  // The whole path is checked before anything is written, so one lower-case letter leaves it
  // untouched: "README.TXT" becomes "readme.txt", "ReadMe.TXT" stays.
  for (const char* p = path; *p; ++p) {
    if (ToLowerAnsi(*p) != *p) continue;               // upper case or not a letter
    if (plWin32::ToUpperAnsi(*p) != *p) return FALSE;  // a lower-case letter
  }
  for (char* p = path; *p; ++p) *p = ToLowerAnsi(*p);
  return TRUE;
}

BOOL PathCanonicalizeA(LPSTR out, LPCSTR path) {
  if (!out || !path) return FALSE;
  const size_t n = std::strlen(path);
  if (n == 0) return CopyOut(out, "\\") ? TRUE : FALSE;

  // The kept segments, joined by '\\', never outgrow the input: paths that
  // fit (nearly all) are worked in a stack buffer.
  char local[kMaxPath];
  std::vector<char> large;
  char* parts = local;
  if (n > sizeof(local)) {
    large.resize(n);
    parts = large.data();
  }
  size_t partsLength = 0;
  size_t partCount = 0;

  size_t prefix = 0;  // drive ("X:")
  size_t i = 0;
  if (n >= 2 && path[1] == ':') prefix = i = 2;
  bool rooted = false;
  if (i < n && IsPathSeparator(path[i])) {
    rooted = true;
    while (i < n && IsPathSeparator(path[i])) ++i;
  }
  bool trailing = IsPathSeparator(path[n - 1]);

  while (i < n) {
    size_t j = i;
    while (j < n && !IsPathSeparator(path[j])) ++j;
    const size_t length = j - i;
    if (length == 1 && path[i] == '.') {
      // A final "." names the folder itself, so "a\." gives "a\".
      if (j == n) trailing = partCount > 0;
    } else if (length == 2 && path[i] == '.' && path[i + 1] == '.') {
      if (partCount > 0) {
        while (partsLength > 0 && parts[partsLength - 1] != '\\') --partsLength;
        // Going up from "a\b", the loop stops at "a\" and this leaves "a".
        if (partsLength > 0) --partsLength;  // the separator before the dropped segment
        --partCount;
      } else {
        rooted = true;  // nothing to go up from: the result starts at the root
      }
      if (j == n) trailing = false;
    } else if (length > 0) {
      if (partCount > 0) parts[partsLength++] = '\\';
      std::memcpy(parts + partsLength, path + i, length);
      partsLength += length;
      ++partCount;
    }
    i = j;
    while (i < n && IsPathSeparator(path[i])) ++i;
  }

  const bool addTrailing = trailing && partCount > 0;
  size_t total = prefix + (rooted ? 1 : 0) + partsLength + (addTrailing ? 1 : 0);
  // Everything cancelled out, as in "a\..": the result is the root, not an empty string.
  if (total == 0) return CopyOut(out, "\\") ? TRUE : FALSE;
  if (total >= kMaxPath) {
    out[0] = '\0';
    return FALSE;
  }
  // out is first written here, after the segments were saved in parts, so out and path may be the
  // same buffer.
  std::memmove(out, path, prefix);
  char* at = out + prefix;
  if (rooted) *at++ = '\\';
  std::memmove(at, parts, partsLength);
  at += partsLength;
  if (addTrailing) *at++ = '\\';
  *at = '\0';
  return TRUE;
}

LPSTR PathAddBackslashA(LPSTR path) {
  if (!path) return nullptr;
  size_t n = std::strlen(path);
  // The return value points at the terminator, ready for appending; an empty path stays empty.
  if (n == 0 || IsPathSeparator(path[n - 1])) return path + n;
  if (n + 1 >= kMaxPath) return nullptr;
  path[n] = '\\';
  path[n + 1] = '\0';
  return path + n + 1;
}

BOOL PathAppendA(LPSTR path, LPCSTR more) {
  if (!path || !more) return FALSE;
  while (IsPathSeparator(*more)) ++more;
  std::string joined(path);
  if (*more) {
    if (!joined.empty() && !IsPathSeparator(joined.back())) joined += '\\';
    joined += more;
  }
  char buffer[kMaxPath];
  if (joined.size() >= kMaxPath) return FALSE;
  // Working in a separate buffer keeps path unchanged when the joined path is too long.
  if (!PathCanonicalizeA(buffer, joined.c_str())) return FALSE;
  return CopyOut(path, buffer) ? TRUE : FALSE;
}

int PathCommonPrefixA(LPCSTR a, LPCSTR b, LPSTR out) {
  if (out) out[0] = '\0';
  if (!a || !b) return 0;
  size_t i = 0;
  size_t len = 0;
  for (;;) {
    char ca = a[i];
    char cb = b[i];
    bool endA = ca == '\0' || IsPathSeparator(ca);
    bool endB = cb == '\0' || IsPathSeparator(cb);
    if (endA && endB) {
      // The prefix grows only where both paths end a component: "C:\a\bc" and "C:\a\bd" share 4
      // characters, "C:\a", not the "b".
      len = i;
      if (ca == '\0' || cb == '\0') break;
      ++i;
      continue;
    }
    if (endA || endB || !EqualNoCase(ca, cb)) break;
    ++i;
  }
  if (len == 0 && IsPathSeparator(a[0]) && IsPathSeparator(b[0])) len = 1;  // common root
  if (len >= kMaxPath) len = kMaxPath - 1;
  if (out) {
    std::memcpy(out, a, len);
    out[len] = '\0';
  }
  return static_cast<int>(len);
}

BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD attributesFrom, LPCSTR to, DWORD /*attributesTo*/) {
  if (!out || !from || !to) return FALSE;
  out[0] = '\0';
  std::string base(from);
  if (!(attributesFrom & 0x10)) {
    // A file: its folder is the base.
    size_t cut = base.find_last_of("\\/");
    base = cut == std::string::npos ? std::string() : base.substr(0, cut);
  }
  while (base.size() > 1 && IsPathSeparator(base.back())) base.pop_back();

  char prefix[kMaxPath];
  int n = PathCommonPrefixA(base.c_str(), to, prefix);
  if (n == 0) return FALSE;

  // Components of the base past the common prefix each give one "..".
  size_t ups = 0;
  size_t i = static_cast<size_t>(n);
  while (i < base.size()) {
    while (i < base.size() && IsPathSeparator(base[i])) ++i;
    if (i >= base.size()) break;
    ++ups;
    while (i < base.size() && !IsPathSeparator(base[i])) ++i;
  }
  const char* rest = to + n;
  while (IsPathSeparator(*rest)) ++rest;

  std::string r;
  if (ups == 0) {
    r = ".";
  } else {
    // From folder "C:\a\b" to "C:\a\c\d.txt" the prefix is 4 long and one component, "b", remains,
    // giving "..\c\d.txt".
    for (size_t k = 0; k < ups; ++k) r += k ? "\\.." : "..";
  }
  if (*rest) {
    r += '\\';
    r += rest;
  }
  return CopyOut(out, r) ? TRUE : FALSE;
}

BOOL PathMatchSpecA(LPCSTR name, LPCSTR spec) {
  if (!name || !spec) return FALSE;
  const char* p = spec;
  while (*p) {
    while (*p == ' ') ++p;
    const char* end = std::strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // "*.*" accepts names without a dot too, which MatchOne would reject.
    if (len == 3 && std::strncmp(p, "*.*", 3) == 0) return TRUE;
    if (len > 0 && MatchOne(name, p, len)) return TRUE;
    if (!end) break;
    p = end + 1;
  }
  return FALSE;
}
