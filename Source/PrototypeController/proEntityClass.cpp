/*
 * Translates between class ids and class names by walking one constant table, and keeps the
 * function pointers through which this layer calls the entity layer. A name lookup goes through
 * the hook when there is one and through the table otherwise.
 */
#include "PrototypeController/proEntityClass.h"

#include "Core/krStringBasic.h"

// The rows do not follow the ids: entstanding, 11, stands before entworker, 10. An id is therefore
// no index into this table, and the lookups have to search it.
const proEntityClassEntry proENTITY_CLASSES[proENTITY_CLASS_COUNT] = {
    {proCLASS_BASE, "entbase"},
    {proCLASS_BRIDGE, "entbridge"},
    {proCLASS_BUILDING, "entbuilding"},
    {proCLASS_FEATURE, "entfeature"},
    {proCLASS_FIELD, "entfield"},
    {proCLASS_SOLDIER, "entsoldier"},
    {proCLASS_TREE, "enttree"},
    {proCLASS_WALL, "entwall"},
    {proCLASS_GROUP, "entgroup"},
    {proCLASS_STANDING, "entstanding"},
    {proCLASS_WORKER, "entworker"},
    {proCLASS_ROAD, "entroad"},
    {proCLASS_GRANARY, "entgranary"},
    {proCLASS_SQUARE, "entsquare"},
    {proCLASS_FIXEDFIELD, "entfixedfield"},
    {proCLASS_WALLDEFENSE, "entwalldefense"},
    {proCLASS_TOWER, "enttower"},
    {proCLASS_MARKET, "entmarket"},
    {proCLASS_FOREST, "entforest"},
    {proCLASS_RESOURCE, "entresource"},
    {proCLASS_ENEMY, "entenemy"},
    {proCLASS_DOOR, "entdoor"},
    {proCLASS_TRAININGCAMP, "enttrainingcamp"},
    {proCLASS_DUNGEON, "entdungeon"},
    {proCLASS_DECOR, "entdecor"},
    {proCLASS_WATERFORD, "entwaterford"},
    {proCLASS_ENEMYCAMP, "entenemycamp"},
};

const char* proEntityClassName(i32 id) {
  for (const proEntityClassEntry& entry : proENTITY_CLASSES)
    if (entry.m_id == id) return entry.m_pName;
  return nullptr;
}

i32 proEntityClassIdOfTable(const char* name) {
  if (!name || !*name) return proCLASS_NONE;
  for (const proEntityClassEntry& entry : proENTITY_CLASSES)
    if (krString::StrICmp(entry.m_pName, name) == 0) return entry.m_id;
  return proCLASS_NONE;
}

// The table is made on the first call, so code that runs during static initialisation can already
// use it.
proEntityHooks& proGetEntityHooks() {
  static proEntityHooks hooks;
  return hooks;
}

i32 proFindClassIDByName(const char* name) {
  if (!name || !*name) return proCLASS_NONE;
  const proEntityHooks& hooks = proGetEntityHooks();
  // The hook is read at each call, so filling or emptying it takes effect at once.
  return hooks.m_pFindIDByName ? hooks.m_pFindIDByName(name) : proEntityClassIdOfTable(name);
}
