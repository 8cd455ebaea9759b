// Replacing every occurrence of a pattern in an engine string.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"

// Every occurrence of the pattern, left to right, becomes the replacement.
// The search goes on after each inserted replacement, so a replacement that
// holds the pattern is never expanded again. An empty text or pattern
// leaves the text alone.
template <class T>
void krReplaceAll(krStringBasic<T>& text, const krStringBasic<T>& pattern, const krStringBasic<T>& replacement) {
  const u32 length = text.GetLength();
  const u32 patternLength = pattern.GetLength();
  if (length == 0 || patternLength == 0 || patternLength > length) return;
  const T* source = text.GetText();
  const T* match = pattern.GetText();
  std::vector<T> out;
  out.reserve(length + 1);
  bool changed = false;
  u32 i = 0;
  while (i < length) {
    u32 k = 0;
    while (k < patternLength && i + k < length && source[i + k] == match[k]) ++k;
    if (k == patternLength) {
      out.insert(out.end(), replacement.GetText(), replacement.GetText() + replacement.GetLength());
      i += patternLength;
      changed = true;
    } else {
      out.push_back(source[i++]);
    }
  }
  if (!changed) return;
  out.push_back(0);
  // Assigning an empty text would keep the old one: cut first.
  text.Truncate(0);
  text.AppendText(out.data());
}

inline void ReplaceAll(krString& text, const krString& pattern, const krString& replacement) {
  krReplaceAll(text, pattern, replacement);
}

inline void ReplaceAllWide(krWString& text, const krWString& pattern, const krWString& replacement) {
  krReplaceAll(text, pattern, replacement);
}
