// The disaster controller, the last of the world's controllers: it owns the
// invasion module and runs it while the game is played.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdControllerBase.h"

class disInvasionModule;

class disDisasterController : public wdControllerBase, public krProcessInstance<disDisasterController> {
 public:
  disDisasterController();
  ~disDisasterController() override;

  // Creates the invasion module and ignites it with the controller's name.
  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override { return true; }
  void m_vKill() override;
  void m_vReset() override;
  // The module's process, only while the game is played (screen state 18).
  void m_vProcess() override;
  void m_vPrepareRender() override {}
  void m_vRender() override {}
  bool m_bQuery1(u32) override { return true; }
  bool m_bQuery2(u32) override { return true; }
  bool m_bSaveSituation(krFileZipDir* archive) override;
  void m_vResetTime() override {}
  void m_vSetPaused(u8 flag) override;

  // Null before the ignite and after the kill.
  disInvasionModule* GetInvasionModule() const { return m_pInvasion; }

 private:
  void FillServices();

  disInvasionModule* m_pInvasion = nullptr;
};
