// Lists of 8-bit engine strings: krStringList (a vector of krString behind a
// virtual destructor) and krStringArray, the common list of texts.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"

class krStringList : public krVector<krString> {
 public:
  krStringList() = default;
  krStringList(const krStringList& other) = default;
  krStringList(krStringList&& other) noexcept = default;
  virtual ~krStringList();

  // Element copies are made anew, so empty strings of the source are copied
  // too (string assignment would keep a target's old text).
  krStringList& operator=(const krStringList& other);
  krStringList& operator=(krStringList&& other) noexcept = default;

  // The stream form: u32 count, then each string in its stream form. The
  // list read so far stays when a transfer falls short.
  template <class Stream>
  bool Serialize(Stream& stream);

 private:
  static void ReportBadCount(u32 count);
};

class krStringArray : public krStringList {
 public:
  krStringArray() = default;
  krStringArray(const krStringArray& other) = default;
  krStringArray(krStringArray&& other) noexcept = default;
  ~krStringArray() override;
  krStringArray& operator=(const krStringArray& other) = default;
  krStringArray& operator=(krStringArray&& other) noexcept = default;

  // The lines of the text from a position, split at '\n' (not kept; a '\r'
  // stays), one string per line as counted by CountLines.
  void SplitLines(const krString& text, u32 from);
};

template <class Stream>
bool krStringList::Serialize(Stream& stream) {
  u32 count = static_cast<u32>(size());
  if (stream.Serialize(&count, sizeof(u32), 1) != 1) return false;
  if (stream.GetSerializeMode() != 1) {
    for (krString& s : *this)
      if (!s.Serialize(stream)) return false;
    return true;
  }
  // Strings are made one by one as they are read. A large count is checked
  // first against what the stream holds: each stored string takes at least
  // five bytes.
  clear();
  if (count > 0x10000 && static_cast<u64>(count) * 5 > krStreamBytesLeft(stream)) {
    ReportBadCount(count);
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    emplace_back();
    if (!back().Serialize(stream)) return false;
  }
  return true;
}
