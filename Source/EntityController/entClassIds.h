// The entity class ids: what a situation stores before each entity, what
// the manager files entities by and what a prototype's ClassName names.
#pragma once

#include "Core/krTypes.h"

enum entClassId : u32 {
  entCLASS_NONE = 0,
  entCLASS_BASE = 1,
  entCLASS_BRIDGE = 2,
  entCLASS_BUILDING = 3,
  entCLASS_FEATURE = 4,
  entCLASS_FIELD = 5,
  entCLASS_SOLDIER = 6,
  entCLASS_TREE = 7,
  entCLASS_WALL = 8,
  entCLASS_GROUP = 9,
  entCLASS_WORKER = 10,
  entCLASS_STANDING = 11,
  entCLASS_ROAD = 12,
  entCLASS_SQUARE = 13,
  entCLASS_GRANARY = 14,
  entCLASS_FIXED_FIELD = 15,
  entCLASS_WALL_DEFENSE = 16,
  entCLASS_TOWER = 17,
  entCLASS_MARKET = 18,
  entCLASS_UNUSED_19 = 19,
  entCLASS_FOREST = 20,
  entCLASS_RESOURCE = 21,
  entCLASS_ENEMY = 22,
  entCLASS_DOOR = 23,
  entCLASS_DUNGEON = 24,
  entCLASS_TRAINING_CAMP = 25,
  entCLASS_DECOR = 26,
  entCLASS_WATER_FORD = 27,
  entCLASS_ENEMY_CAMP = 28,
  entCLASS_LAST = 28,
};

struct entClassInfo {
  u32 id;
  const char* name;  // lower case
  u32 base;          // entCLASS_NONE for the base class
};

// The 27 classes in the order the registry registers them.
constexpr entClassInfo kEntityClasses[] = {
    {entCLASS_BASE, "entbase", entCLASS_NONE},
    {entCLASS_BRIDGE, "entbridge", entCLASS_GROUP},
    {entCLASS_BUILDING, "entbuilding", entCLASS_BASE},
    {entCLASS_FEATURE, "entfeature", entCLASS_BASE},
    {entCLASS_FIELD, "entfield", entCLASS_GROUP},
    {entCLASS_SOLDIER, "entsoldier", entCLASS_BUILDING},
    {entCLASS_TREE, "enttree", entCLASS_BASE},
    {entCLASS_WALL, "entwall", entCLASS_BASE},
    {entCLASS_GROUP, "entgroup", entCLASS_BASE},
    {entCLASS_STANDING, "entstanding", entCLASS_BUILDING},
    {entCLASS_WORKER, "entworker", entCLASS_BUILDING},
    {entCLASS_ROAD, "entroad", entCLASS_BASE},
    {entCLASS_GRANARY, "entgranary", entCLASS_BUILDING},
    {entCLASS_SQUARE, "entsquare", entCLASS_BASE},
    {entCLASS_FIXED_FIELD, "entfixedfield", entCLASS_FIELD},
    {entCLASS_WALL_DEFENSE, "entwalldefense", entCLASS_BASE},
    {entCLASS_TOWER, "enttower", entCLASS_WALL},
    {entCLASS_MARKET, "entmarket", entCLASS_BUILDING},
    {entCLASS_FOREST, "entforest", entCLASS_GROUP},
    {entCLASS_RESOURCE, "entresource", entCLASS_BASE},
    {entCLASS_ENEMY, "entenemy", entCLASS_BASE},
    {entCLASS_DOOR, "entdoor", entCLASS_WALL},
    {entCLASS_TRAINING_CAMP, "enttrainingcamp", entCLASS_BUILDING},
    {entCLASS_DUNGEON, "entdungeon", entCLASS_GRANARY},
    {entCLASS_DECOR, "entdecor", entCLASS_BASE},
    {entCLASS_WATER_FORD, "entwaterford", entCLASS_BASE},
    {entCLASS_ENEMY_CAMP, "entenemycamp", entCLASS_BASE},
};

// The lower-case name of a class id; null for 0, 19 and ids above 28.
const char* entClassName(u32 id);
