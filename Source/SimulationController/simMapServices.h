// What the city's map rebuilds read of the entities and the city grids. The
// entity controller fills the entity side when it starts.
// The simulation controller fills the city grid computations (rivers,
// swamps, the 3 x 3 smoothing and the wall security flood).
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"

class entBase;
class simRawSimulationMap;
struct entRoadLink;

// The lists a rebuild walks: the emitter entities of faith, leisure and
// health (grouped by prototype in list order), the granaries (keeps
// included), the buildings, the towers and the second aggregate list.
enum simMapList : u32 {
  simMAPLIST_FAITH,
  simMAPLIST_LEISURE,
  simMAPLIST_HEALTH,
  simMAPLIST_GRANARIES,
  simMAPLIST_BUILDINGS,
  simMAPLIST_TOWERS,
  simMAPLIST_AGGREGATE,
  simMAPLIST_COUNT
};

// One reach of an impact: amount, full-strength radius, zero radius.
struct simMapImpact {
  f32 value = 0.f;
  f32 rangeMin = 0.f;
  f32 rangeMax = 0.f;
};

// An entity as the rebuilds see it, with its prototype's transmitter.
struct simMapEntity {
  entBase* entity = nullptr;
  const void* group = nullptr;  // its prototype: entities of one prototype form an emitter group
  kmPnt3<f32> position;
  const entRoadLink* road = nullptr;  // its road connection
  bool operational = false;           // the entity test of work and supply
  bool live = false;                  // hit points, not a preview, not destroyed, active
  bool enabled = false;
  bool constructing = false;
  bool hasTroops = false;
  u32 troopUnits = 0;
  // Pool members over the required count, 1 without a required count.
  f32 staffing = 1.f;
  bool hasTransmitter = false;
  simMapImpact faith, leisure, health, water, fire, safety;
  f32 safetyWithTroops = 0.f;
  f32 fireHeight = 0.f;
  f32 foodSupply = 0.f;
  bool suppliesFood = false;
  f32 catastrophe = 0.f;         // the strength of the catastrophe linked to it
  f32 leisureCatastrophe = 0.f;  // the same for its leisure
};

struct simMapServices {
  wdServiceSlot<void(simMapList list, std::vector<simMapEntity>& out)> collect;
  // Clears the entity's enabled flag (a leisure catastrophe), or sets it
  // again (the catastrophe is over).
  wdServiceSlot<void(entBase* entity, bool enabled)> setEnabled;
  // Whether the prototype controller exists.
  wdServiceSlot<bool()> prototypesReady;
  // The food rebuild's producers take their first reachable granary and
  // refresh their shortage markers.
  wdServiceSlot<void()> linkProducers;
  // The troops' monthly food upkeep and the food need of the standing houses.
  wdServiceSlot<f32()> troopsFoodUpkeep;
  wdServiceSlot<f32()> housesFoodNeed;
  // The city grid computations.
  wdServiceSlot<void(i32 soil, i32 mapId, f32 blur, f32 value, f32 offset, bool threshold, f32 limit, bool houses,
                     f32 houseAmount)>
      computeFromSoil;
  wdServiceSlot<void(i32 mapId, f32 sideWeight)> smoothMap;
  wdServiceSlot<void(simRawSimulationMap& map)> computeWallSecurity;
  // The invasion grid shown on the terrain, or hidden (the Tools command
  // "ShowMapInvasion").
  wdServiceSlot<void()> toggleInvasionMap;

  static simMapServices& Get() {
    static simMapServices services;
    return services;
  }
};
