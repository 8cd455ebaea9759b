#include "GeneralController/genFunctionScriptArmy.h"

#include "EntityController/entDungeon.h"
#include "GeneralController/genFunctionsScriptLeastForm.h"

void genFunctionScriptArmy::InitGeneralsToDungeons() { entDungeon::InitGeneralsToDungeons(); }

// Not built yet: Village_Create
void genFunctionScriptArmy::Village_Create(const krString&) { NativeNotBuiltYet("Village_Create"); }

// Not built yet: Invasion_Create
void genFunctionScriptArmy::Invasion_Create(const krString&) { NativeNotBuiltYet("Invasion_Create"); }

// Not built yet: Army_Activate
void genFunctionScriptArmy::Army_Activate(const krString&) { NativeNotBuiltYet("Army_Activate"); }

// Not built yet: Army_Desactivate
void genFunctionScriptArmy::Army_Desactivate(const krString&) { NativeNotBuiltYet("Army_Desactivate"); }

// Not built yet: Army_SetTroopModel
void genFunctionScriptArmy::Army_SetTroopModel(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetTroopModel");
}

// Not built yet: Army_SetAttackTroops
void genFunctionScriptArmy::Army_SetAttackTroops(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetAttackTroops");
}

// Not built yet: Army_SetDefenseTroops
void genFunctionScriptArmy::Army_SetDefenseTroops(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetDefenseTroops");
}

// Not built yet: Army_SetInvasionTroops
void genFunctionScriptArmy::Army_SetInvasionTroops(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetInvasionTroops");
}

// Not built yet: Army_SetArtilleryModel
void genFunctionScriptArmy::Army_SetArtilleryModel(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetArtilleryModel");
}

// Not built yet: Army_SetAttackArtillery
void genFunctionScriptArmy::Army_SetAttackArtillery(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetAttackArtillery");
}

// Not built yet: Army_SetDefenseArtillery
void genFunctionScriptArmy::Army_SetDefenseArtillery(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetDefenseArtillery");
}

// Not built yet: Army_SetInvasionArtillery
void genFunctionScriptArmy::Army_SetInvasionArtillery(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_SetInvasionArtillery");
}

// Not built yet: Army_SetAttackDelay
void genFunctionScriptArmy::Army_SetAttackDelay(const krString&, i32) { NativeNotBuiltYet("Army_SetAttackDelay"); }

// Not built yet: Army_SetDefenseDelay
void genFunctionScriptArmy::Army_SetDefenseDelay(const krString&, i32) { NativeNotBuiltYet("Army_SetDefenseDelay"); }

// Not built yet: Army_SetInvasionDelay
void genFunctionScriptArmy::Army_SetInvasionDelay(const krString&, i32) { NativeNotBuiltYet("Army_SetInvasionDelay"); }

// Not built yet: Army_SetSiegeDelay
void genFunctionScriptArmy::Army_SetSiegeDelay(const krString&, i32) { NativeNotBuiltYet("Army_SetSiegeDelay"); }

// Not built yet: Army_SetTerritoryAugmentationFactor
void genFunctionScriptArmy::Army_SetTerritoryAugmentationFactor(const krString&, f32) {
  NativeNotBuiltYet("Army_SetTerritoryAugmentationFactor");
}

// Not built yet: Army_SetDistanceTreveDeDieu
void genFunctionScriptArmy::Army_SetDistanceTreveDeDieu(const krString&, f32) {
  NativeNotBuiltYet("Army_SetDistanceTreveDeDieu");
}

// Not built yet: Army_SetDesactivationFunction
void genFunctionScriptArmy::Army_SetDesactivationFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetDesactivationFunction");
}

// Not built yet: Army_SetNewConstructionInAttackAreaFunction
void genFunctionScriptArmy::Army_SetNewConstructionInAttackAreaFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetNewConstructionInAttackAreaFunction");
}

// Not built yet: Army_SetAttackAreaExpansionFunction
void genFunctionScriptArmy::Army_SetAttackAreaExpansionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetAttackAreaExpansionFunction");
}

// Not built yet: Army_SetAttackAreaExpansionWithAttackFunction
void genFunctionScriptArmy::Army_SetAttackAreaExpansionWithAttackFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetAttackAreaExpansionWithAttackFunction");
}

// Not built yet: Army_SetNewConstructionInDefenseAreaFunction
void genFunctionScriptArmy::Army_SetNewConstructionInDefenseAreaFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetNewConstructionInDefenseAreaFunction");
}

// Not built yet: Army_SetEndOfChronoFunction
void genFunctionScriptArmy::Army_SetEndOfChronoFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetEndOfChronoFunction");
}

// Not built yet: Army_SetOnPrepareAttackFunction
void genFunctionScriptArmy::Army_SetOnPrepareAttackFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnPrepareAttackFunction");
}

// Not built yet: Army_SetOnLaunchAttackFunction
void genFunctionScriptArmy::Army_SetOnLaunchAttackFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLaunchAttackFunction");
}

// Not built yet: Army_SetOnLooseAttackFunction
void genFunctionScriptArmy::Army_SetOnLooseAttackFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseAttackFunction");
}

// Not built yet: Army_SetOnWinAttackFunction
void genFunctionScriptArmy::Army_SetOnWinAttackFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinAttackFunction");
}

// Not built yet: Army_SetOnLaunchRazziaFunction
void genFunctionScriptArmy::Army_SetOnLaunchRazziaFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLaunchRazziaFunction");
}

// Not built yet: Army_SetOnLooseRazziaFunction
void genFunctionScriptArmy::Army_SetOnLooseRazziaFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseRazziaFunction");
}

// Not built yet: Army_SetOnWinRazziaFunction
void genFunctionScriptArmy::Army_SetOnWinRazziaFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinRazziaFunction");
}

// Not built yet: Army_SetOnPrepareDefenseFunction
void genFunctionScriptArmy::Army_SetOnPrepareDefenseFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnPrepareDefenseFunction");
}

// Not built yet: Army_SetOnLaunchDefenseFunction
void genFunctionScriptArmy::Army_SetOnLaunchDefenseFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLaunchDefenseFunction");
}

// Not built yet: Army_SetOnLooseDefenseFunction
void genFunctionScriptArmy::Army_SetOnLooseDefenseFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseDefenseFunction");
}

// Not built yet: Army_SetOnWinDefenseFunction
void genFunctionScriptArmy::Army_SetOnWinDefenseFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinDefenseFunction");
}

// Not built yet: Army_SetOnLooseAgainstDungeonFunction
void genFunctionScriptArmy::Army_SetOnLooseAgainstDungeonFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseAgainstDungeonFunction");
}

// Not built yet: Army_SetOnWinAgainstDungeonFunction
void genFunctionScriptArmy::Army_SetOnWinAgainstDungeonFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinAgainstDungeonFunction");
}

// Not built yet: Army_SetOnPrepareInvasionFunction
void genFunctionScriptArmy::Army_SetOnPrepareInvasionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnPrepareInvasionFunction");
}

// Not built yet: Army_SetOnLaunchInvasionFunction
void genFunctionScriptArmy::Army_SetOnLaunchInvasionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLaunchInvasionFunction");
}

// Not built yet: Army_SetOnWinAllInvasionFunction
void genFunctionScriptArmy::Army_SetOnWinAllInvasionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinAllInvasionFunction");
}

// Not built yet: Army_SetOnLooseOnlyTownInvasionFunction
void genFunctionScriptArmy::Army_SetOnLooseOnlyTownInvasionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseOnlyTownInvasionFunction");
}

// Not built yet: Army_SetOnLooseAllInvasionFunction
void genFunctionScriptArmy::Army_SetOnLooseAllInvasionFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseAllInvasionFunction");
}

// Not built yet: Army_SetOnPrepareSiegeFunction
void genFunctionScriptArmy::Army_SetOnPrepareSiegeFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnPrepareSiegeFunction");
}

// Not built yet: Army_SetOnLaunchSiegeFunction
void genFunctionScriptArmy::Army_SetOnLaunchSiegeFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLaunchSiegeFunction");
}

// Not built yet: Army_SetOnWinSiegeFunction
void genFunctionScriptArmy::Army_SetOnWinSiegeFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinSiegeFunction");
}

// Not built yet: Army_SetOnLooseSiegeFunction
void genFunctionScriptArmy::Army_SetOnLooseSiegeFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseSiegeFunction");
}

// Not built yet: Army_SetOnLooseGotoFunction
void genFunctionScriptArmy::Army_SetOnLooseGotoFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnLooseGotoFunction");
}

// Not built yet: Army_SetOnWinGotoFunction
void genFunctionScriptArmy::Army_SetOnWinGotoFunction(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetOnWinGotoFunction");
}

// Not built yet: Army_StartInvasion
void genFunctionScriptArmy::Army_StartInvasion(const krString&) { NativeNotBuiltYet("Army_StartInvasion"); }

// Not built yet: Army_StartAttackOnNamedObjectif
void genFunctionScriptArmy::Army_StartAttackOnNamedObjectif(const krString&, i32, const krString&) {
  NativeNotBuiltYet("Army_StartAttackOnNamedObjectif");
}

// Not built yet: Army_StartAttackOnObjectif
void genFunctionScriptArmy::Army_StartAttackOnObjectif(const krString&, i32) {
  NativeNotBuiltYet("Army_StartAttackOnObjectif");
}

// Not built yet: Army_StartRazziaOnObjectif
void genFunctionScriptArmy::Army_StartRazziaOnObjectif(const krString&, i32) {
  NativeNotBuiltYet("Army_StartRazziaOnObjectif");
}

// Not built yet: Army_StartGoToObjectif
void genFunctionScriptArmy::Army_StartGoToObjectif(const krString&, i32, i32) {
  NativeNotBuiltYet("Army_StartGoToObjectif");
}

// Not built yet: Army_SetState
void genFunctionScriptArmy::Army_SetState(const krString&, const krString&) { NativeNotBuiltYet("Army_SetState"); }

// Not built yet: Army_ShowChrono
void genFunctionScriptArmy::Army_ShowChrono(const krString&, i32) { NativeNotBuiltYet("Army_ShowChrono"); }

// Not built yet: Army_HideChrono
void genFunctionScriptArmy::Army_HideChrono(const krString&) { NativeNotBuiltYet("Army_HideChrono"); }

// Not built yet: Army_AddAttackGoal
void genFunctionScriptArmy::Army_AddAttackGoal(const krString&, const krString&) {
  NativeNotBuiltYet("Army_AddAttackGoal");
}

// Not built yet: Army_AddAttackIndiscipline
void genFunctionScriptArmy::Army_AddAttackIndiscipline(const krString&, const krString&, i32) {
  NativeNotBuiltYet("Army_AddAttackIndiscipline");
}

// Not built yet: Army_Reinforcement
void genFunctionScriptArmy::Army_Reinforcement(const krString&, f32, f32) { NativeNotBuiltYet("Army_Reinforcement"); }

// Not built yet: Army_Diminution
void genFunctionScriptArmy::Army_Diminution(const krString&, f32, f32) { NativeNotBuiltYet("Army_Diminution"); }

// Not built yet: Army_DefineTarget
void genFunctionScriptArmy::Army_DefineTarget(const krString&, i32, i32, i32, i32) {
  NativeNotBuiltYet("Army_DefineTarget");
}

// Not built yet: Army_OnlyInAttackTerritory
void genFunctionScriptArmy::Army_OnlyInAttackTerritory(const krString&) {
  NativeNotBuiltYet("Army_OnlyInAttackTerritory");
}

// Not built yet: Army_GetStateAttack
i32 genFunctionScriptArmy::Army_GetStateAttack(const krString&) {
  return NativeNotBuiltYet<i32>("Army_GetStateAttack", 0);
}

// Not built yet: Army_GetStateDefense
i32 genFunctionScriptArmy::Army_GetStateDefense(const krString&) {
  return NativeNotBuiltYet<i32>("Army_GetStateDefense", 0);
}

// Not built yet: Army_DefenseRunning
i32 genFunctionScriptArmy::Army_DefenseRunning(const krString&) {
  return NativeNotBuiltYet<i32>("Army_DefenseRunning", 0);
}

// Not built yet: Army_GetDefensePercentInLife
f32 genFunctionScriptArmy::Army_GetDefensePercentInLife(const krString&) {
  return NativeNotBuiltYet<f32>("Army_GetDefensePercentInLife", 0.f);
}

// Not built yet: Army_SetBonusFood
void genFunctionScriptArmy::Army_SetBonusFood(const krString&, i32) { NativeNotBuiltYet("Army_SetBonusFood"); }

// Not built yet: Army_SetBonusGold
void genFunctionScriptArmy::Army_SetBonusGold(const krString&, i32) { NativeNotBuiltYet("Army_SetBonusGold"); }

// Not built yet: StartRazzia
void genFunctionScriptArmy::StartRazzia() { NativeNotBuiltYet("StartRazzia"); }

// Not built yet: Army_StartRazzia
void genFunctionScriptArmy::Army_StartRazzia(const krString&) { NativeNotBuiltYet("Army_StartRazzia"); }

// Not built yet: Army_ForceProgression
void genFunctionScriptArmy::Army_ForceProgression(const krString&) { NativeNotBuiltYet("Army_ForceProgression"); }

// Not built yet: Army_SetTextureFace
void genFunctionScriptArmy::Army_SetTextureFace(const krString&, const krString&) {
  NativeNotBuiltYet("Army_SetTextureFace");
}
