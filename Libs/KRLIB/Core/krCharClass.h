// Character classes and case folding of the engine's text, for 8-bit
// (char) and 16-bit (krWChar) characters alike. The engine folds the case of
// the ASCII letters only; the platform's own folding of Windows-1252 text
// (CharUpperA, CharLowerA, the shell's path compare) stays in the Win32 layer.
#pragma once

#include <type_traits>

#include "Core/krTypes.h"

// The character's code as an unsigned value (a char is taken as unsigned).
template <class C>
constexpr u32 krCharCode(C c) {
  if constexpr (std::is_same_v<C, char>) {
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<u32>(c);
  }
}

// Space or tab.
template <class C>
constexpr bool krIsSpaceOrTab(C c) {
  return c == ' ' || c == '\t';
}

// Space, tab, carriage return or line feed.
template <class C>
constexpr bool krIsBlank(C c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <class C>
constexpr bool krIsDigit(C c) {
  return c >= '0' && c <= '9';
}

template <class C>
constexpr bool krIsHexDigit(C c) {
  return krIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit of either case, -1 for any other
// character.
template <class C>
constexpr i32 krHexDigitValue(C c) {
  if (krIsDigit(c)) return static_cast<i32>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<i32>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<i32>(c - 'A' + 10);
  return -1;
}

template <class C>
constexpr C krToUpperAscii(C c) {
  return (c >= 'a' && c <= 'z') ? static_cast<C>(c - ('a' - 'A')) : c;
}

template <class C>
constexpr C krToLowerAscii(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

// The code that case-insensitive comparisons order by: the lower-case code.
template <class C>
constexpr u32 krFoldCase(C c) {
  return krCharCode(krToLowerAscii(c));
}

// Whether two characters are equal without regard to case.
template <class A, class B>
constexpr bool krEqualNoCase(A a, B b) {
  return krFoldCase(a) == krFoldCase(b);
}
