// What the keep and the training camp ask of the troops, the icons, the AI
// generals and the territories. The troop package entries are filled by the
// entity controller over the real packages (entGarrisonPackages.h); the
// AI generals' and territories' entries by the generals' link
// (entGeneralLink.cpp). An empty one answers as if there were none: no
// battle, no territory. The floating icons are the unit display's, empty
// (no icon shown) while it does not run.
#pragma once

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"

class entBase;
class TroopsPackage;

struct entGarrisonServices {
  // Troop packages. A new package of the troop type (the enemy table's
  // record, else found by its name) with its player-troop flag, null when
  // none can be made.
  wdServiceSlot<TroopsPackage*(const void* type, const char* typeName, u8 playerTroop)> create;
  // One new puppet for the owner joins the package, its kind uniform or
  // drawn by the kinds' probabilities; false when the package is full or
  // no puppet could be made.
  wdServiceSlot<bool(TroopsPackage* package, entBase* owner, bool weighted)> addUnit;
  wdServiceSlot<u32(TroopsPackage* package)> unitCount;
  wdServiceSlot<u32(TroopsPackage* package)> targetCount;
  wdServiceSlot<void(TroopsPackage* package, u32 count)> setTargetCount;
  wdServiceSlot<void(TroopsPackage* package)> refreshChief;
  wdServiceSlot<void(TroopsPackage* package, entBase* home)> setHome;
  wdServiceSlot<void(TroopsPackage* package, entBase* at)> createBanner;
  wdServiceSlot<void(TroopsPackage* package)> removeBanner;
  wdServiceSlot<void(TroopsPackage* package)> freeUnitPlaces;
  wdServiceSlot<void(TroopsPackage* into, TroopsPackage* from)> merge;
  wdServiceSlot<void(TroopsPackage* package)> queueRelease;
  wdServiceSlot<void(TroopsPackage* package)> disband;
  wdServiceSlot<void(TroopsPackage* package, bool on)> setInTraining;
  // The units stand around the entity (with their number for walls and gates).
  wdServiceSlot<void(TroopsPackage* package, entBase* around)> placeUnits;
  // The troop type name of the package's leader.
  wdServiceSlot<const char*(TroopsPackage* package)> typeName;
  // After a load: the live package of a saved key.
  wdServiceSlot<TroopsPackage*(u32 key)> linkPackage;
  // The player's troop placements of a home, and the manager's limits.
  wdServiceSlot<u32(entBase* home)> countPlacementsOfHome;
  wdServiceSlot<bool(TroopsPackage* package)> canPlaceKind;
  wdServiceSlot<void(TroopsPackage* package, entBase* home)> beginPlacement;
  wdServiceSlot<TroopsPackage*(entBase* home)> takePlacementOfHome;
  wdServiceSlot<void(entBase* home)> queueReleaseOfHome;
  // The flag that stands over a parked troop: a marker entity at a point.
  wdServiceSlot<entBase*(TroopsPackage* package, entBase* camp, const f32 position[3])> createFlag;

  // Floating icons over entities.
  wdServiceSlot<void*(entBase* entity, const char* scene)> addIcon;
  wdServiceSlot<void(void* icon)> deleteIcon;
  wdServiceSlot<void(entBase* entity)> arrangeIcons;

  // The AI generals: their manager is stopped, the live general of a saved
  // key (a battle under way is proGeneralBattle::IsBattleOn).
  wdServiceSlot<bool()> generalsStopped;
  wdServiceSlot<void*(u32 key)> linkGeneral;
  // The territory of an entity (null: none).
  wdServiceSlot<const void*(entBase* entity)> territoryOf;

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
