// An empty module of the sector controller: it keeps no situation entry.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class secModuleTemplate : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "secModuleTemplate"; }
};
