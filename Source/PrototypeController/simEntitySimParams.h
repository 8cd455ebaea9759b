// The simulation parameters of a building prototype: fire risk and its
// spread, the water levels, flood resistance, erosion, explosion, what an
// invading army makes of the building, and the watcher's field of view.
#pragma once

#include "Core/krTypes.h"

class krINI;
class krIniEditable;
class krStreamIO;

class simEntitySimParams {
 public:
  virtual ~simEntitySimParams() = default;
  // Every key of the record, in order; true.
  virtual bool ReadIni(krINI& ini);
  virtual void WriteIni(krIniEditable& ini) const;
  // The cache record, both directions; false when the stream ends early.
  bool Serialize(krStreamIO& stream);

  u8 m_reserved = 0;
  f32 m_beginFireRisk = 0.f;
  f32 m_catchFireRisk = 0.f;
  f32 m_waterLevelPreventingFire = 100.f;
  f32 m_waterLevelDegradation1 = 50.f;
  f32 m_waterLevelDegradation2 = 100.f;
  f32 m_waterLevelRuin = 200.f;
  f32 m_firePropagRangeMin = 100.f;
  f32 m_firePropagRangeMax = 2500.f;
  i64 m_firePropagTime = 1000;
  f32 m_floodResistance = 0.f;
  f32 m_erosionWhenActive = 0.f;
  f32 m_erosionWhenInactive = 0.f;
  f32 m_explosionRisk = 0.f;
  f32 m_explosionRangeMax = 0.f;
  f32 m_explosionRangeMin = 0.f;
  u8 m_moveCost = 0;
  f32 m_plunderingValue = 0.f;
  f32 m_attackValue = 0.f;
  f32 m_attackRangeMax = 0.f;
  f32 m_attackRangeMin = 0.f;
  u8 m_bWatcher = 0;
  u8 m_bWatcherFire = 0;
  f32 m_watchRangeMax = 0.f;
  f32 m_watchRangeMin = 0.f;
  f32 m_watchPosition[3] = {0.f, 0.f, 0.f};
  f32 m_watchDirection = 1.57f;
  f32 m_watchAngle = 1.57f;
};
