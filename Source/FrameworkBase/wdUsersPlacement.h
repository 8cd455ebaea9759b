// Window rectangles kept per user in "users.ini", one section per window
// (keys Left, Top, Right, Bottom).
#pragma once

#include "User32/plUser32Types.h"

// The rectangle of the section, or false when the file, the section or a
// rectangle worth using is missing (a bad one is logged by its owner's name).
bool wdReadUsersPlacement(const char* section, RECT& rect, const char* owner);
// Keeps the rectangle. A new file is written whole; an existing one is edited
// in place, and its ".bak" copy goes only once the new file is safely there.
void wdSaveUsersPlacement(const char* section, const RECT& rect);
