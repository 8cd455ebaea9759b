/*
 * Drives the tool window, its tabbed pages and their folding rollouts through an emulated User32,
 * and checks the resulting window positions and the settings file. Dialog templates must be
 * registered before Create builds the window, and Destroy writes its rectangle to users.ini, which
 * the next Create reads. Mouse input is injected into the queue and takes effect when Pump
 * dispatches it, while scroll messages are sent directly. The rollout tests build on the same
 * fixture with one visible page already open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmRolloutManager.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "SmallDisk.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "wdTestSupport.h"

namespace {

// The templates below give heights in dialog units, here 13/8 of a pixel each: 200 units make 325
// pixels, and 20 make 32.5, cut to 32.
constexpr UINT kPanelId = 2000;       // a panel 325 pixels high
constexpr UINT kSmallPanelId = 2001;  // 32 pixels high
constexpr int kWorkRight = 1000;
constexpr int kWorkBottom = 738;

// Collects the WM_INITDIALOG parameter of the panels as they are created, which shows both what
// was passed and how many dialogs were made.
std::vector<LPARAM> g_panelParams;

INT_PTR PanelProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) g_panelParams.push_back(lParam);
  return msg == WM_INITDIALOG;
}

// A child's top inside its parent's client area.
int Top(HWND child) {
  // Both rectangles are in screen coordinates and include the frames, so the parent's frame has to
  // be taken off. Adjusting an empty rectangle gives a negative top equal to the height of frame
  // and caption. With a caption of 19, a child 25 below the parent's outer top gives 25 - 19 = 6.
  RECT c{}, p{};
  GetWindowRect(child, &c);
  HWND parent = GetParent(child);
  GetWindowRect(parent, &p);
  RECT insets{0, 0, 0, 0};
  AdjustWindowRectEx(&insets, static_cast<DWORD>(GetWindowLongA(parent, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(parent, GWL_EXSTYLE)));
  return c.top - p.top + insets.top;
}

int Height(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r.bottom - r.top;
}

class tbmTabManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emulated desktop and its templates outlive a test, so they are emptied before this
    // test's own are registered.
    plUser32::Reset();
    plUser32::ClearDialogResources();
    tbmRegisterDialogResources();
    plUser32::DialogTemplate panel;
    panel.style = WS_CHILD;
    panel.cx = 150;
    panel.cy = 200;
    plUser32::RegisterDialogResource(kPanelId, panel);
    panel.cy = 20;
    plUser32::RegisterDialogResource(kSmallPanelId, panel);
    RECT work{0, 0, kWorkRight, kWorkBottom};
    // A fixed work area makes the expected edges independent of the default screen. TearDown gives
    // the default back with null.
    plUser32::SetWorkArea(&work);
    g_bFullScreen = 0;
    g_panelParams.clear();
  }
  void TearDown() override {
    // Runs even after a test has called Destroy itself, so a second call has to be harmless. The
    // scratch folder still exists here, and a users.ini written now lands in it.
    tbmTabManager::Destroy();
    plUser32::SetWorkArea(nullptr);
    g_bFullScreen = 0;
  }

  // Dispatches until the queue is empty or WM_QUIT turns up, so the checks after it see the
  // handlers' finished work.
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
  }

  // Press and release are both queued before either is handled, at a point just inside the
  // window's corner.
  static void Click(HWND hwnd) {
    plUser32::InjectMouseButton(hwnd, 0, true, 3, 3);
    plUser32::InjectMouseButton(hwnd, 0, false, 3, 3);
    Pump();
  }

  wdTest::ScratchFolder m_folder;
};

TEST_F(tbmTabManagerTest, FirstRunFillsTheWorkAreaEdgeAndWritesUsersIni) {
  tbmTabManager::Create();
  HWND dialog = tbmTabManager::GetDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(tbmTabManager::GetPageDialog(), dialog);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(tbmTabManager::Show(0), 0);  // ShowWindow answers it was hidden
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(tbmTabManager::IsVisible());
  RECT r{};
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.right, kWorkRight);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, kWorkBottom);
  // The text sits above the bottom, the tabs end 8 pixels above it.
  HWND status = GetDlgItem(dialog, tbmIDC_STATUS);
  // The text's top leaves room for a caption, its own height and 8 pixels. With a caption of 19
  // and a text 20 high, y is 738 - 47 = 691 and the tabs are 683 high.
  const int y = kWorkBottom - (GetSystemMetrics(SM_CYCAPTION) + Height(status) + 8);
  EXPECT_EQ(Top(status), y);
  EXPECT_EQ(Height(GetDlgItem(dialog, tbmIDC_TABS)), y - 8);
  tbmTabManager::Show(2);
  EXPECT_FALSE(IsWindowVisible(dialog));

  tbmTabManager::Destroy();
  EXPECT_EQ(tbmTabManager::GetDialog(), nullptr);
  char expected[200];
  // The file is compared byte for byte, including the blank after the first three numbers and its
  // absence after the last.
  std::snprintf(expected, sizeof(expected), "[WINDOW_CONTROLLER]\nLeft = %d \nTop = 0 \nRight = %d \nBottom = %d\n",
                static_cast<int>(r.left), kWorkRight, kWorkBottom);
  EXPECT_EQ(wdTest::ReadFile("users.ini"), expected);
}

TEST_F(tbmTabManagerTest, ASecondRunRestoresTheRectangleAndRewritesTheFileInPlace) {
  wdTest::WriteFile("users.ini", "; kept\n[WINDOW_CONTROLLER]\nLeft = 10\nTop = 20\nRight = 310\nBottom = 620\n");
  tbmTabManager::Create();
  HWND dialog = tbmTabManager::GetDialog();
  RECT r{};
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 310);
  EXPECT_EQ(r.bottom, 620);
  // Moves without resizing: the height stays 620 - 20 = 600, so the saved bottom becomes 50 + 600
  // = 650.
  SetWindowPos(dialog, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  tbmTabManager::Destroy();
  const std::string text = wdTest::ReadFile("users.ini");
  // The comment line survives because the save changes the values inside the existing text instead
  // of writing a new file.
  EXPECT_NE(text.find("; kept"), std::string::npos);
  EXPECT_NE(text.find("Left = 40"), std::string::npos);
  EXPECT_NE(text.find("Bottom = 650"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("users.ini.bak"));
}

TEST_F(tbmTabManagerTest, AFailedSaveLeavesUsersIniAsItWas) {
  const std::string folder = std::filesystem::current_path().string();
  const std::string old = "[WINDOW_CONTROLLER]\nLeft = 10\nTop = 20\nRight = 310\nBottom = 620\n";
  SmallDisk::Run(folder, 64 << 10, [&] {
    ASSERT_EQ(chdir(folder.c_str()), 0);  // into the small disk
    plWin32::ClearPathCache();
    wdTest::WriteFile("users.ini", old);
    tbmTabManager::Create();
    SetWindowPos(tbmTabManager::GetDialog(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Filled after the window is created and moved, so the save in Destroy is what meets the full
    // disk.
    SmallDisk::Fill(folder);
    wdTest::LogCapture log;
    tbmTabManager::Destroy();
    EXPECT_EQ(wdTest::ReadFile("users.ini"), old);

    // Without a file, a full disk leaves none rather than a part of one.
    std::filesystem::remove("users.ini");
    // Removing files frees space, so the disk is filled again before the second attempt. A backup
    // that does not exist is no error here.
    std::filesystem::remove("users.ini.bak");
    SmallDisk::Fill(folder);
    tbmTabManager::Create();
    tbmTabManager::Destroy();
    EXPECT_FALSE(std::filesystem::exists("users.ini"));
  });
}

// An empty rectangle, and one left entirely off the screen (as an earlier
// placement fault could write), give the work area's edge.
TEST_F(tbmTabManagerTest, AnUnusableStoredRectangleFallsBackToTheWorkAreaEdge) {
  // In order: right lies left of left, the rectangle lies far above and left of the screen, and
  // its left edge of 5000 is past the right edge of 1000.
  for (const char* stored : {"Left = 300\nTop = 20\nRight = 10\nBottom = 620\n",
                             "Left = -20303\nTop = -24960\nRight = -20000\nBottom = -24192\n",
                             "Left = 5000\nTop = 20\nRight = 5300\nBottom = 620\n"}) {
    SCOPED_TRACE(stored);
    // Replaces what the previous round's Destroy saved, so each round starts from its own stored
    // rectangle.
    wdTest::WriteFile("users.ini", std::string("[WINDOW_CONTROLLER]\n") + stored);
    tbmTabManager::Create();
    RECT r{};
    GetWindowRect(tbmTabManager::GetDialog(), &r);
    EXPECT_EQ(r.right, kWorkRight);
    EXPECT_EQ(r.bottom, kWorkBottom);
    tbmTabManager::Destroy();
  }
}

TEST_F(tbmTabManagerTest, PagesAreAddedOnceAndShownByTheirTabs) {
  tbmTabManager::Create();
  tbmTabManager::AddTab("Terrain");
  tbmTabManager::AddTab("TERRAIN");  // refused
  tbmTabManager::AddTab("Units");
  tbmTabManager::AddTab("Audio");
  HWND tabs = GetDlgItem(tbmTabManager::GetDialog(), tbmIDC_TABS);
  ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  ASSERT_EQ(tbmTabManager::GetPageCount(), 3u);
  char text[32];
  // The control copies the text into the caller's buffer, so pointer and size must be set before
  // asking.
  TCITEMA item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
  SendMessageA(tabs, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, "Audio");  // in the order added, not by name
  tbmRolloutManager* terrain = tbmTabManager::FindPage("terrain");
  tbmRolloutManager* audio = tbmTabManager::FindPage("Audio");
  ASSERT_TRUE(terrain && audio);
  // A refused duplicate uses up no page number: Terrain, Units and Audio are numbered in a row.
  EXPECT_EQ(terrain->GetPageNumber() + 2, audio->GetPageNumber());
  // IsWindowVisible also requires visible ancestors, so the page's own state says nothing while
  // the dialog is still hidden.
  EXPECT_TRUE(IsWindowVisible(terrain->GetWindow()) || !IsWindowVisible(tbmTabManager::GetDialog()));
  tbmTabManager::Show(0);
  EXPECT_TRUE(IsWindowVisible(terrain->GetWindow()));
  EXPECT_FALSE(IsWindowVisible(audio->GetWindow()));
  ASSERT_TRUE(plUser32::ClickTab(tabs, 2));
  EXPECT_FALSE(IsWindowVisible(terrain->GetWindow()));
  EXPECT_TRUE(IsWindowVisible(audio->GetWindow()));

  // An unknown page is not created on demand; the call returns null and makes no dialog.
  EXPECT_EQ(tbmTabManager::AddRollout("Nowhere", "Lights", kPanelId, PanelProc, 0), nullptr);
  HWND panel = tbmTabManager::AddRollout("AUDIO", "Volume", kPanelId, PanelProc, 1234);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(GetParent(panel), audio->GetWindow());
  EXPECT_EQ(GetWindowLongPtrA(panel, GWLP_USERDATA), 1234);
  // The dialog procedure receives the resource id at creation, while the caller's 1234 is found in
  // the window's user data. The single entry also proves that the call for "Nowhere" created
  // nothing.
  EXPECT_EQ(g_panelParams, std::vector<LPARAM>{static_cast<LPARAM>(kPanelId)});
}

TEST_F(tbmTabManagerTest, FullScreenMakesEveryCallANoOp) {
  // Must be set before Create, which otherwise would build the window.
  g_bFullScreen = 1;
  tbmTabManager::Create();
  EXPECT_EQ(tbmTabManager::GetDialog(), nullptr);
  tbmTabManager::AddTab("Terrain");
  EXPECT_EQ(tbmTabManager::AddRollout("Terrain", "Lights", kPanelId, PanelProc, 0), nullptr);
  EXPECT_EQ(tbmTabManager::Show(0), 1);
  tbmTabManager::Destroy();
  EXPECT_TRUE(plUser32::ListWindows().empty());
  EXPECT_FALSE(std::filesystem::exists("users.ini"));
}

// Starts each test with a shown dialog and one empty page, so visibility and positions can be
// checked at once.
class tbmRolloutTest : public tbmTabManagerTest {
 protected:
  void SetUp() override {
    tbmTabManagerTest::SetUp();
    tbmTabManager::Create();
    tbmTabManager::Show(0);
    tbmTabManager::AddTab("Page");
    m_page = tbmTabManager::FindPage("Page");
    // A fatal failure in SetUp makes the framework skip the test body, which uses the page without
    // checking it.
    ASSERT_NE(m_page, nullptr);
  }

  // Walks to the nth rollout in the order added; n must be below the number of rollouts.
  const tbmRollout& Rollout(int n) const {
    auto it = m_page->GetRollouts().begin();
    std::advance(it, n);
    return **it;
  }

  // Drags from one height to another at a fixed x. The move is pumped before the release is
  // queued, so the state in mid-drag can be checked: capture held by the page and a hand cursor. A
  // toY above fromY on the screen, such as 400 to 350, pulls the column up by 50.
  void Drag(int fromY, int toY, HWND releaseOver = nullptr) {
    HWND page = m_page->GetWindow();
    plUser32::InjectMouseButton(page, 0, true, 5, fromY);
    plUser32::InjectMouseMove(page, 5, toY);
    Pump();
    EXPECT_TRUE(m_page->IsDragging());
    EXPECT_EQ(GetCapture(), page);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    // Releasing over another window checks that the capture still brings the message to the page;
    // otherwise the drag would not end.
    plUser32::InjectMouseButton(releaseOver ? releaseOver : page, 0, false, 5, toY);
    Pump();
    EXPECT_FALSE(m_page->IsDragging());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  }

  // Borrowed from the tab manager and not deleted here.
  tbmRolloutManager* m_page = nullptr;
};

TEST_F(tbmRolloutTest, TitlesOpenAndCloseTheirPanels) {
  HWND first = m_page->AddRollout("Sun", kSmallPanelId, PanelProc, 0);
  HWND second = m_page->AddRollout("Fog", kPanelId, PanelProc, 0);
  wdTest::LogCapture log;
  // No template has this id. The rollout is still added, with a title but no content, so the
  // column holds three and this one's open height is the bare 32.
  EXPECT_EQ(m_page->AddRollout("Broken", 4321, PanelProc, 0), nullptr);
  EXPECT_TRUE(log.Has("4321"));
  ASSERT_TRUE(first && second);
  ASSERT_EQ(m_page->GetRollouts().size(), 3u);
  // An open rollout is its panel plus 32 pixels: 32 + 32 = 64 for the small one.
  EXPECT_EQ(Rollout(0).m_openHeight, Height(first) + 32);
  EXPECT_EQ(Rollout(2).m_openHeight, 32);
  EXPECT_EQ(Rollout(2).m_hContent, nullptr);
  EXPECT_EQ(Top(Rollout(0).m_hGroup), 6);
  // The column starts 6 pixels down, a closed rollout is 26 high and 6 separate it from the next,
  // so the second starts at 38 and its hidden panel at 64.
  EXPECT_EQ(Top(Rollout(1).m_hGroup), 6 + 26 + 6);
  EXPECT_EQ(Top(Rollout(1).m_hTitle), 6 + 26 + 6);
  EXPECT_EQ(Top(second), 6 + 26 + 6 + 26);
  EXPECT_FALSE(IsWindowVisible(first));

  Click(Rollout(0).m_hTitle);
  EXPECT_TRUE(Rollout(0).m_bOpen);
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_EQ(Height(Rollout(0).m_hGroup), Rollout(0).m_openHeight);
  // Opening the first pushes the second down from 38 to 6 + 64 + 6 = 76.
  EXPECT_EQ(Top(Rollout(1).m_hGroup), 6 + Rollout(0).m_openHeight + 6);
  Click(Rollout(0).m_hGroup);  // the frame takes no click
  EXPECT_TRUE(Rollout(0).m_bOpen);
  Click(Rollout(0).m_hTitle);
  EXPECT_FALSE(Rollout(0).m_bOpen);
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_EQ(Height(Rollout(0).m_hGroup), 26);
  EXPECT_EQ(Top(Rollout(1).m_hGroup), 6 + 26 + 6);
}

TEST_F(tbmRolloutTest, AShortColumnNeverScrolls) {
  m_page->AddRollout("Sun", kSmallPanelId, PanelProc, 0);
  // Pulls up by 80, but a column of one closed rollout fits the page, so both the lasting offset
  // and the drag's own stay zero.
  Drag(100, 20);
  EXPECT_EQ(m_page->GetScrollOffset(), 0);
  EXPECT_EQ(m_page->GetDragOffset(), 0);
  EXPECT_EQ(Top(Rollout(0).m_hGroup), 6);
}

TEST_F(tbmRolloutTest, DraggingStopsAtBothEnds) {
  for (const char* title : {"A", "B", "C"}) {
    m_page->AddRollout(title, kPanelId, PanelProc, 0);
    // The new rollout is the last one; its title is clicked so that the column grows to full
    // height.
    Click(Rollout(static_cast<int>(m_page->GetRollouts().size()) - 1).m_hTitle);
  }
  // Each open rollout takes 325 + 32 pixels and a gap of 6, so three make 1089.
  const int stack = 3 * (Rollout(0).m_openHeight + 6);
  const int visible = m_page->GetVisibleHeight();
  ASSERT_GT(stack, visible);

  Drag(100, 300);  // down at the top: nothing moves
  EXPECT_EQ(m_page->GetScrollOffset(), 0);
  EXPECT_EQ(Top(Rollout(0).m_hGroup), 6);

  Drag(400, 350);  // up a little
  EXPECT_EQ(m_page->GetScrollOffset(), -50);
  EXPECT_EQ(Top(Rollout(0).m_hGroup), 6 - 50);

  // Far up, released over another window: the capture still ends the drag,
  // with the column's end 6 pixels above the page bottom.
  Drag(400, -3000, tbmTabManager::GetDialog());
  // At rest the last rollout ends at 6 + stack - 6, which is stack, and it must end at visible -
  // 6. For a page of 700 that gives 700 - 1089 - 6 = -395.
  EXPECT_EQ(m_page->GetScrollOffset(), visible - stack - 6);
  const tbmRollout& last = Rollout(2);
  EXPECT_EQ(Top(last.m_hGroup) + last.m_openHeight, visible - 6);

  Drag(100, 3000);  // back down: the top returns to its place and no further
  EXPECT_EQ(m_page->GetScrollOffset(), 0);
  EXPECT_EQ(Top(Rollout(0).m_hGroup), 6);
}

// A column taller than its page gets a scroll bar beside it, with the
// rollouts narrowed to its left; the bar's arrows, page clicks and thumb and
// the wheel over a panel scroll it within the same ends as a drag.
TEST_F(tbmRolloutTest, ATallColumnScrollsByItsBarAndTheWheel) {
  HWND page = m_page->GetWindow();
  // The window style tells whether the bar is there, since it is part of the page and not a child
  // window.
  auto barShown = [&] { return (GetWindowLongA(page, GWL_STYLE) & WS_VSCROLL) != 0; };
  HWND panel = m_page->AddRollout("A", kPanelId, PanelProc, 0);
  EXPECT_FALSE(barShown());
  for (const char* title : {"B", "C"}) m_page->AddRollout(title, kPanelId, PanelProc, 0);
  for (int i = 0; i < 3; ++i) Click(Rollout(i).m_hTitle);
  const int stack = 3 * (Rollout(0).m_openHeight + 6);
  const int visible = m_page->GetVisibleHeight();
  // The same limit as for a drag but with a positive sign, as the scroll bar counts downwards: 395
  // for a page of 700.
  const int lowest = stack + 6 - visible;  // the furthest the column moves up
  ASSERT_GT(lowest, 0);
  ASSERT_TRUE(barShown());
  RECT client{}, group{};
  GetClientRect(page, &client);
  GetWindowRect(Rollout(0).m_hGroup, &group);
  // The client width already excludes the bar, so this holds only if the rollouts were laid out
  // again after it appeared.
  EXPECT_LE(group.right - group.left, client.right - 12);

  struct Step {
    const char* what;
    std::function<void()> act;
    int offset;  // how far the column's top is above its resting place
  };
  auto bar = [&](WORD code, WORD thumb = 0) { SendMessageA(page, WM_VSCROLL, MAKEWPARAM(code, thumb), 0); };
  // The wheel delta is a signed number in the high word; the cast keeps its bits, so -120 arrives
  // intact. It is sent to the panel to check that the page gets it from there.
  auto wheel = [&](short delta) { SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0); };
  // The steps build on each other, so their order matters. A notch moves 60 and an arrow 20: 0,
  // 60, 80, 20, then 0, where the second up arrow stops at the top. The thumb sets an absolute
  // position, and twenty more notches at the bottom change nothing.
  const Step steps[] = {
      {"a wheel notch towards the user", [&] { wheel(-WHEEL_DELTA); }, 60},
      {"the down arrow", [&] { bar(SB_LINEDOWN); }, 80},
      {"a notch away from the user", [&] { wheel(WHEEL_DELTA); }, 20},
      {"the up arrow, twice",
       [&] {
         bar(SB_LINEUP);
         bar(SB_LINEUP);
       },
       0},
      {"a page down", [&] { bar(SB_PAGEDOWN); }, std::min(visible, lowest)},
      {"the thumb dragged", [&] { bar(SB_THUMBTRACK, 33); }, 33},
      {"the bottom", [&] { bar(SB_BOTTOM); }, lowest},
      {"many notches further", [&] { wheel(-20 * WHEEL_DELTA); }, lowest},
  };
  for (const Step& step : steps) {
    step.act();
    // Three views of one position must agree: the offset is negative, the first rollout moves up
    // by it, and the bar shows it as positive.
    EXPECT_EQ(m_page->GetScrollOffset(), -step.offset) << step.what;
    EXPECT_EQ(Top(Rollout(0).m_hGroup), 6 - step.offset) << step.what;
    EXPECT_EQ(GetScrollPos(page, SB_VERT), step.offset) << step.what;
  }
  // Closing a rollout at the bottom brings the column down with it: its end
  // stays on the page's bottom margin, and the bar goes once it all fits.
  Click(Rollout(2).m_hTitle);
  // Two open rollouts and a closed one make 2 * 363 + 32 = 758. A page of 700 then rests at 700 -
  // 758 - 6 = -64, and one tall enough for the column at 0.
  const int shorter = 2 * (Rollout(0).m_openHeight + 6) + 26 + 6;
  EXPECT_EQ(m_page->GetScrollOffset(), std::min(0, visible - shorter - 6));
  Click(Rollout(1).m_hTitle);
  Click(Rollout(0).m_hTitle);
  EXPECT_EQ(m_page->GetScrollOffset(), 0);
  EXPECT_FALSE(barShown());
}

}  // namespace
