// The army, village and invasion natives of the script function library
// (see genFunctionsScript.h).
#pragma once

namespace genFunctionScriptArmy {

// Ties the generals, houses, buildings and keeps together.
void InitGeneralsToDungeons();

}  // namespace genFunctionScriptArmy
