/*
 * Runs the timed changes of entities in the world. Each start method builds a site or an erosion
 * record and hands it to a list, and Update steps those lists once per frame. A site that reaches
 * its end is queued through Finish and destroyed after the lists have been walked, so the loops
 * never lose the element they stand on. Sites are owned by their lists, while entities are held as
 * plain pointers, so ForgetEntity must run before an entity dies. Loading takes two steps:
 * Serialize reads saved keys, then Link turns them into entities once the link table can resolve
 * them.
 */
#include "EntityController/entConstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/linkParticle.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Plateform/PlateformUtil.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 kSitePercent = 100.f;
constexpr f32 kSiteHalfWay = 50.f;
constexpr f32 kSiteMsPerSecond = 1000.f;
constexpr u32 kSiteBuilderOwnerKind = entOWNER_KIND3;
// The smallest site and erosion records, to check counts against.
constexpr u64 kSiteRecordBytes = 4 + 4 + 4 + 4 + 4 + 1 + 1;
// This is the size of a version 0 record: version, tick, hit points per tick and key, 16 bytes.
// Version 1 adds 12 more, so the smaller size is the one that suits both.
constexpr u64 kErosionRecordBytes = 4 + 4 + 4 + 4;
// Gauge colours.
constexpr u32 kGaugeGreen = 0xFF00F67Au;
constexpr u32 kGaugeDarkGreen = 0xFF008E45u;
constexpr u32 kGaugeOrange = 0xFFFF8C00u;
constexpr u32 kGaugeDarkOrange = 0xFF995400u;
constexpr u32 kGaugeRed = 0xFFFF0000u;
constexpr u32 kGaugeDarkRed = 0xFF8F0000u;
constexpr u32 kGaugeYellow = 0xFFFFFF00u;
constexpr f32 kSiteOutlineRise = 10.f;

// Turns a saved key into the loaded entity. Without a link table the result is null, which the
// Link methods treat as an entity that is gone.
entBase* SiteResolve(u32 key) { return g_pLinkTable ? g_pLinkTable->FindNew<entBase>(key) : nullptr; }

// Measured in plan, leaving out z, so sloping ground does not change which corner counts as
// nearest.
f32 CornerDistance(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Takes the pointer by reference so that the owner's copy becomes null and a second call does
// nothing.
void DeleteSiteEntity(entBase*& entity) {
  if (entity) KR_DELETE(entity);
  entity = nullptr;
}

sgNode* SiteSceneRoot() { return linkParticle::SceneRoot(); }

}  // namespace

// ---- sites -------------------------------------------------------------------------------

entConstructionSite::entConstructionSite(entBase* building, bool construction)
    : m_pBuilding(building), m_bConstruction(construction ? 1 : 0) {}

// The builders and the sinking copy are owned and deleted here. The dust entry belongs to the
// particle module, so it is queued for removal there, or just let go when that module no longer
// exists.
entConstructionSite::~entConstructionSite() {
  ReleaseBuilders();
  DeleteSiteEntity(m_pSinkingCopy);
  if (m_pDust) {
    if (linkParticle* particles = linkParticle::GetInstance()) particles->QueueRemove(m_pDust);
    m_pDust = nullptr;
  }
}

// These values are not saved, so Link calls this again after a load. Without prototype data the
// site falls back to 10 seconds and a ratio of 5.
void entConstructionSite::ReadPrototypeValues() {
  const entPrototypeData* data = m_pBuilding ? m_pBuilding->GetPrototypeData() : nullptr;
  m_maxHitPoints = m_pBuilding ? m_pBuilding->GetDamagePoints() : 0.f;
  m_duration = data ? data->constructionDuration : 10.f;
  // Despite the name of its source field this is a percentage of the construction duration, as
  // Update multiplies both by 0.01.
  m_destructionRatio = data ? data->destructionDuration : 5.f;
  m_cost = m_pBuilding ? m_pBuilding->GetCost() : 0.f;
  m_destructionCost = data ? data->destructionCost : 0.f;
}

void entConstructionSite::ReleaseBuilders() {
  // The builders are decorations only: the layout gives them no puppet, so
  // none goes back to the puppet manager.
  for (entBase*& builder : m_builders) DeleteSiteEntity(builder);
  m_builders.clear();
  m_builderPositions.clear();
}

// Picks the corner nearest the road point as origin, the next nearest as the end of the first
// axis, and the closer of the other two as the end of the second axis. The grid of builders is
// then laid along these two axes. Earlier builders are released first, so a repeated call does not
// pile them up.
void entConstructionSite::LayoutBuilders() {
  ReleaseBuilders();
  if (!m_pBuilding || !m_pBuilding->GetSceneNode()) return;
  kmPnt3<float> corners[4];
  m_pBuilding->GetWorldBoxCorners(corners, 0.f, 0.f);
  kmPnt3<float> road;
  m_pBuilding->GetTargetPoint(&road);
  u32 a = 0;
  for (u32 k = 1; k < 4; ++k)
    if (CornerDistance(corners[k], road) < CornerDistance(corners[a], road)) a = k;
  // Starts from an index other than a, so the search below always compares against a valid second
  // corner.
  u32 b = a == 0 ? 1 : 0;
  for (u32 k = 0; k < 4; ++k)
    if (k != a && CornerDistance(corners[k], road) < CornerDistance(corners[b], road)) b = k;
  u32 rest[2], n = 0;
  for (u32 k = 0; k < 4; ++k)
    if (k != a && k != b) rest[n++] = k;
  // The later one on a tie.
  const u32 c =
      CornerDistance(corners[rest[0]], corners[a]) < CornerDistance(corners[rest[1]], corners[a]) ? rest[0] : rest[1];
  const kmPnt3<float>& A = corners[a];
  m_nearCorner = A;
  m_secondCorner = corners[b];
  const f32 lengthU = CornerDistance(A, corners[b]), lengthV = CornerDistance(A, corners[c]);
  // Only whole cells count: a footprint of 2400 by 1700 gives 3 columns and 2 rows.
  const u32 columns = static_cast<u32>(std::floor(lengthU / kBuilderSpacing));
  const u32 rows = static_cast<u32>(std::floor(lengthV / kBuilderSpacing));
  // Leaving here also protects the divisions below, since a side that holds at least one cell
  // cannot have zero length.
  if (columns == 0 || rows == 0) return;
  const kmPnt3<float> u((corners[b].x - A.x) / lengthU, (corners[b].y - A.y) / lengthU, 0.f);
  const kmPnt3<float> v((corners[c].x - A.x) / lengthV, (corners[c].y - A.y) / lengthV, 0.f);
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  entConstruction* module = entConstruction::GetInstance();
  const kmMatrix4 world = m_pBuilding->GetSceneNode()->GetWorldMatrix();
  for (u32 r = 0; r < rows; ++r) {
    for (u32 col = 0; col < columns; ++col) {
      // Places are cell centres: the three columns of a 2400 side fall at 400, 1200 and 2000 from
      // the origin corner.
      const f32 du = col * kBuilderSpacing + kBuilderSpacing * 0.5f, dv = r * kBuilderSpacing + kBuilderSpacing * 0.5f;
      kmPnt3<float> p(A.x + u.x * du + v.x * dv, A.y + u.y * du + v.y * dv, A.z);
      if (terrain) p.z = terrain->GetHeight(p.x, p.y);
      // The position is recorded before the prototype is chosen, so m_builderPositions can hold
      // more entries than m_builders and the two must not be indexed together.
      m_builderPositions.push_back(p);
      const std::vector<const proPrototype*>* stages = module ? &module->GetStagePrototypes() : nullptr;
      if (!stages || stages->empty()) continue;
      const proPrototype* prototype = (*stages)[static_cast<u32>(plCrt::Rand()) % stages->size()];
      // A missing scaffolding prototype (logged when they were looked up)
      // leaves that place empty.
      if (!prototype) continue;
      auto* builder = KR_NEW(krMEMCAT_DEFAULT, entBase);
      builder->SetInWorld(false);
      builder->SetDetached(true);
      builder->SetPrototype(prototype, false);
      builder->BuildGraphic();
      // The building's world matrix gives the builder its orientation. The position set next
      // replaces the translation, so this order matters.
      builder->SetLocalMatrix(world);
      builder->SetLocalPosition(p);
      builder->SetSceneParent(SiteSceneRoot());
      if (builder->GetSceneNode()) builder->GetSceneNode()->SetHidden(false);
      builder->AttachOwnerRecord(kSiteBuilderOwnerKind);
      // A click on the scaffolding selects the building.
      builder->SetOwnerLink(m_pBuilding);
      m_builders.push_back(builder);
    }
  }
}

// Returns true when the percentage reaches 100, and the module then finishes the site. A site
// whose building was forgotten returns false, as ForgetEntity has already queued it.
bool entConstructionSite::Update(f32 seconds, bool instant) {
  if (!m_pBuilding) return false;
  if (m_bConstruction) {
    const f32 total = m_duration;
    // Setting the elapsed time to the full duration makes the progress below come out as 1 in this
    // same step.
    if (instant) m_elapsed = total;
    m_elapsed += seconds;
    // A duration of 0 or less builds at once (no division by it).
    const f32 progress = total > 0.f ? std::min(m_elapsed / total, 1.f) : 1.f;
    // With a duration of 10 seconds and 4 elapsed, progress is 0.4: a building of 1000 hit points
    // stands at 400 and the percentage is 40.
    m_hitPoints = m_maxHitPoints * progress;
    m_percent = progress * kSitePercent;
    m_pBuilding->SetHitPoints(m_hitPoints);
    if (m_percent >= kSitePercent) return true;
    if (m_percent >= kSiteHalfWay && !m_bHalfWay) m_bHalfWay = 1;
    return false;
  }
  // The ratio is a percentage of the construction duration: the defaults 5 and 10 seconds give 0.5
  // seconds.
  const f32 total = m_destructionRatio * m_duration * 0.01f;
  if (instant) m_elapsed = total;
  m_elapsed += seconds;
  const f32 progress = total > 0.f ? std::min(m_elapsed / total, 1.f) : 1.f;
  // Entities other than buildings and towers have no copy to sink, and the time still runs for
  // them.
  if (m_pSinkingCopy && m_pSinkingCopy->GetSceneNode()) {
    kmPnt3<float> p;
    m_pSinkingCopy->GetSceneNode()->GetLocalPosition(&p);
    p.z -= kSinkSpeed * seconds;
    m_pSinkingCopy->SetLocalPosition(p);
  }
  m_hitPoints = m_maxHitPoints * progress;
  m_percent = progress * kSitePercent;
  return m_percent >= kSitePercent;
}

bool entConstructionSite::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // Another version leaves the rest of the record unread and keeps the default values, without
  // reporting a failure.
  if (version != kVersion) return true;
  u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pBuilding);
  if (!krStreamMove(stream, &key, 4)) return false;
  if (loading) m_savedBuilding = key;
  // The byte is part of the record layout, but a loaded value is not copied back: the kind comes
  // from the constructor, which ReadSites calls according to the list being read.
  u8 construction = m_bConstruction;
  if (!krStreamMove(stream, &m_hitPoints, 4) || !krStreamMove(stream, &m_elapsed, 4) ||
      !krStreamMove(stream, &m_percent, 4) || !krStreamMove(stream, &construction, 1) ||
      !krStreamMove(stream, &m_bHalfWay, 1))
    return false;
  return true;
}

// Completes a loaded site: finds the building, gives it its link back, reads the unsaved prototype
// values and restores the look. It returns false without touching anything else when the key has
// no entity.
bool entConstructionSite::Link() {
  m_pBuilding = SiteResolve(m_savedBuilding);
  if (!m_pBuilding) return false;
  m_pBuilding->SetConstruction(this);
  ReadPrototypeValues();
  if (m_bConstruction) {
    LayoutBuilders();
  } else if (m_pBuilding->GetSceneNode()) {
    m_pBuilding->GetSceneNode()->SetHidden(true);
  }
  return true;
}

// ---- the module --------------------------------------------------------------------------

entConstruction::~entConstruction() { Reset(); }

void entConstruction::LoadGaugeTexture() {
  m_gaugeTexture.reset();
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!g_pVirtualTable) return;
  // The lookup comes before the test for a texture controller, so a missing picture is logged even
  // when there is no engine to load it.
  const krString* path = g_pVirtualTable->Lookup(kGaugeTexture);
  if (!path) {
    KR_LOG(krLOG_FAILED, "Can't find texture file %s", kGaugeTexture);
    return;
  }
  if (!textures) return;
  // The changed settings are shared by the controller, so they must be restored by the matching
  // pop. No return may be placed between the two.
  textures->PushSettings();
  textures->SetSizeScale(1.f);
  textures->SetFormatMode(1);
  m_gaugeTexture = textures->Load(*path, 0, false);
  textures->PopSettings();
}

void entConstruction::LoadStagePrototypes() {
  LoadGaugeTexture();
  m_stages.clear();
  for (u32 i = 1; i <= kStageCount; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%d", kStagePrefix, static_cast<i32>(i));
    const proPrototype* prototype = entFindPrototype(name);
    if (!prototype) KR_LOG(krLOG_FAILED, "Unable to find prototype <%s>", name);
    // A missing prototype is stored as null to keep its share of the random choice, and
    // LayoutBuilders leaves that place empty.
    m_stages.push_back(prototype);
  }
}

// Searches constructions before demolitions. Callers should not pass null, since it would match a
// site whose building has been forgotten.
entConstructionSite* entConstruction::FindSite(const entBase* entity) const {
  for (const auto* list : {&m_constructions, &m_demolitions})
    for (const auto& site : *list)
      if (site->m_pBuilding == entity) return site.get();
  return nullptr;
}

bool entConstruction::StartConstruction(entBase* entity) {
  if (!entity || genModuleChrono::GetScreenState() == kEditorScreenState) return false;
  auto site = std::make_unique<entConstructionSite>(entity, true);
  // The entity keeps a plain pointer to the site. Moving the unique_ptr into the list does not
  // move the site itself, so the pointer stays valid until DeleteSite or Reset clears it.
  entity->SetConstruction(site.get());
  site->ReadPrototypeValues();
  site->LayoutBuilders();
  // The entity starts at zero, and each Update then sets the hit points from the progress.
  entity->SetHitPoints(0.f);
  m_constructions.push_back(std::move(site));
  return true;
}

bool entConstruction::StartDemolition(entBase* entity) {
  if (!entity || genModuleChrono::GetScreenState() == kEditorScreenState) return false;
  // The running site must go before the new one is attached: DeleteSite clears the entity's
  // construction link and would otherwise wipe the new one.
  if (entConstructionSite* running = FindSite(entity)) DeleteSite(running);
  auto site = std::make_unique<entConstructionSite>(entity, false);
  entity->SetConstruction(site.get());
  site->ReadPrototypeValues();
  // A demolished entity must not go on losing hit points through an erosion record.
  RemoveErosion(entity);
  if (entity->IsKindOf(entCLASS_BUILDING) || entity->IsKindOf(entCLASS_TOWER)) MakeSinkingCopy(*site);
  // The real entity is hidden until Update destroys it at the end, and the copy, where there is
  // one, sinks in its place.
  if (entity->GetSceneNode()) entity->GetSceneNode()->SetHidden(true);
  m_demolitions.push_back(std::move(site));
  return true;
}

void entConstruction::MakeSinkingCopy(entConstructionSite& site) {
  entBase* building = site.m_pBuilding;
  sgGraphic* node = building->GetSceneNode();
  if (node) {
    auto* copy = KR_NEW(krMEMCAT_DEFAULT, entBase);
    copy->SetInWorld(false);
    copy->SetDetached(true);
    copy->SetPrototype(building->GetPrototype(), false);
    copy->BuildGraphic();
    copy->SetLocalMatrix(node->GetLocalMatrix());
    copy->SetSceneParent(SiteSceneRoot());
    if (copy->GetSceneNode()) copy->GetSceneNode()->SetHidden(false);
    copy->SetLOD(building->GetStateIndex(), true);
    site.m_pSinkingCopy = copy;
  }
  linkParticle* particles = linkParticle::GetInstance();
  if (!particles) return;
  kmPnt3<float> at;
  if (node) node->GetWorldPosition(&at);
  site.m_pDust = particles->AddEntry();
  site.m_pDust->Start(kDustEffect, at, linkParticleEntry::kEndless);
  // The site holds this entry's pointer for its whole life and queues the removal itself.
  site.m_pDust->SetKept(true);
  site.m_pDust->Show();
}

void entConstruction::StartErosion(entBase* entity) {
  if (!entity) return;
  // Removing an earlier record first keeps one record per entity, so a restart does not double the
  // loss.
  RemoveErosion(entity);
  const entPrototypeData* data = entity->GetPrototypeData();
  // The ratio is a percentage of the construction duration: 60 seconds at 200 give 120 seconds. An
  // entity of 1200 hit points then loses 10 per tick, with its half time at 60. Missing prototype
  // data gives 0.
  const f32 total = (data ? data->constructionDuration * data->erosionRatio : 0.f) * 0.01f;
  entErosionRecord record;
  record.entity = entity;
  // A duration of 0 erodes everything at the first tick (no division by it).
  record.hitPointsPerTick = total > 0.f ? entity->GetDamagePoints() / total : entity->GetDamagePoints();
  record.halfTime = total * 0.5f;
  // A switched-off building calls for neither workers nor a granary.
  entity->HideShortageMarkers();
  m_erosions.push_back(record);
}

void entConstruction::RemoveErosion(entBase* entity) {
  m_erosions.remove_if([entity](const entErosionRecord& r) { return r.entity == entity; });
}

// Queues the site once and leaves its list alone, because callers may be walking that list. Update
// destroys queued sites later in the frame.
void entConstruction::Finish(entConstructionSite* site) {
  if (site && std::find(m_finished.begin(), m_finished.end(), site) == m_finished.end()) m_finished.push_back(site);
}

void entConstruction::DeleteSite(entConstructionSite* site) {
  // Drops the queued pointer too, so that the queue cannot keep the address of a destroyed site.
  std::erase(m_finished, site);
  if (site->m_pBuilding && site->m_pBuilding->HasConstruction()) site->m_pBuilding->SetConstruction(nullptr);
  // The site leaves its list before it goes: its decorations' destructors
  // come back to the module.
  std::unique_ptr<entConstructionSite> taken;
  for (auto* list : {&m_constructions, &m_demolitions}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->get() != site) continue;
      taken = std::move(*it);
      list->erase(it);
      return;
    }
  }
}

// Sites of the entity are orphaned and queued, not destroyed here, so this can be called while
// Update walks the lists. The other lists drop the pointer at once.
void entConstruction::ForgetEntity(entBase* entity) {
  if (!entity) return;
  for (auto* list : {&m_constructions, &m_demolitions})
    for (auto& site : *list)
      if (site->m_pBuilding == entity) {
        // With a null building, neither the site's Update nor DeleteSite will touch the entity
        // again.
        site->m_pBuilding = nullptr;
        Finish(site.get());
      }
  RemoveErosion(entity);
  RemoveUpgrade(entity);
  RemoveRepair(entity);
  std::erase(m_bonus, entity);
}

// Null and entities already in the list are ignored, so each upgrade is advanced once per frame.
void entConstruction::AddUpgrade(entBase* entity) {
  if (entity && std::find(m_upgrades.begin(), m_upgrades.end(), entity) == m_upgrades.end())
    m_upgrades.push_back(entity);
}

void entConstruction::RemoveUpgrade(entBase* entity) { std::erase(m_upgrades, entity); }

void entConstruction::AddRepair(entBase* entity) {
  if (entity && std::find(m_repairs.begin(), m_repairs.end(), entity) == m_repairs.end()) m_repairs.push_back(entity);
}

void entConstruction::RemoveRepair(entBase* entity) { std::erase(m_repairs, entity); }

void entConstruction::AddBonusBuilding(entBuilding* building) {
  if (building && std::find(m_bonus.begin(), m_bonus.end(), building) == m_bonus.end()) m_bonus.push_back(building);
}

void entConstruction::RemoveBonusBuilding(entBuilding* building) { std::erase(m_bonus, building); }

// The cost of the missing share of hit points: a cost of 200 with 750 of 1000 left gives 200 - 150
// = 50. A maximum of 0 gives 0.
f32 entConstruction::GetRepairCost(const entBase& entity) {
  const f32 max = entity.GetDamagePoints();
  const f32 cost = entity.GetCost();
  f32 value = max > 0.f ? cost - entity.GetHitPoints() * cost / max : 0.f;
  // A small amount of damage still costs a full unit, while an undamaged entity stays at 0.
  if (value > 0.f && value < 1.f) value = 1.f;
  return value;
}

// The prototype's value is a percentage of what the entity is still worth: 50 percent of a cost of
// 200 at half hit points gives 50. For a wall defense the value is the price itself, whatever its
// damage.
f32 entConstruction::GetDemolitionCost(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  const f32 destruction = data ? data->destructionCost : 0.f;
  f32 value = destruction;
  if (entity.GetClassID() != entCLASS_WALL_DEFENSE) {
    const f32 max = entity.GetDamagePoints();
    value = max > 0.f ? destruction * 0.01f * (entity.GetCost() * entity.GetHitPoints() / max) : 0.f;
  }
  if (value > 0.f && value < 1.f) value = 1.f;
  return value;
}

i32 entConstruction::TimedPercent(u64 now, u64 start, f32 seconds) {
  if (seconds <= 0.f) return static_cast<i32>(kSitePercent);
  // Both times are unsigned, so a start later than now would wrap to a huge number and counts as 0
  // instead. With 2000 ms elapsed of 5 seconds the result is 40. The cap of 1e6 keeps the
  // conversion to i32 in range, so results above 100 are possible.
  const f64 elapsed = now > start ? static_cast<f64>(now - start) : 0.0;
  // Milliseconds over the duration in milliseconds, in percent: the work
  // lasts its duration in seconds.
  return static_cast<i32>(std::min(elapsed * kSitePercent / (static_cast<f64>(seconds) * kSiteMsPerSecond), 1e6));
}

// Each record takes at most one tick per call, once a second or more has gathered. The tick then
// restarts from 0, so a frame of 3 seconds also costs a single tick.
void entConstruction::UpdateErosions(f32 seconds) {
  for (entErosionRecord& record : m_erosions) {
    record.elapsed += seconds;
    record.tick += seconds;
    if (record.tick < 1.f || !record.entity) continue;
    record.entity->ModifyHitPoints(-record.hitPointsPerTick, false);
    // Workers leave once, on the first tick at or past the half time. The flag is saved, so a load
    // does not release them again.
    if (!record.released && record.elapsed >= record.halfTime) {
      record.released = 1;
      record.entity->ReleaseWorkers();
    }
    record.tick = 0.f;
  }
}

void entConstruction::UpdateTimed(u64 now) {
  // Finished entities are gathered first and handled after the loop, so FinishUpgrade and
  // FinishRepair are free to change the lists.
  std::vector<entBase*> done;
  for (entBase* entity : m_upgrades) {
    const i32 percent = TimedPercent(now, entity->GetUpgradeQueueTime(), entity->GetConstructionDuration());
    if (percent < kSitePercent)
      entity->SetUpgradePercent(percent);
    else
      done.push_back(entity);
  }
  for (entBase* entity : done) entity->FinishUpgrade();
  done.clear();
  for (entBase* entity : m_repairs) {
    const f32 max = entity->GetDamagePoints();
    // A repair lasts the damaged share of the construction duration: 750 of 1000 hit points and 40
    // seconds give 10 seconds. With no damage the duration is 0, TimedPercent returns 100 and the
    // repair ends at once.
    const f32 damage = max > 0.f ? 1.f - entity->GetHitPoints() / max : 0.f;
    const i32 percent = TimedPercent(now, entity->GetRepairQueueTime(), entity->GetConstructionDuration() * damage);
    if (percent < kSitePercent) {
      entity->SetRepairPercent(percent);
    } else {
      entity->DeletePeopleSpots();
      entity->CreatePeopleSpots();
      done.push_back(entity);
    }
  }
  for (entBase* entity : done) entity->FinishRepair();
}

void entConstruction::Update(f32 seconds, u64 now) {
  entDungeonGenerals::UpdateAll(seconds);
  const bool instant = m_bInstant != 0;
  // The lists are walked directly, so the calls below may queue a site through Finish but must not
  // erase the one being stepped.
  for (auto* list : {&m_constructions, &m_demolitions}) {
    for (auto& site : *list) {
      if (!site->Update(seconds, instant)) continue;
      // The pointer is kept in a local because forgetting the entity during the calls below sets
      // the site's own pointer to null.
      entBase* building = site->m_pBuilding;
      Finish(site.get());
      if (site->m_bConstruction) {
        // The building stands intact: its look follows its full hit points.
        building->Repair(true);
        building->UpdateDamageLOD(true);
        building->OnConstructionEnd(true);
        building->Show();
      } else {
        building->OnConstructionEnd(false);
        // Its removal from the entity manager releases its territory cells.
        building->Destroy();
      }
    }
  }
  UpdateErosions(seconds);
  // Works on a copy because DeleteSite erases from m_finished. Erosions run before this, so sites
  // they orphan are destroyed in the same frame.
  for (entConstructionSite* site : std::vector<entConstructionSite*>(m_finished)) DeleteSite(site);
  m_finished.clear();
  UpdateTimed(now);
  // A negative float has no defined conversion to u32, hence the lower bound of 0. Fractions are
  // cut: 0.0167 seconds become 16 ms.
  const u32 elapsedMs = static_cast<u32>(std::max(seconds, 0.f) * kSiteMsPerSecond);
  // The copy lets a building leave m_bonus during its own restoration step.
  for (entBuilding* building : std::vector<entBuilding*>(m_bonus)) building->UpdateRestoration(elapsedMs);
}

// The limits belong to the lower colour: exactly 66 is orange and exactly 33 is red.
u32 entConstruction::SiteGaugeColour(f32 percent) {
  if (percent > 66.f) return kGaugeGreen;
  if (percent > 33.f) return kGaugeOrange;
  return kGaugeRed;
}

// For whole percentages these limits match SiteGaugeColour: 67 is green, 66 and 34 are orange, 33
// is red.
void entConstruction::TimedGaugeColours(i32 percent, u32& fill, u32& border) {
  if (percent >= 67) {
    fill = kGaugeGreen, border = kGaugeDarkGreen;
  } else if (percent < 34) {
    fill = kGaugeRed, border = kGaugeDarkRed;
  } else {
    fill = kGaugeOrange, border = kGaugeDarkOrange;
  }
}

void entConstruction::DrawGauges() {
  // Fills in the entity's world position, or returns false when there is no entity or scene node,
  // in which case nothing is drawn for it.
  const auto at = [](entBase* entity, kmPnt3<float>& p) {
    if (!entity || !entity->GetSceneNode()) return false;
    entity->GetSceneNode()->GetWorldPosition(&p);
    return true;
  };
  kmPnt3<float> p;
  for (const auto* list : {&m_constructions, &m_demolitions}) {
    for (const auto& site : *list) {
      if (!at(site->m_pBuilding, p)) continue;
      const u32 colour = SiteGaugeColour(site->m_percent);
      DrawWorldGauge(p, kmPnt2<float>(0.f, -50.f), colour, colour, site->m_percent, 100.f, 5.f, 0.5f);
      kmPnt3<float> corners[4];
      site->m_pBuilding->GetWorldBoxCorners(corners, 0.f, 0.f);
      std::vector<kmPnt3<float>> outline(corners, corners + 4);
      // Repeating the first corner closes the line strip into a loop.
      outline.push_back(corners[0]);
      const tcTerrainController* terrain = tcTerrainController::GetInstance();
      // Each corner follows the ground height under it and is raised by 10 to stay above the
      // surface. Without terrain the corner's own height is used.
      for (kmPnt3<float>& c : outline) c.z = (terrain ? terrain->GetHeight(c.x, c.y) : c.z) + kSiteOutlineRise;
      if (kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr)
        draw->DrawLineStrip(outline, kGaugeYellow);
    }
  }
  const auto timed = [&](entBase* entity, i32 percent) {
    if (!at(entity, p)) return;
    u32 fill = 0, border = 0;
    TimedGaugeColours(percent, fill, border);
    DrawWorldGauge(p, kmPnt2<float>(0.f, 0.f), fill, border, static_cast<f32>(percent), 50.f, 5.f, 0.01f);
  };
  for (entBase* entity : m_upgrades) timed(entity, entity->GetUpgradePercent());
  for (entBase* entity : m_repairs) timed(entity, entity->GetRepairPercent());
  for (entBuilding* building : m_bonus) {
    // A restoration shows its gauge only while paid for and strictly between start and end.
    const f32 progress = building->GetRestorationProgress();
    if (building->IsRestorationPaid() && progress > 0.f && progress < 1.f)
      timed(building, static_cast<i32>(progress * kSitePercent));
  }
}

// Clears the links, lists and queue, and leaves the instant flag, stage prototypes and gauge
// picture as they are. The sites themselves die when the local list goes out of scope, after every
// member list is empty.
void entConstruction::Reset() {
  // The sites leave the lists before they go (see DeleteSite).
  std::list<std::unique_ptr<entConstructionSite>> sites;
  for (auto* list : {&m_constructions, &m_demolitions}) {
    for (auto& site : *list)
      if (site->m_pBuilding && site->m_pBuilding->HasConstruction()) site->m_pBuilding->SetConstruction(nullptr);
    sites.splice(sites.end(), *list);
  }
  m_finished.clear();
  m_erosions.clear();
  m_upgrades.clear();
  m_repairs.clear();
  m_bonus.clear();
}

bool entConstruction::SerializeErosion(krStreamIO* stream, entErosionRecord& record) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = entErosionRecord::kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // A newer record is skipped after its version, with no failure reported.
  if (version > entErosionRecord::kVersion) return true;
  // Version 0 has no half time, elapsed time or release flag, so those fields keep their defaults.
  if (version >= 1) {
    // The flag takes four bytes in the stream although the record holds one, so it passes through
    // a u32.
    u32 released = record.released;
    if (!krStreamMove(stream, &record.halfTime, 4) || !krStreamMove(stream, &record.elapsed, 4) ||
        !krStreamMove(stream, &released, 4))
      return false;
    record.released = released ? 1 : 0;
  }
  u32 key = loading ? 0 : cLinkTable::SaveKeyOf(record.entity);
  if (!krStreamMove(stream, &record.tick, 4) || !krStreamMove(stream, &record.hitPointsPerTick, 4) ||
      !krStreamMove(stream, &key, 4))
    return false;
  // The key is only stored here; Link resolves it and drops the record when no entity answers.
  if (loading) record.savedEntity = key;
  return true;
}

bool entConstruction::WriteSites(krStreamIO* stream, std::list<std::unique_ptr<entConstructionSite>>& list) {
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(stream, &count, 4)) return false;
  for (auto& site : list)
    if (!site->Serialize(stream)) return false;
  return true;
}

bool entConstruction::ReadSites(krStreamIO* stream, std::list<std::unique_ptr<entConstructionSite>>& list,
                                bool construction) {
  u32 count = 0;
  if (!krStreamMove(stream, &count, 4)) return false;
  // The count is checked against the stream before any site is created, so a damaged count cannot
  // start a huge loop.
  if (!krStreamFits(stream, count, kSiteRecordBytes)) {
    KR_LOG(krLOG_FAILED, "construction sites: %u sites do not fit in the record", count);
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    auto site = std::make_unique<entConstructionSite>(nullptr, construction);
    // Sites read before a failure stay in the list, and Serialize clears them with Reset.
    if (!site->Serialize(stream)) return false;
    list.push_back(std::move(site));
  }
  return true;
}

bool entConstruction::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (!loading) {
    u32 count = static_cast<u32>(m_erosions.size());
    // Demolitions come first, then constructions, then the erosion count. The reading side below
    // must keep the same order.
    if (!WriteSites(stream, m_demolitions) || !WriteSites(stream, m_constructions) || !krStreamMove(stream, &count, 4))
      return false;
    for (entErosionRecord& record : m_erosions)
      if (!SerializeErosion(stream, record)) return false;
    return true;
  }
  // These three lists are not part of the record, so a load empties them whatever the version.
  m_bonus.clear();
  m_upgrades.clear();
  m_repairs.clear();
  if (version != kVersion) return true;
  // Reset comes before reading so that loaded sites do not join those of the previous situation.
  Reset();
  u32 count = 0;
  if (!ReadSites(stream, m_demolitions, false) || !ReadSites(stream, m_constructions, true) ||
      !krStreamMove(stream, &count, 4) || !krStreamFits(stream, count, kErosionRecordBytes)) {
    KR_LOG(krLOG_FAILED, "construction sites: a record beyond the entry");
    Reset();
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    entErosionRecord record;
    if (!SerializeErosion(stream, record)) {
      Reset();
      return false;
    }
    m_erosions.push_back(record);
  }
  return true;
}

// Needs the link table filled with the loaded entities. Sites dropped here have not laid out
// builders yet, so removing them in place deletes no decorations.
bool entConstruction::Link() {
  for (auto* list : {&m_constructions, &m_demolitions}) {
    // A site whose building is gone (or already has a site) is dropped.
    list->remove_if([](const std::unique_ptr<entConstructionSite>& site) {
      // Checked before the site's own Link, which would replace the link of a site already
      // attached. Of two records for one building, the first one linked stays.
      entBase* building = SiteResolve(site->m_savedBuilding);
      if (!building || building->HasConstruction()) {
        KR_LOG(krLOG_FAILED, "construction site: no building for key %u", site->m_savedBuilding);
        return true;
      }
      return !site->Link();
    });
  }
  for (entErosionRecord& record : m_erosions) record.entity = SiteResolve(record.savedEntity);
  // Records without an entity must go before the next loop, which uses the pointer unchecked.
  m_erosions.remove_if([](const entErosionRecord& r) { return !r.entity; });
  for (const entErosionRecord& record : m_erosions) record.entity->HideShortageMarkers();
  return true;
}
