// The terrain's soil map: the class derived from heights (rock, river), the
// painted soil, the texture variant, the forest floor, and the soil image
// shown as an overlay.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "TERRAINCONTROLLER/tcGrid.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"

class krStreamIO;
class tcHeightMap;

// Ground kinds, shared with the texture sets.
enum tcGroundKind : u8 {
  tcGROUND_NONE = 0,
  tcGROUND_DRY = 1,
  tcGROUND_POOR = 2,
  tcGROUND_RICH = 3,
  tcGROUND_ROCK = 4,
  tcGROUND_RIVER = 5,
  tcGROUND_SWAMP = 6,
  tcGROUND_HUMUS = 7,
};

class tcSoilMap {
 public:
  static constexpr u32 kBlockVersion = 3;
  static constexpr f32 kForestFloorRadius = 500.f;

  // Whether a ground-cover tree stands within the radius of the world point
  // (x, y); filled by the subsystem that owns the forests, none before.
  typedef bool (*ForestQuery)(f32 x, f32 y, f32 radius);
  static void SetForestQuery(ForestQuery query);

  explicit tcSoilMap(const tcTerrainSize* size);

  // The four grids at the terrain's size: class 0, soil poor, variant 0,
  // forest floor 0; dirty. The first reset reads the soil colours.
  void Reset();
  // Classes from the heights in the inclusive rectangle: river under the
  // water level, rock where the normal's z is below 0.75; then the forest
  // floor there.
  void RecomputeClasses(const tcHeightMap& heights, u16 waterLevel, i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RecomputeForestFloor(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RecomputeForestFloor();

  static bool IsRockOrRiver(u8 code) { return code == tcGROUND_ROCK || code == tcGROUND_RIVER; }
  bool IsGroundKind(f32 x, f32 y, u8 kind, bool soilOnly) const;
  u8 GetGroundKind(u32 i, u32 j) const;
  // The kind for drawing: the class, else humus under forest, else the soil.
  u8 GetDrawKind(u32 i, u32 j) const;
  bool IsGroundAllowed(u32 i, u32 j, const std::vector<i32>& excluded) const;

  void SetDirty() { m_bDirty = 1; }
  bool IsDirty() const { return m_bDirty != 0; }
  void BuildSoilImage();
  // The image, W x H packed ARGB words, row by row.
  const std::vector<u32>& GetSoilImage() const { return m_image; }
  void SetSoilColours(u32 dry, u32 poor, u32 rich) { m_colours = {dry, poor, rich}; }
  const std::vector<u32>& GetSoilColours() const { return m_colours; }

  // The soil block of the situation entry. Reading, a block that does not
  // fit the stream or the controller's size is refused (false, logged) and
  // nothing changes.
  bool Serialize(krStreamIO* stream);

  tcGrid<u8>& Classes() { return m_class; }
  tcGrid<u8>& Soils() { return m_soil; }
  tcGrid<u8>& Variants() { return m_variant; }
  tcGrid<u8>& ForestFloor() { return m_forest; }
  const tcGrid<u8>& Classes() const { return m_class; }
  const tcGrid<u8>& Soils() const { return m_soil; }
  const tcGrid<u8>& Variants() const { return m_variant; }
  const tcGrid<u8>& ForestFloor() const { return m_forest; }

 private:
  void ReadColours();
  bool Read(krStreamIO* stream);
  // The inclusive rectangle clipped to the grids; false when empty.
  bool Clip(i32& minX, i32& minY, i32& maxX, i32& maxY) const;

  const tcTerrainSize* m_pSize;
  tcGrid<u8> m_class;
  tcGrid<u8> m_soil;
  tcGrid<u8> m_variant;
  tcGrid<u8> m_forest;
  std::vector<u32> m_image;
  u8 m_bDirty = 1;
  u8 m_bColoursRead = 0;
  std::vector<u32> m_colours = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};
