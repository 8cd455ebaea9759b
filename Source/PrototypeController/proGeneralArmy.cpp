/*
 * Runs one general's army on a territory: five troop groups, each with its own commander, driven
 * by a state number, a countdown and named script events. Step is the frame entry; it does the
 * peace work, tests the countdown and then steps the commanders that the state calls for. An
 * operation collects targets, raises troops with AssignTroops, sets the state, fires its event and
 * launches a commander, and ReturnToPeace winds it up. The map, territories and player troops are
 * reached through the slots of proGeneralServices. Loading takes two stages: Serialize reads keys
 * in place of pointers, and Link resolves them once the objects exist.
 */
#include "PrototypeController/proGeneralArmy.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "Math/kmPolygonFunc.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralRazzia.h"
#include "PrototypeController/proGeneralSea.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Also the fallback of SetTroopModel when the enemy table lacks the name asked for.
constexpr const char* kResetTroopModel = "THIEVES";
constexpr const char* kResetHeadIcon = "ENNEMI_HEAD_01";
// Indexed like m_groups, so the order must follow the Group values. SetName appends these to the
// general's name: a general "North" gets a commander "NorthAttack".
constexpr const char* kGroupSuffixes[proGeneralArmy::kGroupCount] = {"Attack", "Defense", "Invasion", "Razzia",
                                                                     "Siege"};
// Troop count, troop size, artillery count and artillery size of the first
// four groups after a reset; the siege group keeps its own.
constexpr i32 kStartGroups[4][4] = {{1, 5, 0, 8}, {3, 10, 0, 8}, {4, 12, 0, 8}, {2, 6, 0, 8}};
// The first record versions that carry each addition.
constexpr u32 kBuildingsVersion = 8, kPendingVersion = 7, kTroopListsVersion = 6, kIdleVersion = 5,
              kHeadIconVersion = 4, kTruceVersion = 3, kGotoEventsVersion = 2, kBonusVersion = 1;
// Events from this index on were added in record version 2. Those below it are in every version,
// which is why Serialize moves the two ranges in separate places.
constexpr u32 kFirstGotoEvent = proGeneralArmy::kOnLooseGoto;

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

// Accepts just its own version, unlike the general's record, which also reads older ones. A
// refused group makes the whole general's load fail.
bool proArmyGroup::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) Reset();
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (version != kVersion) {
    KR_LOG(krLOG_FAILED, "proArmyGroup: record of version %u refused", version);
    return false;
  }
  // The order of this chain is the layout of the record, and the first failed move stops the rest.
  return proSerializeAddress(s, this) && m_commander.Serialize(s) && m_troopModel.Serialize(*s) &&
         krStreamMove(s, &m_troopCount, 4) && krStreamMove(s, &m_troopSize, 4) && m_artilleryModel.Serialize(*s) &&
         krStreamMove(s, &m_artilleryCount, 4) && krStreamMove(s, &m_artillerySize, 4);
}

// ---- the army general ------------------------------------------------------------------------

proGeneralArmy::proGeneralArmy() {
  for (proArmyGroup& group : m_groups) group.m_commander.SetOwner(this);
  // The qualified name states which Reset runs: a derived override cannot be reached from this
  // constructor.
  proGeneralArmy::Reset();
}

// The start values are kept in m_start because each later Reset goes back to them for the delays
// and the troop model.
proGeneralArmy::proGeneralArmy(const KindStart& start) : m_start(start) {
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
  // Cleared before SetTroopModel runs below, so that a reset does not announce a troop model to
  // the territory held until now.
  m_pTerritory = nullptr;
  m_reservedWord = 0;
  m_reservedLong = 0;
  m_razziaFlag = 0;
  m_bPendingHomeNotice = 0;
  m_reportedEvents = 0;
  m_chronoErrorState = kNoChronoError;
  // Delays are in seconds: StartInvasion and PrepareSiegeOnHomeEvent hand them to StartChrono as
  // they are.
  std::copy(m_start.delays, m_start.delays + kDelayCount, m_delays);
  for (krString& event : m_events) event.Assign("");
  SetTroopModel(m_start.troopModel);
  for (u32 g = 0; g < 4; ++g) {
    proArmyGroup& group = m_groups[g];
    group.m_troopCount = kStartGroups[g][0];
    group.m_troopSize = kStartGroups[g][1];
    group.m_artilleryCount = kStartGroups[g][2];
    group.m_artillerySize = kStartGroups[g][3];
  }
  // An ini that is missing or not loaded yet counts as none, and the built-in defaults apply.
  krINI* global = wdGlobalIni && wdGlobalIni->IsLoaded() ? wdGlobalIni : nullptr;
  m_groups[kRazzia].m_commander.SetTargetLimit(
      global ? global->GetInt("PARAM_RAZZIA", "MaxBuildingInRazzia", kDefaultRazziaBuildings)
             : kDefaultRazziaBuildings);
  m_augmentation = 1.f;
  m_truceDistance =
      global ? global->GetFloat("POSING", "DistanceMinimumToEnnemyCamp", kDefaultTruceDistance) : kDefaultTruceDistance;
  // The three flags stand for food, gold and houses, in the order DefineTarget uses; after a reset
  // all three are wanted.
  std::fill(std::begin(m_targetKinds), std::end(m_targetKinds), 1);
  m_bonusFood = m_bonusGold = m_bonusWeight = 0;
  m_buildings.clear();
  m_headIcon.Assign(kResetHeadIcon);
}

// Renames the commanders too, so it must run whenever the general's name changes. A null name
// leaves them with the bare suffix.
void proGeneralArmy::SetName(const char* name) {
  proGeneral::SetName(name);
  for (u32 g = 0; g < kGroupCount; ++g) {
    krString full(name ? name : "");
    full.AppendText(kGroupSuffixes[g]);
    m_groups[g].m_commander.SetName(full.GetText());
  }
}

// Moves a count and then one link key for each troop: three troops take 4 + 3 * 4 = 16 bytes. On a
// load the list is filled with nulls of the same length and the keys go to saved, for Link to
// resolve.
bool proGeneralArmy::SerializeTroops(krStreamIO* s, std::vector<proTaskChief*>& list, std::vector<u32>& saved) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (loading) {
    // The count comes from the record, so it is checked against the stream before it sizes the two
    // vectors.
    if (!krStreamFits(s, count, 4)) return false;
    list.assign(count, nullptr), saved.assign(count, 0);
  }
  for (u32 i = 0; i < count; ++i) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(list[i]);
    if (!krStreamMove(s, &key, 4)) return false;
    if (loading) saved[i] = key;
  }
  return true;
}

// Writes the current version and reads any version up to it. Since Reset runs first on a load,
// whatever an older record does not carry keeps its reset value.
bool proGeneralArmy::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) Reset();
  if (!proGeneral::Serialize(s)) return false;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4) || !proSerializeAddress<proGeneral>(s, this)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneralArmy: record of version %u refused", version);
    return false;
  }
  // Additions stand newest first, ahead of the fields every version has. A version 5 record
  // therefore skips the buildings, the pending notice and the troop lists, and begins with the
  // idle flag. A new addition belongs above this one, with a higher version.
  if (version >= kBuildingsVersion &&
      (!krStreamMove(s, &m_bBuildingListValid, 1) || !SerializeEntities(s, m_buildings, m_savedBuildings)))
    return false;
  if (version >= kPendingVersion && !krStreamMove(s, &m_bPendingHomeNotice, 1)) return false;
  if (version >= kTroopListsVersion &&
      (!SerializeTroops(s, m_homeTroops, m_savedHomeTroops) || !SerializeTroops(s, m_areaTroops, m_savedAreaTroops)))
    return false;
  if (version >= kIdleVersion && !krStreamMove(s, &m_bIdleCheck, 1)) return false;
  if (version >= kHeadIconVersion && !m_headIcon.Serialize(*s)) return false;
  if (version >= kTruceVersion && !krStreamMove(s, &m_truceDistance, 4)) return false;
  if (version >= kGotoEventsVersion)
    for (u32 e = kFirstGotoEvent; e < kEventCount; ++e)
      if (!m_events[e].Serialize(*s)) return false;
  if (version >= kBonusVersion &&
      (!krStreamMove(s, &m_bonusFood, 4) || !krStreamMove(s, &m_bonusGold, 4) || !krStreamMove(s, &m_bonusWeight, 4)))
    return false;
  // The lower event indexes come after the higher ones in the record; swapping the loops would
  // break existing saves.
  for (u32 e = 0; e < kFirstGotoEvent; ++e)
    if (!m_events[e].Serialize(*s)) return false;
  for (proArmyGroup& group : m_groups)
    if (!group.Serialize(s)) return false;
  // Pointers are written as link keys. The territory's key is read to keep the stream in step and
  // then dropped, because PostLink finds the territory by the general's name.
  u32 kind = loading ? 0 : cLinkTable::SaveKeyOf(m_pKindReference);
  u32 territory = loading ? 0 : cLinkTable::SaveKeyOf(m_pTerritory);
  if (!krStreamMove(s, &m_bActive, 1) || !krStreamMove(s, &m_state, 4) || !krStreamMove(s, &m_razziaFlag, 4) ||
      !krStreamMove(s, &kind, 4) || !krStreamMove(s, &m_groupResults[0], 4) ||
      !krStreamMove(s, &m_groupResults[1], 4) || !krStreamMove(s, &territory, 4) || !m_displayName.Serialize(*s) ||
      !krStreamMove(s, &m_augmentation, 4) || s->Serialize(m_targetKinds, 1, 3) != 3 ||
      !krStreamMove(s, &m_chronoLength, 8) || !krStreamMove(s, &m_chronoDeadline, 8) ||
      !krStreamMove(s, &m_bChronoShown, 1) || !krStreamMove(s, &m_reservedWord, 4) ||
      !krStreamMove(s, &m_reservedLong, 8) || s->Serialize(m_delays, 4, kDelayCount) != kDelayCount)
    return false;
  if (loading) {
    // Kept until Link, when the objects of the save have their new addresses.
    m_savedKindReference = kind;
    // Groups read their own records: their commanders answer to this general.
    for (proArmyGroup& group : m_groups) group.m_commander.SetOwner(this);
  }
  return true;
}

// The old layout is the base general's record plus one word, written as zero and ignored on
// reading.
bool proGeneralArmy::SerializeLegacy(krStreamIO* s) {
  if (!proGeneral::Serialize(s)) return false;
  u32 unused = 0;
  return krStreamMove(s, &unused, 4);
}

// Second stage of a load: turns the keys kept by Serialize into pointers. Before it runs the troop
// lists hold nulls, so nothing may walk them.
void proGeneralArmy::Link() {
  proGeneral::Link();
  for (proArmyGroup& group : m_groups) {
    group.m_commander.Link();
    group.m_commander.SetOwner(this);
  }
  m_pKindReference = g_pLinkTable ? g_pLinkTable->FindNewAddress<simTerritoryCell>(m_savedKindReference) : nullptr;
  const auto relink = [](std::vector<proTaskChief*>& list, const std::vector<u32>& saved) {
    for (size_t i = 0; i < list.size() && i < saved.size(); ++i) list[i] = proLinkTroopChief(saved[i]);
    // A key that led to no troop leaves a null; dropping it here lets later code use the lists
    // without testing each entry.
    std::erase(list, nullptr);
  };
  relink(m_homeTroops, m_savedHomeTroops);
  relink(m_areaTroops, m_savedAreaTroops);
  // The flag comes from the record: without it the building keys are not resolved.
  if (m_bBuildingListValid) LinkEntities(m_buildings, m_savedBuildings);
}

void proGeneralArmy::PostLink() {
  AttachTerritory(GetName().GetText());
  CollectCampPositions();
}

// The commanders are generals with references of their own, so the base call alone would leave
// them pointing at the entity.
void proGeneralArmy::ForgetEntity(entBase* entity) {
  proGeneral::ForgetEntity(entity);
  for (proArmyGroup& group : m_groups) group.m_commander.ForgetEntity(entity);
}

// Takes the troop out of every list kept here: the base's, the five commanders' and both position
// lists. One left behind would keep a pointer to a troop that is gone.
void proGeneralArmy::RemoveTroop(proTaskChief* troop) {
  proGeneral::RemoveTroop(troop);
  for (proArmyGroup& group : m_groups) group.m_commander.RemoveTroop(troop);
  std::erase(m_homeTroops, troop);
  std::erase(m_areaTroops, troop);
}

// Defence and invasion groups count together, as both fight when the territory is defended. With
// the reset numbers this is 3 * 10 + 4 * 12 = 78. Artillery is left out.
i32 proGeneralArmy::DefenceSoldiers() const {
  const proArmyGroup &defense = m_groups[kDefense], &invasion = m_groups[kInvasion];
  return defense.m_troopCount * defense.m_troopSize + invasion.m_troopCount * invasion.m_troopSize;
}

// The defence group's model decides for the invasion group as well. A missing table or an unknown
// model counts as foot soldiers.
bool proGeneralArmy::DefendsOnHorses() const {
  const proEnemy* table = proEnemy::GetInstance();
  const proEnemyType* type = table ? table->FindEnemyType(m_groups[kDefense].m_troopModel.GetText()) : nullptr;
  return type && type->m_params.hasHorses != 0;
}

// All defenders count as one arm: 78 soldiers are reported either as 78 infantry and 0 cavalry or
// the other way round, never as a mix.
i32 proGeneralArmy::GetInfantryCount() const { return DefendsOnHorses() ? 0 : DefenceSoldiers(); }

i32 proGeneralArmy::GetCavalryCount() const { return DefendsOnHorses() ? DefenceSoldiers() : 0; }

// The result has exactly one entry, even when no artillery model is set.
void proGeneralArmy::GetArtilleryModels(std::vector<krString>& out) const {
  out.clear();
  out.push_back(m_groups[kDefense].m_artilleryModel);
}

// Leaves out untouched when there is no territory or no service, which is why callers such as
// StartRazzia fill it with zeros first.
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

// The cases are raw values of m_state, so renumbering State means changing this list too.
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

// A raid counts as attacking but not as fighting.
bool proGeneralArmy::IsFighting() const { return m_state != kRazziaLaunched && IsAttacking(); }

// Takes the first group, in the order listed, whose commander is attacking and can give a troop
// position. When none can, the territory's position stands in.
void proGeneralArmy::GetArmyPosition(kmPnt3<float>& out) const {
  for (u32 g : {kAttack, kDefense, kInvasion, kRazzia}) {
    const proGeneral& commander = m_groups[g].m_commander;
    if (commander.GetGroupState() == kAttacking && commander.GetFirstTroopPosition(out)) return;
  }
  GetPosition(out);
}

// Binds the general to the territory of that name and refreshes what depends on it: displayed
// name, growth and camp zones. The displayed name comes from the general's own name, not from the
// argument. An unknown territory is logged and leaves the pointer null.
bool proGeneralArmy::AttachTerritory(const char* name) {
  const proGeneralServices& services = proGeneralServices::Get();
  m_pTerritory = services.findTerritory(name ? name : "");
  if (!m_pTerritory) KR_LOG(krLOG_FAILED, "Territory %s unknown", name ? name : "");
  m_displayName = genModuleScript::LocalisedText(GetName().GetText());
  // A name without a text is shown as it is written.
  if (m_displayName.GetLength() == 0) {
    std::vector<unsigned short> wide;
    // The cast to unsigned char keeps accented letters in range: byte 0xE9 becomes 0x00E9, where a
    // signed char would widen to 0xFFE9.
    for (const char* c = GetName().GetText(); *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    wide.push_back(0);
    m_displayName.Assign(wide.data());
  }
  if (m_pTerritory) services.setTerritoryGrowth(m_pTerritory, CanGrowAtPeace());
  CollectCampPositions();
  return m_pTerritory != nullptr;
}

void proGeneralArmy::Activate() {
  m_bActive = 1;
  if (m_pTerritory) proGeneralServices::Get().enableTerritory(m_pTerritory, true);
}

// The event comes last, so its script finds the general already inactive. State, countdown and
// troops stay as they are; Step simply no longer touches them.
void proGeneralArmy::Deactivate() {
  m_bActive = 0;
  const proGeneralServices& services = proGeneralServices::Get();
  if (m_pTerritory) services.enableTerritory(m_pTerritory, false);
  services.wallFeelingOutdated();
  FireEvent(kDesactivation);
}

void proGeneralArmy::StartChrono(i32 seconds) {
  constexpr i64 kMillisecondsPerSecond = 1000;
  // Widened to 64 bits before the multiplication, so a long delay cannot overflow. Ninety seconds
  // give 90000, and started at game time 12000 the deadline is 102000.
  m_chronoLength = static_cast<i64>(seconds) * kMillisecondsPerSecond;
  // A new countdown may report a missing transition again, even in a state already reported.
  m_chronoErrorState = kNoChronoError;
  m_bChronoShown = 1;
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  m_chronoDeadline = (chrono ? chrono->GetGameTime() : 0) + m_chronoLength;
  // The battle is shown in the second viewport, but for a fief's or an
  // outside enemy's.
  const u32 type = GetType();
  if (type == proGENERAL_FIEF || type == proGENERAL_EXTERN) return;
  kmPnt3<float> position;
  GetPosition(position);
  proGeneralServices::Get().showBattleView(position);
}

// Clearing the flag is what stops the countdown, since Step looks at the deadline only while it is
// set. The old deadline stays in place.
void proGeneralArmy::StopChrono() {
  m_bChronoShown = 0;
  proGeneralServices::Get().hideBattleView();
}

// Opens the preparation phase only; what follows is decided when the countdown runs out in Step.
// Any state but peace refuses it, so a running operation is not overwritten.
bool proGeneralArmy::StartInvasion() {
  if (m_state != kPeace) return false;
  m_state = kInvasionPrepared;
  FireEvent(kOnPrepareInvasion);
  StartChrono(m_delays[kInvasionDelay]);
  return true;
}

// Gives all five groups the same model. Null changes nothing, and without an enemy table the name
// is kept unchecked.
void proGeneralArmy::SetTroopModel(const char* name) {
  if (!name) return;
  for (proArmyGroup& group : m_groups) group.m_troopModel.Assign(name);
  const proEnemy* table = proEnemy::GetInstance();
  if (table && !table->FindEnemyType(name)) {
    KR_LOG(krLOG_FAILED, "model de troupe incoonu (%s)", name);
    // Every group falls back together, so that AssignTroops later finds a type for its troops. The
    // territory below is told the name that was finally kept.
    for (proArmyGroup& group : m_groups) group.m_troopModel.Assign(kResetTroopModel);
  }
  if (m_pTerritory)
    proGeneralServices::Get().territoryTroopModel(m_pTerritory, m_groups[kAttack].m_troopModel.GetText());
}

// An unknown name is logged but still kept, unlike in SetTroopModel. An empty name skips the
// lookup.
void proGeneralArmy::SetArtilleryModel(const char* name) {
  if (!name) return;
  if (*name && !FindPrototype(name)) KR_LOG(krLOG_FAILED, "model d'artillery incoonu (%s)", name);
  for (proArmyGroup& group : m_groups) group.m_artilleryModel.Assign(name);
}

// Reads or writes the common start of an old record. The caller gets the version back and must use
// it to decide which fields follow; on a save it is the newest.
bool proGeneralArmy::SerializeLegacyHead(krStreamIO* s, u32& version, u32 newest, const char* kind) {
  if (s->GetSerializeMode() == krSERIALIZE_LOAD) Reset();
  version = newest;
  // Situations from version 12 on hold the army's legacy record, older ones
  // the general's record alone.
  constexpr u32 kArmyLegacySituation = 12;
  // The qualified calls pin the base versions. A virtual call would go to the derived kind's own
  // Serialize, which may be the one being carried out.
  const bool ok =
      wdSituationVersion >= kArmyLegacySituation ? proGeneralArmy::SerializeLegacy(s) : proGeneral::Serialize(s);
  if (!ok || !krStreamMove(s, &version, 4) || !proSerializeAddress<proGeneral>(s, this)) return false;
  if (version > newest) {
    KR_LOG(krLOG_FAILED, "%s: old record of version %u refused", kind, version);
    return false;
  }
  return true;
}

// The order of the slots is the order in the record, so a caller's list must not be rearranged.
// Stops at the first failure.
bool proGeneralArmy::SerializeEvents(krStreamIO* s, std::initializer_list<u32> slots) {
  for (u32 slot : slots)
    if (!m_events[slot].Serialize(*s)) return false;
  return true;
}

// Holds the key until LinkLegacyReferences looks up the address.
bool proGeneralArmy::SerializeLegacyKindReference(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 reference = loading ? 0 : cLinkTable::SaveKeyOf(m_pKindReference);
  if (!krStreamMove(s, &reference, 4)) return false;
  m_savedKindReference = reference;
  return true;
}

// Old records carry one model for the whole general. The attack group's is written, and on a load
// SetTroopModel gives it to all groups and checks that it is known.
bool proGeneralArmy::SerializeLegacyTroopModel(krStreamIO* s) {
  krString model(GetGroup(kAttack).m_troopModel);
  if (!model.Serialize(*s)) return false;
  if (s->GetSerializeMode() == krSERIALIZE_LOAD) SetTroopModel(model.GetText());
  return true;
}

// Counterpart of Link and PostLink for old records: it links the attack, defence and invasion
// commanders and leaves the other two alone.
void proGeneralArmy::LinkLegacyReferences() {
  AttachTerritory(GetName().GetText());
  for (u32 g : {kAttack, kDefense, kInvasion}) {
    m_groups[g].m_commander.Link();
    m_groups[g].m_commander.SetOwner(this);
  }
  m_pKindReference = g_pLinkTable ? g_pLinkTable->FindNewAddress<simTerritoryCell>(m_savedKindReference) : nullptr;
}

// Distances in the ini are multiplied by 100 before use, so 6000 becomes 600000. Each setting
// falls back to its default separately when its entry is missing.
proGeneralArmy::RazziaReach proGeneralArmy::ReadRazziaReach() {
  constexpr f32 kWorldUnits = 100.f;
  constexpr f32 kInsideGroup = 6000.f, kPathFinding = 1000000.f, kMinBuildings = 3.f;
  RazziaReach reach{kInsideGroup * kWorldUnits, kPathFinding * kWorldUnits, static_cast<u32>(kMinBuildings)};
  krINI* global = wdGlobalIni && wdGlobalIni->IsLoaded() ? wdGlobalIni : nullptr;
  if (!global) return reach;
  constexpr const char* kSection = "PARAM_RAZZIA";
  reach.insideGroup = global->GetFloat(kSection, "MaxDistanceInsideGroup", kInsideGroup) * kWorldUnits;
  reach.pathFinding = global->GetFloat(kSection, "MaxDistanceForRazziaPathFinding", kPathFinding) * kWorldUnits;
  // A negative minimum counts as none.
  const f32 least = global->GetFloat(kSection, "MinBuildingInRazzia", kMinBuildings);
  // Converting a negative float to an unsigned integer is not defined, hence the test first.
  // Fractions are cut: 3.7 counts as 3.
  reach.minBuildings = least > 0.f ? static_cast<u32>(least) : 0u;
  return reach;
}

// Picks one cluster of loot targets that can be reached from home and sends the raid group there.
// Targets are clustered by path, the clusters measured from home, and one with enough buildings
// chosen. The state is not tested here, so the caller must know that a raid may start.
bool proGeneralArmy::StartRazzia() {
  const proGeneralServices& services = proGeneralServices::Get();
  kmPnt3<float> home(0.f, 0.f, 0.f);
  GetPosition(home);
  // The fourth kind, military in DefineTarget, is left out of raids.
  const bool kinds[4] = {m_targetKinds[0] != 0, m_targetKinds[1] != 0, m_targetKinds[2] != 0, false};
  std::vector<entBase*>& targets = GetTargets();
  targets.clear();
  services.lootTargets(kinds, targets);
  const RazziaReach reach = ReadRazziaReach();
  std::vector<kmPnt3<float>> positions;
  // Adds a position for every target without skipping any: positions, ids and distances all share
  // the index of targets.
  for (const entBase* target : targets) {
    kmPnt3<float> at(0.f, 0.f, 0.f);
    services.entityPosition(target, at);
    positions.push_back(at);
  }
  std::vector<u32> ids;
  if (!positions.empty()) services.groupByPath(positions, reach.insideGroup, ids);
  // Without an answer for each target, each is a group of its own.
  if (ids.size() != targets.size()) {
    ids.resize(targets.size());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<u32>(i);
  }
  // Groups hold indexes into targets, not entities, so targets must not change until the chosen
  // members have been copied out below.
  const proRazzia::Groups groups = proRazzia::GroupTargets(ids);
  std::vector<f32> distances;
  if (!positions.empty()) services.pathDistances(home, reach.pathFinding, positions, distances);
  const std::vector<f32> measured = proRazzia::MeasureGroups(groups, distances, reach.pathFinding);
  const i32 chosen = proRazzia::ChooseGroup(groups, measured, reach.minBuildings);
  // A measure equal to the path limit means that no route was found within it. The exact
  // comparison works because MeasureGroups was handed the same number.
  if (chosen < 0 || measured[static_cast<size_t>(chosen)] == reach.pathFinding) {
    ReturnToPeace();
    return false;
  }
  SetGrowth(false);
  // Here the augmentation scales the territory's bonus while the group's own size stays at 1.
  // Attacks on an objective do the reverse.
  AssignTroops(kRazzia, 1.f, m_augmentation, false, false);
  std::vector<entBase*> raided;
  for (size_t member : groups[static_cast<size_t>(chosen)]) raided.push_back(targets[member]);
  targets = raided;
  proGeneral& razzia = Commander(kRazzia);
  razzia.SetRazziaTargets(targets);
  razzia.Start(false);
  m_razziaFlag = 1;
  m_state = kRazziaLaunched;
  FireEvent(kOnLaunchRazzia);
  return razzia.Launch(true);
}

// Calls the script function set for the event with the general's name. An event without a
// function, or a game without a script module, is passed over silently.
void proGeneralArmy::FireEvent(Event event) {
  const krString& function = m_events[event];
  genModuleScript* script = genModuleScript::GetInstance();
  if (function.GetLength() == 0 || !script) return;
  krString name(GetName());
  if (script->CallFunctionWithString(function, &name) != -1) return;
  // A function the script lacks (or declares with other arguments) is
  // reported once for each event: the general goes on without it.
  const u32 bit = 1u << event;
  // One bit for each event: event 3 is bit value 8. The u32 mask has room for indexes 0 to 31.
  if (m_reportedEvents & bit) return;
  m_reportedEvents |= bit;
  KR_LOG(krLOG_FAILED, "%s: no script function %s(krString)", GetName().GetText(), function.GetText());
}

// Builds an outline of the truce area around each camp and merges those that overlap. Must run
// again whenever the truce distance or the camps change, as the zones hold finished coordinates.
void proGeneralArmy::BuildCampZones() {
  m_campZones.clear();
  // Forty steps of 0.025 turn: point 10 is a quarter turn, and point 40 lies on point 0 again,
  // which closes the ring.
  constexpr u32 kCirclePoints = 41;
  constexpr f32 kTwoPi = 6.2831855f, kStep = 0.025f;
  kmPolygonContour circle;
  for (u32 i = 0; i < kCirclePoints; ++i) {
    const f32 angle = static_cast<f32>(i) * kTwoPi * kStep;
    circle.push_back(kmPnt2<float>(std::cos(angle) * m_truceDistance, std::sin(angle) * m_truceDistance));
  }
  for (const kmPnt3<float>& camp : m_campPositions) {
    kmPolygonContour zone(circle);
    for (kmPnt2<float>& p : zone) p.x += camp.x, p.y += camp.y;
    m_campZones.push_back(std::move(zone));
  }
  // Zones that overlap become one, in two passes.
  for (u32 pass = 0; pass < 2; ++pass) {
    // The second pass catches neighbours met too early. If A is clear of B but touches C, and C
    // touches B, the first pass joins A and C after A and B were compared; only the second sees B
    // against the larger zone.
    for (size_t i = 0; i < m_campZones.size(); ++i) {
      for (size_t j = i + 1; j < m_campZones.size();) {
        kmPolygon united;
        kmPolygonUnion(united, m_campZones[i], m_campZones[j]);
        // A union of a single contour means the two zones meet; zones lying apart come back as
        // two.
        if (united.size() == 1) {
          m_campZones[i] = united[0];
          // The index stays as it is, because the erase moves the next zone into this place.
          m_campZones.GetVector().erase(m_campZones.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
          ++j;
        }
      }
    }
  }
}

void proGeneralArmy::CollectCampPositions() {
  // Collected afresh each time: a collection that only appended would add
  // every tower and keep again at each return to peace.
  m_campPositions.clear();
  if (!m_pTerritory) return;
  std::vector<kmPnt3<float>> found;
  proGeneralServices::Get().campPositions(m_pTerritory, found);
  // Keeps the first of equal positions and the order found. The comparison is exact, so camps a
  // hair apart both stay.
  for (const kmPnt3<float>& p : found)
    if (std::find(m_campPositions.begin(), m_campPositions.end(), p) == m_campPositions.end())
      m_campPositions.push_back(p);
  BuildCampZones();
}

// Marks every grid cell within the truce distance of a camp as blocked. Works from the camps and
// the distance directly, not from the polygons of BuildCampZones.
void proGeneralArmy::BlockCampZones(tcGrid<u8>& grid) const {
  const i64 w = grid.GetWidth(), h = grid.GetHeight();
  // Fills one column between two rows, cut to the grid. The signed 64-bit indexes let a circle
  // hang over the left or lower edge without wrapping to a huge number.
  const auto span = [&](i64 column, i64 rowA, i64 rowB) {
    if (column < 0 || column >= w) return;
    for (i64 row = std::max<i64>(rowA, 0); row <= std::min<i64>(rowB, h - 1); ++row)
      grid.At(static_cast<u32>(column), static_cast<u32>(row)) = kBlockedCell;
  };
  const i64 r = static_cast<i64>(m_truceDistance * kCellsPerUnit);
  for (const kmPnt3<float>& camp : m_campPositions) {
    const i64 cx = static_cast<i64>(camp.x * kCellsPerUnit), cy = static_cast<i64>(camp.y * kCellsPerUnit);
    // A truce distance shorter than one cell blocks just the camp's own cell.
    if (r <= 0) {
      span(cx, cy, cy);
      continue;
    }
    // The midpoint circle, each octant pair filled as a vertical span.
    i64 x = 0, y = r, d = 3 - 2 * r;
    // Traced for r = 3: (0,3) with d = -3 fills columns 0 and 3 on each side, then d = 3 and (1,3)
    // widens them, then d = 5 and (2,2) adds column 2. Columns 0 and 1 reach 3 rows up and down,
    // column 2 reaches 2 and column 3 reaches 1: 37 cells in all.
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

// ---- the state machines' frame ----------------------------------------------------------------

void proGeneralArmy::Process() {
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  Step(chrono ? chrono->GetGameTime() : 0, chrono ? chrono->GetGameFrameTime() : 0);
}

// The steps run in a fixed order: peace, countdown, commanders, report. An expiry that was handled
// ends the frame, so the commanders of the new state first act on the next one.
void proGeneralArmy::Step(i64 now, i64 frameTime) {
  if (!m_bActive) return;
  PeaceStep();
  if (m_bChronoShown) {
    // Moving the deadline on by the frame time keeps the remaining time equal: after a 40 ms frame
    // both now and the deadline are 40 higher.
    const proGeneralBattle* battle = proGeneralBattle::GetInstance();
    // The countdown stands still during a battle.
    if (battle && battle->IsInBattle() && ChronoStandsInBattle()) m_chronoDeadline += frameTime;
    if (now > m_chronoDeadline) {
      // A true answer means the expiry was dealt with. False leaves the countdown expired, so the
      // question is asked again each frame until something changes.
      if (OnChronoExpired()) return;
      // Reported once for each state, not at every frame it lasts.
      if (m_chronoErrorState != m_state) {
        m_chronoErrorState = m_state;
        KR_LOG(krLOG_FAILED, "Erreur de machine à état %ss: Chrono (state = %d)", GetKindName(), m_state);
      }
    }
  }
  ProcessGroups();
  ReportTroops(now);
}

void proGeneralArmy::ReportUnexpected() const {
  KR_LOG(krLOG_FAILED, "Erreur de Machine a etat du General%s", GetKindName());
}

// Reports once in each second of game time: 1000 and 1999 both divide to 1, and the next report
// comes at 2000 or later.
void proGeneralArmy::ReportTroops(i64 now) {
  constexpr i64 kReportPeriodMs = 1000;
  if (now / kReportPeriodMs == m_reportedSecond) return;
  m_reportedSecond = now / kReportPeriodMs;
  for (const proArmyGroup& group : m_groups)
    for (const proTaskChief* troop : group.m_commander.GetTroops())
      if (troop && !troop->GetMembers().empty()) {
        const kmPnt3<float>& at = troop->GetPosition();
        KR_LOG(wdLOG_EDITOR_INFO, "[proGeneralArmy] %s at %lld ms: troop at (%.0f, %.0f), %u soldiers",
               GetName().GetText(), static_cast<long long>(now), at.x, at.y,
               static_cast<u32>(troop->GetMembers().size()));
      }
}

// ---- territory operations ---------------------------------------------------------------------

void proGeneralArmy::ReturnToPeace() {
  const proGeneralServices& services = proGeneralServices::Get();
  if (m_pTerritory) services.setTerritoryGrowth(m_pTerritory, CanGrowAtPeace());
  m_state = kPeace;
  proGeneralManager::UnActiveDefense();
  // These four groups hold troops raised by AssignTroops, so they are disbanded, not merely let
  // go.
  for (u32 g : {kAttack, kDefense, kInvasion, kRazzia}) m_groups[g].m_commander.Disband();
  // The siege group's troops are the player's.
  m_groups[kSiege].m_commander.Release();
  CollectCampPositions();
  m_bIdleCheck = 1;
}

namespace {

// Takes the area test as a parameter, so one walk over the player's troops serves both the whole
// territory and the home cell. No territory means no.
bool AnyPlayerTroopIn(const wdServiceSlot<bool(const simTerritory*, f32, f32)>& holds, const simTerritory* territory) {
  const proGeneralServices& services = proGeneralServices::Get();
  if (!territory) return false;
  std::vector<std::pair<proTaskChief*, kmPnt3<float>>> troops;
  services.playerTroops(troops);
  for (const auto& [chief, at] : troops)
    if (holds(territory, at.x, at.y)) return true;
  return false;
}

}  // namespace

// Enemy is meant from the general's side: these are the player's troops.
bool proGeneralArmy::HasEnemyTroopsInTerritory() const {
  return AnyPlayerTroopIn(proGeneralServices::Get().territoryHolds, m_pTerritory);
}

bool proGeneralArmy::HasEnemyTroopsInHomeCell() const {
  return AnyPlayerTroopIn(proGeneralServices::Get().homeCellHolds, m_pTerritory);
}

void proGeneralArmy::SetTerritoryHostile(bool hostile) {
  const proGeneralServices& services = proGeneralServices::Get();
  if (!m_pTerritory) return;
  services.tellTroopPackages(m_pTerritory, hostile);
  services.territoryEntities(m_pTerritory, hostile ? proTerritoryOp::kHostile : proTerritoryOp::kPeaceful);
}

// Does nothing without a territory or when the service slot is empty. The two functions below
// follow the same rule.
void proGeneralArmy::ActivateTerritoryEntities() {
  const auto& op = proGeneralServices::Get().territoryEntities;
  if (m_pTerritory && op) op(m_pTerritory, proTerritoryOp::kActivate);
}

void proGeneralArmy::DeactivateTerritoryEntities() {
  const auto& op = proGeneralServices::Get().territoryEntities;
  if (m_pTerritory && op) op(m_pTerritory, proTerritoryOp::kDeactivate);
}

void proGeneralArmy::DestroyTerritoryEntities() {
  const auto& op = proGeneralServices::Get().territoryEntities;
  if (m_pTerritory && op) op(m_pTerritory, proTerritoryOp::kDestroy);
}

// Fills the siege group from the player's troops standing in the home cell and from the home list.
// The group is released first, so a second call starts from an empty one.
void proGeneralArmy::GatherSiegeTroops() {
  proGeneral& siege = m_groups[kSiege].m_commander;
  siege.Release();
  const proGeneralServices& services = proGeneralServices::Get();
  if (m_pTerritory) {
    std::vector<std::pair<proTaskChief*, kmPnt3<float>>> troops;
    services.playerTroops(troops);
    for (const auto& [chief, at] : troops) {
      if (!services.homeCellHolds(m_pTerritory, at.x, at.y)) continue;
      siege.AddTroop(chief);
      // The troop besieges now: it no longer turns aside to a building.
      chief->SetApproaching(false);
    }
  }
  // Walks a copy, so a change to m_homeTroops while a troop joins the siege cannot upset the loop.
  for (proTaskChief* chief : std::vector<proTaskChief*>(m_homeTroops)) siege.AddTroop(chief);
}

void proGeneralArmy::AddHomeTroop(proTaskChief* troop, const kmPnt3<float>&) { m_homeTroops.push_back(troop); }

void proGeneralArmy::AddAreaTroop(proTaskChief* troop, const kmPnt3<float>&) { m_areaTroops.push_back(troop); }

// Clears the position lists only. The group commanders keep the troop, unlike in RemoveTroop.
void proGeneralArmy::RemoveTroopEverywhere(proTaskChief* troop) {
  std::erase(m_homeTroops, troop);
  std::erase(m_areaTroops, troop);
}

// Removing first keeps a troop in one position list at most, and without duplicates. The home cell
// is asked before the territory it belongs to. A troop outside both ends up in neither list, and a
// move within the same cell adds it afresh.
void proGeneralArmy::OnTroopMoved(proTaskChief* troop, const kmPnt3<float>& position) {
  if (!troop) return;
  RemoveTroopEverywhere(troop);
  const proGeneralServices& services = proGeneralServices::Get();
  if (!m_pTerritory) return;
  if (services.homeCellHolds(m_pTerritory, position.x, position.y))
    AddHomeTroop(troop, position);
  else if (services.territoryHolds(m_pTerritory, position.x, position.y))
    AddAreaTroop(troop, position);
}

// Sorts a notice by place: the home cell raises a home event, other cells of the territory an area
// event, and cells elsewhere are ignored.
void proGeneralArmy::OnEntityNotice(entBase*, void* cell) {
  const proGeneralServices& services = proGeneralServices::Get();
  auto* c = static_cast<simTerritoryCell*>(cell);
  if (!c || !m_pTerritory || services.cellTerritory(c) != m_pTerritory) return;
  if (services.homeCell(m_pTerritory) == c)
    OnHomeEvent(true);
  else
    OnAreaEvent(c, true);
}

// Always an area event, even for the home cell. The false tells it apart from a notice about an
// entity.
void proGeneralArmy::OnSimulationNotice(void* cell, void*) {
  const proGeneralServices& services = proGeneralServices::Get();
  auto* c = static_cast<simTerritoryCell*>(cell);
  if (c && m_pTerritory && services.cellTerritory(c) == m_pTerritory) OnAreaEvent(c, false);
}

bool proGeneralArmy::HasHomeTargets() const {
  if (!m_pTerritory) return false;
  std::vector<entBase*> targets;
  proGeneralServices::Get().collectTargets(proTargetSet::kAttackInHomeCell, m_pTerritory, targets);
  return !targets.empty();
}

// Looks at the first target only. A building may cover cells of several territories, so its first
// cell on this one is returned; null when it has none.
simTerritoryCell* proGeneralArmy::FindTargetCell() const {
  const proGeneralServices& services = proGeneralServices::Get();
  if (!m_pTerritory) return nullptr;
  std::vector<entBase*> targets;
  services.collectTargets(proTargetSet::kAttackOnTerritory, m_pTerritory, targets);
  if (targets.empty()) return nullptr;
  std::vector<simTerritoryCell*> cells;
  services.entityCells(targets.front(), cells);
  for (simTerritoryCell* cell : cells)
    if (cell && services.cellTerritory(cell) == m_pTerritory) return cell;
  return nullptr;
}

// Adds a scaled bonus to a scaled size: size 10 at 1.5 with a bonus of 4 at 0.5 gives 15 + 2 = 17.
// The sum is made in double precision, and a value that is not a number falls into the none case.
i32 proGeneralArmy::ScaledTroopSize(i32 size, f32 scale, f32 bonus, f32 territoryScale) {
  const f64 soldiers = static_cast<f64>(size) * scale + static_cast<f64>(bonus) * territoryScale;
  // Truncated toward zero; a size no troop can have gives none.
  if (!(soldiers > 0.0)) return 0;
  // The cap comes before the cast, since converting a double too large for an i32 is not defined.
  return soldiers >= kMaxTroopSize ? kMaxTroopSize : static_cast<i32>(soldiers);
}

void proGeneralArmy::SendTroops(proGeneral& commander, const proEnemyType& type, i32 count,
                                const kmPnt3<float>& place) {
  const auto& create = proGeneralServices::Get().createEnemyTroop;
  // Counts come from scripts and saved records: a forged one may not flood the map.
  if (count > kMaxTroopsPerSending) {
    KR_LOG(krLOG_FAILED, "%s: %d troops asked, %d sent", GetName().GetText(), count, kMaxTroopsPerSending);
    count = kMaxTroopsPerSending;
  }
  // A count of zero or less sends nobody, and a troop that could not be created is skipped, so the
  // group may end up smaller than asked.
  for (i32 i = 0; i < count; ++i)
    if (proTaskChief* chief = create(type, place)) commander.AddTroop(chief);
}

// Replaces a group's troops with fresh ones at the territory's position or its first objective.
// The scale works on the group's troop size and territoryScale on the bonus from the outer cells:
// raids pass 1 and the augmentation, attacks the augmentation and 0.
void proGeneralArmy::AssignTroops(Group group, f32 scale, f32 territoryScale, bool atObjective, bool atMapEdge) {
  if (!m_pTerritory || group >= kGroupCount) return;
  kmPnt3<float> place(0.f, 0.f, 0.f);
  if (atObjective)
    place = GetObjectivePoint(0);
  else
    GetPosition(place);
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (terrain) {
    const tcTerrainSize& size = terrain->GetSize();
    if (atMapEdge)
      proGeneralSea::SnapToMapBorder(place, kMapEdgeMargin, static_cast<f32>(size.Width) * size.CellSize,
                                     static_cast<f32>(size.Height) * size.CellSize);
    // The height is read after any move to the map's edge, because it must belong to the final
    // spot.
    place.z = terrain->GetHeight(place.x, place.y);
  }
  proArmyGroup& sent = m_groups[group];
  // Done before the type is looked up, so an unknown model leaves the group empty, not with its
  // former troops.
  sent.m_commander.Disband();
  const proEnemy* table = proEnemy::GetInstance();
  const proEnemyType* type = table ? table->FindEnemyType(sent.m_troopModel.GetText()) : nullptr;
  if (!type) {
    KR_LOG(krLOG_FAILED, "Troop inconnue");
    return;
  }
  const f32 bonus = proGeneralServices::Get().outerCellValues(m_pTerritory) * kTerritoryBonusPerValue;
  // The troops take a copy: the table's type stays as its file gave it for
  // every other general and troop of that type.
  proEnemyType troop(*type);
  // Artillery goes out first: for these troops the soldier count carries the engines in each troop
  // and is not scaled.
  troop.m_params.soldierCount = sent.m_artillerySize;
  troop.m_params.artilleryPrototype = sent.m_artilleryModel;
  SendTroops(sent.m_commander, troop, sent.m_artilleryCount, place);
  troop.m_params.soldierCount = ScaledTroopSize(sent.m_troopSize, scale, bonus, territoryScale);
  // Cleared so that the ordinary troops, made from the same copy, bring no engines.
  troop.m_params.artilleryPrototype.Assign("");
  SendTroops(sent.m_commander, troop, sent.m_troopCount, place);
}

// Maps the state to the commanders that act in it. Defence and invasion act side by side. A new
// state with moving troops needs a case here, or its commander is not stepped.
void proGeneralArmy::ProcessGroups() {
  switch (m_state) {
    case kAttackLaunched:
    case kGoingTo:
      StepCommander(kAttack);
      break;
    case kDefenseRunning:
    case kKeepAssault:
    case kInvasionRunning:
      StepCommander(kDefense);
      StepCommander(kInvasion);
      break;
    case kRazziaLaunched:
      StepCommander(kRazzia);
      break;
    case kSiegeRunning:
      StepCommander(kSiege);
      break;
    default:
      break;
  }
}

// The list is emptied even without a territory, so targets of an earlier operation cannot linger.
void proGeneralArmy::CollectTargetSet(proTargetSet set) {
  std::vector<entBase*>& targets = GetTargets();
  targets.clear();
  const auto& collect = proGeneralServices::Get().collectTargets;
  if (m_pTerritory && collect) collect(set, m_pTerritory, targets);
}

entBase* proGeneralArmy::MainKeep() { return proGeneralServices::Get().mainKeep(); }

void proGeneralArmy::RepairFirstTarget() {
  const auto& repair = proGeneralServices::Get().repairTarget;
  if (!GetTargets().empty() && GetTargets().front() && repair) repair(GetTargets().front());
}

void proGeneralArmy::ClearKeepSeat() {
  if (m_pTerritory) proGeneralServices::Get().keepSeat(m_pTerritory, false);
}

void proGeneralArmy::BuildRoadToTarget(entBase* entity) {
  if (entity) proGeneralServices::Get().roadToEntity(entity);
}

void proGeneralArmy::UpdateRoadConnection() { proGeneralServices::Get().updateRoadConnection(); }

// Gold and food are cleared afterwards, so a second call gives none. The buildings and the weight
// stay.
void proGeneralArmy::GiveBonus() {
  proGeneralServices::Get().giveBonus(m_bonusGold, m_bonusFood, m_buildings, m_bonusWeight);
  m_bonusGold = m_bonusFood = 0;
}

void proGeneralArmy::GiveHomeCellToPlayer() {
  const proGeneralServices& services = proGeneralServices::Get();
  if (simTerritoryCell* home = m_pTerritory ? services.homeCell(m_pTerritory) : nullptr)
    services.giveCellToPlayer(home);
}

void proGeneralArmy::SetGrowth(bool grows) {
  const auto& growth = proGeneralServices::Get().setTerritoryGrowth;
  if (m_pTerritory && growth) growth(m_pTerritory, grows);
}

// Changes the troop packages alone; SetTerritoryHostile also changes the territory's entities.
void proGeneralArmy::TellTroopPackages(bool hostile) {
  const auto& tell = proGeneralServices::Get().tellTroopPackages;
  if (m_pTerritory && tell) tell(m_pTerritory, hostile);
}

// Turns the prepared siege into a running one, with the first inactive keep found as its target.
// The state is set before the event fires, so the script sees the siege as running.
void proGeneralArmy::LaunchSiege() {
  // Without a keep to take the expired chronometer stays and the siege is
  // tried again next frame: the territory and the troops are left as they
  // are until a keep is there.
  CollectTargetSet(proTargetSet::kInactiveKeepsInHomeCell);
  if (GetTargets().empty()) return;
  SetTerritoryHostile(false);
  GatherSiegeTroops();
  CollectTargetSet(proTargetSet::kInactiveKeepsInHomeCell);
  proGeneral& siege = Commander(kSiege);
  siege.AddFirstTarget(GetTargets().front());
  siege.Start(false);
  m_state = kSiegeRunning;
  FireEvent(kOnLaunchSiege);
  // The deadline has passed by now; left on, it would count as an expiry again in the next frame.
  StopChrono();
  siege.Launch(true);
}

// Starts the siege countdown when the player stands in the home cell at peace. During a raid the
// notice is only remembered, for HandlePendingHomeNotice to replay; in other states it is dropped.
void proGeneralArmy::PrepareSiegeOnHomeEvent() {
  if (m_state == kPeace) {
    if (!HasEnemyTroopsInHomeCell()) return;
    m_state = kSiegePrepared;
    FireEvent(kOnPrepareSiege);
    StartChrono(m_delays[kSiegeDelay]);
    // Lasts through the preparation; LaunchSiege sets the territory peaceful again.
    SetTerritoryHostile(true);
    if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->StartBattleMusic();
  } else if (m_state == kRazziaLaunched) {
    m_bPendingHomeNotice = 1;
  }
}

// Compares squares to spare a root, and ignores height. The border is outside: with a distance of
// 500, a point 300 and 400 away gives 250000 < 250000, which is false.
bool proGeneralArmy::IsNearCampPosition(const kmPnt3<float>& point) const {
  const f32 limit = m_truceDistance * m_truceDistance;
  return std::any_of(m_campPositions.begin(), m_campPositions.end(), [&](const kmPnt3<float>& camp) {
    const f32 dx = camp.x - point.x, dy = camp.y - point.y;
    return dx * dx + dy * dy < limit;
  });
}

// Replays a home notice that came during a raid, once peace is back. The flag is cleared after the
// call, so a notice stored while it runs goes with it.
void proGeneralArmy::HandlePendingHomeNotice() {
  if (m_state != kPeace || !m_bPendingHomeNotice) return;
  OnHomeEvent(false);
  m_bPendingHomeNotice = 0;
}

// During a siege an arriving troop joins the siege group and not the home list. The qualified call
// reaches the plain list version, so an AddHomeTroop override can use this function without
// calling itself.
void proGeneralArmy::AddHomeOrSiegeTroop(proTaskChief* troop, const kmPnt3<float>& position) {
  if (m_state == kSiegeRunning)
    Commander(kSiege).AddReinforcement(troop, position);
  else
    proGeneralArmy::AddHomeTroop(troop, position);
}

// Turns the territory hostile only while the general is active and at peace, so attaching again
// does not disturb a running operation.
bool proGeneralArmy::AttachHostileTerritory(const char* name) {
  const bool found = proGeneralArmy::AttachTerritory(name);
  if (IsActive() && m_state == kPeace) SetTerritoryHostile(true);
  return found;
}

// ---- the level script's settings and orders ---------------------------------------------------

void proGeneralArmy::SetGroupTroops(Group group, i32 troops, i32 unitsPerTroop) {
  // The new numbers count from the next AssignTroops; troops already on the map keep their size.
  if (group >= kGroupCount) return;
  m_groups[group].m_troopCount = troops;
  m_groups[group].m_troopSize = unitsPerTroop;
}

void proGeneralArmy::SetGroupArtillery(Group group, i32 troops, i32 enginesPerTroop) {
  if (group >= kGroupCount) return;
  m_groups[group].m_artilleryCount = troops;
  m_groups[group].m_artillerySize = enginesPerTroop;
}

// Multiplies up to a ceiling: from 1, a factor of 1.5 with ceiling 2 gives 1.5, and a second call
// gives 2 where the product is 2.25.
void proGeneralArmy::Reinforcement(f32 multiplier, f32 ceiling) {
  const f32 product = m_augmentation * multiplier;
  m_augmentation = product > ceiling ? ceiling : product;
}

// The mirror of Reinforcement: from 1, a factor of 0.5 with floor 0.3 gives 0.5, then 0.3 where
// the product is 0.25.
void proGeneralArmy::Diminution(f32 multiplier, f32 floor) {
  const f32 product = m_augmentation * multiplier;
  m_augmentation = product < floor ? floor : product;
}

// The zones hold the old radius in their points, so they are built anew at once.
void proGeneralArmy::SetDistanceTreveDeDieu(f32 centimetres) {
  m_truceDistance = centimetres;
  BuildCampZones();
}

kmPnt3<float> proGeneralArmy::GetObjectivePoint(i32 objective) const {
  kmPnt3<float> point(0.f, 0.f, 0.f);
  const auto& objectives = proGeneralServices::Get().territoryObjective;
  // The service answers with the number of objectives, and the point counts only when the index
  // lies below it: of three, 0 to 2 are valid. Without a territory the number is 0 and every index
  // is refused with a zero point.
  const i32 count = m_pTerritory && objectives ? objectives(m_pTerritory, objective, point) : 0;
  if (objective < 0 || objective >= count) {
    KR_LOG(krLOG_FAILED, "Demande d'un objectif trop grand (%d>=%d)", objective, count);
    return kmPnt3<float>(0.f, 0.f, 0.f);
  }
  return point;
}

namespace {

// Keeps the entities standing on the cell (all of them without a cell).
void KeepInCell(std::vector<entBase*>& targets, const simTerritoryCell* cell) {
  const proGeneralServices& services = proGeneralServices::Get();
  // A building can cover several cells; one match is enough to keep it.
  std::erase_if(targets, [&](const entBase* entity) {
    std::vector<simTerritoryCell*> cells;
    services.entityCells(entity, cells);
    return std::find(cells.begin(), cells.end(), cell) == cells.end();
  });
}

}  // namespace

// Attacks what stands on the cell of a numbered objective, narrowed to one prototype when a name
// is given. Returns false outside peace or when no target is left.
bool proGeneralArmy::StartAttackOnObjectif(i32 objective, const char* prototype) {
  const kmPnt3<float> point = GetObjectivePoint(objective);
  const proGeneralServices& services = proGeneralServices::Get();
  simTerritoryCell* cell = services.cellAt(point.x, point.y);
  if (m_state != kPeace) return false;
  // Troops are raised before the targets are known; if none remain, LaunchOnTargets returns to
  // peace and disbands them. The 0 drops the territory bonus: size 5 with an augmentation of 1.5
  // gives 7.5, cut to 7.
  AssignTroops(kAttack, m_augmentation, 0.f, false, false);
  std::vector<entBase*>& targets = GetTargets();
  targets.clear();
  services.collectTargets(proTargetSet::kAttack, m_pTerritory, targets);
  KeepInCell(targets, cell);
  if (prototype)
    std::erase_if(targets, [&](const entBase* entity) { return !services.isOfPrototype(entity, prototype); });
  return LaunchOnTargets(kAttackLaunched);
}

// Works like StartAttackOnObjectif, but takes its targets from the loot kinds that are switched
// on.
bool proGeneralArmy::StartRazziaOnObjectif(i32 objective) {
  const kmPnt3<float> point = GetObjectivePoint(objective);
  const proGeneralServices& services = proGeneralServices::Get();
  simTerritoryCell* cell = services.cellAt(point.x, point.y);
  if (m_state != kPeace) return false;
  AssignTroops(kAttack, m_augmentation, 0.f, false, false);
  const bool kinds[4] = {m_targetKinds[0] != 0, m_targetKinds[1] != 0, m_targetKinds[2] != 0, false};
  std::vector<entBase*>& targets = GetTargets();
  targets.clear();
  services.lootTargets(kinds, targets);
  KeepInCell(targets, cell);
  return LaunchOnTargets(kRazziaLaunched);
}

// Last step of both objective orders. Expects the target list filled and the attack group raised,
// and copies the targets to the attack commander.
bool proGeneralArmy::LaunchOnTargets(State state) {
  if (GetTargets().empty()) {
    ReturnToPeace();
    return false;
  }
  proGeneral& attack = Commander(kAttack);
  attack.SetTargets(GetTargets());
  kmPnt3<float> home(0.f, 0.f, 0.f);
  GetPosition(home);
  // A general at sea level first tries a landing by sea. The ordinary start runs when home is on
  // land or when the landing cannot be made.
  if (!proGeneralSea::AtSeaLevel(home) || !proGeneralSea::LandBySea(attack, true)) attack.Start(false);
  m_state = state;
  FireEvent(kOnLaunchAttack);
  attack.Launch(false);
  return true;
}

// Sends the attack group to a point without any targets. The order only goes through at peace.
bool proGeneralArmy::StartGoToObjectif(i32 objective, i32 units) {
  if (m_state != kPeace) return false;
  AssignTroops(kAttack, m_augmentation, 0.f, false, false);
  const kmPnt3<float> point = GetObjectivePoint(objective);
  proGeneral& attack = Commander(kAttack);
  attack.SetGroupMode(kGoToPoint);
  attack.SetPosition(point);
  // Negative counts become 0 before the cast; otherwise -1 would turn into 4294967295 units.
  attack.SetCounts(static_cast<u32>(std::max(units, 0)), 0);
  kmPnt3<float> home(0.f, 0.f, 0.f);
  GetPosition(home);
  // The sea route needs both ends at sea level. The path grids are refreshed before the order, so
  // the route is sought on the current map.
  if (proGeneralSea::AtSeaLevel(home) && proGeneralSea::AtSeaLevel(point)) {
    proGeneralServices::Get().refreshPathGrids();
    attack.GoToPoint(point, static_cast<u32>(std::max(units, 0)), true);
  }
  m_state = kGoingTo;
  attack.Launch(false);
  return true;
}

// Replaces the target list with loot of the chosen kinds. The order of the four flags is the one
// lootTargets expects.
void proGeneralArmy::DefineTarget(bool food, bool gold, bool houses, bool military) {
  const bool kinds[4] = {food, gold, houses, military};
  std::vector<entBase*>& targets = GetTargets();
  targets.clear();
  proGeneralServices::Get().lootTargets(kinds, targets);
}

void proGeneralArmy::CollectLootTargetsOnTerritory() {
  DefineTarget(m_targetKinds[0] != 0, m_targetKinds[1] != 0, m_targetKinds[2] != 0, false);
  OnlyInAttackTerritory();
}

// Drops targets that have no cell on the general's own territory. Without a territory, or with a
// disabled one, the list ends up empty.
void proGeneralArmy::OnlyInAttackTerritory() {
  const proGeneralServices& services = proGeneralServices::Get();
  std::vector<entBase*>& targets = GetTargets();
  std::erase_if(targets, [&](const entBase* entity) {
    if (!m_pTerritory || !services.territoryEnabled(m_pTerritory)) return true;
    std::vector<simTerritoryCell*> cells;
    services.entityCells(entity, cells);
    return std::none_of(cells.begin(), cells.end(),
                        [&](const simTerritoryCell* c) { return c && services.cellTerritory(c) == m_pTerritory; });
  });
}
