/*
 * Wraps a window handle and passes its messages to an optional table of callbacks. The default
 * handlers test the table and then the entry before they call, and OnCommand also routes on to
 * OnMenuCommand or to a control's own OnEvent. Subclass remembers the procedure that was there
 * first; RestoreAndFree, reached from both Clear and the destructor, puts it back and drops the
 * table. The free functions at the end wrap window calls, some of which show the system's error
 * text on failure.
 */
#include "Overlay/Objects/koWin32.h"

#include "Core/krMem.h"
#include "Overlay/koWin32Manager.h"
#include "Win32/plWin32MessageBox.h"

koWin32::koWin32() = default;

koWin32::~koWin32() { RestoreAndFree(); }

bool koWin32::IsValid() { return true; }

void koWin32::Clear() { RestoreAndFree(); }

// Can run twice, by Clear and then by the destructor, so the pointers are nulled as they are used
// up. IsWindow covers a window that the system has destroyed before its object.
void koWin32::RestoreAndFree() {
  // Only a procedure that was replaced is put back: a window never
  // subclassed keeps its own.
  if (m_pPrevProc && IsWindow(m_hWnd)) {
    koWin32_SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pPrevProc));
    m_pPrevProc = nullptr;
  }
  KR_DELETE(m_pCallbacks);
  m_pCallbacks = nullptr;
  m_children.clear();
}

void koWin32::OnCreate() {
  if (m_pCallbacks && m_pCallbacks->m_pOnCreate) m_pCallbacks->m_pOnCreate(this);
}

void koWin32::OnDestroy() {
  if (m_pCallbacks && m_pCallbacks->m_pOnDestroy) m_pCallbacks->m_pOnDestroy(this);
}

void koWin32::OnPaint(HDC dc) {
  if (m_pCallbacks && m_pCallbacks->m_pOnPaint) m_pCallbacks->m_pOnPaint(this, dc);
}

void koWin32::OnTimer(UINT_PTR id) {
  if (m_pCallbacks && m_pCallbacks->m_pOnTimer) m_pCallbacks->m_pOnTimer(this, id);
}

// The callback's result goes back to the caller; 0 stands in when no callback is set. OnSize does
// the same.
i32 koWin32::OnMove(i32 x, i32 y) {
  if (m_pCallbacks && m_pCallbacks->m_pOnMove) return m_pCallbacks->m_pOnMove(this, x, y);
  return 0;
}

i32 koWin32::OnSize(u32 type, i32 width, i32 height) {
  if (m_pCallbacks && m_pCallbacks->m_pOnSize) return m_pCallbacks->m_pOnSize(this, type, width, height);
  return 0;
}

void koWin32::OnCommand(WPARAM wParam, u32 code, LPARAM lParam) {
  if (m_pCallbacks && m_pCallbacks->m_pOnCommand) m_pCallbacks->m_pOnCommand(this, wParam, code, lParam);
  // Only the low 16 bits choose the case, so 0x10001 counts as 1; the callback above received the
  // whole code.
  switch (code & 0xFFFF) {
    case 0:
      OnMenuCommand(wParam, lParam);
      break;
    case 1: {
      koWin32Manager* manager = koWin32Manager::GetManager();
      HWND from = reinterpret_cast<HWND>(lParam);
      // For a control's notification lParam holds the control's handle. Without a manager, a
      // handle or an object for that handle, no event is sent.
      koWin32* control = (manager && from) ? manager->FindWindowObject(from) : nullptr;
      if (control) control->OnEvent(koEVENT_SELCHANGE, -1, -1, -1, -1);
      break;
    }
    default:
      break;
  }
}

void koWin32::OnMenuCommand(WPARAM wParam, LPARAM lParam) {
  if (m_pCallbacks && m_pCallbacks->m_pOnMenuCommand) m_pCallbacks->m_pOnMenuCommand(this, wParam, lParam);
}

void koWin32::OnMouseDown(i32 button, i32 x, i32 y) {
  if (m_pCallbacks && m_pCallbacks->m_pOnMouseDown) m_pCallbacks->m_pOnMouseDown(this, button, x, y);
}

void koWin32::OnMouseUp(i32 button, i32 x, i32 y) {
  if (m_pCallbacks && m_pCallbacks->m_pOnMouseUp) m_pCallbacks->m_pOnMouseUp(this, button, x, y);
}

void koWin32::OnFocus(bool gained) {
  if (m_pCallbacks && m_pCallbacks->m_pOnFocus) m_pCallbacks->m_pOnFocus(this, gained);
}

void koWin32::OnEvent(i32 kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) {
  if (m_pCallbacks && m_pCallbacks->m_pOnEvent) m_pCallbacks->m_pOnEvent(this, kind, a, b, c, d);
}

WNDPROC koWin32::Subclass(WNDPROC proc) {
  WNDPROC previous =
      reinterpret_cast<WNDPROC>(koWin32_SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  // Only the first replaced procedure is saved: if A gives way to B and B to C, the saved one
  // stays A while the second call returns B. Overwriting it would make RestoreAndFree install B
  // instead of the window's own procedure.
  if (!m_pPrevProc) m_pPrevProc = previous;
  return previous;
}

bool koWin32::Show(i32 showCommand) { return ShowWindow(m_hWnd, showCommand) != FALSE; }

bool koWin32::Update() { return koWin32_UpdateWindow(m_hWnd) != FALSE; }

bool koWin32::Move(i32 x, i32 y, i32 width, i32 height, bool repaint) {
  return koWin32_MoveWindow(m_hWnd, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

// The control answers -1 when no tab is selected.
i32 koWin32::GetTabSelection() { return static_cast<i32>(SendMessageA(m_hWnd, TCM_GETCURSEL, 0, 0)); }

koWin32Callbacks* koWin32::CreateCallbackTable() {
  // Later calls return the same table, so callbacks set earlier stay in place.
  if (!m_pCallbacks) m_pCallbacks = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32Callbacks);
  return m_pCallbacks;
}

namespace {

// The system's text of the last error in a block from FormatMessageA.
LPSTR SystemErrorText(DWORD error) {
  LPSTR text = nullptr;
  // With the allocate flag the buffer argument is really the address of a pointer, hence the cast,
  // and the size of 0 is only a minimum. Inserts are ignored because no arguments are passed for
  // them. The caller frees the block with LocalFree; on failure the pointer stays null.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
  return text;
}

}  // namespace

bool FormatErrorMessage() {
  // Read before other calls, since a later system call may replace the thread's last error.
  DWORD error = GetLastError();
  if (error == 0) return false;
  LPSTR text = SystemErrorText(error);
  MessageBoxA(nullptr, text ? text : "", "FormatErrorMessage", MB_ICONERROR);
  // LocalFree accepts null, so the case without a text needs no test.
  LocalFree(text);
  return true;
}

bool GetLastErrorText(krString& out) {
  DWORD error = GetLastError();
  // The output string is left as it was in this case.
  if (error == 0) return false;
  LPSTR text = SystemErrorText(error);
  out.Assign(text ? text : "");
  LocalFree(text);
  return true;
}

// The wrappers report straight after the call, while the last error still belongs to it, and also
// return the result so that the caller can act on it.
BOOL koWin32_SetMenu(HWND hwnd, HMENU menu) {
  BOOL ok = SetMenu(hwnd, menu);
  if (!ok) FormatErrorMessage();
  return ok;
}

BOOL koWin32_MoveWindow(HWND hwnd, i32 x, i32 y, i32 width, i32 height, BOOL repaint) {
  BOOL ok = MoveWindow(hwnd, x, y, width, height, repaint);
  if (!ok) FormatErrorMessage();
  return ok;
}

BOOL koWin32_DestroyMenu(HMENU menu) {
  BOOL ok = DestroyMenu(menu);
  if (!ok) FormatErrorMessage();
  return ok;
}

BOOL koWin32_UpdateWindow(HWND hwnd) {
  BOOL ok = UpdateWindow(hwnd);
  if (!ok) FormatErrorMessage();
  return ok;
}

ATOM koWin32_RegisterClassExA(const WNDCLASSEXA* wc) {
  // An atom of 0 means failure, for example when the class name is already registered.
  ATOM atom = RegisterClassExA(wc);
  if (!atom) FormatErrorMessage();
  return atom;
}

ATOM koWin32_RegisterClassExW(const WNDCLASSEXW* wc) {
  ATOM atom = RegisterClassExW(wc);
  if (!atom) FormatErrorMessage();
  return atom;
}

LONG_PTR koWin32_SetWindowLongPtr(HWND hwnd, i32 index, LONG_PTR value) {
  LONG_PTR previous = SetWindowLongPtrA(hwnd, index, value);
  if (!previous) FormatErrorMessage();
  return previous;
}

BOOL koWin32_IsWindow(HWND hwnd) { return IsWindow(hwnd); }

HMENU koWin32_GetMenu(HWND hwnd) { return GetMenu(hwnd); }

BOOL koWin32_ShowWindow(HWND hwnd, i32 showCommand) { return ShowWindow(hwnd, showCommand); }
