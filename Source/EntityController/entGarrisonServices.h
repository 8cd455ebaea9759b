// What the keep and the training camp ask of the troops, the icons, the AI
// generals and the territories. The troop package entries are filled by the
// entity controller over the real packages (entGarrisonPackages.h); the
// others stay empty until their subsystem fills them.
// Not built yet: the enemy troop types, the AI generals and the
// territories' entries; an empty one answers as if there were none: no
// battle, no territory. The floating icons are the unit display's, empty
// (no icon shown) while it does not run.
#pragma once

#include <functional>

#include "Core/krTypes.h"

class entBase;
class TroopsPackage;

struct entGarrisonServices {
  // Troop packages. A new package of the troop type (the enemy table's
  // record, else found by its name) with its player-troop flag, null when
  // none can be made.
  std::function<TroopsPackage*(const void* type, const char* typeName, u8 playerTroop)> create;
  // One new puppet for the owner joins the package, its kind uniform or
  // drawn by the kinds' probabilities; false when the package is full or
  // no puppet could be made.
  std::function<bool(TroopsPackage* package, entBase* owner, bool weighted)> addUnit;
  std::function<u32(TroopsPackage* package)> unitCount;
  std::function<u32(TroopsPackage* package)> targetCount;
  std::function<void(TroopsPackage* package, u32 count)> setTargetCount;
  std::function<void(TroopsPackage* package)> refreshChief;
  std::function<void(TroopsPackage* package, entBase* home)> setHome;
  std::function<void(TroopsPackage* package, entBase* at)> createBanner;
  std::function<void(TroopsPackage* package)> removeBanner;
  std::function<void(TroopsPackage* package)> freeUnitPlaces;
  std::function<void(TroopsPackage* into, TroopsPackage* from)> merge;
  std::function<void(TroopsPackage* package)> queueRelease;
  std::function<void(TroopsPackage* package)> disband;
  std::function<void(TroopsPackage* package, bool on)> setInTraining;
  // The units stand around the entity (with their number for walls and gates).
  std::function<void(TroopsPackage* package, entBase* around)> placeUnits;
  // The troop type name of the package's leader.
  std::function<const char*(TroopsPackage* package)> typeName;
  // After a load: the live package of a saved key.
  std::function<TroopsPackage*(u32 key)> linkPackage;
  // The player's troop placements of a home, and the manager's limits.
  std::function<u32(entBase* home)> countPlacementsOfHome;
  std::function<bool(TroopsPackage* package)> canPlaceKind;
  std::function<void(TroopsPackage* package, entBase* home)> beginPlacement;
  std::function<TroopsPackage*(entBase* home)> takePlacementOfHome;
  std::function<void(entBase* home)> queueReleaseOfHome;
  // The flag that stands over a parked troop: a marker entity at a point.
  std::function<entBase*(TroopsPackage* package, entBase* camp, const f32 position[3])> createFlag;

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

// An indicator icon over the entity through the icon hooks: a new one unless
// the entity holds one, then the entity's icons restacked; hiding deletes
// the held icon, forgets it and restacks the rest.
void entShowIndicatorIcon(entBase* entity, void*& icon, const char* model);
void entHideIndicatorIcon(entBase* entity, void*& icon);
