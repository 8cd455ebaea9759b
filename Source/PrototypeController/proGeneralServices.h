// What the AI generals ask of the entity kinds and the simulation's
// territories, which sit beside them rather than below: the entity side
// fills these when it registers. An empty service answers as if there were
// no territory and no troop entity.
#pragma once

#include <functional>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class proTaskChief;
class simTerritory;
class simTerritoryCell;

struct proGeneralServices {
  // The troop's entity is prepared for removal and leaves the world.
  std::function<void(proTaskChief* troop)> removeTroopEntity;
  // The territory of a name (case ignored), null when none.
  std::function<simTerritory*(const char* name)> findTerritory;
  // The territory's reference position and colour bytes.
  std::function<void(const simTerritory* territory, kmPnt3<float>& out)> territoryPosition;
  std::function<void(const simTerritory* territory, u8 colour[4])> territoryColour;
  // The territory may grow while its general is at peace.
  std::function<void(simTerritory* territory, bool grows)> setTerritoryGrowth;
  // The territory takes part in the game or not.
  std::function<void(simTerritory* territory, bool enabled)> enableTerritory;
  // The positions of the inactive defences standing on the territory that
  // still hold (wall elements, towers other than barracks, keeps).
  std::function<void(const simTerritory* territory, std::vector<kmPnt3<float>>& out)> campPositions;
  // Whether the territory's home cell, or any of its cells, holds the point.
  std::function<bool(const simTerritory* territory, f32 x, f32 y)> homeCellHolds;
  std::function<bool(const simTerritory* territory, f32 x, f32 y)> territoryHolds;
  // The territory a cell belongs to, null when none; whether it is the player's.
  std::function<simTerritory*(const simTerritoryCell* cell)> cellTerritory;
  std::function<bool(const simTerritory* territory)> isPlayerTerritory;
  // The city's wall-feeling map is computed again (a general went away).
  std::function<void()> wallFeelingOutdated;

  static proGeneralServices& Get() {
    static proGeneralServices services;
    return services;
  }
};
