/*
 * Leads a puppet or a troop over one bridge or ford, one step per frame. Execute takes the
 * walker's place and heading from the task's subject, lets MoveAlongCrossing move that point,
 * writes it back and then places a troop's members around it. Once IsOnBridge reports the walker
 * off, a march that follows in the task is told where to go on. Setup, or Serialize followed by
 * Link, has to supply the crossing first; with a search it is looked up by index in the search's
 * list.
 */
#include "PrototypeController/proActionUseBridge.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Math/kmPnt2.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace proBridgeWalk {

// A heading is the direction's angle plus this quarter turn: a move along +x is stored as about
// 1.571. Execute subtracts it again before taking cosine and sine.
constexpr f32 kHeadingTurn = 3.14159265358979f * 0.5f;
// A puppet counts as on the bridge this far around its deck.
constexpr f32 kPuppetMargin = 800.f;
// A member's offset comes back in full this far from the bridge road.
constexpr f32 kSqueezeReach = 1500.f;
// In a ford the walkers wade this far below the water.
constexpr f32 kWadeDepth = 20.f;
// The march resumes at most this many points after the crossing.
constexpr u32 kResumeAhead = 6;

// The parameter of p's projection on a-b in x and y (unclamped; 0 for a
// segment of no length).
f32 ProjectParameter(const kmPnt3<float>& a, const kmPnt3<float>& b, const kmPnt3<float>& p) {
  // With a at (0, 0), b at (10, 0) and p at (15, 3) the result is 150 / 100 = 1.5, which callers
  // read as past the end.
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  const f32 length = dx * dx + dy * dy;
  return length > 0.f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.f;
}

// The horizontal squared distance from p to the segment a-b.
f32 SegmentDistanceSq(const kmPnt3<float>& a, const kmPnt3<float>& b, const kmPnt3<float>& p, f32 t) {
  // Clamping makes the nearer end count for a t outside 0 to 1: with the points of the example
  // above, 1.5 becomes 1 and the result is 25 + 9 = 34.
  const f32 c = std::clamp(t, 0.f, 1.f);
  const f32 x = a.x + (b.x - a.x) * c - p.x, y = a.y + (b.y - a.y) * c - p.y;
  return x * x + y * y;
}

kmPnt3<float> Normalised(kmPnt3<float> v) {
  const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.f ? v * (1.f / length) : v;
}

kmPnt3<float> FlatDirection(const kmPnt3<float>& from, const kmPnt3<float>& to) {
  return Normalised(kmPnt3<float>(to.x - from.x, to.y - from.y, 0.f));
}

void MovePuppetTo(proPuppetIA& puppet, const kmPnt3<float>& p) {
  // The old x and y are kept because the heading comes from the displacement, after m_position has
  // been overwritten.
  const f32 oldX = puppet.m_position[0], oldY = puppet.m_position[1];
  for (int k = 0; k < 3; ++k) puppet.m_previousPosition[k] = puppet.m_position[k];
  puppet.m_position[0] = p.x, puppet.m_position[1] = p.y, puppet.m_position[2] = p.z;
  puppet.m_heading = std::atan2(p.y - oldY, p.x - oldX) + kHeadingTurn;
}

}  // namespace proBridgeWalk

using namespace proBridgeWalk;

void proActionUseBridge::Setup(proActionSearchPath* search, const std::vector<kmPnt3<float>>* path,
                               const proBridgeCrossing* crossing) {
  m_pSearch = search;
  m_pPath = path;
  m_pCrossing = crossing;
  m_crossingIndex = -1;
  // The crossing's place in the search's list, so that the record and a
  // search that grows its list find it again.
  if (search && crossing) {
    // The match is by address, so the crossing has to be an element of this search's own list. A
    // copy leaves the index at -1, and GetCrossing then returns null.
    const auto& crossings = search->GetCrossings();
    for (size_t i = 0; i < crossings.size(); ++i)
      if (&crossings[i] == crossing) m_crossingIndex = static_cast<i32>(i);
  }
  if (!search && crossing) m_crossingIndex = crossing->index;
  m_bEntering = 1;
}

const proBridgeCrossing* proActionUseBridge::GetCrossing() const {
  if (!m_pSearch) return m_pCrossing;
  const auto& crossings = m_pSearch->GetCrossings();
  return m_crossingIndex >= 0 && m_crossingIndex < static_cast<i32>(crossings.size())
             ? &crossings[static_cast<size_t>(m_crossingIndex)]
             : nullptr;
}

const entBase* proActionUseBridge::GetBridge() const {
  const proBridgeCrossing* crossing = GetCrossing();
  return crossing ? crossing->bridge : nullptr;
}

bool proActionUseBridge::GetCrossingEnds(kmPnt3<float>& entry, kmPnt3<float>& exit) const {
  const proBridgeCrossing* crossing = GetCrossing();
  if (!crossing || crossing->roadLinks.empty()) return false;
  const proPathServices& paths = proPathServices::Get();
  kmPnt3<float> firstStart, firstEnd, lastStart, lastEnd;
  if (!paths.linkEnds(crossing->roadLinks.front(), firstStart, firstEnd) ||
      !paths.linkEnds(crossing->roadLinks.back(), lastStart, lastEnd))
    return false;
  // The links run in list order from the first one's start to the last one's end; walking against
  // that order swaps the two.
  entry = crossing->forward ? firstStart : lastEnd;
  exit = crossing->forward ? lastEnd : firstStart;
  return true;
}

f32 proActionUseBridge::GetBridgeHeight(const kmPnt3<float>& p) const {
  const proPathServices& paths = proPathServices::Get();
  const proBridgeCrossing* crossing = GetCrossing();
  if (crossing && crossing->bridge && paths.isBridge(crossing->bridge)) {
    // The link whose middle lies nearest to p, measured in its own parameter, gives the height.
    // With t = 1.2 on one link and 0.2 on the next the gaps are 0.7 and 0.3, so the second wins
    // and the height is a fifth of the way up from its start. If no link yields its ends, p keeps
    // its z.
    f32 bestGap = 1e30f, height = p.z;
    for (const simRoadLink* link : crossing->roadLinks) {
      kmPnt3<float> start, end;
      if (!paths.linkEnds(link, start, end)) continue;
      const f32 t = ProjectParameter(start, end, p);
      if (std::fabs(t - 0.5f) >= bestGap) continue;
      bestGap = std::fabs(t - 0.5f);
      height = start.z + (end.z - start.z) * std::clamp(t, 0.f, 1.f);
    }
    return height;
  }
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const f32 ground = proGroundHeight(p);
  const f32 water = terrain ? terrain->GetWaterLevel() : ground;
  return ground < water ? water - kWadeDepth : ground;
}

void proActionUseBridge::MoveAlongCrossing(kmPnt3<float>& p, kmPnt3<float>& d, f32 step) {
  kmPnt3<float> a, b;
  if (!GetCrossingEnds(a, b)) return;
  // The clamped t tells the phase: 0 is before the entry end, 1 is past the exit, and in between
  // the walker follows the deck once m_bEntering is cleared.
  const f32 t = std::clamp(ProjectParameter(a, b, p), 0.f, 1.f);
  const f32 dist = std::sqrt(SegmentDistanceSq(a, b, p, t));
  m_progress = t;
  if (t == 0.f && m_bEntering) m_bEntering = 0;
  if (t == 0.f || m_bEntering) {
    // The walker is not on the deck yet: straight to the entry end, and on
    // along the deck with what is left of the step.
    if (step >= dist) {
      // What is left of the step carries over: coming from before the entry, with 3 to go and a
      // step of 5, the walker lands 2 along the deck.
      d = FlatDirection(a, b);
      p = a + d * (step - dist);
      p.z = GetBridgeHeight(p);
      m_bEntering = 0;
      return;
    }
    d = Normalised(a - p);
  } else if (t != 1.f) {
    d = FlatDirection(a, b);
    p = p + d * step;
    p.z = GetBridgeHeight(p);
    return;
  }
  // Reached on the way to the entry end, with d pointing at it, and past the exit, where d is
  // still the heading the caller passed in.
  p = p + d * step;
  p.z = proGroundHeight(p);
}

void proActionUseBridge::MoveMemberAlongCrossing(proPuppetIA& member, const kmPnt3<float>& p) const {
  kmPnt3<float> a, b;
  if (!GetCrossingEnds(a, b)) return;
  const kmPnt3<float> r = FlatDirection(a, b);
  const kmPnt3<float> side(-r.y, r.x, 0.f);
  const kmPnt3<float> offset(member.m_lateralOffset[0], member.m_lateralOffset[1], member.m_lateralOffset[2]);
  // Only the share of the offset across the road is limited; the spacing along it stays. A width
  // of 400 gives a band of 100, so a lateral of 300 loses 200 and becomes 100, and -300 becomes
  // -100.
  const f32 lateral = offset.x * side.x + offset.y * side.y;
  const f32 band = proPathServices::Get().bridgeWidth(GetBridge()) * 0.25f;
  kmPnt3<float> squeezed = offset;
  if (lateral > band) squeezed = offset - side * (lateral - band);
  if (lateral < -band) squeezed = offset - side * (lateral + band);

  const kmPnt3<float> at(member.m_position[0], member.m_position[1], member.m_position[2]);
  const f32 t = ProjectParameter(a, b, at);
  // On the deck the distance counts as 0 and the squeeze applies in full. Elsewhere it fades: 750
  // from the road gives w = 0.5, an even mix of both offsets, and from 1500 on the full offset is
  // back.
  const bool onDeck = t > 0.f && t < 1.f && !m_bEntering;
  const f32 q = onDeck ? 0.f : SegmentDistanceSq(a, b, at, t);
  const f32 w = std::min(std::sqrt(q), kSqueezeReach) / kSqueezeReach;
  kmPnt3<float> n = p + squeezed * (1.f - w) + offset * w;
  n.z = proGroundHeight(n);
  // The new place is projected again, as the move may have taken the member onto the deck or off
  // it.
  const f32 tn = ProjectParameter(a, b, n);
  if (tn > 0.f && tn < 1.f && !m_bEntering) n.z = std::max(n.z, GetBridgeHeight(n));
  MovePuppetTo(member, n);
}

u32 proActionUseBridge::FindResumeIndex() const {
  const std::vector<kmPnt3<float>>* path = m_pSearch ? &m_pSearch->GetPath() : m_pPath;
  const u32 count = path ? static_cast<u32>(path->size()) : 0;
  // With 40 points and last = 10 the march would resume at 16; a next crossing that starts at 14
  // lowers this to 14, so its bridge is not skipped. An empty path gives 0.
  u32 limit = count > 0 ? count - 1 : 0;
  const proBridgeCrossing* crossing = GetCrossing();
  const u32 last = crossing && crossing->last > 0 ? static_cast<u32>(crossing->last) : 0;
  if (m_pSearch)
    for (const proBridgeCrossing& c : m_pSearch->GetCrossings())
      if (c.first >= 0 && static_cast<u32>(c.first) >= last + 1) {
        limit = std::min(limit, static_cast<u32>(c.first));
        break;
      }
  return std::min(last + kResumeAhead, limit);
}

bool proActionUseBridge::IsOnBridge(const kmPnt3<float>& p) const {
  const proPathServices& paths = proPathServices::Get();
  kmPnt3<float> e0, e1;
  const entBase* bridge = GetBridge();
  // Without a deck there is nothing to follow: the walker counts as off.
  if (!bridge || !paths.bridgeDeck(bridge, e0, e1)) return false;
  // A puppet is tested as a point against an enlarged deck, a troop by its whole footprint against
  // the bare deck, so a troop counts as on the bridge while its footprint still overlaps it.
  const f32 width = paths.bridgeWidth(bridge);
  FootprintRect deck;
  if (m_pTask && m_pTask->GetSubjectKind() == proActionTask::kSubjectPuppet) {
    deck.SetFromSegment(kmPnt2<float>(e0.x, e0.y), kmPnt2<float>(e1.x, e1.y), kPuppetMargin, width + kPuppetMargin);
    return deck.Contains(kmPnt2<float>(p.x, p.y));
  }
  const proTaskChief* chief = GetTroopChief();
  if (!chief) return true;
  deck.SetFromSegment(kmPnt2<float>(e0.x, e0.y), kmPnt2<float>(e1.x, e1.y), 0.f, width);
  return deck.Overlaps(chief->GetFootprint());
}

i32 proActionUseBridge::Execute(f32 seconds) {
  if (!m_pTask) return proSTEP_CONTINUE;
  const i32 kind = m_pTask->GetSubjectKind();
  void* subject = m_pTask->GetSubject();
  const f32 step = m_speed * seconds;
  kmPnt3<float> p;
  if (kind == proActionTask::kSubjectPuppet) {
    // The walker gone, the action stays current until its task is cleared.
    auto* puppet = static_cast<proPuppetIA*>(subject);
    if (!puppet) return proSTEP_CONTINUE;
    p = kmPnt3<float>(puppet->m_position[0], puppet->m_position[1], puppet->m_position[2]);
    const f32 h = puppet->m_heading - kHeadingTurn;
    kmPnt3<float> d(std::cos(h), std::sin(h), 0.f);
    MoveAlongCrossing(p, d, step);
    MovePuppetTo(*puppet, p);
  } else if (kind == proActionTask::kSubjectChief) {
    proTaskChief* chief = GetTroopChief();
    if (!chief) return proSTEP_CONTINUE;
    p = chief->GetPosition();
    const f32 h = chief->GetHeading() - kHeadingTurn;
    kmPnt3<float> d(std::cos(h), std::sin(h), 0.f);
    const kmPnt3<float> old = p;
    MoveAlongCrossing(p, d, step);
    chief->SetPosition(p);
    chief->SetAngle(std::atan2(p.y - old.y, p.x - old.x) + kHeadingTurn);
    // Members come after the chief's own move: they are placed around the new p and depend on
    // m_bEntering, which MoveAlongCrossing may just have cleared.
    for (proPuppetIA* member : chief->GetMembers())
      if (member) MoveMemberAlongCrossing(*member, p);
  } else {
    return proSTEP_CONTINUE;
  }
  if (IsOnBridge(p)) return proSTEP_CONTINUE;
  if (proActionBase* next = GetNextAction(); next && next->GetID() == proACTION_GOTO) {
    auto* march = static_cast<proActionGoTo*>(next);
    march->SetPosition(p);
    march->SetCurrentIndex(FindResumeIndex());
  }
  return proSTEP_DONE;
}

bool proActionUseBridge::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proActionUseBridge: record of version %u refused", version);
    return false;
  }
  // Saving writes version 2 and so all the fields. Version 1 lacks the entering flag, and version
  // 0 holds only the speed after the base record; absent fields keep their values.
  if (version == 2 && !krStreamMove(s, m_bEntering)) return false;
  if (version >= 1 && (!krStreamMove(s, m_crossingIndex) || !proMovePointer(s, m_pSearch, &m_savedSearch)))
    return false;
  if (!krStreamMove(s, m_speed)) return false;
  if (loading) m_progress = 0.f;
  return true;
}

bool proActionUseBridge::Link() {
  const u32 saved = m_savedSearch;
  m_savedSearch = 0;
  m_pSearch = nullptr;
  m_pPath = nullptr;
  m_pCrossing = nullptr;
  if (!saved) return true;
  proActionBase* action = proLinkObject<proActionBase>(saved);
  if (!action || action->GetID() != proACTION_SEARCH_PATH) {
    KR_LOG(krLOG_FAILED, "proActionUseBridge: its path search (key %u) is not a path search", saved);
    return false;
  }
  auto* search = static_cast<proActionSearchPath*>(action);
  const auto& crossings = search->GetCrossings();
  // An index of -1 is accepted and means no crossing. The list was filled by the search's
  // Serialize, and its Link changes the elements in place, so either action may be linked first.
  if (m_crossingIndex < -1 || m_crossingIndex >= static_cast<i32>(crossings.size())) {
    KR_LOG(krLOG_FAILED, "proActionUseBridge: crossing %d of %u refused", m_crossingIndex,
           static_cast<u32>(crossings.size()));
    return false;
  }
  m_pSearch = search;
  m_pPath = &search->GetPath();
  m_pCrossing = GetCrossing();
  return true;
}
