// Whether the player holds a CONTROL key.
#pragma once

// The right, then the left, then the generic CONTROL key.
bool IsControlKeyDown();
