/*
 * Binds the script name InitGeneralsToDungeons, which takes no arguments and returns nothing, to
 * the static dungeon call through a small wrapper.
 */
#include "EntityController/entScriptNatives.h"

#include "EntityController/entDungeon.h"
#include "GeneralController/genScriptNatives.h"

namespace {

void InitGeneralsToDungeonsNative(kscStackWord*) { entDungeon::InitGeneralsToDungeons(); }

}  // namespace

void entRegisterScriptNatives(kscFunctionCtrl& functions) {
  genScriptNatives::Bind(functions, "InitGeneralsToDungeons", "void", {}, InitGeneralsToDungeonsNative);
}
