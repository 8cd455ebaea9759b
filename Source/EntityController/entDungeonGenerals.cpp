/*
 * Lets a keep that is not active mend its territory: the entities that stood whole are listed with
 * their garrisons, then repaired and refilled a little at a time. Init fills both lists, or
 * Serialize reads link keys that Link turns into pointers; either way the listed entities point
 * back at the record. UpdateAll gathers time per keep and calls Reinforce, which repairs a few
 * entities and, after enough ticks, calls Refill on the garrisons. The lists hold plain pointers,
 * so an entity must be taken out with RemoveEntity before it is freed.
 */
#include "EntityController/entDungeonGenerals.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simCity.h"

namespace {

// Used when there is no city.
constexpr f32 kGeneralsDefaultDelay = 10.f;

entBase* GeneralsLinkEntity(u32 key) { return g_pLinkTable && key ? g_pLinkTable->FindNew<entBase>(key) : nullptr; }

// The result serves as an identity: Init compares it by address and never looks inside. Towers are
// cast to entWall too, which holds as long as their class derives from it.
const void* GeneralsTerritoryOf(entBase* entity) {
  const entGarrisonServices& services = entGarrisonServices::Get();
  // A wall element or a tower lies in the territory of the first wall
  // defence it stands on; a lone tower in its own.
  if (entity && (entity->GetClassID() == entCLASS_WALL || entity->GetClassID() == entCLASS_TOWER))
    if (entWallDefense* defence = static_cast<entWall*>(entity)->GetWallDefense()) return services.territoryOf(defence);
  return services.territoryOf(entity);
}

// Queued for an upgrade or a repair: the entity has a task already.
bool HasTask(const entBase* entity) {
  return entity->GetUpgradeQueueIndex() >= 0 || entity->GetRepairQueueIndex() >= 0;
}

// Reinforce treats damage points above hit points as damage, so the damage points act as the full
// value and the hit points as what is left: 80 against 100 is damaged, 100 against 100 is whole.
bool IsWholeEntity(const entBase* entity) { return entity->GetHitPoints() == entity->GetDamagePoints(); }

// Layout: version, holder key, unit count, name length, then the name's bytes without a
// terminator. Saving and loading share the four leading moves, so a change of order here changes
// both.
bool SerializeGarrisonRecord(krStreamIO* stream, entGarrisonRecord& record, bool loading) {
  u32 version = entGarrisonRecord::kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version != entGarrisonRecord::kVersion) {
    KR_LOG(krLOG_FAILED, "[entDungeonGenerals] garrison record of version %u refused", version);
    return false;
  }
  u32 holder = loading ? 0 : cLinkTable::SaveKeyOf(record.m_pHolder);
  u32 length = static_cast<u32>(record.m_troopType.size());
  if (!krStreamMove(stream, &holder, 4) || !krStreamMove(stream, &record.m_unitCount, 4) ||
      !krStreamMove(stream, &length, 4))
    return false;
  if (!loading) return length == 0 || stream->Serialize(record.m_troopType.data(), 1, length) == length;
  // Checked before the string is sized, so a damaged length cannot ask for a huge buffer. A length
  // of 256 passes if the bytes are there; 257 is refused even then.
  if (length > entDungeonGenerals::kMaxTypeName || length > krStreamBytesLeft(*stream)) {
    KR_LOG(krLOG_FAILED, "[entDungeonGenerals] a troop type name of %u bytes refused", length);
    return false;
  }
  // Only the key is known at this point; the holder stays null until Link looks the key up.
  record.m_savedHolder = holder;
  record.m_pHolder = nullptr;
  record.m_troopType.assign(length, '\0');
  return length == 0 || stream->Serialize(record.m_troopType.data(), 1, length) == length;
}

}  // namespace

entDungeonGenerals::~entDungeonGenerals() { ReleaseEntities(); }

// The old lists go first, so a refused keep ends with an empty record. The elapsed time and the
// tick count are not touched.
void entDungeonGenerals::Init(entDungeon* keep) {
  ReleaseEntities();
  if (!keep || keep->IsActive()) return;
  const void* territory = GeneralsTerritoryOf(keep);
  const entManager* manager = entManager::GetInstance();
  if (!territory || !manager) return;
  const entGarrisonServices& services = entGarrisonServices::Get();
  for (entList list : {entLIST_BUILDINGS, entLIST_WALLS, entLIST_TOWERS, entLIST_FIELDS}) {
    for (entBase* entity : manager->GetList(list)) {
      if (list == entLIST_WALLS && entity->GetClassID() != entCLASS_WALL) continue;
      // An entity already damaged now is not listed, so this record will not repair it later.
      if (!IsWholeEntity(entity) || GeneralsTerritoryOf(entity) != territory) continue;
      // Fields are listed for repair alone and are not asked for a garrison.
      TroopsPackage* package = list == entLIST_FIELDS ? nullptr : entity->GetTroopPackage();
      if (package) {
        entGarrisonRecord record;
        record.m_pHolder = entity;
        // The target is stored, not the present strength: a garrison of 3 with a target of 5 is
        // recorded as 5, the target Refill later sets again.
        record.m_unitCount = services.targetCount(package);
        const char* type = services.typeName(package);
        record.m_troopType = type ? type : "";
        m_garrisons.push_back(std::move(record));
      }
      m_entities.push_back(entity);
    }
  }
  // RemoveEntity works on the other record's lists, so the vector walked here does not change
  // under the loop.
  for (entBase* entity : m_entities) {
    // An entity stands in one record: another keep's forgets it.
    if (entDungeonGenerals* other = entity->GetGeneralsRecord(); other && other != this) other->RemoveEntity(entity);
    entity->SetGeneralsRecord(this);
  }
}

void entDungeonGenerals::UpdateAll(f32 seconds) {
  const entGarrisonServices& services = entGarrisonServices::Get();
  if (services.generalsStopped()) return;
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  simCity* city = simCity::GetInstance();
  const f32 delay = city ? city->GetParams()->DelayToRepair : kGeneralsDefaultDelay;
  for (entBase* entity : manager->GetList(entLIST_KEEPS)) {
    entDungeonGenerals* record = static_cast<entDungeon*>(entity)->GetGenerals();
    // Time stands still for a keep while it is active.
    if (entity->IsActive() || !record) continue;
    record->AddElapsed(seconds);
    // The test is strict and the time restarts at zero: with a delay of 10, a total of 10 waits,
    // 10.2 fires and the extra 0.2 is lost. A long frame still gives one reinforcement at most.
    if (record->m_elapsed <= delay) continue;
    record->m_elapsed = 0.f;
    ++record->m_tickCount;
    record->Reinforce();
  }
}

// Works in two stages: repairs in list order up to the limit, then one refill attempt per garrison
// once the tick count is high enough. UpdateAll has already counted the present tick.
void entDungeonGenerals::Reinforce() {
  std::vector<entBase*> damaged;
  for (entBase* entity : m_entities)
    if (entity->GetDamagePoints() > entity->GetHitPoints() && !HasTask(entity)) damaged.push_back(entity);
  // The share is taken of all listed entities, not of the damaged ones: 23 entities allow 4
  // repairs, while 3 would give 0 and are raised to 1.
  const std::size_t limit = std::max<std::size_t>(1, m_entities.size() / kRepairShareDivisor);
  std::size_t repaired = 0;
  for (entBase* entity : damaged) {
    entity->Repair(true);
    entity->UpdateDamageLOD(false);
    if (++repaired >= limit) break;
  }
  bool refilled = false;
  // With the constant at 5, the sixth tick in a row is the first to refill.
  if (m_tickCount > kTicksBeforeRefill) {
    for (entGarrisonRecord& record : m_garrisons) {
      // A destroyed holder keeps its record but is passed over; a null one is a loaded record that
      // Link has not yet resolved.
      if (!record.m_pHolder || record.m_pHolder->IsDestroyed()) continue;
      if (Refill(record)) refilled = true;
    }
  }
  // While repairs and refills both go on, the count stays above the threshold and the next tick
  // refills again. A tick that repairs nothing, or a due refill that adds nothing, starts the
  // count over.
  if (!refilled && m_tickCount >= kTicksBeforeRefill + 1) m_tickCount = 0;
  if (repaired == 0) m_tickCount = 0;
}

// Adds one unit at most per call. The holder must not be null, which Reinforce checks first.
bool entDungeonGenerals::Refill(entGarrisonRecord& record) {
  const entGarrisonServices& services = entGarrisonServices::Get();
  entBase* holder = record.m_pHolder;
  TroopsPackage* package = holder->GetTroopPackage();
  bool added = false;
  if (!package) {
    if (!entDungeon::CreateGarrison(holder, 1, 0, record.m_troopType.c_str())) return false;
    package = holder->GetTroopPackage();
    added = true;
  } else if (services.unitCount(package) < services.targetCount(package)) {
    // Only a garrison below its target grows: one holding more than its
    // target would otherwise grow without bound.
    added = services.addUnit(package, holder, true);
    if (added) services.refreshChief(package);
  }
  if (!package) return added;
  // Set even when no unit was added. A garrison just made anew thus gets its recorded target, and
  // later calls grow it towards that by one unit each.
  services.setTargetCount(package, record.m_unitCount);
  if (entPlaces* places = holder->GetPlaces()) places->TakeAll();
  services.placeUnits(package, holder);
  return added;
}

// The entity's back pointer is left alone; Init and Link set it to their own record right after
// this call.
void entDungeonGenerals::RemoveEntity(entBase* entity) {
  std::erase(m_entities, entity);
  auto it = std::find_if(m_garrisons.begin(), m_garrisons.end(),
                         [&](const entGarrisonRecord& record) { return record.m_pHolder == entity; });
  if (it != m_garrisons.end()) m_garrisons.erase(it);
}

void entDungeonGenerals::ReleaseEntities() {
  // An entity that another record has since taken over keeps its pointer to that record.
  for (entBase* entity : m_entities)
    if (entity->GetGeneralsRecord() == this) entity->SetGeneralsRecord(nullptr);
  m_entities.clear();
  m_garrisons.clear();
  m_savedEntities.clear();
}

// Version, elapsed time, the reserved word, the tick count, the entities'
// keys, then the garrison records.
bool entDungeonGenerals::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "[entDungeonGenerals] record of version %u refused", version);
    return false;
  }
  u32 reserved = 0;
  if (!krStreamMove(stream, &m_elapsed, 4) || !krStreamMove(stream, &reserved, 4) ||
      !krStreamMove(stream, &m_tickCount, 4))
    return false;
  if (!loading) {
    u32 count = static_cast<u32>(m_entities.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (entBase* entity : m_entities) {
      u32 key = cLinkTable::SaveKeyOf(entity);
      if (!krStreamMove(stream, &key, 4)) return false;
    }
    count = static_cast<u32>(m_garrisons.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (entGarrisonRecord& record : m_garrisons)
      if (!SerializeGarrisonRecord(stream, record, false)) return false;
    return true;
  }
  m_reserved = reserved;
  if (!krSerializeCountedList(stream, m_savedEntities, 4)) {
    KR_LOG(krLOG_FAILED, "[entDungeonGenerals] the entity list does not fit the record");
    return false;
  }
  u32 count = 0;
  // A garrison record takes at least 16 bytes.
  constexpr u32 kMinGarrisonBytes = 16;
  // The count is checked before the vector is sized. At 16 bytes a record, 100 bytes left have
  // room for 6 records but not 7.
  if (!krStreamMove(stream, &count, 4) || !krStreamFits(stream, count, kMinGarrisonBytes)) {
    KR_LOG(krLOG_FAILED, "[entDungeonGenerals] %u garrison records do not fit the record", count);
    return false;
  }
  m_garrisons.assign(count, entGarrisonRecord());
  for (entGarrisonRecord& record : m_garrisons)
    if (!SerializeGarrisonRecord(stream, record, true)) return false;
  return true;
}

// Must follow a loading Serialize: the lists are rebuilt from the saved keys, so without them both
// end up empty. Keys that are zero or find no entity are dropped.
void entDungeonGenerals::Link() {
  // Nothing of the game sets the reserved word: a saved one names no object
  // and is dropped.
  m_reserved = 0;
  m_entities.clear();
  for (u32 key : m_savedEntities)
    if (entBase* entity = GeneralsLinkEntity(key)) m_entities.push_back(entity);
  m_savedEntities.clear();
  for (entBase* entity : m_entities) {
    if (entDungeonGenerals* other = entity->GetGeneralsRecord(); other && other != this) other->RemoveEntity(entity);
    entity->SetGeneralsRecord(this);
  }
  // A garrison whose holder is gone is dropped.
  for (entGarrisonRecord& record : m_garrisons) record.m_pHolder = GeneralsLinkEntity(record.m_savedHolder);
  std::erase_if(m_garrisons, [](const entGarrisonRecord& record) { return !record.m_pHolder; });
}
