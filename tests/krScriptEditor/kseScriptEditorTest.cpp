// The script editor window driven through its messages, over a whole script
// engine and script files written to a temporary folder made current.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krCharClass.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseProject.h"
#include "TestSupport.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plComDlg32.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"
#include "script/kscEngine.h"

namespace {

// Brings a path to lower case with backslashes, so that "/tmp/A.scp" becomes "\tmp\a.scp". Names
// that differ only in case or slash direction then compare equal.
std::string NameKey(const std::string& path) {
  std::string s = path;
  for (char& c : s) c = c == '/' ? '\\' : krToLowerAscii(c);
  return s;
}

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// Position within the parent's client area, and size.
RECT ChildBox(HWND child) {
  // The returned RECT is used as position and size: right holds the width and bottom the height,
  // not the far edges.
  RECT r = WindowRect(child), p = WindowRect(GetParent(child));
  RECT client{};
  GetClientRect(GetParent(child), &client);
  // The side borders share the horizontal difference equally. Vertically, the bottom border is
  // taken to be as thick as a side one, and what is left is the top border with caption and menu.
  // A 480 high window with a 430 high client area and side borders of 4 gives 480 - 430 - 4 = 46
  // above the client area.
  const int insetX = (p.right - p.left - client.right) / 2;
  const int insetY = (p.bottom - p.top) - client.bottom - insetX;
  return RECT{r.left - p.left - insetX, r.top - p.top - insetY, r.right - r.left, r.bottom - r.top};
}

// Each test gets its own folder, engine and editor. Input goes in as window messages and queued
// dialog answers; results are read back from the controls, the engine and the files on disk.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window system, answers and message box history are process-wide, so leftovers of an
    // earlier test are dropped before the editor is created.
    plUser32::Reset();
    plWin32::ClearMessageBoxAnswers();
    plWin32::ClearMessageBoxHistory();
    plUser32::ClearFileDialogAnswers();
    ASSERT_TRUE(kseScriptEditor::Create(nullptr, nullptr));
    e = kseScriptEditor::GetInstance();
  }
  void TearDown() override {
    // The editor goes while the engine and the folders still exist, since fixture members are
    // destroyed after TearDown.
    kseScriptEditor::Destroy();
    // The hooks set by tests capture locals of the test body by reference, and those are gone by
    // now. A hook left in place would reach dead variables in the next test.
    plUser32::SetMessageWaitHook(nullptr);
    plWin32::ClearMessageBoxAnswers();
    plUser32::Reset();
  }

  // The name may include subfolders. The returned path is absolute or relative exactly as the
  // temporary folder's own path is.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder / name;
    TestSupport::WriteFile(path, text);
    return path;
  }
  // Injected mouse and keyboard input waits in the queue until this runs, and TranslateMessage is
  // the step that turns key presses into WM_CHAR. Messages sent with SendMessageA do not pass
  // through here.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // The timer messages are sent by hand, so no test depends on real time. The slow tick notices
  // text changes, serves list clicks and asks the question of a pending close; the fast tick
  // updates the status bar and the gutter.
  void Slow() { SendMessageA(e->GetMainWindow(), WM_TIMER, kseTIMER_SLOW, 0); }
  void Fast() { SendMessageA(e->GetMainWindow(), WM_TIMER, kseTIMER_FAST, 0); }
  void Command(UINT id) { SendMessageA(e->GetMainWindow(), WM_COMMAND, id, 0); }
  // Ctrl is sent as its own key-down and key-up around the key, so it counts as held while the key
  // arrives and is released for the next test step.
  void Key(HWND to, UINT vk, bool control = false) {
    if (control) SendMessageA(to, WM_KEYDOWN, VK_CONTROL, 0);
    SendMessageA(to, WM_KEYDOWN, vk, 0);
    if (control) SendMessageA(to, WM_KEYUP, VK_CONTROL, 0);
  }
  std::string Text() {
    char buffer[4096] = {};
    // GT_DEFAULT leaves each line break as a single CR, which is why expected texts end lines with
    // "\r" whatever the file held. Text beyond the buffer is cut off, so the test with a very long
    // line asks for the length instead.
    GETTEXTEX get{sizeof(buffer), GT_DEFAULT, CP_ACP, nullptr, nullptr};
    SendMessageA(e->GetSourceView(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Equal ends make an empty selection, which is the caret. A line break counts as one position.
  void Caret(int position) { SendMessageA(e->GetSourceView(), EM_SETSEL, position, position); }
  int Rows(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
  std::string Cell(HWND list, int row, int column = 0) {
    char buffer[512] = {};
    LVITEMA item{};
    // The row travels in the message's wParam, while the column has to be set in the item itself.
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // The button-down carries the same coordinates for any row, so the row is taken from the
  // selection mark, which must be set first. The click has its effect at the slow tick sent here.
  void Click(HWND list, int row) {
    SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
    SendMessageA(list, WM_LBUTTONDOWN, 0, 0);
    Slow();
  }
  UINT MenuState(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); }
  std::string StatusText(int part) {
    char buffer[512] = {};
    SendMessageA(e->GetStatusBar(), SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  // The order of these members matters: they are destroyed from last to first, so the engine goes
  // before the current folder setting, and that before the folder itself.
  TestSupport::TempFolder folder;
  TestSupport::CurrentFolder current{folder.Path()};
  kscEngine engine;
  kseScriptEditor* e = nullptr;
};

TEST_F(Editor, CreationBuildsAHiddenWindowWithItsMenusAndTheDefaultLayout) {
  HWND main = e->GetMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(kseScriptEditor::IsShown());
  const RECT r = WindowRect(main);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);

  HMENU bar = GetMenu(main);
  const char* titles[] = {"File", "View", "Project", "Build", "Debug", "Settings", "Window"};
  ASSERT_EQ(GetMenuItemCount(bar), 7);
  for (int p = 0; p < 7; ++p) {
    char text[64] = {};
    GetMenuStringA(bar, p, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, titles[p]);
  }
  HMENU debug = e->GetMenuPopup(4);
  // A popup has no command id, so its own state is asked by position in the bar. The entries
  // inside it are greyed as well.
  EXPECT_TRUE(GetMenuState(bar, 4, MF_BYPOSITION) & MF_GRAYED);  // the Debug popup itself
  EXPECT_FALSE(GetMenuState(bar, 3, MF_BYPOSITION) & MF_GRAYED);
  for (UINT id : {21u, 22u, 23u}) EXPECT_TRUE(MenuState(debug, id) & MF_GRAYED) << id;
  // This entry is available outside a stop and is greyed while a script stands at a breakpoint.
  EXPECT_FALSE(MenuState(e->GetMenuPopup(2), 26) & MF_GRAYED);
  for (UINT id = 5; id <= 11; ++id) EXPECT_FALSE(MenuState(e->GetMenuPopup(1), id) & MF_CHECKED) << id;

  // No panel: the output list spans the width, the view starts after the gutter.
  for (int p = 0; p < ksePANEL_COUNT; ++p) EXPECT_FALSE(IsWindowVisible(e->GetPanel(static_cast<ksePanel>(p))));
  const RECT view = ChildBox(e->GetSourceView());
  // The gutter takes the first 20 pixels. The view's width of 611 is the output list's 631 less
  // those 20.
  EXPECT_EQ(view.left, 20);
  EXPECT_EQ(view.right, 640 - 29);
  EXPECT_EQ(view.bottom, 335);  // 480 × 0.7f, truncated
  const RECT output = ChildBox(e->GetOutputList());
  EXPECT_EQ(output.left, 0);
  // The list begins exactly where the view ends, at 335.
  EXPECT_EQ(output.top, 335);
  EXPECT_EQ(output.right, 640 - 9);
  EXPECT_EQ(output.bottom, 77);
  EXPECT_EQ(GetDlgCtrlID(e->GetPanel(ksePANEL_LOCALS)), 1);
  EXPECT_EQ(GetDlgCtrlID(e->GetOutputList()), 8);
}

TEST_F(Editor, TheHostsShowStacksThreePanelsAndTicksTheirItems) {
  kseScriptEditor::Show(true);
  // Three flags are true, and three panels with their View entries, ids 5, 11 and 7, come on.
  kseScriptEditor::ConfigurePanels(false, true, true, true, false, false, false);
  EXPECT_TRUE(IsWindowVisible(e->GetMainWindow()));
  EXPECT_TRUE(kseScriptEditor::IsShown());
  HMENU view = e->GetMenuPopup(1);
  for (UINT id : {5u, 11u, 7u}) EXPECT_TRUE(MenuState(view, id) & MF_CHECKED) << id;
  for (UINT id : {6u, 8u, 9u, 10u}) EXPECT_FALSE(MenuState(view, id) & MF_CHECKED) << id;
  EXPECT_TRUE(MenuState(e->GetMenuPopup(5), 17) & MF_CHECKED);
  // With integer division p is 213 - 3 = 210 and q is 413 / 3 = 137, so the three panels stand at
  // tops 0, 137 and 274.
  const int p = 640 / 3 - 3, q = (480 - 67) / 3;
  const ksePanel order[] = {ksePANEL_LOCALS, ksePANEL_FUNCTIONS, ksePANEL_FILES};
  for (int i = 0; i < 3; ++i) {
    const RECT box = ChildBox(e->GetPanel(order[i]));
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, i * q);
    EXPECT_EQ(box.right, p);
    EXPECT_EQ(box.bottom, q);
  }
  // The gutter moves along with the panel column: the view starts at 210 + 20 = 230, and the
  // output list keeps 640 - 210 - 9 = 421.
  EXPECT_EQ(ChildBox(e->GetSourceView()).left, p + 20);
  EXPECT_EQ(ChildBox(e->GetOutputList()).right, 640 - p - 9);

  // The window keeps at least 400 × 400 and a height that is a multiple of 16.
  const RECT r = WindowRect(e->GetMainWindow());
  MoveWindow(e->GetMainWindow(), r.left, r.top, 300, 300, TRUE);
  RECT now = WindowRect(e->GetMainWindow());
  EXPECT_EQ(now.right - now.left, 400);
  EXPECT_EQ(now.bottom - now.top, 400);
  // 487 is not a multiple of 16 and is brought down to 30 * 16 = 480.
  MoveWindow(e->GetMainWindow(), r.left, r.top, 640, 487, TRUE);
  now = WindowRect(e->GetMainWindow());
  EXPECT_EQ(now.bottom - now.top, 480);
}

TEST_F(Editor, CommandsFlipPanelsAndModesAndIgnoreTheRest) {
  Command(kseCMD_VIEW_GLOBALS);
  EXPECT_TRUE(e->IsPanelShown(ksePANEL_GLOBALS));
  EXPECT_TRUE(MenuState(e->GetMenuPopup(1), 6) & MF_CHECKED);
  // The mode is on after creation, so one command switches it off. Tests that need a function to
  // run at once rely on this.
  Command(kseCMD_WAIT_PROCESS);
  EXPECT_FALSE(e->IsWaitProcessMode());
  EXPECT_FALSE(MenuState(e->GetMenuPopup(5), 17) & MF_CHECKED);
  // Historic is emptied at every flip, on and off.
  Command(kseCMD_VIEW_HISTORIC);
  // A call is recorded as one row while the Historic panel is shown.
  kseScriptEditor::OnScriptCall(0, 0);
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_HISTORIC)), 1);
  Command(kseCMD_VIEW_HISTORIC);
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_HISTORIC)), 0);
  EXPECT_TRUE(e->GetCallHistory().empty());
  // Stepping commands outside a stop, unknown ids and notifications do nothing.
  for (UINT id : {21u, 22u, 23u, 0u, 27u}) Command(id);
  // The nonzero high word marks the message as something other than a menu choice, so its id must
  // not be carried out.
  SendMessageA(e->GetMainWindow(), WM_COMMAND, MAKEWPARAM(1, 1), 0);
  EXPECT_EQ(engine.m_debugger.GetMode(), kscDEBUG_RUN);
  EXPECT_TRUE(plWin32::MessageBoxHistory().empty());
}

TEST_F(Editor, TokensTakeTheColoursOfTheirClass) {
  // Words are matched with their case: "while" is a statement word and "While" is not. Of the
  // operators, "=" and "+=" are coloured but "==" is not, and a lone "." falls in with the real
  // numbers.
  struct Case {
    const char* token;
    i32 colour;
  } cases[] = {
      {"\"text\"", kseScriptEditor::kQUOTED},
      {"'c'", kseScriptEditor::kQUOTED},
      {"#include", kseScriptEditor::kDIRECTIVE},
      {"krString", kseScriptEditor::kTYPE_WORD},
      {"while", kseScriptEditor::kSTATEMENT_WORD},
      {"While", kseScriptEditor::kDEFAULT},
      {"=", kseScriptEditor::kOPERATOR},
      {"+=", kseScriptEditor::kOPERATOR},
      {"==", kseScriptEditor::kDEFAULT},
      {"0x1F", kseScriptEditor::kINTEGER},
      {"42", kseScriptEditor::kINTEGER},
      {"-42", kseScriptEditor::kMINUS_INTEGER},
      {"3.5", kseScriptEditor::kREAL},
      {"-3.5", kseScriptEditor::kMINUS_REAL},
      {".", kseScriptEditor::kREAL},
      {"else", kseScriptEditor::kDEFAULT},
  };
  for (const Case& c : cases) EXPECT_EQ(kseScriptEditor::ClassifyToken(c.token), c.colour) << c.token;

  // Tokens of one line: a minus before digits is a token of its own, a
  // punctuation run is one token, an unterminated quote ends the line's tokens.
  auto tokens = [](const std::string& line) {
    // NextToken moves p forward itself and reports each token as the range from..to, with to
    // excluded. The same p must therefore be handed back until it returns false.
    std::vector<std::string> out;
    size_t p = 0, from = 0, to = 0;
    while (kseScriptEditor::NextToken(line, p, from, to)) out.push_back(line.substr(from, to - from));
    return out;
  };
  EXPECT_EQ(tokens("a==b"), (std::vector<std::string>{"a", "==", "b"}));
  // The bracket, semicolon and minus stay separate tokens although they touch, unlike the two
  // characters of "==".
  EXPECT_EQ(tokens("f(x);-1"), (std::vector<std::string>{"f", "(", "x", ")", ";", "-", "1"}));
  EXPECT_EQ(tokens("s = \"open"), (std::vector<std::string>{"s", "="}));
}

TEST_F(Editor, LoadingColoursEveryLineInTheView) {
  // One line ends in CR LF and the other in LF, yet both become a single CR in the view. The first
  // line has 21 characters and its break is position 21, so the second line starts at 22.
  const std::string path = Write("c.scp", "int x = 0x1F; // note\r\nkrString s = \"a\";\n");
  e->LoadFile(krString(path.c_str()));
  HWND view = e->GetSourceView();
  EXPECT_EQ(Text(), "int x = 0x1F; // note\rkrString s = \"a\";\r");
  auto at = [&](int p) { return plUser32::RichEditColourAt(view, p); };
  EXPECT_EQ(at(0), RGB(0, 0, 0));                                       // int: not a listed word
  EXPECT_EQ(at(6), RGB(200, 0, 255));                                   // =
  EXPECT_EQ(at(8), RGB(255, 0, 0));                                     // 0x1F
  EXPECT_EQ(at(12), RGB(200, 0, 255));                                  // ;
  for (int p = 14; p < 21; ++p) EXPECT_EQ(at(p), RGB(0, 255, 0)) << p;  // the comment to the line's end
  EXPECT_EQ(at(22), RGB(0, 0, 255));                                    // krString, on the second line
  EXPECT_EQ(at(35), RGB(255, 0, 255));                                  // "a"
  // If the selection is hidden while the colours are set, it has to be visible again afterwards,
  // or the user would see no selection.
  EXPECT_FALSE(plUser32::RichEditSelectionHidden(view));
  // The current file keeps the letter case of the path it was given; only the slashes are turned,
  // so NameKey would be too lenient here.
  EXPECT_EQ(e->GetCurrentFile().GetText(), [&] {
    std::string s = path;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }());
}

TEST_F(Editor, ChangesAreDetectedAtTheTickAndOnlyTheChangedLinesRecoloured) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "x = 1;\n";
  const std::string path = Write("long.scp", text);
  e->LoadFile(krString(path.c_str()));
  // This tick passes before any typing, so a load mistaken for an edit would show up here.
  Slow();
  EXPECT_FALSE(e->IsModified());  // the load itself is no modification
  HWND view = e->GetSourceView();
  // Typing "while " on line 10 colours it; a word typed far away stays black
  // until its own line is recoloured, so check that only line 10 moved.
  const int line10 = static_cast<int>(SendMessageA(view, EM_LINEINDEX, 10, 0));
  Caret(line10);
  SendMessageA(view, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("while "));
  Slow();
  EXPECT_TRUE(e->IsModified());
  EXPECT_EQ(plUser32::RichEditColourAt(view, line10), RGB(0, 0, 255));
  // A case-only change is a change too.
  const std::string path2 = Write("case.scp", "void f();\n");
  e->LoadFile(krString(path2.c_str()));
  Slow();
  EXPECT_FALSE(e->IsModified());
  // "void" is replaced by a word of the same length, so neither the text length nor a comparison
  // that ignores case would reveal the change.
  SendMessageA(view, EM_SETSEL, 0, 4);
  SendMessageA(view, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("VOID"));
  Slow();
  EXPECT_TRUE(e->IsModified());
  // Saving clears it and writes CR LF line breaks.
  SendMessageA(e->GetMainWindow(), WM_COMMAND, kseCMD_SAVE, 0);
  EXPECT_FALSE(e->IsModified());
  // The file was written with a bare LF, so the CR LF comes from the save.
  EXPECT_EQ(TestSupport::ReadFile(path2), "VOID f();\r\n");
}

TEST_F(Editor, FailedLoadsAndSavesKeepTheTextAndItsState) {
  const std::string path = Write("a.scp", "void A() {}\n");
  e->LoadFile(krString(path.c_str()));
  Slow();
  SendMessageA(e->GetSourceView(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("//"));
  Slow();
  ASSERT_TRUE(e->IsModified());
  const std::string before = Text();
  // The load must fail before the view is touched: clearing the text first would lose the unsaved
  // edit.
  e->LoadFile(krString((folder / "missing.scp").c_str()));
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(e->IsModified());  // the unsaved text is still unsaved
  // A binary file is refused: saving it back would cut it at its first NUL.
  const std::string binary = Write("b.bin", std::string("ab\0cd", 5));
  e->LoadFile(krString(binary.c_str()));
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(e->IsModified());
  // A very long line loads whole and is coloured to its end.
  const std::string longLine = "s32 x = " + std::string(200000, '7') + "; // end\n";
  e->LoadFile(krString(Write("long.scp", longLine).c_str()));
  // The final LF counts as one position in the view too, so the length equals that of the file's
  // text.
  EXPECT_EQ(SendMessageA(e->GetSourceView(), EM_GETTEXTLENGTHEX, 0, 0), static_cast<LRESULT>(longLine.size()));
  // The digits fill positions 8 to 200007, so this is the last of them. The comment starts at
  // 200010, which puts the next check inside it.
  EXPECT_EQ(plUser32::RichEditColourAt(e->GetSourceView(), 200007), RGB(255, 0, 0));
  EXPECT_EQ(plUser32::RichEditColourAt(e->GetSourceView(), 200012), RGB(0, 255, 0));
  // The failing save below needs a modified text, so the short file is loaded and edited again.
  e->LoadFile(krString(path.c_str()));
  Slow();
  SendMessageA(e->GetSourceView(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("//"));
  Slow();
  ASSERT_TRUE(e->IsModified());
  // A save that cannot be written says so and keeps the modified flag.
  std::filesystem::remove_all(folder.Path());
  e->SaveFile();
  EXPECT_TRUE(e->IsModified());
  const auto boxes = plWin32::MessageBoxHistory();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "File can not be saved");
}

TEST_F(Editor, NewAndCloseAskBeforeUnsavedTextIsLost) {
  const std::string path = Write("a.scp", "void A() {}\n");
  e->LoadFile(krString(path.c_str()));
  Slow();
  SendMessageA(e->GetSourceView(), WM_CHAR, 'x', 0);
  Slow();
  // The question is answered from a queue while the command runs, so the answer has to be pushed
  // beforehand. No keeps the text.
  plWin32::PushMessageBoxAnswer(IDNO);
  Command(kseCMD_NEW);
  EXPECT_EQ(Text(), "xvoid A() {}\r");
  plWin32::PushMessageBoxAnswer(IDYES);
  Command(kseCMD_NEW);
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(e->GetCurrentFile().IsEmpty());
  // Emptying the view must not count as an edit, or the next New would ask about an empty text.
  Slow();
  EXPECT_FALSE(e->IsModified());

  // Close: the first close waits for the prompt of the next tick.
  kseScriptEditor::Show(true);
  SendMessageA(e->GetSourceView(), WM_CHAR, 'y', 0);
  Slow();
  HWND main = e->GetMainWindow();
  // Closing over unsaved text destroys nothing yet. The answer can still be pushed after this
  // message because the box appears at the slow tick.
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(main));
  plWin32::PushMessageBoxAnswer(IDNO);
  Slow();
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(Text(), "y");
  // The earlier No cancelled that close, so a new WM_CLOSE is needed before the question is asked
  // again.
  SendMessageA(main, WM_CLOSE, 0, 0);
  plWin32::PushMessageBoxAnswer(IDYES);
  Slow();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(kseScriptEditor::IsShown());
  EXPECT_TRUE(kseScriptEditor::NeedsRecreate());
  kseScriptEditor::Show(true);
  // Show built the window anew, so the instance is fetched again and the old pointer is not relied
  // on.
  e = kseScriptEditor::GetInstance();
  EXPECT_TRUE(IsWindow(e->GetMainWindow()));
  EXPECT_TRUE(e->GetCurrentFile().IsEmpty());
  EXPECT_EQ(Text(), "");
}

// Whole folder names are compared, ignoring case, so "data" is no match for the start of
// "database". Each folder of the current path left after the common part adds one "..\": from
// c:\game\bin to c:\game\data\script\a.txt one step leads up, giving "..\data\script\a.txt".
// Another drive has no relative form and keeps the full path. The result is in lower case with
// backslashes.
TEST(kseRelativePath, FoldersAreComparedNameByName) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;
  } cases[] = {
      {"c:\\game\\data\\script\\a.txt", "c:\\game\\bin", "..\\data\\script\\a.txt"},
      {"c:\\game\\bin\\x.txt", "c:\\game\\bin", "x.txt"},
      {"c:\\game\\bin\\s\\X.TXT", "c:\\Game\\Bin", "s\\x.txt"},
      {"d:\\tools\\x.txt", "c:\\game\\bin", "d:\\tools\\x.txt"},
      {"c:\\game\\database\\x.txt", "c:\\game\\data", "..\\database\\x.txt"},
      {"c:\\game\\data\\x.txt", "c:\\game\\database", "..\\data\\x.txt"},
      {"/work/game/data/a.scp", "/work/game/bin", "..\\data\\a.scp"},
  };
  for (const Case& c : cases) {
    krString out;
    kseMakeRelativePath(out, krString(c.path), krString(c.current));
    EXPECT_STREQ(out.GetText(), c.expected) << c.path;
  }
}

TEST_F(Editor, ProjectsCompileTheirFilesAndSaveRelativeLowerCasePaths) {
  Write("scripts/A.scp", "s32 Get() { return 4; }\n");
  // The list holds one path per line with either slash. The missing file and the blank line must
  // not stop the project.
  Write("game.spj", "scripts\\A.scp\nscripts/missing.scp\n\n");
  e->OpenProject(krString("game.spj"));
  // The single row belongs to the file that exists; the missing one adds none.
  ASSERT_EQ(Rows(e->GetOutputList()), 1);
  EXPECT_NE(Cell(e->GetOutputList(), 0).find("a.scp Line:1 __"), std::string::npos);
  EXPECT_NE(Cell(e->GetOutputList(), 0).find("s__ Compiled Dir: "), std::string::npos);
  EXPECT_NE(engine.m_scheduler.FindFunction("Get", {}), -1);
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_FILES)), 1);
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_FUNCTIONS)), 1);
  EXPECT_EQ(Cell(e->GetPanel(ksePANEL_FUNCTIONS), 0), "s32 Get()");

  plUser32::PushFileDialogAnswer(folder / "out.spj");
  Command(kseCMD_SAVE_PROJECT);
  // The saved list names what was compiled, so the missing file is gone from it.
  EXPECT_EQ(TestSupport::ReadFile(folder / "out.spj"), "scripts\\a.scp\r\n");

  // A project that cannot be written is reported.
  plUser32::PushFileDialogAnswer(folder / "no/such/folder/out.spj");
  Command(kseCMD_SAVE_PROJECT);
  ASSERT_FALSE(plWin32::MessageBoxHistory().empty());
  EXPECT_EQ(plWin32::MessageBoxHistory().back().text, "Project can not be saved");
}

TEST(kseProject, TheHeadlessCompileRefusesMissingAndOutsideFiles) {
  TestSupport::TempFolder folder;
  TestSupport::WriteFile(folder / "data/a.scp", "s32 InData() { return 1; }\n");
  TestSupport::WriteFile(folder / "other/b.scp", "s32 Outside() { return 2; }\n");
  // Of the four entries just the first is acceptable: the second exists but lies outside the root
  // folder, the third does not exist and the fourth is a folder.
  TestSupport::WriteFile(folder / "data/level.spj", "a.scp\n..\\other\\b.scp\nnothing.scp\n..\\data\n");
  // The explicit length keeps the leading NUL, without which the file would be empty.
  TestSupport::WriteFile(folder / "data/bin.spj", std::string("\0\1\2\3", 4));
  TestSupport::CurrentFolder current(folder / "data");
  kscEngine engine;
  TestSupport::LogCapture log({krLOG_WARNING});
  kseProjectOptions options;
  options.m_rootFolder = krString((folder / "data").c_str());
  std::vector<std::string> compiled;
  // The callback runs before a file is compiled and receives its full normalised name. Refused
  // entries must not reach it.
  options.m_beforeCompile = [&](const krString& name) { compiled.push_back(name.GetText()); };
  // The result is the number of files compiled.
  EXPECT_EQ(kseCompileProject(engine, krString("level.spj"), options), 1);
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_EQ(compiled[0], NameKey(folder / "data/a.scp"));
  EXPECT_NE(engine.m_scheduler.FindFunction("InData", {}), -1);
  EXPECT_EQ(engine.m_scheduler.FindFunction("Outside", {}), -1);
  // One warning for each of the three refused entries. The count is taken before the two calls
  // below can log more.
  EXPECT_EQ(log.On(krLOG_WARNING).size(), 3u);
  // A project that cannot be opened gives -1, which callers can tell from 0, a project that was
  // read but compiled nothing.
  EXPECT_EQ(kseCompileProject(engine, krString("none.spj"), options), -1);
  EXPECT_EQ(kseCompileProject(engine, krString("bin.spj"), options), 0);
}

TEST_F(Editor, CompileRequestsWaitForStopAllAndFillTheOutput) {
  const std::string path = Write("e.scp", "void Init()\n{\n  s32 a;\n  a = b;\n}\n");
  e->LoadFile(krString(path.c_str()));
  HWND view = e->GetSourceView();
  Caret(0);
  SendMessageA(view, WM_CHAR, ' ', 0);  // compiling saves the text first
  Key(view, VK_F7, true);               // Ctrl+F7: the opened file
  EXPECT_TRUE(e->IsCompileRequested());
  // Functions must not be replaced while scripts may still be running them, so the request first
  // raises stop-all and then waits for a scheduler pass to clear it.
  EXPECT_EQ(engine.m_scheduler.m_stopAll, 1);  // set before anything is compiled
  // A waiting request is looked at whenever the source view receives a message, and WM_NULL is one
  // with no effect of its own. Stop-all is still set, so nothing is compiled yet.
  SendMessageA(view, WM_NULL, 0, 0);
  EXPECT_TRUE(e->IsCompileRequested());
  EXPECT_EQ(Rows(e->GetOutputList()), 0);
  // While the game does not play no pass runs: the status bar says why
  // nothing happens.
  Fast();
  EXPECT_TRUE(e->IsCompileWaiting());
  // rfind with start 0 can match at the beginning alone, which makes it a prefix test. The rest of
  // the status text is left open.
  EXPECT_EQ(StatusText(0).rfind("Compile waits: scripts stop only while the game plays", 0), 0u) << StatusText(0);
  engine.m_scheduler.Run(0);  // the pass clears stop-all
  ASSERT_EQ(engine.m_scheduler.m_stopAll, 0);
  // The pass by itself compiles nothing; this next message to the view serves the request.
  SendMessageA(view, WM_NULL, 0, 0);
  EXPECT_FALSE(e->IsCompileRequested());
  // The file on disk has the blank typed above, so the text was saved before it was compiled.
  EXPECT_EQ(TestSupport::ReadFile(path), " void Init()\r\n{\r\n  s32 a;\r\n  a = b;\r\n}\r\n");
  Fast();
  EXPECT_EQ(NameKey(StatusText(0)), NameKey(path));
  HWND output = e->GetOutputList();
  ASSERT_GE(Rows(output), 2);
  EXPECT_NE(Cell(output, 0).find("Compiled"), std::string::npos);
  const std::string error = Cell(output, 1);
  // The undeclared b stands on the fourth line of the file, and the reported line counts from 1.
  EXPECT_EQ(error.rfind("e.scp Line:4 Error: ", 0), 0u) << error;
  EXPECT_NE(error.find(" Dir: "), std::string::npos);
  EXPECT_EQ(error.find('/'), std::string::npos);

  // A click on the error row puts the caret at the start of its line.
  Caret(0);
  Click(output, 1);
  EXPECT_EQ(SendMessageA(view, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 3);
  EXPECT_EQ(GetFocus(), view);
}

TEST_F(Editor, AFunctionDeclaredTwiceIsReportedFromItsSecondCompilationOn) {
  const std::string path = Write("d.scp", "void Init() {}\n");
  // The literal is cut into pieces because a hex escape takes in every hex digit after it: \xe9
  // followed directly by c or e would be read as one longer, invalid escape.
  e->OnCompileMessage(path.c_str(), 1,
                      "Fonction Init d\xe9j\xe0 d\xe9"
                      "clar\xe9"
                      "e");
  // A first compilation should not find its function already there, so one such report is kept
  // back for the file and only a repeat becomes a row.
  EXPECT_EQ(Rows(e->GetOutputList()), 0);
  e->OnCompileMessage(path.c_str(), 1,
                      "Fonction Init d\xe9j\xe0 d\xe9"
                      "clar\xe9"
                      "e");
  ASSERT_EQ(Rows(e->GetOutputList()), 1);
  EXPECT_EQ(Cell(e->GetOutputList(), 0).rfind("d.scp Line:1 Warning: Fonction Init", 0), 0u);
}

TEST_F(Editor, F9TogglesBreakpointsWhichSurviveHidingTheWindow) {
  const std::string path = Write("b.scp", "void A()\n{\n}\n");
  HWND view = e->GetSourceView();
  Key(view, VK_F9);  // no file: nothing
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_BREAKPOINTS)), 0);
  e->LoadFile(krString(path.c_str()));
  Caret(static_cast<int>(SendMessageA(view, EM_LINEINDEX, 1, 0)));
  Key(view, VK_F9);
  EXPECT_TRUE(engine.m_debugger.IsBreakPoint(e->GetCurrentFile(), 2));
  HWND panel = e->GetPanel(ksePANEL_BREAKPOINTS);
  ASSERT_EQ(Rows(panel), 1);
  EXPECT_EQ(Cell(panel, 0, 0), "2");
  EXPECT_EQ(Cell(panel, 0, 1).rfind("b.scp ", 0), 0u);

  // The gutter shows the disc on the second visible row.
  Fast();
  Fast();
  bool disc = false;
  // Rows are 16 pixels high and a disc starts 4 below its row's top, so the second row gives 4 +
  // 16 = 20, and the disc is 12 high.
  for (const kseGutterShape& s : e->GetGutterShapes())
    if (s.m_kind == kseGutterShape::BreakPoint) disc = s.m_rect.top == 20 && s.m_rect.bottom == 32;
  EXPECT_TRUE(disc);

  kseScriptEditor::Show(true);
  // Breakpoints live in the debugger and not in the window, so hiding it must clear neither them
  // nor their panel row.
  kseScriptEditor::Show(false);
  kseScriptEditor::Show(true);
  EXPECT_TRUE(engine.m_debugger.IsBreakPoint(e->GetCurrentFile(), 2));
  EXPECT_EQ(Rows(panel), 1);

  Key(view, VK_F9);
  EXPECT_FALSE(engine.m_debugger.IsBreakPoint(e->GetCurrentFile(), 2));
  EXPECT_EQ(Rows(panel), 0);
}

TEST_F(Editor, ABreakpointRowInAFolderWithBlanksLoadsItsFile) {
  // A breakpoint row shows the file's name and folder separated by blanks, so cutting the row at
  // blanks would lose part of "my scripts".
  const std::string path = Write("my scripts/x.scp", "void A()\n{\n  s32 a;\n}\n");
  e->LoadFile(krString(path.c_str()));
  HWND view = e->GetSourceView();
  Caret(static_cast<int>(SendMessageA(view, EM_LINEINDEX, 2, 0)));
  Key(view, VK_F9);
  // With no file open, the click has to load the right file before it can place the caret.
  Command(kseCMD_NEW);
  Click(e->GetPanel(ksePANEL_BREAKPOINTS), 0);
  EXPECT_EQ(NameKey(e->GetCurrentFile().GetText()), NameKey(path));
  EXPECT_EQ(SendMessageA(view, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 2);
}

TEST_F(Editor, CtrlSListsAModifiedFileOnceAndTheStatusBarFollows) {
  const std::string path = Write("s.scp", "void A() {}\n");
  e->LoadFile(krString(path.c_str()));
  HWND view = e->GetSourceView();
  auto ctrlS = [&] {
    SendMessageA(view, WM_KEYDOWN, VK_CONTROL, 0);
    // 0x13 is the character that Ctrl+S produces, S being the 19th letter. The save hangs on this
    // character while Ctrl is held.
    SendMessageA(view, WM_CHAR, 0x13, 0);
    SendMessageA(view, WM_KEYUP, VK_CONTROL, 0);
  };
  Slow();
  ctrlS();
  EXPECT_TRUE(e->GetChangedFiles().empty());  // saved, but nothing changed
  // The file is changed and saved twice, yet it must be listed once.
  for (int i = 0; i < 2; ++i) {
    SendMessageA(view, WM_CHAR, 'z', 0);
    Slow();
    EXPECT_TRUE(e->IsModified());
    ctrlS();
    EXPECT_FALSE(e->IsModified());
  }
  EXPECT_EQ(e->GetChangedFiles().size(), 1u);
  EXPECT_EQ(TestSupport::ReadFile(path), "zzvoid A() {}\r\n");

  // The new break puts the caret on the second line, which gives both the "*" and the "Ln 2"
  // checked below.
  SendMessageA(view, WM_CHAR, '\r', 0);
  Slow();  // the repaint comes first at each tick: the flag shows at the next
  Fast();
  char part[512] = {};
  SendMessageA(e->GetStatusBar(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(part));
  EXPECT_EQ(std::string(part), std::string(e->GetCurrentFile().GetText()) + "*");
  SendMessageA(e->GetStatusBar(), SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(part));
  EXPECT_STREQ(part, "Ln 2");
  int edges[2] = {};
  // SB_GETPARTS returns the number of parts and fills in their right edges. The second part is the
  // last 100 of the 640 pixels.
  EXPECT_EQ(SendMessageA(e->GetStatusBar(), SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], 540);
  EXPECT_EQ(edges[1], 640);
}

TEST_F(Editor, TheGutterFollowsTheFirstVisibleLine) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "x;\n";
  const std::string path = Write("g.scp", text);
  e->LoadFile(krString(path.c_str()));
  engine.m_debugger.AddBreakPoint(e->GetCurrentFile(), 12);
  SendMessageA(e->GetSourceView(), EM_LINESCROLL, 0, 10);
  e->PaintGutter();
  std::vector<RECT> discs;
  for (const kseGutterShape& shape : e->GetGutterShapes())
    if (shape.m_kind == kseGutterShape::BreakPoint) discs.push_back(shape.m_rect);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0].left, 4);
  EXPECT_EQ(discs[0].top, 20);
  EXPECT_EQ(discs[0].right, 16);
  EXPECT_EQ(discs[0].bottom, 32);
  // The shown window paints them: a dark red disc on the grey strip.
  kseScriptEditor::Show(true);
  HWND main = e->GetMainWindow();
  // The window's own painting has to be finished first, or it could cover the gutter drawn by the
  // next call.
  plUser32::ReadWindowPixel(main, 0, 0);  // what the window itself paints first
  e->PaintGutter();
  // (10, 26) is the middle of the disc, which spans 4 to 16 across and 20 to 32 down. The two
  // points after it lie below and above it on the bare strip.
  EXPECT_EQ(plUser32::ReadWindowPixel(main, 10, 26), RGB(120, 0, 0));
  EXPECT_EQ(plUser32::ReadWindowPixel(main, 10, 40), RGB(235, 235, 235));
  EXPECT_EQ(plUser32::ReadWindowPixel(main, 10, 18), RGB(235, 235, 235));
  // No file: a plain grey strip.
  Command(kseCMD_NEW);
  e->PaintGutter();
  // The breakpoint still exists, but with no file open there is no line to draw it on.
  ASSERT_EQ(e->GetGutterShapes().size(), 1u);
  EXPECT_EQ(e->GetGutterShapes()[0].m_kind, kseGutterShape::Strip);
  EXPECT_EQ(e->GetGutterShapes()[0].m_rect.right, 20);
}

TEST_F(Editor, AClickGivesTheSourceViewTheKeysAndTheWindowPassesItsFocusOn) {
  kseScriptEditor::Show(true);
  HWND view = e->GetSourceView();
  SetFocus(e->GetOutputList());
  // The click is injected into the queue and not sent to the view, so the focus moves just as it
  // would for a real mouse.
  plUser32::InjectMouseButton(view, 0, true, 5, 5);
  plUser32::InjectMouseButton(view, 0, false, 5, 5);
  Pump();
  EXPECT_EQ(GetFocus(), view);
  for (UINT key : {static_cast<UINT>('A'), static_cast<UINT>('B'), static_cast<UINT>(VK_LEFT),
                   static_cast<UINT>(VK_RETURN), static_cast<UINT>(VK_END), static_cast<UINT>(VK_BACK)}) {
    plUser32::InjectKey(key, true);
    plUser32::InjectKey(key, false);
  }
  Pump();
  // The keys trace as "ab", caret back between the letters, a line break there, caret to the end
  // of the second line, and backspace removing the b. A key that went elsewhere or was handled
  // twice would leave another text.
  EXPECT_EQ(Text(), "a\r");
  SetFocus(e->GetOutputList());
  // The main window has no use for the keys itself, so a focus given to it must end at the source
  // view.
  SetFocus(e->GetMainWindow());
  EXPECT_EQ(GetFocus(), view);
}

TEST_F(Editor, CompiledFilesAreNamedFromTheDataFolder) {
  const std::string inData = Write("Data/General/a.scp", "void A()\n{\n  s32 a;\n  a = 1;\n}\n");
  const std::string outside = Write("b.scp", "void B()\n{\n  s32 b;\n  b = 1;\n}\n");
  std::filesystem::create_directories(folder / "bin");
  // The data folder has to be found from a sibling of the current folder, not from inside it.
  TestSupport::CurrentFolder inBin{folder / "bin"};  // the program runs beside the data folder
  ASSERT_TRUE(engine.m_compiler.CompileFile(krString(inData.c_str())));
  ASSERT_TRUE(engine.m_compiler.CompileFile(krString(outside.c_str())));
  Command(kseCMD_UPDATE_FILES);
  HWND files = e->GetPanel(ksePANEL_FILES);
  ASSERT_EQ(Rows(files), 2);
  // The row leaves out the data folder's own name and starts below it. A file outside keeps its
  // full name, as the next check shows.
  EXPECT_EQ(NameKey(Cell(files, 0)), "general\\a.scp");
  EXPECT_EQ(NameKey(Cell(files, 1)), NameKey(outside));
  // A click loads the file by its whole name.
  Click(files, 0);
  EXPECT_EQ(NameKey(e->GetCurrentFile().GetText()), NameKey(inData));
}

TEST_F(Editor, RunningWarnsOfUnsavedChangesAndRefusedFunctionsAreReported) {
  const std::string good = Write("ok.scp", "s32 n;\nvoid Init()\n{\n  n = 5;\n}\n");
  e->LoadFile(krString(good.c_str()));
  ASSERT_TRUE(engine.m_compiler.CompileFile(krString(good.c_str())));
  e->RefreshViews(false);
  Slow();
  SendMessageA(e->GetSourceView(), WM_CHAR, ' ', 0);
  Slow();
  // With the mode switched off, the run below happens within the command, so n can be checked
  // straight after it.
  Command(kseCMD_WAIT_PROCESS);
  // Run takes its function from the selected row, and row 0 is the single compiled function, Init.
  SendMessageA(e->GetPanel(ksePANEL_FUNCTIONS), LVM_SETSELECTIONMARK, 0, 0);
  Command(kseCMD_RUN);
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 1u);
  // The box is a warning and does not stop the run: n is set to 5 by the version compiled earlier.
  EXPECT_EQ(plWin32::MessageBoxHistory()[0].text, "Warning: A function was changed but was not recompiled!");
  EXPECT_EQ(*static_cast<i32*>(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("n"))), 5);

  // A function whose file no longer compiles is refused with a box.
  const i32 init = engine.m_scheduler.FindFunction("Init", {});
  Write("ok.scp", "void Init()\n{\n  nothing = 1;\n}\n");
  EXPECT_FALSE(engine.m_compiler.CompileFile(krString(good.c_str())));
  EXPECT_TRUE(engine.m_debugger.IsFunctionNotToRun(init)) << engine.m_debugger.GetFilesNotToRun().size();
  plWin32::ClearMessageBoxHistory();
  // The refusal lies in the scheduler's start, so it also covers calls that do not come from the
  // editor.
  engine.m_scheduler.StartLatent(init, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(plWin32::MessageBoxHistory()[0].text,
            "Function void Init() can not be executed, errors in its script file");

  // A click on a compiled file loads it; the current one is not reloaded.
  const std::string other = Write("other.scp", "void Other()\n{\n  s32 a;\n  a = 1;\n}\n");
  ASSERT_TRUE(engine.m_compiler.CompileFile(krString(other.c_str())));
  Command(kseCMD_UPDATE_FILES);
  HWND files = e->GetPanel(ksePANEL_FILES);
  ASSERT_NE(engine.m_debugger.GetSourceFiles(), nullptr);
  ASSERT_EQ(Rows(files), static_cast<int>(engine.m_debugger.GetSourceFiles()->size()));
  // The row is searched by name, so the test does not depend on the order in which the panel lists
  // files.
  int row = -1;
  for (int r = 0; r < Rows(files); ++r)
    if (Cell(files, r) == NameKey(other)) row = r;
  ASSERT_NE(row, -1);
  Click(files, row);
  EXPECT_EQ(NameKey(e->GetCurrentFile().GetText()), NameKey(other));
}

class BreakLoop : public Editor {
 protected:
  void SetUp() override {
    // The base SetUp creates the editor that the lines below use, so it has to run first.
    Editor::SetUp();
    path = Write("loop.scp", "s32 g;\nvoid Init()\n{\n  g = 1;\n  g = 2;\n}\n");
    ASSERT_TRUE(engine.m_compiler.CompileFile(krString(path.c_str())));
    e->LoadFile(krString(path.c_str()));
    e->RefreshViews(false);
    engine.m_debugger.AddBreakPoint(e->GetCurrentFile(), 4);
    engine.m_debugger.RefreshBreakPoints();
    *static_cast<i32*>(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("g"))) = 0;
    // The global was just set to 0, and the panels are read again so that they show it.
    e->RefreshViews(false);
  }
  // The address is looked up at each call, so no pointer is kept that a new compilation could
  // leave stale.
  i32 G() const { return *static_cast<i32*>(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("g"))); }

  std::string path;
};

TEST_F(BreakLoop, F10StepsToTheNextLineAndF5GoesOn) {
  HWND view = e->GetSourceView();
  std::vector<u16> stops;
  std::vector<i32> values;
  // At a breakpoint the editor waits for messages inside the running call, so the Key call below
  // does not return until the script has ended. What happens during the stop can thus be driven
  // only from this hook, which is called when that wait finds no message.
  plUser32::SetMessageWaitHook([&] {
    stops.push_back(e->GetBreakLine());
    values.push_back(G());
    if (stops.size() == 1) {
      EXPECT_FALSE(GetMenuState(GetMenu(e->GetMainWindow()), 4, MF_BYPOSITION) & MF_GRAYED);
      EXPECT_FALSE(MenuState(e->GetMenuPopup(4), 21) & MF_GRAYED);
      // The entry that was available outside the stop is greyed now, while the Debug popup and its
      // step entry have come alive.
      EXPECT_TRUE(MenuState(e->GetMenuPopup(2), 26) & MF_GRAYED);
      EXPECT_EQ(SendMessageA(view, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 3);
      // The stop bar stands on the fourth row of the gutter.
      e->PaintGutter();
      bool bar = false;
      for (const kseGutterShape& shape : e->GetGutterShapes())
        if (shape.m_kind == kseGutterShape::StopBar) bar = shape.m_rect.top == 7 + 3 * 16;
      EXPECT_TRUE(bar);
      plUser32::ReadWindowPixel(e->GetMainWindow(), 0, 0);
      e->PaintGutter();
      EXPECT_EQ(plUser32::ReadWindowPixel(e->GetMainWindow(), 10, 7 + 3 * 16 + 2), RGB(235, 235, 0));
      // Windows keeps F10 for the menu bar and delivers it as WM_SYSKEYDOWN, so it is not sent as
      // the plain key message F5 uses.
      PostMessageA(view, WM_SYSKEYDOWN, VK_F10, 0);
    } else {
      PostMessageA(view, WM_KEYDOWN, VK_F5, 0);
    }
    // Two stops are expected. False at a third one gives up the wait, so a step that never ends
    // fails the test instead of hanging it.
    return stops.size() < 3;
  });
  kseScriptEditor::Show(true);
  // Ctrl+F5 on the selected row "void Init()" starts it; with WaitProcess
  // mode off it runs at once.
  Command(kseCMD_WAIT_PROCESS);
  SendMessageA(e->GetPanel(ksePANEL_FUNCTIONS), LVM_SETSELECTIONMARK, 0, 0);
  ASSERT_EQ(Cell(e->GetPanel(ksePANEL_FUNCTIONS), 0), "void Init()");
  Key(view, VK_F5, true);
  EXPECT_EQ(stops, (std::vector<u16>{4, 5}));
  EXPECT_EQ(values, (std::vector<i32>{0, 1}));
  EXPECT_EQ(G(), 2);
  // Lines count from 1, so 0 stands for no stop.
  EXPECT_EQ(e->GetBreakLine(), 0);
  EXPECT_TRUE(MenuState(e->GetMenuPopup(4), 21) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(GetMenu(e->GetMainWindow()), 4, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(MenuState(e->GetMenuPopup(2), 26) & MF_GRAYED);
}

TEST_F(BreakLoop, ACompileRequestAbandonsTheRunAndIsServedAfterTheStop) {
  HWND view = e->GetSourceView();
  Command(kseCMD_WAIT_PROCESS);  // compile without waiting for stop-all
  bool asked = false;
  plUser32::SetMessageWaitHook([&] {
    // The hook acts once. A second call would mean the compile request did not end the wait, and
    // false then lets it go.
    if (asked) return false;
    asked = true;
    // F7 reaches the source view, whose next message would serve it: not
    // while the interpreter stands in the middle of a word.
    PostMessageA(view, WM_KEYDOWN, VK_F7, 0);
    PostMessageA(view, WM_NULL, 0, 0);
    return true;
  });
  SendMessageA(e->GetPanel(ksePANEL_FUNCTIONS), LVM_SETSELECTIONMARK, 0, 0);
  Command(kseCMD_RUN);
  EXPECT_TRUE(asked);
  // The run is given up and not continued, since its code is about to be replaced.
  EXPECT_EQ(G(), 0);  // abandoned before g = 1
  EXPECT_TRUE(e->IsCompileRequested());
  // The script is no longer on the call stack, so this next message to the view can serve the
  // request.
  SendMessageA(view, WM_NULL, 0, 0);
  EXPECT_FALSE(e->IsCompileRequested());
  EXPECT_GE(Rows(e->GetOutputList()), 1);
}

TEST_F(BreakLoop, ClosingTheWindowDuringAStopClearsBreakpointsAndRunsOn) {
  plUser32::SetMessageWaitHook([&] {
    PostMessageA(e->GetMainWindow(), WM_CLOSE, 0, 0);
    // One close is enough, and with the hook gone it cannot be posted again.
    plUser32::SetMessageWaitHook(nullptr);
    return true;
  });
  Command(kseCMD_WAIT_PROCESS);
  SendMessageA(e->GetPanel(ksePANEL_FUNCTIONS), LVM_SETSELECTIONMARK, 0, 0);
  Command(kseCMD_RUN);
  // Unlike a compile request, closing lets the script finish: both assignments were carried out.
  // The breakpoints have to go with the window, or the next stop would wait with no window to
  // answer it.
  EXPECT_EQ(G(), 2);
  EXPECT_FALSE(engine.m_debugger.IsBreakPoint(krString(NameKey(path).c_str()), 4));
  EXPECT_TRUE(kseScriptEditor::NeedsRecreate());
}

TEST_F(BreakLoop, PanelsShowGlobalsProcessesAndTheCallHistory) {
  HWND globals = e->GetPanel(ksePANEL_GLOBALS);
  ASSERT_EQ(Rows(globals), 1);
  EXPECT_EQ(Cell(globals, 0, 0), "s32 g");
  EXPECT_EQ(Cell(globals, 0, 1), "0");
  engine.m_debugger.ClearBreakPoints();

  Command(kseCMD_VIEW_PROCESSES);
  Command(kseCMD_VIEW_HISTORIC);
  SendMessageA(e->GetPanel(ksePANEL_FUNCTIONS), LVM_SETSELECTIONMARK, 0, 0);
  Command(kseCMD_RUN);  // WaitProcess mode: a latent process
  ASSERT_EQ(e->GetCallHistory().size(), 1u);
  const std::string entry = e->GetCallHistory()[0].GetText();
  EXPECT_EQ(entry.rfind(" __", 0), 0u);
  // An entry reads " __", the time, "s__ ", then the declaration and the way it was called. The
  // time varies, so only the parts around it are compared.
  EXPECT_NE(entry.find("s__ void Init() called as latent function"), std::string::npos);
  Slow();
  ASSERT_EQ(Rows(e->GetPanel(ksePANEL_PROCESSES)), 1);
  EXPECT_EQ(Cell(e->GetPanel(ksePANEL_PROCESSES), 0), "void Init()");
  // In this mode Run just queued the function. One scheduler pass carries it to its end, after
  // which its row disappears at the slow tick.
  engine.m_scheduler.Run(0);
  Slow();
  EXPECT_EQ(Rows(e->GetPanel(ksePANEL_PROCESSES)), 0);

  // Rows of the variable panels are reused: a reset leaves an empty row.
  Command(kseCMD_RESET);
  EXPECT_EQ(Rows(globals), 1);
  EXPECT_EQ(Cell(globals, 0, 0), "");

  Command(kseCMD_WRITE_HISTORIC);
  const std::string stars(51, '*');
  // After the three header lines come three blank lines, then one line for each entry. The entry
  // is taken from the history itself, as its time cannot be known in advance.
  EXPECT_EQ(TestSupport::ReadFile(folder / "ScriptExecHistoric.txt"),
            stars + "\r\n**       Functions called during log mode        **\r\n" + stars + "\r\n\r\n\r\n\r\n" + entry +
                "\r\n");
}

TEST_F(Editor, CompileInfoListsTheBuiltInTypesWithNothingCompiled) {
  Command(kseCMD_WRITE_COMPILE_INFO);
  const std::string text = TestSupport::ReadFile(folder / "InfoScriptCompile.txt");
  const std::string stars = "*************************\r\n";
  // The type section must open the file, and its order is that of the type numbers, with void as 0
  // and krString as 4.
  EXPECT_EQ(text.rfind(stars + "** Types :\r\n" + stars + "\r\nvoid\r\nf32\r\ns32\r\nkrBool\r\nkrString\r\n", 0), 0u);
  // With nothing compiled, the file and global sections keep their headings and stay empty. The
  // text is matched as one piece, so an entry in either section would break the match.
  const size_t files = text.find("** Scipt files :\r\n" + stars + "\r\n\r\n\r\n\r\n" + stars + "** Globals :\r\n" +
                                 stars + "\r\n\r\n\r\n\r\n" + stars + "** Script Functions :\r\n" + stars + "\r\n");
  EXPECT_NE(files, std::string::npos);
  EXPECT_NE(text.find("** Wrap Functions :"), std::string::npos);
}

}  // namespace
