/*
 * Holds two independent process-wide switches, both off at start; a nonzero byte turns one on.
 */
#include "Graph3D/Shader/shdCompositeOverride.h"

namespace {

u8 g_overrideA = 0;
u8 g_overrideB = 0;

}  // namespace

void shdCompositeOverrideA(u8 on) { g_overrideA = on; }

void shdCompositeOverrideB(u8 on) { g_overrideB = on; }

bool shdIsCompositeOverrideA() { return g_overrideA != 0; }

bool shdIsCompositeOverrideB() { return g_overrideB != 0; }
