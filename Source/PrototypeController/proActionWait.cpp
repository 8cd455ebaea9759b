/*
 * Provides a timed wait, the path search with the bridge crossings it finds, and the cost set-up
 * for the invasion grid. The search's Execute picks a method by mode; apart from the path grid,
 * the modes can scan the resulting path for runs of points on a bridge and keep each as a crossing
 * with point indexes, road links and a walking direction. Loading takes two passes: Serialize
 * reads values and keys, and Link later turns a crossing's keys into pointers, so a loaded
 * crossing has no road links before Link.
 */
#include "PrototypeController/proActionWait.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// The situation version from which a crossing keeps every road link it saved.
constexpr u32 kCrossingLinksKeptVersion = 19;
constexpr u32 kPointBytes = 12;
constexpr u32 kFlagCanUseLadder = 1;  // the troop flags' bits
constexpr u32 kFlagBelier = 2;
constexpr f32 kLadderWeight = 0.5f;

}  // namespace

// ---- the wait timer ----------------------------------------------------------------------

i32 proActionWaitTimer::Execute(f32 seconds) {
  // The starting frame's time counts too, and the test below is strict: with a duration of 1 and
  // frames of 0.4 the sums are 0.4, 0.8 and 1.2, so the third call ends the wait.
  m_elapsed += seconds;
  if (!m_bStarted) {
    m_bStarted = 1;
    if (m_start) m_start(this);
  }
  if (m_elapsed > m_duration) {
    // Zeroed so that another run waits in full again. m_bStarted stays set, so the start callback
    // is not repeated.
    m_elapsed = 0.f;
    return m_endResult;
  }
  if (proTaskChief* chief = GetTroopChief()) chief->SetMembersAnimation(proPUPPET_ANIM_WAIT);
  return proSTEP_CONTINUE;
}

bool proActionWaitTimer::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version != kRecordVersion) {
    KR_LOG(krLOG_FAILED, "proActionWaitTimer: record of version %u refused", version);
    return false;
  }
  // Reading goes through locals, so a record cut short leaves these four fields as they were.
  f32 elapsed = m_elapsed, duration = m_duration;
  u8 flag = m_flag, started = m_bStarted;
  if (!krStreamMove(s, elapsed) || !krStreamMove(s, duration) || !krStreamMove(s, flag) || !krStreamMove(s, started))
    return false;
  m_elapsed = elapsed, m_duration = duration, m_flag = flag, m_bStarted = started;
  return true;
}

// ---- the bridge crossings ----------------------------------------------------------------

bool proBridgeCrossing::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version != kRecordVersion) {
    KR_LOG(krLOG_FAILED, "proBridgeCrossing: record of version %u refused", version);
    return false;
  }
  i32 at = index;
  if (!krStreamMove(s, at)) return false;
  // Links are saved as link-table keys. On loading the keys are only stored; Link looks up the
  // objects they name.
  std::vector<u32> links;
  if (!loading)
    for (const simRoadLink* link : roadLinks) links.push_back(cLinkTable::SaveKeyOf(link));
  if (!krSerializeCountedList(s, links, 4, "proBridgeCrossing", "road links")) return false;
  u32 savedBridge = 0;
  i32 from = first, to = last;
  u8 way = forward;
  if (!proMovePointer(s, bridge, &savedBridge) || !krStreamMove(s, from) || !krStreamMove(s, to) ||
      !krStreamMove(s, way))
    return false;
  if (loading) {
    index = at, first = from, last = to, forward = way;
    m_savedBridge = savedBridge;
    m_savedLinks = std::move(links);
  }
  return true;
}

bool proBridgeCrossing::Link() {
  // The bridge has to be resolved first, because the filter for older situations compares each
  // link's owner with it.
  bridge = proLinkObject<entBase>(m_savedBridge);
  roadLinks.clear();
  for (u32 saved : m_savedLinks)
    if (simRoadLink* link = proLinkObject<simRoadLink>(saved)) roadLinks.push_back(link);
  // Older situations kept the links of other bridges too.
  if (wdSituationVersion < kCrossingLinksKeptVersion) {
    const proPathServices& services = proPathServices::Get();
    std::erase_if(roadLinks, [&](const simRoadLink* link) { return services.linkOwner(link) != bridge; });
  }
  // The keys are used up here: a second Link would clear roadLinks and have nothing to fill it
  // from.
  m_savedLinks.clear();
  return true;
}

// ---- the path search ---------------------------------------------------------------------

proActionSearchPath::proActionSearchPath() = default;
proActionSearchPath::~proActionSearchPath() = default;

kmPnt3<float> proActionSearchPath::ClampToMap(const kmPnt3<float>& p) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return p;  // no map to keep it in
  // Cells times cell size gives the extent: 200 cells of 50 make 10000, and if the margin were
  // 100, x would be held between 100 and 9900.
  const f32 w = static_cast<f32>(terrain->GetSize().Width) * terrain->GetSize().CellSize;
  const f32 h = static_cast<f32>(terrain->GetSize().Height) * terrain->GetSize().CellSize;
  // Raised first, then lowered: a map narrower than the margins keeps the
  // far bound.
  return {std::min(std::max(p.x, kMapMargin), w - kMapMargin), std::min(std::max(p.y, kMapMargin), h - kMapMargin),
          p.z};
}

void proActionSearchPath::SetPath(const std::vector<kmPnt3<float>>& path) {
  m_path = path;
  // In this mode Execute searches for no route; at most it looks for bridges along the given
  // points.
  m_mode = kModeGiven;
}

bool proActionSearchPath::IsPlayerTroop() const {
  const proTaskChief* chief = GetTroopChief();
  // A search without a chief counts as the player's, so its invasion search sets the costs anew
  // and raises none along the route.
  return !chief || chief->IsPlayer();
}

bool proActionSearchPath::CrossesBridge(const entBase* bridge) const {
  // Null is refused first, since a crossing whose bridge was not resolved may hold null as well
  // and would match.
  return bridge && std::any_of(m_crossings.begin(), m_crossings.end(),
                               [bridge](const proBridgeCrossing& c) { return c.bridge == bridge; });
}

i32 proActionSearchPath::Execute(f32) {
  m_bSearched = 1;
  switch (m_mode) {
    case kModeGiven: {
      const proTaskChief* chief = GetTroopChief();
      if (chief && chief->GetObjective().boatPrototype.IsEmpty()) FindBridgeCrossings();
      return proSTEP_DONE;
    }
    case kModeRoadGraph:
      return SearchRoads();
    case kModePathGrid:
      return SearchPathGrid();
    case kModeInvasionGrid:
      return SearchInvasionGrid();
    default:
      return NoPath();
  }
}

i32 proActionSearchPath::SearchRoads() {
  const proPathServices& services = proPathServices::Get();
  m_path.clear();
  kmPnt3<float> nearest = m_destination;
  const f32 distance = services.nearestRoad(m_destination, nearest);
  // The road search aims at the point nearestRoad left in nearest. Only afterwards is the
  // destination put back if no road was near enough, so the two-point fallback leads to the real
  // goal, though it still reports failure.
  services.roadPath(m_path, m_origin, nearest);
  if (distance >= kNoRoad) nearest = m_destination;
  if (m_path.empty()) {
    m_path.push_back(m_origin);
    m_path.push_back(nearest);
    return proSTEP_FAILED;
  }
  FindBridgeCrossings();
  if (m_path.size() == 2 && m_path[0] == m_path[1]) return proSTEP_FAILED;
  return proSTEP_DONE;
}

i32 proActionSearchPath::SearchPathGrid() {
  const proPathServices& services = proPathServices::Get();
  services.gridPath(m_path, m_origin, m_destination);
  // The cost goes up after the route has been found, so a search is not affected by its own raise.
  const proPathRaise steps = services.raiseSteps();
  services.raiseGridCost(m_path, steps.onPathSee, steps.maxOnPathSee);
  return m_path.empty() ? proSTEP_FAILED : proSTEP_DONE;
}

i32 proActionSearchPath::SearchInvasionGrid() {
  const proPathServices& services = proPathServices::Get();
  proTaskChief* chief = GetTroopChief();
  if (chief) chief->SetMembersHidden(false);
  const bool player = IsPlayerTroop();
  proGeneralBattle* battle = proGeneralBattle::GetInstance();
  // A player's troop sets the costs on every search, others only when a recompute is due or the
  // grid has changed. Both marks are cleared afterwards, so later searches of other troops can use
  // the costs already set.
  if (player || (battle && battle->IsPathRecomputeDue()) || services.gridChanged()) {
    SetPathCosts(chief, player);
    if (battle) battle->ClearPathRecompute();
    services.clearGridChanged();
  }
  services.invasionRoute(m_path, m_origin, m_destination);
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance())
    for (kmPnt3<float>& p : m_path) p.z = terrain->GetHeight(p.x, p.y);
  if (!player) {
    const proPathRaise steps = services.raiseSteps();
    services.raiseInvasionCost(m_path, steps.onPath, steps.maxOnPath);
  }
  // Crossings hold indexes into m_path and are found before smoothing, so they rely on smoothPath
  // keeping the number and order of the points.
  FindBridgeCrossings();
  services.smoothPath(m_path);
  if (!m_path.empty()) return proSTEP_DONE;
  if (chief && chief->GetGroup()) chief->OnPathNotFound();
  return NoPath();
}

i32 proActionSearchPath::NoPath() {
  // With the defend flag set, a missing path is no failure: a place defender is requested for the
  // task and the step reports done. The road and path grid searches return their failures directly
  // and do not pass through here.
  if (!m_bDefendWhenNoPath) return proSTEP_FAILED;
  proDefineTask::AddPlaceDefender(m_pTask, GetTroopChief());
  return proSTEP_DONE;
}

void proActionSearchPath::FindBridgeCrossings() {
  const proPathServices& services = proPathServices::Get();
  m_crossings.clear();
  // These three describe the open run of points on one bridge; -1 and null mean that none is open.
  i32 first = -1, last = -1;
  const entBase* current = nullptr;
  for (size_t i = 0; i < m_path.size(); ++i) {
    const entBase* bridge = services.bridgeAt(m_path[i], kBridgeLandMargin, kBridgeWaterMargin);
    if (bridge && (!current || bridge == current)) {
      last = static_cast<i32>(i);
      if (first == -1) {
        first = static_cast<i32>(i);
        current = bridge;
      }
    } else if (last != -1) {
      // A run needs at least two points and a point after it that is off its bridge. For points
      // off, A, A, A, off the crossing gets first = 1 and last = 3. The point that closes a run
      // does not open another.
      if (last - first > 0) AddCrossing(first, last, current);
      first = last = -1;
      current = nullptr;
    }
  }
}

void proActionSearchPath::AddCrossing(i32 first, i32 last, const entBase* bridge) {
  const proPathServices& services = proPathServices::Get();
  proBridgeCrossing crossing;
  crossing.index = static_cast<i32>(m_crossings.size());
  crossing.bridge = bridge;
  crossing.first = first;
  crossing.last = last;
  services.bridgeLinks(bridge, crossing.roadLinks);
  kmPnt3<float> start, end;
  if (services.bridgeDeck(bridge, start, end)) {
    const kmPnt3<float> deck = end - start,
                        step = m_path[static_cast<size_t>(last)] - m_path[static_cast<size_t>(first)];
    // The sign of the dot product tells the direction: a deck of (100, 0, 0) and a step of (-80,
    // 10, 0) give -8000, so forward is 0 and GetCrossingEnds swaps entry and exit. Without a deck
    // forward keeps its default.
    crossing.forward = deck.x * step.x + deck.y * step.y + deck.z * step.z > 0.f ? 1 : 0;
  }
  m_crossings.push_back(std::move(crossing));
}

bool proActionSearchPath::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version > kRecordVersion) {
    KR_LOG(krLOG_FAILED, "proActionSearchPath: record of version %u refused", version);
    return false;
  }
  // Only the current version carries this flag; an older record leaves the action's own value in
  // place.
  u8 defend = m_bDefendWhenNoPath;
  if (version == kRecordVersion && !krStreamMove(s, defend)) return false;
  // The counts are checked against what the record still holds before
  // anything is sized.
  u32 count = static_cast<u32>(m_path.size());
  if (!krStreamMove(s, count)) return false;
  std::vector<kmPnt3<float>> path;
  if (loading && !krStreamFits(s, count, kPointBytes)) {
    krLogListDoesNotFit("proActionSearchPath", count, "path points");
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    kmPnt3<float> p = loading ? kmPnt3<float>(0.f, 0.f, 0.f) : m_path[i];
    if (!proMovePoint(s, p)) return false;
    if (loading) path.push_back(p);
  }
  u32 crossingCount = static_cast<u32>(m_crossings.size());
  if (!krStreamMove(s, crossingCount)) return false;
  if (loading && !krStreamFits(s, crossingCount, proBridgeCrossing::kMinRecordBytes)) {
    krLogListDoesNotFit("proActionSearchPath", crossingCount, "bridge crossings");
    return false;
  }
  std::vector<proBridgeCrossing> crossings(loading ? crossingCount : 0);
  for (u32 i = 0; i < crossingCount; ++i) {
    // On loading, first is checked to be at least 0 and not above last before last is cast to
    // unsigned, so a negative last cannot slip through as a large number. With an empty path no
    // crossing passes.
    proBridgeCrossing& c = loading ? crossings[i] : m_crossings[i];
    if (!c.Serialize(s)) return false;
    // A crossing runs over points of the path, first before last.
    if (loading && (c.first < 0 || c.first > c.last || static_cast<u32>(c.last) >= count || c.index < -1 ||
                    c.index >= static_cast<i32>(crossingCount))) {
      KR_LOG(krLOG_FAILED, "proActionSearchPath: bridge crossing %u out of the path refused", i);
      return false;
    }
  }
  i32 mode = m_mode;
  u8 immediate = m_bImmediate;
  kmPnt3<float> destination = m_destination, origin = m_origin;
  if (!krStreamMove(s, mode) || !krStreamMove(s, immediate) || !proMovePoint(s, destination) ||
      !proMovePoint(s, origin))
    return false;
  // Members change only after the whole record has been read and checked, so a refused one leaves
  // the former path and crossings untouched.
  if (loading) {
    m_bDefendWhenNoPath = defend;
    m_path = std::move(path);
    m_crossings = std::move(crossings);
    m_mode = mode;
    m_bImmediate = immediate;
    m_destination = destination;
    m_origin = origin;
  }
  return true;
}

bool proActionSearchPath::Link() {
  // Crossings are linked in place, so an index held by a bridge action still names the same one.
  for (proBridgeCrossing& c : m_crossings) c.Link();
  return true;
}

// ---- the cost record ---------------------------------------------------------------------

void SetPathCosts(const proTaskChief* chief, bool playerTroop) {
  const proPathServices& services = proPathServices::Get();
  proPathCostRecord record;
  record.flag = services.costFlag();
  if (chief) {
    const u32 flags = chief->GetObjective().capabilities;
    auto fill = [&record](f32 first, f32 second) {
      std::fill(std::begin(record.weights[0]), std::end(record.weights[0]), first);
      std::fill(std::begin(record.weights[1]), std::end(record.weights[1]), second);
    };
    // The first flag wins when both are set: flags of 3 fill the first row with 1 and the second
    // with 0. The ladder flag alone gives 0.5 in both rows; with neither, or without a chief, the
    // record keeps its default weights.
    if (flags & kFlagBelier)
      fill(1.f, 0.f);
    else if (flags & kFlagCanUseLadder)
      fill(kLadderWeight, kLadderWeight);
  }
  // The grid is prepared even without a chief, so a search that has none still gets its costs.
  services.prepareInvasionGrid(record, playerTroop ? 1 : 0);
}
