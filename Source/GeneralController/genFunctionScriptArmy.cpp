#include "GeneralController/genFunctionScriptArmy.h"

#include "EntityController/entDungeon.h"

void genFunctionScriptArmy::InitGeneralsToDungeons() { entDungeon::InitGeneralsToDungeons(); }
