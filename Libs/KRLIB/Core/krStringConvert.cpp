// The string family's free functions: conversions between the 8-bit and
// 16-bit forms, a number suffix and the key hashes.
#include <cstdio>

#include "Core/krCharClass.h"
#include "Core/krStringBasic.h"
#include "Core/krStringUtf8.h"

// Each unit loses its high byte, so 0x0141 becomes 0x41, 'A'. For text that must survive beyond
// code 255, UnicodeToUtf8 is the one to use.
krString UnicodeToString(const krWString& text) {
  krString out;
  u32 n = text.GetLength();
  if (!text.GetData() || !out.Reserve(n + 1)) return out;
  char* d = out.GetData();
  for (u32 i = 0; i < n; ++i) d[i] = static_cast<char>(text[i] & 0xFF);
  d[n] = 0;
  // A unit such as 0x0100 is cut to 0 and ends the text early, so the length can be less than n.
  out.RecomputeLength();
  return out;
}

void StringToUnicodeInto(const krString& text, krWString& out) {
  u32 n = text.GetLength();
  if (!text.GetData()) {
    // Plain assignment of an empty string would keep the old text of out; truncating clears it and
    // keeps its block for reuse.
    out.Truncate(0);
    return;
  }
  if (!out.Reserve(n + 1)) return;
  krWChar* d = out.GetData();
  // Without the unsigned step a byte such as 0xE4 could be sign-extended to 0xFFE4 instead of
  // 0x00E4.
  for (u32 i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(text[i]);
  d[n] = 0;
  out.RecomputeLength();
}

krWString StringToUnicode(const krString& text) {
  krWString out;
  StringToUnicodeInto(text, out);
  return out;
}

namespace {

constexpr u32 kReplacement = 0xFFFD;
constexpr u32 kSurrogateFirst = 0xD800, kLowSurrogateFirst = 0xDC00, kSurrogateLast = 0xDFFF;
constexpr u32 kLastCode = 0x10FFFF;
constexpr u32 kSupplementaryFirst = 0x10000;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One character of UTF-8 text at p: its code, and p moved past it (one
// byte only when the sequence is malformed).
u32 DecodeUtf8(const unsigned char*& p) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  // least is the smallest code that needs a sequence of this length; it rejects overlong forms
  // such as C0 80, which would decode to 0.
  u32 extra = 0, code = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07u, least = kSupplementaryFirst;
  } else {
    return kReplacement;
  }
  // Stops at the first byte that is no continuation, and the terminator is none, so a sequence cut
  // short at the end is not read beyond the text.
  for (u32 i = 0; i < extra; ++i)
    if (!IsContinuation(p[i])) return kReplacement;
  for (u32 i = 0; i < extra; ++i) code = (code << 6) | (p[i] & 0x3Fu);
  // p still stands just after the lead byte here, so the remaining bytes are decoded anew: ED A0
  // 80, a surrogate, gives three replacement characters.
  if (code < least || code > kLastCode || (code >= kSurrogateFirst && code <= kSurrogateLast)) return kReplacement;
  p += extra;
  return code;
}

// The code's size picks one to four bytes, the lead byte holding the highest bits and the others
// six each: 0x20AC becomes E2 82 AC. Code 0 adds nothing, because AppendChar passes over it.
void AppendUtf8(krString& out, u32 code) {
  char bytes[4];
  u32 n = 0;
  if (code < 0x80) {
    bytes[n++] = static_cast<char>(code);
  } else if (code < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < kSupplementaryFirst) {
    bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  for (u32 i = 0; i < n; ++i) out.AppendChar(bytes[i]);
}

}  // namespace

krWString Utf8ToUnicode(const char* text) {
  krWString out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const u32 code = DecodeUtf8(p);
    if (code < kSupplementaryFirst) {
      out.AppendChar(static_cast<krWChar>(code));
    } else {
      // Codes above 16 bits become a surrogate pair: 0x1F600 leaves v = 0xF600, giving 0xD83D and
      // 0xDE00.
      const u32 v = code - kSupplementaryFirst;
      out.AppendChar(static_cast<krWChar>(kSurrogateFirst + (v >> 10)));
      out.AppendChar(static_cast<krWChar>(kLowSurrogateFirst + (v & 0x3FF)));
    }
  }
  return out;
}

krString UnicodeToUtf8(const krWString& text) {
  krString out;
  const u32 n = text.GetLength();
  for (u32 i = 0; i < n; ++i) {
    u32 code = text[i];
    if (code >= kSurrogateFirst && code <= kSurrogateLast) {
      // At the last unit low is 0, which fails the range test, so an unpaired high surrogate
      // becomes the replacement character.
      const u32 low = i + 1 < n ? static_cast<u32>(text[i + 1]) : 0;
      if (code < kLowSurrogateFirst && low >= kLowSurrogateFirst && low <= kSurrogateLast) {
        code = kSupplementaryFirst + ((code - kSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
        // The low half is used up with its partner and must not be seen again as a lone surrogate.
        ++i;
      } else {
        code = kReplacement;
      }
    }
    AppendUtf8(out, code);
  }
  return out;
}

krString krStringPlusUnsigned(const krString& text, u32 number) {
  krString out(text);
  // A 32-bit number has at most ten digits, so the buffer holds them and the terminator.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%u", number);
  out.AppendText(digits);
  return out;
}

// Folds with krFoldCase, as StrICmp does, so keys that compare equal get the same hash; a change
// to one must be made in the other.
u32 krStringHashNoCase::Hash(const char* text) {
  u32 h = 2166136261u;
  if (!text) return h;
  for (; *text; ++text) h = (h ^ krFoldCase(*text)) * 16777619u;
  return h;
}

u32 krStringHash::Hash(const char* text) {
  u32 h = 0;
  if (!text) return 0;
  // The sign extension is part of the result: byte 0xE4 enters as 0xFFFFFFE4 and flips the upper
  // bits too. "AB" gives 65, then 130 ^ 66 = 192.
  for (; *text; ++text) h = (h * 2) ^ static_cast<u32>(static_cast<i32>(static_cast<signed char>(*text)));
  return h;
}
