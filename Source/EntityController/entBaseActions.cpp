// The entity base's gameplay actions (destroy, close, open, repair,
// upgrade), its hit points, repair price and running cost.
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entActionText.h"
#include "EntityController/entBase.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWallDefense.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proGeneralManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simHistoric.h"

namespace {

// Amounts of gold paid or refunded are drawn in white; the red below is kept for lost hit points.
constexpr u32 kWhite = 0xFFFFFFFFu;
// Losses show in red: the colour bytes 0, 0, 255, 255.
constexpr u32 kLossColour = 0xFFFF0000u;
// The upgrade actions form one unbroken range with both ends included, hence the + 1. Action
// entACTION_UPGRADE_FIRST + k stands for entry k of the prototype's upgrade list.
constexpr u32 kMaxUpgrades = entACTION_UPGRADE_LAST - entACTION_UPGRADE_FIRST + 1;

bool ScreenInPlay() { return genModuleChrono::IsScreenInPlay(); }

bool GeneralAttacking() {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  return hooks.generalAttacking();
}

u64 GameTime() {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  return hooks.gameTime();
}

void PlaySound(const char* name) {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  hooks.playSound(name);
}

// The farms and gardens whose upgrade is a change of crop: their action reads
// "modify" and their sounds are attached again.
constexpr const char* kCropNames[] = {"Poultry_Farm", "Kitchen_Garden", "Flowery_Garden", "Pigsty"};
constexpr const char* kTroopsPrototype = "troops";

bool IsCropName(const char* name) {
  // strcasecmp must not be given a null pointer, so a missing name counts as no crop.
  if (!name) return false;
  return std::any_of(std::begin(kCropNames), std::end(kCropNames),
                     [name](const char* crop) { return strcasecmp(crop, name) == 0; });
}

// Gives an empty string, not null, when the prototype has no data, so callers can compare the
// result or test its first character directly.
const char* PrototypeName(const proPrototype* prototype) {
  const entPrototypeData* values = entPrototypeDataOf(prototype);
  return values ? values->name.GetText() : "";
}

i32 DemolitionCostFactor() {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  return hooks.demolitionCostFactor();
}

// The cost hint of a button: "<budget> <amount>", then the technologies the
// prototype still lacks. The amount is formatted with `amountFormat`.
template <class Amount>
void FormatCostHint(krWString& hint, const char* amountFormat, Amount amount, const proPrototype* prototype) {
  // The format is built in two steps: "%%ls" comes out of snprintf as "%ls" for the second pass,
  // so "%d" gives "%ls %d", or "%ls %d" and a second line "%ls %ls" when technologies are missing.
  // The type of the amount must match amountFormat: a double for "%0.f", an i32 for "%d".
  krWString missing;
  entPrototypeMissingTechnology(prototype, missing);
  const krWString budget = entLocalText("TEXT_BOX_BUILDING_EFFICIENT_BUDGET");
  char format[32];
  if (missing.GetLength() == 0) {
    std::snprintf(format, sizeof(format), "%%ls %s", amountFormat);
    entFormatWide(hint, format, budget.GetText(), amount);
  } else {
    std::snprintf(format, sizeof(format), "%%ls %s\n%%ls %%ls", amountFormat);
    const krWString need = entLocalText("HINT_ACTION_NEEDTECHNO");
    entFormatWide(hint, format, budget.GetText(), amount, need.GetText(), missing.GetText());
  }
}

bool IsUpgrade(u32 action) { return action >= entACTION_UPGRADE_FIRST && action <= entACTION_UPGRADE_LAST; }

// A fishing or hunting building works only with its resource.
bool LacksItsResource(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  // Only these two kinds depend on a linked resource; for others the answer is false even when
  // nothing is linked.
  const bool fishOrHunt =
      data && (data->posingSpecific == entSPECIFIC_FISH || data->posingSpecific == entSPECIFIC_HUNT);
  return fishOrHunt && !entity.GetLinkedResource();
}

bool IsClosable(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  return data && data->closable;
}

u32 UpgradeCount(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  // Names past the action range are ignored because no action could select them. A result above 0
  // also proves that the prototype data exists, which UpgradeTarget and GetActionText rely on when
  // they index upgradeNames.
  return data ? static_cast<u32>(std::min<size_t>(data->upgradeNames.size(), kMaxUpgrades)) : 0;
}

// The values of upgrade k's target and its cost (the target's construction
// cost); null when k is past the list or no prototype has the name.
const proPrototype* UpgradeTarget(const entBase& entity, u32 k, i32& cost) {
  // Here cost is left untouched, so callers set it to 0 beforehand.
  if (k >= UpgradeCount(entity)) return nullptr;
  const proPrototype* target = entFindPrototype(entity.GetPrototypeData()->upgradeNames[k].GetText());
  const entPrototypeData* values = entPrototypeDataOf(target);
  // A wall defence works out its own upgrade price; other entities pay the target's construction
  // cost. Both are cut to whole gold, so 149.9 becomes 149, and the hint, the affordability test
  // and the charge all use that same figure.
  if (const auto* defence = dynamic_cast<const entWallDefense*>(&entity))
    cost = static_cast<i32>(defence->GetUpgradeCost(target));
  else
    cost = values ? static_cast<i32>(values->constructionCost) : 0;
  return target;
}

// A cell of the entity lies on the land of an active army general that is
// not preparing an invasion.
bool RepairAnytime() {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  return hooks.repairAnytime();
}

// Without a general manager no land counts as held. The entity's cells come as untyped pointers
// and are cast into a typed list for the territory test.
bool HeldByArmyGeneral(const entBase& entity) {
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (!generals) return false;
  std::vector<simTerritoryCell*> cells;
  for (void* cell : entity.GetTerritoryCells()) cells.push_back(static_cast<simTerritoryCell*>(cell));
  return generals->IsInActiveEnemyTerritory(cells);
}

// A plain entity (a troop banner) stands for its home when that is a wall
// or a keep; null otherwise.
entBase* TroopHolder(const entBase& plain) {
  entBase* home = plain.GetLinkedResource();
  if (!home) return nullptr;
  // Other kinds of home give null too, and the callers pass that null on to the troop manager as
  // the holder.
  const u32 classId = home->GetClassID();
  return classId == entCLASS_WALL || classId == entCLASS_DUNGEON ? home : nullptr;
}

bool IsMainKeep(const entBase& entity) {
  return entity.GetClassID() == entCLASS_DUNGEON && entDungeon::GetMainKeep() == &entity;
}

// The history's monthly balance takes the refund, and its list of buildings
// destroyed the event.
void RecordDemolition(const entBase& entity, i32 amount) {
  simHistoric* history = simHistoric::GetInstance();
  if (!history) return;
  history->AddSpending(amount);
  const char* name = PrototypeName(entity.GetPrototype());
  // A nameless prototype still counts in the monthly balance above but gets no entry in the list
  // of destroyed buildings.
  if (!name[0]) return;
  f32 position[3] = {0.f, 0.f, 0.f};
  // Without a scene node the record keeps the position 0, 0, 0.
  if (sgGraphic* node = entity.GetSceneNode()) {
    kmPnt3<float> at;
    node->GetWorldPosition(&at);
    position[0] = at.x, position[1] = at.y, position[2] = at.z;
  }
  history->AddActionRecord(name, amount, position);
}

// The number floats at the entity's world position, so nothing is drawn without a scene node. The
// sign is passed on as given: ModifyHitPoints sends a negative loss, while the gold callers send
// the price as a positive number even when it is paid.
void ShowAmount(entBase& entity, f32 amount, u32 colour) {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  sgGraphic* node = entity.GetSceneNode();
  if (!node) return;
  kmPnt3<float> position;
  node->GetWorldPosition(&position);
  hooks.showFloatingNumber(amount, position, colour);
}

}  // namespace

krWString entLocalText(const char* key) {
  krWString out;
  const entPosingServices& services = entPosingServices::Get();
  services.lookupText(key, out);
  return out;
}

krWString entActionKeyText(u32 action) {
  const entPlayerActionModule* module = entPlayerActionModule::GetInstance();
  // The default key stands in while no action module exists, so a button still gets a label.
  return entLocalText(module ? module->GetActionKey(action).GetText() : entPlayerActionModule::kDefaultKey);
}

// Adds delta to the hit points, keeps them from going below 0 and tells OnHitPointsChanged the old
// and new values. That call comes last, after clamping, and is made even if the value did not
// change.
void entBase::ModifyHitPoints(f32 delta, bool show) {
  const f32 old = m_hitPoints;
  // Losses smaller than one point draw no number: with show set, -0.5 stays silent and -1 is
  // shown.
  const bool shownLoss = show && delta <= -1.f;
  m_hitPoints += delta;
  if (m_hitPoints < 0.f) {
    m_hitPoints = 0.f;
  } else if (!shownLoss) {
    // Gains stop at the maximum: 95 of 100 plus 20 gives 100. This cap is not applied on a shown
    // loss.
    m_hitPoints = std::min(m_hitPoints, GetDamagePoints());
  }
  if (shownLoss) ShowAmount(*this, delta, kLossColour);
  // The animals hide while the hit points are 0.
  if (m_pFlock && old > 0.f && m_hitPoints == 0.f) m_pFlock->SetVisible(false);
  if (m_pFlock && old == 0.f && m_hitPoints > 0.f) m_pFlock->SetVisible(true);
  OnHitPointsChanged(old, m_hitPoints);
}

// The price is the missing share of the entity's cost: 150 of 200 hit points at a cost of 1000
// gives 0.25 * 1000 = 250. The result -1 means there is nothing to repair, so callers must test
// for a negative value before they charge or show it.
f32 entBase::GetRepairCost() {
  const f32 max = GetDamagePoints();
  if (max <= 0.f || m_hitPoints >= max) return -1.f;
  return (1.f - m_hitPoints / max) * GetCost();
}

void entBase::Repair(bool free) {
  const f32 max = GetDamagePoints();
  // The test on max also guards the division below. With free set, the hit points are restored
  // without touching the city's gold.
  if (!free && max > 0.f) {
    // Hit points above the maximum give a negative share, which the test below turns into no
    // charge; they are then brought down to the maximum.
    const f32 share = std::min(1.f - m_hitPoints / max, 1.f);
    const f32 cost = GetCost();
    if (cost > 0.f && share > 0.f) {
      simCity::ChangeGold(-(cost * share));
      ShowAmount(*this, cost * share, kWhite);
    }
  }
  m_hitPoints = max;
  if (m_pFlock) m_pFlock->SetVisible(true);
  InvalidateWallFeeling();
}

f32 entBase::GetMonthlyCost() {
  // An entity costs nothing while it is blocked, under construction, closed, too damaged to
  // operate, destroyed, detached or inactive. Otherwise the cost is a fixed part plus a part per
  // worker: 20 + 1.5 * 4 workers = 26.
  if (m_blockDelay >= 1 || m_pConstruction || !m_bOpen || m_hitPoints < kMinOperatingHitPoints || m_bDestroyed ||
      m_bDetached || !IsActive())
    return 0.f;
  const entPrototypeData* data = GetPrototypeData();
  if (!data) return 0.f;
  return data->upkeepCost + data->upkeepCostByWorker * static_cast<f32>(GetWorkerCount());
}

// Index -1 means not queued, which CanDoAction tests with >= 0. The fields are reset even when
// there is no construction manager. The target name is wiped as well, so it must be read before
// this call.
void entBase::LeaveUpgradeQueue() {
  if (entConstruction* construction = entConstruction::GetInstance()) construction->RemoveUpgrade(this);
  m_upgradeQueueIndex = -1;
  m_upgradeQueueTime = 0;
  m_upgradeTarget.Assign("");
}

void entBase::LeaveRepairQueue() {
  if (entConstruction* construction = entConstruction::GetInstance()) construction->RemoveRepair(this);
  m_repairQueueIndex = -1;
  m_repairQueueTime = 0;
}

// Tells whether the entity's state allows an action. Gold and technology are not looked at here;
// IsActionEnabled checks those. The two must stay in step with DoAction when a rule changes.
bool entBase::CanDoAction(u32 action) {
  if (GetClassID() == entCLASS_BASE) return TroopsPackageManager::IsTroopActionOffered(TroopHolder(*this), action);
  if (m_pConstruction || m_bDestroyed || m_upgradeQueueIndex >= 0 || !IsActive()) return false;
  const entPrototypeData* data = GetPrototypeData();
  switch (action) {
    case entACTION_DESTROY:
      if (IsMainKeep(*this)) return false;
      // The ban on demolition holds only while a screen is in play, and an entity without a
      // prototype is not bound by it.
      return !m_pPrototype || !(data && data->cannotBeDemolished) || !ScreenInPlay();
    case entACTION_CLOSE_BUILDING:
      return !IsRuined() && IsClosable(*this) && m_bOpen;
    case entACTION_OPEN_BUILDING:
      return !IsRuined() && IsClosable(*this) && !m_bOpen && !LacksItsResource(*this);
    case entACTION_REPAIR:
      if (GetClassID() == entCLASS_BRIDGE || GetRepairCost() < 0.f || LacksItsResource(*this) ||
          m_repairQueueIndex >= 0 || GeneralAttacking())
        return false;
      // A ruin can be repaired unless it is the main keep, and on land held by an active army
      // general only when the repair-anytime hook allows it.
      if (IsRuined()) return !IsMainKeep(*this) && (RepairAnytime() || !HeldByArmyGeneral(*this));
      // A closed building offers no repair of its own: opening it already charges for the damage.
      return !IsClosable(*this) || m_bOpen;
    default:
      // The subtraction is unsigned, but IsUpgrade has already ruled out smaller actions. With 3
      // upgrade names the offsets 0 to 2 pass and 3 fails.
      if (IsUpgrade(action)) return !IsRuined() && action - entACTION_UPGRADE_FIRST < UpgradeCount(*this);
      return false;
  }
}

bool entBase::IsActionEnabled(u32 action) {
  if (GetClassID() == entCLASS_BASE) return TroopsPackageManager::IsTroopActionOffered(TroopHolder(*this), action);
  if (!IsAvailable()) return false;
  const entPrototypeData* data = GetPrototypeData();
  switch (action) {
    case entACTION_DESTROY: {
      if (IsMainKeep(*this)) return true;
      if (data && data->cannotBeDemolished && ScreenInPlay()) return false;
      const f32 cost = entConstruction::GetDemolitionCost(*this);
      // Outside a screen in play the price does not matter; during play the city must be able to
      // pay it.
      return !ScreenInPlay() || simCity::CanAfford(cost);
    }
    case entACTION_CLOSE_BUILDING:
      return !IsRuined() && IsClosable(*this) && m_bOpen;
    case entACTION_OPEN_BUILDING:
      return !IsRuined() && simCity::CanAfford(entConstruction::GetReopenCost(*this)) &&
             entPrototypeHasTechnology(m_pPrototype) && IsClosable(*this) && !m_bOpen;
    case entACTION_REPAIR: {
      // A closed building passes only if it is ruined, and one already waiting in the repair queue
      // cannot be queued twice.
      if (GetClassID() == entCLASS_BRIDGE || m_repairQueueIndex >= 0 || !(m_bOpen || IsRuined())) return false;
      if (!entPrototypeHasTechnology(m_pPrototype)) return false;
      const f32 cost = GetRepairCost();
      return cost >= 0.f && simCity::CanAfford(cost);
    }
    default: {
      if (!IsUpgrade(action) || !m_pPrototype || IsRuined()) return false;
      i32 cost = 0;
      const proPrototype* target = UpgradeTarget(*this, action - entACTION_UPGRADE_FIRST, cost);
      if (!target || !entPrototypeHasTechnology(target)) return false;
      return simCity::CanAfford(static_cast<f32>(cost));
    }
  }
}

// Carries the action out and returns whether it was handled. It repeats the price and technology
// checks for opening, repair and upgrade, since gold may have changed after the button was drawn,
// and takes the gold before it queues the work.
bool entBase::DoAction(u32 action) {
  if (GetClassID() == entCLASS_BASE) {
    TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    return troops && troops->DoTroopAction(TroopHolder(*this), action);
  }
  if (action == entACTION_HIRE_TROOPS || action == entACTION_TAKE_TROOPS) {
    // The troop buttons act on the wall that the selection shows.
    entBase* selected = entPosingServices::Get().selectedEntity();
    // The test against this stops endless recursion: if the selected wall runs this same method,
    // it finds itself as the selection and returns false.
    return selected && selected != this && selected->GetClassID() == entCLASS_WALL && selected->DoAction(action);
  }
  if (!IsAvailable() || action > entACTION_UPGRADE_LAST) return false;
  const entPrototypeData* data = GetPrototypeData();
  switch (action) {
    case entACTION_DESTROY: {
      if (data && data->cannotBeDemolished && ScreenInPlay()) return false;
      // Troops must leave first: the adviser shows a message and nothing is charged or destroyed.
      if (GetTroopPackage()) {
        const entTroopHooks& troops = entTroopHooks::Get();
        troops.adviser(troops.localisedText("CANDESTROYTROOPS"), entADVISER_PICTURE, entADVISER_MS, entADVISER_MS);
        return false;
      }
      // A closed building is reopened before the demolition price is read, so the price is that of
      // the reopened state.
      if (!m_bOpen) Reopen();
      const i32 amount =
          static_cast<i32>(entConstruction::GetDemolitionCost(*this) * static_cast<f32>(DemolitionCostFactor()));
      RecordDemolition(*this, amount);
      simCity::ChangeGold(static_cast<f32>(amount));
      ShowAmount(*this, static_cast<f32>(amount), kWhite);
      if (strcasecmp(PrototypeName(m_pPrototype), kTroopsPrototype) == 0) {
        ReleaseTroopPackage(GetTroopPackage());
        return true;
      }
      StartDemolition();
      // If StartDemolition sets up no construction there is nothing to wait for, and the entity is
      // destroyed at once. The lines after this use no member of the entity.
      if (!m_pConstruction) Destroy();
      PlaySound("CLIC_DESTROY");
      return true;
    }
    case entACTION_CLOSE_BUILDING:
      Close();
      return true;
    case entACTION_OPEN_BUILDING:
      if (!IsRuined() && !m_bOpen) {
        // A closed building reopens at once, its damage paid and made whole.
        const f32 cost = entConstruction::GetReopenCost(*this);
        if (!simCity::CanAfford(cost)) return false;
        if (cost > 0.f) {
          simCity::ChangeGold(-cost);
          ShowAmount(*this, cost, kWhite);
        }
        Reopen();
        return true;
      }
      // Opening a building that is ruined or already open is treated as a repair request.
      [[fallthrough]];
    case entACTION_REPAIR: {
      if (GetClassID() == entCLASS_BRIDGE) return false;
      const f32 cost = GetRepairCost();
      // A repair the city cannot pay is refused: nothing is done.
      if (cost < 0.f || !simCity::CanAfford(cost)) return false;
      simCity::ChangeGold(-cost);
      ShowAmount(*this, cost, kWhite);
      // The price is already paid here and the work only joins the queue; the hit points are not
      // changed by this step.
      QueueRepair(GameTime());
      return true;
    }
    default: {
      if (!m_pPrototype) return false;
      if (IsRuined()) return true;
      // An action below the upgrade range wraps to a huge unsigned number here, so the next test
      // rejects it as well.
      const u32 k = action - entACTION_UPGRADE_FIRST;
      if (k >= UpgradeCount(*this)) return false;
      i32 cost = 0;
      const proPrototype* target = UpgradeTarget(*this, k, cost);
      if (!target || !entPrototypeHasTechnology(target) || !simCity::CanAfford(static_cast<f32>(cost))) return false;
      simCity::ChangeGold(-static_cast<f32>(cost));
      ShowAmount(*this, static_cast<f32>(cost), kWhite);
      const entPrototypeData* values = entPrototypeDataOf(target);
      // The target is handed over by name, not by pointer; ApplyQueuedUpgrade looks the prototype
      // up again when the upgrade is due.
      QueueUpgrade(values ? values->name.GetText() : "", GameTime());
      PlaySound("CLIC_UPGRADE");
      InvalidateWallFeeling();
      return true;
    }
  }
}

// Builds the closed outline of the flock's ground from the scene's dummy nodes, using x and y
// only.
void entBase::GetFlockPolygon(kmPolygonContour& polygon) {
  polygon.clear();
  char name[32];
  for (u32 i = 0;; ++i) {
    std::snprintf(name, sizeof(name), "dummy_flock%u", i);
    sgNode* dummy = FindDummy(name);
    // The dummies must be numbered from 0 without gaps: if dummy_flock2 is missing, dummy_flock3
    // is never read.
    if (!dummy) break;
    kmPnt3<float> at;
    dummy->GetWorldPosition(&at);
    polygon.push_back(kmPnt2<float>(at.x, at.y));
  }
  // A model without flock dummies uses the entity's footprint instead.
  if (polygon.empty()) AddFootprintToPolygon(polygon, 0.f, 0.f);
  if (!polygon.empty()) {
    // The first point is repeated to close the contour, so 4 dummies give 5 points. It is copied
    // first because push_back may move the storage that polygon[0] lives in.
    const kmPnt2<float> first = polygon[0];
    polygon.push_back(first);
  }
}

// Fills the button's label and its price hint. On false the caller must not use either text. The
// technologies listed in an upgrade's hint are those of the target, while opening and repair list
// those of the current prototype.
bool entBase::GetActionText(u32 action, krWString* text, krWString* hint) {
  if (!text || !hint || !IsAvailable()) return false;
  switch (action) {
    case entACTION_DESTROY: {
      if (IsMainKeep(*this) || (!m_pPrototype && GetClassID() != entCLASS_WALL_DEFENSE)) return false;
      const krWString name = entActionKeyText(action);
      entFormatWide(*text, "%ls", name.GetText());
      const krWString profit = entLocalText("GAMEPLAYACTION_TEXT_PROFIT");
      entFormatWide(*hint, "%ls %0.f", profit.GetText(), static_cast<f64>(entConstruction::GetDemolitionCost(*this)));
      return true;
    }
    case entACTION_OPEN_BUILDING:
    case entACTION_REPAIR: {
      const f32 cost = action == entACTION_REPAIR ? GetRepairCost() : entConstruction::GetReopenCost(*this);
      // A negative repair cost means there is no damage, so no label is made for it.
      if (action == entACTION_REPAIR && (GetClassID() == entCLASS_BRIDGE || cost < 0.f)) return false;
      const krWString name = entActionKeyText(action);
      entFormatWide(*text, "%ls", name.GetText());
      FormatCostHint(*hint, "%0.f", static_cast<f64>(cost), m_pPrototype);
      return true;
    }
    default: {
      if (!IsUpgrade(action) || !m_pPrototype || IsRuined()) return false;
      const u32 k = action - entACTION_UPGRADE_FIRST;
      if (k >= UpgradeCount(*this)) return false;
      i32 cost = 0;
      const proPrototype* target = UpgradeTarget(*this, k, cost);
      const char* targetName = GetPrototypeData()->upgradeNames[k].GetText();
      const krWString label =
          IsCropName(targetName) ? entLocalText("GAMEPLAYACTION_MODIFY") : entActionKeyText(entACTION_UPGRADE_FIRST);
      krWString display;
      if (target)
        entPrototypeDisplayName(target, display);
      else
        StringToUnicodeInto(krString(targetName), display);
      entFormatWide(*text, "%ls : %ls", label.GetText(), display.GetText());
      FormatCostHint(*hint, "%d", cost, target);
      return true;
    }
  }
}

void entBase::ApplyQueuedUpgrade() {
  const proPrototype* target = entFindPrototype(m_upgradeTarget.GetText());
  // A name no prototype has any more: the entity keeps its own.
  const bool crop = target && IsCropName(PrototypeName(target));
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  // The order matters: the sounds stop before the prototype changes and are attached again once
  // the new one is in place.
  if (crop) hooks.stopEntitySounds(this);
  if (target) ChangePrototype(target);
  if (crop) hooks.attachEntitySound(this);
  // This comes last because it clears m_upgradeTarget, and it runs even when no prototype was
  // found, so a stale name cannot keep the entity in the queue.
  LeaveUpgradeQueue();
}
