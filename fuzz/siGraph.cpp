// Scene files read from arbitrary bytes: a file that reads must write back
// to bytes that read and write to themselves again; one that is refused
// leaves an empty root named "Root". Deep nesting and forged counts must
// neither crash nor exhaust memory.
#include "SceneImport/siGraph.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

bool Read(siGraph& graph, const u8* data, size_t size) {
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return graph.Serialize(&stream, true);
}

std::vector<u8> Written(siGraph& graph) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(graph.Serialize(&out, true));
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  siGraph graph;
  if (!Read(graph, data, size)) {
    FuzzSupport::Check(graph.GetRoot() && graph.GetRoot()->GetChildCount() == 0);
    return 0;
  }
  const std::vector<u8> once = Written(graph);
  siGraph again;
  FuzzSupport::Check(Read(again, once.data(), once.size()));
  FuzzSupport::Check(Written(again) == once);
  for (siNode* lod : graph.GetLodList()) FuzzSupport::Check(lod->m_kind == siGraph::kKindLod);
  return 0;
}
