// The engine string: one template over 8-bit characters (krString) and over
// 16-bit UTF-16 units. Storage comes from krMem (category 16 "Strings" or 17
// "UNICODE Str"); an empty string may have no storage at all.
#pragma once

#include <cstdarg>
#include <type_traits>

#include "Core/krStreamIO.h"
#include "Core/krTypes.h"

template <class T>
class krStringBasic {
  static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned short>,
                "engine strings hold 8-bit characters or 16-bit units");
  static constexpr bool kNarrow = std::is_same_v<T, char>;

 public:
  typedef T CharType;

  krStringBasic() = default;
  krStringBasic(const T* text);  // a copy of the text; null gives the empty string
  krStringBasic(const krStringBasic& other);
  krStringBasic(krStringBasic&& other) noexcept;
  ~krStringBasic() { Release(); }

  // Copy assignment keeps the engine's rule: assigning an empty string (or
  // the string itself) changes nothing. A move always takes the source over.
  krStringBasic& operator=(const krStringBasic& other);
  krStringBasic& operator=(krStringBasic&& other) noexcept;
  krStringBasic& operator=(const T* text) {
    Assign(text);
    return *this;
  }

  // Room for n characters including the terminator; false when no storage.
  bool Reserve(u32 n);
  // Frees the storage: no data, capacity 0, length 0.
  void Release();

  bool Assign(const T* text);
  void AssignString(const krStringBasic& other);
  bool Append(const krStringBasic& other);
  bool AppendText(const T* text);
  bool AppendChar(T c);
  // The characters [first, last) of the source (clamped to its length).
  bool AssignRange(const krStringBasic& source, u32 first, u32 last);
  void Truncate(u32 n);
  u32 Erase(u32 position, u32 count);
  bool InsertChar(T c, u32 position);
  // Length again from the terminator, after the text was written in place.
  void RecomputeLength();

  // printf into the string through a 1024-character buffer; a longer result
  // is reported and leaves the string unchanged. Answers the formatter's count.
  __attribute__((format(printf, 2, 3))) i32 Sprintf(const char* format, ...) requires kNarrow;
  i32 Sprintf(const T* format, ...) requires(!kNarrow);
  i32 SprintfV(const T* format, va_list args);

  // 16-bit: swaps the bytes of every unit (big-endian text to little-endian).
  void MakeIntelByteOrder();

  // The stream form: u32 count = length + 1, then count characters ending in 0.
  // Serialize reads (stream mode 1) or writes (any other mode); Read and Write
  // go one way. False on a short transfer; the string then keeps what was read.
  template <class Stream>
  bool Serialize(Stream& stream);
  template <class Stream>
  bool Read(Stream& stream);
  template <class Stream>
  bool Write(Stream& stream);

  // Accessors. GetData is null for a string without storage; GetText is never null.
  const T* GetData() const { return m_pData; }
  T* GetData() { return m_pData; }
  const T* GetText() const { return m_pData ? m_pData : EmptyText(); }
  u32 GetLength() const { return m_length; }
  u32 GetCapacity() const { return m_capacity; }  // in bytes
  bool IsEmpty() const { return m_length == 0; }
  T operator[](u32 i) const { return m_pData[i]; }
  T& operator[](u32 i) { return m_pData[i]; }

  // Character functions (both widths).
  static u32 StrLen(const T* text);
  static T* StrCpy(T* destination, const T* source);
  // Without regard to ASCII case; two null texts are equal, null sorts first.
  static i32 StrICmp(const T* a, const T* b);
  static const T* StrChr(const T* text, T c);
  static T* StrChr(T* text, T c);
  static const T* StrStr(const T* text, const T* pattern);
  static T* StrStr(T* text, const T* pattern);
  static T* StrNCpy(T* destination, const T* source, u32 n);
  // Bounded vsprintf: at most size - 1 characters and the terminator; answers
  // the full count the format produces.
  static i32 VSPrintf(T* buffer, u32 size, const T* format, va_list args);

  // 8-bit text functions. Positions are character indexes; a blank is a
  // space, tab, CR or LF.
  void ToUpper() requires kNarrow;
  void ToLower() requires kNarrow;
  void SkipInteger(u32& position) const requires kNarrow;
  void SkipReal(u32& position) const requires kNarrow;
  u32 CountWords(u32 from) const requires kNarrow;
  u32 CountLines(u32 from) const requires kNarrow;
  void StripComments(const char* opener) requires kNarrow;
  void StripSemicolonComments() requires kNarrow;
  void TrimLeft() requires kNarrow;
  void TrimRight() requires kNarrow;
  void TrimTrailingWhitespace() requires kNarrow;
  void Unquote() requires kNarrow;
  void RemoveBlankLines() requires kNarrow;
  bool SkipBlanks(u32& position) const requires kNarrow;
  bool SkipNonBlanks(u32& position) const requires kNarrow;
  bool FindWordBounds(u32& start, u32& end) const requires kNarrow;
  bool ReadWord(const krStringBasic& source, u32& position) requires kNarrow;
  bool ReadToken(const krStringBasic& source, u32& position, char separator) requires kNarrow;
  bool EqualsNoCase(const char* text) const requires kNarrow;
  bool IsLessNoCase(const char* text) const requires kNarrow;
  bool IsHexNumber() const requires kNarrow;
  bool IsIntegerText() const requires kNarrow;
  bool IsRealText() const requires kNarrow;
  static bool StrEqual(const char* a, const char* b) requires kNarrow;
  static bool IsValidFileNameChar(char c) requires kNarrow;
  // Upper-cased copy into a caller's buffer of bufferSize bytes (cut to fit).
  static void CopyToUpper(const char* text, char* buffer, u32 bufferSize) requires kNarrow;

 private:
  static i32 Category();
  static const T* EmptyText();
  bool Replace(const T* text, u32 count);
  // Appends count characters; the text may lie inside this string's storage.
  bool AppendRange(const T* text, u32 count);
  template <class Transfer, class BytesLeft>
  bool ReadWith(Transfer transfer, BytesLeft bytesLeft);
  template <class Transfer>
  bool WriteWith(Transfer transfer);
  static void ReportBadStreamLength(u32 count);

  T* m_pData = nullptr;
  u32 m_capacity = 0;  // bytes
  u32 m_length = 0;    // characters before the terminator
};

typedef krStringBasic<char> krString;
typedef krStringBasic<krWChar> krWString;

extern template class krStringBasic<char>;
extern template class krStringBasic<krWChar>;

// Conversions between the two widths.
krString UnicodeToString(const krWString& text);  // each unit cut to its low byte
krWString StringToUnicode(const krString& text);  // each byte widened (0..255)
void StringToUnicodeInto(const krString& text, krWString& out);

// Assigns each string of [first, last) to the matching destination string.
template <class InIt, class OutIt>
OutIt CopyStringRange(InIt first, InIt last, OutIt destination) {
  for (; first != last; ++first, ++destination) *destination = *first;
  return destination;
}

// A new string: the text followed by the number in decimal.
krString krStringPlusUnsigned(const krString& text, u32 number);

// Hash and equality of the engine's name-keyed hash maps: h = 2h XOR c over
// the bytes taken as signed characters; keys compare without regard to case.
struct krStringHash {
  static u32 Hash(const char* text);
  u32 operator()(const krString& key) const { return Hash(key.GetData()); }
};

// A hash that agrees with krStringEqualNoCase (FNV-1a over the folded
// codes), for in-memory maps whose stored form does not depend on the hash.
// Both take plain text as well, so a map can be searched without making a
// string of the key.
struct krStringHashNoCase {
  using is_transparent = void;
  static u32 Hash(const char* text);
  size_t operator()(const krString& key) const { return Hash(key.GetData()); }
  size_t operator()(const char* key) const { return Hash(key); }
};

struct krStringEqualNoCase {
  using is_transparent = void;
  bool operator()(const krString& a, const krString& b) const {
    return krString::StrICmp(a.GetData(), b.GetData()) == 0;
  }
  bool operator()(const krString& a, const char* b) const { return krString::StrICmp(a.GetData(), b) == 0; }
  bool operator()(const char* a, const krString& b) const { return krString::StrICmp(a, b.GetData()) == 0; }
};

// ---------------------------------------------------------------------------
// The stream form.

template <class T>
template <class Stream>
bool krStringBasic<T>::Serialize(Stream& stream) {
  auto transfer = [&stream](void* p, u32 size, u32 n) { return static_cast<u32>(stream.Serialize(p, size, n)); };
  if (stream.GetSerializeMode() == krSERIALIZE_LOAD)
    return ReadWith(transfer, [&stream] { return krStreamBytesLeft(stream); });
  return WriteWith(transfer);
}

template <class T>
template <class Stream>
bool krStringBasic<T>::Read(Stream& stream) {
  auto transfer = [&stream](void* p, u32 size, u32 n) { return static_cast<u32>(stream.Read(p, size, n)); };
  return ReadWith(transfer, [&stream] { return krStreamBytesLeft(stream); });
}

template <class T>
template <class Stream>
bool krStringBasic<T>::Write(Stream& stream) {
  return WriteWith([&stream](void* p, u32 size, u32 n) { return static_cast<u32>(stream.Write(p, size, n)); });
}

template <class T>
template <class Transfer>
bool krStringBasic<T>::WriteWith(Transfer transfer) {
  u32 count = m_length + 1;
  if (transfer(&count, sizeof(u32), 1) != 1) return false;
  if (!m_pData) {
    T zero = 0;
    return transfer(&zero, sizeof(T), 1) == 1;
  }
  return transfer(m_pData, sizeof(T), count) == count;
}

// The count read is checked against a sane bound and, when it is more than one
// step, against what the stream still holds (when it can tell; asking may cost
// a disk stream two seeks). The text is read in bounded steps, so a corrupt
// count never sizes more storage than the stream actually delivers.
template <class T>
template <class Transfer, class BytesLeft>
bool krStringBasic<T>::ReadWith(Transfer transfer, BytesLeft bytesLeft) {
  constexpr u32 kStep = 0x10000;  // characters per read
  constexpr u32 kMaxCount = 0x7FFFFFFEu / sizeof(T);
  u32 count = 0;
  if (transfer(&count, sizeof(u32), 1) != 1) return false;
  if (count > kMaxCount || (count > kStep && static_cast<u64>(count) * sizeof(T) > bytesLeft())) {
    ReportBadStreamLength(count);
    Truncate(0);
    return false;
  }
  if (!Reserve(1)) return false;
  u32 done = 0;
  bool ok = true;
  while (done < count) {
    u32 step = count - done < kStep ? count - done : kStep;
    if (!Reserve(done + step + 1)) {
      ok = false;
      break;
    }
    u32 got = transfer(m_pData + done, sizeof(T), step);
    done += got < step ? got : step;
    if (got < step) {
      ok = false;
      break;
    }
  }
  m_pData[done] = 0;
  RecomputeLength();
  return ok;
}
