// A simulation map: one signed 16-bit influence per cell over the whole
// terrain (-16383 .. 16383 for the map's min .. max), written by discs with
// a linear falloff and by road propagation, read back by the houses and
// shown as an overlay.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class entBase;
struct entRoadLink;

constexpr i32 simMAP_RAW_MAX = 16383;
// 1 / 32766 as a single-precision number.
constexpr f32 simMAP_DECODE = 3.0519441e-5f;

// An operational house as the maps write into it: its road connection, its
// scene position and its fifteen received-value slots.
struct simMapHouse {
  const entRoadLink* road = nullptr;
  kmPnt3<f32> position;
  f32* slots = nullptr;
};

class simRawSimulationMap {
 public:
  simRawSimulationMap();
  virtual ~simRawSimulationMap();
  simRawSimulationMap(const simRawSimulationMap&) = delete;
  simRawSimulationMap& operator=(const simRawSimulationMap&) = delete;

  // Colours are 0xAARRGGBB words.
  void Init(f32 cellSize, u32 positive, u32 negative);
  // Sized again from the terrain (or the given world extent), all zero.
  void Resize();
  void ResizeTo(f32 extentX, f32 extentY);
  void CreateCopyGrid();
  void UpdateCopyGrid();

  i32 GetWidth() const { return static_cast<i32>(m_grid.GetWidth()); }
  i32 GetHeight() const { return static_cast<i32>(m_grid.GetHeight()); }
  bool IsInside(f32 x, f32 y) const;
  void WorldToCell(f32 x, f32 y, i32& cx, i32& cy) const;
  // Outside the map a read answers 0 and a write does nothing.
  f32 GetValue(f32 x, f32 y) const;
  void SetValue(f32 x, f32 y, f32 value);
  f32 Decode(i16 raw) const;
  i16 Encode(f32 value) const;
  i16 RawAt(i32 cx, i32 cy) const { return m_grid.At(cx, cy); }
  i16& RawAt(i32 cx, i32 cy) { return m_grid.At(cx, cy); }
  const tcGrid<i16>& GetGrid() const { return m_grid; }
  const tcGrid<i16>* GetAccumulation() const { return m_hasAccumulation ? &m_accumulation : nullptr; }

  void Fill(f32 normalised);
  void FillWithRoads(f32 normalised);
  void SampleRoadPoints();
  void WriteRoadValues(bool write);
  void ResetRoadAccumulation();

  void RaiseDisc(const kmPnt3<f32>& centre, f32 value, f32 rangeMin, f32 rangeMax);
  void AddDisc(const kmPnt3<f32>& centre, f32 value, f32 rangeMin, f32 rangeMax);
  void AddDiscAt(kmPnt3<f32> centre, f32 value, f32 rangeMin, f32 rangeMax) {
    AddDisc(centre, value, rangeMin, rangeMax);
  }
  void ClearAccumulationDisc(const kmPnt3<f32>& centre, f32 radius);
  void AddDiscCapped(const kmPnt3<f32>& centre, f32 value, f32 cap, f32 rangeMin, f32 rangeMax);
  bool RaiseAlongRoads(const entRoadLink& road, f32 value, f32 rangeMin, f32 rangeMax);
  void AddAlongRoadsCapped(const entRoadLink& road, f32 value, f32 cap, f32 rangeMin, f32 rangeMax);
  f32 GetRoadValueAt(const entRoadLink& road) const;

  void SetDirty() { m_bDirty = true; }
  // One 4-byte pixel per cell (blue, green, red, alpha in memory order).
  void FillColourImage(u8* pixels, i32 colourMin) const;
  void ApplyToHouses(i32 slot, f32 offset, f32 scale) const;
  void AddListener(entBase* entity);
  void RemoveListener(entBase* entity);

  krString m_name;
  f32 m_min = -1.f;
  f32 m_max = 1.f;
  f32 m_cellSizeX = 1.f;
  f32 m_cellSizeY = 1.f;
  u32 m_positiveColour = 0;
  u32 m_negativeColour = 0;
  bool m_bDirty = true;
  bool m_bRenderByRoad = false;
  bool m_bRenderByMap = true;
  bool m_bRenderByCarpet = false;
  i32 m_id = 0;
  std::vector<entBase*> m_listeners;

 private:
  template <class Op>
  void Disc(tcGrid<i16>& grid, i32 cx, i32 cy, i32 r, Op& op);
  template <class Op>
  void Span(tcGrid<i16>& grid, i32 column, i32 a, i32 b, Op& op);
  void PropagateFrom(const entRoadLink& road, f32 rangeMax);

  tcGrid<i16> m_grid;
  tcGrid<i16> m_accumulation;
  tcGrid<i16> m_copy;
  bool m_hasAccumulation = false;
  bool m_hasCopy = false;

  static inline i32 s_created = 0;
};
