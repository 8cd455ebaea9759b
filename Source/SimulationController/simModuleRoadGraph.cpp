/*
 * Keeps the road network as a graph of points and links: builds it, searches it, walks distances
 * over it and saves it. A new road is cut into short pieces, clipped against the squares, split
 * where it crosses other links and joined through shared points; types with a carpet layer are
 * also drawn as strips. The graph owns points and links, while incident lists, search cells and
 * the lowered-point list hold bare pointers that removals must drop. Walks leave their distances
 * in the points, so reset these first. Loading takes two steps: Serialize reads keys, then
 * LinkSituation turns them into pointers.
 */
#include "SimulationController/simModuleRoadGraph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmMath.h"
#include "Math/kmPolygon.h"
#include "SectorController/secCarpetLayer.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secCarpetPolygon.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simRoadServices.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Pi times 1/180. ReadTypes applies it to the angle it reads, so an entry of 90 is kept as about
// 1.5708.
constexpr f32 kDegreesToRadians = 3.1415927f * 0.0055555557f;
// Crossings in the first or last 0.3 percent of a new piece put no node on it: for a piece 1000
// long, that is within 3 of either end.
constexpr f32 kSplitMinT = 0.003f;
constexpr f32 kSplitMaxT = 0.997f;
// Squared so that it compares directly with squared distances: a house 4499 away counts, one at
// 4500 does not.
constexpr f32 kUpgradeRadiusSq = 4500.f * 4500.f;
// The width given to links saved in a form that has no width field.
constexpr f32 kOldLinkWidth = 800.f;
// A squared distance, so links 1e8 or more away are not found.
constexpr f32 kNearestStart = 1e16f;
// Longer roads are refused: no world is that large.
constexpr f32 kLongestRoad = 1e7f;
// Bytes of the smallest point and link records, for the count checks.
constexpr u32 kMinPointBytes = 36;
// Counted without the width, which older forms lack: ten fields of four bytes and the one-byte
// list flag make 41. Raising it to the newest form's size could refuse a valid old save.
constexpr u32 kMinLinkBytes = 41;

// Carpet type of each road type that draws a strip (-1: none).
constexpr i32 kCarpetOfRoadType[simROAD_TYPE_COUNT] = {3, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1};

// Without a running terrain controller the fallback comes back unchanged, so callers pass the best
// height they already have.
f32 TerrainHeight(f32 x, f32 y, f32 fallback) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetHeight(x, y) : fallback;
}

kmPnt2<f32> Flat(const kmPnt3<f32>& p) { return kmPnt2<f32>(p.x, p.y); }

// Positive when b lies counter-clockwise of a, with x to the right and y up: (1,0) and (0,1) give
// 1.
f32 Cross2D(f32 ax, f32 ay, f32 bx, f32 by) { return ax * by - ay * bx; }

// Coordinates of p along the frame's axes relative to corner c0.
void FrameCoords(const kmPnt3<f32>& p, const kmPnt3<f32>& c0, const kmPnt3<f32>& u, const kmPnt3<f32>& v, f32& pu,
                 f32& pv) {
  // The dot products are true distances along the axes only when both axes have length 1.
  const kmPnt3<f32> d = p - c0;
  pu = kmDot(d, u);
  pv = kmDot(d, v);
}

// Strict on every side, so a point exactly on the outline is not inside.
bool Inside(f32 u, f32 v, f32 side) { return u > 0.f && u < side && v > 0.f && v < side; }

// A quick rejection that may answer false for a segment that still misses the square: with side
// 400, (-100,50) to (50,-100) passes outside corner C0 but its ends share no side. Callers
// therefore also handle a cut without hits.
bool BeyondSameSide(f32 su, f32 sv, f32 eu, f32 ev, f32 side) {
  return (su < 0.f && eu < 0.f) || (su > side && eu > side) || (sv < 0.f && ev < 0.f) || (sv > side && ev > side);
}

// The square's outline corners C0..C3 and side D.
struct Outline {
  kmPnt3<f32> c[4];
  f32 side = 0.f;
  // C0 lies half a spacing in from the origin along both axes, and the side spans the gaps between
  // grid points: 5 points spaced 400 apart give 1600. A count of 0 gives side 0 instead of
  // wrapping below zero.
  Outline(const simSquareFrame& f) {
    const f32 s = f.spacing;
    c[0] = f.origin + (f.axisU + f.axisV) * (s * 0.5f);
    side = s * static_cast<f32>(f.count > 0 ? f.count - 1 : 0);
    c[1] = c[0] + f.axisU * side;
    c[2] = c[1] + f.axisV * side;
    c[3] = c[0] + f.axisV * side;
  }
  // The crossings of segment s-e with the edges C0-C1, C1-C2, C2-C3, C3-C0.
  std::vector<kmPnt3<f32>> Cut(const kmPnt3<f32>& s, const kmPnt3<f32>& e) const {
    // Hits come in the order of the edges, not along the segment, so callers with two hits sort
    // them by distance from one end.
    std::vector<kmPnt3<f32>> hits;
    for (int i = 0; i < 4; ++i) {
      kmPnt2<f32> x;
      if (kmIntersectSegments2D(&x, Flat(c[i]), Flat(c[(i + 1) % 4]), Flat(s), Flat(e)))
        hits.emplace_back(x.x, x.y, TerrainHeight(x.x, x.y, 0.f));
    }
    return hits;
  }
};

// A pointer field: its key is written, or the saved key read.
bool MovePointer(krStreamIO* stream, const void* object, u32& saved) {
  // Loading only reads the raw key, because the object it names may not be read yet; LinkSituation
  // resolves it later. Saving without a link table writes 0, which stands for no object.
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD || !g_pLinkTable) {
    if (stream->GetSerializeMode() != krSERIALIZE_LOAD) saved = 0;
    return krStreamMove(stream, saved);
  }
  return g_pLinkTable->SerializePointer(stream, object, &saved);
}

// An object's own key: written from the link table, or read and recorded.
template <class T>
bool MoveSelf(krStreamIO* stream, T* object) {
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    u32 saved = 0;
    if (!krStreamMove(stream, saved)) return false;
    if (g_pLinkTable && g_pLinkTable->HasMaps() && saved != 0) {
      // The key was read just to see whether it is 0. The stream steps back over its four bytes so
      // that the link table can read the key itself and record the object's new address.
      stream->Seek(-4, 1);
      return g_pLinkTable->SerializeObjectAddress(stream, object);
    }
    return true;
  }
  u32 key = cLinkTable::SaveKeyOf(object);
  return krStreamMove(stream, key);
}

// Null when there is no link table or the table gives no object for the key, so every caller must
// be ready for null.
template <class T>
T* Resolve(u32 saved) {
  return g_pLinkTable ? g_pLinkTable->FindNewAddress<T>(saved) : nullptr;
}

}  // namespace

// Geometry.

f32 Distance2D(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  // Height is left out, and since link lengths are taken from here, road distances are flat as
  // well.
  const f32 dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Uses the sum of the x and y differences, not the straight distance, and ignores height: two
// points above each other count as one.
bool IsSamePoint2D(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) < simROAD_SAME_POINT;
}

// Returns the squared distance and sets t to the clamped fraction of the nearest spot from s0 to
// s1. For p (3,4) and a segment from (0,0) to (10,0), t is 0.3 and the result 16. A segment of no
// length gives t 0 and the distance to s0.
f32 SquaredDistanceToSegment2D(const kmPnt3<f32>& p, const kmPnt3<f32>& s0, const kmPnt3<f32>& s1, f32& t) {
  const f32 dx = s1.x - s0.x, dy = s1.y - s0.y;
  const f32 len2 = dx * dx + dy * dy;
  t = len2 > 0.f ? ((p.x - s0.x) * dx + (p.y - s0.y) * dy) / len2 : 0.f;
  auto sq = [&](f32 x, f32 y) { return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y); };
  if (t <= 0.f) {
    t = 0.f;
    return sq(s0.x, s0.y);
  }
  if (t >= 1.f) {
    t = 1.f;
    return sq(s1.x, s1.y);
  }
  return sq(s0.x + t * dx, s0.y + t * dy);
}

// The same method as the flat version, but height counts in both the projection and the distance.
f32 SquaredDistanceToSegment3D(const kmPnt3<f32>& p, const kmPnt3<f32>& s0, const kmPnt3<f32>& s1, f32& t) {
  const kmPnt3<f32> d = s1 - s0;
  const f32 len2 = kmDot(d, d);
  t = len2 > 0.f ? kmDot(p - s0, d) / len2 : 0.f;
  kmPnt3<f32> q;
  if (t <= 0.f) {
    t = 0.f;
    q = s0;
  } else if (t >= 1.f) {
    t = 1.f;
    q = s1;
  } else {
    q = s0 + d * t;
  }
  const kmPnt3<f32> r = p - q;
  return kmDot(r, r);
}

// Bounds are inclusive and widened by the margin: with margin 2, u may run from -2 to extentU + 2.
// Points lying on the edge need such a margin, since rounding can put them just outside.
bool simWallFootprint::Contains(const kmPnt3<f32>& p, f32 margin) const {
  const kmPnt3<f32> d = p - origin;
  const f32 u = kmDot(d, axisU), v = kmDot(d, axisV);
  return u >= -margin && u <= extentU + margin && v >= -margin && v <= extentV + margin;
}

// Points and links.

// A point or link freed before the link step (a refused road network) is
// never handed to a holder of its saved key.
simRoadPoint::~simRoadPoint() { cForgetLinked(this); }

simRoadLink::~simRoadLink() { cForgetLinked(this); }

// The list holds a link once, even one whose two ends are the same point.
void simRoadPoint::AddLink(simRoadLink* link) {
  if (!HasLink(link)) links.push_back(link);
}

// Erasing keeps the others in order, which matters: the walks start from the first link in the
// list and settle ties by its order.
void simRoadPoint::RemoveLink(simRoadLink* link) {
  auto it = std::find(links.begin(), links.end(), link);
  if (it != links.end()) links.erase(it);
}

bool simRoadPoint::HasLink(const simRoadLink* link) const {
  return std::find(links.begin(), links.end(), link) != links.end();
}

// The list is made on first use. A null list and an empty one differ in the save, where only an
// existing list is written.
void simRoadLink::AddEntity(entBase* entity) {
  if (!entities) entities = std::make_unique<std::vector<entBase*>>();
  if (std::find(entities->begin(), entities->end(), entity) == entities->end()) entities->push_back(entity);
}

void simRoadLink::RemoveEntity(entBase* entity) {
  if (!entities) return;
  auto it = std::find(entities->begin(), entities->end(), entity);
  if (it != entities->end()) entities->erase(it);
}

// Tells every connected entity that this link no longer serves it. The link must still be alive
// here, since its address is handed to each entity.
void simRoadLink::ReleaseEntities() {
  if (!entities) return;
  // The list goes first: an entity told may connect again elsewhere.
  std::unique_ptr<std::vector<entBase*>> list = std::move(entities);
  const auto& tell = simRoadServices::Get().roadLinkRemoved;
  for (entBase* entity : *list) tell(entity, this);
}

// Divides by the length once, so the result is a distance from the chosen end, not a fraction, and
// is not clamped. On a level link from (0,0) to (100,0), the point (30,5) gives 30 from end 0 and
// 70 from end 1.
f32 simRoadLink::ProjectParameter(u32 endIndex, const kmPnt3<f32>& p) const {
  const simRoadPoint* from = End(endIndex);
  const simRoadPoint* to = End(endIndex ^ 1u);
  if (!from || !to || length == 0.f) return 0.f;
  return kmDot(p - from->position, to->position - from->position) / length;
}

// True to the left of the line from the chosen end to the other, with x right and y up. Asking
// from the other end flips the answer, except for points exactly on the line, which are positive
// both ways.
bool simRoadLink::IsOnPositiveSide(u32 endIndex, const kmPnt3<f32>& p) const {
  const simRoadPoint* from = End(endIndex);
  const simRoadPoint* to = End(endIndex ^ 1u);
  if (!from || !to) return false;
  const kmPnt3<f32> d = to->position - from->position, q = p - from->position;
  return Cross2D(d.x, d.y, q.x, q.y) >= 0.f;
}

bool entRoadLink::Serialize(krStreamIO* stream) {
  u32 version = 0;
  if (!krStreamMove(stream, version)) return false;
  if (version != 0) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  if (!krStreamMove(stream, state) || !krStreamMove(stream, point)) return false;
  const bool ok = MovePointer(stream, link, savedLink);
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    // Null until LinkSituation resolves savedLink, so a loaded connection must not be used between
    // the two steps.
    link = nullptr;
    // A damaged save can hold a number that is no state, and it becomes kNone here.
    if (state < kBeside || state > kSquare) state = kNone;
  }
  return ok;
}

// A connection whose road cannot be found drops back to kNone, so that no state claims a road
// beside a null link.
void entRoadLink::LinkSituation() {
  link = Resolve<simRoadLink>(savedLink);
  if (!link && state != kNone) state = kNone;
}

// Picks the nearest spot on the road's centre line, measured flat, and interpolates its height
// between the ends. Without a road or one of its ends nothing changes.
void entRoadLink::Attach(simRoadLink* road, entBase* entity, const kmPnt3<f32>& door, f32 maxDistanceSq) {
  if (!road || !road->a || !road->b) return;
  f32 t = 0.f;
  const kmPnt3<f32>& s = road->a->position;
  const kmPnt3<f32>& e = road->b->position;
  if (SquaredDistanceToSegment2D(door, s, e, t) >= maxDistanceSq) {
    state = kNone;
    point = door;
  } else {
    state = kBeside;
    point = kmPnt3<f32>(s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z));
  }
  // The link is noted even when the door is too far away, so the entity is still told when that
  // road is removed or split.
  link = road;
  road->AddEntity(entity);
}

// The graph.

simModuleRoadGraph::simModuleRoadGraph(krINI* ini) : krProcessInstance(this) {
  // Road strips and square carpets name their owners in the save.
  secCarpetPolygon::RegisterOwnerClass(secCarpetPolygon::kOwnerRoadLink, cLinkTable::TagOf<simRoadLink>());
  secCarpetPolygon::RegisterOwnerClass(secCarpetPolygon::kOwnerSquare, cLinkTable::TagOf<entBase>());
  secCarpetPolygon::RegisterOwnerClass(secCarpetPolygon::kOwnerBuilding, cLinkTable::TagOf<entBase>());
  ReadTypes(ini);
}

simModuleRoadGraph::~simModuleRoadGraph() {
  // The strips go first, while the links they were added for still exist; Clear itself does not
  // touch the carpet layers.
  ClearTypeLayers();
  Clear();
}

// Values fall back in three steps: the type's own section, then ROAD_DEFAULT, then the numbers set
// here. With RoadWidth 500 in ROAD_DEFAULT and none in ROAD3, type 3 gets 500; without an ini
// every type gets 400.
void simModuleRoadGraph::ReadTypes(krINI* ini) {
  simRoadType defaults;
  defaults.roadWidth = 400.f;
  f32 distMax = 2000.f, distMin = 400.f, slopeMax = 0.7f, angle = 0.f;
  defaults.pointMagnetism = 300.f;
  defaults.segmentMagnetism = 200.f;
  defaults.drawInLineStartingLength = 1.f;
  defaults.drawInLineScale = 1.f;
  i32 zPar = 1;
  if (ini) {
    const char* s = "ROAD_DEFAULT";
    defaults.roadWidth = ini->GetFloat(s, "RoadWidth", defaults.roadWidth);
    distMax = ini->GetFloat(s, "DistMax", distMax);
    distMin = ini->GetFloat(s, "DistMin", distMin);
    defaults.pointMagnetism = ini->GetFloat(s, "PointMagnetism", defaults.pointMagnetism);
    defaults.segmentMagnetism = ini->GetFloat(s, "SegmentMagnetism", defaults.segmentMagnetism);
    slopeMax = ini->GetFloat(s, "SlopeMax", slopeMax);
    angle = ini->GetFloat(s, "DrawInLineAngle", angle);
    defaults.drawInLineStartingLength = ini->GetFloat(s, "DrawInLineStartingLength", 1.f);
    defaults.drawInLineScale = ini->GetFloat(s, "DrawInLineScale", 1.f);
    zPar = ini->GetInt(s, "ZParTroncon", zPar);
    defaults.decalZ = ini->GetFloat(s, "DecalZ", 0.f);
  }
  for (i32 i = 0; i < simROAD_TYPE_COUNT; ++i) {
    simRoadType& t = m_types[i];
    t = defaults;
    f32 typeMax = distMax, typeMin = distMin, typeSlope = slopeMax, typeAngle = angle;
    i32 typeZ = zPar;
    if (ini) {
      char s[16];
      std::snprintf(s, sizeof s, "ROAD%d", i);
      t.roadWidth = ini->GetFloat(s, "RoadWidth", defaults.roadWidth);
      typeMax = ini->GetFloat(s, "DistMax", distMax);
      typeMin = ini->GetFloat(s, "DistMin", distMin);
      t.pointMagnetism = ini->GetFloat(s, "PointMagnetism", defaults.pointMagnetism);
      t.segmentMagnetism = ini->GetFloat(s, "SegmentMagnetism", defaults.segmentMagnetism);
      typeSlope = ini->GetFloat(s, "SlopeMax", slopeMax);
      typeAngle = ini->GetFloat(s, "DrawInLineAngle", angle);
      t.drawInLineStartingLength = ini->GetFloat(s, "DrawInLineStartingLength", defaults.drawInLineStartingLength);
      t.drawInLineScale = ini->GetFloat(s, "DrawInLineScale", defaults.drawInLineScale);
      typeZ = ini->GetInt(s, "ZParTroncon", zPar);
      t.decalZ = ini->GetFloat(s, "DecalZ", defaults.decalZ);
    }
    // Distances and slope are kept squared, so they must be compared with squared values: the
    // built-in maximum of 2000 becomes 4000000 and the slope 0.7 becomes 0.49.
    t.distMaxSq = typeMax * typeMax;
    t.distMinSq = typeMin * typeMin;
    t.slopeMaxSq = typeSlope * typeSlope;
    t.drawInLineAngle = typeAngle * kDegreesToRadians;
    // Only the lowest bit counts, so 2 reads as false and 3 as true.
    t.zParTroncon = (typeZ & 1) != 0;
    // Types 0 to 6, the ones that have a carpet, fall in category 0; 7 gives 1, 8 and 9 give 2,
    // and 10 gives 3.
    t.category = i == 7 ? 1 : (i == 8 || i == 9) ? 2 : i == 10 ? 3 : 0;
    t.index = i;
    t.layer = nullptr;
  }
  RefreshTypeLayers();
}

// Layers are null without a carpet module and for types 7 to 10. Call it again once the carpet
// layers exist, because the constructor may run before them and AddStrip draws nothing for a null
// layer.
void simModuleRoadGraph::RefreshTypeLayers() {
  secCarpetModule* carpets = GetSecCarpetModule();
  for (i32 i = 0; i < simROAD_TYPE_COUNT; ++i)
    m_types[i].layer = carpets && kCarpetOfRoadType[i] >= 0 ? carpets->GetLayer(kCarpetOfRoadType[i]) : nullptr;
}

// Empties whole layers, including the quads that AddEntityCarpet put there, not just the strips of
// links. Types 0 and 1 share a layer, which is therefore cleared twice.
void simModuleRoadGraph::ClearTypeLayers() {
  for (simRoadType& t : m_types)
    if (t.layer) t.layer->Clear();
}

const simRoadType* simModuleRoadGraph::GetRoadType(i32 index) const {
  if (index < 0 || index >= simROAD_TYPE_COUNT) return nullptr;
  return &m_types[index];
}

// Frees the network without telling connected entities and without removing strips. The cells and
// the lowered-point list hold bare pointers to what was freed, so both are forgotten as well.
void simModuleRoadGraph::Clear() {
  m_links.clear();
  m_points.clear();
  ForgetDistanceBase();
  ForgetCells();
}

// Takes ownership and adds at the end. Order numbers rise with the place in the list and erasing
// keeps the sequence, so comparing two numbers tells which link stands first without searching.
simRoadLink* simModuleRoadGraph::PushLink(std::unique_ptr<simRoadLink> link) {
  link->order = m_nextOrder++;
  m_links.push_back(std::move(link));
  if (m_cellsKnown) m_cells.AddLink(m_links.back().get());
  return m_links.back().get();
}

simRoadPoint* simModuleRoadGraph::PushPoint(std::unique_ptr<simRoadPoint> point) {
  point->order = m_nextOrder++;
  m_points.push_back(std::move(point));
  if (m_cellsKnown) m_cells.AddPoint(m_points.back().get());
  return m_points.back().get();
}

// Needed whenever a point or link leaves the graph, since the cells keep bare pointers. It also
// resets the settled count, because the removal may have left a point without links.
void simModuleRoadGraph::ForgetCells() {
  m_cellsKnown = false;
  m_cells.Clear();
  m_settledPoints = 0;
}

// Built on first need and then kept up by PushPoint and PushLink. After a removal the next search
// pays for filing the whole network again.
const simRoadCells& simModuleRoadGraph::Cells() const {
  if (!m_cellsKnown) {
    m_cells.Clear();
    for (const auto& point : m_points) m_cells.AddPoint(point.get());
    for (const auto& link : m_links) m_cells.AddLink(link.get());
    m_cellsKnown = true;
  }
  return m_cells;
}

// Building.

simRoadPoint* simModuleRoadGraph::FindPoint(const kmPnt3<f32>& position) const {
  // The last point of the list at the position: of those filed near it, the
  // one latest in the list.
  if (m_searchByCells && Cells().PointsNear(position, m_nearPoints)) {
    simRoadPoint* found = nullptr;
    for (simRoadPoint* p : m_nearPoints)
      if ((!found || p->order > found->order) && IsSamePoint2D(p->position, position)) found = p;
    return found;
  }
  // Walking backwards finds the last match first, the same point that the highest order number
  // picks among the cells.
  for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
    if (IsSamePoint2D((*it)->position, position)) return it->get();
  return nullptr;
}

// A point already there is returned with its own height, whatever the caller passed. takeHeight
// puts a new point on the terrain; without it the given height stays.
simRoadPoint* simModuleRoadGraph::FindOrCreatePoint(const kmPnt3<f32>& position, bool takeHeight) {
  if (simRoadPoint* found = FindPoint(position)) return found;
  auto point = std::make_unique<simRoadPoint>();
  point->position = position;
  if (takeHeight) point->position.z = TerrainHeight(position.x, position.y, position.z);
  simRoadPoint* made = PushPoint(std::move(point));
  // A new point does not hold the value of the last reset, so the next reset must go over all
  // points.
  ForgetDistanceBase();
  return made;
}

// Both ends list the link at once, before the graph owns it. The caller must hand it to PushLink
// in the end, or the ends would keep a pointer to a freed link.
std::unique_ptr<simRoadLink> simModuleRoadGraph::MakeLink(simRoadPoint* a, simRoadPoint* b, entBase* owner, i32 type,
                                                          f32 width) {
  auto link = std::make_unique<simRoadLink>();
  link->a = a;
  link->b = b;
  link->owner = owner;
  link->type = type;
  link->width = width;
  link->length = Distance2D(a->position, b->position);
  a->AddLink(link.get());
  b->AddLink(link.get());
  return link;
}

simRoadLink* simModuleRoadGraph::NewLink(simRoadPoint* a, simRoadPoint* b, entBase* owner, i32 type, f32 width) {
  return PushLink(MakeLink(a, b, owner, type, width));
}

// Long roads are cut into steps that go through this method again; a short one is clipped against
// the squares and each remaining piece is joined to the network. Bad types, positions and lengths
// are refused before anything changes.
void simModuleRoadGraph::AddRoad(const kmPnt3<f32>& start, const kmPnt3<f32>& end, u32 type, entBase* owner) {
  if (type >= simROAD_TYPE_COUNT) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] road type %u refused", type);
    return;
  }
  const kmPnt3<f32> d = end - start;
  const f32 length = d.Length();
  // One sum tests all six coordinates, as any infinite or NaN term makes it non-finite. The length
  // test alone would let NaN through, because comparing NaN is false.
  if (!std::isfinite(start.x + start.y + start.z + end.x + end.y + end.z) || length > kLongestRoad) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] a road of no finite length below %g refused", kLongestRoad);
    return;
  }
  if (length > simROAD_STEP) {
    // One piece more than the whole steps keeps every piece below the step, so the calls go one
    // level deep: 2.5 steps make 3 pieces of about 0.83, and exactly 2 steps make 3 of about 0.67.
    const u32 n = static_cast<u32>(length / simROAD_STEP) + 1;
    for (u32 k = 0; k < n; ++k) {
      // The end of one piece and the start of the next come from the same division, so they are
      // the same position and share one point.
      const f32 t0 = static_cast<f32>(k) / static_cast<f32>(n);
      const f32 t1 = static_cast<f32>(k + 1) / static_cast<f32>(n);
      AddRoad(start + d * t0, start + d * t1, type, owner);
    }
    return;
  }
  // Every link made or cut here took the length of its ends, and no point
  // moved: the lengths stay whole without a pass over the network.
  for (const Segment& piece : ClipAgainstSquares(start, end)) AddRoadPiece(piece.s, piece.e, type, owner);
  // A piece too short to give a link may have created its start point, which would otherwise stay
  // without links.
  RemoveIsolatedPoints();
  if (!m_searchByCells) RecomputeLengths();
}

// All crossings are found before any link is split, since splitting changes the list being
// searched. The crossed links are split first, then the new road is laid from p0 through the
// crossing points to p1.
void simModuleRoadGraph::AddRoadPiece(const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, u32 type, entBase* owner) {
  std::vector<Crossing> crossings = FindCrossings(p0, p1);
  // The link pointers in the list stay good during the splits: a split shortens the old link and
  // adds a new one, and removes none.
  for (const Crossing& c : crossings) SplitLinkAtCrossing(c.link, c.position, owner);
  // Crossings are found in list order but must be joined along the road. The stable sort keeps
  // equal positions in list order, and the loop below uses just the first of them.
  std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& x, const Crossing& y) { return x.t < y.t; });
  const i32 t = static_cast<i32>(type);
  const f32 width = m_types[t].roadWidth;
  // Listeners hear only of ownerless links of the plain types, and they are told before the strip
  // is made.
  auto join = [&](simRoadPoint* from, simRoadPoint* to) {
    simRoadLink* link = NewLink(from, to, owner, t, width);
    const auto& notify = simRoadServices::Get().roadAdded;
    if (!owner && t < simROAD_PLAIN_END && notify) notify(link);
    AddStrip(link);
  };
  simRoadPoint* current = FindOrCreatePoint(p0, true);
  f32 previous = 0.f;
  for (const Crossing& c : crossings) {
    // Several links crossing at one spot give the same t and need a single node. Crossings next to
    // an end are left to the end points themselves.
    if (c.t == previous || c.t <= kSplitMinT || c.t >= kSplitMaxT) continue;
    simRoadPoint* q = FindOrCreatePoint(c.position, true);
    if (q != current) join(current, q);
    previous = c.t;
    current = q;
  }
  // When the last crossing point is also the end point, no link from a point to itself is made.
  simRoadPoint* q = FindOrCreatePoint(p1, true);
  if (q != current) join(current, q);
}

// Returns the parts of the segment outside every square. Each square works on what the earlier
// ones left, so the list may grow, or end empty when the road lies wholly inside one.
std::vector<simModuleRoadGraph::Segment> simModuleRoadGraph::ClipAgainstSquares(const kmPnt3<f32>& s,
                                                                                const kmPnt3<f32>& e) const {
  std::vector<Segment> work{{s, e}};
  std::vector<simRoadSquare> squares;
  simRoadServices::Get().squares(squares);
  for (const simRoadSquare& square : squares) {
    const simSquareFrame& f = square.frame;
    const Outline outline(f);
    std::vector<Segment> next;
    for (const Segment& piece : work) {
      f32 su, sv, eu, ev;
      FrameCoords(piece.s, outline.c[0], f.axisU, f.axisV, su, sv);
      FrameCoords(piece.e, outline.c[0], f.axisU, f.axisV, eu, ev);
      if (BeyondSameSide(su, sv, eu, ev, outline.side)) {
        next.push_back(piece);
        continue;
      }
      const bool sIn = Inside(su, sv, outline.side), eIn = Inside(eu, ev, outline.side);
      // Wholly inside: the piece is dropped, as the square has its own grid of roads.
      if (sIn && eIn) continue;
      const std::vector<kmPnt3<f32>> hits = outline.Cut(piece.s, piece.e);
      if (hits.empty()) {
        next.push_back(piece);
      } else if (hits.size() == 1) {
        // Runs from the outer end to the outline, so a piece whose start is inside comes out
        // reversed.
        Segment cut{sIn ? piece.e : piece.s, hits[0]};
        // The inner end goes 0.5 past the outline so that the piece really crosses the square's
        // edge link. FindCrossings can then split that link and join the road to the square.
        ExtendSegmentEnds(cut.s, cut.e, true);
        if (!IsSamePoint2D(cut.s, cut.e)) next.push_back(cut);
      } else {
        // Keeps the two outer parts and drops the middle. With side 400 and a road from u -100 to
        // 500, the parts run from -100 to 0.5 and, reversed, from 500 to 399.5.
        const bool firstNearS = Distance2D(piece.s, hits[0]) <= Distance2D(piece.s, hits[1]);
        Segment a{piece.s, firstNearS ? hits[0] : hits[1]};
        Segment b{piece.e, firstNearS ? hits[1] : hits[0]};
        ExtendSegmentEnds(a.s, a.e, true);
        ExtendSegmentEnds(b.s, b.e, true);
        // An outer end lying on the outline leaves a part of no length, which is dropped.
        if (!IsSamePoint2D(a.s, a.e)) next.push_back(a);
        if (!IsSamePoint2D(b.s, b.e)) next.push_back(b);
      }
    }
    work = std::move(next);
  }
  return work;
}

// Each crossing carries the link, the spot and t, the fraction of the way from p0 to p1. Callers
// get them in list order and sort them where they need road order.
std::vector<simModuleRoadGraph::Crossing> simModuleRoadGraph::FindCrossings(const kmPnt3<f32>& p0,
                                                                            const kmPnt3<f32>& p1) const {
  std::vector<Crossing> out;
  if (IsSamePoint2D(p0, p1)) return out;
  auto same = [](const kmPnt3<f32>& a, const kmPnt3<f32>& b) { return a.x == b.x && a.y == b.y; };
  auto test = [&](simRoadLink* link) {
    const kmPnt3<f32>& a = link->a->position;
    const kmPnt3<f32>& b = link->b->position;
    // Links that start or end exactly at an end of the new piece touch it there and are not
    // crossings. The comparison is exact, without the same-point tolerance.
    if (same(a, p0) || same(a, p1) || same(b, p0) || same(b, p1)) return;
    kmPnt2<f32> x;
    if (!kmIntersectSegments2D(&x, Flat(a), Flat(b), Flat(p0), Flat(p1))) return;
    // Measured along x unless the piece runs straight along y, which avoids dividing by zero: from
    // (0,0) to (100,50), a crossing at x 25 gives 0.25.
    const f32 t = p0.x != p1.x ? (x.x - p0.x) / (p1.x - p0.x) : (x.y - p0.y) / (p1.y - p0.y);
    if (!std::isfinite(t)) return;
    out.push_back({link, kmPnt3<f32>(x.x, x.y, TerrainHeight(x.x, x.y, p0.z + (p1.z - p0.z) * t)), t});
  };
  // Only links filed near the segment can cross it; they are tested in the
  // list's order, as the whole list would be.
  if (m_searchByCells && Cells().LinksNear(p0, p1, m_nearLinks)) {
    std::sort(m_nearLinks.begin(), m_nearLinks.end(),
              [](const simRoadLink* x, const simRoadLink* y) { return x->order < y->order; });
    for (simRoadLink* link : m_nearLinks) test(link);
  } else {
    for (const auto& link : m_links) test(link.get());
  }
  return out;
}

// The old link keeps its end a and now stops at the crossing; a new link covers the rest to the
// old end b. Its address stays the same, which AddRoadPiece relies on while it works through its
// crossings.
bool simModuleRoadGraph::SplitLinkAtCrossing(simRoadLink* link, const kmPnt3<f32>& x, entBase* owner) {
  // A crossing at an end of the link already has a point there, so nothing is split.
  if (IsSamePoint2D(x, link->a->position) || IsSamePoint2D(x, link->b->position)) return false;
  simRoadPoint* m = FindOrCreatePoint(x, true);
  simRoadPoint* b = link->b;
  // The old end must let go of the link before link->b changes, or it would go on listing a link
  // that no longer ends there.
  b->RemoveLink(link);
  link->b = m;
  m->AddLink(link);
  simRoadLink* half = NewLink(m, b, owner, link->type, link->width);
  // The new half took its length when it was made; the shortened link needs its own again, because
  // the distance walks add up lengths.
  link->length = Distance2D(link->a->position, m->position);
  if (m_cellsKnown) m_cells.AddLink(link);
  // The link now covers just a part of the road, so entities connected to it are told and can
  // connect again.
  link->ReleaseEntities();
  RemoveStrip(link);
  AddStrip(link);
  AddStrip(half);
  return true;
}

// Returns the point at x, which is an existing end when x lies there. moveA tells which half stays
// the old link object: true leaves it the part at b, false the part at a.
simRoadPoint* simModuleRoadGraph::SplitLinkAt(simRoadLink* link, const kmPnt3<f32>& x, bool moveA) {
  if (IsSamePoint2D(x, link->a->position)) return link->a;
  if (IsSamePoint2D(x, link->b->position)) return link->b;
  simRoadPoint* m = FindOrCreatePoint(x, true);
  simRoadLink* half;
  if (moveA) {
    simRoadPoint* a = link->a;
    a->RemoveLink(link);
    link->a = m;
    m->AddLink(link);
    half = NewLink(a, m, link->owner, link->type, link->width);
  } else {
    simRoadPoint* b = link->b;
    b->RemoveLink(link);
    link->b = m;
    m->AddLink(link);
    half = NewLink(m, b, link->owner, link->type, link->width);
  }
  link->length = Distance2D(link->a->position, link->b->position);
  if (m_cellsKnown) m_cells.AddLink(link);
  link->ReleaseEntities();
  RemoveStrip(link);
  AddStrip(link);
  AddStrip(half);
  return m;
}

// For links that belong to an entity. The heights given are kept, as such a link need not lie on
// the terrain, and the width comes from the owner, not from the type table.
void simModuleRoadGraph::AddLink(const kmPnt3<f32>& start, const kmPnt3<f32>& end, u32 type, entBase* owner,
                                 bool addStrip) {
  if (!owner || type >= simROAD_TYPE_COUNT) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] a link needs an owner and a road type below 11");
    return;
  }
  simRoadPoint* a = FindOrCreatePoint(start, false);
  simRoadPoint* b = FindOrCreatePoint(end, false);
  // Both positions fell on one point. If that point was just created it has no links, so it is
  // taken away again.
  if (a == b) {
    RemoveIsolatedPoints();
    return;
  }
  simRoadLink* link = NewLink(a, b, owner, static_cast<i32>(type), simRoadServices::Get().ownerLinkWidth(owner));
  if (addStrip) AddStrip(link);
}

// Splits the first link that passes within 1 of the point, not counting its ends. The halves sit
// side by side in the vector, so a later point can split either one. The lengths are left as they
// were and must be recomputed afterwards.
void simModuleRoadGraph::InsertPointIntoLinks(std::vector<std::unique_ptr<simRoadLink>>& grid, simRoadPoint* point) {
  for (size_t i = 0; i < grid.size(); ++i) {
    simRoadLink* link = grid[i].get();
    f32 t;
    const f32 d2 = SquaredDistanceToSegment2D(point->position, link->a->position, link->b->position, t);
    if (d2 >= 1.f || t <= 0.f || t >= 1.f) continue;
    simRoadPoint* b = link->b;
    b->RemoveLink(link);
    link->b = point;
    point->AddLink(link);
    auto half = MakeLink(point, b, link->owner, link->type, link->width);
    grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(half));
    return;
  }
}

// Builds the grid apart from the graph, cuts the roads that run into the square and joins their
// outer parts to the outline, then moves everything into the graph. If points is given, it
// receives the grid points in index order.
void simModuleRoadGraph::AddSquareGrid(entBase* square, const simSquareFrame& frame, u32 type,
                                       std::vector<simRoadPoint*>* points) {
  const u32 n = frame.count;
  // A grid needs at least 2 points a side, and the upper bound of 256 keeps it to 65536 points.
  if (n < 2 || n > 256 || type >= simROAD_TYPE_COUNT) return;
  const i32 t = static_cast<i32>(type);
  const f32 s = frame.spacing;
  const Outline outline(frame);
  // Kept out of m_points and m_links for now, so that the walk over existing roads below does not
  // take the grid's own links for roads to cut.
  std::vector<std::unique_ptr<simRoadPoint>> gridPoints;
  for (u32 r = 0; r < n; ++r)
    for (u32 c = 0; c < n; ++c) {
      auto p = std::make_unique<simRoadPoint>();
      // r counts along axisU and c along axisV, and the index is r * n + c: in a grid of 3 by 3, r
      // 1 and c 2 give index 5.
      p->position = outline.c[0] + frame.axisU * (s * static_cast<f32>(r)) + frame.axisV * (s * static_cast<f32>(c));
      p->position.z = TerrainHeight(p->position.x, p->position.y, p->position.z);
      p->gridIndex = static_cast<i32>(r * n + c);
      gridPoints.push_back(std::move(p));
    }
  std::vector<std::unique_ptr<simRoadLink>> gridLinks;
  auto gridLink = [&](simRoadPoint* a, simRoadPoint* b) { gridLinks.push_back(MakeLink(a, b, square, t, s)); };
  // The links along axisU come first, then those along axisV, n * (n - 1) of each: a grid of 3
  // points a side has 12 links.
  for (u32 r = 0; r + 1 < n; ++r)
    for (u32 c = 0; c < n; ++c) gridLink(gridPoints[r * n + c].get(), gridPoints[(r + 1) * n + c].get());
  for (u32 c = 0; c + 1 < n; ++c)
    for (u32 r = 0; r < n; ++r) gridLink(gridPoints[r * n + c].get(), gridPoints[r * n + c + 1].get());

  std::vector<std::unique_ptr<simRoadPoint>> newPoints;
  // The connecting links join the vector after the walk, which must not
  // meet them again.
  std::vector<std::unique_ptr<simRoadLink>> connecting;
  // Puts a point where a road meets the outline and splits the grid link it lies on. The bare
  // pointer stays good while the owning vector grows, since only the unique_ptr moves.
  auto newPoint = [&](const kmPnt3<f32>& x) {
    auto p = std::make_unique<simRoadPoint>();
    p->position = x;
    simRoadPoint* raw = p.get();
    newPoints.push_back(std::move(p));
    InsertPointIntoLinks(gridLinks, raw);
    return raw;
  };
  // The index moves on only when the link stays. RemoveLink closes the gap, so the next link is
  // already at i.
  for (size_t i = 0; i < m_links.size();) {
    simRoadLink* link = m_links[i].get();
    if (link->type >= simROAD_PLAIN_END) {
      ++i;
      continue;
    }
    f32 au, av, bu, bv;
    FrameCoords(link->a->position, outline.c[0], frame.axisU, frame.axisV, au, av);
    FrameCoords(link->b->position, outline.c[0], frame.axisU, frame.axisV, bu, bv);
    if (BeyondSameSide(au, av, bu, bv, outline.side)) {
      ++i;
      continue;
    }
    const bool aIn = Inside(au, av, outline.side), bIn = Inside(bu, bv, outline.side);
    // A plain road wholly inside makes way for the grid, whoever owns it.
    if (aIn && bIn) {
      RemoveLink(link);
      continue;
    }
    const std::vector<kmPnt3<f32>> hits = outline.Cut(link->a->position, link->b->position);
    if (hits.empty()) {
      ++i;
      continue;
    }
    if (hits.size() == 1) {
      simRoadPoint* x = newPoint(hits[0]);
      simRoadPoint* outer = aIn ? link->b : link->a;
      // The outer part of the road is joined to the new outline point. It has no owner, but keeps
      // the old road's type and width.
      connecting.push_back(MakeLink(outer, x, nullptr, link->type, link->width));
    } else {
      const bool firstNearA = Distance2D(link->a->position, hits[0]) <= Distance2D(link->a->position, hits[1]);
      simRoadPoint* x0 = newPoint(firstNearA ? hits[0] : hits[1]);
      simRoadPoint* x1 = newPoint(firstNearA ? hits[1] : hits[0]);
      connecting.push_back(MakeLink(link->a, x0, nullptr, link->type, link->width));
      connecting.push_back(MakeLink(x1, link->b, nullptr, link->type, link->width));
    }
    // The replacement links must exist before this call. They keep the outer ends listed with a
    // link; without them RemoveLink would erase an end that had no other road.
    RemoveLink(link);
  }
  // Grid links get no strips here; only the connecting roads do.
  for (auto& l : gridLinks) PushLink(std::move(l));
  for (auto& l : connecting) {
    AddStrip(l.get());
    PushLink(std::move(l));
  }
  std::vector<simRoadPoint*> handed;
  for (auto& p : gridPoints) handed.push_back(PushPoint(std::move(p)));
  for (auto& p : newPoints) PushPoint(std::move(p));
  ForgetDistanceBase();
  if (points) *points = std::move(handed);
  // Grid links split for an outline point still carry their full old length, which is set right
  // here.
  RecomputeLengths();
}

// Splits the roads where they cross the two long edges of the footprint, removes what lies
// between, lets the wall add its own roads and then joins the cut ends to them. The links are a
// list made earlier and may name some that have gone.
void simModuleRoadGraph::CutRoadsUnderWall(entBase* wall, const simWallFootprint& f,
                                           const std::vector<simRoadLink*>& links) {
  struct Cut {
    simRoadPoint* point;
    kmPnt3<f32> dir;
  };
  std::vector<Cut> cuts[2];
  // Both edges run along axisU: index 0 at the origin, index 1 on the far side at extentV. The
  // cuts are kept apart by the same index.
  const kmPnt3<f32> edges[2][2] = {
      {f.origin, f.origin + f.axisU * f.extentU},
      {f.origin + f.axisV * f.extentV, f.origin + f.axisV * f.extentV + f.axisU * f.extentU}};
  for (int k = 0; k < 2; ++k) {
    for (simRoadLink* link : links) {
      // A link removed since the list was made is skipped.
      if (std::none_of(m_links.begin(), m_links.end(), [&](const auto& l) { return l.get() == link; })) continue;
      kmPnt2<f32> x2;
      if (!kmIntersectSegments2D(&x2, Flat(link->a->position), Flat(link->b->position), Flat(edges[k][0]),
                                 Flat(edges[k][1])))
        continue;
      const kmPnt3<f32> x(x2.x, x2.y, TerrainHeight(x2.x, x2.y, 0.f));
      // Points from the edge into the footprint, so a positive dot product marks the end on the
      // wall's side.
      const kmPnt3<f32> side = k == 0 ? f.axisV : f.axisV * -1.f;
      const bool aInner = kmDot(link->a->position - x, side) > 0.f;
      const kmPnt3<f32> inner = aInner ? link->a->position : link->b->position;
      const kmPnt3<f32> outer = aInner ? link->b->position : link->a->position;
      // The old link object stays the inner part whichever way it runs. The second round can thus
      // test the same pointer against the far edge, which the inner part may still cross.
      simRoadPoint* m = SplitLinkAt(link, x, !aInner);
      if (!m) continue;
      // The flat direction from the outer end to the inner one, that is, into the wall.
      kmPnt3<f32> d(inner.x - outer.x, inner.y - outer.y, 0.f);
      const f32 len = d.Length();
      if (len > 0.f) d = d * (1.f / len);
      cuts[k].push_back({m, d});
    }
  }
  RemoveRoadsInFootprint(f);
  simRoadServices& services = simRoadServices::Get();
  // Comes after the clearing above, which would otherwise be able to take away the roads added
  // here.
  services.addGateRoads(wall);
  for (const auto& list : cuts)
    for (const Cut& cut : list) {
      kmPnt3<f32> roadEnd;
      const kmPnt3<f32> from = cut.point->position;
      // Looks up to 10000 ahead along the road for an element of the wall to end at. The heights
      // of 0 do not matter for new points, as AddRoad takes theirs from the terrain when there is
      // one.
      if (services.elementAtCrossing(wall, from, from + cut.dir * 10000.f, roadEnd))
        AddRoad(kmPnt3<f32>(from.x, from.y, 0.f), kmPnt3<f32>(roadEnd.x, roadEnd.y, 0.f), simROAD_PLAIN, nullptr);
    }
  std::vector<kmPnt3<f32>> gates;
  services.gatePositions(wall, gates);
  for (const kmPnt3<f32>& g : gates)
    for (int k = 0; k < 2; ++k) {
      // Gate roads are looked for 400 to either side of the gate along axisV; the side toward the
      // origin goes with the cuts of edge 0.
      const kmPnt3<f32> q = g + f.axisV * (k == 0 ? -400.f : 400.f);
      simRoadPoint* end = FindPoint(q);
      // Exactly one link means a road end that still leads nowhere; one already joined needs no
      // further road.
      if (!end || end->links.size() != 1) continue;
      const Cut* best = nullptr;
      f32 bestD = 1e10f;
      for (const Cut& cut : cuts[k]) {
        // A cut point removed since is no longer in the graph.
        if (std::none_of(m_points.begin(), m_points.end(), [&](const auto& p) { return p.get() == cut.point; }))
          continue;
        const kmPnt3<f32> d = cut.point->position - q;
        if (kmDot(d, d) < bestD) {
          bestD = kmDot(d, d);
          best = &cut;
        }
      }
      if (best) AddRoad(q, best->point->position, simROAD_PLAIN, nullptr);
    }
}

// Takes the link out of the graph but not out of the lists of its ends, which is left to the
// caller. The result is null when the link is not in the graph.
std::unique_ptr<simRoadLink> simModuleRoadGraph::TakeLink(simRoadLink* link) {
  auto it = std::find_if(m_links.begin(), m_links.end(), [&](const auto& l) { return l.get() == link; });
  if (it == m_links.end()) return nullptr;
  std::unique_ptr<simRoadLink> owned = std::move(*it);
  m_links.erase(it);
  ForgetCells();
  return owned;
}

void simModuleRoadGraph::ErasePoint(simRoadPoint* point) {
  auto it = std::find_if(m_points.begin(), m_points.end(), [&](const auto& p) { return p.get() == point; });
  if (it == m_points.end()) return;
  m_points.erase(it);
  // The lowered-point list may still name the erased point, and the next reset would write through
  // it.
  ForgetDistanceBase();
  ForgetCells();
}

// Takes away the strip, the link and any end left without links. Points may be freed here, so a
// caller must not use an end afterwards unless it knows of another link there.
void simModuleRoadGraph::RemoveLink(simRoadLink* link) {
  RemoveStrip(link);
  // Holding the link here keeps it alive to the end of the method, although the graph has already
  // let go of it.
  std::unique_ptr<simRoadLink> owned = TakeLink(link);
  if (!owned) return;
  // When both ends are the same point it is handled once, because it may be erased on the first
  // round.
  for (simRoadPoint* end : {link->a, link->b == link->a ? nullptr : link->b}) {
    if (!end) continue;
    end->RemoveLink(link);
    if (end->links.empty()) ErasePoint(end);
  }
  // Comes last, when the link has already left the graph: an entity that searches for a new road
  // while being told cannot find this one again.
  link->ReleaseEntities();
}

void simModuleRoadGraph::RemoveLinksOfOwner(entBase* owner) {
  std::vector<simRoadLink*> owned;
  // Collected first, since each removal changes the list that is searched.
  CollectLinksOfOwner(owner, owned);
  for (simRoadLink* link : owned) RemoveLink(link);
}

void simModuleRoadGraph::RemoveOwnerlessLinksAt(simRoadPoint* point) {
  // A copy, because RemoveLink edits this very list and frees the point itself along with its last
  // link.
  const std::vector<simRoadLink*> copy = point->links;
  for (simRoadLink* link : copy)
    if (!link->owner) RemoveLink(link);
}

void simModuleRoadGraph::RemoveRoadsInFootprint(const simWallFootprint& f) {
  // Only ownerless plain roads with both ends in the footprint go. The margin of 2 takes in links
  // that end at cut points on the edges, where rounding may put them slightly outside.
  std::vector<simRoadLink*> doomed;
  for (const auto& link : m_links)
    if (link->type < simROAD_PLAIN_END && !link->owner && f.Contains(link->a->position, 2.f) &&
        f.Contains(link->b->position, 2.f))
      doomed.push_back(link.get());
  for (simRoadLink* link : doomed) RemoveLink(link);
}

void simModuleRoadGraph::RemoveIsolatedPoints() {
  // Points before the settled ones had links when last looked at, and only
  // a link's removal (which forgets the settled count) takes links away.
  const size_t settled = m_searchByCells ? std::min(m_settledPoints, m_points.size()) : 0;
  const auto from = m_points.begin() + static_cast<std::ptrdiff_t>(settled);
  const auto kept = std::remove_if(from, m_points.end(), [](const auto& p) { return p->links.empty(); });
  if (kept != m_points.end()) {
    m_points.erase(kept, m_points.end());
    ForgetDistanceBase();
    // Sets the settled count to 0, so the new count must be stored after this call and not before
    // it.
    ForgetCells();
  }
  m_settledPoints = m_points.size();
}

// Afterwards the next SetAllPointDistances goes over every point. Needed whenever points are added
// or erased, as the list of lowered points no longer tells the whole story.
void simModuleRoadGraph::ForgetDistanceBase() {
  m_baseKnown = false;
  m_lowered.clear();
}

void simModuleRoadGraph::RecomputeLengths() {
  for (const auto& link : m_links) link->length = Distance2D(link->a->position, link->b->position);
}

// Moves the end by 0.5 along the segment, whatever its length, and the start backwards by as much
// unless endOnly is set. A segment of no length has no direction and stays as it is.
void simModuleRoadGraph::ExtendSegmentEnds(kmPnt3<f32>& start, kmPnt3<f32>& end, bool endOnly) {
  kmPnt3<f32> d = end - start;
  const f32 len = d.Length();
  if (len <= 0.f) return;
  d = d * (0.5f / len);
  end = end + d;
  if (!endOnly) start = start - d;
}

// Puts the points in the rectangle, bounds included, back on the terrain. Link lengths are flat
// and so need no update.
void simModuleRoadGraph::RefreshPointHeights(f32 xMin, f32 yMin, f32 xMax, f32 yMax) {
  for (const auto& p : m_points) {
    const kmPnt3<f32>& q = p->position;
    if (q.x < xMin || q.x > xMax || q.y < yMin || q.y > yMax) continue;
    // One link of a type from 7 up is enough to keep the point's height, as such links need not
    // follow the ground.
    if (std::any_of(p->links.begin(), p->links.end(), [](const simRoadLink* l) { return l->type > 6; })) continue;
    p->position.z = TerrainHeight(q.x, q.y, q.z);
  }
}

// Does nothing while roads are hidden or when the type has no layer. It does not look for an
// earlier strip, so a link whose ends moved needs RemoveStrip first.
void simModuleRoadGraph::AddStrip(simRoadLink* link) {
  if (!simModuleRoad::IsShowRoad()) return;
  const simRoadType* type = GetRoadType(link->type);
  if (!type || !type->layer) return;
  link->stripKey = static_cast<i32>(
      type->layer->AddRoadSegment(link, Flat(link->a->position), Flat(link->b->position), type->roadWidth * 0.5f));
}

// Finds the layer by the link's present type, so it must run before the type changes; a negative
// key means there is no strip.
void simModuleRoadGraph::RemoveStrip(simRoadLink* link) {
  const simRoadType* type = GetRoadType(link->type);
  if (type && type->layer && link->stripKey >= 0) type->layer->RemovePolygon(static_cast<u32>(link->stripKey));
}

// Returns the key of the quad in the type's layer, or -1 when the type is unknown or has no layer.
i32 simModuleRoadGraph::AddEntityCarpet(entBase* entity, const kmPolygonContour& polygon, i32 type) {
  const simRoadType* t = GetRoadType(type);
  if (!t || !t->layer) return -1;
  return static_cast<i32>(t->layer->AddSquareQuad(entity, polygon));
}

// Queries.

namespace {

// The nearest link of the types among links, in their order (the first of
// equals wins); the links are pointers or the graph's own owners.
template <class Links>
f32 NearestLinkOfTypes(const Links& links, simRoadLink*& out, kmPnt3<f32>& point, const kmPnt3<f32>& p, i32 minType,
                       i32 endType) {
  f32 best = kNearestStart;
  out = nullptr;
  for (const auto& entry : links) {
    // Works for a bare pointer and for a unique_ptr alike, so one template serves both kinds of
    // list.
    simRoadLink* link = &*entry;
    // minType is included and endType is not. A link from a point to itself is passed over.
    if (link->type < minType || link->type >= endType || link->a == link->b) continue;
    f32 t;
    const f32 d2 = SquaredDistanceToSegment2D(p, link->a->position, link->b->position, t);
    if (d2 < best) {
      best = d2;
      out = link;
      // The fraction was found in the flat, but the height is interpolated with it, so the point
      // lies on the link itself.
      point = link->a->position + (link->b->position - link->a->position) * t;
    }
  }
  return out ? std::sqrt(best) : simROAD_NONE;
}

}  // namespace

f32 simModuleRoadGraph::FindNearestLinkOfTypesIn(const std::vector<simRoadLink*>& links, simRoadLink*& out,
                                                 kmPnt3<f32>& point, const kmPnt3<f32>& p, i32 minType,
                                                 i32 endType) const {
  return NearestLinkOfTypes(links, out, point, p, minType, endType);
}

f32 simModuleRoadGraph::FindNearestLinkOfTypes(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p,
                                               i32 minType, i32 endType) const {
  return NearestLinkOfTypes(m_links, link, point, p, minType, endType);
}

f32 simModuleRoadGraph::FindNearestRoad(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p) const {
  return FindNearestLinkOfTypes(link, point, p, 0, simROAD_NEAREST_END);
}

f32 simModuleRoadGraph::FindNearestRoadIn(const std::vector<simRoadLink*>& links, simRoadLink*& link,
                                          kmPnt3<f32>& point, const kmPnt3<f32>& p) const {
  return FindNearestLinkOfTypesIn(links, link, point, p, 0, simROAD_NEAREST_END);
}

// Finds the spot at the road's edge, half the width from the centre line, on the same side as p.
// Near a junction it stays clear of the neighbouring road. The returned distance is still the one
// to the centre line, not to that spot.
f32 simModuleRoadGraph::FindNearestRoadside(simRoadLink*& link, kmPnt3<f32>& point, const kmPnt3<f32>& p) const {
  kmPnt3<f32> centre;
  const f32 distance = FindNearestRoad(link, centre, p);
  if (!link) return simROAD_NONE;
  f32 t;
  SquaredDistanceToSegment2D(p, link->a->position, link->b->position, t);
  const f32 w = link->width;
  // The work is done from the nearer end q, with (dx, dy) the unit direction towards the far end
  // r, because only the junction at q can get in the way.
  const bool nearA = t < 0.5f;
  const simRoadPoint* q = nearA ? link->a : link->b;
  const simRoadPoint* r = nearA ? link->b : link->a;
  f32 dx = r->position.x - q->position.x, dy = r->position.y - q->position.y;
  const f32 m = std::sqrt(dx * dx + dy * dy);
  if (m > 0.f) {
    dx /= m;
    dy /= m;
  }
  const f32 cross = Cross2D(dx, dy, p.x - q->position.x, p.y - q->position.y);
  // The unit normal of the road on p's side: for a road along +x and p above it, (0,1); for p
  // below it, (0,-1).
  const f32 nx = cross >= 0.f ? -dy : dy, ny = cross >= 0.f ? dx : -dx;
  f32 ox, oy;
  // Looks for the road at q that closes the corner on p's side, the one with the largest turn. A
  // road going straight on gives 0, one at a right angle towards p about 1.57, and one at a right
  // angle away from p about -1.57.
  const simRoadLink* turn = nullptr;
  f32 bestTurn = -3.1415927f, ex = 0.f, ey = 0.f;
  if (q->links.size() >= 2) {
    for (const simRoadLink* other : q->links) {
      if (other == link) continue;
      const simRoadPoint* j = other->Other(q);
      f32 jx = j->position.x - q->position.x, jy = j->position.y - q->position.y;
      const f32 jl = std::sqrt(jx * jx + jy * jy);
      if (jl > 0.f) {
        jx /= jl;
        jy /= jl;
      }
      // The clamp keeps rounding from pushing the dot product past 1, where acos gives NaN.
      f32 a = 3.1415927f - std::acos(std::clamp(dx * jx + dy * jy, -1.f, 1.f));
      if (jx * nx + jy * ny < 0.f) a = -a;
      if (!turn || a > bestTurn) {
        bestTurn = a;
        turn = other;
        ex = jx;
        ey = jy;
      }
    }
  }
  if (turn) {
    // The neighbour's normal on the side that faces p's corner. Its sum with the first normal
    // points along the line that halves the corner.
    const f32 npx = cross < 0.f ? -ey : ey, npy = cross < 0.f ? ex : -ex;
    f32 bx = nx + npx, by = ny + npy;
    const f32 bl = std::sqrt(bx * bx + by * by);
    if (bl > 0.f) {
      bx /= bl;
      by /= bl;
    }
    const f32 nb = nx * bx + ny * by;
    // Stretches the half-line until it is half a width from the road: for a width of 400 and a
    // right angle, 200 / 0.7071 is about 283, which puts the corner at 200 by 200 from q. Opposite
    // normals cancel out and leave the corner at q.
    const f32 scale = nb != 0.f ? (w * 0.5f) / nb : 0.f;
    const f32 kx = q->position.x + bx * scale, ky = q->position.y + by * scale;
    // Never goes back past the corner. With that corner at (200,200) and the road along +x, a p at
    // x 300 gives (300,200) and a p at x 100 gives (200,200).
    const f32 along = std::max(0.f, dx * (p.x - kx) + dy * (p.y - ky));
    ox = kx + along * dx;
    oy = ky + along * dy;
  } else {
    // Turns t into the fraction from q. Without a neighbour the spot is simply abreast of p: for a
    // road from (0,0) to (1000,0), width 400 and p (300,50), it is (300,200).
    const f32 f = nearA ? t : 1.f - t;
    ox = q->position.x + dx * m * f + nx * w * 0.5f;
    oy = q->position.y + dy * m * f + ny * w * 0.5f;
  }
  point = kmPnt3<f32>(ox, oy, TerrainHeight(ox, oy, centre.z));
  return distance;
}

// Measures with height, unlike the link searches. The start value is compared with squared
// distances, so the reach is the square root of simROAD_NONE. roadsOnly asks for at least one link
// of a type up to simROAD_SQUARE_3.
f32 simModuleRoadGraph::FindNearestPoint(simRoadPoint*& out, kmPnt3<f32>& position, const kmPnt3<f32>& p,
                                         bool roadsOnly) const {
  f32 best = simROAD_NONE;
  out = nullptr;
  for (const auto& point : m_points) {
    const kmPnt3<f32> d = point->position - p;
    const f32 d2 = kmDot(d, d);
    if (d2 >= best) continue;
    if (roadsOnly && std::none_of(point->links.begin(), point->links.end(),
                                  [](const simRoadLink* l) { return l->type <= simROAD_SQUARE_3; }))
      continue;
    best = d2;
    out = point.get();
    position = point->position;
  }
  return out ? std::sqrt(best) : simROAD_NONE;
}

// A link counts when one of its ends lies in the rectangle, borders included; one that crosses it
// with both ends outside is left out. Results are added to out, which is not cleared.
void simModuleRoadGraph::CollectLinksInRect(f32 xMin, f32 yMin, f32 xMax, f32 yMax,
                                            std::vector<simRoadLink*>& out) const {
  auto in = [&](const kmPnt3<f32>& q) { return q.x >= xMin && q.x <= xMax && q.y >= yMin && q.y <= yMax; };
  for (const auto& link : m_links)
    if (in(link->a->position) || in(link->b->position)) out.push_back(link.get());
}

// A null owner collects the ownerless links. Adds to out without clearing it.
void simModuleRoadGraph::CollectLinksOfOwner(const entBase* owner, std::vector<simRoadLink*>& out) const {
  for (const auto& link : m_links)
    if (link->owner == owner) out.push_back(link.get());
}

void simModuleRoadGraph::CollectDeckLinksOfOwner(const entBase* owner, std::vector<simRoadLink*>& out) const {
  for (const auto& link : m_links)
    if (link->owner == owner && link->type == simROAD_DECK) out.push_back(link.get());
}

// The width of the type, which can differ from the link's own width field; 0 for a null link or an
// unknown type.
f32 simModuleRoadGraph::GetLinkWidth(const simRoadLink* link) const {
  const simRoadType* type = link ? GetRoadType(link->type) : nullptr;
  return type ? type->roadWidth : 0.f;
}

// Must come before a fresh walk, since walks only ever lower distances. The values are compared by
// their bits, so a NaN equals itself and the short way stays exact.
void simModuleRoadGraph::SetAllPointDistances(f32 value) {
  // Only the walks lower a distance, and each lowered point is kept: set
  // again to the same value, those points are all that differ from it.
  if (m_baseKnown && std::bit_cast<u32>(value) == std::bit_cast<u32>(m_base) && m_lowered.size() < m_points.size()) {
    for (simRoadPoint* p : m_lowered) p->distance = value;
  } else {
    for (const auto& p : m_points) p->distance = value;
  }
  m_lowered.clear();
  m_base = value;
  m_baseKnown = true;
}

// Spreads the road distance from p outwards through both ends of the link. Several calls after one
// reset leave in each point the distance to the nearest source. With ends at 30 and 70 and a
// further link of 50 beyond the second, the point there gets 120, unless it already has less.
void simModuleRoadGraph::ComputeDistancesFrom(simRoadLink* link, const kmPnt3<f32>& p) {
  if (!link) return;
  std::vector<simRoadPoint*>& work = m_work;
  work.clear();
  for (simRoadPoint* end : {link->a, link->b}) {
    const f32 d = Distance2D(p, end->position);
    if (d < end->distance) {
      end->distance = d;
      work.push_back(end);
    }
  }
  // Walks by index because the list grows during the loop. A point can be queued again when a
  // shorter way turns up; each entry means a strictly lower distance, so the walk ends.
  for (size_t i = 0; i < work.size(); ++i) {
    simRoadPoint* c = work[i];
    for (const simRoadLink* l : c->links) {
      simRoadPoint* e = l->Other(c);
      if (e == c) continue;
      const f32 f = c->distance + l->length;
      if (f < e->distance) {
        e->distance = f;
        work.push_back(e);
      }
    }
  }
  if (!m_baseKnown) return;
  // Past a few whole walks the list would cost more than a full reset.
  if (m_lowered.size() + work.size() > 4 * m_points.size() + 64) {
    ForgetDistanceBase();
    return;
  }
  m_lowered.insert(m_lowered.end(), work.begin(), work.end());
}

// The shorter way over either end, using what the last walks left in the points. The result is 0
// both for a null link and when no walk reached the link, so 0 does not always mean near.
f32 simModuleRoadGraph::GetRoadDistance(const simRoadLink* link, const kmPnt3<f32>& p) const {
  if (!link) return 0.f;
  const f32 a = Distance2D(p, link->a->position) + link->a->distance;
  const f32 b = Distance2D(p, link->b->position) + link->b->distance;
  if (a >= simROAD_NONE && b >= simROAD_NONE) return 0.f;
  return b < a ? b : a;
}

// Follows falling distances from the link towards the source of the last walk and returns a link
// met there that has all bits of the mask. Null comes back when none is met.
simRoadLink* simModuleRoadGraph::FindFlaggedLinkDownhill(simRoadLink* link, u32 mask, f32 limit) const {
  if (!link) return nullptr;
  simRoadPoint* c = link->a->distance < link->b->distance ? link->a : link->b;
  simRoadLink* noted = nullptr;
  // The step limit is what ends a search without a match: at the source the walk still moves on to
  // some neighbour, and could go back and forth.
  for (u32 step = 0; step < kFlaggedWalkSteps; ++step) {
    for (simRoadLink* l : c->links)
      if ((l->flags & mask) == mask) noted = l;
    if (c->links.empty()) break;
    simRoadLink* first = c->links.front();
    simRoadPoint* candidate = first->Other(c);
    // The first neighbour is taken without asking the limit; later ones replace it only when they
    // are both nearer and below the limit.
    f32 value = candidate->distance + first->length;
    for (size_t i = 1; i < c->links.size(); ++i) {
      simRoadLink* l = c->links[i];
      const f32 v = l->Other(c)->distance + l->length;
      if (v < value && v < limit) {
        value = v;
        candidate = l->Other(c);
      }
    }
    // Tested after the loop over the point's links, so among several matches the last in the list
    // is returned.
    if (noted) break;
    c = candidate;
  }
  return noted;
}

// Measures distances from the goal, then goes downhill from the start. The path is empty when
// there is no road or no connection. Overwrites the distances of all points and adds to the
// traffic of the links used.
void simModuleRoadGraph::FindRoadPath(std::vector<kmPnt3<f32>>& path, const kmPnt3<f32>& start,
                                      const kmPnt3<f32>& goal) {
  path.clear();
  simRoadLink *ls = nullptr, *lg = nullptr;
  kmPnt3<f32> ps, pg;
  FindNearestRoad(ls, ps, start);
  FindNearestRoad(lg, pg, goal);
  if (!ls || !lg) return;
  // Both ends on one link: the way runs straight along it, with no walk and no traffic counted.
  if (ls == lg) {
    path = {ps, pg};
    return;
  }
  SetAllPointDistances(simROAD_NONE);
  ComputeDistancesFrom(lg, pg);
  const f32 a = Distance2D(ps, ls->a->position) + ls->a->distance;
  const f32 b = Distance2D(ps, ls->b->position) + ls->b->distance;
  if (a >= simROAD_NONE && b >= simROAD_NONE) return;
  simRoadPoint* c = a < b ? ls->a : ls->b;
  simRoadLink* l = ls;
  path.push_back(ps);
  for (u32 step = 0; step < kPathSteps; ++step) {
    // Counted as the walk goes along, the start link first. The goal's own link is not counted, as
    // the path ends on reaching one of its points.
    l->traffic += 1.f;
    path.push_back(c->position);
    if (c->HasLink(lg)) {
      path.push_back(pg);
      return;
    }
    simRoadLink* next = nullptr;
    f32 best = 0.f;
    // Chooses the neighbour with the smallest remaining way to the goal, the link to it included;
    // the first in the list wins a tie.
    for (simRoadLink* candidate : c->links) {
      const f32 v = candidate->Other(c)->distance + candidate->length;
      if (!next || v < best) {
        next = candidate;
        best = v;
      }
    }
    if (!next) break;
    c = next->Other(c);
    l = next;
  }
  // Reached only when the step limit runs out or a point has no links: the path becomes a straight
  // line between the two road spots.
  path = {ps, pg};
}

void simModuleRoadGraph::SetAllPointValues(f32 value) {
  for (const auto& p : m_points) p->value = value;
}

// Full value below lo, falling evenly to nothing at hi, and it never lowers a point. With v 10, lo
// 100 and hi 300, a distance of 200 gives 5. Equal bounds do not divide by zero, as the middle
// case is then empty.
void simModuleRoadGraph::RaisePointValuesByDistance(f32 v, f32 lo, f32 hi) {
  for (const auto& p : m_points) {
    const f32 d = p->distance;
    if (d < lo)
      p->value = std::max(p->value, v);
    else if (d < hi)
      p->value = std::max(p->value, (1.f - (d - lo) / (hi - lo)) * v);
  }
}

// Adds the same falling value, but what a point gains over several calls stops at the cap: with v
// 10 and cap 15, a near point gains 10, then 5, then nothing. SetAllPointValues does not reset the
// accumulated part.
void simModuleRoadGraph::AddPointValuesByDistance(f32 v, f32 cap, f32 lo, f32 hi) {
  for (const auto& p : m_points) {
    const f32 d = p->distance;
    if (d >= hi) continue;
    const f32 room = cap - p->accumulated;
    if (room <= 0.f) continue;
    const f32 e = d >= lo ? (1.f - (d - lo) / (hi - lo)) * v : v;
    if (e >= room) {
      p->value += room;
      p->accumulated = cap;
    } else {
      p->value += e;
      p->accumulated += e;
    }
  }
}

// Flat distances, with the radius itself left out. Returns 0 when no house is near, which
// UpgradeRoadTypes treats like a low level.
f32 simModuleRoadGraph::AverageHouseLevelNear(const kmPnt3<f32>& p, f32 radiusSq) {
  std::vector<simRoadHouse> houses;
  simRoadServices::Get().houses(houses);
  u64 sum = 0;
  u32 count = 0;
  for (const simRoadHouse& h : houses) {
    const f32 dx = h.position.x - p.x, dy = h.position.y - p.y;
    if (dx * dx + dy * dy >= radiusSq) continue;
    sum += h.level;
    ++count;
  }
  return count ? static_cast<f32>(static_cast<f64>(sum) / count) : 0.f;
}

namespace {

// The houses filed in square cells twice as wide as the radius: every house
// the distance test can keep for a position lies in the position's cell or
// one beside it. A house or a position whose cell cannot be told (not
// finite, or beyond the cell numbers) is compared with every position, or
// with every house. The mean is of whole levels, so the order of the houses
// read does not change it.
class HouseLevelCells {
 public:
  HouseLevelCells(const std::vector<simRoadHouse>& houses, f32 radiusSq)
      : m_houses(houses), m_radiusSq(radiusSq), m_cell(2.f * std::sqrt(radiusSq)) {
    // Written as a negation so that a NaN is caught too. No cells are made then, and AverageNear
    // compares every house.
    if (!(m_cell > 0.f) || !std::isfinite(m_cell)) {
      for (u32 i = 0; i < houses.size(); ++i) m_odd.push_back(i);
      return;
    }
    for (u32 i = 0; i < houses.size(); ++i) {
      i64 cx = 0, cy = 0;
      if (CellOf(houses[i].position, cx, cy))
        m_cells[Key(cx, cy)].push_back(i);
      else
        m_odd.push_back(i);
    }
  }

  f32 AverageNear(const kmPnt3<f32>& p) const {
    u64 sum = 0;
    u32 count = 0;
    const auto add = [&](u32 i) {
      const simRoadHouse& h = m_houses[i];
      const f32 dx = h.position.x - p.x, dy = h.position.y - p.y;
      if (dx * dx + dy * dy >= m_radiusSq) return;
      sum += h.level;
      ++count;
    };
    i64 cx = 0, cy = 0;
    // This way already covers the houses in m_odd, so they must not be added a second time.
    if (m_cells.empty() || !CellOf(p, cx, cy)) {
      for (u32 i = 0; i < m_houses.size(); ++i) add(i);
    } else {
      for (u32 i : m_odd) add(i);
      // Nine cells are enough because a cell is wider than the radius. With radius 4500 the cells
      // are 9000 wide: a position at x 8900 is in cell 0, and a house at 9100 in cell 1 is still
      // met.
      for (i64 y = cy - 1; y <= cy + 1; ++y) {
        for (i64 x = cx - 1; x <= cx + 1; ++x) {
          const auto it = m_cells.find(Key(x, y));
          if (it == m_cells.end()) continue;
          for (u32 i : it->second) add(i);
        }
      }
    }
    return count ? static_cast<f32>(static_cast<f64>(sum) / count) : 0.f;
  }

 private:
  // Well below 2 to the 31st, so a cell number and its neighbours fit the 32 bits that Key gives
  // each of them.
  static constexpr f64 kMaxCell = 1e9;
  bool CellOf(const kmPnt3<f32>& p, i64& cx, i64& cy) const {
    if (!(m_cell > 0.f)) return false;
    // Floor and not truncation: otherwise the cells on both sides of 0 would fall together into
    // one of double width.
    const f64 x = std::floor(static_cast<f64>(p.x) / m_cell), y = std::floor(static_cast<f64>(p.y) / m_cell);
    if (!(std::fabs(x) < kMaxCell) || !(std::fabs(y) < kMaxCell)) return false;
    cx = static_cast<i64>(x), cy = static_cast<i64>(y);
    return true;
  }
  // The shift makes negative numbers positive before packing, so -1 becomes 2147483647 and does
  // not spill into the other half.
  static u64 Key(i64 cx, i64 cy) {
    return (static_cast<u64>(cx + (1ll << 31)) << 32) ^ static_cast<u64>(cy + (1ll << 31));
  }

  // A reference, so the list of houses must outlive this object.
  const std::vector<simRoadHouse>& m_houses;
  f32 m_radiusSq;
  f32 m_cell;
  std::unordered_map<u64, std::vector<u32>> m_cells;
  std::vector<u32> m_odd;
};

}  // namespace

// Gives one mean for each position, in the same order, from a single fetch of the houses. Without
// positions the houses are not fetched at all.
void simModuleRoadGraph::AverageHouseLevelsNear(const std::vector<kmPnt3<f32>>& positions, f32 radiusSq,
                                                std::vector<f32>& out) {
  out.clear();
  if (positions.empty()) return;
  std::vector<simRoadHouse> houses;
  simRoadServices::Get().houses(houses);
  const HouseLevelCells cells(houses, radiusSq);
  for (const kmPnt3<f32>& p : positions) out.push_back(cells.AverageNear(p));
}

// Moves the drawn strip from the old type's layer to the new one instead of building it again. The
// type changes only once the strip is in hand, so a link without a strip keeps its type.
void simModuleRoadGraph::RetypeLink(simRoadLink& link, i32 wanted) {
  if (wanted == link.type) return;
  const simRoadType* from = GetRoadType(link.type);
  if (!from || !from->layer || link.stripKey < 0) return;
  secCarpetPolygon* strip = from->layer->TakePolygon(static_cast<u32>(link.stripKey));
  if (!strip) return;
  link.type = wanted;
  const simRoadType* to = GetRoadType(wanted);
  if (to && to->layer)
    link.stripKey = static_cast<i32>(to->layer->AddPolygon(strip));
  else
    delete strip;
}

// Handles one batch of links for each call and keeps its place in cursor, so that a large network
// is spread over many calls. Squares are looked at just on the call that starts a round.
void simModuleRoadGraph::UpgradeRoadTypes(u32& cursor, u32 batch) {
  const bool fromStart = cursor == 0;
  const size_t end = std::min<size_t>(static_cast<size_t>(cursor) + batch, m_links.size());
  // Every mean first, over one fetch of the houses: retyping moves no house.
  std::vector<simRoadLink*> batchLinks;
  std::vector<kmPnt3<f32>> centres;
  for (size_t i = cursor; i < end; ++i) {
    simRoadLink& link = *m_links[i];
    if (link.type >= simROAD_PLAIN_END) continue;
    batchLinks.push_back(&link);
    centres.push_back((link.a->position + link.b->position) * 0.5f);
  }
  std::vector<simRoadSquare> squares;
  if (fromStart) simRoadServices::Get().squares(squares);
  for (const simRoadSquare& square : squares) centres.push_back(square.centre);
  std::vector<f32> levels;
  AverageHouseLevelsNear(centres, kUpgradeRadiusSq, levels);
  for (size_t k = 0; k < batchLinks.size(); ++k) {
    const f32 h = levels[k];
    // Below 3.5 the road is plain, from 3.5 the first upgrade and from 6.5 the second: houses of
    // levels 3 and 4 have a mean of 3.5 and so give the first. Roads go back down in the same way.
    RetypeLink(*batchLinks[k], h < 3.5f ? simROAD_PLAIN : h < 6.5f ? simROAD_UPGRADED_1 : simROAD_UPGRADED_2);
  }
  for (size_t k = 0; k < squares.size(); ++k) {
    const simRoadSquare& square = squares[k];
    // The squares' centres were added behind those of the links, hence the offset.
    const f32 h = levels[batchLinks.size() + k];
    const i32 wanted = h < 3.5f ? simROAD_SQUARE_1 : h < 6.5f ? simROAD_SQUARE_2 : simROAD_SQUARE_3;
    std::vector<simRoadLink*> links;
    CollectLinksOfOwner(square.entity, links);
    // The first link stands for the whole square, whose links are retyped together below.
    if (links.empty() || links.front()->type == wanted) continue;
    const simRoadType* from = GetRoadType(links.front()->type);
    if (!from || !from->layer || square.carpetKey < 0) continue;
    secCarpetPolygon* carpet = from->layer->TakePolygon(static_cast<u32>(square.carpetKey));
    if (!carpet) continue;
    for (simRoadLink* l : links) l->type = wanted;
    const i32 key = static_cast<i32>(m_types[wanted].layer ? m_types[wanted].layer->AddPolygon(carpet) : 0);
    if (!m_types[wanted].layer) delete carpet;
    simRoadServices::Get().setSquareCarpetKey(square.entity, key);
  }
  // Also covers a network that shrank below the cursor since the last call: nothing is handled and
  // the next call starts a new round.
  cursor += batch;
  if (cursor >= m_links.size()) cursor = 0;
}

// Saving and loading.

bool simModuleRoadGraph::WritePoint(krStreamIO* stream, simRoadPoint& point) {
  u32 version = kPointVersion, reserved = 0;
  u32 count = static_cast<u32>(point.links.size());
  if (!krStreamMove(stream, version) || !MoveSelf(stream, &point) || !krStreamMove(stream, reserved) ||
      !krStreamMove(stream, point.position) || !krStreamMove(stream, point.distance) ||
      !krStreamMove(stream, point.value) || !krStreamMove(stream, count))
    return false;
  for (simRoadLink* link : point.links) {
    u32 key = 0;
    if (!MovePointer(stream, link, key)) return false;
  }
  return true;
}

// Reads one point and keeps the keys of its links in savedLinks, because the links come later in
// the stream. Returning false makes Serialize drop the whole network.
bool simModuleRoadGraph::ReadPoint(krStreamIO* stream) {
  auto point = std::make_unique<simRoadPoint>();
  u32 version = 0, reserved = 0, count = 0;
  if (!krStreamMove(stream, version)) return false;
  if (version != kPointVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  if (!MoveSelf(stream, point.get()) || !krStreamMove(stream, reserved) || !krStreamMove(stream, point->position) ||
      !krStreamMove(stream, point->distance) || !krStreamMove(stream, point->value) || !krStreamMove(stream, count))
    return false;
  const kmPnt3<f32>& q = point->position;
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] a saved road point has no finite position");
    return false;
  }
  // The count is checked against the stream before the resize, so a damaged count cannot ask for a
  // huge block of memory.
  if (!krStreamFits(stream, count, 4)) return false;
  point->savedLinks.resize(count);
  if (count && stream->Serialize(point->savedLinks.data(), 4, count) != count) return false;
  PushPoint(std::move(point));
  ForgetDistanceBase();
  return true;
}

bool simModuleRoadGraph::WriteLink(krStreamIO* stream, simRoadLink& link) {
  u32 version = kLinkVersion;
  // Tells whether a list exists, not whether it has entries; an empty list is written with count
  // 0.
  u8 hasList = link.entities ? 1 : 0;
  if (!krStreamMove(stream, version) || !MoveSelf(stream, &link) || !krStreamMove(stream, link.width) ||
      !krStreamMove(stream, link.traffic) || !krStreamMove(stream, link.flags) ||
      !MovePointer(stream, link.a, link.savedA) || !MovePointer(stream, link.b, link.savedB) ||
      !MovePointer(stream, link.owner, link.savedOwner) || !krStreamMove(stream, link.length) ||
      !krStreamMove(stream, link.type) || !krStreamMove(stream, link.stripKey) || !krStreamMove(stream, hasList))
    return false;
  if (!hasList) return true;
  u32 count = static_cast<u32>(link.entities->size());
  if (!krStreamMove(stream, count)) return false;
  for (entBase* entity : *link.entities) {
    u32 key = 0;
    if (!MovePointer(stream, entity, key)) return false;
  }
  return true;
}

// Accepts older forms and brings them up to the present one. The ends, the owner and the entities
// stay as keys until LinkSituation, so the link's pointers must not be followed before that.
bool simModuleRoadGraph::ReadLink(krStreamIO* stream) {
  auto link = std::make_unique<simRoadLink>();
  u32 version = 0;
  if (!krStreamMove(stream, version)) return false;
  if (version > kLinkVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  if (!MoveSelf(stream, link.get())) return false;
  // Just this form stores the width, right after the link's own key.
  if (version == 2) {
    if (!krStreamMove(stream, link->width)) return false;
  } else {
    link->width = kOldLinkWidth;
  }
  u8 hasList = 0;
  if (!krStreamMove(stream, link->traffic) || !krStreamMove(stream, link->flags) ||
      !krStreamMove(stream, link->savedA) || !krStreamMove(stream, link->savedB) ||
      !krStreamMove(stream, link->savedOwner) || !krStreamMove(stream, link->length) ||
      !krStreamMove(stream, link->type) || !krStreamMove(stream, link->stripKey) || !krStreamMove(stream, hasList))
    return false;
  // The first form had no type 4: its types from 4 on moved up by one (a
  // type already out of range stays out of range, without overflowing).
  if (version == 0 && link->type >= 4 && link->type < simROAD_TYPE_COUNT) ++link->type;
  if (link->type < 0 || link->type >= simROAD_TYPE_COUNT) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] a saved road link has the unknown type %d", link->type);
    return false;
  }
  if (hasList) {
    u32 count = 0;
    if (!krStreamMove(stream, count) || !krStreamFits(stream, count, 4)) return false;
    link->savedEntities.resize(count);
    if (count && stream->Serialize(link->savedEntities.data(), 4, count) != count) return false;
    // Left empty on purpose: its presence tells LinkSituation to fill it from savedEntities.
    link->entities = std::make_unique<std::vector<entBase*>>();
  }
  PushLink(std::move(link));
  return true;
}

bool simModuleRoadGraph::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) Clear();
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (version != kVersion) {
    // A network of an unknown version loads as an empty one and counts as a success, without
    // reading any further.
    if (loading) return true;
    return false;
  }
  u32 count = static_cast<u32>(m_points.size());
  bool ok = krStreamMove(stream, count);
  if (loading) {
    // The announced number must be possible in what is left of the stream: 1000 points need at
    // least 36000 bytes.
    ok = ok && krStreamFits(stream, count, kMinPointBytes);
    for (u32 i = 0; ok && i < count; ++i) ok = ReadPoint(stream);
  } else {
    for (u32 i = 0; ok && i < count; ++i) ok = WritePoint(stream, *m_points[i]);
  }
  u32 links = static_cast<u32>(m_links.size());
  ok = ok && krStreamMove(stream, links);
  if (loading) {
    ok = ok && krStreamFits(stream, links, kMinLinkBytes);
    for (u32 i = 0; ok && i < links; ++i) ok = ReadLink(stream);
  } else {
    for (u32 i = 0; ok && i < links; ++i) ok = WriteLink(stream, *m_links[i]);
  }
  if (loading && !ok) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] the road network is truncated or damaged: no road loaded");
    // All or nothing: a half-read network would leave keys that name objects never read.
    Clear();
  }
  return ok;
}

// Second step of loading, to be run once every object that a key may name has been read. It
// resolves the keys, drops links without two separate ends and rebuilds the lists of the points.
bool simModuleRoadGraph::LinkSituation() {
  u32 dropped = 0;
  for (const auto& link : m_links) {
    link->a = Resolve<simRoadPoint>(link->savedA);
    link->b = Resolve<simRoadPoint>(link->savedB);
    link->owner = Resolve<entBase>(link->savedOwner);
    if (link->entities)
      for (u32 key : link->savedEntities)
        if (entBase* entity = Resolve<entBase>(key)) link->AddEntity(entity);
    link->savedEntities.clear();
  }
  // A link whose ends are unknown cannot stay: nothing could reach it.
  const size_t before = m_links.size();
  // Can run without touching the points, because their link lists are rebuilt just below.
  std::erase_if(m_links, [](const auto& l) { return !l->a || !l->b || l->a == l->b; });
  ForgetCells();
  dropped = static_cast<u32>(before - m_links.size());
  for (const auto& point : m_points) {
    // The lists are filled from the saved keys first, to keep their saved order, on which the
    // walks depend for ties. Links missing there are appended afterwards.
    point->links.clear();
    for (u32 key : point->savedLinks) {
      simRoadLink* link = Resolve<simRoadLink>(key);
      // Only a live link that ends here joins the list.
      if (link && std::any_of(m_links.begin(), m_links.end(), [&](const auto& l) { return l.get() == link; }) &&
          (link->a == point.get() || link->b == point.get()))
        point->AddLink(link);
    }
    point->savedLinks.clear();
  }
  // Every link is in the incident lists of both of its ends, and its length
  // is the distance of its ends (a saved length is not trusted: the
  // distance walks need lengths of at least 0).
  RecomputeLengths();
  for (const auto& link : m_links) {
    link->a->AddLink(link.get());
    link->b->AddLink(link.get());
  }
  // A road saved without its strip (written by a tool that has no carpet
  // layers) gets one, so that every plain road of a level is drawn.
  for (const auto& link : m_links)
    if (!link->owner && link->savedOwner == 0 && link->stripKey < 0) AddStrip(link.get());
  if (dropped)
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoadGraph] %u saved road links name no road point: dropped", dropped);
  return true;
}
