// The field transfers of the prototype cache records, one operation for both
// directions: u32, s32 and f32 as four little-endian bytes, flags as one
// byte, strings in the stream string form, lists as a u32 count and their
// elements. A count read is checked against what the stream still holds
// before anything is sized; a list stops filling at the first element that
// cannot be read. The first transfer that fails stops every later one:
// Ok() then tells the record that it was not read whole.
#pragma once

#include <utility>

#include "Core/krMemSTL.h"
#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class proCacheIO {
 public:
  explicit proCacheIO(krStreamIO& stream)
      : m_stream(stream), m_bReading(stream.GetSerializeMode() == krSERIALIZE_LOAD) {}

  bool IsReading() const { return m_bReading; }
  bool Ok() const { return m_bOk; }
  // Marks the record as refused (a sub-record this reader cannot take).
  bool Fail() { return m_bOk = false; }
  krStreamIO& GetStream() { return m_stream; }

  bool Word(void* value) { return m_bOk && Check(m_stream.Serialize(value, 4, 1) == 1); }
  bool U32(u32& value) { return Word(&value); }
  bool I32(i32& value) { return Word(&value); }
  bool F32(f32& value) { return Word(&value); }
  // A byte kept as it is (a flag is read as 0 or 1).
  bool Byte(u8& value) { return m_bOk && Check(m_stream.Serialize(&value, 1, 1) == 1); }
  bool I64(i64& value) { return m_bOk && Check(m_stream.Serialize(&value, 8, 1) == 1); }
  bool Flag(u8& value) {
    if (!m_bOk || !Check(m_stream.Serialize(&value, 1, 1) == 1)) return false;
    value = value ? 1 : 0;
    return true;
  }
  // A string refused on reading leaves the value as it was.
  bool Str(krString& value) {
    if (!m_bOk) return false;
    if (!m_bReading) return Check(value.Serialize(m_stream));
    krString read;
    if (!Check(read.Serialize(m_stream))) return false;
    value = std::move(read);
    return true;
  }
  // A u32 written 0 and ignored when read.
  bool Version() {
    u32 version = 0;
    return U32(version);
  }

  // A list: the count, then each element through the transfer. Reading
  // refuses a count whose elements of minBytes each cannot fit.
  template <class T, class Transfer>
  bool List(krVector<T>& list, u32 minBytes, Transfer transfer) {
    u32 count = static_cast<u32>(list.size());
    if (!U32(count)) return false;
    if (m_bReading) {
      const u32 left = m_stream.GetSize() > m_stream.Tell() ? m_stream.GetSize() - m_stream.Tell() : 0;
      if (minBytes && count > left / minBytes) return Fail();
      list.assign(count, T());
    }
    for (T& element : list)
      if (!transfer(element)) return Fail();
    return true;
  }
  bool Strings(krVector<krString>& list) {
    return List(list, 5, [this](krString& s) { return Str(s); });
  }
  bool I32s(krVector<i32>& list) {
    return List(list, 4, [this](i32& v) { return I32(v); });
  }
  bool F32s(krVector<f32>& list) {
    return List(list, 4, [this](f32& v) { return F32(v); });
  }

 private:
  bool Check(bool done) { return m_bOk = m_bOk && done; }

  krStreamIO& m_stream;
  bool m_bReading;
  bool m_bOk = true;
};
