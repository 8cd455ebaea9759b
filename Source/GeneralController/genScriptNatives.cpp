#include "GeneralController/genScriptNatives.h"

#include <algorithm>

#include "script/kscEngine.h"

std::vector<genNativeRegistrar>& genScriptNatives::Registrars() {
  static std::vector<genNativeRegistrar> registrars;
  return registrars;
}

void genScriptNatives::Add(genNativeRegistrar registrar) {
  std::vector<genNativeRegistrar>& registrars = Registrars();
  if (!registrar || std::find(registrars.begin(), registrars.end(), registrar) != registrars.end()) return;
  registrars.push_back(registrar);
  if (kscEngine* engine = kscEngine::GetInstance()) registrar(engine->m_functions);
}

void genScriptNatives::Remove(genNativeRegistrar registrar) { std::erase(Registrars(), registrar); }

void genScriptNatives::RegisterAll(kscFunctionCtrl& functions) {
  for (genNativeRegistrar registrar : Registrars()) registrar(functions);
}

void genScriptNatives::Bind(kscFunctionCtrl& functions, const char* name, const char* returnType,
                            const std::vector<krString>& argTypes, kscNativeAdapter adapter) {
  i32 index = functions.FindFunction(name, argTypes);
  if (index == -1) index = functions.DeclareFunction(krString(name), krString(returnType), argTypes, false);
  if (index != -1) functions.BindNative(index, adapter);
}
