// The byte-stream family: the abstract root, the writer side and the
// bidirectional stream whose one Serialize reads or writes by its mode, so a
// single routine per class both loads and saves it.
#pragma once

#include <type_traits>
#include <vector>

#include "Core/krTypes.h"

class krStreamBase {
 public:
  virtual ~krStreamBase() = default;
  virtual u32 Serialize(void* data, u32 elementSize, u32 count) = 0;
  // origin 0 start, 1 current, 2 end; 0 on success.
  virtual i32 Seek(i32 offset, i32 origin) = 0;
};

// The writer side: Serialize writes.
class krStreamOut : public krStreamBase {
 public:
  ~krStreamOut() override = default;
  u32 Serialize(void* data, u32 elementSize, u32 count) override { return Write(data, elementSize, count); }
  i32 Seek(i32 offset, i32 origin) override = 0;
  virtual u32 Write(const void* data, u32 elementSize, u32 count) = 0;
};

// Access modes.
enum : u32 {
  krSTREAM_CLOSED = 0,
  krSTREAM_READ = 1,
  krSTREAM_WRITE = 2,
  krSTREAM_MEMORY = 3,
};

class krStreamIO : public krStreamOut {
 public:
  krStreamIO() = default;
  ~krStreamIO() override = default;

  // Mode 1: Read; any other mode: Write. Answers the whole elements moved.
  u32 Serialize(void* data, u32 elementSize, u32 count) override;
  i32 Seek(i32 offset, i32 origin) override = 0;
  virtual u32 Read(void* data, u32 elementSize, u32 count) = 0;
  virtual void SetSerializeMode(u32 mode) { m_serializeMode = mode; }
  virtual u32 GetSerializeMode() { return m_serializeMode; }
  virtual u32 GetSize() = 0;
  // The position, so that readers can check a count against what remains.
  virtual u32 Tell() = 0;

  // One 32-bit value.
  u32 SerializeInt32(void* value) { return Serialize(value, 4, 1); }
  // The versioned chunk header: four tag characters and a u32 version, the
  // version at least minVersion. The class name only appears in messages.
  bool SerializeHeader(u32* version, u32 minVersion, char c0, char c1, char c2, char c3, const char* className);

  u32 GetAccessMode() const { return m_accessMode; }

 protected:
  u32 m_accessMode = krSTREAM_CLOSED;
  u32 m_serializeMode = krSERIALIZE_LOAD;
};

// What every reader's safety rests on: each count, size and length read
// from a stream is checked against the bytes the stream still holds before
// anything is sized.

// The bytes a stream holds after its position, when it can tell (else all
// ones); 0 when the position is past the end.
template <class Stream>
u64 krStreamBytesLeft(Stream& stream) {
  if constexpr (requires {
                  stream.GetSize();
                  stream.Tell();
                }) {
    const u64 size = static_cast<u64>(stream.GetSize());
    const u64 at = static_cast<u64>(stream.Tell());
    return at < size ? size - at : 0;
  } else {
    return ~0ull;
  }
}

// Whether the stream still holds `bytes` after its position.
inline bool krStreamHolds(krStreamIO* stream, u64 bytes) { return bytes <= krStreamBytesLeft(*stream); }

// Whether `count` elements of `elementBytes` each still fit after the
// stream's position.
inline bool krStreamFits(krStreamIO* stream, u64 count, u32 elementBytes) {
  return count * elementBytes <= krStreamBytesLeft(*stream);
}

// One value of `bytes` bytes, read or written by the stream's mode; false on
// a short or failed transfer.
inline bool krStreamMove(krStreamIO* stream, void* value, u32 bytes) { return stream->Serialize(value, bytes, 1) == 1; }

// One value of its own size.
template <class T>
bool krStreamMove(krStreamIO* stream, T& value) {
  static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "a pointer is saved as a key");
  return krStreamMove(stream, &value, sizeof(T));
}

// Says in the log that a record's list does not fit in what the stream
// still holds: "<owner>: <count> <what> do not fit in the record".
void krLogListDoesNotFit(const char* owner, u64 count, const char* what);

// A list stored as a u32 count and its elements of `elementBytes` each, in
// the stream's mode. Reading checks the count against what the stream
// still holds before the list is sized (a count that does not fit is logged
// when the caller names the owner and what the list holds); false on a
// short or failed transfer.
template <class T>
bool krSerializeCountedList(krStreamIO* stream, std::vector<T>& list, u32 elementBytes, const char* owner = nullptr,
                            const char* what = "entries") {
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(stream, count)) return false;
  if (reading) {
    if (!krStreamFits(stream, count, elementBytes)) {
      if (owner) krLogListDoesNotFit(owner, count, what);
      return false;
    }
    list.resize(count);
  }
  return count == 0 || stream->Serialize(list.data(), elementBytes, count) == count;
}
