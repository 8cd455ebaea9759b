/*
 * Closing first calls Release, then empties the window tree with DestroyAll.
 */
#include "FrameworkBase/fwkWin32Manager.h"

fwkWin32Manager::fwkWin32Manager() = default;

fwkWin32Manager::~fwkWin32Manager() = default;

void fwkWin32Manager::OnClose() {
  Release();
  DestroyAll();
}
