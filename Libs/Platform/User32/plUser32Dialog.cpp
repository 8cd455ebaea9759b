// Dialogs from the program's templates, window properties, the work area and
// system colours.
#include "User32/plUser32Dialog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include "User32/plDisplay.h"
#include "User32/plGdi32.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "Win32/plShlwapi.h"

namespace plUser32 {

namespace {

constexpr const char* kDialogClass = "#32770";

// Average character width and height of the dialog font, in pixels: one
// horizontal dialog unit is a quarter of the first, one vertical unit an
// eighth of the second.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// EndDialog fills in ended and result; the modal loop and the functions that run it read them. The
// data lives in the window's control slot and goes with the window.
struct DialogData : ControlData {
  HFONT font = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

// The actions are a queue of which each successful DialogBoxParamA takes at most one, from the
// front. The value of workArea counts only while hasWorkArea is set.
struct DialogState {
  std::map<UINT, DialogTemplate> templates;
  std::deque<std::function<void(HWND)>> actions;
  bool hasWorkArea = false;
  RECT workArea{};
  std::map<std::string, HFONT> fonts;  // one handle per face and size
};

// Made on first use and never deleted, so it can be reached from other static objects'
// constructors and destructors, whatever their order.
DialogState& Dlg() {
  static DialogState* state = new DialogState;
  return *state;
}

// Multiplies before dividing to keep precision, then drops the fraction: 50 units across give 300
// / 4 = 75 pixels, 14 units down give 182 / 8 = 22.
int UnitsX(int units) { return units * kBaseUnitX / 4; }
int UnitsY(int units) { return units * kBaseUnitY / 8; }

// Unlike ControlDataOf this never creates the data. Null means the window is gone, is not a
// dialog, or is a dialog still being created, so callers use it as their test for a live dialog.
DialogData* DataOf(HWND dialog) {
  Window* w = PeekWindow(dialog);
  if (!w || !w->control) return nullptr;
  return dynamic_cast<DialogData*>(w->control.get());
}

// The key joins face and size, as in "Arial/8". The map's new entry starts out null, which marks
// it as needing a handle; later dialogs with the same font share that handle.
HFONT FontFor(const DialogTemplate& t) {
  std::string key = t.fontName + "/" + std::to_string(t.pointSize);
  HFONT& font = Dlg().fonts[key];
  if (!font) font = reinterpret_cast<HFONT>(NewHandleValue());
  return font;
}

std::string Lower(const char* text) { return plWin32::LowerAscii(text ? text : ""); }

// Offers each message to the dialog's own procedure first and falls back to DefDlgProcA when that
// answers zero. WM_GETFONT is answered from the dialog's data before the procedure sees it.
LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETFONT) {
    DialogData* d = DataOf(hwnd);
    return reinterpret_cast<LRESULT>(d ? d->font : nullptr);
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared before each call, so a procedure that handles a message without setting a result
    // answers 0 and not a value left from an earlier message.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    if (handled) {
      // These answer the procedure's own value; the others the message result.
      if (msg == WM_INITDIALOG) return handled;
      // The procedure may have destroyed the window, in which case there is no stored result to
      // read.
      return PeekWindow(hwnd) ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
    }
  }
  return DefDlgProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterDialogClass() { RegisterSystemClass(kDialogClass, DialogWndProc, CS_DBLCLKS | CS_PARENTDC); }

// Registering an identifier again replaces its template. Dialogs already open are unaffected, as
// they were built from a copy.
void RegisterDialogResource(UINT id, const DialogTemplate& dialog) { Dlg().templates[id] = dialog; }

void ClearDialogResources() { Dlg().templates.clear(); }

void PushDialogBoxAction(std::function<void(HWND)> action) { Dlg().actions.push_back(std::move(action)); }

void ClearDialogBoxActions() { Dlg().actions.clear(); }

// Null goes back to the full screen as the work area; otherwise the rectangle is copied, so the
// caller need not keep it.
void SetWorkArea(const RECT* area) {
  Dlg().hasWorkArea = area != nullptr;
  if (area) Dlg().workArea = *area;
}

// Acts out a user's choice: select, close the list, then tell the parent. The notification is sent
// by hand because on Win32 CB_SETCURSEL does not cause CBN_SELCHANGE. Returns false, with nothing
// sent to the parent, when the combo box refuses the index.
bool ChooseComboBoxItem(HWND combo, int index) {
  Window* w = PeekWindow(combo);
  if (!w) return false;
  if (SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return false;
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  // Looked up again because the messages just sent may have destroyed the combo box.
  if ((w = PeekWindow(combo)) && w->parent) {
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }
  return true;
}

}  // namespace plUser32

using namespace plUser32;

namespace {

// Builds the window hidden, attaches its data, creates the controls, and only then connects the
// procedure and sends WM_INITDIALOG. Returns null if the window or one of its controls can't be
// created, or if the procedure destroys the dialog while initialising.
HWND CreateFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param) {
  const bool child = (t.style & WS_CHILD) != 0;
  RECT r{0, 0, UnitsX(t.cx), UnitsY(t.cy)};
  // The template's size is that of the client area, so the rectangle is grown by the border and
  // caption before the window is made.
  AdjustWindowRectEx(&r, t.style, FALSE, t.exStyle);
  int x = UnitsX(t.x), y = UnitsY(t.y);
  // A popup's template position counts from its owner's top left corner and is turned into screen
  // coordinates here; a child's is relative to its parent already.
  if (!child && parent) {
    RECT owner{};
    GetWindowRect(parent, &owner);
    x += owner.left;
    y += owner.top;
  }
  // Visibility is held back so that the dialog first appears with its controls in place and
  // initialised.
  HWND dialog = CreateWindowExA(t.exStyle, kDialogClass, t.caption.c_str(), t.style & ~WS_VISIBLE, x, y,
                                r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  auto data = std::make_unique<DialogData>();
  data->font = FontFor(t);
  // Until this line DataOf answers null, so messages sent during the window's creation find no
  // dialog data.
  PeekWindow(dialog)->control = std::move(data);
  for (const DialogItemTemplate& item : t.items) {
    HWND control = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                   UnitsX(item.x), UnitsY(item.y), UnitsX(item.cx), UnitsY(item.cy), dialog,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
    if (!control) {
      // Destroying the dialog takes the controls made so far and the attached data with it.
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(t)), FALSE);
  }
  // Set after the controls exist, so the procedure can find them all when WM_INITDIALOG arrives
  // and isn't called for messages sent while they were being made.
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND first = nullptr;
  for (HWND c : PeekWindow(dialog)->children) {
    if (PeekWindow(c)->style & WS_TABSTOP) {
      first = c;
      break;
    }
  }
  // By the Win32 convention, a nonzero answer asks for the focus to go to the control passed in
  // wParam; a procedure that has placed the focus itself answers FALSE.
  if (proc && SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first &&
      (t.style & WS_VISIBLE)) {
    SetFocus(first);
  }
  if (!PeekWindow(dialog)) return nullptr;
  // SW_SHOWNA shows a child dialog without taking the activation away from the current window.
  if (t.style & WS_VISIBLE) ShowWindow(dialog, child ? SW_SHOWNA : SW_SHOW);
  return dialog;
}

}  // namespace

// Finds templates by number only: a name given as a string fails like an unknown number, with
// ERROR_RESOURCE_NAME_NOT_FOUND, and so does a null instance.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  ULONG_PTR name = reinterpret_cast<ULONG_PTR>(templateName);
  auto found = IS_INTRESOURCE(templateName) ? Dlg().templates.find(static_cast<UINT>(name)) : Dlg().templates.end();
  if (!instance || found == Dlg().templates.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const DialogTemplate t = found->second;  // a copy: the procedure may register resources
  return CreateFromTemplate(t, instance, parent, proc, param);
}

namespace {

constexpr DWORD kButtonKind = 0x000F;

// The enabled push button whose label underlines the letter or digit of a
// key ("&Retry" for R), if any.
HWND MnemonicButton(HWND dialog, UINT key) {
  // The virtual key codes of letters and digits equal their upper case ASCII codes, so the key can
  // be compared with the label's character directly.
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter) return nullptr;
  for (HWND c : PeekWindow(dialog)->children) {
    const Window* w = PeekWindow(c);
    if (!w || w->cls->key != "button" || !IsWindowEnabled(c) || !(w->style & WS_VISIBLE)) continue;
    const DWORD kind = w->style & kButtonKind;
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) continue;
    const std::string& t = w->text;
    // Stops one short of the end, so a lone "&" in last place marks nothing and t[i + 1] stays
    // inside the text.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i] != '&') continue;
      // A doubled "&" stands for the character itself and is stepped over as a pair: "A && &B"
      // answers to B.
      if (t[i + 1] == '&') {
        ++i;
        continue;
      }
      if (static_cast<unsigned char>(plWin32::ToUpperAscii(t[i + 1])) == key) return c;
      break;
    }
  }
  return nullptr;
}

// The dialog's keys: a button's mnemonic presses it (Alt with it in a
// field); Escape cancels; Enter presses the default button (else
// OK), except in a field that takes several lines.
bool DialogKey(HWND dialog, const MSG& msg) {
  // Alt with a key arrives as WM_SYSKEYDOWN. It may press a mnemonic even from a text field, where
  // the plain letter has to remain text.
  const bool sys = msg.message == WM_SYSKEYDOWN;
  if ((msg.message != WM_KEYDOWN && !sys) || !IsWithin(dialog, msg.hwnd)) return false;
  const Window* focus = PeekWindow(msg.hwnd);
  const bool typing = focus && (focus->cls->key == "edit" || focus->cls->key == "richedit20a");
  if (sys || !typing) {
    if (HWND button = MnemonicButton(dialog, static_cast<UINT>(msg.wParam))) {
      // The command goes straight to the dialog with the button's id and handle; the button's own
      // procedure isn't involved and shows no pressed state.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(PeekWindow(button)->id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
      return true;
    }
  }
  // Other Alt combinations are left to normal dispatch, so Alt with Enter does not press the
  // default button.
  if (sys) return false;
  if (msg.wParam == VK_ESCAPE) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
  }
  if (msg.wParam != VK_RETURN) return false;
  // Here Enter belongs to the text, as a new line. The focus pointer can't be null when typing is
  // true.
  if (typing && (focus->style & ES_MULTILINE)) return false;
  HWND button = nullptr;
  // Without a default button the command carries IDOK and a null control handle.
  WORD id = IDOK;
  for (HWND c : PeekWindow(dialog)->children) {
    const Window* w = PeekWindow(c);
    if (w && w->cls->key == "button" && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      button = c;
      id = static_cast<WORD>(w->id);
      break;
    }
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

// The control a system dialog starts with: its default button, else the
// first that takes the tab key.
HWND FirstFocus(HWND dialog) {
  HWND first = nullptr;
  for (HWND c : PeekWindow(dialog)->children) {
    const Window* w = PeekWindow(c);
    // A default button without WS_TABSTOP is passed over as well.
    if (!(w->style & WS_TABSTOP)) continue;
    if (w->cls->key == "button" && (w->style & kButtonKind) == BS_DEFPUSHBUTTON) return c;
    if (!first) first = c;
  }
  return first;
}

// A modal box gives the activation and the keyboard back, when it goes, to
// the window and the control that had them when it came.
class ActivationReturn {
 public:
  // Must be constructed before the box is created, since creating and showing it can move both the
  // activation and the focus.
  ActivationReturn() : m_active(GetState().active), m_focus(GetFocus()) {}
  ActivationReturn(const ActivationReturn&) = delete;
  ActivationReturn& operator=(const ActivationReturn&) = delete;
  ~ActivationReturn() {
    // Leaves things alone if some window is active by now, or if the earlier one no longer exists.
    if (GetState().active || !m_active || !IsWindow(m_active)) return;
    SetActiveWindow(m_active);
    // Follows the activation, because activating a window can itself move the focus.
    if (m_focus && IsWindow(m_focus) && IsWindowVisible(m_focus)) SetFocus(m_focus);
  }

 private:
  HWND m_active;
  HWND m_focus;
};

// With a display the box waits for the user, as on Win32: its owner is
// disabled and messages are pumped until the box ends, goes, or the
// program is asked to quit.
void RunModalLoop(HWND dialog, HWND owner) {
  constexpr auto kIdle = std::chrono::milliseconds(5);
  // An owner that was already disabled is left so, during the loop and after it. This keeps nested
  // boxes from enabling a window that an outer box has disabled.
  const bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  for (;;) {
    // Fetched anew on each pass, because the message handled in the last one may have destroyed
    // the dialog and its data.
    DialogData* d = DataOf(dialog);
    if (!d || d->ended || IsQuitPending()) break;
    MSG msg;
    // The null window takes messages for the thread's other windows too, so they go on painting
    // while the box is open.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A key used by the dialog is neither translated nor dispatched, so no character message
      // follows from it.
      if (DialogKey(dialog, msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      std::this_thread::sleep_for(kIdle);
    }
  }
  // The owner is enabled while the box still exists; the callers destroy the box afterwards, and a
  // disabled window could not take the activation back.
  if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
}

}  // namespace

// Creates and shows the dialog, runs one queued action if there is one, then waits for the user if
// a display is wanted. A dialog that is still open after that is cancelled, so the call returns
// even without a display. Answers -1 if the dialog could not be created.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  // Declared first so that its destructor runs last, after DestroyWindow below has taken the
  // dialog away.
  const ActivationReturn back;
  HWND dialog = CreateDialogParamA(instance, templateName, parent, proc, param);
  if (!dialog) return -1;
  std::fprintf(stderr, "[dialog box] %s\n", PeekWindow(dialog)->text.c_str());
  ShowWindow(dialog, SW_SHOW);
  if (!Dlg().actions.empty()) {
    // Taken off the queue before it runs, so an action that opens another dialog box leaves the
    // next action to that box.
    auto action = std::move(Dlg().actions.front());
    Dlg().actions.pop_front();
    action(dialog);
  }
  DialogData* d = DataOf(dialog);
  if (d && !d->ended && DisplayWanted()) RunModalLoop(dialog, parent);
  d = DataOf(dialog);
  if (d && !d->ended) {
    // Sent as a command and not forced, which gives the procedure its chance to clean up and call
    // EndDialog with a result of its own.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    d = DataOf(dialog);
  }
  // If the procedure didn't end the dialog, or destroyed it directly, the answer is IDCANCEL.
  INT_PTR result = (d && d->ended) ? d->result : static_cast<INT_PTR>(IDCANCEL);
  if (PeekWindow(dialog)) DestroyWindow(dialog);
  return result;
}

// Only records the result and hides the window. Destroying it is left to the function running the
// dialog, so the procedure can go on using the window after this call.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogData* d = DataOf(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return FALSE;
    case WM_ERASEBKGND: {
      // A dialog's face, under its controls.
      RECT rc{};
      GetClientRect(dialog, &rc);
      // For this message wParam carries the device context; the answer 1 says that the background
      // has been erased.
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CLOSE:
      // Closing a dialog is cancelling it; its procedure decides what goes.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    default:
      return DefWindowProcA(dialog, msg, wParam, lParam);
  }
}

// Converts in place with the same fixed base units as template sizes, whatever the dialog's font:
// right 4 and bottom 8 become 6 and 13.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!DataOf(dialog) || !rect) return FALSE;
  rect->left = UnitsX(rect->left);
  rect->right = UnitsX(rect->right);
  rect->top = UnitsY(rect->top);
  rect->bottom = UnitsY(rect->bottom);
  return TRUE;
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  Window* w = FindWindow(hwnd);
  if (!w || !name) return FALSE;
  // Names are stored in lower case and looked up the same way, so they match regardless of case.
  // Setting a name again replaces its value.
  w->props[Lower(name)] = data;
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  Window* w = PeekWindow(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Lower(name));
  // Null can mean a missing property or one stored as null; the two look alike to the caller.
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  Window* w = PeekWindow(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Lower(name));
  if (it == w->props.end()) return nullptr;
  HANDLE data = it->second;
  // Only the entry goes; the handle is returned as it was stored, and nothing is released.
  w->props.erase(it);
  return data;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) {
  // Only the work area can be queried; any other action fails with ERROR_INVALID_PARAMETER.
  if (action != SPI_GETWORKAREA || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(data) =
      Dlg().hasWorkArea ? Dlg().workArea : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

// The classic scheme: grey faces, white fields, navy highlight.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE:
      return RGB(240, 240, 240);
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_SCROLLBAR:
    case COLOR_3DLIGHT:
      return RGB(227, 227, 227);
    case COLOR_BACKGROUND:
      return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_BTNSHADOW:
      return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
      return RGB(128, 128, 128);
    case COLOR_3DDKSHADOW:
      return RGB(105, 105, 105);
    // The text colours used by the controls, COLOR_BTNTEXT and COLOR_WINDOWTEXT, get their black
    // from here.
    default:
      return RGB(0, 0, 0);
  }
}

// The handle is just a base value plus the index, so no brush is created and callers have nothing
// to delete. An index outside 0 to 30 gives null.
HBRUSH GetSysColorBrush(int index) {
  static constexpr ULONG_PTR kSysColorBrush = 0x7B000000;
  if (index < 0 || index > 30) return nullptr;
  return reinterpret_cast<HBRUSH>(kSysColorBrush + static_cast<ULONG_PTR>(index));
}

namespace plUser32 {

// Message boxes shown as dialogs: the text above a centred row of buttons.
namespace {

constexpr int kBoxMargin = 7;        // dialog units around the text and buttons
constexpr int kBoxButtonWidth = 50;  // dialog units
constexpr int kBoxButtonHeight = 14;
constexpr int kBoxButtonGap = 4;
constexpr int kBoxLineHeight = 8;
constexpr int kBoxMinTextWidth = 60;

struct BoxButton {
  int id;
  const char* label;
};

// The order is the row's order from left to right, and the default button is chosen by index in
// it. The template and MessageBoxProc both use this list, so they agree on which buttons a box
// has.
std::vector<BoxButton> BoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE:
      return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
    default:
      return {{IDOK, "OK"}};
  }
}

// A button ends the box with its identifier; closing the box cancels it,
// or acknowledges a box that has only OK.
INT_PTR MessageBoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The box type is kept in the window itself, so nested message boxes don't disturb each other.
    SetWindowLongPtrA(box, DWLP_USER, lParam);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const auto buttons = BoxButtons(static_cast<UINT>(GetWindowLongPtrA(box, DWLP_USER)));
  // A command for a button the box lacks does not end it: Escape in a Yes and No box sends
  // IDCANCEL, which isn't offered, and the box stays open.
  const bool offered = std::any_of(buttons.begin(), buttons.end(), [id](const BoxButton& b) { return b.id == id; });
  if (offered) {
    EndDialog(box, id);
  } else if (id == IDCANCEL && buttons.size() == 1) {
    EndDialog(box, buttons.front().id);
  }
  return TRUE;
}

// The reverse of UnitsX, rounded up so that the text is not cut short: 100 pixels give 405 / 6 =
// 67 units, which come back as 100 pixels.
int DialogUnitsX(int pixels) { return (pixels * 4 + kBaseUnitX - 1) / kBaseUnitX; }

// Sizes the box by the wider of text and button row. A short line with Yes and No has a row of 2 *
// 50 + 4 = 104 units, so the box is 118 wide and 7 + 8 + 7 + 14 + 7 = 43 high.
DialogTemplate MessageBoxTemplate(const std::string& text, const std::string& caption, UINT type) {
  int lines = 1, widest = 0;
  // Counts the lines as it measures them; a newline at the end adds an empty line. Long lines are
  // not wrapped but widen the box.
  for (size_t from = 0;; ++lines) {
    const size_t end = text.find('\n', from);
    widest = std::max(widest, LabelWidth(text.substr(from, end == std::string::npos ? end : end - from)));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  const auto buttons = BoxButtons(type);
  const int count = static_cast<int>(buttons.size());
  const int rowWidth = count * kBoxButtonWidth + (count - 1) * kBoxButtonGap;
  const int textWidth = std::max(kBoxMinTextWidth, DialogUnitsX(widest) + 2);
  const int inner = std::max(textWidth, rowWidth);
  const int textHeight = lines * kBoxLineHeight;
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = static_cast<short>(inner + 2 * kBoxMargin);
  t.cy = static_cast<short>(kBoxMargin + textHeight + kBoxMargin + kBoxButtonHeight + kBoxMargin);
  t.items.push_back({WC_STATICA, text, static_cast<UINT>(0xFFFF), WS_VISIBLE, 0, static_cast<short>(kBoxMargin),
                     static_cast<short>(kBoxMargin), static_cast<short>(inner), static_cast<short>(textHeight)});
  // Centres the row: a single OK button under the minimum text width of 60 starts at 7 + (60 - 50)
  // / 2 = 12.
  int x = kBoxMargin + (inner - rowWidth) / 2;
  const int y = kBoxMargin + textHeight + kBoxMargin;
  // The default button is the first unless the type names another that the
  // box has.
  size_t byDefault = (type & MB_DEFMASK) >> 8;
  // MB_DEFBUTTON3 gives index 2, which a box with two buttons lacks, so its first button becomes
  // the default.
  if (byDefault >= buttons.size()) byDefault = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const DWORD style = WS_VISIBLE | WS_TABSTOP | (i == byDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    t.items.push_back({WC_BUTTONA, buttons[i].label, static_cast<UINT>(buttons[i].id), style, 0, static_cast<short>(x),
                       static_cast<short>(y), static_cast<short>(kBoxButtonWidth),
                       static_cast<short>(kBoxButtonHeight)});
    x += kBoxButtonWidth + kBoxButtonGap;
  }
  return t;
}

}  // namespace

// With a display, boxes wait for the user; without, they show nothing and
// the caller answers for them.
int ShowMessageBoxOnDisplay(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return DisplayWanted() ? RunMessageBox(owner, text, caption, type) : 0;
}

void ShowMessageBoxesOnDisplay() { plWin32::SetMessageBoxWindow(ShowMessageBoxOnDisplay); }

int RunMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const DialogTemplate t = MessageBoxTemplate(text ? text : "", caption ? caption : "Error", type);
  // The type travels as the dialog's parameter and reaches MessageBoxProc as lParam of
  // WM_INITDIALOG.
  return static_cast<int>(RunSystemDialog(t, owner, MessageBoxProc, static_cast<LPARAM>(type)));
}

// Runs a dialog from a template in memory and waits for its end without asking whether a display
// is wanted; ShowMessageBoxOnDisplay makes that check before it gets here. Answers 0 if the box
// can't be created, is destroyed, or is left because the program is quitting.
INT_PTR RunSystemDialog(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  static const HINSTANCE kSystem = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x10000));
  if (owner && !IsWindow(owner)) owner = nullptr;
  const ActivationReturn back;
  HWND box = CreateFromTemplate(t, kSystem, owner, proc, param);
  if (!box) return 0;
  // In the middle of the screen.
  RECT r{};
  GetWindowRect(box, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Replaces the position computed from the template: on a screen 1024 wide a box of 200 starts at
  // x = 412.
  MoveWindow(box, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, FALSE);
  ShowWindow(box, SW_SHOW);
  // CreateFromTemplate gives the focus only to templates with WS_VISIBLE, which message boxes
  // lack, so it is set here once the box is shown.
  SetFocus(FirstFocus(box));
  RunModalLoop(box, owner);
  const DialogData* d = DataOf(box);
  const INT_PTR answer = d && d->ended ? d->result : 0;
  if (PeekWindow(box)) DestroyWindow(box);
  return answer;
}

}  // namespace plUser32
