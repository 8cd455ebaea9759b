/*
 * Keeps a growable, zero-terminated text in a block from krMem, and edits, formats and scans it
 * for 8-bit and 16-bit characters. Edits that may need more room go through Reserve first and then
 * write the characters, the terminator and m_length, so these three must stay in step. A string
 * without storage has length 0, and the length tests at the top of many methods are what keep them
 * off a null m_pData. The scanning methods take a position by reference, so a parser carries one
 * index from call to call. Code that writes into the block directly must call RecomputeLength
 * afterwards.
 */
#include "Core/krStringBasic.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krWideFormat.h"

namespace {

constexpr u32 kSprintfRoom = 1024;  // characters a Sprintf result may have

// The length of a text once its trailing characters matching drop are cut.
u32 LengthWithoutTrailing(const char* data, u32 length, bool (*drop)(char)) {
  while (length > 0 && drop(data[length - 1])) --length;
  return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage and assignment.

template <class T>
i32 krStringBasic<T>::Category() {
  return kNarrow ? krMEMCAT_STRINGS : krMEMCAT_UNICODE;
}

// One static zero per character type stands in for the text of every string without storage, so
// GetText can hand out a pointer that stays valid after the string is gone.
template <class T>
const T* krStringBasic<T>::EmptyText() {
  static const T zero = 0;
  return &zero;
}

template <class T>
krStringBasic<T>::krStringBasic(const T* text) {
  Assign(text);
}

// The length test of AssignString is not used here: a source that has storage but no characters
// gives a copy with its own empty block, and a source without storage gives one without.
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
  // Release would free the very block about to be taken over if source and target were the same
  // string.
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

// Sizes the block in characters: at least 16, then the next power of two, so n = 17 asks for 32
// and repeated appends rarely reallocate. From 0x7FFFFFFF up, n is used as it is, and a size in
// bytes beyond 32 bits is refused. A block that is already large enough is left untouched, and
// m_length never grows here; the caller sets it after writing.
template <class T>
bool krStringBasic<T>::Reserve(u32 n) {
  if (n == 0) n = 1;
  u32 characters = n <= 15 ? 16 : (n >= 0x7FFFFFFFu ? n : std::bit_ceil(n));
  // The product is formed in 64 bits because twice a 16-bit string's character count can exceed a
  // u32.
  u64 bytes = static_cast<u64>(characters) * sizeof(T);
  if (bytes > 0xFFFFFFFFu) return false;
  krMem* mem = krMem::Instance();
  if (!m_pData) {
    if (!mem) return false;
    T* p = static_cast<T*>(mem->Alloc(static_cast<u32>(bytes), 1, Category(), krMEM_RAW, __FILE__, __LINE__));
    if (!p) return false;
    // A new block must read as an empty string at once, since callers may fail or stop before they
    // write any text.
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
  // Ends the requested room with a zero; the characters between the old text and this one are not
  // set, so the caller has to fill them or write its own terminator.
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
  // The extra character is the terminator, so even count 0 obtains storage and yields a real empty
  // text instead of a null pointer.
  if (!Reserve(count + 1)) return false;
  if (count) std::memmove(m_pData, text, count * sizeof(T));
  m_pData[count] = 0;
  m_length = count;
  return true;
}

// Null leaves the old text in place and still counts as success. An empty text, by contrast, does
// clear the string, which assigning an empty krStringBasic does not.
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
  // The offset is taken before Reserve because growing may move the block and leave text pointing
  // into the old one. Appending "ab" to itself keeps offset 0, then copies two characters to index
  // 2 for "abab".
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

// A zero is passed over, since a terminator in the middle would make m_length disagree with the
// text. The room asked for is the old length plus the new character and the terminator.
template <class T>
bool krStringBasic<T>::AppendChar(T c) {
  if (c == 0) return true;
  if (!Reserve(m_length + 2)) return false;
  m_pData[m_length] = c;
  m_pData[m_length + 1] = 0;
  ++m_length;
  return true;
}

// Clamping last before first turns a reversed or out-of-range request into an empty range, which
// clears the string. The source may be this string, because Replace copes with overlapping text.
template <class T>
bool krStringBasic<T>::AssignRange(const krStringBasic& source, u32 first, u32 last) {
  if (last > source.m_length) last = source.m_length;
  if (first > last) first = last;
  return Replace(source.m_pData ? source.m_pData + first : nullptr, last - first);
}

// Only shortens. The early return also covers a string without storage, whose length is 0, so
// m_pData is not written through null.
template <class T>
void krStringBasic<T>::Truncate(u32 n) {
  if (n >= m_length) return;
  m_pData[n] = 0;
  m_length = n;
}

template <class T>
u32 krStringBasic<T>::Erase(u32 position, u32 count) {
  if (position >= m_length || count == 0) return m_length;
  // Compared by subtraction, as position + count could wrap around for a large count meaning "to
  // the end".
  if (count > m_length - position) count = m_length - position;
  // The + 1 carries the terminator along: erasing 2 at position 1 of "abcdef" moves the four
  // characters "def" and zero, leaving "adef".
  std::memmove(m_pData + position, m_pData + position + count, (m_length - position - count + 1) * sizeof(T));
  m_length -= count;
  return m_length;
}

// A position beyond the end appends. The tail is moved up together with its terminator, so
// inserting 'b' at 1 into "ac" shifts 'c' and the zero by one before 'b' is stored.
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

// Takes the first zero in the block as the end and never looks past the capacity, so text filled
// in from outside needs no terminator of its own to be measured.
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
i32 krStringBasic<T>::Sprintf(const char* format, ...) requires kNarrow {
  va_list args;
  va_start(args, format);
  i32 n = SprintfV(format, args);
  va_end(args);
  return n;
}

template <class T>
i32 krStringBasic<T>::Sprintf(const T* format, ...) requires(!kNarrow) {
  va_list args;
  va_start(args, format);
  i32 n = SprintfV(format, args);
  va_end(args);
  return n;
}

// Formats into a local buffer first, so an argument may point at this string's own text. A result
// of exactly 1024 characters still fits; 1025 is reported and not stored. The count is returned in
// both cases, so a caller detects the overflow by comparing it, and a negative count means the
// formatter failed.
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

// The wide branch formats from a copy of args and leaves the caller's list where it stood. The
// narrow branch uses args itself, so a caller that needs a second pass must make its own va_copy.
template <class T>
i32 krStringBasic<T>::VSPrintf(T* buffer, u32 size, const T* format, va_list args) {
  if constexpr (kNarrow) {
    return std::vsnprintf(size ? buffer : nullptr, size, format, args);
  } else {
    va_list copy;
    va_copy(copy, args);
    i32 n = krFormatWide(buffer, size, format, copy);
    va_end(copy);
    return n;
  }
}

template <class T>
void krStringBasic<T>::MakeIntelByteOrder() {
  if constexpr (kNarrow) {
    KR_LOG(krLOG_FAILED, "MakeIntelByteOrder not defined");
  } else {
    // The cast drops the bits shifted above 16: 0x4100 becomes 0x41 | 0x410000 and is cut to
    // 0x0041. A second call swaps the bytes back.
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

// The result is the difference of the first folded codes that differ, so only its sign and zero
// carry meaning. With one null text it is 1 or -1, and neither text is read.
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
    // The match is tested before the end, so searching for 0 finds the terminator instead of
    // answering null.
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

template <class T>
T* krStringBasic<T>::StrChr(T* text, T c) {
  return const_cast<T*>(StrChr(static_cast<const T*>(text), c));
}

// Tries each start in turn. The inner loop cannot run past the text, because its terminator never
// equals a pattern character that is not zero. An empty pattern matches at the start, even in an
// empty text.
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

// Writes exactly n characters, filling up with zeros. When the source has n or more characters no
// terminator is written, so the caller must add one.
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
void krStringBasic<T>::ToUpper() requires kNarrow {
  for (u32 i = 0; i < m_length; ++i) m_pData[i] = krToUpperAscii(m_pData[i]);
}

template <class T>
void krStringBasic<T>::ToLower() requires kNarrow {
  for (u32 i = 0; i < m_length; ++i) m_pData[i] = krToLowerAscii(m_pData[i]);
}

// Moves position over an optional '-' and the digits after it; a '+' is not accepted. The position
// stays put when no number starts there.
template <class T>
void krStringBasic<T>::SkipInteger(u32& position) const requires kNarrow {
  if (position >= m_length) return;
  if (m_pData[position] == '-') ++position;
  while (position < m_length && krIsDigit(m_pData[position])) ++position;
}

// Like SkipInteger, then a '.' and its digits; exponents are not part of it. In "-12.5e3" a
// position of 0 becomes 5, the index of 'e'.
template <class T>
void krStringBasic<T>::SkipReal(u32& position) const requires kNarrow {
  if (position >= m_length) return;
  if (m_pData[position] == '-') ++position;
  while (position < m_length && krIsDigit(m_pData[position])) ++position;
  if (position < m_length && m_pData[position] == '.') {
    ++position;
    while (position < m_length && krIsDigit(m_pData[position])) ++position;
  }
}

// Counts the changes from blank to non-blank, starting as if a blank came before from. A start in
// the middle of a word therefore counts the rest as a word.
template <class T>
u32 krStringBasic<T>::CountWords(u32 from) const requires kNarrow {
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
u32 krStringBasic<T>::CountLines(u32 from) const requires kNarrow {
  if (from >= m_length) return 0;
  u32 lines = 0;
  u32 lastStart = from;  // start of the text after the last '\n'
  for (u32 i = from; i < m_length; ++i) {
    if (m_pData[i] == '\n') {
      ++lines;
      lastStart = i + 1;
    }
  }
  // Text after the last '\n' is one more line, but a closing '\n' does not open an empty one:
  // "a\nb" gives 2, "a\n" gives 1 and "\n\n" gives 2.
  return lastStart < m_length ? lines + 1 : lines;
}

// Works in two ways. The opener "//" is removed from all lines, keeping each '\n'. Any other
// opener is looked for only in the first line, outside double quotes, and the cut runs up to that
// line's CR or LF: with ";" the text "a ;x\nb ;y" becomes "a \nb ;y".
template <class T>
void krStringBasic<T>::StripComments(const char* opener) requires kNarrow {
  if (!m_pData || !opener || !*opener) return;
  if (std::strcmp(opener, "//") == 0) {
    u32 w = 0;
    for (u32 r = 0; r < m_length;) {
      // Reading r + 1 at the last character is within the block, as it meets the terminator. The
      // write index w never passes r, so the text can be packed in place.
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
  // The "//" branch has only written a new terminator, so m_length is still the old one until this
  // call.
  RecomputeLength();
}

template <class T>
void krStringBasic<T>::StripSemicolonComments() requires kNarrow {
  StripComments(";");
}

template <class T>
void krStringBasic<T>::TrimLeft() requires kNarrow {
  u32 n = 0;
  while (n < m_length && krIsSpaceOrTab(m_pData[n])) ++n;
  Erase(0, n);
}

template <class T>
void krStringBasic<T>::TrimRight() requires kNarrow {
  // For a string without storage the length is 0, so the helper returns before it reads the null
  // pointer.
  Truncate(LengthWithoutTrailing(m_pData, m_length, krIsSpaceOrTab<char>));
}

template <class T>
void krStringBasic<T>::TrimTrailingWhitespace() requires kNarrow {
  Truncate(LengthWithoutTrailing(m_pData, m_length, krIsBlank<char>));
}

template <class T>
void krStringBasic<T>::Unquote() requires kNarrow {
  if (m_length == 0 || m_pData[0] != '"') return;
  Erase(0, 1);
  // Erasing the quote may have emptied the string, and m_length - 1 would then wrap around.
  if (m_length > 0) Truncate(m_length - 1);
}

// Packs the lines to keep towards the front, each with its '\n', so "a\n \nb" becomes "a\nb". The
// kept text never moves to a higher index, but source and target can overlap, hence memmove.
template <class T>
void krStringBasic<T>::RemoveBlankLines() requires kNarrow {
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
bool krStringBasic<T>::SkipBlanks(u32& position) const requires kNarrow {
  while (position < m_length && krIsBlank(m_pData[position])) ++position;
  return position < m_length;
}

template <class T>
bool krStringBasic<T>::SkipNonBlanks(u32& position) const requires kNarrow {
  while (position < m_length && !krIsBlank(m_pData[position])) ++position;
  return position < m_length;
}

// The word is [start, end). When only blanks are left, start and end both stand at the end of the
// text and the answer is false.
template <class T>
bool krStringBasic<T>::FindWordBounds(u32& start, u32& end) const requires kNarrow {
  bool found = SkipBlanks(start);
  end = start;
  if (found) SkipNonBlanks(end);
  return found;
}

template <class T>
bool krStringBasic<T>::ReadWord(const krStringBasic& source, u32& position) requires kNarrow {
  // Works on a copy of the position, so the caller's index moves only when a word was found.
  u32 start = position;
  u32 end = 0;
  if (!source.FindWordBounds(start, end)) return false;
  AssignRange(source, start, end);
  position = end;
  return true;
}

// Cuts at every separator, so neighbouring ones give empty tokens: "a,,b" gives "a", "" and "b".
// The position lands after the separator, and since a position at the end answers false, "a,"
// gives just "a".
template <class T>
bool krStringBasic<T>::ReadToken(const krStringBasic& source, u32& position, char separator) requires kNarrow {
  u32 length = source.m_length;
  if (position >= length) return false;
  u32 end = position;
  while (end < length && source.m_pData[end] != separator) ++end;
  u32 start = position;
  position = end < length ? end + 1 : length;
  AssignRange(source, start, end);
  return true;
}

// Null matches only a string without storage; such a string is not equal to "", although its
// length is 0 as well.
template <class T>
bool krStringBasic<T>::EqualsNoCase(const char* text) const requires kNarrow {
  if (!m_pData || !text) return !m_pData && !text;
  return StrICmp(m_pData, text) == 0;
}

// Null on either side answers false, unlike StrICmp, which sorts null first.
template <class T>
bool krStringBasic<T>::IsLessNoCase(const char* text) const requires kNarrow {
  if (!m_pData || !text) return false;
  return StrICmp(m_pData, text) < 0;
}

template <class T>
bool krStringBasic<T>::IsHexNumber() const requires kNarrow {
  // Digits are tested from index 2 on, so at least three characters are needed: "0x1F" checks '1'
  // and 'F', while "0x" alone fails.
  if (m_length <= 2 || m_pData[0] != '0') return false;
  for (u32 i = 2; i < m_length; ++i)
    if (!krIsHexDigit(m_pData[i])) return false;
  return true;
}

// Tests which characters occur, not their order or number, so the empty string passes. IsRealText
// works the same way with '.' added.
template <class T>
bool krStringBasic<T>::IsIntegerText() const requires kNarrow {
  for (u32 i = 0; i < m_length; ++i) {
    char c = m_pData[i];
    if (!krIsDigit(c) && c != '+' && c != '-') return false;
  }
  return true;
}

template <class T>
bool krStringBasic<T>::IsRealText() const requires kNarrow {
  for (u32 i = 0; i < m_length; ++i) {
    char c = m_pData[i];
    if (!krIsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

template <class T>
bool krStringBasic<T>::StrEqual(const char* a, const char* b) requires kNarrow {
  return a && b && std::strcmp(a, b) == 0;
}

template <class T>
bool krStringBasic<T>::IsValidFileNameChar(char c) requires kNarrow {
  // strchr also finds the terminator of its list, so a zero character has to be let through by its
  // own test.
  return !std::strchr("\"*/:<>?\\|", c) || c == 0;
}

template <class T>
void krStringBasic<T>::CopyToUpper(const char* text, char* buffer, u32 bufferSize) requires kNarrow {
  if (!buffer || bufferSize == 0) return;
  u32 i = 0;
  // One byte is kept back for the terminator: with bufferSize 4, "hello" becomes "HEL". A null
  // text gives an empty buffer.
  for (; text && text[i] && i + 1 < bufferSize; ++i) {
    buffer[i] = krToUpperAscii(text[i]);
  }
  buffer[i] = 0;
}

// The member definitions above are visible only here, and the header declares both instances
// extern, so other sources link against these two lines. Members whose requires clause excludes a
// width are not made for it.
template class krStringBasic<char>;
template class krStringBasic<krWChar>;
