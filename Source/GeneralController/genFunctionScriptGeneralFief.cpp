/*
 * Lets scripts create a fief army through CreateArmy, whose failure text here takes the name.
 */
#include "GeneralController/genFunctionScriptGeneralFief.h"

#include "GeneralController/genFunctionScriptArmy.h"
#include "PrototypeController/proGeneral.h"

void genFunctionScriptGeneralFief::Fief_Create(const krString& name) {
  genFunctionScriptArmy::CreateArmy(proGENERAL_FIEF, name, "Impossible de créer le fief, pas de territoire(%s)");
}
