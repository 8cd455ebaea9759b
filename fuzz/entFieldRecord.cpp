// Field, fixed field and resource records read from arbitrary bytes as a
// run of entities of those kinds (each record's class chosen by the input),
// then the resource module's list, then linked: outlines fit the input,
// fields rejoin their layer, and every resource listed and every hut named
// is a live entity of the manager.
#include <cstdint>
#include <cstring>

#include "Core/krStreamBin.h"
#include "EntityController/entController.h"
#include "EntityController/entField.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityFuzzWorld.h"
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
    // A byte 0xFF ends the run: the module's list follows.
    world.ReadEntityRun(stream, size, {entCLASS_FIELD, entCLASS_FIXED_FIELD, entCLASS_RESOURCE}, 0xFF,
                        [&stream](entBase* entity) {
                          if (auto* field = dynamic_cast<entField*>(entity))
                            Check(field->GetSurfaceOutline().size() * 8 <= stream.Tell());
                        });
    resources.m_bSerializeSituation(&stream);
    manager->LinkEntities();
    resources.m_bLinkSituation();
    entController controller;
    controller.m_bPostLinkSituation();
    for (const entResource* resource : resources.GetResources()) {
      Check(world.IsListed(resource));
      Check(!resource->GetHut() || world.IsListed(resource->GetHut()));
    }
  }
  return 0;
}
