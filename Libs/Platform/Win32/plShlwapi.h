// The shell's path functions, with their Windows results. Buffers are
// MAX_PATH (260) characters; '\' and '/' both separate folders and results
// are written with '\'.
#pragma once

#include <string>

#include "Win32/plWin32Types.h"

// An all-upper-case path becomes lower case; TRUE when it was changed.
BOOL PathMakePrettyA(LPSTR path);
// Removes "." and ".." segments; a ".." with nothing left to remove is
// dropped and leaves the result rooted ("..\a" gives "\a").
BOOL PathCanonicalizeA(LPSTR out, LPCSTR path);
// Adds a trailing '\' unless the path is empty or already ends with one;
// answers the end of the path, null when it would not fit.
LPSTR PathAddBackslashA(LPSTR path);
// Joins with one '\' and canonicalises the result.
BOOL PathAppendA(LPSTR path, LPCSTR more);
// Longest common run of whole components (without regard to case); answers
// its length. out (may be null) receives it without a trailing '\'.
int PathCommonPrefixA(LPCSTR a, LPCSTR b, LPSTR out);
// Relative path from one path to another (".\x", "..\..\x"); the attribute
// FILE_ATTRIBUTE_DIRECTORY (0x10) marks a folder, anything else a file whose
// name is not part of the base. FALSE when the two share no prefix.
BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD attributesFrom, LPCSTR to, DWORD attributesTo);
// Wildcards '*' and '?' without regard to case; several patterns may be
// given separated by ';'; "*.*" matches every name.
BOOL PathMatchSpecA(LPCSTR name, LPCSTR spec);

namespace plWin32 {

// Lower case of a Windows-1252 character (ASCII and the Latin-1 letters).
char ToLowerAnsi(char c);
char ToUpperAnsi(char c);
// Lower case of the ASCII letters only (class and library names), every
// other character unchanged.
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = ToLowerAscii(c);
  return text;
}
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace plWin32
