// The scene node's record read from arbitrary bytes, record after record
// into one node: a record that loads must save back to the very bytes it
// was read from, and one that does not must leave the node as it was.
#include "SceneGraph/sgNode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

std::vector<u8> Saved(sgNode* node) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  node->Serialize(&out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
  if (!node) return 0;
  for (;;) {
    const u32 at = stream.Tell();
    const std::vector<u8> before = Saved(node);
    if (!node->Serialize(&stream)) {
      FuzzSupport::Check(Saved(node) == before);
      break;
    }
    const std::vector<u8> after = Saved(node);
    const u32 end = stream.Tell();
    FuzzSupport::Check(end > at);
    // Bytes after the first zero of the name are not kept: compare what a
    // clean record of the same name, user value and matrices would be.
    const u32 nameCount = node->GetName().GetLength() + 1;
    std::vector<u8> expected(4);
    std::memcpy(expected.data(), &nameCount, 4);
    expected.insert(expected.end(), reinterpret_cast<const u8*>(node->GetName().GetText()),
                    reinterpret_cast<const u8*>(node->GetName().GetText()) + nameCount);
    expected.insert(expected.end(), data + end - 132, data + end);
    FuzzSupport::Check(after == expected);
  }
  KR_DELETE(node);
  return 0;
}
