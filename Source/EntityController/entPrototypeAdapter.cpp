/*
 * Joins the entity layer to the prototype layer in both directions. entConnectPrototypes installs
 * two tables of function pointers: look-ups through which entities read prototypes, and hooks
 * through which the prototype layer asks about entities. A value request goes through Data, which
 * copies the prototype's fields into a flat entPrototypeData view kept per prototype pointer.
 * CountOperating goes the other way and walks the entity manager's list. entDisconnectPrototypes
 * resets both tables before it drops the views, so pointers obtained from Data must not be used
 * after it.
 */
#include "EntityController/entPrototypeAdapter.h"

#include <iterator>
#include <memory>
#include <unordered_map>

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entForestBrushes.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingFlags.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simEntitySimParamsEx.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simSurfaceModule.h"

namespace {

// One view per prototype, refreshed at every request so that a re-read of
// the prototype's INI file shows at once.
std::unordered_map<const proPrototype*, std::unique_ptr<entPrototypeData>>& Views() {
  // Built at the first call. Each view is a separate heap object, so its address stays the same
  // while other prototypes are added to the map.
  static std::unordered_map<const proPrototype*, std::unique_ptr<entPrototypeData>> views;
  return views;
}

// Runs again on a view that is already filled, so lists have to be assigned or cleared before
// anything is pushed; otherwise they would grow at every request. A field set only inside a branch
// keeps its earlier value when the branch is skipped, which for a fresh view is the default from
// the struct.
void Fill(entPrototypeData& d, const proPrototype& p) {
  d.name.AssignString(p.GetName());
  d.classId = p.GetClassID();
  d.userId = p.m_userID;
  d.actor = p.m_bActor != 0;
  d.animated = p.m_pAnimation != nullptr;
  d.cloneShader = p.m_bCloneShader != 0;
  d.hasPeopleDummies = p.m_bPeople != 0;
  d.closable = p.m_bClosable != 0;
  d.upgradeNames.assign(p.m_upgradeNames.begin(), p.m_upgradeNames.end());
  // The transmitter is optional; without one, the values read by key become 0 rather than the
  // pointer being followed.
  d.upkeepCost = p.m_pTransmitter ? p.m_pTransmitter->GetReal("UpkeepCost") : 0.f;
  d.upkeepCostByWorker = p.m_pTransmitter ? p.m_pTransmitter->GetReal("UpkeepCostByWorker") : 0.f;
  // Only a building has receptor values, so any other kind of prototype ends up with a surface of
  // 0.
  const proBuildingPrototype* building = dynamic_cast<const proBuildingPrototype*>(&p);
  const simEntitySimParamsEx* receptor = building ? building->GetReceptorValues() : nullptr;
  d.surface = receptor ? receptor->m_surface : 0.f;
  d.enemyType = p.m_pEnemyType;
  d.transmitter = p.m_pTransmitter;
  d.fireRangeMin = p.m_pTransmitter ? p.m_pTransmitter->GetReal("DefensiveFireRangeMin") : 0.f;
  d.fireRangeMax = p.m_pTransmitter ? p.m_pTransmitter->GetReal("DefensiveFireRangeMax") : 0.f;
  if (const simTransmitter* t = p.m_pTransmitter) {
    d.efficacityShoot = t->m_efficacityShoot;
    d.rangeShoot = t->m_rangeShoot;
    d.damageShoot = t->m_damageShoot;
    d.artilleryPercentKill = t->m_artilleryPercentKill;
  }
  d.foodPoorGround = p.GetFoodProdOnPoorGround();
  d.foodRichGround = p.m_coefRichGround;
  // The monthly table of the transmitter's food calendar ("%02d_Month" of
  // [FOOD]); none for a prototype that produces no food.
  d.foodMonths.clear();
  // The clear above comes first so that a prototype without a calendar shows an empty table, not
  // the one from an earlier request.
  if (const simFoodCalendar* calendar = p.m_pTransmitter ? p.m_pTransmitter->GetFoodCalendar() : nullptr)
    d.foodMonths.assign(std::begin(calendar->m_values), std::end(calendar->m_values));
  d.bonusBuilding = p.m_bBonusBuilding != 0;
  d.bonusWorkers = p.m_bonusWorkers;
  d.bonusTimeMs = p.m_bonusTime;
  d.bonusCost = p.m_bonusCost;
  const proUnitPrototype* u = dynamic_cast<const proUnitPrototype*>(&p);
  // Everything below is read from the unit class. For a prototype of another kind those fields
  // stay at the struct's defaults, for example a footprint of 2000 by 2000.
  if (!u) return;
  d.scene = u->m_pScene;
  d.soldiersMaxShoot = u->m_soldiersMaxShoot;
  d.damagePoints = u->m_damagePoints;
  // A negative count must not reach the cast: -1 would turn into 4294967295 workers. It becomes 0
  // instead.
  d.maxWorker = u->m_maxWorkers > 0 ? static_cast<u32>(u->m_maxWorkers) : 0;
  d.workerPriority = u->m_workerPriority;
  d.minFoodWaterToEvolve = u->m_minFoodWaterToEvolve;
  d.coefGranaryStanding = u->m_coefGranaryStanding;
  d.coefStandingMarket = u->m_coefStandingMarket;
  d.coefGranaryFood = u->m_coefGranaryFood;
  for (int i = 0; i < 5; ++i) d.foodBonusReceiverLevels[i] = u->m_foodBonusReceiverLevels[i];
  d.foodBonusTargets.assign(u->m_foodBonusTargets.begin(), u->m_foodBonusTargets.end());
  d.foodBonusRanges.assign(u->m_foodBonusRanges.begin(), u->m_foodBonusRanges.end());
  d.emitSounds[0] = {krStringBasic<char>(u->m_soundKey.GetText()), u->m_soundCategory, u->m_silenceMin,
                     u->m_silenceMax};
  d.emitSounds[1] = {krStringBasic<char>(u->m_soundKey2.GetText()), u->m_soundCategory2, u->m_silenceMin2,
                     u->m_silenceMax2};
  d.foodBonusLevels.assign(u->m_foodBonusLevels.begin(), u->m_foodBonusLevels.end());
  d.constructionCost = u->m_constructionCost;
  d.constructionDuration = u->m_constructionDuration;
  d.destructionDuration = u->m_destructionDuration;
  d.destructionCost = u->GetDestructionCost();
  d.cannotBeDemolished = u->m_bCannotBeDemolished != 0;
  d.flyingResource = u->m_bFlyingResource != 0;
  d.stateModels.clear();
  // A null model still takes a slot, as an empty string, because the position in the list is the
  // state index. With models A, null, B, index 2 must still give B.
  for (const krString* model : u->m_stateModels) d.stateModels.push_back(model ? *model : krString());
  d.lodDistances.assign(u->m_lodDistances.begin(), u->m_lodDistances.end());
  d.forcedLod = u->m_forcedLOD;
  // The prototype's "height" is the second ground dimension, hence the depth of the footprint and
  // not a vertical size.
  d.footprintWidth = u->m_gabaritWidth;
  d.footprintDepth = u->m_gabaritHeight;
  d.treeHeight = u->m_treeHeight;
  d.treeSeed = u->m_treeSeed;
  d.castShadow = u->m_bCastShadow != 0;
  d.batchHighLod = u->m_bBatchHighLod != 0;
  d.useBillboard = u->m_bUseBillboard != 0;
  d.hasHumus = u->m_bHasHumus != 0;
  d.wallLength = u->m_wallLength;
  d.drawInLineStartingLength = u->m_drawInLineStartingLength;
  d.zPerSection = u->m_bZPerSection != 0;
  d.decalZ = u->m_decalZ;
  d.authorizeRecalcZ = u->m_bAuthorizeRecalcZ != 0;
  d.scale = u->m_scale;
  d.posingType = u->m_posingType;
  d.posingSpecific = u->m_posingSpecific;
  d.defenseTower = u->m_defenseTower;
  d.defenseDoor = u->m_defenseDoor;
  d.walkable = u->m_bWalkable != 0;
  d.waitingTower = (u->m_skills & proSKILL_WAITING_TOWER) != 0;
  if (p.m_pTransmitter) {
    d.delayToShoot = p.m_pTransmitter->GetReal("DelayToShoot");
  }
  d.largeFlatten = u->m_bLargeFlatten != 0;
  d.carpets.clear();
  // Carpets belong to buildings only. The list is emptied before this test, so other units have
  // none, and the default margin of 0 stays.
  if (const auto* b = dynamic_cast<const proBuildingPrototype*>(u)) {
    for (const proStateCarpet& step : b->m_stateCarpets) d.carpets.push_back({step.m_state, step.m_carpet});
    d.carpetExtraWidth = b->m_carpetExtraWidth;
  }
  d.erosionRatio = u->m_erosionRatio;
  d.hasParticle = u->m_bParticle != 0;
  d.particleName.AssignString(u->m_particleName);
  d.particleDummy.AssignString(u->m_particleDummy);
  d.specificDistance = u->m_specificDistance;
  d.invalidSoils.assign(u->m_invalidSoils.begin(), u->m_invalidSoils.end());
  d.slopeTolerance = u->m_slopeTolerance;
  d.borderWater = u->m_bBorderWater != 0;
  d.canBeOnSquare = u->m_bCanBeOnSquare != 0;
  d.linearCollisionWidth = u->m_linearCollisionWidth;
  d.showOutline = u->m_bShowGabarit != 0;
  d.showInfo = u->m_bShowInfo != 0;
  d.minLinearLength = u->m_minLinearLength;
  d.maxLinearLength = u->m_maxLinearLength;
  d.maxDistanceToRoads = u->m_maxDistanceToRoads;
  d.resourceType = u->m_resourceType;
  d.resourceRange = u->m_resourceRange;
  d.workerArea = u->m_workerArea;
  d.influenceType = u->m_influenceType;
  d.influenceRange = u->m_influenceRange;
  d.influenceColor = u->m_influenceColor;
  d.influenceRange2 = u->m_influenceRange2;
  d.influenceColor2 = u->m_influenceColor2;
  d.useFlock = u->m_bUseFlock != 0;
  d.flockAnimal.AssignString(u->m_flockAnimal);
  d.flockDensity = u->m_flockDensity;
  d.flockSpeed = u->m_flockSpeed;
  d.flockRadiusCollision = u->m_flockRadiusCollision;
  d.useFishHuntAnim = u->m_bUseFishHuntAnim != 0;
  d.fishHuntAnim.AssignString(u->m_fishHuntAnim);
}

const proPrototype* Find(const char* name) { return FindPrototype(name); }

bool HasTechnology(const proPrototype* prototype) { return prototype->CheckTechnology(); }

// Returns the same address for the same prototype at every call, with the contents rewritten. A
// caller that holds the view sees the new values, but pointers into its strings or vectors may not
// survive the next request. Each call copies all the fields, so a loop does better to fetch the
// view once. The prototype must not be null; entPrototypeDataOf checks that before it calls here.
const entPrototypeData* Data(const proPrototype* prototype) {
  std::unique_ptr<entPrototypeData>& view = Views()[prototype];
  if (!view) view = std::make_unique<entPrototypeData>();
  Fill(*view, *prototype);
  return view.get();
}

// Without a registry the answer is proCLASS_NONE, the same type of value as a real id, so the
// caller has to compare against it.
i32 FindIDByName(const char* name) {
  entClassRegister* registry = entGetClassRegistry();
  return registry ? static_cast<i32>(registry->FindIDByName(name)) : proCLASS_NONE;
}

// Loads the house model once before play: an entity made and dropped.
void WarmUpHouse(proPrototype* prototype) {
  // The house is flagged as out of the world before it gets its prototype and graphic, and is
  // deleted as soon as the graphic has been built. Nothing keeps a pointer to it here.
  entBase* house = entCreateEntity(entCLASS_STANDING);
  if (!house) return;
  house->SetInWorld(false);
  house->SetPrototype(prototype, false);
  house->RebuildGraphic();
  KR_DELETE(house);
}

// All the conditions must hold together: a single one, such as a running construction or a block
// delay of 1, is enough to leave the entity out of the count.
bool Operating(const entBase* e) {
  return e->GetBlockDelay() < 1 && !e->HasConstruction() && e->IsOpen() &&
         e->GetHitPoints() >= entBase::kMinOperatingHitPoints && !e->IsDestroyed() && !e->IsDetached() && e->IsActive();
}

// Works in one of two modes. With houseRule it counts houses by level and ignores the required
// prototype; without it, it counts entities of that prototype and ignores houseLevel. Both modes
// count operating entities only, and the result is 0 without a manager.
u32 CountOperating(const proPrototype* required, bool houseRule, i32 houseLevel) {
  entManager* manager = entManager::GetInstance();
  if (!manager) return 0;
  u32 n = 0;
  for (const entBase* e : manager->GetEntities()) {
    if (!Operating(e)) continue;
    if (houseRule) {
      const auto* house = e->GetClassID() == entCLASS_STANDING ? dynamic_cast<const entStanding*>(e) : nullptr;
      // The && binds before the ?:, so a null house adds 0. The level is a minimum: with
      // houseLevel 3, operating houses of levels 2, 3 and 5 count as 2.
      n += house && house->GetHouseLevel() >= houseLevel ? 1 : 0;
    } else {
      // Compares pointers, not names, so the caller must pass the very prototype object the
      // entities hold.
      n += e->GetPrototype() == required ? 1 : 0;
    }
  }
  return n;
}

void MissingTechnology(const proPrototype* prototype, krWString& out) { prototype->GetMissingTechnologyName(out); }

void DisplayName(const proPrototype* prototype, krWString& out) { prototype->GetDisplayName(out); }

// The first three steps are skipped when their singleton does not exist; the forest brushes and
// the catastrophes are handled in either case.
void PrototypesLoaded() {
  if (entConstruction* construction = entConstruction::GetInstance()) construction->LoadStagePrototypes();
  if (entPosing* posing = entPosing::GetInstance()) posing->CreateSnapAnchor();
  if (entPosingFlags* flags = entPosingFlags::GetInstance()) flags->LoadItems(wdGlobalIni);
  entReloadForestBrushes();
  entLinkCatastrophes();
}

}  // namespace

// The look-ups are gathered in a local table and copied in one go, while the hooks are written
// straight into the shared table. A hook that is not assigned here therefore keeps the value it
// had.
void entConnectPrototypes() {
  entPrototypeLookups lookups;
  lookups.find = &Find;
  lookups.data = &Data;
  lookups.technology = &HasTechnology;
  lookups.missingTechnology = &MissingTechnology;
  lookups.displayName = &DisplayName;
  entSetPrototypeLookups(lookups);
  proEntityHooks& hooks = proGetEntityHooks();
  hooks.m_pFindIDByName = &FindIDByName;
  hooks.m_pWarmUpHouse = &WarmUpHouse;
  hooks.m_pCountOperating = &CountOperating;
  hooks.m_pPrototypesLoaded = &PrototypesLoaded;
  hooks.m_pFieldLayerRead = &simSurfaceModule::AddLayerFromIni;
  // The hook takes a reference and SerializeLayers a pointer, so a small lambda adapts the call.
  // It must capture nothing, or it would no longer convert to a plain function pointer.
  hooks.m_pSerializeFieldLayers = [](krStreamIO& stream) { return simSurfaceModule::SerializeLayers(&stream); };
  hooks.m_pLinkFieldLayers = &simSurfaceModule::LinkLayers;
  hooks.m_pClearFieldLayers = &simSurfaceModule::DeleteLayers;
  proDoodadModule::SetOwnerQuery(&entDoodadOwner);
}

// Default tables hold null look-ups, after which entPrototypeDataOf answers null. The views go
// last, once no look-up can fill them again. The field layers are deleted by a direct call because
// the hook for it has just been reset.
void entDisconnectPrototypes() {
  entSetPrototypeLookups(entPrototypeLookups());
  proGetEntityHooks() = proEntityHooks();
  proDoodadModule::SetOwnerQuery(nullptr);
  simSurfaceModule::DeleteLayers();
  Views().clear();
}
