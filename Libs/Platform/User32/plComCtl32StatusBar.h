// The status bar ("msctls_statusbar32"): a strip along the bottom of its
// parent, split into parts by their right edges, one text per part.
#pragma once

#include "User32/plUser32Types.h"

#define STATUSCLASSNAMEA "msctls_statusbar32"

constexpr DWORD CCS_BOTTOM = 0x0003;
constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD SBT_TOOLTIPS = 0x0800;

enum : UINT {
  SB_SETTEXTA = 0x0400 + 1,
  SB_GETTEXTA = 0x0400 + 2,
  SB_GETTEXTLENGTHA = 0x0400 + 3,
  SB_SETPARTS = 0x0400 + 4,
  SB_GETPARTS = 0x0400 + 6,
};

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);

namespace plUser32 {

constexpr int kStatusBarHeight = 20;
void RegisterStatusBarClass();

}  // namespace plUser32
