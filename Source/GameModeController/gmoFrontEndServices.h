// What the front end asks of the program above it. The game never starts a
// process of its own: a web page is handed to the program's "open URL"
// service, which answers whether a browser took it.
#pragma once

#include "FrameworkBase/wdServiceSlot.h"

struct gmoFrontEndServices {
  // Whether the address was opened; false while nobody opens pages.
  wdServiceSlot<bool(const char* address)> openUrl{false};

  static gmoFrontEndServices& Get();
};
