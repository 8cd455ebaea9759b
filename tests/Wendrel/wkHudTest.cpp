// The overlay-widget controller in the running editor with the sample
// interface: the pause box follows the clock and hides under the yes/no
// box, the yes/no box gives back the speed from before however often it
// was asked, listened widget clicks, modal widgets, and a save that no
// module without data makes fail (the second viewport alone writes an entry).
#include <gtest/gtest.h>

#include <string>

#include "Core/krFileZipDir.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwOrderModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "TestSupport.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "wkWorldFixture.h"

namespace {

krWString HudText(const char* text) {
  krWString out;
  for (const char* c = text; *c; ++c) out.AppendChar(static_cast<krWChar>(*c));
  return out;
}

void ClickWidget(koWidget* widget) {
  ASSERT_NE(widget, nullptr);
  const koWidgetCallbacks* callbacks = widget->GetCallbacks();
  ASSERT_TRUE(callbacks && callbacks->OnMouseUp);
  callbacks->OnMouseUp(widget, 0, nullptr);
}

// Runs the steps in the world's first frame and notes what they saw.
class HudFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) Steps();
    wkEditorFrameWnd::m_vOnIdle();
  }
  void Steps() {
    ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
    genModuleChrono* clock = genGeneralController::GetModuleChrono();
    ovwYesNoBoxModule* box = ovwYesNoBoxModule::GetInstance();
    if (!overlay || !clock || !box) return;
    koWidget* pause = overlay->GetPauseBox();
    const auto pauseShown = [&] {
      overlay->m_vProcess();
      return pause && pause->IsVisible();
    };
    // The pause box follows the clock.
    clock->SetSpeed(genModuleChrono::kPause, 1);
    seen += std::string("paused:") + (pauseShown() ? "box " : "none ");
    clock->SetSpeed(genModuleChrono::kFastest, 1);
    seen += std::string("x5:") + (pauseShown() ? "box " : "none ");
    // Asked twice while open, answered once: the speed from before comes
    // back, and the pause box stays hidden while the question is up.
    ovwYesNoBoxModule::SF_ShowYesNoBox_Script(HudText("First?"), krString(), krString());
    ovwYesNoBoxModule::SF_ShowYesNoBox_Script(HudText("Second?"), krString(), krString());
    seen += std::string("asked:") + (clock->GetSpeed() == genModuleChrono::kPause ? "paused" : "playing") + "," +
            (pauseShown() ? "box " : "none ");
    ClickWidget(box->GetBack() ? koWidgetManager::GetInstance()->FindWidget("MS_BOXYESNO_BUTTON_NO", nullptr)
                               : nullptr);
    seen += "answered:" + std::to_string(clock->GetSpeed()) + "," + (box->GetAnswer() ? "yes" : "no") + ",";
    seen += box->TakeAnswered() ? "once" : "never";
    seen += box->TakeAnswered() ? "twice " : " ";
    // A widget listened to twice and clicked once answers twice, each
    // answer taking one listener; names compare without case.
    overlay->ListenWidgetClick("BUT_NP_ZOOMIN");
    overlay->ListenWidgetClick("but_np_zoomin");
    koWidget* zoom = koWidgetManager::GetInstance()->FindWidget("BUT_NP_ZOOMIN", nullptr);
    ovwOverlayWidgetController::OnAnyWidgetMouseUp(zoom, 0, nullptr);
    for (int i = 0; i < 3; ++i) seen += std::to_string(ovwOrderModule::IsWidgetClicked(krString("But_Np_ZoomIn")));
    seen += std::string(" never:") + std::to_string(ovwOrderModule::IsWidgetClicked(krString("NOT_LISTENED")));
    // No modal widget: the release may go anywhere only through the list.
    koWidget* found = zoom;
    const bool modal = overlay->FindModalWidgetUnderMouse(found);
    seen += std::string(" modal:") + (modal ? "yes" : "no") + (found ? "+widget" : "");
    // The loot's message goes to the script module's pausing messages.
    genModuleScript* scripts = genGeneralController::GetModuleScript();
    const size_t before = scripts ? scripts->GetPauseQueueSize() : 0;
    overlay->ShowLootMessage(100, 50, {HudText("Mill")}, 20);
    seen += std::string(" loot:") + std::to_string((scripts ? scripts->GetPauseQueueSize() : 0) - before);
    // Of the interface's modules only the second viewport keeps data: the
    // situation version, its own version 0 and its enabled flag.
    TestSupport::TempFolder folder;
    const std::string path = folder / "hud.zip";
    {
      krFileZipDir archive;
      saved = archive.Open(path.c_str(), "wb") && overlay->m_bSaveSituation(&archive);
      archive.Close();
    }
    entries = overlay->GetSaveReport().m_entriesWritten;
    krFileZipDir archive;
    unz_entry_state state{};
    if (archive.Open(path.c_str(), "rb") && archive.LocateFile("ovw2ndViewportModule.situation.auto") &&
        archive.GetCurrentFileInfo(&state, nullptr))
      viewportEntryBytes = state.info.uncompressed_size;
    archive.Close();
  }
  int frames = 0;
  std::string seen;
  bool saved = false;
  u32 entries = 0;
  u64 viewportEntryBytes = 0;
};

class Hud : public wkTest::SampleInterfaceWorldTest {};

TEST_F(Hud, PauseBoxYesNoBoxListenedClicksAndSave) {
  HudFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  EXPECT_EQ(frame.seen, "paused:box x5:none asked:paused,none answered:3,no,once 110 never:0 modal:no loot:1");
  EXPECT_TRUE(frame.saved) << "modules without data are no failure";
  EXPECT_EQ(frame.entries, 1u);
  EXPECT_EQ(frame.viewportEntryBytes, 9u);
}

}  // namespace
