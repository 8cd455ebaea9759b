/*
 * Runs the window manager and its window objects against the User32 layer and checks what a game
 * would notice: the window that Init makes, the callbacks and the message boxes. Init registers
 * the class, creates the main window and puts the subclass procedure in front of the class's own.
 * Messages then go to the window object's handlers and on to that earlier procedure, which reports
 * focus changes to the manager. Tests that look at handlers call InstallRecorders after Init and
 * read g_calls, a global log that must be emptied between steps.
 */
#include <unistd.h>

#include "Overlay/koWin32Manager.h"
#include "Overlay/koWin32MemoryMonitor.h"
#include "User32/plComCtl32.h"
#include "koWin32TestSupport.h"

TEST_F(WindowLayerTest, NarrowDescriptionMakesAnEightBitWindowWithTheDefaultProcedure) {
  RecordingManager manager;
  // The manager makes itself the current one when constructed, before Init; its main window id is
  // -1 until there is a window.
  EXPECT_EQ(koWin32Manager::GetManager(), &manager);
  EXPECT_EQ(manager.GetMainWindowId(), -1);
  ASSERT_TRUE(manager.Init(m_desc));
  EXPECT_EQ(manager.m_inits, 1);
  EXPECT_TRUE(manager.IsCreated());
  HWND hwnd = manager.GetMainHWND();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(g_hMainWnd, hwnd);
  EXPECT_FALSE(IsWindowUnicode(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  char title[32];
  GetWindowTextA(hwnd, title, sizeof(title));
  EXPECT_STREQ(title, "Tarnholt");

  koWin32Window* main = manager.GetMainWindow();
  ASSERT_NE(main, nullptr);
  // The kind sits above the low 16 bits and a number below: 18 * 65536 + 1 = 1179649.
  EXPECT_EQ(manager.GetMainWindowId(), koWin32Window::KIND * 65536 + 1);
  EXPECT_EQ(manager.FindWindowObject(hwnd), main);
  EXPECT_EQ(main->GetKind(), 18);
  // Subclassed: the class procedure (the default one) is kept as the previous one.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)), &koWin32_SubclassProc);
  EXPECT_EQ(main->GetPreviousProc(), &koWin32Manager_WndProcA);
  // The class is registered under its name.
  EXPECT_FALSE(UnregisterClassA("koWin32Manager_MainClassName", m_desc.m_hInstance));
  // The error tells a class with a living window from a name that was never registered, which
  // would fail too.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

  char folder[512];
  ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
  EXPECT_STREQ(manager.GetWorkingFolder().GetText(), folder);
  EXPECT_TRUE(BoxTexts().empty());
  // Common controls are set up only when the description asks for them, as the next test does.
  EXPECT_EQ(plUser32::InitialisedCommonControls(), 0u);
}

TEST_F(WindowLayerTest, WideDescriptionMakesAWideWindowAndCommonControlsAreInitialised) {
  // Spelled out in 16-bit units, because a wide literal has 32-bit characters on platforms such as
  // Linux.
  const unsigned short wide[] = {'T', 'a', 'r', 'n', 0};
  // A wide title is what makes Init choose the wide window and the wide default procedure.
  m_desc.m_wideTitle = wide;
  m_desc.m_bCommonControls = 1;
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  HWND hwnd = manager.GetMainHWND();
  EXPECT_TRUE(IsWindowUnicode(hwnd));
  char title[32];
  GetWindowTextA(hwnd, title, sizeof(title));
  EXPECT_STREQ(title, "Tarn");
  EXPECT_EQ(manager.GetMainWindow()->GetPreviousProc(), &koWin32Manager_WndProcW);
  EXPECT_FALSE(UnregisterClassA("koWin32Manager_MainClassName", m_desc.m_hInstance));
  EXPECT_EQ(plUser32::InitialisedCommonControls(), 0x0FFFu);

  // A procedure given by the description is used as is.
  plUser32::Reset();
  // Static, because the procedure is a plain function pointer and a lambda converts to one only
  // without captures.
  static int calls = 0;
  m_desc.m_pWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    ++calls;
    return DefWindowProcA(h, m, w, l);
  };
  // This Init uses the class name again, which fails while the name is still registered, as the
  // next test shows.
  RecordingManager second;
  ASSERT_TRUE(second.Init(m_desc));
  EXPECT_EQ(second.GetMainWindow()->GetPreviousProc(), m_desc.m_pWndProc);
  // Creating the window already sends messages, so the test need not send one itself.
  EXPECT_GT(calls, 0);
}

TEST_F(WindowLayerTest, FailedRegistrationShowsTheSystemErrorAndStillCallsOnInit) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = m_desc.m_hInstance;
  wc.lpszClassName = "koWin32Manager_MainClassName";
  // Takes the class name for the same instance first, so that the registration inside Init fails.
  ASSERT_NE(RegisterClassExA(&wc), 0);
  RecordingManager manager;
  EXPECT_FALSE(manager.Init(m_desc));
  // OnInit still runs once and the working folder is still set, so a derived manager must check
  // IsCreated before it uses the window.
  EXPECT_EQ(manager.m_inits, 1);
  EXPECT_FALSE(manager.IsCreated());
  EXPECT_EQ(manager.GetMainHWND(), nullptr);
  EXPECT_FALSE(manager.GetWorkingFolder().IsEmpty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"FormatErrorMessage: Class already exists.\r\n"});
}

TEST_F(WindowLayerTest, MissingResourcesShowBoxesButTheWindowIsMade) {
  m_desc.m_largeIconId = 10103;
  m_desc.m_smallIconId = 10103;
  m_desc.m_menuId = 102;
  RecordingManager manager;
  // Missing icons and a missing menu are reported but do not make Init fail.
  EXPECT_TRUE(manager.Init(m_desc));
  // Two icons and the menu were missing.
  EXPECT_EQ(BoxTexts().size(), 3u);
  EXPECT_EQ(GetMenu(manager.GetMainHWND()), nullptr);

  plUser32::Reset();
  plWin32::ClearMessageBoxHistory();
  plUser32::RegisterIconResource(10103);
  plUser32::RegisterMenuResource(102, {{"&Fichier", 0, MF_POPUP, {{"Quitter", 40001, 0, {}}}}});
  RecordingManager second;
  EXPECT_TRUE(second.Init(m_desc));
  EXPECT_TRUE(BoxTexts().empty());
  // The handle is kept so that the test can tell afterwards whether that menu was destroyed.
  HMENU first = GetMenu(second.GetMainHWND());
  ASSERT_NE(first, nullptr);
  // Attaching a menu again destroys the one the window has.
  ASSERT_TRUE(second.GetMainWindow()->SetMenu(102));
  EXPECT_FALSE(IsMenu(first));
  EXPECT_NE(GetMenu(second.GetMainHWND()), nullptr);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(WindowLayerTest, DefaultProcedureRefusesScreenSaverAndReportsFocusChanges) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  HWND hwnd = manager.GetMainHWND();
  InstallRecorders(manager.GetMainWindow());
  // Making and showing the window may already have reported an activation.
  manager.m_activations.clear();
  // Windows uses the low four bits of the command itself, so they must be masked off before
  // comparing; the second and third values have some of them set.
  for (WPARAM command : {WPARAM(SC_SCREENSAVE), WPARAM(SC_MONITORPOWER | 2), WPARAM(SC_SCREENSAVE | 0xF)}) {
    EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, command, 0), 0);
  }
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(manager.m_activations.empty());
  // Other system commands go on to the default procedure.
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(hwnd));
  // The minimised size reports a deactivation (and so does the lost focus).
  EXPECT_EQ(manager.m_activations.front(), 0);

  manager.m_activations.clear();
  SendMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(100, 50));
  EXPECT_TRUE(manager.m_activations.empty());
  SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(manager.m_activations, std::vector<int>{0});
  // Gaining the focus reports 1, and cancelling a mode reports 0 just as minimising does.
  SendMessageA(hwnd, WM_SETFOCUS, 0, 0);
  SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(manager.m_activations, (std::vector<int>{0, 1, 0}));
  // The window object saw the sizes with their width and height.
  ASSERT_GE(g_calls.values.size(), 2u);
}

TEST_F(WindowLayerTest, SubclassProcedureDispatchesToTheObjectHandlers) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  HWND hwnd = manager.GetMainHWND();
  koWin32Window* main = manager.GetMainWindow();
  InstallRecorders(main);

  // A double click arrives as an ordinary press of the left button, "down0", with its position.
  SendMessageA(hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(7, 9));
  SendMessageA(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
  SendMessageA(hwnd, WM_KEYDOWN, 'K', 0x250001);
  SendMessageA(hwnd, WM_SYSDEADCHAR, '^', 0);
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(40001, 0), 0);
  SendMessageA(hwnd, WM_PAINT, 0, 0);
  // The paint reaches the object twice: from the subclass, then from the default procedure.
  EXPECT_EQ(g_calls.calls, (std::vector<std::string>{"down0", "up2", "event0", "event6", "menu", "paint", "paint"}));
  EXPECT_EQ(g_calls.values[0], 7);
  EXPECT_EQ(g_calls.values[1], 9);
  EXPECT_EQ(g_calls.values[2], 'K');
  EXPECT_EQ(g_calls.values[3], 0x250001);
  // The press logs two values, the release none and each event four: the key has 2 to 5, the dead
  // character 6 to 9, so the menu's id is at 10.
  EXPECT_EQ(g_calls.values[10], MAKEWPARAM(40001, 0));
  // Each paint must give back its device context, even though the object was called twice.
  EXPECT_EQ(plUser32::OpenDCCount(), 0);

  // A message for a window without an object is answered 0.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Loose";
  RegisterClassExA(&wc);
  HWND loose = CreateWindowExA(0, "Loose", "x", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  // The length of "x" is 1, so the 0 shows that the subclass procedure did not pass the message
  // on.
  EXPECT_EQ(koWin32_SubclassProc(loose, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(DefWindowProcA(loose, WM_GETTEXTLENGTH, 0, 0), 1);
  EXPECT_EQ(manager.FindWindowObject(loose), nullptr);
}

TEST_F(WindowLayerTest, CheckStateIsComparedWithTheFirstAuxiliaryId) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  HWND hwnd = manager.GetMainHWND();
  InstallRecorders(manager.GetMainWindow());
  SendMessageA(hwnd, BM_SETCHECK, 3, 0);  // state -1 equals the id -1: nothing
  EXPECT_TRUE(g_calls.calls.empty());
  SendMessageA(hwnd, BM_SETCHECK, 0, 0);
  SendMessageA(hwnd, BM_SETCHECK, 2, 0);
  EXPECT_EQ(g_calls.calls, (std::vector<std::string>{"event7", "event7"}));
  // Four values per event: the first four belong to the message with 0, the last four to the one
  // with 2.
  EXPECT_EQ(g_calls.values, (std::vector<INT_PTR>{1, -1, -1, -1, 0, -1, -1, -1}));
}

TEST_F(WindowLayerTest, ControlNotificationsReachTheControlObjects) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  HWND hwnd = manager.GetMainHWND();

  // The object is inserted under the main window before its window is created. The recorders come
  // last, so messages sent during creation are not logged.
  auto control = [&](const char* cls, int id) {
    koWin32Window* w = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32Window);
    manager.Insert(manager.GetMainWindow(), w, koWin32Window::KIND);
    w->Create(m_desc.m_hInstance, hwnd, id, "", 0, 0, 50, 20, true, cls, WS_CHILD, 0, SW_SHOW);
    InstallRecorders(w);
    return w;
  };
  koWin32Window* tab = control(WC_TABCONTROLA, 5);
  koWin32Window* combo = control(WC_COMBOBOXA, 6);
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>("a");
  SendMessageA(tab->GetHWND(), TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  SendMessageA(tab->GetHWND(), TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));

  // The second tab has index 1, which is the first value of the event.
  ASSERT_TRUE(plUser32::ClickTab(tab->GetHWND(), 1));
  EXPECT_EQ(g_calls.calls, std::vector<std::string>{"event12"});
  EXPECT_EQ(g_calls.values, (std::vector<INT_PTR>{1, -1, -1, -1}));

  g_calls = CallLog();
  // The control's id is in the low word, the notification code in the high word and the sender in
  // the last parameter. The message goes to the main window but ends up at the combo's object.
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(6, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetHWND()));
  EXPECT_EQ(g_calls.calls, std::vector<std::string>{"event10"});
  // Code 1 without a sender (an accelerator) selects nothing.
  g_calls = CallLog();
  // CBN_SELCHANGE is also 1, so the code alone cannot tell a selection from an accelerator; the
  // missing sender does.
  SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(40001, 1), 0);
  EXPECT_TRUE(g_calls.calls.empty());

  NMTREEVIEWA tv{};
  // A combo box is named as the sender of a tree notification, so the dispatch goes by sender and
  // code, not by window class.
  tv.hdr.hwndFrom = combo->GetHWND();
  tv.hdr.code = TVN_SELCHANGEDA;
  // A change of unknown cause is not passed on, while one made by keyboard is.
  tv.action = TVC_UNKNOWN;
  SendMessageA(hwnd, WM_NOTIFY, 6, reinterpret_cast<LPARAM>(&tv));
  EXPECT_TRUE(g_calls.calls.empty());
  tv.action = TVC_BYKEYBOARD;
  SendMessageA(hwnd, WM_NOTIFY, 6, reinterpret_cast<LPARAM>(&tv));
  EXPECT_EQ(g_calls.calls, std::vector<std::string>{"event11"});
  // The handler gets pointers into the sender's structure, not copies, so they hold only while the
  // message is being handled.
  EXPECT_EQ(g_calls.values[0], reinterpret_cast<INT_PTR>(&tv.itemNew));
  EXPECT_EQ(g_calls.values[1], reinterpret_cast<INT_PTR>(&tv.itemOld));
}

TEST_F(WindowLayerTest, CloseRunsOnCloseAndTheDestroyEndsThePump) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  manager.m_pIdle = [](RecordingManager* m) {
    // Posted and not sent, so that the pump itself fetches the message in its next round.
    if (m->m_idles == 2) PostMessageA(m->GetMainHWND(), WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(manager.Run(), 0);
  // No idle call follows the close: destroying the window ends the pump first.
  EXPECT_EQ(manager.m_idles, 2);
  EXPECT_EQ(manager.m_closes, 1);
  EXPECT_TRUE(manager.IsClosing());
  EXPECT_FALSE(IsWindow(manager.GetMainHWND()));
}

TEST_F(WindowLayerTest, PumpTranslatesKeysForTheMainWindowObject) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  InstallRecorders(manager.GetMainWindow());
  // Idle comes only once the queue is empty, so both keys are handled before the quit. Its code,
  // 7, is what Run returns.
  manager.m_pIdle = [](RecordingManager*) { PostQuitMessage(7); };
  plUser32::InjectKey('W', true);
  plUser32::InjectKey('W', false);
  EXPECT_EQ(manager.Run(), 7);
  // Translating the key press makes a character message, which arrives before the release.
  EXPECT_EQ(g_calls.calls, (std::vector<std::string>{"event0", "event4", "event1"}));
  // Index 4 is the first value of the second event: the character, in lower case as no shift key
  // is down.
  EXPECT_EQ(g_calls.values[4], 'w');
}

TEST_F(WindowLayerTest, ReleaseAndDestructionClearTheManager) {
  {
    RecordingManager manager;
    ASSERT_TRUE(manager.Init(m_desc));
    manager.Release();
    EXPECT_FALSE(manager.IsCreated());
    EXPECT_FALSE(manager.IsWindowMade());
    // After Release the id is 0, not the -1 it has before Init.
    EXPECT_EQ(manager.GetMainWindowId(), 0);
    EXPECT_EQ(manager.GetInstance(), nullptr);
    // DestroyAll may follow Release, and no window object can be found afterwards.
    manager.DestroyAll();
    EXPECT_EQ(manager.FindWindowObject(manager.GetMainHWND()), nullptr);
  }
  // The destructor at the end of the block clears the current manager, so GetManager does not
  // point to a dead object.
  EXPECT_EQ(koWin32Manager::GetManager(), nullptr);
}
