// Typing into the edit and rich edit controls as a user does: keys with
// their modifiers, the mouse and the clipboard, through the message queue.
// Both controls run the same table of cases; texts are compared with their
// line breaks written "\n".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32TextEditing.h"

namespace {

constexpr const char* kEditClass = "EDIT";

// One key with the modifiers held while it goes down. The defaults let a table row write a plain
// key as {VK_RIGHT}.
struct Stroke {
  UINT key;
  bool ctrl = false;
  bool shift = false;
};

Stroke Ctrl(UINT key) { return {key, true, false}; }
Stroke Shift(UINT key) { return {key, false, true}; }
Stroke CtrlShift(UINT key) { return {key, true, true}; }

// Turns both "\r\n" and a lone "\r" into one "\n", so one expected text serves both controls:
// "two\r\nthree" and "two\rthree" both give "two\nthree".
std::string Plain(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Builds a fresh host window and one multiline child of the class under test for each case, with
// focus in the child and the caret at the start of three short lines.
class TextEditing : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    plUser32::Reset();
    // The read-only test relies on the clipboard being empty at its start.
    plUser32::SetClipboardText("");
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TypingHost";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    host =
        CreateWindowExA(0, "TypingHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    control = Make(GetParam(), WS_CHILD | WS_VISIBLE | ES_MULTILINE, 300, 200);
    SetWindowTextA(control, "one two\r\nthree\r\nfour");
    SetFocus(control);
    // Handles whatever creation and focusing left in the queue, so a test's first keys meet a
    // settled control.
    Pump();
  }
  void TearDown() override { plUser32::Reset(); }

  HWND Make(const char* cls, DWORD style, int width, int height) {
    return CreateWindowExA(0, cls, "", style, 0, 0, width, height, host, nullptr, nullptr, nullptr);
  }
  // Compares as std::string, since == on two const char* would compare addresses.
  bool Rich() const { return std::string(GetParam()) == RICHEDIT_CLASSA; }

  // Runs the queue until it is empty. TranslateMessage posts the WM_CHAR of a key press to the
  // same queue, so this loop also delivers it. WM_QUIT needs its own check because PeekMessageA
  // returns true for it.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // Queues the whole stroke before dispatching: modifiers down, key down and up, modifiers up in
  // reverse order. The release of Ctrl or Shift is thus already queued when the key is handled,
  // and the control must still see the modifier as held at that point.
  void Press(const Stroke& s) {
    if (s.ctrl) plUser32::InjectKey(VK_CONTROL, true);
    if (s.shift) plUser32::InjectKey(VK_SHIFT, true);
    plUser32::InjectKey(s.key, true);
    plUser32::InjectKey(s.key, false);
    if (s.shift) plUser32::InjectKey(VK_SHIFT, false);
    if (s.ctrl) plUser32::InjectKey(VK_CONTROL, false);
    Pump();
  }
  // Returns the text with the control's own line breaks. At most 511 characters fit; anything
  // longer is cut.
  std::string Text(HWND hwnd) {
    char buffer[512] = {};
    GetWindowTextA(hwnd, buffer, sizeof(buffer));
    return buffer;
  }

  HWND host = nullptr;
  HWND control = nullptr;
};

// A typed '|' shows where the caret ended up, and a typed 'X' shows what was selected by replacing
// it. In the Shift+Left case the selection grows from 1..2 to 1..3 and shrinks back to 1..2, so
// only the "n" of "one" becomes X.
struct KeyCase {
  const char* what;
  std::vector<Stroke> strokes;
  char typed;  // typed after the strokes (0: nothing)
  const char* expected;
};

// Each case starts with the caret at the start of "one two\nthree\nfour".
const KeyCase kKeyCases[] = {
    {"Right moves by characters", {{VK_RIGHT}, {VK_RIGHT}}, '|', "on|e two\nthree\nfour"},
    {"End goes to the line's end", {{VK_DOWN}, {VK_END}}, '|', "one two\nthree|\nfour"},
    {"Right at a line's end goes to the next line", {{VK_END}, {VK_RIGHT}}, '|', "one two\n|three\nfour"},
    {"Left at a line's start goes to the line before", {{VK_DOWN}, {VK_LEFT}}, '|', "one two|\nthree\nfour"},
    {"Ctrl+End and Ctrl+Home go to the text's ends", {Ctrl(VK_END)}, '|', "one two\nthree\nfour|"},
    {"Ctrl+Home", {Ctrl(VK_END), Ctrl(VK_HOME)}, '|', "|one two\nthree\nfour"},
    {"Page Down goes a page of lines down", {{VK_NEXT}}, '|', "one two\nthree\n|four"},
    {"Page Up goes a page up", {Ctrl(VK_END), {VK_HOME}, {VK_PRIOR}}, '|', "|one two\nthree\nfour"},
    {"Ctrl+Right goes past a word", {Ctrl(VK_RIGHT)}, '|', "one |two\nthree\nfour"},
    {"Shift+End selects to the line's end", {Shift(VK_END)}, 'X', "X\nthree\nfour"},
    {"Shift+Down selects a line", {Shift(VK_DOWN)}, 'X', "Xthree\nfour"},
    {"Shift+Left takes back from the selection",
     {{VK_RIGHT}, Shift(VK_RIGHT), Shift(VK_RIGHT), Shift(VK_LEFT)},
     'X',
     "oXe two\nthree\nfour"},
    {"Delete takes the next character", {{VK_DOWN}, {VK_DELETE}}, 0, "one two\nhree\nfour"},
    {"Delete at a line's end joins the lines", {{VK_END}, {VK_DELETE}}, 0, "one twothree\nfour"},
    {"Backspace at a line's start joins the lines", {{VK_DOWN}, {VK_BACK}}, 0, "one twothree\nfour"},
    {"Ctrl+A then Delete empties", {Ctrl('A'), {VK_DELETE}}, 0, ""},
    {"Enter breaks the line", {{VK_RIGHT}, {VK_RETURN}}, 0, "o\nne two\nthree\nfour"},
    {"Ctrl+C then Ctrl+V copies",
     {CtrlShift(VK_RIGHT), Ctrl('C'), Ctrl(VK_END), Ctrl('V')},
     0,
     "one two\nthree\nfourone "},
    {"Ctrl+X then Shift+Insert moves lines",
     {Shift(VK_DOWN), Ctrl('X'), Ctrl(VK_END), Shift(VK_INSERT)},
     0,
     "three\nfourone two\n"},
    {"Shift+Delete cuts and Ctrl+Insert copies",
     {Shift(VK_END), Ctrl(VK_INSERT), Shift(VK_DELETE), Ctrl('V'), Ctrl('V')},
     0,
     "one twoone two\nthree\nfour"},
};

TEST_P(TextEditing, KeysMoveSelectTypeEraseAndUseTheClipboard) {
  for (const KeyCase& c : kKeyCases) {
    // Setting the text also puts the caret back at the start. The clipboard carries over between
    // cases, so a case that pastes has to copy or cut first.
    SetWindowTextA(control, "one two\r\nthree\r\nfour");
    for (const Stroke& s : c.strokes) Press(s);
    // Sent straight to the window procedure; Press has already emptied the queue, so the character
    // cannot overtake a stroke.
    if (c.typed) SendMessageA(control, WM_CHAR, static_cast<WPARAM>(c.typed), 0);
    EXPECT_EQ(Plain(Text(control)), c.expected) << c.what;
  }
}

TEST_P(TextEditing, ATabGoesIntoTheRichEditOnly) {
  // The tab character reaches the control as the WM_CHAR that TranslateMessage makes from the key.
  Press({VK_TAB});
  EXPECT_EQ(Plain(Text(control)), Rich() ? "\tone two\nthree\nfour" : "one two\nthree\nfour");
}

TEST_P(TextEditing, AClickFocusesAndPlacesTheCaretAndADragSelects) {
  // SetUp left the focus in the control, so it is moved away to let the click bring it back.
  SetFocus(host);
  const int line = plUser32::EditLineHeight();
  // The first line begins 2 pixels down. With a line height of 16 the second line covers 18 to 33,
  // and y is 26.
  const int y = 2 + line + line / 2;  // the middle of the second line
  plUser32::InjectMouseButton(control, 0, true, 1, y);
  Pump();
  EXPECT_EQ(GetFocus(), control);
  EXPECT_EQ(GetCapture(), control);
  // x = 290 is still inside the 300 wide control but right of "three", so the drag selects the
  // word without its line break.
  plUser32::InjectMouseMove(control, 290, y);
  plUser32::InjectMouseButton(control, 0, false, 290, y);
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageA(control, WM_CHAR, 'X', 0);
  EXPECT_EQ(Plain(Text(control)), "one two\nX\nfour");

  // Shift+click stretches the selection from the caret.
  plUser32::InjectKey(VK_SHIFT, true);
  // The caret stands after the X, at position 9. A click at the start of the first line selects
  // 0..9, "one two\nX", which the Y then replaces.
  plUser32::InjectMouseButton(control, 0, true, 1, 2 + line / 2);
  plUser32::InjectMouseButton(control, 0, false, 1, 2 + line / 2);
  plUser32::InjectKey(VK_SHIFT, false);
  Pump();
  SendMessageA(control, WM_CHAR, 'Y', 0);
  EXPECT_EQ(Plain(Text(control)), "Y\nfour");
  // A double click selects the word.
  plUser32::InjectMouseDoubleClick(control, 0, 4, 2 + line + line / 2);
  // A double click also ends with a release, which lets go of the mouse before typing starts.
  plUser32::InjectMouseButton(control, 0, false, 4, 2 + line + line / 2);
  Pump();
  SendMessageA(control, WM_CHAR, 'Z', 0);
  EXPECT_EQ(Plain(Text(control)), "Y\nZ");
}

TEST_P(TextEditing, TheClipboardMessagesCarryLinesBetweenControlsAndOneLineFieldsKeepOne) {
  // The edit control counts a line break as two characters and the rich edit as one: 4 + 3 + 2 + 5
  // = 14 against 13.
  SendMessageA(control, EM_SETSEL, 4, Rich() ? 13 : 14);  // "two\nthree"
  SendMessageA(control, WM_COPY, 0, 0);
  EXPECT_EQ(plUser32::GetClipboardText(), "two\r\nthree");
  // Copying left the selection in place, so the cut removes the same nine visible letters and
  // break.
  SendMessageA(control, WM_CUT, 0, 0);
  EXPECT_EQ(Plain(Text(control)), "one \nfour");
  HWND rich = Make(RICHEDIT_CLASSA, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 200, 100);
  HWND field = Make(kEditClass, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 200, 20);
  HWND lines = Make(kEditClass, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 200, 100);
  // WM_PASTE goes to each window directly, so none of them needs the focus.
  for (HWND to : {rich, field, lines}) SendMessageA(to, WM_PASTE, 0, 0);
  // Read without Plain, because the kind of line break is what is checked: the rich edit stores
  // "\r", the multiline edit "\r\n", and the one-line field stops at the first break.
  EXPECT_EQ(Text(rich), "two\rthree");
  EXPECT_EQ(Text(field), "two");
  EXPECT_EQ(Text(lines), "two\r\nthree");
  SendMessageA(lines, EM_SETSEL, 2, 6);  // "o\r\nt"
  SendMessageA(lines, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(lines), "twhree");
}

TEST_P(TextEditing, ReadOnlyTextMovesAndCopiesButNeverChanges) {
  HWND shown = Make(GetParam(), WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 200, 100);
  SetWindowTextA(shown, "abc");
  SetFocus(shown);
  // "abc" stays selected through the refused edits below, so the final Ctrl+C has something to
  // copy.
  Press(Shift(VK_END));
  Press(Ctrl('X'));
  Press({VK_DELETE});
  Press({VK_BACK});
  SendMessageA(shown, WM_CHAR, 'z', 0);
  EXPECT_EQ(Text(shown), "abc");
  // Ctrl+X on read-only text must not even copy.
  EXPECT_EQ(plUser32::GetClipboardText(), "");
  Press(Ctrl('C'));
  EXPECT_EQ(plUser32::GetClipboardText(), "abc");
}

INSTANTIATE_TEST_SUITE_P(Controls, TextEditing, ::testing::Values(kEditClass, RICHEDIT_CLASSA),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may hold only letters, digits and underscores, so fixed
                           // names are given instead of the window class names.
                           return std::string(info.param) == kEditClass ? "Edit" : "RichEdit";
                         });

// A one-line field: Delete, Backspace, Home and End, no line to add.
TEST(plUser32EditField, DeleteAndTheLineKeysWorkOnOneLine) {
  plUser32::Reset();
  HWND field = CreateWindowExA(0, kEditClass, "12345", WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 100, 20, nullptr, nullptr,
                               nullptr, nullptr);
  SetFocus(field);
  // Sent without the queue, a key down yields no WM_CHAR; Backspace and Enter are therefore sent
  // as characters below.
  auto key = [&](UINT vk) { SendMessageA(field, WM_KEYDOWN, vk, 0); };
  auto text = [&] {
    char buffer[32] = {};
    GetWindowTextA(field, buffer, sizeof(buffer));
    return std::string(buffer);
  };
  key(VK_DELETE);
  EXPECT_EQ(text(), "2345");
  key(VK_END);
  // At the end there is nothing to delete; the Backspace after it takes the 5.
  key(VK_DELETE);
  SendMessageA(field, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(text(), "234");
  key(VK_HOME);
  key(VK_DOWN);  // nothing below
  // Enter adds nothing and leaves the caret at the start, where the x goes in.
  SendMessageA(field, WM_CHAR, '\r', 0);
  SendMessageA(field, WM_CHAR, 'x', 0);
  EXPECT_EQ(text(), "x234");
  plUser32::Reset();
}

// A rich edit keeps the caret in view while lines are typed at its bottom
// and when the caret goes back up.
TEST(plUser32RichEditView, TypingKeepsTheCaretLineInView) {
  plUser32::Reset();
  const int line = plUser32::EditLineHeight();
  // The height leaves room for exactly three lines under the 2 pixel inset.
  HWND edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 2 + 3 * line,
                              nullptr, nullptr, nullptr, nullptr);
  SetFocus(edit);
  for (int i = 0; i < 10; ++i) {
    SendMessageA(edit, WM_CHAR, 'a', 0);
    SendMessageA(edit, WM_CHAR, '\r', 0);
  }
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 10 - 3 + 1);
  for (int i = 0; i < 9; ++i) SendMessageA(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  // Moving the selection scrolls too, unless the selection is hidden.
  SendMessageA(edit, EM_HIDESELECTION, 1, 0);
  // Position 20 is the text's end: ten times "a" and a break counted as one character.
  SendMessageA(edit, EM_SETSEL, 20, 20);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  SendMessageA(edit, EM_HIDESELECTION, 0, 0);
  SendMessageA(edit, EM_SETSEL, 20, 20);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 8);
  plUser32::Reset();
}

}  // namespace
