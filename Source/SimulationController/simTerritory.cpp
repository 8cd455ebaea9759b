/*
 * Holds the border mesh that divides the map into cells, and the territories that own those cells.
 * Points keep their segments sorted by angle, each segment has a cell on either side, and stepping
 * from segment to segment round the points traces a face whose outline becomes a cell's polygon.
 * Territories gather cells, camps and objectives and pass changes of ownership on to the territory
 * module. Saving writes object keys in place of pointers; loading parks the keys in the saved
 * fields, and a separate link step turns them into pointers once the records they name have been
 * read.
 */
#include "SimulationController/simTerritory.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genModuleChrono.h"
#include "Math/kmPolygonFunc.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 kTwoPi = 3.1415927f + 3.1415927f;
// The cell version that brought in each field: area with 1, bounds with 2, blocked with 3. Stored
// records are compared with these numbers, so they must not change.
constexpr u32 kCellBlockedVersion = 3;
constexpr u32 kCellAreaVersion = 1;
constexpr u32 kCellBoundsVersion = 2;
constexpr u32 kPuzzleCellVersion = 2;

bool RecReading(krStreamIO* s) { return s->GetSerializeMode() == krSERIALIZE_LOAD; }

// A cell reference: the outside marker keeps its -1.
u32 RecCellKey(const simTerritoryCell* ref) {
  return ref == simTERRITORY_OUTSIDE ? simTERRITORY_OUTSIDE_KEY : cLinkTable::SaveKeyOf(ref);
}

// The object's own key: written, or read and recorded in the link table.
template <class T>
bool RecMoveSelf(krStreamIO* s, T* object) {
  if (!RecReading(s)) {
    u32 key = cLinkTable::SaveKeyOf(object);
    return krStreamMove(s, key);
  }
  u32 saved = 0;
  if (!krStreamMove(s, saved)) return false;
  if (g_pLinkTable && g_pLinkTable->HasMaps() && saved != 0) {
    // The key was read only to look at it. Stepping back its 4 bytes lets SerializeObjectAddress
    // read it again and record the object under it. A zero key, or no maps, leaves the object
    // unrecorded.
    s->Seek(-4, 1);
    return g_pLinkTable->SerializeObjectAddress(s, object);
  }
  return true;
}

template <class T>
T* RecResolve(u32 saved) {
  return g_pLinkTable ? g_pLinkTable->FindNewAddress<T>(saved) : nullptr;
}

simTerritoryCell* RecResolveCell(u32 saved) {
  return saved == simTERRITORY_OUTSIDE_KEY ? simTERRITORY_OUTSIDE : RecResolve<simTerritoryCell>(saved);
}

// A counted list of keys: written from the objects, or read into saved.
template <class T>
bool RecMoveKeys(krStreamIO* s, const std::vector<T*>& objects, std::vector<u32>& saved, const char* what) {
  // On loading only saved is filled; the object list keeps its old content until the link step.
  if (RecReading(s)) return krSerializeCountedList(s, saved, 4, "simTerritory", what);
  std::vector<u32> keys;
  keys.reserve(objects.size());
  for (T* o : objects) keys.push_back(cLinkTable::SaveKeyOf(o));
  return krSerializeCountedList(s, keys, 4);
}

// Reads and drops n blocks of the size (older layouts).
bool RecSkip(krStreamIO* s, u32 bytes) {
  if (!krStreamHolds(s, bytes)) return false;
  return bytes == 0 || s->Seek(static_cast<i32>(bytes), 1) >= 0;
}

bool RecSkipCounted(krStreamIO* s, u32 elementBytes) {
  u32 n = 0;
  if (!krStreamMove(s, n)) return false;
  if (!krStreamFits(s, n, elementBytes)) return false;
  return RecSkip(s, n * elementBytes);
}

simTerritoryModule* RecModule() { return simTerritoryModule::GetInstance(); }

template <class T>
void RecRemoveFrom(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

template <class T>
bool RecContains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Each segment can be passed once on each of its two sides, so a sound walk takes at most 2n
// steps, and 8 are added as slack: 100 segments give 208. With no module the record limit stands
// in for the segment count.
u32 simTerritoryWalkLimit() {
  const simTerritoryModule* m = RecModule();
  const u64 n = m ? m->Segments().size() : simTerritoryModule::kMaxRecords;
  return static_cast<u32>(2 * n + 8);
}

// ---------------------------------------------------------------------------
// Points.

// A record freed before the link step (a refused entry) is never handed to
// a holder of its saved key.
simTerritoryPoint::~simTerritoryPoint() { cForgetLinked(this); }
simTerritorySegment::~simTerritorySegment() { cForgetLinked(this); }
simTerritoryCell::~simTerritoryCell() { cForgetLinked(this); }
simTerritory::~simTerritory() { cForgetLinked(this); }

// Keeps segments and angles parallel and ascending by angle, the order that NextSegment needs to
// go round the point. The segment must have both ends set first, as the angle is that of the
// direction to its other end. Adding a segment twice changes nothing.
void simTerritoryPoint::AddSegment(simTerritorySegment* segment) {
  if (IndexOf(segment) >= 0) return;
  const simTerritoryPoint* other = segment->OtherPoint(this);
  f32 angle = other ? std::atan2(other->y - y, other->x - x) : 0.f;
  // atan2 gives minus pi to pi; negative results move up one turn, so a segment pointing along
  // negative y has 3/2 pi rather than minus pi/2.
  if (angle < 0.f) angle += kTwoPi;
  std::size_t at = 0;
  while (at < angles.size() && angles[at] <= angle) ++at;
  segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(at), segment);
  angles.insert(angles.begin() + static_cast<std::ptrdiff_t>(at), angle);
}

void simTerritoryPoint::RemoveSegment(simTerritorySegment* segment) {
  const i32 i = IndexOf(segment);
  if (i < 0) return;
  segments.erase(segments.begin() + i);
  // The check keeps the erase inside angles when that list is the shorter one.
  if (static_cast<std::size_t>(i) < angles.size()) angles.erase(angles.begin() + i);
}

i32 simTerritoryPoint::IndexOf(const simTerritorySegment* segment) const {
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i] == segment) return static_cast<i32>(i);
  return -1;
}

// Direction 0 steps back in the list, which is clockwise, and any other value steps forward. With
// segments at 0, 90 and 180 degrees, direction 0 from the first gives index (0+3-1)%3 = 2, the one
// at 180. A lone segment follows itself, so a walk turns back at a dead end.
simTerritorySegment* simTerritoryPoint::NextSegment(u32 direction, const simTerritorySegment* segment) const {
  const i32 i = IndexOf(segment);
  if (i < 0) return nullptr;
  const i32 n = static_cast<i32>(segments.size());
  return segments[static_cast<std::size_t>(direction == 0 ? (i + n - 1) % n : (i + 1) % n)];
}

// Turns round the point while the wedge just crossed belongs to the territory, and returns the
// last segment reached that way. The side tested is the one facing back to the previous segment.
// If the first wedge is not the territory's, or the segment does not meet this point, the given
// segment comes back.
simTerritorySegment* simTerritoryPoint::NextBorderSegment(u32 direction, simTerritorySegment* segment,
                                                          const simTerritory* territory) const {
  const i32 start = IndexOf(segment);
  if (start < 0) return segment;
  const i32 n = static_cast<i32>(segments.size());
  const u32 side = direction == 1 ? 1 : 0;
  simTerritorySegment* last = segment;
  i32 i = start;
  for (i32 step = 0; step <= n; ++step) {
    i = direction == 1 ? (i + 1) % n : (i + n - 1) % n;
    simTerritorySegment* next = segments[static_cast<std::size_t>(i)];
    if (!next->HasOwnerOnSide(side, this, territory)) return last;
    last = next;
  }
  return last;
}

// Turns the opposite way to NextBorderSegment for the same direction and looks ahead: it returns
// the first segment whose far side, the wedge not yet crossed, belongs to the territory. A full
// turn without a match returns the given segment.
simTerritorySegment* simTerritoryPoint::NextBorderSegmentAfter(u32 direction, simTerritorySegment* segment,
                                                               const simTerritory* territory) const {
  const i32 start = IndexOf(segment);
  if (start < 0) return segment;
  const i32 n = static_cast<i32>(segments.size());
  const u32 side = direction == 1 ? 1 : 0;
  i32 i = start;
  // Bounded: one turn round the point.
  for (i32 step = 0; step < n; ++step) {
    i = direction == 1 ? (i + n - 1) % n : (i + 1) % n;
    simTerritorySegment* next = segments[static_cast<std::size_t>(i)];
    if (next->HasOwnerOnSide(side, this, territory)) return next;
  }
  return segment;
}

bool simTerritoryPoint::Serialize(krStreamIO* s) {
  u32 version = 0;
  if (!krStreamMove(s, version) || !RecMoveSelf(s, this)) return false;
  if (RecReading(s) && version != 0) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] border point version %u refused", version);
    return false;
  }
  if (!krSerializeCountedList(s, angles, 4, "simTerritory", "angles")) return false;
  if (!krStreamMove(s, x) || !krStreamMove(s, y) || !krStreamMove(s, z)) return false;
  // Infinite or NaN coordinates would spread into the angles, normals and polygons worked out from
  // this point.
  if (RecReading(s) && (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] a border point is not at a number");
    return false;
  }
  return RecMoveKeys(s, segments, savedSegments, "point segments");
}

// The saved order is kept because it is the order round the point. The angles are not worked out
// again, only brought to the same length as the segments.
bool simTerritoryPoint::Link() {
  segments.clear();
  for (u32 key : savedSegments)
    if (simTerritorySegment* s = RecResolve<simTerritorySegment>(key)) segments.push_back(s);
  savedSegments.clear();
  angles.resize(segments.size(), 0.f);
  return true;
}

// ---------------------------------------------------------------------------
// Segments.

void simTerritorySegment::SetCellFrom(u32 side, const simTerritoryPoint* point, simTerritoryCell* ref) {
  if (point == points[1])
    cells[side & 1] = ref;
  else
    cells[(side & 1) ^ 1] = ref;
}

// Both sides are checked, since a segment that juts into a cell has that cell on both.
void simTerritorySegment::ForgetCell(const simTerritoryCell* cell) {
  for (auto& c : cells)
    if (c == cell) c = nullptr;
}

bool simTerritorySegment::HasOwnerOnSide(u32 side, const simTerritoryPoint* point,
                                         const simTerritory* territory) const {
  // Here the point is the end one looks out from, while in SetCellFrom it is the end one walks
  // towards, so the sides change places at points[1] instead.
  if (point == points[1]) side ^= 1;
  const simTerritoryCell* c = cells[side & 1];
  return simIsCell(c) && c->owner == territory;
}

namespace {
// Gives a unit normal, or zero when an end is missing or both ends coincide. A segment from (0,0)
// to (10,0) gives (0,1) into side 0 and (0,-1) otherwise.
kmPnt2<f32> RecSegmentNormal(const simTerritorySegment& s, bool intoSide0) {
  if (!s.points[0] || !s.points[1]) return kmPnt2<f32>(0.f, 0.f);
  const f32 dx = s.points[1]->x - s.points[0]->x, dy = s.points[1]->y - s.points[0]->y;
  // Side 0 lies on the left of the direction: (-dy, dx).
  kmPnt2<f32> n(-dy, dx);
  if (!intoSide0) n = kmPnt2<f32>(dy, -dx);
  const f32 l = std::sqrt(n.x * n.x + n.y * n.y);
  if (l > 0.f) n = kmPnt2<f32>(n.x / l, n.y / l);
  return n;
}
}  // namespace

// When the territory owns both sides, the normal points into side 0; when it owns neither, into
// side 1.
kmPnt2<f32> simTerritorySegment::GetNormal(const simTerritory* territory) const {
  return RecSegmentNormal(*this, simIsCell(cells[0]) && cells[0]->owner == territory);
}

kmPnt2<f32> simTerritorySegment::GetCellNormal(const simTerritoryCell* cell) const {
  return RecSegmentNormal(*this, cells[0] == cell);
}

// Traces the face on one side by leaving each point along the next segment clockwise, which keeps
// the face on the left of travel. On a square, starting from the bottom edge with side 0, it lists
// bottom, right, top and left and reaches the corners in that order. False means the walk did not
// close; the lists then hold the part walked.
bool simTerritorySegment::WalkFace(u32 side, std::vector<simTerritorySegment*>& faceSegments,
                                   std::vector<simTerritoryPoint*>* reachedPoints) const {
  faceSegments.clear();
  if (reachedPoints) reachedPoints->clear();
  simTerritoryPoint* p = side == 0 ? points[1] : points[0];
  simTerritoryPoint* e = side == 0 ? points[0] : points[1];
  if (!p || !e) return false;
  auto* start = const_cast<simTerritorySegment*>(this);
  simTerritorySegment* current = start;
  const u32 limit = simTerritoryWalkLimit();
  for (u32 step = 0; step < limit; ++step) {
    faceSegments.push_back(current);
    if (reachedPoints) reachedPoints->push_back(p);
    simTerritorySegment* next = p->NextSegment(0, current);
    if (!next) break;
    // The point has to match as well as the segment: a segment with the same face on both sides is
    // passed twice, and meeting it from the other end is not the end of the walk.
    if (p == e && next == start) return true;
    current = next;
    p = current->OtherPoint(p);
    if (!p) break;
  }
  KR_LOG(krLOG_FAILED, "[simTerritory] a face walk did not close: the border mesh is damaged");
  return false;
}

// Gives the face on one side to the cell, or to whatever marker ref is. A walk that does not close
// still marks the segments it passed; the result tells the caller.
bool simTerritorySegment::AssignCellAround(u32 side, simTerritoryCell* ref) {
  std::vector<simTerritorySegment*> face;
  std::vector<simTerritoryPoint*> reached;
  const bool closed = WalkFace(side, face, &reached);
  for (std::size_t i = 0; i < face.size(); ++i) {
    // The side is 0 whichever side was asked for, because the walk keeps the face on the left of
    // every segment.
    face[i]->SetCellFrom(0, reached[i], ref);
    if (simIsCell(ref)) ref->AddSegment(face[i], reached[i]);
  }
  return closed;
}

// Gives false only when the walked face has as many segments as cells[1] and each of them belongs
// to that cell. No cell there, or a walk that does not close, gives true.
bool simTerritorySegment::IsFaceOfCell(u32 side) {
  const simTerritoryCell* c = cells[1];
  if (!simIsCell(c)) return true;
  std::vector<simTerritorySegment*> face;
  if (!WalkFace(side, face, nullptr)) return true;
  if (face.size() != c->segments.size()) return true;
  for (const simTerritorySegment* s : face)
    if (!RecContains(c->segments, s)) return true;
  return false;
}

bool simTerritorySegment::Serialize(krStreamIO* s) {
  u32 version = 0;
  if (!krStreamMove(s, version) || !RecMoveSelf(s, this)) return false;
  if (RecReading(s) && version != 0) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] border segment version %u refused", version);
    return false;
  }
  // The saved fields serve both ways: filled from the pointers just before writing, and after
  // reading they hold the keys until Link.
  if (!RecReading(s)) {
    savedPoints[0] = cLinkTable::SaveKeyOf(points[0]);
    savedPoints[1] = cLinkTable::SaveKeyOf(points[1]);
    savedCells[0] = RecCellKey(cells[0]);
    savedCells[1] = RecCellKey(cells[1]);
  }
  return krStreamMove(s, savedPoints[0]) && krStreamMove(s, savedPoints[1]) && krStreamMove(s, savedCells[0]) &&
         krStreamMove(s, savedCells[1]);
}

// False when an end is missing or both ends are the same point. A side without a cell is allowed.
bool simTerritorySegment::Link() {
  for (u32 i = 0; i < 2; ++i) {
    points[i] = RecResolve<simTerritoryPoint>(savedPoints[i]);
    cells[i] = RecResolveCell(savedCells[i]);
    savedPoints[i] = savedCells[i] = 0;
  }
  return points[0] && points[1] && points[0] != points[1];
}

// ---------------------------------------------------------------------------
// Cells.

simTerritoryCell::simTerritoryCell() {
  simTerritoryModule* m = RecModule();
  name.Sprintf("CELL_%d", static_cast<i32>(m ? m->TakeCellNumber() : 0));
}

// Must run after every change to the polygon, since ContainsPoint trusts the bounds. The area is
// scaled down by 10,000, so a 1000 by 1000 square counts as 100.
void simTerritoryCell::UpdateShape() {
  area = kmPolygonArea(polygon) * 0.0001f;
  if (polygon.empty()) {
    std::fill(std::begin(bounds), std::end(bounds), 0.f);
    return;
  }
  // Starting from the first vertex rather than from zero keeps the origin out of the box.
  bounds[0] = bounds[2] = polygon[0].x;
  bounds[1] = bounds[3] = polygon[0].y;
  for (const auto& p : polygon) {
    bounds[0] = std::min(bounds[0], p.x);
    bounds[1] = std::min(bounds[1], p.y);
    bounds[2] = std::max(bounds[2], p.x);
    bounds[3] = std::max(bounds[3], p.y);
  }
}

// Segments must come in walk order with the point each one reaches. The first adds both its ends
// and later ones only the point reached, so a square gives five vertices, the last repeating the
// first.
void simTerritoryCell::AddSegment(simTerritorySegment* segment, const simTerritoryPoint* point) {
  segments.push_back(segment);
  if (polygon.empty()) {
    if (const simTerritoryPoint* other = segment->OtherPoint(point)) polygon.push_back(other->Flat());
  }
  if (point) polygon.push_back(point->Flat());
  UpdateShape();
}

// Only the list changes; the polygon, area and bounds stay as they were.
void simTerritoryCell::RemoveSegment(const simTerritorySegment* segment) {
  segments.erase(std::remove(segments.begin(), segments.end(), segment), segments.end());
}

bool simTerritoryCell::ContainsPoint(f32 px, f32 py) const {
  // The box test spares the polygon test for most distant points.
  if (px < bounds[0] || px > bounds[2] || py < bounds[1] || py > bounds[3]) return false;
  return kmIsPointInPolygon(polygon, kmPnt2<f32>(px, py), true);
}

bool simTerritoryCell::ContainsEither(const kmPnt2<f32>& a, const kmPnt2<f32>& b) const {
  return kmIsPointInPolygon(polygon, a, true) || kmIsPointInPolygon(polygon, b, true);
}

// This is the mean of the vertices, not the centre of the area, so closely spaced vertices pull it
// towards them and it can lie outside a concave cell. The height is 0 without a module.
kmPnt3<f32> simTerritoryCell::GetCentre() const {
  if (polygon.empty()) return kmPnt3<f32>(0.f, 0.f, 0.f);
  f32 sx = 0.f, sy = 0.f;
  for (const auto& p : polygon) {
    sx += p.x;
    sy += p.y;
  }
  const f32 n = static_cast<f32>(polygon.size());
  kmPnt3<f32> c(sx / n, sy / n, 0.f);
  if (const simTerritoryModule* m = RecModule()) c.z = m->TerrainHeight(c.x, c.y);
  return c;
}

bool simTerritoryCell::IsNeighbour(const simTerritoryCell* cell) const {
  for (const simTerritorySegment* s : segments)
    if (s->cells[0] == cell || s->cells[1] == cell) return true;
  return false;
}

// Takes the cell out of the former owner's list but does not put it in the new owner's; the caller
// does that with AddCell, as SetMainCell shows.
void simTerritoryCell::SetOwner(simTerritory* territory, bool refresh) {
  if (owner && owner != territory) owner->RemoveCell(this);
  owner = territory;
  simTerritoryModule* m = RecModule();
  if (!m) return;
  m->SetBordersDirty();
  if (refresh) m->RefreshTerritoryMap(this);
}

// Fetches all troop positions on each call, which is why FindCapturableNeighbour tests it last.
bool simTerritoryCell::HasTroops() const {
  std::vector<kmPnt3<f32>> positions;
  simTerritoryServices::Get().troopPositions(positions);
  for (const auto& p : positions)
    if (ContainsPoint(p.x, p.y)) return true;
  return false;
}

// Returns the first match in segment order. Both sides of each segment are looked at, this cell
// included; it is passed over while its owner is an enabled territory other than the player's.
simTerritoryCell* simTerritoryCell::FindCapturableNeighbour() const {
  const simTerritoryModule* m = RecModule();
  for (const simTerritorySegment* s : segments)
    for (simTerritoryCell* c : s->cells) {
      if (!simIsCell(c) || !c->enabled) continue;
      if (m && m->IsTargetCell(c)) continue;
      // Cells with no owner, of a disabled territory or of the player can be taken; those of other
      // enabled territories cannot.
      if (c->owner && c->owner->enabled && !c->owner->IsPlayer()) continue;
      if (c->HasTroops()) continue;
      return c;
    }
  return nullptr;
}

// A segment is open when the other side is no cell, has another owner, or is disabled while this
// cell is enabled. Passing the segments already handled lets the caller fetch the border pieces
// one after another.
simTerritorySegment* simTerritoryCell::FindOpenBorderSegment(const std::vector<simTerritorySegment*>* processed) const {
  for (simTerritorySegment* s : segments) {
    if (processed && RecContains(*processed, s)) continue;
    const simTerritoryCell* other = s->cells[0] == this ? s->cells[1] : s->cells[0];
    if (!simIsCell(other) || other->owner != owner || (!other->enabled && enabled)) return s;
  }
  return nullptr;
}

void simTerritoryCell::DrawRandomKey() { randomKey = static_cast<u32>(plCrt::Rand()); }

bool simTerritoryCell::SerializeShape(krStreamIO* s, u32 version, bool puzzle) {
  u32 n = static_cast<u32>(polygon.size());
  if (!krStreamMove(s, n)) return false;
  if (RecReading(s)) {
    // A point takes 8 bytes, two floats. The count is checked before the resize, so a bad one
    // cannot ask for a huge allocation.
    if (!krStreamFits(s, n, 8)) {
      KR_LOG(krLOG_WARNING_FILE, "[simTerritory] a cell polygon of %u points does not fit in the record", n);
      return false;
    }
    polygon.clear();
    polygon.resize(n);
  }
  for (auto& p : polygon) {
    if (!krStreamMove(s, p.x) || !krStreamMove(s, p.y)) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      KR_LOG(krLOG_WARNING_FILE, "[simTerritory] a cell polygon holds a point that is not a number");
      return false;
    }
  }
  if (!name.Serialize(*s)) return false;
  // Puzzle records hold neither the enabled flag nor an owner; SerializePuzzle sets both after
  // reading.
  if (!puzzle) {
    if (!krStreamMove(s, enabled)) return false;
    if (!RecReading(s)) savedOwner = cLinkTable::SaveKeyOf(owner);
    if (!krStreamMove(s, savedOwner)) return false;
  }
  if (!RecMoveKeys(s, segments, savedSegments, "cell segments")) return false;
  if (version >= kCellAreaVersion && !krStreamMove(s, area)) return false;
  if (version >= kCellBoundsVersion && s->Serialize(bounds, 4, 4) != 4) return false;
  if (RecReading(s)) {
    // Older records carry neither; a forged one may lie: the shape decides.
    UpdateShape();
  }
  return true;
}

bool simTerritoryCell::Serialize(krStreamIO* s) {
  u32 version = kCellBlockedVersion;
  if (!krStreamMove(s, version)) return false;
  if (RecReading(s) && version > kCellBlockedVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] cell version %u refused", version);
    return false;
  }
  // The flag stands before the key and only in version 3, the highest accepted; older records
  // leave the member as it was.
  if (version == kCellBlockedVersion && !krStreamMove(s, blocked)) return false;
  if (!RecMoveSelf(s, this)) return false;
  return SerializeShape(s, version, false);
}

bool simTerritoryCell::SerializePuzzle(krStreamIO* s) {
  u32 version = kPuzzleCellVersion;
  if (!krStreamMove(s, version)) return false;
  if (RecReading(s) && version > kPuzzleCellVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] puzzle cell version %u refused", version);
    return false;
  }
  if (!RecMoveSelf(s, this)) return false;
  if (!SerializeShape(s, version, true)) return false;
  if (RecReading(s)) {
    enabled = 1;
    scratchMark = 0;
    owner = nullptr;
  }
  return true;
}

// With segmentsOnly the owner is left alone. A key that finds no segment makes the result false,
// but the segments that were found stay in the list.
bool simTerritoryCell::Link(bool segmentsOnly) {
  if (!segmentsOnly) owner = RecResolve<simTerritory>(savedOwner);
  savedOwner = 0;
  segments.clear();
  bool whole = true;
  for (u32 key : savedSegments) {
    simTerritorySegment* s = RecResolve<simTerritorySegment>(key);
    if (s)
      segments.push_back(s);
    else
      whole = false;
  }
  savedSegments.clear();
  return whole;
}

// ---------------------------------------------------------------------------
// Territories.

simTerritory::simTerritory() : name("NEW_TERRITORY") {}

void simTerritory::SetEnabled(bool flag) {
  const u8 value = flag ? 1 : 0;
  // Setting the same state again stops here, so the borders are not marked dirty and the map is
  // not refreshed.
  if (value == enabled) return;
  simTerritoryModule* m = RecModule();
  if (!flag && m) {
    // A cell that changes owner is removed from cells, so the loop needs a copy. The flag is
    // cleared first so that code called from the loop already sees the territory as disabled.
    const std::vector<simTerritoryCell*> copy = cells;
    enabled = value;
    for (simTerritoryCell* c : copy) m->GiveCellToPlayerIfCovered(c, false);
  }
  enabled = value;
  if (m) {
    m->SetBordersDirty();
    m->RefreshTerritoryMap(nullptr);
  }
  if (!flag) targetCell = nullptr;
  UpdateCampVisibility();
}

void simTerritory::AddCell(simTerritoryCell* cell) {
  if (cell && !RecContains(cells, cell)) cells.push_back(cell);
}

// Clearing mainCell as well keeps it from naming a cell the territory no longer holds.
void simTerritory::RemoveCell(simTerritoryCell* cell) {
  RecRemoveFrom(cells, cell);
  if (mainCell == cell) mainCell = nullptr;
}

bool simTerritory::HasCell(const simTerritoryCell* cell) const { return RecContains(cells, cell); }

// SetOwner takes the cell from its former territory but does not list it here, hence the AddCell.
// Null just clears the main cell.
void simTerritory::SetMainCell(simTerritoryCell* cell) {
  if (cell) {
    cell->SetOwner(this, true);
    AddCell(cell);
  }
  mainCell = cell;
}

// Only these two types get a replacement, the first cell in the list; other types may stay without
// a main cell.
void simTerritory::FixMainCell() {
  if ((type == simTERRITORY_BRIGAND || type == simTERRITORY_FIEF) && !mainCell && !cells.empty())
    SetMainCell(cells.front());
}

void simTerritory::ReleaseCells() {
  for (simTerritoryCell* c : cells) c->ClearOwner();
}

bool simTerritory::IsAdjacent(const simTerritoryCell* cell) const {
  // A territory with no cells accepts any cell, otherwise it could never get its first one.
  if (cells.empty()) return true;
  for (const simTerritoryCell* c : cells)
    if (c->IsNeighbour(cell)) return true;
  return false;
}

f32 simTerritory::GetArea() const {
  f32 sum = 0.f;
  for (const simTerritoryCell* c : cells) sum += c->area;
  return sum;
}

// The mean camp position comes first, then the centre of the main cell, then the origin. The
// position service is tested because its slot may be empty.
kmPnt3<f32> simTerritory::GetCentre() const {
  const auto& position = simTerritoryServices::Get().position;
  if (!camps.empty() && position) {
    kmPnt3<f32> sum(0.f, 0.f, 0.f);
    for (entBase* e : camps) {
      const kmPnt3<f32> p = position(e);
      sum = kmPnt3<f32>(sum.x + p.x, sum.y + p.y, sum.z + p.z);
    }
    const f32 n = static_cast<f32>(camps.size());
    return kmPnt3<f32>(sum.x / n, sum.y / n, sum.z / n);
  }
  if (mainCell) return mainCell->GetCentre();
  return kmPnt3<f32>(0.f, 0.f, 0.f);
}

// The entity is listed once, but a prototype scale other than 1 is applied on every call.
void simTerritory::AddCamp(entBase* entity) {
  if (!entity) return;
  if (!RecContains(camps, entity)) camps.push_back(entity);
  const auto& services = simTerritoryServices::Get();
  const f32 scale = services.prototypeScale(entity);
  if (scale != 1.f) services.applyScale(entity, scale);
}

void simTerritory::AddObjective(entBase* entity) {
  if (entity && !RecContains(objectives, entity)) objectives.push_back(entity);
}

// An entity found among the camps is removed there only; the objectives are searched just when it
// is no camp.
void simTerritory::RemoveEntity(entBase* entity) {
  if (RecContains(camps, entity))
    RecRemoveFrom(camps, entity);
  else
    RecRemoveFrom(objectives, entity);
}

void simTerritory::DestroyEntities() {
  const auto& destroy = simTerritoryServices::Get().destroy;
  // The lists are copied and emptied first, so a destroy that leads back to RemoveEntity cannot
  // disturb the loops.
  const std::vector<entBase*> campCopy = camps, objectiveCopy = objectives;
  camps.clear();
  objectives.clear();
  for (entBase* e : campCopy) destroy(e);
  for (entBase* e : objectiveCopy) destroy(e);
}

// Visibility goes by position in the list: with a shown count of 2 and five camps, the first two
// show. A disabled territory hides them all.
void simTerritory::UpdateCampVisibility() {
  const auto& show = simTerritoryServices::Get().show;
  for (std::size_t i = 0; i < camps.size(); ++i) show(camps[i], enabled && i < shownCampCount);
}

void simTerritory::UpdateObjectiveVisibility() {
  const auto& services = simTerritoryServices::Get();
  constexpr i32 kLandscapeEditorState = 15;
  const bool editing = genModuleChrono::GetScreenState() == kLandscapeEditorState;
  for (entBase* e : objectives) services.show(e, editing);
}

void simTerritory::SetFlagNodesVisible(bool visible) {
  const auto& services = simTerritoryServices::Get();
  for (entBase* e : camps) {
    const char* proto = services.prototypeName(e);
    if (proto && krString(proto).EqualsNoCase("flags")) services.showNodeTree(e, visible);
  }
}

// Matters only for the target cell: the extension towards it is given up along with its timer and
// both front lines. The cell list and main cell are RemoveCell's business.
void simTerritory::ForgetCell(const simTerritoryCell* cell) {
  if (targetCell != cell) return;
  targetCell = nullptr;
  extensionTimer = 0.f;
  oldFront.clear();
  newFront.clear();
  morphing = 0;
}

// True means that nothing was added. Entities already in out stay there and do not count.
bool simTerritory::CollectEntitiesInCell(std::vector<entBase*>& out, const simTerritoryCell* cell) const {
  const std::size_t before = out.size();
  if (cell) simTerritoryServices::Get().entitiesInCell(*cell, out);
  return out.size() == before;
}

// The version decides the layout: kVersion when writing, the record's own number when reading. The
// order of the steps is the format itself, so a new field needs a new version and its own test.
bool simTerritory::Serialize(krStreamIO* s) {
  const bool reading = RecReading(s);
  u32 version = kVersion;
  if (!krStreamMove(s, version)) return false;
  if (reading && version > kVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simTerritory] territory version %u refused", version);
    return false;
  }
  if (version >= 2 && !RecMoveSelf(s, this)) return false;
  if (version == 10 && !RecMoveKeys(s, objectives, savedObjectives, "objectives")) return false;
  if (!krStreamMove(s, type) || !name.Serialize(*s)) return false;
  // Old layouts held lists of 8-byte items here, one before version 6 and a second before version
  // 3. They are stepped over so that the colour is read from the right place.
  if (version < 6 && !RecSkipCounted(s, 8)) return false;
  if (version < 3 && !RecSkipCounted(s, 8)) return false;
  if (!krStreamMove(s, colour)) return false;
  if (version < 8) {
    u32 dropped = 0;
    krString droppedText;
    if (!krStreamMove(s, dropped) || !droppedText.Serialize(*s)) return false;
  }
  if (!krStreamMove(s, enabled)) return false;
  // Version 1 has the alpha and a byte that is dropped, versions 2 and 3 have nothing here, and
  // from 4 on the alpha comes with two timers. Members not in the record keep their values.
  if (version == 1) {
    u8 dropped = 0;
    if (!krStreamMove(s, alpha) || !krStreamMove(s, dropped)) return false;
  } else if (version >= 4) {
    if (!krStreamMove(s, alpha) || !krStreamMove(s, invasionTime) || !krStreamMove(s, extensionTimer)) return false;
  }
  // Before version 8 a flag byte stood in place of the camp list, followed by 12 more bytes when
  // it was not zero.
  if (version < 8) {
    u8 flag = 0;
    if (!krStreamMove(s, flag)) return false;
    if (flag && !RecSkip(s, 12)) return false;
  } else if (!RecMoveKeys(s, camps, savedCamps, "camps")) {
    return false;
  }
  if (version >= 4 && !RecMoveKeys(s, cells, savedCells, "cells")) return false;
  if (version >= 5) {
    if (!reading) savedTarget = RecCellKey(targetCell);
    if (!krStreamMove(s, savedTarget)) return false;
  }
  if (version >= 6) {
    if (!reading) savedMain = RecCellKey(mainCell);
    if (!krStreamMove(s, savedMain)) return false;
  }
  if (version >= 5) {
    if (!krSerializeCountedList(s, oldFront, 8, "simTerritory", "front points") ||
        !krSerializeCountedList(s, newFront, 8, "simTerritory", "front points"))
      return false;
    if (!krStreamMove(s, blinkDrawn) || !krStreamMove(s, morphing) || !krStreamMove(s, oldFrontLength) ||
        !krStreamMove(s, newFrontLength))
      return false;
    if (!krSerializeCountedList(s, oldFrontParams, 4, "simTerritory", "front parameters") ||
        !krSerializeCountedList(s, newFrontParams, 4, "simTerritory", "front parameters"))
      return false;
  }
  if (version >= 7 && !krStreamMove(s, extensionAllowed)) return false;
  if (version >= 9 && !krStreamMove(s, shownCampCount)) return false;
  return true;
}

// Run this after the cells and entities have been read, since keys that find nothing are skipped.
// A repeated cell key is taken once, which keeps the rule of AddCell.
void simTerritory::SF_TerritoryLinkSituation() {
  cells.clear();
  for (u32 key : savedCells)
    if (simTerritoryCell* c = RecResolve<simTerritoryCell>(key); c && !RecContains(cells, c)) cells.push_back(c);
  if (savedTarget != simTERRITORY_OUTSIDE_KEY)
    targetCell = RecResolve<simTerritoryCell>(savedTarget);
  else
    targetCell = simTERRITORY_OUTSIDE;
  // The target may be the outside marker, but the main cell may not: GetCentre calls through it
  // after a plain null test.
  mainCell = savedMain == simTERRITORY_OUTSIDE_KEY ? nullptr : RecResolve<simTerritoryCell>(savedMain);
  camps.clear();
  for (u32 key : savedCamps)
    if (entBase* e = RecResolve<entBase>(key)) camps.push_back(e);
  objectives.clear();
  for (u32 key : savedObjectives)
    if (entBase* e = RecResolve<entBase>(key)) objectives.push_back(e);
  savedCells.clear();
  savedCamps.clear();
  savedObjectives.clear();
  savedTarget = savedMain = 0;
  UpdateCampVisibility();
  // A player's territory comes out enabled whatever the record says.
  if (IsPlayer()) enabled = 1;
}
