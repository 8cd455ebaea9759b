// The forests of a situation read from arbitrary bytes: the first two bytes
// tell how many of the rest are the entity entry (forests and other groups
// among its records), the remainder is the forest grid's entry. No count
// sizes anything beyond the input, a tree is rebuilt only from a known
// prototype, and every linked cell holds a forest of the manager or nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entController.h"
#include "EntityController/entForest.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

namespace {

entPrototypeData g_oak;

const proPrototype* FindOak(const char* name) {
  return std::strcmp(name, "oak") == 0 ? reinterpret_cast<const proPrototype*>(&g_oak) : nullptr;
}
const entPrototypeData* DataOf(const proPrototype* prototype) {
  return reinterpret_cast<const entPrototypeData*>(prototype);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED});
  g_oak.name.Assign("oak");
  g_oak.classId = 7;
  entPrototypeLookups lookups;
  lookups.find = &FindOak;
  lookups.data = &DataOf;
  entSetPrototypeLookups(lookups);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0xFFFFFu) return 0;
  const size_t rest = size - 2;
  const size_t split = std::min<size_t>(rest, static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  {
    entController controller;
    entForestModule forests(nullptr);
    krStreamBin entities;
    entities.SetData(data + 2, static_cast<u32>(split));
    entities.SetSerializeMode(krSERIALIZE_LOAD);
    controller.ReadEntry(&entities, 0);
    krStreamBin grid;
    grid.SetData(data + 2 + split, static_cast<u32>(rest - split));
    grid.SetSerializeMode(krSERIALIZE_LOAD);
    Check(forests.m_bSerializeSituation(&grid) || grid.GetSize() < 20);
    Check(forests.GetGrid().GetCellCount() <= grid.GetSize() / 4);
    controller.SF_EntControllerLink();
    forests.m_bLinkSituation();
    const auto& all = manager->GetEntities();
    for (size_t i = 0; i < forests.GetGrid().GetCellCount(); ++i) {
      entForest* cell = forests.GetGrid().GetCell(i);
      Check(!cell || std::find(all.begin(), all.end(), cell) != all.end());
    }
    for (entBase* entity : all) {
      if (!entity->IsKindOf(entCLASS_GROUP)) continue;
      const entGroup* group = static_cast<const entGroup*>(entity);
      // Each tree took at least its name and its matrix from the input.
      Check(group->GetMemberCount() <= split / 68);
      for (u32 m = 0; m < group->GetMemberCount(); ++m) Check(group->GetMemberPrototype(m) == FindOak("oak"));
    }
  }
  return 0;
}
