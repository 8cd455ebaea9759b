/*
 * Keeps a grid of signed 16-bit influences over the terrain, writes discs and road values into it,
 * and reads it back for houses and an overlay image. A disc call converts its world centre and
 * ranges to cells, stores them in an operator and lets Disc and Span hand that operator the cells
 * of a filled circle. Road influence is gathered on the points of the shared road graph and
 * reaches cells through WriteRoadValues. Init sets the cell size and the grid, so it comes first;
 * ClearAccumulationDisc must precede AddDiscCapped.
 */
#include "SimulationController/simRawSimulationMap.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Larger maps are refused: a cell size this fine has no use.
constexpr f64 kMaxCells = 4096.0 * 4096.0;
// World coordinates are brought within this before they become cells.
constexpr f32 kFarAway = 1e8f;
constexpr f32 kRoadStep = 0.05f;
// Discs wider than this many cells are not rasterised as circles.
constexpr i32 kHugeRadius = 1 << 16;

// Within the raw range; a value that is no number is 0.
i16 Clamp(f32 v) { return std::isnan(v) ? 0 : static_cast<i16>(std::clamp(v, -16383.f, 16383.f)); }
i16 Clamp(i32 v) { return static_cast<i16>(std::clamp(v, -simMAP_RAW_MAX, simMAP_RAW_MAX)); }

// What an operator gets: the centre cell, the ranges in cells, the value
// and cap in raw units.
struct DiscArgs {
  i32 cx, cy;
  f32 rmin, rmax, value, cap;
  f32 Dist(i32 x, i32 y) const {
    const f64 dx = static_cast<f64>(x) - cx, dy = static_cast<f64>(y) - cy;
    return static_cast<f32>(std::sqrt(dx * dx + dy * dy));
  }
  // Ranges without extent (infinite ones) give no falloff: 0.
  f32 Falloff(f32 dist) const {
    const f32 f = (1.f - (dist - rmin) / (rmax - rmin)) * value;
    return std::isnan(f) ? 0.f : f;
  }
};

// Raises a cell to the disc's value where that is higher. With rmin 2, rmax 6 and value 16383, a
// cell at distance 3 gets 0.75 of it, 12287. Equal ranges never reach the division by rmax - rmin,
// because one of the first two tests catches them.
struct RaiseOp {
  DiscArgs a;
  void operator()(i16& cell, i32 x, i32 y) const {
    const f32 dist = a.Dist(x, y);
    i32 e;
    if (dist <= a.rmin)
      e = static_cast<i32>(std::clamp(a.value, -16383.f, 16383.f));
    else if (dist > a.rmax)
      return;
    else
      e = static_cast<i32>(std::clamp(a.Falloff(dist), -16383.f, 16383.f));
    if (e > cell) cell = static_cast<i16>(e);
  }
};

struct AddOp {
  DiscArgs a;
  void operator()(i16& cell, i32 x, i32 y) const {
    const f32 dist = a.Dist(x, y);
    if (dist <= a.rmin) {
      // The limit is the distance between the two ends of the raw range, so a larger amount would
      // saturate the cell anyway, and the cast stays defined.
      cell = Clamp(cell + static_cast<i32>(std::clamp(a.value, -32766.f, 32766.f)));
    } else if (dist <= a.rmax) {
      cell = Clamp(a.Falloff(dist) + static_cast<f32>(cell));
    }
  }
};

struct ClearOp {
  void operator()(i16& cell, i32, i32) const { cell = 0; }
};

// Adds like AddOp, but stops once the amount recorded in the accumulation cell reaches the cap,
// whatever the cell itself holds. With cap 8000, 6000 accumulated and e 3000, room is 2000: the
// cell gains 2000 and the record becomes 8000. A negative cap runs the mirrored branch.
struct CappedOp {
  DiscArgs a;
  tcGrid<i16>* accumulation;
  void operator()(i16& cell, i32 x, i32 y) const {
    i16& acc = accumulation->At(x, y);
    const f32 dist = a.Dist(x, y);
    if (dist > a.rmax && dist > a.rmin) return;
    const f32 e = dist <= a.rmin ? a.value : a.Falloff(dist);
    const i32 room = static_cast<i32>(Clamp(a.cap - static_cast<f32>(acc)));
    const i16 capped = Clamp(a.cap);
    i32 c = cell;
    if (a.cap > 0.f) {
      if (room <= 0) return;
      if (e >= static_cast<f32>(room)) {
        c += room;
        acc = capped;
      } else {
        c = static_cast<i32>(std::clamp(static_cast<f32>(c) + e, -32766.f, 32766.f));
        acc = Clamp(static_cast<f32>(acc) + e);
      }
      // A saturated cell counts as having used up its cap, so with a cap inside the raw range
      // later discs skip it.
      if (c > simMAP_RAW_MAX) {
        c = simMAP_RAW_MAX;
        acc = capped;
      }
    } else {
      if (room >= 0) return;
      if (e > static_cast<f32>(room)) {
        c = static_cast<i32>(std::clamp(static_cast<f32>(c) + e, -32766.f, 32766.f));
        acc = Clamp(static_cast<f32>(acc) + e);
      } else {
        c += room;
        acc = capped;
      }
      if (c < -simMAP_RAW_MAX) {
        c = -simMAP_RAW_MAX;
        acc = capped;
      }
    }
    cell = Clamp(c);
  }
};

// A position that is no number lies far away.
i32 ToCell(f32 v) { return static_cast<i32>(std::isnan(v) ? kFarAway : std::clamp(v, -kFarAway, kFarAway)); }

// Amounts and ranges that are no number give no disc.
bool AreNumbers(f32 a, f32 b, f32 c = 0.f) { return !std::isnan(a) && !std::isnan(b) && !std::isnan(c); }

}  // namespace

simRawSimulationMap::simRawSimulationMap() : m_id(++s_created) {}

simRawSimulationMap::~simRawSimulationMap() = default;

void simRawSimulationMap::Init(f32 cellSize, u32 positive, u32 negative) {
  m_positiveColour = positive;
  m_negativeColour = negative;
  // Negated so that a NaN size is refused too.
  if (!(cellSize > 0.f) || !std::isfinite(cellSize)) {
    KR_LOG(krLOG_WARNING_FILE, "[simRawSimulationMap] cell size %g refused: 1 taken", static_cast<f64>(cellSize));
    cellSize = 1.f;
  }
  m_cellSizeX = m_cellSizeY = cellSize;
  Resize();
}

void simRawSimulationMap::Resize() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return ResizeTo(0.f, 0.f);
  const tcTerrainSize& size = terrain->GetSize();
  ResizeTo(static_cast<f32>(size.Width) * size.CellSize, static_cast<f32>(size.Height) * size.CellSize);
}

void simRawSimulationMap::ResizeTo(f32 extentX, f32 extentY) {
  // A partial cell at the far edge is dropped: 1050 units at cell size 20 make 52 cells. The
  // accumulation grid is not resized here, which is why AddDiscCapped compares sizes.
  const f64 w = std::trunc(static_cast<f64>(extentX) / m_cellSizeX);
  const f64 h = std::trunc(static_cast<f64>(extentY) / m_cellSizeY);
  m_bDirty = true;
  if (!(w > 0.0 && h > 0.0) || w * h > kMaxCells) {
    if (w * h > kMaxCells)
      KR_LOG(krLOG_WARNING_FILE, "[simRawSimulationMap] map %s of %g x %g cells refused", m_name.GetText(), w, h);
    m_grid.Assign(0, 0, 0);
    if (m_hasCopy) m_copy.Assign(0, 0, 0);
    return;
  }
  m_grid.Assign(static_cast<u32>(w), static_cast<u32>(h), 0);
  if (m_hasCopy) m_copy.Assign(static_cast<u32>(w), static_cast<u32>(h), 0);
}

void simRawSimulationMap::CreateCopyGrid() {
  if (m_hasCopy) return;
  m_hasCopy = true;
  m_copy.Assign(m_grid.GetWidth(), m_grid.GetHeight(), 0);
}

void simRawSimulationMap::UpdateCopyGrid() {
  if (!m_hasCopy) return;
  m_copy.Fit(m_grid.GetWidth(), m_grid.GetHeight());
  std::copy(m_grid.Data(), m_grid.Data() + m_grid.Count(), m_copy.Data());
}

bool simRawSimulationMap::IsInside(f32 x, f32 y) const {
  const f32 fx = x / m_cellSizeX, fy = y / m_cellSizeY;
  // Compared as floats first, because casting NaN or a huge value to i32 is undefined. The lower
  // limit is -1 since the cast truncates towards zero: at cell size 20, x = -10 gives -0.5 and
  // counts as cell 0.
  if (!(fx > -1.f && fy > -1.f && fx < static_cast<f32>(GetWidth()) && fy < static_cast<f32>(GetHeight())))
    return false;
  const i32 cx = static_cast<i32>(fx), cy = static_cast<i32>(fy);
  // Still needed for an empty grid, where -0.5 passes the float test but no cell 0 exists.
  return cx >= 0 && cx < GetWidth() && cy >= 0 && cy < GetHeight();
}

// Adds half a cell before truncating, which GetValue does not: at cell size 20, x = 30 gives cell
// 2 here but reads cell 1 there. The result may lie off the grid; Disc clips it.
void simRawSimulationMap::WorldToCell(f32 x, f32 y, i32& cx, i32& cy) const {
  cx = ToCell(x / m_cellSizeX + 0.5f);
  cy = ToCell(y / m_cellSizeY + 0.5f);
}

f32 simRawSimulationMap::Decode(i16 raw) const {
  return ((m_max - m_min) * static_cast<f32>(raw + simMAP_RAW_MAX)) * simMAP_DECODE + m_min;
}

i16 simRawSimulationMap::Encode(f32 v) const {
  // A value that is no number reads as the middle of the range.
  if (std::isnan(v)) return 0;
  // These returns also cover m_min == m_max, so the division below never meets a zero width. For
  // -1 .. 1, 0.5 gives t = 0.75, 24574 after truncation, and raw 8191.
  if (v <= m_min) return -simMAP_RAW_MAX;
  if (v >= m_max) return simMAP_RAW_MAX;
  const f32 t = (v - m_min) / (m_max - m_min);
  return Clamp(static_cast<i32>(t * 32766.f) - simMAP_RAW_MAX);
}

f32 simRawSimulationMap::GetValue(f32 x, f32 y) const {
  if (!IsInside(x, y)) return 0.f;
  return Decode(m_grid.At(static_cast<u32>(x / m_cellSizeX), static_cast<u32>(y / m_cellSizeY)));
}

void simRawSimulationMap::SetValue(f32 x, f32 y, f32 value) {
  if (!IsInside(x, y) || std::isnan(value)) return;
  m_grid.At(static_cast<u32>(x / m_cellSizeX), static_cast<u32>(y / m_cellSizeY)) = Encode(value);
}

// Works on the raw scale and ignores m_min and m_max: on a map of 0 .. 10, Fill(0) makes cells
// read about 5.
void simRawSimulationMap::Fill(f32 normalised) { m_grid.Fill(Clamp(normalised * 16383.f)); }

void simRawSimulationMap::FillWithRoads(f32 normalised) {
  Fill(normalised);
  if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) graph->SetAllPointValues(normalised);
}

void simRawSimulationMap::SampleRoadPoints() {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return;
  graph->SetAllPointValues(0.f);
  for (const auto& p : graph->GetPoints()) p->value = GetValue(p->position.x, p->position.y);
}

// Blends the two point values linearly from a to b and overwrites the cells passed, so where links
// share a cell the later one wins. At cell size 20 the step is 1 unit, and a link of length 50
// gets 50 samples.
void simRawSimulationMap::WriteRoadValues(bool write) {
  m_bDirty = true;
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!write || !graph) return;
  const f32 step = kRoadStep * m_cellSizeX;
  for (const auto& link : graph->GetLinks()) {
    const simRoadPoint* p0 = link->a;
    const simRoadPoint* p1 = link->b;
    const f32 length = link->length;
    if (!(length > 0.f) || !(step > 0.f)) continue;
    // Samples beyond the grid are skipped one by one.
    for (f32 t = 0.f; t < length; t += step) {
      const f32 u = t / length;
      SetValue(p0->position.x + u * (p1->position.x - p0->position.x),
               p0->position.y + u * (p1->position.y - p0->position.y), p0->value + u * (p1->value - p0->value));
      // Float rounding can swallow the step and leave the loop endless: at cell size 1 this
      // happens by t = 1048576, where floats are 0.125 apart.
      if (t + step == t) break;
    }
  }
}

void simRawSimulationMap::ResetRoadAccumulation() {
  if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance())
    for (const auto& p : graph->GetPoints()) p->accumulated = 0.f;
}

template <class Op>
void simRawSimulationMap::Span(tcGrid<i16>& grid, i32 column, i32 a, i32 b, Op& op) {
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  if (column < 0 || column >= w) return;
  const i32 lo = std::max(std::min(a, b), 0), hi = std::min(std::max(a, b), h - 1);
  for (i32 row = lo; row <= hi; ++row) op(grid.At(column, row), column, row);
}

// Fills a circle by columns with the integer midpoint method; the sign of d decides when y
// shrinks. Each column is visited once, which the adding operators depend on, as a second visit
// would add twice. For r = 2 the walk includes offset (1, 2), which is 2.24 from the centre, so
// the operators that write values test the distance themselves.
template <class Op>
void simRawSimulationMap::Disc(tcGrid<i16>& grid, i32 cx, i32 cy, i32 r, Op& op) {
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  if (r < 0 || !w || !h) return;
  if (r == 0) {
    if (cx >= 0 && cx < w && cy >= 0 && cy < h) op(grid.At(cx, cy), cx, cy);
    return;
  }
  if (r > kHugeRadius) {
    // An absurd radius: every cell of the grid within it, once each.
    const f64 reach = (static_cast<f64>(r) + 0.5) * (static_cast<f64>(r) + 0.5);
    for (i32 col = 0; col < w; ++col)
      for (i32 row = 0; row < h; ++row) {
        const f64 dx = static_cast<f64>(col) - cx, dy = static_cast<f64>(row) - cy;
        if (dx * dx + dy * dy <= reach) op(grid.At(col, row), col, row);
      }
    return;
  }
  i32 x = 0, y = r, d = 3 - 2 * r;
  while (y >= x) {
    Span(grid, cx + x, cy - y, cy + y, op);
    if (x > 0) Span(grid, cx - x, cy - y, cy + y, op);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      // An outer column is drawn only when y is about to shrink, so it is not repeated; at x == y
      // the spans above already covered it.
      if (x != y) {
        Span(grid, cx + y, cy - x, cy + x, op);
        Span(grid, cx - y, cy - x, cy + x, op);
      }
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

namespace {

// The radius in cells, no larger than what reaches every cell of the grid
// from the centre (a larger disc visits the same cells).
i32 RadiusInCells(f32 range, f32 cellSize, i32 cx, i32 cy, i32 w, i32 h) {
  const f32 rf = range / cellSize;
  // NaN and ranges of minus one cell or less give -1, which Disc ignores; a smaller negative
  // fraction truncates to 0, the centre cell alone.
  if (!(rf > -1.f)) return -1;
  const f64 fx = std::max(std::abs(static_cast<f64>(cx)), std::abs(static_cast<f64>(cx) - w));
  const f64 fy = std::max(std::abs(static_cast<f64>(cy)), std::abs(static_cast<f64>(cy) - h));
  // Distance to the farthest grid corner plus a margin: on a 100 x 100 grid with centre (50, 50),
  // a range of 1000 cells becomes 72. An infinite range thus becomes finite before the cast.
  const f64 reach = std::sqrt(fx * fx + fy * fy) + 2.0;
  return static_cast<i32>(std::min<f64>(rf, std::min(reach, 1e9)));
}

}  // namespace

void simRawSimulationMap::RaiseDisc(const kmPnt3<f32>& centre, f32 value, f32 rangeMin, f32 rangeMax) {
  if (!AreNumbers(value, rangeMin)) return;
  RaiseOp op;
  WorldToCell(centre.x, centre.y, op.a.cx, op.a.cy);
  // Reads back the cx and cy just written by WorldToCell, so that call must come first. value is a
  // share of the raw range, not map units.
  op.a = {op.a.cx, op.a.cy, rangeMin / m_cellSizeX, rangeMax / m_cellSizeX, value * 16383.f, 0.f};
  Disc(m_grid, op.a.cx, op.a.cy, RadiusInCells(rangeMax, m_cellSizeX, op.a.cx, op.a.cy, GetWidth(), GetHeight()), op);
}

// Discs add up, but what saturation cuts off is lost: 16000 plus 1000 stops at 16383, and taking
// 1000 off again leaves 15383.
void simRawSimulationMap::AddDisc(const kmPnt3<f32>& centre, f32 value, f32 rangeMin, f32 rangeMax) {
  if (!AreNumbers(value, rangeMin)) return;
  AddOp op;
  WorldToCell(centre.x, centre.y, op.a.cx, op.a.cy);
  op.a = {op.a.cx, op.a.cy, rangeMin / m_cellSizeX, rangeMax / m_cellSizeX, value * 16383.f, 0.f};
  Disc(m_grid, op.a.cx, op.a.cy, RadiusInCells(rangeMax, m_cellSizeX, op.a.cx, op.a.cy, GetWidth(), GetHeight()), op);
}

// Starts a new round of capped adding within the radius: the map's own cells stay, only the record
// of added amounts is zeroed.
void simRawSimulationMap::ClearAccumulationDisc(const kmPnt3<f32>& centre, f32 radius) {
  m_hasAccumulation = true;
  m_accumulation.Fit(m_grid.GetWidth(), m_grid.GetHeight(), 0);
  i32 cx, cy;
  WorldToCell(centre.x, centre.y, cx, cy);
  ClearOp op;
  Disc(m_accumulation, cx, cy, RadiusInCells(radius, m_cellSizeX, cx, cy, GetWidth(), GetHeight()), op);
}

// The cap is shared by the discs since the last clear. With value 0.3 and cap 0.5 on a zero cell
// within rangeMin, the first disc adds 4914 raw and the second only 3277.
void simRawSimulationMap::AddDiscCapped(const kmPnt3<f32>& centre, f32 value, f32 cap, f32 rangeMin, f32 rangeMax) {
  // The accumulation grid comes from ClearAccumulationDisc; without it
  // there is nothing to cap against.
  if (!m_hasAccumulation || !m_accumulation.SameSize(m_grid.GetWidth(), m_grid.GetHeight())) return;
  if (!AreNumbers(value, cap, rangeMin)) return;
  CappedOp op;
  op.accumulation = &m_accumulation;
  WorldToCell(centre.x, centre.y, op.a.cx, op.a.cy);
  op.a = {op.a.cx, op.a.cy, rangeMin / m_cellSizeX, rangeMax / m_cellSizeX, value * 16383.f, cap * 16383.f};
  Disc(m_grid, op.a.cx, op.a.cy, RadiusInCells(rangeMax, m_cellSizeX, op.a.cx, op.a.cy, GetWidth(), GetHeight()), op);
}

// Relies on its callers to have checked that the graph exists.
void simRawSimulationMap::PropagateFrom(const entRoadLink& road, f32 rangeMax) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  graph->SetAllPointDistances(rangeMax);
  if (road.IsLinked()) graph->ComputeDistancesFrom(road.link, road.point);
}

// Works on road points, not cells. An unlinked road returns false only after the point distances
// were reset, whereas AddAlongRoadsCapped returns before touching them.
bool simRawSimulationMap::RaiseAlongRoads(const entRoadLink& road, f32 value, f32 rangeMin, f32 rangeMax) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return false;
  PropagateFrom(road, rangeMax);
  if (!road.IsLinked()) return false;
  graph->RaisePointValuesByDistance(value, rangeMin, rangeMax);
  return true;
}

void simRawSimulationMap::AddAlongRoadsCapped(const entRoadLink& road, f32 value, f32 cap, f32 rangeMin, f32 rangeMax) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph || !road.IsLinked()) return;
  PropagateFrom(road, rangeMax);
  graph->AddPointValuesByDistance(value, cap, rangeMin, rangeMax);
}

// Interpolates along x, or along y when the ends are within 1 unit in x, to avoid dividing by
// almost nothing; if both are that close, u stays 1 and b's value is returned. With ends at x 100
// and 140 holding 2 and 6, a point at 110 gives u = 0.25 and 3.
f32 simRawSimulationMap::GetRoadValueAt(const entRoadLink& road) const {
  if (!road.link) return 0.f;
  const simRoadPoint* p0 = road.link->a;
  const simRoadPoint* p1 = road.link->b;
  const kmPnt3<f32>& q = road.point;
  f32 u = 1.f;
  if (std::fabs(p0->position.x - p1->position.x) > 1.f)
    u = (p0->position.x - q.x) / (p0->position.x - p1->position.x);
  else if (std::fabs(p0->position.y - p1->position.y) > 1.f)
    u = (p0->position.y - q.y) / (p0->position.y - p1->position.y);
  return p0->value + u * (p1->value - p0->value);
}

void simRawSimulationMap::FillColourImage(u8* pixels, i32 colourMin) const {
  const tcGrid<i16>& grid = m_hasCopy ? m_copy : m_grid;
  for (size_t i = 0; i < grid.Count(); ++i) {
    const i32 c = grid.Data()[i];
    const u32 colour = c < 0 ? m_negativeColour : m_positiveColour;
    u8* px = pixels + i * 4;
    px[0] = static_cast<u8>(colour);
    px[1] = static_cast<u8>(colour >> 8);
    px[2] = static_cast<u8>(colour >> 16);
    // Strength becomes alpha, from colourMin to just under 223: with colourMin 32 a full cell gets
    // 32 + 190 = 222, while a zero cell is transparent.
    px[3] = c == 0 ? 0 : static_cast<u8>(colourMin + (((std::abs(c) >> 6) & 255) * (223 - colourMin)) / 256);
  }
}

// The slot picks the source: 5 takes the road value, 8 the cell under the house, the others the
// cell at the road point, with 9 adding the road value. A house lacking what its slot needs keeps
// its old entry.
void simRawSimulationMap::ApplyToHouses(i32 slot, f32 offset, f32 scale) const {
  enum : i32 { kRoadOnly = 5, kPosition = 8, kCellAndRoad = 9, kSlotCount = 15 };
  if (slot < 0 || slot >= kSlotCount) return;
  std::vector<simMapHouse> houses;
  simRoadServices::Get().mapHouses(houses);
  for (const simMapHouse& house : houses) {
    if (!house.slots) continue;
    const entRoadLink* road = house.road;
    const bool linked = road && road->IsLinked() && road->link;
    f32 v;
    if (slot == kRoadOnly) {
      if (!linked) continue;
      v = GetRoadValueAt(*road);
    } else if (slot == kPosition) {
      if (!IsInside(house.position.x, house.position.y)) continue;
      v = GetValue(house.position.x, house.position.y);
    } else {
      if (!linked || !IsInside(road->point.x, road->point.y)) continue;
      v = GetValue(road->point.x, road->point.y);
      if (slot == kCellAndRoad) v += GetRoadValueAt(*road);
    }
    house.slots[slot] = scale * (offset + v);
  }
}

// The list holds plain pointers, each entity at most once, and does not own them.
void simRawSimulationMap::AddListener(entBase* entity) {
  if (std::find(m_listeners.begin(), m_listeners.end(), entity) == m_listeners.end()) m_listeners.push_back(entity);
}

void simRawSimulationMap::RemoveListener(entBase* entity) { std::erase(m_listeners, entity); }
