#include "Core/krStringBasic.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

constexpr u32 kSprintfRoom = 1024;  // characters a Sprintf result may have

// The length of a text once its trailing characters matching drop are cut.
u32 LengthWithoutTrailing(const char* data, u32 length, bool (*drop)(char)) {
  while (length > 0 && drop(data[length - 1])) --length;
  return length;
}

// ---------------------------------------------------------------------------
// printf over 16-bit units. Conversions follow the wide printf of the
// platform the engine text comes from: in a wide format "%s" and "%c" take
// wide arguments, "%hs", "%S", "%hc" and "%C" narrow ones, "%ls", "%ws" and
// "%lc" wide ones. Numbers are formatted by the C library and widened. "%n"
// writes nothing. Field widths and precisions are capped at kMaxField.

constexpr int kMaxField = 65536;

class WideSink {
 public:
  WideSink(unsigned short* buffer, u32 size) : m_pBuffer(buffer), m_size(size) {}
  void Put(u32 c) {
    if (m_pBuffer && m_count + 1 < m_size) m_pBuffer[m_count] = static_cast<unsigned short>(c);
    ++m_count;
  }
  void Repeat(u32 c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  i32 Finish() {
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
  int precision = -1;
  char flags[8] = {};
  int flagCount = 0;
  enum Length { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kIntMax, kSize, kPtrDiff, kWide } length = kNone;
};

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
  std::string s = "%";
  s.append(spec.flags, spec.flagCount);
  if (spec.width > 0) s += std::to_string(spec.width);
  if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
  s += length;
  s += conversion;
  return s;
}

template <class V>
void PutNumber(WideSink& out, const std::string& format, V value) {
  char small[512];
  int n = std::snprintf(small, sizeof(small), format.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof(small)) {
    for (int i = 0; i < n; ++i) out.Put(static_cast<unsigned char>(small[i]));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), format.c_str(), value);
  for (int i = 0; i < n; ++i) out.Put(static_cast<unsigned char>(big[i]));
}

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
      out.Put(static_cast<unsigned char>(text[i]));
    } else {
      out.Put(text[i]);
    }
  }
  if (spec.left) out.Repeat(' ', pad);
}

void PutChar(WideSink& out, const WideSpec& spec, u32 c) {
  int pad = spec.width > 1 ? spec.width - 1 : 0;
  if (!spec.left) out.Repeat(spec.zero ? '0' : ' ', pad);
  out.Put(c);
  if (spec.left) out.Repeat(' ', pad);
}

void PutSigned(WideSink& out, const WideSpec& spec, char conversion, va_list& args) {
  long long v;
  switch (spec.length) {
    case WideSpec::kChar: v = static_cast<signed char>(va_arg(args, int)); break;
    case WideSpec::kShort: v = static_cast<short>(va_arg(args, int)); break;
    case WideSpec::kLong: v = va_arg(args, long); break;
    case WideSpec::kLongLong: v = va_arg(args, long long); break;
    case WideSpec::kIntMax: v = va_arg(args, intmax_t); break;
    case WideSpec::kSize: v = static_cast<long long>(va_arg(args, size_t)); break;
    case WideSpec::kPtrDiff: v = va_arg(args, ptrdiff_t); break;
    default: v = va_arg(args, int); break;
  }
  PutNumber(out, NarrowSpec(spec, "ll", conversion), v);
}

void PutUnsigned(WideSink& out, const WideSpec& spec, char conversion, va_list& args) {
  unsigned long long v;
  switch (spec.length) {
    case WideSpec::kChar: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
    case WideSpec::kShort: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
    case WideSpec::kLong: v = va_arg(args, unsigned long); break;
    case WideSpec::kLongLong: v = va_arg(args, unsigned long long); break;
    case WideSpec::kIntMax: v = va_arg(args, uintmax_t); break;
    case WideSpec::kSize: v = va_arg(args, size_t); break;
    case WideSpec::kPtrDiff: v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t)); break;
    default: v = va_arg(args, unsigned); break;
  }
  PutNumber(out, NarrowSpec(spec, "ll", conversion), v);
}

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
    case 'q': ++f; spec.length = WideSpec::kLongLong; break;
    case 'L': ++f; spec.length = WideSpec::kLongDouble; break;
    case 'j': ++f; spec.length = WideSpec::kIntMax; break;
    case 'z': ++f; spec.length = WideSpec::kSize; break;
    case 't': ++f; spec.length = WideSpec::kPtrDiff; break;
    case 'w': ++f; spec.length = WideSpec::kWide; break;
    case 'I':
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
    default: break;
  }
}

i32 FormatWide(unsigned short* buffer, u32 size, const unsigned short* format, va_list& args) {
  WideSink out(buffer, size);
  const unsigned short* f = format;
  while (f && *f) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    const unsigned short* start = f++;
    WideSpec spec;
    for (;; ++f) {
      u32 c = *f;
      if (c != '-' && c != '+' && c != ' ' && c != '#' && c != '0') break;
      if (c == '-') spec.left = true;
      if (c == '0') spec.zero = true;
      if (spec.flagCount < 7) spec.flags[spec.flagCount++] = static_cast<char>(c);
    }
    if (*f == '*') {
      ++f;
      int w = va_arg(args, int);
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
      case '%': out.Put('%'); break;
      case 'd':
      case 'i': PutSigned(out, spec, static_cast<char>(conversion), args); break;
      case 'u':
      case 'o':
      case 'x':
      case 'X': PutUnsigned(out, spec, static_cast<char>(conversion), args); break;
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
      case 'p': PutNumber(out, NarrowSpec(spec, "", 'p'), va_arg(args, void*)); break;
      case 'c':
      case 'C': {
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
      case 'n': (void)va_arg(args, void*); break;
      default:
        // Unknown conversion: copied as it stands.
        for (const unsigned short* p = start; p < f; ++p) out.Put(*p);
        break;
    }
  }
  return out.Finish();
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage and assignment.

template <class T>
i32 krStringBasic<T>::Category() {
  return kNarrow ? krMEMCAT_STRINGS : krMEMCAT_UNICODE;
}

template <class T>
const T* krStringBasic<T>::EmptyText() {
  static const T zero = 0;
  return &zero;
}

template <class T>
krStringBasic<T>::krStringBasic(const T* text) {
  Assign(text);
}

template <class T>
krStringBasic<T>::krStringBasic(const krStringBasic& other) {
  if (other.m_pData) Replace(other.m_pData, other.m_length);
}

template <class T>
krStringBasic<T>::krStringBasic(krStringBasic&& other) noexcept
    : m_pData(other.m_pData), m_capacity(other.m_capacity), m_length(other.m_length) {
  other.m_pData = nullptr;
  other.m_capacity = 0;
  other.m_length = 0;
}

template <class T>
krStringBasic<T>& krStringBasic<T>::operator=(const krStringBasic& other) {
  AssignString(other);
  return *this;
}

template <class T>
krStringBasic<T>& krStringBasic<T>::operator=(krStringBasic&& other) noexcept {
  if (this != &other) {
    Release();
    m_pData = other.m_pData;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    other.m_pData = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
  }
  return *this;
}

template <class T>
bool krStringBasic<T>::Reserve(u32 n) {
  if (n == 0) n = 1;
  u32 characters = n <= 15 ? 16 : (n >= 0x7FFFFFFFu ? n : std::bit_ceil(n));
  u64 bytes = static_cast<u64>(characters) * sizeof(T);
  if (bytes > 0xFFFFFFFFu) return false;
  krMem* mem = krMem::Instance();
  if (!m_pData) {
    if (!mem) return false;
    T* p = static_cast<T*>(mem->Alloc(static_cast<u32>(bytes), 1, Category(), krMEM_RAW, __FILE__, __LINE__));
    if (!p) return false;
    p[0] = 0;
    m_pData = p;
    m_capacity = static_cast<u32>(bytes);
    m_length = 0;
    return true;
  }
  if (m_capacity / sizeof(T) >= n) return true;
  if (!mem) return false;
  T* p = static_cast<T*>(mem->Realloc(m_pData, static_cast<u32>(bytes), Category(), __FILE__, __LINE__));
  if (!p) return false;
  m_pData = p;
  m_capacity = static_cast<u32>(bytes);
  m_pData[n - 1] = 0;
  return true;
}

template <class T>
void krStringBasic<T>::Release() {
  // Without the manager (torn down at exit) its blocks are gone already.
  if (m_pData) {
    if (krMem* mem = krMem::Instance()) mem->Free(m_pData, krMEM_RAW, __FILE__, __LINE__);
  }
  m_pData = nullptr;
  m_capacity = 0;
  m_length = 0;
}

// The text may lie inside this string's own storage: it is then never longer
// than the string, so Reserve keeps the block and memmove copies safely.
template <class T>
bool krStringBasic<T>::Replace(const T* text, u32 count) {
  if (!Reserve(count + 1)) return false;
  if (count) std::memmove(m_pData, text, count * sizeof(T));
  m_pData[count] = 0;
  m_length = count;
  return true;
}

template <class T>
bool krStringBasic<T>::Assign(const T* text) {
  if (!text) return true;
  return Replace(text, StrLen(text));
}

template <class T>
void krStringBasic<T>::AssignString(const krStringBasic& other) {
  if (&other == this || other.m_length == 0) return;
  Replace(other.m_pData, other.m_length);
}

template <class T>
bool krStringBasic<T>::AppendRange(const T* text, u32 added) {
  u32 old = m_length;
  // A text inside this string's storage moves with it when the block grows.
  const T* end = m_pData + m_capacity / sizeof(T);
  bool inside = m_pData && text >= m_pData && text < end;
  size_t offset = inside ? static_cast<size_t>(text - m_pData) : 0;
  if (!Reserve(old + added + 1)) return false;
  if (inside) text = m_pData + offset;
  std::memmove(m_pData + old, text, added * sizeof(T));
  m_pData[old + added] = 0;
  m_length = old + added;
  return true;
}

template <class T>
bool krStringBasic<T>::Append(const krStringBasic& other) {
  if (other.m_length == 0) return true;
  return AppendRange(other.m_pData, other.m_length);
}

template <class T>
bool krStringBasic<T>::AppendText(const T* text) {
  if (!text || !*text) return true;
  return AppendRange(text, StrLen(text));
}

template <class T>
bool krStringBasic<T>::AppendChar(T c) {
  if (c == 0) return true;
  if (!Reserve(m_length + 2)) return false;
  m_pData[m_length] = c;
  m_pData[m_length + 1] = 0;
  ++m_length;
  return true;
}

template <class T>
bool krStringBasic<T>::AssignRange(const krStringBasic& source, u32 first, u32 last) {
  if (last > source.m_length) last = source.m_length;
  if (first > last) first = last;
  return Replace(source.m_pData ? source.m_pData + first : nullptr, last - first);
}

template <class T>
void krStringBasic<T>::Truncate(u32 n) {
  if (n >= m_length) return;
  m_pData[n] = 0;
  m_length = n;
}

template <class T>
u32 krStringBasic<T>::Erase(u32 position, u32 count) {
  if (position >= m_length || count == 0) return m_length;
  if (count > m_length - position) count = m_length - position;
  std::memmove(m_pData + position, m_pData + position + count, (m_length - position - count + 1) * sizeof(T));
  m_length -= count;
  return m_length;
}

template <class T>
bool krStringBasic<T>::InsertChar(T c, u32 position) {
  if (c == 0) return true;
  if (position > m_length) position = m_length;
  if (!Reserve(m_length + 2)) return false;
  std::memmove(m_pData + position + 1, m_pData + position, (m_length - position + 1) * sizeof(T));
  m_pData[position] = c;
  ++m_length;
  return true;
}

template <class T>
void krStringBasic<T>::RecomputeLength() {
  if (!m_pData) {
    m_length = 0;
    return;
  }
  u32 room = m_capacity / sizeof(T);
  u32 n = 0;
  while (n < room && m_pData[n]) ++n;
  if (n == room) m_pData[--n] = 0;  // no terminator in the block: the last character becomes one
  m_length = n;
}

// ---------------------------------------------------------------------------
// Formatting.

template <class T>
i32 krStringBasic<T>::Sprintf(const char* format, ...)
  requires kNarrow
{
  va_list args;
  va_start(args, format);
  i32 n = SprintfV(format, args);
  va_end(args);
  return n;
}

template <class T>
i32 krStringBasic<T>::Sprintf(const T* format, ...)
  requires(!kNarrow)
{
  va_list args;
  va_start(args, format);
  i32 n = SprintfV(format, args);
  va_end(args);
  return n;
}

template <class T>
i32 krStringBasic<T>::SprintfV(const T* format, va_list args) {
  T buffer[kSprintfRoom + 1];
  i32 n = VSPrintf(buffer, kSprintfRoom + 1, format, args);
  if (n < 0) return n;
  if (static_cast<u32>(n) > kSprintfRoom) {
    KR_LOG(krLOG_STRING_PRINTF, "Sprintf overflow");
    return n;
  }
  if (!Replace(buffer, static_cast<u32>(n))) KR_LOG(krLOG_STRING_PRINTF, "can't create string on sprintf");
  return n;
}

template <class T>
i32 krStringBasic<T>::VSPrintf(T* buffer, u32 size, const T* format, va_list args) {
  if constexpr (kNarrow) {
    return std::vsnprintf(size ? buffer : nullptr, size, format, args);
  } else {
    va_list copy;
    va_copy(copy, args);
    i32 n = FormatWide(buffer, size, format, copy);
    va_end(copy);
    return n;
  }
}

template <class T>
void krStringBasic<T>::MakeIntelByteOrder() {
  if constexpr (kNarrow) {
    KR_LOG(krLOG_FAILED, "MakeIntelByteOrder not defined");
  } else {
    for (u32 i = 0; i < m_length; ++i) m_pData[i] = static_cast<T>((m_pData[i] >> 8) | (m_pData[i] << 8));
  }
}

template <class T>
void krStringBasic<T>::ReportBadStreamLength(u32 count) {
  KR_LOG(krLOG_FILE, "Serialize Error : string length %u beyond the end of the stream", count);
}

// ---------------------------------------------------------------------------
// Character functions.

template <class T>
u32 krStringBasic<T>::StrLen(const T* text) {
  if (!text) return 0;
  if constexpr (kNarrow) {
    return static_cast<u32>(std::strlen(text));
  } else {
    u32 n = 0;
    while (text[n]) ++n;
    return n;
  }
}

template <class T>
T* krStringBasic<T>::StrCpy(T* destination, const T* source) {
  T* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

template <class T>
i32 krStringBasic<T>::StrICmp(const T* a, const T* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (;; ++a, ++b) {
    u32 ca = krFoldCase(*a);
    u32 cb = krFoldCase(*b);
    if (ca != cb) return static_cast<i32>(ca) - static_cast<i32>(cb);
    if (ca == 0) return 0;
  }
}

template <class T>
const T* krStringBasic<T>::StrChr(const T* text, T c) {
  for (;; ++text) {
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

template <class T>
T* krStringBasic<T>::StrChr(T* text, T c) {
  return const_cast<T*>(StrChr(static_cast<const T*>(text), c));
}

template <class T>
const T* krStringBasic<T>::StrStr(const T* text, const T* pattern) {
  if (!*pattern) return text;
  for (; *text; ++text) {
    u32 i = 0;
    while (pattern[i] && text[i] == pattern[i]) ++i;
    if (!pattern[i]) return text;
  }
  return nullptr;
}

template <class T>
T* krStringBasic<T>::StrStr(T* text, const T* pattern) {
  return const_cast<T*>(StrStr(static_cast<const T*>(text), pattern));
}

template <class T>
T* krStringBasic<T>::StrNCpy(T* destination, const T* source, u32 n) {
  u32 i = 0;
  for (; i < n && source[i]; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = 0;
  return destination;
}

// ---------------------------------------------------------------------------
// 8-bit text functions.

template <class T>
void krStringBasic<T>::ToUpper()
  requires kNarrow
{
  for (u32 i = 0; i < m_length; ++i)
    m_pData[i] = krToUpperAscii(m_pData[i]);
}

template <class T>
void krStringBasic<T>::ToLower()
  requires kNarrow
{
  for (u32 i = 0; i < m_length; ++i)
    m_pData[i] = krToLowerAscii(m_pData[i]);
}

template <class T>
void krStringBasic<T>::SkipInteger(u32& position) const
  requires kNarrow
{
  if (position >= m_length) return;
  if (m_pData[position] == '-') ++position;
  while (position < m_length && krIsDigit(m_pData[position])) ++position;
}

template <class T>
void krStringBasic<T>::SkipReal(u32& position) const
  requires kNarrow
{
  if (position >= m_length) return;
  if (m_pData[position] == '-') ++position;
  while (position < m_length && krIsDigit(m_pData[position])) ++position;
  if (position < m_length && m_pData[position] == '.') {
    ++position;
    while (position < m_length && krIsDigit(m_pData[position])) ++position;
  }
}

template <class T>
u32 krStringBasic<T>::CountWords(u32 from) const
  requires kNarrow
{
  u32 words = 0;
  bool inWord = false;
  for (u32 i = from; i < m_length; ++i) {
    bool blank = krIsBlank(m_pData[i]);
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

template <class T>
u32 krStringBasic<T>::CountLines(u32 from) const
  requires kNarrow
{
  if (from >= m_length) return 0;
  u32 lines = 0;
  u32 lastStart = from;  // start of the text after the last '\n'
  for (u32 i = from; i < m_length; ++i) {
    if (m_pData[i] == '\n') {
      ++lines;
      lastStart = i + 1;
    }
  }
  return lastStart < m_length ? lines + 1 : lines;
}

template <class T>
void krStringBasic<T>::StripComments(const char* opener)
  requires kNarrow
{
  if (!m_pData || !opener || !*opener) return;
  if (std::strcmp(opener, "//") == 0) {
    u32 w = 0;
    for (u32 r = 0; r < m_length;) {
      if (m_pData[r] == '/' && m_pData[r + 1] == '/') {
        while (r < m_length && m_pData[r] != '\n') ++r;
      } else {
        m_pData[w++] = m_pData[r++];
      }
    }
    m_pData[w] = 0;
  } else {
    u32 end = 0;
    while (end < m_length && m_pData[end] != '\r' && m_pData[end] != '\n') ++end;
    size_t openerLength = std::strlen(opener);
    bool quoted = false;
    for (u32 i = 0; i < end; ++i) {
      if (m_pData[i] == '"') {
        quoted = !quoted;
      } else if (!quoted && std::strncmp(m_pData + i, opener, openerLength) == 0) {
        Erase(i, end - i);
        break;
      }
    }
  }
  RecomputeLength();
}

template <class T>
void krStringBasic<T>::StripSemicolonComments()
  requires kNarrow
{
  StripComments(";");
}

template <class T>
void krStringBasic<T>::TrimLeft()
  requires kNarrow
{
  u32 n = 0;
  while (n < m_length && krIsSpaceOrTab(m_pData[n])) ++n;
  Erase(0, n);
}

template <class T>
void krStringBasic<T>::TrimRight()
  requires kNarrow
{
  Truncate(LengthWithoutTrailing(m_pData, m_length, krIsSpaceOrTab<char>));
}

template <class T>
void krStringBasic<T>::TrimTrailingWhitespace()
  requires kNarrow
{
  Truncate(LengthWithoutTrailing(m_pData, m_length, krIsBlank<char>));
}

template <class T>
void krStringBasic<T>::Unquote()
  requires kNarrow
{
  if (m_length == 0 || m_pData[0] != '"') return;
  Erase(0, 1);
  if (m_length > 0) Truncate(m_length - 1);
}

template <class T>
void krStringBasic<T>::RemoveBlankLines()
  requires kNarrow
{
  if (!m_pData) return;
  u32 w = 0;
  u32 r = 0;
  while (r < m_length) {
    u32 end = r;
    bool blank = true;
    while (end < m_length && m_pData[end] != '\n') {
      if (!krIsSpaceOrTab(m_pData[end])) blank = false;
      ++end;
    }
    u32 next = end < m_length ? end + 1 : end;  // the line with its '\n'
    if (!blank) {
      std::memmove(m_pData + w, m_pData + r, next - r);
      w += next - r;
    }
    r = next;
  }
  m_pData[w] = 0;
  m_length = w;
}

template <class T>
bool krStringBasic<T>::SkipBlanks(u32& position) const
  requires kNarrow
{
  while (position < m_length && krIsBlank(m_pData[position])) ++position;
  return position < m_length;
}

template <class T>
bool krStringBasic<T>::SkipNonBlanks(u32& position) const
  requires kNarrow
{
  while (position < m_length && !krIsBlank(m_pData[position])) ++position;
  return position < m_length;
}

template <class T>
bool krStringBasic<T>::FindWordBounds(u32& start, u32& end) const
  requires kNarrow
{
  bool found = SkipBlanks(start);
  end = start;
  if (found) SkipNonBlanks(end);
  return found;
}

template <class T>
bool krStringBasic<T>::ReadWord(const krStringBasic& source, u32& position)
  requires kNarrow
{
  u32 start = position;
  u32 end = 0;
  if (!source.FindWordBounds(start, end)) return false;
  AssignRange(source, start, end);
  position = end;
  return true;
}

template <class T>
bool krStringBasic<T>::ReadToken(const krStringBasic& source, u32& position, char separator)
  requires kNarrow
{
  u32 length = source.m_length;
  if (position >= length) return false;
  u32 end = position;
  while (end < length && source.m_pData[end] != separator) ++end;
  u32 start = position;
  position = end < length ? end + 1 : length;
  AssignRange(source, start, end);
  return true;
}

template <class T>
bool krStringBasic<T>::EqualsNoCase(const char* text) const
  requires kNarrow
{
  if (!m_pData || !text) return !m_pData && !text;
  return StrICmp(m_pData, text) == 0;
}

template <class T>
bool krStringBasic<T>::IsLessNoCase(const char* text) const
  requires kNarrow
{
  if (!m_pData || !text) return false;
  return StrICmp(m_pData, text) < 0;
}

template <class T>
bool krStringBasic<T>::IsHexNumber() const
  requires kNarrow
{
  if (m_length <= 2 || m_pData[0] != '0') return false;
  for (u32 i = 2; i < m_length; ++i)
    if (!krIsHexDigit(m_pData[i])) return false;
  return true;
}

template <class T>
bool krStringBasic<T>::IsIntegerText() const
  requires kNarrow
{
  for (u32 i = 0; i < m_length; ++i) {
    char c = m_pData[i];
    if (!krIsDigit(c) && c != '+' && c != '-') return false;
  }
  return true;
}

template <class T>
bool krStringBasic<T>::IsRealText() const
  requires kNarrow
{
  for (u32 i = 0; i < m_length; ++i) {
    char c = m_pData[i];
    if (!krIsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

template <class T>
bool krStringBasic<T>::StrEqual(const char* a, const char* b)
  requires kNarrow
{
  return a && b && std::strcmp(a, b) == 0;
}

template <class T>
bool krStringBasic<T>::IsValidFileNameChar(char c)
  requires kNarrow
{
  return !std::strchr("\"*/:<>?\\|", c) || c == 0;
}

template <class T>
void krStringBasic<T>::CopyToUpper(const char* text, char* buffer, u32 bufferSize)
  requires kNarrow
{
  if (!buffer || bufferSize == 0) return;
  u32 i = 0;
  for (; text && text[i] && i + 1 < bufferSize; ++i) {
    buffer[i] = krToUpperAscii(text[i]);
  }
  buffer[i] = 0;
}

template class krStringBasic<char>;
template class krStringBasic<krWChar>;

// ---------------------------------------------------------------------------
// Conversions, number suffix and key hash.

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
