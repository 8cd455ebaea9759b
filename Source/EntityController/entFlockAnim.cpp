/*
 * Moves a field's animals along smooth closed curves inside rectangles fitted to its outline.
 * SetArea prepares the ground: it finds a start edge, runs a middle line through the shape and
 * grows rectangles along it. AddAnimal then gives each animal one of the larger rectangles, a
 * curve and a starting phase, so SetArea must come first. Update alternates walking and pausing
 * and halts an animal whose next step comes too close to another. The module steps its flocks once
 * per process call, with the frame time in seconds.
 */
#include "EntityController/entFlockAnim.h"

#include <algorithm>
#include <cmath>

#include "Core/krMem.h"
#include "EntityController/entAnimatedInstance.h"
#include "EntityController/entAnimationManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entPrototypeData.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygonFunc.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 FlockkPi = 3.14159265358979f;
// Three full turns. The frequencies are whole numbers, so every sine and cosine of the path is
// back at the same value after this much, and wrapping the phase here causes no jump.
constexpr f32 FlockkPhaseLoop = 6.f * FlockkPi;
constexpr f32 FlockkRandScale = 1.f / 32768.f;
// The rise of a convex vertex's probe and the tolerance of its test.
constexpr f32 FlockkProbeDistance = 2.f;
constexpr f32 FlockkConvexTolerance = -0.01f;
// A non-convex neighbour pushes an edge back in the choice of start edge.
constexpr f32 FlockkConcavePenalty = 1e8f;
constexpr f32 FlockkSpineStep = 0.05f;
// New animals walk 10 to 20 s, then walk 20 to 30 s after each pause of
// 10 to 20 s.
constexpr f32 FlockkWalkBase = 10.f;
constexpr f32 FlockkRewalkBase = 20.f;
constexpr f32 FlockkRewalkSpread = 10.f;
constexpr f32 FlockkPauseBase = 10.f;
// The quad-tree box of a moved animal and the rise of the debug drawing.
constexpr f32 FlockkQuadHalf = 150.f;
constexpr f32 FlockkDebugRise = 20.f;
// Animals are built with two levels of detail.
constexpr u32 FlockkAnimalLevels = 2;
constexpr u32 FlockkSpineColour = 0xFFFFFF00u;
constexpr u32 FlockkRectColour = 0xFF00FF00u;

// clang-format off
constexpr u8 FlockkFrequencyRows[9][3] = {
    {1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 2}, {2, 3, 2},
    {2, 2, 3}, {2, 3, 3}, {2, 3, 1}, {3, 2, 2},
};
// clang-format on
constexpr u32 FlockkAllRows = 9;
// Smaller rectangles use just the first three rows, whose frequencies do not go above 2, and so
// get simpler curves.
constexpr u32 FlockkNarrowRows = 3;

f32 FlockRandFraction() { return static_cast<f32>(plCrt::Rand()) * FlockkRandScale; }

f32 FlockTerrainHeight(f32 x, f32 y) {
  const tcTerrainController* terrain = GetTerrainController();
  return terrain ? terrain->GetHeight(x, y) : 0.f;
}

// A vector of no length is returned unchanged, which avoids a division by zero.
kmPnt2<float> FlockNormalised(kmPnt2<float> v) {
  const f32 length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length != 0.f) v = kmPnt2<float>(v.x / length, v.y / length);
  return v;
}

kmPnt2<float> FlockMidpoint(const kmPnt2<float>& a, const kmPnt2<float>& b) {
  return kmPnt2<float>((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

f32 FlockDistance(const kmPnt2<float>& a, const kmPnt2<float>& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

entFlockAnim::~entFlockAnim() { Reset(); }

bool entFlockAnim::Inside(const kmPnt2<float>& p) const { return kmIsPointInPolygon(m_area, p, false); }

// The plain average of the vertices. Fewer than three of them make no area, and the result is then
// the origin.
kmPnt2<float> entFlockAnim::Mean() const {
  kmPnt2<float> mean(0.f, 0.f);
  const size_t n = m_area.size();
  if (n < 3) return mean;
  for (const kmPnt2<float>& v : m_area) mean = kmPnt2<float>(mean.x + v.x, mean.y + v.y);
  return kmPnt2<float>(mean.x / static_cast<f32>(n), mean.y / static_cast<f32>(n));
}

void entFlockAnim::SetArea(const kmPolygonContour& contour) {
  m_area = contour;
  // The contour arrives closed and its repeated last point is dropped here, so the rest of the
  // class works on an open ring and wraps its indices. An already open contour would lose a real
  // corner.
  if (!m_area.empty()) m_area.resize(m_area.size() - 1);
  // BuildRectangles takes the vertices in pairs and needs an even number. A closed triangle has 4
  // points, 3 after the cut, and 4 again with the midpoint of its last side.
  if (m_area.size() % 2 == 1) m_area.push_back(FlockMidpoint(m_area[m_area.size() - 1], m_area[0]));
  u32 forward = 1, backward = 0;
  FindStartEdge(forward, backward);
  BuildRectangles(forward, backward);
}

// Decides by a probe whether the polygon lies to the left at this vertex, then checks that the
// next edge bends to that same side. This way the outline may run in either direction.
bool entFlockAnim::IsConvexVertex(u32 i) const {
  const u32 n = static_cast<u32>(m_area.size());
  if (n == 0) return false;
  const kmPnt2<float>& p = m_area[i];
  const kmPnt2<float>& prev = m_area[i == 0 ? n - 1 : i - 1];
  const kmPnt2<float>& next = m_area[(i + 1) % n];
  const kmPnt2<float> d1 = FlockNormalised(kmPnt2<float>(p.x - prev.x, p.y - prev.y));
  const kmPnt2<float> d2 = FlockNormalised(kmPnt2<float>(next.x - p.x, next.y - p.y));
  // The two edge directions are added and turned a quarter to the left. For (0,0), (100,0),
  // (100,100) at the middle point this is (-0.71, 0.71); the probe at about (98.6, 1.4) is inside,
  // the next edge projects to 70.7, and the vertex is convex.
  const kmPnt2<float> normal = FlockNormalised(kmPnt2<float>(-(d1.y + d2.y), d1.x + d2.x));
  const bool a = Inside(kmPnt2<float>(p.x + FlockkProbeDistance * normal.x, p.y + FlockkProbeDistance * normal.y));
  const f32 b = (next.x - p.x) * normal.x + (next.y - p.y) * normal.y;
  return (a && b >= FlockkConvexTolerance) || (!a && b < FlockkConvexTolerance);
}

void entFlockAnim::FindStartEdge(u32& forward, u32& backward) {
  const u32 n = static_cast<u32>(m_area.size());
  const kmPnt2<float> mean = Mean();
  // Worked out for every vertex beforehand, because the choice below looks at the neighbours of
  // each edge too.
  m_convex.assign(n, 0);
  for (u32 i = 0; i < n; ++i) m_convex[i] = IsConvexVertex(i) ? 1 : 0;
  f32 best = -1.f;
  i32 chosen = -1;
  for (u32 j = 1; j <= n; ++j) {
    const u32 a = j - 1, b = j % n;
    if (!m_convex[a] || !m_convex[b]) continue;
    const kmPnt2<float> mid = FlockMidpoint(m_area[a], m_area[b]);
    // The squared distance from the mean to the middle of the edge. The scores are only compared
    // with each other, so no root is needed.
    f32 u = (mid.x - mean.x) * (mid.x - mean.x) + (mid.y - mean.y) * (mid.y - mean.y);
    if (!m_convex[(j + 1) % n]) u += FlockkConcavePenalty;
    if (!m_convex[j >= 2 ? j - 2 : n - 1]) u += FlockkConcavePenalty;
    if (u > best) {
      best = u;
      chosen = static_cast<i32>(j) - 1;
    }
  }
  // With no edge between two convex vertices the walk starts at the first edge. For an empty area
  // these indices are not used, as BuildRectangles then makes no pairs.
  if (chosen < 0 || n == 0) {
    forward = 1;
    backward = 0;
    return;
  }
  // The two ends of the chosen edge; from here one index walks up the ring and the other down.
  forward = (static_cast<u32>(chosen) + 1) % n;
  backward = static_cast<u32>(chosen);
}

// Builds the middle line, then samples it at even distances and grows a rectangle at each sample
// lying inside the area.
void entFlockAnim::BuildRectangles(u32 forward, u32 backward) {
  const u32 n = static_cast<u32>(m_area.size());
  m_spine.clear();
  for (u32 k = 0; k < n / 2; ++k) {
    // Joins the middles of opposite vertices. With 6 vertices and a start at 0 and 1, the pairs
    // are 0 and 1, 5 and 2, 4 and 3, giving three points.
    m_spine.push_back(FlockMidpoint(m_area[backward], m_area[forward]));
    forward = (forward + 1) % n;
    backward = backward == 0 ? n - 1 : backward - 1;
  }
  std::vector<f32> lengths(m_spine.size(), 0.f);
  // Running distances along the line, used below to find the segment that holds a sample.
  for (size_t k = 1; k < m_spine.size(); ++k) lengths[k] = lengths[k - 1] + FlockDistance(m_spine[k - 1], m_spine[k]);
  const f32 total = lengths.empty() ? 0.f : lengths.back();
  m_rectangles.clear();
  for (u32 i = 1; i <= kSpineSamples; ++i) {
    const f32 s = static_cast<f32>(i) * (FlockkSpineStep * total);
    size_t k = 1;
    while (k < lengths.size() && !(s < lengths[k])) ++k;
    // Samples at or past the end of the line are skipped, as are all of them when the line has no
    // length.
    if (k >= lengths.size()) continue;
    // The search stopped at the first running distance above s, so the divisor is greater than
    // zero. With distances 0, 100 and 400, sample 7 lies at 140, in the second segment, and t is
    // 40 / 300 = 0.13.
    const f32 t = (s - lengths[k - 1]) / (lengths[k] - lengths[k - 1]);
    const kmPnt2<float> q((1.f - t) * m_spine[k - 1].x + t * m_spine[k].x,
                          (1.f - t) * m_spine[k - 1].y + t * m_spine[k].y);
    if (Inside(q)) m_rectangles.push_back(GrowRectangle(q));
  }
  // Guarantees at least one rectangle, so that AddAnimal has somewhere to put an animal once
  // SetArea has run.
  if (m_rectangles.empty()) m_rectangles.push_back(GrowRectangle(Mean()));
  // Largest width plus height first, because AddAnimal chooses from the front of the list. Equal
  // ones keep their order along the line.
  std::stable_sort(m_rectangles.begin(), m_rectangles.end(), [](const entFlockRect& a, const entFlockRect& b) {
    return a.Width() + a.Height() > b.Width() + b.Height();
  });
}

// Catches a notch of the outline reaching into a rectangle whose four corners are all inside.
// Vertices lying on the rectangle's edge count as well.
bool entFlockAnim::HasVertexInRect(const entFlockRect& rect) const {
  for (const kmPnt2<float>& v : m_area)
    if (rect.Left() <= v.x && v.x <= rect.Right() && rect.Bottom() <= v.y && v.y <= rect.Top()) return true;
  return false;
}

// Starts with a small square around the point and pushes its sides out one step at a time, in
// turn, until none can move.
entFlockRect entFlockAnim::GrowRectangle(const kmPnt2<float>& point) const {
  enum { LB, LT, RT, RB };
  entFlockRect r;
  r.corners[LB] = kmPnt2<float>(point.x - kGrowStep, point.y - kGrowStep);
  r.corners[LT] = kmPnt2<float>(point.x - kGrowStep, point.y + kGrowStep);
  r.corners[RT] = kmPnt2<float>(point.x + kGrowStep, point.y + kGrowStep);
  r.corners[RB] = kmPnt2<float>(point.x + kGrowStep, point.y - kGrowStep);
  bool blocked[4] = {false, false, false, false};
  // The sides in the order tried: their two corners and the move of each.
  struct Side {
    int a, b;
    f32 dx, dy;
  };
  const Side sides[4] = {
      {LB, LT, -kGrowStep, 0.f}, {LT, RT, 0.f, kGrowStep}, {RT, RB, kGrowStep, 0.f}, {RB, LB, 0.f, -kGrowStep}};
  // Each pass either blocks a corner or grows the rectangle inside the
  // bounded area, so the loop ends; the bound only guards absurd areas.
  constexpr u32 kMaxPasses = 1u << 16;
  for (u32 pass = 0; pass < kMaxPasses; ++pass) {
    for (const Side& side : sides) {
      // Each side needs both of its corners free, so one blocked corner stops the two sides
      // meeting there.
      if (blocked[side.a] || blocked[side.b]) continue;
      // Kept so that a failed push can be undone below; the corners stay blocked, but the
      // rectangle returns to its last good size.
      const entFlockRect before = r;
      for (int c : {side.a, side.b}) r.corners[c] = kmPnt2<float>(r.corners[c].x + side.dx, r.corners[c].y + side.dy);
      bool blockedNow = false;
      for (int c : {side.a, side.b}) {
        if (!Inside(r.corners[c])) {
          blocked[c] = true;
          blockedNow = true;
        }
      }
      if (HasVertexInRect(r)) {
        blocked[side.a] = blocked[side.b] = true;
        blockedNow = true;
      }
      if (blockedNow) r = before;
    }
    // Two opposite corners touch all four sides between them, so once both are blocked nothing can
    // grow any more.
    if ((blocked[LB] && blocked[RT]) || (blocked[LT] && blocked[RB])) break;
  }
  return r;
}

u32 entFlockAnim::PickFrequencyRow(f32 halfExtentSum, i32 draw) {
  // The draw is reduced to the rows allowed: 13 gives row 4 of nine in a wide rectangle, or row 1
  // of three otherwise. A sum exactly at the limit counts as narrow.
  return static_cast<u32>(draw) % (halfExtentSum > kWideRectangle ? FlockkAllRows : FlockkNarrowRows);
}

void entFlockAnim::FrequenciesOfRow(u32 row, f32 out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = FlockkFrequencyRows[row % FlockkAllRows][k];
}

void entFlockAnim::SetAnimation(entFlockAnimal& animal, i32 index) {
  // The index is recorded even for an animal with nothing to play, so its state can still be
  // followed.
  animal.m_animation = index;
  if (animal.m_pInstance) animal.m_pInstance->SetAnimation(index, true);
}

void entFlockAnim::AddAnimal(const proPrototype* prototype) {
  if (m_rectangles.empty()) return;
  auto animal = std::make_unique<entFlockAnimal>();
  animal->m_pPrototype = prototype;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (data) animal->m_pGraphic = CreatePrototypeGraphic(*data, FlockkAnimalLevels);
  if (animal->m_pGraphic) {
    // Each graphic gets its own owner record pointing at the flock's entity; Release frees it
    // together with the graphic.
    entNodeOwner* owner = KR_NEW(krMEMCAT_DEFAULT, entNodeOwner);
    owner->m_pEntity = m_pOwner;
    animal->m_pGraphic->SetOwner(owner);
    if (secGraphModule* graph = GetSecGraphModule()) graph->InsertInQuadTree(animal->m_pGraphic);
    animal->m_pGraphic->SetReceiveShadow(false);
    std::vector<sgNode*> meshes;
    CollectNodesOfType(animal->m_pGraphic, sgTYPE_MESH, meshes);
    for (sgNode* mesh : meshes) static_cast<sgGraphic*>(mesh)->SetReceiveShadow(false);
    // Only an animated prototype plays, as an entity's.
    if (data->animated) {
      animal->m_pInstance = KR_NEW(krMEMCAT_DEFAULT, entAnimatedInstance, animal->m_pGraphic, prototype);
      if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Add(animal->m_pInstance);
    }
  }
  SetAnimation(*animal, kWalkAnimation);
  // The first remainder limits the choice to the larger rectangles at the front, and the second
  // keeps the index valid when there are fewer of them.
  const entFlockRect& rect = m_rectangles[static_cast<u32>(plCrt::Rand()) % kRectangleChoice % m_rectangles.size()];
  // Corners 0 and 2 are diagonal, so their middle is the rectangle's centre.
  animal->m_centre = FlockMidpoint(rect.corners[0], rect.corners[2]);
  animal->m_halfExtents = kmPnt2<float>(rect.Width() * 0.5f, rect.Height() * 0.5f);
  FrequenciesOfRow(PickFrequencyRow(animal->m_halfExtents.x + animal->m_halfExtents.y, plCrt::Rand()),
                   animal->m_frequencies);
  // A random place on the curve, so that animals sharing a rectangle do not move in step.
  animal->m_phase = FlockRandFraction() * FlockkPhaseLoop;
  // A random fraction of 0.5 gives 15 seconds.
  animal->m_walkTime = (FlockRandFraction() + 1.f) * FlockkWalkBase;
  animal->m_pauseTime = 0.f;
  animal->m_blocker = -1;
  animal->m_position = animal->m_centre;
  if (animal->m_pGraphic) {
    kmMatrix4 matrix;
    matrix.SetTranslationMatrix(kmPnt3<float>(animal->m_centre.x, animal->m_centre.y,
                                              FlockTerrainHeight(animal->m_centre.x, animal->m_centre.y)));
    animal->m_pGraphic->SetLocalMatrix(matrix);
  }
  m_animals.push_back(std::move(animal));
}

void entFlockAnim::Release(entFlockAnimal& animal) {
  // The playing instance was built on the graphic, so it is taken from the manager and deleted
  // first. Both pointers are nulled, and a second call finds nothing to free.
  if (animal.m_pInstance) {
    if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Remove(animal.m_pInstance);
    KR_DELETE(animal.m_pInstance);
    animal.m_pInstance = nullptr;
  }
  if (sgGraphic* graphic = animal.m_pGraphic) {
    if (auto* owner = static_cast<entNodeOwner*>(graphic->GetOwner())) {
      graphic->SetOwner(nullptr);
      KR_DELETE(owner);
    }
    graphic->SetParent(nullptr);
    KR_DELETE(graphic);
    animal.m_pGraphic = nullptr;
  }
}

void entFlockAnim::Reset() {
  for (auto& animal : m_animals) Release(*animal);
  m_animals.clear();
}

void entFlockAnim::SetVisible(bool flag) {
  for (auto& animal : m_animals)
    if (animal->m_pGraphic) animal->m_pGraphic->SetHidden(!flag);
}

// Tests the point against the other animals and, on a conflict, records which one is in the way.
bool entFlockAnim::IsPositionFree(u32 i, const kmPnt2<float>& point) {
  const f32 r2 = m_collisionRadius * m_collisionRadius;
  for (u32 j = 0; j < m_animals.size(); ++j) {
    // Animals already waiting for this one are passed over. Otherwise two that meet would hold
    // each other up; now the first to stop waits while the other walks on.
    if (j == i || m_animals[j]->m_blocker == static_cast<i32>(i)) continue;
    const kmPnt2<float>& at = m_animals[j]->m_position;
    const f32 dx = at.x - point.x, dy = at.y - point.y;
    // Squares are compared to save the root. With a radius of 100, offsets of 60 and 70 give 8500,
    // below 10000, so the place is taken; a distance of exactly the radius is free.
    if (dx * dx + dy * dy < r2) {
      m_animals[i]->m_blocker = static_cast<i32>(j);
      return false;
    }
  }
  return true;
}

void entFlockAnim::PlaceGraphic(entFlockAnimal& animal, const kmPnt2<float>& from, const kmPnt2<float>& to) {
  sgGraphic* graphic = animal.m_pGraphic;
  if (!graphic) return;
  const f32 z = FlockTerrainHeight(to.x, to.y);
  // A step of no length keeps the heading the animal had.
  kmPnt2<float> d(to.x - from.x, to.y - from.y);
  if (d.x == 0.f && d.y == 0.f) {
    kmPnt3<float> y;
    graphic->GetLocalMatrix().GetAxisY(&y);
    d = kmPnt2<float>(y.x, y.y);
  }
  d = FlockNormalised(d);
  kmMatrix4 matrix;
  // The model's y axis points along the heading and its x axis a quarter turn to the right. A step
  // towards +x gives y = (1, 0) and x = (0, -1), with z kept upright on slopes.
  matrix.SetAxes(kmPnt3<float>(d.y, -d.x, 0.f), kmPnt3<float>(d.x, d.y, 0.f), kmPnt3<float>(0.f, 0.f, 1.f),
                 kmPnt3<float>(to.x, to.y, z));
  graphic->SetLocalMatrix(matrix);
  if (secGraphModule* graph = GetSecGraphModule()) {
    // The graphic is filed again after each step, with a fixed box 300 units across around its new
    // position.
    graph->InsertInQuadTreeRect(graphic, secGraphQuadTree::Rect{to.x - FlockkQuadHalf, to.y - FlockkQuadHalf,
                                                                to.x + FlockkQuadHalf, to.y + FlockkQuadHalf});
  }
}

void entFlockAnim::Update(f32 seconds) {
  for (u32 i = 0; i < m_animals.size(); ++i) {
    entFlockAnimal& a = *m_animals[i];
    // Out of view, an animal keeps its state; a logic-only animal (no
    // graphic) always steps.
    if (a.m_pGraphic && !a.m_pGraphic->IsInView()) continue;
    // A pause time other than zero marks a resting animal. When it runs out, the animal gets a new
    // walking time and takes its first step on the next update.
    if (a.m_pauseTime != 0.f) {
      a.m_pauseTime -= seconds;
      if (a.m_pauseTime < 0.f) {
        a.m_pauseTime = 0.f;
        a.m_walkTime = FlockkRewalkBase + FlockkRewalkSpread * FlockRandFraction();
        SetAnimation(a, kWalkAnimation);
        a.m_blocker = -1;
      }
      continue;
    }
    const f32 phi = a.m_phase + seconds * m_speed;
    // The point on the curve for the advanced phase. The x offset stays within 0.5 * 1.5 = 0.75 of
    // the half width, so 300 for a half width of 400, and the y offset within the half height, so
    // the path does not leave the rectangle.
    const kmPnt2<float> next(a.m_centre.x + 0.5f * a.m_halfExtents.x *
                                                (1.f + 0.5f * std::sin(a.m_frequencies[0] * phi)) *
                                                std::sin(a.m_frequencies[1] * phi),
                             a.m_centre.y + a.m_halfExtents.y * std::cos(a.m_frequencies[2] * phi));
    if (!IsPositionFree(i, next)) {
      // The new phase is not stored, so after the pause the animal tries to go on from the same
      // point of its curve.
      a.m_walkTime = 0.f;
      a.m_pauseTime = (FlockRandFraction() + 1.f) * FlockkPauseBase;
      SetAnimation(a, kIdleAnimation);
      continue;
    }
    PlaceGraphic(a, a.m_position, next);
    a.m_position = next;
    // Stored only for a step really taken, and wrapped so that the phase does not grow without
    // limit and lose precision.
    a.m_phase = phi > FlockkPhaseLoop ? std::fmod(phi, FlockkPhaseLoop) : phi;
    a.m_walkTime -= seconds;
    if (a.m_walkTime < 0.f) {
      a.m_walkTime = 0.f;
      a.m_pauseTime = (FlockRandFraction() + 1.f) * FlockkPauseBase;
      SetAnimation(a, kIdleAnimation);
    }
  }
}

void entFlockAnim::DrawDebug() const {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  auto at = [](const kmPnt2<float>& p) {
    return kmPnt3<float>(p.x, p.y, FlockTerrainHeight(p.x, p.y) + FlockkDebugRise);
  };
  // Draws the middle line, then for each animal the rectangle it was given, rebuilt from its
  // centre and half sizes; rectangles without an animal are not shown.
  for (size_t k = 1; k < m_spine.size(); ++k) draw->DrawLine(at(m_spine[k - 1]), at(m_spine[k]), FlockkSpineColour);
  for (const auto& animal : m_animals) {
    const kmPnt2<float>& c = animal->m_centre;
    const kmPnt2<float>& h = animal->m_halfExtents;
    const kmPnt2<float> corners[4] = {
        {c.x - h.x, c.y - h.y}, {c.x - h.x, c.y + h.y}, {c.x + h.x, c.y + h.y}, {c.x + h.x, c.y - h.y}};
    for (int k = 0; k < 4; ++k) draw->DrawLine(at(corners[k]), at(corners[(k + 1) % 4]), FlockkRectColour);
  }
}

// ---- the module ------------------------------------------------------------------

void entFlockModule::AddFlock(entFlockAnim* flock) {
  // A flock is entered once; a second entry would step its animals twice per update.
  if (flock && std::find(m_flocks.begin(), m_flocks.end(), flock) == m_flocks.end()) m_flocks.push_back(flock);
}

void entFlockModule::RemoveFlock(entFlockAnim* flock) {
  // The module holds borrowed pointers, so a flock has to be removed before it is deleted. One
  // that is not listed is ignored.
  auto it = std::find(m_flocks.begin(), m_flocks.end(), flock);
  if (it != m_flocks.end()) m_flocks.erase(it);
}

void entFlockModule::Update(f32 seconds) {
  for (entFlockAnim* flock : m_flocks) flock->Update(seconds);
}

void entFlockModule::m_vProcess() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  // The clock's milliseconds become seconds, 16 being 0.016. Without a clock no time passes.
  Update(clock ? static_cast<f32>(clock->GetFrameTime() * 0.001) : 0.f);
}

void entFlockModule::m_vRender() {
  if (!m_bDebug) return;
  for (const entFlockAnim* flock : m_flocks) flock->DrawDebug();
}
