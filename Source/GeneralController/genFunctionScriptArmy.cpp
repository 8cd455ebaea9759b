/*
 * Carries out the script commands that act on armies, which the scripts know by name. A typical
 * command looks its army up with FindArmy and passes its arguments on to one army method; when the
 * lookup fails it logs the failure and changes nothing, and the queries then return no value.
 * Troop and artillery setters first scale the size of each troop by the level's enemy quantity
 * factor, and the event setters share one helper that differs only in the event it is given. The
 * commands keep no state of their own, so an army must have been created before a command can
 * reach it.
 */
#include "GeneralController/genFunctionScriptArmy.h"

#include <cmath>
#include <limits>
#include <optional>

#include "Core/krLogChannelManager.h"
#include "EntityController/entDungeon.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "SimulationController/simDifficulty.h"

namespace {

using Army = proGeneralArmy;

// The level's EnemyQuantityFactor, read at the call.
f32 EnemyQuantityFactor() {
  // Without a difficulty table the factor is 1, so the script's numbers pass through unscaled.
  const simDifficultyTable* difficulty = simDifficultyTable::Get();
  return difficulty ? difficulty->GetFactor(simDiff::EnemyQuantityFactor) : 1.f;
}

// The script's number times the factor, truncated toward zero and kept
// within the 32-bit range.
i32 ScaledByEnemyQuantity(i32 value) {
  // A factor of 1.5 turns 5 into 7.5 and then 7, and -5 into -7; at factor 0.5 a single unit
  // becomes 0. The float conversion is exact only up to 2^24, so larger numbers may already be
  // rounded before the multiplication.
  const f32 product = EnemyQuantityFactor() * static_cast<f32>(value);
  // NaN fails both range comparisons below and would reach the integer cast, whose result is then
  // undefined.
  if (std::isnan(product)) return 0;
  constexpr f32 kHighest = 2147483520.f;  // the largest float below 2^31
  // Casting a float of 2^31 or more to i32 is undefined, so the limits are returned without a
  // cast. A value of 2000000000 at factor 2 gives 2147483647, and an infinite product ends here
  // too.
  if (product >= kHighest) return std::numeric_limits<i32>::max();
  if (product <= -kHighest) return std::numeric_limits<i32>::min();
  return static_cast<i32>(product);
}

// Only the units in each troop are scaled; the number of troops goes through as the script gave
// it. At factor 0.5, 4 troops of 25 become 4 troops of 12. The factor is applied once, at this
// call, so a later change of it needs a new call to take effect.
void SetTroops(const krString& name, Army::Group group, i32 troops, i32 units) {
  if (Army* army = genFunctionScriptArmy::FindArmy(name))
    army->SetGroupTroops(group, troops, ScaledByEnemyQuantity(units));
}

// The same rule as for troops: the number of siege troops stays and the engines in each are
// scaled. At factor 1.5, 2 troops of 3 engines become 2 troops of 4, since 4.5 is cut down.
void SetArtillery(const krString& name, Army::Group group, i32 troops, i32 engines) {
  if (Army* army = genFunctionScriptArmy::FindArmy(name))
    army->SetGroupArtillery(group, troops, ScaledByEnemyQuantity(engines));
}

// A name without text leaves the stored one as it is.
void SetEventFunction(const krString& name, const krString& function, Army::Event event) {
  // The lookup comes before the test of the function name, so an unknown army is logged even when
  // there is no function to set.
  Army* army = genFunctionScriptArmy::FindArmy(name);
  if (army && function.GetData()) army->SetEventFunction(event, function.GetText());
}

}  // namespace

// Finds the army for a script name, or returns null after logging. The type range is what makes
// the downcast valid: a new army type must lie between proGENERAL_BRIGAND and
// proGENERAL_TYPE_COUNT, or its armies will be reported as unknown.
Army* genFunctionScriptArmy::FindArmy(const krString& name) {
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  proGeneral* general = generals ? generals->FindGeneralByName(name.GetText()) : nullptr;
  // A missing manager or general takes the base type, so it ends in the same failure path as a
  // plain general and no separate null test is needed.
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  // A plain general has none of an army's data: it counts as unknown.
  if (type >= proGENERAL_BRIGAND && type < proGENERAL_TYPE_COUNT) return static_cast<Army*>(general);
  // Each failed lookup writes two messages, one without the name and one with it.
  KR_LOG(krLOG_FAILED, "Army inconnu");
  KR_LOG(krLOG_FAILED, "Army %s inconnu", name.GetText());
  return nullptr;
}

// Creates a general of the given type and ties it to the territory of the same name. The failure
// text is a format string and must hold exactly one %s, which receives the name. The type has to
// be an army type, because the result is cast to an army without looking at its type.
bool genFunctionScriptArmy::CreateArmy(u32 type, const krString& name, const char* failure) {
  proGeneralManager* generals = proGeneralManager::GetInstance();
  // A missing manager counts as a failed creation and gives the same message.
  auto* army = static_cast<Army*>(generals ? generals->CreateGeneral(type, name.GetText()) : nullptr);
  if (!army) {
    KR_LOG(krLOG_FAILED, failure, name.GetText());
    return false;
  }
  // The one script name serves both as the army's name and as the territory's, so the two must
  // match in the level.
  army->AttachTerritory(name.GetText());
  return true;
}

void genFunctionScriptArmy::InitGeneralsToDungeons() { entDungeon::InitGeneralsToDungeons(); }

// The result of CreateArmy is dropped here and in Invasion_Create; a script learns of a failure
// only through the log.
void genFunctionScriptArmy::Village_Create(const krString& name) {
  CreateArmy(proGENERAL_VILLAGE, name, "Impossible de créer le village, pas de territoire(%s)");
}

// An invader is an army of type proGENERAL_EXTERN, created by the same path as a village and bound
// to a territory in the same way.
void genFunctionScriptArmy::Invasion_Create(const krString& name) {
  CreateArmy(proGENERAL_EXTERN, name, "Impossible de créer l'invasion, pas de territoire(%s)");
}

void genFunctionScriptArmy::Army_Activate(const krString& name) {
  if (Army* army = FindArmy(name)) army->Activate();
}

void genFunctionScriptArmy::Army_Desactivate(const krString& name) {
  if (Army* army = FindArmy(name)) army->Deactivate();
}

// ---- settings ---------------------------------------------------------------------------------

void genFunctionScriptArmy::Army_SetTroopModel(const krString& name, const krString& troopModel) {
  // GetData is null for a name without text, the case SetEventFunction tests for. Here there is no
  // such test, and the army receives the null itself.
  if (Army* army = FindArmy(name)) army->SetTroopModel(troopModel.GetData());
}

// Attack, defense and invasion keep separate sizes, selected by the group constant, so a script
// sets each one it needs with its own command.
void genFunctionScriptArmy::Army_SetAttackTroops(const krString& name, i32 troops, i32 unitsPerTroop) {
  SetTroops(name, Army::kAttack, troops, unitsPerTroop);
}

void genFunctionScriptArmy::Army_SetDefenseTroops(const krString& name, i32 troops, i32 unitsPerTroop) {
  SetTroops(name, Army::kDefense, troops, unitsPerTroop);
}

void genFunctionScriptArmy::Army_SetInvasionTroops(const krString& name, i32 troops, i32 unitsPerTroop) {
  SetTroops(name, Army::kInvasion, troops, unitsPerTroop);
}

void genFunctionScriptArmy::Army_SetArtilleryModel(const krString& name, const krString& artilleryModel) {
  if (Army* army = FindArmy(name)) army->SetArtilleryModel(artilleryModel.GetData());
}

// Artillery uses the same three groups as the troops but its own army method, so setting one does
// not go through the other.
void genFunctionScriptArmy::Army_SetAttackArtillery(const krString& name, i32 siegeTroops, i32 enginesPerTroop) {
  SetArtillery(name, Army::kAttack, siegeTroops, enginesPerTroop);
}

void genFunctionScriptArmy::Army_SetDefenseArtillery(const krString& name, i32 siegeTroops, i32 enginesPerTroop) {
  SetArtillery(name, Army::kDefense, siegeTroops, enginesPerTroop);
}

void genFunctionScriptArmy::Army_SetInvasionArtillery(const krString& name, i32 siegeTroops, i32 enginesPerTroop) {
  SetArtillery(name, Army::kInvasion, siegeTroops, enginesPerTroop);
}

// The delay commands hand the seconds on unchanged; difficulty does not alter them here.
void genFunctionScriptArmy::Army_SetAttackDelay(const krString& name, i32 seconds) {
  if (Army* army = FindArmy(name)) army->SetAttackDelay(seconds);
}

void genFunctionScriptArmy::Army_SetDefenseDelay(const krString& name, i32 seconds) {
  if (Army* army = FindArmy(name)) army->SetDefenseDelay(seconds);
}

void genFunctionScriptArmy::Army_SetInvasionDelay(const krString& name, i32 seconds) {
  if (Army* army = FindArmy(name)) army->SetInvasionDelay(seconds);
}

void genFunctionScriptArmy::Army_SetSiegeDelay(const krString& name, i32 seconds) {
  if (Army* army = FindArmy(name)) army->SetSiegeDelay(seconds);
}

void genFunctionScriptArmy::Army_SetTerritoryAugmentationFactor(const krString& name, f32 factor) {
  if (Army* army = FindArmy(name)) army->SetAugmentationFactor(factor);
}

// Scripts give metres while the army takes centimetres, so 25.5 arrives as 2550.
void genFunctionScriptArmy::Army_SetDistanceTreveDeDieu(const krString& name, f32 distanceMetres) {
  constexpr f32 kCentimetresPerMetre = 100.f;
  if (Army* army = FindArmy(name)) army->SetDistanceTreveDeDieu(distanceMetres * kCentimetresPerMetre);
}

// The multiplier and its ceiling go to the army unchanged; the enemy quantity factor is not
// applied to them here, nor to the floor in Army_Diminution.
void genFunctionScriptArmy::Army_Reinforcement(const krString& name, f32 multiplier, f32 ceiling) {
  if (Army* army = FindArmy(name)) army->Reinforcement(multiplier, ceiling);
}

void genFunctionScriptArmy::Army_Diminution(const krString& name, f32 multiplier, f32 floor) {
  if (Army* army = FindArmy(name)) army->Diminution(multiplier, floor);
}

// Bonus amounts are passed on as written, without the scaling that troop sizes get.
void genFunctionScriptArmy::Army_SetBonusFood(const krString& name, i32 amount) {
  if (Army* army = FindArmy(name)) army->SetBonusFood(amount);
}

void genFunctionScriptArmy::Army_SetBonusGold(const krString& name, i32 amount) {
  if (Army* army = FindArmy(name)) army->SetBonusGold(amount);
}

// The texture becomes the army's head icon, and a name without text arrives as null, as with the
// models.
void genFunctionScriptArmy::Army_SetTextureFace(const krString& name, const krString& texture) {
  if (Army* army = FindArmy(name)) army->SetHeadIcon(texture.GetData());
}

// ---- event functions --------------------------------------------------------------------------

void genFunctionScriptArmy::Army_SetDesactivationFunction(const krString& army, const krString& function) {
  // From here to Army_SetOnWinGotoFunction the setters differ only in the event constant. A new
  // event needs its constant in proGeneralArmy and one more setter of this form; the lookup, the
  // logging and the rule for a missing function name come with SetEventFunction.
  SetEventFunction(army, function, proGeneralArmy::kDesactivation);
}

void genFunctionScriptArmy::Army_SetNewConstructionInAttackAreaFunction(const krString& army,
                                                                        const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kNewConstructionInAttackArea);
}

void genFunctionScriptArmy::Army_SetAttackAreaExpansionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kAttackAreaExpansion);
}

void genFunctionScriptArmy::Army_SetAttackAreaExpansionWithAttackFunction(const krString& army,
                                                                          const krString& function) {
  // An expansion with an attack is an event of its own, so a script that wants a function for both
  // cases has to call this setter and Army_SetAttackAreaExpansionFunction.
  SetEventFunction(army, function, proGeneralArmy::kAttackAreaExpansionWithAttack);
}

void genFunctionScriptArmy::Army_SetNewConstructionInDefenseAreaFunction(const krString& army,
                                                                         const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kNewConstructionInDefenseArea);
}

void genFunctionScriptArmy::Army_SetEndOfChronoFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kEndOfChrono);
}

void genFunctionScriptArmy::Army_SetOnPrepareAttackFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnPrepareAttack);
}

void genFunctionScriptArmy::Army_SetOnLaunchAttackFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLaunchAttack);
}

void genFunctionScriptArmy::Army_SetOnLooseAttackFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseAttack);
}

void genFunctionScriptArmy::Army_SetOnWinAttackFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinAttack);
}

// Razzias have their own launch, loose and win events apart from the attack ones, so functions set
// for attacks are not registered for razzias by these commands.
void genFunctionScriptArmy::Army_SetOnLaunchRazziaFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLaunchRazzia);
}

void genFunctionScriptArmy::Army_SetOnLooseRazziaFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseRazzia);
}

void genFunctionScriptArmy::Army_SetOnWinRazziaFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinRazzia);
}

void genFunctionScriptArmy::Army_SetOnPrepareDefenseFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnPrepareDefense);
}

void genFunctionScriptArmy::Army_SetOnLaunchDefenseFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLaunchDefense);
}

void genFunctionScriptArmy::Army_SetOnLooseDefenseFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseDefense);
}

void genFunctionScriptArmy::Army_SetOnWinDefenseFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinDefense);
}

// Fights against a dungeon report through their own pair of events, separate from the attack and
// siege pairs.
void genFunctionScriptArmy::Army_SetOnLooseAgainstDungeonFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseAgainstDungeon);
}

void genFunctionScriptArmy::Army_SetOnWinAgainstDungeonFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinAgainstDungeon);
}

void genFunctionScriptArmy::Army_SetOnPrepareInvasionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnPrepareInvasion);
}

void genFunctionScriptArmy::Army_SetOnLaunchInvasionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLaunchInvasion);
}

void genFunctionScriptArmy::Army_SetOnWinAllInvasionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinAllInvasion);
}

// An invasion has two losing events, this one and kOnLooseAllInvasion, but a single winning one.
void genFunctionScriptArmy::Army_SetOnLooseOnlyTownInvasionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseOnlyTownInvasion);
}

void genFunctionScriptArmy::Army_SetOnLooseAllInvasionFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseAllInvasion);
}

void genFunctionScriptArmy::Army_SetOnPrepareSiegeFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnPrepareSiege);
}

void genFunctionScriptArmy::Army_SetOnLaunchSiegeFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLaunchSiege);
}

void genFunctionScriptArmy::Army_SetOnLooseSiegeFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseSiege);
}

void genFunctionScriptArmy::Army_SetOnWinSiegeFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinSiege);
}

void genFunctionScriptArmy::Army_SetOnLooseGotoFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnLooseGoto);
}

void genFunctionScriptArmy::Army_SetOnWinGotoFunction(const krString& army, const krString& function) {
  SetEventFunction(army, function, proGeneralArmy::kOnWinGoto);
}

// ---- orders, chrono and queries ---------------------------------------------------------------

void genFunctionScriptArmy::Army_StartInvasion(const krString& name) {
  if (Army* army = FindArmy(name)) army->StartInvasion();
}

void genFunctionScriptArmy::Army_StartAttackOnNamedObjectif(const krString& name, i32 objective,
                                                            const krString& prototype) {
  // Both attack commands end in the same army method; this one adds a prototype name. The
  // objective number is handed on as given, with no range check here.
  if (Army* army = FindArmy(name)) army->StartAttackOnObjectif(objective, prototype.GetText());
}

void genFunctionScriptArmy::Army_StartAttackOnObjectif(const krString& name, i32 objective) {
  // The null prototype tells the army that the script named none, which an actual name from the
  // command above does not.
  if (Army* army = FindArmy(name)) army->StartAttackOnObjectif(objective, nullptr);
}

void genFunctionScriptArmy::Army_StartRazziaOnObjectif(const krString& name, i32 objective) {
  if (Army* army = FindArmy(name)) army->StartRazziaOnObjectif(objective);
}

void genFunctionScriptArmy::Army_StartGoToObjectif(const krString& name, i32 objective, i32 units) {
  // The units go through unscaled, unlike the sizes in the troop setters.
  if (Army* army = FindArmy(name)) army->StartGoToObjectif(objective, units);
}

// Left without effect: no lookup, no report.
void genFunctionScriptArmy::Army_SetState(const krString&, const krString&) {}

// Showing the chrono means starting it with the given seconds, and hiding it means stopping it, so
// neither command is a mere change of display.
void genFunctionScriptArmy::Army_ShowChrono(const krString& name, i32 seconds) {
  if (Army* army = FindArmy(name)) army->StartChrono(seconds);
}

void genFunctionScriptArmy::Army_HideChrono(const krString& name) {
  if (Army* army = FindArmy(name)) army->StopChrono();
}

// The lookup alone: a known army takes no goal and no indiscipline.
void genFunctionScriptArmy::Army_AddAttackGoal(const krString& name, const krString&) { FindArmy(name); }

// The lookup's result is dropped, so a call leaves a trace only when the name is unknown.
void genFunctionScriptArmy::Army_AddAttackIndiscipline(const krString& name, const krString&, i32) { FindArmy(name); }

void genFunctionScriptArmy::Army_DefineTarget(const krString& name, i32 food, i32 gold, i32 houses, i32 military) {
  // The script has no booleans, so each number is turned into one: 0 is no, and anything else,
  // such as 1 or -1, is yes.
  if (Army* army = FindArmy(name)) army->DefineTarget(food != 0, gold != 0, houses != 0, military != 0);
}

void genFunctionScriptArmy::Army_OnlyInAttackTerritory(const krString& name) {
  if (Army* army = FindArmy(name)) army->OnlyInAttackTerritory();
}

// An unknown army writes no result.
std::optional<i32> genFunctionScriptArmy::Army_GetStateAttack(const krString& name) {
  const Army* army = FindArmy(name);
  // The optional type is spelled out because a plain number and nullopt have no common type in a
  // conditional. An empty result differs from state 0, which is a real answer from a known army.
  return army ? std::optional<i32>(army->GetAttackState()) : std::nullopt;
}

std::optional<i32> genFunctionScriptArmy::Army_GetStateDefense(const krString& name) {
  const Army* army = FindArmy(name);
  return army ? std::optional<i32>(army->GetDefenseState()) : std::nullopt;
}

std::optional<i32> genFunctionScriptArmy::Army_DefenseRunning(const krString& name) {
  const Army* army = FindArmy(name);
  // A known army gives 1 or 0, so 0 means that no defense is running, not that the name was wrong.
  return army ? std::optional<i32>(army->IsDefenseRunning() ? 1 : 0) : std::nullopt;
}

std::optional<f32> genFunctionScriptArmy::Army_GetDefensePercentInLife(const krString& name) {
  const Army* army = FindArmy(name);
  // Handed back as the army computes it, without rounding or clamping here.
  return army ? std::optional<f32>(army->GetDefensePercentInLife()) : std::nullopt;
}

void genFunctionScriptArmy::StartRazzia() {
  // The form without a name goes to the manager rather than to one army. Without a manager it does
  // nothing and logs nothing.
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->StartRazzia();
}

void genFunctionScriptArmy::Army_StartRazzia(const krString& name) {
  // The named form starts the razzia of this one army and, unlike the one above, logs an unknown
  // name.
  if (Army* army = FindArmy(name)) army->StartRazzia();
}

void genFunctionScriptArmy::Army_ForceProgression(const krString& name) {
  if (Army* army = FindArmy(name)) army->ForceProgression();
}
