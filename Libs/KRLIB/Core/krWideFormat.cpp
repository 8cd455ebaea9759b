/*
 * Walks a 16-bit format string once, copying ordinary units and turning each conversion into a
 * WideSpec that decides how its argument is fetched and written. Numbers are rebuilt as a narrow
 * format for snprintf and widened, while text and characters are padded here. Output goes through
 * one WideSink, which goes on counting after the buffer is full, so the answer is the full length
 * even when the text is cut. The argument list is shared by reference, so each conversion must
 * take exactly its own arguments in format order or later ones read the wrong values.
 */
#include "Core/krWideFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// printf over 16-bit units. Conversions follow the wide printf of the
// platform the engine text comes from: in a wide format "%s" and "%c" take
// wide arguments, "%hs", "%S", "%hc" and "%C" narrow ones, "%ls", "%ws" and
// "%lc" wide ones. Numbers are formatted by the C library and widened. "%n"
// writes nothing. Field widths and precisions are capped at kMaxField.

constexpr int kMaxField = 65536;

// Bounded output that separates storing from counting: units past the end are dropped but still
// counted.
class WideSink {
 public:
  WideSink(unsigned short* buffer, u32 size) : m_pBuffer(buffer), m_size(size) {}
  void Put(u32 c) {
    // One place is kept for the terminator: with a size of 4, units 0 to 2 are stored and index 3
    // stays free. The 64-bit count keeps the addition from wrapping, and a size of 0 stores
    // nothing.
    if (m_pBuffer && m_count + 1 < m_size) m_pBuffer[m_count] = static_cast<unsigned short>(c);
    ++m_count;
  }
  void Repeat(u32 c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  i32 Finish() {
    // Terminates after the last unit, or in the last place when the text was cut: 10 units into a
    // size of 4 put the zero at index 3.
    if (m_pBuffer && m_size > 0) m_pBuffer[m_count < m_size ? m_count : m_size - 1] = 0;
    return m_count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(m_count);
  }

 private:
  unsigned short* m_pBuffer;
  u32 m_size;
  u64 m_count = 0;
};

struct WideSpec {
  bool left = false;
  bool zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%.0s" prints nothing, "%s" the whole
  // text.
  int precision = -1;
  char flags[8] = {};
  int flagCount = 0;
  enum Length { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kIntMax, kSize, kPtrDiff, kWide } length = kNone;
};

// Leaves f on the first unit that is not a digit and answers 0 when there are none, so a lone "."
// means precision 0. Clamping inside the loop keeps a long run of digits from overflowing.
int ParseNumber(const unsigned short*& f) {
  long long n = 0;
  while (*f >= '0' && *f <= '9') {
    n = n * 10 + (*f - '0');
    if (n > kMaxField) n = kMaxField;
    ++f;
  }
  return static_cast<int>(n);
}

// A narrow format for one number conversion: flags, width, precision, C length, conversion.
std::string NarrowSpec(const WideSpec& spec, const char* length, char conversion) {
  // For example, flags "-0", width 8, precision 3, length "ll" and 'd' give "%-08.3lld". The
  // parsed width and precision are already capped, so the result is built from the limits, not
  // from the original text.
  std::string s = "%";
  s.append(spec.flags, spec.flagCount);
  if (spec.width > 0) s += std::to_string(spec.width);
  if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
  s += length;
  s += conversion;
  return s;
}

// V must be the exact type the format names, since the value goes through snprintf's variable
// arguments. A result that snprintf refuses adds nothing to the output.
template <class V>
void PutNumber(WideSink& out, const std::string& format, V value) {
  char small[512];
  int n = std::snprintf(small, sizeof(small), format.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof(small)) {
    for (int i = 0; i < n; ++i) out.Put(static_cast<unsigned char>(small[i]));
    return;
  }
  // The first call told the needed length, so a second one formats into a buffer that fits:
  // "%600d" answers 600, too many for 512 bytes, and gets 601 with the terminator.
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), format.c_str(), value);
  for (int i = 0; i < n; ++i) out.Put(static_cast<unsigned char>(big[i]));
}

// Measures the text first, because padding on the left needs its length. The precision is tested
// before each unit is read, so text without a terminator is not read beyond that many units. A
// null pointer prints "(null)", cut by the precision too: 3 gives "(nu".
template <class C>
void PutText(WideSink& out, const WideSpec& spec, const C* text) {
  static const char kNull[] = "(null)";
  u32 n = 0;
  if (!text) {
    n = sizeof(kNull) - 1;
    if (spec.precision >= 0 && n > static_cast<u32>(spec.precision)) n = static_cast<u32>(spec.precision);
  } else {
    while ((spec.precision < 0 || n < static_cast<u32>(spec.precision)) && text[n]) ++n;
  }
  int pad = spec.width > static_cast<int>(n) ? spec.width - static_cast<int>(n) : 0;
  if (!spec.left) out.Repeat(spec.zero ? '0' : ' ', pad);
  for (u32 i = 0; i < n; ++i) {
    if (!text) {
      out.Put(static_cast<unsigned char>(kNull[i]));
    } else if constexpr (std::is_same_v<C, char>) {
      // Going through unsigned char stops sign extension: byte 0xE9 becomes unit 0x00E9, not
      // 0xFFE9. Bytes are widened one by one, with no character set conversion.
      out.Put(static_cast<unsigned char>(text[i]));
    } else {
      out.Put(text[i]);
    }
  }
  if (spec.left) out.Repeat(' ', pad);
}

// A zero character is written and counted like any other, and the precision has no effect.
void PutChar(WideSink& out, const WideSpec& spec, u32 c) {
  int pad = spec.width > 1 ? spec.width - 1 : 0;
  if (!spec.left) out.Repeat(spec.zero ? '0' : ' ', pad);
  out.Put(c);
  if (spec.left) out.Repeat(' ', pad);
}

// Fetches the argument by its declared length and widens it to long long, so a single "ll" format
// serves all lengths. Types smaller than int arrive promoted to int and are cut back here: "%hhd"
// with 300 prints 44.
void PutSigned(WideSink& out, const WideSpec& spec, char conversion, va_list& args) {
  long long v;
  switch (spec.length) {
    case WideSpec::kChar:
      v = static_cast<signed char>(va_arg(args, int));
      break;
    case WideSpec::kShort:
      v = static_cast<short>(va_arg(args, int));
      break;
    case WideSpec::kLong:
      v = va_arg(args, long);
      break;
    case WideSpec::kLongLong:
      v = va_arg(args, long long);
      break;
    case WideSpec::kIntMax:
      v = va_arg(args, intmax_t);
      break;
    case WideSpec::kSize:
      v = static_cast<long long>(va_arg(args, size_t));
      break;
    case WideSpec::kPtrDiff:
      v = va_arg(args, ptrdiff_t);
      break;
    default:
      v = va_arg(args, int);
      break;
  }
  PutNumber(out, NarrowSpec(spec, "ll", conversion), v);
}

// Same scheme as PutSigned without a sign; cutting to the short type first makes "%hhx" with -1
// print ff instead of a long row of f's.
void PutUnsigned(WideSink& out, const WideSpec& spec, char conversion, va_list& args) {
  unsigned long long v;
  switch (spec.length) {
    case WideSpec::kChar:
      v = static_cast<unsigned char>(va_arg(args, unsigned));
      break;
    case WideSpec::kShort:
      v = static_cast<unsigned short>(va_arg(args, unsigned));
      break;
    case WideSpec::kLong:
      v = va_arg(args, unsigned long);
      break;
    case WideSpec::kLongLong:
      v = va_arg(args, unsigned long long);
      break;
    case WideSpec::kIntMax:
      v = va_arg(args, uintmax_t);
      break;
    case WideSpec::kSize:
      v = va_arg(args, size_t);
      break;
    case WideSpec::kPtrDiff:
      v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
      break;
    default:
      v = va_arg(args, unsigned);
      break;
  }
  PutNumber(out, NarrowSpec(spec, "ll", conversion), v);
}

// Takes at most one length modifier and leaves f on the conversion; without one the length stays
// kNone, read as int for numbers.
void ParseLength(const unsigned short*& f, WideSpec& spec) {
  switch (*f) {
    case 'h':
      ++f;
      if (*f == 'h') {
        ++f;
        spec.length = WideSpec::kChar;
      } else {
        spec.length = WideSpec::kShort;
      }
      break;
    case 'l':
      ++f;
      if (*f == 'l') {
        ++f;
        spec.length = WideSpec::kLongLong;
      } else {
        spec.length = WideSpec::kLong;
      }
      break;
    case 'q':
      ++f;
      spec.length = WideSpec::kLongLong;
      break;
    case 'L':
      ++f;
      spec.length = WideSpec::kLongDouble;
      break;
    case 'j':
      ++f;
      spec.length = WideSpec::kIntMax;
      break;
    case 'z':
      ++f;
      spec.length = WideSpec::kSize;
      break;
    case 't':
      ++f;
      spec.length = WideSpec::kPtrDiff;
      break;
    case 'w':
      ++f;
      spec.length = WideSpec::kWide;
      break;
    case 'I':
      // "I64" is long long, "I32" stays at plain int and a bare "I" is size_t. The tests stop at
      // the first mismatch, so nothing is read beyond the terminator.
      if (f[1] == '6' && f[2] == '4') {
        f += 3;
        spec.length = WideSpec::kLongLong;
      } else if (f[1] == '3' && f[2] == '2') {
        f += 3;
      } else {
        ++f;
        spec.length = WideSpec::kSize;
      }
      break;
    default:
      break;
  }
}

}  // namespace

// A null format gives an empty result. The list is used up on return, so a caller that measures
// first and then formats needs a fresh list for the second pass.
i32 krFormatWide(unsigned short* buffer, u32 size, const unsigned short* format, va_list& args) {
  WideSink out(buffer, size);
  const unsigned short* f = format;
  while (f && *f) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    // Kept so that an unfinished or unknown conversion can be copied from its percent sign.
    const unsigned short* start = f++;
    WideSpec spec;
    for (;; ++f) {
      u32 c = *f;
      if (c != '-' && c != '+' && c != ' ' && c != '#' && c != '0') break;
      if (c == '-') spec.left = true;
      if (c == '0') spec.zero = true;
      // Flags beyond seven are left out of the narrow format, but left and zero are still noted
      // above.
      if (spec.flagCount < 7) spec.flags[spec.flagCount++] = static_cast<char>(c);
    }
    if (*f == '*') {
      ++f;
      int w = va_arg(args, int);
      // A negative width from the arguments means left alignment: -12 acts as "-" with width 12.
      // The smallest int has no positive counterpart, so it takes the cap instead of being
      // negated.
      if (w < 0) {
        spec.left = true;
        if (spec.flagCount < 7) spec.flags[spec.flagCount++] = '-';
        w = w == -2147483647 - 1 ? kMaxField : -w;
      }
      spec.width = w > kMaxField ? kMaxField : w;
    } else {
      spec.width = ParseNumber(f);
    }
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        int p = va_arg(args, int);
        spec.precision = p < 0 ? -1 : (p > kMaxField ? kMaxField : p);
      } else {
        spec.precision = ParseNumber(f);
      }
    }
    // Left alignment overrides zero fill. This serves text and characters; for numbers the C
    // library applies the same rule to the copied flags.
    if (spec.left) spec.zero = false;
    ParseLength(f, spec);
    u32 conversion = *f;
    if (conversion == 0) {
      // An unfinished conversion is copied as it stands.
      for (const unsigned short* p = start; p < f; ++p) out.Put(*p);
      break;
    }
    ++f;
    switch (conversion) {
      case '%':
        out.Put('%');
        break;
      case 'd':
      case 'i':
        PutSigned(out, spec, static_cast<char>(conversion), args);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        PutUnsigned(out, spec, static_cast<char>(conversion), args);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (spec.length == WideSpec::kLongDouble) {
          PutNumber(out, NarrowSpec(spec, "L", static_cast<char>(conversion)), va_arg(args, long double));
        } else {
          PutNumber(out, NarrowSpec(spec, "", static_cast<char>(conversion)), va_arg(args, double));
        }
        break;
      case 'p':
        PutNumber(out, NarrowSpec(spec, "", 'p'), va_arg(args, void*));
        break;
      case 'c':
      case 'C': {
        // The capital form is narrow unless "l" or "w" is given, the small form wide unless "h" is
        // given. The same test chooses the pointer type for strings below.
        bool narrow = conversion == 'C' ? (spec.length != WideSpec::kLong && spec.length != WideSpec::kWide)
                                        : spec.length == WideSpec::kShort;
        u32 c = va_arg(args, int);
        PutChar(out, spec, narrow ? static_cast<unsigned char>(c) : static_cast<unsigned short>(c));
        break;
      }
      case 's':
      case 'S': {
        bool narrow = conversion == 'S' ? (spec.length != WideSpec::kLong && spec.length != WideSpec::kWide)
                                        : spec.length == WideSpec::kShort;
        if (narrow) {
          PutText(out, spec, va_arg(args, const char*));
        } else {
          PutText(out, spec, va_arg(args, const unsigned short*));
        }
        break;
      }
      // The pointer is still taken from the list, so the conversions after it get their own
      // arguments.
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Unknown conversion: copied as it stands.
        for (const unsigned short* p = start; p < f; ++p) out.Put(*p);
        break;
    }
  }
  return out.Finish();
}
