/*
 * Lays a square grid in the plane of the scene node's first two axes, maps world positions to it
 * and remembers which entity stands on which cell. RebuildAt places the node and SetGrid then
 * derives the cells, corners, road grid and ground carpet from the node's matrix, so the node has
 * to be in place first. ToGrid is the shared projection and range test behind both SnapToGrid and
 * SetCellEntity. Cells and road points are saved as keys, which Serialize reads into holding lists
 * and Link exchanges for pointers.
 */
#include "EntityController/entSquare.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPolygon.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// The saved keys of a pointer list, or the list read back as keys.
template <class T>
bool SerializeSquareKeys(krStreamIO* stream, const std::vector<T*>& objects, std::vector<u32>& saved, u64 count,
                         bool loading) {
  // Loading fills the key list in one read and leaves the pointers to Link; saving writes the keys
  // one by one, straight from the live objects.
  if (loading) {
    saved.assign(static_cast<size_t>(count), 0);
    return count == 0 || stream->Serialize(saved.data(), 4, static_cast<u32>(count)) == count;
  }
  for (T* object : objects) {
    u32 key = cLinkTable::SaveKeyOf(object);
    if (!krStreamMove(stream, &key, 4)) return false;
  }
  return true;
}

}  // namespace

bool entSquare::RebuildAt(const kmMatrix4& matrix) {
  EnsureSceneNode();
  // The grid itself is not touched: cells, corners and road points keep their old values until
  // SetGrid runs.
  SetInWorld(false);
  if (sgGraphic* node = GetSceneNode()) node->SetLocalMatrix(matrix);
  return true;
}

void entSquare::SetGrid(u32 n, f32 cellSize, i32 roadType) {
  // Sizing the cells also empties them, so entities set on an earlier grid are forgotten.
  m_cells.assign(static_cast<size_t>(CellCountOf(n)), nullptr);
  m_n = n;
  m_cellSize = cellSize;
  m_roadType = roadType;
  const simSquareFrame frame = GetFrame();
  const kmPnt3<f32>&origin = frame.origin, &x = frame.axisU, &y = frame.axisV;
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  if (roads) roads->AddSquareGrid(this, frame, static_cast<u32>(std::max(roadType, 0)), &m_points);
  // The area spans n whole cell sizes: 5 points with a cell size of 10 give a side of 50, while
  // the cells number 4 by 4.
  const f32 side = static_cast<f32>(n) * cellSize;
  m_corners[0] = kmPnt2<float>(origin.x, origin.y);
  m_corners[1] = kmPnt2<float>(origin.x + side * x.x, origin.y + side * x.y);
  m_corners[2] = kmPnt2<float>(origin.x + side * (x.x + y.x), origin.y + side * (x.y + y.y));
  m_corners[3] = kmPnt2<float>(origin.x + side * y.x, origin.y + side * y.y);
  if (roads) {
    kmPolygonContour outline;
    for (const kmPnt2<float>& corner : m_corners) outline.push_back(corner);
    m_carpet = roads->AddEntityCarpet(this, outline, roadType);
  }
}

simSquareFrame entSquare::GetFrame() const {
  kmMatrix4 world;
  if (sgGraphic* node = GetSceneNode()) world = node->GetWorldMatrix();
  simSquareFrame frame;
  frame.origin = kmPnt3<f32>(world[12], world[13], world[14]);
  frame.axisU = kmPnt3<f32>(world[0], world[1], world[2]);
  frame.axisV = kmPnt3<f32>(world[4], world[5], world[6]);
  frame.count = m_n;
  frame.spacing = m_cellSize;
  return frame;
}

// Projects the offset from the node's origin onto its two axes; height plays no part, and the axes
// must have unit length for u and v to be distances. With 5 points and a cell size of 10, both
// must lie between 5 and 45. The test for a positive cell size also guards the callers' divisions.
bool entSquare::ToGrid(const kmPnt3<float>& point, f32& u, f32& v) const {
  kmMatrix4 world;
  if (sgGraphic* node = GetSceneNode()) world = node->GetWorldMatrix();
  const f32 px = point.x - world[12], py = point.y - world[13];
  u = px * world[0] + py * world[1];
  v = px * world[4] + py * world[5];
  const f32 h = m_cellSize * 0.5f;
  const f32 upper = m_cellSize * (static_cast<f32>(m_n) - 0.5f);
  return m_cellSize > 0.f && u >= h && u <= upper && v >= h && v <= upper;
}

bool entSquare::SnapToGrid(const kmPnt3<float>& point, kmPnt3<float>& out) const {
  f32 u = 0.f, v = 0.f;
  if (!ToGrid(point, u, v)) return false;
  const f32 h = m_cellSize * 0.5f;
  // Half a cell is taken off before truncating and one index added, which rounds to the nearest
  // grid line: with a cell size of 10, u = 24 gives trunc(1.9) + 1 = 2, the line at 20, and u = 25
  // gives 3, the line at 30.
  const f32 i = std::trunc((u - h) / m_cellSize) + 1.f, j = std::trunc((v - h) / m_cellSize) + 1.f;
  kmMatrix4 world;
  if (sgGraphic* node = GetSceneNode()) world = node->GetWorldMatrix();
  out.x = world[12] + m_cellSize * (i * world[0] + j * world[4]);
  out.y = world[13] + m_cellSize * (i * world[1] + j * world[5]);
  out.z = point.z;
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance()) terrain->GetPositionHeight(out);
  return true;
}

bool entSquare::SetCellEntity(const kmPnt3<float>& point, entBase* entity) {
  f32 u = 0.f, v = 0.f;
  if (!ToGrid(point, u, v)) return false;
  const f32 h = m_cellSize * 0.5f;
  const u64 row = static_cast<u64>((u - h) / m_cellSize), column = static_cast<u64>((v - h) / m_cellSize);
  // A coordinate at the upper bound has the edge's index, outside the cells.
  if (m_n < 2 || row > m_n - 2 || column > m_n - 2) return false;
  // Cells lie row after row with n - 1 in each row, and a new entity replaces the one that was
  // there.
  m_cells[row * (m_n - 1) + column] = entity;
  return true;
}

// An entity can stand on several cells, so the search goes on after the first match. The cells
// hold plain pointers, and one left behind would outlive its entity.
void entSquare::ClearEntity(const entBase* entity) {
  for (entBase*& cell : m_cells)
    if (cell == entity) cell = nullptr;
}

entBase* entSquare::GetCell(u32 row, u32 column) const {
  // The size test has to come first: m_n is unsigned, and m_n - 2 would wrap to a huge bound for 0
  // or 1.
  if (m_n < 2 || row > m_n - 2 || column > m_n - 2) return nullptr;
  return m_cells[static_cast<size_t>(row) * (m_n - 1) + column];
}

simRoadPoint* entSquare::GetPoint(u32 row, u32 column) const {
  // Points have m_n in a row where cells have m_n - 1. Only the combined index is checked, so the
  // column must be below m_n or it lands in a later row.
  const u64 index = static_cast<u64>(column) + static_cast<u64>(row) * m_n;
  return index < m_points.size() ? m_points[static_cast<size_t>(index)] : nullptr;
}

kmPnt2<float> entSquare::GetCentre() const {
  kmPnt2<float> c(0.f, 0.f);
  for (const kmPnt2<float>& corner : m_corners) c = kmPnt2<float>(c.x + corner.x * 0.25f, c.y + corner.y * 0.25f);
  return c;
}

bool entSquare::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kSquareVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kSquareVersion) return true;
  if (version == 1) {
    u32 count = static_cast<u32>(m_points.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    // The count is checked against the bytes left before any list is sized by it, so a damaged
    // record cannot ask for a huge allocation.
    if (loading && !krStreamHolds(stream, static_cast<u64>(count) * 4)) {
      KR_LOG(krLOG_FAILED, "square record: %u grid points with %llu bytes left", count,
             static_cast<unsigned long long>(krStreamBytesLeft(*stream)));
      return false;
    }
    if (!SerializeSquareKeys(stream, m_points, m_savedPoints, count, loading)) return false;
  }
  f32 corners[8];
  for (u32 k = 0; k < 4; ++k) corners[2 * k] = m_corners[k].x, corners[2 * k + 1] = m_corners[k].y;
  if (!krStreamMove(stream, &m_n, 4) || !krStreamMove(stream, &m_cellSize, 4) ||
      !krStreamMove(stream, &m_roadType, 4) || !krStreamMove(stream, &m_carpet, 4) ||
      stream->Serialize(corners, 4, 8) != 8)
    return false;
  // The number of cells is not in the record but follows from the points a side: 5 points mean 16
  // keys.
  const u64 cells = CellCountOf(m_n);
  if (loading) {
    for (u32 k = 0; k < 4; ++k) m_corners[k] = kmPnt2<float>(corners[2 * k], corners[2 * k + 1]);
    if (!krStreamFits(stream, cells, 4)) {
      KR_LOG(krLOG_FAILED, "square record: a grid of %u points a side with %llu bytes left", m_n,
             static_cast<unsigned long long>(krStreamBytesLeft(*stream)));
      // The cells were not resized for the count just read; a size of 0 makes GetCell and
      // SetCellEntity refuse instead of indexing past them.
      m_n = 0;
      return false;
    }
    m_cells.assign(static_cast<size_t>(cells), nullptr);
  }
  return SerializeSquareKeys(stream, m_cells, m_savedCells, cells, loading);
}

bool entSquare::Link() {
  entBase::Link();
  // Without a link table the keys are kept, so a later call can still resolve them.
  if (!g_pLinkTable) return true;
  for (size_t i = 0; i < m_savedCells.size() && i < m_cells.size(); ++i)
    m_cells[i] = m_savedCells[i] ? g_pLinkTable->FindNew<entBase>(m_savedCells[i]) : nullptr;
  // The point list is replaced whole by what the record held, with null for a key of 0, so this
  // step belongs after a load.
  m_points.assign(m_savedPoints.size(), nullptr);
  for (size_t i = 0; i < m_savedPoints.size(); ++i)
    if (m_savedPoints[i]) m_points[i] = g_pLinkTable->FindNewAddress<simRoadPoint>(m_savedPoints[i]);
  m_savedCells.clear();
  m_savedPoints.clear();
  return true;
}
