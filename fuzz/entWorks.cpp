// The records of working buildings and of what works on them, read from
// arbitrary bytes: the first byte picks the class (working building, worker
// building, barracks, house) and the situation version; then a building's
// record, the worker-pool manager's block and the construction module's
// block follow. Counts never size anything beyond the input, a refused
// record leaves nothing half-linked, and linking and writing again what was
// read are safe.
#include <cstdint>
#include <cstdlib>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entManager.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityController/linkParticle.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0xFFFFFu) return 0;
  static const u32 kClasses[] = {entCLASS_BUILDING, entCLASS_WORKER, entCLASS_SOLDIER, entCLASS_STANDING};
  const u32 classId = kClasses[data[0] & 3];
  const u32 savedVersion = wdSituationVersion;
  wdSituationVersion = data[0] >> 2;
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  cLinkTable& links = world.Links();
  {
    entWorkerPoolManager workers;
    linkParticle particles;
    entConstruction construction;
    krStreamBin stream;
    stream.SetData(data + 1, static_cast<u32>(size - 1));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    entBase* entity = entCreateEntity(classId);
    const bool read = entity && entity->Serialize(&stream);
    if (entity) manager->AddEntity(entity);
    if (read && workers.Serialize(&stream)) construction.Serialize(&stream);
    Check(construction.GetConstructions().size() + construction.GetDemolitions().size() <= size / 22);
    Check(workers.GetEmployers().empty());
    if (entity) entity->Link();
    workers.Link();
    construction.Link();
    construction.Update(0.5f, 1000);
    particles.Update(16);
    krStreamBin again;
    again.SetSerializeMode(krSERIALIZE_SAVE);
    links.BeginSave();
    if (entity && read) Check(entity->Serialize(&again) && workers.Serialize(&again) && construction.Serialize(&again));
  }
  wdSituationVersion = savedVersion;
  return 0;
}
