// Loading the system's libraries by name. No real library is loaded: the
// known system libraries answer the entry points this layer implements,
// other entry points are missing (null), other libraries do not exist.
#pragma once

#include "User32/plUser32Types.h"
#include "Win32/plWin32System.h"

HMODULE LoadLibraryA(LPCSTR name);
// A null name gives the executable's own module, whose resources the program
// registers; libraries answer only while loaded.
HMODULE GetModuleHandleA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

namespace plUser32 {

// Libraries loaded and not freed yet (each load counts).
int LoadedLibraryCount();

}  // namespace plUser32
