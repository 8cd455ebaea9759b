// The natives that read and drive the player's city: its treasury and food,
// its people, houses and soldiers, the counts by prototype and territory
// cell, the forced construction, the razzia settings, the catastrophes, and
// the numbers of the city level, the upset and the difficulty. Each checks
// its arguments and calls the owner of the figure.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entForest.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleScript.h"
#include "PrototypeController/proGeneralManager.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// GetNbHousesByLevelOnTerritory hands this name to the count by prototype; the other house counts
// walk the manager's house list instead and do not use it.
constexpr const char* kHousePrototype = "house";
// Passed as the level by counts that do not filter on level; GetNbHousesByLevelOnTerritory passes
// a real minimum through the same parameter.
constexpr i32 kAnyLevel = -1;
constexpr i64 kMillisecondsPerSecond = 1000;
constexpr f32 kPercent = 0.01f;
// Highest index that SetUpsetTaxImpact may write in the tax impact table, which is indexed by
// upset state.
constexpr i32 kLastUpsetState = simCityVar::kUpsetStates - 1;

// The seconds are widened before the multiplication, so it cannot overflow 32 bits: 3,000,000 s
// gives 3,000,000,000 ms, more than an i32 holds. A negative number of seconds stays negative.
i64 Milliseconds(i32 seconds) { return static_cast<i64>(seconds) * kMillisecondsPerSecond; }

// Caps the size at INT32_MAX before narrowing, so a huge count cannot turn negative in a script.
i32 CountOf(size_t n) { return static_cast<i32>(std::min<size_t>(n, INT32_MAX)); }

// The entities of one of the manager's lists that pass the test.
template <class Test>
i32 CountInList(entList list, Test test) {
  // Without a manager the count is 0, so a script gets a number in any case. The test receives
  // each pointer of the list as it stands; the granary and keep tests use theirs unchecked, so
  // those lists must hold no null.
  const entManager* manager = entManager::GetInstance();
  if (!manager) return 0;
  const entManager::EntityList& entities = manager->GetList(list);
  return CountOf(static_cast<size_t>(std::count_if(entities.begin(), entities.end(), test)));
}

// Counts active houses of at least the given level: a minimum of 2 takes levels 2 and 3 but not 1.
// With destroyedOnly the house must also have fewer hit points than the operating minimum, so a
// destroyed house counts only while it is still active. Without that flag such a house is counted
// among the others.
i32 CountHouses(i32 minimumLevel, bool destroyedOnly) {
  return CountInList(entLIST_HOUSES, [=](const entBase* e) {
    // An entry of the list that is no entStanding gives null here and is left out of the count.
    const auto* house = dynamic_cast<const entStanding*>(e);
    return house && house->IsActive() && house->GetHouseLevel() >= minimumLevel &&
           (!destroyedOnly || house->GetHitPoints() < entBase::kMinOperatingHitPoints);
  });
}

// The territory cell of that name (case ignored), null without one.
const void* FindCell(const krString& name) {
  // The result is null for an unknown name and also when there is no territory module. Callers
  // must test it before counting, because a null cell given to CountOfPrototype means no
  // restriction to a cell.
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  return territories ? territories->FindCellByName(name.GetText()) : nullptr;
}

// A null cell together with kAnyLevel counts the prototype everywhere and at any level, which is
// how GetNbProto calls it.
i32 CountOfPrototype(const krString& prototype, const void* cell, i32 level) {
  const entManager* manager = entManager::GetInstance();
  return manager ? static_cast<i32>(manager->CountEntitiesOfPrototype(prototype.GetText(), cell, level)) : 0;
}

// Null means either that there is no manager or that no entity of the prototype was found; callers
// treat both alike.
entBase* FirstOfPrototype(const krString& prototype) {
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->FindFirstEntityOfPrototype(prototype.GetText()) : nullptr;
}

// The caller's function picks which count to ask of the troops manager; the null test and the
// narrowing to i32 are kept here once for all the soldier natives.
template <class Count>
i32 CountSoldiers(Count count) {
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  return troops ? static_cast<i32>(count(*troops)) : 0;
}

void SetBlockedCell(const krString& cell, bool blocked) {
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance())
    territories->SetCellBlockedByName(cell.GetText(), blocked);
}

// Points at the manager's own state, so what the natives write through it takes effect directly.
// It is fetched anew for each call and is null without a manager.
proRazziaState* Razzia() {
  proGeneralManager* generals = proGeneralManager::GetInstance();
  return generals ? &generals->GetRazzia() : nullptr;
}

simCityVar* Variables() { return simCityVar::Get(); }

// A catastrophe of the kind: the strength in percent scaled by the
// difficulty's strength of the kind, the delay and duration in seconds.
void StartCatastrophe(simCataKind kind, i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  simCityVar* variables = Variables();
  if (!variables) return;
  const simDifficultyTable* difficulty = simDifficultyTable::Get();
  // Without a difficulty table the script's percentage applies unscaled. With 50 percent and a
  // factor of 1.2 the strength passed on is 50 x 1.2 x 0.01 = 0.6; nothing here limits it to 1.
  const f32 strength = difficulty ? difficulty->GetFactor(simDiffCataStrength(kind)) : 1.f;
  variables->StartCatastrophe(kind, static_cast<f32>(percent) * strength * kPercent, Milliseconds(delay),
                              Milliseconds(duration), messageKey.GetText());
}

// Both bounds are included.
bool InRange(i32 value, i32 low, i32 high) { return value >= low && value <= high; }

// The neutral factor 1 stands in when there is no difficulty table, so a script can multiply by
// the result without testing it.
f32 DifficultyFactor(simDiff entry) {
  const simDifficultyTable* difficulty = simDifficultyTable::Get();
  return difficulty ? difficulty->GetFactor(entry) : 1.f;
}

}  // namespace

// ---- treasure, food, population, houses and soldiers ----------------------------------

void genFunctionsScript::SetTreasure(i32 gold) {
  // The treasury takes an f32, which holds whole numbers exactly only up to 16,777,216; a larger
  // sum may be rounded. Negative sums are passed on, unlike in SetFood.
  if (simCity* city = simCity::GetInstance()) city->SetGold(static_cast<f32>(gold));
}

i32 genFunctionsScript::GetTreasure() {
  const simCity* city = simCity::GetInstance();
  if (!city) return 0;
  // Drops the fraction towards zero, so 1234.9 gives 1234. The clamp comes before the cast because
  // converting a value outside the i32 range is undefined, and it works in f64 because an f32
  // cannot hold INT32_MAX exactly.
  return static_cast<i32>(std::clamp<f64>(std::trunc(city->GetGold()), INT32_MIN, INT32_MAX));
}

void genFunctionsScript::SetFood(i32 food) {
  // Refused before the cast to u32 below, which would turn -1 into 4,294,967,295. Zero is accepted
  // and empties the stock.
  if (food < 0) {
    KR_LOG(krLOG_FAILED, "SetFood : %d is no amount of food", food);
    return;
  }
  if (simCity* city = simCity::GetInstance()) city->SetGranaryFood(static_cast<u32>(food));
}

i32 genFunctionsScript::GetFood() {
  const simCity* city = simCity::GetInstance();
  return city ? city->GetGranaryFood() : 0;
}

i32 genFunctionsScript::GetPopulation() {
  const simCity* city = simCity::GetInstance();
  return city ? static_cast<i32>(city->GetResidents()) : 0;
}

i32 genFunctionsScript::GetPopulationAndSoldiers() {
  const simCity* city = simCity::GetInstance();
  return city ? static_cast<i32>(city->GetResidentsAndSoldiers()) : 0;
}

i32 genFunctionsScript::IsMainTowerDestroyed() {
  const entDungeon* keep = entDungeon::GetMainKeep();
  // A city without a main keep also answers 1, so a script cannot tell a keep that was never built
  // from one that fell. A keep standing exactly at the operating minimum is not destroyed.
  return !keep || keep->GetHitPoints() < entBase::kMinOperatingHitPoints ? 1 : 0;
}

// INT32_MIN as the minimum lets every level through, so only the active test of CountHouses
// remains; houses below the operating hit points are included.
i32 genFunctionsScript::GetNbHouses() { return CountHouses(INT32_MIN, false); }

i32 genFunctionsScript::GetNbHousesDestroyed() { return CountHouses(INT32_MIN, true); }

i32 genFunctionsScript::GetNbHousesByLevel(i32 minimumLevel) { return CountHouses(minimumLevel, false); }

i32 genFunctionsScript::GetNbHousesByLevelOnTerritory(i32 minimumLevel, const krString& territory) {
  // An unknown territory must give 0 here: passed on as null, it would count the houses of all
  // territories.
  const void* cell = FindCell(territory);
  return cell ? CountOfPrototype(krString(kHousePrototype), cell, minimumLevel) : 0;
}

i32 genFunctionsScript::GetNbPlayerSoldiers() {
  return CountSoldiers([](const TroopsPackageManager& troops) { return troops.CountPlayerUnits(); });
}

i32 genFunctionsScript::GetNbPlayerSoldiersInCamp() {
  return CountSoldiers([](const TroopsPackageManager& troops) { return troops.CountPlayerUnitsInTrainingCamps(); });
}

i32 genFunctionsScript::GetNbPlayerSoldiersOnWalls() {
  return CountSoldiers([](const TroopsPackageManager& troops) { return troops.CountPlayerUnitsOnWalls(); });
}

i32 genFunctionsScript::GetNbPlayerSoldiersInMainDungeon() {
  // The main keep is looked up at the moment of the call, so the count follows the keep the city
  // has now.
  return CountSoldiers(
      [](const TroopsPackageManager& troops) { return troops.CountPlayerUnitsInMainKeep(entDungeon::GetMainKeep()); });
}

i32 genFunctionsScript::GetNbPlayerSoldiersInDungeons() {
  return CountSoldiers([](const TroopsPackageManager& troops) { return troops.CountPlayerUnitsInKeeps(); });
}

// ---- city queries and actions ---------------------------------------------------------

i32 genFunctionsScript::GetNbGranaries() {
  // The class test must come first: it is what makes the static_cast to entGranary valid. A
  // granary whose food is not live is left out.
  return CountInList(entLIST_GRANARIES, [](const entBase* e) {
    return e->IsKindOf(entCLASS_GRANARY) && static_cast<const entGranary*>(e)->IsFoodLive();
  });
}

i32 genFunctionsScript::GetNbKeeptower() {
  // Only activity counts; hit points are not looked at, so a badly damaged keep that is still
  // active is included.
  return CountInList(entLIST_KEEPS, [](const entBase* e) { return e->IsActive(); });
}

i32 genFunctionsScript::GetNbFields() {
  // Takes every entry of the field list, without the activity test applied to houses and keeps.
  return CountInList(entLIST_FIELDS, [](const entBase*) { return true; });
}

i32 genFunctionsScript::GetNbProto(const krString& prototype) {
  return CountOfPrototype(prototype, nullptr, kAnyLevel);
}

i32 genFunctionsScript::GetNbProtoOnTerritory(const krString& prototype, const krString& cell) {
  // As with the houses by territory, an unknown cell gives 0 rather than the count over all cells.
  const void* found = FindCell(cell);
  return found ? CountOfPrototype(prototype, found, kAnyLevel) : 0;
}

i32 genFunctionsScript::GetHpFirstProto(const krString& prototype) {
  const entBase* first = FirstOfPrototype(prototype);
  // Truncated and clamped as in GetTreasure. A result of 0 means either no such entity or less
  // than one hit point left, since 0.7 becomes 0.
  return first ? static_cast<i32>(std::clamp<f64>(std::trunc(first->GetHitPoints()), INT32_MIN, INT32_MAX)) : 0;
}

i32 genFunctionsScript::IsMaxHpFirstProto(const krString& prototype) {
  const entBase* first = FirstOfPrototype(prototype);
  // The comparison is exact, so the slightest damage gives 0, even where GetHpFirstProto would
  // still show the same whole number. No entity gives 0 too.
  return first && first->GetHitPoints() == first->GetMaxHitPoints() ? 1 : 0;
}

void genFunctionsScript::ForcePlayerConstruction(const krString& prototype) {
  genModuleScript* module = genModuleScript::GetInstance();
  // An empty name is ignored, so calling this with one does not clear a construction already
  // forced.
  if (module && prototype.GetLength() != 0) module->ForcedConstruction = prototype;
}

void genFunctionsScript::UpgradeAllWalls(const krString& prototype) {
  entManager* manager = entManager::GetInstance();
  // The prototype is resolved before any wall is touched; an unknown name leaves all of them as
  // they are.
  const proPrototype* upgrade = entFindPrototype(prototype.GetText());
  if (!manager || !upgrade) return;
  // A new prototype may file the element in other lists: walk a copy.
  const entManager::EntityList walls = manager->GetList(entLIST_WALL_DEFENCES);
  for (entBase* wall : walls) wall->ChangePrototype(upgrade);
}

void genFunctionsScript::KillAllTrees() {
  if (entForestModule* forests = entForestModule::GetInstance()) forests->RemoveAllForests();
}

void genFunctionsScript::BlockPosingCell(const krString& cell) { SetBlockedCell(cell, true); }

void genFunctionsScript::UnblockPosingCell(const krString& cell) { SetBlockedCell(cell, false); }

// ---- food, gold, soldier share and razzias --------------------------------------------

void genFunctionsScript::AddFood(i32 amount) {
  if (simCity* city = simCity::GetInstance()) city->GiveFood(amount);
}

// ChangeGold is called on the class, not on an instance, so there is no null test here as in
// AddFood. A negative amount is passed on as it is.
void genFunctionsScript::AddGold(i32 amount) { simCity::ChangeGold(static_cast<f32>(amount)); }

void genFunctionsScript::BlockEnemyRazziaAndExtension() {
  // The flag is set, not counted: after several blocks a single StopBlockEnemyRazziaAndExtension
  // lifts them all.
  if (proRazziaState* razzia = Razzia()) razzia->blocked = 1;
}

void genFunctionsScript::StopBlockEnemyRazziaAndExtension() {
  if (proRazziaState* razzia = Razzia()) razzia->blocked = 0;
}

void genFunctionsScript::SetRazziaDelay(i32 seconds) {
  // Scripts give seconds while the razzia state keeps milliseconds, so 90 is stored as 90,000. The
  // two setters below convert in the same way.
  if (proRazziaState* razzia = Razzia()) razzia->delay = Milliseconds(seconds);
}

void genFunctionsScript::SetRazziaAleaDelay(i32 seconds) {
  if (proRazziaState* razzia = Razzia()) razzia->randomPart = Milliseconds(seconds);
}

void genFunctionsScript::SetWaitPeriodBeforeFirstRazzia(i32 seconds) {
  if (proRazziaState* razzia = Razzia()) razzia->waitPeriod = Milliseconds(seconds);
}

void genFunctionsScript::SetPercentSoldiersMax(i32 percent) {
  // The limit is handed over as a percentage, not as a fraction: 25 goes in as 25.0, without the
  // kPercent scaling that catastrophes get.
  if (simCity* city = simCity::GetInstance()) city->SetSoldiersLimit(static_cast<f32>(percent));
}

// ---- catastrophes ---------------------------------------------------------------------

void genFunctionsScript::SetCataGlobalFactor(f32 factor) {
  if (simCityVar* variables = Variables()) variables->m_cataGlobalFactor = factor;
}

void genFunctionsScript::StartCataWheat(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  // The kind serves twice in StartCatastrophe: it selects the difficulty's strength factor and
  // names what is started. With a factor of 1, the arguments 40, 60 and 120 give a strength of
  // 0.4, a delay of 60,000 ms and a duration of 120,000 ms. The natives that follow differ only in
  // the kind.
  StartCatastrophe(simCATA_WHEAT, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataOrchard(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_ORCHARD, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataVineyard(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_VINEYARD, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataKitchen(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_KITCHEN, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataCow(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_COW, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataPorc(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_PORC, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataHen(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_HEN, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataSheep(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_SHEEP, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataHunt(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_HUNT, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataFish(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_FISH, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataWater(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_WATER, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataHealth(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_HEALTH, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataReligiousWar(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_RELIGIOUS_WAR, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataFeastNeighbour(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_FEAST_NEIGHBOUR, percent, delay, duration, messageKey);
}

void genFunctionsScript::StartCataNoSecurity(i32 percent, i32 delay, i32 duration, const krString& messageKey) {
  StartCatastrophe(simCATA_NO_SECURITY, percent, delay, duration, messageKey);
}

void genFunctionsScript::CataAddFunc(const krString& function, i32 weight) {
  // The function is handed over by its name, along with its weight.
  if (simCityCata* list = simCityCata::Get()) list->AddRequest(function.GetText(), weight);
}

void genFunctionsScript::CataBeginList() {
  // Clears the list, so it belongs before the CataAddFunc calls that fill it; called after them,
  // it would discard what they added.
  if (simCityCata* list = simCityCata::Get()) list->ClearList();
}

void genFunctionsScript::CataEndList() {
  if (simCityCata* list = simCityCata::Get()) list->EndList();
}

void genFunctionsScript::CataCallNext() {
  if (simCityCata* list = simCityCata::Get()) list->CallNext();
}

// ---- mood, upset and difficulty -------------------------------------------------------

void genFunctionsScript::SetWaterSecurityFeelingLevel(i32 level) {
  simCity* city = simCity::GetInstance();
  if (!city) return;
  // The level is written before the wall feeling is invalidated, so that a later computation reads
  // the new value. Setting the variable alone would leave the earlier feeling in place.
  city->GetVariables()->m_waterSecurityFeelingLevel = level;
  city->InvalidateWallFeeling();
}

void genFunctionsScript::SetVariationDate(i32 start, i32 end) {
  if (simCityVar* variables = Variables()) variables->SetVariationDate(start, end);
}

void genFunctionsScript::SetVariationDifficulty(i32 level) {
  if (simCityVar* variables = Variables()) variables->SetVariationDifficulty(level);
}

void genFunctionsScript::SetVariationSecurity(i32 startValue, i32 endValue) {
  if (simCityVar* variables = Variables()) variables->SetVariationSecurity(startValue, endValue);
}

void genFunctionsScript::SetVariationSerenity(i32 startValue, i32 endValue) {
  if (simCityVar* variables = Variables()) variables->SetVariationSerenity(startValue, endValue);
}

void genFunctionsScript::SetVariationLeisure(i32 startValue, i32 endValue) {
  if (simCityVar* variables = Variables()) variables->SetVariationLeisure(startValue, endValue);
}

void genFunctionsScript::SetVariationHealth(i32 startValue, i32 endValue) {
  if (simCityVar* variables = Variables()) variables->SetVariationHealth(startValue, endValue);
}

void genFunctionsScript::SetCityLevelPercentil(i32 percent) {
  // Stored as the whole number given, with neither scaling nor a range check.
  if (simCityVar* variables = Variables()) variables->m_cityLevelPercentile = percent;
}

void genFunctionsScript::SetUpsetMaxCityLevel(i32 level) {
  if (simCityVar* variables = Variables()) variables->m_upsetMaxCityLevel = level;
}

void genFunctionsScript::SetUpsetWaitPeriodByLevel(i32 seconds, i32 cityLevel) {
  // The level indexes an array below, so it is checked first; -1 or kLevels would write outside
  // it. A bad level is logged even when there are no city variables.
  if (!InRange(cityLevel, 0, simCityVar::kLevels - 1)) {
    KR_LOG(krLOG_FAILED, "SetUpsetWaitPeriodByLevel : Level must be beetween 0 and 8");
    return;
  }
  if (simCityVar* variables = Variables()) variables->m_upsetWaitPeriod[cityLevel] = Milliseconds(seconds);
}

void genFunctionsScript::SetUpsetDelayByLevel(i32 seconds, i32 cityLevel) {
  if (!InRange(cityLevel, 0, simCityVar::kLevels - 1)) {
    // The bounds in this text are written out by hand while the test uses kLevels; a change to
    // kLevels must be carried into both messages.
    KR_LOG(krLOG_FAILED, "SetUpsetDelayByLevel : Level must be beetween 0 and 8");
    return;
  }
  if (simCityVar* variables = Variables()) variables->m_upsetDelay[cityLevel] = Milliseconds(seconds);
}

void genFunctionsScript::SetUpsetTaxImpact(f32 factor, i32 upsetState) {
  // The lowest state accepted is 1, so a script cannot change the entry for state 0.
  if (!InRange(upsetState, 1, kLastUpsetState)) {
    KR_LOG(krLOG_FAILED, "SetUpsetTaxImpact : _State must be beetween 1 and 4");
    return;
  }
  // The state is the index itself, with no shift: state 1 writes entry 1.
  if (simCityVar* variables = Variables()) variables->m_upsetTaxImpact[upsetState] = factor;
}

f32 genFunctionsScript::Diff_GetTreasureAtStartFactor() { return DifficultyFactor(simDiff::FactorOnGoldAtStartGame); }

f32 genFunctionsScript::Diff_GetFoodAtStartFactor() { return DifficultyFactor(simDiff::FactorOnFoodAtStartGame); }

i32 genFunctionsScript::Diff_FatherHelpIsPossible() {
  const simDifficultyTable* difficulty = simDifficultyTable::Get();
  // Without a difficulty table the help counts as possible, in line with the neutral factor that
  // DifficultyFactor gives in that case.
  return !difficulty || difficulty->IsAllowed(simDiff::FatherHelpPossible) ? 1 : 0;
}

f32 genFunctionsScript::Diff_GetTreasureFromFatherFactor() { return DifficultyFactor(simDiff::FatherHelpFactor); }

f32 genFunctionsScript::Diff_GetCataGlobalfrequencyFactor() {
  return DifficultyFactor(simDiff::CataGlobalFrequencyFactor);
}
