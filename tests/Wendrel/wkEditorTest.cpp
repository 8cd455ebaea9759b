/*
 * Checks the editor's menu, accelerator and icon resources, then feeds command ids straight to the
 * frame's handler without running its loop. Results are read from the static frame message stack
 * and the captured editor log, so the fixture empties the stack around each test.
 */
#include <gtest/gtest.h>

#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/fwkResourceIds.h"
#include "FrameworkBase/wdLogChannels.h"
#include "User32/plUser32.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkResources.h"
#include "fwkTestSupport.h"

namespace {

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

class wkEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    wkRegisterResources();
    fwkFrameWnd::FlushMessageStack();
  }
  void TearDown() override {
    fwkFrameWnd::FlushMessageStack();
    plUser32::Reset();
  }

  fwkTest::EditorLogCapture m_log;
};

TEST_F(wkEditorTest, TheMainMenuHoldsThePopupsAndTheirCommands) {
  HMENU menu = LoadMenuA(Instance(), MAKEINTRESOURCEA(fwkIDR_MAINMENU));
  ASSERT_NE(menu, nullptr);
  // Fatal on a mismatch, because the lookups below index popups 0 to 3.
  ASSERT_EQ(GetMenuItemCount(menu), 4);  // File, View, Info, Tools
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 0), fwkID_FILE_EXIT);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 1), 0), fwkID_VIEW_SCRIPTEDITOR);
  for (int popup = 0; popup < 4; ++popup) EXPECT_NE(GetSubMenu(menu, popup), nullptr) << popup;
  // A loaded menu attached to no window must be destroyed by its loader.
  DestroyMenu(menu);
  EXPECT_NE(LoadAcceleratorsA(Instance(), MAKEINTRESOURCEA(fwkIDR_ACCELERATORS)), nullptr);
  EXPECT_NE(LoadIconA(Instance(), MAKEINTRESOURCEA(fwkIDI_PROGRAM)), nullptr);
}

TEST_F(wkEditorTest, ExitQueuesTheQuitAndOtherCommandsAreTraced) {
  wkEditorFrameWnd frame;
  frame.m_vOnCommand(fwkID_FILE_EXIT, 0);
  fwkFrameMessage message;
  ASSERT_TRUE(fwkFrameWnd::PopFrameMessage(message));
  EXPECT_EQ(message.m_id, 2u);
  EXPECT_EQ(message.m_type, 0);
  // The failed second pop proves that exit queued exactly one message.
  EXPECT_FALSE(fwkFrameWnd::PopFrameMessage(message));

  frame.m_vOnCommand(fwkID_IGNORED, 0);
  EXPECT_TRUE(m_log.EditorQuiet());
  frame.m_vOnCommand(fwkID_SCENE_STATS, 1);
  frame.m_vOnCommand(fwkID_VIEW_SCRIPTEDITOR, 0);
  EXPECT_TRUE(m_log.EditorQuiet());
  // The second argument picks the traced source: 1 gives "-accelerator-", 0 gives "-menu-".
  frame.m_vOnCommand(6400, 1);  // no check item yet
  frame.m_vOnCommand(40999, 0);
  // The whole list is compared, so a trace from any earlier command would fail here too.
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_TRACE),
            (std::vector<std::string>{"[wkEditorFrameWnd] handle menu command (6400) -accelerator-",
                                      "[wkEditorFrameWnd] handle menu command (40999) -menu-"}));
  EXPECT_EQ(fwkFrameWnd::GetMessageCount(), 0u);
}

}  // namespace
