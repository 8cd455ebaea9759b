// Where the game's natives reach the script engine. The script function
// library lies above every controller it drives, so the script module,
// below them, cannot call it: the program adds the library's registrar
// here before the script module ignites, and the module's ignition runs
// every registrar on the engine's function table. A registrar declares its
// natives through the typed binder (script/kscNativeBinder.h).
#pragma once

#include <vector>

class kscFunctionCtrl;

using genNativeRegistrar = void (*)(kscFunctionCtrl& functions);

class genScriptNatives {
 public:
  // Adding a registrar twice keeps one.
  static void Add(genNativeRegistrar registrar);
  static void Remove(genNativeRegistrar registrar);
  // Every registrar, in the order they were added.
  static void RegisterAll(kscFunctionCtrl& functions);

 private:
  static std::vector<genNativeRegistrar>& Registrars();
};
