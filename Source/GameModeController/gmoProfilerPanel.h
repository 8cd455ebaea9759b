// The profiler panel: while shown, its root widget draws the engine's
// frame profiler report every frame, and six buttons browse the tree of
// profiled sections, restart the measurement or stop it. The editor's
// Tools-menu command "Profiler" shows and hides it.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoInterfacePanel.h"

class gmoProfilerPanel : public gmoInterfacePanel, public krProcessInstance<gmoProfilerPanel> {
 public:
  static constexpr const char* kRootWidget = "WID_PROFILERPANEL";
  // Where the report is drawn on the screen.
  static constexpr f32 kReportX = 40.f, kReportY = 50.f;

  gmoProfilerPanel() : krProcessInstance(this) {}
  ~gmoProfilerPanel() override;

  bool BuildInterface() override;

  // Its own buttons, in binding order (not the base's list, so that the
  // sub-panel operations never touch them).
  const std::vector<koWidgetButton*>& GetProfilerButtons() const { return m_profilerButtons; }

 private:
  static void OnRootProcess(koWidget* widget);

  std::vector<koWidgetButton*> m_profilerButtons;
};
