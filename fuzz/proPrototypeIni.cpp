// Reads arbitrary bytes as prototype files: the input is cut at each
// "\n@@\n" into up to four files kept in memory, every parent name resolves
// to one of them, and the first is read by a building and by a tree
// prototype (read twice, as "Reload .ini" does). The read prototypes save
// their cache records, which read back into new prototypes saving the same
// bytes; the last piece is also read as a building's cache record.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proTreePrototype.h"

namespace {

constexpr int kFiles = 4;
FuzzSupport::MemoryFile g_files[kFiles];

void Resolve(const krString& value, krString& path) {
  u32 h = 0;
  for (u32 i = 0; i < value.GetLength(); ++i) h = h * 31 + static_cast<u8>(value[i]);
  path = g_files[h % kFiles].Path().c_str();
}

template <class T>
std::vector<u8> Record(T& prototype) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  prototype.Serialize(out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

// The saved record reads back into a new prototype that saves it again.
template <class T>
void RoundTrip(T& prototype) {
  const std::vector<u8> written = Record(prototype);
  T again;
  krStreamBin back;
  back.SetData(written.data(), static_cast<u32>(written.size()));
  back.SetSerializeMode(krSERIALIZE_LOAD);
  again.Serialize(back);
  FuzzSupport::Check(back.Tell() == written.size());
  FuzzSupport::Check(Record(again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  for (FuzzSupport::MemoryFile& file : g_files) file.Create("proto.ini");
  proGetEntityHooks().m_pFindIDByName = proEntityClassIdOfTable;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", kFiles);
  for (int i = 0; i < kFiles; ++i)
    if (!g_files[i].Fill(pieces[i].data(), pieces[i].size())) return 0;
  krINI ini;
  if (ini.LoadWithResolver(g_files[0].Path().c_str(), Resolve)) {
    proBuildingPrototype building;
    building.ReadIni(ini);
    building.ReadIni(ini);
    RoundTrip(building);
    proTreePrototype tree;
    tree.ReadIni(ini);
    RoundTrip(tree);
  }
  const std::string_view last = pieces[kFiles - 1];
  krStreamBin stream;
  stream.SetData(reinterpret_cast<const u8*>(last.data()), static_cast<u32>(last.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  proBuildingPrototype cached;
  cached.Serialize(stream);
  FuzzSupport::Check(stream.Tell() <= last.size());
  return 0;
}
