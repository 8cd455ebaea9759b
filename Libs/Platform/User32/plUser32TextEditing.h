// What the edit and rich edit controls share of typing: lines of a text, a
// selection with an anchor and a caret, the keys that move and stretch it,
// the keys that type and erase, the mouse that places and drags it, and the
// process's clipboard for cut, copy and paste.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "User32/plUser32Types.h"

namespace plUser32 {

// How a control breaks its lines: the edit control keeps "\r\n" (a lone
// "\n" breaks a line too), the rich edit a single "\r".
enum class LineBreak { CrLf, Cr };

// One line of a text: [start, end) without its line break.
struct TextLine {
  size_t start = 0;
  size_t end = 0;
};

std::vector<TextLine> SplitTextLines(const std::string& text, LineBreak breaks, bool multiline);
int TextLineOf(const std::vector<TextLine>& lines, size_t position);

// The anchor stays where a selection began; the caret moves. Both lie
// within the text.
struct TextSelection {
  size_t anchor = 0;
  size_t caret = 0;

  size_t Start() const { return anchor < caret ? anchor : caret; }
  size_t End() const { return anchor < caret ? caret : anchor; }
  bool Empty() const { return anchor == caret; }
  void Place(size_t at) { anchor = caret = at; }
  void Clamp(size_t size);
};

// A control as the shared typing sees it. `replace` puts `with` in place of
// [from, to) of the text (the control keeps its colours and notifies its
// parent); the selection is set after it.
struct TextTarget {
  const std::string& text;
  TextSelection& selection;
  LineBreak breaks;
  bool multiline;
  bool readOnly;
  bool typesTabs;  // a typed tab goes into the text
  int pageLines;   // the lines that fit in the control
  std::function<void(size_t from, size_t to, const std::string& with)> replace;
};

// What a message did: nothing, moved the selection, or changed the text.
enum class TextChange { None, Selection, Text };

// WM_KEYDOWN: arrows (Ctrl: by words), Home and End (Ctrl: the text's
// ends), Page Up and Page Down, each stretching the selection with Shift;
// Delete (Shift: cut), Ctrl+Insert (copy), Shift+Insert (paste), Ctrl+A,
// Ctrl+C, Ctrl+X and Ctrl+V. Shift and Ctrl are read with GetKeyState.
TextChange TextKeyDown(TextTarget& target, WPARAM key);
// WM_CHAR: Backspace, Enter (multi-line only), Tab (where typed) and the
// printable characters.
TextChange TextChar(TextTarget& target, WPARAM character);
// WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR.
TextChange TextClipboardMessage(TextTarget& target, UINT msg);
// A mouse message at the character `position`: a press focuses the control
// and places the caret (with Shift it stretches the selection) and holds the
// mouse until the release; a move while held drags the caret; a double
// click selects the word. False for other messages.
bool TextMouseMessage(HWND hwnd, const std::string& text, TextSelection& selection, UINT msg, WPARAM keys,
                      size_t position);

// The process's clipboard, in CF_TEXT form (lines broken by "\r\n").
void SetClipboardText(const std::string& text);
const std::string& GetClipboardText();

}  // namespace plUser32
