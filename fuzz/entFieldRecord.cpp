// Field, fixed field and resource records read from arbitrary bytes as a
// run of entities of those kinds (each record's class chosen by the input),
// then the resource module's list, then linked: outlines fit the input,
// fields rejoin their layer, and every resource listed and every hut named
// is a live entity of the manager.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entController.h"
#include "EntityController/entField.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"
#include "SimulationController/simSurfaceModule.h"

using FuzzSupport::Check;

namespace {

entPrototypeData g_farm;

const proPrototype* FindFarm(const char* name) {
  return std::strcmp(name, "farm") == 0 ? reinterpret_cast<const proPrototype*>(&g_farm) : nullptr;
}
const entPrototypeData* DataOf(const proPrototype* prototype) {
  return reinterpret_cast<const entPrototypeData*>(prototype);
}

bool IsListed(const entManager& manager, const entBase* entity) {
  const auto& all = manager.GetEntities();
  return std::find(all.begin(), all.end(), entity) != all.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_WARNING_FILE});
  g_farm.name.Assign("farm");
  g_farm.classId = entCLASS_FIELD;
  entPrototypeLookups lookups;
  lookups.find = &FindFarm;
  lookups.data = &DataOf;
  entSetPrototypeLookups(lookups);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  {
    entResourceModule resources(nullptr);
    krStreamBin stream;
    stream.SetData(data, static_cast<u32>(size));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    static const u32 kKinds[] = {entCLASS_FIELD, entCLASS_FIXED_FIELD, entCLASS_RESOURCE};
    for (u32 i = 0; i < 16 && stream.Tell() < size; ++i) {
      u8 kind = 0;
      stream.Serialize(&kind, 1, 1);
      if (kind == 0xFF) break;  // the module's list follows
      entBase* entity = entCreateEntity(kKinds[kind % 3]);
      if (!entity) break;
      const u32 before = stream.Tell();
      if (!entity->Serialize(&stream)) {
        KR_DELETE(entity);
        break;
      }
      Check(stream.Tell() > before && stream.Tell() <= size);
      if (auto* field = dynamic_cast<entField*>(entity)) Check(field->GetSurfaceOutline().size() * 8 <= stream.Tell());
      manager->AddEntity(entity);
    }
    resources.m_bSerializeSituation(&stream);
    manager->LinkEntities();
    resources.m_bLinkSituation();
    entController controller;
    controller.m_bPostLinkSituation();
    for (const entResource* resource : resources.GetResources()) {
      Check(IsListed(*manager, resource));
      Check(!resource->GetHut() || IsListed(*manager, resource->GetHut()));
    }
  }
  return 0;
}
