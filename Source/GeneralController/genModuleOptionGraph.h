// Not built yet: the general controller's graphic-options module, without
// options; its periodic graphics update (counted, nothing else) runs every
// fourth prepare-render pass.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleOptionGraph : public wdModuleBase {
 public:
  explicit genModuleOptionGraph(wdControllerBase* controller);
  ~genModuleOptionGraph() override;

  const char* GetName() const override { return "genModuleOptionGraph"; }
  // Counts the frame modulo 4 and updates when the count is 0.
  void m_vPrepareRender() override;

  // -1 makes the next prepare-render pass update at once.
  void SetFrameCounter(i32 counter) { m_frameCounter = counter; }
  i32 GetFrameCounter() const { return m_frameCounter; }
  u32 GetUpdateCount() const { return m_updates; }

 private:
  void UpdatePeriodic();

  i32 m_frameCounter = 0;
  u32 m_updates = 0;
};
