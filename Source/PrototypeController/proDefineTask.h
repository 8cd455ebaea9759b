// The task builders: for every task type, the actions a task holds, in
// their order and with their parameters. Each builder makes the task, hands
// it to its owner chief, fills its actions and gives it back; the caller
// hands it to the action manager.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"

class entBase;
class proActionTask;
class proActionWaitTimer;
class proObjective;
class proPuppetIA;
class proTaskChief;

// What the builders ask of the entities, which sit above the actions: the
// entity side fills these. An empty service answers as if no entity had a
// position, a prototype or a road link.
struct proTaskServices {
  // The mean of the footprint width and depth of the entity's prototype.
  wdServiceSlot<f32(const entBase* entity)> footprintMean;
  // The road link point of a working building (a house counts) or a field;
  // false for another entity or one without a road link record.
  wdServiceSlot<bool(const entBase* entity, kmPnt3<float>& out)> roadLinkPoint;
  // The troop package recorded for a saved key after a load; null for none
  // or for an object of another class.
  wdServiceSlot<void*(u32 saved)> findTroopPackage;

  static proTaskServices& Get() {
    static proTaskServices services;
    return services;
  }
};

namespace proDefineTask {

typedef std::vector<kmPnt3<float>> Path;

// The task types the builders know.
enum TaskType : i32 {
  kErrandFirst = 1,
  kErrandWork = 2,
  kErrandHome = 3,
  kPillageFood = 4,
  kPillageGold = 5,
  kPillagePopulation = 6,
  kDestroyBuilding = 8,
  kGoHome = 9,
  kKillKing = 10,
  kDungeon = 11,
  kGoDefend = 14,
  kFollowPath = 15,
  kGoToPoint = 16,
  kGoToTarget = 17,
  kWaitLong = 18,
  kWaitShort = 19,
  kWaitOrder = 20,
  kPillageFoodGold = 21,
  kPillageFoodPopulation = 22,
  kPillageGoldPopulation = 23,
  kPillageAll = 24,
  kGoToPointSea = 25
};
constexpr i64 kWaitLongMs = 500000000;
constexpr i64 kWaitShortMs = 5000;
constexpr f32 kErrandSpeed = 300.f;
// What the artillery wait of an attack lasts, in seconds.
constexpr f32 kArtilleryWait = 1000000.f;
constexpr const char* kBarrackPrototype = "Soldiers_Barrack";

// The subject kinds of a task.
constexpr i32 kSubjectPuppet = 1;
constexpr i32 kSubjectChief = 2;

// A townsperson goes to the target's road link, stays 10 to 39 seconds and
// comes back, for ever. Null for a type outside 1-3 or a target without a
// road link.
proActionTask* Errand(i32 type, proPuppetIA* puppet, const kmPnt3<float>& position, entBase* target, const Path* path);
// Search, march, attack placement and pillage of the target; null without
// one.
proActionTask* Pillage(i32 type, proTaskChief* chief, const void* enemy, const proObjective& objective, entBase* target,
                       const Path* path);
// Search and march to the path's last point, else the target's position,
// else the point; without any of them the troop stays where it stands.
proActionTask* GoOrFollow(i32 type, proTaskChief* chief, const proObjective& objective, entBase* target,
                          const kmPnt3<float>* point, const Path* path, i32 mode);
proActionTask* Wait(i32 type, proTaskChief* chief, i64 milliseconds);
// Search, march, then an attack (or the artillery set up); with goBack the
// troop then comes back to its start and enters a barracks. Null without a
// target.
proActionTask* Attack(i32 type, proTaskChief* chief, const void* enemy, const proObjective& objective, entBase* target,
                      const Path* path, bool goBack, u32 landingIndex);
// A player troop marches to the building it defends (its own position
// without one), enters the named prototype when asked, and takes its posts.
struct DefendOrder {
  entBase* start = nullptr;
  kmPnt3<float> startPoint{0.f, 0.f, 0.f};
  entBase* building = nullptr;
  void* troopPackage = nullptr;
  bool enter = false;
  const char* prototype = nullptr;
  entBase* oldBuilding = nullptr;
  bool enterTower = false;
  bool stopWhenClear = false;
};
proActionTask* GoDefend(i32 type, proTaskChief* chief, const DefendOrder& order);
// Search and march back to the chief's home position.
proActionTask* GoHome(i32 type, proTaskChief* chief);
// Whether a path leads from the origin to the destination for the troop (an
// enemy troop answers true at once). The chief's running task, its watchers
// and its state are left as they are.
bool TestPath(proTaskChief* chief, const kmPnt3<float>& destination, const kmPnt3<float>& origin);
// A defender placement without building, after the task's current action;
// it ends the task.
void AddPlaceDefender(proActionTask* task, proTaskChief* chief);

// The errand's wait began: the townsperson is inside its building.
void ErrandHideOwner(proActionWaitTimer* wait);
// The errand's wait ended: the same trip again, the other way.
void ErrandTurnBack(proActionTask* task);

}  // namespace proDefineTask
