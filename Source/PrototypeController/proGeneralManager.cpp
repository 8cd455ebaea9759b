/*
 * Owns the generals and acts for them as a group. Each Process call lets every general act, then
 * may send one on a razzia when the schedule allows it. StartBattle and UnActiveDefense tie the
 * generals' states to the battle bookkeeping and the music. The queries walk the list in its
 * order, so where several generals fit, the first one answers. A save holds the shared state, then
 * the types of all generals, then their records, and Link chooses between the old and the current
 * form by the same situation version as the load.
 */
#include "PrototypeController/proGeneralManager.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralBrigand.h"
#include "PrototypeController/proGeneralExtern.h"
#include "PrototypeController/proGeneralFief.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proGeneralVillage.h"
#include "PrototypeController/proObjective.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/proTaskObjective.h"
#include "Win32/plCrt.h"

namespace {

// The cast is unchecked: it relies on each type from proGENERAL_BRIGAND up to
// proGENERAL_TYPE_COUNT being a proGeneralArmy, so a new type in that range must derive from it. A
// null general gives null.
proGeneralArmy* AsArmy(proGeneral* general) {
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  return type >= proGENERAL_BRIGAND && type < proGENERAL_TYPE_COUNT ? static_cast<proGeneralArmy*>(general) : nullptr;
}

// The script scheduler's question, answered by the manager that lives.
bool BigBattleNow() {
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  return generals && generals->IsInBigBattle();
}

// A brigand, fief or village: the kinds that hold a territory of the map.
bool IsTerritoryKind(const proGeneral& general) {
  const u32 type = general.GetType();
  return type == proGENERAL_BRIGAND || type == proGENERAL_FIEF || type == proGENERAL_VILLAGE;
}

}  // namespace

// ---- the razzia schedule ---------------------------------------------------------------------

void proRazziaState::ReadParameters() {
  constexpr const char* kSection = "PARAM_RAZZIA";
  krINI* ini = wdGlobalIni && wdGlobalIni->IsLoaded() ? wdGlobalIni : nullptr;
  // Reads a time in seconds and returns milliseconds. Widening to i64 before the product keeps
  // long times from overflowing 32 bits: 3,000,000 seconds become 3,000,000,000.
  const auto seconds = [ini, kSection](const char* key) {
    return static_cast<i64>(ini ? ini->GetInt(kSection, key, kDefaultSeconds) : kDefaultSeconds) *
           kMillisecondsPerSecond;
  };
  // Only the lowest bit counts: 1 or 3 turns razzias on, 0 or 2 turns them off.
  use = (ini ? ini->GetInt(kSection, "UseRazzia", 1) : 1) & 1;
  waitPeriod = seconds("WaitPeriodAtStartGameBeforeFirstRazzia");
  delay = seconds("DelayBetweenRazzia");
  randomPart = seconds("AleaDelayBetweenRazzia");
  maxDistance = (ini ? ini->GetFloat(kSection, "MaxDistanceForRazzia", kDefaultMaxDistance) : kDefaultMaxDistance) *
                kDistanceScale;
  // With no due time yet, the wait at the start of the game decides when the first razzia may
  // come.
  nextTime = 0;
}

bool proRazziaState::Serialize(krStreamIO* s) {
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneralManager: razzia record of version %u refused", version);
    return false;
  }
  // A record of version 0 holds nothing but the due time, so the settings keep their present
  // values and only the block is lifted. Later versions hold the due time twice, here and at the
  // end; both moves must stay to keep the stream in step, and on load the last one stands.
  if (version >= 1) {
    if (!krStreamMove(s, &use, 1) || !krStreamMove(s, &waitPeriod, 8) || !krStreamMove(s, &nextTime, 8) ||
        !krStreamMove(s, &delay, 8) || !krStreamMove(s, &randomPart, 8) || !krStreamMove(s, &maxDistance, 4) ||
        !krStreamMove(s, &blocked, 1))
      return false;
  } else if (s->GetSerializeMode() == krSERIALIZE_LOAD) {
    blocked = 0;
  }
  return krStreamMove(s, &nextTime, 8);
}

// ---- the battle bookkeeping ------------------------------------------------------------------

void proGeneralBattle::Reset() {
  m_state.inBattle = 0;
  std::fill(std::begin(m_state.record), std::end(m_state.record), 0u);
}

void proGeneralBattle::BeginBattle() {
  // The barracks targets are cleared on each call, even when a battle is already on; the rest
  // happens only on the change from peace to battle, so a second call does not wipe the running
  // record.
  proGeneralServices::Get().clearBarracksTargets();
  if (m_state.inBattle) return;
  m_state.pathRecompute = 1;
  m_state.inBattle = 1;
  std::fill(std::begin(m_state.record), std::end(m_state.record), 0u);
}

void proGeneralBattle::FinishBattle() {
  if (!m_state.inBattle) return;
  // The record is left as it is: it is zeroed by the next BeginBattle or by Reset, so the figures
  // of the last battle outlive it.
  m_state.pathRecompute = 0;
  m_state.inBattle = 0;
  if (proActionManager* actions = proActionManager::GetInstance()) actions->GetGlobalChiefA().Release();
}

bool proBattleState::Serialize(krStreamIO* s, const void* owner) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  // Unlike the razzia record, an older version is refused too: only kVersion itself is accepted.
  if (version != kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneralBattle: record of version %u refused", version);
    return false;
  }
  u32 ownerless = 0;
  // Without an owner a zero word takes the place of the address, so the record is still written or
  // read in full. The owner must point to a proGeneralBattle, since the cast checks nothing.
  if (owner ? !proSerializeAddress(s, static_cast<const proGeneralBattle*>(owner)) : !krStreamMove(s, &ownerless, 4))
    return false;
  // The flag is not in the record; a load turns it on.
  if (loading) pathRecompute = 1;
  u32 recordVersion = 0;
  if (!krStreamMove(s, &inBattle, 1) || !krStreamMove(s, &recordVersion, 4)) return false;
  if (recordVersion != 0) {
    KR_LOG(krLOG_FAILED, "proGeneralBattle: battle record of version %u refused", recordVersion);
    return false;
  }
  return s->Serialize(record, 4, kRecordWords) == kRecordWords;
}

// ---- the manager -----------------------------------------------------------------------------

proGeneralManager::proGeneralManager() : krProcessInstance(this) {
  // The box is looked for again at its first refresh when the interface
  // comes later; the editor's Tools command "UnActiveDefense" is the
  // program's.
  m_chronoBox.Init();
  m_razzia.ReadParameters();
  // The action is added only if it is not known yet, so making a second manager does not register
  // it twice.
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (events && events->FindCallback(kTargetCameraAction) < 0)
    events->AddActionCallback(kTargetCameraAction, proChronoBox::TargetCameraToEnemy, nullptr);
  genModuleScript::SetBigBattleSource(BigBattleNow);
}

proGeneralManager::~proGeneralManager() {
  // The script source is withdrawn before the generals are destroyed.
  genModuleScript::SetBigBattleSource(nullptr);
  Clear();
}

std::unique_ptr<proGeneral> proGeneralManager::GetNewGeneral(u32 type) {
  switch (type) {
    case proGENERAL_BASE:
      return std::make_unique<proGeneral>();
    case proGENERAL_BRIGAND:
      return std::make_unique<proGeneralBrigand>();
    case proGENERAL_FIEF:
      return std::make_unique<proGeneralFief>();
    case proGENERAL_VILLAGE:
      return std::make_unique<proGeneralVillage>();
    case proGENERAL_EXTERN:
      return std::make_unique<proGeneralExtern>();
    default:
      KR_LOG(krLOG_FAILED, "Type inconnu dans proGeneralManager::GetNewGeneral");
      return nullptr;
  }
}

// Returns a pointer for use only: the list owns the general, and the pointer dies with the next
// Clear. An unknown type gives null and adds nothing.
proGeneral* proGeneralManager::CreateGeneral(u32 type, const char* name) {
  std::unique_ptr<proGeneral> general = GetNewGeneral(type);
  if (!general) return nullptr;
  general->SetName(name);
  proGeneral* made = general.get();
  Append(std::move(general));
  return made;
}

// Case is ignored and a null name is searched as an empty one. Names are not kept unique, so the
// first match in the list is returned.
proGeneral* proGeneralManager::FindGeneralByName(const char* name) const {
  const char* wanted = name ? name : "";
  for (const auto& general : m_generals)
    if (krString::StrICmp(general->GetName().GetText(), wanted) == 0) return general.get();
  return nullptr;
}

// Inactive generals are found too, so callers test IsActive themselves. A null territory would
// match a general that has none; test it before calling.
proGeneralArmy* proGeneralManager::FindGeneralByTerritory(const simTerritory* territory) const {
  for (const auto& general : m_generals)
    if (IsTerritoryKind(*general) && AsArmy(general.get())->GetTerritory() == territory) return AsArmy(general.get());
  return nullptr;
}

void proGeneralManager::Append(std::unique_ptr<proGeneral> general) {
  if (general) m_generals.push_back(std::move(general));
}

void proGeneralManager::Clear() {
  // Troops may outlive their general: each forgets its group first.
  std::vector<std::unique_ptr<proGeneral>> generals = std::move(m_generals);
  // The list is already empty while the generals are destroyed, so a call back into the manager
  // from a destructor meets no general half gone.
  m_generals.clear();
  generals.clear();
  // Only the flag is dropped, with no peace music requested; the next StartBattleMusic can then
  // take effect.
  m_bBattleMusic = 0;
}

void proGeneralManager::Reset() { Clear(); }

void proGeneralManager::DeleteAll() { Clear(); }

void proGeneralManager::Process() {
  // A general must not add to or clear the list from its Process, as that would invalidate this
  // loop.
  for (const auto& general : m_generals) general->Process();
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  if (chrono) ProcessRazzia({chrono->GetGameTime(), chrono->GetGameFrameTime(), chrono->GetGameStartTime()});
}

void proGeneralManager::ProcessRazzia(const Clock& clock) {
  const proGeneralServices& services = proGeneralServices::Get();
  if (m_razzia.blocked || !m_razzia.use || genModuleChrono::IsMainScreenShown()) return;
  f32 factor = 1.f;
  if (!services.razziaDifficulty(factor)) return;
  // A factor of 0 would make every delay infinite: no razzia comes then.
  if (!(factor > 0.f)) return;
  // The difficulty factor shortens the times: with a factor of 2, k is 0.5 and a wait of 600,000
  // ms ends 300,000 ms after the level starts.
  const f32 k = 1.f / factor;
  if (static_cast<f32>(clock.levelStart) + k * static_cast<f32>(m_razzia.waitPeriod) > static_cast<f32>(clock.now))
    return;
  // Another threat postpones the razzia.
  if (AnyGeneralThreatening()) m_razzia.nextTime += clock.frame;
  if (clock.now <= m_razzia.nextTime) return;
  // The result is not used: even when no general can go, the next attempt is put off by a full
  // delay instead of being tried again each frame.
  StartRazzia();
  // A random part of 0 or less adds nothing (the remainder would divide by it).
  const i64 random = m_razzia.randomPart > 0 ? static_cast<i64>(plCrt::Rand()) % m_razzia.randomPart : 0;
  // A delay of 600,000 ms with a random part of 30,000 ms and a factor of 2 gives a next razzia
  // 315,000 ms from now.
  m_razzia.nextTime = clock.now + static_cast<i64>(k * static_cast<f32>(m_razzia.delay + random));
}

bool proGeneralManager::StartRazzia() {
  proGeneralArmy* general = PickRazziaGeneral(m_razzia.maxDistance);
  return general && general->StartRazzia();
}

// Only an active general of a territory kind that shows no chronometer and is not attacking can be
// sent, and only when a building lies strictly nearer than maxDistance. One of those is drawn at
// random; null when none is left.
proGeneralArmy* proGeneralManager::PickRazziaGeneral(f32 maxDistance) const {
  std::vector<proGeneralArmy*> candidates;
  for (const auto& general : m_generals) {
    proGeneralArmy* army = AsArmy(general.get());
    if (!army || !IsTerritoryKind(*army) || !army->IsActive() || army->IsChronoShown() || army->IsAttacking()) continue;
    kmPnt3<float> at(0.f, 0.f, 0.f);
    army->GetPosition(at);
    if (DistanceToNearestBuilding(at) < maxDistance) candidates.push_back(army);
  }
  if (candidates.empty()) return nullptr;
  return candidates[static_cast<size_t>(plCrt::Rand()) % candidates.size()];
}

// Measures on the ground plane, leaving height out. Squared distances are compared and one root is
// taken at the end: offsets of 3 and 4 give 25, then 5. Without buildings the result is 1,000,000,
// the root of kFar.
f32 proGeneralManager::DistanceToNearestBuilding(const kmPnt3<float>& position) {
  constexpr f32 kFar = 1e12f;
  f32 best = kFar;
  std::vector<kmPnt3<float>> buildings;
  proGeneralServices::Get().razziaBuildingPositions(buildings);
  for (const kmPnt3<float>& b : buildings) {
    const f32 dx = b.x - position.x, dy = b.y - position.y;
    best = std::min(best, dx * dx + dy * dy);
  }
  return std::sqrt(best);
}

void proGeneralManager::OnTroopMoved(proTaskChief* troop, const kmPnt3<float>& position) {
  // A null troop has no rally point to set, but the armies are still told of the position.
  if (troop) troop->SetRallyPoint(position);
  for (const auto& general : m_generals)
    if (proGeneralArmy* army = AsArmy(general.get())) army->OnTroopMoved(troop, position);
}

void proGeneralManager::NotifyEntity(entBase* entity, void* argument) {
  for (const auto& general : m_generals) general->OnEntityNotice(entity, argument);
}

void proGeneralManager::NotifySimulation(void* first, void* second) {
  for (const auto& general : m_generals) general->OnSimulationNotice(first, second);
}

namespace {

// A random one of the buildings, null when there is none.
entBase* PickRandom(i32 classId, const char* prototype) {
  std::vector<entBase*> buildings;
  proGeneralServices::Get().buildingsOf(classId, prototype, buildings);
  // This test must come before the draw, since a remainder by a size of 0 is undefined.
  if (buildings.empty()) return nullptr;
  return buildings[std::min(static_cast<size_t>(plCrt::Rand()) % buildings.size(), buildings.size() - 1)];
}

}  // namespace

// Builds an order owned by the caller, or null for an unknown type name. Food and gold choose a
// building by class, destruction chooses by prototype with class 0, and the king and dungeon aim
// at the main keep. When no building is found, the order is still returned, with a null target.
std::unique_ptr<proTaskObjective> proGeneralManager::MakeObjective(const char* typeName, const char* prototype) {
  const i32 type = proGetObjectiveType(typeName);
  if (type == proOBJECTIVE_NONE) return nullptr;
  auto order = std::make_unique<proTaskObjective>();
  switch (type) {
    case proOBJECTIVE_FOOD:
      order->m_pTarget = PickRandom(proCLASS_GRANARY, nullptr);
      break;
    case proOBJECTIVE_GOLD:
      order->m_pTarget = PickRandom(proCLASS_STANDING, nullptr);
      break;
    case proOBJECTIVE_DESTROYBUILDING:
      order->m_pTarget = PickRandom(0, prototype ? prototype : "");
      break;
    case proOBJECTIVE_KILLKING:
    case proOBJECTIVE_DUNGEON:
      order->m_pTarget = proGeneralServices::Get().mainKeep();
      break;
    default:
      break;
  }
  order->m_taskType = type;
  return order;
}

void proGeneralManager::StartBattle() {
  if (proGeneralManager* generals = GetInstance()) generals->StartBattleMusic();
  if (proGeneralBattle* battle = proGeneralBattle::GetInstance()) battle->BeginBattle();
}

// Battle and music end under different conditions. A general at war keeps both going; one that
// merely shows its chronometer lets the battle finish but keeps the battle music playing.
void proGeneralManager::UnActiveDefense() {
  proGeneralManager* generals = GetInstance();
  if (generals && generals->AnyGeneralAtWar()) return;
  if (proGeneralBattle* battle = proGeneralBattle::GetInstance()) battle->FinishBattle();
  if (generals && !generals->AnyGeneralThreatening()) generals->StopBattleMusic();
}

namespace {

constexpr i32 kBattleMusic = 1003;
constexpr i32 kPeaceMusic = 1002;

void RequestMusic(i32 category) {
  KR_LOG(krLOG_TRACE, "proGeneralManager: music %d requested", category);
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlayMusicCategory(category);
}

}  // namespace

void proGeneralManager::StartBattleMusic() {
  // The flag makes repeated calls harmless: the pending troops are shown and the music requested
  // only on the change.
  if (m_bBattleMusic) return;
  m_bBattleMusic = 1;
  proGeneralServices::Get().showPendingPlayerTroops();
  RequestMusic(kBattleMusic);
}

void proGeneralManager::StopBattleMusic() {
  if (!m_bBattleMusic) return;
  m_bBattleMusic = 0;
  RequestMusic(kPeaceMusic);
}

bool proGeneralManager::AnyGeneralAtWar() const {
  return std::any_of(m_generals.begin(), m_generals.end(), [](const auto& g) {
    const proGeneralArmy* army = AsArmy(g.get());
    return army && army->IsActive() && army->IsAttacking();
  });
}

// Wider than AnyGeneralAtWar: a shown chronometer is enough. ProcessRazzia uses it to hold back
// the schedule, UnActiveDefense to keep the battle music.
bool proGeneralManager::AnyGeneralThreatening() const {
  return std::any_of(m_generals.begin(), m_generals.end(), [](const auto& g) {
    const proGeneralArmy* army = AsArmy(g.get());
    return army && army->IsActive() && (army->IsChronoShown() || army->IsAttacking());
  });
}

// Like AnyGeneralThreatening, but judged by IsFighting in place of IsAttacking.
bool proGeneralManager::AnyGeneralBusy() const {
  return std::any_of(m_generals.begin(), m_generals.end(), [](const auto& g) {
    const proGeneralArmy* army = AsArmy(g.get());
    return army && army->IsActive() && (army->IsChronoShown() || army->IsFighting());
  });
}

void proGeneralManager::Render() {
  for (const auto& general : m_generals) {
    general->Render();
    if (m_bDrawDebug) general->DrawDebug();
  }
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  // The box is refreshed on each call, with a time of 0 when there is no chronometer module.
  m_chronoBox.Refresh(*this, chrono ? chrono->GetGameTime() : 0);
}

// The order of the moves is the format. Version 1 brought the music flag, version 2 the razzia
// schedule and version 3 the battle record, yet the newest block comes first in the stream. A new
// block needs a higher version and its own test here.
bool proGeneralManager::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) {
    Clear();
    // Earlier saves held nothing after the situation version.
    if (krStreamBytesLeft(*s) == 0) return true;
  }
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4) || !proSerializeAddress(s, this)) return false;
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneralManager: entry of version %u refused", version);
    return false;
  }
  if (version >= 3) {
    proGeneralBattle* battle = proGeneralBattle::GetInstance();
    // Without a battle object the record still passes through this temporary, so the fields after
    // it stay in their places.
    proBattleState unowned;
    if (!(battle ? battle->Serialize(s) : unowned.Serialize(s, nullptr))) return false;
  }
  if (version >= 2 && !m_razzia.Serialize(s)) return false;
  if (version >= 1 && !krStreamMove(s, &m_bBattleMusic, 1)) return false;
  u32 count = static_cast<u32>(m_generals.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (loading) {
    // Each general's type takes 4 bytes.
    if (!krStreamFits(s, count, 4)) {
      KR_LOG(krLOG_FAILED, "proGeneralManager: %u generals do not fit in the entry", count);
      return false;
    }
    for (u32 i = 0; i < count; ++i) {
      u32 type = 0;
      if (!krStreamMove(s, &type, 4)) return false;
      std::unique_ptr<proGeneral> general = GetNewGeneral(type);
      // The length of an unknown general's record is not stored: the rest
      // of the entry cannot be read.
      if (!general) {
        Clear();
        return false;
      }
      Append(std::move(general));
    }
  } else {
    // All types are written before the first record, so that a load can build the whole list and
    // then let each general read its own part in the same order.
    for (const auto& general : m_generals) {
      u32 type = general->GetType();
      if (!krStreamMove(s, &type, 4)) return false;
    }
  }
  // The old form is only ever read: saving takes the current one whatever the situation version.
  // Generals that are not armies use Serialize in both cases.
  const bool legacy = loading && wdSituationVersion <= kLastLegacySituation;
  for (const auto& general : m_generals) {
    proGeneralArmy* army = AsArmy(general.get());
    const bool ok = legacy && army ? army->SerializeLegacy(s) : general->Serialize(s);
    if (!ok) {
      KR_LOG(krLOG_FAILED, "proGeneralManager: the general \"%s\" could not be read", general->GetName().GetText());
      // One failed record leaves the stream at an unknown place, so the generals already read are
      // dropped as well.
      if (loading) Clear();
      return false;
    }
  }
  return true;
}

void proGeneralManager::Link() {
  // This must make the same choice as the load, so wdSituationVersion has to keep the value of the
  // loaded situation until Link has run.
  const bool legacy = wdSituationVersion <= kLastLegacySituation;
  for (const auto& general : m_generals) {
    proGeneralArmy* army = AsArmy(general.get());
    if (legacy && army)
      army->LinkLegacy();
    else
      general->Link();
  }
}

void proGeneralManager::PostLink() {
  for (const auto& general : m_generals)
    if (proGeneralArmy* army = AsArmy(general.get())) army->PostLink();
}

void proGeneralManager::ForgetEntity(entBase* entity) {
  for (const auto& general : m_generals) general->ForgetEntity(entity);
}

void proGeneralManager::RemoveTroop(proTaskChief* troop) {
  for (const auto& general : m_generals) general->RemoveTroop(troop);
}

// Counts a waiting army as well as an attacking one, where IsAnyGeneralAttacking takes only the
// latter.
bool proGeneralManager::IsAnyGeneralEngaged() const {
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    if (army && army->IsActive() && (army->IsAttacking() || army->IsWaiting())) return true;
  }
  return false;
}

bool proGeneralManager::IsAnyGeneralAttacking() const {
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    if (army && army->IsActive() && army->IsAttacking()) return true;
  }
  return false;
}

bool proGeneralManager::IsAnyArmyActive() const {
  for (const auto& general : m_generals)
    if (const proGeneralArmy* army = AsArmy(general.get()); army && army->IsActive()) return true;
  return false;
}

// Adds to the caller's list without clearing it first.
void proGeneralManager::GetArmyPositions(std::vector<kmPnt3<float>>& out) const {
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    if (!army || !IsTerritoryKind(*army) || !army->IsActive()) continue;
    kmPnt3<float> at(0.f, 0.f, 0.f);
    army->GetPosition(at);
    out.push_back(at);
  }
}

void proGeneralManager::BlockAllCampZones(tcGrid<u8>& grid) const {
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    // A general that attacks or has an invasion prepared leaves its camp zones open; the other
    // active ones mark theirs in the grid.
    if (!army || !IsTerritoryKind(*army) || !army->IsActive() || army->IsAttacking() ||
        army->GetState() == proGeneralArmy::kInvasionPrepared)
      continue;
    army->BlockCampZones(grid);
  }
}

bool proGeneralManager::IsInBigBattle() const {
  for (const auto& general : m_generals)
    if (const proGeneralArmy* army = AsArmy(general.get()); army && army->IsActive() && army->IsFighting()) return true;
  return false;
}

namespace {

// Any state other than peace and the two invasion states, a running siege for example, counts as
// engaged.
i32 StanceOf(const proGeneralArmy& army) {
  const i32 state = army.GetState();
  if (state == proGeneralArmy::kPeace) return proGeneralManager::kStancePeace;
  if (state == proGeneralArmy::kInvasionPrepared || state == proGeneralArmy::kInvasionRunning)
    return proGeneralManager::kStanceInvading;
  return proGeneralManager::kStanceEngaged;
}

bool IsBusy(const proGeneralArmy& army) { return army.IsAttacking() || army.IsWaiting(); }

// A tower is the entity class the villages judge by their invasion alone.
constexpr i32 kTowerClass = 17;

}  // namespace

// Finds the first active fief or village whose home cell holds the point. On false, stance is left
// untouched.
bool proGeneralManager::GetVillageStance(i32& stance, i32 entityClass, const kmPnt3<float>& point,
                                         bool anyState) const {
  const auto& holds = proGeneralServices::Get().homeCellHolds;
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    if (!army || (army->GetType() != proGENERAL_FIEF && army->GetType() != proGENERAL_VILLAGE) || !army->IsActive())
      continue;
    bool fits = anyState;
    // For a tower or no entity, anyState is ignored: a general under siege still answers, while
    // one with an invasion prepared or running does not, so kStanceInvading cannot result here.
    // Other classes take any general with anyState, else only one that is not busy.
    if (entityClass == kNoEntity || entityClass == kTowerClass)
      fits =
          army->GetState() != proGeneralArmy::kInvasionPrepared && army->GetState() != proGeneralArmy::kInvasionRunning;
    else if (!anyState)
      fits = !IsBusy(*army);
    if (!fits || !army->GetTerritory() || !holds(army->GetTerritory(), point.x, point.y)) continue;
    stance = StanceOf(*army);
    return true;
  }
  return false;
}

bool proGeneralManager::GetBrigandStance(i32& stance, const kmPnt3<float>& point, bool anyState) const {
  // Brigands are judged by their whole territory, not by a home cell as villages are.
  const auto& holds = proGeneralServices::Get().territoryHolds;
  for (const auto& general : m_generals) {
    const proGeneralArmy* army = AsArmy(general.get());
    if (!army || army->GetType() != proGENERAL_BRIGAND || !army->IsActive() || (!anyState && IsBusy(*army))) continue;
    if (!army->GetTerritory() || !holds(army->GetTerritory(), point.x, point.y)) continue;
    // A brigand has only two stances: whatever is not peace counts as invading.
    stance = army->GetState() == proGeneralArmy::kPeace ? kStancePeace : kStanceInvading;
    return true;
  }
  return false;
}

// Takes the cells in their order and stops at the first one with a fitting general. Null cells and
// the player's land are passed over, and so is a cell whose general is busy when anyState is
// false. On false, stance and kind are left untouched.
bool proGeneralManager::GetCellsOwnerStance(const std::vector<simTerritoryCell*>& cells, i32& stance, i32& kind,
                                            bool anyState) const {
  const proGeneralServices& services = proGeneralServices::Get();
  for (const simTerritoryCell* cell : cells) {
    const simTerritory* territory = cell ? services.cellTerritory(cell) : nullptr;
    if (!territory || (services.isPlayerTerritory(territory))) continue;
    for (const auto& general : m_generals) {
      const proGeneralArmy* army = AsArmy(general.get());
      if (!army || !IsTerritoryKind(*army) || army->GetTerritory() != territory || !army->IsActive() ||
          (!anyState && IsBusy(*army)))
        continue;
      if (army->GetType() == proGENERAL_BRIGAND) {
        kind = kOwnerBrigand;
        stance = army->GetState() == proGeneralArmy::kPeace ? kStancePeace : kStanceInvading;
      } else {
        // Villages are reported as fiefs too; only brigands have a kind of their own.
        kind = kOwnerFief;
        stance = StanceOf(*army);
      }
      return true;
    }
  }
  return false;
}

bool proGeneralManager::CrossesEnemyTerritory(const kmPnt3<float>& from, const kmPnt3<float>& to) const {
  constexpr f32 kSamplesPerUnit = 0.0025f;
  constexpr i32 kMostInnerSamples = 4;
  const auto& holds = proGeneralServices::Get().territoryHolds;
  const f32 length = std::hypot(to.x - from.x, to.y - from.y);
  // Sets the samples between the two ends: a length of 1,000 gives 2.5, cut to 2, so four points
  // are tested, at 0, 1/3, 2/3 and 1 of the way. Below 400 only the ends are tested, and a length
  // of 2,000 is capped at 4, six points in all.
  const i32 n = std::min(static_cast<i32>(length * kSamplesPerUnit), kMostInnerSamples);
  for (i32 i = 0; i <= n + 1; ++i) {
    // The divisor is at least 1, so equal start and end points are fine.
    const f32 a = static_cast<f32>(n + 1 - i), b = static_cast<f32>(i), d = static_cast<f32>(n + 1);
    const f32 x = (a * from.x + b * to.x) / d, y = (a * from.y + b * to.y) / d;
    for (const auto& general : m_generals) {
      const proGeneralArmy* army = AsArmy(general.get());
      if (army && IsTerritoryKind(*army) && army->IsActive() && army->GetTerritory() &&
          holds(army->GetTerritory(), x, y))
        return true;
    }
  }
  return false;
}

bool proGeneralManager::IsInActiveEnemyTerritory(const std::vector<simTerritoryCell*>& cells) const {
  const auto& territoryOf = proGeneralServices::Get().cellTerritory;
  for (const simTerritoryCell* cell : cells) {
    const simTerritory* territory = cell ? territoryOf(cell) : nullptr;
    const proGeneralArmy* army = territory ? FindGeneralByTerritory(territory) : nullptr;
    // Land whose general has an invasion prepared does not count, although that general is active.
    if (army && army->IsActive() && army->GetState() != proGeneralArmy::kInvasionPrepared) return true;
  }
  return false;
}
