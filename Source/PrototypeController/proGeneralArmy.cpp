#include "PrototypeController/proGeneralArmy.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proTaskChief.h"

namespace {

constexpr const char* kResetTroopModel = "THIEVES";
constexpr const char* kStartTroopModel = "BRIGAND";
constexpr const char* kResetHeadIcon = "ENNEMI_HEAD_01";
constexpr const char* kGroupSuffixes[proGeneralArmy::kGroupCount] = {"Attack", "Defense", "Invasion", "Razzia",
                                                                     "Siege"};
// Troop count, troop size, artillery count and artillery size of the first
// four groups after a reset; the siege group keeps its own.
constexpr i32 kStartGroups[4][4] = {{1, 5, 0, 8}, {3, 10, 0, 8}, {4, 12, 0, 8}, {2, 6, 0, 8}};
// The first record versions that carry each addition.
constexpr u32 kBuildingsVersion = 8, kPendingVersion = 7, kTroopListsVersion = 6, kIdleVersion = 5,
              kHeadIconVersion = 4, kTruceVersion = 3, kGotoEventsVersion = 2, kBonusVersion = 1;
constexpr u32 kFirstGotoEvent = proGeneralArmy::kOnLooseGoto;

u32 KeyOf(const void* object) { return g_pLinkTable ? g_pLinkTable->GetSaveKey(object) : 0; }

}  // namespace

// ---- troop groups --------------------------------------------------------------------------

void proArmyGroup::Reset() {
  m_commander.Reset();
  m_troopModel.Assign(kResetTroopModel);
  m_troopCount = 1;
  m_troopSize = 8;
  m_artilleryModel.Assign("");
  m_artilleryCount = 0;
  m_artillerySize = 8;
}

bool proArmyGroup::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) Reset();
  u32 version = kVersion;
  if (!proMoveValue(s, &version, 4)) return false;
  if (version != kVersion) {
    KR_LOG(krLOG_FAILED, "proArmyGroup: record of version %u refused", version);
    return false;
  }
  return proSerializeAddress(s, this) && m_commander.Serialize(s) && m_troopModel.Serialize(*s) &&
         proMoveValue(s, &m_troopCount, 4) && proMoveValue(s, &m_troopSize, 4) && m_artilleryModel.Serialize(*s) &&
         proMoveValue(s, &m_artilleryCount, 4) && proMoveValue(s, &m_artillerySize, 4);
}

// ---- the army general ------------------------------------------------------------------------

proGeneralArmy::proGeneralArmy() {
  for (proArmyGroup& group : m_groups) group.m_commander.SetOwner(this);
  proGeneralArmy::Reset();
}

proGeneralArmy::~proGeneralArmy() = default;

void proGeneralArmy::Reset() {
  proGeneral::Reset();
  for (proArmyGroup& group : m_groups) group.m_commander.SetOwner(this);
  m_chronoLength = m_chronoDeadline = 0;
  m_bChronoShown = 0;
  m_bActive = m_bIdleCheck = m_bBuildingListValid = 0;
  m_state = kPeace;
  m_pKindReference = nullptr;
  m_groupResults[0] = m_groupResults[1] = 0;
  m_pTerritory = nullptr;
  m_reservedWord = 0;
  m_reservedLong = 0;
  m_razziaFlag = 0;
  m_bPendingHomeNotice = 0;
  const i32 delays[kDelayCount] = {3, 60, 120, 30};
  std::copy(delays, delays + kDelayCount, m_delays);
  for (krString& event : m_events) event.Assign("");
  for (proArmyGroup& group : m_groups) group.m_troopModel.Assign(kStartTroopModel);
  // Not built yet: the enemy table's check of the troop model ("model de
  // troupe incoonu") and the troop-package manager told of the model.
  for (u32 g = 0; g < 4; ++g) {
    proArmyGroup& group = m_groups[g];
    group.m_troopCount = kStartGroups[g][0];
    group.m_troopSize = kStartGroups[g][1];
    group.m_artilleryCount = kStartGroups[g][2];
    group.m_artillerySize = kStartGroups[g][3];
  }
  krINI* global = wdGlobalIni && wdGlobalIni->IsLoaded() ? wdGlobalIni : nullptr;
  m_groups[kRazzia].m_commander.SetTargetLimit(
      global ? global->GetInt("PARAM_RAZZIA", "MaxBuildingInRazzia", kDefaultRazziaBuildings)
             : kDefaultRazziaBuildings);
  m_augmentation = 1.f;
  m_truceDistance =
      global ? global->GetFloat("POSING", "DistanceMinimumToEnnemyCamp", kDefaultTruceDistance) : kDefaultTruceDistance;
  std::fill(std::begin(m_targetKinds), std::end(m_targetKinds), 1);
  m_bonusFood = m_bonusGold = m_bonusWeight = 0;
  m_buildings.clear();
  m_headIcon.Assign(kResetHeadIcon);
}

void proGeneralArmy::SetName(const char* name) {
  proGeneral::SetName(name);
  for (u32 g = 0; g < kGroupCount; ++g) {
    krString full(name ? name : "");
    full.AppendText(kGroupSuffixes[g]);
    m_groups[g].m_commander.SetName(full.GetText());
  }
}

bool proGeneralArmy::SerializeTroops(krStreamIO* s, std::vector<proTaskChief*>& list, std::vector<u32>& saved) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(list.size());
  if (!proMoveValue(s, &count, 4)) return false;
  if (loading) {
    if (static_cast<u64>(count) * 4 > krStreamBytesLeft(*s)) return false;
    list.assign(count, nullptr), saved.assign(count, 0);
  }
  for (u32 i = 0; i < count; ++i) {
    u32 key = loading ? 0 : KeyOf(list[i]);
    if (!proMoveValue(s, &key, 4)) return false;
    if (loading) saved[i] = key;
  }
  return true;
}

bool proGeneralArmy::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) Reset();
  if (!proGeneral::Serialize(s)) return false;
  u32 version = kVersion;
  if (!proMoveValue(s, &version, 4) || !proSerializeAddress<proGeneral>(s, this)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneralArmy: record of version %u refused", version);
    return false;
  }
  if (version >= kBuildingsVersion &&
      (!proMoveValue(s, &m_bBuildingListValid, 1) || !SerializeEntities(s, m_buildings, m_savedBuildings)))
    return false;
  if (version >= kPendingVersion && !proMoveValue(s, &m_bPendingHomeNotice, 1)) return false;
  if (version >= kTroopListsVersion &&
      (!SerializeTroops(s, m_homeTroops, m_savedHomeTroops) || !SerializeTroops(s, m_areaTroops, m_savedAreaTroops)))
    return false;
  if (version >= kIdleVersion && !proMoveValue(s, &m_bIdleCheck, 1)) return false;
  if (version >= kHeadIconVersion && !m_headIcon.Serialize(*s)) return false;
  if (version >= kTruceVersion && !proMoveValue(s, &m_truceDistance, 4)) return false;
  if (version >= kGotoEventsVersion)
    for (u32 e = kFirstGotoEvent; e < kEventCount; ++e)
      if (!m_events[e].Serialize(*s)) return false;
  if (version >= kBonusVersion &&
      (!proMoveValue(s, &m_bonusFood, 4) || !proMoveValue(s, &m_bonusGold, 4) || !proMoveValue(s, &m_bonusWeight, 4)))
    return false;
  for (u32 e = 0; e < kFirstGotoEvent; ++e)
    if (!m_events[e].Serialize(*s)) return false;
  for (proArmyGroup& group : m_groups)
    if (!group.Serialize(s)) return false;
  u32 kind = loading ? 0 : KeyOf(m_pKindReference);
  u32 territory = loading ? 0 : KeyOf(m_pTerritory);
  if (!proMoveValue(s, &m_bActive, 1) || !proMoveValue(s, &m_state, 4) || !proMoveValue(s, &m_razziaFlag, 4) ||
      !proMoveValue(s, &kind, 4) || !proMoveValue(s, &m_groupResults[0], 4) ||
      !proMoveValue(s, &m_groupResults[1], 4) || !proMoveValue(s, &territory, 4) || !m_displayName.Serialize(*s) ||
      !proMoveValue(s, &m_augmentation, 4) || s->Serialize(m_targetKinds, 1, 3) != 3 ||
      !proMoveValue(s, &m_chronoLength, 8) || !proMoveValue(s, &m_chronoDeadline, 8) ||
      !proMoveValue(s, &m_bChronoShown, 1) || !proMoveValue(s, &m_reservedWord, 4) ||
      !proMoveValue(s, &m_reservedLong, 8) || s->Serialize(m_delays, 4, kDelayCount) != kDelayCount)
    return false;
  if (loading) {
    m_savedKindReference = kind;
    // Groups read their own records: their commanders answer to this general.
    for (proArmyGroup& group : m_groups) group.m_commander.SetOwner(this);
  }
  return true;
}

bool proGeneralArmy::SerializeLegacy(krStreamIO* s) {
  if (!proGeneral::Serialize(s)) return false;
  u32 unused = 0;
  return proMoveValue(s, &unused, 4);
}

void proGeneralArmy::Link() {
  proGeneral::Link();
  for (proArmyGroup& group : m_groups) {
    group.m_commander.Link();
    group.m_commander.SetOwner(this);
  }
  m_pKindReference = g_pLinkTable ? g_pLinkTable->FindNewAddress<proGeneral>(m_savedKindReference) : nullptr;
  const auto relink = [](std::vector<proTaskChief*>& list, const std::vector<u32>& saved) {
    for (size_t i = 0; i < list.size() && i < saved.size(); ++i)
      list[i] = g_pLinkTable ? g_pLinkTable->FindNewAddress<proTaskChief>(saved[i]) : nullptr;
    std::erase(list, nullptr);
  };
  relink(m_homeTroops, m_savedHomeTroops);
  relink(m_areaTroops, m_savedAreaTroops);
  if (m_bBuildingListValid) LinkEntities(m_buildings, m_savedBuildings);
}

void proGeneralArmy::PostLink() {
  AttachTerritory(GetName().GetText());
  CollectCampPositions();
}

void proGeneralArmy::ForgetEntity(entBase* entity) {
  proGeneral::ForgetEntity(entity);
  for (proArmyGroup& group : m_groups) group.m_commander.ForgetEntity(entity);
}

void proGeneralArmy::RemoveTroop(proTaskChief* troop) {
  proGeneral::RemoveTroop(troop);
  for (proArmyGroup& group : m_groups) group.m_commander.RemoveTroop(troop);
  std::erase(m_homeTroops, troop);
  std::erase(m_areaTroops, troop);
}

i32 proGeneralArmy::GetInfantryCount() const {
  // Not built yet: the enemy table's horse types; every defence model
  // counts as infantry.
  const proArmyGroup &defense = m_groups[kDefense], &invasion = m_groups[kInvasion];
  return defense.m_troopCount * defense.m_troopSize + invasion.m_troopCount * invasion.m_troopSize;
}

i32 proGeneralArmy::GetCavalryCount() const { return 0; }

void proGeneralArmy::GetArtilleryModels(std::vector<krString>& out) const {
  out.clear();
  out.push_back(m_groups[kDefense].m_artilleryModel);
}

void proGeneralArmy::GetPosition(kmPnt3<float>& out) const {
  const auto& position = proGeneralServices::Get().territoryPosition;
  if (m_pTerritory && position) position(m_pTerritory, out);
}

void proGeneralArmy::GetColour(u8 colour[4]) const {
  const auto& territoryColour = proGeneralServices::Get().territoryColour;
  if (m_pTerritory && territoryColour) {
    territoryColour(m_pTerritory, colour);
    return;
  }
  proGeneral::GetColour(colour);
}

void proGeneralArmy::GetDisplayName(krStringBasic<unsigned short>& out) const { out = m_displayName; }

bool proGeneralArmy::IsAttacking() const {
  switch (m_state) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
      return true;
    default:
      return false;
  }
}

bool proGeneralArmy::IsFighting() const { return m_state != kRazziaLaunched && IsAttacking(); }

void proGeneralArmy::GetArmyPosition(kmPnt3<float>& out) const {
  for (u32 g : {kAttack, kDefense, kInvasion, kRazzia}) {
    const proGeneral& commander = m_groups[g].m_commander;
    if (commander.GetGroupState() == kAttacking && commander.GetFirstTroopPosition(out)) return;
  }
  GetPosition(out);
}

bool proGeneralArmy::AttachTerritory(const char* name) {
  const proGeneralServices& services = proGeneralServices::Get();
  m_pTerritory = services.findTerritory ? services.findTerritory(name ? name : "") : nullptr;
  if (!m_pTerritory) KR_LOG(krLOG_FAILED, "Territory %s unknown", name ? name : "");
  // Not built yet: the localised text of the name; the name widened stands in.
  std::vector<unsigned short> wide;
  for (const char* c = GetName().GetText(); *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
  wide.push_back(0);
  m_displayName.Assign(wide.data());
  if (m_pTerritory && services.setTerritoryGrowth) services.setTerritoryGrowth(m_pTerritory, CanGrowAtPeace());
  CollectCampPositions();
  return m_pTerritory != nullptr;
}

void proGeneralArmy::Activate() {
  m_bActive = 1;
  if (m_pTerritory && proGeneralServices::Get().enableTerritory)
    proGeneralServices::Get().enableTerritory(m_pTerritory, true);
}

void proGeneralArmy::Deactivate() {
  m_bActive = 0;
  const proGeneralServices& services = proGeneralServices::Get();
  if (m_pTerritory && services.enableTerritory) services.enableTerritory(m_pTerritory, false);
  if (services.wallFeelingOutdated) services.wallFeelingOutdated();
  FireEvent(kDesactivation);
}

void proGeneralArmy::StartChrono(i32 seconds) {
  constexpr i64 kMillisecondsPerSecond = 1000;
  m_chronoLength = static_cast<i64>(seconds) * kMillisecondsPerSecond;
  m_bChronoShown = 1;
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  m_chronoDeadline = (chrono ? chrono->GetGameTime() : 0) + m_chronoLength;
  // Not built yet: the second viewport aimed at the general (but for a fief
  // or an extern) and shown.
}

bool proGeneralArmy::StartInvasion() {
  if (m_state != kPeace) return false;
  m_state = kInvasionPrepared;
  FireEvent(kOnPrepareInvasion);
  StartChrono(m_delays[kInvasionDelay]);
  return true;
}

void proGeneralArmy::FireEvent(Event event) {
  const krString& function = m_events[event];
  genModuleScript* script = genModuleScript::GetInstance();
  if (function.GetLength() == 0 || !script) return;
  krString name(GetName());
  script->CallFunctionWithString(function, &name);
}

void proGeneralArmy::CollectCampPositions() {
  // Collected afresh each time: a collection that only appended would add
  // every tower and keep again at each return to peace.
  m_campPositions.clear();
  const auto& collect = proGeneralServices::Get().campPositions;
  if (!m_pTerritory || !collect) return;
  std::vector<kmPnt3<float>> found;
  collect(m_pTerritory, found);
  for (const kmPnt3<float>& p : found)
    if (std::find(m_campPositions.begin(), m_campPositions.end(), p) == m_campPositions.end())
      m_campPositions.push_back(p);
}

void proGeneralArmy::BlockCampZones(tcGrid<u8>& grid) const {
  const i64 w = grid.GetWidth(), h = grid.GetHeight();
  const auto span = [&](i64 column, i64 rowA, i64 rowB) {
    if (column < 0 || column >= w) return;
    for (i64 row = std::max<i64>(rowA, 0); row <= std::min<i64>(rowB, h - 1); ++row)
      grid.At(static_cast<u32>(column), static_cast<u32>(row)) = kBlockedCell;
  };
  const i64 r = static_cast<i64>(m_truceDistance * kCellsPerUnit);
  for (const kmPnt3<float>& camp : m_campPositions) {
    const i64 cx = static_cast<i64>(camp.x * kCellsPerUnit), cy = static_cast<i64>(camp.y * kCellsPerUnit);
    if (r <= 0) {
      span(cx, cy, cy);
      continue;
    }
    // The midpoint circle, each octant pair filled as a vertical span.
    i64 x = 0, y = r, d = 3 - 2 * r;
    while (x <= y) {
      span(cx + x, cy - y, cy + y);
      span(cx - x, cy - y, cy + y);
      span(cx + y, cy - x, cy + x);
      span(cx - y, cy - x, cy + x);
      if (d >= 0) {
        d += 4 * (x - y) + 10;
        --y;
      } else {
        d += 4 * x + 6;
      }
      ++x;
    }
  }
}
