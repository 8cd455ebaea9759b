// The few GDI functions the window layer needs: stock objects and the
// screen's capabilities. Nothing is drawn.
#pragma once

#include "User32/plUser32Types.h"

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
int GetDeviceCaps(HDC dc, int index);
