// The entity classes as the prototype layer knows them: the 27 class ids
// (1 to 28, 19 unused) with their lower-case class names, and the narrow
// hooks through which the prototypes reach the entity layer, which sits
// above them. This table is the one home of the ids and names: the entity
// class registry registers its classes in the order of proENTITY_CLASSES and
// answers the names given here.
//
// The entity controller fills the hooks when it registers its classes and
// empties them when it is killed; until then a class name is looked up in
// the table (the registry holds exactly these classes), house warm-up does
// nothing and no entity counts for a technology condition.
#pragma once

#include "Core/krTypes.h"

class krINI;
class krStreamIO;
class proPrototype;

enum proEntityClassId : i32 {
  proCLASS_NONE = 0,
  proCLASS_BASE = 1,
  proCLASS_BRIDGE = 2,
  proCLASS_BUILDING = 3,
  proCLASS_FEATURE = 4,
  proCLASS_FIELD = 5,
  proCLASS_SOLDIER = 6,
  proCLASS_TREE = 7,
  proCLASS_WALL = 8,
  proCLASS_GROUP = 9,
  proCLASS_WORKER = 10,
  proCLASS_STANDING = 11,  // houses
  proCLASS_ROAD = 12,
  proCLASS_SQUARE = 13,
  proCLASS_GRANARY = 14,
  proCLASS_FIXEDFIELD = 15,
  proCLASS_WALLDEFENSE = 16,
  proCLASS_TOWER = 17,
  proCLASS_MARKET = 18,
  proCLASS_UNUSED = 19,
  proCLASS_FOREST = 20,
  proCLASS_RESOURCE = 21,
  proCLASS_ENEMY = 22,
  proCLASS_DOOR = 23,
  proCLASS_DUNGEON = 24,  // keeps
  proCLASS_TRAININGCAMP = 25,
  proCLASS_DECOR = 26,
  proCLASS_WATERFORD = 27,
  proCLASS_ENEMYCAMP = 28,
  proCLASS_LAST = proCLASS_ENEMYCAMP,
};

struct proEntityClassEntry {
  i32 m_id;
  const char* m_pName;  // lower case
};

constexpr u32 proENTITY_CLASS_COUNT = 27;

// The 27 classes in the order the entity registry registers them.
extern const proEntityClassEntry proENTITY_CLASSES[proENTITY_CLASS_COUNT];

// The class name of an id, null for 0, 19 and ids outside 1 to 28.
const char* proEntityClassName(i32 id);
// The id of a class name in this table, ignoring case; 0 for none.
i32 proEntityClassIdOfTable(const char* name);

// What the prototypes ask of the entity layer.
struct proEntityHooks {
  // ClassRegisterByID::FindIDByName: the id of a registered class by name,
  // ignoring case; 0 for an empty or unknown name.
  i32 (*m_pFindIDByName)(const char* name) = nullptr;
  // Makes an entity of class 11 from the registered instance, clears its
  // in-world flag, gives it the prototype, rebuilds its graphic and destroys
  // it at once, so that the house model is loaded before play.
  void (*m_pWarmUpHouse)(proPrototype* prototype) = nullptr;
  // The number of operating entities (block delay below 1, no construction
  // record, open, hit points at least 0.1, neither destroyed nor detached,
  // active) of the master list that satisfy a technology condition. With
  // houseRule: every house (class 11) of level houseLevel or more counts,
  // whatever its prototype; otherwise the entities of the prototype.
  u32 (*m_pCountOperating)(const proPrototype* required, bool houseRule, i32 houseLevel) = nullptr;
  // Once the prototypes are loaded: the forest brushes, the placement's
  // snap anchor, the posing items, the construction stages and the
  // catastrophes resolve the names they keep.
  void (*m_pPrototypesLoaded)() = nullptr;
  // The surface layers of the field prototypes (classes 5 and 15): one is
  // made for each field prototype read from its INI; the cache's block of
  // layers in the stream's direction (reading keeps them aside, false when
  // the block is damaged); after a cache read they are kept, linked to
  // their prototypes, or dropped; they go with the prototypes. Without the
  // hooks the block is written empty and a cache with layers is refused.
  void (*m_pFieldLayerRead)(const proPrototype* prototype, krINI& ini) = nullptr;
  bool (*m_pSerializeFieldLayers)(krStreamIO& stream) = nullptr;
  void (*m_pLinkFieldLayers)(bool keep) = nullptr;
  void (*m_pClearFieldLayers)() = nullptr;
};

// The process-wide hook table (the entity registry is one per process).
proEntityHooks& proGetEntityHooks();

// ClassRegisterByID::FindIDByName through the hook; the table without one.
i32 proFindClassIDByName(const char* name);
