// The frame window's Win32 manager: closing the main window releases the
// manager and empties its window tree.
#pragma once

#include "Overlay/koWin32Manager.h"

class fwkWin32Manager : public koWin32Manager {
 public:
  fwkWin32Manager();
  ~fwkWin32Manager() override;

  void OnClose() override;
};
