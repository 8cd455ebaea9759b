/*
 * Moves the troop record to and from a stream and translates between objective names, pillage
 * wishes and type numbers. Serialize decides whether to work on the record itself or on a copy,
 * and Transfer holds the one field order that both directions share. A field moved or added there
 * changes the stored format.
 */
#include "PrototypeController/proObjective.h"

#include <cstring>

#include "Core/krStreamIO.h"

namespace {

struct ObjectiveName {
  const char* name;
  i32 type;
};
// In the order the names are tried.
constexpr ObjectiveName kObjectiveNames[] = {
    {"KILLKING", proOBJECTIVE_KILLKING},     {"FOOD", proOBJECTIVE_FOOD},
    {"DUNGEON", proOBJECTIVE_DUNGEON},       {"GOLD", proOBJECTIVE_GOLD},
    {"POPULATION", proOBJECTIVE_POPULATION}, {"DESTROYBUILDING", proOBJECTIVE_DESTROYBUILDING}};

}  // namespace

// Saving runs on the record itself. Loading runs on a copy, because Transfer overwrites fields as
// it goes and may stop halfway.
bool proObjective::Serialize(krStreamIO* s) {
  if (s->GetSerializeMode() != krSERIALIZE_LOAD) return Transfer(s);
  // A refused record leaves this one as it was.
  proObjective read = *this;
  if (!read.Transfer(s)) return false;
  *this = read;
  return true;
}

// The first word picks the layout. An old record starts with the bits of a float instead: a value
// of 1.0 reads as 0x3F800000, which is neither 1000 nor 1001.
bool proObjective::Transfer(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 first = kVersion;
  if (!krStreamMove(s, &first, 4)) return false;
  bool legacy = false;
  if (!loading || first == kVersion) {
    // This layout has no room for the two detection fields, so they take the defaults, on saving
    // as well as on loading.
    detectArtilleryRange = kDefaultDetectRange;
    detectArtilleryMove = kDefaultDetectMove;
  } else if (first == kDetectionVersion) {
    if (!krStreamMove(s, &detectArtilleryRange, 4) || !krStreamMove(s, &detectArtilleryMove, 4)) return false;
  } else {
    // An old record: its first word is the value.
    legacy = true;
    static_assert(sizeof(value) == sizeof(first));
    // Copies the bits; an assignment would convert the integer to a float.
    std::memcpy(&value, &first, 4);
    boatSpeed = kLegacyBoatSpeed;
    detectArtilleryRange = kDefaultDetectRange;
    detectArtilleryMove = kDefaultDetectMove;
  }
  if (!legacy && !krStreamMove(s, &value, 4)) return false;
  if (!krStreamMove(s, &speed, 4) || !krStreamMove(s, &escape, 4) || !krStreamMove(s, &shootDelay, 4) ||
      !krStreamMove(s, &puppetKind, 4) || !krStreamMove(s, &objectiveType, 4) || !krStreamMove(s, &reserved, 4) ||
      !krStreamMove(s, &soldierCount, 4) || !krStreamMove(s, &damagePerSoldier, 4))
    return false;
  if (!objectiveName.Serialize(*s) || !boatPrototype.Serialize(*s) || !artilleryPrototype.Serialize(*s) ||
      !typeName.Serialize(*s))
    return false;
  // Floats and integers are mixed here, but each must be 4 bytes wide, and their order is the
  // stored order.
  void* words[] = {&aggressiveness,  &unitSpacing,         &capabilities, &maxUnits, &increaseOnce, &increaseMax,
                   &maxDistance,     &hitPercent,          &rangeMax,     &rangeMin, &attackRange,  &attackFactor,
                   &bomberHitPoints, &civilBomberHitPoints};
  for (void* word : words)
    if (!krStreamMove(s, word, 4)) return false;
  if (!krStreamMove(s, &hasRam, 1) || !krStreamMove(s, &hasHorses, 1) || !krStreamMove(s, &hasBowmen, 1)) return false;
  // An old record ends before the boat speed, which keeps the value set above.
  return legacy || krStreamMove(s, &boatSpeed, 4);
}

// Replaces the whole set, so it has to be called again after an equipment byte changes. A ladder
// and bowmen give 1 | 4 = 5.
void proObjective::UpdateCapabilities(bool canUseLadder) {
  capabilities = (canUseLadder ? proCAN_USE_LADDER : 0u) | (hasRam ? proHAS_RAM : 0u) |
                 (hasBowmen ? proHAS_BOWMEN : 0u) | (hasHorses ? proHAS_HORSES : 0u);
}

i32 proGetObjectiveType(const char* name) {
  if (!name || !*name) return proOBJECTIVE_NONE;
  for (const ObjectiveName& entry : kObjectiveNames)
    if (krString::StrICmp(name, entry.name) == 0) return entry.type;
  return proOBJECTIVE_NONE;
}

// One wish alone gives the plain objective type, several give a combined one: food and population
// make 22. No wish gives -1, which differs from the 0 of no objective.
i32 proMakePillageType(bool food, bool gold, bool population) {
  if (food && gold) return population ? proPILLAGE_ALL : proPILLAGE_FOOD_GOLD;
  if (food) return population ? proPILLAGE_FOOD_POPULATION : proOBJECTIVE_FOOD;
  if (gold) return population ? proPILLAGE_GOLD_POPULATION : proOBJECTIVE_GOLD;
  return population ? proOBJECTIVE_POPULATION : proPILLAGE_NOTHING;
}

// True for 4, 21, 22 and 24; this and the next two tests undo proMakePillageType.
bool proPillageTakesFood(i32 type) {
  return type == proOBJECTIVE_FOOD || type == proPILLAGE_FOOD_GOLD || type == proPILLAGE_FOOD_POPULATION ||
         type == proPILLAGE_ALL;
}

bool proPillageTakesGold(i32 type) {
  return type == proOBJECTIVE_GOLD || type == proPILLAGE_FOOD_GOLD || type == proPILLAGE_GOLD_POPULATION ||
         type == proPILLAGE_ALL;
}

// True for 6, 22, 23 and 24.
bool proPillageTakesPopulation(i32 type) {
  return type == proOBJECTIVE_POPULATION || type == proPILLAGE_FOOD_POPULATION || type == proPILLAGE_GOLD_POPULATION ||
         type == proPILLAGE_ALL;
}
