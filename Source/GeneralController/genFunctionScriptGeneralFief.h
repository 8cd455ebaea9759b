// The fief natives of the script function library (see genFunctionsScript.h).
#pragma once

#include "Core/krStringBasic.h"

namespace genFunctionScriptGeneralFief {

void Fief_Create(const krString& name);

}  // namespace genFunctionScriptGeneralFief
