// A paved square: a regular grid laid in a rotated square area. It hands its
// grid to the road graph, keeps which building stands on each grid cell and
// snaps positions to its inner grid points.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"

class simRoadPoint;
struct simSquareFrame;

class entSquare : public entBase {
 public:
  static constexpr u32 kSquareVersion = 1;

  u32 GetClassID() const override { return entCLASS_SQUARE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_SQUARE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entSquare); }
  void Destroy() override { MarkDestroyed(); }
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_SQUARE || entBase::IsKindOf(classId); }
  bool RebuildAt(const kmMatrix4& matrix) override;

  // The cells (n - 1)^2 for n points a side (none for n below 2).
  static u64 CellCountOf(u32 n) { return n > 1 ? static_cast<u64>(n - 1) * (n - 1) : 0; }

  // Sizes the cells, hands the grid to the road graph, and lays the ground.
  void SetGrid(u32 n, f32 cellSize, i32 roadType);
  // The inner grid point nearest the point, with the ground's height; false
  // outside the snapping area.
  bool SnapToGrid(const kmPnt3<float>& point, kmPnt3<float>& out) const;
  bool SetCellEntity(const kmPnt3<float>& point, entBase* entity);
  void ClearEntity(const entBase* entity);
  void SetPoints(const std::vector<simRoadPoint*>& points) { m_points = points; }
  simRoadPoint* GetPoint(u32 row, u32 column) const;
  kmPnt2<float> GetCentre() const;

  u32 GetPointCount() const { return m_n; }
  f32 GetCellSize() const { return m_cellSize; }
  i32 GetRoadType() const { return m_roadType; }
  entBase* GetCell(u32 row, u32 column) const;
  const kmPnt2<float>* GetCorners() const { return m_corners; }
  // The grid as the road graph lays it: the scene node's origin and axes.
  simSquareFrame GetFrame() const;
  i32 GetCarpetKey() const { return m_carpet; }
  void SetCarpetKey(i32 key) { m_carpet = key; }

 private:
  // Along the square's axes, from its origin.
  bool ToGrid(const kmPnt3<float>& point, f32& u, f32& v) const;

  std::vector<entBase*> m_cells;
  u32 m_n = 0;
  f32 m_cellSize = 0.f;
  i32 m_roadType = 0;
  i32 m_carpet = -1;
  kmPnt2<float> m_corners[4];
  std::vector<simRoadPoint*> m_points;
  std::vector<u32> m_savedCells;
  std::vector<u32> m_savedPoints;
};
