// What the territories ask of the entity kinds (footprints, outlines, the
// six entity lists, camps and objectives, the troop packages) and of the
// AI's general manager. The entity controller fills them when it ignites;
// an empty one answers as if there were no such entity.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class entBase;
class simTerritoryCell;

// What an entity covers on the ground: a footprint quadrilateral (four
// corners in order), a field's outline polygon, or nothing (a wall defence
// without elements).
struct simTerritoryShape {
  enum Kind : u32 { kNone, kFootprint, kPolygon };
  Kind kind = kNone;
  kmPnt2<f32> corners[4];
  kmPolygonContour polygon;
};

// The entity facts the territory rules read.
struct simTerritoryEntityFacts {
  i32 classId = 0;
  bool active = false;
  bool destroyed = false;
  // A tower whose prototype sets [SIM] "Skills_WaitingTower".
  bool waitingTower = false;
};

struct simTerritoryServices {
  // The entities of the wall-defence, field, building, tower, soldier and
  // training-camp lists, in that order.
  wdServiceSlot<void(std::vector<entBase*>& entities)> coveringEntities;
  wdServiceSlot<void(entBase* entity, simTerritoryEntityFacts& facts)> facts;
  wdServiceSlot<void(entBase* entity, simTerritoryShape& shape)> shape;
  // The entity's territory-cell list (wall defences also set their towers
  // and elements).
  wdServiceSlot<void(entBase* entity, std::vector<simTerritoryCell*>& cells)> getCells;
  wdServiceSlot<void(entBase* entity, const std::vector<simTerritoryCell*>& cells)> setCells;
  // The enemy camps of the entity manager, and a camp's territory link.
  wdServiceSlot<void(std::vector<entBase*>& camps)> enemyCamps;
  wdServiceSlot<void*(entBase* camp)> campTerritory;
  wdServiceSlot<void(entBase* camp, void* territory)> setCampTerritory;
  // An entity's scene position, its show/hide, its destroy operation, its
  // prototype's name and [GRAPHIC] "Scale", and the scale applied.
  wdServiceSlot<kmPnt3<f32>(entBase* entity)> position;
  wdServiceSlot<void(entBase* entity, bool visible)> show;
  wdServiceSlot<void(entBase* entity, bool visible)> showNodeTree;
  wdServiceSlot<void(entBase* entity)> destroy;
  wdServiceSlot<const char*(entBase* entity)> prototypeName;
  wdServiceSlot<void(entBase* entity, f32 scale)> applyScale;
  wdServiceSlot<f32(entBase* entity)> prototypeScale{1.f};
  // The entities standing on a cell (buildings, fields, wall pieces within
  // the grown bounds).
  wdServiceSlot<void(const simTerritoryCell& cell, std::vector<entBase*>& out)> entitiesInCell;
  // The troop packages' positions.
  wdServiceSlot<void(std::vector<kmPnt3<f32>>& positions)> troopPositions;
  // The AI's general manager learns of a captured cell.
  wdServiceSlot<void(simTerritoryCell* cell, const std::vector<entBase*>& entities)> cellCaptured;
  // Whether the extension stops: the scripts' block or a battle running;
  // the game screens' main-screen flag stops it too (genModuleChrono).
  wdServiceSlot<bool()> extensionBlocked;
  // The entity manager's "ShowDebugInfo" switch: the territories' names
  // are drawn while it is on; the simulation's "Tools" command toggles it.
  wdServiceSlot<bool()> showDebugInfo;
  wdServiceSlot<void()> toggleDebugInfo;

  // The editor page: the names of the posing flag table, whether a
  // prototype of a name exists, the placement controller started with a
  // placement type, value and prototype name, and the unit selection.
  wdServiceSlot<void(std::vector<krString>& names)> posingFlagNames;
  wdServiceSlot<bool(const char* prototype)> prototypeExists;
  wdServiceSlot<void(i32 type, i32 value, const char* prototype)> startPosing;
  wdServiceSlot<void(entBase* entity)> selectEntity;

  static simTerritoryServices& Get() {
    static simTerritoryServices services;
    return services;
  }
};
