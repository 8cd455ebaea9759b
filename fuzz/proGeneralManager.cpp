// The generals' situation entry read from arbitrary bytes with a link table,
// then linked: the reader stays within the input, every general read is of a
// known type, a refused entry leaves no general, and a second save of what
// was read reads back into the same number of generals. An odd first byte
// reads the entry as an old situation's (the kinds' old records).
#include "PrototypeController/proGeneralManager.h"

#include <cstdint>
#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FuzzSupport.h"
#include "PrototypeController/proGeneral.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  // Old situations of versions 11 to 13, else this program's version.
  constexpr u32 kOldestLegacy = 11, kLegacyVersions = 3;
  const bool legacy = size > 0 && (data[0] & 1) != 0;
  wdSituationVersion = legacy ? kOldestLegacy + data[0] % kLegacyVersions : wdCURRENT_SITUATION_VERSION;
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  {
    proGeneralBattle battle;
    proGeneralManager generals;
    krStreamBin stream;
    stream.SetData(data, static_cast<u32>(size));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    const bool read = generals.Serialize(&stream);
    Check(stream.Tell() <= size);
    Check(read || generals.GetGenerals().empty());
    for (const auto& general : generals.GetGenerals()) Check(general->GetType() < proGENERAL_TYPE_COUNT);
    if (read) {
      generals.Link();
      generals.PostLink();
      // A save always writes this program's records.
      wdSituationVersion = wdCURRENT_SITUATION_VERSION;
      links.BeginSave();
      krStreamBin out;
      out.SetSerializeMode(krSERIALIZE_SAVE);
      Check(generals.Serialize(&out));
      const size_t count = generals.GetGenerals().size();
      const std::string saved(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
      links.Reset();
      krStreamBin again;
      again.SetData(saved.data(), static_cast<u32>(saved.size()));
      again.SetSerializeMode(krSERIALIZE_LOAD);
      Check(generals.Serialize(&again));
      Check(generals.GetGenerals().size() == count);
    }
  }
  g_pLinkTable = nullptr;
  return 0;
}
