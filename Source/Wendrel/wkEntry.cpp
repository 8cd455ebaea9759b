// The process starts here.
#include "Wendrel/wkMain.h"

int main(int argc, char** argv) { return wkRunProgram(argc, argv); }
