// The process starts here.
#include "Wendrel/wkMain.h"

namespace {

// Before any static construction of the engine (its log file among it), the
// process enters its executable's folder. The C library hands the arguments
// to the image's initialisers.
__attribute__((constructor(101))) void EnterProgramFolder(int argc, char** argv, char**) {
  if (argc > 0 && argv && argv[0]) wkEnterProgramFolder(argv[0]);
}

}  // namespace

int main(int argc, char** argv) { return wkRunProgram(argc, argv); }
