#include "Win32/plCrt.h"

namespace plCrt {

namespace {
unsigned int g_randState = 1;  // the run-time library's seed before any srand
}

int Rand() {
  g_randState = g_randState * 214013u + 2531011u;
  return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void Srand(unsigned int seed) { g_randState = seed; }

}  // namespace plCrt
