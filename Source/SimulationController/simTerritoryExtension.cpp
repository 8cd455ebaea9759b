// The brigand lands' and fiefs' extension: every invasion-time seconds a
// territory takes one neighbouring cell; before the capture its future
// front blinks, and in the last two seconds the border slides from the old
// front to the new one.
#include <algorithm>
#include <cmath>

#include "SimulationController/simDifficulty.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryBorder.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// The slide's length in seconds. Progress turns the remaining time into a 0 to 1 value with the
// factor 0.5, the inverse of this number, so the two must change together.
constexpr f32 kSlideSeconds = 2.f;
constexpr f32 kBlinkPeriod = 0.8f;
constexpr f32 kBlinkOn = 0.4f;
constexpr f32 kMorphPieceLength = 1100.f;

// Turns the direction from a to b a quarter turn to the left, ignoring height: from (0, 0) to (10,
// 0) it gives (0, 1). Two equal points give a zero vector instead of a division by zero.
kmPnt2<f32> LeftNormal(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  kmPnt2<f32> n(-(b.y - a.y), b.x - a.x);
  const f32 l = std::sqrt(n.x * n.x + n.y * n.y);
  return l > 0.f ? kmPnt2<f32>(n.x / l, n.y / l) : n;
}

bool TouchesTerritory(const simTerritorySegment* s, const simTerritoryPoint* q, const simTerritory* t) {
  return s->HasOwnerOnSide(0, q, t) || s->HasOwnerOnSide(1, q, t);
}

// Appends the boundary points of the cell from `from` along `first`,
// turning with NextSegment(0), until `to` is reached (included).
bool AppendAlong(std::vector<kmPnt2<f32>>& line, simTerritoryPoint* from, simTerritorySegment* first,
                 const simTerritoryPoint* to) {
  // The starting point goes in before the first step, so a finished line holds both ends. On
  // failure the points added so far stay in the line, and the caller has to clear it.
  line.push_back(from->Flat());
  simTerritoryPoint* p = from;
  simTerritorySegment* s = first;
  const u32 limit = simTerritoryWalkLimit();
  for (u32 step = 0; step < limit; ++step) {
    p = s->OtherPoint(p);
    if (!p) return false;
    line.push_back(p->Flat());
    if (p == to) return true;
    s = p->NextSegment(0, s);
    if (!s) return false;
  }
  return false;
}

}  // namespace

// Walks once round this cell and finds the corners where contact with the territory begins (S) and
// ends (E). The old line becomes F, S to E along the shared edge, G; the new line becomes G, E to
// S along the far edge, F. F and G are the neighbouring border points beyond the contact, kept as
// lead-in points. The lines must be empty on entry, as points are appended.
void simTerritoryCell::BuildFrontLines(std::vector<kmPnt2<f32>>& oldLine, std::vector<kmPnt2<f32>>& newLine,
                                       const simTerritory* territory) const {
  if (segments.empty()) return;
  simTerritorySegment* s0 = segments.front();
  if (!s0->points[0] || !s0->points[1]) return;
  // The ring is walked with this cell on side 0, so the first corner is the far end of the first
  // segment and the walk stops back at its near end.
  const bool side0 = s0->cells[0] == this;
  simTerritoryPoint* q = side0 ? s0->points[1] : s0->points[0];
  const simTerritoryPoint* stop = side0 ? s0->points[0] : s0->points[1];
  simTerritorySegment* p = s0;
  simTerritoryPoint *S = nullptr, *E = nullptr;
  simTerritorySegment *sBefore = nullptr, *sAfter = nullptr, *firstFront = nullptr, *firstFar = nullptr;
  const u32 limit = simTerritoryWalkLimit();
  for (u32 step = 0; step < limit; ++step) {
    simTerritorySegment* n = q->NextSegment(0, p);
    if (!n) return;
    const bool pTouches = TouchesTerritory(p, q, territory), nTouches = TouchesTerritory(n, q, territory);
    // The change between the incoming and outgoing segment marks the corner: from no contact to
    // contact is S, the reverse is E.
    if (!pTouches && nTouches) {
      S = q;
      sBefore = q->NextBorderSegmentAfter(0, p, territory);
      firstFront = n;
    } else if (pTouches && !nTouches) {
      E = q;
      sAfter = q->NextBorderSegmentAfter(1, n, territory);
      firstFar = n;
    }
    // Tested after the corner is examined, so the closing corner is checked too.
    if (q == stop && n == s0) break;
    p = n;
    q = n->OtherPoint(q);
    if (!q) return;
  }
  // A cell touched on no side, or on all sides, has no such corners. Both lines then stay empty,
  // and Progress captures the cell without blinking or sliding.
  if (!S || !E) return;
  const simTerritoryPoint* F = sBefore->OtherPoint(S);
  const simTerritoryPoint* G = sAfter->OtherPoint(E);
  if (!F || !G) return;
  oldLine.push_back(F->Flat());
  if (!AppendAlong(oldLine, S, firstFront, E)) {
    // Empty lines are how the callers recognise that there is no front to draw.
    oldLine.clear();
    return;
  }
  oldLine.push_back(G->Flat());
  newLine.push_back(G->Flat());
  if (!AppendAlong(newLine, E, firstFar, S)) {
    oldLine.clear();
    newLine.clear();
    return;
  }
  newLine.push_back(F->Flat());
}

// BuildFrontLines gives the two lines in opposite directions. Reversing the old one makes both run
// from G to F, so equal fractions along them can be blended.
void simTerritory::PrepareMorph() {
  std::reverse(oldFront.begin(), oldFront.end());
  auto measure = [](const std::vector<kmPnt2<f32>>& line, f32& length, std::vector<f32>& params) {
    length = 0.f;
    params.clear();
    const std::size_t n = line.size();
    if (n < 4) return;
    std::vector<f32> running;
    // Only the inner points are measured, without the lead-in point at each end. Five points with
    // inner lengths of 300 and 100 give running sums of 300 and 400, stored as 0.75 and 1.
    for (std::size_t i = 1; i + 2 < n; ++i) {
      const f32 dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
      length += std::sqrt(dx * dx + dy * dy);
      running.push_back(length);
    }
    for (f32 r : running) params.push_back(length > 0.f ? r / length : 1.f);
  };
  measure(oldFront, oldFrontLength, oldFrontParams);
  measure(newFront, newFrontLength, newFrontParams);
}

// Takes the point at fraction s on both lines and blends them: morph 0 gives the old front and 1
// the new one. Height is left at 0.
kmPnt3<f32> simTerritory::GetFrontPoint(f32 morph, f32 s) const {
  auto at = [s](const std::vector<kmPnt2<f32>>& line, const std::vector<f32>& params) -> kmPnt2<f32> {
    // The parameters of a line of n points number n - 3; a line read from a
    // save that disagrees gives its end point.
    if (line.size() < 4 || params.size() + 3 != line.size())
      return line.size() >= 2 ? line[line.size() - 2] : kmPnt2<f32>();
    // Finds the first piece ending beyond s. With parameters 0.75 and 1 and s = 0.875, i is 1 and
    // h is 0.5, halfway between line[2] and line[3].
    std::size_t i = 0;
    while (i < params.size() && !(params[i] > s)) ++i;
    // At s = 1 no parameter is greater, so the last inner point is returned.
    if (i >= params.size()) return line[line.size() - 2];
    const f32 d = i == 0 ? 0.f : params[i - 1];
    const f32 span = params[i] - d;
    const f32 h = span > 0.f ? (s - d) / span : 0.f;
    return kmPnt2<f32>((1.f - h) * line[i + 1].x + h * line[i + 2].x, (1.f - h) * line[i + 1].y + h * line[i + 2].y);
  };
  const kmPnt2<f32> a = at(oldFront, oldFrontParams), b = at(newFront, newFrontParams);
  return kmPnt3<f32>((1.f - morph) * a.x + morph * b.x, (1.f - morph) * a.y + morph * b.y, 0.f);
}

void simTerritory::DrawMorph(f32 morph) {
  simTerritoryModule* m = simTerritoryModule::GetInstance();
  if (!m || newFront.size() < 2) return;
  simTerritoryBorderMesh& mesh = m->GetBorderMesh();
  // The length is blended like the shape, so the pieces keep roughly the same size during the
  // slide. Lengths of 2200 and 4400 at morph 0.5 give 3300 and a step of one third.
  const f32 total = (1.f - morph) * oldFrontLength + morph * newFrontLength;
  // At most 1 / kSmallestStep pieces, whatever lengths a save held.
  constexpr f32 kSmallestStep = 0.01f;
  f32 step = total > 0.f ? std::min(kMorphPieceLength / total, 1.f) : 1.f;
  // Written as a negated test so that a NaN step is replaced as well.
  if (!(step >= kSmallestStep)) step = kSmallestStep;
  const u32 c = GetBorderColour();
  // The lead-in point is not drawn itself; it gives the first piece a previous direction that
  // follows the neighbouring border.
  kmPnt3<f32> before(newFront.front().x, newFront.front().y, 0.f);
  kmPnt3<f32> a = GetFrontPoint(morph, 0.f);
  kmPnt3<f32> b = GetFrontPoint(morph, step);
  const kmPnt3<f32> last(newFront.back().x, newFront.back().y, 0.f);
  f32 s = step;
  bool first = true;
  // Bounded by the step: at most 1 / step + 1 pieces.
  for (u32 guard = 0; guard <= 1.f / kSmallestStep + 1.f; ++guard) {
    s += step;
    const kmPnt3<f32> next = s >= 1.f ? last : GetFrontPoint(morph, s);
    mesh.AddStripPiece(LeftNormal(before, a), LeftNormal(a, b), LeftNormal(b, next), a, b, first, c, simBAND_OTHER_IN,
                       simBAND_OTHER_OUT, simTerritoryBorderMesh::kAnimated);
    first = false;
    before = a;
    a = b;
    b = next;
    if (s >= 1.f) break;
  }
}

// Starts the countdown again but keeps the chosen target and its front lines; ClearPendingGrowth
// drops those too.
void simTerritory::RestartGrowth() {
  extensionTimer = 0.f;
  morphing = 0;
  blinkDrawn = 0;
}

void simTerritory::ClearPendingGrowth() {
  RestartGrowth();
  targetCell = nullptr;
  oldFront.clear();
  newFront.clear();
  // The static ribbons may have been built without the target cell's edges, so they have to be
  // laid again.
  if (simTerritoryModule* m = simTerritoryModule::GetInstance()) m->SetBordersDirty();
}

// Runs the growth cycle, testing the latest phase first so that each test needs only a lower
// bound. With an invasion time of 60 and a blink time of 30, nothing shows until 30, a target is
// picked and blinks until 58, the border slides until 60, and then the cell is taken.
void simTerritory::Progress(f32 dt) {
  if (invasionTime == kNever || !enabled || !extensionAllowed) return;
  if (type == simTERRITORY_INVASION || type == simTERRITORY_PLAYER) return;
  const simDifficultyTable* difficulty = simDifficultyTable::Get();
  if (difficulty && !difficulty->IsAllowed(simDiff::BrigandProgressionPossible)) return;
  const f32 factor = difficulty ? difficulty->GetFactor(simDiff::BrigandProgressionFrequencyFactor) : 1.f;
  simTerritoryModule* m = simTerritoryModule::GetInstance();
  extensionTimer += dt * factor;
  if (extensionTimer >= invasionTime) {
    // The target can still be null or the outside marker here; the cycle then starts over without
    // a capture.
    if (simIsCell(targetCell) && targetCell->enabled) {
      simTerritoryCell* taken = targetCell;
      taken->SetOwner(this, true);
      AddCell(taken);
      if (m) m->SetBordersDirty();
      std::vector<entBase*> standing;
      if (!CollectEntitiesInCell(standing, taken) && m) m->NotifyCellCaptured(taken, standing);
    }
    targetCell = nullptr;
    morphing = 0;
    // The excess time is carried over: 60.5 with an invasion time of 60 leaves 0.5. A zero
    // invasion time is kept away from fmod, which would return NaN.
    extensionTimer = invasionTime > 0.f ? std::fmod(extensionTimer, invasionTime) : 0.f;
    oldFront.clear();
    newFront.clear();
    return;
  }
  if (extensionTimer >= invasionTime - kSlideSeconds) {
    if (oldFront.empty() || newFront.empty()) return;
    // blinkDrawn is still set only on the first frame of the slide. Preparing on each frame would
    // reverse the old front again and again. The rebuild then removes the target cell's edges from
    // the static layer, as morphing is now set.
    if (blinkDrawn) {
      PrepareMorph();
      blinkDrawn = 0;
      morphing = 1;
      if (m) m->SetBordersDirty();
    }
    // Two seconds left gives 0, one second gives 0.5 and none gives 1; the lower limit absorbs
    // rounding.
    const f32 morph = std::max(0.f, 1.f - (invasionTime - extensionTimer) * 0.5f);
    DrawMorph(morph);
    return;
  }
  const f32 blink = m ? m->GetBlinkTime() : 30.f;
  if (extensionTimer < invasionTime - blink) return;
  morphing = 0;
  // Null means no search was made in this cycle. The outside marker means the search found
  // nothing, which keeps it from being repeated on each frame until the timer wraps.
  if (!targetCell) {
    for (simTerritoryCell* c : cells) c->DrawRandomKey();
    // Sorting by fresh random keys shuffles the territory's own cell list, and the first cell with
    // a capturable neighbour supplies the target.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const simTerritoryCell* a, const simTerritoryCell* b) { return a->randomKey < b->randomKey; });
    for (simTerritoryCell* c : cells)
      if (simTerritoryCell* found = c->FindCapturableNeighbour()) {
        targetCell = found;
        break;
      }
    if (!targetCell) {
      targetCell = simTERRITORY_OUTSIDE;
      return;
    }
    oldFront.clear();
    newFront.clear();
    targetCell->BuildFrontLines(oldFront, newFront, this);
    return;
  }
  if (newFront.empty() || !m) return;
  // The front shows in the second half of each period: a timer of 31.8 leaves 0.6 and is drawn
  // with the territory's alpha, while 31.3 leaves 0.1 and gets alpha 0.
  const u8 a = std::fmod(extensionTimer, kBlinkPeriod) > kBlinkOn ? alpha : 0;
  const u32 c = (colour & 0x00FFFFFFu) | (static_cast<u32>(a) << 24);
  m->GetBorderMesh().AddPolyline(newFront, c, simBAND_OTHER_IN, simBAND_OTHER_OUT);
  blinkDrawn = 1;
}
