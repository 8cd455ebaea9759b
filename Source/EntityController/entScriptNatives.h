// The natives through which scripts reach the entity kinds; the entity
// controller adds them to the script natives while it lives.
#pragma once

class kscFunctionCtrl;

void entRegisterScriptNatives(kscFunctionCtrl& functions);
