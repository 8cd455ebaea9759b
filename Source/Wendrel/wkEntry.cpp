// The process starts here.
#include "Wendrel/wkMain.h"
#include "Win32/plWin32Heap.h"

namespace {

// Before any static construction of the engine (its log file among it), the
// process enters its executable's folder. The C library hands the arguments
// to the image's initialisers.
__attribute__((constructor(101))) void EnterProgramFolder(int argc, char** argv, char**) {
  if (argc > 0 && argv && argv[0]) wkEnterProgramFolder(argv[0]);
}

// The heap is set up before the engine's first large blocks: a start spends
// about half its time faulting fresh pages in otherwise.
__attribute__((constructor(101))) void PrepareHeap() { plWin32::PrepareProcessHeap(); }

}  // namespace

int main(int argc, char** argv) { return wkRunProgram(argc, argv); }
