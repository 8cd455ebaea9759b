// The city's grid algorithms: the water and health maps from the terrain's
// soils (a box-blurred field of river or swamp cells, with the houses added
// for health), the 3 x 3 smoothing of a map, the security feeling behind
// walls (a flood from the map border and the enemy generals that rises at
// each water, steep or chained cell it crosses) and the road connection of
// the city's buildings to the main keep. One stateless instance serves the
// city; what it reads of the terrain and of the entities comes in as plain
// inputs so that callers and tests can give their own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class simRawSimulationMap;
struct entRoadLink;
class simRoadLink;

// What the grids read of the terrain: its size, its two soil-code layers
// (the class from the heights, then the painted soil) and its slopes.
struct simCityTerrain {
  u32 width = 0, height = 0;
  f32 cellSize = 800.f;
  const tcGrid<u8>* soils[2] = {nullptr, nullptr};
  const tcGrid<f32>* slope = nullptr;
  // The terrain controller's; an empty one without it.
  static simCityTerrain FromTerrain();
  u8 SoilAt(u32 layer, u32 x, u32 y) const;
  f32 SlopeAt(u32 x, u32 y) const;
};

// The four corners of a footprint in world units.
typedef std::array<kmPnt3<f32>, 4> simFootprint;

// What the grids read of the entities, filled by the entity kinds through the
// city's services.
struct simCityGridWorld {
  // Positions of the standing houses.
  std::vector<kmPnt3<f32>> houses;
  // Footprints of the standing walls and gates, and of the standing towers.
  std::vector<simFootprint> walls;
  std::vector<simFootprint> towers;
  // The chain across the water and the standing stone bridge towers: lines
  // between their two ends.
  std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>> chains;
  // Positions of the active enemy army generals of kinds 1 to 3.
  std::vector<kmPnt3<f32>> enemyGenerals;
};

// An entity as the road connection to the keep sees it.
class simRoadConnected {
 public:
  virtual bool IsRoadActive() const = 0;
  virtual void SetRoadActive(bool active) = 0;
  // Its road connection; null when it has none.
  virtual const entRoadLink* GetRoadConnection() const = 0;
  virtual const std::vector<void*>& GetCells() const = 0;
  // Whether an enemy general holds one of its territory cells.
  virtual bool IsHeldByEnemy() const = 0;

 protected:
  ~simRoadConnected() = default;
};

// The entities the road connection visits: the candidates (the second
// aggregate list less towers and decors), then the defences (wall defences
// and towers) and the soldier buildings without a garrison flag.
struct simRoadConnectionSet {
  std::vector<simRoadConnected*> candidates;
  std::vector<simRoadConnected*> defences;
  // What the filler keeps alive for as long as the set lives.
  std::shared_ptr<void> owner;
};

class simCityFunc {
 public:
  static constexpr f32 kInvSoilCell = 0.00125f;  // 1 / 800
  static constexpr u32 kMaxKernel = 128;
  static constexpr u32 kSecurityLevels = 6;
  static constexpr u8 kUnvisited = 10;
  static constexpr u8 kSteep = 5;
  static constexpr u8 kWall = 255;
  static constexpr u8 kChainLevel = 5;
  static constexpr u8 kRiverSoil = 5;
  static constexpr u8 kSwampSoil = 6;
  static constexpr f32 kThresholdValue = 0.6f;
  static constexpr f32 kFullScale = 16383.f;
  static constexpr f32 kNoRoadDistance = 1000000.f;

  static simCityFunc& Get();

  // Separable box filter of length 2 trunc(size / 800) + 1 (at most 127
  // taps: a larger one is reported and cut); values leaving the grid drop.
  static void BoxBlur(tcGrid<f32>& grid, f32 size);
  // The map of the given ID from the soil code's cells (see the city's water
  // and health maps); false without the map.
  bool ComputeFromSoil(i32 soil, i32 mapId, f32 blurSize, f32 value, f32 offset, bool thresholdMode, f32 threshold,
                       bool withHouses, f32 houseAmount);
  static void ComputeFromSoil(simRawSimulationMap& map, const simCityTerrain& terrain,
                              const std::vector<kmPnt3<f32>>& houses, i32 soil, f32 blurSize, f32 value, f32 offset,
                              bool thresholdMode, f32 threshold, bool withHouses, f32 houseAmount);
  // 3 x 3 weighted mean, borders clamped; false without the map.
  bool SmoothMap(i32 mapId, f32 sideWeight);
  static void SmoothMap(simRawSimulationMap& map, f32 sideWeight);

  // The security feeling map from the city's parameters, the terrain and
  // the entities.
  void ComputeWallSecurity(simRawSimulationMap& map);
  // The same from given inputs: the six level values, the water level, the
  // steepness limit.
  static void ComputeWallSecurity(simRawSimulationMap& map, const simCityTerrain& terrain,
                                  const simCityGridWorld& world, const f32 levelValues[kSecurityLevels], i32 waterLevel,
                                  f32 slopeMax);
  static void RasteriseChains(tcGrid<u8>& obstacles, const simCityGridWorld& world);
  static void RasteriseWalls(tcGrid<u8>& obstacles, const simCityGridWorld& world);

  // Marks the entities linked by road to the keep's road connection; true
  // when at least one was connected.
  static bool UpdateRoadConnection(const entRoadLink* keepRoad, const simRoadConnectionSet& set, bool full);
  static bool SharesTerritoryCell(const std::vector<void*>& cells, const simRoadConnected& entity);

 private:
  static void Flood(tcGrid<u8>& levels, const tcGrid<u8>& obstacles, const std::vector<std::pair<u32, u32>>& generals);
};
