/*
 * Leads one troop: its members, task, siege engines, artillery, and the dust and sound of its
 * march. LaunchOrder turns the stored order into a task for the action manager; Process then plays
 * gathered volleys, works out the losses, ends the task of an emptied troop and runs the
 * artillery. The formation code keeps member offsets relative to m_position, so the two must
 * change together. Task and member changes also move the troop's state and outcome, and a dead
 * troop is no longer processed. After a load, Link must turn the saved pointer values into objects
 * before the engines and the general are used.
 */
#include "PrototypeController/proTaskChief.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleSound.h"
#include "Math/kmMatrix4.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proGlobalChiefB.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

// The order's task types, by the plan the chief launches for them.
constexpr i32 kPillageTypes[] = {4, 5, 6, 21, 22, 23, 24};
constexpr i32 kAttackTypes[] = {8, 10, 11};
constexpr f32 kPercent = 100.f;
constexpr f32 kRadiusOverHalfSize = 1.1f;
constexpr i32 kReleasedState = proPuppetIA::kOwnerDead;
// The formation's rows: members 300 apart, shifted by up to 400 at random,
// the whole laid out 800 back.
constexpr f32 kFormationStep = 300.f;
constexpr i32 kFormationJitter = 400;
constexpr f32 kFormationShift = 800.f;
// The rectangle of a lone member.
constexpr f32 kLoneMemberRect = 100.f;
// The engines' prototypes, the ram's member places and the animations the
// engines play.
constexpr const char* kRamPrototype = "belier";
constexpr const char* kLadderPrototype = "ladder";
constexpr const char* kWarCarriagePrototype = "warcarriage";
constexpr const char* kRamPlaces = "dummy_people";
constexpr u32 kRamPlaceCount = 4;
constexpr i32 kLadderAnimation = 2;
constexpr i32 kWarCarriageAnimation = 0;
constexpr i32 kNoAnimation = -1;
// The march: the dust and hooves of a mounted troop, the steps of one on
// foot.
constexpr const char* kDustEffect = "Troop_Dust_V1.sspray";
constexpr i32 kHoovesSound = 502;
constexpr const char* kStepsSound = "TROOP_03";
constexpr size_t kMarchingMembers = 2;

template <std::size_t N>
bool IsOneOf(const i32 (&types)[N], i32 type) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

bool MovePoint(krStreamIO* s, kmPnt3<float>& p) {
  f32 v[3] = {p.x, p.y, p.z};
  // The point is assigned only after all three floats have moved, so a short read leaves it as it
  // was.
  if (s->Serialize(v, 4, 3) != 3) return false;
  p = kmPnt3<float>(v[0], v[1], v[2]);
  return true;
}

// The name of a troop state, null for another value.
const char* StateName(i32 state) {
  // The index is the state minus proTROOP_DEAD, so the names must keep the order of the state
  // values from dead to escaping.
  static const char* const kNames[] = {"eState_Dead", "eState_AtHome", "eState_IsAttacking", "eState_IsEscaping"};
  return state >= proTROOP_DEAD && state <= proTROOP_ESCAPING ? kNames[state - proTROOP_DEAD] : nullptr;
}

}  // namespace

proTaskChief::proTaskChief() : m_pOrder(std::make_unique<proTaskObjective>()) {
  m_objective.unitSpacing = kDefaultSpacing;
  m_volley.m_pChief = this;
  // The manager holds a plain pointer to this chief; the destructor takes it back out.
  if (proActionManager* manager = proActionManager::GetInstance()) manager->AddTroopChief(this);
}

proTaskChief::~proTaskChief() {
  ReleaseWatchers();
  if (proActionManager* manager = proActionManager::GetInstance()) manager->RemoveTroopChief(this);
  // A member may have passed to another chief meanwhile, so its link is cleared only when it still
  // points here.
  for (proPuppetIA* member : m_members)
    if (member && member->m_pChief == this) member->m_pChief = nullptr;
  // The generals forget a troop whose leader goes: its group and the lists
  // of troops that entered their lands.
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->RemoveTroop(this);
  if (m_pGeneral) m_pGeneral->RemoveTroop(this);
}

void proVolleyRecord::PlaySound() {
  // One or two shots play the first sound, three to five the second, six or more the third. The
  // count goes back to zero even when nothing could be played, so old shots do not swell a later
  // volley.
  constexpr u32 kSmallVolley = 2, kMediumVolley = 5;
  if (m_count > 0 && m_pChief)
    if (genModuleSound* sound = genGeneralController::GetModuleSound())
      sound->PlaySoundAtPosition(m_count <= kSmallVolley    ? "ARCHERY_01"
                                 : m_count <= kMediumVolley ? "ARCHERY_02"
                                                            : "ARCHERY_03",
                                 m_pChief->GetPosition());
  m_count = 0;
}

// ---- the slots ---------------------------------------------------------------------------

void proTaskChief::Release() {
  RemoveWarCarriage();
  RemoveBoat();
  StopMarchSound();
  if (m_pDust) proEngineServices::Get().removeEffect(m_pDust);
  m_pDust = nullptr;
  std::vector<proPuppetIA*> members;
  // The list is emptied before the puppets are removed, so a RemoveMember call for one of them
  // finds no member and changes no state.
  members.swap(m_members);
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  for (proPuppetIA* member : members) {
    if (!member) continue;
    if (member->m_pChief == this) member->m_pChief = nullptr;
    member->m_ownerType = kReleasedState;
    member->m_pTroopPackage = nullptr;
    if (puppets) puppets->RemovePuppet(member);
  }
  // Taking a piece off the map makes it forgotten here: the list goes first.
  std::vector<entBase*> artillery;
  artillery.swap(m_artillery);
  for (entBase* piece : artillery) proEngineServices::Get().remove(piece);
}

// Watchers are released whichever task is given, but state and outcome change only for the current
// one. Just an attacking outcome becomes ended; a lost, escaping or no-path outcome is kept.
void proTaskChief::CancelTask(proActionTask* task) {
  ReleaseWatchers();
  if (task && task == m_pTask) {
    m_troopState = proTROOP_AT_HOME;
    if (m_outcome == proOUTCOME_ATTACKING) m_outcome = proOUTCOME_ENDED;
  }
  proTaskChiefBase::CancelTask(task);
}

// Taking the task away sends a living troop home, while a dead one stays dead. The wall reference
// for ladders belongs to the former task and is dropped at each change.
void proTaskChief::SetTask(proActionTask* task) {
  m_pTask = task;
  if (!task && m_troopState != proTROOP_DEAD) {
    m_troopState = proTROOP_AT_HOME;
    if (m_outcome == proOUTCOME_ATTACKING) m_outcome = proOUTCOME_ENDED;
  }
  m_engines[kLadderWall] = nullptr;
}

void proTaskChief::Process(f32 seconds) {
  if (m_troopState == proTROOP_DEAD) return;
  m_volley.PlaySound();
  if (!m_pTask) return;
  // A troop formed without soldiers has lost none.
  const f32 left = static_cast<f32>(m_members.size());
  // Losses are a percentage of the soldiers the troop was formed with: 20 formed and 15 left gives
  // 25.
  m_losses =
      m_soldierCount ? (static_cast<f32>(m_soldierCount) - left) * kPercent / static_cast<f32>(m_soldierCount) : 0.f;
  // A troop with an artillery prototype goes on without soldiers. CancelTask comes first, because
  // it compares its argument with m_pTask, which SetTask then clears.
  if (m_objective.artilleryPrototype.IsEmpty() && m_members.empty()) {
    CancelTask(m_pTask);
    SetTask(nullptr);
  }
  ProcessArtillery(seconds);
}

void proTaskChief::AddArtillery(entBase* piece) {
  if (!piece || std::find(m_artillery.begin(), m_artillery.end(), piece) != m_artillery.end()) return;
  m_artillery.push_back(piece);
  // The piece leaves the global chief's shooters, as ProcessArtillery now hands it to Defend for
  // this troop. A piece already listed was turned away above.
  if (proActionManager* actions = proActionManager::GetInstance()) actions->GetGlobalChiefB().RemoveShooter(piece);
}

void proTaskChief::ForgetArtillery(const entBase* piece) {
  m_artillery.erase(std::remove(m_artillery.begin(), m_artillery.end(), piece), m_artillery.end());
}

void proTaskChief::ProcessArtillery(f32 seconds) {
  proActionManager* actions = proActionManager::GetInstance();
  if (!actions || m_artillery.empty() || genModuleChrono::IsMainScreenShown()) return;
  proGlobalChiefB& defence = actions->GetGlobalChiefB();
  // Holding fire does not skip the call; it passes false as the last argument. The loop walks
  // m_artillery itself, so Defend must not add or forget pieces of this troop on the way.
  for (entBase* piece : m_artillery) defence.Defend(piece, seconds, !IsHoldFire());
}

void proTaskChief::OnTaskEnded(proActionTask*) {
  if (m_pGeneral) m_pGeneral->OnTroopTaskEnded(this);
}

// ---- orders ------------------------------------------------------------------------------

kmPnt3<float> proTaskChief::GetHomePosition() const {
  // The owner's own place comes first, then the general's position; with neither the home is the
  // origin.
  kmPnt3<float> home(0.f, 0.f, 0.f);
  const bool ownPlace =
      m_pOwner && proGeneralServices::Get().entityPosition(static_cast<const entBase*>(m_pOwner), home);
  if (!ownPlace && m_pGeneral) m_pGeneral->GetPosition(home);
  return home;
}

// A null task is ignored, but the manager is used untested, so callers check that it exists, as
// LaunchOrder and Retreat do.
void proTaskChief::StartTask(proActionTask* task) {
  if (task) proActionManager::GetInstance()->AddTask(task);
}

// State and outcome are set before the order's type is looked at, so waits and plain marches count
// as attacking too. The type then picks the plan: 4 goes to Pillage, 10 to Attack, and an unknown
// type is only logged and starts no task.
void proTaskChief::LaunchOrder() {
  m_troopState = proTROOP_ATTACKING;
  m_outcome = proOUTCOME_ATTACKING;
  proTaskObjective& order = *m_pOrder;
  const i32 type = order.m_taskType;
  // Plans are made only while the action manager runs them.
  if (!proActionManager::GetInstance()) return;
  const std::vector<kmPnt3<float>> path(order.m_points.begin(), order.m_points.end());
  namespace define = proDefineTask;
  if (IsOneOf(kPillageTypes, type))
    StartTask(define::Pillage(type, this, m_pOwner, m_objective, order.m_pTarget, &path));
  else if (IsOneOf(kAttackTypes, type))
    StartTask(define::Attack(type, this, m_pOwner, m_objective, order.m_pTarget, &path, false,
                             static_cast<u32>(order.m_legIndex)));
  else if (type == define::kFollowPath)
    StartTask(define::GoOrFollow(type, this, m_objective, nullptr, nullptr, &path, proActionGoTo::kModeTroop));
  else if (type == define::kGoToPoint)
    StartTask(
        define::GoOrFollow(type, this, m_objective, nullptr, &order.m_destination, nullptr, proActionGoTo::kModeTroop));
  else if (type == define::kGoToTarget)
    StartTask(
        define::GoOrFollow(type, this, m_objective, order.m_pTarget, nullptr, nullptr, proActionGoTo::kModeTroop));
  else if (type == define::kGoToPointSea)
    StartTask(define::GoOrFollow(type, this, m_objective, nullptr, &order.m_destination, nullptr,
                                 proActionGoTo::kModeSeaRoute));
  else if (type == define::kWaitLong)
    StartTask(define::Wait(type, this, define::kWaitLongMs));
  else if (type == define::kWaitShort)
    StartTask(define::Wait(type, this, define::kWaitShortMs));
  else if (type == define::kWaitOrder)
    StartTask(define::Wait(type, this, order.m_waitDuration));
  else
    KR_LOG(krLOG_FAILED, "Objectif inconnu: tasttype = %d", type);
}

void proTaskChief::Retreat() {
  // A troop already on its way home is left alone, so repeated calls do not restart the march.
  if (m_pTask && m_pTask->GetType() == proTASK_GO_HOME) return;
  if (m_pTask) CancelTask(m_pTask);
  // This has to follow CancelTask, which sets the state to at home.
  m_troopState = proTROOP_ESCAPING;
  m_outcome = proOUTCOME_ESCAPING;
  if (proActionManager::GetInstance()) StartTask(proDefineTask::GoHome(proTASK_GO_HOME, this));
}

void proTaskChief::StopCurrentTask() {
  if (m_pTask) CancelTask(m_pTask);
}

void proTaskChief::OnPathNotFound() {
  m_troopState = proTROOP_AT_HOME;
  m_outcome = proOUTCOME_NO_PATH;
}

void proTaskChief::SetObjective(const proObjective& objective) {
  m_objective = objective;
  // The flag is folded into the chief's own copy of the capabilities, and the caller's objective
  // stays unchanged.
  if (objective.hasBowmen) m_objective.capabilities |= proHAS_BOWMEN;
}

// The record is a member of the chief, so the pointer is good only as long as the chief lives.
// Shots counted between two Process calls are heard as one volley.
proVolleyRecord* proTaskChief::AddVolleyShot() {
  ++m_volley.m_count;
  return &m_volley;
}

// ---- the watcher list --------------------------------------------------------------------

void proTaskChief::AddWatcher(proActionBase* action) {
  // The list is made with the first watcher, so a null m_pWatchers simply means that nobody
  // watches.
  if (!m_pWatchers) {
    m_pWatchers = std::make_unique<proActionWatcherList>();
    m_pWatchers->SetOwnerChief(this);
  }
  m_pWatchers->AddAction(action);
}

void proTaskChief::RemoveWatcher(const proActionBase* action) {
  if (m_pWatchers) m_pWatchers->RemoveAction(action);
}

void proTaskChief::ReleaseWatchers() {
  if (!m_pWatchers) return;
  // The list goes first: a told action that leaves it finds none.
  std::unique_ptr<proActionWatcherList> list = std::move(m_pWatchers);
  list->ReleaseForChief();
}

// ---- the troop ---------------------------------------------------------------------------

void proTaskChief::ClearMembers() {
  // The puppets are only let go here, not removed from the puppet manager as Release does.
  for (proPuppetIA* member : m_members)
    if (member && member->m_pChief == this) member->m_pChief = nullptr;
  m_members.clear();
}

void proTaskChief::Reinitialise(const std::vector<proPuppetIA*>& units, bool player, bool resetState) {
  // This empties m_members before the units are read, so the caller must not pass that same vector
  // as units.
  ClearMembers();
  for (proPuppetIA* unit : units) {
    if (!unit) continue;
    AddMember(unit);
    unit->m_ownerType = proPuppetIA::kOwnerChief;
    // The random value is the sort key of SetupFormation, so it has to be drawn before that call.
    unit->m_taskValue = plCrt::Rand();
    if (resetState) unit->m_taskByte = 0;
  }
  m_soldierCount = static_cast<u32>(m_members.size());
  SetupFormation(player, true);
}

void proTaskChief::InitFromObjective(const proObjective& objective) {
  ClearMembers();
  m_objective = objective;
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  // A negative soldier count is taken as zero, and so is any count when there is no puppet
  // manager.
  const u32 wanted = puppets ? static_cast<u32>(std::max(objective.soldierCount, 0)) : 0;
  u32 kind = static_cast<u32>(std::max(GetPuppetKind(), 0));
  proPuppetGraphics* graphics = wanted ? puppets->GetKind(kind) : nullptr;
  for (u32 i = 0; i < wanted; ++i) {
    proPuppetIA* unit = puppets->CreatePuppet(this);
    if (!unit) break;
    AddMember(unit);
    if (graphics) unit->SetKind(graphics);
    unit->m_taskValue = plCrt::Rand();
  }
  // Counted from the members really made: if 12 were wanted and creation stopped after 9, losses
  // are measured against 9.
  m_soldierCount = static_cast<u32>(m_members.size());
  SetupFormation(false, false);
  // New members appear where the formation puts them.
  const f32 at[3] = {m_position.x, m_position.y, m_position.z};
  for (proPuppetIA* member : m_members)
    for (int k = 0; k < 3; ++k) {
      // SetupFormation has already moved m_position to the formation's centre and made the offsets
      // relative to it, so this must run after it. The previous position gets the same value,
      // which leaves no movement from the place of creation.
      member->m_position[k] = at[k] + member->m_lateralOffset[k];
      member->m_previousPosition[k] = member->m_position[k];
    }
}

// m_soldierCount is not touched, so a caller forming a troop sets it afterwards. A unit added
// twice would be listed twice.
void proTaskChief::AddMember(proPuppetIA* unit) {
  if (!unit) return;
  unit->m_pChief = this;
  unit->m_kindIndex = static_cast<u32>(std::max(GetPuppetKind(), 0));
  m_members.push_back(unit);
}

void proTaskChief::RemoveMember(proPuppetIA* unit, bool keepState) {
  const auto kept = std::remove(m_members.begin(), m_members.end(), unit);
  // For a unit that is not a member nothing happens, not even to its chief pointer.
  if (kept == m_members.end()) return;
  m_members.erase(kept, m_members.end());
  if (unit->m_pChief == this) unit->m_pChief = nullptr;
  if (m_members.empty()) {
    // Cancelling sends the troop home; a troop that lost its last member
    // without keeping its state is dead, and an attack it led is lost.
    const i32 outcome = m_outcome;
    if (m_pTask) CancelTask(m_pTask);
    SetTask(nullptr);
    // CancelTask has turned an attacking outcome into ended by now, so the value saved above
    // decides: attacking becomes lost, anything else is restored. With keepState the troop stays
    // at home and can be filled again.
    if (!keepState) {
      m_troopState = proTROOP_DEAD;
      m_outcome = outcome == proOUTCOME_ATTACKING ? proOUTCOME_LOST : outcome;
    }
    StopMarchSound();
    proEngineServices::Get().forgetLeader(this);
  }
  // Only a troop with members left reaches its action here, since losing the last one has cleared
  // the task.
  if (proActionBase* action = m_pTask ? m_pTask->GetCurrentAction() : nullptr) action->ReleaseMember(unit);
}

// Measured from where the members stand now, unlike m_formationRadius, which CentreOffsets takes
// from the offsets. A flat box of 800 by 600 has a half diagonal of 500 and gives 550, unless the
// minimum is larger.
f32 proTaskChief::GetFormationRadius() const {
  if (m_members.empty()) return kMinFormationRadius;
  f32 low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const proPuppetIA* unit : m_members)
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], unit->m_position[k]);
      high[k] = std::max(high[k], unit->m_position[k]);
    }
  f32 halfSq = 0.f;
  for (int k = 0; k < 3; ++k) halfSq += (high[k] - low[k]) * (high[k] - low[k]) * 0.25f;
  return std::max(kMinFormationRadius, kRadiusOverHalfSize * std::sqrt(halfSq));
}

// Lays the members out in rows, centres them, picks the banner bearer and copies the objective's
// equipment flags. m_soldierCount and each member's m_taskValue must be set before the call.
void proTaskChief::SetupFormation(bool player, bool fromPackage) {
  m_escape = m_objective.escape;
  m_bFromPackage = fromPackage ? 1 : 0;
  m_damagePerSoldier = m_objective.damagePerSoldier;
  const u32 columns = static_cast<u32>(std::sqrt(static_cast<f64>(m_soldierCount)));
  for (size_t i = 0; i < m_members.size(); ++i) {
    // Ten soldiers make three columns, so member 7 stands in column 1, row 2. Its offset is -200
    // on both axes plus the random shifts: 300 * 2 - 800 and 300 * 2 - 800. Without soldiers
    // columns is 0 and the division is avoided.
    const u32 c = columns ? static_cast<u32>(i) % columns : 0, r = columns ? static_cast<u32>(i) / columns : 0;
    proPuppetIA* member = m_members[i];
    // x first, then y: the draws' order is part of the layout.
    const i32 dx = plCrt::Rand() % kFormationJitter;
    const i32 dy = plCrt::Rand() % kFormationJitter;
    member->m_lateralOffset[0] = kFormationStep * static_cast<f32>(c + 1) + static_cast<f32>(dx) - kFormationShift;
    member->m_lateralOffset[1] = kFormationStep * static_cast<f32>(r) + static_cast<f32>(dy) - kFormationShift;
    member->m_lateralOffset[2] = 0.f;
  }
  if (m_soldierCount != 0 && !m_members.empty()) {
    // The order matters: the offsets are centred against the old position, then the position moves
    // to that centre, and the rectangle is taken from the new offsets.
    CentreOffsets(m_position);
    m_position = m_formationCentre;
    UpdateFormationRect();
  }
  // The keys are random, so the list order no longer follows the rows. The offsets travel with
  // their members, and the last place decides who carries the banner.
  std::stable_sort(m_members.begin(), m_members.end(),
                   [](const proPuppetIA* a, const proPuppetIA* b) { return a->m_taskValue < b->m_taskValue; });
  if (!m_members.empty() && !player && !fromPackage) {
    proPuppetIA* bearer = m_members.back();
    bearer->m_bBanner = 1;
    // A zero offset puts the bearer at m_position, the centre of the formation.
    std::fill(bearer->m_lateralOffset, bearer->m_lateralOffset + 3, 0.f);
  }
  m_bHasBoat = m_objective.boatPrototype.IsEmpty() ? 0 : 1;
  m_bHasRam = m_objective.hasRam;
  m_bHasArtillery = m_objective.artilleryPrototype.IsEmpty() ? 0 : 1;
  SetPlayer(player);
}

// Makes the offsets relative to the middle of their bounding box and mirrors them through it.
// Offsets of 0 and 600 on one axis have their middle at 300 and become 300 and -300; a second run
// turns these into -300 and 300. The list must not be empty, or the box keeps its FLT_MAX limits,
// so both callers test for members first.
void proTaskChief::CentreOffsets(const kmPnt3<float>& position) {
  const f32 at[3] = {position.x, position.y, position.z};
  f32 low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const proPuppetIA* member : m_members)
    for (int k = 0; k < 3; ++k) {
      const f32 v = at[k] + member->m_lateralOffset[k];
      low[k] = std::min(low[k], v);
      high[k] = std::max(high[k], v);
    }
  f32 centre[3], halfSq = 0.f;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (low[k] + high[k]) * 0.5f;
    halfSq += (high[k] - low[k]) * (high[k] - low[k]) * 0.25f;
  }
  // The centre is a world point, while the offsets written below are relative ones.
  m_formationCentre = kmPnt3<float>(centre[0], centre[1], centre[2]);
  m_formationRadius = std::max(kMinFormationRadius, kRadiusOverHalfSize * std::sqrt(halfSq));
  for (proPuppetIA* member : m_members)
    for (int k = 0; k < 3; ++k) member->m_lateralOffset[k] = (centre[k] - at[k]) - member->m_lateralOffset[k];
}

void proTaskChief::UpdateFormation() {
  if (m_members.empty()) return;
  kmPnt3<float> sum(0.f, 0.f, 0.f);
  for (const proPuppetIA* member : m_members)
    sum = sum + kmPnt3<float>(member->m_position[0], member->m_position[1], member->m_position[2]);
  // The troop's position becomes the mean of its members. CentreOffsets then sets
  // m_formationCentre to the middle of the offsets' box, which can differ from that mean. Boat and
  // carriage are not moved here, as SetPosition does.
  m_position = sum * (1.f / static_cast<f32>(m_members.size()));
  m_formationCentre = m_position;
  CentreOffsets(m_position);
  UpdateFormationRect();
  UpdateFootprint();
}

// The reverse of the placing in InitFromObjective: position plus offset gives the member's place
// again, as long as m_position has not changed since.
void proTaskChief::StoreMemberOffsets() {
  const f32 at[3] = {m_position.x, m_position.y, m_position.z};
  for (proPuppetIA* member : m_members)
    for (int k = 0; k < 3; ++k) member->m_lateralOffset[k] = member->m_position[k] - at[k];
}

void proTaskChief::UpdateFormationRect() {
  if (m_members.empty()) return;
  f32 low[2] = {FLT_MAX, FLT_MAX}, high[2] = {-FLT_MAX, -FLT_MAX};
  for (const proPuppetIA* member : m_members)
    for (int k = 0; k < 2; ++k) {
      low[k] = std::min(low[k], member->m_lateralOffset[k]);
      high[k] = std::max(high[k], member->m_lateralOffset[k]);
    }
  // One member gives a box without area, so it is stretched to 100 by 100 from the member's
  // offset.
  if (m_members.size() == 1) high[0] = low[0] + kLoneMemberRect, high[1] = low[1] + kLoneMemberRect;
  m_formationRect[0] = kmPnt3<float>(low[0], low[1], 0.f);
  m_formationRect[1] = kmPnt3<float>(high[0], high[1], 0.f);
}

void proTaskChief::UpdateFootprint() {
  if (m_members.empty()) return;
  kmMatrix4 world;
  // The rectangle is relative to m_position, and this translation takes it into the world. It has
  // to be redone whenever the position or the rectangle changes.
  world.SetTranslationMatrix(m_position);
  const f32 lower[2] = {m_formationRect[0].x, m_formationRect[0].y};
  const f32 upper[2] = {m_formationRect[1].x, m_formationRect[1].y};
  m_footprint.SetFromBox(lower, upper, world, 0.f);
}

// Members are taken from the front, so the banner bearer at the back goes last. m_soldierCount
// stays as it was, which is how Process sees the loss. A count above the troop's size is cut down
// to it, and the troop is then dead.
void proTaskChief::KillMembers(u32 count) {
  const u32 n = std::min<u32>(count, static_cast<u32>(m_members.size()));
  if (count >= m_members.size()) {
    m_troopState = proTROOP_DEAD;
    if (m_outcome == proOUTCOME_ATTACKING) m_outcome = proOUTCOME_LOST;
  }
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  for (u32 i = 0; i < n; ++i) {
    proPuppetIA* member = m_members[i];
    if (!member) continue;
    // No longer a member: the puppet forgets its chief, which may go first.
    if (member->m_pChief == this) member->m_pChief = nullptr;
    if (puppets) puppets->RemovePuppet(member);
  }
  m_members.erase(m_members.begin(), m_members.begin() + n);
}

void proTaskChief::SetMembersAnimation(i32 animation) {
  // PlayRandomPhase would restart the animation at another phase, so asking for the same one again
  // changes nothing.
  if (animation == m_membersAnimation) return;
  for (proPuppetIA* member : m_members) member->PlayRandomPhase(animation, true);
  m_membersAnimation = animation;
}

void proTaskChief::SetMembersHidden(bool hidden) {
  for (proPuppetIA* member : m_members)
    if (member) member->m_presence = hidden ? proPuppetIA::kHidden : proPuppetIA::kShown;
}

void proTaskChief::EnterBuilding() {
  SetMembersHidden(true);
  StopMarchSound();
}

// ---- position, engines, dust and sound ---------------------------------------------------

namespace {

// The fallback, the caller's own height, is used when there is no terrain.
f32 WaterLevel(f32 fallback) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetWaterLevel() : fallback;
}

kmMatrix4 TranslatedTo(const kmPnt3<float>& point) {
  kmMatrix4 matrix;
  matrix.SetTranslationMatrix(point);
  return matrix;
}

}  // namespace

void proTaskChief::SetPosition(const kmPnt3<float>& position) {
  proEngineServices& engines = proEngineServices::Get();
  kmPnt3<float> at = position;
  if (entBase* boat = m_engines[kBoat]) {
    // With a boat the troop's own height becomes the water level too, while a war carriage is
    // moved to the position as it was given.
    at.z = WaterLevel(at.z);
    engines.moveTo(boat, at);
  }
  if (entBase* carriage = m_engines[kWarCarriage]) engines.moveTo(carriage, position);
  m_position = at;
  // Dust, sound and footprint all read m_position, so they are updated only after it is set.
  UpdateDust();
  UpdateMarchSound();
  UpdateFootprint();
}

// Only a change of the flag does anything, so repeated calls neither make a second boat nor show
// the members again.
void proTaskChief::SetBoarded(bool flag) {
  if (flag && !m_bBoarded) {
    SetMembersHidden(true);
    if (!m_engines[kBoat]) CreateBoat();
  } else if (!flag && m_bBoarded) {
    SetMembersHidden(false);
    RemoveBoat();
  }
  m_bBoarded = flag ? 1 : 0;
}

entBase* proTaskChief::MakeEngine(const char* prototype, const kmMatrix4& matrix, i32 animation, Engine slot) {
  entBase* engine = proEngineServices::Get().make(prototype, matrix, animation);
  // A failure is logged once per chief, whatever the prototype; the engine slot then keeps its
  // value.
  if (!engine && !m_bEngineLogged) {
    KR_LOG(krLOG_FAILED, "proTaskChief: no engine of prototype <%s>; the troop goes on without", prototype);
    m_bEngineLogged = 1;
  }
  // The slot is simply overwritten, so an engine already in it has to be removed beforehand.
  if (engine) m_engines[slot] = engine;
  return engine;
}

void proTaskChief::RemoveEngine(Engine slot) {
  entBase* engine = m_engines[slot];
  // The slot is cleared before the engine is removed, so nothing reached from the removal finds
  // the old pointer in it.
  m_engines[slot] = nullptr;
  if (engine) proEngineServices::Get().remove(engine);
}

entBase* proTaskChief::CreateBelier(const kmPnt3<float>& point) {
  entBase* ram = MakeEngine(kRamPrototype, TranslatedTo(point), kNoAnimation, kRam);
  // A ram without a single place for its carriers is of no use, so it is removed again and the
  // caller gets null.
  if (!ram || proEngineServices::Get().addPlaces(ram, kRamPlaces, 1, kRamPlaceCount) > 0) return ram;
  if (!m_bEngineLogged)
    KR_LOG(krLOG_FAILED, "proTaskChief: the ram <%s> has no node %s1; the troop goes on without", kRamPrototype,
           kRamPlaces);
  m_bEngineLogged = 1;
  RemoveBelier();
  return nullptr;
}

entBase* proTaskChief::CreateLadder(const kmPnt3<float>& point, f32 angle, bool second) {
  kmMatrix4 matrix;
  matrix.SetRotationZ(angle);
  matrix.SetTranslation(point);
  return MakeEngine(kLadderPrototype, matrix, kLadderAnimation, second ? kLadder2 : kLadder1);
}

entBase* proTaskChief::CreateWarCarriage(const kmPnt3<float>& point) {
  // Set before the carriage is made, so it records the attempt even when no engine came of it.
  m_bWarCarriageMade = 1;
  return MakeEngine(kWarCarriagePrototype, TranslatedTo(point), kWarCarriageAnimation, kWarCarriage);
}

entBase* proTaskChief::CreateBoat() {
  // The height is changed whether or not the boat can be made.
  m_position.z = WaterLevel(m_position.z);
  entBase* boat = MakeEngine(m_objective.boatPrototype.GetText(), TranslatedTo(m_position), kNoAnimation, kBoat);
  if (boat) proEngineServices::Get().setBoat(boat, this, IsPlayer());
  return boat;
}

bool proTaskChief::IsMarching() const {
  const proActionBase* action = m_pTask ? m_pTask->GetCurrentAction() : nullptr;
  // A troop with a boat or a lone member does not count as marching, even during a go-to action.
  return action && action->GetID() == proACTION_GOTO && !m_bHasBoat && m_members.size() >= kMarchingMembers;
}

void proTaskChief::UpdateDust() {
  proEngineServices& engines = proEngineServices::Get();
  // Troops without horses never start dust. For the others m_pDust tells whether the effect runs:
  // it is started once, moved along with the troop, and removed when the march ends.
  if (!(m_objective.capabilities & proHAS_HORSES)) return;
  if (!IsMarching()) {
    if (m_pDust) engines.removeEffect(m_pDust);
    m_pDust = nullptr;
  } else if (!m_pDust) {
    m_pDust = engines.startEffect(kDustEffect, m_position);
  } else {
    engines.moveEffect(m_pDust, m_position);
  }
}

void proTaskChief::UpdateMarchSound() {
  const proActionBase* action = m_pTask ? m_pTask->GetCurrentAction() : nullptr;
  if (!action || action->GetID() != proACTION_GOTO) {
    StopMarchSound();
    return;
  }
  // During a go-to action a sound already playing is left as it is when the troop stops counting
  // as marching; only the end of the action stops it above.
  if (!IsMarching()) return;
  if (m_pMarchSound) {
    m_pMarchSound->m_position = m_position;
    return;
  }
  // The link is kept even without a sound module, so the start is tried once per march. The module
  // gets its raw pointer, and later calls only move the position inside it.
  m_pMarchSound = std::make_unique<SoundOwnerLink>();
  m_pMarchSound->m_position = m_position;
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) {
    if (m_objective.capabilities & proHAS_HORSES)
      sound->PlayCategoryAtOwner(kHoovesSound, m_pMarchSound.get());
    else
      sound->PlaySoundAtOwner(kStepsSound, m_pMarchSound.get());
  }
}

void proTaskChief::StopMarchSound() {
  if (!m_pMarchSound) return;
  // The sounds stop before the link is freed, because they were started with its address.
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->StopSoundsOfOwner(m_pMarchSound.get());
  m_pMarchSound.reset();
}

void proTaskChief::GetCombatModifiers(f32& attack, f32& defence) const {
  attack = 1.f;
  defence = 0.f;
  const proPuppetIA* first = m_members.empty() ? nullptr : m_members.front();
  proCombatServices& services = proCombatServices::Get();
  i32 index = 0;
  // Only the first member decides whether the troop counts as standing in a building; index keeps
  // 0 when there is no member.
  const bool inBuilding = first && services.standsIn(*first, index);
  const auto add = [&](proWarEffectRow row) {
    // Bonuses add up instead of multiplying: rows giving 0.2 and 0.1 attack lead to 1.3. Only the
    // first ladder slot counts, so a second ladder gives no further bonus.
    const proWarEffect effect = services.warEffect(row, index);
    attack += effect.attack;
    defence += effect.defence;
  };
  if (inBuilding) add(proWAR_ON_WALL);
  if (m_engines[kLadder1]) add(proWAR_ON_LADDER);
  if (m_engines[kSecondSiege]) add(proWAR_ON_ASSAULT_TOWER);
}

void proTaskChief::AfterLoad() {
  // The same rule as in SetupFormation: neither a player's troop nor one from a package has a
  // bearer. The last member takes the banner, so the saved order of the members must be kept.
  if (m_bPlayer || m_bFromPackage || m_members.empty() || !m_members.back()) return;
  m_members.back()->TakeBanner(m_membersAnimation);
}

namespace {

// Each shooter of `shooters` with the next target of `targets` in turn,
// until the visit answers true; whether one did.
template <class Visit>
bool PairShooters(const std::vector<proPuppetIA*>& shooters, const std::vector<proPuppetIA*>& targets, Visit visit) {
  if (shooters.empty() || targets.empty()) return false;
  size_t next = 0;
  for (proPuppetIA* shooter : shooters) {
    proPuppetIA* target = targets[next];
    // The turn passes even when a shooter or target is skipped. Five shooters on three targets
    // take targets 0, 1, 2, 0 and 1.
    next = (next + 1) % targets.size();
    if (shooter && target && !target->IsOutOfPlay() && visit(*shooter, *target)) return true;
  }
  return false;
}

}  // namespace

bool proTaskChief::IsInContactWith(const proTaskChief& other) const {
  // The other troop's members are the shooters and this troop's are the targets; one possible shot
  // is enough.
  return PairShooters(other.m_members, m_members,
                      [](const proPuppetIA& shooter, const proPuppetIA& target) { return shooter.CanShootAt(target); });
}

bool proTaskChief::TakeVolley(const proTaskChief& other) {
  constexpr f32 kShotGap = 0.25f, kVolleyLength = 2.f;
  f32 delay = 0.f;
  bool shot = false;
  PairShooters(other.m_members, m_members, [&](proPuppetIA& shooter, proPuppetIA& target) {
    // ShootAt stands before the "or", so it is called for every pair even after a shot has
    // succeeded.
    shot = shooter.ShootAt(other.m_objective.hitPercent, &target, delay) || shot;
    delay += kShotGap;
    // The delays run from 0 to 1.75 in steps of 0.25, so the ninth pair starts again at 0. The
    // visit returns false to let the remaining pairs shoot.
    if (delay >= kVolleyLength) delay = 0.f;
    return false;
  });
  return shot;
}

bool proTaskChief::HasInReach(const proTaskChief& other) const {
  // Only opposing sides matter, and a troop holding its fire is not taken as a target.
  if (other.IsHoldFire() || other.IsPlayer() == IsPlayer()) return false;
  const kmPnt3<float> d = other.m_position - m_position;
  const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  const f32 low = m_objective.rangeMin, high = m_objective.rangeMax;
  // Squares are compared to spare the root. With a range of 500 to 3000, a distance of 2000 gives
  // 4000000, between 250000 and 9000000. In the last call the roles turn round: this troop shoots
  // and the other is the target.
  return d2 > low * low && d2 < high * high && other.IsInContactWith(*this);
}

const char* proTaskChief::GetGeneralName() const { return m_pGeneral ? m_pGeneral->GetName().GetText() : nullptr; }

const char* proTaskChief::GetStateText() const {
  const char* name = StateName(m_troopState);
  return name ? name : "";
}

proTaskChief* proLinkTroopChief(u32 saved) {
  proTaskChiefBase* chief = proLinkObject<proTaskChiefBase>(saved);
  // The kind is checked before the cast, as a saved pointer may lead to a chief that does not lead
  // a troop.
  return chief && chief->GetKind() == proCHIEF_TROOP ? static_cast<proTaskChief*>(chief) : nullptr;
}

void GetEnemyStateName(krString* out, i32 state) {
  // An unknown state leaves the caller's string unchanged.
  if (const char* name = StateName(state)) out->Assign(name);
}

// ---- the record --------------------------------------------------------------------------

bool proTaskChief::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  // A record newer than this code is refused before any field is read, since its layout is not
  // known here.
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proTaskChief: record of version %u refused", version);
    return false;
  }
  if (SerializeTroop(s, version)) return true;
  KR_LOG(krLOG_FAILED, "proTaskChief: the record of version %u is cut short or forged", version);
  return false;
}

// Newer blocks stand before older ones, each behind its version test. A version 5 record therefore
// starts at m_bFromPackage and has no approach flag, order, rally point or hold-fire flag; those
// members keep their values.
bool proTaskChief::SerializeTroop(krStreamIO* s, u32 version) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (version >= 9 && !krStreamMove(s, &m_bApproaching, 1)) return false;
  if (version >= 8 && !m_pOrder->Serialize(s)) return false;
  if (version >= 7 && !MovePoint(s, m_rallyPoint)) return false;
  if (version >= 6 && !krStreamMove(s, &m_bHoldFire, 1)) return false;
  if (version >= 5 && !krStreamMove(s, &m_bFromPackage, 1)) return false;
  if (version >= 4) {
    u32 list = 0;
    if (!proMovePointer(s, m_pWatchers.get(), &list)) return false;
    // A nonzero pointer value says that the list itself follows in the stream. On loading, a
    // former list is released first and a fresh one is filled.
    if (list) {
      if (loading) {
        ReleaseWatchers();
        m_pWatchers = std::make_unique<proActionWatcherList>();
        m_pWatchers->SetOwnerChief(this);
      }
      if (!m_pWatchers->Serialize(s)) return false;
    }
  }
  if (version >= 3)
    for (int i = 0; i < kEngineCount; ++i)
      if (!proMovePointer(s, m_engines[i], &m_savedEngines[i])) return false;
  if (version >= 2) {
    if (!proTaskChiefBase::Serialize(s) || !m_objective.Serialize(s) || !m_footprint.Serialize(s) ||
        !MovePoint(s, m_formationRect[0]) || !MovePoint(s, m_formationRect[1]) ||
        !krStreamMove(s, &m_membersAnimation, 4) || !proMovePointer(s, m_pGeneral, &m_savedGeneral))
      return false;
    // The order of these bytes is the record's layout. m_bPlayer, m_bBoarded and m_bHasBoat are
    // stored again in the last block, and on loading that later value stands.
    u8* bytes[] = {&m_bActive,          &m_bHasRam,  &m_bHasArtillery, &m_reservedB, &m_reservedC,
                   &m_bWarCarriageMade, &m_bBoarded, &m_bPlayer,       &m_bHasBoat};
    for (u8* byte : bytes)
      if (!krStreamMove(s, byte, 1)) return false;
    if (!krStreamMove(s, &m_outcome, 4)) return false;
  }
  // A version 1 record ends here, without the block of position, losses and state that follows for
  // the others.
  if (version == 1) return true;
  return MovePoint(s, m_position) && MovePoint(s, m_formationCentre) && krStreamMove(s, &m_losses, 4) &&
         krStreamMove(s, &m_escape, 4) && krStreamMove(s, &m_soldierCount, 4) &&
         krStreamMove(s, &m_formationRadius, 4) && krStreamMove(s, &m_bPlayer, 1) &&
         krStreamMove(s, &m_marchSpeed, 4) && krStreamMove(s, &m_bBoarded, 1) && krStreamMove(s, &m_heading, 4) &&
         krStreamMove(s, &m_bHasBoat, 1) && krStreamMove(s, &m_reservedWord, 4) &&
         krStreamMove(s, &m_damagePerSoldier, 4) && krStreamMove(s, &m_troopState, 4);
}

// To be called once the objects named in the record exist. The saved values are cleared after use,
// and the general is rejoined through its AddTroop instead of by setting m_pGeneral here.
bool proTaskChief::Link() {
  for (int i = 0; i < kEngineCount; ++i) {
    m_engines[i] = proLinkObject<entBase>(m_savedEngines[i]);
    m_savedEngines[i] = 0;
  }
  if (proGeneral* general = proLinkObject<proGeneral>(m_savedGeneral)) general->AddTroop(this);
  m_savedGeneral = 0;
  m_pOrder->Link();
  if (m_pWatchers) m_pWatchers->Link();
  return true;
}
