/*
 * Gives the window wrapper its concrete form: it creates a window through the narrow or wide call,
 * replaces its menu and keeps its status bar in place. Both creation calls end in Adopt, which
 * stores the handle that the menu and move calls work on, so creation has to come before them.
 * Menus are loaded through the manager.
 */
#include "Overlay/Objects/koWin32Window.h"

#include "Core/krMem.h"
#include "Overlay/koWin32Manager.h"

koWin32Menu::~koWin32Menu() {
  if (m_hMenu) koWin32_DestroyMenu(m_hMenu);
}

bool koWin32Menu::Attach(HWND hwnd, u32 menuId) {
  HMENU current = koWin32_GetMenu(hwnd);
  if (current) koWin32_DestroyMenu(current);
  koWin32Manager* manager = koWin32Manager::GetManager();
  m_hMenu = manager ? manager->LoadMenuResource(menuId) : nullptr;
  // A null handle, from a missing manager or a failed load, leaves the window without a menu.
  koWin32_SetMenu(hwnd, m_hMenu);
  return true;
}

// The kind is a member of the base class, so it is assigned in the body and cannot stand in the
// initialiser list.
koWin32Window::koWin32Window() { m_kind = KIND; }

koWin32Window::~koWin32Window() {
  KR_DELETE(m_pMenu);
  m_pMenu = nullptr;
}

void koWin32Window::MoveStatusBar() {
  if (m_auxiliaryIds[0] == -1) return;
  koWin32Manager* manager = koWin32Manager::GetManager();
  krTreeNode* node = manager ? manager->Find(m_auxiliaryIds[0]) : nullptr;
  // The cast gives null for a null node and for a node that is not a window object; both skip the
  // move.
  if (koWin32* bar = dynamic_cast<koWin32*>(node)) bar->Move(0, 0, 0, 0, false);
}

i32 koWin32Window::OnMove(i32 x, i32 y) {
  // The callback runs before the bar is moved, and its result is what the caller gets.
  i32 r = koWin32::OnMove(x, y);
  MoveStatusBar();
  return r;
}

i32 koWin32Window::OnSize(u32 type, i32 width, i32 height) {
  i32 r = koWin32::OnSize(type, width, height);
  MoveStatusBar();
  return r;
}

bool koWin32Window::Adopt(HWND hwnd, i32 id, bool visible, i32 showCommand) {
  // Reported first, because the calls below could replace the last error of the creation.
  if (!hwnd) FormatErrorMessage();
  m_id = id;
  m_hWnd = hwnd;
  if (visible) ShowWindow(hwnd, showCommand);
  koWin32_UpdateWindow(hwnd);
  return true;
}

bool koWin32Window::Create(HINSTANCE instance, HWND parent, i32 id, const char* title, i32 x, i32 y, i32 width,
                           i32 height, bool visible, const char* className, DWORD style, DWORD exStyle,
                           i32 showCommand) {
  // The visible flag puts WS_VISIBLE into the style, and Adopt then applies the show command as
  // well.
  HWND hwnd = CreateWindowExA(exStyle, className, title, visible ? (style | WS_VISIBLE) : style, x, y, width, height,
                              parent, nullptr, instance, nullptr);
  return Adopt(hwnd, id, visible, showCommand);
}

bool koWin32Window::CreateW(HINSTANCE instance, HWND parent, i32 id, const unsigned short* title, i32 x, i32 y,
                            i32 width, i32 height, bool visible, const unsigned short* className, DWORD style,
                            DWORD exStyle, i32 showCommand) {
  HWND hwnd = CreateWindowExW(exStyle, className, title, visible ? (style | WS_VISIBLE) : style, x, y, width, height,
                              parent, nullptr, instance, nullptr);
  return Adopt(hwnd, id, visible, showCommand);
}

bool koWin32Window::SetMenu(u32 menuId) {
  KR_DELETE(m_pMenu);
  m_pMenu = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32Menu);
  if (!m_pMenu) return true;
  return m_pMenu->Attach(m_hWnd, menuId);
}
