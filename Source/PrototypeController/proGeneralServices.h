// What the AI generals ask of the entity kinds and the simulation's
// territories, which sit beside them rather than below: the entity side
// fills these when it registers. An empty service answers as if there were
// no territory and no troop entity.
#pragma once

#include <utility>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class proEnemyType;
class proTaskChief;
class simTerritory;
class simTerritoryCell;

class entBase;

// What a general does to the entities standing on its territory.
enum class proTerritoryOp { kHostile, kPeaceful, kActivate, kDeactivate, kDestroy };
// The target collections of the generals.
enum class proTargetSet {
  kAttack,                   // the player's intact attack targets anywhere
  kAttackOnTerritory,        // intact attack targets on the territory
  kAttackInHomeCell,         // the same, in its home cell
  kDefence,                  // the player's troop stations and soldier buildings on it
  kInactiveKeepsInHomeCell,  // the enemy's keeps in the home cell
  kActiveKeepsInHomeCell     // the player's keeps in the home cell
};

// A catastrophe the chronometer box shows: its name (a text key), its icon
// and the game time its countdown ends.
struct proRunningCatastrophe {
  const void* id = nullptr;
  krString name;
  krString icon;
  i64 deadline = 0;
};

struct proGeneralServices {
  // The troop's entity is prepared for removal and leaves the world.
  wdServiceSlot<void(proTaskChief* troop)> removeTroopEntity;
  // The territory of a name (case ignored), null when none.
  wdServiceSlot<simTerritory*(const char* name)> findTerritory;
  // The territory's reference position and colour bytes.
  wdServiceSlot<void(const simTerritory* territory, kmPnt3<float>& out)> territoryPosition;
  wdServiceSlot<void(const simTerritory* territory, u8 colour[4])> territoryColour;
  // The territory may grow while its general is at peace.
  wdServiceSlot<void(simTerritory* territory, bool grows)> setTerritoryGrowth;
  // The territory takes part in the game or not.
  wdServiceSlot<void(simTerritory* territory, bool enabled)> enableTerritory;
  wdServiceSlot<bool(const simTerritory* territory)> territoryEnabled;
  // The positions of the inactive defences standing on the territory that
  // still hold (wall elements, towers other than barracks, keeps).
  wdServiceSlot<void(const simTerritory* territory, std::vector<kmPnt3<float>>& out)> campPositions;
  // Whether the territory's home cell, or any of its cells, holds the point.
  wdServiceSlot<bool(const simTerritory* territory, f32 x, f32 y)> homeCellHolds;
  wdServiceSlot<bool(const simTerritory* territory, f32 x, f32 y)> territoryHolds;
  // The territory a cell belongs to, null when none; whether it is the player's.
  wdServiceSlot<simTerritory*(const simTerritoryCell* cell)> cellTerritory;
  wdServiceSlot<bool(const simTerritory* territory)> isPlayerTerritory;
  // The city's wall-feeling map is computed again (a general went away).
  wdServiceSlot<void()> wallFeelingOutdated;
  // Whether razzias come at the current difficulty, and their frequency
  // factor. Without it no razzia comes.
  wdServiceSlot<bool(f32& frequencyFactor)> razziaDifficulty;
  // The positions a razzia measures its distance to: the active buildings,
  // the inactive towers and the inactive wall defences.
  wdServiceSlot<void(std::vector<kmPnt3<float>>& out)> razziaBuildingPositions;

  // The entities standing on the territory made hostile or peaceful,
  // active or inactive, or destroyed (the active ones).
  wdServiceSlot<void(const simTerritory* territory, proTerritoryOp op)> territoryEntities;
  // The troop packages told that the territory turned hostile or not.
  wdServiceSlot<void(const simTerritory* territory, bool hostile)> tellTroopPackages;
  // The player's troops that count: their chiefs and positions.
  wdServiceSlot<void(std::vector<std::pair<proTaskChief*, kmPnt3<float>>>& out)> playerTroops;
  wdServiceSlot<void(proTargetSet set, const simTerritory* territory, std::vector<entBase*>& out)> collectTargets;
  // The player's main keep, null when none.
  wdServiceSlot<entBase*()> mainKeep;
  // The entity repaired free of charge and its damage look refreshed.
  wdServiceSlot<void(entBase* entity)> repairTarget;
  // The territory's home cell; the cells an entity stands on.
  wdServiceSlot<simTerritoryCell*(const simTerritory* territory)> homeCell;
  wdServiceSlot<void(const entBase* entity, std::vector<simTerritoryCell*>& out)> entityCells;

  // The territory's objective points: the count, and the point of the
  // number asked when it is below the count.
  wdServiceSlot<i32(const simTerritory* territory, i32 index, kmPnt3<float>& out)> territoryObjective;
  // The territory cell holding the point, null when none.
  wdServiceSlot<simTerritoryCell*(f32 x, f32 y)> cellAt;
  // Whether the entity's prototype bears the name (case ignored).
  wdServiceSlot<bool(const entBase* entity, const char* prototype)> isOfPrototype;
  // The player's standing buildings of the kinds asked, in the order
  // food, gold, houses, military.
  wdServiceSlot<void(const bool kinds[4], std::vector<entBase*>& out)> lootTargets;

  // A new enemy troop of the type, its chief standing at the place; null
  // when none could be made. The type is the caller's own copy.
  wdServiceSlot<proTaskChief*(const proEnemyType& type, const kmPnt3<float>& place)> createEnemyTroop;
  // The values of the territory's cells summed, less its home cell's; 0
  // without a home cell.
  wdServiceSlot<f32(const simTerritory* territory)> outerCellValues;
  // The enemy troop packages on the territory take the troop model.
  wdServiceSlot<void(const simTerritory* territory, const char* model)> territoryTroopModel;

  // The second viewport aimed at the general's army and shown, or hidden
  // again; nothing without an interface.
  wdServiceSlot<void(const kmPnt3<float>& target)> showBattleView;
  wdServiceSlot<void()> hideBattleView;

  // ---- what the troop groups' orders ask ----
  // The path-finding module's search started from the points, with its
  // limit and for a side (true: the player's); afterwards the cost of
  // reaching a position (false when none was found) and the route traced
  // back from a position to the search's start (false when none).
  wdServiceSlot<void(const std::vector<kmPnt3<float>>& from, f32 limit, bool playerSide)> searchFrom;
  wdServiceSlot<bool(const kmPnt3<float>& at, f32& cost)> searchCost;
  wdServiceSlot<bool(const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out)> traceRoute;
  // An entity's position (false when it has none) and its hit points
  // (0 without the service: nothing counts as alive).
  wdServiceSlot<bool(const entBase* entity, kmPnt3<float>& out)> entityPosition;
  wdServiceSlot<f32(const entBase* entity)> hitPoints;
  // The walls of the entity manager.
  wdServiceSlot<void(std::vector<entBase*>& out)> walls;
  // Up to count pieces of the wall defence nearest to the point, within the
  // distance, in two candidate lists.
  wdServiceSlot<void(const kmPnt3<float>& at, f32 distance, u32 count, std::vector<entBase*>& first,
                     std::vector<entBase*>& second)>
      wallDefencePieces;
  // The invasion module reset (a group launches or takes a new target).
  wdServiceSlot<void()> resetInvasion;
  // Before a troop's order is launched again: its enemy entity's waiting
  // flag cleared and the troop refreshed, its package's tag removed.
  wdServiceSlot<void(proTaskChief* troop)> refreshTroop;
  // The troop's package gets its go-to order to the point; false when the
  // troop has no package or no member.
  wdServiceSlot<bool(proTaskChief* troop, const kmPnt3<float>& point)> sendPackageTo;

  // The buildings of the entity manager of a class id, or (class id 0) of a
  // prototype name (case ignored).
  wdServiceSlot<void(i32 classId, const char* prototype, std::vector<entBase*>& out)> buildingsOf;

  // The cell leaves its territory and is offered to the player's (taken
  // when a player's entity covers it).
  wdServiceSlot<void(simTerritoryCell* cell)> releaseCellToPlayer;

  // The territory's growth timer started again (growth period, progress 0);
  // its pending growth cell cleared together with the progress.
  wdServiceSlot<void(simTerritory* territory)> restartGrowth;
  wdServiceSlot<void(simTerritory* territory)> clearPendingGrowth;

  // ---- what the razzia asks ----
  // The positions grouped by the enemy's land paths within the limit: out[i]
  // is the index of the first position of i's group.
  wdServiceSlot<void(const std::vector<kmPnt3<float>>& at, f32 limit, std::vector<u32>& out)> groupByPath;
  // The enemy's land flood from the point within the limit, read at each
  // position: the limit itself where the flood did not reach.
  wdServiceSlot<void(const kmPnt3<float>& from, f32 limit, const std::vector<kmPnt3<float>>& at, std::vector<f32>& out)>
      pathDistances;

  // ---- what a landing by sea asks ----
  // The sea flood from the point within the limit, kept apart from the
  // module's current flood.
  wdServiceSlot<void(const kmPnt3<float>& from, f32 limit)> searchSeaFrom;
  // The kept sea flood and the current (land) flood as grids of distances,
  // the limit where a flood did not reach; the path-finding cell size.
  wdServiceSlot<void(f32 limit, tcGrid<f32>& sea, tcGrid<f32>& land, f32& cellSize)> floodGrids;
  // The route from a position back to the sea flood's start.
  wdServiceSlot<bool(const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out)> traceSeaRoute;
  // The map's size in world units and the water level; false without a
  // terrain.
  wdServiceSlot<bool(f32& width, f32& height, f32& waterLevel)> mapExtent;
  // The path grids made again before a march by sea.
  wdServiceSlot<void()> refreshPathGrids;

  // ---- what a taken keep asks ----
  // The seat flag of the territory's keep: set on its first keep, or
  // cleared on the first keep that holds it.
  wdServiceSlot<void(const simTerritory* territory, bool seat)> keepSeat;
  // A road laid from the entity to the road network, when it lies away
  // from the roads.
  wdServiceSlot<void(entBase* entity)> roadToEntity;
  // The city's road connection computed again.
  wdServiceSlot<void()> updateRoadConnection;
  // The cell becomes the player's territory's.
  wdServiceSlot<void(simTerritoryCell* cell)> giveCellToPlayer;
  // The loot of a beaten general shown, its food given to the granaries
  // and its gold to the treasury.
  wdServiceSlot<void(i32 gold, i32 food, const std::vector<entBase*>& buildings, i32 weight)> giveBonus;

  // ---- what the battle chronometer box asks ----
  // A flash on the minimap at the point, kept alive while asked each frame.
  wdServiceSlot<void(const kmPnt3<float>& at, i32 id)> flashOnMinimap;
  // The first camp standing on the territory, null when none; the entity
  // made the unit selection's.
  wdServiceSlot<entBase*(const simTerritory* territory)> firstCamp;
  wdServiceSlot<void(entBase* entity)> selectEntity;
  // The city's running catastrophes in their kinds' order, and its upset
  // factor (1 when the city is content or there is none).
  wdServiceSlot<void(std::vector<proRunningCatastrophe>& out)> runningCatastrophes;
  wdServiceSlot<f32()> cityUpset;

  // ---- what the battle bookkeeping asks ----
  // Every player troop whose information is pending shows it.
  wdServiceSlot<void()> showPendingPlayerTroops;
  // Every barracks loses its target and its engaged flag.
  wdServiceSlot<void()> clearBarracksTargets;

  static proGeneralServices& Get() {
    static proGeneralServices services;
    return services;
  }
};
