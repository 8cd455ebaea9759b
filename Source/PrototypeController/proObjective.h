// The troop parameter record: what an enemy troop type is and what it is
// sent to do. The enemy table holds one per type, every enemy troop and its
// chief copy it. With it, the objective-type names and the pillage types.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;

// Objective types (also task types) and the combined pillage types.
enum proObjectiveType : i32 {
  proOBJECTIVE_NONE = 0,
  proOBJECTIVE_FOOD = 4,
  proOBJECTIVE_GOLD = 5,
  proOBJECTIVE_POPULATION = 6,
  proOBJECTIVE_DESTROYBUILDING = 8,
  proOBJECTIVE_KILLKING = 10,
  proOBJECTIVE_DUNGEON = 11,
  proPILLAGE_FOOD_GOLD = 21,
  proPILLAGE_FOOD_POPULATION = 22,
  proPILLAGE_GOLD_POPULATION = 23,
  proPILLAGE_ALL = 24,
  proPILLAGE_NOTHING = -1
};

// Capability flag bits.
enum proObjectiveCapability : u32 { proCAN_USE_LADDER = 1, proHAS_RAM = 2, proHAS_BOWMEN = 4, proHAS_HORSES = 8 };

class proObjective {
 public:
  // The version word a record is written with, and the one that also holds
  // the artillery detection fields in front.
  static constexpr u32 kVersion = 1000;
  static constexpr u32 kDetectionVersion = 1001;
  static constexpr f32 kDefaultDetectRange = 7000.f;
  static constexpr f32 kDefaultDetectMove = 30000.f;
  static constexpr i32 kLegacyBoatSpeed = 1100;

  virtual ~proObjective() = default;
  // Both directions; always writes version 1000. A first word other than
  // 1000 or 1001 is an old record without version: that word is the value.
  // False only when the stream ends or a string is refused; a refused
  // record leaves this one as it was.
  virtual bool Serialize(krStreamIO* stream);

  // The capability flags from the ladder bit and the three equipment bytes.
  void UpdateCapabilities(bool canUseLadder);

  f32 value = 0.f;
  f32 speed = 0.f;
  f32 escape = 0.f;
  f32 shootDelay = 0.f;
  i32 puppetKind = 0;
  i32 objectiveType = proOBJECTIVE_NONE;
  u32 reserved = 0;
  i32 soldierCount = 0;
  i32 damagePerSoldier = 0;
  krString objectiveName;
  krString boatPrototype;
  krString artilleryPrototype;
  krString typeName;
  i32 aggressiveness = 0;
  f32 unitSpacing = 0.f;
  u32 capabilities = 0;
  i32 maxUnits = 0;
  f32 increaseOnce = 0.f;
  f32 increaseMax = 0.f;
  f32 maxDistance = 0.f;
  f32 hitPercent = 0.f;
  f32 rangeMax = 0.f;
  f32 rangeMin = 0.f;
  f32 attackRange = 0.f;
  i32 attackFactor = 0;
  i32 bomberHitPoints = 0;
  i32 civilBomberHitPoints = 0;
  u8 hasRam = 0;
  u8 hasHorses = 0;
  u8 hasBowmen = 0;
  i32 boatSpeed = 0;
  f32 detectArtilleryRange = kDefaultDetectRange;
  f32 detectArtilleryMove = kDefaultDetectMove;

 private:
  bool Transfer(krStreamIO* stream);
};

// The objective type of a name (case ignored), 0 for another or no name.
i32 proGetObjectiveType(const char* name);
// The pillage type of three wishes.
i32 proMakePillageType(bool food, bool gold, bool population);
bool proPillageTakesFood(i32 type);
bool proPillageTakesGold(i32 type);
bool proPillageTakesPopulation(i32 type);
