// The natives the game's subsystems give the scripts. A subsystem adds a
// registrar that declares its natives and binds them in the engine's
// function table; the script module runs every registrar when it starts,
// and one added while the engine lives runs at once. A subsystem removes
// its registrar when it goes; its natives then stay declared and answer
// as if nothing of it were left.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscFunctionCtrl.h"

using genNativeRegistrar = void (*)(kscFunctionCtrl& functions);

class genScriptNatives {
 public:
  static void Add(genNativeRegistrar registrar);
  static void Remove(genNativeRegistrar registrar);
  // Every registrar, in the order they were added.
  static void RegisterAll(kscFunctionCtrl& functions);
  // Declares the native, or binds the adapter again when a native of that
  // name and signature is already declared.
  static void Bind(kscFunctionCtrl& functions, const char* name, const char* returnType,
                   const std::vector<krString>& argTypes, kscNativeAdapter adapter);

 private:
  static std::vector<genNativeRegistrar>& Registrars();
};
