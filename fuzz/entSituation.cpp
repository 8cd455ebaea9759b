// "entController.situation" read from arbitrary bytes (the first byte picks
// the situation version): a bad record stops the entry with the entities
// before it kept, no count sizes anything beyond the input, and linking
// what was read is safe.
#include <cstdint>
#include <cstdlib>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entController.h"
#include "EntityController/entManager.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFu) return 0;
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  {
    entController controller;
    krStreamBin stream;
    stream.SetData(data + 1, static_cast<u32>(size - 1));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    controller.ReadEntry(&stream, data[0]);
    Check(manager->GetEntities().size() <= size / 12);
    controller.SF_EntControllerLink();
  }
  return 0;
}
