// The army, village and invasion natives of the script function library
// (see genFunctionsScript.h).
#pragma once

#include <optional>

#include "Core/krStringBasic.h"

// FindArmy only hands back a pointer, so this forward declaration is enough here; code that calls
// a method on the army has to include its full definition.
class proGeneralArmy;

namespace genFunctionScriptArmy {

// The army of the name (case ignored): the first general of the name when
// it is an army; else the unknown-army report and null.
proGeneralArmy* FindArmy(const krString& name);
// An army of the general type made and bound to the territory of its
// name; the failure text (given the name) when none could be made.
bool CreateArmy(u32 type, const krString& name, const char* failure);

// Ties the generals, houses, buildings and keeps together.
void InitGeneralsToDungeons();

// Creation, activation, settings, event functions, orders and queries.
void Village_Create(const krString& name);
void Invasion_Create(const krString& name);
// The natives below that act on one army take its name as text on each call and hand out no
// handle, so a script passes the name again every time. Those that return void give the script no
// result to test.
void Army_Activate(const krString& army);
void Army_Desactivate(const krString& army);
void Army_SetTroopModel(const krString& army, const krString& troopModel);
// Both counts are i32 and stand side by side, so swapping them still compiles: 3 troops of 10
// units is (army, 3, 10), while (army, 10, 3) asks for ten small troops. The defense and invasion
// versions keep the same order.
void Army_SetAttackTroops(const krString& army, i32 troops, i32 unitsPerTroop);
void Army_SetDefenseTroops(const krString& army, i32 troops, i32 unitsPerTroop);
void Army_SetInvasionTroops(const krString& army, i32 troops, i32 unitsPerTroop);
void Army_SetArtilleryModel(const krString& army, const krString& artilleryModel);
// Same shape as the troop counts: first the number of troops, then the engines in each, so 2
// troops of 4 engines is (army, 2, 4).
void Army_SetAttackArtillery(const krString& army, i32 siegeTroops, i32 enginesPerTroop);
void Army_SetDefenseArtillery(const krString& army, i32 siegeTroops, i32 enginesPerTroop);
void Army_SetInvasionArtillery(const krString& army, i32 siegeTroops, i32 enginesPerTroop);
// The delays are whole seconds in an i32: a minute and a half is 90, and fractions cannot be
// passed.
void Army_SetAttackDelay(const krString& army, i32 seconds);
void Army_SetDefenseDelay(const krString& army, i32 seconds);
void Army_SetInvasionDelay(const krString& army, i32 seconds);
void Army_SetSiegeDelay(const krString& army, i32 seconds);
void Army_SetTerritoryAugmentationFactor(const krString& army, f32 factor);
void Army_SetDistanceTreveDeDieu(const krString& army, f32 distanceMetres);
// From here to Army_SetOnWinGotoFunction the function is given as text, the name of a script
// function, so the C++ compiler cannot tell whether such a function exists or what parameters it
// takes.
void Army_SetDesactivationFunction(const krString& army, const krString& function);
void Army_SetNewConstructionInAttackAreaFunction(const krString& army, const krString& function);
void Army_SetAttackAreaExpansionFunction(const krString& army, const krString& function);
void Army_SetAttackAreaExpansionWithAttackFunction(const krString& army, const krString& function);
void Army_SetNewConstructionInDefenseAreaFunction(const krString& army, const krString& function);
void Army_SetEndOfChronoFunction(const krString& army, const krString& function);
void Army_SetOnPrepareAttackFunction(const krString& army, const krString& function);
void Army_SetOnLaunchAttackFunction(const krString& army, const krString& function);
void Army_SetOnLooseAttackFunction(const krString& army, const krString& function);
void Army_SetOnWinAttackFunction(const krString& army, const krString& function);
void Army_SetOnLaunchRazziaFunction(const krString& army, const krString& function);
void Army_SetOnLooseRazziaFunction(const krString& army, const krString& function);
void Army_SetOnWinRazziaFunction(const krString& army, const krString& function);
void Army_SetOnPrepareDefenseFunction(const krString& army, const krString& function);
void Army_SetOnLaunchDefenseFunction(const krString& army, const krString& function);
void Army_SetOnLooseDefenseFunction(const krString& army, const krString& function);
void Army_SetOnWinDefenseFunction(const krString& army, const krString& function);
void Army_SetOnLooseAgainstDungeonFunction(const krString& army, const krString& function);
void Army_SetOnWinAgainstDungeonFunction(const krString& army, const krString& function);
void Army_SetOnPrepareInvasionFunction(const krString& army, const krString& function);
void Army_SetOnLaunchInvasionFunction(const krString& army, const krString& function);
void Army_SetOnWinAllInvasionFunction(const krString& army, const krString& function);
void Army_SetOnLooseOnlyTownInvasionFunction(const krString& army, const krString& function);
void Army_SetOnLooseAllInvasionFunction(const krString& army, const krString& function);
void Army_SetOnPrepareSiegeFunction(const krString& army, const krString& function);
void Army_SetOnLaunchSiegeFunction(const krString& army, const krString& function);
void Army_SetOnWinSiegeFunction(const krString& army, const krString& function);
void Army_SetOnLooseSiegeFunction(const krString& army, const krString& function);
void Army_SetOnLooseGotoFunction(const krString& army, const krString& function);
void Army_SetOnWinGotoFunction(const krString& army, const krString& function);
void Army_StartInvasion(const krString& army);
// The objective is an integer here and in the next three natives, not a name; this one adds a
// prototype as text.
void Army_StartAttackOnNamedObjectif(const krString& army, i32 objective, const krString& prototype);
void Army_StartAttackOnObjectif(const krString& army, i32 objective);
void Army_StartRazziaOnObjectif(const krString& army, i32 objective);
void Army_StartGoToObjectif(const krString& army, i32 objective, i32 units);
// The state goes in as text, while Army_GetStateAttack and Army_GetStateDefense give numbers, so
// the value set cannot be compared directly with the one read.
void Army_SetState(const krString& army, const krString& state);
void Army_ShowChrono(const krString& army, i32 seconds);
void Army_HideChrono(const krString& army);
void Army_AddAttackGoal(const krString& army, const krString& goal);
void Army_AddAttackIndiscipline(const krString& army, const krString& name, i32 value);
// The multiplier travels with a bound: a ceiling here, a floor in Army_Diminution. Both are f32,
// so only their order tells them apart.
void Army_Reinforcement(const krString& army, f32 multiplier, f32 ceiling);
void Army_Diminution(const krString& army, f32 multiplier, f32 floor);
// Four i32 values in a row: nothing but the order food, gold, houses, military tells them apart at
// the call.
void Army_DefineTarget(const krString& army, i32 food, i32 gold, i32 houses, i32 military);
void Army_OnlyInAttackTerritory(const krString& army);
// An empty optional says there is no value to give, which keeps that case apart from a real 0. C++
// callers must test it before reading.
std::optional<i32> Army_GetStateAttack(const krString& army);
std::optional<i32> Army_GetStateDefense(const krString& army);
std::optional<i32> Army_DefenseRunning(const krString& army);
std::optional<f32> Army_GetDefensePercentInLife(const krString& army);
void Army_SetBonusFood(const krString& army, i32 amount);
void Army_SetBonusGold(const krString& army, i32 amount);
void StartRazzia();
void Army_StartRazzia(const krString& army);
void Army_ForceProgression(const krString& army);
void Army_SetTextureFace(const krString& army, const krString& texture);

}  // namespace genFunctionScriptArmy
