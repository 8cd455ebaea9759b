// The natives behind the script operators for f32, s32, krBool and krString,
// with the string functions and the trigonometry of f32. Each type first
// registers itself and its alias; its native registration then sets the
// type's hooks and size and binds its natives.
#pragma once

class kscTypeCtrl;
class kscFunctionCtrl;

void RegisterF32Type(kscTypeCtrl& types);
void RegisterS32Type(kscTypeCtrl& types);
void RegisterKrBoolType(kscTypeCtrl& types);
void RegisterKrStringType(kscTypeCtrl& types);

void RegisterF32Natives(kscTypeCtrl& types, kscFunctionCtrl& functions);
void RegisterS32Natives(kscTypeCtrl& types, kscFunctionCtrl& functions);
void RegisterKrBoolNatives(kscTypeCtrl& types, kscFunctionCtrl& functions);
void RegisterKrStringNatives(kscTypeCtrl& types, kscFunctionCtrl& functions);

// The built-in types in their fixed order ("void" 0, f32 1, s32 2, krBool 3,
// krString 4) with their aliases, hooks and operator natives.
void kscRegisterBuiltinTypes(kscTypeCtrl& types, kscFunctionCtrl& functions);
