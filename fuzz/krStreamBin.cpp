// The memory stream driven by arbitrary operations against a model (a byte
// vector and a position): writes of any element size, reads, seeks from
// each origin, direct writes, versioned chunk headers written and read back,
// a fresh copy of some bytes and a whole file loaded. After each operation
// the stream's answers, size, position and bytes must be the model's.
// (The krStreamIO target reads chunked records from a stream filled once.)
#include "Core/krStreamBin.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

namespace {

FuzzSupport::MemoryFile g_file;

class Bytes : public FuzzSupport::InputBytes {
 public:
  using InputBytes::InputBytes;
  u32 Next16() { return Next() | static_cast<u32>(Next()) << 8; }
};

struct Model {
  std::vector<u8> bytes;  // the stream's size is bytes.size()
  size_t position = 0;

  void Write(const u8* data, size_t n) {
    if (n == 0) return;
    if (bytes.size() < position + n) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, data, n);
    position += n;
  }
};

void Same(krStreamBin& stream, const Model& model) {
  FuzzSupport::Check(stream.GetSize() == model.bytes.size());
  FuzzSupport::Check(stream.Tell() == model.position);
  FuzzSupport::Check(model.bytes.empty() || std::memcmp(stream.GetData(), model.bytes.data(), model.bytes.size()) == 0);
}

const u32 kElementSizes[] = {1, 2, 3, 4, 8, 16};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  g_file.Create("fuzz.bin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  krStreamBin stream;
  Model model;
  for (int op = 0; op < 64 && in.Left(); ++op) {
    const u8 what = in.Next();
    const u32 elementSize = kElementSizes[(what >> 4) % 6];
    switch (what % 8) {
      case 0: {  // write whole elements
        const u32 count = in.Next() % 40;
        std::vector<u8> bytes = in.Take(static_cast<size_t>(count) * elementSize);
        const u32 whole = static_cast<u32>(bytes.size() / elementSize);
        const u32 wrote = stream.Write(bytes.data(), elementSize, whole);
        FuzzSupport::Check(wrote == (whole ? whole : 0));
        model.Write(bytes.data(), static_cast<size_t>(wrote) * elementSize);
        break;
      }
      case 1: {  // read
        const u32 count = in.Next() % 40;
        std::vector<u8> out(static_cast<size_t>(count) * elementSize + 1);
        const u32 got = stream.Read(out.data(), elementSize, count);
        const size_t left = model.bytes.size() - model.position;
        const u32 expected = static_cast<u32>(std::min<size_t>(count, left / elementSize));
        FuzzSupport::Check(got == expected);
        FuzzSupport::Check(got == 0 || std::memcmp(out.data(), model.bytes.data() + model.position,
                                                   static_cast<size_t>(got) * elementSize) == 0);
        model.position += static_cast<size_t>(got) * elementSize;
        break;
      }
      case 2: {  // seek
        const i32 origin = static_cast<i32>(in.Next() % 4);
        const i32 offset = static_cast<i32>(static_cast<int16_t>(in.Next16()));
        const i32 answer = stream.Seek(offset, origin);
        i64 base = origin == 0   ? 0
                   : origin == 1 ? static_cast<i64>(model.position)
                                 : static_cast<i64>(model.bytes.size());
        const i64 target = base + offset;
        i32 expected = 0;
        if (origin > 2 || target < 0) {
          expected = -1;
        } else if (target > static_cast<i64>(model.bytes.size())) {
          expected = 1;
        } else {
          model.position = static_cast<size_t>(target);
        }
        FuzzSupport::Check(answer == expected);
        break;
      }
      case 3: {  // direct write of part of the room asked for
        const u32 room = in.Next() % 64;
        const u32 written = room ? in.Next() % (room + 1) : 0;
        std::vector<u8> bytes = in.Take(written);
        u8* at = stream.BeginDirectWrite(room);
        FuzzSupport::Check(at != nullptr);
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        stream.EndDirectWrite(static_cast<u32>(bytes.size()));
        model.Write(bytes.data(), bytes.size());
        break;
      }
      case 4: {  // a chunk header written, then read back where it was put
        u32 version = in.Next() % 4;
        const u32 minimum = in.Next() % 4;
        const size_t at = model.position;
        stream.SetSerializeMode(krSERIALIZE_SAVE);
        FuzzSupport::Check(stream.SerializeHeader(&version, minimum, 'C', 'H', 'N', 'K', "FuzzChunk") ==
                           (version >= minimum));
        const u8 header[8] = {'C', 'H', 'N', 'K', static_cast<u8>(version), 0, 0, 0};
        model.Write(header, 8);
        Same(stream, model);
        FuzzSupport::Check(stream.Seek(static_cast<i32>(at), 0) == 0);
        stream.SetSerializeMode(krSERIALIZE_LOAD);
        u32 read = 99;
        FuzzSupport::Check(stream.SerializeHeader(&read, minimum, 'C', 'H', 'N', 'K', "FuzzChunk") ==
                           (version >= minimum));
        FuzzSupport::Check(read == version);
        FuzzSupport::Check(stream.Tell() == at + 8);
        break;
      }
      case 5: {  // a fresh copy, perhaps shown shorter
        std::vector<u8> bytes = in.Take(in.Next() % 64);
        const u32 shown = in.Next() % 70;
        FuzzSupport::Check(stream.SetData(bytes.data(), static_cast<u32>(bytes.size()), shown));
        if (shown && shown <= bytes.size()) bytes.resize(shown);
        model.bytes = bytes;
        model.position = 0;
        break;
      }
      case 6: {  // a whole file
        std::vector<u8> bytes = in.Take(in.Next() % 64);
        if (!g_file.Fill(bytes.data(), bytes.size())) return 0;
        krStreamBin loaded;
        FuzzSupport::Check(loaded.LoadFile(g_file.Path().c_str()));
        Model fileModel;
        fileModel.bytes = bytes;
        Same(loaded, fileModel);
        break;
      }
      default: {  // reads and writes of one 32-bit value through the serialise mode
        u32 value = in.Next();
        stream.SetSerializeMode(krSERIALIZE_SAVE);
        FuzzSupport::Check(stream.SerializeInt32(&value) == 1);
        const u8 le[4] = {static_cast<u8>(value), 0, 0, 0};
        model.Write(le, 4);
        break;
      }
    }
    Same(stream, model);
  }
  return 0;
}
