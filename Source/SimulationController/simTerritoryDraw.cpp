// The walks that lay the border ribbons along territory and cell
// boundaries, and the fill triangles of the terrain patches.
#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Math/kmPolygonFunc.h"
#include "SimulationController/simTerritoryBorder.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// These colours hold alpha in the top byte and RGB below it; kFillAlpha is shifted into that byte
// when a fill colour is made.
constexpr u32 kPickedCellColour = 0x7DFFFFFFu;  // white, alpha 125
constexpr u32 kAllCellsColour = 0x6400FF00u;    // green, alpha 100
constexpr u32 kFillAlpha = 180;

bool DrawContains(const std::vector<simTerritorySegment*>& list, const simTerritorySegment* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Follows the territory's border from this segment, one static strip piece per segment, until the
// loop closes. NextBorderSegment with 0 gives the segment ahead and with 1 the one behind. The
// processed list is shared by the walks of one DrawBorders call, so a border already walked is not
// laid twice.
void simTerritorySegment::WalkBorder(simTerritoryBorderMesh& mesh, const simTerritory* territory, u32 colour,
                                     const simTerritoryCell* excluded0, const simTerritoryCell* excluded1,
                                     std::vector<simTerritorySegment*>& processed, f32 vIn, f32 vOut) {
  if (!points[0] || !points[1]) return;
  // The walk leaves from point 1 when the territory owns the cell on side 1, so the owned side
  // stays on the same hand whichever way the segment was stored.
  const bool reversed = simIsCell(cells[1]) && cells[1]->owner == territory;
  simTerritoryPoint* start = reversed ? points[1] : points[0];
  simTerritoryPoint* from = start;
  simTerritorySegment* current = this;
  // The segment behind the start supplies the first previous normal, so the first piece gets the
  // same three normals as the later ones and the loop has no special joint.
  kmPnt2<f32> nPrev = start->NextBorderSegment(1, this, territory)->GetNormal(territory);
  kmPnt2<f32> nCur = GetNormal(territory);
  bool newStrip = true;
  const u32 limit = simTerritoryWalkLimit();
  for (u32 step = 0; step < limit; ++step) {
    if (DrawContains(processed, current)) return;
    processed.push_back(current);
    simTerritoryPoint* q = current->OtherPoint(from);
    if (!q) return;
    simTerritorySegment* next = q->NextBorderSegment(0, current, territory);
    const kmPnt2<f32> nNext = next->GetNormal(territory);
    // An excluded cell's segments are still walked and marked processed, only not drawn. Setting
    // newStrip keeps the next drawn piece from being joined across the gap.
    if ((excluded0 && current->Touches(excluded0)) || (excluded1 && current->Touches(excluded1))) {
      newStrip = true;
    } else {
      mesh.AddStripPiece(nPrev, nCur, nNext, from->Position(), q->Position(), newStrip, colour, vIn, vOut,
                         simTerritoryBorderMesh::kStatic);
      newStrip = false;
    }
    // Both tests are needed: a border can pass through the same point twice where cells meet at a
    // corner, so reaching the start point alone does not mean the loop is closed.
    if (q == start && next == this) return;
    nPrev = nCur;
    nCur = nNext;
    current = next;
    from = q;
  }
  KR_LOG(krLOG_FAILED, "[simTerritory] a border walk did not close: the border mesh is damaged");
}

// Walks the ring of one cell whoever owns the neighbours, turning with NextSegment instead of
// NextBorderSegment. The pieces go to the static layer in the player's texture band, with the
// colour the caller chose.
void simTerritorySegment::OutlineCell(simTerritoryBorderMesh& mesh, const simTerritoryCell* cell, u32 colour) {
  if (!points[0] || !points[1]) return;
  const bool reversed = cells[1] == cell;
  simTerritoryPoint* start = reversed ? points[1] : points[0];
  simTerritoryPoint* from = start;
  simTerritorySegment* current = this;
  const simTerritorySegment* before = start->NextSegment(1, this);
  // With no segment behind the start, the segment's own normal stands in for the previous one.
  kmPnt2<f32> nPrev = before ? before->GetCellNormal(cell) : GetCellNormal(cell);
  kmPnt2<f32> nCur = GetCellNormal(cell);
  bool newStrip = true;
  const u32 limit = simTerritoryWalkLimit();
  for (u32 step = 0; step < limit; ++step) {
    simTerritoryPoint* q = current->OtherPoint(from);
    if (!q) return;
    simTerritorySegment* next = q->NextSegment(0, current);
    if (!next) return;
    const kmPnt2<f32> nNext = next->GetCellNormal(cell);
    mesh.AddStripPiece(nPrev, nCur, nNext, from->Position(), q->Position(), newStrip, colour, simBAND_PLAYER_IN,
                       simBAND_PLAYER_OUT, simTerritoryBorderMesh::kStatic);
    newStrip = false;
    if (q == start && next == this) return;
    nPrev = nCur;
    nCur = nNext;
    current = next;
    from = q;
  }
  KR_LOG(krLOG_FAILED, "[simTerritory] a cell outline did not close: the border mesh is damaged");
}

void simTerritory::DrawMainCellOutline(simTerritoryBorderMesh& mesh, u32 borderColour) {
  if (mainCell && !mainCell->segments.empty()) mainCell->segments.front()->OutlineCell(mesh, mainCell, borderColour);
}

void simTerritory::DrawBorders(simTerritoryBorderMesh& mesh) {
  if (!enabled) return;
  const u32 c = GetBorderColour();
  const f32 vIn = IsPlayer() ? simBAND_PLAYER_IN : simBAND_OTHER_IN;
  const f32 vOut = IsPlayer() ? simBAND_PLAYER_OUT : simBAND_OTHER_OUT;
  std::vector<simTerritorySegment*> processed;
  // While the front slides, the target cell's edges are left out of the static layer, because
  // DrawMorph draws the moving front in the animated one.
  const simTerritoryCell* target = morphing && simIsCell(targetCell) ? targetCell : nullptr;
  for (simTerritoryCell* cell : cells) {
    // Each walk marks at least its first segment processed: bounded.
    for (std::size_t guard = 0; guard <= cell->segments.size(); ++guard) {
      // One cell can lie on several separate borders, for example an outer edge and the edge of a
      // hole, so the search repeats until no unprocessed border segment is left.
      simTerritorySegment* s = cell->FindOpenBorderSegment(&processed);
      if (!s) break;
      // The main cell is excluded here because DrawMainCellOutline draws its whole ring
      // afterwards.
      s->WalkBorder(mesh, this, c, target, mainCell, processed, vIn, vOut);
      // WalkBorder returns before marking anything when an end point is missing; marking the
      // segment here keeps the search from finding it again.
      if (!DrawContains(processed, s)) processed.push_back(s);
    }
  }
  DrawMainCellOutline(mesh, c);
}

// Refills only the static layer; the animated one is left alone. Code that changes owners, cells
// or point heights sets the dirty flag, and it is cleared here once all strips are in.
void simTerritoryModule::RebuildBorders() {
  simTerritoryBorderMesh& mesh = *m_pBorderMesh;
  mesh.ClearLayer(simTerritoryBorderMesh::kStatic);
  for (simTerritory* t : m_territories) t->DrawBorders(mesh);
  if (m_pPickedCell && !m_pPickedCell->segments.empty())
    m_pPickedCell->segments.front()->OutlineCell(mesh, m_pPickedCell, kPickedCellColour);
  if (m_bShowAllCells)
    for (simTerritoryCell* c : m_cells)
      if (!c->segments.empty()) c->segments.front()->OutlineCell(mesh, c, kAllCellsColour);
  m_bBordersDirty = 0;
}

// Builds exact fill triangles for the squares from x0, y0 up to but not including x1, y1. With x0
// = 0 and x1 = 10 the last column is 9, since j + 1 may not pass x1.
void simTerritoryModule::FillBorderTriangles(simTerritoryFillMesh& mesh, i32 x0, i32 y0, i32 x1, i32 y1) const {
  mesh.Clear();
  const f32 size = GetCellSize();
  const i32 w = m_map.GetWidth(), h = m_map.GetHeight();
  if (!(size > 0.f) || w <= 0 || h <= 0) return;
  // Clamping lets the far corners of squares at the map's edge read the last pixel instead of
  // running outside the map.
  auto pixel = [&](i32 j, i32 e) -> u32 {
    j = std::clamp(j, 0, w - 1);
    e = std::clamp(e, 0, h - 1);
    return reinterpret_cast<const u32*>(m_map.GetRow(static_cast<u32>(e)))[j];
  };
  for (const simTerritoryCell* c : m_cells) {
    if (!c->owner || !c->owner->enabled) continue;
    const u32 colour = (c->owner->colour & 0x00FFFFFFu) | (kFillAlpha << 24);
    const i32 j0 = std::max(x0, simTerrainCellOf(c->bounds[0], size));
    const i32 j1 = std::min(x1, simTerrainCellOf(c->bounds[2], size) + 1);
    const i32 e0 = std::max(y0, simTerrainCellOf(c->bounds[1], size));
    const i32 e1 = std::min(y1, simTerrainCellOf(c->bounds[3], size) + 1);
    for (i32 e = e0; e + 1 <= e1; ++e)
      for (i32 j = j0; j + 1 <= j1; ++j) {
        const u32 p = pixel(j, e);
        // Four equal corner pixels mean no border is seen in this square, so it gets no triangles.
        if (p == pixel(j + 1, e) && p == pixel(j, e + 1) && p == pixel(j + 1, e + 1)) continue;
        const f32 ax = static_cast<f32>(j) * size, ay = static_cast<f32>(e) * size;
        kmPolygonContour square;
        square.push_back(kmPnt2<f32>(ax, ay));
        square.push_back(kmPnt2<f32>(ax + size, ay));
        square.push_back(kmPnt2<f32>(ax + size, ay + size));
        square.push_back(kmPnt2<f32>(ax, ay + size));
        kmPolygon pieces;
        // Clipping the square by a cell outline can leave several separate pieces, so each is
        // triangulated on its own.
        kmPolygonIntersection(pieces, square, c->Contour());
        for (const kmPolygonContour& piece : pieces) {
          kmPolygonContour triangles;
          kmPolygonTriangulate(triangles, piece);
          for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
            simFillVertex v[3];
            for (int k = 0; k < 3; ++k) {
              const kmPnt2<f32>& t = triangles[i + static_cast<std::size_t>(k)];
              // Height is sampled at each triangle corner, while the normal simply points straight
              // up.
              v[k] = {t.x, t.y, TerrainHeight(t.x, t.y), 0.f, 0.f, 1.f, colour};
            }
            mesh.AddTriangle(v[0], v[1], v[2]);
          }
        }
      }
  }
}
