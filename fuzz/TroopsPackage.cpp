// A troop package record read from arbitrary bytes, then relinked through a
// link table that knows one troop entity: the package ends linked to that
// entity or to none, its type name is no longer than the input, and its
// kind is foot or cavalry.
#include "EntityController/TroopsPackage.h"

#include <cstdint>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  entManager* manager = KR_NEW(krMEMCAT_DEFAULT, entManager);
  TroopsPackageManager* troops = KR_NEW(krMEMCAT_DEFAULT, TroopsPackageManager);
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  // The one troop entity a saved key 1 names.
  entBase* known = entCreateEntity(entCLASS_ENEMY);
  manager->AddEntity(known);
  {
    krStreamBin key;
    key.SetSerializeMode(krSERIALIZE_SAVE);
    u32 one = 1;
    key.Serialize(&one, 4, 1);
    key.Seek(0, 0);
    key.SetSerializeMode(krSERIALIZE_LOAD);
    entRecordLinked(links, &key, known);
  }
  {
    krStreamBin stream;
    stream.SetData(data, static_cast<u32>(size));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    TroopsPackage* package = KR_NEW(krMEMCAT_DEFAULT, TroopsPackage);
    const bool read = package->Serialize(&stream);
    Check(stream.Tell() <= size);
    Check(package->GetTypeName().GetLength() < size + 1);
    Check(package->GetKind() <= TROOPS_KIND_CAVALRY || !read);
    if (read) {
      package->Link(nullptr);
      Check(!package->GetEnemy() || package->GetEnemy() == known);
      Check(package->GetHome() == nullptr || package->GetHome() == known);
    }
    troops->QueueRelease(package);
    troops->ProcessReleases();
    manager->ProcessDeletionQueue();
  }
  KR_DELETE(troops);
  g_pLinkTable = nullptr;
  KR_DELETE(manager);
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
  return 0;
}
