// The terrain's 16-bit height map, with the slope grid that path-finding and
// placement read, the editor's passage overrides and the protect grid of
// footprint levelling.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"

class krStreamIO;

enum tcPassage : u8 {
  tcPASSAGE_NONE = 0,
  tcPASSAGE_IMPASSABLE = 1,
  tcPASSAGE_PASSABLE = 2,
};

class tcHeightMap {
 public:
  static constexpr u16 kDefaultFill = 0x4000;
  static constexpr u32 kBlockVersion = 3;

  // The map reads the cell size and height scale of this record (the
  // controller's) whenever it derives slopes and normals.
  explicit tcHeightMap(const tcTerrainSize* size);

  // The path-finding limit of the slope grid (500 unless the simulation
  // sets its own).
  static f32 GetSlopeMax();
  static void SetSlopeMax(f32 slopeMax);

  // Wrapping sample: indices are taken modulo the map's size.
  f32 GetSample(i32 i, i32 j) const;
  u16 GetRaw(u32 i, u32 j) const { return m_heights.At(i, j); }
  void SetRaw(u32 i, u32 j, u16 value) { m_heights.At(i, j) = value; }
  // Raw height, bilinear, at sample coordinates; the lowest float when the
  // truncated position lies outside the map; the right and upper neighbours
  // wrap.
  f32 SampleBilinear(f32 fx, f32 fy) const;
  // Unit normal of sample (i, j) from its four neighbours.
  kmPnt3<f32> GetVertexNormal(f32 cellSize, f32 heightScale, u32 i, u32 j) const;

  // Sizes heights and protect grid, fills every height, clears the protect
  // grid, stamps and derives the slopes.
  void Resize(u32 width, u32 height, f32 fill);
  void RecomputeSlope();
  void ApplyPassage(bool recompute);
  void ResetPassage();
  void RefreshPassage();
  void ReapplyPassage();
  bool IsSlopePassable(u32 i, u32 j) const;
  void SetSteepImpassable();

  // The height block of the situation entry, both directions. Reading, a
  // block whose counts do not fit the stream or do not match the
  // controller's size is refused (false, logged) and nothing changes.
  bool Serialize(krStreamIO* stream);

  u32 GetWidth() const { return m_heights.GetWidth(); }
  u32 GetHeight() const { return m_heights.GetHeight(); }
  f32 GetFillHeight() const { return m_fillHeight; }
  i64 GetChangeStamp() const { return m_changeStamp; }
  void Stamp();

  tcGrid<u16>& Heights() { return m_heights; }
  const tcGrid<u16>& Heights() const { return m_heights; }
  tcGrid<f32>& Slope() { return m_slope; }
  const tcGrid<f32>& Slope() const { return m_slope; }
  tcGrid<u8>& Passage() { return m_passage; }
  const tcGrid<u8>& Passage() const { return m_passage; }
  tcGrid<u8>& Protect() { return m_protect; }
  const tcGrid<u8>& Protect() const { return m_protect; }

 private:
  f32 NaturalSlope(u32 i, u32 j) const;
  bool Read(krStreamIO* stream);
  bool Write(krStreamIO* stream);

  const tcTerrainSize* m_pSize;
  tcGrid<u16> m_heights;
  tcGrid<f32> m_slope;
  tcGrid<u8> m_passage;
  tcGrid<u8> m_protect;
  i64 m_changeStamp = 0;
  f32 m_fillHeight = static_cast<f32>(kDefaultFill);
};

// Reads exactly count bytes of a grid, or nothing when they are not all
// there; writes them in save mode. Shared by the terrain's blocks.
bool tcSerializeBytes(krStreamIO* stream, void* data, u64 bytes);
