/*
 * Carries a world entity through its life: binding a prototype, entering and leaving the modules
 * that track it, choosing the state model from its hit points, and saving and loading its record.
 * Costs, durations and limits are read from the prototype data, and those getters answer 0 when
 * there is none. Modules reached through GetInstance may be absent, so the pointer is tested
 * before use. Loading takes two steps: Serialize reads the fields and saved keys and rebuilds the
 * graphic, then Link turns the keys into pointers and enters the entity in the queues and the
 * animation list. The destructor undoes these ties before it lets the scene node go.
 */
#include "EntityController/entBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/entAnimatedInstance.h"
#include "EntityController/entAnimationManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWorkerPool.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityController/linkParticle.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proScene.h"
#include "PrototypeController/proSceneDef.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// The house among the manager's houses that the pointer names; null when it
// names none (the pointer is not read).
entStanding* ListedHouse(const entBase* entity) {
  const entManager* manager = entManager::GetInstance();
  if (!entity || !manager) return nullptr;
  const entManager::EntityList& houses = manager->GetList(entLIST_HOUSES);
  const auto found = std::find(houses.begin(), houses.end(), entity);
  // The cast is made on the list's own element, so the argument serves only for comparison. A
  // listed entity that is not an entStanding gives null as well.
  return found == houses.end() ? nullptr : dynamic_cast<entStanding*>(*found);
}

// The people dummies of a model are numbered from 1; a model has fewer.
constexpr u32 kMaxPeopleDummies = 1000;

constexpr f32 kDamagedShare = 0.6f;
constexpr f32 kRuinedShare = 0.1f;
constexpr f32 kTurnThreshold = 0.01f;
constexpr u32 kMatrixFloats = 16;
// A counted string may not be longer than this (the names are prototype
// names and their targets).
constexpr u32 kMaxCountedString = 4096;

// u32 n = characters + 1, then the characters and a zero.
bool SerializeCountedString(krStreamIO* stream, krStringBasic<char>& text, bool loading) {
  if (!loading) {
    // The count includes the closing zero: "wall" is stored as 5 followed by five bytes, and an
    // empty text as 1 followed by the zero.
    u32 n = text.GetLength() + 1;
    if (!krStreamMove(stream, &n, 4)) return false;
    return stream->Serialize(const_cast<char*>(text.GetText()), 1, n) == n;
  }
  u32 n = 0;
  if (!krStreamMove(stream, &n, 4)) return false;
  // Both values are unsigned, so a position past the end must give 0 here instead of wrapping to a
  // huge remainder.
  const u32 remaining = stream->GetSize() > stream->Tell() ? stream->GetSize() - stream->Tell() : 0;
  // Checked before the buffer is allocated, so a bad count cannot ask for a large block. 0 is
  // refused because even an empty text stores its zero.
  if (n == 0 || n > remaining || n > kMaxCountedString) {
    KR_LOG(krLOG_FAILED, "entity record: a text of %u bytes with %u bytes left", n, remaining);
    return false;
  }
  // One byte more than was stored, preset to zero, ends the text even when the record's own
  // characters lack the closing zero.
  std::vector<char> buffer(n + 1, '\0');
  if (stream->Serialize(buffer.data(), 1, n) != n) return false;
  text.Assign(buffer.data());
  return true;
}

}  // namespace

entBase::entBase() = default;

void entBase::AddActionOccupant(proActionBase* action) {
  if (!m_pOccupants) {
    m_pOccupants = std::make_unique<proActionWatcherList>();
    m_pOccupants->SetOwnerEntity(this);
  }
  m_pOccupants->AddAction(action);
}

void entBase::RemoveActionOccupant(const proActionBase* action) {
  if (m_pOccupants) m_pOccupants->RemoveAction(action);
}

void entBase::ClearActionOccupants() {
  if (!m_pOccupants) return;
  // The list goes first: an action that leaves it as it goes finds none.
  std::unique_ptr<proActionWatcherList> list = std::move(m_pOccupants);
  // The local pointer frees the list on return, after its actions were released. An action added
  // meanwhile goes into a new list in the emptied member.
  list->ReleaseForEntity();
}

// Cuts the ties to other modules first and frees the entity's own parts after that. When adding a
// module that keeps a pointer to entities, add its farewell here before the part it refers to is
// deleted.
entBase::~entBase() {
  // A record refused half-way is freed before the link step: no holder of
  // its saved key may reach it then.
  cForgetLinked(this);
  // No sound keeps following an entity that is gone.
  entGameplayHooks::Get().stopEntitySounds(this);
  entGameplayHooks::Get().forgetShownEntity(this);
  entGameplayHooks::Get().forgetSelectedEntity(this);
  DeleteFlock();
  ClearActionOccupants();
  if (entResource* resource = entResourceModule::FindListed(m_pLinkedResource)) resource->ForgetLinkedEntity(this);
  // The keep's record that lists this entity forgets it.
  if (m_pGeneralsAttachment) m_pGeneralsAttachment->RemoveEntity(this);
  // A virtual call made from here reaches entBase's own version, because the derived parts are
  // already destroyed. What a derived kind adds to this operation must be undone in its own
  // destructor.
  HideShortageMarkers();
  if (entConstruction* construction = entConstruction::GetInstance()) construction->ForgetEntity(this);
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->Forget(this);
  // The manager owns the entry and deletes it later from its queue. The owner is cleared first so
  // that the entry does not lead back to this entity once it is freed.
  if (m_pParticleLink) {
    m_pParticleLink->SetOwner(nullptr);
    if (linkParticle* particles = linkParticle::GetInstance()) particles->QueueRemove(m_pParticleLink);
    m_pParticleLink = nullptr;
  }
  if (m_pAnimated) {
    // The animation manager's list holds plain pointers it does not own, so the instance must
    // leave the list before it is deleted, or the next update would reach freed memory.
    if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Remove(m_pAnimated);
    KR_DELETE(m_pAnimated);
  }
  DestroyPeopleScene();
  // Last, because the animated instance was built on this scene node and must be gone before the
  // node is.
  ReleaseGraphic();
}

void entBase::GetClassName(krStringBasic<char>* out) const { out->Assign(entClassName(entCLASS_BASE)); }

entBase* entBase::CreateInstance() const { return KR_NEW(krMEMCAT_DEFAULT, entBase); }

const entPrototypeData* entBase::GetPrototypeData() const { return entPrototypeDataOf(m_pPrototype); }

// Binding a prototype also refills the hit points to its damage points, so callers that want to
// keep damage must restore it afterwards. A flock belongs to the old prototype's animal and goes
// when the prototype differs; setting the same one again keeps it.
void entBase::SetPrototype(const proPrototype* prototype, bool registerWorkers) {
  if (prototype != m_pPrototype) DeleteFlock();
  m_pPrototype = prototype;
  const entPrototypeData* data = GetPrototypeData();
  if (data) m_hitPoints = data->damagePoints;
  entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance();
  if (registerWorkers && workers) workers->RegisterEmployer(this);
}

void entBase::ReleaseWorkerPool() {
  if (!m_bInWorld) return;
  // Unregistering comes while the pool still exists. An entity outside the world returned above
  // and keeps its pool.
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->Unregister(this);
  m_pWorkerPool.reset();
}

entWorkerPool* entBase::CreateWorkerPool(i32 capacity, i32 priority) {
  m_pWorkerPool = std::make_unique<entWorkerPool>(false);
  m_pWorkerPool->SetCapacity(capacity);
  m_pWorkerPool->SetPriority(priority);
  return m_pWorkerPool.get();
}

void entBase::DeleteWorkerPool() { m_pWorkerPool.reset(); }

u32 entBase::GetWorkerCount() const { return m_pWorkerPool ? static_cast<u32>(m_pWorkerPool->GetMemberCount()) : 0u; }

void entBase::ReleaseWorkers() {
  if (!m_pWorkerPool) return;
  // The houses are told before the pool is cleared, since afterwards nothing here names them.
  // Members that are not houses are only dropped from the pool.
  for (entBase* member : m_pWorkerPool->GetMembers())
    if (auto* house = dynamic_cast<entStanding*>(member)) house->DropEmployer(this);
  m_pWorkerPool->Clear();
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->AddWaiting(this);
}

void entBase::DeletePeopleSpots() { m_pPlaces.reset(); }

entPlaces* entBase::MakePlaces() {
  m_pPlaces = std::make_unique<entPlaces>();
  return m_pPlaces.get();
}

void entBase::FinishUpgrade() {
  m_upgradePercent = 0;
  ApplyQueuedUpgrade();
}

void entBase::FinishRepair() {
  LeaveRepairQueue();
  m_repairPercent = 0;
  Repair(true);
  // The update is forced because an unforced one returns early at full hit points, and the damaged
  // or ruined model would then stay on a repaired entity.
  UpdateDamageLOD(true);
}

void entBase::QueueUpgrade(const char* target, u64 time) {
  m_upgradeTarget.Assign(target);
  // Zero or more marks the entity as queued and -1 as not queued. Link relies on this to put a
  // loaded entity back in its queue; the same holds for the repair index.
  m_upgradeQueueIndex = 0;
  m_upgradeQueueTime = time;
  if (entConstruction* construction = entConstruction::GetInstance()) construction->AddUpgrade(this);
}

void entBase::QueueRepair(u64 time) {
  m_repairQueueIndex = 0;
  m_repairQueueTime = time;
  if (entConstruction* construction = entConstruction::GetInstance()) construction->AddRepair(this);
}

void entBase::StartParticleLink() {
  const entPrototypeData* data = GetPrototypeData();
  linkParticle* particles = linkParticle::GetInstance();
  // Activate calls this each time it runs, so an existing link ends the call here and no second
  // effect is started.
  if (!data || !data->hasParticle || m_pParticleLink || !particles || !m_pSceneNode || !m_bInWorld) return;
  kmPnt3<float> at;
  sgNode* dummy = data->particleDummy.GetLength() ? FindDummy(data->particleDummy.GetText()) : nullptr;
  if (dummy) {
    dummy->GetWorldPosition(&at);
  } else {
    // Without its dummy the effect rises from the top of the model.
    m_pSceneNode->GetWorldPosition(&at);
    at.z += GetBoxTop();
  }
  m_pParticleLink = particles->AddEntry();
  m_pParticleLink->SetOwner(this);
  m_pParticleLink->Start(data->particleName.GetText(), at, linkParticleEntry::kEndless);
}

// Swaps the prototype in place, keeping the entity's position but not its damage, because
// SetPrototype refills the hit points. Returns false and changes nothing when the entity has no
// prototype yet or the new one is null.
bool entBase::ChangePrototype(const proPrototype* prototype) {
  if (!m_pPrototype || !prototype) return false;
  OnPrototypeChanging();
  entManager* manager = entManager::GetInstance();
  // The entity leaves the class lists while the old prototype is still bound, and returns under
  // the new one only if it was listed before.
  const bool filed = manager && manager->RemoveFromClassLists(this);
  // The workers go while the old prototype is bound; SetPrototype then registers the entity as an
  // employer under the new one.
  ReleaseWorkerPool();
  SetPrototype(prototype, true);
  if (filed) manager->AddToClassLists(this);
  kmMatrix4 kept;
  // The transform lives in the scene node, which ReleaseGraphic drops, so it is copied out first
  // and put on the new node after BuildGraphic.
  if (m_pSceneNode) kept = m_pSceneNode->GetLocalMatrix();
  ReleaseGraphic();
  BuildGraphic();
  SetLocalMatrix(kept);
  ApplyLighting();
  OnPrototypeChanged();
  InvalidateWallFeeling();
  return true;
}

f32 entBase::GetCost() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->constructionCost : 0.f;
}

bool entBase::CanRecalcZ() const {
  const entPrototypeData* data = GetPrototypeData();
  return data && data->authorizeRecalcZ;
}

bool entBase::IsClearableRuin() const {
  const entPrototypeData* data = GetPrototypeData();
  // A queued repair (index 0 or more) or an attached construction record keeps the ruin from being
  // cleared, and so does missing prototype data.
  return IsRuined() && m_repairQueueIndex < 0 && !m_pConstruction && data && !data->cannotBeDemolished;
}

u32 entBase::GetMaxWorkers() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->maxWorker : 0;
}

// Goes through the virtual GetDamagePoints, so a kind that overrides that one changes this limit
// too.
f32 entBase::GetMaxHitPoints() const { return GetDamagePoints(); }

f32 entBase::GetDamagePoints() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->damagePoints : 0.f;
}

f32 entBase::GetConstructionDuration() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->constructionDuration : 0.f;
}

f32 entBase::GetDestructionDuration() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->destructionDuration : 0.f;
}

f32 entBase::GetDestructionCost() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->destructionCost : 0.f;
}

void entBase::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pPrototype || !data) return;
  krString model;
  krString title;
  if (GetStateModelPath(m_stateIndex, &model)) GetFileTitleOfPath(title, model);
  char text[160];
  // snprintf cuts a longer line to 159 characters and the closing zero, so long names are
  // shortened and never overrun the buffer.
  std::snprintf(text, sizeof(text), "%s %s", data->name.GetText(), title.GetText());
  lines.emplace_back(text);
  if (data->transmitter) {
    krString flags;
    data->transmitter->AppendDebugText(flags);
    if (!flags.IsEmpty()) lines.emplace_back(flags.GetText());
  }
  if (m_pWorkerPool) m_pWorkerPool->AppendDebugText(lines);
  std::snprintf(text, sizeof(text), "Cost By Month:%d", static_cast<i32>(GetMonthlyCost()));
  lines.emplace_back(text);
  // The harvest line is only for prototypes with a monthly food table. Without a calendar the
  // first month, index 0, is shown.
  if (data->foodMonths.empty()) return;
  const simTimeModule* calendar = simTimeModule::GetInstance();
  const i32 month = calendar ? static_cast<i32>(calendar->GetDate().month) : 0;
  std::snprintf(text, sizeof(text), "Food Production this month:%.1f", static_cast<f64>(GetMonthFoodProduction(month)));
  lines.emplace_back(text);
}

void entBase::DrawDebugInfo() { DrawSpotList(); }

void entBase::Destroy() {
  m_upgradeQueueIndex = -1;
  // The code below goes on using the object, so RemoveEntity must not free it. Destroy only
  // unlists, hides and flags the entity.
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
  Hide();
  m_bDestroyed = 1;
}

void entBase::InvalidateWallFeeling() {
  simCity* city = simCity::GetInstance();
  if (!city) return;
  const u32 id = GetClassID();
  const entPrototypeData* data = GetPrototypeData();
  const bool defence =
      id == entCLASS_TOWER || id == entCLASS_WALL || id == entCLASS_WALL_DEFENSE || id == entCLASS_DUNGEON;
  // The test is for non-zero, so a transmitter that lowers safety counts just as one that raises
  // it.
  if (defence || (data && data->transmitter && data->transmitter->m_safety != 0.f)) city->InvalidateWallFeeling();
}

void entBase::RemoveFromWorld() {
  if (m_pGeneralsAttachment) m_pGeneralsAttachment->RemoveEntity(this);
  // The houses drop the employer while they are all alive.
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance(); workers && m_pWorkerPool)
    workers->Unregister(this);
  // Cleared after the record was told, so the destructor does not ask it to remove the entity a
  // second time.
  m_pGeneralsAttachment = nullptr;
  // The resource this hut worked, or the house this farm was tied to,
  // forgets it.
  if (entResource* resource = entResourceModule::FindListed(m_pLinkedResource)) resource->ForgetLinkedEntity(this);
  // The link may name a resource or a house. Each lookup gives null for the other kind, so at most
  // the matching one is told.
  if (entStanding* house = ListedHouse(m_pLinkedResource)) house->ForgetLinkedEntity(this);
  m_pLinkedResource = nullptr;
  m_pConstruction = nullptr;
  // The flock only leaves the module here and stays owned by the entity. DeleteFlock later asks
  // the module to remove it once more, so RemoveFlock has to accept a flock that is already out.
  if (entFlockModule* flocks = entFlockModule::GetInstance(); flocks && m_pFlock) flocks->RemoveFlock(m_pFlock.get());
}

void entBase::DeleteFlock() {
  if (!m_pFlock) return;
  if (entFlockModule* flocks = entFlockModule::GetInstance()) flocks->RemoveFlock(m_pFlock.get());
  m_pFlock.reset();
}

void entBase::CreateFlock() {
  const entPrototypeData* data = GetPrototypeData();
  // The animal's prototype is looked up before anything is made, so an unknown animal name gives
  // no flock. The new flock is empty until SetFlockPositions gives it an area and animals.
  if (m_pFlock || !data || !IsInWorld() || !data->useFlock || !entFindPrototype(data->flockAnimal.GetText())) return;
  m_pFlock = std::make_unique<entFlockAnim>(this);
  m_pFlock->SetSpeed(data->flockSpeed);
  m_pFlock->SetCollisionRadius(data->flockRadiusCollision);
  if (entFlockModule* flocks = entFlockModule::GetInstance()) flocks->AddFlock(m_pFlock.get());
}

void entBase::SetFlockPositions() {
  if (!m_pFlock) return;
  m_pFlock->Reset();
  kmPolygonContour polygon;
  GetFlockPolygon(polygon);
  m_pFlock->SetArea(polygon);
  const entPrototypeData* data = GetPrototypeData();
  const proPrototype* animal = data ? entFindPrototype(data->flockAnimal.GetText()) : nullptr;
  // The density is a plain count: 5 adds five animals whatever the size of the area. The area is
  // set first, and an unknown animal leaves the flock empty.
  for (i32 i = 0; animal && i < data->flockDensity; ++i) m_pFlock->AddAnimal(animal);
}

void entBase::GetTargetPoint(kmPnt3<float>* target) {
  if (!target) return;
  *target = kmPnt3<float>();
  if (m_pSceneNode) m_pSceneNode->GetWorldPosition(target);
}

// Picks the state model from the share of hit points left. Force only skips the early return at
// full hit points; SetLOD gets false either way. The result is false on every path, so it tells
// the caller nothing about a change.
bool entBase::UpdateDamageLOD(bool force) {
  const f32 max = GetDamagePoints();
  if (!force && m_hitPoints == max) return false;
  u32 state = entSTATE_INTACT;
  // The lower limit is tested first, since every ruined value also lies under the damaged one.
  // With 200 damage points, 20 or less is ruined, above 20 up to 120 is damaged, and 121 is
  // intact.
  if (m_hitPoints <= kRuinedShare * max) {
    state = entSTATE_RUINED;
  } else if (m_hitPoints <= kDamagedShare * max) {
    state = entSTATE_DAMAGED;
  }
  SetLOD(state, false);
  return false;
}

void entBase::RestoreHitPoints() {
  m_hitPoints = GetDamagePoints();
  UpdateDamageLOD(true);
}

void entBase::OnConstructionEnd(bool finished) {
  // The record is dropped on an unfinished end too; HasConstruction, Show and IsAvailable read
  // this pointer to tell whether building is still going on.
  m_pConstruction = nullptr;
  if (finished) {
    Activate();
    UpdateShortageMarkers();
    CreatePeopleSpots();
    UpdateRoadConnection();
  }
}

void entBase::CreatePeopleSpots() {
  const entPrototypeData* data = GetPrototypeData();
  // MakePlaces replaces the list, so places that already exist, such as loaded ones, must not
  // reach it.
  if (data && data->hasPeopleDummies && !m_pPlaces) MakePlaces();
}

void entBase::DrawSpotList() {
  if (m_pPlaces) m_pPlaces->Draw();
}

// A queued upgrade makes the entity unavailable, while a queued repair does not.
bool entBase::IsAvailable() const { return !m_pConstruction && !m_bDestroyed && m_upgradeQueueIndex < 0 && IsActive(); }

void entBase::SetActive(bool flag) {
  // Switched on in the game, a held troop whose entity is not active takes
  // its units again.
  if (TroopsPackage* package = flag && !g_bDeveloperMode ? GetTroopPackage() : nullptr;
      package && package->GetEnemy() && !package->GetEnemy()->IsActive())
    package->RefreshChief(false);
  m_bActive = flag ? 1 : 0;
  // Switching off a closed entity opens it again: Reopen ends the erosion that Close began and
  // repairs the building for free.
  if (!flag && !m_bOpen) {
    m_bOpen = 1;
    Reopen();
  }
}

// May run more than once, at the end of construction and after loading. The people scene, particle
// link and animated instance are each made only when absent, so a further call adds what is still
// lacking.
void entBase::Activate() {
  CreatePeopleScene();
  StartParticleLink();
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pAnimated && data && data->animated && m_pSceneNode && m_bInWorld)
    m_pAnimated = KR_NEW(krMEMCAT_DEFAULT, entAnimatedInstance, m_pSceneNode, m_pPrototype);
  entAnimationManager* animations = entAnimationManager::GetInstance();
  if (m_pAnimated && animations) {
    // Removing before adding keeps the instance in the list once; listed twice, it would advance
    // twice per frame.
    animations->Remove(m_pAnimated);
    animations->Add(m_pAnimated);
  }
}

void entBase::CreatePeopleScene() {
  const entPrototypeData* data = GetPrototypeData();
  proSceneManager* scenes = proSceneManager::GetInstance();
  // A scene the manager still holds is kept, so a repeated call does not put a second crowd on the
  // model.
  if (GetPeopleScene() || !data || !data->scene || !scenes) return;
  const proSceneDef& definition = *data->scene;
  std::vector<proSceneSpot> spots;
  if (definition.m_bUseVirtualDummy) {
    const tcTerrainController* terrain = tcTerrainController::GetInstance();
    if (m_pPlaces)
      for (const auto& place : m_pPlaces->GetPlaces()) {
        kmPnt3<float> at = place->m_position;
        if (terrain) terrain->GetPositionHeight(at);
        proSceneSpot spot;
        spot.m_position[0] = at.x;
        spot.m_position[1] = at.y;
        spot.m_position[2] = at.z;
        // A place hands over only its position here, so the heading is left to chance. Dummies
        // take the other branch and go through SpotOfDummy.
        spot.m_bRandomHeading = true;
        spots.push_back(spot);
      }
  } else {
    for (u32 i = 1; i <= kMaxPeopleDummies; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "DUMMY_PEOPLE%u", i);
      sgNode* dummy = FindDummy(name);
      // The first missing number ends the search, so dummies must be numbered without gaps: with
      // 1, 2 and 4 in the model, only two spots are found.
      if (!dummy) break;
      spots.push_back(proScene::SpotOfDummy(dummy));
    }
  }
  m_pPeopleScene = definition.m_bMilitary ? scenes->CreateMilitaryScene(this, definition, spots)
                                          : scenes->CreateScene(this, definition, spots);
}

proScene* entBase::GetPeopleScene() const {
  const proSceneManager* scenes = proSceneManager::GetInstance();
  // The manager owns the scene and can drop it while this entity still keeps the pointer. Go
  // through this method instead of reading m_pPeopleScene, because Holds checks the pointer first.
  return scenes && scenes->Holds(m_pPeopleScene) ? m_pPeopleScene : nullptr;
}

void entBase::DestroyPeopleScene() {
  if (proSceneManager* scenes = proSceneManager::GetInstance()) scenes->DestroyScene(m_pPeopleScene);
  m_pPeopleScene = nullptr;
}

void entBase::PlayAnimation(i32 index, bool loop) {
  if (m_pAnimated) m_pAnimated->SetAnimation(index, loop);
}

void entBase::Show() {
  // While a construction record is attached the model stays hidden, as StartConstruction left it.
  if (m_pConstruction) return;
  if (m_pSceneNode) m_pSceneNode->SetHidden(false);
  ShowAttachments();
}

void entBase::ShowAttachments() {
  if (m_pConstruction) return;
  if (m_pAnimated) m_pAnimated->ClearActorHiddenFlag();
  if (proScene* scene = GetPeopleScene()) {
    scene->m_bEnabled = 1;
    scene->m_bHidden = 0;
  }
  if (m_pParticleLink) m_pParticleLink->Show();
}

void entBase::Hide() {
  if (m_pSceneNode) m_pSceneNode->SetHidden(true);
  // Only the enabled flag is cleared here, whereas DisablePeopleScene also sets the hidden one.
  // ShowAttachments restores both, so it undoes either call.
  if (proScene* scene = GetPeopleScene()) scene->m_bEnabled = 0;
  if (m_pParticleLink) m_pParticleLink->Hide();
}

void entBase::DisablePeopleScene() {
  proScene* scene = GetPeopleScene();
  if (!scene) return;
  scene->m_bEnabled = 0;
  scene->m_bHidden = 1;
}

void entBase::Close() {
  DisablePeopleScene();
  m_bOpen = 0;
  if (entConstruction* construction = entConstruction::GetInstance()) construction->StartErosion(this);
}

void entBase::Reopen() {
  // Erosion stops before the repair, so the entity is no longer listed as decaying when its hit
  // points come back.
  if (entConstruction* construction = entConstruction::GetInstance()) construction->RemoveErosion(this);
  Repair(true);
  UpdateDamageLOD(true);
  m_bOpen = 1;
  InvalidateWallFeeling();
  m_repairQueueIndex = -1;
  // IsRuined reads the state model index, so the test must follow the forced model update above.
  // An entity that is still a ruin gets no people or smoke.
  if (!IsRuined()) ShowAttachments();
}

void entBase::StartConstruction() {
  entConstruction* construction = entConstruction::GetInstance();
  // When the module is absent or refuses, the entity stays visible and its markers are left alone.
  if (!construction || !construction->StartConstruction(this)) return;
  if (m_pSceneNode) m_pSceneNode->SetHidden(true);
  HideShortageMarkers();
}

void entBase::StartDemolition() {
  if (m_pSceneNode) entUnfileDoodad(m_pSceneNode);
  if (entConstruction* construction = entConstruction::GetInstance()) construction->StartDemolition(this);
  if (m_pSceneNode) m_pSceneNode->SetHidden(true);
}

void entBase::SetStoredBox(const f32 box[6]) { std::copy(box, box + 6, m_box); }

// The record: version, saved address, then the sections of every version
// from the stored one down to 0.
bool entBase::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kSerialVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading) {
    u32 saved = 0;
    if (!krStreamMove(stream, &saved, 4)) return false;
    if (g_pLinkTable && saved != 0) {
      // Steps back over the four bytes just read, so entRecordLinked receives the stream at the
      // saved key and can file this object under it. With no table or a key of 0, the key is
      // simply passed over.
      stream->Seek(-4, 1);
      entRecordLinked(*g_pLinkTable, stream, this);
    }
  } else {
    u32 key = cLinkTable::SaveKeyOf(this);
    if (!krStreamMove(stream, &key, 4)) return false;
  }
  if (loading && version > kSerialVersion) {
    KR_LOG(krLOG_FAILED, "entity record of version %u: this program reads up to %u", version, kSerialVersion);
    return false;
  }
  return SerializeSections(stream, version, loading);
}

// Sections run from the newest to the oldest, and a record of version N holds N down to 0. A
// version 5 record thus starts at the linked resource, and the fields of sections 6 to 14 keep the
// values they had. A new section goes on top together with a higher kSerialVersion; changing the
// order or sizes below would make existing records unreadable.
bool entBase::SerializeSections(krStreamIO* stream, u32 version, bool loading) {
  // Saving writes the key of the object. Loading only stores the key in the saved field, because
  // the object it names may not have been read yet; Link resolves it later.
  const auto pointer = [&](entBase* object, u32& saved) {
    if (loading) return krStreamMove(stream, &saved, 4);
    u32 key = cLinkTable::SaveKeyOf(object);
    return krStreamMove(stream, &key, 4);
  };
  if (version >= 14 && !(krStreamMove(stream, &m_bCombat, 1) && pointer(m_pCombatTarget, m_savedCombatTarget)))
    return false;
  if (version >= 13) {
    u32 n = static_cast<u32>(loading ? 0 : m_territoryCells.size());
    if (!krStreamMove(stream, &n, 4)) return false;
    if (loading) {
      const u32 remaining = stream->GetSize() > stream->Tell() ? stream->GetSize() - stream->Tell() : 0;
      // Each key takes four bytes, so 10 bytes left allow at most 2 cells. Dividing the remainder
      // avoids the overflow that n * 4 could give with a large count.
      if (n > remaining / 4) {
        KR_LOG(krLOG_FAILED, "entity record: %u territory cells with %u bytes left", n, remaining);
        return false;
      }
      m_savedTerritoryCells.assign(n, 0);
      if (n && stream->Serialize(m_savedTerritoryCells.data(), 4, n) != n) return false;
      // Null entries hold the places, one per saved key, until Link replaces them.
      m_territoryCells.assign(n, nullptr);
    } else {
      for (void* cell : m_territoryCells) {
        u32 key = cLinkTable::SaveKeyOf(cell);
        if (!krStreamMove(stream, &key, 4)) return false;
      }
    }
  }
  if (version >= 12 && !krStreamMove(stream, &m_bExtra, 1)) return false;
  if (version >= 11 && !(krStreamMove(stream, &m_repairQueueIndex, 4) && krStreamMove(stream, &m_repairQueueTime, 8)))
    return false;
  if (version >= 10 && !krStreamMove(stream, &m_extraValue, 4)) return false;
  if (version >= 9 && !krStreamMove(stream, &m_blockDelay, 4)) return false;
  if (version >= 8) {
    // The list's key, or 1 for a list when the program keeps no link table.
    u32 occupants = loading || !m_pOccupants ? 0 : std::max<u32>(cLinkTable::SaveKeyOf(m_pOccupants.get()), 1);
    if (!krStreamMove(stream, &occupants, 4)) return false;
    // Only zero or non-zero matters when reading: any other value says that a list follows in the
    // stream.
    if (occupants != 0) {
      if (loading) {
        // Actions of an earlier list are released before the new one replaces it.
        ClearActionOccupants();
        m_pOccupants = std::make_unique<proActionWatcherList>();
        m_pOccupants->SetOwnerEntity(this);
      }
      if (!m_pOccupants->Serialize(stream)) {
        KR_LOG(krLOG_FAILED, "entity record: its action occupant list is cut short or forged");
        return false;
      }
    }
  }
  if (version >= 7 && !krStreamMove(stream, &m_bActive, 1)) return false;
  if (version >= 6) {
    if (!krStreamMove(stream, &m_upgradeQueueIndex, 4) || !krStreamMove(stream, &m_upgradeQueueTime, 8)) return false;
    if (!SerializeCountedString(stream, m_upgradeTarget, loading)) return false;
  }
  if (version >= 5 && !pointer(m_pLinkedResource, m_savedLinkedResource)) return false;
  if (version >= 4) {
    u8 present = !loading && m_pPlaces ? 1 : 0;
    if (!krStreamMove(stream, &present, 1)) return false;
    if (present) {
      if (loading && !m_pPlaces) MakePlaces();
      if (!m_pPlaces->Serialize(stream)) return false;
    }
  }
  if (version >= 3 && !krStreamMove(stream, &m_bOpen, 1)) return false;
  if (version >= 2 && !krStreamMove(stream, &m_hitPoints, 4)) return false;
  if (version >= 1) {
    u8 present = !loading && m_pWorkerPool ? 1 : 0;
    if (!krStreamMove(stream, &present, 1)) return false;
    // The old pool goes even when the record has none, so the entity ends up with exactly what was
    // saved.
    if (loading) m_pWorkerPool.reset();
    if (present) {
      if (loading) m_pWorkerPool = std::make_unique<entWorkerPool>(false);
      if (!m_pWorkerPool->Serialize(stream)) return false;
    }
  }
  return SerializeSection0(stream, loading);
}

bool entBase::SerializeSection0(krStreamIO* stream, bool loading) {
  const entPrototypeData* data = GetPrototypeData();
  i32 prototypeClass = data ? data->classId : 0;
  krStringBasic<char> name;
  if (data) name.AssignString(data->name);
  kmMatrix4 matrix;
  if (m_pSceneNode) matrix = m_pSceneNode->GetLocalMatrix();
  // For a prototype named "hut" this moves 82 bytes: 4 for the class, 8 for the counted name, 4
  // for the state, 1 for each flag and 64 for the matrix.
  if (!krStreamMove(stream, &prototypeClass, 4) || !SerializeCountedString(stream, name, loading) ||
      !krStreamMove(stream, &m_stateIndex, 4) || !krStreamMove(stream, &m_bInWorld, 1) ||
      !krStreamMove(stream, &m_bDetached, 1) || stream->Serialize(&matrix[0], 4, kMatrixFloats) != kMatrixFloats) {
    return false;
  }
  if (!loading) return true;
  // Assigned directly and not through SetPrototype, which would overwrite the hit points just read
  // with full ones. The name alone selects the prototype, and it must be known before RebuildAt
  // makes the graphic.
  m_pPrototype = entFindPrototype(name.GetText());
  RebuildAt(matrix);
  return true;
}

// Second step of loading, to be run once all objects of the save have been read, so that each key
// can be found.
bool entBase::Link() {
  if (g_pLinkTable) {
    m_pLinkedResource = g_pLinkTable->FindNew<entBase>(m_savedLinkedResource);
    m_territoryCells.clear();
    // A key the table does not know stays in its place as a null entry.
    for (u32 key : m_savedTerritoryCells) m_territoryCells.push_back(g_pLinkTable->FindNew<simTerritoryCell>(key));
    // With the keys gone, a second call would leave m_territoryCells empty, so Link belongs to one
    // load only.
    m_savedTerritoryCells.clear();
    m_pCombatTarget = g_pLinkTable->FindNew<entBase>(m_savedCombatTarget);
  }
  if (m_pOccupants) m_pOccupants->Link();
  if (m_pWorkerPool) m_pWorkerPool->Link();
  Refresh();
  // An entity still under construction is activated later, by OnConstructionEnd.
  if (!m_pConstruction) Activate();
  if (entConstruction* construction = entConstruction::GetInstance()) {
    if (m_upgradeQueueIndex >= 0) construction->AddUpgrade(this);
    if (m_repairQueueIndex >= 0) construction->AddRepair(this);
  }
  const f32 max = GetDamagePoints();
  // Cuts hit points saved under a higher maximum: 150 saved against 100 now gives 100. Lower
  // values stay, and a maximum of 0 changes nothing.
  if (m_pPrototype && max > 0.f && max < m_hitPoints) m_hitPoints = max;
  return true;
}
