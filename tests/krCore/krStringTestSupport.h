// Helpers of the string tests: wide literals, captured log reports and a
// small in-memory stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/krTypes.h"
#include "TestSupport.h"

namespace krStringTest {

using TestSupport::U;
using TestSupport::W;
using LoggedReport = TestSupport::LogReport;

// Captures what reaches the channels the strings report on (-1, 0x80000020
// and, through the default handler, the unregistered 0x80000030) for the
// lifetime of the object.
class LogCapture : public TestSupport::LogCapture {
 public:
  LogCapture() : TestSupport::LogCapture({krLOG_FAILED, krLOG_FILE}) {}
};

// A byte stream with the serialise interface of the engine's streams: mode 1
// reads, 2 writes; `room` limits what a write may take (short writes).
class ByteStream {
 public:
  std::vector<u8> bytes;
  size_t position = 0;
  u32 mode = 2;
  size_t room = static_cast<size_t>(-1);

  u32 GetSerializeMode() const { return mode; }
  u32 Serialize(void* data, u32 elementSize, u32 count) {
    return mode == 1 ? Read(data, elementSize, count) : Write(data, elementSize, count);
  }
  u32 Read(void* data, u32 elementSize, u32 count) {
    if (elementSize == 0) return 0;
    size_t n = std::min<size_t>(count, (bytes.size() - position) / elementSize);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n * elementSize, static_cast<u8*>(data));
    position += n * elementSize;
    return static_cast<u32>(n);
  }
  u32 Write(const void* data, u32 elementSize, u32 count) {
    if (elementSize == 0) return 0;
    size_t n = std::min<size_t>(count, (room - bytes.size()) / elementSize);
    const u8* p = static_cast<const u8*>(data);
    bytes.insert(bytes.end(), p, p + n * elementSize);
    return static_cast<u32>(n);
  }
  void Rewind() {
    position = 0;
    mode = 1;
  }
  void PutU32(u32 v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
  }
};

// The same stream that can also tell its size and position.
class SizedByteStream : public ByteStream {
 public:
  u32 GetSize() const { return static_cast<u32>(bytes.size()); }
  u32 Tell() const { return static_cast<u32>(position); }
};

}  // namespace krStringTest
