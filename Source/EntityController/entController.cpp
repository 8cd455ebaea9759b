/*
 * Builds the entity layer, steps it every frame, stores it in a situation and takes it down again.
 * m_vIgnite makes the singletons that do not exist yet and fills the service slots through which
 * other controllers reach the entities. Loading goes through m_bLoadSituation, m_bLinkSituation
 * and m_bPostLinkSituation in that order, the later stages working on the entities the first one
 * read. Ownership flags set during m_vIgnite tell DestroyServices what it may delete. The
 * per-frame code looks the singletons up afresh and skips the step of a missing one.
 */
#include "EntityController/entController.h"

#include <algorithm>
#include <cmath>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entAnimationManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entEngineServices.h"
#include "EntityController/entField.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entForest.h"
#include "EntityController/entForestBrushes.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGameplayServices.h"
#include "EntityController/entGarrisonPackages.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entGeneralLandLink.h"
#include "EntityController/entGeneralLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingFlags.h"
#include "EntityController/entProjectileHooks.h"
#include "EntityController/entPrototypeAdapter.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTaskServices.h"
#include "EntityController/entTerritoryLink.h"
#include "EntityController/entToolsCommands.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityController/linkParticle.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// The chrono counts in milliseconds while the simulation steps take seconds: a frame of 40 becomes
// 0.04.
constexpr f32 kMillisecondsToSeconds = 0.001f;

// Succeeds only when the whole word was read; callers must not use the value after a false.
bool ReadU32(krStreamIO* stream, u32& value) { return stream->Serialize(&value, 4, 1) == 1; }

// Turns the entity about the vertical axis to face the camera's view.
void AlignEntityToCameraView(entBase* entity, const kmPnt3<float>& direction) {
  // An entity without a scene node has nothing to turn. The position is read first because the
  // whole matrix is rebuilt below and has to keep the entity where it stands.
  sgGraphic* node = entity->GetSceneNode();
  if (!node) return;
  kmPnt3<float> p;
  node->GetLocalPosition(&p);
  f32 fx = direction.x, fy = direction.y;
  // Only the horizontal part of the view counts, so a camera looking down does not tilt the
  // entity. A direction of (3, 4, -2) has length 5 here and gives (0.6, 0.8). A view straight down
  // has length 0 and no heading, so the entity keeps its last matrix instead of dividing by zero.
  const f32 len = std::sqrt(fx * fx + fy * fy);
  if (len == 0.f) return;
  fx /= len;
  fy /= len;
  kmMatrix4 m;
  // The second axis follows the view and the first is its horizontal perpendicular: (0.6, 0.8)
  // gives (0.8, -0.6, 0) and (0.6, 0.8, 0). Both have unit length and the third stays vertical.
  m.SetAxes(kmPnt3<float>(fy, -fx, 0.f), kmPnt3<float>(fx, fy, 0.f), kmPnt3<float>(0.f, 0.f, 1.f), p);
  const entPrototypeData* data = entity->GetPrototypeData();
  // The unit axes carry no scale, so the prototype's scale has to be put back each time; without
  // this a scaled entity would jump to its natural size.
  if (data && data->scale != 1.f) m.PreScale(kmPnt3<float>(data->scale, data->scale, data->scale));
  entity->SetLocalMatrix(m);
}

}  // namespace

entController::entController() = default;

// After m_vKill this finds the ownership flags cleared and deletes nothing twice; without m_vKill
// it does the whole teardown of the singletons.
entController::~entController() { DestroyServices(); }

// Each singleton is made only when GetInstance finds none, and the flag set beside it records that
// this controller has to delete it. One that was already there is used but left alone at the end.
// Where the result of KR_NEW is dropped, the object is reached through GetInstance from then on.
void entController::m_vIgnite(const char* name) {
  (void)name;
  wdControllerBase::m_vIgnite("");
  entFillTerritoryServices(ServiceOwner());
  entConnectProjectiles();
  entConnectDefence();
  entFillFallingServices(ServiceOwner());
  entFillCombatServices(ServiceOwner());
  entFillTaskServices(ServiceOwner());
  entFillEngineServices(ServiceOwner());
  entFillToolsServices(ServiceOwner());
  if (!entManager::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entManager);
    m_bOwnsManager = 1;
  }
  // The prototypes are connected only together with a registry made here, and m_vKill disconnects
  // them under the same flag.
  if (!entGetClassRegistry()) {
    entSetClassRegistry(entCreateClassRegistry());
    m_bOwnsRegistry = 1;
    // The registry answers class names once its classes are registered.
    entConnectPrototypes();
  }
  if (!entBuilder::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entBuilder)->SetRoadDistances(entMakeRoadDistances());
    m_bOwnsBuilder = 1;
  }
  if (!entWorkerPoolManager::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entWorkerPoolManager);
    m_bOwnsWorkParts = 1;
  }
  if (!entAnimationManager::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entAnimationManager)->FillNameTable();
    m_bOwnsAnimations = 1;
  }
  // The particle links and the construction module below have no flag of their own. They are made
  // only when the worker pools were made here, and DestroyServices deletes the three under
  // m_bOwnsWorkParts.
  if (m_bOwnsWorkParts && !linkParticle::GetInstance()) KR_NEW(krMEMCAT_DEFAULT, linkParticle);
  if (!entPosing::GetInstance()) {
    entPosing::SetInstance(KR_NEW(krMEMCAT_DEFAULT, entPosing));
    if (entPosing* posing = entPosing::GetInstance()) posing->SF_PosingIgnite();
    m_bOwnsPosing = 1;
  }
  if (!entPosingFlags::GetInstance()) {
    entPosingFlags::SetInstance(KR_NEW(krMEMCAT_DEFAULT, entPosingFlags));
    if (entPosingFlags* flags = entPosingFlags::GetInstance()) flags->LoadFlagNames(wdGlobalIni);
  }
  if (!entPlayerActionModule::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entPlayerActionModule, this)->m_vIgnite("");
    m_bOwnsActionKeys = 1;
  }
  // The grid is set up after the module's own ignition, and the brushes are connected last, when
  // the module they work with is ready.
  if (!entForestModule::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entForestModule, this)->m_vIgnite("");
    if (entForestModule* forests = entForestModule::GetInstance()) forests->InitGrid();
    m_bOwnsForests = 1;
    entConnectForestBrushes();
  }
  if (m_bOwnsWorkParts && !entConstruction::GetInstance()) KR_NEW(krMEMCAT_DEFAULT, entConstruction);
  // The test on the resource module stands for the flock module too: both are made here under one
  // flag and both are deleted under it.
  if (!entResourceModule::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, entResourceModule, this)->m_vIgnite("");
    KR_NEW(krMEMCAT_DEFAULT, entFlockModule, this)->m_vIgnite("");
    m_bOwnsFieldModules = 1;
    entFillSurfaceServices(ServiceOwner());
  }
  if (!TroopsPackageManager::GetInstance()) {
    KR_NEW(krMEMCAT_DEFAULT, TroopsPackageManager);
    m_bOwnsTroops = 1;
    // The keep and the training camp hold their garrisons in these packages.
    entFillGarrisonPackages(entGarrisonServices::Get(), ServiceOwner());
  }
  // FillWorldHooks uses the world instance without testing it, so it is called only for a
  // registered controller.
  if (IsRegistered()) FillWorldHooks();
  FillWorkHooks();
  FillCityServices();
}

// These callbacks capture nothing and look their manager up when called, so they hold no pointer
// that could outlive it. With no manager they answer zero or leave the list as it was.
// ServiceOwner() marks the slots, which lets DestroyServices empty them together.
void entController::FillCityServices() {
  simCityServices& services = simCityServices::Get();
  services.houses.Set(ServiceOwner(), [](std::vector<simCityHouse*>& out) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_HOUSES))
      if (auto* house = dynamic_cast<entStanding*>(entity); house && !house->IsRemoved()) out.push_back(house);
  });
  // Only houses that are operational for the city give a tax, so this list can be shorter than the
  // one from the houses service and the two must not be matched by index.
  services.houseTaxes.Set(ServiceOwner(), [](std::vector<u32>& taxes) {
    const entManager* manager = entManager::GetInstance();
    if (!manager) return;
    for (entBase* entity : manager->GetList(entLIST_HOUSES))
      if (auto* house = dynamic_cast<entStanding*>(entity); house && !house->IsRemoved() && house->IsCityOperational())
        taxes.push_back(static_cast<u32>(std::max(house->GetMonthlyIncome(), 0)));
  });
  // Covers every entity the manager reports as costing something, not just houses. One without
  // prototype data still pays, but with a null name, so the reader has to allow for that.
  services.upkeepPayers.Set(ServiceOwner(), [](std::vector<simUpkeepPayer>& payers) {
    const entManager* manager = entManager::GetInstance();
    entManager::EntityList costing;
    if (!manager || !manager->CollectEntitiesWithMonthlyCost(costing)) return;
    for (entBase* entity : costing) {
      const entPrototypeData* data = entity->GetPrototypeData();
      payers.push_back({entity->GetMonthlyCost(), true, data ? data->name.GetText() : nullptr});
    }
  });
  // A null name is looked up as an empty one, and a prototype without entity data costs 0.
  services.prototypeUpkeepCost.Set(ServiceOwner(), [](const char* name) {
    const entPrototypeData* data = entPrototypeDataOf(entFindPrototype(name ? name : ""));
    return data ? data->upkeepCost : 0.f;
  });
  entFillFoodServices(services, ServiceOwner());
  services.troopGoldUpkeep.Set(ServiceOwner(), [] {
    const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    return troops ? troops->TotalGoldUpkeep() : 0.f;
  });
  services.playerTroopUnits.Set(ServiceOwner(), [] {
    const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    return troops ? troops->CountPlayerUnits() : 0u;
  });
  services.troopMonthlyUpkeep.Set(ServiceOwner(), [] {
    if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->MonthlyUpkeep();
  });
  services.sendDateToEnemies.Set(ServiceOwner(), [](u32 day, u32 month, u32 year) {
    entEnemy::CheckAllAppearanceDates(entEnemyDate{day, month, year});
  });
  entFillMapServices(ServiceOwner());
  entFillGeneralServices(ServiceOwner());
  entFillGeneralLandServices(ServiceOwner());
}

// Runs after m_vIgnite, which guarantees a registry by then. The classes are entered into
// whichever registry is current, including one this controller did not make.
bool entController::m_bPostIgnite() {
  if (entClassRegister* registry = entGetClassRegistry()) entRegisterEntityClasses(*registry);
  entPosing::LoadRenderFonts();
  if (linkParticle* particles = linkParticle::GetInstance()) particles->LoadDefaultGravity();
  return true;
}

// The game clock for timed upgrades and repairs, and the road graph's
// notices to the buildings that hang on it.
void entController::FillWorkHooks() {
  // SetIfEmpty leaves a hook that is already filled as it is, unlike the Set used for the city
  // services, so an earlier provider of the clock or of the employer refresh keeps its place.
  entGameplayHooks& hooks = entGameplayHooks::Get();
  hooks.gameTime.SetIfEmpty(ServiceOwner(), [] {
    const genModuleChrono* clock = genModuleChrono::GetInstance();
    // The clock is signed and the hook unsigned: a time below zero is raised to 0 before the cast,
    // or timed work would see an enormous time.
    return clock ? static_cast<u64>(std::max<i64>(clock->GetGameTime(), 0)) : u64{0};
  });
  entFillGameplayHooks(hooks, ServiceOwner());
  simCityServices::Get().refreshEmployers.SetIfEmpty(ServiceOwner(), [] {
    if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->RefreshWaiting();
  });
  // The remaining road services are filled only if this controller won the roadLinkRemoved slot,
  // which keeps the road callbacks from being split between two providers.
  const bool roadsFilled =
      simRoadServices::Get().roadLinkRemoved.SetIfEmpty(ServiceOwner(), [](entBase* entity, simRoadLink* link) {
        // Entities that are not buildings are passed over: the cast gives null for them.
        if (auto* building = dynamic_cast<entBuilding*>(entity)) building->OnRoadLinkRemoved(link);
      });
  if (roadsFilled) entFillRoadServices(ServiceOwner());
}

void entController::FillWorldHooks() {
  // The hook is filed under this controller as its owner. It reports false when there is no entity
  // manager to work on.
  wdWorldInstanceBase::GetInstance()->SetHook(wdWorldHook::PostLoadEntities, this, [](const wdHookArgs&) {
    entManager* entities = entManager::GetInstance();
    if (entities) entities->HideEntitiesAtOrigin();
    return entities != nullptr;
  });
}

// The hooks are disconnected while the objects behind them still exist. The registry flag has to
// be read here, before DestroyServices clears it, or the prototypes would stay connected to a
// registry already deleted.
void entController::m_vKill() {
  if (m_bOwnsRegistry) entDisconnectPrototypes();
  entDisconnectProjectiles();
  entDisconnectDefence();
  DestroyServices();
  wdControllerBase::m_vKill();
}

// A service is deleted only if its flag is set and the instance is still there. Each flag is
// cleared afterwards, which makes a second call harmless to the singletons. The order matters:
// users of the entities go before the manager, and the services the entities may need go after it.
void entController::DestroyServices() {
  // The troops go first: their packages leave the entities they hold.
  TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  if (m_bOwnsTroops && troops) KR_DELETE(troops);
  m_bOwnsTroops = 0;
  // Nothing above the entities calls into them once the troops are gone.
  wdEmptyServicesOf(ServiceOwner());
  entDisconnectGameplaySounds();
  entBuilder* builder = entBuilder::GetInstance();
  if (m_bOwnsBuilder && builder) KR_DELETE(builder);
  m_bOwnsBuilder = 0;
  // One flag covers the posing and its flag names. The instance pointer is cleared before each
  // delete, so GetInstance does not hand out an object that is being destroyed.
  if (m_bOwnsPosing) {
    if (entPosing* posing = entPosing::GetInstance()) {
      posing->ReleaseObjects();
      entPosing::SetInstance(nullptr);
      KR_DELETE(posing);
    }
    if (entPosingFlags* flags = entPosingFlags::GetInstance()) {
      entPosingFlags::SetInstance(nullptr);
      KR_DELETE(flags);
    }
  }
  m_bOwnsPosing = 0;
  entManager* manager = entManager::GetInstance();
  // The worker pools, the construction module and the class registry are still standing at this
  // point, so they can be reached while the manager goes.
  if (m_bOwnsManager && manager) KR_DELETE(manager);
  m_bOwnsManager = 0;
  if (m_bOwnsWorkParts) {
    if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) KR_DELETE(workers);
    if (linkParticle* particles = linkParticle::GetInstance()) KR_DELETE(particles);
    if (entConstruction* construction = entConstruction::GetInstance()) KR_DELETE(construction);
  }
  m_bOwnsWorkParts = 0;
  entClassRegister* registry = entGetClassRegistry();
  // The global pointer is cleared first; after this entGetClassRegistry gives null, which is also
  // what lets a later m_vIgnite make a new registry.
  if (m_bOwnsRegistry && registry) {
    entSetClassRegistry(nullptr);
    KR_DELETE(registry);
  }
  m_bOwnsRegistry = 0;
  entAnimationManager* animations = entAnimationManager::GetInstance();
  if (m_bOwnsAnimations && animations) KR_DELETE(animations);
  m_bOwnsAnimations = 0;
  entPlayerActionModule* actionKeys = entPlayerActionModule::GetInstance();
  if (m_bOwnsActionKeys && actionKeys) {
    // A module may have been killed before this point. The test keeps m_vKill from running twice
    // on it, while the delete is still needed.
    if (!actionKeys->IsKilled()) actionKeys->m_vKill();
    KR_DELETE(actionKeys);
  }
  m_bOwnsActionKeys = 0;
  entForestModule* forests = entForestModule::GetInstance();
  if (m_bOwnsForests && forests) {
    // The brushes are connected only with a forest module made here, so they are disconnected
    // under the same flag and before the module goes.
    entDisconnectForestBrushes();
    if (!forests->IsKilled()) forests->m_vKill();
    KR_DELETE(forests);
  }
  m_bOwnsForests = 0;
  if (m_bOwnsFieldModules) {
    if (entResourceModule* resources = entResourceModule::GetInstance()) {
      if (!resources->IsKilled()) resources->m_vKill();
      KR_DELETE(resources);
    }
    if (entFlockModule* flocks = entFlockModule::GetInstance()) {
      if (!flocks->IsKilled()) flocks->m_vKill();
      KR_DELETE(flocks);
    }
  }
  m_bOwnsFieldModules = 0;
}

// Empties the layer but keeps its singletons, so the ownership flags do not change. The troop
// packages are cleared before the manager resets because they hold entities.
void entController::SF_EntControllerReset() {
  if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->Clear();
  if (entPosing* posing = entPosing::GetInstance()) posing->Reset();
  if (proPuppetManager* puppets = proPuppetManager::GetInstance()) puppets->Clear();
  if (entManager* manager = entManager::GetInstance()) manager->SF_Reset();
  // The grid forgets the forests the manager has just let go.
  if (entForestModule* forests = entForestModule::GetInstance()) forests->InitGrid();
  if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Reset();
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->Reset();
  if (linkParticle* particles = linkParticle::GetInstance()) particles->Reset();
  if (entConstruction* construction = entConstruction::GetInstance()) construction->Reset();
}

// The entities are linked before the worker pools and the construction sites.
void entController::SF_EntControllerLink() {
  if (entManager* manager = entManager::GetInstance()) manager->LinkEntities();
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->Link();
  if (entConstruction* construction = entConstruction::GetInstance()) construction->Link();
}

// Releases and deletions come first, so the steps below do not work on entities taken out of play.
// They run, as the animation update does, even while the game is paused; building, particles,
// construction, smoke and training wait for the clock to go on.
void entController::m_vProcess() {
  entManager* manager = entManager::GetInstance();
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->ProcessReleases();
  // The puppets taken out of play go before and after the entities do.
  if (puppets) puppets->FlushRemovals();
  // The tasks finished in the last frame go before anything is stepped.
  if (proActionManager* actions = proActionManager::GetInstance()) actions->PurgeFinishedTasks();
  if (manager) {
    manager->UpdateNextHouse();
    manager->ProcessDeletionQueue();
  }
  if (puppets) puppets->FlushRemovals();
  genModuleChrono* clock = genModuleChrono::GetInstance();
  // Without a clock the frame time is 0 and the pause test does not stop the frame: the updates
  // still run, but with no time passing.
  const i64 frameTime = clock ? clock->GetGameFrameTime() : 0;
  if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Update();
  if (clock && clock->IsPaused()) return;
  const f32 seconds = static_cast<f32>(frameTime) * kMillisecondsToSeconds;
  if (entBuilder* builder = entBuilder::GetInstance()) builder->Update(frameTime);
  // The particles advance by the application's frame time, while building and construction use the
  // game's. Negative values are raised to 0 before the casts to unsigned types.
  const f64 appFrameTime = clock ? clock->GetFrameTime() : 0.0;
  const i64 gameTime = clock ? clock->GetGameTime() : 0;
  if (linkParticle* particles = linkParticle::GetInstance())
    particles->Update(static_cast<u32>(std::max(appFrameTime, 0.0)));
  if (entConstruction* construction = entConstruction::GetInstance())
    construction->Update(seconds, static_cast<u64>(std::max<i64>(gameTime, 0)));
  if (manager) {
    manager->UpdateChimneySmoke(seconds);
    manager->UpdateTrainingCamps(seconds);
  }
}

// Runs each frame because the camera may have moved. The list is tested first, so a world with no
// camera-facing entity does not pay for the camera work.
void entController::m_vPrepareRender() {
  entManager* manager = entManager::GetInstance();
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!manager || !camera || manager->GetCameraFacing().empty()) return;
  const kmPnt3<float>& eye = camera->GetCurrentPosition();
  const kmPnt3<float>& target = camera->GetCurrentTarget();
  // The direction is left at its full length; AlignEntityToCameraView brings the horizontal part
  // to unit length itself.
  const kmPnt3<float> direction(target.x - eye.x, target.y - eye.y, target.z - eye.z);
  for (entBase* entity : manager->GetCameraFacing()) AlignEntityToCameraView(entity, direction);
}

void entController::m_vRender() {
  entManager* manager = entManager::GetInstance();
  if (entConstruction* construction = entConstruction::GetInstance()) construction->DrawGauges();
  if (entPosing* posing = entPosing::GetInstance()) posing->Render();
  if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->UpdateDisplays();
  // The spot lists and the action drawing are debug output and appear only while the manager's
  // debug setting is on.
  if (manager && manager->GetDebugInfo()) {
    for (entBase* entity : manager->GetEntities()) entity->DrawSpotList();
    if (proActionManager* actions = proActionManager::GetInstance()) actions->DrawDebug();
  }
}

// Writes the entities, then the worker pools, then the construction sites, with no block sizes
// between them. ReadEntry depends on this exact order, so a missing module still has to leave its
// words in the stream.
bool entController::WriteEntry(krStreamIO* stream) {
  entManager* manager = entManager::GetInstance();
  if (!manager || !manager->SaveEntities(stream)) return false;
  entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance();
  entConstruction* construction = entConstruction::GetInstance();
  if (workers) {
    if (!workers->Serialize(stream)) return false;
  } else {
    // Version and a count of zero, 8 bytes in all, form a complete block with no pools. ReadEntry
    // reads both words whether or not it has a manager.
    u32 noWorkers[2] = {kWorkerPoolVersion, 0};
    if (stream->Serialize(noWorkers, 4, 2) != 2) return false;
  }
  if (construction) return construction->Serialize(stream);
  // Without the module the block holds its version alone, which reads as
  // no site.
  u32 noSites = kConstructionVersion;
  return stream->Serialize(&noSites, 4, 1) == 1;
}

// On a false return the entities read so far stay in the manager; nothing is rolled back.
bool entController::ReadEntry(krStreamIO* stream, u32 situationVersion) {
  entManager* manager = entManager::GetInstance();
  // The troops of the world left go with its entities; the entry brings its own.
  if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->Clear();
  if (!manager || !manager->LoadEntities(stream)) return false;
  u32 version = 0, count = 0;
  if (!ReadU32(stream, version)) {
    KR_LOG(krLOG_FAILED, "%s: the worker pools are missing", kEntryName);
    return false;
  }
  if (version != kWorkerPoolVersion) {
    KR_LOG(krLOG_FAILED, "%s: worker pools of version %u", kEntryName, version);
    return false;
  }
  // Taken after the version word, so these bytes start with the count. With 20 bytes left, 4 go to
  // the count and 16 can hold four entries, so a count of 5 is refused. If fewer than 4 bytes are
  // left, the read of the count fails first and the unsigned subtraction is not reached.
  const u32 remaining = stream->GetSize() - stream->Tell();
  if (!ReadU32(stream, count) || count > (remaining - 4) / 4) {
    KR_LOG(krLOG_FAILED, "%s: a worker-pool count beyond the entry", kEntryName);
    return false;
  }
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) {
    // The pool manager reads its block from the start, so the stream goes back over the version
    // and count just checked. Without a manager the entries of 4 bytes each are skipped, which
    // puts the stream at the construction block either way.
    stream->Seek(-8, 1);
    if (!workers->Serialize(stream)) return false;
  } else {
    stream->Seek(static_cast<i32>(count * 4), 1);
  }
  // A situation of version 1 or lower ends after the worker pools; from version 2 on the block's
  // version word is required.
  if (situationVersion > kConstructionBlockVersion) {
    if (!ReadU32(stream, version) || version != kConstructionVersion) {
      KR_LOG(krLOG_FAILED, "%s: no construction block of version 0", kEntryName);
      return false;
    }
    // Entries of earlier builds end with the version alone: no site.
    if (krStreamBytesLeft(*stream) > 0) {
      // Steps back over the version word, since the module's Serialize reads it again as part of
      // its own block.
      stream->Seek(-4, 1);
      if (entConstruction* construction = entConstruction::GetInstance()) return construction->Serialize(stream);
      // Without the module the sites are read and dropped.
      entConstruction dropped;
      return dropped.Serialize(stream);
    }
  }
  return true;
}

// An entry that is missing or cannot be read in full does not fail the load: the result is that of
// the base class alone.
bool entController::m_bLoadSituation(krFileZipDir* archive) {
  // The employers listed belong to the world being replaced.
  if (entWorkerPoolManager* pools = entWorkerPoolManager::GetInstance()) pools->Reset();
  if (proPuppetManager* puppets = proPuppetManager::GetInstance()) puppets->Clear();
  // The time spent loading should not reach the first frame of the new world as one huge step.
  if (genModuleChrono* clock = genModuleChrono::GetInstance()) clock->SkipNextDeltas = 1;
  if (entManager* manager = entManager::GetInstance())
    manager->SetLoadProgressHook([] { entGameplayHooks::Get().raiseLoadingProgress(); });
  krStreamBin stream;
  stream.Allocate(0);
  // The modes are named from the stream's side: extraction writes into it, so it is in save mode
  // until the rewind, then in load mode for ReadEntry.
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  if (archive && archive->ExtractFile(kEntryName, &stream)) {
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    if (!ReadEntry(&stream, wdSituationVersion)) {
      KR_LOG(krLOG_FAILED, "%s: the entities up to the bad record are kept", kEntryName);
    }
  } else if (entManager* manager = entManager::GetInstance()) {
    // With no archive or no entry for the entities, the manager is emptied, so the entities of the
    // previous world do not stay in the new one.
    manager->SF_Reset();
  }
  return wdControllerBase::m_bLoadSituation(archive);
}

bool entController::m_bSaveSituation(krFileZipDir* archive) {
  KR_LOG(kEditorChannel, "[entController] Saving...");
  krStreamBin stream;
  stream.Allocate(0);
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // The entry is built in memory first, so a serializer that fails halfway leaves no partial entry
  // in the archive.
  const bool written = WriteEntry(&stream);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  const bool added = written && archive && archive->AddFileUndated(kEntryName, &stream, stream.GetSize(), false);
  if (!added) KR_LOG(krLOG_FILE, "situation entry <%s> cannot be written", kEntryName);
  // The base class saves even when this entry failed, so the rest of the situation is still
  // written; the return value needs both to succeed.
  const bool base = wdControllerBase::m_bSaveSituation(archive);
  if (added) {
    ++m_saveReport.m_entriesWritten;
  } else {
    // A failure is counted by its stage: the serializer when the entry could not be built, the
    // write when it was built but not added to the archive.
    ++(written ? m_saveReport.m_writeFailures : m_saveReport.m_serializerFailures);
  }
  return added && base;
}

bool entController::m_bLinkSituation() {
  SF_EntControllerLink();
  // The modules link after the entities: the forest grid maps its cells to
  // the forests just linked.
  return wdControllerBase::m_bLinkSituation();
}

// Works across entities, so it needs all of them loaded and linked. It returns true whatever
// managers are missing.
bool entController::m_bPostLinkSituation() {
  // The fields took their road links back when they were linked.
  if (entManager* manager = entManager::GetInstance()) manager->RestartHouseResidents();
  if (entBuilder* builder = entBuilder::GetInstance()) builder->RelinkGranaries();
  // The fields rejoin their layers; the fixed fields too, or the queries and
  // the destruction of a loaded one would not see it.
  if (entManager* manager = entManager::GetInstance()) {
    for (entList list : {entLIST_FIELDS, entLIST_FIXED_FIELDS})
      for (entBase* entity : manager->GetList(list))
        if (auto* field = dynamic_cast<entField*>(entity)) field->AddToLayer();
  }
  // The flags follow the situation's version alone: version 6 sets both, versions 7 to 16 only the
  // second, and 17 or above neither.
  m_bRanWallChains = wdSituationVersion < kWallChainVersion ? 1 : 0;
  m_bRanSoldierTerritories = wdSituationVersion < kSoldierTerritoryVersion ? 1 : 0;
  entManager* manager = entManager::GetInstance();
  if (manager && m_bRanWallChains) manager->RebuildWallDefenceChains();
  entPosingRender::ShowFordsForScreen(genModuleChrono::GetScreenState());
  // The territories' objectives show in the landscape editor only.
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) territories->UpdateObjectiveVisibility();
  if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) {
    troops->ShowEditorFlags();
    // The troops are refreshed after the wall chains have been rebuilt and before the soldier
    // territories are assigned.
    troops->RefreshAfterLoad(false);
  }
  if (manager && m_bRanSoldierTerritories) manager->AssignSoldierTerritories();
  if (manager) manager->HideEnemiesAtOrigin();
  // The territories' flags show in the editor only.
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance(); territories && !g_bDeveloperMode)
    territories->SetFlagNodesVisible(false);
  return true;
}
