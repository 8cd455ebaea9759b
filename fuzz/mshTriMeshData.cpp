// Reads arbitrary bytes as a vertex-data file ("TRDT", any version) or, when
// the first byte is odd, as a packed block ("MPAK") alone. A refused input
// must leave the record as it was; a taken one must save (always packed) and
// load back with the same vertex count, array lengths and name.
#include "Graph3D/Mesh/mshTriMeshData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/Mesh/kgMeshPacker.h"

namespace {

std::string Saved(mshTriMeshData& data) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(data.Serialize(&s));
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

bool SameShape(const mshTriMeshData& a, const mshTriMeshData& b) {
  if (a.m_positions.size() != b.m_positions.size() || a.m_normals.size() != b.m_normals.size() ||
      a.m_binormals.size() != b.m_binormals.size() || a.m_tangents.size() != b.m_tangents.size() ||
      a.m_colors != b.m_colors || std::string(a.m_name.GetText()) != b.m_name.GetText())
    return false;
  for (u32 set = 0; set < mshTriMeshData::kUVSetCount; ++set)
    if (a.m_uvSets[set].size() != b.m_uvSets[set].size()) return false;
  return true;
}

mshTriMeshData Start() {
  mshTriMeshData data;
  data.m_positions = {{1.f, 2.f, 3.f}};
  data.m_uvSets[2] = {{0.5f, 0.25f}};
  data.m_name = "start";
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFu) return 0;
  const bool blockOnly = data[0] & 1;
  krStreamBin stream;
  stream.SetData(data + 1, static_cast<u32>(size - 1));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  mshTriMeshData record = Start();
  const std::string before = Saved(record);
  bool taken;
  if (blockOnly) {
    kgMeshPacker packer;
    taken = packer.Transfer(record, &stream);
  } else {
    taken = record.Serialize(&stream);
  }
  if (!taken) {
    FuzzSupport::Check(Saved(record) == before);
    return 0;
  }
  const std::string saved = Saved(record);
  krStreamBin again;
  again.SetData(saved.data(), static_cast<u32>(saved.size()));
  again.SetSerializeMode(krSERIALIZE_LOAD);
  mshTriMeshData back;
  FuzzSupport::Check(back.Serialize(&again));
  FuzzSupport::Check(again.Tell() == again.GetSize());
  FuzzSupport::Check(SameShape(record, back));
  return 0;
}
