/*
 * Creates entities by class id from a registry that holds one sample object per class.
 * Registration walks the prototype layer's class table, makes a sample for each id and hands it to
 * the registry; creation finds the sample and asks it for a new instance, and link lookups ask it
 * whether a class is of a wanted kind. The registry pointer is shared by these lookups and starts
 * null, so a registry must be both installed and filled before entCreateEntity can return an
 * object.
 */
#include "EntityController/entClassRegistry.h"

#include "EntityController/entBridge.h"
#include "EntityController/entDecor.h"
#include "EntityController/entDoor.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entFeature.h"
#include "EntityController/entFixedField.h"
#include "EntityController/entForest.h"
#include "EntityController/entMarket.h"
#include "EntityController/entResource.h"
#include "EntityController/entRoad.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entSquare.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTower.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entTree.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWaterFord.h"
#include "EntityController/entWorker.h"
#include "FrameworkBase/cLinkTable.h"

namespace {

entClassRegister* s_pRegistry = nullptr;

// Makes the samples for registration. An id without a case, such as entCLASS_UNUSED_19, gives null
// and is passed over there without an error, so a new class needs a case here as well as a table
// entry.
entBase* MakeDefault(u32 id) {
  switch (id) {
    case entCLASS_BASE:
      return KR_NEW(krMEMCAT_DEFAULT, entBase);
    case entCLASS_BRIDGE:
      return KR_NEW(krMEMCAT_DEFAULT, entBridge);
    case entCLASS_BUILDING:
      return KR_NEW(krMEMCAT_DEFAULT, entBuilding);
    case entCLASS_FEATURE:
      return KR_NEW(krMEMCAT_DEFAULT, entFeature);
    case entCLASS_FIELD:
      return KR_NEW(krMEMCAT_DEFAULT, entField);
    case entCLASS_SOLDIER:
      return KR_NEW(krMEMCAT_DEFAULT, entSoldier);
    case entCLASS_TREE:
      return KR_NEW(krMEMCAT_DEFAULT, entTree);
    case entCLASS_WALL:
      return KR_NEW(krMEMCAT_DEFAULT, entWall);
    case entCLASS_GROUP:
      return KR_NEW(krMEMCAT_DEFAULT, entGroup);
    case entCLASS_WORKER:
      return KR_NEW(krMEMCAT_DEFAULT, entWorker);
    case entCLASS_STANDING:
      return KR_NEW(krMEMCAT_DEFAULT, entStanding);
    case entCLASS_ROAD:
      return KR_NEW(krMEMCAT_DEFAULT, entRoad);
    case entCLASS_SQUARE:
      return KR_NEW(krMEMCAT_DEFAULT, entSquare);
    case entCLASS_GRANARY:
      return KR_NEW(krMEMCAT_DEFAULT, entGranary);
    case entCLASS_FIXED_FIELD:
      return KR_NEW(krMEMCAT_DEFAULT, entFixedField);
    case entCLASS_WALL_DEFENSE:
      return KR_NEW(krMEMCAT_DEFAULT, entWallDefense);
    case entCLASS_TOWER:
      return KR_NEW(krMEMCAT_DEFAULT, entTower);
    case entCLASS_MARKET:
      return KR_NEW(krMEMCAT_DEFAULT, entMarket);
    case entCLASS_FOREST:
      return KR_NEW(krMEMCAT_DEFAULT, entForest);
    case entCLASS_RESOURCE:
      return KR_NEW(krMEMCAT_DEFAULT, entResource);
    case entCLASS_ENEMY:
      return KR_NEW(krMEMCAT_DEFAULT, entEnemy);
    case entCLASS_DOOR:
      return KR_NEW(krMEMCAT_DEFAULT, entDoor);
    case entCLASS_DUNGEON:
      return KR_NEW(krMEMCAT_DEFAULT, entDungeon);
    case entCLASS_TRAINING_CAMP:
      return KR_NEW(krMEMCAT_DEFAULT, entTrainingCamp);
    case entCLASS_DECOR:
      return KR_NEW(krMEMCAT_DEFAULT, entDecor);
    case entCLASS_WATER_FORD:
      return KR_NEW(krMEMCAT_DEFAULT, entWaterFord);
    case entCLASS_ENEMY_CAMP:
      return KR_NEW(krMEMCAT_DEFAULT, entEnemyCamp);
    default:
      return nullptr;
  }
}

}  // namespace

entClassRegister* entGetClassRegistry() { return s_pRegistry; }

// Just swaps the pointer: the registry installed before is not deleted.
void entSetClassRegistry(entClassRegister* registry) { s_pRegistry = registry; }

// The new registry is neither installed nor filled here; the caller does both.
entClassRegister* entCreateClassRegistry() { return KR_NEW(krMEMCAT_DEFAULT, entClassRegister, true, false); }

void entRegisterEntityClasses(entClassRegister& registry) {
  for (const proEntityClassEntry& entry : proENTITY_CLASSES) {
    entBase* instance = MakeDefault(static_cast<u32>(entry.m_id));
    // A sample the registry turns down is still owned here and is deleted at once.
    if (instance && !registry.Register(instance)) KR_DELETE(instance);
  }
}

// A null entity returns false before the stream is touched. The class id goes along with the
// address, and entFindLinked uses the kind it gets back to check the class.
bool entRecordLinked(cLinkTable& table, krStreamIO* stream, entBase* entity) {
  return entity && table.SerializeObjectAddress(stream, entity, entity->GetClassID());
}

entBase* entFindLinked(u32 key, u32 classId) {
  u32 kind = 0;
  entBase* found = g_pLinkTable ? g_pLinkTable->FindNewAddress<entBase>(key, &kind) : nullptr;
  // A request for entCLASS_BASE accepts what was found without a class check, so it works even
  // with no registry installed.
  if (!found || classId == entCLASS_BASE) return found;
  const entBase* model = s_pRegistry ? s_pRegistry->Find(kind) : nullptr;
  // The class test runs on the sample of the recorded kind, not on the found object. A kind with
  // no registered sample therefore gives null, although an object was found.
  return model && model->IsKindOf(classId) ? found : nullptr;
}

// The sample's virtual CreateInstance decides the type, so a class that does not override it would
// yield an object of its parent class. An unregistered id or a missing registry gives null.
entBase* entCreateEntity(u32 classId) {
  const entBase* instance = s_pRegistry ? s_pRegistry->Find(classId) : nullptr;
  return instance ? instance->CreateInstance() : nullptr;
}
