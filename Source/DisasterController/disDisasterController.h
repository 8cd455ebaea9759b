// Not built yet: the disaster controller, without modules.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class disDisasterController : public wdControllerBase {
 public:
  disDisasterController();
  ~disDisasterController() override;

  bool m_bQuery1(u32 value) override {
    (void)value;
    return true;
  }
  bool m_bQuery2(u32 value) override {
    (void)value;
    return true;
  }
};
