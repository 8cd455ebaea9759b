// The two process-wide switches of the composite shaders: each composite
// shader's flag query answers its own flag or the switch.
#pragma once

#include "Core/krTypes.h"

void shdCompositeOverrideA(u8 on);
void shdCompositeOverrideB(u8 on);
bool shdIsCompositeOverrideA();
bool shdIsCompositeOverrideB();
