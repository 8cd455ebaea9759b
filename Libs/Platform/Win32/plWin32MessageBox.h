// Message boxes: each box answers from a queue that tests fill; else the
// window layer, when it shows windows on a display, shows the box and waits
// for the user; else it answers what keeps the program running. Every box's
// caption, text and answer go to standard error and to the debugger output.
#pragma once

#include <string>
#include <vector>

#include "Win32/plWin32Types.h"

enum : UINT {
  MB_OK = 0x00000000,
  MB_OKCANCEL = 0x00000001,
  MB_ABORTRETRYIGNORE = 0x00000002,
  MB_YESNOCANCEL = 0x00000003,
  MB_YESNO = 0x00000004,
  MB_RETRYCANCEL = 0x00000005,
  MB_CANCELTRYCONTINUE = 0x00000006,
  MB_TYPEMASK = 0x0000000F,
  MB_ICONHAND = 0x00000010,
  MB_ICONERROR = 0x00000010,
  MB_ICONQUESTION = 0x00000020,
  MB_ICONEXCLAMATION = 0x00000030,
  MB_ICONWARNING = 0x00000030,
  MB_ICONASTERISK = 0x00000040,
  MB_ICONINFORMATION = 0x00000040,
  MB_DEFBUTTON1 = 0x00000000,
  MB_DEFBUTTON2 = 0x00000100,
  MB_DEFBUTTON3 = 0x00000200,
  MB_DEFBUTTON4 = 0x00000300,
  MB_DEFMASK = 0x00000F00,
  MB_TASKMODAL = 0x00002000,
  MB_SETFOREGROUND = 0x00010000,
};

enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HWND GetActiveWindow();

namespace plWin32 {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type = 0;
  int answer = 0;
};

// Queues the answer of the next box (first in, first out).
void PushMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();
// The answer given when the queue is empty, by button set.
int DefaultMessageBoxAnswer(UINT type);
// The window layer shows a box and answers the user's choice, or 0 when it
// shows nothing (no display). Null: no box is ever shown.
using MessageBoxWindow = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void SetMessageBoxWindow(MessageBoxWindow show);

// Boxes shown since the last clear.
std::vector<MessageBoxRecord> MessageBoxHistory();
void ClearMessageBoxHistory();

}  // namespace plWin32
