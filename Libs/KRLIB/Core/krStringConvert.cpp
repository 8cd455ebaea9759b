// The string family's free functions: conversions between the 8-bit and
// 16-bit forms, a number suffix and the key hashes.
#include <cstdio>

#include "Core/krCharClass.h"
#include "Core/krStringBasic.h"

krString UnicodeToString(const krWString& text) {
  krString out;
  u32 n = text.GetLength();
  if (!text.GetData() || !out.Reserve(n + 1)) return out;
  char* d = out.GetData();
  for (u32 i = 0; i < n; ++i) d[i] = static_cast<char>(text[i] & 0xFF);
  d[n] = 0;
  out.RecomputeLength();
  return out;
}

void StringToUnicodeInto(const krString& text, krWString& out) {
  u32 n = text.GetLength();
  if (!text.GetData()) {
    out.Truncate(0);
    return;
  }
  if (!out.Reserve(n + 1)) return;
  krWChar* d = out.GetData();
  for (u32 i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(text[i]);
  d[n] = 0;
  out.RecomputeLength();
}

krWString StringToUnicode(const krString& text) {
  krWString out;
  StringToUnicodeInto(text, out);
  return out;
}

krString krStringPlusUnsigned(const krString& text, u32 number) {
  krString out(text);
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%u", number);
  out.AppendText(digits);
  return out;
}

u32 krStringHashNoCase::Hash(const char* text) {
  u32 h = 2166136261u;
  if (!text) return h;
  for (; *text; ++text) h = (h ^ krFoldCase(*text)) * 16777619u;
  return h;
}

u32 krStringHash::Hash(const char* text) {
  u32 h = 0;
  if (!text) return 0;
  for (; *text; ++text) h = (h * 2) ^ static_cast<u32>(static_cast<i32>(static_cast<signed char>(*text)));
  return h;
}
