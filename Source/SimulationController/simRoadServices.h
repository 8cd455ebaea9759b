// The entity kinds that the road graph, the path-finding grids and the
// simulation maps ask about (the entity side fills them while it runs); an
// empty service answers as if there were none of them.
#pragma once

#include <utility>
#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"
#include "TERRAINCONTROLLER/tcGrid.h"

// A square of the entity manager's list, as the road graph needs it.
struct simRoadSquare {
  entBase* entity = nullptr;
  simSquareFrame frame;
  kmPnt3<f32> centre;
  i32 carpetKey = -1;
};

// An operational house near a road: its scene position and level.
struct simRoadHouse {
  kmPnt3<f32> position;
  u32 level = 0;
};

// Four world corners in order around a footprint, and the byte value a
// defence writes into the path grids.
struct simGridQuad {
  kmPnt3<f32> corners[4];
  u8 value = 0;
};

// A tower as its danger is written into the general grid: its position,
// "DefensiveFireRangeMax", "EfficacityShoot" and its active flag.
struct simGridTower {
  kmPnt3<f32> position;
  f32 rangeMax = 0.f;
  f32 efficacity = 0.f;
  u8 active = 0;
};

struct simRoadServices {
  // Every square with its grid frame and carpet key.
  wdServiceSlot<void(std::vector<simRoadSquare>& squares)> squares;
  // The square takes its new carpet key after an upgrade.
  wdServiceSlot<void(entBase* square, i32 key)> setSquareCarpetKey;
  // Every operational house.
  wdServiceSlot<void(std::vector<simRoadHouse>& houses)> houses;
  // The entity builder connects unconnected buildings to a new road.
  wdServiceSlot<void(simRoadLink* link)> roadAdded;
  // An entity connected to a link that is split or removed drops it.
  wdServiceSlot<void(entBase* entity, simRoadLink* link)> roadLinkRemoved;
  // The scene position of an entity hanging on a link (the debug view).
  wdServiceSlot<bool(entBase* entity, kmPnt3<f32>& position)> entityPosition;
  // The [POSING] "LinearCollisionWidth" of an owner's prototype.
  wdServiceSlot<f32(entBase* owner)> ownerLinkWidth;
  // Wall defences: the gate roads, the element a ray from a cut meets
  // (its road end 400 in front of it) and the gates' positions.
  wdServiceSlot<void(entBase* wall)> addGateRoads;
  wdServiceSlot<bool(entBase* wall, const kmPnt3<f32>& from, const kmPnt3<f32>& to, kmPnt3<f32>& roadEnd)>
      elementAtCrossing;
  wdServiceSlot<void(entBase* wall, std::vector<kmPnt3<f32>>& gates)> gatePositions;

  // Path-finding grids: buildings' footprints grown by half a cell, fields'
  // polygons, walls, towers and gates grown as the grids need them.
  wdServiceSlot<void(std::vector<simGridQuad>& quads)> buildingFootprints;
  wdServiceSlot<void(std::vector<std::vector<kmPnt3<f32>>>& polygons)> fieldPolygons;
  wdServiceSlot<void(std::vector<simGridQuad>& walls, std::vector<simGridQuad>& towers,
                     std::vector<simGridQuad>& gates)>
      defences;
  // The main keep's road connection: false without a main keep; a keep
  // without connection answers true with a null link.
  wdServiceSlot<bool(simRoadLink*& link, kmPnt3<f32>& point)> mainKeepRoad;

  wdServiceSlot<void(std::vector<simGridTower>& towers)> towers;
  // The simulation maps write into every operational house.
  wdServiceSlot<void(std::vector<simMapHouse>& houses)> mapHouses;
  // The AI generals stamp their armies into a grid.
  wdServiceSlot<void(tcGrid<u8>& grid)> stampArmies;
  // The harbour chain and the tower bridges that close the water to ships.
  wdServiceSlot<void(std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>>& barriers)> shipBarriers;

  static simRoadServices& Get() {
    static simRoadServices services;
    return services;
  }
};
