// The engine's own natives, available to every script before the game adds
// its natives: printing, starting, testing and stopping processes, the
// pass time and a random number. They reach the scheduler of the running
// engine (kscEngine).
#pragma once

class kscTypeCtrl;
class kscFunctionCtrl;

// "void", the four built-in types with their natives, then PrintPnt,
// ALaLigne, AddLatent, StopLatent, IsLatentRunning, GetAppliTime, Random.
void kscRegisterStandardNatives(kscTypeCtrl& types, kscFunctionCtrl& functions);
