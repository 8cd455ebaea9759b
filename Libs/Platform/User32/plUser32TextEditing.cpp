/*
 * Turns key, character, clipboard and mouse messages into caret moves and edits of a text that a
 * control owns. The handlers for keys, characters and clipboard messages first clamp the selection
 * to the text, then work out a range or a caret position. Edits go through one helper, which calls
 * the control's replace callback and then sets the caret behind the new text. The clipboard is a
 * single string for the process, kept with "\r\n" breaks and converted to the control's own breaks
 * on paste. The returned TextChange tells the control whether its text or only its selection was
 * affected.
 */
#include "User32/plUser32TextEditing.h"

#include <algorithm>

#include "User32/plUser32.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

std::string& Clipboard() {
  static std::string text;
  return text;
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
// Line breaks count as blanks, so word moves and the double click treat a line's end as a word's
// end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || IsBreak(c); }
// GetKeyState sets the high bit of a signed 16-bit value while the key is down, which makes it
// negative.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

// Text in CF_TEXT form: every line break "\r\n".
std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsBreak(text[i])) {
      out += "\r\n";
      // Takes the "\n" of a pair along with its "\r"; otherwise "a\r\nb" would come out with two
      // breaks.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Clipboard text in the control's own form: its line breaks, or the first
// line only where the control has one line.
std::string ToControlText(const std::string& text, LineBreak breaks, bool multiline) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsBreak(text[i])) {
      out += text[i];
      continue;
    }
    // A single-line control takes "ab" from "ab\r\ncd".
    if (!multiline) break;
    out += breaks == LineBreak::Cr ? "\r" : "\r\n";
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

void Put(TextTarget& t, size_t from, size_t to, const std::string& with) {
  // The callback changes the string behind t.text, so positions taken before this call no longer
  // fit afterwards. The selection is set last for the same reason.
  t.replace(from, to, with);
  t.selection.Place(from + with.size());
}

// The word moves of Ctrl+Left and Ctrl+Right: to the start of the word
// before the caret, or past the word and the blanks after it.
size_t WordBefore(const std::string& text, size_t at) {
  while (at > 0 && IsBlank(text[at - 1])) --at;
  while (at > 0 && !IsBlank(text[at - 1])) --at;
  // In "one two  three" a caret at 9 goes back over the blanks to 7, then over the word to 4.
  return at;
}

// In "one two  three" a caret at 4 passes the word to 7, then the blanks to 9.
size_t WordAfter(const std::string& text, size_t at) {
  while (at < text.size() && !IsBlank(text[at])) ++at;
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// Where a navigation key puts the caret; false for other keys.
bool CaretTarget(const TextTarget& t, WPARAM key, bool ctrl, bool shift, size_t& caret) {
  const std::string& text = t.text;
  const TextSelection& sel = t.selection;
  const std::vector<TextLine> lines = SplitTextLines(text, t.breaks, t.multiline);
  caret = sel.caret;
  const int line = TextLineOf(lines, caret);
  // SplitTextLines gives at least one line even for an empty text, so this index exists.
  const TextLine& l = lines[static_cast<size_t>(line)];
  // Up, Down and the page keys keep the horizontal place, not the character count: the caret's x
  // is measured in its own line and turned back into a position in the target line. The target is
  // clamped, so Page Down near the end lands on the last line. A caret inside a "\r\n" is measured
  // at the line's end.
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, static_cast<int>(lines.size()) - 1);
    const int x = EditCaretX(text.substr(l.start, l.end - l.start), std::min(caret, l.end) - l.start);
    const TextLine& to = lines[static_cast<size_t>(target)];
    return to.start + EditPositionAt(text.substr(to.start, to.end - to.start), x);
  };
  switch (key) {
    // Without Shift a selection collapses to its left edge and the caret goes no further. At a
    // line's start the caret jumps to the end of the line before, which crosses "\r\n" in one
    // step: 4 to 2 in "ab\r\ncd".
    case VK_LEFT:
      if (!sel.Empty() && !shift)
        caret = sel.Start();
      else if (ctrl)
        caret = WordBefore(text, caret);
      else if (caret == l.start && line > 0)
        caret = lines[static_cast<size_t>(line - 1)].end;
      else if (caret > 0)
        --caret;
      return true;
    // Mirrors VK_LEFT: from 2 to 4 in "ab\r\ncd". The test is >= because a caret may stand between
    // "\r" and "\n", past the line's end.
    case VK_RIGHT:
      if (!sel.Empty() && !shift)
        caret = sel.End();
      else if (ctrl)
        caret = WordAfter(text, caret);
      else if (caret >= l.end && line + 1 < static_cast<int>(lines.size()))
        caret = lines[static_cast<size_t>(line + 1)].start;
      else
        caret = std::min(text.size(), caret + 1);
      return true;
    case VK_HOME:
      caret = ctrl ? 0 : l.start;
      return true;
    case VK_END:
      caret = ctrl ? text.size() : l.end;
      return true;
    case VK_UP:
      caret = t.multiline ? toLine(line - 1) : caret;
      // False in a single-line control lets TextKeyDown treat the key as one that does not
      // navigate.
      return t.multiline;
    case VK_DOWN:
      caret = t.multiline ? toLine(line + 1) : caret;
      return t.multiline;
    case VK_PRIOR:
      // At least one line, so the key still moves the caret when pageLines is 0.
      caret = t.multiline ? toLine(line - std::max(1, t.pageLines)) : caret;
      return t.multiline;
    case VK_NEXT:
      caret = t.multiline ? toLine(line + std::max(1, t.pageLines)) : caret;
      return t.multiline;
    default:
      return false;
  }
}

// The range Backspace or Delete takes away: the selection, else the
// character before or after the caret ("\r\n" goes whole).
void ErasedRange(const TextTarget& t, bool forward, size_t& from, size_t& to) {
  const std::string& text = t.text;
  from = t.selection.Start();
  to = t.selection.End();
  if (from != to) return;
  if (forward) {
    if (to < text.size()) ++to;
    // In "a\r\nb" with the caret at 1, Delete first takes [1, 2), then widens it to [1, 3). Half a
    // pair left behind would be a stray character.
    if (t.breaks == LineBreak::CrLf && to < text.size() && text[to - 1] == '\r' && text[to] == '\n') ++to;
  } else {
    if (from > 0) --from;
    if (t.breaks == LineBreak::CrLf && from > 0 && text[from] == '\n' && text[from - 1] == '\r') --from;
  }
}

TextChange Erase(TextTarget& t, bool forward) {
  if (t.readOnly) return TextChange::None;
  size_t from = 0, to = 0;
  ErasedRange(t, forward, from, to);
  // Backspace at the start and Delete at the end find nothing to take, so the replace callback is
  // not called.
  if (from == to) return TextChange::None;
  Put(t, from, to, std::string());
  return TextChange::Text;
}

}  // namespace

std::vector<TextLine> SplitTextLines(const std::string& text, LineBreak breaks, bool multiline) {
  std::vector<TextLine> lines;
  const char separator = breaks == LineBreak::Cr ? '\r' : '\n';
  size_t start = 0;
  while (true) {
    size_t end = multiline ? text.find(separator, start) : std::string::npos;
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    // Taken before end steps back over the "\r". In "ab\r\ncd" the "\n" is at 3, so the next line
    // starts at 4 while this one is [0, 2).
    const size_t next = end + 1;
    if (breaks == LineBreak::CrLf && !last && end > start && text[end - 1] == '\r') --end;
    lines.push_back(TextLine{start, end});
    // The last line is pushed even when empty, so a text ending in a break has an empty line after
    // it for the caret.
    if (last) break;
    start = next;
  }
  return lines;
}

int TextLineOf(const std::vector<TextLine>& lines, size_t position) {
  int at = 0;
  for (size_t i = 0; i < lines.size() && lines[i].start <= position; ++i) at = static_cast<int>(i);
  return at;
}

void TextSelection::Clamp(size_t size) {
  anchor = std::min(anchor, size);
  caret = std::min(caret, size);
}

TextChange TextKeyDown(TextTarget& t, WPARAM key) {
  t.selection.Clamp(t.text.size());
  const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
  size_t caret = 0;
  if (CaretTarget(t, key, ctrl, shift, caret)) {
    // With Shift the anchor stays and only the caret moves, which stretches or shrinks the
    // selection.
    if (shift)
      t.selection.caret = caret;
    else
      t.selection.Place(caret);
    return TextChange::Selection;
  }
  // Both Insert and Delete are tested before the Ctrl check below, which would drop Shift+Delete
  // and Shift+Insert.
  if (key == VK_DELETE) return TextClipboardMessage(t, shift ? WM_CUT : WM_CLEAR);
  if (key == VK_INSERT && (ctrl || shift)) return TextClipboardMessage(t, ctrl ? WM_COPY : WM_PASTE);
  if (!ctrl || shift) return TextChange::None;
  // Virtual-key codes of letters equal their capital ASCII letters, whatever the case typed.
  switch (key) {
    case 'A':
      t.selection.anchor = 0;
      t.selection.caret = t.text.size();
      return TextChange::Selection;
    case 'C':
      return TextClipboardMessage(t, WM_COPY);
    case 'X':
      return TextClipboardMessage(t, WM_CUT);
    case 'V':
      return TextClipboardMessage(t, WM_PASTE);
    default:
      return TextChange::None;
  }
}

TextChange TextChar(TextTarget& t, WPARAM character) {
  t.selection.Clamp(t.text.size());
  const auto c = static_cast<unsigned char>(character);
  if (t.readOnly) return TextChange::None;
  if (c == VK_BACK) return Erase(t, false);
  std::string typed;
  if (c == '\r') {
    if (!t.multiline) return TextChange::None;
    typed = t.breaks == LineBreak::Cr ? "\r" : "\r\n";
  } else if (c == '\t') {
    if (!t.typesTabs) return TextChange::None;
    typed = "\t";
  } else if (c >= 32 && c != 127) {
    // Bytes from 128 up pass as well. Control characters, such as the 3 that Ctrl+C produces as
    // WM_CHAR, fall to the branch below, so a shortcut handled on key down types nothing.
    typed.assign(1, static_cast<char>(c));
  } else {
    return TextChange::None;
  }
  Put(t, t.selection.Start(), t.selection.End(), typed);
  return TextChange::Text;
}

TextChange TextClipboardMessage(TextTarget& t, UINT msg) {
  t.selection.Clamp(t.text.size());
  const size_t from = t.selection.Start(), to = t.selection.End();
  switch (msg) {
    case WM_COPY:
      // Copy works in a read-only control, and an empty selection leaves the clipboard as it was.
      if (from != to) SetClipboardText(ToCrLf(t.text.substr(from, to - from)));
      return TextChange::None;
    case WM_CUT:
      if (from == to || t.readOnly) return TextChange::None;
      // Has to come before Put, which removes the very characters being copied.
      SetClipboardText(ToCrLf(t.text.substr(from, to - from)));
      Put(t, from, to, std::string());
      return TextChange::Text;
    case WM_CLEAR:
      // TextKeyDown sends a plain Delete here, so with no selection the character after the caret
      // goes.
      return Erase(t, true);
    case WM_PASTE: {
      const std::string with = ToControlText(GetClipboardText(), t.breaks, t.multiline);
      if (t.readOnly || (with.empty() && from == to)) return TextChange::None;
      Put(t, from, to, with);
      return TextChange::Text;
    }
    default:
      return TextChange::None;
  }
}

bool TextMouseMessage(HWND hwnd, const std::string& text, TextSelection& selection, UINT msg, WPARAM keys,
                      size_t position) {
  position = std::min(position, text.size());
  switch (msg) {
    case WM_LBUTTONDOWN:
      // Focus comes first, so that whatever the control does on gaining it happens before the
      // caret is placed.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (keys & MK_SHIFT)
        selection.caret = position;
      else
        selection.Place(position);
      SetCapture(hwnd);
      return true;
    case WM_MOUSEMOVE:
      // Moves count only while this control holds the mouse and the left button is down; a mere
      // hover leaves the selection alone.
      if (GetCapture() != hwnd || !(keys & MK_LBUTTON)) return false;
      selection.caret = position;
      return true;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      return false;
    case WM_LBUTTONDBLCLK: {
      // Widens both ways to the nearest blanks: position 5 in "one two" selects [4, 7). With
      // blanks on both sides the selection ends up empty.
      size_t from = position, to = position;
      while (from > 0 && !IsBlank(text[from - 1])) --from;
      while (to < text.size() && !IsBlank(text[to])) ++to;
      selection.anchor = from;
      selection.caret = to;
      return true;
    }
    default:
      return false;
  }
}

// Stored as given; the copy and cut paths above convert to "\r\n" before calling.
void SetClipboardText(const std::string& text) { Clipboard() = text; }
const std::string& GetClipboardText() { return Clipboard(); }

}  // namespace plUser32
