// Run-time library functions whose results the game depends on and that
// differ on Linux: the Windows random generator.
#pragma once

namespace plCrt {

constexpr int RAND_MAX_WIN = 0x7FFF;

// state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
int Rand();
void Srand(unsigned int seed);

}  // namespace plCrt
