// The entity class ids under the entity layer's names. The ids, the class
// names and the registration order have one home, the prototype layer's
// table (PrototypeController/proEntityClass.h); this file only names them.
#pragma once

#include "Core/krTypes.h"
#include "PrototypeController/proEntityClass.h"

enum entClassId : u32 {
  entCLASS_NONE = proCLASS_NONE,
  entCLASS_BASE = proCLASS_BASE,
  entCLASS_BRIDGE = proCLASS_BRIDGE,
  entCLASS_BUILDING = proCLASS_BUILDING,
  entCLASS_FEATURE = proCLASS_FEATURE,
  entCLASS_FIELD = proCLASS_FIELD,
  entCLASS_SOLDIER = proCLASS_SOLDIER,
  entCLASS_TREE = proCLASS_TREE,
  entCLASS_WALL = proCLASS_WALL,
  entCLASS_GROUP = proCLASS_GROUP,
  entCLASS_WORKER = proCLASS_WORKER,
  entCLASS_STANDING = proCLASS_STANDING,
  entCLASS_ROAD = proCLASS_ROAD,
  entCLASS_SQUARE = proCLASS_SQUARE,
  entCLASS_GRANARY = proCLASS_GRANARY,
  entCLASS_FIXED_FIELD = proCLASS_FIXEDFIELD,
  entCLASS_WALL_DEFENSE = proCLASS_WALLDEFENSE,
  entCLASS_TOWER = proCLASS_TOWER,
  entCLASS_MARKET = proCLASS_MARKET,
  entCLASS_UNUSED_19 = proCLASS_UNUSED,
  entCLASS_FOREST = proCLASS_FOREST,
  entCLASS_RESOURCE = proCLASS_RESOURCE,
  entCLASS_ENEMY = proCLASS_ENEMY,
  entCLASS_DOOR = proCLASS_DOOR,
  entCLASS_DUNGEON = proCLASS_DUNGEON,
  entCLASS_TRAINING_CAMP = proCLASS_TRAININGCAMP,
  entCLASS_DECOR = proCLASS_DECOR,
  entCLASS_WATER_FORD = proCLASS_WATERFORD,
  entCLASS_ENEMY_CAMP = proCLASS_ENEMYCAMP,
};

// The lower-case name of a class id; null for 0, 19 and ids above 28.
inline const char* entClassName(u32 id) { return proEntityClassName(static_cast<i32>(id)); }
