/*
 * Lets scripts create a brigand army by handing the brigand general type to CreateArmy.
 */
#include "GeneralController/genFunctionScriptGeneral.h"

#include "GeneralController/genFunctionScriptArmy.h"
#include "PrototypeController/proGeneral.h"

void genFunctionScriptGeneral::Brigand_Create(const krString& name) {
  genFunctionScriptArmy::CreateArmy(proGENERAL_BRIGAND, name, "Impossible de créer le brigand, pas de territoire");
}
