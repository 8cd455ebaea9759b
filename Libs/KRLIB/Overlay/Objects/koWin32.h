// Win32 objects: tree nodes that wrap a window handle so that its messages
// reach virtual handlers and an optional table of callbacks. Also the
// error-reporting wrappers of window calls and the last-error box.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTree.h"
#include "User32/plUser32.h"

class koWin32;

// Every handler receives the object first; null entries are skipped.
struct koWin32Callbacks {
  void (*m_pOnPaint)(koWin32* object, HDC dc) = nullptr;
  void (*m_pOnTimer)(koWin32* object, UINT_PTR id) = nullptr;
  i32 (*m_pOnMove)(koWin32* object, i32 x, i32 y) = nullptr;
  i32 (*m_pOnSize)(koWin32* object, u32 type, i32 width, i32 height) = nullptr;
  void (*m_pOnCreate)(koWin32* object) = nullptr;
  void (*m_pOnDestroy)(koWin32* object) = nullptr;
  void (*m_pOnCommand)(koWin32* object, WPARAM wParam, u32 code, LPARAM lParam) = nullptr;
  void (*m_pOnMenuCommand)(koWin32* object, WPARAM wParam, LPARAM lParam) = nullptr;
  void (*m_pOnMouseDown)(koWin32* object, i32 button, i32 x, i32 y) = nullptr;
  void (*m_pOnMouseUp)(koWin32* object, i32 button, i32 x, i32 y) = nullptr;
  void (*m_pOnFocus)(koWin32* object, bool gained) = nullptr;
  // The four values are pointer-sized: some events pass addresses.
  void (*m_pOnEvent)(koWin32* object, i32 kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) = nullptr;
};

// Kinds of OnEvent.
enum : i32 {
  koEVENT_KEYDOWN = 0,
  koEVENT_KEYUP = 1,
  koEVENT_SYSKEYDOWN = 2,
  koEVENT_SYSKEYUP = 3,
  koEVENT_CHAR = 4,
  koEVENT_SYSCHAR = 5,
  koEVENT_SYSDEADCHAR = 6,
  koEVENT_CHECK = 7,
  koEVENT_SELCHANGE = 10,
  koEVENT_TREE_SELCHANGED = 11,
  koEVENT_TAB_SELCHANGE = 12,
};

class koWin32 : public krTreeNode {
 public:
  koWin32();
  ~koWin32() override;

  bool IsValid() override;
  // The family's Destroy: puts the previous window procedure back, frees the
  // callback table and empties the child list.
  void Clear() override;
  void Destroy() { Clear(); }

  virtual void OnCreate();
  virtual void OnDestroy();
  virtual void OnPaint(HDC dc);
  virtual void OnTimer(UINT_PTR id);
  virtual i32 OnMove(i32 x, i32 y);
  virtual i32 OnSize(u32 type, i32 width, i32 height);
  // Code 0 (a menu) goes on to OnMenuCommand; code 1 from a window that has
  // an object sends that object OnEvent (10, -1, -1, -1, -1).
  virtual void OnCommand(WPARAM wParam, u32 code, LPARAM lParam);
  virtual void OnMenuCommand(WPARAM wParam, LPARAM lParam);
  // Buttons: 0 left, 1 middle, 2 right.
  virtual void OnMouseDown(i32 button, i32 x, i32 y);
  virtual void OnMouseUp(i32 button, i32 x, i32 y);
  virtual void OnFocus(bool gained);
  virtual void OnEvent(i32 kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d);

  HWND GetHWND() const { return m_hWnd; }
  void SetHWND(HWND hwnd) { m_hWnd = hwnd; }
  i32 GetID() const { return m_id; }
  void SetID(i32 id) { m_id = id; }
  i32 GetKind() const { return m_kind; }
  WNDPROC GetPreviousProc() const { return m_pPrevProc; }

  // Installs a window procedure; the first one replaced is kept to be put back.
  WNDPROC Subclass(WNDPROC proc);
  bool Show(i32 showCommand);
  bool Update();
  bool Move(i32 x, i32 y, i32 width, i32 height, bool repaint);
  i32 GetTabSelection();

  koWin32Callbacks* GetCallbacks() { return m_pCallbacks; }
  // The callback table, made on first use (category 29).
  koWin32Callbacks* CreateCallbackTable();

  i32 GetValue() const { return m_value; }

 protected:
  i32 m_kind = 0;
  HWND m_hWnd = nullptr;
  WNDPROC m_pPrevProc = nullptr;
  i32 m_id = 0;
  i32 m_value = -1;
  koWin32Callbacks* m_pCallbacks = nullptr;

 private:
  void RestoreAndFree();
};

// Shows the system's text for GetLastError in a box captioned
// "FormatErrorMessage"; false (and no box) when there is no error.
bool FormatErrorMessage();
// The same text without the box; false when there is no error.
bool GetLastErrorText(krString& out);

// Window calls that show FormatErrorMessage when they fail.
BOOL koWin32_SetMenu(HWND hwnd, HMENU menu);
BOOL koWin32_MoveWindow(HWND hwnd, i32 x, i32 y, i32 width, i32 height, BOOL repaint);
BOOL koWin32_DestroyMenu(HMENU menu);
BOOL koWin32_UpdateWindow(HWND hwnd);
ATOM koWin32_RegisterClassExA(const WNDCLASSEXA* wc);
ATOM koWin32_RegisterClassExW(const WNDCLASSEXW* wc);
// Fails when the previous value is 0.
LONG_PTR koWin32_SetWindowLongPtr(HWND hwnd, i32 index, LONG_PTR value);
// Plain forwards.
BOOL koWin32_IsWindow(HWND hwnd);
HMENU koWin32_GetMenu(HWND hwnd);
BOOL koWin32_ShowWindow(HWND hwnd, i32 showCommand);
