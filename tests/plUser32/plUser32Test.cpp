/*
 * Drives a Win32-style window, menu, input and control layer through its public calls and checks
 * the messages, return values and error codes that come back. The fixture registers two window
 * classes that share one recording procedure, which appends what it receives to a global log. A
 * test typically makes a window, injects input through plUser32, drains the queue with Pump and
 * compares the log with an expected list. Because the log is shared and keeps growing, tests clear
 * it just before the action they measure. The last two tests cover libraries, registry, error
 * texts, icons and file dialogs, and use neither the fixture nor a window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "User32/plAdvapi32.h"
#include "User32/plComCtl32.h"
#include "User32/plComDlg32.h"
#include "User32/plGdi32.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"

namespace {

// Holds the raw arguments of one call. An lParam that was a pointer may be dangling by the time a
// test reads the log, so only packed numbers should be taken from it afterwards.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Seen> g_seen;
// Filled while WM_NOTIFY is being handled, because the NMHDR behind lParam need not outlive that
// call.
std::vector<UINT> g_notifyCodes;
// The answer to WM_CREATE: 0 lets creation go on, -1 makes CreateWindowExA fail.
LRESULT g_createResult = 0;

// Logs before it handles, so messages that the default procedure sends from inside a call stand
// after the message that caused them. Tests that compare nested orders, such as WM_CLOSE leading
// to WM_DESTROY, depend on this.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, msg, wParam, lParam});
  if (msg == WM_NOTIFY) g_notifyCodes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
  if (msg == WM_CREATE) return g_createResult;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives the message numbers in order of arrival. A null handle selects the messages of all
// windows, not of none.
std::vector<UINT> Messages(HWND hwnd = nullptr) {
  std::vector<UINT> r;
  for (const Seen& s : g_seen) {
    if (!hwnd || s.hwnd == hwnd) r.push_back(s.msg);
  }
  return r;
}

class plUser32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the clears, so anything a leftover window might log on its way out
    // cannot reach the next test.
    plUser32::Reset();
    g_seen.clear();
    g_notifyCodes.clear();
    g_createResult = 0;
    // Serves only as a non-null token and is never dereferenced here. The resource tests need it
    // to be non-null, since loading a menu or accelerator table with a null instance has to fail.
    instance_ = reinterpret_cast<HINSTANCE>(0x400000);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Only TestClass asks for double-clicks. The mouse test relies on PlainClass lacking this
    // style, so the two must stay different.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "TestClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // The same structure is registered again, so PlainClass keeps the procedure, instance and
    // cursor of TestClass and differs in style and name only.
    wc.style = 0;
    wc.lpszClassName = "PlainClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  void TearDown() override { plUser32::Reset(); }

  // The lower-case class name makes each use of this helper depend on lookup ignoring case.
  // Position 10,20 and outer size 300x200 are the base of the geometry figures in later tests.
  // Returns null when creation is refused.
  HWND MakeMain(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    return CreateWindowExA(0, "testclass", "Main", style, 10, 20, 300, 200, nullptr, nullptr, instance_, nullptr);
  }

  // Takes every message (dispatching it) until the queue is empty.
  std::vector<MSG> Pump() {
    std::vector<MSG> taken;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      taken.push_back(m);
      // WM_QUIT is kept in the result but not dispatched, as it belongs to no window. Whatever is
      // still queued behind it stays there.
      if (m.message == WM_QUIT) break;
      // Turns a key message into a character message in the queue, which a later round of this
      // loop takes. Without it no WM_CHAR would reach the log.
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return taken;
  }

  HINSTANCE instance_ = nullptr;
};

}  // namespace

TEST_F(plUser32Test, ClassesAreFoundWithoutCaseAndRegisteredOnce) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = instance_;
  wc.lpszClassName = "TESTCLASS";
  // Differs from the fixture's TestClass in case alone, so it counts as the same class and is
  // turned down with 0 and an error code.
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  wc.cbSize = 48;  // a 32-bit size is refused
  wc.lpszClassName = "Other";
  EXPECT_EQ(RegisterClassExA(&wc), 0);

  HWND w = MakeMain();
  ASSERT_NE(w, nullptr);
  // A class cannot go while a window of it exists. The same call succeeds below once that window
  // has been destroyed.
  EXPECT_FALSE(UnregisterClassA("TestClass", instance_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("TestClass", instance_));
  EXPECT_EQ(MakeMain(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(plUser32Test, CreationSendsItsMessagesAndAVisibleWindowTakesTheFocus) {
  HWND w = MakeMain();
  ASSERT_NE(w, nullptr);
  // Size and move are reported before the window is shown, and activation precedes focus. The
  // comparison is exact, so one extra message during creation also fails the test.
  std::vector<UINT> expected = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS};
  EXPECT_EQ(Messages(w), expected);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_TRUE(IsWindowVisible(w));
  char text[16];
  // The size counts the terminator: 3 leaves room for two characters, and the result 2 leaves the
  // terminator out.
  EXPECT_EQ(GetWindowTextA(w, text, 3), 2);  // cut to the buffer
  EXPECT_STREQ(text, "Ma");

  g_createResult = -1;  // WM_CREATE refuses: no window
  // Counting the windows shows that the refused one is really removed and not merely withheld from
  // the caller.
  size_t before = plUser32::ListWindows().size();
  EXPECT_EQ(MakeMain(), nullptr);
  EXPECT_EQ(plUser32::ListWindows().size(), before);
}

TEST_F(plUser32Test, FrameGeometryFollowsTheStyleAndTheMenu) {
  RECT r{0, 0, 1024, 768};
  // Grows a client rectangle to the outer one. The sizing border takes 4 on each side and the
  // caption 19 more at the top: top is -(4 + 19) = -23, right is 1024 + 4 = 1028 and bottom is 768
  // + 4 = 772.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(r.left, -4);
  EXPECT_EQ(r.top, -23);
  EXPECT_EQ(r.right, 1028);
  EXPECT_EQ(r.bottom, 772);
  r = RECT{0, 0, 640, 480};
  // Without a sizing border the frame is 3 wide. The top holds frame, caption and one menu row: 3
  // + 19 + 19 = 41.
  AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, TRUE);
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.top, -3 - 19 - 19);
  r = RECT{0, 0, 640, 480};
  AdjustWindowRect(&r, WS_POPUP, FALSE);
  EXPECT_EQ(r.top, 0);

  HWND w = MakeMain();
  RECT client, outer;
  GetClientRect(w, &client);
  GetWindowRect(w, &outer);
  // The reverse of the sum above: the width loses two borders of 4, giving 292, and the height
  // loses 23 at the top and 4 at the bottom, giving 173.
  EXPECT_EQ(client.right, 300 - 8);
  EXPECT_EQ(client.bottom, 200 - 27);
  EXPECT_EQ(outer.left, 10);
  // For a child window the menu argument carries the control id, here 77, which GetDlgItem looks
  // up below.
  HWND child = CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, w, reinterpret_cast<HMENU>(77),
                               instance_, nullptr);
  ASSERT_NE(child, nullptr);
  GetWindowRect(child, &outer);
  // A child is placed relative to its parent's client area but reported in screen coordinates, so
  // the parent's position and frame are added: 10 + 4 + 5 = 19 across and 20 + 23 + 6 = 49 down.
  EXPECT_EQ(outer.left, 10 + 4 + 5);
  EXPECT_EQ(outer.top, 20 + 23 + 6);
  EXPECT_EQ(GetDlgItem(w, 77), child);
  EXPECT_EQ(GetParent(child), w);

  plUser32::SetScreen(800, 600, 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), BITSPIXEL), 16);
}

TEST_F(plUser32Test, QueueOrderIsPostedThenInputThenQuitThenPaint) {
  HWND w = MakeMain();
  Pump();
  // The requests are made in an order unlike the expected one: paint first, then the key, and a
  // post after the quit. The result can therefore only come from the queue's priorities, not from
  // the order of the calls.
  InvalidateRect(w, nullptr, TRUE);
  plUser32::InjectKey('A', true);
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER + 2, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);  // still there
  std::vector<UINT> order;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
      break;
    }
    // TranslateMessage is left out on purpose of the count: the key yields no WM_CHAR, and the
    // list holds exactly four messages.
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT}));
  // The paint request comes last and the default procedure validates it.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // GetMessage never blocks: an empty queue ends the loop.
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(plUser32Test, SubclassingAndUserDataUsePointerSizedLongs) {
  HWND w = MakeMain();
  // These are static because a lambda can become a plain WNDPROC only if it captures nothing.
  static WNDPROC previous = nullptr;
  static int subclassed;
  // Statics outlive the test body, so the counter has to start again when the test is repeated in
  // one process.
  subclassed = 0;
  WNDPROC sub = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_USER) ++subclassed;
    return CallWindowProcA(previous, h, msg, wp, lp);
  };
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
  EXPECT_EQ(previous, &RecordingProc);
  g_seen.clear();
  SendMessageA(w, WM_USER, 1, 2);
  EXPECT_EQ(subclassed, 1);
  // The replacement passes the message on to the old procedure, so one send shows up both in the
  // counter and in the log.
  EXPECT_EQ(Messages(w), std::vector<UINT>{WM_USER});

  int data = 5;
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(w, GWLP_USERDATA)), &data);
  // The 32-bit forms cannot carry an address.
  SetLastError(0);
  // Zero could also be a stored value. Only the error code, cleared just before, tells a refusal
  // from a real 0.
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
}

TEST_F(plUser32Test, DestructionReachesParentThenChildrenAndFreesTheMenu) {
  plUser32::RegisterMenuResource(102, {{"&File", 0, MF_POPUP, {{"E&xit", 40001, 0, {}}}}});
  HWND w = MakeMain();
  HWND child = CreateWindowExA(0, "testclass", "", WS_CHILD, 0, 0, 10, 10, w, nullptr, instance_, nullptr);
  HMENU menu = LoadMenuA(instance_, MAKEINTRESOURCEA(102));
  ASSERT_TRUE(SetMenu(w, menu));
  g_seen.clear();
  SendMessageA(w, WM_CLOSE, 0, 0);  // the default procedure destroys
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) {
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  }
  // WM_DESTROY travels down from parent to child, while WM_NCDESTROY comes back up. The parent
  // therefore finishes last, after its child is completely gone.
  std::vector<std::pair<HWND, UINT>> expected = {
      {w, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {w, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(child));
  // A menu attached to a window is freed together with it, so the owner must not destroy it a
  // second time.
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(plUser32Test, KeysBecomeCharactersBeforeTheNextInput) {
  HWND w = MakeMain();
  Pump();
  g_seen.clear();
  plUser32::InjectKey(VK_SHIFT, true);
  plUser32::InjectKey('Q', true);
  plUser32::InjectKey('Q', false);
  plUser32::InjectKey(VK_SHIFT, false);
  plUser32::InjectKey('2', true);
  Pump();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Seen& s : g_seen) got.emplace_back(s.msg, s.wParam);
  // Shift itself gives no character, but held down it makes Q arrive as a capital letter. Each
  // WM_CHAR comes directly after its key-down, ahead of input that was injected earlier than the
  // translation.
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'Q'},    {WM_CHAR, 'Q'},
                                                   {WM_KEYUP, 'Q'},        {WM_KEYUP, VK_SHIFT}, {WM_KEYDOWN, '2'},
                                                   {WM_CHAR, '2'}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(g_seen[0].hwnd, w);
  // Key state follows the messages taken; the up transition bit is set.
  EXPECT_LT(GetKeyState('2'), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Entry 3 is the release of Q. The cast to DWORD keeps the low 32 bits, where bit 31 is the
  // transition flag.
  EXPECT_NE(static_cast<DWORD>(g_seen[3].lParam) & (1u << 31), 0u);
  EXPECT_EQ((static_cast<DWORD>(g_seen[1].lParam) >> 16) & 0xFF, 0x10u);  // scan code of Q

  // With Alt held keys are system keys.
  g_seen.clear();
  plUser32::InjectKey(VK_MENU, true);
  plUser32::InjectKey('F', true);
  Pump();
  // Alt counts as a system key from its own key-down on. F then gives a system key-down followed
  // by a system character.
  EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR}));
}

TEST_F(plUser32Test, MouseInputCarriesClientCoordinatesButtonsAndLeaves) {
  HWND w = MakeMain();
  HWND plain =
      CreateWindowExA(0, "PlainClass", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, instance_, nullptr);
  Pump();
  g_seen.clear();
  // Button 0 is the left one and 2 the right one, as the expected messages below show.
  plUser32::InjectMouseButton(w, 0, true, 12, 34);
  plUser32::InjectMouseMove(w, -3, 40);
  plUser32::InjectMouseButton(w, 0, false, 12, 34);
  plUser32::InjectMouseDoubleClick(w, 2, 1, 1);
  plUser32::InjectMouseDoubleClick(plain, 2, 1, 1);
  Pump();
  std::vector<Seen> mouse;
  for (const Seen& s : g_seen) {
    // The mouse messages form one continuous range of numbers. Filtering by it drops WM_SETCURSOR
    // and the activation messages that come along with them.
    if (s.msg >= WM_MOUSEMOVE && s.msg <= WM_MBUTTONDBLCLK) mouse.push_back(s);
  }
  ASSERT_EQ(mouse.size(), 5u);
  EXPECT_EQ(mouse[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(mouse[0].lParam), 12);
  EXPECT_EQ(GET_Y_LPARAM(mouse[0].lParam), 34);
  EXPECT_EQ(mouse[1].msg, static_cast<UINT>(WM_MOUSEMOVE));
  // A move reports the buttons held at that time. The release that follows reports 0, because its
  // own button no longer counts as down.
  EXPECT_EQ(mouse[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  // The macro extends the sign of the 16-bit half. Reading it as an unsigned word would give 65533
  // instead of -3.
  EXPECT_EQ(GET_X_LPARAM(mouse[1].lParam), -3);
  EXPECT_EQ(mouse[2].wParam, 0u);
  EXPECT_EQ(mouse[3].msg, static_cast<UINT>(WM_RBUTTONDBLCLK));  // the class asks for double-clicks
  // The same double-click on a class without CS_DBLCLKS arrives as an ordinary button-down.
  EXPECT_EQ(mouse[4].msg, static_cast<UINT>(WM_RBUTTONDOWN));
  EXPECT_EQ(mouse[4].hwnd, plain);
  // Moving the mouse showed the class cursor.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));

  // A window that asked is told once that the mouse left it.
  plUser32::InjectMouseMove(w, 1, 1);
  Pump();
  TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, w, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&t));
  g_seen.clear();
  plUser32::InjectMouseMove(plain, 1, 1);
  plUser32::InjectMouseMove(w, 2, 2);
  plUser32::InjectMouseLeave();
  Pump();
  // Moving to the other window uses up the request. The move back is an ordinary one, and the
  // final InjectMouseLeave adds no second WM_MOUSELEAVE because tracking was not asked for again.
  EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_MOUSELEAVE, WM_SETCURSOR, WM_MOUSEMOVE}));
}

TEST_F(plUser32Test, AClickActivatesTheTopLevelWindowItLandsInAndTheKeysFollow) {
  HWND main = MakeMain();
  HWND child =
      CreateWindowExA(0, "PlainClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, main, nullptr, instance_, nullptr);
  // For a WS_POPUP window the parent argument names an owner, so the viewer stays a top-level
  // window that can be activated by itself, unlike the child above.
  HWND viewer =
      CreateWindowExA(0, "PlainClass", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, main, nullptr, instance_, nullptr);
  SetActiveWindow(viewer);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), viewer);
  struct Case {
    HWND clicked;
    int button;
    bool twice;
    HWND active;  // afterwards
  };
  // The cases run in sequence, and each begins with the other window active: viewer to main, main
  // to viewer, viewer to main. Every click must thus cause a change, and reordering the cases
  // could hide a failure.
  for (const Case& c : {Case{child, 0, false, main}, Case{viewer, 2, true, viewer}, Case{main, 1, false, main}}) {
    if (c.twice) {
      plUser32::InjectMouseDoubleClick(c.clicked, c.button, 1, 1);
    } else {
      plUser32::InjectMouseButton(c.clicked, c.button, true, 1, 1);
    }
    plUser32::InjectMouseButton(c.clicked, c.button, false, 1, 1);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), c.active);
    g_seen.clear();
    plUser32::InjectKey('A', true);
    Pump();
    ASSERT_FALSE(g_seen.empty());
    // The key goes to the window that became active, even in the first case, where the click
    // landed in its child.
    EXPECT_EQ(g_seen.front().hwnd, c.active) << "the key reaches the activated window";
  }
  // A window holding the capture keeps the activation where it is.
  SetCapture(main);
  plUser32::InjectMouseButton(viewer, 0, true, 1, 1);
  plUser32::InjectMouseButton(viewer, 0, false, 1, 1);
  Pump();
  ReleaseCapture();
  EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(plUser32Test, MouseLeaveIsPostedWhenTheTrackedWindowIsLeft) {
  HWND w = MakeMain();
  // The mouse has to be inside the window first. Otherwise the tracking request would be answered
  // at once, as the end of this test shows.
  plUser32::InjectMouseMove(w, 1, 1);
  Pump();
  TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, w, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&t));
  g_seen.clear();
  plUser32::InjectMouseLeave();
  plUser32::InjectMouseLeave();
  Pump();
  EXPECT_EQ(Messages(w), std::vector<UINT>{WM_MOUSELEAVE});
  // Asking while the mouse is elsewhere reports the leave at once.
  g_seen.clear();
  ASSERT_TRUE(TrackMouseEvent(&t));
  Pump();
  EXPECT_EQ(Messages(w), std::vector<UINT>{WM_MOUSELEAVE});
}

TEST_F(plUser32Test, AcceleratorsSendCommandsUnlessTheMenuItemIsGrayed) {
  // Both commands sit in a submenu, so looking up an item by its id has to search below the top
  // level.
  plUser32::RegisterMenuResource(102, {{"&Edit", 0, MF_POPUP, {{"Undo", 40012, 0, {}}, {"Redo", 40013, 0, {}}}}});
  plUser32::RegisterAcceleratorResource(
      104, {{FVIRTKEY | FCONTROL, 'Z', 40012}, {FVIRTKEY, VK_F1 + 4, 40013}, {0, 'r', 40013}});
  HWND w = MakeMain();
  SetMenu(w, LoadMenuA(instance_, MAKEINTRESOURCEA(102)));
  HACCEL accel = LoadAcceleratorsA(instance_, MAKEINTRESOURCEA(104));
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(LoadAcceleratorsA(instance_, MAKEINTRESOURCEA(105)), nullptr);
  EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104)), nullptr);
  Pump();

  // Plays a list of key and down pairs through a typical message loop and returns the wParam of
  // each command that reached a window.
  auto run = [&](std::vector<std::pair<UINT, bool>> keys) {
    g_seen.clear();
    for (auto& k : keys) plUser32::InjectKey(k.first, k.second);
    MSG m;
    std::vector<WPARAM> commands;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A key used as an accelerator is neither translated nor dispatched, or the window would get
      // it as typing too. The command is sent straight to the window procedure, so it is read from
      // the log and not from this loop.
      if (TranslateAcceleratorA(w, accel, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    for (const Seen& s : g_seen) {
      if (s.msg == WM_COMMAND) commands.push_back(s.wParam);
    }
    return commands;
  };
  EXPECT_EQ(run({{VK_CONTROL, true}, {'Z', true}, {'Z', false}, {VK_CONTROL, false}}),
            std::vector<WPARAM>{MAKEWPARAM(40012, 1)});
  EXPECT_TRUE(run({{'Z', true}, {'Z', false}}).empty());  // modifiers must match exactly
  EXPECT_EQ(run({{'R', true}, {'R', false}}), std::vector<WPARAM>{MAKEWPARAM(40013, 1)});  // by character

  // Returns the state from before the call: enabled the first time, grayed the second, and -1 for
  // an id the menu does not hold.
  EXPECT_EQ(EnableMenuItem(GetMenu(w), 40012, MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(GetMenu(w), 40012, MF_GRAYED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(GetMenu(w), 49999, MF_GRAYED), -1);
  // The same keys gave a command before. With the item grayed they give none, so the menu has to
  // be attached for this check to mean anything.
  EXPECT_TRUE(run({{VK_CONTROL, true}, {'Z', true}, {'Z', false}, {VK_CONTROL, false}}).empty());
  EXPECT_EQ(GetMenuState(GetMenu(w), 40012, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
}

TEST_F(plUser32Test, MenusComeFromResourceTablesAndChangeTheClientArea) {
  // The separator counts as an item, which makes the count 3 and puts B at position 2, counted
  // from zero.
  plUser32::RegisterMenuResource(7, {{"A", 1, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"B", 2, MF_CHECKED, {}}});
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(7)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  HMENU m = LoadMenuA(instance_, MAKEINTRESOURCEA(7));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 3);
  EXPECT_EQ(GetMenuItemID(m, 2), 2u);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));

  HWND w = MakeMain();
  RECT before, after;
  GetClientRect(w, &before);
  g_seen.clear();
  ASSERT_TRUE(SetMenu(w, m));
  GetClientRect(w, &after);
  // One menu row takes 19 off the client height. The outer size is unchanged, so a single WM_SIZE
  // is the only message.
  EXPECT_EQ(after.bottom, before.bottom - 19);
  EXPECT_EQ(Messages(w), std::vector<UINT>{WM_SIZE});
  // A destroyed menu leaves the window.
  ASSERT_TRUE(DestroyMenu(m));
  EXPECT_EQ(GetMenu(w), nullptr);
  // The first call ended the handle's life and detached it from the window, so the second fails
  // with an error.
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(plUser32Test, ShowStatesSendSizesAndMoveTheFocus) {
  HWND w = MakeMain();
  g_seen.clear();
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  ASSERT_GE(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(g_seen[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  EXPECT_EQ(GetFocus(), nullptr);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 1024);
  // Maximised, the window fills the 1024x768 screen without side borders and loses only the
  // caption: 768 - 19 = 749.
  EXPECT_EQ(r.bottom, 768 - 19);
  EXPECT_EQ(GetFocus(), w);
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  // The size from before both the minimising and the maximising comes back.
  EXPECT_EQ(r.right - r.left, 300);
  // The result tells whether the window was visible before the call, not whether the call worked,
  // hence TRUE and then FALSE.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));

  // Returns the new display count, which starts at 0. Each hide needs its own matching show.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(plUser32::GetCursorShowCount(), 0);
}

TEST_F(plUser32Test, AnotherProgramTakingTheForegroundSendsTheActivationMessagesInWin32Order) {
  HWND w = MakeMain();
  // Never shown, yet it must appear in the lists below, because WM_ACTIVATEAPP goes to hidden
  // top-level windows too.
  HWND hidden = MakeMain(WS_OVERLAPPEDWINDOW);
  HWND child =
      CreateWindowExA(0, "testclass", "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w, nullptr, instance_, nullptr);
  // Puts the focus on the child, so WM_KILLFOCUS has to go there and not to the window that loses
  // the activation.
  SetFocus(child);
  g_seen.clear();
  plUser32::InjectAppActivation(w, false);
  struct Expected {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
  };
  auto check = [](const std::vector<Expected>& expected) {
    // Guards the indexing below. Inside a lambda a failed ASSERT leaves only the lambda, so the
    // test itself carries on.
    ASSERT_EQ(g_seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(g_seen[i].hwnd, expected[i].hwnd) << i;
      EXPECT_EQ(g_seen[i].msg, expected[i].msg) << i;
      EXPECT_EQ(g_seen[i].wParam, expected[i].wParam) << i;
    }
  };
  check({{w, WM_ACTIVATE, WA_INACTIVE},
         {w, WM_ACTIVATEAPP, FALSE},
         {hidden, WM_ACTIVATEAPP, FALSE},
         {child, WM_KILLFOCUS, 0}});
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  // Keys typed for the other program do not reach ours.
  plUser32::InjectKey('A', true);
  plUser32::InjectKey('A', false);
  // Looks for key messages in the number range instead of expecting an empty queue, since other
  // messages may still be waiting.
  for (const MSG& m : Pump()) EXPECT_TRUE(m.message < WM_KEYDOWN || m.message > WM_SYSKEYUP) << m.message;
  g_seen.clear();
  plUser32::InjectAppActivation(w, false);  // already in the background
  EXPECT_TRUE(g_seen.empty());

  plUser32::InjectAppActivation(w, true);
  // On the way back WM_ACTIVATEAPP comes before WM_ACTIVATE, the opposite of leaving. The focus
  // goes to the top-level window and not to the child that had it.
  check({{w, WM_ACTIVATEAPP, TRUE}, {hidden, WM_ACTIVATEAPP, TRUE}, {w, WM_ACTIVATE, WA_ACTIVE}, {w, WM_SETFOCUS, 0}});
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetFocus(), w);
}

TEST_F(plUser32Test, TheUserSizingTheWindowSendsOneSizeForEachChange) {
  HWND w = MakeMain();
  struct Step {
    WPARAM type;
    int width, height;
    bool sent;  // a WM_SIZE
    int clientW, clientH;
  };
  // Each step starts from the state the last one left, so the order matters. The second repeats
  // the first and sends nothing, and the unknown type 7 leaves the 640x480 before it in place.
  const Step steps[] = {
      {SIZE_RESTORED, 400, 300, true, 400, 300},    {SIZE_RESTORED, 400, 300, false, 400, 300},  // nothing changed
      {SIZE_MAXIMIZED, 1000, 700, true, 1000, 700}, {SIZE_MINIMIZED, 0, 0, true, 0, 0},
      {SIZE_RESTORED, 640, 480, true, 640, 480},    {7, 10, 10, false, 640, 480},  // not a size type
  };
  for (const Step& s : steps) {
    g_seen.clear();
    plUser32::InjectWindowState(w, s.type, s.width, s.height);
    std::vector<Seen> sizes;
    for (const Seen& m : g_seen) {
      if (m.msg == WM_SIZE) sizes.push_back(m);
    }
    ASSERT_EQ(sizes.size(), s.sent ? 1u : 0u) << s.type << " " << s.width;
    if (s.sent) {
      EXPECT_EQ(sizes[0].wParam, s.type);
      // Width and height are the client size, packed as low and high word, so no frame is added or
      // taken off here.
      EXPECT_EQ(sizes[0].lParam, MAKELPARAM(s.clientW, s.clientH));
    }
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, s.clientW);
    EXPECT_EQ(r.bottom, s.clientH);
    EXPECT_EQ(IsIconic(w) != FALSE, s.type == SIZE_MINIMIZED);
    EXPECT_EQ(IsZoomed(w) != FALSE, s.type == SIZE_MAXIMIZED);
    if (s.type == SIZE_MINIMIZED) {  // minimising takes the activation away
      EXPECT_EQ(GetFocus(), nullptr);
      // The activation and the focus are given up before the size is reported, so the WM_SIZE
      // handler already runs without focus.
      EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_SIZE}));
    }
  }
  // The window keeps its place; a child is not sized this way.
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  HWND child = CreateWindowExA(0, "testclass", "c", WS_CHILD, 0, 0, 10, 10, w, nullptr, instance_, nullptr);
  g_seen.clear();
  plUser32::InjectWindowState(child, SIZE_RESTORED, 50, 50);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(plUser32Test, ControlsKeepTheirListsRangesAndTabs) {
  HWND w = MakeMain();
  HWND combo =
      CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD, 0, 0, 10, 10, w, reinterpret_cast<HMENU>(1), instance_, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
  // Only indexes 0 and 1 exist. A refused selection returns CB_ERR, an accepted one the index
  // itself.
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
  char text[32];
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_STREQ(text, "beta");
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);

  HWND slider = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD, 0, 0, 10, 10, w, nullptr, instance_, nullptr);
  // The range is packed into two 16-bit halves. The cast turns -5 into 65531, which the control
  // has to read as signed again; without the cast the intent of a negative low word would be less
  // plain.
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(-5), 20));
  SendMessageA(slider, TBM_SETPOS, TRUE, 99);
  // A position outside the range is moved to the nearer end: 99 becomes 20, and -9 becomes -5.
  EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 20);
  SendMessageA(slider, TBM_SETPOS, TRUE, -9);
  EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), -5);

  HWND tab =
      CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD, 0, 0, 10, 10, w, reinterpret_cast<HMENU>(9), instance_, nullptr);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>("one");
  SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  item.pszText = const_cast<char*>("two");
  SendMessageA(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));
  // The first tab inserted becomes the selected one, without an explicit TCM_SETCURSEL.
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
  ASSERT_TRUE(plUser32::ClickTab(tab, 1));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
  // The parent is told before and after the change. The log holds these two codes alone, so
  // inserting the tabs sent no selection notices.
  EXPECT_EQ(g_notifyCodes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
}

TEST(plUser32System, LibrariesRegistryAndErrorTexts) {
  HMODULE gdi = LoadLibraryA("GDI32.dll");
  ASSERT_NE(gdi, nullptr);
  EXPECT_NE(GetProcAddress(gdi, "GetStockObject"), nullptr);
  EXPECT_EQ(GetProcAddress(gdi, "Pie"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(gdi));
  // One load allows one free. The second finds nothing left to release.
  EXPECT_FALSE(FreeLibrary(gdi));
  EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // Starts as a non-null value so that the check below proves the failed open cleared it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);

  LPSTR text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence the
  // cast. The caller owns the text and must release it with LocalFree.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           ERROR_INVALID_WINDOW_HANDLE, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Invalid window handle.\r\n");
  // 22 visible characters plus carriage return and line feed, without the terminator.
  EXPECT_EQ(n, 24u);
  LocalFree(text);
  char small[8];
  // The text needs 25 bytes with its terminator. A buffer of 8 makes the call fail with 0 instead
  // of cutting the text, unlike GetWindowTextA.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_WINDOW_HANDLE, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, small, 8, nullptr), 0u);
}

TEST(plUser32System, IconFilesImageListsAndFileDialogs) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("plUser32Icons" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The loader has to accept a file of just these six bytes, with no picture behind them.
  const unsigned char ico[6] = {0, 0, 1, 0, 1, 0};
  std::FILE* f = std::fopen((dir / "a.ico").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(ico, 1, sizeof(ico), f);
  std::fclose(f);
  f = std::fopen((dir / "bad.ico").c_str(), "wb");
  std::fwrite("BM", 1, 2, f);
  std::fclose(f);
  HANDLE good = LoadImageA(nullptr, (dir / "a.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
  EXPECT_NE(good, nullptr);
  EXPECT_EQ(LoadImageA(nullptr, (dir / "bad.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, (dir / "none.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  fs::remove_all(dir);

  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 2);
  // Index -1 appends and returns the new position. The null icon is refused with -1, so the count
  // stays at 1.
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, static_cast<HICON>(good)), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(good)));
  EXPECT_TRUE(ImageList_Destroy(list));

  // There is no fixture to reset the state here, and the count of two below would include dialogs
  // from earlier tests.
  plUser32::ClearFileDialogHistory();
  plUser32::PushFileDialogAnswer("C:\\data\\x.ini");
  char file[512] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrTitle = "Open File";
  ofn.lpstrFilter = "All\0*.*\0Ini\0*.ini\0";
  ofn.nFilterIndex = 2;
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\data\\x.ini");
  // Offset of the file name within the path: "C:\data\" is 8 characters long.
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_FALSE(GetSaveFileNameA(&ofn));  // nothing queued: cancelled
  auto history = plUser32::FileDialogHistory();
  ASSERT_EQ(history.size(), 2u);
  // The length is given because the text has nulls inside; without it the string would end after
  // "All". The sum is 3 + 1 + 3 + 1 + 3 + 1 + 5 = 17.
  EXPECT_EQ(history[0].filter, std::string("All\0*.*\0Ini\0*.ini", 17));
  EXPECT_EQ(history[0].filterIndex, 2u);
  // A cancelled dialog is recorded as well, marked as not accepted.
  EXPECT_TRUE(history[1].save);
  EXPECT_FALSE(history[1].accepted);
}
