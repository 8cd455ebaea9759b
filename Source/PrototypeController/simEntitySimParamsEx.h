// Not built yet: the common simulation parameters of a receptor (fire
// risks, water level and the others) and their cache record; this form reads
// the receptor's own [SIM] keys.
//
// The simulation parameters of a receptor building.
#pragma once

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krTypes.h"

class simEntitySimParamsEx {
 public:
  virtual ~simEntitySimParamsEx() = default;
  // [SIM] Surface, Capacity and OwnSecurityImpact; true.
  virtual bool ReadIni(krINI& ini) {
    m_surface = ini.GetFloat("SIM", "Surface", 0.f);
    m_capacity = ini.GetInt("SIM", "Capacity", 0);
    m_ownSecurityImpact = ini.GetFloat("SIM", "OwnSecurityImpact", 0.f);
    return true;
  }
  virtual void WriteIni(krIniEditable& ini) const {
    ini.SetFloat("SIM", "Surface", m_surface);
    ini.SetInt("SIM", "Capacity", m_capacity);
    ini.SetFloat("SIM", "OwnSecurityImpact", m_ownSecurityImpact);
  }

  f32 m_surface = 0.f;
  i32 m_capacity = 0;
  f32 m_ownSecurityImpact = 0.f;
};
