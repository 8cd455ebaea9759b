// The territory mesh editing: the default mesh, border lines drawn across
// the map with their crossings, segments removed, and the cells made again
// for every face the changed segments enclose.
#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Math/kmMath.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// Added at both ends of a new line while searching for crossings, so that an end lying right on a
// segment still cuts it. The two limits below drop crossings too near the ends of the lengthened
// line.
constexpr f32 kLineExtension = 0.4f;
constexpr f32 kFirstUsableT = 0.003f;
constexpr f32 kLastUsableT = 0.997f;

// Takes the pointer out of the list without deleting the object. The result tells the Delete
// methods whether the mesh still held it, so an item no longer listed is not deleted again.
template <class T>
bool MeshErase(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

kmPnt2<f32> MeshFlat(const kmPnt3<f32>& p) { return kmPnt2<f32>(p.x, p.y); }

}  // namespace

// Appends one rectangular cell covering the whole map to the lists, which are not emptied here.
// The corners run from the origin along x first, with the cell on side 0 of each edge and the
// outside on side 1.
void simTerritoryModule::ResetMesh() {
  const f32 size = GetCellSize();
  const u32 w = GetMapWidth(), h = GetMapHeight();
  // A row of w samples spans w - 1 squares: 257 samples of size 100 reach 25600.
  const f32 ex = w > 0 ? static_cast<f32>(w - 1) * size : 0.f;
  const f32 ey = h > 0 ? static_cast<f32>(h - 1) * size : 0.f;
  const kmPnt2<f32> corners[4] = {{0.f, 0.f}, {ex, 0.f}, {ex, ey}, {0.f, ey}};
  simTerritoryPoint* p[4];
  simTerritorySegment* s[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = new simTerritoryPoint();
    p[i]->x = corners[i].x;
    p[i]->y = corners[i].y;
    p[i]->z = TerrainHeight(p[i]->x, p[i]->y);
    m_points.push_back(p[i]);
  }
  for (int i = 0; i < 4; ++i) {
    s[i] = new simTerritorySegment();
    s[i]->SetPoint(0, p[i]);
    s[i]->SetPoint(1, p[(i + 1) % 4]);
    m_segments.push_back(s[i]);
  }
  // The leaving edge is added before the arriving one. FindOriginSegment takes the front segment
  // of the origin point, and ComputeConnectivity expects the outside on its side 1.
  for (int i = 0; i < 4; ++i) {
    p[i]->AddSegment(s[i]);
    p[i]->AddSegment(s[(i + 3) % 4]);
  }
  auto* cell = new simTerritoryCell();
  m_cells.push_back(cell);
  for (int i = 0; i < 4; ++i) {
    s[i]->SetCell(0, cell);
    s[i]->SetCell(1, simTERRITORY_OUTSIDE);
    cell->AddSegment(s[i], p[(i + 1) % 4]);
  }
  cell->polygon.clear();
  // The outline is closed by repeating the first corner as the fifth point.
  for (int i = 0; i <= 4; ++i) cell->polygon.push_back(corners[i % 4]);
  cell->UpdateShape();
  m_bBordersDirty = 1;
}

// Compares the sum of the x and y differences and ignores height, so points one above the other
// count as the same.
bool simTerritoryModule::SamePosition(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) < simTERRITORY_SAME_POINT;
}

simTerritoryPoint* simTerritoryModule::FindPoint(const kmPnt3<f32>& position) const {
  for (simTerritoryPoint* p : m_points)
    if (SamePosition(p->Position(), position)) return p;
  return nullptr;
}

// Searches from the newest point back. A point that is found keeps its own height;
// takeTerrainHeight matters only for a new one, which m_points then owns.
simTerritoryPoint* simTerritoryModule::FindOrCreatePoint(const kmPnt3<f32>& position, bool takeTerrainHeight) {
  for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
    if (SamePosition((*it)->Position(), position)) return *it;
  auto* p = new simTerritoryPoint();
  p->x = position.x;
  p->y = position.y;
  p->z = takeTerrainHeight ? TerrainHeight(position.x, position.y) : position.z;
  m_points.push_back(p);
  return p;
}

// Relies on a mesh point at the map's origin, which ResetMesh creates; returns null when that
// point is missing or has no segments.
simTerritorySegment* simTerritoryModule::FindOriginSegment() const {
  const simTerritoryPoint* origin = FindPoint(kmPnt3<f32>(0.f, 0.f, 0.f));
  return origin && !origin->segments.empty() ? origin->segments.front() : nullptr;
}

void simTerritoryModule::ExtendLine(kmPnt3<f32> line[2]) {
  const f32 dx = line[1].x - line[0].x, dy = line[1].y - line[0].y, dz = line[1].z - line[0].z;
  const f32 l = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(l > 0.f)) return;
  const f32 k = kLineExtension / l;
  line[0] = kmPnt3<f32>(line[0].x - dx * k, line[0].y - dy * k, line[0].z - dz * k);
  line[1] = kmPnt3<f32>(line[1].x + dx * k, line[1].y + dy * k, line[1].z + dz * k);
}

// Collects at most one crossing for each segment and marks the cells on both sides of it as dirty,
// since the new line will cut them. The mesh itself is not changed yet.
void simTerritoryModule::FindIntersections(std::vector<Crossing>& out, const kmPnt3<f32> line[2]) {
  out.clear();
  if (SamePosition(line[0], line[1])) return;
  const kmPnt2<f32> a = MeshFlat(line[0]), b = MeshFlat(line[1]);
  for (simTerritorySegment* s : m_segments) {
    if (!s->points[0] || !s->points[1]) continue;
    const kmPnt2<f32> s0 = s->points[0]->Flat(), s1 = s->points[1]->Flat();
    // A line that ends exactly on a segment's end point meets the mesh there, and no split of that
    // segment is needed.
    if (a == s0 || a == s1 || b == s0 || b == s1) continue;
    kmPnt2<f32> x;
    if (!kmIntersectSegments2D(&x, a, b, s0, s1)) continue;
    Crossing c;
    c.segment = s;
    c.x = x.x;
    c.y = x.y;
    c.z = TerrainHeight(x.x, x.y);
    // The position along the line is taken from x, or from y when the line has no extent in x,
    // which avoids a division by zero. A crossing at x = 50 on a line from 0 to 200 gives 0.25.
    c.t = a.x != b.x ? (x.x - a.x) / (b.x - a.x) : (x.y - a.y) / (b.y - a.y);
    out.push_back(c);
    for (simTerritoryCell* cell : s->cells)
      if (simIsCell(cell)) m_dirtyCells.push_back(cell);
  }
}

// The old segment keeps its first point and now ends at the crossing; a new one runs from there to
// the old second point. Both keep the same direction, so their sides still correspond.
void simTerritoryModule::SplitSegment(const Crossing& crossing) {
  simTerritorySegment* old = crossing.segment;
  const kmPnt3<f32> at(crossing.x, crossing.y, crossing.z);
  // A crossing at one of the segment's ends needs no split; the existing point serves as the
  // joint.
  if (SamePosition(at, old->points[0]->Position()) || SamePosition(at, old->points[1]->Position())) return;
  simTerritoryPoint* p = FindOrCreatePoint(at, false);
  simTerritoryPoint* second = old->points[1];
  auto* s2 = new simTerritorySegment();
  s2->SetPoint(0, p);
  s2->SetPoint(1, second);
  p->AddSegment(s2);
  second->AddSegment(s2);
  second->RemoveSegment(old);
  old->SetPoint(1, p);
  p->AddSegment(old);
  // Only the outside marker is copied. A side that faced a real cell stays empty, and RebuildCells
  // gives it a cell.
  for (u32 side = 0; side < 2; ++side)
    if (old->cells[side] == simTERRITORY_OUTSIDE) s2->SetCell(side, simTERRITORY_OUTSIDE);
  m_segments.push_back(s2);
  m_newSegments.push_back(s2);
}

// A line that crosses nothing marks no cells in FindIntersections, so the cells holding its ends
// are marked here instead.
void simTerritoryModule::AddCellsAtLineEnds(const kmPnt3<f32> line[2]) {
  for (simTerritoryCell* c : m_cells)
    if (c->ContainsEither(MeshFlat(line[0]), MeshFlat(line[1]))) m_dirtyCells.push_back(c);
}

// Splits the crossed segments first, then joins a, the crossings in order and b with new segments,
// and finally rebuilds the cells concerned. The lengthened copy serves only the search; the new
// segments end at a and b themselves.
void simTerritoryModule::AddBorderLine(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  if (SamePosition(a, b)) return;
  kmPnt3<f32> extended[2] = {a, b};
  ExtendLine(extended);
  std::vector<Crossing> crossings;
  FindIntersections(crossings, extended);
  // The list holds each segment at most once, so a split does not spoil the crossings still
  // waiting.
  for (const Crossing& c : crossings) SplitSegment(c);
  if (crossings.empty()) {
    const kmPnt3<f32> line[2] = {a, b};
    AddCellsAtLineEnds(line);
  }
  // Crossings come in the order of the segment list; sorting by t lets the chain run from a to b.
  std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.t < r.t; });
  auto join = [this](simTerritoryPoint* from, simTerritoryPoint* to) {
    auto* s = new simTerritorySegment();
    s->SetPoint(0, from);
    s->SetPoint(1, to);
    from->AddSegment(s);
    to->AddSegment(s);
    m_segments.push_back(s);
    m_newSegments.push_back(s);
  };
  simTerritoryPoint* start = FindOrCreatePoint(a, true);
  f32 lastT = 0.f;
  for (const Crossing& c : crossings) {
    // Where the line passes through a point shared by several segments, the crossings have the
    // same t; joining them would make a segment of no length. The next position test catches those
    // that differ only by rounding.
    if (c.t == lastT || !(c.t > kFirstUsableT && c.t < kLastUsableT)) continue;
    // Normally finds the point that SplitSegment just made, which ties the new segment to both
    // halves.
    simTerritoryPoint* e = FindOrCreatePoint(kmPnt3<f32>(c.x, c.y, c.z), true);
    if (SamePosition(start->Position(), e->Position())) continue;
    join(start, e);
    lastT = c.t;
    start = e;
  }
  simTerritoryPoint* end = FindOrCreatePoint(b, true);
  if (end != start) join(start, end);
  RebuildCells();
  m_pPickedCell = nullptr;
  RefreshEditorPage();
}

// Takes out an inner segment and merges or remakes the cells around it. The map's outer edge is
// refused, since the outside must stay closed off.
void simTerritoryModule::RemoveSegment(simTerritorySegment* segment) {
  if (!segment || std::find(m_segments.begin(), m_segments.end(), segment) == m_segments.end()) return;
  if (segment->cells[0] == simTERRITORY_OUTSIDE || segment->cells[1] == simTERRITORY_OUTSIDE) return;
  // Cells around both end points are marked, not just the two beside the segment, and this has to
  // happen before the links to it are cut.
  for (simTerritoryPoint* p : segment->points) {
    if (!p) continue;
    for (const simTerritorySegment* s : p->segments)
      for (simTerritoryCell* c : s->cells)
        if (simIsCell(c)) m_dirtyCells.push_back(c);
  }
  // The end points are copied because the segment is deleted before they are checked for remaining
  // segments.
  simTerritoryPoint* ends[2] = {segment->points[0], segment->points[1]};
  for (simTerritoryPoint* p : ends)
    if (p) p->RemoveSegment(segment);
  for (simTerritoryCell* c : segment->cells)
    if (simIsCell(c)) c->RemoveSegment(segment);
  MeshErase(m_newSegments, segment);
  DeleteSegment(segment);
  for (simTerritoryPoint* p : ends)
    if (p && p->segments.empty()) DeletePoint(p);
  RebuildCells();
  m_pPickedCell = nullptr;
  RefreshEditorPage();
}

// Replaces the dirty cells: their segments are gathered, cut loose from them and walked again to
// make new cells. Entities are assigned last, once the cell list is final.
void simTerritoryModule::RebuildCells() {
  // The dirty cells in the order of the cell list (not by address), so the
  // new cells' names follow the mesh and not the heap.
  std::vector<simTerritoryCell*> dirty;
  for (simTerritoryCell* c : m_cells)
    if (std::find(m_dirtyCells.begin(), m_dirtyCells.end(), c) != m_dirtyCells.end()) dirty.push_back(c);
  // The deleted cells' segments join those already waiting in m_newSegments, so the whole outline
  // of each affected face is walked again.
  for (simTerritoryCell* c : dirty)
    for (simTerritorySegment* s : c->segments)
      if (std::find(m_segments.begin(), m_segments.end(), s) != m_segments.end()) m_newSegments.push_back(s);
  // Sides must no longer point to a dirty cell when ComputeConnectivity runs, because it creates
  // cells only for empty sides.
  for (simTerritorySegment* s : m_newSegments)
    for (simTerritoryCell* c : dirty) s->ForgetCell(c);
  // DeleteCell also erases from m_dirtyCells, which is why this loop runs over the local copy.
  for (simTerritoryCell* c : dirty) DeleteCell(c);
  m_dirtyCells.clear();
  // A segment met twice is walked once.
  std::vector<simTerritorySegment*> work;
  for (simTerritorySegment* s : m_newSegments)
    if (std::find(work.begin(), work.end(), s) == work.end()) work.push_back(s);
  m_newSegments.clear();
  ComputeConnectivity(work);
  RemoveOrphanCells();
  m_bBordersDirty = 1;
  ReassignAllEntityCells();
  ClaimCellsUnderEntities();
}

// Gives a cell to each empty side of the listed segments. AssignCellAround passes the cell on
// round the face, so later segments whose side is already set are skipped.
void simTerritoryModule::ComputeConnectivity(const std::vector<simTerritorySegment*>& segments) {
  // The outside is assigned first so that the area round the map is not taken for a new cell.
  if (simTerritorySegment* o = FindOriginSegment())
    o->AssignCellAround(1, simTERRITORY_OUTSIDE);
  else
    KR_LOG(krLOG_FAILED, "ComputeConnectivity() problem");
  for (simTerritorySegment* r : segments) {
    if (!r->cells[0]) {
      simTerritoryCell* c = r->cells[1];
      // When side 1 has a real cell and IsFaceOfCell(0) is false, that cell is used here as well,
      // so a segment can have the same cell on both sides.
      if (!simIsCell(c) || r->IsFaceOfCell(0)) {
        c = new simTerritoryCell();
        m_cells.push_back(c);
      }
      r->AssignCellAround(0, c);
    }
    if (!r->cells[1]) {
      simTerritoryCell* c = r->cells[0];
      if (r->IsFaceOfCell(1)) {
        c = new simTerritoryCell();
        m_cells.push_back(c);
      }
      r->AssignCellAround(1, c);
    }
  }
}

// Marks all cells, clears the mark of those some segment still refers to, and deletes the rest.
void simTerritoryModule::RemoveOrphanCells() {
  for (simTerritoryCell* c : m_cells) c->scratchMark = 1;
  for (const simTerritorySegment* s : m_segments)
    for (simTerritoryCell* c : s->cells)
      if (simIsCell(c)) c->scratchMark = 0;
  // The orphans are collected first because DeleteCell erases from m_cells, which would upset a
  // loop running over that list.
  std::vector<simTerritoryCell*> orphans;
  for (simTerritoryCell* c : m_cells)
    if (c->scratchMark) orphans.push_back(c);
  for (simTerritoryCell* c : orphans) DeleteCell(c);
}

// Cuts the links from the owner, the territories, the segments, the picked cell and the dirty list
// before the cell is freed. The segments stay in the mesh with an empty side.
void simTerritoryModule::DeleteCell(simTerritoryCell* cell) {
  if (!MeshErase(m_cells, cell)) return;
  cell->SetOwner(nullptr, true);
  for (simTerritory* t : m_territories) {
    t->ForgetCell(cell);
    t->RemoveCell(cell);
  }
  for (simTerritorySegment* s : m_segments) s->ForgetCell(cell);
  if (m_pPickedCell == cell) m_pPickedCell = nullptr;
  std::erase(m_dirtyCells, cell);
  delete cell;
}

// Clears only the two segment lists. Links from end points and cells must be removed beforehand,
// as RemoveSegment does.
void simTerritoryModule::DeleteSegment(simTerritorySegment* segment) {
  if (!MeshErase(m_segments, segment)) return;
  std::erase(m_newSegments, segment);
  delete segment;
}

// The point must have no segments left, since nothing here detaches them.
void simTerritoryModule::DeletePoint(simTerritoryPoint* point) {
  if (!MeshErase(m_points, point)) return;
  delete point;
}

// Samples the terrain again for points inside the given range of squares, both limits included:
// with a size of 100, x0 = 2 and x1 = 5 cover x from 200 to 500. The ribbons follow the points, so
// they are marked for rebuilding.
void simTerritoryModule::UpdatePointHeights(i32 x0, i32 y0, i32 x1, i32 y1) {
  const f32 size = GetCellSize();
  const f32 minX = size * static_cast<f32>(x0), maxX = size * static_cast<f32>(x1);
  const f32 minY = size * static_cast<f32>(y0), maxY = size * static_cast<f32>(y1);
  for (simTerritoryPoint* p : m_points)
    if (p->x >= minX && p->x <= maxX && p->y >= minY && p->y <= maxY) p->z = TerrainHeight(p->x, p->y);
  m_bBordersDirty = 1;
}

// Compares squared distances in three dimensions and takes a single root at the end. Without a
// result, point is null, out is left unchanged and simTERRITORY_FAR is returned.
f32 simTerritoryModule::NearestPoint(const kmPnt3<f32>& position, kmPnt3<f32>& out, simTerritoryPoint*& point) const {
  f32 best = simTERRITORY_FAR;
  point = nullptr;
  for (simTerritoryPoint* p : m_points) {
    const f32 dx = p->x - position.x, dy = p->y - position.y, dz = p->z - position.z;
    const f32 d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      point = p;
    }
  }
  if (!point) return simTERRITORY_FAR;
  out = point->Position();
  return std::sqrt(best);
}

// Unlike NearestPoint, this measures on the flat map, so a difference in height does not count.
// Segments lacking an end point are passed over.
f32 simTerritoryModule::NearestSegment(const kmPnt3<f32>& position, kmPnt3<f32>& out,
                                       simTerritorySegment*& segment) const {
  f32 best = simTERRITORY_FAR, bestT = 0.f;
  segment = nullptr;
  for (simTerritorySegment* s : m_segments) {
    if (!s->points[0] || !s->points[1]) continue;
    f32 t = 0.f;
    const f32 d = SquaredDistanceToSegment2D(position, s->points[0]->Position(), s->points[1]->Position(), t);
    if (d < best) {
      best = d;
      bestT = t;
      segment = s;
    }
  }
  if (!segment) return simTERRITORY_FAR;
  const kmPnt3<f32> a = segment->points[0]->Position(), b = segment->points[1]->Position();
  // Height is blended along the segment too: ends at 40 and 80 with bestT = 0.25 give 50, which
  // may differ from the terrain there.
  out = kmPnt3<f32>(a.x + bestT * (b.x - a.x), a.y + bestT * (b.y - a.y), a.z + bestT * (b.z - a.z));
  return std::sqrt(best);
}
