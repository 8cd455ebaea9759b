// A keep's own part of its record (after the granary's fields) read from
// arbitrary bytes, then the generals record alone: a bad record is refused,
// no count or name length sizes anything beyond the input, and what was
// read links only to entities the link table knows, each pointing back to
// the record that lists it.
#include "EntityController/entDungeon.h"

#include <cstdint>
#include <string>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entManager.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

namespace {

// The granary's part of a keep's record, saved once: inputs follow it.
std::string g_prefix;
// The keep's own part that a keep without record writes.
constexpr size_t kKeepTail = 4 + 4 + 4 + 2 + 4;

void Record(cLinkTable& links, entBase* entity, u32 key) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  stream.Serialize(&key, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  entRecordLinked(links, &stream, entity);
}

void CheckLinks(const entDungeonGenerals& record, entBase* const known[2]) {
  for (entBase* e : record.GetEntities()) {
    Check(e == known[0] || e == known[1]);
    Check(e->GetGeneralsRecord() == &record);
  }
  for (const entGarrisonRecord& garrison : record.GetGarrisons())
    Check(garrison.m_pHolder == known[0] || garrison.m_pHolder == known[1]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE});
  entDungeon* keep = KR_NEW(krMEMCAT_DEFAULT, entDungeon);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  keep->Serialize(&out);
  g_prefix.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize() - kKeepTail);
  KR_DELETE(keep);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  cLinkTable& links = world.Links();
  entBase* known[2] = {entCreateEntity(entCLASS_BUILDING), entCreateEntity(entCLASS_TOWER)};
  manager->AddEntity(known[0]);
  manager->AddEntity(known[1]);
  Record(links, known[0], 1);
  Record(links, known[1], 2);
  {
    const std::string bytes = g_prefix + std::string(reinterpret_cast<const char*>(data), size);
    krStreamBin stream;
    stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    entDungeon* keep = KR_NEW(krMEMCAT_DEFAULT, entDungeon);
    if (keep->Serialize(&stream)) {
      manager->AddEntity(keep);
      keep->Link();
      if (keep->GetGenerals()) CheckLinks(*keep->GetGenerals(), known);
      Check(!keep->HasCrown() || entDungeon::GetMainKeep() == keep);
    } else {
      KR_DELETE(keep);
    }
  }
  {
    krStreamBin stream;
    stream.SetData(data, static_cast<u32>(size));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    entDungeonGenerals record;
    if (record.Serialize(&stream)) {
      Check(record.GetGarrisons().size() <= size / 16);
      record.Link();
      CheckLinks(record, known);
    }
  }
  return 0;
}
