// Not built yet: troop packages and their manager, the enemy troop types,
// the puppets they are made of, the floating icons, the AI generals and the
// territories, as the keep and the training camp call them. Each entry is
// empty until its subsystem fills it, and an empty one answers as if there
// were none: no package is made, no icon shown, no battle, no territory.
//
// A troop package is handed around as an opaque handle.
#pragma once

#include <functional>

#include "Core/krTypes.h"

class entBase;

struct entGarrisonServices {
  // Troop packages. A new package of the troop type (the enemy table's
  // record, else found by its name) with its player-troop flag, null when
  // none can be made.
  std::function<void*(const void* type, const char* typeName, u8 playerTroop)> create;
  // One new puppet for the owner joins the package, its kind uniform or
  // drawn by the kinds' probabilities; false when the package is full or
  // no puppet could be made.
  std::function<bool(void* package, entBase* owner, bool weighted)> addUnit;
  std::function<u32(void* package)> unitCount;
  std::function<u32(void* package)> targetCount;
  std::function<void(void* package, u32 count)> setTargetCount;
  std::function<void(void* package)> refreshChief;
  std::function<void(void* package, entBase* home)> setHome;
  std::function<void(void* package, entBase* at)> createBanner;
  std::function<void(void* package)> removeBanner;
  std::function<void(void* package)> freeUnitPlaces;
  std::function<void(void* into, void* from)> merge;
  std::function<void(void* package)> queueRelease;
  std::function<void(void* package)> disband;
  std::function<void(void* package, bool on)> setInTraining;
  // The units stand around the entity (with their number for walls and gates).
  std::function<void(void* package, entBase* around)> placeUnits;
  // The troop type name of the package's leader.
  std::function<const char*(void* package)> typeName;
  // After a load: the live package of a saved key.
  std::function<void*(u32 key)> linkPackage;
  // The player's troop placements of a home, and the manager's limits.
  std::function<u32(entBase* home)> countPlacementsOfHome;
  std::function<bool(void* package)> canPlaceKind;
  std::function<void(void* package, entBase* home)> beginPlacement;
  std::function<void*(entBase* home)> takePlacementOfHome;
  std::function<void(entBase* home)> queueReleaseOfHome;
  // The flag that stands over a parked troop: a marker entity at a point.
  std::function<entBase*(void* package, entBase* camp, const f32 position[3])> createFlag;

  // Floating icons over entities.
  std::function<void*(entBase* entity, const char* scene)> addIcon;
  std::function<void(void* icon)> deleteIcon;
  std::function<void(entBase* entity)> arrangeIcons;
  // An advisor message of the defence tutorial.
  std::function<void(const char* key)> showAdvisorDefense;

  // The AI generals: a battle is under way, their manager is stopped, the
  // live general of a saved key.
  std::function<bool()> inBattle;
  std::function<bool()> generalsStopped;
  std::function<void*(u32 key)> linkGeneral;
  // The territory of an entity (null: none).
  std::function<const void*(entBase* entity)> territoryOf;

  static entGarrisonServices& Get() {
    static entGarrisonServices services;
    return services;
  }
};
