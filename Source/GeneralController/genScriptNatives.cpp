/*
 * Collects registrar functions and runs them on a script function table; one added after
 * RegisterAll has run waits for the next run.
 */
#include "GeneralController/genScriptNatives.h"

#include <algorithm>

std::vector<genNativeRegistrar>& genScriptNatives::Registrars() {
  // Built on first use, so Add works even during static initialisation.
  static std::vector<genNativeRegistrar> registrars;
  return registrars;
}

void genScriptNatives::Add(genNativeRegistrar registrar) {
  std::vector<genNativeRegistrar>& registrars = Registrars();
  if (registrar && std::find(registrars.begin(), registrars.end(), registrar) == registrars.end())
    registrars.push_back(registrar);
}

void genScriptNatives::Remove(genNativeRegistrar registrar) { std::erase(Registrars(), registrar); }

void genScriptNatives::RegisterAll(kscFunctionCtrl& functions) {
  for (genNativeRegistrar registrar : Registrars()) registrar(functions);
}
