/*
 * Settles each message box by a fixed order of sources: a queued answer first, then the installed
 * window function, then the default for the button set. The queue, the history and the window
 * function sit in one state behind one mutex, so they can be set up from another thread. An
 * answered box is recorded first and then written out.
 */
#include "Win32/plWin32MessageBox.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "Win32/plWin32Kernel.h"

namespace {

struct BoxState {
  std::mutex lock;
  std::deque<int> answers;
  std::vector<plWin32::MessageBoxRecord> history;
  plWin32::MessageBoxWindow show = nullptr;
};

BoxState& Boxes() {
  static BoxState* state = new BoxState;  // reachable from exit handlers
  return *state;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  plWin32::MessageBoxRecord rec;
  rec.text = text ? text : "";
  rec.caption = caption ? caption : "";
  rec.type = type;
  BoxState& b = Boxes();
  plWin32::MessageBoxWindow show = nullptr;
  bool queued = false;
  {
    // One lock covers both the test and the pop, so two threads cannot take the same queued
    // answer.
    std::lock_guard<std::mutex> guard(b.lock);
    queued = !b.answers.empty();
    if (queued) {
      rec.answer = b.answers.front();
      b.answers.pop_front();
    } else {
      show = b.show;
    }
  }
  // The box waits for the user outside the lock: what runs meanwhile may
  // show boxes of its own.
  if (!queued && show) rec.answer = show(owner, rec.text.c_str(), rec.caption.c_str(), type);
  // Zero here means that no window function is set or that it showed nothing; a queued 0 is passed
  // on as it is.
  if (!queued && !rec.answer) rec.answer = plWin32::DefaultMessageBoxAnswer(type);
  {
    // Recorded after the answer is known, so a box opened from within show comes before its outer
    // box in the history.
    std::lock_guard<std::mutex> guard(b.lock);
    b.history.push_back(rec);
  }
  std::string line = "[MessageBox] " + rec.caption + ": " + rec.text + " -> " + std::to_string(rec.answer) + "\n";
  OutputDebugStringA(line.c_str());
  std::string utf8 = plWin32::Cp1252ToUtf8(line.c_str());
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  return rec.answer;
}

HWND GetActiveWindow() { return nullptr; }

namespace plWin32 {

void PushMessageBoxAnswer(int answer) {
  BoxState& b = Boxes();
  std::lock_guard<std::mutex> guard(b.lock);
  b.answers.push_back(answer);
}

void SetMessageBoxWindow(MessageBoxWindow show) {
  BoxState& b = Boxes();
  std::lock_guard<std::mutex> guard(b.lock);
  b.show = show;
}

void ClearMessageBoxAnswers() {
  BoxState& b = Boxes();
  std::lock_guard<std::mutex> guard(b.lock);
  b.answers.clear();
}

// Icon and default-button bits are masked off before the choice: 0x24, yes/no with a question
// icon, leaves 4 and answers IDNO.
int DefaultMessageBoxAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDIGNORE;
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_CANCELTRYCONTINUE:
      return IDCONTINUE;
    default:
      return IDOK;
  }
}

std::vector<MessageBoxRecord> MessageBoxHistory() {
  BoxState& b = Boxes();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.history;
}

void ClearMessageBoxHistory() {
  BoxState& b = Boxes();
  std::lock_guard<std::mutex> guard(b.lock);
  b.history.clear();
}

}  // namespace plWin32
