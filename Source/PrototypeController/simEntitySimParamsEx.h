// The simulation parameters of a receptor building: the common ones and the
// receptor's surface, capacity and own security impact.
#pragma once

#include "PrototypeController/simEntitySimParams.h"

class simEntitySimParamsEx : public simEntitySimParams {
 public:
  // The common keys, then [SIM] "Surface", "Capacity" (low 8 bits kept) and
  // "OwnSecurityImpact".
  bool ReadIni(krINI& ini) override;
  void WriteIni(krIniEditable& ini) const override;
  // The three receptor values, which the common cache record does not hold.
  bool SerializeReceptor(krStreamIO& stream);

  f32 m_surface = 0.f;
  u8 m_capacity = 0;
  f32 m_ownSecurityImpact = 0.f;
};
