// Not built yet: the water module, without water surface, shore or effect;
// it keeps the map's water level, which the soil classes read.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class tcWaterModule : public wdModuleBase {
 public:
  static constexpr u16 kDefaultWaterLevel = 15000;

  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "tcWaterModule"; }

  // In height-sample units; everything below it is water.
  u16 GetWaterLevel() const { return m_waterLevel; }
  void SetWaterLevel(u16 level) { m_waterLevel = level; }

 private:
  u16 m_waterLevel = kDefaultWaterLevel;
};
