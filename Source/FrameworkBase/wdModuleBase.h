// The base of every module. A module is created and destroyed by its
// controller and registers itself with it when ignited; its class name names
// its situation entry and its profiler counters.
#pragma once

#include "Core/krTypes.h"

class krStreamIO;
class wdControllerBase;

class wdModuleBase {
 public:
  explicit wdModuleBase(wdControllerBase* controller);
  virtual ~wdModuleBase();
  wdModuleBase(const wdModuleBase&) = delete;
  wdModuleBase& operator=(const wdModuleBase&) = delete;

  virtual void m_vIgnite(const char* name);
  virtual void m_vKill();
  virtual void m_vReset() {}
  virtual void m_vProcess() {}
  virtual void m_vPrepareRender() {}
  virtual void m_vRender() {}
  // The one serialiser of the module's situation entry, both directions: the
  // stream's mode says which. The base has nothing to save and answers false.
  virtual bool m_bSerializeSituation(krStreamIO* stream);
  virtual bool m_bSerializeSituationAlt(krStreamIO* stream);
  virtual bool m_bLinkSituation() { return true; }
  virtual bool m_bPostLinkSituation() { return true; }
  // Called instead of the serialiser when a loaded situation has no entry.
  virtual void m_vNoSituationData() {}
  virtual void m_vResetTime() {}
  virtual void m_vSetPaused(u8 flag) { (void)flag; }
  virtual const char* GetName() const = 0;

  wdControllerBase* GetController() const { return m_pController; }
  // A module made before its controller is given it before its ignite; a
  // registered module keeps the controller it has.
  void AdoptBy(wdControllerBase* controller) {
    if (!m_bRegistered) m_pController = controller;
  }
  bool IsRegistered() const { return m_bRegistered != 0; }
  bool IsIgnited() const { return m_bIgnited != 0; }
  bool IsKilled() const { return m_bKilled != 0; }
  // The owner the module fills service slots with (wdServiceSlot.h): they
  // are emptied when it is killed or destroyed.
  const void* ServiceOwner() const { return this; }

  // A u32 element count of a serialiser. Reading, the count is refused (with
  // a log line naming what was counted) when count elements of at least
  // minElementBytes bytes each cannot fit in what the stream still holds.
  // False on a short transfer or a refused count.
  static bool SerializeCount(krStreamIO* stream, u32* count, u32 minElementBytes, const char* what);

 private:
  friend class wdControllerBase;

  wdControllerBase* m_pController;
  u8 m_bRegistered = 0;
  u8 m_bIgnited = 0;
  u8 m_bKilled = 0;
};
