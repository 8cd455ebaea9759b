/*
 * Connects the profiler panel's widgets to the static operations of proProfiler. BuildInterface
 * hooks the report drawing to the root's process callback, gives each button found the handler
 * from the kButtons table, and ends with the base class's own building.
 */
#include "GameModeController/gmoProfilerPanel.h"

#include "Game/Profiler/proProfiler.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidget.h"

namespace {

// Taking the operation as a template argument yields a separate plain function for each one, which
// fits the callback pointer and needs no user data.
template <void (*Operation)()>
bool Run(koWidget*, i32, const koMouseState*) {
  Operation();
  return true;
}

void Restart() { proProfiler::Start(); }

struct ProfilerButton {
  const char* name;
  bool (*onDown)(koWidget*, i32, const koMouseState*);
};

// The buttons and the profiler operation each one runs.
constexpr ProfilerButton kButtons[] = {
    {"PROFILER_UP", Run<proProfiler::SelectPrevious>},
    {"PROFILER_DOWN", Run<proProfiler::SelectNext>},
    {"PROFILER_BACK", Run<proProfiler::GoUp>},
    {"PROFILER_ENTER", Run<proProfiler::EnterSelected>},
    {"PROFILER_RESET", Run<Restart>},
    {"PROFILER_STOP", Run<proProfiler::Stop>},
};

}  // namespace

// Drops the pointers only; the widgets are not deleted here.
gmoProfilerPanel::~gmoProfilerPanel() { m_profilerButtons.clear(); }

bool gmoProfilerPanel::BuildInterface() {
  if (SetRootWidget(kRootWidget))
    if (koWidgetCallbacks* callbacks = GetRootWidget()->CreateCallbackTable()) {
      callbacks->OnProcess = OnRootProcess;
      callbacks->userData = 0;
    }
  for (const ProfilerButton& b : kButtons) {
    koWidgetButton* button = FindButton(b.name);
    // A missing button is skipped, so positions in m_profilerButtons may differ from those in
    // kButtons.
    if (!button) continue;
    if (koWidgetCallbacks* callbacks = button->CreateCallbackTable()) callbacks->OnMouseDown = b.onDown;
    m_profilerButtons.push_back(button);
  }
  return gmoInterfacePanel::BuildInterface();
}

void gmoProfilerPanel::OnRootProcess(koWidget*) { proProfiler::Draw(kReportX, kReportY, 0.f); }
