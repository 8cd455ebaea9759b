// The natives a mission presents itself with, in the running editor with the
// sample interface: widgets shown, hidden and placed by name, the tutorial
// finger's blinking target, the forbidden prototypes, the calendar and the
// second viewport's switch.
#include <gtest/gtest.h>

#include <string>

#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "SimulationController/simTimeModule.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "wkWorldFixture.h"

namespace {

namespace gfs = genFunctionsScript;

koWidget* Named(const char* name) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  const koWidget* found = manager ? manager->FindWidget(name, nullptr) : nullptr;
  return found ? manager->GetWidget(found->GetId()) : nullptr;
}

// Runs the steps in the world's first frame and notes what they saw.
class PresentationFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) Steps();
    wkEditorFrameWnd::m_vOnIdle();
  }
  void Note(const std::string& what, bool fact) { seen += what + (fact ? ":yes " : ":no "); }
  void Steps() {
    ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
    koWidget* box = Named("BOX_START_GAME");
    koWidget* target = Named("VIEWPORT");
    if (!overlay || !box || !target) return;
    // Shown by a name in lower case, twice; hidden by a load of another
    // situation; hidden by name; an unknown name does nothing.
    gfs::ShowWidget(krString("box_start_game"));
    gfs::ShowWidget(krString("BOX_START_GAME"));
    Note("shown", box->IsVisible() && box->IsEnabled());
    overlay->HideScriptShownWidgets();
    Note("load-hides", !box->IsVisible() && !box->IsEnabled());
    gfs::ShowWidget(krString("Box_Start_Game"));
    gfs::HideWidget(krString("box_start_game"));
    Note("hidden", !box->IsVisible());
    gfs::ShowWidget(krString("NO_SUCH_WIDGET"));
    gfs::HideWidget(krString("NO_SUCH_WIDGET"));
    // Placed beside a target, below it to its left (mode 3): the corner
    // goes to (tx - w, ty + th) relative to the box's parent.
    const koRect t = target->GetRect();
    const f32 parentX = box->GetParentWidget() ? box->GetParentWidget()->GetX() : 0.f;
    const f32 parentY = box->GetParentWidget() ? box->GetParentWidget()->GetY() : 0.f;
    gfs::SetPosWidgetTarget(krString("BOX_START_GAME"), krString("VIEWPORT"), 3);
    Note("mode3", box->GetX() == parentX + t.x - box->GetWidth() && box->GetY() == parentY + t.y + t.h);
    const f32 x = box->GetX(), y = box->GetY();
    gfs::SetPosWidgetTarget(krString("BOX_START_GAME"), krString("VIEWPORT"), 5);
    Note("mode5-stays", box->GetX() == x && box->GetY() == y);
    // The finger points at the target: the target blinks, a finger hidden
    // stops it.
    genModuleScript* script = genGeneralController::GetModuleScript();
    gfs::SetPosWidgetTarget(krString("FINGER_TUTO_1"), krString("VIEWPORT"), 0);
    Note("finger-target", script && script->GetBlinkTarget() == target);
    gfs::HideWidget(krString("finger_tuto_1"));
    Note("finger-stops", script && !script->GetBlinkTarget());
    // Forbidden prototypes by their lower-case name; undoing keeps them.
    gfs::AddForbiddenProto(krString("Granary"));
    gfs::UndoForbiddenProto(krString("Granary"));
    Note("forbidden", script && script->IsForbiddenPrototype(krString("granary")));
    // The second viewport's switch.
    ovw2ndViewportModule* viewport = overlay->GetSecondViewport();
    gfs::DeactivateRenderView();
    Note("view-off", viewport && !viewport->IsEnabled());
    gfs::ActivateRenderView();
    Note("view-on", viewport && viewport->IsEnabled());
    // The calendar: months 1 to 12, any other January; the day stays.
    if (simTimeModule* calendar = simTimeModule::GetInstance()) {
      const i32 day = calendar->GetDate().day;
      for (const auto& [month, year] : {std::pair{13, 1460}, std::pair{0, 1461}, std::pair{12, 1462}}) {
        gfs::SetMonthYear(month, year);
        seen += std::to_string(calendar->GetDate().month) + "/" + std::to_string(calendar->GetDate().year) + " ";
      }
      Note("day-stays", calendar->GetDate().day == day);
    }
  }
  int frames = 0;
  std::string seen;
};

class PresentationNatives : public wkTest::SampleInterfaceWorldTest {};

TEST_F(PresentationNatives, WidgetsFingerForbiddenViewAndCalendar) {
  PresentationFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  EXPECT_EQ(frame.seen,
            "shown:yes load-hides:yes hidden:yes mode3:yes mode5-stays:yes finger-target:yes finger-stops:yes "
            "forbidden:yes view-off:yes view-on:yes 0/1460 0/1461 11/1462 day-stays:yes ");
}

}  // namespace
