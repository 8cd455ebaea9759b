/*
 * Logs a native's name on its first call only, remembering the names already seen in a
 * function-local set.
 */
#include "GeneralController/genFunctionsScriptLeastForm.h"

#include <set>
#include <string>

#include "Core/krLogChannelManager.h"

void NativeNotBuiltYet(const char* name) {
  static std::set<std::string, std::less<>> logged;
  if (!logged.emplace(name).second) return;
  KR_LOG(krLOG_TRACE, "native %s: not available in this version, the call does nothing", name);
}
