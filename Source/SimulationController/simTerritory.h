// The territories and the mesh that divides the map: border points, border
// segments joining two points, and cells, the faces the segments enclose. A
// territory is a named, coloured set of cells with a kind, its enemy camps
// and its objectives. The territory module owns every record; the records
// point at one another without owning.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class entBase;
class krStreamIO;
class simTerritory;
class simTerritoryBorderMesh;
class simTerritoryCell;
class simTerritorySegment;

// Territory kinds, in the order of the editor's type list.
enum simTerritoryType : i32 {
  simTERRITORY_BRIGAND = 0,
  simTERRITORY_FIEF = 1,
  simTERRITORY_INVASION = 2,
  simTERRITORY_PLAYER = 3,
};

// The outside marker: the area beyond the map edge, stored as -1 in a cell
// reference. A territory's target uses the same value for "none found".
inline simTerritoryCell* const simTERRITORY_OUTSIDE =
    reinterpret_cast<simTerritoryCell*>(~static_cast<std::uintptr_t>(0));
constexpr u32 simTERRITORY_OUTSIDE_KEY = 0xFFFFFFFFu;

// A real cell: neither empty nor the outside marker.
inline bool simIsCell(const simTerritoryCell* ref) { return ref && ref != simTERRITORY_OUTSIDE; }

// The mesh walks turn around a face; a sound face has at most twice as many
// steps as the mesh has segments. A walk that goes on longer runs in a
// cycle of a damaged mesh and is stopped.
u32 simTerritoryWalkLimit();

class simTerritoryPoint {
 public:
  virtual ~simTerritoryPoint();

  void AddSegment(simTerritorySegment* segment);
  void RemoveSegment(simTerritorySegment* segment);
  // The neighbour of the segment in angle order: direction 0 the previous
  // entry, 1 the next, wrapping. Null when the segment is not in the list.
  simTerritorySegment* NextSegment(u32 direction, const simTerritorySegment* segment) const;
  simTerritorySegment* NextBorderSegment(u32 direction, simTerritorySegment* segment,
                                         const simTerritory* territory) const;
  simTerritorySegment* NextBorderSegmentAfter(u32 direction, simTerritorySegment* segment,
                                              const simTerritory* territory) const;
  i32 IndexOf(const simTerritorySegment* segment) const;
  kmPnt2<f32> Flat() const { return kmPnt2<f32>(x, y); }
  kmPnt3<f32> Position() const { return kmPnt3<f32>(x, y, z); }

  bool Serialize(krStreamIO* stream);
  bool Link();

  f32 x = 0.f, y = 0.f, z = 0.f;
  std::vector<simTerritorySegment*> segments;
  std::vector<f32> angles;
  std::vector<u32> savedSegments;
};

class simTerritorySegment {
 public:
  virtual ~simTerritorySegment();

  void SetPoint(u32 index, simTerritoryPoint* point) { points[index & 1] = point; }
  void SetCell(u32 index, simTerritoryCell* ref) { cells[index & 1] = ref; }
  void SetCellFrom(u32 side, const simTerritoryPoint* point, simTerritoryCell* ref);
  void ForgetCell(const simTerritoryCell* cell);
  bool HasCell(u32 side) const { return simIsCell(cells[side & 1]); }
  bool Touches(const simTerritoryCell* cell) const { return cells[0] == cell || cells[1] == cell; }
  simTerritoryPoint* OtherPoint(const simTerritoryPoint* point) const {
    return point == points[0] ? points[1] : points[0];
  }
  bool HasOwnerOnSide(u32 side, const simTerritoryPoint* point, const simTerritory* territory) const;
  kmPnt2<f32> GetNormal(const simTerritory* territory) const;
  kmPnt2<f32> GetCellNormal(const simTerritoryCell* cell) const;
  // The face walk: stores the reference on the walked side of every
  // segment of the face. False when the walk met a damaged mesh.
  bool AssignCellAround(u32 side, simTerritoryCell* ref);
  bool IsFaceOfCell(u32 side);
  // Gathers the segments of the face on the side (in walk order, with the
  // point each was reached at); false on a damaged mesh.
  bool WalkFace(u32 side, std::vector<simTerritorySegment*>& faceSegments,
                std::vector<simTerritoryPoint*>* reachedPoints) const;

  // Border ribbons.
  void WalkBorder(simTerritoryBorderMesh& mesh, const simTerritory* territory, u32 colour,
                  const simTerritoryCell* excluded0, const simTerritoryCell* excluded1,
                  std::vector<simTerritorySegment*>& processed, f32 vIn, f32 vOut);
  void OutlineCell(simTerritoryBorderMesh& mesh, const simTerritoryCell* cell, u32 colour);

  bool Serialize(krStreamIO* stream);
  bool Link();

  simTerritoryPoint* points[2] = {nullptr, nullptr};
  simTerritoryCell* cells[2] = {nullptr, nullptr};
  u32 savedPoints[2] = {0, 0};
  u32 savedCells[2] = {0, 0};
};

class simTerritoryCell {
 public:
  // The name "CELL_%d" with the next number.
  simTerritoryCell();
  virtual ~simTerritoryCell();

  void AddSegment(simTerritorySegment* segment, const simTerritoryPoint* point);
  void RemoveSegment(const simTerritorySegment* segment);
  void SetEnabled(bool flag) { enabled = flag ? 1 : 0; }
  bool ContainsPoint(f32 px, f32 py) const;
  bool ContainsEither(const kmPnt2<f32>& a, const kmPnt2<f32>& b) const;
  kmPnt3<f32> GetCentre() const;
  bool IsNeighbour(const simTerritoryCell* cell) const;
  void SetOwner(simTerritory* territory, bool refresh);
  void ClearOwner() { owner = nullptr; }
  bool HasTroops() const;
  simTerritoryCell* FindCapturableNeighbour() const;
  simTerritorySegment* FindOpenBorderSegment(const std::vector<simTerritorySegment*>* processed) const;
  void BuildFrontLines(std::vector<kmPnt2<f32>>& oldLine, std::vector<kmPnt2<f32>>& newLine,
                       const simTerritory* territory) const;
  void DrawRandomKey();
  // Area and bounds from the polygon.
  void UpdateShape();
  bool Overlaps(f32 minX, f32 minY, f32 maxX, f32 maxY) const {
    return !(maxX < bounds[0] || minX > bounds[2] || maxY < bounds[1] || minY > bounds[3]);
  }
  const kmPolygonContour& Contour() const { return polygon; }

  bool Serialize(krStreamIO* stream);
  bool SerializePuzzle(krStreamIO* stream);
  // A puzzle import links the segments only.
  bool Link(bool segmentsOnly);

  std::vector<simTerritorySegment*> segments;
  kmPolygonContour polygon;
  f32 area = 0.f;
  f32 bounds[4] = {0.f, 0.f, 0.f, 0.f};  // min x, min y, max x, max y
  krString name;
  u8 enabled = 1;
  u8 scratchMark = 0;
  u8 blocked = 0;
  u32 randomKey = 0;
  simTerritory* owner = nullptr;
  u32 savedOwner = 0;
  std::vector<u32> savedSegments;

 private:
  bool SerializeShape(krStreamIO* stream, u32 version, bool puzzle);
};

class simTerritory {
 public:
  static constexpr u32 kVersion = 10;
  static constexpr u32 kNeverInvades = 0;
  static constexpr f32 kNever = -1.f;

  simTerritory();
  virtual ~simTerritory();

  void SetName(const char* text) { name = text ? text : ""; }
  void SetType(i32 value) { type = value; }
  void SetColour(u32 value) { colour = value; }
  void SetAlpha(u8 value) { alpha = value; }
  void SetInvasionTime(f32 t) {
    invasionTime = t;
    extensionTimer = 0.f;
  }
  void SetEnabled(bool flag);
  void AddCell(simTerritoryCell* cell);
  void RemoveCell(simTerritoryCell* cell);
  void SetMainCell(simTerritoryCell* cell);
  void FixMainCell();
  void ReleaseCells();
  bool IsAdjacent(const simTerritoryCell* cell) const;
  bool IsPlayer() const { return type == simTERRITORY_PLAYER; }
  bool IsInvasion() const { return type == simTERRITORY_INVASION; }
  bool HasCell(const simTerritoryCell* cell) const;
  f32 GetArea() const;
  kmPnt3<f32> GetCentre() const;
  void AddCamp(entBase* entity);
  void AddObjective(entBase* entity);
  void RemoveEntity(entBase* entity);
  void DestroyEntities();
  void UpdateCampVisibility();
  void UpdateObjectiveVisibility();
  void SetFlagNodesVisible(bool visible);
  void ForgetCell(const simTerritoryCell* cell);
  bool CollectEntitiesInCell(std::vector<entBase*>& out, const simTerritoryCell* cell) const;
  // The colour with its alpha byte replaced by the territory's alpha.
  u32 GetBorderColour() const { return (colour & 0x00FFFFFFu) | (static_cast<u32>(alpha) << 24); }

  // The extension.
  void Progress(f32 seconds);
  // The growth counted again from the start of its period.
  void RestartGrowth();
  // The cell chosen for the next growth forgotten with the progress made
  // towards it.
  void ClearPendingGrowth();
  void PrepareMorph();
  kmPnt3<f32> GetFrontPoint(f32 morph, f32 s) const;
  void DrawMorph(f32 morph);

  // Borders.
  void DrawBorders(simTerritoryBorderMesh& mesh);
  void DrawMainCellOutline(simTerritoryBorderMesh& mesh, u32 borderColour);

  bool Serialize(krStreamIO* stream);
  void SF_TerritoryLinkSituation();

  i32 type = simTERRITORY_BRIGAND;
  krString name;
  u32 colour = 0xFFFF0000u;
  u8 alpha = 180;
  std::vector<entBase*> objectives;
  std::vector<entBase*> camps;
  u32 shownCampCount = 1000;
  u8 enabled = 1;
  u8 extensionAllowed = 1;
  f32 invasionTime = 30.f;
  f32 extensionTimer = 0.f;
  std::vector<simTerritoryCell*> cells;
  simTerritoryCell* mainCell = nullptr;
  simTerritoryCell* targetCell = nullptr;
  std::vector<kmPnt2<f32>> oldFront;
  std::vector<kmPnt2<f32>> newFront;
  u8 blinkDrawn = 0;
  u8 morphing = 0;
  f32 oldFrontLength = 0.f;
  f32 newFrontLength = 0.f;
  std::vector<f32> oldFrontParams;
  std::vector<f32> newFrontParams;

  // Saved keys between the read and the link.
  std::vector<u32> savedObjectives;
  std::vector<u32> savedCamps;
  std::vector<u32> savedCells;
  u32 savedTarget = 0;
  u32 savedMain = 0;
};
